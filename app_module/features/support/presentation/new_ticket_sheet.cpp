/*
 * Builds the form for a new support ticket and sends it. The constructor lays out category,
 * subject, optional branch, message, urgency and attachments; choices of category and urgency are
 * kept in members, while the texts, the branch and the attachments are read when the ticket is
 * sent. Sending checks the two required texts, creates the ticket in the repository, then starts a
 * list refresh, closes the sheet and opens the new ticket's conversation. The submitting flag and
 * the attachment picker's upload state together decide which buttons are enabled.
 */
#include "features/support/presentation/support_sheet_common.h"
#include "features/support/presentation/support_sheets.h"

#include "common/async/abandoned.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/platform/media/image_picker.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/domain/lookup_items.h"
#include "features/feature_kit/app_services.h"
#include "features/support/presentation/support_ui.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/widgets/page_states.h"

#include "features/auth/state/lookups_state.h"
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app::support {

namespace {

// The label starts empty and hidden. submit() fills in the text and shows it, and typing in the
// field it belongs to hides it again.
QLabel *supFieldError(const QString &name, QWidget *parent) {
    auto *l = new SupLabel({}, parent, SupLabel::Tone::danger, 12);
    l->setObjectName(name);
    l->hide();
    return l;
}

} // namespace

NewTicketSheet::NewTicketSheet(SupportSheetDeps deps, QWidget *parent) : compact::LayerSheet(parent), d_(deps) {
    setObjectName(QStringLiteral("support_new_ticket_sheet"));
    QVBoxLayout *texts = nullptr;
    QVBoxLayout *v = supSheetFrame(this, &texts);
    addHeader(
        texts, objectName(), QStringLiteral("ثبت تیکت پشتیبانی جدید"),
        QStringLiteral(
            "تیم پشتیبانی قیرو در سریع‌ترین زمان ممکن پاسخگوی شماست"));
    v->addWidget(supCaption(QStringLiteral("دپارتمان / موضوع درخواست"), this));
    categoryField_ = new AppSelectInputField(this);
    categoryField_->setObjectName(QStringLiteral("support_new_category"));
    categoryField_->setPlaceholder(QStringLiteral("انتخاب دپارتمان مرتبط..."));
    categoryField_->setTitle(QStringLiteral("انتخاب واحد پشتیبانی"));
    categoryField_->setSearchHint(QStringLiteral("جستجو در دپارتمان‌ها..."));
    categoryField_->setShowSearch(true);
    QList<SearchSelectItem> categories;
    for (TicketCategory c : allCategories()) {
        if (c == TicketCategory::billing) continue; // not offered here
        // The select field works with strings, so the enum travels as its decimal number and is
        // cast back in the change handler. setValue must use the same form to match an item.
        categories << SearchSelectItem{.value = QString::number(static_cast<int>(c)),
                                       .label = categoryLabel(c),
                                       .subtitle = categoryDescription(c),
                                       .icon = supportCategoryIcon(c)};
    }
    categoryField_->setItems(categories);
    // Shows the category the member already holds, so the field and what submit() sends agree from
    // the start.
    categoryField_->setValue(QString::number(static_cast<int>(category_)));
    categoryField_->setOnChanged([this](const std::optional<QString> &value) {
        // Clearing the choice keeps the category there was.
        if (value)
            category_ = static_cast<TicketCategory>(value->toInt());
        else
            categoryField_->setValue(QString::number(static_cast<int>(category_)));
    });
    v->addWidget(categoryField_);
    v->addWidget(supCaption(QStringLiteral("عنوان تیکت"), this));
    subject_ = new QLineEdit(this);
    subject_->setObjectName(QStringLiteral("support_new_subject"));
    subject_->setPlaceholderText(QStringLiteral("خلاصه مشکل یا درخواست (مثال: قطع شدن چاپگر فیش)"));
    v->addWidget(subject_);
    subjectError_ = supFieldError(QStringLiteral("support_new_subject_error"), this);
    connect(subject_, &QLineEdit::textChanged, this, [this] { subjectError_->hide(); });
    v->addWidget(subjectError_);
    // The branch choice only when the vendor has more than one branch.
    const std::vector<BranchLookupItem> *branches = d_.app.branchesLookup().valueOrNull();
    if (branches && branches->size() > 1) {
        v->addWidget(supCaption(QStringLiteral("شعبه مرتبط (اختیاری)"), this));
        // The app's own picker, like the department above it; none chosen is every branch.
        branch_ = new AppSelectInputField(this);
        branch_->setObjectName(QStringLiteral("support_new_branch"));
        branch_->setPlaceholder(QStringLiteral("همه شعب / عمومی"));
        branch_->setTitle(QStringLiteral("انتخاب شعبه"));
        branch_->setSearchHint(QStringLiteral("جستجوی شعبه..."));
        branch_->setShowClear(true);
        // The choice is read when the ticket is sent; the field only has to take it.
        branch_->setOnChanged([](const std::optional<QString> &) {});
        QList<SearchSelectItem> items;
        for (const BranchLookupItem &b : *branches)
            items << SearchSelectItem{.value = b.id, .label = b.name, .icon = AppIcon::store};
        branch_->setItems(items);
        v->addWidget(branch_);
    }
    v->addWidget(supCaption(QStringLiteral("شرح پیام یا مشکل"), this));
    message_ = new QPlainTextEdit(this);
    message_->setObjectName(QStringLiteral("support_new_message"));
    message_->setPlaceholderText(
        QStringLiteral("جزئیات پیام، اقدامات انجام شده و متن خطای نمایش داده شده را شرح دهید..."));
    // Room for about four lines: with a line spacing of 20 the field is 4 * 20 + 16 = 96 pixels
    // high.
    message_->setFixedHeight(message_->fontMetrics().lineSpacing() * 4 + 16);
    v->addWidget(message_);
    messageError_ = supFieldError(QStringLiteral("support_new_message_error"), this);
    connect(message_, &QPlainTextEdit::textChanged, this, [this] { messageError_->hide(); });
    v->addWidget(messageError_);
    v->addWidget(supCaption(QStringLiteral("سطح فوریت تیکت:"), this));
    auto *urgency = new QHBoxLayout;
    struct Row {
        TicketPriority p;
        QColor colour;
        AppIcon icon;
    };
    for (const Row &r : {Row{TicketPriority::normal, kSupportAccent, AppIcon::clock},
                         Row{TicketPriority::high, AppTheme::of(this).status.warning, AppIcon::errorOutline},
                         Row{TicketPriority::urgent, AppTheme::of(this).status.danger, AppIcon::timer}}) {
        auto *b = new SupChip(priorityLabel(r.p), this, r.colour, r.icon);
        // The name is more than a label here: setPriority() finds the chip to check by the wire
        // name at its end.
        b->setObjectName(QStringLiteral("support_new_priority_") + priorityWire(r.p));
        // Copied out of the row because the click handler outlives the loop and its temporary
        // list.
        const TicketPriority p = r.p;
        connect(b, &QPushButton::clicked, this, [this, p] { setPriority(p); });
        urgency->addWidget(b, 1);
        urgency_ << b;
    }
    v->addLayout(urgency);
    urgentNote_ =
        new SupLabel(QStringLiteral("اولویت خیلی فوری مختص شرایطی است که صندوق یا سامانه ثبت سفارش متوقف است."), this,
                     SupLabel::Tone::danger, 12);
    urgentNote_->setObjectName(QStringLiteral("support_new_urgent_note"));
    static_cast<QLabel *>(urgentNote_)->setWordWrap(true);
    v->addWidget(urgentNote_);
    attachments_ = new AttachmentPicker(d_.app, QStringLiteral("new"), false, this);
    // The picker's upload state feeds the submit button, so each change it reports has to run
    // updateBusy() again.
    connect(attachments_, &AttachmentPicker::changed, this, [this] { updateBusy(); });
    v->addWidget(attachments_);
    auto *footer = new QHBoxLayout;
    cancelButton_ = supButton(QStringLiteral("انصراف"), QStringLiteral("support_new_cancel"), this);
    submitButton_ = supButton(QStringLiteral("ثبت و ارسال تیکت"), QStringLiteral("support_new_submit"), this,
                              AppButtonType::primary);
    footer->addWidget(cancelButton_, 1);
    footer->addWidget(submitButton_, 2);
    v->addLayout(footer);
    connect(cancelButton_, &QAbstractButton::clicked, this, [this] { d_.host.closeSheet(this); });
    connect(submitButton_, &QAbstractButton::clicked, this,
            [this] { common::spawn(submit(), QStringLiteral("support new ticket")); });
    // Comes last because it needs the chips in urgency_ and the urgent note to exist. It checks
    // the normal chip and hides the note.
    setPriority(TicketPriority::normal);
}

// Sets the member and the field together, since submit() reads the member and the user sees the
// field.
void NewTicketSheet::setCategory(TicketCategory c) {
    category_ = c;
    categoryField_->setValue(QString::number(static_cast<int>(c)));
}

// Goes through every chip, not just the new one, so that the previous choice loses its check. The
// note about urgent tickets shows for the urgent level alone.
void NewTicketSheet::setPriority(TicketPriority p) {
    priority_ = p;
    for (QPushButton *b : urgency_)
        b->setChecked(b->objectName().endsWith(priorityWire(p)));
    urgentNote_->setVisible(p == TicketPriority::urgent);
}

// A running upload blocks sending but still lets the user cancel; a running submission blocks
// both. Call it after every change of submitting_.
void NewTicketSheet::updateBusy() {
    submitButton_->setEnabled(!submitting_ && !attachments_->isUploading());
    cancelButton_->setEnabled(!submitting_);
}

QCoro::Task<void> NewTicketSheet::submit() {
    // Repeats the condition behind the button's state, so a second start during a submission or an
    // upload ends here.
    if (submitting_ || attachments_->isUploading()) co_return;
    const QString subject = subject_->text().trimmed();
    const QString message = message_->toPlainText().trimmed();
    subjectError_->setText(QStringLiteral("لطفا عنوان تیکت را وارد کنید."));
    // Both errors are set before the check below, so a form with two empty fields shows both at
    // once. Text of spaces alone counts as empty, because it was trimmed.
    subjectError_->setVisible(subject.isEmpty());
    messageError_->setText(QStringLiteral("لطفا شرح پیام خود را بنویسید."));
    messageError_->setVisible(message.isEmpty());
    if (subject.isEmpty() || message.isEmpty()) co_return;
    // Set before the first wait; from here until a failure a second submit() returns at its first
    // line.
    submitting_ = true;
    updateBusy();
    NewTicket t;
    t.subject = subject;
    t.message = message;
    t.categoryKey = categoryKey(category_);
    t.priorityKey = priorityWire(priority_);
    t.attachments = attachments_->payloads();
    // branch_ is null when the form has no branch field. In that case, and when nothing is chosen,
    // branchId keeps its default.
    if (branch_ && branch_->value() && !branch_->value()->isEmpty()) t.branchId = *branch_->value();
    QPointer<NewTicketSheet> self(this);
    // The copy lives in the coroutine, so it can still be used after the wait when the sheet and
    // its d_ are gone.
    SupportSheetDeps deps = d_;
    try {
        const SupportTicket created = co_await deps.state.repository().createTicket(t);
        // Logged before the sheet is looked at: the ticket exists even if the sheet was closed
        // meanwhile.
        deps.app.interactionTracker().trackAction(QStringLiteral("create_support_ticket"), created.id,
                                                  QStringLiteral("support"));
        if (!self) co_return;
        // Spawned rather than awaited, so the conversation opens without waiting for the list.
        common::spawn(deps.state.refreshList(), QStringLiteral("support list after a new ticket"));
        deps.host.closeSheet(this);
        // Uses locals only, since the sheet has just been closed.
        openTicketConversation(deps, created);
    } catch (const common::WaitAbandoned &) {
        // Passed on so that an abandoned wait does not end in the error toast below.
        throw;
    } catch (...) {
        if (!self) co_return;
        // Unlocks the form with its texts in place, so the user can send it again.
        submitting_ = false;
        updateBusy();
        deps.app.toastService().showError(
            this, QStringLiteral("خطا در ثبت تیکت"),
            QStringLiteral("امکان ثبت تیکت پشتیبانی وجود ندارد. لطفا اتصال اینترنت خود را بررسی کنید."));
    }
}

} // namespace qiro::app::support
