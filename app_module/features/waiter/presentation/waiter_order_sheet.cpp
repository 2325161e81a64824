/*
 * Carries one waiter order from the menu to the kitchen: it loads the menu, keeps the cart, slides
 * the cart panel and places the order. State lives in the sheet's members, and most changes end in
 * rebuild, which discards body_ and draws the current step anew; the title, the subtitle and the
 * search field outlive it. Taps on foods go through tapFood or addFood, by way of openPicker where
 * a choice is needed, and end in a new or a larger cart line. submit starts a seating first if one
 * is asked for, then places what request gathers. The coroutines hold the sheet in a QPointer,
 * because it can be closed while they wait.
 */
#include "common/async/abandoned.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/storage/preferences_storage.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/orders/data/orders_models.h"
#include "features/tables/data/tables_repository.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_food_card.h"
#include "features/waiter/presentation/waiter_order_common.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/app_back_button.h"
#include "shared/components/app_motion.h"
#include "shared/components/inputs/steppers/app_floating_stepper_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/search_select.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::waiter {

namespace {

// The items bar's arrow: up while the cart is closed, turned by the
// panel's expansion (its "turn" in degrees) to point down once it is open.
class WaiterCartArrow : public QWidget {
public:
    explicit WaiterCartArrow(QWidget *parent) : QWidget(parent) {
        setFixedSize(18, 18);
        // Lets presses fall through to the items bar beneath, which owns the click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moves the origin to the centre, turns, and moves it back, so the arrow spins about its
        // own middle (9, 9) and not about the corner.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(property("turn").toDouble());
        p.translate(-width() / 2.0, -height() / 2.0);
        AppIcons::paint(p, AppIcon::chevronUp, QRectF(rect()), AppTheme::of(this).status.active);
    }
};

} // namespace

// Copies the start values into members, builds the parts that outlive a rebuild, draws once and
// then starts loading the menu. The title, subtitle, search field and animation must exist before
// the first rebuild, which uses them without a test.
WaiterOrderSheet::WaiterOrderSheet(WaiterFloorPage &page, WaiterOrderStart start, QWidget *parent)
    : QFrame(parent), page_(page), start_(std::move(start)) {
    setObjectName(QStringLiteral("waiter_order_sheet"));
    branchId_ = page_.deps().state.branchId();
    table_ = start_.table;
    // A given guest count wins; otherwise the table's capacity stands in, at least 1. A table for
    // 4 with no count starts at 4, and an order without a table starts at 1.
    guests_ = start_.guestCount.value_or(table_ ? std::max(1, table_->table.capacity.value_or(1)) : 1);
    name_ = start_.customerName.value_or(QString());
    phone_ = start_.customerPhone.value_or(QString());
    notes_ = start_.notes.value_or(QString());
    itemsBarSeen_ = page_.deps().app.preferences().hasSeenOrderItemsBar();
    // One id for every attempt of this sheet: a retry after a time-out is
    // the same order to every store, never a second one.
    clientOrderId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::ml));
    column_->setSpacing(AppSpacing::s);
    // The title, its subtitle and the search stay while the rest is drawn
    // again, so typing keeps its place.
    title_ = orderLabel(QString(), this, 17, true);
    title_->setObjectName(QStringLiteral("waiter_order_title"));
    column_->addWidget(title_);
    subtitle_ = orderLabel(QString(), this, 12);
    subtitle_->setObjectName(QStringLiteral("waiter_order_step"));
    column_->addWidget(subtitle_);
    searchField_ = new QLineEdit(this);
    searchField_->setObjectName(QStringLiteral("waiter_order_search"));
    searchField_->setPlaceholderText(
        QStringLiteral("جستجوی نام غذا، نوشیدنی یا دسته‌بندی..."));
    searchField_->setClearButtonEnabled(true);
    searchField_->addAction(AppIcons::icon(AppIcon::search, 18, AppTheme::of(this).colors.onSurfaceVariant),
                            QLineEdit::LeadingPosition);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString &text) { setSearch(text); });
    column_->addWidget(searchField_);
    // The cart panel's slide: the linear progress, eased out on the way up
    // and in on the way down.
    cartAnim_ = new QVariantAnimation(this);
    cartAnim_->setStartValue(0.0);
    cartAnim_->setEndValue(1.0);
    connect(cartAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        cartProgress_ = value.toDouble();
        applyCartExpansion();
    });
    // Qt emits this when the animation reaches its end, not when stop() cuts it short, so the
    // paths that stop it by hand and set the progress to 0 clear the snapshot themselves.
    connect(cartAnim_, &QVariantAnimation::finished, this, [this] {
        // Fully closed with the cart emptied: what it showed while closing goes.
        if (cartProgress_ <= 0 && cart_.empty() && !cartSnapshot_.empty()) {
            cartSnapshot_.clear();
            rebuild();
        }
    });
    rebuild();
    common::spawn(loadMenu(), QStringLiteral("waiter menu"));
}

