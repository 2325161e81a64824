#include "features/promotions/presentation/promotion_card.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_switch.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qiro::app::promotions {

namespace {

using Hue = QColor ThemeHueColors::*;

Hue typeHue(const QString &type) {
    if (type == QLatin1String("display")) return &ThemeHueColors::orange;
    if (type == QLatin1String("code")) return &ThemeHueColors::indigo;
    return &ThemeHueColors::green;
}

Hue ruleHue(const QString &type) {
    if (type.startsWith(QLatin1String("discount_order"))) return &ThemeHueColors::green;
    if (type.startsWith(QLatin1String("discount_item"))) return &ThemeHueColors::orange;
    if (type.startsWith(QLatin1String("discount_delivery"))) return &ThemeHueColors::teal;
    if (type == QLatin1String("fulfillment_type")) return &ThemeHueColors::indigo;
    return &ThemeHueColors::slate;
}

QString ruleChipPrice(const QString &value) {
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? promoPrice(d) : value;
}

AppIcon ruleChipIcon(const QString &type) {
    if (type == QLatin1String("discount_order_pct")) return AppIcon::percent;
    if (type == QLatin1String("discount_order_fixed")) return AppIcon::coin;
    if (type.startsWith(QLatin1String("discount_item"))) return AppIcon::tag;
    if (type.startsWith(QLatin1String("discount_delivery")) || type == QLatin1String("fulfillment_type"))
        return AppIcon::deliveryScooter;
    if (type == QLatin1String("min_order_amount") || type == QLatin1String("max_order_amount"))
        return AppIcon::shoppingBasket;
    if (type == QLatin1String("min_item_count")) return AppIcon::numberedList;
    if (type == QLatin1String("day_of_week")) return AppIcon::calendar;
    if (type == QLatin1String("time_window")) return AppIcon::clock;
    return AppIcon::none;
}

// A small chip in one colour: its icon and text on the colour at 8 %, with a
// thin border of it at 20 %.
AppStatusChip *promoInfoChip(Hue hue, AppIcon icon, const QString &text, const QString &name, QWidget *parent) {
    auto *chip = new AppStatusChip(text, AppStatusChipType::neutral, icon, parent);
    chip->setObjectName(name);
    // The card is built before it joins the page, so the hue is read again once it shows in its theme.
    followThemeOf(chip, [chip, hue](const ThemeData &t) { chip->setAccent(t.hues.*hue, 0.08, 0.20); });
    chip->setFont(AppTypography::font(11, 500));
    return chip;
}

} // namespace

PromotionStatus promotionStatus(const Promotion &p, const QDateTime &now) {
    if (p.endsAt && *p.endsAt < now) return PromotionStatus::expired;
    if (p.startsAt && *p.startsAt > now) return PromotionStatus::upcoming;
    return p.isActive ? PromotionStatus::active : PromotionStatus::inactive;
}

QString promotionStatusLabel(PromotionStatus status) {
    switch (status) {
    case PromotionStatus::expired: return QStringLiteral("منقضی شده");
    case PromotionStatus::upcoming: return QStringLiteral("آینده");
    case PromotionStatus::active: return QStringLiteral("فعال");
    case PromotionStatus::inactive: break;
    }
    return QStringLiteral("غیرفعال");
}

std::optional<QString> ruleChipText(const PromotionRule &rule) {
    const QString &t = rule.ruleType;
    const QString &v = rule.ruleValue;
    if (t == QLatin1String("discount_order_pct")) return v + QStringLiteral("٪ تخفیف کل");
    if (t == QLatin1String("discount_order_fixed")) return ruleChipPrice(v) + QStringLiteral(" تومان تخفیف");
    if (t == QLatin1String("discount_item_pct")) return v + QStringLiteral("٪ تخفیف غذا");
    if (t == QLatin1String("discount_item_fixed")) return ruleChipPrice(v) + QStringLiteral(" تومان تخفیف آیتم");
    if (t == QLatin1String("discount_delivery_pct")) return v + QStringLiteral("٪ تخفیف ارسال");
    if (t == QLatin1String("discount_delivery_fixed")) return ruleChipPrice(v) + QStringLiteral(" تومان تخفیف ارسال");
    if (t == QLatin1String("min_order_amount"))
        return QStringLiteral("حداقل خرید ") + ruleChipPrice(v) + QStringLiteral(" تومان");
    if (t == QLatin1String("max_order_amount"))
        return QStringLiteral("حداکثر خرید ") + ruleChipPrice(v) + QStringLiteral(" تومان");
    if (t == QLatin1String("min_item_count")) return QStringLiteral("حداقل ") + v + QStringLiteral(" آیتم");
    if (t == QLatin1String("fulfillment_type")) {
        QString what = v;
        if (v == QLatin1String("dine_in")) what = QStringLiteral("سالن");
        if (v == QLatin1String("takeaway")) what = QStringLiteral("بیرون‌بر");
        if (v == QLatin1String("delivery")) what = QStringLiteral("ارسال پیک");
        return QStringLiteral("فقط ") + what;
    }
    if (t == QLatin1String("day_of_week")) return QStringLiteral("روزهای خاص");
    if (t == QLatin1String("time_window")) return QStringLiteral("ساعات خاص روز");
    return std::nullopt;
}

