/*
 * Checks how notification payloads are parsed, keyed and described, how stored preferences gate
 * them, and how the notification service, the hybrid realtime service and the coordinators react
 * to events, sessions and time. The table slots supply rows to the slot of the same name, while
 * the others build fixtures, push payloads or session changes in, and count what arrives at the
 * fakes and signal spies. Time is moved by advancing a FakeClock, so limits are probed just before
 * and just after they fall, without real waiting. Many expectations are running totals, so the
 * order of steps inside a slot matters: one extra event early on shifts the counts after it.
 */
#include <QSignalSpy>
#include <QtTest>

#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "core/networking/api_cache_service.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/notifications/notification_payload.h"
#include "core/notifications/notification_preferences.h"
#include "core/notifications/notification_service.h"
#include "core/platform/haptics/haptic_feedback.h"
#include "core/platform/networking/http_client.h"
#include "core/platform/notifications/desktop_notifier.h"
#include "core/realtime/hybrid_realtime_service.h"
#include "core/realtime/permissions_sync_coordinator.h"
#include "core/realtime/realtime_coordinator.h"
#include "core/realtime/reverb_web_socket_client.h"
#include "core/state/state_base.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/shared_preferences.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::common::json::Json;

namespace {

Json parse(const char *text) { return qiro::common::json::parseStrict(text); }

// A payload without an order is keyed by its id, so two of them sent with the default id would
// count as repeats of each other. Tests pass an id of their own where that matters, or where a
// click must find the notice.
NotificationPayload payload(NotificationType type, std::optional<QString> orderId,
                            std::optional<QString> status = std::nullopt, QString id = QStringLiteral("n-1")) {
    NotificationPayload p;
    p.id = std::move(id);
    p.type = type;
    p.title = QStringLiteral("سفارش");
    p.orderId = std::move(orderId);
    p.status = std::move(status);
    return p;
}

// A notification service on fakes, with the identity and preferences a test sets.
struct NotifyHarness {
    // The service is declared last so that it is destroyed first, while the clock, the fakes and
    // the values its callbacks read still exist. Keep that order when adding fields.
    FakeClock clock;
    FakeDesktopNotifier notifier;
    FakeHapticFeedback haptics;
    // Not owned, and null until the service asks its factory for a player, so read it through
    // chimes().
    FakeChimePlayer *chime = nullptr;
    NotificationPreferences prefs;
    // Payloads whose actorUserId equals this value count as the user's own actions and stay quiet.
    std::optional<QString> userId = QStringLiteral("usr-1");
    std::optional<QString> employeeId;
    std::optional<QString> deviceId = QStringLiteral("dev-1");
    int raised = 0;
    std::unique_ptr<NotificationService> service;

    NotifyHarness() {
        // The callbacks capture this and read the fields when called, so a test can change prefs
        // between two notices and the next one follows the new value. It also means the harness
        // has to stay where it was built.
        service = std::make_unique<NotificationService>(NotificationService::Deps{
            clock, notifier, [this] { return userId; }, [this] { return employeeId; }, [this] { return deviceId; },
            [this]() -> std::optional<NotificationPreferences> { return prefs; }, [this] { ++raised; },
            [this] {
                // Ownership passes to the service, and the raw pointer kept beside it is good for
                // as long as the service holds the player.
                auto p = std::make_unique<FakeChimePlayer>();
                chime = p.get();
                return p;
            },
            &haptics});
    }

    // Waits for the handling task to finish, so the counts can be compared on the next line.
    // Nothing advances the fake clock during the wait, so a notice that is held back for a time
    // has to be started by hand, followed by an advance, and then waited for.
    void handle(const NotificationPayload &p) { waitFor(service->handleIncomingNotification(p, true)); }
    int chimes() const { return chime ? chime->played.size() : 0; }
};

// Records the calls the coordinator makes. The full settings of each connect are kept, so a test
// can check both how often it reconnected and with what scope. Incoming events are simulated by
// emitting the inherited eventReceived signal on it.
class FakeRealtime : public RealtimeService {
public:
    void connect(const RealtimeConnectionSettings &s) override { connects.append(s); }
    void disconnect() override { ++disconnects; }
    void dispose() override {}
    bool isConnected() const override { return false; }
    QList<RealtimeConnectionSettings> connects;
    int disconnects = 0;
};

// Changing the flag tells nobody, so a test sets it first and then emits stateChanged, as a
// listener may read isConnected() while handling the signal.
class FakeWorker : public LanWorkerEventSource {
public:
    bool isConnected() const override { return connected; }
    bool connected = false;
};

class FakeHub : public LanHubEventSource {
public:
    bool isRunning() const override { return running; }
    bool running = false;
};

// A session whose scope the coordinator reads through a callback. It also serves as a bare source
// of changed(), for the venue data and for the permissions test.
class SessionState : public StateBase {
public:
    std::optional<RealtimeSessionScope> scope;
    // The scope is stored before the signal goes out, because listeners read it back while
    // handling changed(). The signal is sent even when the new scope equals the old one.
    void set(std::optional<RealtimeSessionScope> s) {
        scope = std::move(s);
        emit changed();
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot whose name ends in
// _data fills the table for its namesake, which then runs once per row. The class has no fields,
// so nothing carries over from one test to the next.
class RealtimeModelTest : public QObject {
    Q_OBJECT

private slots:
    void typeFromString_data();
    void typeFromString();
    void payloadFromMap();
    void payloadNumbersAndFlags_data();
    void payloadNumbersAndFlags();
    void deduplicationKeys_data();
    void deduplicationKeys();
    void titleAndDescriptions();

    void preferencesFromStored_data();
    void preferencesFromStored();
    void preferencesMuteRules();
    void preferencesNotifierPersists();

    void serviceDeduplicatesWithinWindow();
    void serviceTellsAWaitersOrderOnce();
    void serviceTellsAWaitersOrderOnceWhicheverComesFirst_data();
    void serviceTellsAWaitersOrderOnceWhicheverComesFirst();
    void serviceSilentForOwnOrders();
    void serviceAppliesPreferences();
    void serviceAliasMovesWholeIdsOnly();
    void serviceArrivalOutlivesItsRenameForItsMemoryOnly();
    void serviceNoticeClicks();

    void hybridDuplicates_data();
    void hybridDuplicates();
    void hybridHubEvents();

    void coordinatorScope();
    void coordinatorEvents();
    void permissionsSync();
};

void RealtimeModelTest::typeFromString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("absent");
    QTest::addColumn<int>("type");
    // The enum travels as an int, which QFETCH and QCOMPARE handle without the type being
    // registered. The absent flag defaults to false because a QString column cannot itself hold a
    // missing value.
    const auto row = [](const char *name, QString text, NotificationType t, bool absent = false) {
        QTest::newRow(name) << text << absent << int(t);
    };
    // Surrounding spaces and letter case are ignored: "  New_Order " is read as new_order.
    row("padded mixed case", QStringLiteral("  New_Order "), NotificationType::newOrder);
    row("capital paid", QStringLiteral("ORDER_PAID"), NotificationType::orderPaymentRecorded);
    row("table joined", QStringLiteral("table_tables_joined"), NotificationType::tableSessionUpdated);
    row("ai session", QStringLiteral("ai_session_failed"), NotificationType::catalogImportFailed);
    row("roles", QStringLiteral("roles_updated"), NotificationType::employeePermissionsUpdated);
    // A name that is not known falls back to general instead of failing, as do empty and absent
    // text in the next rows.
    row("unlisted", QStringLiteral("order_refunded"), NotificationType::general);
    row("empty", QString(), NotificationType::general);
    row("absent", QString(), NotificationType::general, true);
}

void RealtimeModelTest::typeFromString() {
    QFETCH(QString, text);
    QFETCH(bool, absent);
    QFETCH(int, type);
    QCOMPARE(int(notification_type::fromString(absent ? std::nullopt : std::optional<QString>(text))), type);
}

void RealtimeModelTest::payloadFromMap() {
    // This is 123 ms after the created_at given below, so a createdAt taken from now instead of
    // the parsed text would fail the comparison.
    const qint64 now = 1714557600123;
    auto p = NotificationPayload::fromMap(parse(R"({"type":"new_order","id":77,"title":"سفارش #1042",
        "message":"دو قلم","client_order_id":"c-1","branch_id":"brn-1","status":"pending",
        "placed_by_device_id":"dev-9","employee_id":"emp-3","created_at":"2024-05-01T10:00:00Z"})"),
                                          now);
    // The id arrives as the number 77 and is kept as text. With no order_id in the map, a
    // new_order payload also takes it as its order id, which the next check confirms.
    QCOMPARE(p.id, QStringLiteral("77"));
    QCOMPARE(p.orderId, QStringLiteral("77"));
    QCOMPARE(int(p.type), int(NotificationType::newOrder));
    // The # in front of the number is dropped while parsing, not when the notice is shown.
    QCOMPARE(p.title, QStringLiteral("سفارش 1042"));
    QCOMPARE(p.body, QStringLiteral("دو قلم"));
    QCOMPARE(p.actorDeviceId, QStringLiteral("dev-9")); // the placing device counts as the actor
    QCOMPARE(p.targetEmployeeId, QStringLiteral("emp-3"));
    QCOMPARE(p.createdAt->toUTC(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));