// Loads or reloads the menu, from the constructor and from the error view's retry. It shows the
// loading state first, and touches no member after the wait until the sheet is known to exist.
QCoro::Task<void> WaiterOrderSheet::loadMenu() {
    QPointer<WaiterOrderSheet> self(this);
    loading_ = true;
    menuFailed_ = false;
    rebuild();
    WaiterOrdering *ordering = &page_.deps().ordering;
    // A local copy, which lives in the coroutine's own frame and so stays valid through the wait
    // even if the sheet is destroyed.
    const QString branch = branchId_;
    std::vector<Json> categories;
    try {
        // With no menuTree set the list stays empty, which ends in the same error view as a failed
        // load.
        if (ordering->menuTree) categories = co_await ordering->menuTree(branch);
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is passed on rather than treated as a failed load, so none of the
        // steps below run for it.
        throw;
    } catch (...) {
        categories.clear();
    }
    if (!self) co_return;
    categories_.clear();
    foods_.clear();
    QStringList seen;
    for (const Json &category : categories) {
        if (!category.is_object()) continue;
        categories_.push_back(category);
        if (!category.contains("foods") || !category["foods"].is_array()) continue;
        for (const Json &food : category["foods"]) {
            if (!food.is_object()) continue;
            const QString id = lenient::idOr(food, "id");
            // foods_ holds one entry per id, the first one met, while categories_ keeps the
            // repeats. A food listed in two categories is therefore shown under both but is looked
            // up as a single food.
            if (seen.contains(id)) continue;
            seen << id;
            foods_.push_back(food);
        }
    }
    // An empty menu and a failed one read alike: nothing to order from here.
    menuFailed_ = categories_.empty();
    loading_ = false;
    rebuild();
}

// Applies the category first and the search second, keeping the menu's order. A match on the
// category's name lets through all of that category's foods. The result holds copies, so it does
// not depend on categories_ staying as it is.
std::vector<std::pair<QString, Json>> WaiterOrderSheet::visibleFoods() const {
    std::vector<std::pair<QString, Json>> out;
    for (const Json &category : categories_) {
        const QString id = lenient::idOr(category, "id");
        if (category_ != u"all" && id != category_) continue;
        const QString categoryName = lenient::textFormOr(category, "name");
        if (!category.contains("foods") || !category["foods"].is_array()) continue;
        for (const Json &food : category["foods"]) {
            if (!food.is_object()) continue;
            if (!search_.isEmpty()) {
                // search_ is already trimmed and in lower case, so only the menu's text is lowered
                // here.
                const auto has = [&](const QString &text) { return text.toLower().contains(search_); };
                if (!has(lenient::textFormOr(food, "name")) && !has(lenient::textFormOr(food, "description")) &&
                    !has(categoryName))
                    continue;
            }
            out.emplace_back(categoryName, food);
        }
    }
    return out;
}

// The pointer leads into foods_, which loadMenu clears and refills. Callers copy the food before
// doing anything that could lead to a reload, and take null as an id the menu does not have.
const Json *WaiterOrderSheet::foodById(const QString &foodId) const {
    for (const Json &f : foods_)
        if (lenient::idOr(f, "id") == foodId) return &f;
    return nullptr;
}

void WaiterOrderSheet::setCategory(const QString &categoryId) {
    page_.deps().app.interactionTracker().trackClick(categoryId, QStringLiteral("waiter_category_filter"));
    category_ = categoryId;
    menuScroll_ = 0; // another list starts at its top
    rebuild();
}

// Called by the field on each edit, and usable from code as well. The query is compared after
// trimming and lowering, so typing a space after a word does not redraw the menu.
void WaiterOrderSheet::setSearch(const QString &text) {
    const QString query = text.trimmed().toLower();
    if (query == search_) return;
    // Set before setText, which fires textChanged and enters this method again; the inner call
    // then finds the same query and returns.
    search_ = query;
    if (searchField_ && searchField_->text() != text) searchField_->setText(text);
    menuScroll_ = 0;
    rebuild();
}

void WaiterOrderSheet::markItemsBarSeen() {
    // Checked first so that the preference is written at most once per sheet.
    if (itemsBarSeen_) return;
    itemsBarSeen_ = true;
    page_.deps().app.preferences().setHasSeenOrderItemsBar();
}

void WaiterOrderSheet::toggleCart() {
    // An empty cart has nothing to show, so the bar neither opens the panel nor counts as seen.
    if (cart_.empty()) return;
    markItemsBarSeen();
    // Open or opening: it closes; closed, closing or stopped: it opens.
    const bool opening = cartOpen_ && (cartProgress_ >= 1.0 || cartAnim_->state() == QAbstractAnimation::Running);
    animateCart(!opening);
}

