/*
 * Shows the sheet that creates or edits one table and reports how it ended. The constructor builds
 * the fields, takes a snapshot of their values, adds the footer and connects the listeners; from
 * then on a change is compared with that snapshot to decide whether saving is open. Saving checks
 * the input, writes through TableMutations and closes with a result, while a failure is shown in
 * the form or as a toast. Deleting is only asked about here and handed back as a result. The
 * coroutines look whether the sheet still exists after a wait before they touch it.
 */
#include "features/tables/presentation/table_form_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/table_mutations.h"
#include "features/tables/data/tables_repository.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_switch.h"
#include "shared/components/forms/form_field_row.h"
#include "shared/components/forms/form_number_field.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_picker.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qiro::app::tables {

namespace {

QiroBottomSheet::Params tableSheetParams(const std::optional<TableModel> &table) {
    QiroBottomSheet::Params p;
    p.title = table ? QStringLiteral("ویرایش مشخصات میز") : QStringLiteral("افزودن میز جدید");
    p.subtitle =
        table ? QStringLiteral("ویرایش اطلاعات و ظرفیت میز") : QStringLiteral("تعریف میز جدید در شعبه و فضای پذیرایی");
    return p;
}

QString tableActiveText(bool on) {
    return on ? QStringLiteral("این میز فعال است و در دسترس پرسنل و مشتریان قرار دارد.")
              : QStringLiteral("این میز غیرفعال است و امکان ثبت سفارش روی آن وجود ندارد.");
}

// A field's row with its error label named for the form ("table_form_<field>_error").
FormFieldRow *tableFieldRow(const QString &label, QWidget *input, const QString &field, QWidget *parent) {
    auto *row = new FormFieldRow(label, input, parent);
    row->errorWidget()->setObjectName(QStringLiteral("table_form_") + field + QStringLiteral("_error"));
    return row;
}

} // namespace

QWidget *deniedTablesView(AppServices &app, QiroBottomSheet *sheet) {
    // The button can be pressed when the sheet is already gone, so the callback holds a guarded
    // pointer. The sheet closes without a result before the router leaves the page.
    const QPointer<QiroBottomSheet> self(sheet);
    auto *denied = new UnauthorizedPageView(QStringLiteral("میزها"), [&app, self] {
        if (self) self->closeWith(std::nullopt);
        if (Router *router = app.router()) router->go(QStringLiteral("/dashboard"));
    });
    denied->setObjectName(QStringLiteral("tables_form_unauthorized"));
    return denied;
}

// Without the view permission the sheet gets only the denied view: no fields and no footer exist
// then, so refresh(), which reads them, must not run. Otherwise the order matters: manage_ is read
// while the body and the footer are built, the listeners need the fields, and refresh() needs the
// save bar as well.
TableFormSheet::TableFormSheet(TableFormDeps deps, TableFormRequest request, QWidget *host)
    : QiroBottomSheet(tableSheetParams(request.table)), d_(deps), r_(std::move(request)), host_(host) {
    setObjectName(QStringLiteral("table_form"));
    if (!d_.app.vendorContext().state().canView(QStringLiteral("tables"))) {
        setBody(deniedTablesView(d_.app, this));
        return;
    }
    manage_ = d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"));
    setBody(buildBody());
    setFooter(buildFooter());
    watchChanges();
    refresh();
}

