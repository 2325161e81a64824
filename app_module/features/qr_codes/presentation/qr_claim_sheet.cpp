/*
 * Collects a printed code, a kind of target and the target itself, then claims the code for it.
 * Choices flow one way: a setter stores the new value, drops choices that depended on the old one,
 * and queues rebuildScope(), which redraws the section and table fields and starts loadLists()
 * when the branch differs from the one last listed. Branches load once, separately, and feed a
 * venue and branch picker that stays in place across redraws. submit() checks what the chosen kind
 * requires, sends the claim and emits done() on success; cancelling emits done() too, with false.
 * Coroutines check that the sheet still exists before using it after a wait.
 */
#include "features/qr_codes/presentation/qr_claim_sheet.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "features/auth/data/lookups_repository.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/tables_repository.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_picker.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qiro::app::qr {

namespace {

QLabel *claimLabel(const QString &text, QWidget *parent, int px = 13, bool bold = false) {
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

// Folds an empty string into no value. The ids kept by the setters pass through here, so the later
// checks need only ask whether an id is present.
std::optional<QString> nonEmpty(const std::optional<QString> &v) {
    if (!v || v->isEmpty()) return std::nullopt;
    return v;
}

} // namespace

// Accepts a bare code or a link that contains one. For "host/qr/QRO-8KM72P?src=a" the last "/qr/"
// is at 4, the text from 8 on is "QRO-8KM72P?src=a", and cutting at the question mark leaves
// "QRO-8KM72P". Text with neither part comes back trimmed and otherwise unchanged.
QString QrClaimSheet::codeFromScan(const QString &text) {
    QString code = text.trimmed();
    const qsizetype at = code.lastIndexOf(QStringLiteral("/qr/"));
    if (at >= 0) code = code.mid(at + 4);
    const qsizetype query = code.indexOf(u'?');
    if (query >= 0) code = code.left(query);
    return code;
}

// Builds the fixed parts once: error line, code row, kind chips, name and footer. What depends on
// the kind and the branch goes into two empty containers that are filled later.
QrClaimSheet::QrClaimSheet(QrClaimDeps deps, QWidget *parent) : compact::LayerSheet(parent), d_(deps) {
    setObjectName(QStringLiteral("qr_claim_sheet"));
    // On a layer, its end takes the layer down.
    connect(this, &QrClaimSheet::done, this, [this](bool claimed) { finish(claimed); });
    const auto &state = d_.app.vendorContext().state();
    // The branch chosen in the shell, else the one the session is bound to.
    branchId_ = nonEmpty(state.selectedBranchId);
    // The session's branch is a fallback only. With a branch already in hand, the lists can start
    // loading before the branch lookup has answered.
    if (!branchId_) branchId_ = nonEmpty(state.sessionBranchId);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::ml));
    v->setSpacing(AppSpacing::m);
    addHeader(v, QStringLiteral("qr_claim"), QStringLiteral("اتصال کد QR فیزیکی به میز یا منو"),
              QStringLiteral("کد QR یا برچسب از پیش چاپ شده را اسکن کرده و به بخش یا میز مورد نظرتان اختصاص دهید."));
    error_ = claimLabel(QString(), this, 12);
    error_->setObjectName(QStringLiteral("qr_claim_error"));
    styleSheetFromTheme(error_, [](const ThemeData &t) {
        return QStringLiteral("QLabel{color:%1;background:%2;border-radius:10px;padding:8px 10px;}")
            .arg(t.status.onDangerSoft.name(), t.status.dangerSoft.name());
    });
    error_->hide();
    v->addWidget(error_);

    // The code as printed, typed or scanned.
    v->addWidget(claimLabel(QStringLiteral("کد روی برچسب (مثلاً QRO-8KM72P)"), this, 12));
    auto *codeRow = new QHBoxLayout;
    code_ = new QLineEdit(this);
    code_->setObjectName(QStringLiteral("qr_claim_code"));
    code_->setPlaceholderText(QStringLiteral("QRO-XXXXXX"));
    // The code is Latin text in a right-to-left sheet; forcing the direction keeps its prefix and
    // hyphen in reading order.
    code_->setLayoutDirection(Qt::LeftToRight);
    code_->setMinimumHeight(38);
    auto *scanButton = new AppButton(QString(), AppButtonType::secondary, AppIcon::camera, this);
    scanButton->setObjectName(QStringLiteral("qr_claim_scan"));
    scanButton->setToolTip(QStringLiteral("اسکن با دوربین"));
    scanButton->setAccessibleName(QStringLiteral("اسکن با دوربین"));
    scanButton->setHeight(38);
    scanButton->setFixedWidth(46);
    scanButton->setOnPressed([this] { common::spawn(scan(), QStringLiteral("qr claim scan")); });
    codeRow->addWidget(code_, 1);
    codeRow->addWidget(scanButton);
    v->addLayout(codeRow);

    v->addWidget(claimLabel(QStringLiteral("نوع اتصال و سطح دسترسی"), this, 13, true));
    auto *types = new ChipRow(QStringLiteral("qr_claim_types"), 0, this);
    const std::pair<QString, QString> kinds[] = {{QStringLiteral("table"), QStringLiteral("میز اختصاصی")},
                                                 {QStringLiteral("table_group"), QStringLiteral("بخش / سالن")},
                                                 {QStringLiteral("branch"), QStringLiteral("کل شعبه")},
                                                 {QStringLiteral("venue"), QStringLiteral("کل مجموعه")}};
    // Icons are matched to the kinds by position, so the two arrays must keep the same order and
    // length.
    const AppIcon icons[] = {AppIcon::category, AppIcon::grid, AppIcon::menuBook, AppIcon::storefront};
    int i = 0;
    for (const auto &[value, label] : kinds) {
        auto *chip = new AppSelectableChip(label, value == type_);
        chip->setObjectName(QStringLiteral("qr_claim_type_") + value);
        chip->setIcon(icons[i++]);
        // The handler runs long after the loop and its array are gone, so it captures its own copy
        // of the kind.
        const QString kind = value;
        chip->setOnSelected([this, kind](bool) { setType(kind); });
        types->addChip(chip);
        // The chips are kept with their values because setType() updates their selection in place;
        // unlike the fields below them, they are not rebuilt.
        chips_.emplace_back(value, chip);
    }
    v->addWidget(types);

    // The picker gets a host widget of its own, outside scopeLayout_. It can then be hidden as a
    // whole for the "venue" kind, and clearing the scope fields does not take it down.
    venueBranchHost_ = new QWidget(this);
    venueBranchLayout_ = new QVBoxLayout(venueBranchHost_);
    venueBranchLayout_->setContentsMargins(0, 0, 0, 0);
    v->addWidget(venueBranchHost_);
    scopeLayout_ = new QVBoxLayout;
    scopeLayout_->setContentsMargins(0, 0, 0, 0);
    scopeLayout_->setSpacing(AppSpacing::sm);
    v->addLayout(scopeLayout_);

    v->addWidget(claimLabel(QStringLiteral("نام یا عنوان نمایشی کارت (اختیاری)"), this, 12));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("qr_claim_name"));
    name_->setPlaceholderText(QStringLiteral("مثلاً: میز ۱۲ - فضای باز"));
    name_->setMinimumHeight(38);
    v->addWidget(name_);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(AppSpacing::sm);
    cancel_ = new AppButton(QStringLiteral("انصراف"), AppButtonType::outline, AppIcon::none, this);
    cancel_->setObjectName(QStringLiteral("qr_claim_cancel"));
    cancel_->setOnPressed([this] { emit done(false, QrCode()); });
    submit_ = new AppButton(QStringLiteral("ثبت و اتصال کد QR"), AppButtonType::primary, AppIcon::check, this);
    submit_->setObjectName(QStringLiteral("qr_claim_submit"));
    submit_->setOnPressed([this] { common::spawn(submit(), QStringLiteral("qr claim")); });
    footer->addWidget(cancel_, 1);
    footer->addWidget(submit_, 1);
    v->addSpacing(6);
    v->addLayout(footer);
    v->addStretch(1);
    // Runs before the branches are known: if a branch is set and the kind needs sections, this
    // call already queues the list load. The picker is added when loadBranches() finishes.
    rebuildScope();
    common::spawn(loadBranches(), QStringLiteral("qr claim branches"));
}