// Turns linear progress into the share of the height on view. At progress 0.5 an opening panel
// stands at 0.875, a closing one at 0.125; of a height of 280 that is 245 and 35. The clamp keeps
// rounding from leaving the range 0 to 1.
double WaiterOrderSheet::cartExpansion() const {
    const QEasingCurve curve(cartOpen_ ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    return std::clamp(curve.valueForProgress(cartProgress_), 0.0, 1.0);
}

void WaiterOrderSheet::animateCart(bool open) {
    // Read before anything changes, because the rebuild below may create or drop the holder.
    const bool wasShown = cartHolder_ != nullptr;
    cartOpen_ = open;
    cartAnim_->stop();
    const double target = open ? 1.0 : 0.0;
    const int full = appMotionDuration(this, open ? kCartOpenMs : kCartCloseMs);
    // From where it stands, in the part of the full time that is left.
    const int ms = int(std::round(full * std::abs(target - cartProgress_)));
    // No time left, or motion turned down to a duration of 0: jump to the target. Since finished
    // will not fire here, the snapshot is cleared on the spot, and closing always redraws so that
    // the holder goes.
    if (ms <= 0) {
        cartProgress_ = target;
        if (!open && cart_.empty()) cartSnapshot_.clear();
        if (open != wasShown || !open) rebuild();
        applyCartExpansion();
        return;
    }
    // rebuild creates the holder only once cartOpen_ is set, as it was above; without this call
    // the animation would have no panel to slide.
    if (open && !wasShown) rebuild();
    cartAnim_->setStartValue(cartProgress_);
    cartAnim_->setEndValue(target);
    cartAnim_->setDuration(ms);
    cartAnim_->start();
}

// Also called at the end of rebuild, because a new holder and a new arrow know nothing of the
// current progress. Either pointer is null when the drawn step has no such widget.
void WaiterOrderSheet::applyCartExpansion() {
    const double e = cartExpansion();
    if (cartHolder_) {
        cartHolder_->setFixedHeight(int(std::round(kCartPanelHeight * e)));
        cartHolder_->setVisible(e > 0);
    }
    if (cartArrow_) {
        // Expansion 0 leaves the arrow pointing up, 0.5 turns it a quarter, and 1 gives 180
        // degrees, pointing down. A dynamic property does not repaint by itself, hence the update.
        cartArrow_->setProperty("turn", e * 180.0);
        cartArrow_->update();
    }
}

void WaiterOrderSheet::trackFood(const Json &food, const char *action) {
    page_.deps().app.interactionTracker().trackClick(
        lenient::idOr(food, "id"), QStringLiteral("food"),
        Json::object({{"action", action}, {"food_name", lenient::textFormOr(food, "name").toStdString()}}));
}

// Draws the whole step anew from the members. The order counts: the old cards are traced while
// still visible, the old body is retired, the new one is built, and the panel is laid out last.
// Call it after the state is changed, never between two halves of a change.
void WaiterOrderSheet::rebuild() {
    // How each food card stood, so a card drawn again eases from there.
    cardTraces_.clear();
    if (body_)
        for (QFrame *frame : body_->findChildren<QFrame *>()) {
            auto *card = dynamic_cast<WaiterFoodCard *>(frame);
            if (!card) continue;
            CardTrace trace;
            trace.background = card->look().background;
            trace.border = card->look().border;
            trace.borderWidth = card->look().borderWidth;
            // Only a control in sight is pictured for its fade.
            if (card->control && !card->control->visibleRegion().isEmpty()) {
                trace.controlKey = card->control->key();
                // A fade under way goes on from where it stands.
                trace.fadingFrom = card->control->fadingFrom();
                trace.fadeProgress = card->control->progress();
                if (trace.fadingFrom.isNull()) trace.control = card->control->picture();
            }
            // The key is the food's id, cut from the object name: "waiter_food_17" gives "17".
            // buildFoodCard sets that name and looks the trace up by the same id, so the prefix
            // has to match in both places.
            cardTraces_.insert(card->objectName().mid(int(qstrlen("waiter_food_"))), trace);
        }
    if (body_) {
        body_->hide();
        // Deleted later, not at once: rebuild is often reached from a button inside this very
        // body, whose handler is still running.
        body_->deleteLater();
    }
    // Both belonged to the old body, and applyCartExpansion must not reach them. They are set
    // again only if the menu step is drawn.
    cartHolder_ = nullptr;
    cartArrow_ = nullptr;
    body_ = new QWidget(this);
    auto *v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    // While a reload runs, the earlier failure must not show, so loading takes precedence.
    const bool failed = !loading_ && menuFailed_;
    QString title =
        table_ ? QStringLiteral("سفارش سر میز — ") + table_->displayName() : QStringLiteral("ثبت سفارش حضوری جدید");
    QString subtitle;
    if (failed) {
        title = QStringLiteral("خطا در بارگذاری منو");
    } else if (loading_) {
        subtitle = QStringLiteral("در حال بارگذاری منو...");
    } else if (step_ == 0) {
        subtitle = cart_.empty() ? QStringLiteral("یک یا چند آیتم از منو انتخاب کنید")
                                 : QString::number(itemCount()) + QStringLiteral(" مورد انتخاب شده (") +
                                       orderMoney(cartTotal()) + u')';
    } else {
        title = QStringLiteral("مشخصات و نهایی‌سازی سفارش");
        subtitle = table_ ? table_->displayName() : QStringLiteral("بررسی اقلام، اطلاعات مهمان و یادداشت");
    }
    title_->setText(common::toPersianDigits(title));
    subtitle_->setText(common::toPersianDigits(subtitle));
    subtitle_->setVisible(!subtitle.isEmpty());
    // Hidden rather than removed, so the typed text is still there on return from the details
    // step.
    searchField_->setVisible(!loading_ && !failed && step_ == 0);

    auto *footer = new FlowLayout(nullptr, AppSpacing::sm);
    bool scrolls = false;
    auto *close = orderButton(QStringLiteral("بستن"), QStringLiteral("waiter_order_close"), AppButtonType::text, body_);
    close->setOnPressed([this] { requestClose(); });
    if (failed) {
        const QPointer<WaiterOrderSheet> self(this);
        auto *error = new AppErrorState(
            QStringLiteral("خطا در بارگذاری منو"), QStringLiteral("منویی برای این شعبه در دسترس نیست."),
            [self] {
                if (self) common::spawn(self->loadMenu(), QStringLiteral("waiter menu"));
            },
            body_);
        error->setObjectName(QStringLiteral("waiter_menu_error"));
        v->addWidget(error);
    } else if (step_ == 0 && loading_) {
        // The placeholders carry the footer's shape themselves.
        v->addWidget(buildMenuStep());
    } else if (step_ == 0) {
        QScrollArea *menu = scrollingStep(buildMenuStep(), body_, QStringLiteral("waiter_menu_scroll"));
        // The scroll area is new on each rebuild; the place is kept in menuScroll_ on the sheet,
        // so adding a food does not throw the list back to its top.
        keepScrollPlace(menu, menuScroll_);
        v->addWidget(menu, 1);
        scrolls = true;
        // The cart panel slides up over the menu's foot, 280 high when open;
        // while it closes after "پاک کردن سبد" it shows the lines it had.
        cartHolder_ = nullptr;
        // The holder is needed while the panel is open or still on its way down, and only if there
        // are lines to show, from the cart or from the snapshot.
        if ((cartOpen_ || cartProgress_ > 0) && !(cart_.empty() && cartSnapshot_.empty())) {
            auto *holder = new QWidget(body_);
            holder->setObjectName(QStringLiteral("waiter_cart_holder"));
            auto *hv = new QVBoxLayout(holder);
            hv->setContentsMargins(0, 0, 0, 0);
            hv->setSpacing(0);
            hv->setAlignment(Qt::AlignTop);
            QWidget *panel = buildCartPanel();
            panel->setParent(holder);
            // The panel keeps its full height while applyCartExpansion changes only the holder's.
            // Aligned to the top, it is uncovered bit by bit instead of having its rows squeezed.
            panel->setFixedHeight(kCartPanelHeight);
            hv->addWidget(panel, 0, Qt::AlignTop);
            v->addWidget(holder);
            cartHolder_ = holder;
        }
        // The items bar: how many and how much; a tap shows or hides the cart.
        auto *bar = new QPushButton(body_);
        bar->setObjectName(QStringLiteral("waiter_items_bar"));
        bar->setEnabled(!cart_.empty());
        bar->setCursor(cart_.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        bar->setText(common::toPersianDigits(QString::number(itemCount()) + QStringLiteral(" مورد انتخاب شده") + u'\n' +
                                             orderMoney(cartTotal())));
        // The arrow turns with the panel: up while closed, down once open.
        auto *arrow = new WaiterCartArrow(bar);
        arrow->setObjectName(QStringLiteral("waiter_items_arrow"));
        arrow->setVisible(!(cart_.empty() && cartProgress_ <= 0));
        auto *barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(AppSpacing::insets(AppSpacing::m, 0));
        barRow->addStretch(1);
        barRow->addWidget(arrow, 0, Qt::AlignVCenter);
        cartArrow_ = arrow;
        const ThemeData &t = AppTheme::of(this);
        bar->setStyleSheet(QStringLiteral("QPushButton{text-align:right;padding:6px 12px 6px 34px;border:1px solid %1;"
                                          "border-radius:12px;background:%2;color:%3;}")
                               .arg(t.colors.outlineVariant.name(),
                                    cart_.empty() ? t.colors.surfaceContainerLow.name() : t.primarySoft.name(),
                                    cart_.empty() ? t.colors.onSurfaceVariant.name() : t.status.active.name()));
        connect(bar, &QPushButton::clicked, this, [this] { toggleCart(); });
        footer->addWidget(bar);
        auto *next = orderButton(QStringLiteral("مرحله بعد"), QStringLiteral("waiter_order_next"),
                                 AppButtonType::primary, body_, AppIcon::chevronEnd);
        next->setOnPressed([this] { setStep(1); });
        next->setEnabled(!cart_.empty()); // after the handler, which enables it
        footer->addWidget(next);
    } else {
        v->addWidget(scrollingStep(buildDetailsStep(), body_, QStringLiteral("waiter_details_scroll")), 1);
        scrolls = true;
        // The sheet's own back step: from the details to the menu.
        auto *back = new AppBackButton(std::nullopt, std::nullopt, AppBackButtonVariant::ghost, body_);
        back->setObjectName(QStringLiteral("waiter_order_back"));
        back->setOnPressed([this] { setStep(0); });
        auto *amount = orderLabel(QStringLiteral("مبلغ نهایی فاکتور\n") + orderMoney(cartTotal()), body_, 12, true);
        amount->setObjectName(QStringLiteral("waiter_order_amount"));
        amount->setWordWrap(false);
        amount->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(AppTheme::of(this).status.active.name()));
        footer->addWidget(amount);
        auto *submitButton = orderButton(QStringLiteral("ثبت و ارسال به آشپزخانه"),
                                         QStringLiteral("waiter_order_submit"), AppButtonType::primary, body_);
        submitButton->setLoading(submitting_);
        submitButton->setOnPressed([this] {
            common::spawn(
                [](QPointer<WaiterOrderSheet> s) -> QCoro::Task<void> {
                    if (s) co_await s->submit();
                }(this),
                QStringLiteral("waiter submit"));
        });
        submitButton->setEnabled(!submitting_ && !cart_.empty()); // after the handler, which enables it
        footer->addWidget(submitButton);
        footer->addWidget(back);
    }
    // Stays under the step through later redraws until something clears it, such as adding a food
    // or a new submit.
    if (!refusal_.isEmpty()) {
        auto *refused = orderLabel(refusal_, body_, 12);
        refused->setObjectName(QStringLiteral("waiter_order_refusal"));
        refused->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(AppTheme::of(this).status.onDangerSoft.name()));
        v->addWidget(refused);
    }
    footer->addWidget(close);
    v->addLayout(footer);
    // Room the sheet has to spare stays below its footer, not between its rows.
    if (!scrolls) v->addStretch(1);
    column_->addWidget(body_, 1);
    // Has to follow the building of the step, so that the fresh holder gets its height before the
    // body is shown.
    applyCartExpansion();
    // Shown now, so the panel measures it before it places itself.
    body_->show();
    page_.relayoutPanel();
}