// Fills the fields from the table or the request. The branch picker is made only for a new table;
// the other methods take a missing picker as the sign that an existing table is edited, whose
// branch stays fixed.
QWidget *TableFormSheet::buildBody() {
    const std::optional<TableModel> &table = r_.table;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("table_form_body"));
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::md);
    banner_ = new QLabel(body);
    banner_->setObjectName(QStringLiteral("table_form_error"));
    banner_->setWordWrap(true);
    const ThemeData &theme = AppTheme::of(host_ ? host_.data() : body);
    banner_->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:10px;padding:8px 10px;}")
                               .arg(theme.status.onDangerSoft.name(), theme.status.dangerSoft.name()));
    banner_->hide();
    v->addWidget(banner_);

    // Branch: new tables only; the table's own when editing. One branch picks itself.
    QString chosenBranch;
    // The table's own branch comes first, then the branch of the requested group, then the
    // request's. A request with branch b1 and a group belonging to b7 opens on b7; if that group
    // names no branch, it opens on b1.
    if (table)
        chosenBranch = table->branchId;
    else if (r_.groupId)
        for (const TableGroupModel &g : r_.groups)
            if (g.id == *r_.groupId && !g.branchId.isEmpty()) chosenBranch = g.branchId;
    if (!table && chosenBranch.isEmpty()) chosenBranch = r_.branchId;
    std::optional<QString> chosenVenue;
    // What the form opened with; the selector's own picks below are changes.
    QString openedBranch = chosenBranch;
    std::optional<QString> openedVenue;
    if (!table) {
        // The venue, then its branch; a vendor with one branch has nothing to choose.
        const std::vector<BranchLookupItem> *branches = d_.app.branchesLookup().valueOrNull();
        std::vector<VenueBranchChoice> choices;
        if (branches)
            for (const BranchLookupItem &b : *branches)
                choices.push_back({b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())});
        // openedBranch was copied before this pick and stays empty, so a form whose only branch
        // was picked here counts as changed from the start.
        if (choices.size() == 1 && chosenBranch.isEmpty()) chosenBranch = choices.front().id;
        branch_ = new VenueBranchPicker(std::move(choices), QStringLiteral("table_form_venue_branch"), body);
        if (!chosenBranch.isEmpty()) chosenVenue = branch_->venueOf(chosenBranch);
        openedVenue = chosenVenue;
        // A lone venue is chosen by the selector itself, so a new table starts as a change.
        if (branch_->onlyVenue()) {
            chosenVenue = branch_->onlyVenue();
            // With a lone venue v1 the picker holds v1 and the snapshot none, which is what makes
            // dirty() true at the first refresh().
            openedVenue.reset();
        }
        // The two nones are the error texts of the venue and the branch; save() passes the cloud's
        // there.
        branch_->set(chosenVenue, chosenBranch.isEmpty() ? std::nullopt : std::optional<QString>(chosenBranch),
                     std::nullopt, std::nullopt, manage_);
        v->addWidget(branch_);
        // Hidden only when the lookup holds exactly one branch and a branch is chosen, as the form
        // could not be completed with an unchosen branch out of sight.
        branch_->setVisible(!(branches && branches->size() == 1 && !chosenBranch.isEmpty()));
    }

    // The chosen branch's groups in a searchable picker; none while no branch is chosen.
    auto *groupBox = new QWidget(body);
    auto *gv = new QVBoxLayout(groupBox);
    gv->setContentsMargins(0, 0, 0, 0);
    gv->setSpacing(0);
    group_ = new AppSelectInputField(groupBox);
    group_->setObjectName(QStringLiteral("table_form_group"));
    group_->setLabel(QStringLiteral("گروه میز (فضای پذیرایی) *"));
    group_->setTitle(QStringLiteral("انتخاب گروه میز"));
    group_->setPlaceholder(QStringLiteral("انتخاب گروه میز"));
    group_->setSearchHint(QStringLiteral("جستجوی گروه..."));
    group_->setShowSearch(true);
    group_->setShowClear(false);
    group_->setEnabled(manage_);
    gv->addWidget(group_);
    // The branch's groups on their way: a bar in the field's place.
    groupsLoading_ = new AppSkeleton(-1, 52, SkeletonShape::roundedRectangle, CornerRadii::all(10), 0, groupBox);
    groupsLoading_->setObjectName(QStringLiteral("table_form_group_loading"));
    groupsLoading_->hide();
    gv->addWidget(groupsLoading_);
    groupRow_ = tableFieldRow(QString(), groupBox, QStringLiteral("group"), body);
    v->addWidget(groupRow_);
    const QString chosenGroup = table ? table->tableGroupId.value_or(QString()) : r_.groupId.value_or(QString());
    // A group that is not in the request's list leaves the select empty while the snapshot keeps
    // its id, so such a form opens as changed.
    fillGroups(r_.groups, chosenBranch, chosenGroup);

    // Its digits show Persian as typed; the save sends them as ASCII.
    number_ = new FormNumberField(FormNumberKind::digits);
    number_->setObjectName(QStringLiteral("table_form_number"));
    number_->setShownText(table ? table->tableNumber : QString());
    number_->setPlaceholderText(common::toPersianDigits(QStringLiteral("مثلاً: 12 یا VIP-1")));
    number_->setEnabled(manage_);
    numberRow_ = tableFieldRow(QStringLiteral("شماره میز *"), number_, QStringLiteral("number"), body);
    v->addWidget(numberRow_);

    name_ = new QLineEdit(table ? table->name.value_or(QString()) : QString());
    name_->setObjectName(QStringLiteral("table_form_name"));
    name_->setPlaceholderText(QStringLiteral("مثلاً: میز پنجره"));
    name_->setEnabled(manage_);
    nameRow_ = tableFieldRow(QStringLiteral("نام یا عنوان نمایشی (اختیاری)"), name_, QStringLiteral("name"), body);
    v->addWidget(nameRow_);

    // Read as before: the first whole number typed ("4.7" seats four).
    capacity_ = new FormNumberField(FormNumberKind::digits);
    capacity_->setObjectName(QStringLiteral("table_form_capacity"));
    // A table without a capacity leaves the field blank, which save() turns back into none.
    if (table && table->capacity) capacity_->setShownText(QString::number(*table->capacity));
    capacity_->setPlaceholderText(common::toPersianDigits(QStringLiteral("مثلاً: 4")));
    capacity_->setInputMethodHints(Qt::ImhDigitsOnly);
    capacity_->setEnabled(manage_);
    capacityRow_ = tableFieldRow(QStringLiteral("ظرفیت (تعداد نفرات)"), capacity_, QStringLiteral("capacity"), body);
    v->addWidget(capacityRow_);

    duration_ = new FormNumberField(FormNumberKind::digits);
    duration_->setObjectName(QStringLiteral("table_form_duration"));
    duration_->setShownText(QString::number(table ? table->seatingDurationMinutes : 90));
    duration_->setPlaceholderText(common::toPersianDigits(QStringLiteral("مثلاً: 90")));
    duration_->setInputMethodHints(Qt::ImhDigitsOnly);
    duration_->setEnabled(manage_);
    durationRow_ = tableFieldRow(QStringLiteral("مدت زمان استاندارد حضور سر میز (دقیقه)"), duration_,
                                 QStringLiteral("duration"), body);
    v->addWidget(durationRow_);

    const bool wasActive = table ? table->isActive : true;
    active_ = new AppSwitchListTile(QStringLiteral("وضعیت فعال بودن میز"), wasActive, body);
    active_->setObjectName(QStringLiteral("table_form_active"));
    active_->setEnabled(manage_);
    active_->setSubtitle(tableActiveText(wasActive));
    v->addWidget(active_);

    // Offered only for a table that exists and to a user who may manage it. The button's callback
    // can outlast the sheet, hence the guarded pointer.
    if (table && manage_) {
        v->addSpacing(AppSpacing::lg);
        QPointer<TableFormSheet> self(this);
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف میز"),
            QStringLiteral("با حذف این میز، تمام کدهای QR و سفارشات فعال مربوط به این میز متأثر خواهند شد. این "
                           "عملیات غیرقابل بازگشت است."),
            QStringLiteral("حذف میز"),
            [self] {
                if (self) common::spawn(self->askDelete(), QStringLiteral("table delete"));
            },
            false, true, body);
        danger->setObjectName(QStringLiteral("table_form_danger"));
        danger->button()->setObjectName(QStringLiteral("table_form_delete"));
        v->addWidget(danger);
    }

    // Taken last and read back from the filled fields, so whatever a field does to the text it is
    // given does not count as a change. When editing, the venue is none here, and dirty() compares
    // it with itself because there is no picker.
    initial_ = Snapshot{number_->text(),
                        name_->text(),
                        number_text::asSmallIntOrNull(capacity_->text()),
                        number_text::asSmallIntOrNull(duration_->text()),
                        table ? chosenBranch : openedBranch,
                        table ? chosenVenue : openedVenue,
                        chosenGroup,
                        wasActive};
    return body;
}

