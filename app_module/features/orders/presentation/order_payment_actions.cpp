/*
 * Collects a payment for an order in a bottom sheet and turns it into the request's JSON, and
 * draws the small printer button that checks whether the order can be printed. The sheet's chips
 * and check box write straight into a shared PaymentEntry, while the text fields are copied in
 * when a valid amount is submitted; the caller then gets a copy of the entry, or none. The button
 * starts its readiness check on construction, and the state it lands in decides the tooltip, the
 * look and what a press does. A press made during the check is remembered and carried out when the
 * check ends.
 */
#include "features/orders/presentation/order_payment_actions.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "features/orders/presentation/order_badges.h"
#include "features/printers/domain/order_printing.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/utils/persian_number_input_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiro::app::orders {

namespace {

// The label is UTF-8 text for the chip; the value is what goes into PaymentEntry::method and from
// there into the request's payment_method.
struct Method {
    const char *label, *value;
};
// One of these values has to equal the default of PaymentEntry::method (pos_terminal), or the
// sheet opens with no chip selected. The value also ends the chip's object name, as in
// payment_method_cash.
const Method kMethods[] = {{"کارتخوان (POS)", "pos_terminal"},
                           {"نقدی", "cash"},
                           {"کارت به کارت", "card_to_card"},
                           {"درگاه آنلاین", "online_gateway"},
                           {"سایر", "other"}};

// The cast drops any fraction instead of rounding: 1250.9 is formatted as 1250.
QString formatWhole(double amount) { return MoneyFormatter::formatPrice(qint64(amount)); }

// The amounts' box: a soft rounded fill with a thin rule between its two figures.
class SummaryBox : public QWidget {
public:
    // An empty child placed by the box's layout just to reserve the line's position. Its geometry
    // is in the box's own coordinates, so paintEvent can fill it directly; while it is null no
    // line is drawn.
    QWidget *rule = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The theme is read on each paint rather than stored, so a repaint picks up the current
        // colours.
        const ThemeData &t = AppTheme::of(this);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.surfaceContainerHigh, 0.6));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        if (rule) p.fillRect(rule->geometry(), t.colors.outlineVariant);
    }
};

// Labels wrap, so a long text grows downwards instead of widening the sheet. The role is a
// function of the theme, which lets a caller choose the colour by a condition, as the remaining
// amount does.
ThemedLabel *text(const QString &s, const QFont &f, ThemedLabel::ColorRole role = roles::onSurface) {
    auto *l = new ThemedLabel(s, f, std::move(role));
    l->setWordWrap(true);
    return l;
}

} // namespace

namespace {
// Up and back within one loop, eased in and out each way.
qreal upAndBack(qreal p) {
    // The custom easing hook takes a plain function pointer, so this helper curve cannot be
    // captured and is kept as a static, built once.
    static const QEasingCurve ease(QEasingCurve::InOutQuad);
    // The first half of the loop runs the ease forwards, the second half backwards. Progress 0.25
    // and 0.75 both give 0.5, 0.5 gives 1, and both ends give 0, so the next loop starts where the
    // last one stopped.
    return ease.valueForProgress(p < 0.5 ? 2 * p : 2 - 2 * p);
}
} // namespace

QVariantAnimation *makePrintPulse(QObject *parent) {
    // It breathes: up in 750 ms, then back down in 750, instead of jumping to its start.
    auto *pulse = new QVariantAnimation(parent);
    // One loop holds both directions, so this is twice the time of a single rise.
    pulse->setDuration(1500);
    // The easing result is spread over this range: halfway up, 0.5 becomes 0.35 + 0.65 * 0.5 =
    // 0.675.
    pulse->setStartValue(0.35);
    pulse->setEndValue(1.0);
    QEasingCurve curve;
    curve.setCustomType(upAndBack);
    pulse->setEasingCurve(curve);
    // It repeats until stopped; OrderPrintButton::setState does that as soon as the state is no
    // longer checking.
    pulse->setLoopCount(-1);
    return pulse;
}

QString maskedCardFieldText(const QString &typed) {
    const QString masked = maskCardPan(typed);
    // A mask with nothing after it means no digits were found, so the field is left empty instead
    // of showing bare bullets.
    if (masked == u"•••• ") return QString();
    return cardPanDisplay(masked);
}