std::optional<QString> codeChipText(const Promotion &p) {
    if (p.codes.isEmpty()) return std::nullopt;
    QString text = p.codes.first().code;
    if (p.codes.size() > 1)
        text += QStringLiteral(" (+") + common::toPersianDigits(QString::number(p.codes.size() - 1)) + u')';
    return text;
}

QString promotionDateRange(const Promotion &p) {
    if (!p.startsAt && !p.endsAt) return QStringLiteral("بدون محدودیت زمانی");
    // Unlike the app's other dates, a promotion's range reads as the cloud holds it: Gregorian, in ASCII digits.
    const auto day = [](const QDateTime &d) {
        const QDate date = d.date();
        return QString::number(date.year()) + u'/' + QString::number(date.month()) + u'/' + QString::number(date.day());
    };
    const QString start = p.startsAt ? day(*p.startsAt) : QStringLiteral("همیشه");
    const QString end = p.endsAt ? day(*p.endsAt) : QStringLiteral("بدون پایان");
    return start + QStringLiteral(" تا ") + end;
}

AppIcon promotionTypeIcon(const QString &type) {
    if (type == QLatin1String("display")) return AppIcon::flame;
    if (type == QLatin1String("code")) return AppIcon::ticket;
    return AppIcon::flashOn;
}

QString activationTypeLabel(const QString &type) {
    if (type == QLatin1String("display")) return QStringLiteral("حراج روی منو");
    if (type == QLatin1String("code")) return QStringLiteral("کد تخفیف");
    return QStringLiteral("تخفیف خودکار");
}

QList<QPair<QString, QString>> promotionMenuEntries(bool active, bool isCode, bool canManage) {
    if (!canManage) return {{QStringLiteral("analytics"), QStringLiteral("آمار و گزارش")}};
    QList<QPair<QString, QString>> out{{QStringLiteral("edit"), QStringLiteral("ویرایش")},
                                       {QStringLiteral("analytics"), QStringLiteral("آمار و گزارش")}};
    if (isCode) out.append({QStringLiteral("codes"), QStringLiteral("مدیریت کدها")});
    out.append({QStringLiteral("toggle"),
                active ? QStringLiteral("غیرفعال‌سازی") : QStringLiteral("فعال‌سازی")});
    out.append({QStringLiteral("delete"), QStringLiteral("حذف")});
    return out;
}

AppIcon promotionMenuIcon(const QString &key, bool active) {
    if (key == QLatin1String("edit")) return AppIcon::edit;
    if (key == QLatin1String("analytics")) return AppIcon::analytics;
    if (key == QLatin1String("codes")) return AppIcon::ticket;
    if (key == QLatin1String("toggle")) return active ? AppIcon::pause : AppIcon::play;
    if (key == QLatin1String("delete")) return AppIcon::deleteOutline;
    return AppIcon::none;
}