    // The id fallback for the order compares the raw type text.
    p = NotificationPayload::fromMap(parse(R"({"type":"NEW_ORDER","id":"9"})"), now);
    QCOMPARE(int(p.type), int(NotificationType::newOrder));
    QVERIFY(!p.orderId);

    // With no id the current time in milliseconds is used as the id, and with no title the default
    // one. A date that cannot be parsed leaves createdAt unset and does not make the parse fail.
    p = NotificationPayload::fromMap(parse(R"({"created_at":"yesterday"})"), now);
    QCOMPARE(p.id, QString::number(now));
    QCOMPARE(p.title, NotificationPayload::kDefaultTitle);
    QCOMPARE(int(p.type), int(NotificationType::general));
    QVERIFY(!p.createdAt);
}

void RealtimeModelTest::payloadNumbersAndFlags_data() {
    // A bare string literal streams into a test row as a QString, so a QByteArray column needs the
    // explicit constructor on each row.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("price"); // -1: absent
    QTest::addColumn<bool>("isSync");
    QTest::addColumn<bool>("localInitiator");
    // A whole amount sent as a real number is accepted: 450000.0 becomes the integer 450000.
    QTest::newRow("real price") << QByteArray(R"({"total_price":450000.0})") << qint64(450000) << false << false;
    QTest::newRow("text price") << QByteArray(R"({"totalPrice":"450000"})") << qint64(450000) << false << false;
    // Price text has to be plain ASCII digits. Persian digits and, in the next row, a grouping
    // comma leave the price absent; "1,200" is not cut down to 1.
    QTest::newRow("persian digits") << QByteArray(R"({"total_price":"۴۵۰۰۰۰"})") << qint64(-1) << false << false;
    QTest::newRow("grouped text") << QByteArray(R"({"total_price":"1,200"})") << qint64(-1) << false << false;
    QTest::newRow("sync text 1") << QByteArray(R"({"is_sync":"1"})") << qint64(-1) << true << false;
    QTest::newRow("sync number") << QByteArray(R"({"is_sync":1})") << qint64(-1) << true << false;
    // The two flags differ in strictness: is_sync accepts the text "1" and the number 1, while the
    // initiator flag stays false for the text "true" and needs a real JSON boolean.
    QTest::newRow("initiator as text") << QByteArray(R"({"is_local_initiator":"true"})") << qint64(-1) << false
                                       << false;
    QTest::newRow("initiator camel") << QByteArray(R"({"isLocalInitiator":true})") << qint64(-1) << false << true;
}

void RealtimeModelTest::payloadNumbersAndFlags() {
    QFETCH(QByteArray, json);
    QFETCH(qint64, price);
    QFETCH(bool, isSync);
    QFETCH(bool, localInitiator);
    const auto p = NotificationPayload::fromMap(qiro::common::json::parseStrict(json), 1);
    // A missing price is mapped to -1 to fit the plain integer column.
    QCOMPARE(p.totalPrice.value_or(-1), price);
    QCOMPARE(p.isSync, isSync);
    QCOMPARE(p.isLocalInitiator, localInitiator);
}

void RealtimeModelTest::deduplicationKeys_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("clientKey");
    // Keys for orders are built as order_, the order's id, then a last part. For a new order that
    // part is the type even though a status is present, so "pending" does not appear in the key.
    QTest::newRow("new order by id") << QByteArray(R"({"type":"new_order","order_id":"o1","status":"pending"})")
                                     << "order_o1_new_order"
                                     << "";
    // Here the last part is the status, so confirmed and ready for the same order get different
    // keys and both are told.
    QTest::newRow("status change") << QByteArray(R"({"type":"order_status_changed","order_id":"o1","status":"ready"})")
                                   << "order_o1_ready"
                                   << "";
    // Without an order id the client order id takes its place. The main key and the client key are
    // then the same text.
    QTest::newRow("client order only") << QByteArray(R"({"type":"order_cancelled","client_order_id":"c1"})")
                                       << "order_c1_order_cancelled"
                                       << "order_c1_order_cancelled";
    QTest::newRow("notification id") << QByteArray(R"({"id":"n5"})") << "notif_n5"
                                     << "";
    // An id of "0" counts as no id, so the key falls back to type, title and body. Otherwise
    // unrelated notices carrying a zero id would be taken for repeats of one another.
    QTest::newRow("zero id") << QByteArray(R"({"id":"0","title":"t","body":"b"})") << "event_general_t_b"
                             << "";
}