Json paymentRequest(const PaymentEntry &e) {
    Json j = Json::object();
    j["amount"] = e.amount;
    j["payment_method"] = e.method.toStdString();
    // Optional values are left out of the JSON when blank, not sent as empty strings; spaces alone
    // count as blank.
    const QString ref = e.reference.trimmed();
    if (!ref.isEmpty()) j["reference_number"] = ref.toStdString();
    const QString card = e.card.trimmed();
    // The card field leaves one to three digits as typed, so the mask is applied here as well.
    // Text that yields a bare mask counts as no card, and card_pan is left out.
    if (!card.isEmpty() && maskCardPan(card) != u"•••• ") j["card_pan"] = maskCardPan(card).toStdString();
    // A ticked box sends "confirmed" under both keys; an unticked one sends "pending" here and no
    // target_status at all.
    j["advance_to_status"] = e.confirm ? "confirmed" : "pending";
    if (e.confirm) j["target_status"] = "confirmed";
    return j;
}

// The order is taken by value because the coroutine is suspended while the sheet is open, and a
// reference could outlive the caller's object.
QCoro::Task<std::optional<PaymentEntry>> showRecordPaymentSheet(QWidget *context, Order order) {
    // Never below zero: with a total of 500000 and 200000 paid it is 300000, and with 600000 paid
    // it is 0, not -100000.
    const double remaining = std::max(0.0, order.total - order.paidAmount);
    // Shared between this coroutine and the handlers made in the builder. It holds their changes
    // until the sheet closes; on a cancel they are simply dropped.
    auto entry = std::make_shared<PaymentEntry>();
    // The confirm box starts ticked only for an order that is still pending or waiting for
    // payment; for other statuses the user has to tick it.
    entry->confirm = order.status == u"pending" || order.status == u"waiting_payment";
    const auto builder = [order, remaining, entry]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("order_payment_form"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);

        auto *summary = new SummaryBox;
        summary->setObjectName(QStringLiteral("payment_summary"));
        auto *sl = new QVBoxLayout(summary);
        sl->setContentsMargins(AppSpacing::card());
        sl->addWidget(text(QStringLiteral("مبلغ کل فاکتور"), AppTypography::font(12), roles::onSurfaceVariant));
        sl->addWidget(text(formatWhole(order.total) + QStringLiteral(" تومان"), AppTypography::figures(15, 700)));
        // A thin rule between the invoice total and what is left to pay.
        summary->rule = new QWidget;
        // The height is what makes the line visible: SummaryBox fills exactly this widget's area.
        summary->rule->setFixedHeight(1);
        sl->addWidget(summary->rule);
        sl->addWidget(text(QStringLiteral("مانده قابل پرداخت"), AppTypography::font(12), roles::onSurfaceVariant));
        auto *rest =
            text(formatWhole(remaining) + QStringLiteral(" تومان"), AppTypography::figures(15, 700),
                 [remaining](const ThemeData &t) { return remaining > 0 ? t.colors.primary : t.colors.outline; });
        rest->setObjectName(QStringLiteral("payment_remaining"));
        sl->addWidget(rest);
        col->addWidget(summary);

        auto *amount = new AppTextField;
        // Created before its place in the column because the fill button's handler needs the
        // pointer; it is added below the method chips.
        amount->setObjectName(QStringLiteral("payment_amount"));
        amount->setLabel(QStringLiteral("مبلغ پرداختی (تومان) *"));
        amount->setPrefixIcon(AppIcon::payments);
        amount->setInputFormatters({std::make_shared<PersianNumberInputFormatter>()});
        amount->controller()->setText(formatWhole(remaining > 0 ? remaining : order.total));

        // With nothing left to pay there is no remainder to fill in, so the button is not built.
        if (remaining > 0) {
            auto *fill = new AppButton(QStringLiteral("تنظیم روی کل مانده (") + formatWhole(remaining) +
                                           QStringLiteral(" تومان)"),
                                       AppButtonType::text, AppIcon::undo);
            fill->setObjectName(QStringLiteral("payment_fill_remaining"));
            fill->setFullWidth(true);
            fill->setHeight(36);
            fill->setLabelFont(AppTypography::font(12.5, 600));
            fill->setOnPressed([amount, remaining] {
                amount->controller()->setText(formatWhole(remaining));
                amount->setErrorText(std::nullopt);
            });
            col->addWidget(fill, 0, Qt::AlignLeading);
        }

        col->addWidget(text(QStringLiteral("روش پرداخت:"), AppTypography::font(13, 600)));
        auto *chipsHost = new QWidget;
        // Five chips do not fit in one row at 390 px: they wrap.
        auto *chips = new FlowLayout(chipsHost, AppSpacing::sm);
        // Each chip's handler holds this same list, so chips appended after a handler was made are
        // still reached by it. A copied list would hold only the earlier chips.
        auto chipList = std::make_shared<QList<QPair<QString, AppSelectableChip *>>>();
        for (const Method &m : kMethods) {
            auto *chip = new AppSelectableChip(QString::fromUtf8(m.label), entry->method == QLatin1String(m.value));
            chip->setObjectName(QStringLiteral("payment_method_") + QLatin1String(m.value));
            const QString value = QLatin1String(m.value);
            // The flag passed in is ignored: the pressed chip becomes the method even if it was
            // selected already, so a second press cannot leave the sheet without a method.
            chip->setOnSelected([entry, chipList, value](bool) {
                entry->method = value;
                for (auto &[v, c] : *chipList)
                    c->setSelected(v == value);
            });
            chipList->append({value, chip});
            chips->addWidget(chip);
        }
        col->addWidget(chipsHost);

        col->addWidget(amount);
        // An error from a failed submit goes away at the next edit instead of staying until the
        // next submit.
        QObject::connect(amount->controller(), &AppTextController::textChanged, amount,
                         [amount] { amount->setErrorText(std::nullopt); });

        auto *reference = new AppTextField;
        reference->setObjectName(QStringLiteral("payment_reference"));
        reference->setLabel(QStringLiteral("شماره پیگیری / مرجع (اختیاری)"));
        reference->setHint(QStringLiteral("کد پیگیری تراکنش بانکی"));
        reference->setPrefixIcon(AppIcon::receiptLong);
        col->addWidget(reference);

        auto *card = new AppTextField;
        card->setObjectName(QStringLiteral("payment_card"));
        card->setLabel(QStringLiteral("شماره کارت یا ۴ رقم آخر (اختیاری)"));
        card->setHint(QStringLiteral("مثال: ۶۰۳۷... یا ۱۲۳۴"));
        card->setPrefixIcon(AppIcon::payments);
        // Only the last four digits are kept: the rest is dropped as soon as it is typed.
        QObject::connect(card->controller(), &AppTextController::textChanged, card, [card] {
            const QString now = card->controller()->text();
            int digits = 0;
            // digitValue counts Persian and Arabic digits as well as Latin ones.
            for (QChar c : now)
                if (c.digitValue() >= 0) ++digits;
            // Four digits behind a bullet are already masked and stay as they are. Unmasked 1234
            // is masked at once, and a fifth digit typed after a mask masks again, so •••• 1234
            // followed by 5 keeps 2345.
            if (digits > 4 || (digits == 4 && !now.startsWith(u'•'))) {
                const QString masked = maskedCardFieldText(now);
                // Setting the text fires textChanged again, so this handler runs a second time;
                // the comparison and the bullet test above end it there.
                if (masked != now) card->controller()->setText(masked);
            }
        });
        col->addWidget(card);

        // The box's title is a label of its own: the stock check box lays its text out left to right.
        auto *confirmRow = new QHBoxLayout;
        auto *confirm = new QCheckBox;
        confirm->setObjectName(QStringLiteral("payment_confirm"));
        confirm->setChecked(entry->confirm);
        // Written at each toggle, so submit has no need to read the box.
        QObject::connect(confirm, &QCheckBox::toggled, confirm, [entry](bool on) { entry->confirm = on; });
        confirmRow->addWidget(confirm);
        confirmRow->addWidget(text(QStringLiteral("تغییر وضعیت سفارش به «تایید شده»"), AppTypography::font(13.5)), 1);
        col->addLayout(confirmRow);

        auto *footer = new QWidget;
        auto *fl = new QHBoxLayout(footer);
        fl->setContentsMargins(0, 0, 0, 0);
        auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::text);
        cancel->setObjectName(QStringLiteral("payment_cancel"));
        auto *save = new AppButton(QStringLiteral("ثبت پرداخت و تایید"), AppButtonType::primary, AppIcon::check);
        save->setObjectName(QStringLiteral("payment_submit"));
        cancel->setFullWidth(true);
        save->setFullWidth(true);
        fl->addWidget(cancel, 1);
        fl->addWidget(save, 2);

        QiroBottomSheet::Params p;
        p.title = QStringLiteral("ثبت پرداخت و تسویه");
        p.subtitle = QStringLiteral("سفارش ") + common::toPersianDigits(order.displayNumber()) + QStringLiteral(" • ") +
                     formatWhole(order.total) + QStringLiteral(" تومان");
        p.body = body;
        p.footer = footer;
        // Built before the button handlers below, since both capture it in order to close it.
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("order_payment_sheet"));
        cancel->setOnPressed([sheet] { sheet->closeWith(std::nullopt); });
        save->setOnPressed([sheet, amount, reference, card, entry] {
            // "inf" or an overflow is no amount either.
            const double value = number_text::asDoubleOrNull(amount->controller()->text()).value_or(0);
            // Text that cannot be read becomes 0 and ends here together with zero and negative
            // amounts. The sheet stays open and the entry's amount, reference and card are not
            // touched.
            if (value <= 0) {
                amount->setErrorText(QStringLiteral("لطفاً مبلغ پرداختی معتبری وارد کنید."));
                return;
            }
            entry->amount = value;
            entry->reference = reference->controller()->text().trimmed();
            entry->card = card->controller()->text().trimmed();
            // The value only says that the form was submitted; the data itself travels in the
            // shared entry.
            sheet->closeWith(QVariant(true));
        });
        return sheet;
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    // Cancelling, or closing without a result, ends here, so the caller never sees a half-filled
    // entry.
    if (!result || !result->toBool()) co_return std::nullopt;
    co_return *entry;
}

