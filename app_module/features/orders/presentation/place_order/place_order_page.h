#pragma once

// The counter's place-order screen: step one picks foods from the branch menu
// into a draft (menu list, cart bar and panel); step two takes the service
// details, customer, initial status and payment, shows the invoice, and places
// the order through the place-order action.

#include "features/orders/data/orders_models.h"
#include "features/orders/presentation/place_order/place_order_draft.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <map>

#include <functional>

class QBoxLayout;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class QGridLayout;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qiro::app {
class AppButton;
class BranchSelectorField;
class InteractionTracker;
class ChipRow;
class AppCard;
class AppTextController;
class AppTextField;
class ThemedLabel;
} // namespace qiro::app

namespace qiro::app::orders {

class PlaceOrderNotifier;

struct PlaceOrderPageDeps {
    PlaceOrderNotifier &placeOrder;
    // The branch's menu as categories {"id", "name", "foods"}.
    std::function<QCoro::Task<std::vector<Json>>(QString branchId)> loadMenu;
    std::function<QCoro::Task<std::vector<DraftTable>>(QString branchId)> loadTables;
    std::vector<DraftBranch> branches;
    OptText initialBranchId;
    // The vendor's branches when they were not known yet at the start.
    std::function<QCoro::Task<std::vector<DraftBranch>>()> loadBranches;
    // After an order was placed (the page's opener closes it and refreshes).
    std::function<void(const Order &)> onPlaced;
    // The user left without placing.
    std::function<void()> onCancel;
    // Whether the cart panel was opened once on this device, and marking it
    // (the first add opens it by itself only once per device).
    std::function<bool()> hasSeenCart;
    std::function<void()> markCartSeen;
    // The zones a delivery of the branch may go to (none: no zone choice).
    std::function<QCoro::Task<std::vector<DraftDeliveryZone>>(QString branchId)> loadDeliveryZones;
    // Where the payment method's choice is recorded; none: not recorded.
    InteractionTracker *tracker = nullptr;
    // Fills the names the branch list left out of the chosen branch (none: as it is).
    std::function<DraftBranch(DraftBranch)> completeBranch;
    // Whether the cloud counts as away now (the total may change at the sync).
    std::function<bool()> cloudAway;
};

class PlaceOrderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceOrderPage(PlaceOrderPageDeps deps, QWidget *parent = nullptr);
    ~PlaceOrderPage() override;

    // Opens the page as a full-screen sheet; completes when it closes.
    static void showAsSheet(QWidget *context, PlaceOrderPageDeps deps);

    const PlaceOrderDraft &draft() const { return draft_; }
    int currentStep() const;
    bool isMenuLoading() const { return menuLoading_; }
    std::optional<DraftBranch> branch() const;

    // What the controls do (tests use them too).
    void setFulfillmentType(const QString &type);
    void setOrderStatus(const QString &status);
    // A zone of the branch (none: no zone); its fee fills the fee field.
    void setDeliveryZone(const OptText &zoneId);
    const std::vector<DraftDeliveryZone> &deliveryZones() const { return zones_; }
    void addFood(const QString &foodId);
    void goToStep(int step);
    QCoro::Task<bool> submit();
    // Leaves without placing; with lines in the draft it asks first.
    QCoro::Task<bool> requestClose();

    // The cart panel opens over 280 ms eased out and closes over 220 ms eased in.
    static constexpr int kCartOpenMs = 280;
    static constexpr int kCartCloseMs = 220;
    // A change of step fades the new one in.
    static constexpr int kStepChangeMs = 300;
    // A dish card's look changes over 180 ms as it goes into or out of the cart.
    static constexpr int kCardLookMs = 180;
    // A dish's control fades in over 160 ms when it changes kind (a button to a stepper or a pill).
    static constexpr int kControlFadeMs = 160;
    bool isCartOpen() const { return cartOpen_; }
    // How far the panel is open now, 0 to 1 (eased).
    qreal cartExpansion() const { return cartExpansion_; }
    QVariantAnimation *cartAnimation() const { return cartAnim_; }

protected:
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void buildStepOne(QWidget *page);
    void buildStepTwo(QWidget *page);
    void selectBranch(const QString &id);
    void setBranches(std::vector<DraftBranch> branches);
    // While the branch list is still coming and no branch is known: the
    // sheet's shape in shimmering blocks instead of step one.
    void showLoadingSkeleton(QVBoxLayout *into);
    // The branch field's choices and value, from the branches and the current one.
    void refreshBranchField();
    QCoro::Task<void> loadBranch(QString id);
    void rebuildMenu();
    void rebuildCart();
    void fitCart();
    // Shows the panel as far as `cartExpansion_`; hidden when closed.
    void applyCartExpansion();
    // From 800 px on the open cart stands beside the dishes; narrower it
    // rises over the list's foot.
    void placeCart();
    int menuColumnsFor() const;
    // After an add: opens the cart by itself the first time on this device.
    void openCartFirstTime();
    void rebuildCategories();
    void rebuildStepTwo();
    void refreshChrome();
    // A dish's add control on a window narrower than a desktop's.
    QWidget *narrowControl(const MenuFood &food, int inCart);
    void fadeInChangedControl(QWidget *control, const QString &foodId, bool kind);
    void addMenuFood(const MenuFood &food);
    // "−" from the menu: one less of the dish's last line.
    void decrementMenuFood(const QString &foodId);
    // A usage event of a dish's control ("select", "stepper_increment", ...).
    void trackFood(const MenuFood &food, const QString &action);
    // A long press on a narrow window: the floating stepper over the card.
    void openFoodStepper(const MenuFood &food, QWidget *card);

