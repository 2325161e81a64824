/*
 * Runs a two-step screen for placing an order: dishes of one branch are gathered into a draft,
 * then the details are filled in and the order is submitted. draft_ is the shared state: user
 * choices write to it, and refreshChrome, rebuildMenu, rebuildCart and rebuildStepTwo redraw from
 * it. Choosing a branch starts loadBranch, which awaits the menu, then the tables, then the
 * delivery zones. submit checks the draft, awaits the placing, and then either closes through
 * closePlaced or stays open to show a changed total. Coroutines may outlive the page, so after a
 * wait they test a copied alive_ flag or a QPointer before touching members again.
 */
#include "place_order_page.h"
#include "features/orders/presentation/place_order/place_order_common.h"

#include "common/text/persian_digits.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "features/orders/presentation/order_badges.h"
#include "features/orders/presentation/place_order/modifier_picker_sheet.h"
#include "features/orders/state/orders_providers.h"
#include "shared/components/app_motion.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/inputs/steppers/app_inline_quantity_stepper.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QStackedWidget>

#include <QEasingCurve>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include <algorithm>
#include <map>
#include <utility>

namespace qiro::app::orders {

// alive_ lives on the heap so that a coroutine holding its own copy of the pointer can still read
// the flag after the page is destroyed; the destructor sets it to false.
PlaceOrderPage::PlaceOrderPage(PlaceOrderPageDeps deps, QWidget *parent)
    : QWidget(parent), deps_(std::move(deps)), alive_(std::make_shared<bool>(true)) {
    setObjectName(QStringLiteral("placeOrderPage"));
    setAutoFillBackground(true);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *head = new QWidget;
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::sm);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(AppSpacing::xxs);
    title_ = text(QStringLiteral("ثبت سفارش جدید"), 18, 700);
    // The subtitle starts empty because refreshChrome fills it from the step and the draft.
    subtitle_ = text(QString(), 13, 400, roles::onSurfaceVariant);
    subtitle_->setObjectName(QStringLiteral("placeOrderSubtitle"));
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    headRow->addLayout(titles, 1);
    auto *close = new AppButton(QStringLiteral("بستن"), AppButtonType::text, AppIcon::close);
    close->setObjectName(QStringLiteral("placeOrderClose"));
    // requestClose may wait for the user's answer, so it runs as a spawned coroutine, and the page
    // pointer is tested first in case the page has gone before the coroutine starts.
    close->setOnPressed([this] {
        QPointer<PlaceOrderPage> self(this);
        common::spawn(
            [self]() -> QCoro::Task<void> {
                if (self) co_await self->requestClose();
            },
            QStringLiteral("place order close"));
    });
    headRow->addWidget(close, 0, Qt::AlignTop);
    col->addWidget(head);

    // The order of adding matters: index 0 is the menu step and index 1 the details step, the
    // numbers goToStep and refreshChrome test against.
    steps_ = new QStackedWidget;
    auto *one = new QWidget;
    auto *two = new QWidget;
    buildStepOne(one);
    buildStepTwo(two);
    steps_->addWidget(one);
    steps_->addWidget(two);
    col->addWidget(steps_, 1);

    // Both steps have to be built before this: refreshChrome reads steps_ and writes to the cart's
    // widgets without null checks.
    refreshChrome();
    rebuildMenu();
    // The list is fetched only when none was handed in and a loader exists. In every other case,
    // including an empty list with no loader, setBranches runs at once.
    if (deps_.branches.empty() && deps_.loadBranches) {
        // A branch known already loads at once; the list names the rest.
        if (deps_.initialBranchId && !deps_.initialBranchId->isEmpty()) selectBranch(*deps_.initialBranchId);
        // No branch yet: the sheet's shape stands in while the list comes.
        if (!branchId_) showLoadingSkeleton(col);
        QPointer<PlaceOrderPage> self(this);
        common::spawn(
            [self]() -> QCoro::Task<void> {
                if (!self) co_return;
                // A local copy of the loader keeps the callable alive while it is suspended, even
                // if the page and its deps_ are destroyed meanwhile.
                auto load = self->deps_.loadBranches;
                std::vector<DraftBranch> branches;
                try {
                    branches = co_await load();
                } catch (const std::exception &e) {
                    // No list: the page stands without one (no branch, nothing to place).
                    qWarning() << "place order: branches not read:" << e.what();
                }
                // This also runs after a failed read, with an empty list, because setBranches is
                // what removes the skeleton and brings the steps back.
                if (self) self->setBranches(std::move(branches));
            },
            QStringLiteral("place order branches"));
    } else {
        setBranches(deps_.branches);
    }
}