QWidget *TableFormSheet::buildFooter() {
    // A changed form asks before it is left (the sheet's own discard question).
    const FormSaveBar::WithCancel foot =
        FormSaveBar::withCancel(QStringLiteral("table_form"), [this] { requestClose(); });
    saveBar_ = foot.bar;
    // Set before the constructor's refresh(), which asks the bar whether it can save at all.
    if (!manage_) saveBar_->setDisabledReason(QStringLiteral("شما دسترسی ویرایش ندارید"));
    connect(saveBar_, &FormSaveBar::saveRequested, this,
            [this] { common::spawn(save(), QStringLiteral("table form save")); });
    return foot.footer;
}

// Connects each input so that its change ends in refresh(). It runs after the snapshot is taken
// and the fields are filled, so the filling itself sets off nothing.
void TableFormSheet::watchChanges() {
    const auto again = [this] { refresh(); };
    connect(number_, &QLineEdit::textChanged, this, again);
    connect(name_, &QLineEdit::textChanged, this, again);
    connect(capacity_, &QLineEdit::textChanged, this, again);
    connect(duration_, &QLineEdit::textChanged, this, again);
    group_->setOnChanged([this](const std::optional<QString> &) { refresh(); });
    // The handler stores the new value in the tile before refresh(), because dirty() reads it from
    // there.
    active_->setOnChanged([this](bool on) {
        active_->setValue(on);
        active_->setSubtitle(tableActiveText(on));
        refresh();
    });
    if (!branch_) return;
    // A venue keeps the branch until the selector reports its own; another
    // branch brings its own groups, none chosen.
    const QPointer<VenueBranchPicker> picker(branch_);
    // The picker is guarded on its own, as this callback is stored in the picker it uses.
    branch_->onVenueChanged = [this, picker](const std::optional<QString> &venue) {
        if (!picker) return;
        picker->setLater(venue, picker->branchId(), manage_);
        refresh();
    };
    branch_->onBranchChanged = [this](const std::optional<QString> &id) { branchChosen(id); };
}