void RealtimeModelTest::deduplicationKeys() {
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QFETCH(QString, clientKey);
    const auto p = NotificationPayload::fromMap(qiro::common::json::parseStrict(json), 1);
    QCOMPARE(p.deduplicationKey(), key);
    // An empty column stands for no client key, which is the case whenever the payload has no
    // client order id.
    QCOMPARE(p.clientOrderDeduplicationKey().value_or(QString()), clientKey);
}

void RealtimeModelTest::titleAndDescriptions() {
    // The # goes only where a number follows it: "#1042" loses the sign, while "#12ab" in the next
    // line is a code and stays as it is.
    QCOMPARE(NotificationPayload::sanitizeOrderTitle(QStringLiteral("سفارش #1042")), QStringLiteral("سفارش 1042"));
    QCOMPARE(NotificationPayload::sanitizeOrderTitle(QStringLiteral("کد #12ab")), QStringLiteral("کد #12ab"));
    NotificationPayload p;
    p.tableNumber = QStringLiteral("7");
    p.orderSource = QStringLiteral("online");
    // These checks walk down the precedence by clearing one field at a time: table number, then
    // fulfilment type, then order source, then a default text. Here the table wins over the source
    // "online".
    QCOMPARE(p.resolveOrderTypeDescription(), QStringLiteral("میز 7"));
    p.tableNumber.reset();
    // Padded and in capitals on purpose: the value is trimmed and matched without regard to case,
    // and it wins over the source set on the next line.
    p.fulfillmentType = QStringLiteral(" TAKE_AWAY ");
    p.orderSource = QStringLiteral("pos");
    // The zero-width non-joiner is written as an escape because it cannot be seen in the source,
    // yet it is part of the compared text.
    QCOMPARE(p.resolveOrderTypeDescription(), QStringLiteral("سفارش بیرون\u200Cبر"));
    p.fulfillmentType.reset();
    QCOMPARE(p.resolveOrderTypeDescription(), QStringLiteral("سفارش حضوری (صندوق)"));
    p.orderSource.reset();
    QCOMPARE(p.resolveOrderTypeDescription(), QStringLiteral("سفارش سالن"));
    // No price gives no text at all, not a formatted zero, so callers have to check before
    // dereferencing.
    QVERIFY(!p.formattedPrice());
    p.totalPrice = 450000;
    QCOMPARE(*p.formattedPrice(), QStringLiteral("۴۵۰٬۰۰۰ تومان"));
}

void RealtimeModelTest::preferencesFromStored_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("newOrders");
    QTest::addColumn<bool>("hasMute");
    QTest::newRow("empty") << QString() << true << true << false;
    QTest::newRow("sound only") << R"({"soundEnabled":false})" << false << true << false;
    // One value of the wrong type discards the whole stored record: notifyNewOrders is false in
    // the text but comes back as the default, true.
    QTest::newRow("sound as text") << R"({"soundEnabled":"no","notifyNewOrders":false})" << true << true << false;
    QTest::newRow("not json") << "{{" << true << true << false;
    // A mute date that is text but cannot be parsed loses just the mute. The other fields survive,
    // so notifyNewOrders stays false, and the unknown key is ignored.
    QTest::newRow("bad mute text") << R"({"mutedUntil":"soon","notifyNewOrders":false,"extra":1})" << true << false
                                   << false;
    // A mute whose time is long past is still loaded, since reading takes no clock. Whether it is
    // still in force is decided later by isMuted.
    QTest::newRow("mute text") << R"({"mutedUntil":"2024-01-01T10:00:00.000"})" << true << true << true;
}

void RealtimeModelTest::preferencesFromStored() {
    QFETCH(QString, stored);
    QFETCH(bool, sound);
    QFETCH(bool, newOrders);
    QFETCH(bool, hasMute);
    const auto p = NotificationPreferences::fromJson(stored);
    QCOMPARE(p.soundEnabled, sound);
    QCOMPARE(p.notifyNewOrders, newOrders);
    QCOMPARE(p.mutedUntil.has_value(), hasMute);
    // No row stores the master switch, so it has to come out as its default, on.
    QVERIFY(p.enabled);
}

void RealtimeModelTest::preferencesMuteRules() {
    // One minute before nine. The rule gives the next 9:00 in local time strictly after now, so
    // 8:59 mutes until 9:00 on the same day, and exactly 9:00 mutes until the following day.
    const QDateTime now(QDate(2024, 3, 10), QTime(8, 59), Qt::LocalTime);
    // The mute methods return changed copies. This object keeps its defaults throughout, which the
    // later checks on it rely on.
    NotificationPreferences p;
    QCOMPARE(p.muteUntilTomorrowMorning(now).mutedUntil->toLocalTime(),
             QDateTime(QDate(2024, 3, 10), QTime(9, 0), Qt::LocalTime));
    const QDateTime nine(QDate(2024, 3, 10), QTime(9, 0), Qt::LocalTime);
    QCOMPARE(p.muteUntilTomorrowMorning(nine).mutedUntil->toLocalTime(),
             QDateTime(QDate(2024, 3, 11), QTime(9, 0), Qt::LocalTime));

    // A mute of 31 days (744 hours) already counts as indefinite. One hour less, in the next step,
    // is an ordinary timed mute that ends by itself.
    auto muted = p.muteFor(31 * 24h, now);
    QVERIFY(muted.isMutedIndefinitely(now));
    muted = p.muteFor(30 * 24h + 23h, now);
    QVERIFY(muted.isMuted(now));
    QVERIFY(!muted.isMutedIndefinitely(now));
    QVERIFY(!muted.isMuted(now.addDays(31)));
    // Goes through the types by their integer value and stops at general, so a type declared after
    // general would not be covered here.
    for (int t = 0; t <= int(NotificationType::general); ++t)
        QVERIFY(!muted.isNotificationAllowed(NotificationType(t), now));
    // Print rule changes are not told even with default preferences and no mute.
    QVERIFY(!p.isNotificationAllowed(NotificationType::printRulesUpdated, now));
    QVERIFY(p.isNotificationAllowed(NotificationType::general, now));
    // Changing one switch during a timed mute ends it.
    const auto changed = muted.copyWith({.soundEnabled = false});
    QVERIFY(!changed.isMuted(now));
    QVERIFY(!changed.soundEnabled);
    QVERIFY(p.muteForever().isMutedIndefinitely(now));
    // Unmuting gives back a value equal to the original, so a mute leaves no trace in the other
    // fields.
    QCOMPARE(p.muteForever().unmute(), p);
}

