/*
 * Builds the second step, with the order's details and its invoice, and keeps it in line with
 * draft_. buildStepTwo creates the fields and buttons, whose callbacks write straight into the
 * draft. rebuildStepTwo then shows or hides fields, marks the chosen status and payment, and makes
 * the invoice anew. The two meet through object names as well as members, so a name changed in one
 * must change in the other. After the order is placed, placed_ turns the submit button into a
 * close button, and cloudTotal_, when set, takes the place of the draft's own total.
 */
#include "features/orders/presentation/place_order/place_order_common.h"
#include "place_order_page.h"

#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "features/orders/presentation/order_badges.h"
#include "features/orders/presentation/place_order/modifier_picker_sheet.h"
#include "features/orders/state/orders_providers.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/steppers/app_inline_quantity_stepper.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>

#include <QVBoxLayout>
#include <cmath>

#include <algorithm>
#include <map>
#include <utility>

namespace qiro::app::orders {

// Has to run before rebuildStepTwo, which uses the invoiceLayout_, submit_ and back_ set here.
// Fields for every kind of order are created together and nothing is hidden yet: it takes a
// rebuildStepTwo to fit them to the draft.
void PlaceOrderPage::buildStepTwo(QWidget *page) {
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, AppSpacing::md);
    col->setSpacing(AppSpacing::m);
    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(AppSpacing::md);

    auto *details = new AppCard(nullptr, QMargins(14, 12, 14, 12));
    details->setObjectName(QStringLiteral("orderDetailsCard"));
    // Kept as a member because the `field` helper below adds to it. The order of the calls in this
    // method is the order on the screen.
    detailsLayout_ = details->contentLayout();
    detailsLayout_->setSpacing(AppSpacing::m);
    detailsLayout_->addWidget(text(QStringLiteral("مشخصات دریافت و تحویل سفارش"), 15, 700));
    detailsLayout_->addWidget(text(QStringLiteral("وضعیت تسویه و پرداخت اولیه"), 13, 600, roles::onSurfaceVariant));

    struct StatusRow {
        const char *value, *title, *subtitle;
        AppIcon icon;
    };
    const StatusRow statuses[] = {
        {"pending", "در انتظار تایید (پیش‌فرض)", "ثبت سفارش اولیه جهت تایید و ارسال به آشپزخانه",
         AppIcon::timer},
        {"confirmed", "تسویه شده (تایید سفارش)",
         "مبلغ دریافت شده و سفارش مستقیماً تایید می‌شود",
         AppIcon::checkCircleOutline},
        {"waiting_payment", "در انتظار پرداخت", "ثبت سفارش در انتظار تسویه نهایی مشتری", AppIcon::clock}};
    // Created before the loop so that it can be put directly under the "confirmed" card, the only
    // status that shows it. Its chips are added after the loop.
    auto *paymentRow = new QWidget;
    paymentRow->setObjectName(QStringLiteral("paymentMethodRow"));
    for (const StatusRow &s : statuses) {
        // The value is both what goes into draft_.orderStatus and the end of the card's object
        // name, as in "status_pending". It is plain Latin text, while the titles hold Persian and
        // have to be read as UTF-8.
        const QString value = QString::fromLatin1(s.value);
        auto *card = new AppRadioCard(value, draft_.orderStatus, QString::fromUtf8(s.title),
                                      QString::fromUtf8(s.subtitle), s.icon);
        card->setObjectName(QStringLiteral("status_") + value);
        card->setOnChanged([this](const QString &v) { setOrderStatus(v); });
        detailsLayout_->addWidget(card);
        if (value == u"confirmed") detailsLayout_->addWidget(paymentRow);
    }
    auto *payRow = new QHBoxLayout(paymentRow);
    payRow->setContentsMargins(0, 0, 0, 0);
    payRow->addWidget(text(QStringLiteral("روش تسویه:"), 13, 600));
    for (const auto &[value, label] : {std::pair{"cash", "نقدی"}, std::pair{"pos", "کارتخوان (POS)"}}) {
        const QString v = QString::fromLatin1(value);
        auto *chip = new AppSelectableChip(QString::fromUtf8(label), draft_.paymentMethod == v);
        chip->setObjectName(QStringLiteral("payment_") + v);
        // The flag is ignored, so a tap on the chip already chosen does not clear the payment
        // method. It stores the same value again, and rebuildStepTwo marks the chip as selected
        // once more.
        chip->setOnSelected([this, v](bool) {
            if (deps_.tracker) deps_.tracker->trackClick(v, QStringLiteral("order_payment_method"));
            draft_.paymentMethod = v;
            rebuildStepTwo();
        });
        payRow->addWidget(chip);
    }
    payRow->addStretch();