// The index must name an existing line; it is not checked here, unlike in changeLine.
QString WaiterOrderSheet::lineAmounts(int index) const {
    const WaiterCartLine &line = cart_[size_t(index)];
    return common::toPersianDigits(orderMoney(line.unitPrice()) + QStringLiteral(" × ") +
                                   QString::number(line.quantity) + QStringLiteral(" = ") + orderMoney(line.total()));
}

double WaiterOrderSheet::cartTotal() const {
    double sum = 0;
    for (const WaiterCartLine &l : cart_)
        sum += l.total();
    return sum;
}

int WaiterOrderSheet::itemCount() const {
    int n = 0;
    for (const WaiterCartLine &l : cart_)
        n += l.quantity;
    return n;
}

// Sums over lines, because one food can take several: a plain line of 2 and a line of 1 with
// modifiers give 3 on the card.
int WaiterOrderSheet::cartQuantityOf(const QString &foodId) const {
    int n = 0;
    for (const WaiterCartLine &l : cart_)
        if (l.foodId == foodId) n += l.quantity;
    return n;
}

// Opens the stepper over a food's card after a long press, and returns null when the food is
// unknown, cannot be ordered or has no visible card.
FloatingStepperOverlayView *WaiterOrderSheet::openFloatingStepper(const QString &foodId) {
    const Json *found = foodById(foodId);
    auto *card = findChild<QWidget *>(QStringLiteral("waiter_food_") + foodId);
    // Nothing opens for a card not laid out yet.
    if (!found || !card || !card->isVisible() || card->width() <= 0) return nullptr;
    // Copied, because the callbacks below outlast this call and the menu may be reloaded before
    // they run.
    const Json food = *found;
    if (!waiterFoodAvailability(food).canOrder) return nullptr;
    // A food with groups and no line yet goes through the picker on its plus.
    const bool throughPicker = orderFoodHasGroups(food) && cartQuantityOf(foodId) == 0;
    QPointer<WaiterOrderSheet> self(this);
    const std::function<void()> minus = [self, food, foodId] {
        if (!self) return;
        self->trackFood(food, "stepper_decrement");
        self->removeOne(foodId);
    };
    const std::function<void()> plus = [self, food, foodId, throughPicker] {
        if (!self) return;
        self->trackFood(food, "stepper_increment");
        if (throughPicker)
            self->openPicker(food);
        else
            self->addFood(foodId);
    };
    // Taken in global coordinates, as a copy of where the card stands now; the card itself is
    // replaced by the next rebuild.
    const QRectF anchor(QPointF(card->mapToGlobal(QPoint(0, 0))), QSizeF(card->size()));
    return showFloatingStepperOverlay(card, cartQuantityOf(foodId), minus, plus, {}, anchor,
                                      orders::menuFoodPrice(food));
}