void RealtimeModelTest::preferencesNotifierPersists() {
    FakeClock clock(QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC));
    SharedPreferences store(std::make_unique<MemoryPreferencesBackend>());
    PreferencesStorage storage(store);
    {
        // The inner block destroys this notifier before the second one is built, so what the
        // second one knows can only have come from the storage.
        NotificationPreferencesNotifier notifier(storage, clock);
        QSignalSpy changed(&notifier, &StateBase::changed);
        QVERIFY(notifier.setNotifyNewOrders(false));
        QVERIFY(notifier.muteFor(1h));
        // One change signal for each setter call.
        QCOMPARE(changed.count(), 2);
        QVERIFY(notifier.value().isMuted(clock.now()));
        QVERIFY(!notifier.value().notifyNewOrders);
    }
    NotificationPreferencesNotifier reloaded(storage, clock);
    QVERIFY(reloaded.value().isMuted(clock.now()));
    // The mute was for one hour, 3600 s, and is over at 3601 s. The stored value is therefore a
    // point in time, not a length that starts again on loading.
    QVERIFY(!reloaded.value().isMuted(clock.now().addSecs(3601)));
    QVERIFY(!reloaded.value().notifyNewOrders);
    // Turning the master switch off and on again ends a running mute but keeps the individual
    // switches, as the two checks that follow show.
    QVERIFY(reloaded.toggleMaster(false));
    QVERIFY(reloaded.toggleMaster(true));
    QVERIFY(!reloaded.value().isMuted(clock.now()));
    QVERIFY(!reloaded.value().notifyNewOrders);
}

void RealtimeModelTest::serviceDeduplicatesWithinWindow() {
    NotifyHarness h;
    const auto p = payload(NotificationType::newOrder, QStringLiteral("o1"));
    h.handle(p);
    QCOMPARE(h.notifier.posted.size(), 1);
    // The repeat window ends somewhere between 40 s, where the repeat is still quiet, and 46 s,
    // where the same notice is told again.
    h.clock.advance(40s);
    h.handle(p);
    h.clock.advance(6s); // 46 s after the first: the repeat at 40 s did not extend the window
    h.handle(p);
    QCOMPARE(h.notifier.posted.size(), 2);
    // Another main key with the same client order key is a repeat.
    auto a = payload(NotificationType::orderCancelled, QStringLiteral("o7"));
    // By their order ids the two notices would be keyed order_o7_order_cancelled and
    // order_o7-server_order_cancelled. What links them is the shared client key
    // order_c7_order_cancelled, so the total goes from 2 to 3 and not to 4.
    a.clientOrderId = QStringLiteral("c7");
    auto b = payload(NotificationType::orderCancelled, std::nullopt, std::nullopt, QStringLiteral("n-2"));
    b.clientOrderId = QStringLiteral("c7");
    b.orderId = QStringLiteral("o7-server");
    h.handle(a);
    h.handle(b);
    QCOMPARE(h.notifier.posted.size(), 3);
}

// A waiter's order is told once at the station: the hub's notice first (its
// number as the hub wrote it), then the cloud's of the same order after the
// push, known by the client order id inside its order. Its texts are shown
// as the hub wrote them.
void RealtimeModelTest::serviceTellsAWaitersOrderOnce() {
    NotifyHarness h;
    auto hub = payload(NotificationType::newOrder, QStringLiteral("order_17_ab12c"));
    // The hub gives the same value as order id and client order id, since the cloud's own id is
    // not known at that point.
    hub.clientOrderId = QStringLiteral("order_17_ab12c");
    hub.title = QStringLiteral("سفارش جدید 226");
    hub.body = QStringLiteral("میز 10");
    h.handle(hub);
    const Json cloud = parse(R"({"type":"new_order","id":"n-9","order_id":"srv-226","title":"سفارش جدید ۲۲۶",
        "body":"میز ۱۰","order":{"id":"srv-226","client_order_id":"order_17_ab12c","order_number":226}})");
    h.handle(NotificationPayload::fromMap(cloud, 1));
    QCOMPARE(h.notifier.posted.size(), 1);
    // The right-to-left mark is added when the notice is shown. The Latin digits after it prove
    // that the hub's text is on screen, as the cloud wrote the number in Persian digits.
    QCOMPARE(h.notifier.posted.first().title, QChar(0x200F) + QStringLiteral("سفارش جدید 226"));
    QCOMPARE(h.notifier.posted.first().body, QChar(0x200F) + QStringLiteral("میز 10"));
    // Another order of the cloud's is told.
    h.handle(NotificationPayload::fromMap(
        parse(R"({"type":"new_order","order_id":"srv-227","order":{"client_order_id":"order_18_ff00a"}})"), 2));
    QCOMPARE(h.notifier.posted.size(), 2);
}

void RealtimeModelTest::serviceTellsAWaitersOrderOnceWhicheverComesFirst_data() {
    QTest::addColumn<bool>("cloudFirst");       // the cloud's notice before the hub's push is answered
    // The columns vary the order of arrival, the way the order can be recognised and the delay
    // independently, and every row expects the same single notice.
    QTest::addColumn<bool>("cloudNamesClient"); // the cloud's notice carries the client order id
    QTest::addColumn<int>("cloudLateSecs");     // how long after the hub's notice the cloud's arrives
    QTest::newRow("cloud before the push answer") << true << true << 1;
    // The cloud's notice of a pushed order names only its cloud id, and is
    // sent before the push is answered.
    QTest::newRow("cloud before the push answer, by its id only") << true << false << 1;
    QTest::newRow("cloud after the push answer") << false << true << 1;
    QTest::newRow("cloud after the push answer, by its id only") << false << false << 1;
    // The waiter's order waited in the queue through an outage: the cloud
    // hears of it, and tells, long after the station rang.
    QTest::newRow("queue synced minutes later") << false << true << 600;
    // Ten minutes is far beyond the window for repeated keys, so these rows pass through the
    // longer memory of arrivals and the renaming of ids.
    QTest::newRow("queue synced minutes later, by its id only") << false << false << 600;
    QTest::newRow("queue synced minutes later, cloud first, by its id only") << true << false << 600;
}

