/*
 * Lets the user keep a base price, replace it with an own price, or shift it by an amount or a
 * percentage, and reports the resulting type and price. Mode, unit, sign and base price are
 * members, the typed numbers live in two text controllers, and effectivePrice() works the price
 * out from them on each call. Changes to any of these go through notifyChanged(), which first lets
 * refresh() bring the child widgets in line and then calls the owner. Enabling and layout
 * direction do not affect the price, so they only refresh.
 */
#include "shared/components/inputs/app_price_adjustment_field.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/input_parts.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {
namespace {

// The order has to match the numeric values of PricingOverrideType: the constructor casts a
// segment index to the type, and refresh() casts the type back to an index.
const QStringList kModeLabels = {QStringLiteral("قیمت پایه"), QStringLiteral("ایستا (ثابت)"),
                                 QStringLiteral("شناور (تغییر)")};

// Three parts, one chosen; a click (or the arrow keys) chooses another.
class Segmented : public QWidget {
public:
    // The control only reports a choice. Its highlight moves when the owner calls setChosen(), so
    // a choice the owner refuses leaves the old segment marked.
    Segmented(std::function<void(int)> onChoose, QWidget *parent) : QWidget(parent), onChoose_(std::move(onChoose)) {
        setFixedHeight(38);
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("pricing_mode_selector"));
    }
    void setChosen(int i) {
        chosen_ = i;
        update();
    }
    void setActive(bool on) {
        active_ = on;
        setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // Maps a logical index to its place on screen, mirrored in right-to-left layouts. At a width
    // of 300, index 0 starts at x 0 left to right, but at x 200 right to left. Painting and hit
    // testing share it, so they agree.
    QRectF segment(int i) const {
        const qreal w = width() / 3.0;
        const int visual = layoutDirection() == Qt::RightToLeft ? 2 - i : i;
        return QRectF(visual * w, 0, w, height());
    }
    // The range check also stops arrow keys at the ends: from segment 2 a step to 3 is dropped,
    // with no wrap to 0.
    void choose(int i) {
        if (active_ && i >= 0 && i < 3 && onChoose_) onChoose_(i);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset centres the one pixel pen on whole pixels and keeps the outline
        // inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(QPen(hasFocus() ? t.colors.primary : t.colors.outline, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
        // The clip trims the highlight to the rounded ends; restoring the painter afterwards
        // leaves the separators and labels unclipped.
        p.save();
        p.setClipPath(shape);
        p.fillRect(segment(chosen_), withOpacity(t.colors.primary, t.isDark ? 0.22 : 0.16));
        p.restore();
        p.setPen(QPen(t.colors.outline, 1));
        for (int i = 1; i < 3; ++i) {
            const qreal x = width() * i / 3.0;
            p.drawLine(QPointF(x, 0), QPointF(x, height()));
        }
        for (int i = 0; i < 3; ++i) {
            p.setFont(AppTypography::font(13, i == chosen_ ? 600 : 500));
            p.setPen(i == chosen_ ? (t.isDark ? t.colors.primary : t.colors.primary.darker(150)) : t.colors.onSurface);
            p.drawText(segment(i), Qt::AlignCenter, kModeLabels[i]);
        }
    }
    // A release outside the widget lies in no segment and chooses nothing.
    void mouseReleaseEvent(QMouseEvent *e) override {
        for (int i = 0; i < 3; ++i)
            if (segment(i).contains(e->position())) choose(i);
    }
    // The arrows follow the screen, not the index: in a right-to-left layout, Left moves from
    // segment 0 to 1. Other keys go to the base class so that they can travel on to the parents.
    void keyPressEvent(QKeyEvent *e) override {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (e->key() == Qt::Key_Left)
            choose(chosen_ + (rtl ? 1 : -1));
        else if (e->key() == Qt::Key_Right)
            choose(chosen_ + (rtl ? -1 : 1));
        else
            return QWidget::keyPressEvent(e);
        // The arrow is consumed even when choose() drops the step at an end.
        e->accept();
    }

private:
    std::function<void(int)> onChoose_;
    int chosen_ = 0;
    bool active_ = true;
};

// A painted box with a fill and an outline from the theme.
class Box : public QWidget {
public:
    // The colours are kept as functions of the theme and read on each paint, so a repaint is
    // enough to follow a theme change.
    Box(ColorRole fill, ColorRole border, qreal radius, QWidget *parent)
        : QWidget(parent), fill_(std::move(fill)), border_(std::move(border)), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        p.fillPath(shape, fill_(t));
        p.setPen(QPen(border_(t), 1));
        p.drawPath(shape);
        // A divider child marks the line between the merged toggles.
        if (auto *d = findChild<QWidget *>(QStringLiteral("merged_divider"), Qt::FindDirectChildrenOnly))
            p.fillRect(d->geometry(), border_(t));
    }

private:
    ColorRole fill_, border_;
    qreal radius_;
};

