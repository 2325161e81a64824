#pragma once

// Waiter mode: the floor of the operating branch ("/waiter"), the branch
// choice ("/waiter/select-branch"), and the sheets the floor opens over
// itself: a table's session (seat, service, extend, settle and release, the
// joined tables), the order sheet (menu, then table and guest details) and
// the join sheet.

#include "features/auth/domain/lookup_items.h"
#include "features/orders/data/place_order_request.h"
#include "features/waiter/data/waiter_floor.h"
#include "shared/widgets/app_icons.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPainter;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;
class QVariantAnimation;
class QHBoxLayout;
class QPushButton;

namespace qiro::common {
class Timer;
}

namespace qiro::app {
class AppButton;
struct ThemeData;
class FloatingStepperOverlayView;
class AppErrorState;
class AppServices;
class EmptyStateView;
class QiroRefreshIndicator;
class SpeedDialFab;
class LocationPlatform;
} // namespace qiro::app

namespace qiro::app::waiter {

class WaiterFloorSource;

// Paints a sheet's card in the theme's surface colour.
void paintWaiterSheet(QWidget *sheet);
// A pill that toggles (a filter, a preset, a tab) in the theme's colours;
// its digits are Persian.
QPushButton *waiterChip(const QString &text, const QString &name, bool selected, QWidget *parent);
// A frameless scroll area that lets the sheet under `content` show through it.
QScrollArea *waiterScroll(QWidget *content, QWidget *parent, const QString &name);
// The mark of a status on the floor's tiles.
AppIcon waiterStatusIcon(WaiterTableStatus status);
// The staff timeline's mark for an action of a seating.
AppIcon waiterActionIcon(const QString &actionType);
// The table glyph waiter mode is known by, on a tinted tile or bare.
QPixmap waiterTableGlyph(int size, const QColor &colour, bool tile);

// What waiter mode borrows of the orders: the branch's menu, the order road
// (hub, worker, cloud, offline queue; printing follows a placed order) and
// the modifier picker.
struct WaiterOrdering {
    std::function<QCoro::Task<std::vector<Json>>(QString branchId)> menuTree;
    // The placed order; none with `placeError()` telling why.
    std::function<QCoro::Task<std::optional<Order>>(orders::PlaceOrderRequest)> place;
    std::function<QString()> placeError;
    using Picked = std::function<void(std::vector<orders::PlaceOrderItemModifierRequest>, OptText note)>;
    std::function<void(QWidget *context, Json food, Picked onPicked)> pickModifiers;
    // An order status as the order screens name it.
    std::function<QString(const QString &status)> statusText;
    // On a worker whose hub is out of reach: what the waiter should know; else none.
    std::function<std::optional<QString>()> hubNotice;
};

// The floor of the operating branch, its sections, filters and counts. Lives
// as long as the app, so the filters outlast a visit of the page.
class WaiterFloorState : public QObject {
    Q_OBJECT
public:
    WaiterFloorState(WaiterFloorSource &source, AppServices &app, QObject *parent = nullptr);

    // The shell's selected branch, else the branch chosen here while the list
    // holds it, else the only or the first branch of the list.
    QString branchId() const;
    std::vector<BranchLookupItem> branches() const;
    void selectBranch(const QString &id);
    const OptText &manualBranchId() const { return manual_; }

    // The device's position, when a location source is on, suggests the
    // nearest branch; without one the manual and first-branch choices hold.
    void setLocation(LocationPlatform *location) { location_ = location; }
    // Once per app run, with two branches or more and nothing chosen.
    QCoro::Task<void> resolveNearestBranch();
    const OptText &nearestBranchId() const { return nearest_; }
    bool isResolvingLocation() const { return resolving_; }
    // The distance of a branch as text; none before a position was found.
    OptText distanceText(const QString &branchId) const;