// Qt reports a child as visible only while its ancestors are shown, so this returns an empty
// string for a sheet that is not on screen, even when an error text is set.
QString QrClaimSheet::errorText() const { return error_->isVisible() ? error_->text() : QString(); }

// An empty text hides the line, so clearing an error and showing one go through the same call.
void QrClaimSheet::setError(const QString &text) {
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
}

void QrClaimSheet::setType(const QString &type) {
    // Only the type changes: the chosen venue, branch, section and table stay.
    type_ = type;
    // Selection is set on all the chips, so the one chosen before is switched off along with the
    // new one switching on.
    for (const auto &[value, chip] : chips_)
        chip->setSelected(value == type_);
    QMetaObject::invokeMethod(
        this, [this] { rebuildScope(); }, Qt::QueuedConnection);
}

void QrClaimSheet::setBranch(const std::optional<QString> &branchId) {
    // Setting the same branch again must not go further, or the section and table already picked
    // would be lost. Absent and empty count as the same branch.
    if (nonEmpty(branchId) == nonEmpty(branchId_)) return;
    branchId_ = nonEmpty(branchId);
    // A section and a table belong to one branch, so both ids are dropped with it; otherwise a
    // claim could pair the new branch with a table of the old one.
    tableGroupId_.reset();
    tableId_.reset();
    QMetaObject::invokeMethod(
        this, [this] { rebuildScope(); }, Qt::QueuedConnection);
}