// One line under an input saying what the chosen mode does.
class BehaviorLine : public QWidget {
public:
    explicit BehaviorLine(QWidget *parent) : QWidget(parent) {
        setFixedHeight(24);
        setContentsMargins(0, AppSpacing::xs, 0, AppSpacing::xxs);
        setObjectName(QStringLiteral("pricing_behavior"));
    }
    // Pass either an icon or a glyph; if both are set the glyph is painted. With colorIsPrimary
    // the colour argument is ignored and the theme's primary colour is read while painting.
    void set(std::optional<AppIcon> icon, std::optional<inputs::Glyph> glyph, QColor color, bool colorIsPrimary,
             QString text) {
        icon_ = icon;
        glyph_ = glyph;
        color_ = color;
        primary_ = colorIsPrimary;
        text_ = std::move(text);
        update();
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = contentsRect();
        const QRectF icon(rtl ? r.right() - 14 : r.left(), r.center().y() - 7, 14, 14);
        const QColor c = primary_ ? t.colors.primary : color_;
        if (glyph_)
            inputs::paintGlyph(p, *glyph_, icon, c);
        else if (icon_)
            AppIcons::paint(p, *icon_, icon, c, rtl);
        const QRectF text = rtl ? QRectF(r.left(), r.top(), r.width() - 19, r.height())
                                : QRectF(r.left() + 19, r.top(), r.width() - 19, r.height());
        drawElidedText(p, text, text_, AppTypography::font(12, 500), t.colors.onSurfaceVariant,
                       Qt::AlignVCenter | Qt::AlignLeading, rtl);
    }

private:
    std::optional<AppIcon> icon_;
    std::optional<inputs::Glyph> glyph_;
    QColor color_;
    bool primary_ = false;
    QString text_;
};

// Returned by value, so the toman badge and the two toggles can each adjust their own copy.
inputs::Badge::Look toggleLook() {
    inputs::Badge::Look look;
    look.padding = QMargins(8, 6, 8, 6);
    look.font = AppTypography::font(12, 500);
    return look;
}

} // namespace

