#pragma once

// The dashboard's document and ledger cards, and the shimmering placeholders
// the inventory's pages show while their data loads.

#include "features/inventory/state/transaction_grouping.h"
#include "shared/widgets/themed_label.h"

#include <QWidget>

#include <functional>

namespace qiro::app {
enum class AppIcon;
}

namespace qiro::app::inventory {

using InventoryRole = ThemedLabel::ColorRole;

// A rounded box painted in theme colours (read at paint time, so a theme
// switch needs no rebuild); its children go in its layout.
class InventoryBox : public QWidget {
public:
    InventoryBox(InventoryRole background, InventoryRole border, qreal radius, QWidget *parent = nullptr);
    void setRadii(qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft);
    void setBorderSides(bool all, bool topOnly = false);
    // Runs on a left click anywhere in the box.
    void setOnTap(std::function<void()> onTap);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    InventoryRole background_, border_;
    qreal radii_[4];
    bool topBorderOnly_ = false;
    std::function<void()> onTap_;
};

// An icon in a theme colour; `turned` draws it half a turn round.
class InventoryIcon : public QWidget {
public:
    InventoryIcon(AppIcon icon, int size, InventoryRole color, QWidget *parent = nullptr);
    void setTurned(bool turned);
    bool turned() const { return turned_; }
    // Drawn this many degrees round; half a turn or more counts as turned.
    void setAngle(qreal degrees);
    qreal angle() const { return angle_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    AppIcon icon_;
    InventoryRole color_;
    bool turned_ = false;
    qreal angle_ = 0;
};

// A small pill: text in one colour on another, with an optional border.
QWidget *inventoryPill(const QString &text, InventoryRole foreground, InventoryRole background, int fontSize = 11,
                       InventoryRole border = {});

// One stock document of the transfers tab: its head toggles the lines open.
QWidget *buildTransferCard(const InventoryTransfer &transfer, bool expanded, std::function<void()> onToggle,
                           std::function<void()> onDetails);
// One business event of the ledger; a single movement is a compact card.
QWidget *buildTransactionGroupCard(const InventoryTransactionGroup &group, bool expanded, std::function<void()> onTap);

// The movement style of a type: tone, icon and short label.
struct MovementStyle {
    int tone = 0; // MovementTone
    AppIcon icon;
    QString label;
};
MovementStyle movementStyle(const QString &type, const OptText &referenceType);

// Placeholders: six stock or ledger cards, `count` document cards, the
// analytics column, and three chips while the branches load.
QWidget *inventoryItemsSkeleton(int top, int bottom);
QWidget *inventoryTransactionsSkeleton(int top, int bottom);
QWidget *inventoryTransfersSkeleton(int count);
QWidget *inventoryAnalyticsSkeleton(int top);
QWidget *inventoryChipsSkeleton();
// Six ingredient cards: a two-column grid when wide, else a list.
QWidget *ingredientsSkeleton(bool wide);
// A route's stand-in while the sign-in context loads: its title over the
// placeholder of what it will show.
QWidget *inventoryRouteLoadingPage(const QString &objectName, const QString &title, QWidget *body);
// The ingredients' stand-in: two columns from 900 wide, a list below.
QWidget *ingredientsLoadingPage();

} // namespace qiro::app::inventory
