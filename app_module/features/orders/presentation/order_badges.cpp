/*
 * Turns an order's raw status, source and service mode strings into small coloured chips. The
 * lookup functions map a string to a label, an icon and a colour choice; the make functions near
 * the end pass that result to a chip widget and set its object name. For the tinted chips the
 * colours travel as a function of the theme, not as fixed values, and paintEvent calls it. A
 * string that no branch knows still gives a chip, with the raw text as its label.
 */
#include "features/orders/presentation/order_badges.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_typography.h"
#include "shared/utils/money_formatter.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace qiro::app::orders {

// Matching is exact, with no trimming or change of case: "ready" gets the success chip, while
// "Ready" would fall through to the neutral one without an icon.
StatusBadgeInfo statusBadgeInfo(const QString &s) {
    if (s == u"waiting_payment")
        return {QStringLiteral("در انتظار پرداخت"), AppStatusChipType::warning, AppIcon::payments};
    if (s == u"pending") return {QStringLiteral("در انتظار تایید"), AppStatusChipType::warning, AppIcon::clock};
    if (s == u"confirmed") return {QStringLiteral("تایید شده"), AppStatusChipType::info, AppIcon::checkCircleOutline};
    if (s == u"preparing")
        return {QStringLiteral("در حال آماده‌سازی"), AppStatusChipType::info, AppIcon::fastfood};
    if (s == u"ready") return {QStringLiteral("آماده تحویل"), AppStatusChipType::success, AppIcon::check};
    if (s == u"delivered")
        return {QStringLiteral("تحویل داده شده"), AppStatusChipType::neutral, AppIcon::checkCircleFilled};
    if (s == u"cancelled") return {QStringLiteral("لغو شده"), AppStatusChipType::error, AppIcon::cancelCircle};
    return {s, AppStatusChipType::neutral, AppIcon::none};
}

SourceBadgeInfo sourceBadgeInfo(const QString &orderSource, const std::optional<QString> &tableName,
                                const QString &fulfillmentType) {
    // Both strings are normalised for comparison only, so " POS " takes the same branch as "pos".
    const QString source = orderSource.toLower().trimmed();
    const QString mode = fulfillmentType.toLower().trimmed();
    const bool hasTable = tableName && !tableName->trimmed().isEmpty();
    const SourceBadgeInfo scan{QStringLiteral("اسکن سر میز (مشتری)"), AppIcon::qrScanner, SourceFamily::green};
    // Must stay ahead of the web branch, which also accepts online_web. With a table named "4" the
    // order counts as a scan at the table; with a missing or blank name it goes on as a web order.
    if (source == u"online_web" && hasTable) return scan;
    if (source == u"qr_scan" || source == u"qr_menu") return scan;
    if (source == u"online_web" || source == u"web" || source == u"customer_web") {
        if (mode == u"delivery")
            return {QStringLiteral("آنلاین دلیوری (مشتری)"), AppIcon::deliveryScooter, SourceFamily::blue};
        if (mode == u"takeaway" || mode == u"take_away")
            return {QStringLiteral("آنلاین بیرون‌بر (مشتری)"), AppIcon::shoppingBag,
                    SourceFamily::blue};
        // Any other mode ends here, an empty one included.
        return {QStringLiteral("وب‌سایت مشتری (آنلاین)"), AppIcon::language, SourceFamily::blue};
    }
    if (source == u"pos_app" || source == u"pos" || source == u"counter")
        return {QStringLiteral("اپ فروشنده (صندوق)"), AppIcon::storefront, SourceFamily::slate};
    if (source == u"pos_lan" || source == u"local_network" || source == u"hub")
        return {QStringLiteral("شبکه محلی (هاب)"), AppIcon::router, SourceFamily::cyan};
    if (source == u"online_app" || source == u"vendor_online")
        return {QStringLiteral("ثبت آنلاین فروشنده"), AppIcon::business, SourceFamily::indigo};
    if (source == u"phone") return {QStringLiteral("سفارش تلفنی"), AppIcon::phone, SourceFamily::amber};
    if (source == u"kiosk") return {QStringLiteral("کیوسک سالن"), AppIcon::tv, SourceFamily::cyan};
    // The label is the text as it came in, not the lower-cased copy.
    return {orderSource, AppIcon::receiptLong, SourceFamily::slate};
}

ChipColors sourceFamilyColors(SourceFamily family, const ThemeData &t) {
    const auto &st = t.status;
    // A hue's chip: the hue faint under it, a lighter ring, the hue for its words.
    const auto tinted = [&t](const QColor &hue) {
        return ChipColors{withOpacity(hue, t.isDark ? 0.16 : 0.08), withOpacity(hue, t.isDark ? 0.4 : 0.3), hue};
    };
    switch (family) {
    case SourceFamily::green: return {st.successSoft, withOpacity(st.success, 0.35), st.onSuccessSoft};
    case SourceFamily::blue: return {st.infoSoft, withOpacity(st.info, 0.35), st.onInfoSoft};
    case SourceFamily::slate:
        return {t.colors.surfaceContainerHigh, t.colors.outlineVariant, t.colors.onSurfaceVariant};
    case SourceFamily::cyan: return tinted(t.hues.sky);
    case SourceFamily::indigo: return tinted(t.hues.indigo);
    case SourceFamily::amber: return {st.warningSoft, withOpacity(st.warning, 0.4), st.onWarningSoft};
    }
    // Reached only by a value outside the enumerators, since each of the six has a case that
    // returns.
    return tinted(t.hues.slate);
}