// Stands in for the steps until setBranches arrives, which deletes the group, shows steps_ again
// and restores the subtitle.
void PlaceOrderPage::showLoadingSkeleton(QVBoxLayout *into) {
    auto *group = new AppSkeletonGroup(nullptr, 1500);
    group->setObjectName(QStringLiteral("placeOrderLoadingSkeleton"));
    auto *v = new QVBoxLayout(group);
    v->setContentsMargins(AppSpacing::lg, 0, AppSpacing::lg, AppSpacing::md);
    v->setSpacing(AppSpacing::m);
    // Step one's header controls and its search field.
    for (int i = 0; i < 4; ++i)
        v->addWidget(new AppSkeleton(-1, 44));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::sm);
    for (int i = 0; i < 3; ++i)
        chips->addWidget(new AppSkeleton(90, 32, SkeletonShape::pill));
    chips->addStretch();
    v->addLayout(chips);
    // Five dishes: a picture and two lines each.
    for (int i = 0; i < 5; ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::m);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(AppSpacing::xs);
        lines->addWidget(new AppSkeleton(160, 14));
        lines->addWidget(new AppSkeleton(100, 12));
        row->addWidget(new AppSkeleton(52, 52));
        row->addLayout(lines);
        row->addStretch();
        v->addLayout(row);
    }
    v->addStretch();
    v->addWidget(new AppSkeleton(-1, 64));
    // The group goes in at the index of steps_ with the same stretch of 1, so it fills the area
    // the hidden steps leave and the header does not move.
    into->insertWidget(into->indexOf(steps_), group, 1);
    steps_->hide();
    loadingSkeleton_ = group;
    // This overwrites the text refreshChrome has just set, so showLoadingSkeleton must run after
    // it.
    subtitle_->setText(QStringLiteral("در حال بارگذاری منو..."));
}

// Takes the branch list, whether handed in or loaded, and settles which branch is selected. With
// no list and no initial id nothing is selected.
void PlaceOrderPage::setBranches(std::vector<DraftBranch> branches) {
    if (loadingSkeleton_) {
        loadingSkeleton_->deleteLater();
        loadingSkeleton_ = nullptr;
        steps_->show();
        refreshChrome();
    }
    deps_.branches = std::move(branches);
    // A non-empty initial id wins over the first branch of the list. When the constructor has
    // already selected that id, selectBranch returns at its first line, so the menu is not loaded
    // twice.
    OptText first = deps_.initialBranchId;
    if ((!first || first->isEmpty()) && !deps_.branches.empty()) first = deps_.branches.front().id;
    if (first && !first->isEmpty()) selectBranch(*first);
    // Needed even after selectBranch, which skips its own refresh when the id is unchanged, while
    // the list shown in the field is new.
    refreshBranchField();
}

void PlaceOrderPage::refreshBranchField() {
    BranchSelectorField::Params params;
    params.selectedBranchId = branchId_;
    QList<BranchLookupItem> branches;
    for (const DraftBranch &b : deps_.branches)
        branches << BranchLookupItem{b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())};
    params.branches = branches;
    // A pick in the field comes back through selectBranch, which refreshes this field again; a
    // repeat of the current id ends there, so the two cannot chase each other.
    params.onChanged = [this](const QString &id) { selectBranch(id); };
    branchField_->setParams(std::move(params));
    // With one branch there is nothing to choose, and no gap either.
    branchField_->setVisible(deps_.branches.size() > 1);
}

