/*
 * Builds the promotions page: a header with search box and type chips, a paged list of cards, a
 * floating add button, and one layer that carries sheets and the options menu. The filter lives in
 * PromotionsLists, not here: typing, chips and the filter sheet write to it, and its filterChanged
 * signal brings the box, chips and badge back in line. Vendor rights decide what is visible and
 * which cards react to taps. Slow work runs in spawned coroutines that hold the page through a
 * QPointer, because the page can close before they end.
 */
#include "features/promotions/presentation/promotions_page.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/theme/app_spacing.h"
#include "core/ui_presentation/router.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/presentation/catalog_sidebar.h"
#include "features/feature_kit/app_services.h"
#include "features/promotions/data/promotions_repository.h"
#include "features/promotions/presentation/promotion_card.h"
#include "features/promotions/state/promotions_lists.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/sheet_layer.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qiro::app::promotions {

namespace {

// The count line and four promotion cards to come, in one shimmer group: the
// chip and name, the dates, the discount and the switch; laid out as the data
// is, two columns on a wide window.
class PromotionsSkeleton : public AppSkeletonGroup {
public:
    PromotionsSkeleton() {
        setObjectName(QStringLiteral("promotions_skeleton"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(AppSpacing::sm);
        column->addWidget(new AppSkeleton(110, 14, SkeletonShape::roundedRectangle, std::nullopt, 0, this));
        grid_ = new QGridLayout;
        grid_->setSpacing(AppSpacing::sm);
        column->addLayout(grid_);
        column->addStretch(1);
        for (int i = 0; i < 4; ++i) {
            // Each card starts its shimmer 0.1 after the one before, and its parts add up to 0.2
            // more. The third card (i = 2) runs from 0.2 at the chip to 0.4 at the last line.
            const qreal phase = 0.1 * i;
            auto *card = new compact::Panel(this);
            card->setObjectName(QStringLiteral("promotion_card_skeleton"));
            auto *v = new QVBoxLayout(card);
            v->setContentsMargins(AppSpacing::card());
            v->setSpacing(AppSpacing::sm);
            auto *head = new QHBoxLayout;
            head->addWidget(new AppSkeleton(84, 22, SkeletonShape::pill, std::nullopt, phase, card));
            head->addStretch(1);
            head->addWidget(new AppSkeleton(40, 22, SkeletonShape::pill, std::nullopt, phase + 0.05, card));
            v->addLayout(head);
            v->addWidget(new AppSkeleton(180, 16, SkeletonShape::roundedRectangle, std::nullopt, phase + 0.1, card));
            v->addWidget(new AppSkeleton(220, 12, SkeletonShape::roundedRectangle, std::nullopt, phase + 0.15, card));
            v->addWidget(new AppSkeleton(140, 12, SkeletonShape::roundedRectangle, std::nullopt, phase + 0.2, card));
            card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            cards_ << card;
        }
        // columns_ is still 0 here, so this call passes the guard in place() and puts the cards
        // into the grid for the first time.
        place(1);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        AppSkeletonGroup::resizeEvent(event);
        // Measures the window rather than this widget, with the same 900 limit as the page's own
        // wide(), so the placeholders and the real cards change columns together.
        place(AppBreakpoints::windowWidth(this) >= 900 ? 2 : 1);
    }

private:
    // Lays the cards out again only when the column count changes, so ordinary resizes cost
    // nothing. All cards leave the grid before any goes back, so none keeps its old cell. With 2
    // columns the cards land at (0,0), (0,1), (1,0) and (1,1).
    void place(int columns) {
        if (columns == columns_) return;
        columns_ = columns;
        for (QWidget *card : cards_)
            grid_->removeWidget(card);
        for (int i = 0; i < cards_.size(); ++i)
            grid_->addWidget(cards_[i], i / columns, i % columns);
        grid_->setSpacing(columns > 1 ? AppSpacing::md : AppSpacing::sm);
    }

    QGridLayout *grid_ = nullptr;
    QList<QWidget *> cards_;
    // 0 means not placed yet; it differs from both real values, 1 and 2.
    int columns_ = 0;
};

} // namespace

// Builds the header, then the list, then the unauthorized view, and connects signals only after
// that. applyRights() and rebuildHeader() come last because they touch the list, the search bar
// and the chips, which must all exist by then.
PromotionsListPage::PromotionsListPage(PromotionSheetDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("promotions_page"));
    FabVisibilityNotifier *fab = &d_.app.fabVisibility();
    // The callback captures the notifier and not the page, so it needs nothing from the page's
    // members when the layer opens or closes.
    layer_ = new compact::SheetLayer(this, {QStringLiteral("promotions"), 640}, [fab](bool shown) { fab->set(shown); });
    connect(layer_, &compact::SheetLayer::sheetClosed, this, &PromotionsListPage::sheetClosed);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget;
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, 0);
    hv->setSpacing(AppSpacing::sm);
    AppPageHeaderTopBar::Params top;
    top.title = QStringLiteral("پروموشن‌ها و تخفیف‌ها");
    top.leadingType = AppPageHeaderLeadingType::automatic;
    top.services = d_.headerServices;
    top.location = d_.location;
    top.insets = QMargins();
    title_ = new AppPageHeaderTopBar(std::move(top), header);
    title_->setObjectName(QStringLiteral("promotions_title"));
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(title_, 1);
    AppServices *services = &d_.app;
    titleRow->addWidget(catalog::catalogSidebarButton(QStringLiteral("/promotions"), [services](const QString &route) {
        if (Router *router = services->router()) router->go(route);
    }));
    hv->addLayout(titleRow);
    searchBox_ = new QLineEdit(header);
    // The box shows the search in force: the filter outlives the page.
    searchBox_->setText(d_.lists.filter().searchQuery);
    AppPageHeaderSearchBar::Params sp;
    sp.controller = searchBox_;
    sp.hintText = QStringLiteral("جستجو در پروموشن‌ها و کدهای تخفیف...");
    sp.showFilterButton = true;
    sp.onFilterPressed = [this] { openFilters(); };
    sp.insets = QMargins();
    searchBar_ = new AppPageHeaderSearchBar(std::move(sp), header);
    searchBar_->setObjectName(QStringLiteral("promotions_search_bar"));
    searchBox_->setObjectName(QStringLiteral("promotions_search"));
    searchBar_->filterButton()->setObjectName(QStringLiteral("promotions_filter"));
    hv->addWidget(searchBar_);
    chips_ = new ChipRow(QStringLiteral("promotions_chips"), 16);
    for (const auto &[value, label] :
         QList<QPair<QString, QString>>{{QStringLiteral("all"), QStringLiteral("همه")},
                                        {QStringLiteral("automatic"), QStringLiteral("تخفیف خودکار")},
                                        {QStringLiteral("display"), QStringLiteral("حراج روی منو")},
                                        {QStringLiteral("code"), QStringLiteral("کدهای کوپن")}}) {
        auto *chip = new AppSelectableChip(label, d_.lists.filter().activationType == value);
        chip->setObjectName(QStringLiteral("promotions_chip_") + value);
        // value refers into a list that lives only for this loop, so the handler keeps its own
        // copy.
        const QString chosen = value;
        // A chip is one choice of the type: tapping the chosen one keeps it.
        chip->setOnSelected([this, chosen](bool) {
            d_.lists.updateFilter([chosen](PromotionsFilterState f) {
                f.activationType = chosen;
                return f;
            });
            // Needed even though filterChanged also leads here: tapping the chip already chosen
            // leaves the filter equal, setFilter() returns without a signal, and only this call
            // sets the chip selected again.
            rebuildHeader();
        });
        chips_->addChip(chip);
        // Kept with its value so that rebuildHeader() can compare each chip with the filter.
        chipButtons_.append({value, chip});
    }

