/*
 * Shows a vendor's tables in sections that open and close, and starts the forms and deletes for
 * tables and groups. Two keyed lists, groups and tables, are held for the current branch and
 * search; their values are joined into TablesSection rows, which pages_ carries and list_ draws
 * through sectionFor(). A search or branch change swaps the lists through holdLists(), and a
 * change in a held list rebuilds the rows. Which sections are open lives in expanded_, with
 * closing_ and justToggled_ steering the animations around a card's rebuild. Work that waits holds
 * the page weakly, because it may be destroyed meanwhile.
 */
#include "features/tables/presentation/tables_page.h"

#include "features/tables/presentation/table_form_sheet.h"
#include "features/tables/presentation/table_group_form_sheet.h"
#include "features/tables/presentation/table_section_parts.h"
#include "features/tables/presentation/tables_skeleton.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_online_notifier.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/state/paged_list.h"
#include "core/state/realtime_clock.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/ui_presentation/toast_service.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/table_mutations.h"
#include "features/tables/data/tables_lists.h"
#include "features/tables/data/tables_repository.h"
#include "shared/components/app_motion.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/nav_icons.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSequentialAnimationGroup>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <map>

namespace qiro::app::tables {

namespace {

// Serves as the section id for tables without a group. It shares one key space with the group ids
// in expanded_ and in the cards' object names, so it must not equal a real group id.
const QString kUngrouped = QStringLiteral("__ungrouped__");
// A section's opening: the panel, then its cells.
constexpr int kSectionExpandMs = 240;
// The cells leave faster than they come. With the 240 ms panel, opening is set to 240 + 320 = 560
// ms and closing to 220 + 240 = 460 ms, before appMotionDuration() adjusts the parts.
constexpr int kSectionItemsMs = 320;
constexpr int kSectionItemsReverseMs = 220;

AppButton *tablesButton(const QString &text, const QString &name, QWidget *parent,
                        AppButtonType type = AppButtonType::outline) {
    auto *b = new AppButton(text, type, AppIcon::none, parent);
    b->setObjectName(name);
    b->setHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// ---- page ----

namespace {

// The page's sections for the two lists: a table goes to the section of its
// group; one whose group the list does not hold (a search left it out, or the
// group's delete waits) shows in none; tables of no group close the list.
PageAnswer<TablesSection> sectionsAnswer(const QList<TableGroupModel> &groups, const QList<TableModel> &tables,
                                         int total) {
    // Take groups A and B, and tables t1 in A, t2 in no group and t3 in an unlisted group X. The
    // result is A with t1, B with no tables, and a last section with t2; t3 is left out, though
    // the total passed in may still count it.
    QList<TablesSection> sections;
    std::vector<TableModel> ungrouped;
    for (const TableGroupModel &g : groups) {
        TablesSection section;
        section.id = g.id;
        section.group = g;
        sections << section;
    }
    for (const TableModel &t : tables) {
        if (!t.tableGroupId || t.tableGroupId->isEmpty()) {
            ungrouped.push_back(t);
            continue;
        }
        // The scan goes on after a match, so it relies on group ids being unique in the list; a
        // repeated id would show the table twice.
        for (TablesSection &section : sections)
            if (section.id == *t.tableGroupId) section.tables.push_back(t);
    }
    // This section leaves `group` unset, and that is how the later code tells it from a real
    // group: no options button, no add button and a fixed title.
    if (!ungrouped.empty()) {
        TablesSection section;
        section.id = kUngrouped;
        section.tables = std::move(ungrouped);
        sections << section;
    }
    // The joined sections form a single page, so the current and the last page are both 1. The
    // total counts tables, not sections.
    const Json meta = Json::object({{"current_page", 1}, {"last_page", 1}, {"total", total}});
    return PageAnswer<TablesSection>{sections, meta, false};
}

// The tables the count names: those listed, or the cloud's total when a page
// it named did not come.
int shownTotal(const TablesListNotifier &list) {
    const PaginatedState<TableModel> *state = list.valueOrNull();
    if (!state) return 0;
    // With 40 tables listed and a total of 95, a partial list gives 95 and a complete one gives
    // 40. Taking the larger number keeps the count from falling below what is on screen.
    const int listed = static_cast<int>(state->items.size());
    return list.partial() ? std::max(listed, state->total) : listed;
}

// A list without a value counts as empty here, so callers that must not show a half-loaded page
// check both lists first, as keyedListChanged() does.
PageAnswer<TablesSection> sectionsOf(const TableGroupsListNotifier &groups, const TablesListNotifier &tables) {
    const PaginatedState<TableGroupModel> *g = groups.valueOrNull();
    const PaginatedState<TableModel> *t = tables.valueOrNull();
    return sectionsAnswer(g ? g->items : QList<TableGroupModel>(), t ? t->items : QList<TableModel>(),
                          shownTotal(tables));
}

} // namespace

// Builds the header, the status line and the optional launch card, then pages_, and list_ last,
// since list_ takes the finished parameters and a reference to pages_. The signals that drive
// reloads are connected after that.
TablesPage::TablesPage(TablesPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("tables_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::md));
    outer->setSpacing(AppSpacing::m);
    // Without the view right the page ends here with pages_ unset, which reload() checks before
    // doing anything.
    if (!d_.app.vendorContext().state().canView(QStringLiteral("tables"))) {
        auto *denied = new UnauthorizedPageView(QStringLiteral("میزها و سالن"), [this] {
            // The router is asked for at the press and may be null, in which case the button does
            // nothing.
            if (Router *router = d_.app.router()) router->go(QStringLiteral("/dashboard"));
        });
        denied->setObjectName(QStringLiteral("tables_unauthorized"));
        outer->addWidget(denied);
        return;
    }
    outer->setContentsMargins(0, 0, 0, 0);
    auto *header = new QWidget;
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, 0);
    hv->setSpacing(AppSpacing::m);
    auto *title = new QLabel(QStringLiteral("مدیریت میزها و بخش‌ها"), header);
    title->setObjectName(QStringLiteral("tables_title"));
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    auto *titleRow = new QHBoxLayout;
    // Narrow: the locations section's pages, this one marked.
    titleRow->addWidget(locationSidebarButton(
        QStringLiteral("/tables"), [this] { return d_.app.router(); }, this));
    titleRow->addWidget(title, 1);
    hv->addLayout(titleRow);
    AppPageHeaderSearchBar::Params sp;
    sp.hintText = QStringLiteral("جستجو در نام گروه یا شماره میز...");
    sp.height = 44;
    sp.insets = QMargins(0, 0, 0, 0);
    auto *searchBar = new AppPageHeaderSearchBar(std::move(sp), header);
    searchBar->setObjectName(QStringLiteral("tables_search_bar"));
    search_ = searchBar->field();
    search_->setObjectName(QStringLiteral("tables_search"));
    hv->addWidget(searchBar);
    // The branch and venue choice, where there is one to make.
    if (d_.branchRow)
        if (QWidget *row = d_.branchRow(header)) hv->addWidget(row);
    countRow_ = new QWidget;
    auto *countRow = new QHBoxLayout(countRow_);
    countRow->setContentsMargins(0, 0, 0, 0);
    count_ = new QLabel(countRow_);
    count_->setObjectName(QStringLiteral("tables_count"));
    countRow->addWidget(count_, 1);
    toggleAll_ =
        tablesButton(QStringLiteral("بستن همه"), QStringLiteral("tables_toggle_all"), countRow_, AppButtonType::text);
    toggleAll_->setHeight(30);
    countRow->addWidget(toggleAll_);
    connect(toggleAll_, &QAbstractButton::clicked, this, [this] { toggleAll(); });
    // Hidden until listChanged() finds that the tables list is partial.
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("tables_status"));
    status_->setWordWrap(true);
    status_->setContentsMargins(AppSpacing::insets(AppSpacing::lg, 0));
    status_->hide();
    // Waiter mode's compact card leads the list while nothing is searched
    // (the card itself shows nothing to those who may not use waiter mode).
    if (d_.launchCard)
        if (QWidget *card = d_.launchCard(nullptr)) {
            launchCard_ = new QWidget;
            launchCard_->setObjectName(QStringLiteral("tables_launch_card"));
            auto *row = new QHBoxLayout(launchCard_);
            row->setContentsMargins(AppSpacing::insets(AppSpacing::lg, 0));
            row->addWidget(card, 1, Qt::AlignLeading);
        }

    // The sections of the keyed lists of the branch shown and the search:
    // the groups, then every page of tables.
    const QPointer<TablesPage> self(this);
    const PagedList<TablesSection, QString>::Fetch fetch = [self](QString search,
                                                                  int) -> QCoro::Task<PageAnswer<TablesSection>> {
        // The page number goes unused, because the answer is a single page. The weak pointer is
        // checked first, as a fetch may start after the page has gone.
        if (!self) co_return PageAnswer<TablesSection>{};
        self->holdLists(search);
        // Local shared pointers keep this pair alive and matched through the waits. Another search
        // may swap the members meanwhile, or the page may be destroyed, and neither disturbs this
        // answer.
        const std::shared_ptr<TablesListNotifier> tables = self->tablesList_;
        const std::shared_ptr<TableGroupsListNotifier> groups = self->groupsList_;
        // A list that failed before it ever had a value fails the page.
        co_await groups->future();
        co_await tables->future();
        // Built from the local pair, with no use of the page after the waits.
        co_return sectionsOf(*groups, *tables);
    };
    pages_ = std::make_unique<PagedList<TablesSection, QString>>(fetch, PageWithoutMeta::NoMore, QString());
    connect(pages_.get(), &AsyncStateBase::changed, this, [this] { listChanged(); });

    PagedListPage::Params lp;
    lp.name = QStringLiteral("tables");
    lp.header = header;
    if (launchCard_) lp.above << launchCard_;
    lp.above << status_;
    lp.rowsHeader = countRow_;
    lp.errorTitle = QStringLiteral("خطا در دریافت اطلاعات میزها و گروه‌ها:");
    lp.emptyTitle = QStringLiteral("گروه میزی یافت نشد");
    lp.emptyDescription =
        QStringLiteral("برای دسته‌بندی و تعریف میزها، ابتدا اولین گروه میز "
                       "خود (مانند سالن اصلی، تراس، VIP) را ایجاد کنید.");
    lp.emptyIcon = AppIcon::grid;
    lp.emptyActionLabel = QStringLiteral("افزودن گروه میز");
    // Callbacks given to the list hold the page weakly and do nothing once it has gone.
    lp.onEmptyAction = [self] {
        if (self) self->openGroupForm(std::nullopt);
    };
    lp.loadingView = buildTablesSkeleton();
    auto *offline = new AppOfflineIndicator(
        [self] {
            if (self) common::spawn(self->reload(), QStringLiteral("tables"));
        },
        QStringLiteral("عدم اتصال به اینترنت"),
        QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."));
    offline->setObjectName(QStringLiteral("tables_offline"));
    lp.offlineView = offline;
    // The services are captured by pointer instead of the page, so asking for the offline state
    // does not depend on the page's lifetime.
    AppServices *app = &d_.app;
    lp.offline = [app] { return app->cloud().isOffline().value(); };
    lp.refresh = [self]() -> QCoro::Task<void> {
        if (self) co_await self->reload();
    };
    lp.spacing = 12;
    lp.margins = QMargins(16, 8, 16, 16);
    lp.reserveBottomNavigation = true;
    PagedListPage::Rows<TablesSection> rows;
    rows.create = [this](const TablesSection &section) { return sectionFor(section); };
    // Two rows are equal when their open state, their group and their tables in order all match.
    // The open state has to be part of it: a toggle changes nothing else, and the card is rebuilt
    // because the rows differ.
    rows.same = [](const TablesSection &a, const TablesSection &b) {
        if (a.expanded != b.expanded || a.tables.size() != b.tables.size()) return false;
        if (a.group.has_value() != b.group.has_value() || (a.group && a.group->toJson() != b.group->toJson()))
            return false;
        // The sizes were compared above, so the index is valid in both lists.
        for (size_t i = 0; i < a.tables.size(); ++i)
            if (a.tables[i].toJson() != b.tables[i].toJson()) return false;
        return true;
    };
    // More than a filter: shownSections() also updates expanded_ and the toggle-all button, so it
    // runs against the page's current state whenever the rows are listed.
    rows.listed = [this](const QList<TablesSection> &loaded) { return shownSections(loaded); };
    list_ = new PagedListPage(std::move(lp), *pages_, std::move(rows), this);
    outer->addWidget(list_, 1);
    // Going online or offline changes no row, so the list is told to look at the offline state
    // again.
    connect(&d_.app.cloud().isOffline(), &StateBase::changed, list_, [this] { list_->sync(); });

    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (launchCard_) launchCard_->setVisible(text.isEmpty());
        // The count line sits a little lower while a search runs.
        countRow_->setContentsMargins(0, text.isEmpty() ? 0 : AppSpacing::md, 0, 0);
        // The query goes to pages_, whose fetch calls holdLists() with it; the keyed lists follow
        // from there.
        common::spawn(pages_->setQuery(text), QStringLiteral("tables search"));
    });
    // Another branch chosen in the header: its sections and tables.
    connect(&d_.app.vendorContext(), &StateBase::changed, this, [this] {
        // The context also changes for reasons other than the branch, and those must not cause a
        // reload.
        const QString now = branchId();
        if (now == shownBranch_) return;
        // Recorded before the reload starts, so a further signal for the same branch finds no
        // difference and starts no second one.
        shownBranch_ = now;
        common::spawn(reload(), QStringLiteral("tables branch"));
    });
    // Sets the starting point for the branch comparison, then fills the count line and the speed
    // dial once without waiting for a signal.
    shownBranch_ = branchId();
    listChanged();
}

TablesPage::~TablesPage() = default;

// Counts of 0 and 1 lead straight to waiter mode, while 2 or more go through the branch choice
// first.
QString TablesPage::waiterPathFor(int branchCount) {
    return branchCount < 2 ? QStringLiteral("/waiter") : QStringLiteral("/waiter/select-branch");
}

// Empty means that no single branch is selected; tablesKey() then sends no branch filter, and the
// cards name their branch.
QString TablesPage::branchId() const {
    const auto &state = d_.app.vendorContext().state();
    return state.selectedBranchId.value_or(QString());
}

// Refreshes the page in place. Abandoned waits pass through to the caller, while another failure
// becomes a toast if there are rows to keep on screen.
QCoro::Task<void> TablesPage::reload() {
    if (!pages_) co_return; // no view right: nothing to load
    QPointer<TablesPage> self(this);
    // The branches' lookup too: the forms' pickers and the section chips read it.
    d_.app.branchesLookup().invalidate();
    // Lists just made for a new key are loading already.
    if (holdLists(pages_->query())) {
        // Reached when both lists already matched the key, so they have to be marked stale by
        // hand; otherwise the refresh below would join the values they already hold.
        tablesList_->invalidate();
        groupsList_->invalidate();
    }
    try {
        co_await pages_->refresh();
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is not a load failure, so it goes on up without a toast.
        throw;
    } catch (...) {
        // A list shown before stays; a page that never loaded shows the failure.
        if (self && pages_->valueOrNull())
            QiroToast::showError(
                QStringLiteral("خطا"), this,
                QStringLiteral("خطا در دریافت اطلاعات میزها و گروه‌ها: ") +
                    userMessage(std::current_exception()));
    }
}

// The search is trimmed, so " 12 " and "12" share one key, and blanks alone mean no search.
// deleteTable() builds its key here too, so that it names the same list the page shows.
TablesListParams TablesPage::tablesKey(const QString &search) const {
    const QString branch = branchId();
    const QString trimmed = search.trimmed();
    return TablesListParams{branch.isEmpty() ? std::nullopt : std::optional<QString>(branch),
                            trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed), 1, std::nullopt};
}