// initialPrice fills only the absolute field; the relative field starts empty. An empty text
// counts as 0, so opening in relative mode yields the base price itself.
AppPriceAdjustmentField::AppPriceAdjustmentField(double basePrice, PricingOverrideType initialType,
                                                 std::optional<double> initialPrice,
                                                 std::function<void(PriceAdjustmentResult)> onChanged, bool enabled,
                                                 QWidget *parent)
    : QWidget(parent),
      basePrice_(basePrice),
      type_(initialType),
      enabled_(enabled),
      onChanged_(std::move(onChanged)),
      fixed_(new AppTextController(initialPrice ? MoneyFormatter::formatPrice(*initialPrice) : QString(), this)),
      relative_(new AppTextController(QString(), this)) {
    setObjectName(QStringLiteral("app_price_adjustment_field"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    const ThemeData &t = AppTheme::of(this);
    QFont heading = t.text.bodySmall.font;
    heading.setWeight(QFont::Bold);
    l->addWidget(new ThemedLabel(QStringLiteral("تنظیم قیمت اختصاصی این شعبه"), heading, roles::onSurface, this));
    l->addSpacing(4);
    auto *selector = new Segmented([this](int i) { setPricingType(PricingOverrideType(i)); }, this);
    selector_ = selector;
    l->addWidget(selector);
    l->addSpacing(8);

    // Base mode.
    baseBox_ = new Box([](const ThemeData &th) { return th.scaffoldBackground; },
                       [](const ThemeData &th) { return th.dividerColor; }, 8, this);
    baseBox_->setObjectName(QStringLiteral("pricing_base_box"));
    auto *bl = new QHBoxLayout(baseBox_);
    bl->setContentsMargins(AppSpacing::card());
    bl->setSpacing(AppSpacing::sm);
    auto *store = new inputs::Badge([] {
        inputs::Badge::Look look;
        look.padding = QMargins();
        look.iconSize = 18;
        look.ink = roles::onSurfaceVariant;
        return look;
    }());
    store->setIcon(AppIcon::storefront);
    bl->addWidget(store);
    baseLabel_ = new ThemedLabel(QString(), AppTypography::figures(13), roles::onSurfaceVariant, baseBox_);
    baseLabel_->setWordWrap(true);
    bl->addWidget(baseLabel_, 1);
    l->addWidget(baseBox_);

    // Absolute mode: the own price with the toman badge.
    fixedField_ = new AppTextField(fixed_, this);
    fixedField_->setObjectName(QStringLiteral("pricing_fixed_field"));
    fixedField_->setKeyboardType(AppKeyboardType::numberDecimal);
    fixedField_->setLabel(QStringLiteral("قیمت اختصاصی (تومان)"));
    fixedField_->setHint(QStringLiteral("مبلغ جدید در این شعبه..."));
    fixedField_->setTextDirection(Qt::LeftToRight);
    fixedField_->setMaxLines(1);
    {
        inputs::Badge::Look look = toggleLook();
        look.fill = inputs::mintFill;
        look.border = inputs::mintBorder;
        auto *badgeHost = new QWidget;
        auto *hl = new QHBoxLayout(badgeHost);
        hl->setContentsMargins(AppSpacing::insets(AppSpacing::s, 0));
        auto *badge = new inputs::Badge(look, badgeHost);
        badge->setGlyph(inputs::Glyph::payments);
        badge->setToolTip(QStringLiteral("واحد: تومان"));
        badge->setObjectName(QStringLiteral("toman_badge"));
        hl->addWidget(badge, 0, Qt::AlignVCenter);
        // The side of the badge is settled here once; refresh() does not move it. A field built
        // without a parent takes the suffix whatever its direction.
        if (layoutDirection() == Qt::RightToLeft || !parent)
            fixedField_->setSuffixWidget(badgeHost);
        else
            fixedField_->setPrefixWidget(badgeHost);
    }
    l->addWidget(fixedField_);

    // Relative mode: the change with the unit and sign toggles.
    relativeField_ = new AppTextField(relative_, this);
    relativeField_->setObjectName(QStringLiteral("pricing_relative_field"));
    relativeField_->setKeyboardType(AppKeyboardType::numberDecimal);
    relativeField_->setLabel(QStringLiteral("میزان تغییر نسبت به قیمت پایه"));
    relativeField_->setTextDirection(Qt::LeftToRight);
    relativeField_->setMaxLines(1);
    {
        auto *host = new QWidget;
        auto *hl = new QHBoxLayout(host);
        hl->setContentsMargins(AppSpacing::insets(AppSpacing::s, 0));
        auto *merged = new Box(inputs::mintFill, inputs::mintBorder, 6, host);
        auto *ml = new QHBoxLayout(merged);
        ml->setContentsMargins(0, 0, 0, 0);
        ml->setSpacing(0);
        unitToggle_ = new inputs::Badge(toggleLook(), merged);
        unitToggle_->setObjectName(QStringLiteral("relative_unit_toggle"));
        unitToggle_->setOnTap([this] { toggleUnit(); });
        unitToggle_->setGlyph(inputs::Glyph::payments);
        // This widget paints nothing itself. Box::paintEvent() finds it by its object name among
        // its direct children and draws the line over its geometry, so the name and the parent
        // must stay.
        auto *divider = new QWidget(merged);
        divider->setObjectName(QStringLiteral("merged_divider"));
        divider->setFixedWidth(1);
        auto signLook = toggleLook();
        signLook.iconSize = 17;
        // Reads positive_ each time the badge asks for its ink, so toggling the sign needs a
        // repaint but no new look.
        signLook.ink = [this](const ThemeData &th) {
            if (positive_) return th.status.success;
            return th.status.onDangerSoft;
        };
        signToggle_ = new inputs::Badge(signLook, merged);
        signToggle_->setObjectName(QStringLiteral("relative_sign_toggle"));
        signToggle_->setOnTap([this] { toggleSign(); });
        signToggle_->setGlyph(inputs::Glyph::plus);
        ml->addWidget(unitToggle_);
        ml->addWidget(divider);
        ml->addWidget(signToggle_);
        hl->addWidget(merged, 0, Qt::AlignVCenter);
        relativeField_->setSuffixWidget(host);
    }
    l->addWidget(relativeField_);

    behavior_ = new BehaviorLine(this);
    l->addWidget(behavior_);

    l->addSpacing(6);
    finalBox_ = new Box(inputs::mintFill, inputs::mintBorder, 6, this);
    finalBox_->setObjectName(QStringLiteral("pricing_final_box"));
    auto *fl = new QHBoxLayout(finalBox_);
    fl->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::s));
    fl->setSpacing(AppSpacing::s);
    auto *calc = new inputs::Badge([] {
        inputs::Badge::Look look;
        look.padding = QMargins();
        look.iconSize = 16;
        return look;
    }());
    calc->setGlyph(inputs::Glyph::calculator);
    fl->addWidget(calc);
    finalLabel_ = new ThemedLabel(QString(), AppTypography::figures(13, 700), roles::primary, finalBox_);
    finalLabel_->setObjectName(QStringLiteral("pricing_final_price"));
    fl->addWidget(finalLabel_, 1);
    l->addWidget(finalBox_);

    // Connected only now because notifyChanged() runs refresh(), which touches nearly all of the
    // child widgets made above.
    connect(fixed_, &AppTextController::valueChanged, this, &AppPriceAdjustmentField::notifyChanged);
    connect(relative_, &AppTextController::valueChanged, this, &AppPriceAdjustmentField::notifyChanged);
    refresh();
    // Set last: until then notifyChanged() refreshes but does not call the owner, who gets no
    // report about the initial state.
    constructed_ = true;
}