    // The table: a searchable choice, as a hall may have dozens.
    auto *tableField = new AppSelectInputField;
    tableField->setObjectName(QStringLiteral("tableSelect"));
    tableField->setLabel(QStringLiteral("انتخاب میز (اختیاری)"));
    tableField->setPlaceholder(QStringLiteral("بدون میز مشخص"));
    tableField->setTitle(QStringLiteral("انتخاب میز"));
    tableField->setSearchHint(QStringLiteral("جستجوی میز..."));
    tableField->setShowClear(true);
    tableField->setOnChanged([this](const std::optional<QString> &id) {
        // Both values are dropped first, so a cleared choice, or an id that is no longer in
        // tables_, leaves the order without a table and not with the former one. The id and the
        // label are always set together from the same entry.
        draft_.tableId.reset();
        draft_.tableName.reset();
        if (!id || id->isEmpty()) return;
        for (const DraftTable &t : tables_)
            if (t.id == *id) {
                draft_.tableId = t.id;
                draft_.tableName = t.label;
            }
    });
    detailsLayout_->addWidget(tableField);

    // Makes a text field bound to one QString of the draft. The pointer to member says which: for
    // "customerName", each change of the text is written to draft_.customerName. The name given
    // becomes the object name by which rebuildStepTwo finds the delivery fields.
    auto field = [this](const char *name, const QString &label, const QString &hint, QString PlaceOrderDraft::*member,
                        int lines = 1) {
        // The controller belongs to the page, as the connection does, so it lasts as long as the
        // draft it writes to.
        auto *controller = new AppTextController(QString(), this);
        auto *f = new AppTextField(controller);
        f->setObjectName(QString::fromLatin1(name));
        f->setLabel(label);
        f->setHint(hint);
        if (lines > 1) f->setMaxLines(lines);
        connect(controller, &AppTextController::textChanged, this, [this, member](const QString &t) {
            draft_.*member = t;
            // Runs at each keystroke, since the fee changes the totals and any field may decide
            // whether the order can be submitted. The rebuild replaces the invoice only, never
            // these fields, so the text being typed is left alone.
            rebuildStepTwo();
        });
        detailsLayout_->addWidget(f);
        return f;
    };
    field("customerName", QStringLiteral("نام مشتری (اختیاری)"), QStringLiteral("مثلاً علی رضایی"),
          &PlaceOrderDraft::customerName);
    auto *phone = field("customerPhone", QStringLiteral("شماره تماس مشتری (اختیاری)"), QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"),
                        &PlaceOrderDraft::customerPhone);
    phone->setKeyboardType(AppKeyboardType::phone);
    field("deliveryAddress", QStringLiteral("آدرس ارسال *"), QStringLiteral("خیابان، کوچه، پلاک، واحد..."),
          &PlaceOrderDraft::deliveryAddress, 2);
    // The zone: a fee above zero fills the fee field.
    auto *zoneField = new AppSelectInputField;
    zoneField->setObjectName(QStringLiteral("deliveryZoneSelect"));
    zoneField->setLabel(QStringLiteral("منطقه ارسال (اختیاری)"));
    zoneField->setPlaceholder(QStringLiteral("بدون منطقه مشخص"));
    zoneField->setTitle(QStringLiteral("انتخاب منطقه ارسال"));
    zoneField->setSearchHint(QStringLiteral("جستجوی منطقه..."));
    zoneField->setShowClear(true);
    zoneField->setOnChanged([this](const std::optional<QString> &id) { setDeliveryZone(id); });
    detailsLayout_->addWidget(zoneField);
    field("deliveryInstructions", QStringLiteral("توضیحات و راهنمای ارسال (اختیاری)"),
          QStringLiteral("مثلاً زنگ دوم، طبقه ۳"), &PlaceOrderDraft::deliveryInstructions);
    // The draft keeps the fee as typed text, and the invoice reads the number through
    // draft_.deliveryFee().
    auto *fee = field("deliveryFee", QStringLiteral("هزینه ارسال (تومان)"), QStringLiteral("۰"),
                      &PlaceOrderDraft::deliveryFeeText);
    fee->setKeyboardType(AppKeyboardType::number);
    // Kept so that the fee's text can be set from outside this method, as a chosen zone needs.
    feeText_ = fee->controller();
    field("orderNotes", QStringLiteral("یادداشت یا توضیحات سفارش (اختیاری)"),
          QStringLiteral("توضیحات پخت، حساسیت، بسته‌بندی..."), &PlaceOrderDraft::notes);
    body->addWidget(details);

    auto *invoice = new AppCard(nullptr, QMargins(14, 12, 14, 12));
    invoice->setObjectName(QStringLiteral("invoiceCard"));
    invoiceLayout_ = invoice->contentLayout();
    invoiceLayout_->setSpacing(AppSpacing::s);
    body->addWidget(invoice);
    // Takes up the spare height, so that the two cards stay at the top when the page is taller
    // than they are.
    body->addStretch();
    // Only the cards scroll. The bar with the buttons is added to the outer column below, so it
    // stays in view however long the invoice grows.
    col->addWidget(scrollOf(content), 1);

