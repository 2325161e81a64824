#include "features/orders/presentation/order_card.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_typography.h"
#include "features/orders/presentation/order_badges.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/themed_label.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiro::app::orders {

QString aggregatedItemsLabel(const Order &o) {
    if (o.items.empty())
        return o.customerNotes && !o.customerNotes->trimmed().isEmpty() ? QStringLiteral("سفارش دارای یادداشت")
                                                                        : QStringLiteral("سفارش بدون آیتم");
    int n = 0;
    for (const OrderItem &i : o.items)
        n += i.quantity;
    const int l = int(o.items.size());
    if (l < 2 || l == n) return QString::number(n) + QStringLiteral(" قلم کالا");
    return QString::number(n) + QStringLiteral(" قلم کالا (") + QString::number(l) + QStringLiteral(" عنوان)");
}

double lineAmount(const OrderItem &item) { return item.total > 0 ? item.total : item.unitPrice * item.quantity; }

namespace {

ThemedLabel *text(const QString &s, const QFont &f, ThemedLabel::ColorRole role = roles::onSurface) {
    auto *l = new ThemedLabel(s, f, std::move(role));
    return l;
}

// A clickable chip that swallows its own taps.
class ToggleChip : public QWidget {
public:
    std::function<void()> onTap;
    std::function<bool()> expanded;

protected:
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        e->accept();
        if (rect().contains(e->position().toPoint()) && onTap) onTap();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        const bool open = expanded && expanded();
        p.setPen(QPen(withOpacity(t.colors.primary, open ? 0.5 : 0.25), 1));
        p.setBrush(withOpacity(t.colors.primary, open ? 0.14 : 0.06));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

OrderCard::OrderCard(Order order, std::function<void()> onTap, bool selected, const QDateTime &now, QWidget *parent)
    : AppCard(parent, QMargins(12, 12, 12, 12)), order_(std::move(order)), selected_(selected) {
    setObjectName(QStringLiteral("order_card"));
    setProperty("orderId", order_.id);
    setElevation(0);
    setTappable(true);
    connect(this, &AppCard::tapped, this, [onTap] {
        if (onTap) onTap();
    });
    auto *col = contentLayout();
    col->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *flowHost = new QWidget;
    auto *flow = new FlowLayout(flowHost);
    auto *number = new OrderTintChip(
        common::toPersianDigits(order_.displayNumber()), AppIcon::none,
        [](const ThemeData &t) {
            return ChipColors{withOpacity(t.colors.primary, 0.1), withOpacity(t.colors.primary, 0.1), t.colors.primary};
        },
        true);
    number->setObjectName(QStringLiteral("order_number_chip"));
    number->setFont(AppTypography::figures(12, 700));
    flow->addWidget(number);
    if (order_.tableName && !order_.tableName->trimmed().isEmpty()) {
        QString name = order_.tableName->trimmed();
        if (!name.startsWith(QStringLiteral("میز"))) name = QStringLiteral("میز ") + name;
        // A table number reads in Persian digits, as the order number beside it.
        auto *table = new OrderTintChip(common::toPersianDigits(name), AppIcon::grid, [](const ThemeData &t) {
            return ChipColors{t.colors.surfaceContainerHigh, t.colors.outlineVariant, t.colors.onSurface};
        });
        table->setObjectName(QStringLiteral("order_table_chip"));
        flow->addWidget(table);
    } else {
        flow->addWidget(makeFulfillmentTypeBadge(order_.fulfillmentType));
    }
    flow->addWidget(makeOrderSourceBadge(order_.orderSource, order_.tableName, order_.fulfillmentType));
    top->addWidget(flowHost, 1);
    top->addWidget(makeOrderStatusBadge(order_.status), 0, Qt::AlignTop);
    col->addLayout(top);

    auto *summary = new QHBoxLayout;
    summary_ = summary;
    summary->setSpacing(6);
    auto *items = text(common::toPersianDigits(aggregatedItemsLabel(order_)), AppTypography::figures(13.5, 700));
    items->setObjectName(QStringLiteral("order_items_summary"));
    summary->addWidget(items);
    if (order_.customerName && !order_.customerName->trimmed().isEmpty()) {
        auto *who = new OrderTintChip(*order_.customerName, AppIcon::person, [](const ThemeData &t) {
            return ChipColors{t.colors.surfaceContainerHigh, t.colors.surfaceContainerHigh, t.colors.onSurfaceVariant};
        });
        summary->addWidget(who);
    }
    // A paid order says so on its card: the counter does not ask for it twice.
    if (order_.isPaid) {
        auto *paid =
            new OrderTintChip(QStringLiteral("پرداخت شده"), AppIcon::checkCircleFilled, [](const ThemeData &t) {
                return ChipColors{withOpacity(t.colors.primary, 0.1), withOpacity(t.colors.primary, 0.1),
                                  t.colors.primary};
            });
        paid->setObjectName(QStringLiteral("order_paid_chip"));
        summary->addWidget(paid);
    }
    if (order_.customerNotes && !order_.customerNotes->trimmed().isEmpty()) {
        auto *note = new OrderTintChip(QStringLiteral("یادداشت"), AppIcon::edit, [](const ThemeData &t) {
            return sourceFamilyColors(SourceFamily::amber, t.isDark);
        });
        note->setObjectName(QStringLiteral("order_note_chip"));
        summary->addWidget(note);
    }
    summary->addStretch();
    col->addLayout(summary);

    // The unfolding lines.
    items_ = new QWidget;
    items_->setObjectName(QStringLiteral("order_card_items"));
    auto *il = new QVBoxLayout(items_);
    il->setContentsMargins(8, 4, 8, 4);
    il->setSpacing(6);
    for (const OrderItem &item : order_.items) {
        auto *row = new QHBoxLayout;
        auto *qty = new OrderTintChip(common::toPersianDigits(item.quantity) + QStringLiteral("×"), AppIcon::none,
                                      [](const ThemeData &t) {
                                          return ChipColors{withOpacity(t.colors.primary, 0.1),
                                                            withOpacity(t.colors.primary, 0.1), t.colors.primary};
                                      });
        row->addWidget(qty);
        auto *name = text(item.name, AppTypography::font(13, 700));
        name->setWordWrap(true);
        auto *nameCol = new QVBoxLayout;
        nameCol->addWidget(name);
        QStringList mods;
        for (const OrderItemModifier &m : item.modifiers)
            mods << (m.quantity >= 2 ? common::toPersianDigits(m.quantity) + QStringLiteral("× ") + m.name : m.name);
        if (!mods.isEmpty()) {
            auto *ml = text(mods.join(QStringLiteral("، ")), AppTypography::font(11.5), roles::onSurfaceVariant);
            ml->setWordWrap(true);
            nameCol->addWidget(ml);
        }
        row->addLayout(nameCol, 1);
        auto *amount =
            text(MoneyFormatter::formatPriceWithCurrency(lineAmount(item)), AppTypography::figures(12.5, 600));
        amount->setObjectName(QStringLiteral("order_line_amount"));
        row->addWidget(amount);
        il->addLayout(row);
    }
    if (order_.customerNotes && !order_.customerNotes->trimmed().isEmpty()) {
        auto *note = text(*order_.customerNotes, AppTypography::font(12), [](const ThemeData &t) {
            return sourceFamilyColors(SourceFamily::amber, t.isDark).foreground;
        });
        note->setWordWrap(true);
        il->addWidget(note);
    }
    items_->setMaximumHeight(0);
    items_->setVisible(false);
    col->addWidget(items_);

    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(false);
    rule->setStyleSheet(QString());
    rule->setObjectName(QStringLiteral("order_card_divider"));
    col->addWidget(rule);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    auto *age = text(AppDateFormatter::formatTimeAgo(order_.createdAt, now), AppTypography::figures(12),
                     roles::onSurfaceVariant);
    age->setObjectName(QStringLiteral("order_age"));
    bottom->addWidget(age);
    bottom->addStretch();
    auto *total =
        text(MoneyFormatter::formatHumanizedPrice(order_.total), AppTypography::figures(14, 700), roles::primary);
    total->setObjectName(QStringLiteral("order_total"));
    bottom->addWidget(total);
    if (!order_.items.empty()) {
        auto *chip = new ToggleChip;
        chip->setObjectName(QStringLiteral("order_items_toggle"));
        chip->setCursor(Qt::PointingHandCursor);
        auto *cl = new QHBoxLayout(chip);
        cl->setContentsMargins(10, 3, 10, 3);
        toggleLabel_ = text(QStringLiteral("اقلام"), AppTypography::font(12, 600), roles::primary);
        cl->addWidget(toggleLabel_);
        chip->onTap = [this] { toggleExpanded(); };
        chip->expanded = [this] { return value_ >= 0.5; };
        toggle_ = chip;
        bottom->addWidget(chip);
    }
    col->addLayout(bottom);

    anim_ = new QVariantAnimation(this);
    anim_->setDuration(280);
    anim_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        value_ = v.toReal();
        const int full = items_->sizeHint().height();
        items_->setVisible(value_ > 0);
        items_->setMaximumHeight(int(full * value_));
        if (toggleLabel_) toggleLabel_->setText(value_ >= 0.5 ? QStringLiteral("بستن") : QStringLiteral("اقلام"));
        if (toggle_) toggle_->update();
    });
}