// Makes the members fit the branch and the search, and returns true when nothing had to change.
// reload() relies on that answer to tell lists that need invalidating from fresh ones.
bool TablesPage::holdLists(const QString &search) {
    const TablesListParams key = tablesKey(search);
    const TableGroupsListParams groupsKey{key.branchId, key.search};
    bool held = true;
    if (!tablesList_ || !(tablesList_->query() == key)) {
        // The old list may live on elsewhere through its shared pointer, so its signal is cut
        // before the member is replaced; otherwise a former search could still trigger rebuilds
        // here. On the first call there is no connection yet, and disconnecting does nothing.
        disconnect(tablesWatch_);
        tablesList_ = d_.lists->tables(key);
        tablesWatch_ = connect(tablesList_.get(), &AsyncStateBase::changed, this, [this] { keyedListChanged(); });
        held = false;
    }
    // The groups key is derived from the tables key, so both lists stay on the same branch and
    // search.
    if (!groupsList_ || !(groupsList_->query() == groupsKey)) {
        disconnect(groupsWatch_);
        groupsList_ = d_.lists->groups(groupsKey);
        groupsWatch_ = connect(groupsList_.get(), &AsyncStateBase::changed, this, [this] { keyedListChanged(); });
        held = false;
    }
    return held;
}