// Switches the form to another branch: the old groups go at once, and the new ones are loaded
// while a bar stands in for the select. An empty choice clears the groups and loads nothing.
void TableFormSheet::branchChosen(const std::optional<QString> &id) {
    const QString chosen = id.value_or(QString());
    // A repeated report of the same branch stops here; going on would clear a group the user has
    // already chosen.
    if (chosen == branch_->branchId().value_or(QString())) return;
    branch_->setLater(branch_->venueId(), id, manage_);
    // Emptied before the load starts, so a group of the old branch cannot be saved with the new
    // one: until a new group is chosen, save() stops at its group check.
    fillGroups({}, chosen, QString());
    refresh();
    if (chosen.isEmpty()) return;
    group_->hide();
    groupsLoading_->show();
    // The lambda captures nothing and takes what it needs as parameters. Those are copied into the
    // coroutine's frame, while captures would live in the closure, which is gone at the end of
    // this statement even though the load goes on.
    common::spawn(
        [](QPointer<TableFormSheet> self, TableGroupsRepository *repo, QString branchId) -> QCoro::Task<void> {
            std::vector<TableGroupModel> groups;
            try {
                groups = co_await repo->list(branchId);
            } catch (const common::WaitAbandoned &) {
                // Passed on so the catch-all below does not swallow it; an abandoned wait must not
                // go on to fill the form.
                throw;
            } catch (...) {
                // An unreadable list leaves the row empty; saving then asks for a group.
            }
            // The sheet may have been closed during the load. The coroutine uses only its own
            // parameters up to this point.
            if (!self) co_return;
            self->groupsLoading_->hide();
            self->group_->show();
            self->fillGroups(groups, branchId, QString());
            self->refresh();
        }(QPointer<TableFormSheet>(this), &d_.groups, chosen),
        QStringLiteral("table form groups"));
}

// Offers the groups of the branch and those that name no branch, and keeps the wanted group only
// if it is among them. With g1 in b1, g2 in b2 and g3 without a branch, b1 offers g1 and g3; asked
// to keep g2, it leaves nothing chosen. An empty branch offers nothing.
void TableFormSheet::fillGroups(const std::vector<TableGroupModel> &groups, const QString &branchId,
                                const QString &keep) {
    QList<SearchSelectItem> items;
    if (!branchId.isEmpty())
        for (const TableGroupModel &g : groups)
            if (g.branchId.isEmpty() || g.branchId == branchId)
                items.append({g.id, g.name, g.description.value_or(QString()), AppIcon::grid, {}});
    group_->setItems(items);
    bool kept = false;
    for (const SearchSelectItem &i : items)
        kept |= i.value == keep;
    group_->setValue(kept ? std::optional<QString>(keep) : std::nullopt);
}