void QrClaimSheet::setTableGroup(const std::optional<QString> &id) {
    tableGroupId_ = nonEmpty(id);
    tableId_.reset();
    // The call comes from the section field itself, and rebuildScope() clears that field. Queuing
    // lets the field's handler return first, and Qt drops the queued call if the sheet is
    // destroyed in the meantime.
    QMetaObject::invokeMethod(
        this, [this] { rebuildScope(); }, Qt::QueuedConnection);
}

// Fills the display name from the table's label, so picking the table labelled 12 writes the word
// for table followed by 12. It does so only into an empty name, which keeps a typed one. No redraw
// follows, as no other field depends on the table.
void QrClaimSheet::setTable(const std::optional<QString> &id) {
    tableId_ = nonEmpty(id);
    if (!tableId_ || !name_->text().isEmpty() || !tables_) return;
    for (const auto &[tid, label, branchName] : *tables_)
        if (tid == *tableId_) name_->setText(QStringLiteral("میز ") + label);
}

// Builds the picker once, as soon as the branches are there; the first test makes further calls
// harmless to a picker in use.
void QrClaimSheet::placeVenueBranch() {
    if (venueBranch_ || !branches_) return;
    std::vector<VenueBranchChoice> choices;
    for (const BranchLookupItem &b : *branches_)
        choices.push_back({b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())});
    venueBranch_ = new VenueBranchPicker(std::move(choices), QStringLiteral("qr_venue_branch"), venueBranchHost_);
    // Starting from a branch alone, the venue is looked up from it, so the picker can show both
    // levels for the preselected branch. A venue already set is left as it is.
    if (branchId_ && !venueId_) venueId_ = venueBranch_->venueOf(*branchId_);
    venueBranch_->onVenueChanged = [this](const std::optional<QString> &id) { venueId_ = nonEmpty(id); };
    venueBranch_->onBranchChanged = [this](const std::optional<QString> &id) { setBranch(id); };
    venueBranchLayout_->addWidget(venueBranch_);
}