    // Reads the floor again; a failed read keeps the floor that was shown.
    QCoro::Task<void> refresh();
    // The app's tables invalidation: the floor is read again, unless the
    // floor's own refresh raised it and reads it itself.
    void invalidate();
    void setInvalidationMuted(bool muted) { muted_ = muted; }
    bool isLoading() const { return loading_; }
    bool hasValue() const { return loaded_; }
    const QString &error() const { return error_; }
    const std::vector<WaiterTableSession> &floor() const { return floor_; }
    const std::vector<TableGroupModel> &groups() const { return groups_; }
    std::optional<WaiterTableSession> entry(const QString &tableId) const;

    const WaiterFloorFilter &filter() const { return filter_; }
    void setSearch(const QString &text);
    void setSection(const QString &section);
    void setStatus(std::optional<WaiterTableStatus> status);
    std::vector<WaiterTableSession> filtered() const { return filterFloor(floor_, filter_); }
    WaiterFloorMetrics metrics() const { return WaiterFloorMetrics::of(floor_); }

    WaiterFloorSource &source() const { return source_; }
    AppServices &app() const { return app_; }

    // Whether this device works through a hub that is away now: a read then
    // keeps the tables the last floor had busy (see keepLastKnownFloor).
    void setHubAway(std::function<bool()> away) { hubAway_ = std::move(away); }
    // The hub was lost or found again: the banner follows, and a floor read
    // while it was away is read again from it.
    void hubChanged();

    // Hands over a floor as if it had been read (benchmarks).
    void setFloorForTest(std::vector<WaiterTableSession> floor);

signals:
    void changed();

private:
    WaiterFloorSource &source_;
    AppServices &app_;
    LocationPlatform *location_ = nullptr;
    OptText manual_;
    OptText nearest_;
    std::map<QString, double> distances_;
    bool resolving_ = false;
    bool locationTried_ = false;
    bool muted_ = false;
    std::function<bool()> hubAway_;
    QString readBranch_;
    std::vector<WaiterTableSession> floor_;
    std::vector<TableGroupModel> groups_;
    WaiterFloorFilter filter_;
    bool asked_ = false;
    bool loading_ = false;
    bool loaded_ = false;
    QString error_;
    quint64 generation_ = 0;
};

struct WaiterPageDeps {
    AppServices &app;
    WaiterFloorState &state;
    WaiterOrdering &ordering;
};

// The floor's tiles, painted by one widget so a floor of hundreds of tables
// repaints at once; the seating clocks repaint alone on each tick.
class WaiterFloorGrid : public QWidget {
public:
    explicit WaiterFloorGrid(QWidget *parent = nullptr);
    void setEntries(std::vector<WaiterTableSession> entries, QDateTime now);
    // The clock moved: only the timers are repainted.
    void tick(QDateTime now);
    const std::vector<WaiterTableSession> &entries() const { return entries_; }

    std::function<void(const WaiterTableSession &)> onTap;
    // A tile dropped on another that takes it: the dragged one, then the one it fell on.
    std::function<void(const WaiterTableSession &, const WaiterTableSession &)> onDrop;
    // The tile's own button, and a long press (held, or a right click).
    std::function<void(const WaiterTableSession &)> onQuickAction;
    std::function<void(const WaiterTableSession &)> onLongPress;
    // A cluster tile's chain: a joined table's close mark, and its "افزودن".
    std::function<void(const WaiterTableSession &cluster, const JoinedTableInfo &table)> onUnjoin;
    std::function<void(const WaiterTableSession &cluster)> onAddToCluster;
    static constexpr quint64 kLongPressMs = 600;
    static constexpr quint64 kDragHoldMs = 250;
    // One pod of a cluster tile's chain: the head, a joined table, or the add button.
    struct ClusterPod {
        QRect rect;
        QRect close;     // a joined table's close mark
        int joined = -1; // index into joinedTables; -1 for the head and the add button
        bool add = false;
        QString label, sub;
    };
    // The chain inside `row`, from the reading side; pods that do not fit are left out.
    static std::vector<ClusterPod> clusterPodsIn(const WaiterTableSession &e, const QRect &row, const QFont &font);
    static QRect clusterChainRectIn(const QRect &card);
    // The cluster tile's header line: "میزهای " and its table numbers.
    static QString clusterTitleOf(const WaiterTableSession &e);
    QRect clusterPodRect(const QString &clusterId, int joined, bool add) const;
    // A table takes another that is not itself nor already in its cluster.
    static bool accepts(const WaiterTableSession &target, const WaiterTableSession &dragged);
    static QString actionLabelOf(const WaiterTableSession &e);
    // Where a tile's quick-action button stands.
    QRect actionRect(const QString &tableId) const;