// The station hears of a waiter's order from its hub at once and from the
// cloud once the hub's push reached it, in either order against the push's
// answer (which gives the cloud's id): one notice, known by the client order
// id or by the cloud's id. An order only the cloud has is still told.
void RealtimeModelTest::serviceTellsAWaitersOrderOnceWhicheverComesFirst() {
    QFETCH(bool, cloudFirst);
    QFETCH(bool, cloudNamesClient);
    QFETCH(int, cloudLateSecs);
    NotifyHarness h;
    auto hub = payload(NotificationType::newOrder, QStringLiteral("order_31_aa01b"));
    hub.clientOrderId = QStringLiteral("order_31_aa01b");
    hub.eventName = QStringLiteral("new_order");
    hub.title = QStringLiteral("سفارش جدید 131");
    h.handle(hub);
    QCOMPARE(h.notifier.posted.size(), 1);
    h.clock.advance(std::chrono::seconds(cloudLateSecs));
    const Json cloud = parse(cloudNamesClient ? R"({"type":"new_order","order_id":"srv-131","title":"سفارش جدید ۱۳۱",
        "order":{"id":"srv-131","client_order_id":"order_31_aa01b","order_number":131}})"
                                              : R"({"type":"new_order","order_id":"srv-131","title":"سفارش جدید ۱۳۱",
        "order_number":131})");
    // Plays the part of the push's answer, which tells the service that the hub's id and the
    // cloud's id mean the same order.
    const auto alias = [&] { h.service->aliasOrderId(QStringLiteral("order_31_aa01b"), QStringLiteral("srv-131")); };
    if (!cloudFirst) alias();
    // The task is started but not yet waited for. A QCoro task runs at once up to its first
    // suspension, so in the cloud-first rows the service can be holding the notice back when the
    // alias arrives. Waiting here would leave no chance to call alias.
    QCoro::Task<void> told = h.service->handleIncomingNotification(NotificationPayload::fromMap(cloud, 2), true);
    if (cloudFirst) alias();
    // Lets the longest wait for a cloud id run out. In rows where the order is already recognised
    // the advance changes nothing.
    h.clock.advance(NotificationService::kCloudIdWait);
    waitFor(std::move(told));
    QCOMPARE(h.notifier.posted.size(), 1);
    // The sound is counted as well as the notice, since a second ring for the same order would
    // disturb the station just as much.
    QCOMPARE(h.chimes(), 1);
    // The order's later changes are still told.
    h.handle(NotificationPayload::fromMap(
        parse(R"({"type":"order_cancelled","order_id":"srv-131","status":"cancelled"})"), 3));
    QCOMPARE(h.notifier.posted.size(), 2);
    // An order only the cloud has, while another hub order has no cloud id yet: told, a moment later.
    auto another = payload(NotificationType::newOrder, QStringLiteral("order_32_bb02c"));
    another.clientOrderId = QStringLiteral("order_32_bb02c");
    another.eventName = QStringLiteral("new_order");
    h.handle(another);
    QCOMPARE(h.notifier.posted.size(), 3);
    QCoro::Task<void> web = h.service->handleIncomingNotification(
        NotificationPayload::fromMap(parse(R"({"type":"new_order","order_id":"srv-140","title":"سفارش جدید ۱۴۰"})"), 4),
        true);
    // This notice carries no client order id while order_32_bb02c still lacks a cloud id, so the
    // service cannot yet tell whether they are one order. Once the wait has passed with no alias,
    // it is told as an order of its own.
    h.clock.advance(NotificationService::kCloudIdWait);
    waitFor(std::move(web));
    QCOMPARE(h.notifier.posted.size(), 4);
}

void RealtimeModelTest::serviceSilentForOwnOrders() {
    NotifyHarness h;
    // An order placed on this device is marked under both of its ids, and the arrival that follows
    // gives no chime, no notice and no vibration.
    h.service->markLocallyPlacedOrder(QStringLiteral("o1"), QStringLiteral("c1"));
    h.handle(payload(NotificationType::newOrder, QStringLiteral("o1")));
    QCOMPARE(h.chimes(), 0);
    QCOMPARE(h.notifier.posted.size(), 0);
    QVERIFY(h.haptics.calls.isEmpty());

    h.service->markLocallyPlacedOrder(QStringLiteral("o2"));
    // The mark for a placed order is forgotten by 91 s, so a later arrival of the same order is
    // told in full.
    h.clock.advance(91s);
    h.handle(payload(NotificationType::newOrder, QStringLiteral("o2")));
    QCOMPARE(h.chimes(), 1);
    QCOMPARE(h.notifier.posted.size(), 1);
    // Exactly one entry: the vibration of o2, with none left over from the silent o1.
    QCOMPARE(h.haptics.calls, QStringList{QStringLiteral("lightImpact")});

    // A local update is remembered together with its status. The echo of "confirmed" is quiet,
    // while "ready" for the same order is somebody else's change and is told.
    h.service->markLocallyUpdatedOrder(QStringLiteral("o3"), QStringLiteral("confirmed"));
    h.handle(payload(NotificationType::orderStatusChanged, QStringLiteral("o3"), QStringLiteral("confirmed")));
    QCOMPARE(h.notifier.posted.size(), 1);
    h.handle(payload(NotificationType::orderStatusChanged, QStringLiteral("o3"), QStringLiteral("ready")));
    QCOMPARE(h.notifier.posted.size(), 2);

    // The cancellation payload has no status, so the mark "cancelled" has to be matched against
    // its type.
    h.service->markLocallyUpdatedOrder(QStringLiteral("o4"), QStringLiteral("cancelled"));
    h.handle(payload(NotificationType::orderCancelled, QStringLiteral("o4")));
    QCOMPARE(h.notifier.posted.size(), 2);

    auto byMe = payload(NotificationType::orderPaymentRecorded, QStringLiteral("o5"));
    // No mark is needed here: the actor is the signed-in user of the harness, and that alone keeps
    // the notice quiet.
    byMe.actorUserId = QStringLiteral("usr-1");
    h.handle(byMe);
    QCOMPARE(h.notifier.posted.size(), 2);
}

void RealtimeModelTest::serviceAppliesPreferences() {
    NotifyHarness h;
    // The switches are independent. With system notices off the chime still plays, and with sound
    // off in the next block the notice is still posted. Each step uses a new order id so that the
    // repeat window cannot be the cause of a silence.
    h.prefs.systemNotificationEnabled = false;
    h.handle(payload(NotificationType::newOrder, QStringLiteral("o1")));
    QCOMPARE(h.chimes(), 1);
    QCOMPARE(h.notifier.posted.size(), 0);

    h.prefs = NotificationPreferences{};
    h.prefs.soundEnabled = false;
    h.handle(payload(NotificationType::newOrder, QStringLiteral("o2")));
    QCOMPARE(h.chimes(), 1);
    QCOMPARE(h.notifier.posted.size(), 1);

    h.prefs = NotificationPreferences{}.muteFor(1h, h.clock.now());
    h.handle(payload(NotificationType::newOrder, QStringLiteral("o3")));
    // The mute is lifted first, so that the silence of the print rule notice comes from its type
    // and not from the mute left over from o3.
    h.prefs = NotificationPreferences{};
    h.handle(payload(NotificationType::printRulesUpdated, std::nullopt, std::nullopt, QStringLiteral("pr")));
    QCOMPARE(h.chimes(), 1);
    QCOMPARE(h.notifier.posted.size(), 1);

    // The notice: right-to-left marks, the price after the body, the two buttons.
    auto p = payload(NotificationType::newOrder, QStringLiteral("o4"));
    p.body = QStringLiteral("دو قلم");
    p.totalPrice = 1200;
    h.handle(p);
    QCOMPARE(h.notifier.posted.size(), 2);
    // Refers to an element in the notifier's own list, so read it before another notice is posted.
    const auto &notice = h.notifier.posted.last();
    QCOMPARE(notice.title, QChar(0x200F) + QStringLiteral("سفارش"));
    QCOMPARE(notice.body, QChar(0x200F) + QStringLiteral("دو قلم • ۱٬۲۰۰ تومان"));
    QCOMPARE(notice.buttons, (QStringList{QStringLiteral("مشاهده سفارش"), QStringLiteral("بستن")}));
    QCOMPARE(h.notifier.appName, QStringLiteral("Qiro Vendor"));

    // A desktop that refuses the notice is reported as false by the call, not as an exception.
    h.notifier.failPosting = true;
    QVERIFY(!waitFor(h.service->showRichSystemNotification(payload(NotificationType::general, std::nullopt))));
}