// Draws the fields for the current kind: "venue" hides the picker, "branch" shows it alone,
// "table_group" adds the section field and "table" adds the table field below that. Section and
// table fields also need a branch.
void QrClaimSheet::rebuildScope() {
    clearLayout(scopeLayout_);
    const bool enabled = !submitting_;
    venueBranchHost_->setVisible(type_ != QLatin1String("venue"));
    if (venueBranch_) venueBranch_->set(venueId_, branchId_, std::nullopt, std::nullopt, enabled);
    const bool wantsSection = type_ == QLatin1String("table") || type_ == QLatin1String("table_group");
    const bool wantsTable = type_ == QLatin1String("table");
    if (!branchId_ || !wantsSection) return;
    // listsBranch_ records which branch the lists belong to. It is set before the load is queued,
    // so another redraw during the wait does not start a second load, and going from "table" to
    // "branch" and back finds the lists still there.
    if (listsBranch_ != *branchId_) {
        listsBranch_ = *branchId_;
        // Old lists and errors go at once, so tables of the previous branch cannot be picked while
        // the new ones are on their way.
        sections_.reset();
        tables_.reset();
        sectionsError_.clear();
        tablesError_.clear();
        QMetaObject::invokeMethod(
            this, [this] { common::spawn(loadLists(), QStringLiteral("qr claim lists")); }, Qt::QueuedConnection);
    }
    const auto progress = [this] {
        auto *bar = new QProgressBar(this);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        scopeLayout_->addWidget(bar);
    };
    // Three states are told apart: an error text, no value yet (still loading) and a value. An
    // empty list is a value, so it gives a field without entries rather than an endless progress
    // bar.
    if (!sectionsError_.isEmpty()) {
        scopeLayout_->addWidget(
            claimLabel(QStringLiteral("خطا در دریافت بخش‌های میز: ") + sectionsError_, this, 12));
    } else if (!sections_) {
        progress();
    } else {
        auto *section = new AppSelectInputField(this);
        section->setObjectName(QStringLiteral("qr_claim_section"));
        section->setLabel(QStringLiteral("بخش میزها (Table Group) *"));
        section->setPlaceholder(QStringLiteral("انتخاب بخش میزها"));
        section->setSearchHint(QStringLiteral("جستجوی بخش..."));
        section->setShowSearch(true);
        QList<SearchSelectItem> items;
        // A count of 0 is shown as zero tables; only a missing count is worded as unknown.
        for (const auto &[id, name, count] : *sections_)
            items.append({id,
                          QStringLiteral("بخش ") + name,
                          count ? common::toPersianDigits(QStringLiteral("%1 میز در این بخش").arg(*count))
                                : QStringLiteral("تعداد میزها نامشخص"),
                          AppIcon::grid,
                          {}});
        section->setItems(items);
        section->setValue(tableGroupId_);
        section->setEnabled(enabled);
        section->setOnChanged([this](const std::optional<QString> &id) { setTableGroup(id); });
        scopeLayout_->addWidget(section);
    }
    if (!wantsTable) return;
    if (!tablesError_.isEmpty()) {
        scopeLayout_->addWidget(claimLabel(QStringLiteral("خطا در دریافت میزها: ") + tablesError_, this, 12));
        return;
    }
    if (!tables_) {
        progress();
        return;
    }
    auto *table = new AppSelectInputField(this);
    table->setObjectName(QStringLiteral("qr_claim_table"));
    table->setLabel(QStringLiteral("میز *"));
    table->setPlaceholder(QStringLiteral("انتخاب میز"));
    table->setSearchHint(QStringLiteral("جستجوی میز..."));
    table->setShowSearch(true);
    QList<SearchSelectItem> items;
    for (const auto &[id, label, branchName] : *tables_)
        items.append({id,
                      QStringLiteral("میز ") + label,
                      branchName.isEmpty() ? QString() : QStringLiteral("شعبه: ") + branchName,
                      AppIcon::category,
                      {}});
    table->setItems(items);
    table->setValue(tableId_);
    table->setEnabled(enabled);
    table->setOnChanged([this](const std::optional<QString> &id) { setTable(id); });
    scopeLayout_->addWidget(table);
}

// A failed lookup leaves items empty, and the picker is then placed without choices. branches_
// gets a value either way, which is what placeVenueBranch() waits for. The redraw afterwards
// passes the current venue and branch to the new picker.
QCoro::Task<void> QrClaimSheet::loadBranches() {
    QPointer<QrClaimSheet> self(this);
    LookupsRepository *lookups = &d_.app.lookupsRepository();
    std::vector<BranchLookupItem> items;
    try {
        items = co_await lookups->fetchBranches();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
    }
    if (!self) co_return;
    branches_ = std::move(items);
    placeVenueBranch();
    rebuildScope();
}

// Fetches sections, then tables, and stores both together at the end, so the two progress bars
// give way in one redraw. A failure in one list does not keep the other from being shown.
QCoro::Task<void> QrClaimSheet::loadLists() {
    QPointer<QrClaimSheet> self(this);
    // Guards against late answers. If branch A loads with token 1 and the user moves to B, that
    // load takes token 2; when A's answer arrives, 1 no longer equals listsToken_ and the
    // coroutine ends without storing anything.
    const quint64 token = ++listsToken_;
    const std::optional<QString> branch = listsBranch_;
    tables::TableGroupsRepository *groups = &d_.groups;
    tables::TablesRepository *tablesRepo = &d_.tables;
    std::vector<std::tuple<QString, QString, std::optional<int>>> sections;
    QString sectionsError;
    try {
        const QString noSearch;
        const std::vector<tables::TableGroupModel> list = co_await groups->list(branch, noSearch);
        for (const tables::TableGroupModel &g : list)
            sections.emplace_back(g.id, g.name, g.tablesCount);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        sectionsError = userMessage(std::current_exception());
    }
    if (!self || token != self->listsToken_) co_return;
    // Every table of the branch, page by page.
    std::vector<std::tuple<QString, QString, QString>> tableItems;
    QString tablesError;
    try {
        const std::optional<int> perPage = 100;
        const QString noSearch;
        // With 100 tables a page, a branch of 230 and a last page of 3 takes three requests. The
        // limit of 50 pages caps the list at 5000 tables and ends the loop even if the reported
        // last page keeps growing.
        for (int page = 1; page <= 50; ++page) {
            const tables::TablesPageResult result = co_await tablesRepo->list(branch, page, perPage, noSearch);
            if (!self || token != self->listsToken_) co_return;
            for (const tables::TableModel &t : result.tables) {
                // The table's name wins when it has one; an absent or empty name falls back to its
                // number, so the field does not show a blank entry for it.
                const QString label = t.name && !t.name->isEmpty() ? *t.name : t.tableNumber;
                tableItems.emplace_back(t.id, label, t.branchName.value_or(QString()));
            }
            // Without a reported last page, value_or(page) makes the comparison true and the loop
            // ends after this page. An empty page ends it as well.
            if (page >= result.meta.lastPage.value_or(page) || result.tables.empty()) break;
        }
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        tablesError = userMessage(std::current_exception());
    }
    if (!self || token != self->listsToken_) co_return;
    sectionsError_ = sectionsError;
    tablesError_ = tablesError;
    // A list is stored only when its own fetch succeeded. If page 3 of the tables fails, pages 1
    // and 2 are discarded too, and the error is shown in place of a partial list.
    if (sectionsError.isEmpty()) sections_ = std::move(sections);
    if (tablesError.isEmpty()) tables_ = std::move(tableItems);
    rebuildScope();
}

