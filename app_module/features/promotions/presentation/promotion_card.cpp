#include "features/promotions/presentation/promotion_card.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_switch.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/compact_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qiro::app::promotions {

namespace {

QColor typeColour(const QString &type) {
    if (type == QLatin1String("display")) return QColor(0xF5, 0x7C, 0x00); // orange 700
    if (type == QLatin1String("code")) return QColor(0x39, 0x49, 0xAB);    // indigo 600
    return QColor(0x38, 0x8E, 0x3C);                                       // green 700
}

QColor ruleColour(const QString &type) {
    if (type.startsWith(QLatin1String("discount_order"))) return QColor(0x38, 0x8E, 0x3C);
    if (type.startsWith(QLatin1String("discount_item"))) return QColor(0xF5, 0x7C, 0x00);
    if (type.startsWith(QLatin1String("discount_delivery"))) return QColor(0x00, 0x79, 0x6B);
    if (type == QLatin1String("fulfillment_type")) return QColor(0x39, 0x49, 0xAB);
    return QColor(0x60, 0x7D, 0x8B); // blue grey
}

QString ruleChipPrice(const QString &value) {
    bool ok = false;
    const double d = value.toDouble(&ok);
    return ok ? promoPrice(d) : value;
}

// A small tinted chip in one colour.
QLabel *promoInfoChip(const QColor &colour, const QString &text, const QString &name, QWidget *parent,
                      int fillPercent = 8) {
    auto *l = new compact::Label(
        [colour, fillPercent](const ThemeData &) {
            QColor fill = colour;
            fill.setAlphaF(fillPercent / 100.0);
            return qMakePair(colour, fill);
        },
        text, parent);
    l->setObjectName(name);
    l->setMargin(4);
    QFont f = l->font();
    f.setPixelSize(11);
    l->setFont(f);
    return l;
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
    if (key == QLatin1String("codes")) return AppIcon::tag;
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
    v->setContentsMargins(14, 12, 14, 10);
    v->setSpacing(8);
    auto *top = new QHBoxLayout;
    const QColor colour = typeColour(promotion.activationType);
    // The type's mark in its colour: a bolt, a ticket, or a sparkle for the sale (the set has no flame).
    const AppIcon typeIcon = promotion.activationType == QLatin1String("code")      ? AppIcon::tag
                             : promotion.activationType == QLatin1String("display") ? AppIcon::sparkle
                                                                                    : AppIcon::flashOn;
    auto *mark = new AppIconView(
        typeIcon, 22, [colour](const ThemeData &) { return colour; }, this);
    mark->setObjectName(QStringLiteral("promotion_card_type_icon_") + id);
    top->addWidget(mark, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel *name = compact::heading(promotion.name, this, 15);
    name->setObjectName(QStringLiteral("promotion_card_name_") + id);
    names->addWidget(name);
    if (promotion.displayMessage && !promotion.displayMessage->isEmpty()) {
        QLabel *message =
            compact::note(*promotion.displayMessage, QStringLiteral("promotion_card_message_") + id, this);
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
    auto *more = compact::button(QStringLiteral("⋮"), QStringLiteral("promotion_card_more_") + id, this,
                                 AppButtonType::text, 32);
    more->setFixedWidth(36);
    connect(more, &QAbstractButton::clicked, this, [this] {
        if (onOptions) onOptions();
    });
    top->addWidget(more, 0, Qt::AlignTop);
    v->addLayout(top);

    // Chips in rows of two, so a narrow window keeps them inside the card.
    QList<QLabel *> chips;
    chips << promoInfoChip(colour, activationTypeLabel(promotion.activationType),
                           QStringLiteral("promotion_card_type_") + id, this, 10);
    QFont bold = chips.first()->font();
    bold.setBold(true);
    chips.first()->setFont(bold);
    int ruleAt = 0;
    for (const PromotionRule &r : promotion.rules)
        if (const std::optional<QString> text = ruleChipText(r))
            chips << promoInfoChip(ruleColour(r.ruleType), common::toPersianDigits(*text),
                                   QStringLiteral("promotion_card_rule_%1_%2").arg(id).arg(ruleAt++), this);
    if (const std::optional<QString> code = codeChipText(promotion))
        chips << promoInfoChip(QColor(0x39, 0x49, 0xAB), *code, QStringLiteral("promotion_card_code_") + id, this);
    if (promotion.isStackable)
        chips << promoInfoChip(QColor(0x3F, 0x51, 0xB5), QStringLiteral("هم‌پوشانی دارد"),
                               QStringLiteral("promotion_card_stackable_") + id, this);
    auto *flow = new QGridLayout;
    flow->setSpacing(4);
    for (int i = 0; i < chips.size(); ++i)
        flow->addWidget(chips[i], i / 2, i % 2, Qt::AlignLeading);
    flow->setColumnStretch(2, 1);
    v->addLayout(flow);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(127,127,127,60);"));
    v->addWidget(line);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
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