void RealtimeModelTest::serviceAliasMovesWholeIdsOnly() {
    NotifyHarness h;
    h.handle(payload(NotificationType::orderStatusChanged, QStringLiteral("offline_1"), QStringLiteral("confirmed")));
    h.handle(payload(NotificationType::orderStatusChanged, QStringLiteral("offline_12"), QStringLiteral("confirmed")));
    // The mark is set under the offline id before the alias, and the alias has to carry it over to
    // the cloud's id.
    h.service->markLocallyPlacedOrder(QStringLiteral("offline_1"));
    h.service->aliasOrderId(QStringLiteral("offline_1"), QStringLiteral("srv-1"));
    QVERIFY(h.service->isLocallyPlacedOrder(QStringLiteral("srv-1")));
    QCOMPARE(h.notifier.posted.size(), 2);
    // After the alias the remembered key order_offline_1_confirmed has become
    // order_srv-1_confirmed, so this notice is seen as a repeat.
    h.handle(payload(NotificationType::orderStatusChanged, QStringLiteral("srv-1"), QStringLiteral("confirmed")));
    QCOMPARE(h.notifier.posted.size(), 2); // the renamed key blocks the echo
    // "offline_12" holds "offline_1" but is another order: its key was not renamed.
    h.handle(payload(NotificationType::orderStatusChanged, QStringLiteral("srv-12"), QStringLiteral("confirmed")));
    h.handle(payload(NotificationType::orderStatusChanged, QStringLiteral("srv-12"), QStringLiteral("confirmed")));
    // The first srv-12 notice is told and the second is its plain repeat, so the total is 3.
    // Replacing the id as mere text would have turned offline_12 into srv-12 and silenced the
    // first one too, leaving 2.
    QCOMPARE(h.notifier.posted.size(), 3);
}

// A hub order's arrival, renamed to the cloud's id, keeps the cloud's notice
// of it quiet for the arrivals' memory, and no longer.
void RealtimeModelTest::serviceArrivalOutlivesItsRenameForItsMemoryOnly() {
    NotifyHarness h;
    auto hub =
        payload(NotificationType::newOrder, QStringLiteral("order_41_cc03d"), std::nullopt, QStringLiteral("h-1"));
    hub.clientOrderId = QStringLiteral("order_41_cc03d");
    hub.eventName = QStringLiteral("new_order");
    h.handle(hub);
    QCOMPARE(h.notifier.posted.size(), 1);
    h.service->aliasOrderId(QStringLiteral("order_41_cc03d"), QStringLiteral("srv-141"));
    // One minute before the memory ends the cloud's notice is still quiet. The next advance goes
    // to one minute past the end, where it is told. The quiet notice in between therefore did not
    // prolong the memory.
    h.clock.advance(NotificationService::kArrivalMemory - std::chrono::minutes(1));
    h.handle(payload(NotificationType::newOrder, QStringLiteral("srv-141"), std::nullopt, QStringLiteral("c-1")));
    QCOMPARE(h.notifier.posted.size(), 1);
    h.clock.advance(std::chrono::minutes(2));
    h.handle(payload(NotificationType::newOrder, QStringLiteral("srv-141"), std::nullopt, QStringLiteral("c-2")));
    QCOMPARE(h.notifier.posted.size(), 2);
}

void RealtimeModelTest::serviceNoticeClicks() {
    NotifyHarness h;
    // The signal carries the whole payload, which a receiver needs to open the right order.
    QSignalSpy tapped(h.service.get(), &NotificationService::notificationTapped);
    h.handle(payload(NotificationType::newOrder, QStringLiteral("o1"), std::nullopt, QStringLiteral("n-9")));
    h.notifier.click(QStringLiteral("n-9"), 1); // "بستن"
    QCOMPARE(tapped.count(), 0);
    QCOMPARE(h.raised, 0);
    // Index 0 is the button that shows the order, and -1 names no button. Both raise the window
    // and emit the signal, whereas closing did neither.
    h.notifier.click(QStringLiteral("n-9"), 0);
    h.notifier.click(QStringLiteral("n-9"), -1);
    QCOMPARE(tapped.count(), 2);
    QCOMPARE(h.raised, 2);
    QCOMPARE(tapped.at(0).at(0).value<NotificationPayload>().orderId, QStringLiteral("o1"));

    bool shown = false;
    h.service->scheduleDelayedSimulation(payload(NotificationType::general, std::nullopt, std::nullopt, "sim"),
                                         [&] { shown = true; });
    // The simulated notice is due after 5 s: nothing at 4.9 s, and shown once the last 100 ms have
    // passed. The check then polls, because the callback may need the event loop to run first.
    h.clock.advance(4900ms);
    QVERIFY(!shown);
    h.clock.advance(100ms);
    QTRY_VERIFY(shown);
    QCOMPARE(h.notifier.posted.last().id, QStringLiteral("sim"));
}

void RealtimeModelTest::hybridDuplicates_data() {
    QTest::addColumn<QString>("firstStatus");
    QTest::addColumn<QString>("secondStatus");
    QTest::addColumn<int>("secondType");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QString>("secondOrder");
    QTest::addColumn<int>("emitted");
    const int change = int(NotificationType::orderStatusChanged);
    QTest::newRow("same event 2 s later") << "ready"
                                          << "ready" << change << 2000 << "o1" << 1;
    // The limit is 5 s and excludes its end: at 4.9 s the event is dropped as a duplicate, and at
    // exactly 5 s in the next row it passes.
    QTest::newRow("same event 4.9 s later") << "ready"
                                            << "ready" << change << 4900 << "o1" << 1;
    QTest::newRow("same event 5 s later") << "ready"
                                          << "ready" << change << 5000 << "o1" << 2;
    QTest::newRow("status changed") << "confirmed"
                                    << "ready" << change << 1000 << "o1" << 2;
    // The empty first column means no status. A status that appears later is a change and has to
    // get through.
    QTest::newRow("status appears") << ""
                                    << "ready" << change << 1000 << "o1" << 2;
    QTest::newRow("other order") << "ready"
                                 << "ready" << change << 1000 << "o2" << 2;
    QTest::newRow("other type") << "ready"
                                << "ready" << int(NotificationType::orderCancelled) << 1000 << "o1" << 2;
}