// The tone may come back empty, so a caller has to test it before calling it, as
// makeFulfillmentTypeBadge does.
FulfillmentBadgeInfo fulfillmentBadgeInfo(const QString &t) {
    if (t == u"dine_in") return {QStringLiteral("سالن"), AppIcon::restaurant, {}};
    if (t == u"takeaway")
        return {QStringLiteral("بیرون‌بر"), AppIcon::shoppingBag,
                [](const ThemeData &th) { return th.hues.orange; }};
    if (t == u"delivery")
        return {QStringLiteral("ارسال"), AppIcon::deliveryScooter, [](const ThemeData &th) { return th.hues.indigo; }};
    return {t, AppIcon::receiptLong, {}};
}

// The colors argument must hold a callable, because paintEvent and currentColors call it without a
// test. The fixed size policy keeps a layout from stretching the chip past sizeHint, whose width
// paintEvent's offsets are built on.
OrderTintChip::OrderTintChip(QString label, AppIcon icon, Colors colors, bool bold, QWidget *parent)
    : QWidget(parent), label_(std::move(label)), icon_(icon), colors_(std::move(colors)), bold_(bold) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label_);
}

// Shared by sizeHint and paintEvent, so the label is measured and drawn in the same font.
QFont OrderTintChip::labelFont() const { return AppTypography::font(11.5, bold_ ? 700 : 600); }

QSize OrderTintChip::sizeHint() const {
    const QFontMetrics fm(labelFont());
    // 18 is the 14 px icon plus a 4 px gap, the same step paintEvent takes after drawing the icon.
    const int icon = icon_ == AppIcon::none ? 0 : 18;
    // With an icon and a label 60 px wide this gives 8 + 18 + 60 + 10 = 96 px.
    return {8 + icon + fm.horizontalAdvance(label_) + 10, 26};
}

void OrderTintChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ChipColors c = colors_(AppTheme::of(this));
    // Moving each side in by half a pixel centres the 1 px pen on whole pixels, so the border
    // stays sharp and is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.background);
    p.drawRoundedRect(r, 8, 8);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // x is the leading edge of the next thing to draw and moves inwards from the start side. In a
    // 96 px right-to-left chip with a 60 px label it starts at 88, the icon fills 74 to 88, x
    // becomes 70 and the label fills 10 to 70.
    int x = rtl ? width() - 8 : 8;
    if (icon_ != AppIcon::none) {
        const QRectF ir(rtl ? x - 14 : x, (height() - 14) / 2.0, 14, 14);
        AppIcons::paint(p, icon_, ir, c.foreground, rtl);
        x = rtl ? x - 18 : x + 18;
    }
    p.setFont(labelFont());
    p.setPen(c.foreground);
    const int w = QFontMetrics(labelFont()).horizontalAdvance(label_);
    const QRect tr(rtl ? x - w : x, 0, w, height());
    p.drawText(tr, Qt::AlignVCenter | Qt::AlignHCenter, label_);
}

// Has no size hint of its own, so the layout placed inside it decides its size. As with the chip,
// colors must be callable.
OrderTintBox::OrderTintBox(std::function<ChipColors(const ThemeData &)> colors, QWidget *parent)
    : QWidget(parent), colors_(std::move(colors)) {}

void OrderTintBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ChipColors c = colors_(AppTheme::of(this));
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.background);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

ChipColors successTint(const ThemeData &t) {
    // The light theme's success border stays teal.
    return ChipColors{t.status.successSoft, t.isDark ? t.status.success : t.status.active, t.status.onSuccessSoft};
}

ChipColors dangerTint(const ThemeData &t) {
    return ChipColors{t.status.dangerSoft, t.status.danger, t.status.onDangerSoft};
}

QWidget *makeOrderStatusBadge(const QString &status) {
    const StatusBadgeInfo info = statusBadgeInfo(status);
    auto *chip = new AppStatusChip(info.label, info.type, info.icon);
    chip->setObjectName(QStringLiteral("order_status_badge"));
    return chip;
}

OrderTintChip *makeOrderSourceBadge(const QString &orderSource, const std::optional<QString> &tableName,
                                    const QString &fulfillmentType) {
    const SourceBadgeInfo info = sourceBadgeInfo(orderSource, tableName, fulfillmentType);
    // Only the family is copied into the lambda; the local info is gone by the time the chip
    // paints.
    const SourceFamily family = info.family;
    auto *chip = new OrderTintChip(info.label, info.icon,
                                   [family](const ThemeData &t) { return sourceFamilyColors(family, t); });
    chip->setObjectName(QStringLiteral("order_source_badge"));
    return chip;
}

OrderTintChip *makeFulfillmentTypeBadge(const QString &fulfillmentType) {
    const FulfillmentBadgeInfo info = fulfillmentBadgeInfo(fulfillmentType);
    auto *chip = new OrderTintChip(
        info.label, info.icon,
        [tone = info.tone](const ThemeData &t) {
            // The tone was copied into the lambda for the same reason. It is empty for dine-in and
            // unknown modes, which take the primary colour here, at 12% for the fill, 30% for the
            // border and in full for the words.
            const QColor c = tone ? tone(t) : t.colors.primary;
            return ChipColors{withOpacity(c, 0.12), withOpacity(c, 0.3), c};
        },
        true);
    chip->setObjectName(QStringLiteral("fulfillment_type_badge"));
    return chip;
}

} // namespace qiro::app::orders