    // The promotions listed on the page.
    count_ = compact::note(QString(), QStringLiteral("promotions_count"), nullptr);
    PagedListPage::Params lp;
    lp.name = QStringLiteral("promotions");
    lp.header = header;
    lp.above = {chips_};
    lp.rowsHeader = count_;
    lp.errorTitle = QStringLiteral("خطا در بارگذاری پروموشن‌ها:");
    lp.errorAsBanner = true;
    lp.emptyTitle = QStringLiteral("پروموشنی یافت نشد");
    lp.emptyDescription =
        QStringLiteral("هنوز هیچ طرح تخفیفی یا کد پروموشنی ثبت نکرده‌اید.");
    lp.emptyIcon = AppIcon::tag;
    lp.emptyActionLabel = QStringLiteral("ایجاد اولین پروموشن");
    // The list's callbacks below check this pointer, so a call that comes when the page is gone
    // does nothing or falls back to one column.
    const QPointer<PromotionsListPage> self(this);
    lp.onEmptyAction = [self] {
        if (self) self->openAdd();
    };
    // A window 900 wide or more (not the page beside the menu) lays the cards out two by two.
    lp.columnsFor = [self](int) { return self && self->wide() ? 2 : 1; };
    lp.rowSpacingFor = [self](int) { return self && self->wide() ? AppSpacing::md : AppSpacing::sm; };
    lp.columnSpacing = AppSpacing::md;
    lp.margins = QMargins(16, 0, 16, 12);
    lp.loadingView = new PromotionsSkeleton;
    PagedListPage::Rows<Promotion> rows;
    // Rows are made by newCard(), which reads managing_ and the window width at that moment. Later
    // changes to either are handled by applyRights() and resizeEvent().
    rows.create = [this](const Promotion &p) { return newCard(p); };
    list_ = new PagedListPage(std::move(lp), d_.lists.list(), std::move(rows), this);
    outer->addWidget(list_, 1);
    // The empty view may have no action button, hence the check here and again in applyRights().
    if (AppButton *first = list_->emptyView()->actionButton())
        first->setObjectName(QStringLiteral("promotions_add_first"));