    QRect cardRect(const QString &tableId) const;
    QRect timerRect(int index) const;
    // What a tile says under its number ("۲ سفارش، ...", "آزاد").
    QString tileLine(const QString &tableId) const;
    int columns() const { return columnsFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int columnsFor(int width) const;
    QSize tileSize(int width) const;
    QRect cardAt(int index, int width) const;
    int indexAt(const QPoint &pos) const;
    void paintTile(QPainter &p, int index, const QRect &r) const;
    void paintTimer(QPainter &p, int index, const QRect &r) const;
    // A tile as painted, its timer aside: drawn once for what it shows and
    // reused by later paints and refreshes that leave it as it was.
    QPixmap tilePicture(int index, const QRect &r, qreal dpr) const;
    QString tileKey(const WaiterTableSession &e, const QSize &size, qreal dpr) const;
    static QString tileLineOf(const WaiterTableSession &e);
    static QStringList tileLinesOf(const WaiterTableSession &e);
    static QRect actionRectIn(const QRect &card);
    void paintDrag(QPainter &p) const;
    void changeEvent(QEvent *event) override;

    std::vector<WaiterTableSession> entries_;
    mutable QHash<QString, QPixmap> tiles_;
    mutable QHash<QString, QPixmap> frames_;
    mutable qint64 tileBytes_ = 0;
    QDateTime now_;
    int pressed_ = -1;
    int hover_ = -1;
    bool dragging_ = false;
    QPoint pressPos_;
    QPoint dragPos_;
    quint64 pressedAt_ = 0;
};

class WaiterSessionSheet;
class WaiterOrderSheet;
class WaiterJoinSheet;

// Where the order sheet starts.
struct WaiterOrderStart {
    std::optional<WaiterTableSession> table;
    OptText customerName;
    OptText customerPhone;
    OptText notes;
    std::optional<int> guestCount;
    std::optional<int> durationMinutes;
    // The table is free: its seating starts with the first submission.
    bool createSessionOnSubmit = false;
};

// A waiter route's page while its guard waits for the venue and the branch:
// the route's title over the floor's tiles, or over the branch rows.
QWidget *waiterRouteLoadingPage(bool branchChoice);

// The floor's loading placeholder: eight shimmering tiles in the floor's grid.
class WaiterTablesSkeleton : public QWidget {
public:
    explicit WaiterTablesSkeleton(QWidget *parent = nullptr);
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    std::vector<QWidget *> tiles_;
    int columns_ = 0;
};

class WaiterFloorPage : public QWidget {
    Q_OBJECT
public:
    explicit WaiterFloorPage(WaiterPageDeps deps, QWidget *parent = nullptr);
    ~WaiterFloorPage() override;

    // Empties the caches first unless quiet (the periodic refresh), through
    // the app's tables invalidation.
    QCoro::Task<void> refreshFloor(bool quiet);
    WaiterFloorGrid *grid() const { return grid_; }
    QWidget *contentState() const;

