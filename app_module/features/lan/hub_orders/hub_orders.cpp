/*
 * Takes orders from workers on the local network, checks them, stores them, queues them for the
 * cloud and prints them. On the create routes a body passes the figure check and the rights check
 * before placeOrder commits it; the push to the sync engine, the print and the orderPlaced hook
 * wait for that commit. Cloud orders come the other way, through seedOrders and onCloudOrderEvent,
 * and are relayed to the workers as events. These paths share the order store, its print marks and
 * the owed prints. load sets running_, which the cloud paths and print retries need;
 * clearAccountData takes it away.
 */
#include "features/lan/hub_orders/hub_orders.h"

#include "features/lan/contract/hub_permissions.h"

#include "common/async/clock.h"
#include "common/async/notifier.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "core/database/app_database.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_mutation_envelope.h"
#include "features/orders/data/order_payload_builder.h"
#include "features/printers/runtime/print_under_cloud_id.h"

#include "common/log/log.h"

#include <QDebug>

namespace qiro::app::lan {

using common::http::HttpRequest;
using common::http::HttpResponse;
using printers::PrintOutcome;
using printers::PrintResult;

namespace {

// The hub's owed prints, apart from those of the order page.
const QString kOwedRoad = QStringLiteral("hub");

// A body that must be a JSON object; an empty one is refused too.
Json hubOrdersStrictBody(const HttpRequest &request) { return hubJsonBody(request.body, false); }

// Empty counts as an empty object.
Json hubOrdersLenientBody(const HttpRequest &request) { return hubJsonBody(request.body); }

// nullopt stands for a parameter that was not sent, which the list route needs to tell when it
// falls back from one name to another.
std::optional<QString> hubOrdersQuery(const HttpRequest &request, const char *name) {
    const QString key = QString::fromLatin1(name);
    if (!request.hasQuery(key)) return std::nullopt;
    return request.queryValue(key);
}

// Starts from an explicit array, so that an empty list is written as [] and not as null.
Json hubOrdersList(const QStringList &items) {
    Json out = Json::array();
    for (const QString &s : items)
        out.push_back(s.toStdString());
    return out;
}

// A failure the hub states by itself, without any printer's answer: the job and destination lists
// stay empty. The print route answers it with 500, or with 404 when the text begins with the
// not-found one.
PrintResult hubOrdersFailedPrint(const QString &error) {
    PrintResult r;
    r.success = false;
    r.outcome = PrintOutcome::failed;
    r.error = error;
    return r;
}

HttpResponse hubOrdersJson(int status, const Json &body) {
    return HttpResponse::json(status, QByteArray::fromStdString(common::json::dumpOrdered(body)));
}

// The print outcome as the worker reads it: 200, 207 for a partial print, 500 for a failure.
HttpResponse hubOrdersPrintReply(const PrintResult &r) {
    Json body = Json::object();
    // A result can claim success and still be partial. Testing the outcome here sends such a
    // result on to the 207 reply, whose body says success false.
    if (r.success && r.outcome != PrintOutcome::partial) {
        body["success"] = true;
        body["outcome"] = printers::printOutcomeName(r.outcome).toStdString();
        body["message"] = r.message.value_or(QStringLiteral("دستور چاپ با موفقیت توسط هاب اجرا شد")).toStdString();
        body["job_ids"] = hubOrdersList(r.jobIds);
        body["accepted_destinations"] = hubOrdersList(r.acceptedDestinations);
        body["failed_destinations"] = hubOrdersList(r.failedDestinations);
        body["suppressed_destinations"] = hubOrdersList(r.suppressedDestinations);
        return hubOrdersJson(200, body);
    }
    if (r.outcome == PrintOutcome::partial) {
        body["success"] = false;
        body["outcome"] = "partial";
        body["error"] = r.error.value_or(QStringLiteral("بخشی از فیش‌ها با خطا مواجه شدند"))
                            .toStdString();
        body["job_ids"] = hubOrdersList(r.jobIds);
        body["accepted_destinations"] = hubOrdersList(r.acceptedDestinations);
        body["failed_destinations"] = hubOrdersList(r.failedDestinations);
        body["suppressed_destinations"] = hubOrdersList(r.suppressedDestinations);
        return hubOrdersJson(207, body);
    }
    // Reached by an unsuccessful result that is not partial. Only this body carries is_uncertain,
    // which tells the worker that a ticket may have come out all the same; job ids and accepted
    // destinations are left out.
    body["success"] = false;
    body["outcome"] = printers::printOutcomeName(r.outcome).toStdString();
    body["error"] = r.error.value_or(QStringLiteral("هاب موفق به اجرای دستور چاپ نشد")).toStdString();
    body["is_uncertain"] = r.isUncertain;
    body["failed_destinations"] = hubOrdersList(r.failedDestinations);
    return hubOrdersJson(500, body);
}

// Refusals answer with their status; anything else is a 500 with the error's text.
HubHandler hubOrdersGuarded(HubHandler inner) {
    // The captured handler lives in this closure and not in the coroutine's frame, so the stored
    // HubHandler must stay alive while a request is suspended in it. The request and caller are
    // taken by value and do live in the frame.
    return [inner = std::move(inner)](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
        std::optional<HttpResponse> failure;
        try {
            HttpResponse response = co_await inner(std::move(request), std::move(caller));
            co_return response;
        } catch (const std::exception &e) {
            failure = hubFailure(e);
        }
        co_return *failure;
    };
}

const QString kHubOrdersNotFound = QStringLiteral("سفارش یافت نشد");
// The print route compares the beginning of an error with this text, and onWorkerPrintRequest
// writes the same words followed by the id in brackets. The two must stay alike, or an unknown
// order is answered with 500 instead of 404.
const QString kHubOrdersPrintNotFound = QStringLiteral("سفارش مورد نظر جهت چاپ در هاب یافت نشد");

// The text names the limits 1 and 1000 in words, while the check itself uses
// HubOrders::kMaxQuantity; a change of that constant needs a change here.
const QString kHubOrdersBadQuantity = QStringLiteral("تعداد هر آیتم سفارش باید عددی صحیح بین ۱ و ۱۰۰۰ باشد");
const QString kHubOrdersBadPrice = QStringLiteral("قیمت آیتم سفارش معتبر نیست");
const QString kHubOrdersBadAmount = QStringLiteral("مبلغ سفارش معتبر نیست");
const QString kHubOrdersBadItems = QStringLiteral("آیتم\u200cهای سفارش معتبر نیست");
const QString kHubOrdersOverpaid = QStringLiteral("مبلغ پرداخت\u200cشده بیش از مبلغ سفارش است");
// A create carries no more than its caller may do: settling, closing or
// paying an order is an order manager's, by the status and payment routes.
const QString kHubOrdersStatusNotPermitted = QStringLiteral(
    "ثبت سفارش با وضعیتی جز «در انتظار تایید» به دسترسی مدیریت سفارش‌ها نیاز دارد");
const QString kHubOrdersPaymentNotPermitted = QStringLiteral(
    "ثبت پرداخت همراه سفارش به دسترسی مدیریت سفارش‌ها نیاز دارد");
// Sent with 409 when a client order id names an order held for another branch. It says that the id
// is taken and nothing about the order.
const QString kHubOrdersIdTakenText =
    QStringLiteral("این شناسه سفارش پیش‌تر در هاب ثبت شده است");
// A commit that was not confirmed may still have reached the disk, which is why the text sends the
// worker to the order list.
const QString kHubOrderNotStored = QStringLiteral(
    "ذخیره سفارش روی دستگاه مرکزی تایید نشد؛ سفارش ممکن است ثبت شده باشد. فهرست سفارش\u200cها را بررسی کنید.");

// A figure the body holds in a form no number reads from, refused in `refusal`'s words.
template <const QString &refusal>
[[noreturn]] void hubOrdersRefuse(std::string_view, std::string_view) {
    // The two arguments are ignored, so the reply holds the fixed text alone. In a single create
    // the guard turns the throw into a 400; in a batch it drops just the one item.
    throw HubRequestError(400, refusal);
}

// Figures come as numbers or a number's text; absent or null, a figure is 0
// and a count 1. Any other value, and one outside its bounds, is refused.
constexpr auto kHubOrdersFigureText = lenient::NumericText::accepted;
// The message is a template argument by reference, so every text gets a plain function of its own
// that can be handed to lenient as a callback without any state.
constexpr lenient::Refuse kHubOrdersRefuseAmount = hubOrdersRefuse<kHubOrdersBadAmount>;
constexpr lenient::Bounds kHubOrdersAmount{.low = 0, .high = HubOrders::kMaxAmount};
// For a modifier's price_adjustment, the one figure that may be negative. The price per unit that
// comes out of it is held to zero or more later.
constexpr lenient::Bounds kHubOrdersAdjustment{.low = -HubOrders::kMaxAmount, .high = HubOrders::kMaxAmount};
// "3.0" counts as 3.
constexpr lenient::Bounds kHubOrdersQuantity{.low = 1, .high = HubOrders::kMaxQuantity, .whole = true};

} // namespace

// Changes the body in place and throws a 400 at the first bad figure, when part of the keys may
// already be changed, so a refused body must not be used further. The total is worked out for the
// checks and not written back. Example: price 50 with a modifier of 10 makes 60 per unit, times
// quantity 2 is 120; a line discount of 20 leaves 100, an order discount of 5 and a tax of 9 give
// 104, and payments up to 104 pass.
void HubOrders::checkedWorkerOrder(Json &body) const {
    // Without a scope source both ids are empty, and they still replace what the body held.
    const HubScope scope = scope_ ? scope_() : HubScope{};
    // The hub's vendor and branch, never the body's; their names follow from them.
    body["vendor_id"] = scope.vendorId.toStdString();
    body["branch_id"] = scope.branchId.toStdString();
    for (const char *key : {"branch", "branch_name", "venue", "venue_id", "venue_name", "store_name"})
        body.erase(key);
    // Totals are the items' sum, worked out by the hub.
    for (const char *key : {"total", "total_amount", "subtotal"})
        body.erase(key);

    // Sum of the lines after their own discounts, before the order's discount, tax, delivery fee
    // and tip.
    double lines = 0;
    // An absent or null list passes with a sum of 0. Any order discount is then refused, and a
    // payment can cover no more than tax, delivery fee and tip.
    if (const auto items = body.find("items"); items != body.end() && !items->is_null()) {
        if (!items->is_array()) throw HubRequestError(400, kHubOrdersBadItems);
        for (Json &line : *items) {
            if (!line.is_object()) throw HubRequestError(400, kHubOrdersBadItems);
            // The line's own sums go as well: the check below counts from price, modifiers and
            // quantity and would not notice a sum that differs from them.
            for (const char *key : {"total", "total_price", "subtotal", "modifiers_total"})
                line.erase(key);
            // The bounds ask for a whole number, so the cast to int loses nothing.
            const auto quantity = static_cast<int>(lenient::numberOr(
                line, "quantity", 1, hubOrdersRefuse<kHubOrdersBadQuantity>, kHubOrdersQuantity, kHubOrdersFigureText));
            // The order keeps the count checked here: its builder reads "3.0" as 1.
            if (lenient::present(line, "quantity")) line["quantity"] = quantity;
            const double price =
                lenient::numberOr(line, {"unit_price", "price"}, 0, hubOrdersRefuse<kHubOrdersBadPrice>,
                                  kHubOrdersAmount, kHubOrdersFigureText);
            // Price of one unit with its modifiers. A modifier's count is per unit: two of a
            // modifier at 5 add 10 here, and so 30 to a line of quantity 3.
            double perUnit = price;
            if (const auto mods = line.find("modifiers"); mods != line.end() && !mods->is_null()) {
                if (!mods->is_array()) throw HubRequestError(400, kHubOrdersBadItems);
                for (Json &m : *mods) {
                    if (!m.is_object()) throw HubRequestError(400, kHubOrdersBadItems);
                    const auto count = static_cast<int>(lenient::numberOr(m, {"quantity", "qty"}, 1,
                                                                          hubOrdersRefuse<kHubOrdersBadQuantity>,
                                                                          kHubOrdersQuantity, kHubOrdersFigureText));
                    // Kept as checked: the builder would take a numeric "qty" over a text "quantity".
                    if (lenient::present(m, "quantity") || lenient::present(m, "qty")) m["quantity"] = count;
                    // A modifier may take off ("no cheese"), never below nothing.
                    perUnit += count * lenient::numberOr(m, "price_adjustment", 0, hubOrdersRefuse<kHubOrdersBadPrice>,
                                                         kHubOrdersAdjustment, kHubOrdersFigureText);
                }
            }
            // Tested once after the last modifier, so their order does not matter: a price of 50
            // with -60 and +20 passes at 10, while -60 alone is refused.
            if (perUnit < 0) throw HubRequestError(400, kHubOrdersBadPrice);
            const double gross = perUnit * quantity;
            const double discount = lenient::numberOr(line, "discount_amount", 0, kHubOrdersRefuseAmount,
                                                      kHubOrdersAmount, kHubOrdersFigureText);
            // A discount may bring a line down to exactly zero, not below. The limit is put on the
            // gross, so a large discount cannot hide a line that is too big.
            if (gross > kMaxAmount || discount > gross) throw HubRequestError(400, kHubOrdersBadAmount);
            lines += gross - discount;
        }
    }
    const double discount =
        lenient::numberOr(body, "discount_amount", 0, kHubOrdersRefuseAmount, kHubOrdersAmount, kHubOrdersFigureText);
    // The order's discount is measured against the items alone. With lines of 100 a discount of
    // 100 passes and one of 101 is refused, even if a delivery fee of 20 would cover it.
    if (discount > lines) throw HubRequestError(400, kHubOrdersBadAmount);
    const double total =
        lines - discount +
        lenient::numberOr(body, "tax_amount", 0, kHubOrdersRefuseAmount, kHubOrdersAmount, kHubOrdersFigureText) +
        lenient::numberOr(body, "delivery_fee", 0, kHubOrdersRefuseAmount, kHubOrdersAmount, kHubOrdersFigureText) +
        lenient::numberOr(body, "tip", 0, kHubOrdersRefuseAmount, kHubOrdersAmount, kHubOrdersFigureText);
    // The lines were held to the limit one by one; many that pass singly can go over it together,
    // or with the fees added.
    if (total > kMaxAmount) throw HubRequestError(400, kHubOrdersBadAmount);
    // The two keys are each compared with the total; they are not added to one another or to the
    // payments list.
    for (const char *key : {"paid_amount", "paid"})
        if (lenient::numberOr(body, key, 0, kHubOrdersRefuseAmount, kHubOrdersAmount, kHubOrdersFigureText) >
            total + 0.005)
            throw HubRequestError(400, kHubOrdersOverpaid);
    double paid = 0;
    if (const auto payments = body.find("payments"); payments != body.end() && !payments->is_null()) {
        if (!payments->is_array()) throw HubRequestError(400, kHubOrdersBadAmount);
        for (const Json &p : *payments) {
            if (!p.is_object()) throw HubRequestError(400, kHubOrdersBadAmount);
            const std::optional<double> amount =
                lenient::number(p, "amount", hubOrdersRefuse<kHubOrdersBadAmount>, lenient::NumericText::accepted);
            // Unlike the other figures, a payment's amount has no default: one that is absent or 0
            // is refused.
            if (!amount || *amount <= 0 || *amount > kMaxAmount) throw HubRequestError(400, kHubOrdersBadAmount);
            // Called for its check alone: a bad tip throws, and a good one is not counted in the
            // sum paid.
            lenient::numberOr(p, "tip", 0, kHubOrdersRefuseAmount, kHubOrdersAmount, kHubOrdersFigureText);
            paid += *amount;
        }
    }
    // The 0.005 makes room for rounding: payments of 0.1 and 0.2 add up in a double to slightly
    // more than 0.3, yet they must settle a total of 0.3.
    if (paid > total + 0.005) throw HubRequestError(400, kHubOrdersOverpaid);
}

// ---- printing through the orchestrator ----

QCoro::Task<std::optional<PrintResult>> OrchestratorHubPrinter::printReceivedOrder(Order order) {
    // Asked for anew at every print, because the orchestrator may be absent at one time and
    // present at another. nullopt says that nobody took the order up, which autoPrint treats apart
    // from a print that failed.
    printers::PrintOrchestrator *orchestrator = orchestrator_ ? orchestrator_() : nullptr;
    if (!orchestrator) co_return std::nullopt;
    std::optional<PrintResult> result = co_await orchestrator->handleLanHubOrderReceived(std::move(order));
    co_return result;
}

// A worker is waiting for an answer here, so a missing orchestrator becomes a failed result with a
// text, not the nullopt of printReceivedOrder.
QCoro::Task<PrintResult> OrchestratorHubPrinter::printForWorker(Order order, printers::PrintOrderOptions options) {
    printers::PrintOrchestrator *orchestrator = orchestrator_ ? orchestrator_() : nullptr;
    if (!orchestrator) co_return hubOrdersFailedPrint(QStringLiteral("چاپگر هاب در دسترس نیست"));
    PrintResult result = co_await orchestrator->handleWorkerPrintRequest(std::move(order), std::move(options));
    co_return result;
}

// ---- the part ----

QStringList HubOrders::createPermissions() { return hub_rights::kOrdersCreate; }

QStringList HubOrders::printPermissions() { return hub_rights::kOrdersPrint; }

// The returned function keeps a reference to api, which must outlive it and its calls. An answer
// without data gives nullopt, and an exception goes on to the caller.
std::function<QCoro::Task<std::optional<Order>>(QString)> HubOrders::cloudOrderReader(orders::OrdersApi &api) {
    return [&api](QString id) -> QCoro::Task<std::optional<Order>> {
        auto answer = co_await api.getOrder(id);
        std::optional<Order> order = std::move(answer.data);
        co_return order;
    };
}

QStringList HubOrders::managePermissions() { return hub_rights::kOrdersManage; }

// Returns at once for a caller with the manage right; for others it lets through only an order
// that is neither settled nor paid. Both create routes run it after checkedWorkerOrder, so a bad
// figure is a 400 before a missing right is a 403. Example: status "confirmed" is refused by its
// status, status "pending" with paid_amount 5 by its payment.
void HubOrders::checkedCreateRights(const Json &body, const HubCaller &caller) {
    if (caller.hasAnyPermission(managePermissions())) return;
    // A placed order waits for the till; "confirmed" alone settles it as paid.
    const std::optional<QString> status = lenient::textForm(body, "status");
    if (status && !status->isEmpty() && *status != u"pending") throw HubRequestError(403, kHubOrdersStatusNotPermitted);
    const auto payments = body.find("payments");
    // One sign of money is enough. The figures' bounds were checked before, so here it only
    // matters whether they are above zero.
    const bool paying = (payments != body.end() && payments->is_array() && !payments->empty()) ||
                        lenient::numberOr(body, "paid_amount", 0, lenient::NumericText::accepted) > 0 ||
                        lenient::numberOr(body, "paid", 0, lenient::NumericText::accepted) > 0 ||
                        lenient::isTrue(body, "is_paid");
    // Looked at apart from the amounts, so a body that merely says "paid" and names no sum is
    // refused too.
    const std::optional<QString> paymentStatus = lenient::textForm(body, "payment_status");
    if (paying ||
        (paymentStatus && !paymentStatus->isEmpty() && *paymentStatus != u"unpaid" && *paymentStatus != u"pending"))
        throw HubRequestError(403, kHubOrdersPaymentNotPermitted);
}

// Compares only what both sides know: an order without a vendor or branch passes, and so does any
// order while the hub has no scope. A differing vendor is refused before the branch is looked at.
// With a hub of vendor v1 and branch b2, an order of v1 and b1 is refused, one of v1 without a
// branch passes, and one of v9 with "default_branch" is refused.
bool HubOrders::servesOrder(const Order &order) const {
    const HubScope scope = scope_ ? scope_() : HubScope{};
    if (order.vendorId && !order.vendorId->isEmpty() && !scope.vendorId.isEmpty() && *order.vendorId != scope.vendorId)
        return false;
    return scope.branchId.isEmpty() || order.branchId.isEmpty() || order.branchId == scope.branchId ||
           order.branchId == u"default_branch";
}

// store_ is built from events_, scope_ and deps_. Members are initialised in the order of their
// declaration and not of this list, so those three must be declared before store_.
HubOrders::HubOrders(HubRoutes &routes, HubEvents &events, std::function<HubScope()> scope, Deps deps, QObject *parent)
    : QObject(parent),
      events_(events),
      scope_(std::move(scope)),
      deps_(std::move(deps)),
      store_(HubOrderStore::Deps{deps_.database, events_, scope_, deps_.clock, deps_.sync, deps_.branchesCache,
                                 deps_.preferences}) {
    // The handlers capture this, so the routes must not call them once this object is gone.
    registerRoutes(routes);
    if (deps_.sync) {
        // The cloud accepted an order: its temporary id gives way to the server's.
        connect(deps_.sync, &SyncEngine::orderRenamed, this,
                [this](const QString &localId, const QString &serverId, int number) {
                    // The rename must reach the store before the print: printUnderCloudId looks
                    // the order up by its local id and goes on only if the id it finds is another
                    // one. A number of 0 or less is passed on as no number.
                    store_.updateOrderId(localId, serverId, number > 0 ? std::optional<int>(number) : std::nullopt);
                    if (printOwed_.count(localId)) printUnderCloudId(localId);
                });
    }
}

// Suspended coroutines hold copies of alive_ and can wake after this object is gone; they read the
// flag before they touch a member.
HubOrders::~HubOrders() { *alive_ = false; }

void HubOrders::keepOwed(const QString &localId) {
    // On disk, so a restart before the sync names the order still prints it.
    try {
        // The id is in printOwed_ before this call, so a failed write loses the print only if the
        // program restarts first. The stored value is empty because load reads back just the ids.
        deps_.database.keepOwedPrint(kOwedRoad, localId, common::json::Json());
    } catch (const std::exception &e) {
        qWarning() << "owed print of" << localId << "kept in memory only:" << e.what();
    }
}

// The order of the steps matters: printUnderCloudId looks orders up in the store, so the store is
// loaded first, and running_ is set before the prints because a retry they start checks it on
// waking. If the owed prints cannot be read, the hub starts without them.
QCoro::Task<> HubOrders::load() {
    store_.load();
    try {
        for (const QString &id : deps_.database.owedPrints(kOwedRoad))
            printOwed_.insert(id);
    } catch (const std::exception &e) {
        qWarning() << "owed prints not read:" << e.what();
    }
    running_ = true;
    // Renamed before the restart but not yet taken: no rename comes again.
    const std::set<QString> owed = printOwed_;
    // Goes over a copy, since printUnderCloudId erases from printOwed_ and would invalidate the
    // iterator. Ids not renamed yet stay in the set and wait for orderRenamed.
    for (const QString &id : owed)
        printUnderCloudId(id);
    co_return;
}

// With running_ off, seedOrders, cloud events and sleeping print retries do nothing. Emptying
// owedRetries_ also stops a retry that wakes after a later load has set running_ again.
void HubOrders::clearAccountData() {
    running_ = false;
    owedRetries_.clear();
    store_.clearAccountData();
}

// Goes straight to the store: no stage, autoPrint or orderPlaced follows here as it does in
// placeOrder.
Order HubOrders::createLocalOrder(const Json &request) { return store_.createLocalOrder(request).order; }

// Empty for the station itself, so its mutations get no actor keys. For a worker the callers write
// these keys over those of the same name in the data, so what the body claimed about the actor
// does not last.
Json HubOrders::workerActor(const HubCaller &caller) const {
    Json out = Json::object();
    if (caller.isStation()) return out;
    const Json actor = store_.actorKeys(caller);
    for (const char *key : {"actor_user_id", "actor_employee_id", "actor_device_id", "initiator_role"})
        out[key] = actor[key];
    return out;
}

// Returns without waiting for the sync; a failure ends in the log and the caller does not hear of
// it. With queued true the mutation already has its entry in the queue and is only pushed,
// otherwise stageAndSync does both. The coroutine holds the engine and not this, so it needs no
// alive check, but the engine must outlive it. Without an engine nothing happens.
void HubOrders::stage(SyncMutationEnvelope envelope, bool queued) {
    SyncEngine *sync = deps_.sync;
    if (!sync) return;
    // Taken before the envelope is moved into the lambda; the log line at the end still needs it.
    const QString localId = envelope.localId;
    common::spawn(
        [sync, queued, envelope = std::move(envelope)]() -> QCoro::Task<void> {
            try {
                // The lambda is not mutable, so its capture is const; the engine gets a copy that
                // can be moved from.
                SyncMutationEnvelope e = envelope;
                if (queued)
                    co_await sync->pushQueued(std::move(e));
                else
                    co_await sync->stageAndSync(std::move(e));
            } catch (const std::exception &ex) {
                qWarning().noquote() << (queued ? "[DesktopLanHubServer] Failed to push order mutation:"
                                                : "[DesktopLanHubServer] Failed to queue order mutation:")
                                     << common::log::quoted(QString::fromUtf8(ex.what()));
            }
        },
        QStringLiteral("hub order sync"));
    if (!queued)
        qInfo().noquote() << "[DesktopLanHubServer] Staged and triggered sync mutation for order:"
                          << common::log::quoted(localId);
}

// Prints in the background. owedLocalId is empty for a first print; for one made again under the
// cloud's id it holds the local id, and the outcome then settles that debt: taken somewhere, it is
// forgotten, otherwise it is tried again.
void HubOrders::autoPrint(const Order &order, const QString &logPrefix, const QString &errorLog,
                          const QString &owedLocalId) {
    HubOrderPrinter *printer = deps_.printer;
    if (!printer) return;
    if (store_.isRecentlyPrinted(order.id)) {
        qInfo().noquote() << "[DesktopLanHubServer] Skipping auto-print, printed recently:"
                          << common::log::quoted(order.id);
        return;
    }
    // The store hears of the print before it starts and, as long as this object lives, of its end
    // on each way out: no result, success, failure or exception.
    store_.markPrintInFlight(order.id);
    common::spawn(
        [this, alive = alive_, printer, order, logPrefix, errorLog, owedLocalId]() -> QCoro::Task<void> {
            std::optional<QString> failure;
            try {
                Order copy = order;
                std::optional<PrintResult> result = co_await printer->printReceivedOrder(std::move(copy));
                if (!*alive) co_return;
                // No result means that the printer did not take the order up. The mark is removed
                // so that it does not hold back a later print, and only an owed print is tried
                // again by itself.
                if (!result) {
                    store_.clearPrintInFlight(order.id);
                    if (!owedLocalId.isEmpty()) retryOwedPrint(owedLocalId);
                    co_return;
                }
                qInfo().noquote() << "[DesktopLanHubServer] " + logPrefix + common::log::quoted(order.id) + " result:"
                                  << result->success << result->message.value_or(result->error.value_or(QString()));
                if (result->success)
                    store_.markOrderPrinted(order.id);
                else
                    store_.clearOrderRecentlyPrinted(order.id);
                if (!owedLocalId.isEmpty()) {
                    // Wider than success: an accepted or suppressed destination, or an uncertain
                    // result, means that a ticket may exist, and another try could print it twice.
                    // With one of two destinations accepted and success false, the debt is
                    // forgotten.
                    const bool takenSomewhere = result->success || !result->acceptedDestinations.empty() ||
                                                !result->suppressedDestinations.empty() || result->isUncertain;
                    if (takenSomewhere)
                        forgetOwed(owedLocalId);
                    else
                        retryOwedPrint(owedLocalId);
                } else if (printers::owesPrintUnderCloudId(order, *result)) {
                    // The rename may have come while the first print was running, when
                    // orderRenamed found no debt under this id. So the debt is noted and the print
                    // tried at once; if the order has no new id yet, the call returns and the
                    // rename prints it later.
                    printOwed_.insert(order.id);
                    keepOwed(order.id);
                    printUnderCloudId(order.id);
                }
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            // An exception can arrive after this object is gone, so the flag is tested before the
            // store is touched. Only an owed print is tried again after an exception.
            if (failure && *alive) {
                if (!owedLocalId.isEmpty()) retryOwedPrint(owedLocalId);
                // placeOrder and printUnderCloudId pass an empty errorLog, which keeps the
                // exception out of the log.
                if (!errorLog.isEmpty())
                    qWarning().noquote() << errorLog + common::log::quoted(order.id) + ": " +
                                                common::log::quoted(*failure);
                store_.clearOrderRecentlyPrinted(order.id);
            }
        },
        QStringLiteral("hub auto print"));
}

// The store still finds a renamed order by its local id. If L1 became 500, the lookup of L1 gives
// an order with id 500 and the print goes out; before the rename it gives L1 itself and the method
// returns.
void HubOrders::printUnderCloudId(const QString &localId) {
    const std::optional<Order> order = store_.getOrder(localId);
    // Not renamed yet: the rename prints it.
    if (!order || order->id == localId) return;
    // Leaves the set so that another rename signal does not print it again. The entry on disk
    // stays until forgetOwed, so a restart in the middle of the print still finds the debt.
    printOwed_.erase(localId);
    autoPrint(printers::asPrintUnderCloudId(*order), QStringLiteral("Auto-print under the cloud's id for order "),
              QString(), localId);
}

// Erasing the entry in owedRetries_ also calls off a sleeping retry, which looks for it on waking.
// If the database refuses, the id stays on disk and the next load takes it up again.
void HubOrders::forgetOwed(const QString &localId) {
    owedRetries_.erase(localId);
    try {
        deps_.database.takeOwedPrint(kOwedRoad, localId);
    } catch (const std::exception &e) {
        qWarning() << "owed print of" << localId << "not taken off the database:" << e.what();
    }
}

// The owed print found neither the agent nor the cloud (both can be away at
// once, say the agent restarting during an outage): it stays owed, on disk
// too, and is made again a little later until something takes it.
void HubOrders::retryOwedPrint(const QString &localId) {
    // A new id starts at 0, so the first failure counts as 1. The entry is also the sign that a
    // retry is still wanted.
    const int failures = ++owedRetries_[localId];
    // The waits are 5, 10, 20 and 40 seconds after the first four failures and 60 from then on:
    // the fifth would be 5 << 4 = 80 and is cut. The inner min stops the shift at 4, so a long
    // outage cannot overflow it.
    const auto delay = std::chrono::seconds(std::min(60, 5 << std::min(failures - 1, 4)));
    common::spawn(
        [this, alive = alive_, localId, delay]() -> QCoro::Task<void> {
            co_await deps_.clock.sleep(delay);
            // During the sleep the object may have gone, the account data may have been cleared or
            // the debt settled. The flag comes first because the other two are members.
            if (*alive && running_ && owedRetries_.count(localId)) printUnderCloudId(localId);
        },
        QStringLiteral("owed print again"));
}

// Makes no check of body or rights; the create routes do that before they call placeOrder
// themselves.
QCoro::Task<Order> HubOrders::onCreateOrder(Json body, HubCaller caller) {
    HubOrderStore::Creation creation = co_await placeOrder(std::move(body), std::move(caller));
    co_return std::move(creation.order);
}

// Expects a body that has been checked. Throws 503 if the hub stops or the commit is not
// confirmed, and 409 if a worker's replay names an order of another branch. In the result, created
// tells a new order from a replay.
QCoro::Task<HubOrderStore::Creation> HubOrders::placeOrder(Json body, HubCaller caller) {
    // Refers to caller, a parameter kept in this coroutine's frame, so it stays valid across the
    // wait. The envelope goes under the client order id where there is one, and the actor keys are
    // written last so that they win over the order's own.
    const auto createEnvelope = [this, &caller](const Order &order, const Json *map) {
        const QString localId =
            order.clientOrderId && !order.clientOrderId->isEmpty() ? *order.clientOrderId : order.id;
        Json data = map && !map->is_null() ? *map : HubOrderStore::eventOrderMap(order);
        const Json actor = workerActor(caller);
        for (auto it = actor.begin(); it != actor.end(); ++it)
            data[it.key()] = it.value();
        return SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"), localId, std::move(data),
                                            SyncStrategy::cloudFirst, SyncTargetDestination::hub, &deps_.clock);
    };
    // The order and its push are queued in one commit, and nothing is
    // answered, announced, pushed or printed before that commit is on disk.
    // The log's sync runs off this thread and is shared by the orders that
    // came meanwhile: the event thread goes on serving the others.
    std::optional<SyncMutationEnvelope> queued;
    // Shared between this coroutine and the commit's callback. The callback captures nothing else,
    // so it may run even when the hub or this frame no longer exists.
    struct Durable {
        common::Notifier ready;
        std::optional<HubOrderStore::Creation> creation;
    };
    const auto durable = std::make_shared<Durable>();
    // The first callback writes into this frame by reference. That holds because the frame stays
    // suspended until the second one notifies, so the first must not run after it.
    store_.createLocalOrderWhenDurable(
        body,
        [&](const Order &order, const Json &map) {
            if (!deps_.sync) return;
            SyncMutationEnvelope envelope = createEnvelope(order, &map);
            const std::optional<QString> key = deps_.sync->queueOnly(envelope);
            // Without a key the mutation did not get into the commit's queue; queued stays empty
            // and the order takes the stageAndSync road further down.
            if (!key) return;
            envelope.queueKey = *key;
            queued = std::move(envelope);
        },
        [durable](const std::optional<HubOrderStore::Creation> &c) {
            durable->creation = c;
            durable->ready.notify();
        });
    // Copied into the frame, since alive_ is itself a member and must not be read if the object
    // goes during the wait.
    const auto alive = alive_;
    co_await durable->ready.wait();
    if (!*alive) throw HubRequestError(503, QStringLiteral("هاب متوقف شد"));
    // Not known to be on disk: the worker is told it may be held here.
    if (!durable->creation) throw HubRequestError(503, kHubOrderNotStored);
    HubOrderStore::Creation creation = std::move(*durable->creation);
    // A replay of a known client order id: the stored order, nothing queued or printed again.
    if (!creation.created) {
        // A replay names an order already held: a worker gets it back only
        // when it is of the branch the hub serves now.
        if (!caller.isStation() && !servesOrder(creation.order)) throw HubRequestError(409, kHubOrdersIdTakenText);
        co_return creation;
    }
    const Order &order = creation.order;
    if (queued)
        stage(std::move(*queued), true);
    else
        stage(createEnvelope(order, &creation.map));
    // An order whose status is not approved yet is not printed here; onUpdateOrderStatus or
    // onRecordPayment prints it once it is.
    if (printers::PrintOrchestrator::isApprovedStatus(order.status))
        autoPrint(order, QStringLiteral("Auto-print for LAN worker order "), QString());
    // An optional hook, not reached by a replay, which has returned above.
    if (deps_.orderPlaced) deps_.orderPlaced(order);
    co_return creation;
}

QCoro::Task<std::optional<Order>>
HubOrders::onUpdateOrderStatus(QString id, QString status, std::optional<QString> printAttemptId, HubCaller caller) {
    // A worker changes its branch's orders only; another's it never learns of.
    if (!caller.isStation()) {
        const std::optional<Order> held = store_.getOrder(id);
        // The route turns this nullopt into the same 404 as an id the store does not know.
        if (held && !servesOrder(*held)) co_return std::nullopt;
    }
    const auto change = store_.updateOrderStatusLocal(id, status, printAttemptId, caller);
    if (!change) co_return std::nullopt;
    const Order &order = change->order;
    Json data = Json::object();
    // Taken from the stored order and not from the request, whose id may be the one from before a
    // rename.
    data["order_id"] = order.id.toStdString();
    data["status"] = status.toStdString();
    // Read from the stored order, so an attempt id it already had is sent even when the request
    // brought none.
    if (order.printAttemptId && !order.printAttemptId->isEmpty()) {
        data["print_attempt_id"] = order.printAttemptId->toStdString();
        data["attempt_id"] = order.printAttemptId->toStdString();
    }
    const Json actor = workerActor(caller);
    for (auto it = actor.begin(); it != actor.end(); ++it)
        data[it.key()] = it.value();
    // Queued under the order's own id, so it goes after the order's create and
    // never takes the place of another change.
    stage(SyncMutationEnvelope::create(QStringLiteral("update_status"), QStringLiteral("order"), order.id,
                                       std::move(data), SyncStrategy::cloudFirst, SyncTargetDestination::hub,
                                       &deps_.clock));
    qInfo().noquote() << "[DesktopLanHubServer] Queued offline status update mutation for order:"
                      << common::log::quoted(order.id) << "->" << status;
    // Only a real change, or a new print attempt, prints.
    if (printers::PrintOrchestrator::isApprovedStatus(status) && (change->transitioned || change->newPrintAttempt))
        autoPrint(order, QStringLiteral("Auto-print on worker confirmed for order "),
                  QStringLiteral("[DesktopLanHubServer] Auto-print error for order "));
    co_return order;
}

// The store reads the body and records the payment; this method adds the branch check before it
// and the print after it. nullopt, for another branch's order or when the store gives no record,
// becomes the route's 404.
QCoro::Task<std::optional<Order>> HubOrders::onRecordPayment(QString id, Json body, HubCaller caller) {
    if (!caller.isStation()) {
        const std::optional<Order> held = store_.getOrder(id);
        if (held && !servesOrder(*held)) co_return std::nullopt;
    }
    const auto record = store_.recordPaymentLocal(id, body, caller);
    if (!record) co_return std::nullopt;
    // Also a payment on an order confirmed before, or a repeated one: the
    // print's attempt id and the recent-print mark keep it to one ticket.
    if (printers::PrintOrchestrator::isApprovedStatus(record->order.status))
        autoPrint(record->order, QStringLiteral("Auto-print on worker payment confirmation for order "),
                  QStringLiteral("[DesktopLanHubServer] Auto-print payment error for order "));
    co_return record->order;
}

// Looks for the order in the store, the local database, the worker's own copy and the cloud, and
// takes the first that gives one. An exception from one of the last three is passed over like an
// empty answer. Other standard exceptions end as a failed PrintResult, so the caller gets a result
// to answer with.
QCoro::Task<PrintResult> HubOrders::onWorkerPrintRequest(QString id, std::optional<QString> preferredDeviceId,
                                                         std::optional<Json> orderPayload,
                                                         std::optional<QStringList> eligiblePrinterIds, bool force,
                                                         std::optional<QString> attemptId) {
    const auto alive = alive_;
    std::optional<QString> failure;
    try {
        std::optional<Order> order = store_.getOrder(id);
        if (!order) {
            try {
                if (auto row = deps_.database.getLocalOrderById(id)) order = Order::fromJson(*row, deps_.clock.now());
            } catch (const std::exception &) {
            }
        }
        if (!order && orderPayload) {
            // A copy that cannot be built into an order does not fail the request; the cloud is
            // asked next.
            try {
                const HubScope scope = scope_ ? scope_() : HubScope{};
                orders::OrderBuildOptions options;
                if (!scope.branchId.isEmpty()) options.fallbackBranchId = scope.branchId;
                if (!scope.vendorId.isEmpty()) options.fallbackVendorId = scope.vendorId;
                // Printed for the hub's branch, whatever the worker's copy says.
                Json own = *orderPayload;
                own["vendor_id"] = scope.vendorId.toStdString();
                own["branch_id"] = scope.branchId.toStdString();
                order = orders::OrderPayloadBuilder::build(id, own, options);
            } catch (const std::exception &) {
            }
        }
        // The one step of the search that suspends, hence the alive check after it, before
        // servesOrder and the store are used again.
        if (!order && deps_.cloudOrder) {
            try {
                std::optional<Order> cloud = co_await deps_.cloudOrder(id);
                order = std::move(cloud);
            } catch (const std::exception &) {
            }
            if (!*alive) co_return hubOrdersFailedPrint(QStringLiteral("هاب متوقف شد"));
        }
        // Another branch's order (held since a switch, or the cloud's) is
        // answered as one the hub does not know: the reply tells nothing of it.
        if (order && !servesOrder(*order)) {
            qWarning().noquote() << "[DesktopLanHubServer] Cannot print: order of another branch:"
                                 << common::log::quoted(id);
            order.reset();
        }
        if (!order) {
            qWarning().noquote() << "[DesktopLanHubServer] Cannot print: order not found for ID:"
                                 << common::log::quoted(id);
            co_return hubOrdersFailedPrint(QStringLiteral("سفارش مورد نظر جهت چاپ در هاب یافت نشد (") + id + u')');
        }
        // Only a plain request is held back by the recent-print mark; force or a list of printers
        // goes past it. The answer is a success with "all" as suppressed, so the worker gets a 200
        // and no error to act on.
        if (!eligiblePrinterIds && !force && store_.isRecentlyPrinted(order->id)) {
            PrintResult done;
            done.success = true;
            done.outcome = PrintOutcome::complete;
            done.message = QStringLiteral("دستور چاپ این سفارش قبلاً در هاب اجرا شده است");
            done.suppressedDestinations = {QStringLiteral("all")};
            co_return done;
        }
        if (!deps_.printer) co_return hubOrdersFailedPrint(QStringLiteral("چاپگر هاب در دسترس نیست"));
        if (!eligiblePrinterIds) store_.markPrintInFlight(order->id);
        printers::PrintOrderOptions options;
        options.attemptId = attemptId.value_or(QString());
        options.eligiblePrinterIds = eligiblePrinterIds;
        options.force = force;
        options.preferredDeviceId = preferredDeviceId.value_or(QString());
        const QString orderId = order->id;
        PrintResult result = co_await deps_.printer->printForWorker(*order, options);
        // The print's result stays true with the hub gone; just the store must not be touched any
        // more.
        if (!*alive) co_return result;
        if (result.success)
            store_.markOrderPrinted(orderId);
        else
            store_.clearOrderRecentlyPrinted(orderId);
        qInfo().noquote() << "[DesktopLanHubServer] Worker print request for" << common::log::quoted(orderId)
                          << "finished: success=" << result.success
                          << "outcome=" << printers::printOutcomeName(result.outcome);
        co_return result;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    qWarning().noquote() << "[DesktopLanHubServer] Failed to handle worker print request:"
                         << common::log::quoted(*failure);
    co_return hubOrdersFailedPrint(QStringLiteral("خطا در پردازش دستور چاپ در هاب: ") + *failure);
}

// Works in two passes around the store's own seeding. The first notes the pending orders the store
// does not know, which has to come before, since afterwards they are all known; the second
// announces them to the workers.
void HubOrders::seedOrders(const std::vector<Order> &orders) {
    if (!running_) return;
    // Only a recent one: a first list of the day must not ring for every
    // order still open.
    constexpr qint64 kMissedWindowSecs = 60 * 60;
    const QDateTime now = deps_.clock.now();
    QStringList missed;
    for (const Order &o : orders) {
        if (o.id.isEmpty() || o.status != u"pending" || !o.createdAt.isValid()) continue;
        const qint64 age = o.createdAt.secsTo(now);
        // The hour counts both ways, as the order's time may be ahead of this clock. An age of
        // -600 seconds, ten minutes ahead, is accepted; 4000 is over the 3600 and is not.
        if (age < -kMissedWindowSecs || age > kMissedWindowSecs || !servesOrder(o)) continue;
        if (store_.getOrder(o.id)) continue;
        // Skips an order this hub filed itself that now comes back under the cloud's id.
        if (o.clientOrderId && !o.clientOrderId->isEmpty() && store_.getOrder(*o.clientOrderId)) continue;
        missed << o.id;
    }
    store_.seedOrders(orders);
    for (const QString &id : missed) {
        // Read back from the store, so the event carries what was kept, and an order the store did
        // not take is not announced.
        const std::optional<Order> order = store_.getOrder(id);
        if (!order) continue;
        LanEventPayload relay;
        relay.event = QStringLiteral("new_order");
        relay.branchId = order->branchId;
        relay.timestamp = now.toLocalTime();
        Json data = HubOrderStore::eventOrderMap(*order);
        // Not marked as the cloud's: its live notice never reached this station.
        data["origin"] = "cloud_missed";
        data["is_local_initiator"] = false;
        relay.data = std::move(data);
        events_.broadcastEvent(relay);
    }
}

// The notice only says that something changed: the order is fetched from the cloud, stored, and
// relayed to the workers under the notice's wire name. The fetch runs in the background and a
// failure is only logged, leaving the store as it was.
void HubOrders::onCloudOrderEvent(const NotificationPayload &payload) {
    if (!running_ || !deps_.cloudOrder || !payload.orderId || payload.orderId->isEmpty()) return;
    if (payload.eventName) return; // the hub's own event, back through the realtime service
    switch (payload.type) {
    case NotificationType::newOrder:
    case NotificationType::orderCancelled:
    case NotificationType::orderStatusChanged:
    case NotificationType::orderPaymentRecorded: break;
    default: return;
    }
    // Copied, because payload is a reference that may be gone when the coroutine goes on after the
    // fetch.
    const QString id = *payload.orderId;
    const QString event = notification_type::wireName(payload.type);
    common::spawn(
        [this, alive = alive_, id, event]() -> QCoro::Task<void> {
            std::optional<Order> order;
            QString failure;
            try {
                order = co_await deps_.cloudOrder(id);
                // An empty answer is treated like an exception: logged, with nothing stored or
                // relayed.
                if (!order) failure = QStringLiteral("no order in the reply for ") + common::log::quoted(id);
            } catch (const std::exception &e) {
                failure = common::log::quoted(QString::fromUtf8(e.what()));
            }
            if (!*alive) co_return;
            if (!order) {
                qWarning().noquote() << "[RealtimeCoordinator] Failed to fetch cloud order into Hub: " + failure;
                co_return;
            }
            // The account data may have been cleared during the fetch; storing now would put an
            // order of the old account into the emptied store.
            if (!running_) co_return;
            // The cloud's echo of an order the hub filed itself: the workers had
            // its new_order and hear of the cloud's id by order_id_updated.
            bool alreadyHeld = false;
            // Only new_order can be such an echo; the other kinds are relayed although the order
            // is held. The question must come before seedOrders, after which the order would be
            // found in any case.
            if (event == QLatin1String("new_order")) {
                alreadyHeld = store_.getOrder(order->id).has_value();
                if (!alreadyHeld && order->clientOrderId && !order->clientOrderId->isEmpty())
                    alreadyHeld = store_.getOrder(*order->clientOrderId).has_value();
            }
            store_.seedOrders({*order});
            // A first order after pairing, on whichever road it came, may bring up the route set-up.
            if (deps_.orderPlaced) deps_.orderPlaced(*order);
            if (alreadyHeld) co_return;
            LanEventPayload relay;
            relay.event = event;
            relay.branchId = order->branchId;
            relay.timestamp = deps_.clock.now().toLocalTime();
            Json data = HubOrderStore::eventOrderMap(*order);
            data["origin"] = "cloud";
            data["is_local_initiator"] = true;
            data["initiator_role"] = "cloud";
            relay.data = std::move(data);
            events_.broadcastEvent(relay);
        },
        QStringLiteral("hub cloud order"));
}

// ---- routes ----

void HubOrders::registerRoutes(HubRoutes &routes) {
    const HubHandler list = [this](HttpRequest request, HubCaller) -> QCoro::Task<HttpResponse> {
        orders::OrdersQuery query;
        // The hub's own branch; the router refused a query for another.
        query.branchId = hubRequestBranch(request, scope_ ? scope_() : HubScope{});
        query.venueId = hubOrdersQuery(request, "venue_id");
        query.status = hubOrdersQuery(request, "status");
        query.fulfillmentType = hubOrdersQuery(request, "fulfillment_type");
        // order_type is read only if fulfillment_type was not sent at all.
        if (!query.fulfillmentType) query.fulfillmentType = hubOrdersQuery(request, "order_type");
        query.orderSource = hubOrdersQuery(request, "order_source");
        query.dateFrom = hubOrdersQuery(request, "date_from");
        query.dateTo = hubOrdersQuery(request, "date_to");
        // The store returns finished JSON text, which is joined into the reply without being
        // parsed, so it must be one complete JSON value.
        co_return HttpResponse::json(200, "{\"success\":true,\"data\":" + store_.getOrdersJson(query) + '}');
    };

    // The worker's tags, replacing what the body says about its origin.
    const auto tag = [](Json &body, const std::optional<QString> &device) {
        body["origin"] = "worker";
        body["initiator_role"] = "worker";
        body["is_local_initiator"] = false;
        // With no device known, the body's own device keys stay as they are.
        if (device && !device->isEmpty()) {
            body["placed_by_device_id"] = device->toStdString();
            body["device_id"] = device->toStdString();
        }
    };

    // Answers 200 with the orders that were placed. A refused item is logged and left out, and one
    // that is not an object is skipped, so the reply can be shorter than the request: of three
    // items with a bad second one, two come back.
    const HubHandler batch = [this, tag](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
        const Json body = hubOrdersStrictBody(request);
        Json items = body.contains("orders") ? body["orders"] : Json(nullptr);
        if (items.is_null()) items = Json::array();
        // A value of the wrong kind fails the request, as an unreadable body does.
        if (!items.is_array()) throw HubRequestError(500, kHubBadDataText);
        // The caller's own device id comes first, then the header, then the body, whose word
        // counts only if the other two are silent.
        std::optional<QString> device;
        if (!caller.deviceId.isEmpty()) device = caller.deviceId;
        if (!device && request.hasHeader("X-Qiro-Device-Id"))
            device = QString::fromUtf8(request.header("X-Qiro-Device-Id"));
        if (!device) device = lenient::textForm(body, "device_id");
        const auto alive = alive_;
        const auto logFailure = [](const QString &failure) {
            qWarning().noquote() << "[DesktopLanHubServer] Error processing batch order item: " +
                                        common::log::quoted(failure);
        };
        // One item after the other: each order is in the table, on disk and
        // announced before the next is read, so a batch keeps its order.
        Json result = Json::array();
        // Each item is a copy, because the checks and the tags change it and placeOrder takes it
        // over.
        for (Json item : items) {
            if (!item.is_object()) continue;
            std::optional<QString> failure;
            try {
                // Figures, rights and tags come before placeOrder, so a refused item leaves
                // nothing in the store or the queue.
                checkedWorkerOrder(item);
                checkedCreateRights(item, caller);
                tag(item, device);
                HubOrderStore::Creation placed = co_await placeOrder(std::move(item), caller);
                if (!*alive) co_return hubError(503, QStringLiteral("هاب متوقف شد"));
                result.push_back(placed.map.is_null() ? HubOrderStore::eventOrderMap(placed.order)
                                                      : std::move(placed.map));
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            if (failure) logFailure(*failure);
        }
        co_return hubData(200, result);
    };

    // Places one order. A refusal here is thrown and reaches the worker with its own status,
    // unlike in a batch. A replay is answered with 201 too, carrying the order already stored.
    const HubHandler create = [this, tag](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
        Json body = hubOrdersStrictBody(request);
        std::optional<QString> device;
        if (!caller.deviceId.isEmpty()) device = caller.deviceId;
        if (!device && request.hasHeader("X-Qiro-Device-Id"))
            device = QString::fromUtf8(request.header("X-Qiro-Device-Id"));
        if (!device) device = lenient::textForm(body, "device_id");
        if (!device) device = lenient::textForm(body, "placed_by_device_id");
        checkedWorkerOrder(body);
        checkedCreateRights(body, caller);
        tag(body, device);
        HubOrderStore::Creation placed = co_await placeOrder(std::move(body), caller);
        co_return hubData(201,
                          placed.map.is_null() ? HubOrderStore::eventOrderMap(placed.order) : std::move(placed.map));
    };

    // Serves both PATCH on the order itself and PATCH on its /status path; the body is read the
    // same way in both.
    const HubHandler status = [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
        const Json body = hubOrdersStrictBody(request);
        const std::optional<QString> wanted = lenient::textForm(body, "status");
        // No status is no request to change one (never "pending" by default).
        if (!wanted || wanted->isEmpty()) throw HubRequestError(400, QStringLiteral("وضعیت سفارش مشخص نشده است"));
        std::optional<QString> attempt = lenient::textForm(body, "print_attempt_id");
        if (!attempt) attempt = lenient::textForm(body, "attempt_id");
        const QString id = request.param(QStringLiteral("id"));
        const std::optional<Order> order = co_await onUpdateOrderStatus(id, *wanted, attempt, caller);
        if (!order) co_return hubError(404, kHubOrdersNotFound);
        co_return hubData(200, HubOrderStore::eventOrderMap(*order));
    };

    // Answers 404 and does nothing else. It is registered for PATCH with an action in the path,
    // where /status has a route of its own.
    const HubHandler otherAction = [](HttpRequest, HubCaller) -> QCoro::Task<HttpResponse> {
        co_return hubError(404, QStringLiteral("مسیر نامعتبر است"));
    };

    // An empty body goes on as an empty object; what that means for a payment is for
    // recordPaymentLocal to decide.
    const HubHandler payment = [this](HttpRequest request, HubCaller caller) -> QCoro::Task<HttpResponse> {
        const Json body = hubOrdersLenientBody(request);
        const QString id = request.param(QStringLiteral("id"));
        const std::optional<Order> order = co_await onRecordPayment(id, body, caller);
        if (!order) co_return hubError(404, kHubOrdersNotFound);
        co_return hubData(200, HubOrderStore::eventOrderMap(*order));
    };

    const HubHandler print = [this](HttpRequest request, HubCaller) -> QCoro::Task<HttpResponse> {
        const Json body = hubOrdersLenientBody(request);
        const std::optional<QString> preferred = lenient::textForm(body, "preferred_device_id");
        std::optional<Json> payload;
        // The worker's own copy of the order, which onWorkerPrintRequest uses only if neither the
        // store nor the database gives one.
        if (body.contains("order") && !body["order"].is_null()) {
            if (!body["order"].is_object()) throw HubRequestError(500, kHubBadDataText);
            payload = body["order"];
        }
        // Only a JSON true forces the print; the text "true" or the number 1 does not.
        const bool force = body.contains("force") && body["force"].is_boolean() && body["force"].get<bool>();
        std::optional<QString> attempt = lenient::textForm(body, "attempt_id");
        if (!attempt && request.hasHeader("X-Attempt-Id")) attempt = QString::fromUtf8(request.header("X-Attempt-Id"));
        std::optional<QStringList> eligible;
        // Strict on purpose of meaning: a key that is present but is not a list of strings, null
        // included, is a 400, since ignoring it would turn a limited print into a full one. An
        // empty list is valid and differs from an absent key, as it still counts as a choice of
        // printers.
        if (body.contains("eligible_printer_ids")) {
            const Json &ids = body["eligible_printer_ids"];
            bool valid = ids.is_array();
            QStringList list;
            if (valid) {
                for (const Json &x : ids) {
                    if (!x.is_string()) {
                        valid = false;
                        break;
                    }
                    list << QString::fromStdString(x.get<std::string>());
                }
            }
            if (!valid) {
                Json refused = Json::object();
                refused["success"] = false;
                refused["error"] = "Invalid eligible printer IDs";
                co_return hubOrdersJson(400, refused);
            }
            eligible = list;
        }
        const QString id = request.param(QStringLiteral("id"));
        const PrintResult result = co_await onWorkerPrintRequest(id, preferred, payload, eligible, force, attempt);
        // An id nobody knows is the worker's mistake, not a failed print.
        if (!result.success && result.error && result.error->startsWith(kHubOrdersPrintNotFound))
            co_return hubError(404, *result.error);
        co_return hubOrdersPrintReply(result);
    };

    // Each route names the rights its caller needs, and each handler is wrapped by
    // hubOrdersGuarded, on which the throws inside the handlers rely to become replies.
    const QString base = QStringLiteral("/api/lan/orders");
    routes.add(QStringLiteral("GET"), base, hub_rights::kOrdersRead, hubOrdersGuarded(list));
    routes.add(QStringLiteral("POST"), base + QStringLiteral("/sync-batch"), createPermissions(),
               hubOrdersGuarded(batch));
    routes.add(QStringLiteral("POST"), base, createPermissions(), hubOrdersGuarded(create));
    routes.add(QStringLiteral("PATCH"), base + QStringLiteral("/{id}"), managePermissions(), hubOrdersGuarded(status));
    routes.add(QStringLiteral("PATCH"), base + QStringLiteral("/{id}/status"), managePermissions(),
               hubOrdersGuarded(status));
    routes.add(QStringLiteral("PATCH"), base + QStringLiteral("/{id}/{action}"), hub_rights::kOrdersRead,
               hubOrdersGuarded(otherAction));
    routes.add(QStringLiteral("POST"), base + QStringLiteral("/{id}/payments"), managePermissions(),
               hubOrdersGuarded(payment));
    routes.add(QStringLiteral("POST"), base + QStringLiteral("/{id}/print"), printPermissions(),
               hubOrdersGuarded(print));
}

} // namespace qiro::app::lan
