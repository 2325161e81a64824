#pragma once

// Small building blocks the displays' pages share.

#include "features/displays/data/display_models.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/themed_label.h"

#include <QString>

#include <exception>
#include <functional>

class QLayout;
class QVBoxLayout;

namespace qiro::app {
class AppCard;
class AppSwitch;
class QiroBottomSheet;
} // namespace qiro::app

namespace qiro::app::displays {

ThemedLabel *displayLabel(
    const QString &text, const QFont &font,
    ThemedLabel::ColorRole role = [](const ThemeData &t) { return t.colors.onSurface; });
// The failure's text without any "Exception: ".
// The sheet a widget sits in, if any.
QiroBottomSheet *displaySheetOf(QWidget *widget);
// A card with an icon and a bold title row; its layout takes the rest.
AppCard *displaySectionCard(const QString &title, AppIcon icon, QWidget *trailing = nullptr);
// "آنلاین" / "آفلاین" / "غیرفعال" for the effective status.
AppStatusChip *displayConnectionChip(const QString &status, bool neutralOffline);
AppStatusChip *displaySetupChip(const QString &status);
// Runs `style` with the card's theme when it shows and whenever its palette
// changes, for colours a card holds fixed.
void displayRestyle(AppCard *card, std::function<void(AppCard *, const ThemeData &)> style);
// A 1 px rule in the theme's divider colour.
QWidget *displayDivider();
// Bold text on at most two lines, the second cut with an ellipsis.
QWidget *displayTwoLineTitle(const QString &text, const QFont &font);
// A bordered row that toggles on a tap: an icon, a bold title over an
// optional small line, and a check box at its end. Chosen, it takes the
// primary colour.
class DisplayCheckRow : public QWidget {
public:
    DisplayCheckRow(AppIcon icon, QString title, bool checked, QWidget *parent = nullptr);
    // The small line under the title and its colour.
    void setNote(const QString &note, ColorRole color);
    // The small line's colour in the theme the row is painted in.
    QColor noteColour() const;
    void setOnToggled(std::function<void(bool)> onToggled) { onToggled_ = std::move(onToggled); }
    bool isChecked() const { return checked_; }
    void setChecked(bool checked);
    QString title() const { return title_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    AppIcon icon_;
    QString title_, note_;
    ColorRole noteColor_;
    bool checked_;
    std::function<void(bool)> onToggled_;
};

// A card row for a shown-or-hidden item: its icon (a crossed eye when hidden),
// the bold name (struck through when hidden), a small line, and a switch that
// is on while the item is shown. A tap on the row flips the switch.
class DisplayVisibilityRow : public QWidget {
public:
    DisplayVisibilityRow(AppIcon icon, QString title, QString shownNote, bool shown, QWidget *parent = nullptr);
    void setOnChanged(std::function<void(bool shown)> onChanged);
    bool isShown() const;
    // A food's row keeps its category's name under it when hidden; a category's says it is hidden.
    void keepNoteWhenHidden() { noteWhenHidden_ = true; }
    QString note() const;
    QSize sizeHint() const override { return {320, 60}; }
    QSize minimumSizeHint() const override { return {160, 60}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    AppIcon icon_;
    QString title_, shownNote_;
    AppSwitch *switch_;
    std::function<void(bool)> onChanged_;
    bool noteWhenHidden_ = false;
};

// Its children side by side, wrapping onto further rows as the width runs out.
class DisplayWrap : public QWidget {
public:
    explicit DisplayWrap(int spacing = 6, QWidget *parent = nullptr);
    void addWidget(QWidget *child);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    int arrange(int width, bool place) const;
    int spacing_;
    QList<QWidget *> children_;
};

// A value laid out left to right on one line, cut with an ellipsis.
ThemedLabel *displayCodeLabel(const QString &text, ThemedLabel::ColorRole role);

// The card's shimmering stand-in, its shimmer delayed by `phaseOffset`.
AppCard *displayCardSkeleton(qreal phaseOffset);
// Three card stand-ins sharing one shimmer, with 16 at the sides.
QWidget *displayCardSkeletons(int top, int bottom);
// The list's stand-in: those three in a scrolling column.
QWidget *displayListSkeleton(int top, int bottom);
// What a display route shows while the vendor's context loads: a title over
// `body` (nothing when null).
QWidget *displayRouteLoadingPage(const QString &objectName, const QString &title, QWidget *body);

} // namespace qiro::app::displays