void WaiterOrderSheet::setStep(int step) {
    step_ = std::clamp(step, 0, 1);
    // "مرحله بعد" leaves the panel closed behind it.
    if (step_ == 1) {
        cartAnim_->stop();
        cartOpen_ = false;
        cartProgress_ = 0;
        cartSnapshot_.clear();
    }
    rebuild();
}

// Leads to a new cart line, at once or when the picker reports back. Foods with nested groups are
// refused here with a message, so this is the single gate for them, whichever tap led in.
void WaiterOrderSheet::openPicker(const Json &food) {
    if (foodHasChildGroups(food)) {
        refusal_ =
            QStringLiteral("«") + lenient::idOr(food, "name") +
            QStringLiteral(
                "» گزینه‌های تودرتو دارد که در نمای سالن‌دار ارائه نمی‌شود؛ این غذا را از صفحه ثبت سفارش صندوق ثبت کنید.");
        page_.toast(QStringLiteral("افزودنی‌های تودرتو"), refusal_, true);
        rebuild();
        return;
    }
    refusal_.clear();
    WaiterCartLine line = orderLineOf(food);
    // With no picker set, the food is added as it stands, without modifiers or a note.
    if (!page_.deps().ordering.pickModifiers) {
        addLine(line);
        return;
    }
    QPointer<WaiterOrderSheet> self(this);
    // The line is prepared now and carried by value, so the picker's answer does not depend on the
    // menu still holding this food. Nothing is added if the sheet has gone by then.
    const WaiterOrdering::Picked picked = [self, line](std::vector<orders::PlaceOrderItemModifierRequest> modifiers,
                                                       OptText note) mutable {
        if (!self) return;
        line.modifiers = std::move(modifiers);
        line.notes = std::move(note);
        self->addLine(line);
    };
    page_.deps().ordering.pickModifiers(this, food, picked);
}