    AppServices *app = &d_.app;
    unauthorized_ = new UnauthorizedPageView(
        QStringLiteral("پروموشن‌ها و تخفیف‌ها"),
        [app] {
            if (app->router()) app->router()->go(QStringLiteral("/dashboard"));
        },
        this);
    unauthorized_->setObjectName(QStringLiteral("promotions_unauthorized"));
    outer->addWidget(unauthorized_, 1);

    // Every keystroke is a new search on the cloud; older answers are dropped.
    connect(searchBox_, &QLineEdit::textChanged, this, [this](const QString &text) {
        d_.lists.updateFilter([text](PromotionsFilterState f) {
            f.searchQuery = text;
            return f;
        });
    });
    // Also fires for changes that did not start in the box, such as a reset from the filter sheet.
    // The box is written only when its text differs, so typing does not move the cursor. The
    // signal is blocked meanwhile, or setText() would send the text round again as a new search.
    connect(&d_.lists, &PromotionsLists::filterChanged, this, [this] {
        const QString search = d_.lists.filter().searchQuery;
        if (searchBox_->text() != search) {
            const QSignalBlocker block(searchBox_);
            searchBox_->setText(search);
        }
        rebuildHeader();
    });
    // Counts the rows in the list after each sync, so the line follows searches and deletions.
    // With 12 rows it reads "۱۲ طرح ثبت شده".
    connect(list_, &PagedListPage::synced, this, [this] {
        count_->setText(common::toPersianDigits(QString::number(list_->rowIds().size())) +
                        QStringLiteral(" طرح ثبت شده"));
        emit listRebuilt();
    });
    d_.app.vendorContext().watch(
        this, [this] { applyRights(); }, false);
    // Sets the first state directly; the watch above covers the changes that follow.
    applyRights();
    rebuildHeader();
}

// The layer is a member of the page's widget tree and is destroyed after this body, so it can
// still be asked whether it is open.
PromotionsListPage::~PromotionsListPage() {
    // The floating button steps aside only while a layer is open; brought
    // back after this pass, since the shell may be going down with the page.
    if (!layer_->isOpen()) return;
    FabVisibilityNotifier *fab = &d_.app.fabVisibility();
    // The notifier is the timer's context object, so the call is dropped if the notifier is
    // destroyed before the event loop gets to it. The lambda uses nothing of the page, which no
    // longer exists by then.
    QTimer::singleShot(0, fab, [fab] { fab->set(true); });
}