// Compares the fields with the snapshot rather than remembering that something was touched, so
// typing a value back to what it was makes the form unchanged again. Capacity and duration are
// compared as numbers: two texts that read as the same number are no change.
bool TableFormSheet::dirty() const {
    const QString b = branch_ ? branch_->branchId().value_or(QString()) : initial_.branch;
    const std::optional<QString> venue = branch_ ? branch_->venueId() : initial_.venue;
    return number_->text() != initial_.number || name_->text() != initial_.name ||
           number_text::asSmallIntOrNull(capacity_->text()) != initial_.capacity ||
           number_text::asSmallIntOrNull(duration_->text()) != initial_.duration || b != initial_.branch ||
           venue != initial_.venue || group_->value().value_or(QString()) != initial_.group ||
           active_->value() != initial_.active;
}

// Brings the sheet's discard question and the save button in line with the fields. Call it after
// anything that alters a field or the bar's state.
void TableFormSheet::refresh() {
    const bool changed = dirty();
    setHasUnsavedChanges(changed);
    // Saving waits for a change; the bar itself says why a reader cannot save.
    saveBar_->button()->setEnabled(saveBar_->canSave() && changed);
}

// An empty text hides the banner.
void TableFormSheet::showBanner(const QString &text) {
    banner_->setText(text);
    banner_->setVisible(!text.isEmpty());
}

// Deletes nothing itself. After the user's yes the sheet closes with deleteRequested, and the
// caller of open() has to carry the deletion out.
QCoro::Task<void> TableFormSheet::askDelete() {
    QPointer<TableFormSheet> self(this);
    const bool yes = co_await AppConfirmDialog::show(
        this, QStringLiteral("حذف میز"),
        QStringLiteral("آیا از حذف این میز اطمینان دارید؟ تمام کدهای QR و سفارشات فعال مربوط به این میز متأثر "
                       "خواهند شد."),
        QStringLiteral("حذف میز"), QStringLiteral("انصراف"), true);
    if (!yes || !self) co_return;
    closeWith(QVariant(static_cast<int>(TableFormResult::deleteRequested)));
}

