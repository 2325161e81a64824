#include "features/orders/presentation/order_card.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/orders/presentation/order_badges.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <memory>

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

// The runs laid out on one line, right to left, in the theme's colours.
std::unique_ptr<QTextLayout> totalLayout(const QList<StyledRun> &runs, const QWidget *w) {
    const ThemeData &t = AppTheme::of(w);
    QString plain;
    QList<QTextLayout::FormatRange> ranges;
    for (const StyledRun &r : runs) {
        QTextLayout::FormatRange range;
        range.start = int(plain.size());
        range.length = int(r.text.size());
        range.format = r.format;
        range.format.setForeground(r.format.fontWeight() >= QFont::Bold ? t.colors.primary
                                                                        : withOpacity(t.colors.primary, 0.85));
        ranges << range;
        plain += r.text;
    }
    auto layout = std::make_unique<QTextLayout>(plain, AppTypography::font(OrderTotalLabel::kUnitSize, 500));
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setFormats(ranges);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) line.setLineWidth(100000);
    layout->endLayout();
    // Again at its own width, so the line starts where the label does.
    const qreal natural = line.isValid() ? line.naturalTextWidth() : 0;
    layout->beginLayout();
    line = layout->createLine();
    if (line.isValid()) line.setLineWidth(std::ceil(natural));
    layout->endLayout();
    return layout;
}

} // namespace

OrderTotalLabel::OrderTotalLabel(double total, QWidget *parent) : QLabel(parent) {
    QTextCharFormat number, unit;
    number.setFont(AppTypography::figures(kNumberSize, 800));
    number.setFontWeight(QFont::ExtraBold);
    unit.setFont(AppTypography::font(kUnitSize, 500));
    unit.setFontWeight(QFont::Medium);
    runs_ = MoneyFormatter::formatHumanizedPriceSpans(QVariant(total), number, unit);
    QString plain;
    for (const StyledRun &r : runs_)
        plain += r.text;
    setText(plain);
}

QSize OrderTotalLabel::sizeHint() const {
    const auto layout = totalLayout(runs_, this);
    if (layout->lineCount() == 0) return {0, 0};
    const QTextLine line = layout->lineAt(0);
    return {int(std::ceil(line.naturalTextWidth())) + 1, int(std::ceil(line.height()))};
}

void OrderTotalLabel::paintEvent(QPaintEvent *) {
    const auto layout = totalLayout(runs_, this);
    if (layout->lineCount() == 0) return;
    const QTextLine line = layout->lineAt(0);
    QPainter p(this);
    // At the label's end in reading order: its left edge in a right-to-left row.
    const qreal width = std::ceil(line.naturalTextWidth());
    const qreal x = layoutDirection() == Qt::RightToLeft ? 0 : rect().width() - width - 1;
    layout->draw(&p, QPointF(x, (height() - line.height()) / 2));
}

void OrderTotalLabel::changeEvent(QEvent *e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) update();
}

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

// The toggle's chevron: down while folded, turned half a turn as the lines unfold.
class Chevron : public QWidget {
public:
    Chevron() { setFixedSize(14, 14); }
    void setTurn(qreal turn) {
        turn_ = turn;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(180.0 * turn_);
        AppIcons::paint(p, AppIcon::chevronDown, QRectF(-7, -7, 14, 14), AppTheme::of(this).colors.primary);
    }

private:
    qreal turn_ = 0;
};

// The unfolded lines: a rounded box with a thin rule between entries.
class ItemsBox : public QWidget {
public:
    std::vector<QWidget *> rules;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeData &t = AppTheme::of(this);
        p.setPen(QPen(t.colors.outlineVariant, 1));
        p.setBrush(withOpacity(t.colors.surfaceContainerHigh, 0.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        for (QWidget *r : rules)
            p.fillRect(r->geometry(), withOpacity(t.colors.outlineVariant, 0.6));
    }
};

QEasingCurve easeInOut() {
    // The standard ease-in-out: slow at both ends.
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return c;
}

} // namespace