bool OrderCard::isExpanded() const { return value_ >= 0.5; }
bool OrderCard::isAnimating() const { return anim_->state() == QAbstractAnimation::Running; }

void OrderCard::toggleExpanded() {
    if (isAnimating()) return;
    anim_->setStartValue(value_);
    anim_->setEndValue(value_ >= 0.5 ? 0.0 : 1.0);
    anim_->start();
}

void OrderCard::showExpanded() {
    if (!toggle_) return;
    anim_->stop();
    value_ = 1.0;
    items_->setVisible(true);
    items_->setMaximumHeight(QWIDGETSIZE_MAX);
    toggleLabel_->setText(QStringLiteral("بستن"));
    toggle_->update();
}

void OrderCard::setRefusedMessage(const QString &message) {
    auto *box = text(QStringLiteral("رد شده توسط سرور: ") + message, AppTypography::font(12, 600), roles::error);
    box->setObjectName(QStringLiteral("order_refused_message"));
    box->setWordWrap(true);
    contentLayout()->insertWidget(2, box);
}

void OrderCard::setWaitingForSync() {
    if (!summary_ || findChild<QWidget *>(QStringLiteral("order_waiting_sync"))) return;
    auto *chip = new OrderTintChip(QStringLiteral("در انتظار ارسال"), AppIcon::cloudOff, [](const ThemeData &t) {
        return sourceFamilyColors(SourceFamily::amber, t.isDark);
    });
    chip->setObjectName(QStringLiteral("order_waiting_sync"));
    chip->setToolTip(QStringLiteral(
        "این تغییر روی این دستگاه ثبت شده و با برقراری اتصال ارسال می‌شود."));
    summary_->insertWidget(1, chip);
}

void OrderCard::paintEvent(QPaintEvent *e) {
    AppCard::paintEvent(e);
    if (selected_) {
        // Drawn over the card's own fill so the theme of the moment is used.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        p.setPen(QPen(t.colors.primary, 1.5));
        p.setBrush(withOpacity(t.colors.primaryContainer, 0.25));
        p.drawRoundedRect(QRectF(cardRect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    }
    // The divider above the age and total row follows the theme.
    if (auto *rule = findChild<QWidget *>(QStringLiteral("order_card_divider"))) {
        QPainter p(this);
        p.fillRect(QRect(rule->mapTo(this, QPoint(0, 0)), rule->size()), AppTheme::of(this).colors.outlineVariant);
    }
}

} // namespace qiro::app::orders