    PlaceOrderPageDeps deps_;
    PlaceOrderDraft draft_;
    OptText branchId_;
    std::vector<Json> categories_;
    std::vector<DraftTable> tables_;
    std::vector<DraftDeliveryZone> zones_;
    AppTextController *feeText_ = nullptr;
    bool menuLoading_ = true;
    OptText menuError_;
    QString categoryId_ = QStringLiteral("all");
    bool submitting_ = false;
    // Placed and settled, the cloud's total differing from the one shown:
    // the sheet shows it with the discount and then only closes.
    std::optional<double> cloudTotal_;
    bool placed_ = false;
    std::optional<Order> placedOrder_;
    // Placed: the opener hears of the order, then the sheet closes.
    void closePlaced();
    bool cartOpen_ = false;
    // Where the panel's animation is heading (the shown state), and how far it got.
    bool cartShown_ = false;
    qreal cartExpansion_ = 0;
    QVariantAnimation *cartAnim_ = nullptr;
    QGraphicsOpacityEffect *cartFade_ = nullptr;
    // The lines the panel last listed: it keeps them while it closes on an emptied cart.
    std::vector<DraftOrderItem> cartShownItems_;
    // Whether each dish card was last built as in the cart.
    std::map<QString, bool> shownInCart_;
    // A card look change under way: into the cart or out, and how far it got.
    std::map<QString, std::pair<bool, qreal>> lookRunning_;
    // The kind of control each dish last had, and a fade-in under way.
    std::map<QString, bool> shownControl_;
    std::map<QString, std::pair<bool, qreal>> controlFading_;

    ThemedLabel *title_ = nullptr;
    ThemedLabel *subtitle_ = nullptr;
    QStackedWidget *steps_ = nullptr;
    QPointer<QWidget> loadingSkeleton_;
    BranchSelectorField *branchField_ = nullptr;
    QList<QWidget *> fulfillmentChips_;
    AppTextController *search_ = nullptr;
    ChipRow *categoryRow_ = nullptr;
    QVBoxLayout *menuList_ = nullptr;
    QWidget *cartPanel_ = nullptr;
    QGridLayout *menuGrid_ = nullptr;
    bool cartBeside_ = false;
    ThemedLabel *cartTitle_ = nullptr;
    AppButton *cartClear_ = nullptr;
    QVBoxLayout *cartList_ = nullptr;
    QScrollArea *cartScroll_ = nullptr;
    QScrollArea *menuScroll_ = nullptr;
    ThemedLabel *cartSummary_ = nullptr;
    ThemedLabel *cartTotal_ = nullptr;
    int menuColumns_ = 1;
    // The bar's summary (count, arrow, total): a tap opens or closes the cart.
    AppCard *cartToggle_ = nullptr;
    QWidget *cartBadge_ = nullptr;
    QWidget *cartArrow_ = nullptr;
    // The menu's controls as laid out for a wide window (a stepper) or a narrow one (a pill and a button).
    bool menuWide_ = true;
    AppButton *next_ = nullptr;
    QVBoxLayout *detailsLayout_ = nullptr;
    QVBoxLayout *invoiceLayout_ = nullptr;
    AppButton *submit_ = nullptr;
    AppButton *back_ = nullptr;
    QBoxLayout *stepTwoBar_ = nullptr;
    std::shared_ptr<bool> alive_;
};

} // namespace qiro::app::orders