// Checks the number, the branch and the group in that order and stops at the first one missing,
// before anything is sent. A missing number is told under its field, the other two in the banner.
// The coroutine then writes the table and either closes the sheet or shows why it could not.
QCoro::Task<void> TableFormSheet::save() {
    // The errors of an earlier try go first, or a field corrected since would still show its old
    // one.
    for (FormFieldRow *row : {groupRow_, numberRow_, nameRow_, capacityRow_, durationRow_})
        row->setError(std::nullopt);
    // Trimmed before the test, so a number of spaces alone is refused and " 12 " is saved as "12".
    const QString number = number_->plainText().trimmed();
    if (number.isEmpty()) {
        numberRow_->setError(QStringLiteral("وارد کردن شماره میز الزامی است."));
        showBanner(QString());
        co_return;
    }
    const std::optional<QString> id = r_.table ? std::optional<QString>(r_.table->id) : std::nullopt;
    QString branch = r_.table ? r_.table->branchId : QString();
    std::optional<QString> chosenVenue;
    if (branch_) {
        branch = branch_->branchId().value_or(QString());
        chosenVenue = branch_->venueId();
    }
    if (branch.isEmpty()) {
        showBanner(QStringLiteral("انتخاب شعبه الزامی است."));
        co_return;
    }
    const QString group = group_->value().value_or(QString());
    if (group.isEmpty()) {
        showBanner(QStringLiteral("انتخاب گروه میز الزامی است."));
        co_return;
    }
    showBanner(QString());
    TablePayload payload;
    payload.branchId = branch;
    payload.tableGroupId = group;
    payload.tableNumber = number;
    const QString name = name_->text().trimmed();
    // A blank name stays none in the payload instead of becoming an empty text.
    if (!name.isEmpty()) payload.name = name;
    payload.capacity = number_text::asSmallIntOrNull(capacity_->text());
    // An unreadable or empty duration is saved as 90, the number a new form starts with; an
    // unreadable capacity stays none.
    payload.seatingDurationMinutes = number_text::asSmallIntOrNull(duration_->text()).value_or(90);
    payload.isActive = active_->value();
    // An edited table keeps its venue. A new one takes the picker's, and only when the picker has
    // none is the venue looked up from the chosen branch; if the lookup is not loaded either, the
    // payload goes without a venue.
    if (r_.table) {
        payload.venueId = r_.table->venueId;
    } else if (chosenVenue && !chosenVenue->isEmpty()) {
        payload.venueId = chosenVenue;
    } else if (const std::vector<BranchLookupItem> *branches = d_.app.branchesLookup().valueOrNull()) {
        for (const BranchLookupItem &b : *branches)
            if (b.id == branch) payload.venueId = b.venueId;
    }
    saveBar_->setBusy(true);
    QPointer<TableFormSheet> self(this);
    const QPointer<QWidget> host = host_;
    std::exception_ptr failure;
    // Named first: the write runs past this statement's temporaries.
    TableMutations mutations(d_.tables, d_.app.cloud().cacheInvalidation());
    try {
        if (id)
            co_await mutations.updateTable(*id, payload);
        else
            co_await mutations.createTable(payload);
    } catch (...) {
        // Kept for later, so that success and failure both pass the check for a closed sheet and
        // both end the busy state before anything is shown.
        failure = std::current_exception();
    }
    if (!self) co_return;
    saveBar_->setBusy(false);
    // The snapshot is not renewed by a save, so after a failure the form still counts as changed
    // and the button opens for another try.
    refresh();
    // The host is preferred because the sheet may be about to close, and the toast should not
    // depend on it.
    QWidget *toastContext = host ? host.data() : static_cast<QWidget *>(this);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AppError &e) {
            showBanner(e.message());
            if (e.code() == AppErrorCode::validation) {
                // Pairs each row with the key under which the cloud reports its field, so an error
                // for "capacity" appears below the capacity input.
                const std::pair<FormFieldRow *, QString> fields[] = {
                    {groupRow_, QStringLiteral("table_group_id")},
                    {numberRow_, QStringLiteral("table_number")},
                    {nameRow_, QStringLiteral("name")},
                    {capacityRow_, QStringLiteral("capacity")},
                    {durationRow_, QStringLiteral("seating_duration_minutes")}};
                for (const auto &[row, key] : fields)
                    row->setError(e.errors()[key]);
                // The venue's and the branch's own under their selects.
                if (branch_)
                    branch_->set(branch_->venueId(), branch_->branchId(), e.errors()[QStringLiteral("venue_id")],
                                 e.errors()[QStringLiteral("branch_id")], true);
            }
            QiroToast::showError(QStringLiteral("خطا"), toastContext, e.message());
            // Only a refusal of the fields keeps the form open.
            if (e.code() != AppErrorCode::validation) closeWith(std::nullopt);
        } catch (...) {
            const QString text = QStringLiteral("خطا در ثبت میز: ") + userMessage(failure);
            showBanner(text);
            QiroToast::showError(QStringLiteral("خطا"), toastContext, text);
        }
        co_return;
    }
    // The sheet closes with its result and no word of its own: the page shows the table.
    setHasUnsavedChanges(false);
    closeWith(QVariant(static_cast<int>(TableFormResult::saved)));
}

// Shows the sheet and waits for its end; none means it was closed without saving or asking to
// delete.
QCoro::Task<std::optional<TableFormResult>> TableFormSheet::open(QWidget *context, TableFormDeps deps,
                                                                 TableFormRequest request) {
    const QPointer<QWidget> host(context);
    // The builder holds copies of the dependencies and the request, and a guarded host: if the
    // host is gone when the sheet is built, the form gets null and does without it.
    const std::function<QWidget *()> builder = [deps, request, host]() -> QWidget * {
        return new TableFormSheet(deps, request, host.data());
    };
    const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, builder);
    // The result travels as the enum's integer inside a QVariant, so a missing or invalid one is
    // sorted out before the cast back.
    if (!result || !result->isValid()) co_return std::nullopt;
    co_return static_cast<TableFormResult>(result->toInt());
}

} // namespace qiro::app::tables
