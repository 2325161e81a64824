/*
 * Shows the library of modifier groups and lets the user drill into a group, its items and its
 * child groups within one page. A stack of opened groups decides what is drawn: empty means the
 * paged library list, otherwise the details of the last group. Taps, breadcrumbs and back all
 * build a new stack and pass it to moveTo, which redraws the header, add button and body and
 * slides the two levels. Edits run as coroutines that open a dialog, check that the page still
 * exists, then invalidate the cached details or refresh the list, and the state's signals lead
 * back to a redraw.
 */
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/in_page_back.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "features/modifiers/presentation/modifier_cards.h"
#include "features/modifiers/presentation/modifier_pages.h"
#include "features/modifiers/presentation/modifier_widgets.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiro::app::modifiers {

namespace {

// Permission key for this page: viewing decides whether the page is built, managing decides
// whether it registers the add button.
const QString kLibraryModule = QStringLiteral("menus");
// Compared with the page's own width, not the window's. The test is >=, so a page exactly 900 wide
// already uses two columns.
constexpr int kLibraryWide = 900;

// Cards one a row, or two a row on a wide list.
// Two columns of even rows when wide, one card a row otherwise.
void addLibraryCards(QVBoxLayout *body, const QList<QWidget *> &cards, bool wide, int rowHeight) {
    if (!wide) {
        for (QWidget *c : cards)
            body->addWidget(c);
        return;
    }
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(AppSpacing::md);
    grid->setVerticalSpacing(AppSpacing::sm);
    for (int i = 0; i < cards.size(); ++i) {
        // At least the row's height; a card with more to show is not cut.
        cards[i]->setMinimumHeight(rowHeight);
        grid->addWidget(cards[i], i / 2, i % 2);
    }
    body->addLayout(grid);
}

} // namespace