void RealtimeModelTest::hybridDuplicates() {
    QFETCH(QString, firstStatus);
    QFETCH(QString, secondStatus);
    QFETCH(int, secondType);
    QFETCH(int, gapMs);
    QFETCH(QString, secondOrder);
    QFETCH(int, emitted);
    FakeClock clock;
    HttpClient http(clock);
    ReverbWebSocketClient cloud({AppEnv::forBaseUrl("http://127.0.0.1:1"), nullptr, {}, clock, http, {}});
    FakeWorker worker;
    // Declared after the clock and the event sources, so it is destroyed before them.
    HybridRealtimeService hybrid({cloud, nullptr, &worker, nullptr, {}, clock});
    QSignalSpy events(&hybrid, &RealtimeService::eventReceived);
    // Turns the empty text of the table back into a missing status.
    const auto status = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
    // The first event comes from the cloud socket and the second from the LAN worker, so the
    // duplicate has to be recognised across sources. The signals are emitted directly on the
    // objects, and no connection is opened.
    emit cloud.eventReceived(payload(NotificationType::orderStatusChanged, QStringLiteral("o1"), status(firstStatus)));
    clock.advance(std::chrono::milliseconds(gapMs));
    emit worker.eventReceived(payload(NotificationType(secondType), secondOrder, status(secondStatus)));
    QCOMPARE(events.count(), emitted);
}

void RealtimeModelTest::hybridHubEvents() {
    FakeClock clock;
    HttpClient http(clock);
    NotifyHarness notify;
    ReverbWebSocketClient cloud({AppEnv::forBaseUrl("http://127.0.0.1:1"), nullptr, {}, clock, http, {}});
    FakeWorker worker;
    FakeHub hub;
    // Decides which hub events become notifications. Returning nothing drops the event altogether,
    // so the ping below does not reach the listeners.
    const LanNotificationMapper mapper = [](const LanEventPayload &e) -> std::optional<NotificationPayload> {
        if (e.event == QLatin1String("ping")) return std::nullopt;
        auto p = NotificationPayload::fromMap(e.data, 1);
        p.eventName = e.event;
        return p;
    };
    HybridRealtimeService hybrid({cloud, &hub, &worker, notify.service.get(), mapper, clock});
    QSignalSpy events(&hybrid, &RealtimeService::eventReceived);
    QSignalSpy connection(&hybrid, &RealtimeService::connectionChanged);

    emit hub.eventReceived(LanEventPayload{"ping", QString(), clock.now(), Json::object()});
    QCOMPARE(events.count(), 0);
    emit hub.eventReceived(
        LanEventPayload{"new_order", QString(), clock.now(), parse(R"({"type":"new_order","order_id":"h1"})")});
    emit hub.eventReceived(LanEventPayload{"new_order", QString(), clock.now(),
                                           parse(R"({"type":"new_order","order_id":"h2","origin":"cloud"})")});
    // Both orders are passed on to listeners, including the one that originated in the cloud,
    // because screens have to update either way. Only h1 leads to a notice.
    QCOMPARE(events.count(), 2);
    QTRY_COMPARE(notify.notifier.posted.size(), 1); // the cloud-seeded one was shown by the socket already
    QCOMPARE(notify.notifier.posted.first().title, QChar(0x200F) + NotificationPayload::kDefaultTitle);

    QVERIFY(!hybrid.isConnected());
    // A connected worker is enough for the hybrid service to report itself as connected, although
    // the cloud socket is not.
    worker.connected = true;
    emit worker.stateChanged();
    QCOMPARE(connection.count(), 1);
    QVERIFY(connection.last().at(0).toBool());
    hybrid.disconnect();
    emit worker.eventReceived(payload(NotificationType::newOrder, QStringLiteral("w1")));
    // The worker's event still comes through after disconnect(), raising the total from 2 to 3, so
    // that call does not silence the LAN side.
    QCOMPARE(events.count(), 3);
}

void RealtimeModelTest::coordinatorScope() {
    FakeRealtime service;
    ApiCacheService cache;
    CacheInvalidationRegistry registry(cache);
    SessionState session;
    SessionState venues; // stands for the venue data
    QStringList venueBranches{QStringLiteral("b-v1"), QStringLiteral("b-1")};
    RealtimeCoordinator coordinator({service,
                                     registry,
                                     [&] { return session.scope; },
                                     {&session},
                                     [&](const QStringList &) { return venueBranches; },
                                     {},
                                     {&venues}});
    // The coordinator applies the current scope while it is being constructed. Without a session
    // that is a disconnect, which the later totals include.
    QCOMPARE(service.disconnects, 1);
    QVERIFY(service.connects.isEmpty());

    RealtimeSessionScope s;
    s.accessToken = QStringLiteral("tok");
    s.vendorId = QStringLiteral("ven");
    s.branchId = QStringLiteral("b-0");
    s.employeeId = QStringLiteral("emp");
    s.assignedBranchIds = {QStringLiteral("b-1")};
    s.assignedVenueIds = {QStringLiteral("v1")};
    s.port = 6001;
    session.set(s);
    QCOMPARE(service.connects.size(), 1);
    // Copied rather than referenced, since later reconnects append to the same list.
    const auto c = service.connects.last();
    QCOMPARE(c.token, QStringLiteral("tok"));
    // The assigned branches come first and those of the venues follow, each once: b-1 is in both
    // lists and appears a single time. The currently selected branch b-0 is sent separately and is
    // not added to the list.
    QCOMPARE(c.branchIds, (QStringList{QStringLiteral("b-1"), QStringLiteral("b-v1")}));
    QCOMPARE(c.venueIds, QStringList{QStringLiteral("v1")});
    QCOMPARE(c.branchId, QStringLiteral("b-0"));
    QCOMPARE(c.port, 6001);

    // New venue data reaches the scope of an employee with venues...
    venueBranches << QStringLiteral("b-v2");
    // Venue changes arrive from a source other than the session, with the scope itself unchanged.
    // A reconnect is expected because the list of branches has grown.
    emit venues.changed();
    QCOMPARE(service.connects.size(), 2);
    QCOMPARE(service.connects.last().branchIds,
             (QStringList{QStringLiteral("b-1"), QStringLiteral("b-v1"), QStringLiteral("b-v2")}));
    // ...and leaves everyone else's connection alone.
    s.assignedVenueIds.clear();
    session.set(s);
    // Taken after the session change, so that a reconnect caused by that change is not mistaken
    // for one caused by the venues.
    const auto connects = service.connects.size();
    emit venues.changed();
    QCOMPARE(service.connects.size(), connects);

    s.branchId = QStringLiteral("b-9"); // a branch switch
    session.set(s);
    QCOMPARE(service.connects.last().branchId, QStringLiteral("b-9"));
    // A session without a vendor is treated like no session and disconnects. Signing out
    // afterwards disconnects once more, with no check for whether that was already done.
    s.vendorId.reset(); // no vendor chosen
    session.set(s);
    QCOMPARE(service.disconnects, 2);
    session.set(std::nullopt); // signed out
    QCOMPARE(service.disconnects, 3);
}