// Any group, even an optional one, opens the picker here, unlike in addFood. True means the tap
// was taken up, not that a line exists yet, since the picker may still be open.
bool WaiterOrderSheet::tapFood(const QString &foodId) {
    const Json *found = foodById(foodId);
    if (!found) return false;
    const Json food = *found;
    if (foodHasChildGroups(food)) {
        openPicker(food);
        return false;
    }
    if (orderFoodHasGroups(food)) {
        openPicker(food);
        return true;
    }
    return addFood(foodId);
}

// Adds one unit without asking where that is possible; optional groups are skipped. False means
// the id is unknown or the food was refused for its nested groups.
bool WaiterOrderSheet::addFood(const QString &foodId) {
    const Json *found = foodById(foodId);
    if (!found) return false;
    const Json food = *found;
    // A food that asks for a choice goes through the picker.
    if (orderFoodHasRequiredGroup(food) || foodHasChildGroups(food)) {
        openPicker(food);
        return !foodHasChildGroups(food);
    }
    refusal_.clear();
    for (WaiterCartLine &l : cart_)
        if (l.foodId == foodId && l.modifiers.empty() && !l.notes) {
            ++l.quantity;
            rebuild();
            // Comes after the rebuild, so the panel opens over a menu that already shows the new
            // quantity.
            autoExpandItemsBarFirstTime();
            return true;
        }
    addLine(orderLineOf(food));
    return true;
}

// Works from the end, so the food's latest line shrinks first: with a plain line of 2 followed by
// a customised line of 1, the customised one goes. An id that is not in the cart changes nothing.
void WaiterOrderSheet::removeOne(const QString &foodId) {
    for (int i = static_cast<int>(cart_.size()) - 1; i >= 0; --i)
        if (cart_[size_t(i)].foodId == foodId) {
            changeLine(i, -1);
            return;
        }
}

void WaiterOrderSheet::addLine(WaiterCartLine line) {
    // A line from the picker stands alone, even beside the same choices.
    cart_.push_back(std::move(line));
    rebuild();
    autoExpandItemsBarFirstTime();
}

// An index out of range is ignored. A line that falls to 0 or below is removed, so the cart holds
// no empty lines after this.
void WaiterOrderSheet::changeLine(int index, int delta) {
    if (index < 0 || index >= static_cast<int>(cart_.size())) return;
    cart_[size_t(index)].quantity += delta;
    if (cart_[size_t(index)].quantity <= 0) cart_.erase(cart_.begin() + index);
    // The last line gone: back to the menu, the cart closing.
    if (cart_.empty()) {
        // The details step has no panel to slide, so the panel's state is closed outright. On the
        // menu step it is left alone here, for the collapse after the rebuild.
        if (step_ != 0) {
            cartAnim_->stop();
            cartOpen_ = false;
            cartProgress_ = 0;
        }
        step_ = 0;
    }
    rebuild();
    if (cart_.empty()) collapseCart();
}

void WaiterOrderSheet::autoExpandItemsBarFirstTime() {
    // The first line ever added on this device shows the cart by itself.
    if (itemsBarSeen_) return;
    // Marked before the step is looked at, so this happens once, even if the panel is already open
    // or another step is showing.
    markItemsBarSeen();
    if (step_ == 0 && !(cartOpen_ && (cartProgress_ >= 1.0 || cartAnim_->state() == QAbstractAnimation::Running)))
        animateCart(true);
}

void WaiterOrderSheet::clearCart() {
    // The panel keeps showing the lines while it slides away.
    if (cartOpen_ || cartProgress_ > 0) cartSnapshot_ = cart_;
    cart_.clear();
    step_ = 0;
    rebuild();
    collapseCart();
}