    WaiterSessionSheet *openSession(const QString &tableId);
    WaiterOrderSheet *openOrder(WaiterOrderStart start);
    // `overOpenSheet`: over the open sheet, which comes back when the join is dismissed.
    WaiterJoinSheet *openJoin(const WaiterTableSession &primary, const WaiterTableSession &secondary,
                              bool overOpenSheet = false);
    // The candidates a cluster may take from the floor.
    std::vector<WaiterTableSession> joinCandidates(const WaiterTableSession &cluster) const;
    QFrame *openPanel() const { return panel_; }
    // The sheet under the open one, when one was opened over another.
    QFrame *panelBelow() const { return underPanel_; }
    // Closes every open sheet.
    void closePanel();
    // Closes the top sheet (an order with lines asks first); the sheet under it comes back.
    void dismissPanel();
    // Releases every visible table that needs cleaning.
    void cleanVisibleTables();
    // A tile's own button: seat, add to the bill, or (a table that needs
    // cleaning) release it; a cluster or a joined table opens its sheet.
    QCoro::Task<void> quickAction(WaiterTableSession entry);
    // The long press: a table's or a cluster's quick options, each leaving with its code.
    QFrame *openQuickOptions(const QString &tableId);
    QCoro::Task<void> runQuickOption(WaiterTableSession entry, QString code);
    // The tables a cluster may take, to pick one for the join sheet; none: a toast and nullptr.
    QFrame *openAddTablePicker(const WaiterTableSession &cluster);
    // A joined table's close mark on its cluster's tile: asks, then detaches it.
    QCoro::Task<void> askUnjoin(WaiterTableSession cluster, JoinedTableInfo table);

    void exitToDashboard();
    // Back and exit: closes an open panel first, else asks once before
    // leaving for the dashboard.
    QCoro::Task<void> handleExitRequest();
    bool isExitDialogOpen() const { return exitDialogOpen_; }
    QiroRefreshIndicator *pull() const { return pull_; }
    WaiterTablesSkeleton *skeleton() const { return skeleton_; }
    // The seating clocks' tick (10 s) and the floor's refresh (25 s).
    void clockTick();

    WaiterPageDeps &deps() { return d_; }
    // Presents a panel over the dimmed floor; the page owns it.
    QFrame *presentPanel(QFrame *panel);
    // Presents a panel over the open one, which stays as it is under it.
    QFrame *presentPanelOver(QFrame *panel);
    void toast(const QString &title, const QString &message, bool error = false);
    // The open panel grew or shrank (its body built again): it keeps the
    // place the waiter had scrolled to.
    void relayoutPanel();
    QLabel *toastLabel() const { return toast_; }
    SpeedDialFab *speedDial() const { return dial_; }
    static constexpr std::chrono::milliseconds kToastShown{4000};
    static constexpr std::chrono::milliseconds kErrorToastShown{5000};

signals:
    void floorShown();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuildChips();
    void showFloor();
    // A status change from the floor, then the floor read again; a failure is told under `failureText`.
    QCoro::Task<void> quickWrite(std::function<QCoro::Task<void>()> write, QString failureTitle, QString failureText);
    void showHubNotice();
    void showBranchChip();
    void placePanel();
    void placeLayer(QWidget *scrim, QFrame *panel);
    QFrame *showLayer(QFrame *panel);
    void placeDial();
    QString branchName() const;

    WaiterPageDeps d_;
    QPushButton *branchChip_ = nullptr;
    bool branchChipLeads_ = false;
    QLineEdit *search_ = nullptr;
    QWidget *chips_ = nullptr;
    QHBoxLayout *chipsLayout_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    WaiterFloorGrid *grid_ = nullptr;
    EmptyStateView *stateLabel_ = nullptr; // nothing the filters leave
    AppErrorState *errorView_ = nullptr;
    WaiterTablesSkeleton *skeleton_ = nullptr;
    QiroRefreshIndicator *pull_ = nullptr;
    bool exitDialogOpen_ = false;
    QLabel *toast_ = nullptr;
    std::unique_ptr<common::Timer> toastTimer_;
    QLabel *hubNotice_ = nullptr;
    QPointer<QWidget> scrim_;
    QPointer<QFrame> panel_;
    QPointer<QWidget> underScrim_;
    QPointer<QFrame> underPanel_;
    SpeedDialFab *dial_ = nullptr;
    std::unique_ptr<common::Timer> tick_;
    std::unique_ptr<common::Timer> quiet_;
};

// A table's session: seating a free table, or serving a seated one in three
// tabs (orders and status, guest, history), with saving and the release.
class WaiterSessionSheet : public QFrame {
    Q_OBJECT
public:
    enum class Tab { orders, guest, history };
    WaiterSessionSheet(WaiterFloorPage &page, WaiterTableSession entry, QWidget *parent = nullptr);

