/*
 * Edits or creates a table group in a bottom sheet. A caller enters through open(), which builds
 * the sheet, waits for it to close and turns the closing value into a result. Construction builds
 * the body, then the footer, and then refresh() compares the fields with the snapshot in initial_
 * to set the unsaved mark and the save button. save() gathers a payload, sends it through
 * TableGroupMutations and closes on success, while a delete is merely reported back for the caller
 * to carry out. The coroutines hold the sheet through a QPointer, because it can be destroyed
 * while they wait.
 */
#include "features/tables/presentation/table_group_form_sheet.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_spacing.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/table_mutations.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/presentation/table_form_sheet.h"
#include "features/tables/presentation/table_group_extras.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_switch.h"
#include "shared/components/forms/form_field_row.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/venue_branch_picker.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qiro::app::tables {

namespace {

QiroBottomSheet::Params groupSheetParams(const std::optional<TableGroupModel> &group) {
    QiroBottomSheet::Params p;
    p.title = group ? QStringLiteral("ویرایش گروه میز") : QStringLiteral("افزودن گروه میز جدید");
    p.subtitle =
        group ? QStringLiteral("ویرایش مشخصات گروه") : QStringLiteral("تعریف گروه جدید برای مدیریت بهتر میزها");
    return p;
}

QString groupActiveText(bool on) {
    return on ? QStringLiteral(
                    "این گروه میز فعال است و در سالن نمایش داده می‌شود.")
              : QStringLiteral("این گروه میز غیرفعال و در سالن پنهان است.");
}

// The venue every branch of the vendor belongs to; none with two or more.
std::optional<QString> loneVenue(const std::vector<BranchLookupItem> *branches) {
    // Branches in venues v1 and v1 give v1; v1 and v2 give none, and so does a branch with a blank
    // venue id. An empty list, or a lookup without a value, also ends with none.
    std::optional<QString> venue;
    if (!branches) return venue;
    for (const BranchLookupItem &b : *branches) {
        const QString v = b.venueId.value_or(QString());
        if (v.isEmpty() || (venue && *venue != v)) return std::nullopt;
        venue = v;
    }
    return venue;
}

} // namespace

TableGroupFormSheet::TableGroupFormSheet(TableGroupFormDeps deps, TableGroupFormRequest request, QWidget *host)
    : QiroBottomSheet(groupSheetParams(request.group)), d_(deps), r_(std::move(request)), host_(host) {
    setObjectName(QStringLiteral("group_form"));
    // Without the view right the constructor stops here, and the fields, the extras and the save
    // bar stay null. refresh() and save() read them without a check, so neither may be reached on
    // this path.
    if (!d_.app.vendorContext().state().canView(QStringLiteral("tables"))) {
        setBody(deniedTablesView(d_.app, this));
        return;
    }
    // Set before the two build calls, since both read it to lock the inputs and the save bar.
    manage_ = d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"));
    // The order matters: the body creates the fields and takes the snapshot, the footer creates
    // the save bar, and refresh() reads both.
    setBody(buildBody());
    setFooter(buildFooter());
    refresh();
}

// Needs column_ to sit on its body already, because the block is parented to the column's widget.
// Adding it to the layout is left to the caller, which knows the position.
SectionExtras *TableGroupFormSheet::makeExtras(const QString &branchId, const std::optional<TableGroupModel> &group) {
    // The menu chooser opens over the whole window, above this sheet.
    QWidget *over = host_ ? host_->window() : static_cast<QWidget *>(this);
    auto *extras = new SectionExtras(d_.app, branchId, group, manage_, over, column_->parentWidget());
    extras->onChanged = [this] { refresh(); };
    return extras;
}