bool PromotionsListPage::canManage() const {
    return d_.app.vendorContext().state().hasManagePermission(QStringLiteral("menus"));
}

// Returns a copy of the loaded items, or an empty list while the list holds no value. An empty
// result therefore does not prove that there are no promotions.
QList<Promotion> PromotionsListPage::shownPromotions() const {
    if (const auto *s = d_.lists.list().valueOrNull()) return s->items;
    return {};
}

QCoro::Task<void> PromotionsListPage::refresh() { return d_.lists.refreshList(); }

// Copies the filter in force onto the chips and the filter button. It only reads the filter, so it
// can be called at any time once the header is built.
void PromotionsListPage::rebuildHeader() {
    const PromotionsFilterState &f = d_.lists.filter();
    for (const auto &[value, chip] : chipButtons_)
        chip->setSelected(f.activationType == value);
    // The button is marked active from one filter upwards and shows the number; with 0 it goes
    // back to plain.
    const int count = f.activeCount();
    searchBar_->setFilterActive(count > 0, count);
}

// Can be called repeatedly with the same value: a dial already registered is kept, and removing a
// missing one does nothing.
void PromotionsListPage::syncDial(bool shown) {
    // The list's end stays clear of the floating button.
    list_->setBottomSpace(shown ? SpeedDialFab::kSize + 24 : 0);
    if (!shown) {
        // dial_ is a QPointer, so it becomes null by itself and the next call with shown = true
        // registers a new dial.
        delete dial_;
        return;
    }
    if (dial_) return;
    SpeedDialOption add;
    add.icon = NavGlyph::localOffer;
    add.label = QStringLiteral("افزودن پروموشن");
    // The shell keeps the options a moment after the page has gone.
    const QPointer<PromotionsListPage> self(this);
    add.onTap = [self] {
        if (self) self->openAdd();
    };
    dial_ = SpeedDialRegistrar::options(d_.app.speedDialOptions(), {add}, std::nullopt, this);
    dial_->setObjectName(QStringLiteral("promotions_speed_dial"));
}

// Applies the view and manage rights together. Without the view right the list gives way to the
// unauthorized view and managing is off too, whatever canManage() says. With view alone the list
// shows, but without the add dial, the empty view's button, or cards that can be tapped.
void PromotionsListPage::applyRights() {
    const bool view = d_.app.vendorContext().state().canView(QStringLiteral("menus"));
    unauthorized_->setVisible(!view);
    list_->setVisible(view);
    const bool manage = view && canManage();
    syncDial(manage);
    if (AppButton *first = list_->emptyView()->actionButton()) first->setVisible(manage);
    // The cards' taps and switches follow the right.
    if (manage != managing_) {
        // Set before the sync, because newCard() reads managing_ to decide which handlers a card
        // gets.
        managing_ = manage;
        list_->sync(true);
    }
}

// Each handler holds its own copy of the promotion, so it acts on the data the card was built
// from. The handlers are set before finish(). A view-only user still gets the options menu, whose
// entries are then chosen by canManage() in showOptions().
QWidget *PromotionsListPage::newCard(const Promotion &p) {
    auto *card = new PromotionCard(p, d_.app.clock().now());
    if (managing_) {
        card->onTap = [this, p] { openEdit(p); };
        card->onSwitch = [this, p] { toggleActive(p); };
    }
    card->onOptions = [this, p] { showOptions(p); };
    card->finish();
    card->setMaximumWidth(1408);
    fitCell(card);
    // Columns of one width, whatever each card holds.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return card;
}

bool PromotionsListPage::wide() const { return AppBreakpoints::windowWidth(this) >= 900; }