void TablesPage::keyedListChanged() {
    // A load of the page's own builds the sections when both lists are in;
    // a write's reload of both lists builds them once, when both are in.
    if (!pages_->valueOrNull() || pages_->isLoading()) return;
    // After a write both lists reload. The first to finish stops here because the other is still
    // loading, and the second one's signal gets through, which avoids a view with new groups and
    // old tables.
    if (tablesList_->isLoading() || groupsList_->isLoading()) return;
    if (!tablesList_->valueOrNull() || !groupsList_->valueOrNull()) return;
    // Replaces the rows directly, without going through the fetch and its waits.
    pages_->showFirstPage(sectionsOf(*groupsList_, *tablesList_));
}

void TablesPage::listChanged() {
    // Until the first value arrives the stored groups, tables and total keep their former content.
    // Each list is also checked on its own, so one without a value does not wipe what was known.
    if (pages_->valueOrNull() && tablesList_ && groupsList_) {
        if (const PaginatedState<TableGroupModel> *g = groupsList_->valueOrNull())
            groups_.assign(g->items.begin(), g->items.end());
        if (const PaginatedState<TableModel> *t = tablesList_->valueOrNull()) {
            tables_.assign(t->items.begin(), t->items.end());
            total_ = shownTotal(*tablesList_);
        }
        const QString partial =
            tablesList_->partial() ? QStringLiteral("فقط بخشی از میزها دریافت شد؛ دوباره تلاش کنید.") : QString();
        status_->setText(partial);
        status_->setVisible(!partial.isEmpty());
    }
    // A table waiting for its delete is out of the list already; a section
    // waiting for its delete is out of the groups list.
    bool ungrouped = false;
    // Looks at the tables themselves and not at the sections, as the count of groups does not
    // reveal loose tables.
    for (const TableModel &t : tables_)
        if (!t.tableGroupId || t.tableGroupId->isEmpty()) ungrouped = true;
    const int groups = static_cast<int>(groups_.size());
    count_->setText(common::toPersianDigits(QStringLiteral("%1 گروه • %2 میز").arg(groups).arg(total_)));
    // With no groups and no loose tables there is no section to open or close, so the button goes.
    toggleAll_->setVisible(groups > 0 || ungrouped);
    syncDial();
    // Emitted when the rows exist and nothing is loading any more. A value in pages_ implies that
    // the fetch has run holdLists(), which is why both lists can be read here without a null
    // check.
    if (pages_->valueOrNull() && !pages_->isLoading() && !tablesList_->isLoading() && !groupsList_->isLoading())
        emit loaded();
}