// Builds the parts that live as long as the page: the header layout, the drilled-in level, the
// paged list and the slide animation. Header contents and level contents are filled in later by
// render, which is why it runs last, once everything it touches exists.
ModifierGroupsListPage::ModifierGroupsListPage(ModifierPageDeps deps, QWidget *parent) : QWidget(parent), deps_(deps) {
    setObjectName(QStringLiteral("modifier_groups_list_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    outer->setSpacing(AppSpacing::m);
    // Without view permission the page ends here with no list, header or animation, so methods
    // that can still run, such as the resize and show events, test list_ before using it.
    if (!deps_.context.state().canView(kLibraryModule)) {
        outer->addWidget(new UnauthorizedPageView(QStringLiteral("گزینه‌های انتخابی")));
        return;
    }
    headerLayout_ = new QVBoxLayout;
    headerLayout_->setSpacing(AppSpacing::sm);
    outer->addLayout(headerLayout_);
    // Remembers which layout the cards were last built for; resizeEvent compares against it to
    // notice a crossing of the 900 threshold.
    wide_ = width() >= kLibraryWide;

    // A drilled-in level is drawn above the library's list, in the same scroll, while the list hides.
    groupLevel_ = new QWidget;
    groupLevel_->setObjectName(QStringLiteral("modifier_group_level"));
    groupBody_ = new QVBoxLayout(groupLevel_);
    groupBody_->setContentsMargins(0, AppSpacing::md, 0, 92);
    groupBody_->setSpacing(AppSpacing::sm);
    groupLevel_->hide();
    skeleton_ = new QWidget;
    skeleton_->setObjectName(QStringLiteral("modifier_library_loading"));
    auto *skeletonLayout = new QVBoxLayout(skeleton_);
    skeletonLayout->setContentsMargins(0, 0, 0, 0);
    skeletonLayout->addWidget(modifierCardSkeletonList(6, wide_));
    count_ = modifierLabel(QString(), 13, 600, roles::onSurfaceVariant);
    count_->setObjectName(QStringLiteral("modifier_library_count"));

    // The callbacks below are handed to the list and to spawned tasks, so they hold a guarded
    // pointer that turns null when the page is destroyed.
    const QPointer<ModifierGroupsListPage> self(this);
    PagedListPage::Params params;
    params.name = QStringLiteral("modifier_library");
    params.above = {groupLevel_};
    params.rowsHeader = count_;
    params.loadingView = skeleton_;
    params.errorTitle = QStringLiteral("خطا در دریافت لیست گروه‌ها");
    params.emptyTitle = QStringLiteral("گروه گزینه‌ای یافت نشد");
    params.emptyDescription =
        QStringLiteral("می‌توانید با دکمه پایین یک گروه جدید بسازید.");
    params.emptyIcon = AppIcon::folder;
    params.emptyActionLabel = QStringLiteral("افزودن گروه");
    params.onEmptyAction = [self] {
        if (self) common::spawn(self->openCreateGroupModal(), QStringLiteral("modifier group form"));
    };
    // Two columns of even cards when wide, one card a row otherwise.
    params.columnsFor = [self](int) { return self && self->width() >= kLibraryWide ? 2 : 1; };
    // The width passed in is ignored in favour of the page's own, as for the columns, so spacing,
    // columns and fitCard all switch at the same point.
    params.rowSpacingFor = [self](int) { return self && self->width() >= kLibraryWide ? 12 : 8; };
    params.columnSpacing = 12;
    params.margins = QMargins(0, 12, 0, 0); // the bottom follows the window (keepClearOfFloatingButtons)
    // A pull and the retry reload what the level shows; the slide between levels runs inside the pull.
    params.refresh = [self]() -> QCoro::Task<void> {
        if (self) co_await self->refreshLevel();
    };
    PagedListPage::Rows<ModifierGroup> rows;
    rows.create = [self](const ModifierGroup &g) -> QWidget * {
        ModifierGroupCard::Callbacks cb;
        // The group is captured by value, because the list it came from can be replaced by a
        // refresh while the card is still on screen.
        cb.onTap = [self, g] {
            if (self) self->pushGroup(g);
        };
        cb.onEdit = [self, g] {
            if (self) common::spawn(self->openEditGroupModal(g), QStringLiteral("modifier group form"));
        };
        cb.onDelete = [self, g] {
            if (self) common::spawn(self->deleteGroup(g), QStringLiteral("modifier group delete"));
        };
        auto *card = new ModifierGroupCard(g, std::move(cb), self->deps_.tracker, self->deps_.fab);
        // Sized at creation, since cards made in a later batch have missed any earlier
        // resizeEvent.
        self->fitCard(card);
        return card;
    };
    // The card shows the group's own fields and its venue's name, which the group's JSON leaves out.
    rows.same = [](const ModifierGroup &a, const ModifierGroup &b) {
        // Both parts must match. The card's callbacks hold a copy of the group, so a difference
        // missed here would leave a kept card showing and editing old data.
        return a.venueName == b.venueName && a.toJson() == b.toJson();
    };
    rows.listed = [self](const QList<ModifierGroup> &all) { return self ? self->filtered(all) : all; };
    // Cards are made a batch at a time, the next batch near the list's end.
    rows.batch = kCardsPerBatch;
    // params and rows are moved into the list and must not be read after this line.
    list_ = new PagedListPage(std::move(params), deps_.state.groups(), std::move(rows));
    // The count follows each sync of the list, but rendered is held back while a group is open,
    // because renderGroup emits it for that level.
    connect(list_, &PagedListPage::synced, this, [this] {
        updateCount();
        if (stack_.isEmpty()) emit rendered();
    });
    outer->addWidget(list_, 1);
    scroll_ = list_->scaffold()->scrollArea();
    pull_ = list_->scaffold()->refreshIndicator();
    pull_->setObjectName(QStringLiteral("modifier_library_refresh"));
    // A picture of the level being left. It is a child of the refresh indicator, like the scroll
    // area it slides beside, and lets mouse events through so it can't catch clicks during the
    // slide.
    leaving_ = new QLabel(pull_);
    leaving_->setObjectName(QStringLiteral("modifier_library_leaving_level"));
    leaving_->setAttribute(Qt::WA_TransparentForMouseEvents);
    leaving_->hide();
    transition_ = new QVariantAnimation(this);
    transition_->setDuration(kLevelTransitionMs);
    // The animated value is the eased share of the slide already done, from 0 to 1, and
    // placeLevels turns it into pixels.
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    transition_->setEasingCurve(QEasingCurve::OutCubic);
    connect(transition_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { placeLevels(v.toDouble()); });
    // Ends on the resting position explicitly, so the picture is hidden and the scroll area is
    // back at x = 0 however the last step fell.
    connect(transition_, &QVariantAnimation::finished, this, [this] { placeLevels(1.0); });
    // The new level's header is shorter or taller: the relayout puts the list back in place, the slide moves it again.
    scroll_->installEventFilter(this);
    // Back inside a group goes up a level; at the root it leaves the screen.
    InPageBack::install(this, [this] {
        if (stack_.isEmpty()) return false;
        popGroup();
        return true;
    });
    if (deps_.tracker) deps_.tracker->trackView(QStringLiteral("modifiers_list"), QStringLiteral("catalog"));
    updateCount();
    render();
}

// Qt drops the connection by itself only in the base destructor, after members such as stack_ are
// gone. Cutting it here keeps a late change of the details from calling renderGroup on a
// half-destroyed page.
ModifierGroupsListPage::~ModifierGroupsListPage() { QObject::disconnect(topConnection_); }

// Runs in two parts: the bottom space is updated on every resize, the rest just when the layout
// changes. Going from 880 to 920 rebuilds, going from 920 to 1000 returns early.
void ModifierGroupsListPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The last card scrolls clear of the floating buttons (the speed dial, the assistant's),
    // which stand above the bottom bar on a narrow window.
    if (list_)
        list_->setBottomSpace(
            int(QiroBottomNavigationMetrics::scrollableBottomPadding(AppBreakpoints::windowWidth(this), 0)));
    const bool wide = width() >= kLibraryWide;
    if (wide == wide_ || !list_) return;
    // Stored before the rebuilds below, because the placeholder and renderGroup read wide_ to
    // choose their columns.
    wide_ = wide;
    for (const QString &id : list_->rowIds())
        fitCard(list_->row(id));
    // The placeholder's cards follow the columns too.
    clearLayoutOf(skeleton_);
    skeleton_->layout()->addWidget(modifierCardSkeletonList(6, wide_));
    // The item and child cards of an open group are laid out by addLibraryCards, which can't
    // change columns in place, so the whole level is drawn again.
    if (!stack_.isEmpty()) renderGroup();
}

// renderHeader records the window it ran in. If the page was built before being placed in its
// final window, the two differ here and the header is made once more; later shows in the same
// window skip it.
void ModifierGroupsListPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Built again inside its window: the catalog menu button follows the width of the window it was made in.
    if (list_ && headerWindow_ != window()) renderHeader();
}

// Even rows of two when wide; one card a row takes the height it needs.
void ModifierGroupsListPage::fitCard(QWidget *card) const {
    if (!card) return;
    if (width() >= kLibraryWide) {
        // This sets both the minimum and the maximum height, which is why the narrow branch has to
        // reset both; resetting one would leave the card stuck at 204 on that side.
        card->setFixedHeight(204);
    } else {
        card->setMinimumHeight(0);
        card->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

// Counts the groups that pass the search and the filter, not just the cards built so far. Before
// the groups are loaded it shows zero. The label is touched only when the text differs, which
// avoids a needless relayout.
void ModifierGroupsListPage::updateCount() {
    if (!count_) return;
    const QString text = common::toPersianDigits(QString::number(shownGroups().size())) + QStringLiteral(" مورد");
    if (count_->text() != text) count_->setText(text);
}

// Counts the list's rows rather than the matching groups, and gives 0 when the page was built
// without a list.
int ModifierGroupsListPage::rootCardCount() const { return list_ ? int(list_->rowIds().size()) : 0; }

// Opens a group from a library card or a child card. The reference may belong to the pressed
// card's callback, which the redraw can discard, so the group is copied into the new stack before
// moveTo runs and must not be read after it. The copy serves the title and breadcrumbs; the
// level's contents come from the details looked up by id.
void ModifierGroupsListPage::pushGroup(const ModifierGroup &group) {
    if (deps_.tracker && !group.id.isEmpty()) deps_.tracker->trackView(group.id, QStringLiteral("modifier_group"));
    moveTo(stack_ + QList<ModifierGroup>{group}, true);
}

// Drops the last group: a stack of A, B, C becomes A, B. At the root it does nothing.
void ModifierGroupsListPage::popGroup() {
    if (stack_.isEmpty()) return;
    moveTo(stack_.mid(0, stack_.size() - 1), false);
}

// Keeps the groups up to and including depth, counted from 0: depth 0 in A, B, C leaves A. Depths
// outside the stack are ignored; going to the root is popToRoot's job.
void ModifierGroupsListPage::jumpToDepth(int depth) {
    if (depth < 0 || depth >= stack_.size()) return;
    moveTo(stack_.mid(0, depth + 1), false);
}

void ModifierGroupsListPage::popToRoot() {
    if (stack_.isEmpty()) return;
    moveTo({}, false);
}

// Every move between levels: the level left behind slides out while the new
// one slides in (a deeper level enters from the left in the right-to-left layout).
void ModifierGroupsListPage::moveTo(QList<ModifierGroup> stack, bool forward) {
    previousStack_ = stack_;
    isForward_ = forward;
    QPixmap leaving;
    // Stays null when the scroll area isn't on screen or has no width, and the move then happens
    // without a slide.
    if (scroll_ && scroll_->isVisible() && scroll_->width() > 0) leaving = scroll_->grab();
    // A move made during a slide cuts the earlier one short. Stopping doesn't emit finished, so
    // the code below has to place both levels itself.
    transition_->stop();
    stack_ = std::move(stack);
    // Comes before render so that loading has been requested by the time renderGroup chooses
    // between the data, the placeholder and the error.
    watchTop();
    render();
    scroll_->verticalScrollBar()->setValue(0); // each level opens at its top
    if (leaving.isNull()) {
        placeLevels(1.0);
        return;
    }
    leaving_->setPixmap(leaving);
    // The picture is measured in device pixels and the label in logical ones: on a screen with
    // ratio 2, a picture 800 wide needs a label 400 wide.
    leaving_->resize(leaving.size() / leaving.devicePixelRatio());
    leaving_->show();
    // Puts the picture under the scroll area, so the incoming level is drawn on top wherever the
    // two overlap.
    leaving_->lower();
    placeLevels(0.0);
    transition_->start();
}

// Positions both levels for progress t. In a right-to-left layout, going deeper with a width of
// 400 and t = 0.25, enterFrom is -1, so the new level stands at -300 and the old one at 100; they
// stay edge to edge. Going back flips both signs.
void ModifierGroupsListPage::placeLevels(double t) {
    if (!scroll_ || !pull_) return;
    const int w = pull_->width();
    if (t >= 1.0) {
        leaving_->hide();
        // Releases the picture, which is as large as the whole list area, instead of keeping it
        // until the next move.
        leaving_->clear();
        levelX_ = 0;
        scroll_->move(0, 0);
        return;
    }
    const int d = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    const int enterFrom = isForward_ ? d : -d;
    // levelX_ is set before the move, because the move event goes through eventFilter, which would
    // call back into this method if the two disagreed.
    levelX_ = int(enterFrom * (1.0 - t) * w);
    scroll_->move(levelX_, 0);
    leaving_->move(int(-enterFrom * t * w), 0);
}

// A relayout during a slide puts the scroll area back where its layout wants it. Any position
// other than levelX_ is therefore foreign, and the current step is applied again. The event itself
// is still passed on.
bool ModifierGroupsListPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == scroll_ && event->type() == QEvent::Move && isTransitioning() && scroll_->x() != levelX_)
        placeLevels(transition_->currentValue().toDouble());
    return QWidget::eventFilter(watched, event);
}

// Also answers false when no animation was created, as on the page without view permission.
bool ModifierGroupsListPage::isTransitioning() const {
    return transition_ && transition_->state() == QAbstractAnimation::Running;
}

// The awaitable form of refresh, used by the pull gesture and the retry, so the caller can wait
// until loading has ended. At the root an error from the refresh passes to the caller; inside a
// group it is swallowed, because renderGroup shows it from the state.
QCoro::Task<void> ModifierGroupsListPage::refreshLevel() {
    if (stack_.isEmpty()) {
        co_await deps_.state.groups().refresh();
        co_return;
    }
    // Copied, since the user can leave the level while the load is awaited and the stack's entry
    // would then be gone.
    const QString id = stack_.last().id;
    deps_.state.invalidateDetails(id);
    try {
        co_await deps_.state.details(id).future();
    } catch (...) {
        // The level shows the failure with its retry.
    }
}

// Stores the text in the form filtered expects, so " Cheese " becomes "cheese". The list then
// starts its batches over, because the set of matching groups has changed.
void ModifierGroupsListPage::setSearchQuery(const QString &text) {
    search_ = text.trimmed().toLower();
    if (list_) list_->restartBatches();
}

// Marks the one chip whose key matches and starts the list's batches over. At a drilled-in level
// there are no chips and the loop does nothing, but the choice is kept for the next header.
void ModifierGroupsListPage::setFilter(const QString &filter) {
    filter_ = filter;
    for (auto it = filterChips_.cbegin(); it != filterChips_.cend(); ++it)
        if (it.value()) it.value()->setSelected(it.key() == filter_);
    if (list_) list_->restartBatches();
}

// Gives an empty list while the groups have no value yet, so callers can't tell loading from no
// matches.
QList<ModifierGroup> ModifierGroupsListPage::shownGroups() const {
    const QList<ModifierGroup> *all = deps_.state.groups().valueOrNull();
    return all ? filtered(*all) : QList<ModifierGroup>();
}

// A group must pass both the search and the filter, and the order is kept. Names are lowercased
// here while search_ already is. A filter value that matches none of the three tests, such as
// "all", lets each group through.
QList<ModifierGroup> ModifierGroupsListPage::filtered(const QList<ModifierGroup> &all) const {
    QList<ModifierGroup> out;
    for (const ModifierGroup &g : all) {
        if (!search_.isEmpty() && !g.name.toLower().contains(search_)) continue;
        if (filter_ == QLatin1String("required") && !g.isRequired) continue;
        if (filter_ == QLatin1String("optional") && g.isRequired) continue;
        if (filter_ == QLatin1String("stackable") && !g.isStackable) continue;
        out << g;
    }
    return out;
}

// Follows the details of the group on top, one at a time. The old connection is cut first,
// otherwise a change in a group already left would redraw the current level.
void ModifierGroupsListPage::watchTop() {
    QObject::disconnect(topConnection_);
    if (stack_.isEmpty()) return;
    ModifierGroupDetailState &detail = deps_.state.details(stack_.last().id);
    topConnection_ = connect(&detail, &AsyncStateBase::changed, this, [this] {
        if (!stack_.isEmpty()) renderGroup();
    });
    // Called after connecting, so a change reported during the call is not missed.
    detail.ensureLoaded();
}

// Starts a reload of the level shown without waiting for it. Inside a group, the redraw comes
// through the connection made in watchTop.
void ModifierGroupsListPage::refresh() {
    if (stack_.isEmpty()) {
        common::spawn(deps_.state.groups().refresh(), QStringLiteral("modifier groups"));
        return;
    }
    deps_.state.invalidateDetails(stack_.last().id);
}

// A move between levels: the header and the shell's add button follow the level; the
// library's list stays built under a drilled-in level and shows again at the root.
void ModifierGroupsListPage::render() {
    if (!list_) return;
    registerSpeedDial();
    renderHeader();
    if (stack_.isEmpty()) {
        groupLevel_->hide();
        // The old level's widgets are removed rather than just hidden, since the next drill-in
        // builds its own.
        clearLayout(groupBody_);
        list_->setListShown(true);
        // Emitted here for the root alone; in the other branch renderGroup emits it, so one render
        // doesn't announce itself twice.
        emit rendered();
    } else {
        list_->setListShown(false);
        groupLevel_->show();
        renderGroup();
    }
}

// The shell's add button: a new group at the root; inside a group, an item or a child link.
void ModifierGroupsListPage::registerSpeedDial() {
    if (!deps_.speedDial || !deps_.context.state().hasManagePermission(kLibraryModule)) return;
    QPointer<ModifierGroupsListPage> self(this);
    QList<SpeedDialOption> options;
    if (stack_.isEmpty()) {
        options << SpeedDialOption{NavGlyph::add, QStringLiteral("افزودن گروه"), [self] {
                                       if (self)
                                           common::spawn(self->openCreateGroupModal(),
                                                         QStringLiteral("modifier group form"));
                                   }};
    } else {
        // The group's id is read when the option is pressed, not when it is made, and the stack is
        // checked again because the option can outlive the level it was made for.
        options << SpeedDialOption{NavGlyph::add, QStringLiteral("افزودن آیتم"), [self] {
                                       if (!self || self->stack_.isEmpty()) return;
                                       common::spawn(self->openCreateItemModal(self->stack_.last().id),
                                                     QStringLiteral("modifier item form"));
                                   }};
        options << SpeedDialOption{NavGlyph::layers, QStringLiteral("اتصال زیرمجموعه"), [self] {
                                       if (!self || self->stack_.isEmpty()) return;
                                       common::spawn(self->openAddChildGroupModal(self->stack_.last().id),
                                                     QStringLiteral("child group form"));
                                   }};
    }
    // The registrar is created once with the page as its parent; later levels swap its options in
    // place instead of registering a second button.
    if (!speedDial_) {
        speedDial_ = SpeedDialRegistrar::options(*deps_.speedDial, options, std::nullopt, this);
        speedDial_->setObjectName(QStringLiteral("modifier_speed_dial"));
    } else {
        speedDial_->setConfig(SpeedDialConfig{options, NavGlyph::add, std::nullopt});
    }
}

// Rebuilds the header from stack_, search_ and filter_. Because those live in the page and not in
// the widgets, the search text and the chosen filter survive going into a group and back.
void ModifierGroupsListPage::renderHeader() {
    clearLayout(headerLayout_);
    // Recorded so that showEvent can tell whether the header was made for the window the page is
    // now in.
    headerWindow_ = window();
    // These point at widgets of the header just cleared, so they are dropped before new ones are
    // made.
    searchField_ = nullptr;
    filterChips_.clear();
    const bool root = stack_.isEmpty();
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::sm);
    AppPageHeaderTopBar::Params params;
    params.title = root ? QStringLiteral("گزینه‌های انتخابی") : stack_.last().name;
    params.services = deps_.headerServices;
    params.location = deps_.location;
    params.insets = QMargins();
    if (!root) {
        params.leadingType = AppPageHeaderLeadingType::back;
        params.onBack = [this] { popGroup(); };
    }
    auto *bar = new AppPageHeaderTopBar(std::move(params));
    bar->setObjectName(QStringLiteral("modifier_library_header"));
    row->addWidget(bar, 1);
    if (root) row->addWidget(catalog::catalogSidebarButton(QStringLiteral("/modifier-groups"), deps_.headerServices));
    headerLayout_->addLayout(row);
    auto *search = new AppTextField;
    search->setObjectName(QStringLiteral("modifier_library_search"));
    search->setHint(root ? QStringLiteral("جستجو در گزینه‌های انتخابی...")
                         : QStringLiteral("جستجو در این گروه..."));
    // Filled in before the signal is connected, so restoring the text can't start a new search.
    search->controller()->setText(search_);
    connect(search, &AppTextField::changed, this, [this](const QString &t) { setSearchQuery(t); });
    searchField_ = search;
    headerLayout_->addWidget(search);
    if (root) {
        auto *chips = new QHBoxLayout;
        chips->setSpacing(AppSpacing::sm);
        const QList<QPair<QString, QString>> filters = {{QStringLiteral("all"), QStringLiteral("همه")},
                                                        {QStringLiteral("required"), QStringLiteral("اجباری")},
                                                        {QStringLiteral("optional"), QStringLiteral("اختیاری")},
                                                        {QStringLiteral("stackable"), QStringLiteral("چندتایی")}};
        for (const auto &[key, label] : filters) {
            auto *chip = new AppSelectableChip(label, filter_ == key);
            chip->setObjectName(QStringLiteral("modifier_filter_") + key);
            const QString k = key;
            // Reacts to a chip being turned on and ignores one being turned off, so setFilter
            // deselecting the other chips can't change the filter again. The key is copied because
            // the list of filters is local to this method.
            chip->setOnSelected([this, k](bool on) {
                if (on) setFilter(k);
            });
            filterChips_.insert(key, chip);
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        headerLayout_->addLayout(chips);
    }
}

// Draws the open group from scratch and needs a non-empty stack, which its callers check. The
// breadcrumbs come from the stack and so appear at once; below them goes the error, the
// placeholder or the full contents, depending on the details. Each of the three ways out emits
// rendered.
void ModifierGroupsListPage::renderGroup() {
    clearLayout(groupBody_);
    // The path: the root link, then each opened group; every one but the last jumps back.
    auto *crumbs = new AppCard(nullptr, QMargins(6, 4, 6, 4));
    crumbs->setObjectName(QStringLiteral("modifier_breadcrumbs"));
    auto *crumbRow = new QHBoxLayout;
    crumbRow->setSpacing(AppSpacing::xs);
    auto *back = new AppIconButton(AppIcon::arrowBack, 20, 32);
    back->setObjectName(QStringLiteral("modifier_breadcrumb_back"));
    back->setTooltip(QStringLiteral("بازگشت به سطح قبل"));
    back->setOnPressed([this] { popGroup(); });
    crumbRow->addWidget(back);
    // The path scrolls sideways, so a deep path leaves the buttons at both ends in view.
    auto *pathScroll = new QScrollArea;
    pathScroll->setObjectName(QStringLiteral("modifier_breadcrumb_path"));
    pathScroll->setFrameShape(QFrame::NoFrame);
    // Lets the path fill the free width when it is short, with the stretch at its end keeping the
    // links together; a path wider than the view scrolls instead.
    pathScroll->setWidgetResizable(true);
    pathScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pathScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pathScroll->viewport()->setAutoFillBackground(false);
    auto *pathBox = new QWidget;
    pathBox->setAutoFillBackground(false);
    auto *pathRow = new QHBoxLayout(pathBox);
    pathRow->setContentsMargins(0, 0, 0, 0);
    pathRow->setSpacing(AppSpacing::xs);
    auto *rootLink = new AppButton(QStringLiteral("گزینه‌های انتخابی"), AppButtonType::text);
    rootLink->setObjectName(QStringLiteral("modifier_breadcrumb_root"));
    rootLink->setOnPressed([this] { popToRoot(); });
    pathRow->addWidget(rootLink);
    for (int i = 0; i < stack_.size(); ++i) {
        pathRow->addWidget(modifierLabel(QStringLiteral("/"), 13, 400, roles::onSurfaceVariant));
        // With A, B, C open, A and B become links to depths 0 and 1, while C is plain text because
        // it is the level already shown.
        if (i == stack_.size() - 1) {
            auto *last = modifierLabel(stack_[i].name, 13, 700);
            last->setWordWrap(false);
            last->setObjectName(QStringLiteral("modifier_breadcrumb_current"));
            pathRow->addWidget(last);
        } else {
            auto *link = new AppButton(stack_[i].name, AppButtonType::text);
            link->setObjectName(QStringLiteral("modifier_breadcrumb_%1").arg(i));
            link->setOnPressed([this, i] { jumpToDepth(i); });
            pathRow->addWidget(link);
        }
    }
    pathRow->addStretch(1);
    pathScroll->setWidget(pathBox);
    // Measured after the links are added. A scroll area would otherwise take spare height, so it
    // is pinned to the row's height plus 10.
    pathScroll->setFixedHeight(pathBox->sizeHint().height() + 10);
    crumbRow->addWidget(pathScroll, 1);
    auto *home = new AppIconButton(AppIcon::menuBook, 20, 32);
    home->setTooltip(QStringLiteral("ریشه گزینه‌ها"));
    home->setOnPressed([this] { popToRoot(); });
    crumbRow->addWidget(home);
    // The shown group's own page.
    auto *groupPage = new AppIconButton(AppIcon::openInNew, 20, 32);
    groupPage->setObjectName(QStringLiteral("modifier_breadcrumb_group_page"));
    groupPage->setTooltip(QStringLiteral("جزئیات گروه"));
    // The id is captured when the button is built, which is enough because the row is rebuilt at
    // every level change.
    groupPage->setOnPressed([this, id = stack_.last().id] {
        common::spawn(openPage(QStringLiteral("/modifier-groups/") + id), QStringLiteral("modifier group page"));
    });
    crumbRow->addWidget(groupPage);
    crumbs->contentLayout()->addLayout(crumbRow);
    groupBody_->addWidget(crumbs);

    const QString topId = stack_.last().id;
    ModifierGroupDetailState &detail = deps_.state.details(topId);
    // The error replaces the level only when there is nothing to show. If a reload fails while an
    // earlier value is still held, the contents stay in place.
    if (!detail.hasValue() && detail.state().hasError()) {
        groupBody_->addWidget(new ErrorBanner(QStringLiteral("خطا در دریافت اطلاعات گروه: ") +
                                              userMessage(detail.state().error(), QStringLiteral("خطای ناشناخته"))));
        auto *retry = new AppButton(QStringLiteral("تلاش مجدد"));
        retry->setObjectName(QStringLiteral("modifier_group_retry"));
        retry->setOnPressed([this, topId] { deps_.state.invalidateDetails(topId); });
        groupBody_->addWidget(retry);
        groupBody_->addStretch(1);
        emit rendered();
        return;
    }
    if (!detail.hasValue()) {
        groupBody_->addWidget(modifierCardSkeletonList(6, false, true));
        emit rendered();
        return;
    }
    // A copy, because the callbacks below outlive this call and the cached details can be replaced
    // while a dialog is open.
    const ModifierGroup group = *detail.valueOrNull();
    // Summary.
    ModifierGroupCard::Callbacks summaryCallbacks;
    // The same card as in the library list, in its summary form. No tap callback is set, since
    // this group is already open.
    summaryCallbacks.summary = true;
    summaryCallbacks.onEdit = [this, group] {
        common::spawn(openEditGroupModal(group), QStringLiteral("modifier group form"));
    };
    summaryCallbacks.onDelete = [this, group] {
        common::spawn(deleteGroup(group), QStringLiteral("modifier group delete"));
    };
    auto *summary = new ModifierGroupCard(group, std::move(summaryCallbacks), deps_.tracker, deps_.fab);
    summary->setObjectName(QStringLiteral("modifier_group_summary"));
    groupBody_->addWidget(summary);

    // Items.
    auto *itemsHead = new QHBoxLayout;
    itemsHead->addWidget(modifierLabel(QStringLiteral("گزینه‌های انتخابی (") +
                                           common::toPersianDigits(QString::number(group.items.size())) +
                                           QStringLiteral(")"),
                                       15, 700),
                         1);
    auto *addItem = new AppButton(QStringLiteral("افزودن آیتم"), AppButtonType::outline, AppIcon::add);
    addItem->setObjectName(QStringLiteral("modifier_group_add_item"));
    addItem->setOnPressed(
        [this, id = group.id] { common::spawn(openCreateItemModal(id), QStringLiteral("modifier item form")); });
    itemsHead->addWidget(addItem);
    groupBody_->addSpacing(16);
    groupBody_->addLayout(itemsHead);
    if (group.items.empty()) {
        auto *empty = new AppCard(nullptr, QMargins(16, 16, 16, 16));
        empty->setObjectName(QStringLiteral("modifier_group_no_items"));
        empty->contentLayout()->addWidget(new AppIconView(AppIcon::fastfood, 32, roles::onSurfaceVariant), 0,
                                          Qt::AlignHCenter);
        auto *noItems =
            modifierLabel(QStringLiteral("هنوز آیتمی در این گروه ثبت نشده است."), 13, 500, roles::onSurfaceVariant);
        noItems->setAlignment(Qt::AlignCenter);
        empty->contentLayout()->addWidget(noItems);
        auto *first = new AppButton(QStringLiteral("افزودن اولین آیتم"), AppButtonType::primary, AppIcon::add);
        first->setOnPressed(
            [this, id = group.id] { common::spawn(openCreateItemModal(id), QStringLiteral("modifier item form")); });
        empty->contentLayout()->addWidget(first, 0, Qt::AlignHCenter);
        groupBody_->addWidget(empty);
    } else {
        groupBody_->addWidget(
            modifierLabel(common::toPersianDigits(QString::number(group.items.size())) + QStringLiteral(" مورد"), 12,
                          500, roles::onSurfaceVariant));
        QList<QWidget *> cards;
        for (const ModifierItem &item : group.items) {
            // Editing needs just the two ids, while deleting takes the whole item because its name
            // goes into the confirmation.
            const QString gid = group.id;
            auto *card = new ModifierItemCard(
                item,
                [this, gid, id = item.id] {
                    common::spawn(openEditItemModal(gid, id), QStringLiteral("modifier item form"));
                },
                [this, gid, item] { common::spawn(deleteItem(item, gid), QStringLiteral("modifier item delete")); },
                deps_.tracker, deps_.fab);
            cards << card;
        }
        // Unlike the library cards, which fitCard fixes in height, these get a minimum, so a wide
        // row can grow with its contents.
        addLibraryCards(groupBody_, cards, wide_, 104);
    }

    // Child groups.
    auto *childHead = new QHBoxLayout;
    childHead->addWidget(modifierLabel(QStringLiteral("زیرگروه‌های تودرتو (") +
                                           common::toPersianDigits(QString::number(group.childGroups.size())) +
                                           QStringLiteral(")"),
                                       15, 700),
                         1);
    auto *assign = new AppButton(QStringLiteral("انتساب زیرگروه"), AppButtonType::outline, AppIcon::link);
    assign->setObjectName(QStringLiteral("modifier_group_assign_child"));
    assign->setOnPressed(
        [this, id = group.id] { common::spawn(openAddChildGroupModal(id), QStringLiteral("child group form")); });
    childHead->addWidget(assign);
    groupBody_->addSpacing(16);
    groupBody_->addLayout(childHead);
    if (group.childGroups.empty()) {
        auto *empty = new AppCard(nullptr, QMargins(16, 16, 16, 16));
        empty->setObjectName(QStringLiteral("modifier_group_no_children"));
        // A tree mark in a light blue circle, the text and the way to link one.
        auto *mark = new QFrame;
        mark->setObjectName(QStringLiteral("modifier_group_no_children_mark"));
        mark->setFixedSize(48, 48);
        styleSheetFromTheme(mark, [](const ThemeData &t) {
            return QStringLiteral("QFrame#modifier_group_no_children_mark{background:%1;border-radius:24px;}")
                .arg(t.status.infoSoft.name());
        });
        auto *markLayout = new QVBoxLayout(mark);
        markLayout->setContentsMargins(0, 0, 0, 0);
        markLayout->addWidget(new AppIconView(AppIcon::polyline, 24, [](const ThemeData &t) { return t.status.info; }),
                              0, Qt::AlignCenter);
        empty->contentLayout()->addWidget(mark, 0, Qt::AlignHCenter);
        auto *noChildren =
            modifierLabel(QStringLiteral("هیچ زیرگروهی منتسب نشده است."), 13, 500, roles::onSurfaceVariant);
        noChildren->setAlignment(Qt::AlignCenter);
        empty->contentLayout()->addWidget(noChildren);
        auto *link = new AppButton(QStringLiteral("انتساب زیرگروه"), AppButtonType::primary, AppIcon::link);
        link->setObjectName(QStringLiteral("modifier_group_assign_first_child"));
        link->setOnPressed(
            [this, id = group.id] { common::spawn(openAddChildGroupModal(id), QStringLiteral("child group form")); });
        empty->contentLayout()->addWidget(link, 0, Qt::AlignHCenter);
        groupBody_->addWidget(empty);
    } else {
        QList<QWidget *> cards;
        for (const ModifierGroup &child : group.childGroups) {
            const QString pid = group.id;
            // Tapping a child opens it one level deeper through pushGroup, so nesting can go on to
            // any depth. The second callback removes the link between the two groups and is
            // separate from deleting a group.
            cards << new ChildGroupCard(
                child, [this, child] { pushGroup(child); },
                [this, pid, cid = child.id] {
                    common::spawn(removeChildGroup(pid, cid), QStringLiteral("child group unlink"));
                },
                deps_.tracker, deps_.fab);
        }
        addLibraryCards(groupBody_, cards, wide_, 110);
    }
    groupBody_->addStretch(1);
    emit rendered();
}

// The page can be destroyed while the form is open, so after the wait self is checked before any
// member is touched. An empty or false result means there is nothing to reload. The other dialog
// methods follow the same pattern.
QCoro::Task<void> ModifierGroupsListPage::openCreateGroupModal() {
    QPointer<ModifierGroupsListPage> self(this);
    const auto result = co_await showModifierGroupForm(this, deps_, std::nullopt);
    if (!self || !result || !result->toBool()) co_return;
    refresh();
    if (!stack_.isEmpty()) deps_.state.invalidateDetails(stack_.last().id);
}

// The group is taken by value: a coroutine's reference parameter could dangle once it suspends,
// and the card that started it may be gone by the time the form closes.
QCoro::Task<void> ModifierGroupsListPage::openEditGroupModal(ModifierGroup group) {
    QPointer<ModifierGroupsListPage> self(this);
    const std::optional<QString> id = group.id;
    const auto result = co_await showModifierGroupForm(this, deps_, id);
    if (!self || !result || !result->toBool()) co_return;
    refresh();
    if (!stack_.isEmpty()) deps_.state.invalidateDetails(stack_.last().id);
}

QCoro::Task<void> ModifierGroupsListPage::deleteGroup(ModifierGroup group) {
    QPointer<ModifierGroupsListPage> self(this);
    const QString message = QStringLiteral("آیا از حذف گروه \"") + group.name +
                            QStringLiteral("\" و تمام آیتم‌های آن اطمینان دارید؟");
    const bool yes = co_await AppConfirmDialog::show(this, QStringLiteral("حذف"), message,
                                                     QStringLiteral("حذف گروه گزینه‌ها"),
                                                     QStringLiteral("انصراف"), true);
    if (!yes || !self) co_return;
    // When the open group is the one being deleted, the page first goes up a level so that it
    // doesn't stay on a group that is going away. Deleting from a library card happens at the
    // root, where nothing is popped.
    if (!stack_.isEmpty() && stack_.last().id == group.id) popGroup();
    deps_.state.deleteModifierGroupWithUndo(this, group.id, group.name);
}

QCoro::Task<void> ModifierGroupsListPage::openCreateItemModal(QString groupId) {
    QPointer<ModifierGroupsListPage> self(this);
    const std::optional<QString> none;
    const auto result = co_await showModifierItemForm(this, deps_, groupId, none);
    if (!self || !result || !result->toBool()) co_return;
    // Two caches hold the group: its details, which the open level draws, and the library list,
    // whose cards show the group too. Both are renewed, the second without waiting.
    deps_.state.invalidateDetails(groupId);
    common::spawn(deps_.state.groups().refresh(), QStringLiteral("modifier groups"));
}

QCoro::Task<void> ModifierGroupsListPage::openEditItemModal(QString groupId, QString itemId) {
    QPointer<ModifierGroupsListPage> self(this);
    const std::optional<QString> item = itemId;
    const auto result = co_await showModifierItemForm(this, deps_, groupId, item);
    if (!self || !result || !result->toBool()) co_return;
    // Renews whichever level is open when the form closes. At the root there is none, and
    // refreshing the list is enough.
    if (!stack_.isEmpty()) deps_.state.invalidateDetails(stack_.last().id);
    common::spawn(deps_.state.groups().refresh(), QStringLiteral("modifier groups"));
}

// Opens another page and renews this one once the push has completed. Without a router it does
// nothing. The path is taken by value because it has to last through the wait.
QCoro::Task<void> ModifierGroupsListPage::openPage(QString path) {
    QPointer<ModifierGroupsListPage> self(this);
    if (!deps_.router) co_return;
    Router *router = deps_.router;
    co_await router->push(path);
    // Whatever the page changed (an edit, a link, a delete), the level reads it again.
    if (!self) co_return;
    if (!stack_.isEmpty()) deps_.state.invalidateDetails(stack_.last().id);
    common::spawn(deps_.state.groups().refresh(), QStringLiteral("modifier groups"));
}

QCoro::Task<void> ModifierGroupsListPage::deleteItem(ModifierItem item, QString groupId) {
    QPointer<ModifierGroupsListPage> self(this);
    const QString message = QStringLiteral("آیا از حذف آیتم \"") + item.name + QStringLiteral("\" اطمینان دارید؟");
    const bool yes = co_await AppConfirmDialog::show(
        this, QStringLiteral("حذف"), message, QStringLiteral("حذف گزینه انتخابی"), QStringLiteral("انصراف"), true);
    if (!yes || !self) co_return;
    deps_.state.deleteModifierItemWithUndo(this, item.id, groupId, item.name);
    // The drilled-in level shows the group's details: hide the item there too.
    if (ModifierGroupDetailState *detail = &deps_.state.details(groupId); detail->hasValue()) {
        // Works on a copy and hands the state a new value, instead of changing the cached one in
        // place. With items a, b, c and b deleted, the level gets a, c in the same order. If the
        // details aren't loaded there is nothing to hide and this step is skipped.
        ModifierGroup g = *detail->valueOrNull();
        std::vector<ModifierItem> rest;
        for (const ModifierItem &i : g.items)
            if (i.id != item.id) rest.push_back(i);
        detail->setData(g.copyWith(std::move(rest)));
    }
}

QCoro::Task<void> ModifierGroupsListPage::openAddChildGroupModal(QString parentGroupId) {
    QPointer<ModifierGroupsListPage> self(this);
    const ChildGroupParent parent{parentGroupId, parentGroupId};
    const std::optional<QString> none;
    const auto result = co_await showChildGroupForm(this, deps_, parent, none);
    if (!self || !result || !result->toBool()) co_return;
    deps_.state.invalidateDetails(parentGroupId);
    common::spawn(deps_.state.groups().refresh(), QStringLiteral("modifier groups"));
}

// Asks first, then calls the API directly and reloads the parent's details on success. The child
// group itself is not deleted; only its link to this parent goes.
QCoro::Task<void> ModifierGroupsListPage::removeChildGroup(QString parentGroupId, QString childGroupId) {
    QPointer<ModifierGroupsListPage> self(this);
    const bool yes = co_await AppConfirmDialog::show(
        this, QStringLiteral("قطع اتصال"), QStringLiteral("آیا از حذف اتصال این گروه زیرمجموعه اطمینان دارید؟"),
        QStringLiteral("قطع اتصال زیرمجموعه"), QStringLiteral("انصراف"), true);
    if (!yes || !self) co_return;
    // The error is carried out of the catch block so that the check for a destroyed page comes
    // first, for success and failure alike, before the toast uses the page.
    std::exception_ptr failure;
    try {
        co_await deps_.repository().api().removeChildGroup(parentGroupId, childGroupId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        // On failure nothing is tracked or invalidated, so the child card stays where it was and
        // the user can try again.
        QiroToast::showError(QStringLiteral("خطا"), this, userMessage(failure, QStringLiteral("خطای ناشناخته")));
        co_return;
    }
    // Reached only after the call succeeded. The tracked id joins both groups: parent p1 and child
    // c2 give "p1:c2".
    if (deps_.tracker)
        deps_.tracker->trackAction(QStringLiteral("unlink_child_group"),
                                   parentGroupId + QLatin1Char(':') + childGroupId,
                                   QStringLiteral("modifier_child_group"));
    deps_.state.invalidateDetails(parentGroupId);
}

} // namespace qiro::app::modifiers