PromotionCard::PromotionCard(const Promotion &promotion, const QDateTime &now, QWidget *parent)
    : QWidget(parent), promotion_(promotion), status_(promotionStatus(promotion, now)) {
    const QString id = promotion.id;
    setObjectName(QStringLiteral("promotion_card_") + id);
    setCursor(Qt::PointingHandCursor);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::ml, AppSpacing::md, AppSpacing::ml, AppSpacing::m);
    v->setSpacing(AppSpacing::sm);
    auto *top = new QHBoxLayout;
    const Hue hue = typeHue(promotion.activationType);
    const AppIcon typeIcon = promotionTypeIcon(promotion.activationType);
    auto *mark = new AppIconView(
        typeIcon, 22, [hue](const ThemeData &t) { return t.hues.*hue; }, this);
    mark->setObjectName(QStringLiteral("promotion_card_type_icon_") + id);
    top->addWidget(mark, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::xxs);
    // One line each, cut with an ellipsis.
    auto *name = new ThemedLabel(promotion.name, AppTypography::font(15, 700), roles::onSurface, this);
    name->setElide(true);
    name->setObjectName(QStringLiteral("promotion_card_name_") + id);
    names->addWidget(name);
    if (promotion.displayMessage && !promotion.displayMessage->isEmpty()) {
        auto *message =
            new ThemedLabel(*promotion.displayMessage, AppTypography::font(12), roles::onSurfaceVariant, this);
        message->setElide(true);
        message->setObjectName(QStringLiteral("promotion_card_message_") + id);
        names->addWidget(message);
    }
    top->addLayout(names, 1);
    const PromotionStatus st = status_;
    const AppStatusChipType chipType = st == PromotionStatus::active     ? AppStatusChipType::success
                                       : st == PromotionStatus::upcoming ? AppStatusChipType::info
                                                                         : AppStatusChipType::neutral;
    auto *chip = new AppStatusChip(promotionStatusLabel(st), chipType, AppIcon::none, this);
    chip->setObjectName(QStringLiteral("promotion_card_status_") + id);
    top->addWidget(chip, 0, Qt::AlignTop);
    auto *more = new AppIconButton(AppIcon::moreVert, 20, 32, {}, this);
    more->setObjectName(QStringLiteral("promotion_card_more_") + id);
    more->setOnPressed([this] {
        if (onOptions) onOptions();
    });
    top->addWidget(more, 0, Qt::AlignTop);
    v->addLayout(top);

    // The type, the rules, the first code and the stacking mark, wrapping onto new rows.
    auto *flow = new FlowLayout(nullptr, AppSpacing::xs);
    auto *type = new AppStatusChip(activationTypeLabel(promotion.activationType), AppStatusChipType::neutral,
                                   AppIcon::none, this);
    type->setObjectName(QStringLiteral("promotion_card_type_") + id);
    followThemeOf(type, [type, hue](const ThemeData &t) { type->setAccent(t.hues.*hue, 0.10, std::nullopt); });
    type->setFont(AppTypography::font(11, 700));
    flow->addWidget(type);
    int ruleAt = 0;
    for (const PromotionRule &r : promotion.rules)
        if (const std::optional<QString> text = ruleChipText(r))
            flow->addWidget(promoInfoChip(ruleHue(r.ruleType), ruleChipIcon(r.ruleType), common::toPersianDigits(*text),
                                          QStringLiteral("promotion_card_rule_%1_%2").arg(id).arg(ruleAt++), this));
    if (const std::optional<QString> code = codeChipText(promotion))
        flow->addWidget(promoInfoChip(&ThemeHueColors::indigo, AppIcon::ticket, *code,
                                      QStringLiteral("promotion_card_code_") + id, this));
    if (promotion.isStackable)
        flow->addWidget(promoInfoChip(&ThemeHueColors::indigo, AppIcon::layers,
                                      QStringLiteral("هم‌پوشانی دارد"),
                                      QStringLiteral("promotion_card_stackable_") + id, this));
    v->addLayout(flow);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(127,127,127,60);"));
    v->addWidget(line);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(AppSpacing::s);
    auto *calendar = new AppIconView(
        AppIcon::calendar, 16, [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, this);
    calendar->setObjectName(QStringLiteral("promotion_card_calendar_") + id);
    bottom->addWidget(calendar);
    QLabel *dates = compact::note(promotionDateRange(promotion), QStringLiteral("promotion_card_dates_") + id, this);
    bottom->addWidget(dates, 1);
    switchSlot_ = new QWidget(this);
    auto *slot = new QHBoxLayout(switchSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    switchSlot_->hide();
    bottom->addWidget(switchSlot_);
    v->addLayout(bottom);
}

void PromotionCard::finish() {
    if (!onSwitch || status_ == PromotionStatus::expired) return;
    auto *toggle = new AppSwitch(promotion_.isActive, switchSlot_);
    toggle->setScale(0.8);
    toggle->setObjectName(QStringLiteral("promotion_card_switch_") + promotion_.id);
    std::function<void()> run = onSwitch;
    toggle->setOnChanged([run](bool) { run(); });
    switchSlot_->layout()->addWidget(toggle);
    switchSlot_->show();
}

void PromotionCard::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.dividerColor, 1));
    p.setBrush(t.colors.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

void PromotionCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    QWidget::mouseReleaseEvent(event);
}

} // namespace qiro::app::promotions