// Puts the scanned code into the same field as a typed one and clears the old error. Nothing is
// sent yet, so the user can still check the code and choose a target.
void QrClaimSheet::takeScan(const QString &text) {
    code_->setText(codeFromScan(text));
    setError(QString());
}

QCoro::Task<void> QrClaimSheet::scan() {
    QPointer<QrClaimSheet> self(this);
    const QString title = QStringLiteral("اسکن برچسب QR");
    const std::optional<QString> scanned = co_await AppQrScannerDialog::show(this, title);
    // No value means that the scanner ended without a result; the code typed so far and the error
    // line are then left alone.
    if (!self || !scanned) co_return;
    takeScan(*scanned);
}

// Checks run before anything is marked as busy, so a missing input only sets the error line and
// the form stays usable.
QCoro::Task<void> QrClaimSheet::submit() {
    if (submitting_) co_return;
    const QString code = code_->text().trimmed();
    if (code.isEmpty()) {
        setError(QStringLiteral("لطفاً کد QR فیزیکی را وارد یا اسکن کنید."));
        co_return;
    }
    if (type_ == QLatin1String("table") && !tableId_) {
        setError(QStringLiteral("لطفاً میز مورد نظر را انتخاب کنید."));
        co_return;
    }
    if (type_ == QLatin1String("table_group") && !tableGroupId_) {
        setError(QStringLiteral("لطفاً بخش مورد نظر را انتخاب کنید."));
        co_return;
    }
    // Set before the first wait, so a second press while the claim is under way returns at the
    // top.
    submitting_ = true;
    setError(QString());
    submit_->setText(QStringLiteral("در حال اتصال..."));
    submit_->setLoading(true);
    submit_->setEnabled(false);
    // What the sheet holds goes as it stands; the venue is never sent.
    QrCodeClaimPayload payload;
    payload.code = code;
    payload.type = type_;
    payload.name = name_->text().trimmed();
    // Ids that were not chosen go into the payload as empty strings, since its fields are filled
    // with plain text rather than optionals.
    payload.branchId = branchId_.value_or(QString());
    payload.tableGroupId = tableGroupId_.value_or(QString());
    payload.tableId = tableId_.value_or(QString());
    QPointer<QrClaimSheet> self(this);
    QrCodesRepository *codes = &d_.codes;
    std::exception_ptr failure;
    QrCode claimed;
    try {
        claimed = co_await codes->claim(payload);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        // The exception is kept and dealt with after the handler, so that one check for a vanished
        // sheet covers both success and failure.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure) {
        // After success submitting_ stays set and the button stays disabled, so the same code is
        // not claimed twice while the sheet goes away.
        emit done(true, claimed);
        co_return;
    }
    QString text = userMessage(failure, UserMessageDetail::firstField);
    // Strips the first "Exception: ", 11 characters with its space, from wherever it stands:
    // "Exception: code taken" is shown as "code taken".
    if (const qsizetype at = text.indexOf(QStringLiteral("Exception: ")); at >= 0) text.remove(at, 11);
    setError(text);
    // Only a failed claim gets here. The inputs have not been cleared, so the user can correct one
    // of them and submit again.
    submitting_ = false;
    submit_->setText(QStringLiteral("ثبت و اتصال کد QR"));
    submit_->setLoading(false);
    submit_->setEnabled(true);
}

} // namespace qiro::app::qr