    const WaiterTableSession &entry() const { return entry_; }
    bool isCreation() const { return entry_.isNewSession(); }
    WaiterTableStatus status() const { return status_; }
    int guestCount() const { return guests_; }
    int durationMinutes() const { return duration_; }
    bool hasChanges() const { return changed_; }
    Tab tab() const { return tab_; }
    const std::vector<TableSessionActionModel> &actions() const { return actions_; }

    void selectTab(Tab tab);
    void selectSeatCount(int count);
    void updateStatus(WaiterTableStatus status);
    void extendTime(int minutes);
    void setDuration(int minutes);
    void setCustomer(const QString &name, const QString &phone, const QString &notes);
    void resetChanges();

    QCoro::Task<void> startSessionOnly();
    void startSessionAndOrder();
    void openOrderFlow();
    QCoro::Task<void> save();
    // Settles the open bill through the payment road (when confirmed), then
    // releases the table. Unconfirmed or unpaid: the table stays.
    QCoro::Task<void> release(bool confirmed);
    // The footer's release: asks first, in a confirmation sheet, when a bill
    // is open or the table is still seated.
    QCoro::Task<void> freeAndCleanTable();
    // Asks before detaching a joined table, or this table from its head.
    QCoro::Task<void> askUnjoin(QString tableId);
    // The release button's label beside unsaved changes.
    static QString releaseLabel(WaiterTableStatus status);
    QCoro::Task<void> unjoin(QString tableId);
    // A table from the picker joins this cluster through the join sheet.
    WaiterJoinSheet *addTable(const QString &tableId);
    // The floor's other tables in a sheet of their own over this one; the
    // one picked goes on to the join sheet.
    QCoro::Task<void> openAddTableToClusterPicker();

signals:
    void done();

protected:
    void paintEvent(QPaintEvent *) override { paintWaiterSheet(this); }
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QWidget *buildHero();
    QWidget *buildItemsList(const std::vector<orders::OrderItem> &items, QWidget *parent);
    QWidget *buildCreation();
    QWidget *buildServicing();
    QWidget *buildGuestCount();
    QWidget *buildBanner();
    QWidget *buildOrdersTab();
    QWidget *buildGuestTab();
    QWidget *buildHistoryTab();
    QCoro::Task<void> loadActions();
    QCoro::Task<bool> writeFrame(QString event, std::function<QCoro::Task<void>()> write, QString errorTitle,
                                 QString errorMessage);
    OptText trimmedOrNone(const QString &text) const;

    WaiterFloorPage &page_;
    WaiterTableSession entry_;
    WaiterTableStatus status_;
    int guests_ = 0;
    int duration_ = 90;
    QString name_, phone_, notes_;
    Tab tab_ = Tab::orders;
    bool changed_ = false;
    bool saving_ = false;
    bool loadingActions_ = false;
    std::vector<TableSessionActionModel> actions_;
    Json unjoinMetadata_ = Json::object();
    QVBoxLayout *column_ = nullptr;
    QWidget *body_ = nullptr;
};

// The waiter's order: the branch menu into a cart, then the table, guests,
// customer and notes, and one submission that may be retried without
// placing the order twice.
class WaiterOrderSheet : public QFrame {
    Q_OBJECT
public:
    WaiterOrderSheet(WaiterFloorPage &page, WaiterOrderStart start, QWidget *parent = nullptr);