QWidget *TableGroupFormSheet::buildBody() {
    const std::optional<TableGroupModel> &group = r_.group;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("group_form_body"));
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(AppSpacing::md);

    name_ = new QLineEdit(group ? group->name : QString());
    name_->setObjectName(QStringLiteral("group_form_name"));
    name_->setPlaceholderText(QStringLiteral("مثلا: سالن اصلی، تراس، VIP"));
    name_->setEnabled(manage_);
    nameRow_ = new FormFieldRow(QStringLiteral("نام گروه *"), name_, body);
    nameRow_->errorWidget()->setObjectName(QStringLiteral("group_form_name_error"));
    column_->addWidget(nameRow_);
    // Two lines of room.
    description_ = new QPlainTextEdit(group ? group->description.value_or(QString()) : QString());
    description_->setTabChangesFocus(true);
    // With a line spacing of 20 pixels the height is 2 * 20 + 16 = 56.
    description_->setFixedHeight(description_->fontMetrics().lineSpacing() * 2 + 16);
    description_->setObjectName(QStringLiteral("group_form_description"));
    description_->setEnabled(manage_);
    descriptionRow_ = new FormFieldRow(QStringLiteral("توضیحات (اختیاری)"), description_, body);
    descriptionRow_->errorWidget()->setObjectName(QStringLiteral("group_form_description_error"));
    column_->addWidget(descriptionRow_);

    const bool wasActive = group ? group->isActive : true;
    active_ = new AppSwitchListTile(QStringLiteral("وضعیت فعال بودن گروه"), wasActive, body);
    active_->setObjectName(QStringLiteral("group_form_active"));
    active_->setEnabled(manage_);
    active_->setSubtitle(groupActiveText(wasActive));
    column_->addWidget(active_);

    // The branch menus and the printer assignments. A new group with every
    // branch in view asks which branch it belongs to (one branch is chosen
    // for the owner); its menus and printers follow it.
    QString groupBranch = r_.branchId;
    // An existing group's own branch wins over the branch in view, so its menus and printers are
    // read for the place it belongs to.
    if (group && !group->branchId.isEmpty()) groupBranch = group->branchId;
    // A lookup without a value is treated as no branches, so the picker below may start with no
    // choices.
    const std::vector<BranchLookupItem> *known = d_.app.branchesLookup().valueOrNull();
    const std::vector<BranchLookupItem> branches = known ? *known : std::vector<BranchLookupItem>{};
    if (!group && groupBranch.isEmpty() && branches.size() == 1) groupBranch = branches.front().id;
    if (!group && groupBranch.isEmpty()) {
        std::vector<VenueBranchChoice> choices;
        for (const BranchLookupItem &b : branches)
            choices.push_back({b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())});
        branch_ = new VenueBranchPicker(std::move(choices), QStringLiteral("group_form_venue_branch"), body);
        branch_->set(branch_->onlyVenue(), std::nullopt, std::nullopt, std::nullopt, manage_);
        column_->addWidget(branch_);
        const QPointer<VenueBranchPicker> picker(branch_);
        branch_->onVenueChanged = [this, picker](const std::optional<QString> &venue) {
            if (picker) picker->setLater(venue, picker->branchId(), manage_);
        };
        branch_->onBranchChanged = [this, picker](const std::optional<QString> &id) {
            // Choosing the same branch again must stop here: the code below would swap in a fresh
            // block and drop the menus and printers picked so far.
            if (!picker || !id || id == picker->branchId()) return;
            picker->setLater(picker->venueId(), id, manage_);
            // Another branch: its own menus and printers, none chosen yet.
            SectionExtras *old = extras_.data();
            // The old block is still in the column, so its index is the place for the new one,
            // which pushes it down until deleteLater() takes effect.
            const int at = old ? column_->indexOf(old) : column_->count();
            // extras_ moves to the new block before refresh() runs, so dirty() and save() no
            // longer see choices made for the former branch.
            extras_ = makeExtras(*id, std::nullopt);
            column_->insertWidget(at, extras_);
            if (old) old->deleteLater();
            refresh();
        };
    }
    extras_ = makeExtras(groupBranch, group);
    column_->addWidget(extras_);

    if (group && manage_) {
        column_->addSpacing(AppSpacing::lg);
        QPointer<TableGroupFormSheet> self(this);
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف گروه میز"),
            QStringLiteral("با حذف این فضای پذیرایی، تمام میزهای داخل آن بدون گروه خواهند شد. این عملیات غیرقابل "
                           "بازگشت است."),
            QStringLiteral("حذف گروه میز"),
            [self] {
                if (self) common::spawn(self->askDelete(), QStringLiteral("group delete"));
            },
            false, true, body);
        danger->setObjectName(QStringLiteral("group_form_danger"));
        danger->button()->setObjectName(QStringLiteral("group_form_delete"));
        column_->addWidget(danger);
    }
    // Opened with the given branch and no venue: a branch or venue the form picks itself is a change.
    initial_ = Snapshot{name_->text(), description_->toPlainText(), wasActive, group ? group->branchId : r_.branchId,
                        group ? group->venueId : std::nullopt};
    connect(name_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(description_, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    // The form sets the tile's value itself before refresh(), because dirty() compares that value
    // with the snapshot.
    active_->setOnChanged([this](bool on) {
        active_->setValue(on);
        active_->setSubtitle(groupActiveText(on));
        refresh();
    });
    return body;
}

QWidget *TableGroupFormSheet::buildFooter() {
    const FormSaveBar::WithCancel foot =
        FormSaveBar::withCancel(QStringLiteral("group_form"), [this] { requestClose(); });
    saveBar_ = foot.bar;
    if (!manage_) saveBar_->setDisabledReason(QStringLiteral("شما دسترسی ویرایش ندارید"));
    connect(saveBar_, &FormSaveBar::saveRequested, this,
            [this] { common::spawn(save(), QStringLiteral("group form save")); });
    return foot.footer;
}

// Texts are compared untrimmed, so one trailing space counts as a change although save() trims it.
// Typing the first text again clears the change, as current values are compared and no edit
// history is kept.
bool TableGroupFormSheet::dirty() const {
    return name_->text() != initial_.name || description_->toPlainText() != initial_.description ||
           active_->value() != initial_.active || shownBranch() != initial_.branch || shownVenue() != initial_.venue ||
           (extras_ && extras_->changed());
}

// An existing group keeps its branch, so it answers from the snapshot and adds nothing to dirty().
// For a new one the picker comes first, then the branch in view, then a lone branch. Opened with
// no branch for a vendor whose single branch is b1, this gives b1 against an initial empty string,
// so the form starts out changed.
QString TableGroupFormSheet::shownBranch() const {
    if (r_.group) return initial_.branch;
    if (branch_) return branch_->branchId().value_or(QString());
    if (!r_.branchId.isEmpty()) return r_.branchId;
    const std::vector<BranchLookupItem> *branches = d_.app.branchesLookup().valueOrNull();
    return branches && branches->size() == 1 ? branches->front().id : QString();
}

// Without a picker this asks for a venue the vendor's branches share, so two branches in v1 still
// give v1 where shownBranch() may have no answer.
std::optional<QString> TableGroupFormSheet::shownVenue() const {
    if (r_.group) return initial_.venue;
    if (branch_) return branch_->venueId();
    return loneVenue(d_.app.branchesLookup().valueOrNull());
}

// Run it after the values dirty() reads have changed. It needs saveBar_, so it can't be called
// before the footer exists.
void TableGroupFormSheet::refresh() {
    const bool changed = dirty();
    setHasUnsavedChanges(changed);
    saveBar_->button()->setEnabled(saveBar_->canSave() && changed);
}

// Deletes nothing itself. After a yes the sheet closes with deleteRequested, and whoever opened it
// carries out the delete.
QCoro::Task<void> TableGroupFormSheet::askDelete() {
    QPointer<TableGroupFormSheet> self(this);
    const bool yes = co_await AppConfirmDialog::show(
        this, QStringLiteral("حذف گروه"),
        QStringLiteral("آیا از حذف این گروه میز اطمینان دارید؟ تمام میزهای داخل این گروه بدون گروه خواهند شد."),
        QStringLiteral("حذف گروه میز"), QStringLiteral("انصراف"), true);
    if (!yes || !self) co_return;
    closeWith(QVariant(static_cast<int>(TableGroupFormResult::deleteRequested)));
}

// Works in three stages: check and collect the input, send it while the bar is busy, then show the
// outcome. The checks return before the bar turns busy, so a refused form stays ready to edit.
QCoro::Task<void> TableGroupFormSheet::save() {
    nameRow_->setError(std::nullopt);
    descriptionRow_->setError(std::nullopt);
    TableGroupPayload payload;
    payload.name = name_->text().trimmed();
    if (payload.name.isEmpty()) {
        nameRow_->setError(QStringLiteral("لطفا نام گروه را وارد کنید"));
        co_return;
    }
    const QString description = description_->toPlainText();
    // A description of blanks leaves the payload's field unset.
    if (!description.trimmed().isEmpty()) payload.description = description.trimmed();
    // Carried as it was: sections are ordered elsewhere.
    payload.sortOrder = r_.group ? r_.group->sortOrder : r_.nextSortOrder;
    payload.isActive = active_->value();
    if (extras_) {
        payload.branchMenus = extras_->menusForPayload();
        // Always sent: none clears the section's assignments.
        payload.printers = extras_->printersForPayload();
    }
    // The branch is settled by overwriting: the branch in view, then the picker's choice, then an
    // existing group's own branch, and last a lone branch if it is still empty. The picker and the
    // group replace the venue in the same step, so branch and venue stay a pair.
    payload.branchId = r_.branchId;
    std::optional<QString> venue = d_.app.vendorContext().state().selectedVenueId;
    if (branch_ && branch_->branchId() && !branch_->branchId()->isEmpty()) {
        payload.branchId = *branch_->branchId();
        // A branch can be chosen while the picker holds no venue; the venue is then looked up from
        // the branch.
        venue = branch_->venueId() ? branch_->venueId() : branch_->venueOf(payload.branchId);
    }
    if (r_.group && !r_.group->branchId.isEmpty()) {
        payload.branchId = r_.group->branchId;
        venue = r_.group->venueId;
    }
    if (payload.branchId.isEmpty()) {
        // Without a branch filter a vendor with one branch still has one to give.
        const std::vector<BranchLookupItem> *branches = d_.app.branchesLookup().valueOrNull();
        if (branches && branches->size() == 1) payload.branchId = branches->front().id;
    }
    // Toasts go to the host where there is one, since the sheet may close right after showing one.
    QWidget *toastContext = host_ ? host_.data() : static_cast<QWidget *>(this);
    if (payload.branchId.isEmpty()) {
        QiroToast::showError(QStringLiteral("خطا"), toastContext, QStringLiteral("لطفا یک شعبه انتخاب کنید"));
        co_return;
    }
    payload.venueId = venue;
    saveBar_->setBusy(true);
    QPointer<TableGroupFormSheet> self(this);
    const std::optional<QString> id = r_.group ? std::optional<QString>(r_.group->id) : std::nullopt;
    // The error is kept and handled after the try block, so success and failure share the check
    // for a destroyed sheet and the end of the busy state.
    std::exception_ptr failure;
    TableGroupMutations mutations(d_.groups, d_.app.cloud().cacheInvalidation());
    try {
        if (id)
            co_await mutations.updateGroup(*id, payload);
        else
            co_await mutations.createGroup(payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    saveBar_->setBusy(false);
    refresh();
    // Read again after the wait: the host may have gone meanwhile, and the pointer taken earlier
    // would dangle.
    toastContext = host_ ? host_.data() : static_cast<QWidget *>(this);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AppError &e) {
            // Validation errors keep the sheet open with the messages beside their inputs. Another
            // AppError shows its toast and closes the sheet without a result, while an exception
            // of a different type leaves it open.
            if (e.code() == AppErrorCode::validation) {
                nameRow_->setError(e.errors()[QStringLiteral("name")]);
                descriptionRow_->setError(e.errors()[QStringLiteral("description")]);
                if (branch_)
                    branch_->set(branch_->venueId(), branch_->branchId(), e.errors()[QStringLiteral("venue_id")],
                                 e.errors()[QStringLiteral("branch_id")], true);
            }
            QiroToast::showError(QStringLiteral("خطا"), toastContext, e.message());
            if (e.code() != AppErrorCode::validation) closeWith(std::nullopt);
        } catch (...) {
            QiroToast::showError(QStringLiteral("خطا"), toastContext,
                                 QStringLiteral("خطا در ذخیره گروه میز: ") + userMessage(failure));
        }
        co_return;
    }
    // The sheet closes with its result and no word of its own: the page shows the group.
    setHasUnsavedChanges(false);
    closeWith(QVariant(static_cast<int>(TableGroupFormResult::saved)));
}

QCoro::Task<std::optional<TableGroupFormResult>> TableGroupFormSheet::open(QWidget *context, TableGroupFormDeps deps,
                                                                           TableGroupFormRequest request) {
    // The builder holds the host weakly and has its own copy of the request. deps carries
    // references, so the repository and the services must outlive the sheet.
    const QPointer<QWidget> host(context);
    const std::function<QWidget *()> builder = [deps, request, host]() -> QWidget * {
        return new TableGroupFormSheet(deps, request, host.data());
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    // Closing without a value and closing with an invalid one both mean no result. Otherwise the
    // number is the enum value that save() or askDelete() put in.
    if (!result || !result->isValid()) co_return std::nullopt;
    co_return static_cast<TableGroupFormResult>(result->toInt());
}

} // namespace qiro::app::tables