// An empty cart closes at once, as nothing would be lost; otherwise the waiter is asked first.
void WaiterOrderSheet::requestClose() {
    if (cart_.empty()) {
        page_.closePanel();
        return;
    }
    QPointer<WaiterOrderSheet> self(this);
    QPointer<WaiterFloorPage> page(&page_);
    common::spawn(
        [](QPointer<WaiterOrderSheet> self, QPointer<WaiterFloorPage> page) -> QCoro::Task<void> {
            if (!self) co_return;
            QWidget *context = self.data();
            const bool discard = co_await QiroConfirmBottomSheet::show(
                context, QStringLiteral("لغو تغییرات"),
                QStringLiteral("تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو تغییرات اطمینان "
                               "دارید؟"),
                QStringLiteral("خروج بدون ذخیره"), QStringLiteral("ادامه ویرایش"), true);
            if (discard && self && page) page->closePanel();
        }(self, page),
        QStringLiteral("waiter order close"));
}

// An empty id takes the table off the order. A table with occupied seats sets the guest count, so
// 3 people seated replace an earlier count of 2; without that the count stays.
void WaiterOrderSheet::setTable(const QString &tableId) {
    table_ = tableId.isEmpty() ? std::nullopt : page_.deps().state.entry(tableId);
    if (table_ && table_->occupiedSeats && *table_->occupiedSeats > 0) guests_ = *table_->occupiedSeats;
    // A table chosen here that has no seating gets one with the order.
    if (table_ && !table_->hasActiveSession()) start_.createSessionOnSubmit = true;
    rebuild();
}

// Keeps at least one guest and does not redraw; the value is read when a seating is started.
void WaiterOrderSheet::setGuests(int guests) { guests_ = std::max(1, guests); }

// Stored as typed and without a rebuild, which would replace the details step's widgets. Trimming
// happens where the values are sent.
void WaiterOrderSheet::setCustomer(const QString &name, const QString &phone, const QString &notes) {
    name_ = name;
    phone_ = phone;
    notes_ = notes;
}

// Gathers the order from the members without changing them. Names come from the best source first:
// the branch lookup, then the stored branch list, then the vendor; a later source fills only what
// is still missing.
orders::PlaceOrderRequest WaiterOrderSheet::request() const {
    orders::PlaceOrderRequest r;
    r.clientOrderId = clientOrderId_;
    r.branchId = branchId_;
    for (const BranchLookupItem &b : page_.deps().state.branches())
        if (b.id == branchId_) {
            r.branchName = b.name;
            r.venueId = b.venueId;
            r.venueName = b.venueName;
            break;
        }
    // Not in the lookup: the branches this device keeps (an unreadable copy is passed over).
    if (!r.branchName || r.branchName->isEmpty()) {
        const std::optional<QString> cached = page_.deps().app.preferences().getBranchesCache();
        try {
            // With nothing stored this is a null value, not an array, so the loop is skipped in
            // the same way as for a copy of another shape.
            const Json list = cached ? Json::parse(cached->toStdString()) : Json();
            if (list.is_array())
                for (const Json &b : list) {
                    if (!b.is_object() || lenient::idOr(b, "id") != branchId_) continue;
                    r.branchName = lenient::textFormOr(b, "name");
                    // The lookup may have given the venue but no branch name; what it gave is
                    // kept, and only the gaps are filled from the stored list.
                    if (!r.venueId || r.venueId->isEmpty()) r.venueId = lenient::textFormOr(b, "venue_id");
                    if (!r.venueName || r.venueName->isEmpty()) r.venueName = lenient::textFormOr(b, "venue_name");
                    break;
                }
        } catch (const std::exception &) {
        }
        // textFormOr can leave empty texts behind; they are turned back into absent values, so the
        // request does not carry blanks.
        if (r.branchName && r.branchName->isEmpty()) r.branchName.reset();
        if (r.venueId && r.venueId->isEmpty()) r.venueId.reset();
        if (r.venueName && r.venueName->isEmpty()) r.venueName.reset();
    }
    // Without the lookup's venue: the vendor's name, and the venue chosen in the shell.
    const VendorContextState &context = page_.deps().app.vendorContext().state();
    if (!r.venueName || r.venueName->isEmpty()) {
        if (context.vendor && context.vendor->name && !context.vendor->name->isEmpty())
            r.venueName = context.vendor->name;
        else if (const auto &session = page_.deps().app.authController().session();
                 session && session->vendor && session->vendor->name)
            r.venueName = session->vendor->name;
    }
    if (!r.venueId || r.venueId->isEmpty()) r.venueId = context.selectedVenueId;
    // The store is called by its venue when that is known, and by its branch otherwise.
    r.storeName = r.venueName && !r.venueName->isEmpty() ? r.venueName : r.branchName;
    r.fulfillmentType = QStringLiteral("dine_in");
    r.status = QStringLiteral("pending");
    r.orderSource = QStringLiteral("pos_app");
    // A field holding only spaces counts as not filled in and is left out of the order.
    if (!name_.trimmed().isEmpty()) r.customerName = name_.trimmed();
    if (!phone_.trimmed().isEmpty()) r.customerPhone = phone_.trimmed();
    if (!notes_.trimmed().isEmpty()) r.customerNotes = notes_.trimmed();
    if (table_) {
        r.tableId = table_->table.id;
        r.tableName = table_->displayName();
    }
    double total = 0;
    for (const WaiterCartLine &l : cart_) {
        r.items.push_back(l.toRequest());
        total += l.total();
    }
    // Both are the plain sum of the lines; nothing is added or taken off here.
    r.subtotal = total;
    r.total = total;
    return r;
}