    QCoro::Task<void> loadMenu();
    int step() const { return step_; }
    void setStep(int step);
    // A tap on the food's card: through the modifier picker when it has
    // groups, else one more of it; a food whose modifiers open further
    // groups is refused with a message.
    bool tapFood(const QString &foodId);
    // One more of the food (the plus buttons): through the picker only for a
    // food with a required group; optional groups give a plain line.
    bool addFood(const QString &foodId);
    // One less: the food's last line, whatever its modifiers.
    void removeOne(const QString &foodId);
    int cartQuantityOf(const QString &foodId) const;
    // The long press on a narrow window: the floating stepper at the food's
    // card (nullptr when the card is not laid out or cannot be ordered).
    FloatingStepperOverlayView *openFloatingStepper(const QString &foodId);
    // Adds a line as the picker hands it over (never merged with another).
    void addLine(WaiterCartLine line);
    void changeLine(int index, int delta);
    void clearCart();
    const std::vector<WaiterCartLine> &cart() const { return cart_; }
    double cartTotal() const;
    int itemCount() const;
    // The cart card's line text: the unit amount, the quantity and the line's total.
    QString lineAmounts(int index) const;
    void setTable(const QString &tableId);
    void setGuests(int guests);
    void setCustomer(const QString &name, const QString &phone, const QString &notes);
    void setCategory(const QString &categoryId);
    void setSearch(const QString &text);
    // Open or opening.
    bool isCartOpen() const { return cartOpen_; }
    // How far the cart panel stands out, 0 to 1, along its easing.
    double cartExpansion() const;
    QVariantAnimation *cartAnimation() const { return cartAnim_; }
    void toggleCart();
    void collapseCart();
    static constexpr int kCartPanelHeight = 280;
    static constexpr int kCartOpenMs = 280;
    static constexpr int kCartCloseMs = 220;
    // A food card's control changing kind cross-fades; on the desktop it sits in a box.
    static constexpr int kControlFadeMs = 160;
    static constexpr int kControlBoxWidth = 116;
    static constexpr int kControlBoxHeight = 42;
    // Closing: asked first while the cart holds lines.
    void requestClose();
    const QString &clientOrderId() const { return clientOrderId_; }
    const OptText &startedSessionId() const { return startedSession_; }
    const QString &refusal() const { return refusal_; }
    // Every food of the menu once, in menu order.
    const std::vector<Json> &foods() const { return foods_; }
    // The foods the category and the search leave, with their category's name.
    std::vector<std::pair<QString, Json>> visibleFoods() const;
    // Starts the seating when asked (once), then places the order with this
    // sheet's one client order id. True when the order was placed.
    QCoro::Task<bool> submit();

signals:
    void placed(const Order &order);

protected:
    void paintEvent(QPaintEvent *) override { paintWaiterSheet(this); }
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildMenuStep();
    QWidget *buildFoodCard(const QString &categoryName, const Json &food);
    QWidget *buildDetailsStep();
    QWidget *buildCartCard(int index, QWidget *parent);
    QWidget *buildCartPanel();
    const Json *foodById(const QString &foodId) const;
    void openPicker(const Json &food);
    void trackFood(const Json &food, const char *action);
    void markItemsBarSeen();
    void autoExpandItemsBarFirstTime();
    void animateCart(bool open);
    void applyCartExpansion();
    orders::PlaceOrderRequest request() const;