// Turns the loaded sections into the rows to draw, and brings expanded_ and the toggle-all button
// in line on the way. The input keeps its own `expanded` flags; the page's set decides.
QList<TablesSection> TablesPage::shownSections(const QList<TablesSection> &loaded) {
    QStringList keys;
    for (const TablesSection &section : loaded)
        keys << section.id;
    const bool hasGroups = std::any_of(loaded.begin(), loaded.end(), [](const TablesSection &x) { return x.group; });
    // Every section opens once, on the first load that has groups; a search keeps all open.
    if ((!firstExpansion_ && hasGroups) || !search_->text().trimmed().isEmpty()) {
        for (const QString &k : keys)
            expanded_.insert(k);
        // Set when groups were present, so a first answer without groups leaves the automatic
        // opening for a later one. After that, sections the user closed stay closed on a reload
        // without a search.
        if (hasGroups) firstExpansion_ = true;
    }
    // The check for an empty list matters: all_of() is true for no elements, and the button would
    // offer to close nothing.
    const bool allOpen = !keys.isEmpty() && std::all_of(keys.begin(), keys.end(),
                                                        [this](const QString &k) { return expanded_.contains(k); });
    toggleAll_->setText(allOpen ? QStringLiteral("بستن همه") : QStringLiteral("گسترش همه"));
    toggleAll_->setLeadingIcon(allOpen ? AppIcon::chevronUp : AppIcon::chevronDown);
    QList<TablesSection> out;
    // Copied on purpose, since the open state is written to the copy and the loaded list is const.
    for (TablesSection section : loaded) {
        if (section.tables.empty() && !section.group) continue;
        section.expanded = expanded_.contains(section.id);
        out << section;
    }
    return out;
}