// Checks the cart and the table, starts the seating if one is needed, then places the order. True
// means the order was placed. On a refusal or failure the cart stays as it was, the reason is kept
// in refusal_, and the waiter can press again.
QCoro::Task<bool> WaiterOrderSheet::submit() {
    // A second press during the wait ends here, before it can start another seating or send the
    // order twice.
    if (submitting_) co_return false;
    if (cart_.empty()) {
        refusal_ = QStringLiteral("سبد سفارش خالی است. لطفاً اقلام را انتخاب کنید.");
        page_.toast(QStringLiteral("سبد خالی"), refusal_);
        rebuild();
        co_return false;
    }
    if (!table_) {
        refusal_ = QStringLiteral("لطفاً میز مورد نظر را برای ثبت سفارش انتخاب نمایید.");
        page_.toast(QStringLiteral("میز انتخاب نشده"), refusal_);
        rebuild();
        co_return false;
    }
    QPointer<WaiterOrderSheet> self(this);
    QPointer<WaiterFloorPage> page(&page_);
    submitting_ = true;
    refusal_.clear();
    // Draws the submit button in its loading state before the first wait.
    rebuild();
    // The seating starts once; a later attempt goes on with the one started.
    if (start_.createSessionOnSubmit && !startedSession_) {
        tables::TablesRepository *repo = &page_.deps().state.source().tables();
        tables::StartTableSessionPayload payload;
        payload.status = WaiterTableStatus::occupied;
        payload.occupiedSeats = guests_;
        payload.sessionDurationMinutes = start_.durationMinutes.value_or(90);
        payload.customerName = name_.trimmed();
        payload.customerPhone = phone_.trimmed();
        payload.tableNotes = notes_.trimmed();
        const QString tableId = table_->table.id;
        // The error is kept and handled after the catch, once it is known that the sheet still
        // exists; its message and the redraw need members.
        std::exception_ptr failure;
        try {
            const ApiResponse<tables::TableSessionModel> started = co_await repo->startSession(tableId, payload);
            if (self) startedSession_ = started.data.id;
        } catch (const common::WaitAbandoned &) {
            // An abandoned wait is not a failure to report to the waiter; it leaves the coroutine
            // without touching the sheet.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return false;
        if (failure) {
            submitting_ = false;
            refusal_ = QStringLiteral("خطا در ثبت سفارش: ") + userMessage(failure);
            if (page) page->toast(QStringLiteral("خطا در ثبت"), refusal_, true);
            rebuild();
            co_return false;
        }
    }
    // Built after the seating has started and held in this coroutine's frame, so it stays whole
    // while the order is being placed, even if the sheet closes.
    const orders::PlaceOrderRequest placeRequest = request();
    WaiterOrdering *ordering = &page_.deps().ordering;
    std::optional<Order> result;
    QString error;
    try {
        result = co_await ordering->place(placeRequest);
        // An order can fail in two ways: an empty result, whose reason is asked of placeError if
        // that is set, or an exception, whose message is taken below.
        if (!result) error = ordering->placeError ? ordering->placeError() : QString();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        error = userMessage(std::current_exception());
    }
    // The sheet may have closed while the order was on its way. The answer still tells whether the
    // order went through, but no member is touched any more.
    if (!self) co_return result.has_value();
    submitting_ = false;
    if (!result) {
        refusal_ = QStringLiteral("خطا در ثبت سفارش: ") + error;
        if (page) page->toast(QStringLiteral("خطا در ثبت"), refusal_, true);
        rebuild();
        co_return false;
    }
    page_.deps().app.interactionTracker().trackAction(QStringLiteral("waiter_order_submitted"), table_->table.id,
                                                      QStringLiteral("table"));
    // Sent before the panel closes, while the sheet is still whole. From closePanel on, only
    // locals of this coroutine are used.
    emit placed(*result);
    if (page) {
        // The closing sheet and the floor read again are the waiter's word that it went.
        page->closePanel();
        co_await page->refreshFloor(false);
    }
    co_return true;
}

void WaiterOrderSheet::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    // The cards' controls follow the window: across the desktop's width they are built again.
    const bool desktop = window() && window()->width() >= 1024;
    // cardsForDesktop_ has no value until a food card has been drawn, so early resizes pass by.
    // Going from 1000 to 1100 rebuilds; going from 1100 to 1400 does not.
    if (body_ && cardsForDesktop_ && *cardsForDesktop_ != desktop) {
        // Updated at once, so further resizes before the queued rebuild runs do not queue more of
        // them.
        cardsForDesktop_ = desktop;
        // Queued, because rebuilding in the middle of a resize would replace the widgets the
        // layout is still working on.
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
    }
}

void WaiterOrderSheet::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // Chips carry the theme's colours in their style: a new theme builds them again.
    if (event->type() == QEvent::PaletteChange && body_)
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
}

} // namespace qiro::app::waiter