    auto *bar = new QBoxLayout(QBoxLayout::LeftToRight);
    stepTwoBar_ = bar;
    auto *back = new AppButton(QStringLiteral("ویرایش اقلام"), AppButtonType::outline, AppIcon::arrowBack);
    back->setObjectName(QStringLiteral("placeOrderBack"));
    back->setOnPressed([this] { goToStep(0); });
    back_ = back;
    bar->addWidget(back);
    submit_ = new AppButton(QStringLiteral("ثبت نهایی سفارش"), AppButtonType::primary, AppIcon::check);
    submit_->setObjectName(QStringLiteral("placeOrderSubmit"));
    // One button with two meanings, told apart by placed_ at the time of the tap. The test comes
    // first and returns, so an order already placed is not submitted a second time from here.
    submit_->setOnPressed([this] {
        if (placed_) {
            // Placed already: the button only closes the sheet.
            closePlaced();
            return;
        }
        // The QPointer turns null if the page is destroyed, so a task that starts after that does
        // nothing. The check covers the moment before submit() begins, not what happens while it
        // waits.
        QPointer<PlaceOrderPage> self(this);
        common::spawn(
            [self]() -> QCoro::Task<void> {
                if (self) co_await self->submit();
            },
            QStringLiteral("place order"));
    });
    bar->addWidget(submit_, 1);
    col->addLayout(bar);
}