// Cancels a close that is under way and returns true, or returns false when none is. expanded_
// needs no change, because a closing section stays in it until its animation ends.
bool TablesPage::keepOpen(const QString &key) {
    const auto running = closing_.find(key);
    if (running == closing_.end()) return false;
    // The pointer is copied out because erasing invalidates the iterator. The entry goes before
    // stop(), so the run no longer owns the section when it ends.
    const QPointer<QAbstractAnimation> close = running.value();
    closing_.erase(running);
    if (close) close->stop();
    // The stopped run leaves the cells partly faded and the panel partly shut. Both are put back
    // to their open state on the existing card, without a rebuild.
    if (QWidget *card = list_->findChild<QWidget *>(QStringLiteral("tables_section_") + key)) {
        for (auto *grid : card->findChildren<TableGridView *>(QStringLiteral("tables_grid"))) {
            grid->setEntrance(1);
            grid->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        for (auto *none : card->findChildren<QWidget *>(QStringLiteral("section_empty")))
            none->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    return true;
}

// Three cases: a running close is cancelled, an open section with a visible body starts an
// animated close, and anything else flips at once with a rebuild.
void TablesPage::toggleSection(const QString &key) {
    // A toggle while the section closes keeps it open: the close stops where it stands.
    if (keepOpen(key)) return;
    // On success the key stays in expanded_ for now; the finished handler in collapseSection()
    // removes it and rebuilds the card.
    if (expanded_.contains(key) && collapseSection(key)) return;
    // Marked before sync(), because sectionFor() reads the mark while it builds the card to decide
    // on the arrow's turn and the reveal.
    justToggled_.insert(key);
    if (expanded_.contains(key))
        expanded_.remove(key);
    else
        expanded_.insert(key);
    releaseFocusBeforeRebuild();
    list_->sync();
    justToggled_.clear(); // the cards were built; a later build is no toggle
}

void TablesPage::releaseFocusBeforeRebuild() {
    // The pressed control goes with its rebuilt card: hidden while it has the focus, Qt hands
    // the focus to the next control down the list, and the view scrolls away to it.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

// Decides from the loaded sections whether this press closes or opens. A section that is still
// closing counts as open here, since its key leaves expanded_ at the end of the run.
void TablesPage::toggleAll() {
    QStringList keys;
    if (const PaginatedState<TablesSection> *state = pages_->valueOrNull())
        for (const TablesSection &section : state->items)
            keys << section.id;
    const bool allOpen = !keys.isEmpty() && std::all_of(keys.begin(), keys.end(),
                                                        [this](const QString &k) { return expanded_.contains(k); });
    // Every section closes while all are open; otherwise all open. Each animates its own change.
    if (allOpen) {
        // Of three open sections, two may animate and one may have no visible body. That one
        // leaves expanded_ now and needs the sync below, while the others rebuild when their runs
        // finish. If all of them animate, a sync now would have nothing to change.
        bool atOnce = false;
        for (const QString &k : keys)
            if (!closing_.contains(k) && !collapseSection(k)) {
                expanded_.remove(k);
                atOnce = true;
            }
        if (!atOnce) return;
    } else {
        // Reached when at least one section is shut or none are loaded. Closing ones are kept open
        // in place, and sections already open get no mark, so their arrows do not turn again.
        for (const QString &k : keys) {
            if (keepOpen(k)) continue;
            if (!expanded_.contains(k)) justToggled_.insert(k);
            expanded_.insert(k);
        }
    }
    releaseFocusBeforeRebuild();
    list_->sync();
    justToggled_.clear();
}

void TablesPage::syncDial() {
    // The adds, for those who may manage; a table needs a group to go in.
    if (!d_.app.vendorContext().state().canManage(QStringLiteral("tables"))) {
        delete dial_;
        return;
    }
    const QPointer<TablesPage> self(this);
    QList<SpeedDialOption> options;
    // Without groups the dial offers just the new group.
    if (!groups_.empty()) {
        SpeedDialOption table;
        table.icon = NavGlyph::tableRestaurant;
        table.label = QStringLiteral("میز جدید");
        // The shell keeps the options a moment after the page has gone.
        table.onTap = [self] {
            if (self) self->openTableForm(std::nullopt);
        };
        options.append(table);
    }
    SpeedDialOption group;
    group.icon = NavGlyph::layers;
    group.label = QStringLiteral("گروه جدید");
    group.onTap = [self] {
        if (self) self->openGroupForm(std::nullopt);
    };
    options.append(group);
    // An existing dial gets new options in its present configuration instead of being registered a
    // second time; listChanged() calls this on every change of the list.
    if (dial_) {
        SpeedDialConfig config = dial_->config();
        config.options = options;
        dial_->setConfig(config);
        return;
    }
    dial_ = SpeedDialRegistrar::options(d_.app.speedDialOptions(), options, std::nullopt, this);
    dial_->setObjectName(QStringLiteral("tables_speed_dial"));
}

// Builds one card from scratch for the section's current state. Nothing is updated in place later,
// apart from the animations and the grid's clock, so callbacks capture copies of what they need.
QWidget *TablesPage::sectionFor(const TablesSection &section) {
    const QString &key = section.id;
    const QString title = section.group ? section.group->name : QStringLiteral("میزهای بدون گروه");
    const std::vector<TableModel> &tables = section.tables;
    // Points into `section`, which is a reference to the caller's row, so it is good during this
    // call and must not be captured. The callbacks below take the group or its id by value.
    const TableGroupModel *group = section.group ? &*section.group : nullptr;
    const bool collapsed = !section.expanded;
    // Read here because the arrow code further down takes the key out of justToggled_; asked
    // later, the reveal would not start.
    const bool openedNow = justToggled_.contains(key) && !collapsed;
    auto *card = new TablesCard;
    card->setMaximumWidth(1408);
    // collapseSection() and keepOpen() find the card by this name, so the prefix has to match
    // theirs. The same holds for the body's "section_empty".
    card->setObjectName(QStringLiteral("tables_section_") + key);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::md));
    // The header: a tap anywhere but its buttons opens or closes the section.
    auto *header = new TablesTapArea(card);
    header->setObjectName(QStringLiteral("section_header"));
    header->onTap = [this, key] { toggleSection(key); };
    auto *head = new QHBoxLayout(header);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(AppSpacing::md);
    // The section's sign, with its state pinned under it.
    auto *sign = new QWidget(header);
    auto *sv = new QVBoxLayout(sign);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(0);
    auto *glyph = new TablesGlyph(group ? AppIcon::grid : AppIcon::category, 26, sign);
    sv->addWidget(glyph, 0, Qt::AlignHCenter);
    if (group) {
        auto *state =
            group->isActive ? AppStatusChip::active(sign) : AppStatusChip::inactive(QStringLiteral("غیرفعال"), sign);
        state->setObjectName(QStringLiteral("section_state"));
        QFont small = state->font();
        small.setPixelSize(9);
        state->setFont(small);
        sv->addWidget(state, 0, Qt::AlignHCenter);
    }
    head->addWidget(sign, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(AppSpacing::xs);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(AppSpacing::s);
    auto *name = new QLabel(title, header);
    name->setObjectName(QStringLiteral("section_title"));
    QFont nf = name->font();
    nf.setWeight(QFont::ExtraBold);
    nf.setPixelSize(14);
    name->setFont(nf);
    nameRow->addWidget(name);
    // Whose branch, while no single branch is chosen.
    if (group && branchId().isEmpty() && group->branchName && !group->branchName->isEmpty()) {
        auto *branch = new QLabel(*group->branchName, header);
        branch->setObjectName(QStringLiteral("section_branch"));
        branch->setStyleSheet(QStringLiteral("QLabel{color:white;background:#5EBB9D;border-radius:8px;"
                                             "padding:2px 8px;font-size:11px;}"));
        nameRow->addWidget(branch);
    }
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    if (group && group->description && !group->description->trimmed().isEmpty()) {
        auto *about = new QLabel(*group->description, header);
        about->setObjectName(QStringLiteral("section_description"));
        about->setStyleSheet(QStringLiteral("font-size:12px;"));
        about->setMaximumWidth(1000);
        // The text is cut at 600 pixels with an ellipsis, so a long description does not stretch
        // the header.
        about->setText(QFontMetrics(about->font()).elidedText(*group->description, Qt::ElideRight, 600));
        column->addWidget(about);
    }
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::s);
    auto *chip = new QLabel(common::toPersianDigits(QStringLiteral("%1 میز").arg(tables.size())), header);
    chip->setObjectName(QStringLiteral("section_count"));
    chip->setStyleSheet(QStringLiteral("QLabel{color:#2563EB;background:rgba(37,99,235,25);border-radius:8px;"
                                       "padding:2px 8px;font-size:11px;}"));
    chips->addWidget(chip);
    if (group && !group->branchMenus.empty()) {
        auto *menus = new QLabel(QStringLiteral("منوی اختصاصی"), header);
        menus->setObjectName(QStringLiteral("section_menus"));
        menus->setStyleSheet(QStringLiteral("QLabel{background:rgba(94,187,157,40);border-radius:8px;padding:2px "
                                            "8px;font-size:11px;}"));
        chips->addWidget(menus);
    }
    if (group && !group->printers.empty()) {
        // One printer gets the plain label; three get the same label with the number 3 in front,
        // in Persian digits.
        const QString text =
            group->printers.size() == 1
                ? QStringLiteral("چاپگر اختصاصی")
                : common::toPersianDigits(QStringLiteral("%1 چاپگر اختصاصی").arg(group->printers.size()));
        auto *printers = new QLabel(text, header);
        printers->setObjectName(QStringLiteral("section_printers"));
        printers->setStyleSheet(QStringLiteral("QLabel{color:white;background:#5EBB9D;border-radius:8px;"
                                               "padding:2px 8px;font-size:11px;}"));
        chips->addWidget(printers);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    head->addLayout(column, 1);
    if (group) {
        // A copy, because the menu may be opened long after the row this card was built from has
        // been replaced.
        const TableGroupModel g = *group;
        auto *more = new AppIconButton(AppIcon::moreVert, 20, 32, {}, header);
        more->setObjectName(QStringLiteral("section_options"));
        more->setTooltip(QStringLiteral("عملیات بیشتر"));
        const QPointer<QWidget> cardRef(card);
        more->setOnPressed([this, g, collapsed, cardRef] {
            if (cardRef) showGroupOptions(g, !collapsed, cardRef);
        });
        head->addWidget(more, 0, Qt::AlignVCenter);
    }
    // Drawn, not typed: the digit face turned the triangle glyphs into "۱". A down arrow
    // that is half a turn round while the section is open.
    auto *toggle = new AppIconButton(AppIcon::chevronDown, 24, 40, {}, header);
    toggle->setObjectName(QStringLiteral("section_toggle"));
    // Degrees of turn: 0 while closed, 180 while open.
    const qreal turned = collapsed ? 0 : 180;
    toggle->setTurn(turned);
    // remove() tells whether the key was marked and clears the mark in the same step, so a card
    // rebuilt for another reason shows its arrow at rest.
    if (justToggled_.remove(key)) {
        // The card is built anew on a toggle: the arrow carries on from where the old one stood.
        auto *turn = new QVariantAnimation(toggle);
        turn->setObjectName(QStringLiteral("section_toggle_turn"));
        turn->setDuration(appMotionDuration(this, 250));
        turn->setEasingCurve(QEasingCurve::InOutCubic);
        // On opening, `turned` is 180 and the arrow runs from 180 - 180 = 0 to 180. On closing,
        // `turned` is 0 and it runs from 180 back to 0.
        turn->setStartValue(180 - turned);
        turn->setEndValue(turned);
        connect(turn, &QVariantAnimation::valueChanged, toggle,
                [toggle](const QVariant &v) { toggle->setTurn(v.toReal()); });
        // Puts the arrow at the start angle before the animation begins, over the end angle set
        // above.
        toggle->setTurn(180 - turned);
        turn->start();
    }
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setTooltip(collapsed ? QStringLiteral("مشاهده میزها") : QStringLiteral("بستن"));
    toggle->setOnPressed([this, key] { toggleSection(key); });
    head->addWidget(toggle, 0, Qt::AlignVCenter);
    v->addWidget(header);
    if (!collapsed) {
        if (tables.empty()) {
            auto *none = new QFrame(card);
            none->setObjectName(QStringLiteral("section_empty"));
            none->setStyleSheet(QStringLiteral("#section_empty{border:1px solid rgba(148,163,184,100);"
                                               "border-radius:10px;}"));
            auto *row = new QHBoxLayout(none);
            row->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
            auto *text = new QLabel(group ? QStringLiteral("هنوز میزی به این گروه اضافه نشده است.")
                                          : QStringLiteral("میز بدون گروهی وجود ندارد."),
                                    none);
            text->setStyleSheet(QStringLiteral("font-size:12px;"));
            text->setWordWrap(true);
            row->addWidget(text, 1);
            if (group) {
                const QString groupId = group->id;
                auto *add = new AppButton(QStringLiteral("افزودن میز"), AppButtonType::text, AppIcon::add, none);
                add->setObjectName(QStringLiteral("section_add_table"));
                QFont small = add->font();
                small.setPixelSize(13);
                add->setLabelFont(small);
                add->setHeight(30);
                connect(add, &QAbstractButton::clicked, this,
                        [this, groupId] { openTableForm(std::nullopt, groupId); });
                row->addWidget(add);
            }
            v->addWidget(none);
            // The notice has no cells to bring in, so the reveal gets a null grid and stops after
            // the panel.
            if (openedNow) revealSection(none, nullptr);
        } else {
            // The grid starts from the current time and then follows the shared clock, so it can
            // move on without the card being rebuilt.
            auto *grid = new TableGridView(tables, d_.app.clock().now(), card);
            grid->followClock(d_.app.realtimeClock());
            grid->onTap = [this](const TableModel &t) { openTableForm(t); };
            const QPointer<TableGridView> gridRef(grid);
            grid->onOptions = [this, gridRef](const TableModel &t) {
                if (gridRef) showTableOptions(t, gridRef);
            };
            // Tables without a group have no group id to add to, so their grid gets no add
            // callback.
            if (group) {
                const QString groupId = group->id;
                grid->onAdd = [this, groupId] { openTableForm(std::nullopt, groupId); };
            }
            v->addWidget(grid);
            if (openedNow) revealSection(grid, grid);
        }
    }
    // Room the card has while its panel opens or closes stays below the header.
    v->addStretch(1);
    return card;
}

// Starts the animated close and returns true, or returns false when there is nothing visible to
// animate, and the caller then closes the section at once. The section still counts as open until
// the run finishes.
bool TablesPage::collapseSection(const QString &key) {
    QWidget *card = list_->findChild<QWidget *>(QStringLiteral("tables_section_") + key);
    if (!card) return false;
    auto *grid = card->findChild<TableGridView *>(QStringLiteral("tables_grid"));
    QWidget *body = grid ? grid : card->findChild<QWidget *>(QStringLiteral("section_empty"));
    if (!body || !body->isVisible()) return false;
    QEasingCurve standard(QEasingCurve::BezierSpline);
    standard.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    // A child of the card, so if the card is replaced midway the animation goes with it.
    auto *run = new QSequentialAnimationGroup(card);
    run->setObjectName(QStringLiteral("section_close"));
    const QPointer<QWidget> bodyRef(body);
    // The cells go first and the panel shuts after them, the reverse of revealSection(). An empty
    // section has no cells and starts with the panel.
    if (grid) {
        auto *items = new QVariantAnimation(run);
        items->setDuration(appMotionDuration(this, kSectionItemsReverseMs));
        items->setStartValue(1.0);
        items->setEndValue(0.0);
        const QPointer<TableGridView> gridRef(grid);
        connect(items, &QVariantAnimation::valueChanged, grid, [gridRef](const QVariant &v) {
            if (gridRef) gridRef->setEntrance(v.toReal(), true);
        });
        run->addAnimation(items);
    }
    auto *size = new QVariantAnimation(run);
    size->setDuration(appMotionDuration(this, kSectionExpandMs));
    size->setEasingCurve(standard);
    size->setStartValue(1.0);
    size->setEndValue(0.0);
    // The height is taken once, before anything shrinks; read during the run it would feed its own
    // result back. From 300 pixels, a value of 0.5 gives a limit of 150.
    const int full = body->height();
    connect(size, &QVariantAnimation::valueChanged, body, [bodyRef, full](const QVariant &v) {
        if (bodyRef) bodyRef->setMaximumHeight(std::max(0, int(std::lround(v.toReal() * full))));
    });
    run->addAnimation(size);
    const QPointer<QAbstractAnimation> runRef(run);
    connect(run, &QAbstractAnimation::finished, this, [this, key, runRef] {
        // Only the run still in charge of the section closes it.
        if (closing_.value(key) != runRef) return;
        // The state changes here, at the end: the key leaves closing_ and expanded_, and the
        // rebuilt card comes without a body. The mark in justToggled_ makes its arrow turn from
        // 180 to 0.
        closing_.remove(key);
        justToggled_.insert(key);
        expanded_.remove(key);
        releaseFocusBeforeRebuild();
        list_->sync();
        justToggled_.clear();
    });
    // Registered before start(), because a run of zero length can finish inside that call, and the
    // handler acts just for the run it finds in closing_.
    closing_.insert(key, run);
    run->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

void TablesPage::revealSection(QWidget *body, TableGridView *grid) {
    // First the panel opens from its top edge, then the cells pop in, one after another.
    QEasingCurve standard(QEasingCurve::BezierSpline);
    standard.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    // Shut before the first tick, so the body does not flash at full size. The cells wait at
    // entrance 0 until the panel is open.
    body->setMaximumHeight(0);
    if (grid) grid->setEntrance(0);
    auto *size = new QVariantAnimation(body);
    size->setObjectName(QStringLiteral("section_reveal"));
    size->setDuration(appMotionDuration(this, kSectionExpandMs));
    size->setEasingCurve(standard);
    size->setStartValue(0.0);
    size->setEndValue(1.0);
    const QPointer<QWidget> bodyRef(body);
    const QPointer<TableGridView> sized(grid);
    connect(size, &QVariantAnimation::valueChanged, body, [bodyRef, sized](const QVariant &v) {
        if (!bodyRef) return;
        // Width and height are worked out again on each tick, because a new card may not have its
        // final width yet. A grid computes its height from the width, the empty notice uses its
        // size hint; at 300 pixels a value of 0.25 gives 75.
        const int width = bodyRef->width() > 0 ? bodyRef->width() : bodyRef->sizeHint().width();
        const int full = sized ? sized->fullHeightForWidth(width) : bodyRef->sizeHint().height();
        bodyRef->setMaximumHeight(std::max(0, int(std::lround(v.toReal() * full))));
    });
    const QPointer<TableGridView> gridRef(grid);
    connect(size, &QVariantAnimation::finished, body, [this, bodyRef, gridRef] {
        if (!bodyRef) return;
        // The limit must go once the panel is open, or the body could not grow when its content or
        // width changes later.
        bodyRef->setMaximumHeight(QWIDGETSIZE_MAX);
        if (!gridRef) return;
        // Started from the panel's finished handler, so the two phases can't overlap, and owned by
        // the grid, so it ends if the card is rebuilt.
        auto *items = new QVariantAnimation(gridRef);
        items->setObjectName(QStringLiteral("section_items"));
        items->setDuration(appMotionDuration(this, kSectionItemsMs));
        items->setStartValue(0.0);
        items->setEndValue(1.0);
        connect(items, &QVariantAnimation::valueChanged, gridRef,
                [gridRef](const QVariant &v) { gridRef->setEntrance(v.toReal()); });
        connect(items, &QVariantAnimation::finished, gridRef, [gridRef] { gridRef->setEntrance(1); });
        items->start(QAbstractAnimation::DeleteWhenStopped);
    });
    size->start(QAbstractAnimation::DeleteWhenStopped);
}

void TablesPage::showTableOptions(const TableModel &table, TableGridView *grid) {
    // The grid is painted: the pressed cell stands in as a widget of its own for the overlay.
    const QRect cell = grid->cardRect(table.id);
    // An empty rectangle means there is no cell to point at, so no menu opens.
    if (cell.isEmpty()) return;
    auto *anchor = new QWidget(grid);
    anchor->setObjectName(QStringLiteral("table_options_anchor"));
    anchor->setGeometry(cell);
    anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    anchor->show();
    auto *preview = new QLabel;
    // A picture of the cell as it is now, handed to the overlay as its preview.
    preview->setPixmap(grid->grab(cell));
    preview->setFixedSize(cell.size());
    const QList<QiroOverlayOption> options{
        {QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش میز"), false},
        {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف میز"), true}};
    const QPointer<TablesPage> self(this);
    const QPointer<QWidget> anchorRef(anchor);
    // Copied because the grid, and the table it passed in, may be gone by the time an option is
    // chosen.
    const TableModel copy = table;
    // Passed on as a callable and not as a started task: the captures of a coroutine lambda live
    // in the lambda object, which has to outlast the waits inside it.
    const std::function<QCoro::Task<void>()> run = [self, anchorRef, preview, options, copy]() -> QCoro::Task<void> {
        if (!self || !anchorRef) co_return;
        FabVisibilityNotifier *fab = &self->d_.app.fabVisibility();
        fab->set(false);
        const std::optional<QVariant> chosen = co_await showCardOptionsOverlay(self, anchorRef, options, preview);
        // The floating button comes back whether or not something was chosen, as long as the page
        // is still there.
        if (self) self->d_.app.fabVisibility().set(true);
        if (anchorRef) anchorRef->deleteLater();
        if (!self || !chosen) co_return;
        if (chosen->toString() == QLatin1String("edit"))
            self->openTableForm(copy);
        else if (chosen->toString() == QLatin1String("delete"))
            co_await self->askTableDelete(copy);
    };
    common::spawn(run, QStringLiteral("table options"));
}

// Works like showTableOptions(), but the card is a real widget and can anchor the overlay itself.
// `expanded` is the state the card was built with.
void TablesPage::showGroupOptions(const TableGroupModel &group, bool expanded, QWidget *card) {
    const QList<QiroOverlayOption> options{
        {QStringLiteral("details"), AppIcon::edit, QStringLiteral("ویرایش گروه"), false},
        {QStringLiteral("viewTables"), AppIcon::grid, QStringLiteral("مشاهده میزها"), false},
        {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف گروه"), true}};
    const QPointer<TablesPage> self(this);
    const QPointer<QWidget> cardRef(card);
    const TableGroupModel copy = group;
    const std::function<QCoro::Task<void>()> run = [self, cardRef, options, copy, expanded]() -> QCoro::Task<void> {
        if (!self || !cardRef) co_return;
        self->d_.app.fabVisibility().set(false);
        const std::optional<QVariant> chosen = co_await showCardOptionsOverlay(self, cardRef, options);
        if (self) self->d_.app.fabVisibility().set(true);
        // Nothing chosen, or the page destroyed during the wait: either way there is nothing more
        // to do.
        if (!self || !chosen) co_return;
        const QString what = chosen->toString();
        if (what == QLatin1String("details"))
            self->openGroupForm(copy);
        else if (what == QLatin1String("viewTables")) {
            // Opens a closed section; it never closes one.
            if (!expanded && !self->expanded_.contains(copy.id)) self->toggleSection(copy.id);
        } else if (what == QLatin1String("delete"))
            co_await self->askGroupDelete(copy);
    };
    common::spawn(run, QStringLiteral("section options"));
}

void TablesPage::openTableForm(std::optional<TableModel> table, std::optional<QString> groupId) {
    common::spawn(showTableForm(std::move(table), std::move(groupId)), QStringLiteral("table form"));
}

QCoro::Task<void> TablesPage::showTableForm(std::optional<TableModel> table, std::optional<QString> groupId) {
    QPointer<TablesPage> self(this);
    // Kept aside because `table` is moved into the request on the next line, while a requested
    // delete still needs it afterwards.
    const std::optional<TableModel> edited = table;
    TableFormRequest request{std::move(table), branchId(), std::move(groupId), groups_};
    const std::optional<TableFormResult> result =
        co_await TableFormSheet::open(this, TableFormDeps{d_.tables, d_.groups, d_.app}, std::move(request));
    if (!self || !result) co_return;
    // The form has already asked for confirmation, so this goes straight to deleteTable() and not
    // through askTableDelete().
    if (*result == TableFormResult::deleteRequested && edited) {
        deleteTable(*edited);
        co_return;
    }
    // With the keyed lists the save's invalidation reloads the page already.
    if (!d_.lists) co_await reload();
}

void TablesPage::openGroupForm(std::optional<TableGroupModel> group) {
    common::spawn(showGroupForm(std::move(group)), QStringLiteral("group form"));
}

QCoro::Task<void> TablesPage::showGroupForm(std::optional<TableGroupModel> group) {
    QPointer<TablesPage> self(this);
    const std::optional<TableGroupModel> edited = group;
    // A new group is placed after the ones listed: with 4 groups it gets 5. The number comes from
    // groups_, so it follows the branch and search in view.
    TableGroupFormRequest request{std::move(group), branchId(), static_cast<int>(groups_.size()) + 1};
    const std::optional<TableGroupFormResult> result =
        co_await TableGroupFormSheet::open(this, TableGroupFormDeps{d_.groups, d_.app}, std::move(request));
    if (!self || !result) co_return;
    if (*result == TableGroupFormResult::deleteRequested && edited) {
        deleteGroup(*edited);
        co_return;
    }
    // As with tables, a save already reaches the page through the keyed lists, so a reload here
    // would be a second one.
    if (!d_.lists) co_await reload();
}

QCoro::Task<void> TablesPage::askTableDelete(TableModel table) {
    // Checked before the question is shown, so nobody confirms a delete that deleteTable() would
    // then turn down.
    if (!d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"))) co_return;
    QPointer<TablesPage> self(this);
    const bool yes = co_await QiroConfirmBottomSheet::show(
        this, QStringLiteral("حذف"),
        QStringLiteral("آیا از حذف «%1» اطمینان دارید؟").arg(common::toPersianDigits(tableDisplayName(table))),
        QStringLiteral("حذف میز"), QStringLiteral("انصراف"), true);
    // The page may have gone while the question was open, and the delete needs it as the context
    // for its undo.
    if (yes && self) deleteTable(table);
}

QCoro::Task<void> TablesPage::askGroupDelete(TableGroupModel group) {
    if (!d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"))) co_return;
    QPointer<TablesPage> self(this);
    const bool yes = co_await QiroConfirmBottomSheet::show(
        this, QStringLiteral("حذف"),
        QStringLiteral("آیا از حذف گروه «%1» اطمینان دارید؟ میزهای این گروه بدون گروه خواهند شد.").arg(group.name),
        QStringLiteral("حذف گروه میز"), QStringLiteral("انصراف"), true);
    if (yes && self) deleteGroup(group);
}

// The shared end of both ways to delete a table, from the options menu and from the form, so the
// manage right is checked here again.
void TablesPage::deleteTable(const TableModel &table) {
    if (!d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"))) return;
    TableMutations mutations(d_.tables, d_.app.cloud().cacheInvalidation(), d_.lists, &d_.app.undoDeleteManager());
    // The name the undo and error toasts show, in the digits its card shows.
    const QString shown = common::toPersianDigits(tableDisplayName(table));
    // The key names the list for the present branch and search, which is the one this table is
    // shown in.
    mutations.deleteTableWithUndo(this, table.id, table, shown, tablesKey(pages_->query()));
}

// Reached from the options menu and from the group form, like deleteTable(). It gets no list key,
// and just the group's name and id are passed on.
void TablesPage::deleteGroup(const TableGroupModel &group) {
    if (!d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"))) return;
    // Its tables come back without a group from the reload after the delete.
    TableGroupMutations mutations(d_.groups, d_.app.cloud().cacheInvalidation(), &d_.app.undoDeleteManager());
    mutations.deleteGroupWithUndo(this, group.name, group.id);
}

} // namespace qiro::app::tables