// Tells suspended coroutines that hold a copy of the flag to stop before they touch the page.
PlaceOrderPage::~PlaceOrderPage() { *alive_ = false; }

void PlaceOrderPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // As a page of the shell below 900 px, the bottom navigation covers the
    // last 108 px; a sheet covers it instead.
    const bool underNavigation = !QiroModalRoute::of(this) && window() && window()->width() < 900;
    layout()->setContentsMargins(0, 0, 0, underNavigation ? 108 : 0);
    // Narrow windows stack the final buttons so their labels stay whole.
    stepTwoBar_->setDirection(width() < 560 ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight);
    // placeCart comes first because it sets cartBeside_, which fitCart uses for its height cap and
    // menuColumnsFor for the width left to the dishes.
    placeCart();
    fitCart();
    // Across the desktop width the dishes' controls change from a pill and a button to a stepper.
    if (menuList_ && (menuColumnsFor() != menuColumns_ || AppBreakpoints::isDesktop(this) != menuWide_)) rebuildMenu();
}

void PlaceOrderPage::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Built before it had a window, the menu took the page's own width for the window's.
    if (menuList_ && AppBreakpoints::isDesktop(this) != menuWide_) rebuildMenu();
}

QSize PlaceOrderPage::sizeHint() const {
    // The page takes the height it is given: as a dialog it asks for the
    // window's, so the dishes are a screenful, not a strip.
    const QWidget *w = window();
    return QSize(QWidget::sizeHint().width(), std::max(QWidget::sizeHint().height(), w ? w->height() : 0));
}

int PlaceOrderPage::heightForWidth(int width) const {
    const QWidget *w = window();
    return std::max(QWidget::heightForWidth(width), w ? w->height() : 0);
}

// Two columns need 880 px. On a page 1400 px wide with the closed cart the dishes get two columns;
// with the cart open beside them they have 1400 * 3 / 5 = 840 px and drop to one.
int PlaceOrderPage::menuColumnsFor() const {
    // Beside the open cart the dishes keep three fifths of the width.
    const int available = cartOpen_ && cartBeside_ ? width() * 3 / 5 : width();
    return available >= 880 ? 2 : 1;
}

// Moves the cart panel between its own column, from 800 px up, and the foot of the dishes' cell
// below that width. It may be called on every resize, since it does nothing while the mode is
// unchanged.
void PlaceOrderPage::placeCart() {
    if (!menuGrid_ || !cartPanel_) return;
    const bool beside = width() >= 800;
    // The indexOf test lets the first call through: the panel is not in the grid yet, even if
    // cartBeside_ already holds the right value.
    if (beside == cartBeside_ && menuGrid_->indexOf(cartPanel_) >= 0) return;
    cartBeside_ = beside;
    menuGrid_->removeWidget(cartPanel_);
    if (beside) {
        // The dishes keep three fifths of the width while the cart is open.
        menuGrid_->addWidget(cartPanel_, 0, 1);
        menuGrid_->setColumnStretch(0, 3);
    } else {
        // In the narrow mode the panel shares cell 0,0 with the dishes and is aligned to the
        // bottom, so it lies over them, and column 1 gives up its stretch.
        menuGrid_->addWidget(cartPanel_, 0, 0, Qt::AlignBottom);
        menuGrid_->setColumnStretch(0, 1);
        menuGrid_->setColumnStretch(1, 0);
    }
    if (cartList_) rebuildCart();
}