// ---------------------------------------------------------------- print button

OrderPrintButton::OrderPrintButton(const OrdersPageDeps &deps, Order order, std::function<void()> onPrint,
                                   std::function<void()> onSetupRoutes, QWidget *parent)
    : QWidget(parent),
      deps_(deps),
      order_(std::move(order)),
      onPrint_(std::move(onPrint)),
      onSetupRoutes_(std::move(onSetupRoutes)) {
    setObjectName(QStringLiteral("order_print_button"));
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    // Must exist before the first setState, which starts or stops it without a null check.
    pulse_ = makePrintPulse(this);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        pulseValue_ = v.toReal();
        update();
    });
    // Without a printing service there is nothing to ask, so no check is started and the button
    // goes directly to its final state.
    if (!deps_.orderPrinting()) {
        setState(State::unavailable, kPrintingUnavailable);
        return;
    }
    setState(State::checking);
    common::spawn(evaluate(), QStringLiteral("order print readiness"));
}

// Asks the printing service about the order, moves the button to the matching state and then
// carries out a press that came in meanwhile.
QCoro::Task<void> OrderPrintButton::evaluate() {
    // The button can be destroyed while the check is pending. After the await this pointer is
    // tested, on success and on failure, before any member is touched.
    QPointer<OrderPrintButton> self(this);
    printers::OrderPrinting *printing = deps_.orderPrinting();
    if (!printing) co_return;
    try {
        const printers::PrintReadinessEvaluation e = co_await printing->evaluateOrder(order_);
        if (!self) co_return;
        setState(e.isReady() ? State::ready : State::notReady, e.message);
    } catch (...) {
        if (!self) co_return;
        setState(State::failed);
    }
    // Runs after setState because it acts on the outcome: a waiting press prints if the order is
    // ready, and otherwise opens the printer set-up if a handler was given.
    if (pressWhenDone_) {
        // Cleared before the callback, so one press leads to one action.
        pressWhenDone_ = false;
        if (state_ == State::ready) {
            if (onPrint_) onPrint_();
        } else if (onSetupRoutes_) {
            onSetupRoutes_();
        }
    }
}