qreal unfoldOpacity(qreal value, bool opening) {
    // Opening, the lines fade in over the last four fifths of the unfold;
    // closing, they are gone by the last quarter of the fold.
    static const QEasingCurve curve = easeInOut();
    const qreal t = opening ? (value - 0.2) / 0.8 : value / 0.75;
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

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
    col->setSpacing(AppSpacing::sm);

    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::s);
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
    flow_ = flow;
    top->addWidget(flowHost, 1);
    top->addWidget(makeOrderStatusBadge(order_.status), 0, Qt::AlignTop);
    col->addLayout(top);

    auto *summary = new QHBoxLayout;
    summary_ = summary;
    summary->setSpacing(AppSpacing::s);
    summary->addWidget(
        new AppIconView(AppIcon::receiptLong, 16, [](const ThemeData &t) { return t.colors.onSurfaceVariant; }));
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
        auto *note = new OrderTintChip(QStringLiteral("یادداشت"), AppIcon::edit,
                                       [](const ThemeData &t) { return sourceFamilyColors(SourceFamily::amber, t); });
        note->setObjectName(QStringLiteral("order_note_chip"));
        summary->addWidget(note);
    }
    summary->addStretch();
    col->addLayout(summary);

    // The unfolding lines.
    auto *box = new ItemsBox;
    items_ = box;
    items_->setObjectName(QStringLiteral("order_card_items"));
    auto *il = new QVBoxLayout(items_);
    il->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::sm));
    il->setSpacing(AppSpacing::s);
    for (const OrderItem &item : order_.items) {
        if (&item != &order_.items.front()) {
            auto *rule = new QWidget;
            rule->setFixedHeight(1);
            box->rules.push_back(rule);
            il->addWidget(rule);
        }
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
        if (!item.modifiers.empty()) {
            // One small chip per choice made on the line itself.
            auto *modsHost = new QWidget;
            auto *mods = new FlowLayout(modsHost, 4, 4);
            mods->setContentsMargins(0, 0, 0, 0);
            for (const OrderItemModifier &m : item.modifiers) {
                const QString label =
                    m.quantity >= 2 ? common::toPersianDigits(m.quantity) + QStringLiteral("× ") + m.name : m.name;
                auto *chip = new OrderTintChip(label, AppIcon::none, [](const ThemeData &t) {
                    return ChipColors{t.colors.surfaceContainerHighest, t.colors.outlineVariant,
                                      t.colors.onSurfaceVariant};
                });
                chip->setObjectName(QStringLiteral("order_line_modifier"));
                mods->addWidget(chip);
            }
            nameCol->addWidget(modsHost);
        }
        row->addLayout(nameCol, 1);
        auto *amount =
            text(MoneyFormatter::formatPriceWithCurrency(lineAmount(item)), AppTypography::figures(12.5, 600));
        amount->setObjectName(QStringLiteral("order_line_amount"));
        row->addWidget(amount);
        il->addLayout(row);
    }
    if (order_.customerNotes && !order_.customerNotes->trimmed().isEmpty()) {
        auto *note = text(*order_.customerNotes, AppTypography::font(12),
                          [](const ThemeData &t) { return sourceFamilyColors(SourceFamily::amber, t).foreground; });
        note->setWordWrap(true);
        auto *nl = new QHBoxLayout;
        nl->setContentsMargins(0, AppSpacing::xs, 0, 0);
        nl->setSpacing(AppSpacing::s);
        nl->addWidget(
            new AppIconView(AppIcon::edit, 14,
                            [](const ThemeData &t) { return sourceFamilyColors(SourceFamily::amber, t).foreground; }),
            0, Qt::AlignTop);
        nl->addWidget(note, 1);
        il->addLayout(nl);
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
    bottom->setSpacing(AppSpacing::s);
    bottom->addWidget(
        new AppIconView(AppIcon::clock, 14, [](const ThemeData &t) { return t.colors.onSurfaceVariant; }));
    auto *age = text(AppDateFormatter::formatTimeAgo(order_.createdAt, now), AppTypography::figures(12),
                     roles::onSurfaceVariant);
    age->setObjectName(QStringLiteral("order_age"));
    bottom->addWidget(age);
    bottom->addStretch();
    auto *total = new OrderTotalLabel(order_.total);
    total->setObjectName(QStringLiteral("order_total"));
    bottom->addWidget(total);
    if (!order_.items.empty()) {
        auto *chip = new ToggleChip;
        chip->setObjectName(QStringLiteral("order_items_toggle"));
        chip->setCursor(Qt::PointingHandCursor);
        auto *cl = new QHBoxLayout(chip);
        cl->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::xxs));
        toggleLabel_ = text(QStringLiteral("اقلام"), AppTypography::font(12, 600), roles::primary);
        cl->addWidget(toggleLabel_);
        chevron_ = new Chevron;
        cl->addWidget(chevron_);
        chip->onTap = [this] { toggleExpanded(); };
        chip->expanded = [this] { return value_ >= 0.5; };
        toggle_ = chip;
        bottom->addWidget(chip);
    }
    col->addLayout(bottom);

    anim_ = new QVariantAnimation(this);
    anim_->setDuration(280);
    anim_->setEasingCurve(QEasingCurve::Linear);
    fade_ = new QGraphicsOpacityEffect(items_);
    fade_->setOpacity(0);
    items_->setGraphicsEffect(fade_);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        value_ = v.toReal();
        // The height eases in and out (the same curve flipped on the way back); the lines fade after.
        static const QEasingCurve size(QEasingCurve::InOutCubic);
        const bool opening = anim_->endValue().toReal() > anim_->startValue().toReal();
        const qreal grown = opening ? size.valueForProgress(value_) : 1.0 - size.valueForProgress(1.0 - value_);
        const int full = items_->sizeHint().height();
        items_->setVisible(value_ > 0);
        items_->setMaximumHeight(value_ >= 1.0 ? QWIDGETSIZE_MAX : int(full * grown));
        fade_->setOpacity(unfoldOpacity(value_, opening));
        if (chevron_) static_cast<Chevron *>(chevron_)->setTurn(grown);
        if (toggleLabel_) toggleLabel_->setText(value_ >= 0.5 ? QStringLiteral("بستن") : QStringLiteral("اقلام"));
        if (toggle_) toggle_->update();
    });
}