// Turns cartExpansion_, from 0 for closed to 1 for open, into opacity, height and visibility. With
// a full height of 300 px, 0.5 gives half opacity and, over the list, a limit of 150 px.
void PlaceOrderPage::applyCartExpansion() {
    if (!cartPanel_) return;
    cartFade_->setOpacity(cartExpansion_);
    // Over the list's foot it rises from the bar; beside the dishes it fades in its column.
    const int full = cartPanel_->sizeHint().height();
    // At full expansion the limit is lifted altogether, so lines added to an open cart are not cut
    // off at the height measured earlier.
    cartPanel_->setMaximumHeight(cartBeside_ || cartExpansion_ >= 1.0 ? QWIDGETSIZE_MAX
                                                                      : int(std::round(full * cartExpansion_)));
    // A closing cart stays visible until its expansion reaches 0; hiding it with cartShown_ alone
    // would cut the animation short.
    cartPanel_->setVisible(cartShown_ || cartExpansion_ > 0);
    // The bar's arrow goes once an emptied cart has closed.
    if (cartArrow_) cartArrow_->setVisible(!draft_.items.empty() || cartShown_ || cartExpansion_ > 0);
}

// Fixes the scroll area at the height of its lines, up to a cap. Over the list on a page 900 px
// high the cap is 360: lines of 200 px get 200, lines of 500 get 360 and scroll. The cap never
// falls below 150, so a page of 300 px allows 150 and not 120.
void PlaceOrderPage::fitCart() {
    if (!cartScroll_) return;
    // The open cart shows its lines whole up to two fifths of the page, then
    // scrolls; a scroll area alone would shrink to a strip beside the menu.
    QWidget *lines = cartScroll_->widget();
    lines->ensurePolished(); // the lines' fonts decide their height
    const int wanted = lines->sizeHint().height();
    // Beside the dishes the cart may take the list's height.
    const int cap =
        cartBeside_ && menuScroll_ ? std::max(150, menuScroll_->height() - 80) : std::max(150, height() * 2 / 5);
    cartScroll_->setFixedHeight(std::min(wanted, cap));
}

int PlaceOrderPage::currentStep() const { return steps_->currentIndex(); }

// An id that is not in the list still yields a branch, with an empty name and no venue. This
// happens when the initial branch is selected before the list has come.
std::optional<DraftBranch> PlaceOrderPage::branch() const {
    if (!branchId_) return std::nullopt;
    for (const DraftBranch &b : deps_.branches)
        if (b.id == *branchId_) return b;
    return DraftBranch{*branchId_, QString(), std::nullopt, std::nullopt};
}

// Switches the page to another branch and starts loading its data. An empty id or the current one
// changes nothing, which lets callers repeat the call freely.
void PlaceOrderPage::selectBranch(const QString &id) {
    if (id.isEmpty() || (branchId_ && *branchId_ == id)) return;
    branchId_ = id;
    // Tables and zones are loaded per branch, so ids chosen under the previous branch must not be
    // carried into the new one.
    draft_.tableId.reset();
    draft_.tableName.reset();
    draft_.deliveryZoneId.reset();
    if (auto *zoneField = findChild<AppSelectInputField *>(QStringLiteral("deliveryZoneSelect")))
        zoneField->setValue(std::nullopt);
    categoryId_ = QStringLiteral("all");
    refreshBranchField();
    QPointer<PlaceOrderPage> self(this);
    common::spawn(
        [self, id]() -> QCoro::Task<void> {
            if (self) co_await self->loadBranch(id);
        },
        QStringLiteral("place order menu"));
}

namespace {} // namespace