// Brings the step in line with draft_ and can be called as often as needed: it changes existing
// fields in place and makes only the invoice's rows anew. Call it after any change to the draft,
// the zones, the status of the submission or cloudTotal_.
void PlaceOrderPage::rebuildStepTwo() {
    // The table shows for "dine_in" and the delivery fields for "delivery", and any other type
    // hides both sets. Hiding a field does not clear its value in the draft.
    const bool dineIn = draft_.fulfillmentType == u"dine_in";
    const bool delivery = draft_.fulfillmentType == u"delivery";
    if (auto *w = findChild<QWidget *>(QStringLiteral("tableSelect"))) w->setVisible(dineIn);
    for (const char *name : {"deliveryAddress", "deliveryInstructions", "deliveryFee"})
        if (auto *w = findChild<QWidget *>(QString::fromLatin1(name))) w->setVisible(delivery);
    // Without zones for the branch there is nothing to choose.
    if (auto *w = findChild<QWidget *>(QStringLiteral("deliveryZoneSelect")))
        w->setVisible(delivery && !zones_.empty());
    if (auto *w = findChild<QWidget *>(QStringLiteral("paymentMethodRow")))
        w->setVisible(draft_.orderStatus == u"confirmed");
    // The search covers the whole page, so each AppRadioCard found under it takes the order status
    // as its group value.
    for (auto *card : findChildren<AppRadioCard *>())
        card->setGroupValue(draft_.orderStatus);
    // The draft may hold "pos_terminal" as well as "pos", and both mark the same chip. A tap on
    // that chip stores "pos".
    for (const char *m : {"cash", "pos"})
        if (auto *chip = findChild<AppSelectableChip *>(QStringLiteral("payment_") + QString::fromLatin1(m)))
            chip->setSelected(draft_.paymentMethod == QString::fromLatin1(m) ||
                              (QLatin1String(m) == u"pos" && draft_.paymentMethod == u"pos_terminal"));

    // The invoice's labels do not outlive a rebuild. Do not keep pointers to them: look them up by
    // object name when they are needed.
    clearLayout(invoiceLayout_);
    invoiceLayout_->addWidget(text(QStringLiteral("ریز اقلام سفارش (") + common::toPersianDigits(draft_.itemCount()) +
                                       QStringLiteral(" عدد)"),
                                   15, 700));
    for (const DraftOrderItem &line : draft_.items) {
        auto *row = new QHBoxLayout;
        auto *name = text(common::toPersianDigits(line.quantity) + QStringLiteral("× ") + line.describe(), 13);
        name->setElide(true);
        row->addWidget(name, 1);
        row->addWidget(text(MoneyFormatter::formatPriceWithCurrency(line.total()), 13, 600));
        invoiceLayout_->addLayout(row);
        if (line.notes) {
            auto *note = text(QStringLiteral("یادداشت: ") + *line.notes, 11, 400, roles::onSurfaceVariant);
            note->setObjectName(QStringLiteral("invoiceItemNote"));
            note->setWordWrap(true);
            invoiceLayout_->addWidget(note);
        }
    }
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setEnabled(false);
    invoiceLayout_->addWidget(divider);
    // One label and amount. `strong` marks the final sum with larger, heavier and green type, and
    // gives it alone the name "invoiceTotal". Both colours are wrapped in ColorRole because the
    // two sides of a conditional must come to one type.
    auto sumRow = [this](const QString &label, double amount, bool strong) {
        auto *row = new QHBoxLayout;
        row->addWidget(text(label, 13, strong ? 700 : 400), 1);
        auto *value = text(MoneyFormatter::formatPriceWithCurrency(amount), strong ? 15 : 13, strong ? 800 : 600,
                           strong ? ThemedLabel::ColorRole(successGreen) : ThemedLabel::ColorRole(roles::onSurface));
        value->setObjectName(strong ? QStringLiteral("invoiceTotal") : QString());
        row->addWidget(value);
        invoiceLayout_->addLayout(row);
    };
    sumRow(QStringLiteral("جمع اقلام"), draft_.subtotal(), false);
    // A fee of zero gets no row, so the invoice then goes from the items' sum to the total.
    if (draft_.deliveryFee() > 0) sumRow(QStringLiteral("هزینه ارسال"), draft_.deliveryFee(), false);
    if (cloudTotal_) {
        // The cloud priced the order below (or above) what was shown: its
        // discount and its total, the one paid.
        const double discount = draft_.grandTotal() - *cloudTotal_;
        auto *row = new QHBoxLayout;
        row->addWidget(text(QStringLiteral("تخفیف"), 13), 1);
        // The sign is written by hand and the amount shown without its own. A draft total of
        // 500000 against a cloud total of 450000 gives 50000 and reads "- 50000", while a cloud
        // total of 520000 gives -20000 and reads "+ 20000".
        auto *value = text((discount >= 0 ? QStringLiteral("- ") : QStringLiteral("+ ")) +
                               MoneyFormatter::formatPriceWithCurrency(std::abs(discount)),
                           13, 600, roles::error);
        value->setObjectName(QStringLiteral("invoiceDiscount"));
        row->addWidget(value);
        invoiceLayout_->addLayout(row);
    }
    // The cloud's total wins once there is one. Until then the draft's own grand total stands.
    sumRow(QStringLiteral("مبلغ نهایی فاکتور"), cloudTotal_.value_or(draft_.grandTotal()), true);
    if (cloudTotal_) {
        const double discount = draft_.grandTotal() - *cloudTotal_;
        // The wording follows the same sign as the row above: a difference of zero or more is told
        // as a discount, and a higher cloud total only as the new final sum. Both end with the
        // amount to collect.
        auto *note = text(discount >= 0 ? QStringLiteral("تخفیف ") + MoneyFormatter::formatPriceWithCurrency(discount) +
                                              QStringLiteral(" در سرور اعمال شد. مبلغ دریافتی: ") +
                                              MoneyFormatter::formatPriceWithCurrency(*cloudTotal_)
                                        : QStringLiteral("مبلغ نهایی در سرور ") +
                                              MoneyFormatter::formatPriceWithCurrency(*cloudTotal_) +
                                              QStringLiteral(" شد. مبلغ دریافتی: ") +
                                              MoneyFormatter::formatPriceWithCurrency(*cloudTotal_),
                          13, 700, roles::error);
        note->setObjectName(QStringLiteral("placeOrderRepriced"));
        note->setWordWrap(true);
        invoiceLayout_->addWidget(note);
    } else if (draft_.orderStatus == u"confirmed" && deps_.cloudAway && deps_.cloudAway()) {
        // The warning is for money taken now at a price the server may still change, so it needs a
        // "confirmed" order, a cloudAway callback that is set and answers true, and no cloud total
        // yet.
        auto *note = text(
            QStringLiteral(
                "ارتباط با سرور برقرار نیست؛ مبلغ نهایی ممکن است هنگام همگام‌سازی با "
                "سرور تغییر کند."),
            12, 400, roles::onSurfaceVariant);
        note->setObjectName(QStringLiteral("placeOrderTotalMayChange"));
        note->setWordWrap(true);
        invoiceLayout_->addWidget(note);
    }

    // problem() yields a value when something stops the order for this branch, so an empty result
    // means it can be submitted.
    const bool valid = !draft_.problem(branch());
    // A placed order keeps the button enabled whatever the draft says, as it is then the way to
    // close the sheet.
    submit_->setEnabled(valid || placed_);
    submit_->setLoading(submitting_);
    if (placed_) {
        // The label is compared first because rebuilds are frequent, and without the test each one
        // would ask for the label's animation again.
        if (submit_->text() != QStringLiteral("بستن")) submit_->setLabelAnimated(QStringLiteral("بستن"));
        // Once the order is placed its items can no longer be edited from here, so the way back to
        // them goes. Nothing in this method shows the button again.
        back_->setVisible(false);
    }
}

} // namespace qiro::app::orders