// The single place where the state changes, keeping tooltip, accessible name, pulse and repaint in
// step with it. The message is used for ready, notReady and unavailable.
void OrderPrintButton::setState(State s, const QString &message) {
    state_ = s;
    switch (s) {
    case State::checking: setToolTip(QStringLiteral("در حال بررسی چاپگر...")); break;
    case State::failed: setToolTip(QStringLiteral("خطا در بررسی وضعیت چاپگر (کلیک برای تنظیم)")); break;
    case State::ready: setToolTip(QStringLiteral("چاپ فیش (") + message + u')'); break;
    case State::notReady:
        setToolTip((message.isEmpty() ? QStringLiteral("چاپگر در دسترس نیست") : message) +
                   QStringLiteral(" (کلیک برای تنظیم)"));
        break;
    case State::unavailable: setToolTip(message); break;
    }
    setAccessibleName(toolTip());
    if (s == State::checking) {
        // A pulse already running is left alone, so it does not jump back to its start.
        if (pulse_->state() != QAbstractAnimation::Running) pulse_->start();
    } else {
        pulse_->stop();
        // Back to full strength, since the animation may have stopped at any point of its range.
        pulseValue_ = 1;
    }
    update();
    emit stateChanged();
}

void OrderPrintButton::press() {
    switch (state_) {
    case State::checking:
        QiroToast::showInfo(QStringLiteral("در حال بررسی چاپگر..."), this,
                            QStringLiteral("به محض آماده شدن چاپگر، فیش ارسال خواهد شد."));
        // Only remembered here; evaluate acts on it. Several presses during one check still give
        // one print.
        pressWhenDone_ = true;
        break;
    case State::ready:
        if (onPrint_) onPrint_();
        break;
    case State::unavailable:
        // No printing on this device yet: say so, and offer the set-up where it exists.
        if (onSetupRoutes_ && deps_.setupPrintRoutes)
            onSetupRoutes_();
        else
            QiroToast::showError(QStringLiteral("چاپ در دسترس نیست"), this, kPrintingUnavailable);
        break;
    // notReady and failed: pressing leads to the set-up, as their tooltips say.
    default:
        if (onSetupRoutes_) onSetupRoutes_();
    }
}