// Loads the menu, tables and zones one after another, each in its own try block, so a failure in
// one does not keep the next from loading. Only a failed or empty menu shows an error.
QCoro::Task<void> PlaceOrderPage::loadBranch(QString id) {
    // The placeholder branch has no menu of its own: nothing is asked, nothing changes.
    if (id.trimmed().isEmpty() || id == u"default_branch") co_return;
    // After a wait the page may be gone, and reading alive_ through it would then be invalid. The
    // copy lives in the coroutine itself, and it is tested on both the normal and the exception
    // path.
    const auto alive = alive_;
    // The loading state is drawn before the first wait, and any error left from an earlier load is
    // cleared with it.
    menuLoading_ = true;
    menuError_.reset();
    rebuildMenu();
    try {
        std::vector<Json> menu;
        if (deps_.loadMenu) {
            auto load = deps_.loadMenu;
            menu = co_await load(id);
        }
        if (!*alive) co_return;
        // Without a menu loader the list is empty too, so that case ends in the same message as a
        // branch with no menu.
        categories_ = std::move(menu);
        if (categories_.empty()) menuError_ = QStringLiteral("منویی برای این شعبه تعریف نشده است.");
    } catch (const std::exception &) {
        if (!*alive) co_return;
        // The cloud's own Persian message when it gave one; never an address
        // or a library's English text.
        menuError_ = QStringLiteral("خطا در دریافت منوی شعبه: ") +
                     userMessage(std::current_exception(), QStringLiteral("دوباره تلاش کنید."));
    }
    menuLoading_ = false;
    rebuildCategories();
    rebuildMenu();
    try {
        std::vector<DraftTable> tables;
        if (deps_.loadTables) {
            auto load = deps_.loadTables;
            tables = co_await load(id);
        }
        if (!*alive) co_return;
        tables_ = std::move(tables);
    } catch (const std::exception &) {
        if (!*alive) co_return; // the list stays as it was
    }
    try {
        std::vector<DraftDeliveryZone> zones;
        if (deps_.loadDeliveryZones) {
            auto load = deps_.loadDeliveryZones;
            zones = co_await load(id);
        }
        if (!*alive) co_return;
        zones_ = std::move(zones);
    } catch (const std::exception &) {
        if (!*alive) co_return; // no zone choice; the fee is typed
    }
    // The field is looked up by its object name and skipped when it does not exist.
    if (auto *zoneField = findChild<AppSelectInputField *>(QStringLiteral("deliveryZoneSelect"))) {
        QList<SearchSelectItem> items;
        for (const DraftDeliveryZone &z : zones_) {
            SearchSelectItem item;
            item.value = z.id;
            item.label = z.name;
            // A zone with a fee of 0 is labelled as free delivery instead of showing a price of
            // zero.
            item.subtitle = z.fee > 0 ? QStringLiteral("هزینه ارسال: ") + MoneyFormatter::formatPriceWithCurrency(z.fee)
                                      : QStringLiteral("ارسال رایگان");
            items << item;
        }
        zoneField->setItems(items);
        zoneField->setValue(draft_.deliveryZoneId);
    }
    rebuildStepTwo();
    if (auto *tableField = findChild<AppSelectInputField *>(QStringLiteral("tableSelect"))) {
        QList<SearchSelectItem> items;
        for (const DraftTable &t : tables_) {
            SearchSelectItem item;
            item.value = t.id;
            item.label = common::toPersianDigits(t.label);
            if (t.capacity) item.subtitle = common::toPersianDigits(*t.capacity) + QStringLiteral(" نفره");
            items << item;
        }
        tableField->setItems(items);
        tableField->setValue(draft_.tableId);
    }
}

// Adds one dish to the draft, straight away or after the modifier picker. Dishes that cannot be
// ordered are ignored here, so callers need not filter them. The picker's callback holds its own
// copy of the dish, because the reference may no longer be valid when the user confirms.
void PlaceOrderPage::addMenuFood(const MenuFood &food) {
    if (!food.orderable) return;
    if (food.hasModifierGroups) {
        // The picker may answer after the page is destroyed; the guarded pointer is then null and
        // the choice is dropped.
        QPointer<PlaceOrderPage> self(this);
        ModifierPickerSheet::show(this, food.raw,
                                  [self, food](std::vector<DraftModifierSelection> chosen, OptText note) {
                                      if (!self) return;
                                      self->draft_.addFood(food, std::move(chosen), std::move(note));
                                      self->refreshChrome();
                                      self->rebuildMenu();
                                      self->openCartFirstTime();
                                      self->rebuildCart();
                                  });
        return;
    }
    draft_.addFood(food);
    refreshChrome();
    rebuildMenu();
    // This may set cartOpen_, so it has to come before rebuildCart, which does the drawing.
    openCartFirstTime();
    rebuildCart();
}