bool OrderCard::isExpanded() const { return value_ >= 0.5; }
qreal OrderCard::itemsOpacity() const { return fade_->opacity(); }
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
    fade_->setOpacity(1);
    if (chevron_) static_cast<Chevron *>(chevron_)->setTurn(1);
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
    auto *chip = new OrderTintChip(QStringLiteral("در انتظار ارسال"), AppIcon::cloudOff,
                                   [](const ThemeData &t) { return sourceFamilyColors(SourceFamily::amber, t); });
    chip->setObjectName(QStringLiteral("order_waiting_sync"));
    chip->setToolTip(QStringLiteral(
        "این تغییر روی این دستگاه ثبت شده و با برقراری اتصال ارسال می‌شود."));
    summary_->insertWidget(1, chip);
}

void OrderCard::setAwaitsConfirm() {
    if (!flow_ || findChild<QWidget *>(QStringLiteral("order_awaits_confirm"))) return;
    auto *chip = new OrderTintChip(
        QStringLiteral("در انتظار تأیید صندوق"), AppIcon::clock,
        [](const ThemeData &t) {
            return ChipColors{t.status.warningSoft, t.status.warning, t.status.onWarningSoft};
        },
        true);
    chip->setObjectName(QStringLiteral("order_awaits_confirm"));
    chip->setToolTip(QStringLiteral(
        "این سفارش از دستگاه دیگری رسیده است؛ پس از تأیید برای آشپزخانه چاپ می‌شود."));
    flow_->addWidget(chip);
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