void OrderPrintButton::mouseReleaseEvent(QMouseEvent *e) {
    // The press counts on release and only inside the button, so dragging off it before letting go
    // cancels.
    if (rect().contains(e->position().toPoint())) press();
}

void OrderPrintButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::of(this);
    const bool ready = state_ == State::ready, checking = state_ == State::checking;
    // While checking, the fill's opacity moves with the pulse between 0.061 (at 0.35) and 0.10 (at
    // 1).
    QColor bg = ready      ? withOpacity(t.colors.primary, 0.08)
                : checking ? withOpacity(t.colors.primary, 0.04 + 0.06 * pulseValue_)
                           : withOpacity(t.colors.surfaceContainerHighest, 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    const QColor fg = ready      ? t.colors.primary
                      : checking ? withOpacity(t.colors.primary, 0.7 * pulseValue_)
                                 : withOpacity(t.colors.onSurfaceVariant, 0.5);
    // A printer: paper on top, the body, and the sheet coming out.
    p.setOpacity(checking ? pulseValue_ : 1.0);
    const QRectF box(8, 8, 20, 20);
    p.setPen(QPen(fg, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(box.left() + 5, box.top(), 10, 5));
    p.drawRoundedRect(QRectF(box.left(), box.top() + 5, 20, 9), 2, 2);
    p.drawRect(QRectF(box.left() + 5, box.top() + 11, 10, 8));
    // Covers notReady, failed and unavailable: the icon is struck through and gets a warning dot
    // in the top right corner, so the state does not rest on the dimmed colour alone.
    if (!ready && !checking) {
        p.drawLine(QPointF(6, 6), QPointF(30, 30));
        p.setOpacity(1);
        p.setPen(Qt::NoPen);
        p.setBrush(t.status.warning);
        p.drawEllipse(QRectF(width() - 11, 4, 7, 7));
    }
}

} // namespace qiro::app::orders