// Opens the cart unasked while hasSeenCart answers false; without that callback it never does. It
// only changes the flag, so the caller must rebuild the cart afterwards.
void PlaceOrderPage::openCartFirstTime() {
    if (!deps_.hasSeenCart || deps_.hasSeenCart()) return;
    if (deps_.markCartSeen) deps_.markCartSeen();
    if (!draft_.items.empty()) cartOpen_ = true;
}

void PlaceOrderPage::addFood(const QString &foodId) {
    // Searching "all" with an empty query finds the dish whatever category or search text the user
    // has set. An unknown id adds nothing.
    for (const MenuFood &f : visibleFoods(categories_, QStringLiteral("all"), QString()))
        if (f.id == foodId) return addMenuFood(f);
}

// Brings the titles, cart bar, buttons and chips in line with the draft and the current step. It
// ends by rebuilding step two, so callers that change the draft need not do that separately.
void PlaceOrderPage::refreshChrome() {
    const int step = currentStep();
    title_->setText(step == 0 ? QStringLiteral("ثبت سفارش جدید")
                              : QStringLiteral("مشخصات و نهایی‌سازی سفارش"));
    if (step == 1)
        subtitle_->setText(QStringLiteral("بررسی اقلام فاکتور، اطلاعات مشتری و آدرس"));
    else if (!draft_.items.empty())
        subtitle_->setText(common::toPersianDigits(draft_.itemCount()) + QStringLiteral(" مورد انتخاب شده (") +
                           MoneyFormatter::formatPriceWithCurrency(draft_.grandTotal()) + u')');
    else
        subtitle_->setText(QStringLiteral("یک یا چند آیتم از منو انتخاب کنید"));
    cartSummary_->setText(common::toPersianDigits(draft_.itemCount()) + QStringLiteral(" مورد انتخاب شده"));
    cartTotal_->setText(MoneyFormatter::formatPriceWithCurrency(draft_.grandTotal()));
    next_->setEnabled(!draft_.items.empty());
    cartToggle_->setTappable(!draft_.items.empty());
    static_cast<CartBadge *>(cartBadge_)->setActive(!draft_.items.empty());
    // No arrow while there is nothing to show, unless the cart is still open.
    cartArrow_->setVisible(!draft_.items.empty() || cartOpen_ || cartExpansion_ > 0);
    for (QWidget *w : fulfillmentChips_) {
        auto *chip = static_cast<AppSelectableChip *>(w);
        // Chips are matched by object name: a fulfillmentType of "delivery" would select the chip
        // named "fulfillment_delivery" and clear the others.
        chip->setSelected(chip->objectName() == QStringLiteral("fulfillment_") + draft_.fulfillmentType);
    }
    rebuildStepTwo();
}

void PlaceOrderPage::setDeliveryZone(const OptText &zoneId) {
    // An empty choice is no zone; an id the list lacks falls back to its first zone's fee.
    draft_.deliveryZoneId = zoneId && !zoneId->isEmpty() ? zoneId : OptText();
    // The emptiness test protects zones_.front() below. Before any zones are loaded the id is
    // stored and the fee field is left alone.
    if (draft_.deliveryZoneId && !zones_.empty()) {
        const auto match = std::find_if(zones_.begin(), zones_.end(),
                                        [&](const DraftDeliveryZone &z) { return z.id == *draft_.deliveryZoneId; });
        const DraftDeliveryZone &zone = match != zones_.end() ? *match : zones_.front();
        if (zone.fee > 0 && feeText_) feeText_->setText(MoneyFormatter::formatPrice(zone.fee));
    }
    if (auto *zoneField = findChild<AppSelectInputField *>(QStringLiteral("deliveryZoneSelect")))
        zoneField->setValue(draft_.deliveryZoneId);
    rebuildStepTwo();
}

void PlaceOrderPage::setFulfillmentType(const QString &type) {
    // The type is stored as given; refreshChrome then marks the matching chip and rebuilds step
    // two.
    draft_.fulfillmentType = type;
    refreshChrome();
}