void RealtimeModelTest::coordinatorEvents() {
    FakeRealtime service;
    ApiCacheService cache;
    CacheInvalidationRegistry registry(cache);
    QStringList trace;
    // The registry reports each group it invalidates here. The list is cleared before each event
    // so that a check sees the effects of that event alone.
    registry.setTrace([&](const QString &t) { trace << t; });
    SessionState session;
    RealtimeSessionScope s;
    s.accessToken = QStringLiteral("tok");
    s.vendorId = QStringLiteral("ven");
    s.userId = QStringLiteral("usr-1");
    s.employeeId = QStringLiteral("emp-1");
    // Set without a signal, which is enough because the coordinator does not exist yet and reads
    // the scope when it is built.
    session.scope = s;
    QList<bool> refreshes;
    RealtimeCoordinator coordinator(
        {service, registry, [&] { return session.scope; }, {&session}, {}, [&](bool silent) { refreshes << silent; }});
    QSignalSpy handled(&coordinator, &RealtimeCoordinator::eventHandled);

    auto perm = payload(NotificationType::employeePermissionsUpdated, std::nullopt);
    perm.targetEmployeeId = QStringLiteral("emp-2");
    emit service.eventReceived(perm); // another employee
    QVERIFY(refreshes.isEmpty());
    perm.targetEmployeeId = QStringLiteral("emp-1");
    emit service.eventReceived(perm);
    perm.actorUserId = QStringLiteral("usr-1");
    emit service.eventReceived(perm);
    perm.targetEmployeeId.reset();
    perm.actorUserId = QStringLiteral("usr-9");
    perm.actorEmployeeId = QStringLiteral("emp-9"); // the actor is the target when none is named
    emit service.eventReceived(perm);
    // Of four events two cause a refresh. The one for emp-2 is ignored, the one for emp-1
    // refreshes openly (false), the user's own change refreshes silently (true), and the last
    // resolves to emp-9 and is ignored.
    QCOMPARE(refreshes, (QList<bool>{false, true}));

    trace.clear();
    emit service.eventReceived(payload(NotificationType::orderStatusChanged, QStringLiteral("o1")));
    QVERIFY(trace.contains(QStringLiteral("group:/v1/vendor/orders")));
    trace.clear();
    auto rules = payload(NotificationType::printRulesUpdated, std::nullopt);
    rules.branchId = QStringLiteral("b-1");
    emit service.eventReceived(rules);
    QVERIFY(trace.contains(QStringLiteral("group:/v1/vendor/print-routing-rules")));
    QVERIFY(!trace.contains(QStringLiteral("group:/v1/vendor/orders")));
    trace.clear();
    emit service.eventReceived(payload(NotificationType::general, std::nullopt)); // nothing named
    // An event that names no order, branch or other subject invalidates nothing, so a plain
    // message does not cause reloads.
    QVERIFY(trace.isEmpty());

    // A failed agent reconciliation names its error's type as written in the source.
    RealtimeCoordinator::PrintReconciliation print;
    print.vendorId = [] { return std::optional<QString>(QStringLiteral("ven")); };
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // error is therefore held in the task and surfaces when the task is awaited, not at the call
    // itself.
    print.reconcileAgents = [](QString, QString, QString) -> QCoro::Task<void> {
        throw std::runtime_error("agents unavailable");
        co_return;
    };
    coordinator.setPrintReconciliation(print);
    // Has to be set before the event is emitted. Qt Test then swallows the warning, and fails the
    // test if the exact text does not appear.
    QTest::ignoreMessage(QtWarningMsg, "Print agent event reconciliation failed: std::runtime_error");
    auto agents = payload(NotificationType::printAgentUpdated, std::nullopt);
    agents.branchId = QStringLiteral("b-1");
    emit service.eventReceived(agents);
    // Four permission events plus one each for the order, the print rules, the general message and
    // the agents. An event counts as handled even when it changed nothing or when its
    // reconciliation failed.
    QCOMPARE(handled.count(), 8);
}

void RealtimeModelTest::permissionsSync() {
    FakeClock clock;
    SessionState session;
    bool token = false;
    int refreshes = 0;
    bool failNext = false;
    PermissionsSyncCoordinator sync({clock, session, [&] { return token; },
                                     [&]() -> QCoro::Task<bool> {
                                         // Counted before the throw, so a failed attempt also
                                         // raises the total.
                                         ++refreshes;
                                         if (failNext) throw std::runtime_error("offline");
                                         co_return true;
                                     },
                                     false});
    QVERIFY(!sync.isWatching());
    token = true;
    // The coordinator does not poll the token by itself: both sign-in and sign-out take effect
    // when the session signals a change.
    emit session.changed(); // sign-in
    QVERIFY(sync.isWatching());
    // The periodic refresh comes every 60 s: none at 59 s, and the first one a second later.
    clock.advance(59s);
    QCOMPARE(refreshes, 0);
    clock.advance(1s);
    QCOMPARE(refreshes, 1);
    sync.didChangeAppLifecycleState(true); // back in the foreground within 25 s
    QCOMPARE(refreshes, 1);
    // Returning to the foreground refreshes only if the last refresh is at least 25 s old. It is
    // skipped at 24.9 s and runs at 25 s, so the skipped attempts did not restart the count.
    clock.advance(24900ms);
    sync.didChangeAppLifecycleState(true);
    QCOMPARE(refreshes, 1);
    clock.advance(100ms);
    failNext = true;
    sync.didChangeAppLifecycleState(true);
    QCOMPARE(refreshes, 2);
    QVERIFY(!sync.isRefreshing()); // a failed refresh frees the next one
    failNext = false;
    sync.didChangeAppLifecycleState(false);
    clock.advance(120s); // background: ticks do nothing
    QCOMPARE(refreshes, 2);
    // After 120 s in the background the last refresh is well past the 25 s limit, so coming back
    // refreshes at once without waiting for a tick.
    sync.didChangeAppLifecycleState(true);
    QCOMPARE(refreshes, 3);
    token = false;
    emit session.changed(); // sign-out
    QVERIFY(!sync.isWatching());
    // After sign-out neither the passing of two periods nor a return to the foreground may
    // refresh, so the total stays at 3.
    clock.advance(120s);
    sync.didChangeAppLifecycleState(true);
    QCOMPARE(refreshes, 3);
}

// The test class is defined in a .cpp file, so the code moc generates for it has to be included
// below the class. Without that include the Q_OBJECT members would be undefined at link time.
QTEST_MAIN(RealtimeModelTest)
#include "tst_realtime_model.moc"
