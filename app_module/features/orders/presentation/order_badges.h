#pragma once

// The order's labels: status, where it came from and its service mode, each a
// Persian text, an icon and a colour; and a wrapping row for such chips.

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"

#include <QLayout>
#include <QWidget>

#include <functional>
#include <optional>

namespace qiro::app::orders {

struct StatusBadgeInfo {
    QString label;
    AppStatusChipType type;
    AppIcon icon;
};
StatusBadgeInfo statusBadgeInfo(const QString &status);

enum class SourceFamily { green, blue, slate, cyan, indigo, amber };
struct SourceBadgeInfo {
    QString label;
    AppIcon icon;
    SourceFamily family;
};
SourceBadgeInfo sourceBadgeInfo(const QString &orderSource, const std::optional<QString> &tableName,
                                const QString &fulfillmentType);
struct ChipColors {
    QColor background, border, foreground;
};
// A family's soft chip in the given theme: its fill, border and words.
ChipColors sourceFamilyColors(SourceFamily family, const ThemeData &theme);

struct FulfillmentBadgeInfo {
    QString label;
    AppIcon icon;
    ColorRole tone; // none: the theme's primary colour
};
FulfillmentBadgeInfo fulfillmentBadgeInfo(const QString &fulfillmentType);

// A small rounded chip with an icon and a label whose colours are read from
// the theme at each paint, so a theme switch recolours it.
class OrderTintChip : public QWidget {
    Q_OBJECT
public:
    using Colors = std::function<ChipColors(const ThemeData &)>;
    OrderTintChip(QString label, AppIcon icon, Colors colors, bool bold = false, QWidget *parent = nullptr);
    QString label() const { return label_; }
    AppIcon icon() const { return icon_; }
    ChipColors currentColors() const { return colors_(AppTheme::of(this)); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont labelFont() const;
    QString label_;
    AppIcon icon_;
    Colors colors_;
    bool bold_;
};

// A rounded box whose fill and border follow the theme (notices, reasons).
class OrderTintBox : public QWidget {
public:
    explicit OrderTintBox(std::function<ChipColors(const ThemeData &)> colors, QWidget *parent = nullptr);
    QColor foreground() const { return colors_(AppTheme::of(this)).foreground; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::function<ChipColors(const ThemeData &)> colors_;
};
// The two tinted sets of the order screens: success (green) and danger (red).
ChipColors successTint(const ThemeData &t);
ChipColors dangerTint(const ThemeData &t);

QWidget *makeOrderStatusBadge(const QString &status);
OrderTintChip *makeOrderSourceBadge(const QString &orderSource, const std::optional<QString> &tableName,
                                    const QString &fulfillmentType);
OrderTintChip *makeFulfillmentTypeBadge(const QString &fulfillmentType);

} // namespace qiro::app::orders