    WaiterFloorPage &page_;
    WaiterOrderStart start_;
    QString branchId_;
    std::optional<WaiterTableSession> table_;
    int guests_ = 1;
    QString name_, phone_, notes_;
    std::vector<Json> categories_;
    std::vector<Json> foods_;
    std::vector<WaiterCartLine> cart_;
    int step_ = 0;
    bool loading_ = true;
    bool menuFailed_ = false;
    bool submitting_ = false;
    bool cartOpen_ = false;
    bool itemsBarSeen_ = false;
    QVariantAnimation *cartAnim_ = nullptr;
    double cartProgress_ = 0; // linear, 0 closed to 1 open
    std::vector<WaiterCartLine> cartSnapshot_;
    int cartScroll_ = 0;
    int menuScroll_ = 0;
    QPointer<QWidget> cartHolder_;
    QPointer<QWidget> cartArrow_;
    QString category_ = QStringLiteral("all");
    QString search_;
    QString clientOrderId_;
    OptText startedSession_;
    QString refusal_;
    QLabel *title_ = nullptr;
    QLabel *subtitle_ = nullptr;
    QLineEdit *searchField_ = nullptr;
    QVBoxLayout *column_ = nullptr;
    QWidget *body_ = nullptr;
    // A food card as it stood before the sheet was drawn again: its control's
    // kind and picture (when in sight) and its look.
    struct CardTrace {
        QString controlKey;
        QPixmap control;
        QPixmap fadingFrom; // the control it was fading from, when it was
        double fadeProgress = 1;
        QColor background, border;
        double borderWidth = 1;
    };
    QHash<QString, CardTrace> cardTraces_;
    // The window class the food cards' controls were built for.
    std::optional<bool> cardsForDesktop_;
};

// Joins a table into another's seating: seat now or only prepare, and the
// guests.
class WaiterJoinSheet : public QFrame {
    Q_OBJECT
public:
    WaiterJoinSheet(WaiterFloorPage &page, WaiterTableSession primary, WaiterTableSession secondary,
                    QWidget *parent = nullptr);
    bool seatImmediately() const { return seatNow_; }
    int guestCount() const { return guests_; }
    void setSeatImmediately(bool on);
    void setGuestCount(int guests);
    const WaiterJoinPlan &plan() const { return plan_; }
    // Either table seated: the tables cannot be joined as only prepared.
    bool prepareLocked() const;
    QString confirmLabel() const;
    // The guest shortcuts for `total` seats: 2, 4, 6, 8 and the total, within 1..total.
    static std::vector<int> joinPresets(int total);
    // True when the tables were joined.
    QCoro::Task<bool> confirm();
    // Runs after "انصراف" closed the sheet (the sheet it was opened from comes back).
    std::function<void()> onCancelled;

protected:
    void paintEvent(QPaintEvent *) override { paintWaiterSheet(this); }
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    WaiterFloorPage &page_;
    WaiterTableSession primary_;
    WaiterTableSession secondary_;
    WaiterJoinPlan plan_;
    bool seatNow_ = false;
    int guests_ = 1;
    bool busy_ = false;
    QVBoxLayout *column_ = nullptr;
    QWidget *body_ = nullptr;
};

// The way into waiter mode from the dashboard (banner) or the tables page
// (compact): the floor's counts; a tap goes to the floor, or to the branch
// choice first when the vendor has two branches or more. Hidden from users
// who may not use waiter mode.
class WaiterLaunchCard : public QFrame {
    Q_OBJECT
public:
    WaiterLaunchCard(AppServices &app, WaiterFloorState &state, bool banner, QWidget *parent = nullptr);
    void launch();
    // The banner's picture part (empty for the compact card) and its picture
    // for the theme (null when it cannot be loaded).
    QRect pictureRect() const;
    static QImage bannerPicture(bool dark);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void applySize();
    AppServices &app_;
    WaiterFloorState &state_;
    bool banner_;
    QLabel *busy_ = nullptr;
    QLabel *line_ = nullptr;
};

// "/waiter/select-branch": the branch the waiter stands in.
class WaiterBranchPage : public QWidget {
    Q_OBJECT
public:
    WaiterBranchPage(AppServices &app, WaiterFloorState &state, QWidget *parent = nullptr);
    QString effectiveChoice() const;
    void tapBranch(const QString &id);
    void confirm();

private:
    void rebuild();
    void forwardWhenNothingToChoose();
    AppServices &app_;
    WaiterFloorState &state_;
    OptText tapped_;
    bool forwarded_ = false;
    QVBoxLayout *rows_ = nullptr;
    AppButton *enter_ = nullptr;
};

} // namespace qiro::app::waiter