void PlaceOrderPage::setOrderStatus(const QString &status) {
    if (status.isEmpty()) return;
    draft_.orderStatus = status;
    rebuildStepTwo();
}

// Step 1 is refused while the draft is empty, whereas going back to step 0 is always allowed.
// Either move closes the cart.
void PlaceOrderPage::goToStep(int step) {
    if (step == 1 && draft_.items.empty()) return;
    cartOpen_ = false;
    rebuildCart();
    // This has to be read before setCurrentIndex; afterwards the two would be equal and the fade
    // would never run.
    const bool changed = steps_->currentIndex() != step;
    steps_->setCurrentIndex(step);
    refreshChrome();
    if (!changed) return;
    // The new step fades in over the screen change's 300 ms.
    const int ms = appMotionDuration(this, kStepChangeMs);
    // With no duration the step simply stays as shown. Going on would first set its opacity to 0
    // for nothing.
    if (ms <= 0) return;
    QWidget *shown = steps_->currentWidget();
    auto *fade = new QGraphicsOpacityEffect(shown);
    fade->setOpacity(0);
    // The widget takes ownership of the effect and deletes any effect it had, such as one from a
    // fade still running.
    shown->setGraphicsEffect(fade);
    auto *in = new QVariantAnimation(shown);
    in->setObjectName(QStringLiteral("placeOrderStepFade"));
    in->setDuration(ms);
    in->setEasingCurve(QEasingCurve::OutCubic);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    // Using the effect as the connection's context ends the updates once it is deleted, so an
    // older animation cannot write through a dangling pointer.
    connect(in, &QVariantAnimation::valueChanged, fade, [fade](const QVariant &v) { fade->setOpacity(v.toDouble()); });
    QPointer<QWidget> page(shown);
    // Removing the effect deletes it and lets the step paint directly again instead of through an
    // off-screen image.
    connect(in, &QVariantAnimation::finished, this, [page] {
        if (page) page->setGraphicsEffect(nullptr);
    });
    in->start(QAbstractAnimation::DeleteWhenStopped);
}

// Places the draft and returns true once an order exists, even if its payment failed or its total
// changed. It returns false when a submit is already running, when the draft has a problem or when
// the placing fails.
QCoro::Task<bool> PlaceOrderPage::submit() {
    if (submitting_) co_return false;
    const auto chosen = branch();
    // problem() is given the optional branch and has to report a missing one, because chosen is
    // dereferenced further down without another check.
    if (const auto problem = draft_.problem(chosen)) {
        QiroToast::showError(problem->first, this, problem->second);
        co_return false;
    }
    const auto alive = alive_;
    // Set before the wait, so a second press during it returns false at the top instead of placing
    // the order twice.
    submitting_ = true;
    rebuildStepTwo();
    const PlaceOrderRequest request = draft_.toRequest(deps_.completeBranch ? deps_.completeBranch(*chosen) : *chosen);
    std::optional<Order> placed = co_await deps_.placeOrder.placeOrder(request);
    // With the page gone the caller still learns the outcome, but no toast is shown and no member
    // is touched.
    if (!*alive) co_return placed.has_value();
    // Cleared on success and failure alike, so a failed attempt can be repeated with the same
    // draft.
    submitting_ = false;
    rebuildStepTwo();
    if (!placed) {
        QiroToast::showError(QStringLiteral("خطا در ثبت سفارش"), this,
                             deps_.placeOrder.error().value_or(QStringLiteral("خطایی رخ داد. دوباره تلاش کنید.")));
        co_return false;
    }
    const std::optional<CounterSettlement> settled = deps_.placeOrder.lastSettlement();
    // The number the kitchen and the guest will quote, on a toast that outlives
    // the sheet. Until the cloud has the order its number may still change:
    // it is not announced as final.
    const QString number = MoneyFormatter::convertEnglishToPersianNumbers(placed->displayNumber());
    // An order placed online counts as known to the cloud. One placed offline counts only if its
    // settlement carries a cloudTotal; otherwise its number is announced as temporary.
    const bool cloudHasIt = !deps_.placeOrder.lastWasOffline() || (settled && settled->cloudTotal);
    if (!cloudHasIt)
        QiroToast::showSuccess(
            window(),
            QStringLiteral("شماره موقت سفارش: ") + number +
                QStringLiteral(" (پس از ثبت در سرور قطعی می‌شود)") +
                (settled
                     ? QStringLiteral(
                           " مبلغ نهایی ممکن است هنگام همگام‌سازی تغییر کند.")
                     : QString()),
            QStringLiteral("سفارش ثبت شد"));
    else
        QiroToast::showSuccess(window(), QStringLiteral("شماره سفارش: ") + number, QStringLiteral("سفارش ثبت شد"));
    // A failed payment does not undo the order: the user sees this error besides the success
    // toast, and the order is still marked as placed.
    if (settled && settled->paymentError)
        QiroToast::showError(QStringLiteral("پرداخت سفارش ثبت نشد"), window(), settled->paymentError);
    // The dishes remain in the draft, so this flag is what keeps requestClose from warning about
    // unsaved changes after a successful order.
    placed_ = true;
    placedOrder_ = *placed;
    if (settled && settled->totalChanged()) {
        // The cashier takes the cloud's total: the sheet stays to show it
        // with its discount, and its button now only closes it.
        cloudTotal_ = settled->cloudTotal;
        rebuildStepTwo();
        co_return true;
    }
    // This may destroy the page, so nothing but the return follows it.
    closePlaced();
    co_return true;
}