void PromotionsListPage::fitCell(QWidget *card) const {
    // The grid's cells are all 180 high; a single column lets each card take its own height.
    if (wide())
        card->setFixedHeight(180);
    else {
        // setFixedHeight() sets both the minimum and the maximum, so both have to be released for
        // the card to find its own height.
        card->setMinimumHeight(0);
        card->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

// Refits the cards only when the window crosses the 900 limit: going from 880 to 920 does the
// work, going on to 1000 does not. Cards made later are fitted in newCard().
void PromotionsListPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (wide() == wideCells_) return;
    wideCells_ = wide();
    // The card has no meta-object of its own: findChildren<PromotionCard *> would match every widget.
    for (QWidget *w : findChildren<QWidget *>())
        if (auto *card = dynamic_cast<PromotionCard *>(w)) fitCell(card);
}

// ---- the layer: sheets, menus and confirmations ----

bool PromotionsListPage::closeSheet() { return layer_->close(); }

// The cast is unchecked and holds only as long as everything given to presentSheet() on this layer
// is a PromotionSheet.
PromotionSheet *PromotionsListPage::sheet() const { return static_cast<PromotionSheet *>(layer_->sheet()); }

void PromotionsListPage::openAdd() { layer_->presentSheet(new PromotionFormSheet(d_, std::nullopt, this)); }

// Hands the form only the id, where openAdd() passes none; the codes and analytics sheets get the
// whole promotion instead.
void PromotionsListPage::openEdit(const Promotion &promotion) {
    layer_->presentSheet(new PromotionFormSheet(d_, promotion.id, this));
}

void PromotionsListPage::openCodes(const Promotion &promotion) {
    layer_->presentSheet(new PromotionCodesSheet(d_, promotion, this));
}

void PromotionsListPage::openAnalytics(const Promotion &promotion) {
    layer_->presentSheet(new PromotionAnalyticsSheet(d_, promotion, this));
}

// Both answers go to the lists and not to the page, so they still count if the page has closed
// meanwhile. The second one replaces the entire filter with a default one, search text included,
// and filterChanged then updates the header.
void PromotionsListPage::openFilters() {
    PromotionsLists *lists = &d_.lists;
    QPointer<PromotionsLists> held(lists);
    common::spawn(showPromotionFilterSheet(
                      this, lists->filter(),
                      [held](PromotionsFilterState next) {
                          if (held) held->setFilter(next);
                      },
                      [held] {
                          if (held) held->setFilter(PromotionsFilterState{});
                      }),
                  QStringLiteral("promotion filters"));
}

// Builds a menu for one promotion, places it near its card and presents it on the page's layer.
// The entries depend on whether the promotion is active, whether it works by code, and whether the
// user may manage.
void PromotionsListPage::showOptions(const Promotion &promotion) {
    QWidget *layer = layer_->newLayer(QStringLiteral("promotions_menu_layer"), false);
    auto *menu = new compact::Panel(layer);
    menu->setObjectName(QStringLiteral("promotion_menu"));
    menu->setProperty("anchored", true);
    auto *v = new QVBoxLayout(menu);
    v->setContentsMargins(AppSpacing::all(AppSpacing::sm));
    const QList<QPair<QString, QString>> entries =
        promotionMenuEntries(promotion.isActive, promotion.activationType == QLatin1String("code"), canManage());
    QPointer<PromotionsListPage> self(this);
    for (const auto &[key, label] : entries) {
        // A line sets the delete entry apart from the ones above it.
        if (key == QLatin1String("delete")) {
            auto *line = new QFrame(menu);
            line->setFrameShape(QFrame::HLine);
            v->addWidget(line);
        }
        auto *b = compact::button(label, QStringLiteral("promotion_menu_") + key, menu,
                                  key == QLatin1String("delete") ? AppButtonType::dangerText : AppButtonType::text);
        b->setLeadingIcon(promotionMenuIcon(key, promotion.isActive));
        const QString chosen = key;
        connect(b, &QAbstractButton::clicked, this, [self, chosen, promotion] {
            if (!self) return;
            // The menu goes first, since the edit, analytics and codes branches present their
            // sheets on this same layer.
            self->layer_->drop();
            if (chosen == QLatin1String("edit")) self->openEdit(promotion);
            if (chosen == QLatin1String("analytics")) self->openAnalytics(promotion);
            if (chosen == QLatin1String("codes")) self->openCodes(promotion);
            if (chosen == QLatin1String("toggle")) self->toggleActive(promotion);
            if (chosen == QLatin1String("delete")) self->askDelete(promotion);
        });
        v->addWidget(b);
    }
    menu->setFixedWidth(190);
    // Settles the height now, because the vertical clamp below reads menu->height().
    menu->adjustSize();
    // Over the card: near its start edge (the right one in a right-to-left window).
    QPoint anchor(width() / 2 - 95, height() / 3);
    if (QWidget *card = findChild<QWidget *>(QStringLiteral("promotion_card_") + promotion.id)) {
        const QPoint topLeft = card->mapTo(this, QPoint(0, 0));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Right to left: 30 in from the card's left edge. Left to right: 10 in from its right edge, then
        // 180 back so the menu stays over the card.
        anchor = QPoint(rtl ? topLeft.x() + 30 : topLeft.x() + card->width() - 10, topLeft.y() + 40);
        // A card at x = 20 and 600 wide gives 610, then 430, so the menu ends at 620, level with
        // the card's right edge. Anchors at 200 or less are not moved back.
        if (!rtl && anchor.x() > 200) anchor.rx() -= 180;
    }
    // Keeps 8 free on each side; 198 is the menu's 190 plus that gap. The inner max matters on a
    // tiny page: at width 150 the upper bound would be -48, below the lower one, which std::clamp
    // does not allow.
    anchor.setX(std::clamp(anchor.x(), 8, std::max(8, width() - 198)));
    anchor.setY(std::clamp(anchor.y(), 8, std::max(8, height() - menu->height() - 8)));
    menu->move(anchor);
    layer_->present(layer, menu);
}

// Asks first, then leaves the deletion to the lists, which offer the undo. The promotion is
// captured by value because the question can stay open while the list changes.
void PromotionsListPage::askDelete(const Promotion &promotion) {
    const QPointer<PromotionsListPage> self(this);
    const auto ask = [self, promotion]() -> QCoro::Task<void> {
        if (!self) co_return;
        const QString message =
            QStringLiteral("آیا از حذف پروموشن «") + promotion.name + QStringLiteral("» مطمئن هستید؟");
        const bool ok = co_await QiroConfirmBottomSheet::show(
            self, QStringLiteral("حذف"), message, QStringLiteral("حذف پروموشن"), QStringLiteral("انصراف"), true);
        // The page may have closed while the question was open, so self is checked again after the
        // wait.
        if (!self || !ok) co_return;
        self->d_.lists.deletePromotionWithUndo(self, promotion.id, promotion.name, promotion);
    };
    common::spawn(ask, QStringLiteral("promotion delete"));
}

// The lists flip the card and put it back on failure; this method only adds the message for the
// user.
void PromotionsListPage::toggleActive(const Promotion &promotion) {
    QPointer<PromotionsListPage> self(this);
    PromotionsLists *lists = &d_.lists;
    AppServices *app = &d_.app;
    const auto run = [self, lists, app, promotion]() -> QCoro::Task<void> {
        // Holds the error past the handler, so the toast is raised after the catch block. An
        // abandoned wait is passed on instead and shows no message.
        std::exception_ptr failure;
        try {
            co_await lists->toggleActive(promotion);
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        // With the page gone there is nothing to show the toast over, so the failure stays silent
        // here.
        if (failure && self)
            app->toastService().showError(
                self, QStringLiteral("خطا در تغییر وضعیت پروموشن"),
                userMessage(failure, QStringLiteral("خطای ناشناخته"), UserMessageDetail::firstField));
    };
    common::spawn(run, QStringLiteral("promotion toggle"));
}

// Takes no services and shows no leading button, so it can stand before the vendor context is
// there. It uses the same skeleton as the list's loading view, which keeps the change to the real
// page small.
PromotionsLoadingPage::PromotionsLoadingPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("promotionsLoadingPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, 0);
    v->setSpacing(AppSpacing::md);
    AppPageHeaderTopBar::Params top;
    top.title = QStringLiteral("پروموشن‌ها");
    top.leadingType = AppPageHeaderLeadingType::none;
    top.location = QStringLiteral("/promotions");
    top.insets = QMargins();
    v->addWidget(new AppPageHeaderTopBar(std::move(top), this));
    v->addWidget(new PromotionsSkeleton, 1);
}

} // namespace qiro::app::promotions