// Dropping the callback keeps notifyChanged() from reaching the owner during teardown.
AppPriceAdjustmentField::~AppPriceAdjustmentField() { onChanged_ = nullptr; }

double AppPriceAdjustmentField::cleanNumeric(const QString &text) {
    QString clean = MoneyFormatter::cleanPersianAndArabicToEnglish(text);
    clean.remove(u',');
    clean.remove(QChar(0x066C));
    clean = clean.trimmed();
    bool ok = false;
    const double v = clean.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

// Computes the price from the current mode without storing it. With a base of 200, a typed 10 and
// the minus sign, percentage mode gives 200 - 10 / 100 * 200 = 180 and amount mode gives 190.
double AppPriceAdjustmentField::effectivePrice() const {
    switch (type_) {
    case PricingOverrideType::base: return basePrice_;
    case PricingOverrideType::absolute: return cleanNumeric(fixed_->text());
    case PricingOverrideType::relative: {
        const double v = cleanNumeric(relative_->text());
        const double s = positive_ ? 1 : -1;
        const double price =
            unit_ == RelativePriceUnit::percentage ? basePrice_ + v / 100.0 * basePrice_ * s : basePrice_ + v * s;
        // A reduction larger than the base stops at 0: 200 minus 250 gives 0, not -50.
        return std::max(0.0, price);
    }
    }
    return basePrice_;
}

// Refreshes before calling out, so a callback that reads finalPriceText() gets the new text. The
// price is not compared with the last one, so choosing the current mode again reports again.
void AppPriceAdjustmentField::notifyChanged() {
    refresh();
    if (!constructed_ || !onChanged_) return;
    onChanged_({type_, effectivePrice()});
}

// The typed texts stay in their controllers, so returning to a mode brings its number back. While
// disabled, calls from code are refused just like clicks.
void AppPriceAdjustmentField::setPricingType(PricingOverrideType type) {
    if (!enabled_) return;
    type_ = type;
    notifyChanged();
}

// Clears the number because its meaning changes with the unit: 50000 typed as an amount would
// otherwise turn into 50000 percent. The price therefore falls back to the base price until
// something is typed.
void AppPriceAdjustmentField::toggleUnit() {
    if (!enabled_) return;
    unit_ = unit_ == RelativePriceUnit::amount ? RelativePriceUnit::percentage : RelativePriceUnit::amount;
    // Without the blocker, clear() would emit valueChanged and run notifyChanged() a first time,
    // and the owner would get two reports for one tap.
    const QSignalBlocker quiet(relative_);
    relative_->clear();
    relativeField_->setHint(unit_ == RelativePriceUnit::amount ? QStringLiteral("مبلغ تغییر...")
                                                               : QStringLiteral("درصد تغییر (مثلا ۱۰)..."));
    notifyChanged();
}

// Keeps the typed number and turns only its direction: 10 percent on 200 goes from 220 to 180.
void AppPriceAdjustmentField::toggleSign() {
    if (!enabled_) return;
    positive_ = !positive_;
    notifyChanged();
}

// Works while disabled too, since the base price comes from the owner and not from the user. A new
// value is reported in each mode, even in absolute mode, where the price does not depend on it; an
// equal value is ignored.
void AppPriceAdjustmentField::setBasePrice(double basePrice) {
    if (basePrice == basePrice_) return;
    basePrice_ = basePrice;
    notifyChanged();
}

void AppPriceAdjustmentField::setFieldEnabled(bool enabled) {
    enabled_ = enabled;
    refresh();
}

QString AppPriceAdjustmentField::finalPriceText() const { return finalLabel_->text(); }
// The cast relies on the constructor, which puts nothing but a BehaviorLine into behavior_; the
// same holds for selector_ and Segmented in refresh().
QString AppPriceAdjustmentField::behaviorText() const { return static_cast<BehaviorLine *>(behavior_)->text(); }
QString AppPriceAdjustmentField::baseText() const { return baseLabel_->text(); }

// Derives the whole display from the members and can run at any time once the children exist. It
// must not write to the text controllers: their valueChanged leads back here through
// notifyChanged().
void AppPriceAdjustmentField::refresh() {
    auto *selector = static_cast<Segmented *>(selector_);
    selector->setChosen(int(type_));
    selector->setActive(enabled_);
    baseLabel_->setText(QStringLiteral("مطابق قیمت پایه کاتالوگ (") + MoneyFormatter::formatPrice(basePrice_) +
                        QStringLiteral(" تومان)"));
    // The three inputs share one place in the column, and the type shows one of them at a time.
    baseBox_->setVisible(type_ == PricingOverrideType::base);
    fixedField_->setVisible(type_ == PricingOverrideType::absolute);
    relativeField_->setVisible(type_ == PricingOverrideType::relative);
    fixedField_->setEnabled(enabled_);
    relativeField_->setEnabled(enabled_);
    relativeField_->setHint(unit_ == RelativePriceUnit::amount ? QStringLiteral("مبلغ تغییر...")
                                                               : QStringLiteral("درصد تغییر (مثلا ۱۰)..."));
    const bool percent = unit_ == RelativePriceUnit::percentage;
    unitToggle_->setGlyph(percent ? inputs::Glyph::percent : inputs::Glyph::payments);
    unitToggle_->setToolTip(percent ? QStringLiteral("واحد: درصد (٪) — برای تغییر به تومان کلیک کنید")
                                    : QStringLiteral("واحد: مبلغ (تومان) — برای تغییر به درصد کلیک کنید"));
    signToggle_->setGlyph(positive_ ? inputs::Glyph::plus : inputs::Glyph::minus);
    signToggle_->setToolTip(positive_
                                ? QStringLiteral("افزایش قیمت نسبت به پایه — برای تغییر به کاهش کلیک کنید")
                                : QStringLiteral("کاهش قیمت (تخفیف) نسبت به پایه — برای تغییر به افزایش کلیک کنید"));
    for (inputs::Badge *b : {unitToggle_, signToggle_})
        b->setCursor(enabled_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto *line = static_cast<BehaviorLine *>(behavior_);
    const QColor up(0x2E, 0x9C, 0x8C), down(0xEF, 0x44, 0x44);
    // Base mode has no branch, because the line is hidden below; it keeps its last text meanwhile.
    if (type_ == PricingOverrideType::absolute) {
        line->set(AppIcon::lock, std::nullopt, QColor(), true,
                  QStringLiteral("قیمت ثابت و مستقل از قیمت پایه کاتالوگ"));
    } else if (type_ == PricingOverrideType::relative) {
        // Exactly one of icon and glyph is set: a rise has an AppIcon, a fall has an
        // inputs::Glyph.
        const std::optional<AppIcon> icon = positive_ ? std::optional(AppIcon::trendingUp) : std::nullopt;
        const std::optional<inputs::Glyph> glyph =
            positive_ ? std::nullopt : std::optional(inputs::Glyph::trendingDown);
        QString text;
        if (!percent)
            text = positive_ ? QStringLiteral("افزایش مبلغی نسبت به قیمت پایه کاتالوگ")
                             : QStringLiteral("کاهش مبلغی (تخفیف) نسبت به قیمت پایه کاتالوگ");
        else
            text = positive_ ? QStringLiteral("افزایش درصدی روی قیمت پایه کاتالوگ")
                             : QStringLiteral("کاهش درصدی (تخفیف) از قیمت پایه کاتالوگ");
        line->set(icon, glyph, positive_ ? up : down, false, text);
    }
    behavior_->setVisible(type_ != PricingOverrideType::base);
    finalBox_->setVisible(type_ != PricingOverrideType::base);
    // Set in base mode too, although the box is hidden then, so finalPriceText() matches
    // effectivePrice() in all modes.
    finalLabel_->setText(QStringLiteral("قیمت نهایی قابل پرداخت: ") + MoneyFormatter::formatPrice(effectivePrice()) +
                         QStringLiteral(" تومان"));
    // The glyph and tooltip are set above, but the ink comes from positive_ at paint time, so a
    // repaint is requested explicitly.
    signToggle_->update();
}

// Calls refresh() and not notifyChanged(), as a change of direction leaves the price alone and the
// owner should hear nothing.
void AppPriceAdjustmentField::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange) refresh();
}

} // namespace qiro::app