// Reports the placed order, then closes the sheet with the result true. The callback may destroy
// the page, hence the flag copied beforehand and tested before the route is looked up. Outside a
// modal route only the callback runs.
void PlaceOrderPage::closePlaced() {
    const auto alive = alive_;
    if (deps_.onPlaced && placedOrder_) deps_.onPlaced(*placedOrder_);
    if (!*alive) return;
    if (auto *route = QiroModalRoute::of(this)) route->pop(QVariant(true));
}

// Returns true when the page was left and false when the user chose to stay or the page vanished
// during the question. An empty draft or an order already placed closes without asking.
QCoro::Task<bool> PlaceOrderPage::requestClose() {
    if (!draft_.items.empty() && !placed_) {
        // A draft is not thrown away without asking.
        const auto alive = alive_;
        const bool leave = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("خروج بدون ذخیره"),
            QStringLiteral(
                "تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو تغییرات اطمینان دارید؟"),
            QStringLiteral("خروج بدون ذخیره"), QStringLiteral("انصراف"), true);
        if (!*alive || !leave) co_return false;
    }
    if (deps_.onCancel) deps_.onCancel();
    // The route is popped with no value here, unlike the true that closePlaced passes for a placed
    // order.
    if (auto *route = QiroModalRoute::of(this)) route->pop();
    co_return true;
}

void PlaceOrderPage::showAsSheet(QWidget *context, PlaceOrderPageDeps deps) {
    QiroBottomSheetShowOptions o;
    o.isFullScreen = true;
    // A counter's work surface: wide enough for the dishes and the cart side by side.
    o.dialogMaxWidth = 1320;
    // The shared pointer lets the builder be copied cheaply and keeps the dependencies alive until
    // the page is built, which then takes its own copy.
    auto shared = std::make_shared<PlaceOrderPageDeps>(std::move(deps));
    // Everything the coroutine needs is passed as a parameter, because parameters are copied into
    // its frame. Captures would belong to the temporary lambda, which is gone before the sheet
    // closes.
    common::spawn(
        [](QWidget *ctx, std::shared_ptr<PlaceOrderPageDeps> d,
           QiroBottomSheetShowOptions options) -> QCoro::Task<void> {
            auto builder = [d]() -> QWidget * { return new PlaceOrderPage(*d); };
            co_await QiroBottomSheet::show(ctx, builder, options);
        }(context, shared, o),
        QStringLiteral("place order sheet"));
}

} // namespace qiro::app::orders
