/*
 * Runs the local database's operations against a real SQLite file in a temporary directory, made
 * afresh by a fixture in each test. Most tests store JSON records through the upsert methods, then
 * read them back twice: as typed rows, to check the columns, and as JSON, to check what callers
 * receive. Raw SQL sets up states the upserts would not produce, such as an unreadable payload or
 * a column that disagrees with it. Time stamps come from a clock that the test moves by hand, so
 * they can be compared exactly. The last tests insert catalogue rows directly and check the menu
 * tree built from them.
 */
#include "common/async/clock.h"
#include "common/sqlite/database.h"
#include "common/sqlite/statement.h"
#include "core/database/app_database.h"
#include "core/database/local_menu_tree_builder.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace qiro::app;
using qiro::common::json::Json;

namespace {

// A clock whose time the test sets.
class SetClock final : public qiro::common::Clock {
public:
    // Starts on a whole second and moves by whole seconds in the tests, so comparing it with a
    // stored time does not depend on fractions of a second. It stands still until a test assigns
    // it.
    QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    QDateTime now() const override { return at; }
    std::chrono::steady_clock::time_point steadyNow() const override { return {}; }
    // Finishes without waiting and without moving the clock's time.
    QCoro::Task<void> sleep(std::chrono::milliseconds) override { co_return; }
    // There is no timer behind this clock, so code under test that asks for one gets null.
    std::unique_ptr<qiro::common::Timer> createTimer() override { return nullptr; }
};

// The member order matters. Each initialiser uses members above it, and destruction runs
// backwards: the database goes first, then the clock and connection it was given, and the
// directory is removed last, once nothing has the file open.
struct Fixture {
    QTemporaryDir dir;
    // Three different directories, so support files, documents and keys do not share a place.
    // filePath only joins the names and creates nothing on disk.
    FixedAppPaths paths{dir.filePath("support"), dir.filePath("documents"), dir.filePath("keys")};
    std::unique_ptr<DatabaseConnection> connection = createDatabaseConnection(paths);
    SetClock clock;
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(*connection, &clock);

    // Goes past the AppDatabase methods to the same connection they write through. Tests use it to
    // change a column without its payload, or a payload without its columns.
    void exec(const char *sql) { db->database().exec(sql); }
    // Reads the table with no condition, so rows that getLocalOrders would leave out, such as one
    // with a blank id, still show up here.
    std::vector<LocalOrderEntity> orderRows() { return db->select<LocalOrderEntity>(AppDatabase::localOrders()); }
};

// A complete order that tests vary one field at a time. print_attempt_id is present but null,
// which is what lets a second upsert check that null does not erase a stored attempt. There are no
// items and no is_paid, so a test that finds those keys knows they were added on reading.
Json order(const char *id, const char *status = "pending") {
    Json o = Json::object();
    o["id"] = id;
    o["venue_id"] = "ven-1";
    o["branch_id"] = "brn-1";
    o["status"] = status;
    o["fulfillment_type"] = "dine_in";
    o["order_source"] = "pos_app";
    o["total"] = 120000;
    o["placed_at"] = "2026-12-17T08:00:00.000Z";
    o["table_id"] = "tbl-1";
    o["table_name"] = "Window";
    o["print_attempt_id"] = nullptr;
    o["status_histories"] = Json::array();
    return o;
}

Json parse(const QString &text) { return Json::parse(text.toStdString()); }

// Keeps the order of the records, so comparing the result checks sorting as well as content. A
// record without an id gives an empty string instead of failing.
QStringList idsOf(const std::vector<Json> &records) {
    QStringList ids;
    for (const Json &r : records)
        ids << QString::fromStdString(r.value("id", std::string()));
    return ids;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Every test builds its own Fixture, so no rows or clock changes carry over
// and the tests can run singly.
class TestLocalOperations : public QObject {
    Q_OBJECT

private slots:
    // ---- orders ----

    void orderRowMapsTheRecord() {
        Fixture f;
        Json o = order("ord-1");
        // The record's local_order_id lands in the clientOrderId column. The lookup test below
        // fills the same kind of reference through client_order_id.
        o["local_order_id"] = "local-1";
        o["order_number"] = 12;
        o["business_date"] = "2026-12-17";
        f.db->upsertLocalOrder(o);
        const auto row = f.orderRows().at(0);
        QCOMPARE(row.clientOrderId, std::optional<QString>("local-1"));
        QCOMPARE(row.orderNumber, std::optional<std::int64_t>(12));
        QCOMPARE(row.total, 120000.0);
        QCOMPARE(row.diningTableName, std::optional<QString>("Window"));
        QCOMPARE(row.placedAt.toUTC(), QDateTime(QDate(2026, 12, 17), QTime(8, 0), Qt::UTC));
        QCOMPARE(row.localUpdatedAt, f.clock.at);
        // The payload keeps the whole record, including fields that also have a column of their
        // own.
        QCOMPARE(parse(row.payloadJson), o);

        // The columns lay their status, number and business date over the payload.
        f.exec("UPDATE local_orders SET status = 'ready', order_number = 13");
        // The payload still says pending and 12 at this point, so reading ready and 13 shows that
        // the columns win.
        const auto read = f.db->getLocalOrderById("ord-1");
        QCOMPARE((*read)["status"], Json("ready"));
        QCOMPARE((*read)["order_number"], Json(13));
    }

    void blankIdsAreNotStored() {
        Fixture f;
        // An id of spaces counts as blank. Both the single and the batch upsert skip such records
        // quietly: neither call throws, and no row appears.
        f.db->upsertLocalOrder(order("   "));
        f.db->upsertLocalOrders({order(""), order(" ")});
        QCOMPARE(f.orderRows().size(), size_t(0));
    }

    void upsertKeepsTheStoredPrintAttempt() {
        Fixture f;
        Json first = order("ord-1");
        first["print_attempt_id"] = "att-1";
        first["customer_name"] = "Sara";
        f.db->upsertLocalOrder(first);
        // This record carries a null print_attempt_id and no customer_name. The first must leave
        // the stored att-1 alone, while the second must clear the old name from both payload and
        // column.
        Json second = order("ord-1", "confirmed");
        f.db->upsertLocalOrders({second, order("ord-2")});
        const auto read = *f.db->getLocalOrderById("ord-1");
        QCOMPARE(read["print_attempt_id"], Json("att-1"));
        QCOMPARE(read["status"], Json("confirmed"));
        QVERIFY(!read.contains("customer_name")); // everything else replaced
        QCOMPARE(f.orderRows().at(0).customerName, std::nullopt);
        QCOMPARE(f.orderRows().size(), size_t(2));
    }

    void batchIsAllOrNothing() {
        Fixture f;
        f.db->upsertLocalOrder(order("ord-1"));
        // A trigger of the test refuses the second row of the batch.
        f.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.local_orders WHEN NEW.id = 'bad' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // ord-2 goes in before the trigger refuses the second row. RAISE(ABORT) undoes just the
        // failing statement, so ord-2 disappears only if the batch rolls back its own transaction.
        // The one row left is the ord-1 stored earlier.
        QVERIFY_THROWS_EXCEPTION(std::exception, f.db->upsertLocalOrders({order("ord-2"), order("bad")}));
        QCOMPARE(f.orderRows().size(), size_t(1));
        // A transaction left open after the exception would swallow later writes on this
        // connection, so the failed batch must have closed it.
        QVERIFY(!f.db->database().inTransaction());
    }

    void findOrderByReference_data() {
        // The reference is what a user might type or scan, and found is the id of the order it
        // must lead to. An empty found means that no order may match.
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("found");
        QTest::newRow("id") << "ord-1"
                            << "ord-1";
        QTest::newRow("id with blanks") << "  ord-1 "
                                        << "ord-1";
        QTest::newRow("client order id") << "local-2"
                                         << "ord-2";
        QTest::newRow("number") << "12"
                                << "ord-3";
        QTest::newRow("number with blanks") << " 12 "
                                            << "ord-3";
        QTest::newRow("number with #") << "#12"
                                       << "ord-3";
        // Two orders answer to this text: one has it as its id, and ord-x has it as its client
        // order id. The id wins.
        QTest::newRow("id before client id") << "dup"
                                             << "dup";
        // Here ord-7 has 7 as its client order id and ord-8 has 7 as its order number. The client
        // order id wins.
        QTest::newRow("client id before number") << "7"
                                                 << "ord-7";
        QTest::newRow("zero") << "0"
                              << "";
        QTest::newRow("negative") << "-12"
                                  << "";
        QTest::newRow("only #") << "###"
                                << "";
        // These digits are not converted, so the text does not find order number 12.
        QTest::newRow("Persian digits") << "۱۲"
                                        << "";
        QTest::newRow("blank") << "  "
                               << "";
    }

    void findOrderByReference() {
        QFETCH(QString, reference);
        QFETCH(QString, found);
        Fixture f;
        Json a = order("ord-1");
        Json b = order("ord-2");
        b["client_order_id"] = "local-2";
        Json c = order("ord-3");
        c["order_number"] = 12;
        Json d = order("dup");
        Json e = order("ord-x");
        e["client_order_id"] = "dup";
        Json g = order("ord-7");
        g["client_order_id"] = "7";
        Json h = order("ord-8");
        h["order_number"] = 7;
        // ord-8 is stored before ord-7 on purpose. A lookup that took the first row matching
        // either the client id or the number could return ord-8 for "7", and the test would catch
        // it.
        f.db->upsertLocalOrders({a, b, c, d, e, h, g});
        const auto result = f.db->getLocalOrderById(reference);
        if (found.isEmpty())
            QVERIFY(!result);
        else
            QCOMPARE((*result)["id"], Json(found.toStdString()));
    }

    void statusChangesAppendHistoryAndStampTimes() {
        Fixture f;
        f.db->upsertLocalOrder(order("ord-1", "confirmed"));

        // The same status: no entry, but the payload and time are written.
        f.clock.at = f.clock.at.addSecs(10);
        // Setting the status it already has still writes the row: the accepted time is filled in
        // and localUpdatedAt moves ten seconds on, but the history stays empty.
        f.db->updateLocalOrderStatus("ord-1", "confirmed");
        auto o = *f.db->getLocalOrderById("ord-1");
        QCOMPARE(o["status_histories"].size(), size_t(0));
        QVERIFY(!o["accepted_at"].is_null()); // confirmed without an accepted time gets one
        QCOMPARE(f.orderRows().at(0).localUpdatedAt, f.clock.at);

        f.clock.at = f.clock.at.addSecs(60);
        // Kept because ready is the first status here that sets completed_at. The delivered status
        // a minute later must not replace it.
        const QDateTime readyAt = f.clock.at;
        f.db->updateLocalOrderStatus("ord-1", "ready");
        f.clock.at = f.clock.at.addSecs(60);
        f.db->updateLocalOrderStatus("ord-1", "delivered");
        // A status without a reason text of its own is stored as given, and its history entry gets
        // a null reason.
        f.db->updateLocalOrderStatus("ord-1", "on_hold");
        o = *f.db->getLocalOrderById("ord-1");
        QCOMPARE(o["status"], Json("on_hold"));
        QCOMPARE(f.orderRows().at(0).status, QStringLiteral("on_hold"));
        // The first completion time stays.
        QCOMPARE(QDateTime::fromString(QString::fromStdString(o["completed_at"]), Qt::ISODateWithMs), readyAt);
        const Json &h = o["status_histories"];
        // Three entries from four calls: confirmed to ready, ready to delivered, delivered to
        // on_hold. The repeated confirmed added none.
        QCOMPARE(h.size(), size_t(3));
        QCOMPARE(h[0]["from_status"], Json("confirmed"));
        QCOMPARE(h[0]["to_status"], Json("ready"));
        QCOMPARE(h[0]["reason"], Json("اعلام آمادگی سفارش"));
        // The entry's id is built from the clock in milliseconds. The clock started at 1800000000
        // seconds and moved by 10 and then 60, so this one is local_hist_1800000070000.
        QCOMPARE(h[0]["id"], Json(QStringLiteral("local_hist_%1").arg(readyAt.toMSecsSinceEpoch()).toStdString()));
        QCOMPARE(h[1]["reason"], Json("سفارش با موفقیت تحویل داده شد."));
        QCOMPARE(h[2]["reason"], Json(nullptr));

        // A missing order: nothing written, no failure.
        f.db->updateLocalOrderStatus("nope", "ready");
        QCOMPARE(f.orderRows().size(), size_t(1));
    }

    void tableOrdersMarkedDelivered() {
        Fixture f;
        // This order already has a completion time, to show that closing a table replaces it.
        // updateLocalOrderStatus, in contrast, keeps the first one.
        Json open = order("ord-1", "preparing");
        open["completed_at"] = "2026-12-17T08:05:00.000Z";
        f.db->upsertLocalOrders(
            {open, order("ord-2", "Delivered"), order("ord-3", "CANCELLED"), order("ord-4", "ready")});
        Json other = order("ord-5");
        other["table_id"] = "tbl-2";
        f.db->upsertLocalOrder(other);
        // Makes the payload unreadable while the columns stay good, so the order can still be
        // found by its table and status.
        f.exec("UPDATE local_orders SET payload_json = 'not json' WHERE id = 'ord-4'");
        f.clock.at = f.clock.at.addSecs(3600);
        f.db->markTableOrdersDelivered("tbl-1");

        const auto byId = [&](const char *id) {
            return f.db->select<LocalOrderEntity>(AppDatabase::localOrders(), "id = ?", {QString(id)}).at(0);
        };
        const auto first = byId("ord-1");
        QCOMPARE(first.status, QStringLiteral("delivered"));
        QCOMPARE(first.completedAt, std::optional<QDateTime>(f.clock.at));
        const Json payload = parse(first.payloadJson);
        // The payload holds the time as local time text with milliseconds, while the column is
        // compared as a point in time.
        QCOMPARE(payload["completed_at"], Json(f.clock.at.toLocalTime().toString(Qt::ISODateWithMs).toStdString()));
        QCOMPARE(payload["status_histories"].back()["from_status"], Json("preparing"));
        // Delivered and CANCELLED count as finished whatever their letter case, so these rows are
        // skipped and keep their spelling.
        QCOMPARE(byId("ord-2").status, QStringLiteral("Delivered"));
        QCOMPARE(byId("ord-3").status, QStringLiteral("CANCELLED"));
        QCOMPARE(byId("ord-4").status, QStringLiteral("delivered"));
        // The status column changes but the unreadable text is left as it was. No new payload is
        // made up in its place.
        QCOMPARE(byId("ord-4").payloadJson, QStringLiteral("not json"));
        QCOMPARE(byId("ord-5").status, QStringLiteral("pending"));
        // A payload that cannot be read gives the order from its columns.
        const Json reduced = *f.db->getLocalOrderById("ord-4");
        QCOMPARE(reduced["status"], Json("delivered"));
        QCOMPARE(reduced["table_name"], Json("Window"));
        QCOMPARE(reduced["items"], Json::array());
        QCOMPARE(reduced["is_paid"], Json(false));
    }

    void listOrdersFiltersAndSorts() {
        Fixture f;
        Json a = order("ord-a");
        a["placed_at"] = "2026-12-16T08:00:00Z";
        a["business_date"] = "2026-12-16";
        Json b = order("ord-b", "ready");
        b["placed_at"] = "2026-12-17T09:00:00Z";
        // An order without a venue passes any venue filter, which is why the search for ven-2
        // below finds it.
        b["venue_id"] = nullptr;
        Json c = order("ord-c");
        c["placed_at"] = "2026-12-17T07:00:00Z";
        c["branch_id"] = "brn-2";
        f.db->upsertLocalOrders({a, b, c});
        // Inserted by SQL because the upsert drops blank ids. The listings must leave this row
        // out.
        f.exec("INSERT INTO local_orders (id, status, fulfillment_type, order_source, placed_at, payload_json) "
               "VALUES ('  ', 'pending', 'dine_in', 'pos_app', 0, '{}')");
        // Newest first by placed_at: 09:00 and 07:00 on the 17th, then the 16th.
        QCOMPARE(idsOf(f.db->getLocalOrders()), (QStringList{"ord-b", "ord-c", "ord-a"}));
        QCOMPARE(idsOf(f.db->getLocalOrders({.branchId = "brn-1"})), (QStringList{"ord-b", "ord-a"}));
        QCOMPARE(idsOf(f.db->getLocalOrders({.venueId = "ven-2"})), (QStringList{"ord-b"}));
        QCOMPARE(idsOf(f.db->getLocalOrders({.status = "ready"})), (QStringList{"ord-b"}));
        QCOMPARE(idsOf(f.db->getLocalOrders({.dateFrom = "2026-12-17"})).size(), 2);
        QCOMPARE(idsOf(f.db->getLocalOrders({.dateTo = "2026-12-16"})), (QStringList{"ord-a"}));
        QCOMPARE(idsOf(f.db->getLocalOrders({.branchId = "all"})).size(), 0); // "all" is a branch id here
    }

    void businessDayStartsAtFour() {
        Fixture f;
        auto placedAt = [](int hour, int minute) {
            // Builds a local time and stores it as UTC, since the business day is cut by the local
            // clock. The test then gives the same result in whatever time zone it runs.
            return QDateTime(QDate(2024, 5, 5), QTime(hour, minute)).toUTC().toString(Qt::ISODateWithMs).toStdString();
        };
        Json night = order("ord-night");
        night["placed_at"] = placedAt(2, 30);
        Json morning = order("ord-morning");
        morning["placed_at"] = placedAt(4, 0);
        Json dated = order("ord-dated");
        dated["placed_at"] = placedAt(12, 0);
        // A stated business date beats the one worked out from placed_at, and the blanks around it
        // are ignored. By its time alone, noon on 5 May, this order would fall on the 5th.
        dated["business_date"] = " 2024-05-04 ";
        f.db->upsertLocalOrders({night, morning, dated});
        // 02:30 on 5 May is before four o'clock, so it still belongs to 4 May, while 04:00 exactly
        // starts the 5th. The result is sorted by placed_at and not by business date, so the noon
        // order comes before the night one.
        QCOMPARE(idsOf(f.db->getLocalOrders({.dateFrom = "2024-05-04", .dateTo = "2024-05-04"})),
                 (QStringList{"ord-dated", "ord-night"}));
    }

    // ---- tables and groups ----

    void tableStatusComesFromTheSession_data() {
        // An empty session means the record gets no active_session at all. The stored names are
        // spelled differently from the session's, as with bill_requested and billRequested.
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("stored");
        QTest::newRow("no session") << ""
                                    << "available";
        QTest::newRow("occupied") << "occupied"
                                  << "occupied";
        QTest::newRow("bill requested") << "bill_requested"
                                        << "billRequested";
        QTest::newRow("needs cleaning") << "needs_cleaning"
                                        << "needsCleaning";
    }

    void tableStatusComesFromTheSession() {
        QFETCH(QString, session);
        QFETCH(QString, stored);
        Fixture f;
        Json t = parse(R"({"id":"t1","table_number":"1","branch_id":"b1","capacity":4,"is_active":true})");
        if (!session.isEmpty()) t["active_session"] = Json{{"status", session.toStdString()}};
        f.db->upsertLocalTable(t);
        const auto row = f.db->select<LocalTableEntity>(AppDatabase::localTables()).at(0);
        QCOMPARE(row.status, stored);
        QCOMPARE(row.capacity, std::optional<std::int64_t>(4));
        // The record gives no seating duration, so this is the default.
        QCOMPARE(row.seatingDurationMinutes, 90);
        // Reading returns the record exactly as stored, without adding the status worked out for
        // the column.
        QCOMPARE(*f.db->getLocalTableById("t1"), t);
        // Table ids must match exactly. Blanks are not trimmed here, unlike in the order lookup.
        QVERIFY(!f.db->getLocalTableById(" t1"));
    }

    void tablesListByNumberTextAndSearch() {
        Fixture f;
        f.db->upsertLocalTables({parse(R"({"id":"a","table_number":"2","branch_id":"b1","name":"Garden"})"),
                                 parse(R"({"id":"b","table_number":"10","branch_id":"b1"})"),
                                 parse(R"({"id":"c","table_number":"1","branch_id":"b2","name":"VIP"})")});
        // Table numbers sort as text, so "10" comes before "2". An empty branch and "all" both
        // mean every branch.
        QCOMPARE(idsOf(f.db->getLocalTables()), (QStringList{"c", "b", "a"}));
        QCOMPARE(idsOf(f.db->getLocalTables("all")), (QStringList{"c", "b", "a"}));
        QCOMPARE(idsOf(f.db->getLocalTables("b1")), (QStringList{"b", "a"}));
        // The search ignores outer blanks and letter case and matches part of the name.
        QCOMPARE(idsOf(f.db->getLocalTables({}, " gar ")), (QStringList{"a"}));
        // The search also looks at the table number, and matches part of it: "1" finds both 1 and
        // 10.
        QCOMPARE(idsOf(f.db->getLocalTables({}, "1")), (QStringList{"c", "b"}));
        // A payload that cannot be read gives the table from its columns.
        f.exec("UPDATE local_tables SET payload_json = '[' WHERE id = 'c'");
        const Json reduced = *f.db->getLocalTableById("c");
        QCOMPARE(reduced["name"], Json("VIP"));
        QCOMPARE(reduced["active_orders_count"], Json(0));
        QVERIFY(!reduced.contains("active_session"));
    }

    void groupsListBySortOrderAndSearch() {
        Fixture f;
        f.db->upsertLocalTableGroups({parse(R"({"id":"g1","branch_id":"b1","name":"Terrace","sort_order":2})"),
                                      parse(R"({"id":"g2","branch_id":"b1","name":"Hall","sort_order":1})")});
        f.db->upsertLocalTableGroup(parse(R"({"id":"g3","branch_id":"b2","name":"Roof"})"));
        // g3 has no sort_order and comes ahead of the group with 1.
        QCOMPARE(idsOf(f.db->getLocalTableGroups()), (QStringList{"g3", "g2", "g1"}));
        QCOMPARE(idsOf(f.db->getLocalTableGroups("b1", "TERR")), (QStringList{"g1"}));
        // An empty payload counts as unreadable, so the group is put together from its columns,
        // with defaults for what they lack.
        f.exec("UPDATE local_table_groups SET payload_json = '' WHERE id = 'g2'");
        const Json reduced = *f.db->getLocalTableGroupById("g2");
        QCOMPARE(reduced["vendor_id"], Json(""));
        QCOMPARE(reduced["sort_order"], Json(1));
        QCOMPARE(reduced["printers"], Json::array());
    }

    // ---- printers and rules ----

    void printersByBranch() {
        Fixture f;
        f.db->upsertLocalPrinters(
            {parse(
                 R"({"id":"p1","device_id":"d1","name":"Kitchen","device_local_pairing_key":"secret","branch_id":"b1","is_active":true})"),
             parse(R"({"id":"p2","device_id":"d2","name":"Bar","branch_id":null})"),
             parse(R"({"id":"p3","device_id":"d1","name":"Front","branch_id":"b2"})")});
        const auto rows = f.db->select<LocalPrinterEntity>(AppDatabase::localPrinters());
        QCOMPARE(rows.at(1).branchId, QString("")); // not NULL
        // The pairing key is removed before the row is written, so it is missing from the stored
        // text and not just from what is read back.
        QVERIFY(!rows.at(0).payloadJson.contains("secret"));
        QVERIFY(!f.db->getLocalPrinters().at(0).contains("device_local_pairing_key"));
        QCOMPARE(idsOf(f.db->getLocalPrinters()), (QStringList{"p1", "p2", "p3"}));
        QCOMPARE(idsOf(f.db->getLocalPrinters("all")), (QStringList{"p1", "p2", "p3"}));
        QCOMPARE(idsOf(f.db->getLocalPrinters("b1")), (QStringList{"p1"}));

        // Keyed by id alone: a printer moves to its new branch.
        f.db->upsertLocalPrinters({parse(R"({"id":"p1","name":"Kitchen","branch_id":"b2"})")});
        QCOMPARE(idsOf(f.db->getLocalPrinters("b2")), (QStringList{"p3", "p1"}));
        QCOMPARE(f.db->deleteLocalPrintersForDevice("d1"), 1);
        QCOMPARE(f.db->clearLocalPrinters("b9"), 0);
        QCOMPARE(f.db->deleteLocalPrinter("p2"), 1);
        // An empty branch clears every branch: the one printer left by now is p1, which belongs to
        // b2.
        QCOMPARE(f.db->clearLocalPrinters(""), 1);
        QCOMPARE(f.db->getLocalPrinters().size(), size_t(0));
    }

    void replacePrintersForBranch() {
        Fixture f;
        f.db->upsertLocalPrinters(
            {parse(R"({"id":"p1","name":"A","branch_id":"b1"})"), parse(R"({"id":"p2","name":"B","branch_id":"b2"})")});
        // Only the named branch is emptied before the new printers go in, so p2 in b2 stays.
        f.db->replaceLocalPrintersForBranch("b1", {parse(R"({"id":"p3","name":"C","branch_id":"b1"})")});
        QCOMPARE(idsOf(f.db->getLocalPrinters()), (QStringList{"p2", "p3"}));
        // With "all", the printers of every branch are removed first, whichever branch the new
        // ones belong to.
        f.db->replaceLocalPrintersForBranch("all", {parse(R"({"id":"p4","name":"D","branch_id":"b3"})")});
        QCOMPARE(idsOf(f.db->getLocalPrinters()), (QStringList{"p4"}));
        // A payload that cannot be read gives the printer from its columns.
        f.exec("UPDATE local_printers SET payload_json = 'x', device_id = NULL");
        const Json reduced = f.db->getLocalPrinters().at(0);
        QCOMPARE(reduced["device_id"], Json(""));
        QCOMPARE(reduced["is_default"], Json(false));
    }

    void printRules() {
        Fixture f;
        f.db->upsertLocalPrintRules(
            {parse(R"({"id":"r1","branch_id":"b1","printer_id":"p1","template_kind":"kitchen","copies":2})"),
             parse(R"({"id":"r2","branch_id":"all","copies":1})"), parse(R"({"id":"r3","branch_id":"b2"})")});
        // Upserting the same id replaces the rule: there is still one r1, now with 3 copies.
        f.db->upsertLocalPrintRule(parse(R"({"id":"r1","branch_id":"b1","printer_id":"p2","copies":3})"));
        const auto rows = f.db->select<LocalPrintRuleEntity>(AppDatabase::localPrintRules(), "id = 'r1'");
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows.at(0).copies, 3);
        QCOMPARE(rows.at(0).venueId, std::nullopt);
        QCOMPARE(f.db->clearLocalPrintRules("all"), 1); // only the rules stored under "all"
        QCOMPARE(idsOf(f.db->getLocalPrintRules()), (QStringList{"r3", "r1"}));
        // An empty list is valid and simply removes the rules of that branch.
        f.db->replaceLocalPrintRulesForBranch("b1", {});
        QCOMPARE(idsOf(f.db->getLocalPrintRules()), (QStringList{"r3"}));
        QCOMPARE(f.db->deleteLocalPrintRule("r3"), 1);

        f.db->upsertLocalPrintRule(parse(R"({"id":"r4","branch_id":"b1","copies":2})"));
        f.exec("UPDATE local_print_rules SET payload_json = '{}'");
        // An empty object can be parsed, so it is returned as it is, even without an id. The
        // columns step in only when the text cannot be parsed.
        QCOMPARE(f.db->getLocalPrintRules().at(0), Json::object()); // the payload decides
        f.exec("UPDATE local_print_rules SET payload_json = 'x'");
        const Json reduced = f.db->getLocalPrintRules("b1").at(0);
        QCOMPARE(reduced["copies"], Json(2));
        QCOMPARE(reduced["paid_print_behavior"], Json("both"));
        QCOMPARE(reduced["print_on_paid"], Json(false));
        QCOMPARE(reduced["fulfillment_types"], Json::array());
        // r4 belongs to b1, so its removal shows that an empty branch clears every rule, while
        // "all" above matched only the branch of that name.
        QCOMPARE(f.db->clearLocalPrintRules(""), 1);
    }

    // ---- menu tree ----

    void menuTreeIsEmptyWithoutRows() {
        Fixture f;
        QVERIFY(!buildLocalMenuTreeFromDatabase(*f.db));
        f.db->insert(MenusCompanion{.id = QStringLiteral("m1"),
                                    .vendorId = QStringLiteral("v2"),
                                    .name = QStringLiteral("Other"),
                                    .slug = QStringLiteral("other")});
        // The one menu belongs to v2, so for v1 the result is the same as for an empty database:
        // no tree at all, not an empty one.
        QVERIFY(!buildLocalMenuTreeFromDatabase(*f.db, QStringLiteral("v1")));
        // Menu rows only: one menu, no categories.
        const Json tree = *buildLocalMenuTreeFromDatabase(*f.db, QString());
        // Comparing the dumped text also fixes the order of the keys.
        QCOMPARE(QString::fromStdString(tree.dump()),
                 QStringLiteral(R"({"menus":[{"id":"m1","name":"Other","categories":[]}]})"));
    }

    void menuTreeFromCatalogRows() {
        Fixture f;
        // Builds the category reference that is kept inside a food. It is separate from the
        // category rows, so its id and slug need not both agree with one of them.
        auto category = [](const char *id, const char *name, const char *slug) {
            Json c = Json::object();
            c["id"] = id;
            c["name"] = name;
            c["slug"] = slug;
            return Category::fromJson(c);
        };
        f.db->insert(CategoriesCompanion{.id = QStringLiteral("c1"),
                                         .vendorId = QStringLiteral("v1"),
                                         .name = QStringLiteral("Hot"),
                                         .slug = QStringLiteral("hot"),
                                         .sortOrder = std::int64_t(2),
                                         .isActive = false});
        f.db->insert(CategoriesCompanion{.id = QStringLiteral("c2"),
                                         .vendorId = QStringLiteral("v1"),
                                         .name = QStringLiteral("Cold"),
                                         .slug = QStringLiteral("cold")});
        f.db->insert(CategoriesCompanion{.id = QStringLiteral("c3"),
                                         .vendorId = QStringLiteral("v1"),
                                         .name = QStringLiteral("Empty"),
                                         .slug = QStringLiteral("empty")});
        // Tea refers to c1 by id, and to c2 by the slug "cold" alone, since no category has the id
        // x. It must therefore appear under both.
        f.db->insert(FoodsCompanion{.id = QStringLiteral("f1"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Tea"),
                                    .slug = QStringLiteral("tea"),
                                    .basePrice = QStringLiteral("12.5"),
                                    .isActive = false,
                                    .categories = std::optional<std::vector<Category>>(
                                        {category("c1", "Hot", "hot"), category("x", "y", "cold")})});
        // No categories, so Cake must end up in the added group for such foods. Its price is not a
        // number and must come out as 0.
        f.db->insert(FoodsCompanion{.id = QStringLiteral("f2"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Cake"),
                                    .slug = QStringLiteral("cake"),
                                    .basePrice = QStringLiteral("abc")});
        // Belongs to another vendor. If the filter failed, it would join Cake among the
        // uncategorized foods and make two there.
        f.db->insert(FoodsCompanion{.id = QStringLiteral("f3"),
                                    .vendorId = QStringLiteral("v2"),
                                    .name = QStringLiteral("Other vendor"),
                                    .slug = QStringLiteral("o")});
        const Json tree = *buildLocalMenuTreeFromDatabase(*f.db, QStringLiteral("v1"));
        const Json &menu = tree["menus"].at(0);
        // There are no menu rows in this test, so the categories are placed under a made-up menu
        // with a fixed id and name.
        QCOMPARE(menu["id"], Json("default_menu"));
        QCOMPARE(menu["name"], Json("منوی اصلی"));
        const Json &cats = menu["categories"];
        // Three category rows, with the empty one kept, plus the group added at the end for foods
        // without a category.
        QCOMPARE(cats.size(), size_t(4));
        QCOMPARE(cats[0]["is_active"], Json(false)); // inactive rows are not filtered out
        QCOMPARE(cats[0]["sort_order"], Json(2));
        QCOMPARE(cats[0]["foods"].size(), size_t(1));
        QCOMPARE(cats[1]["foods"][0]["id"], Json("f1")); // matched by slug only
        QCOMPARE(cats[2]["foods"], Json::array());
        const Json &tea = cats[0]["foods"][0];
        // The stored price is text and comes out as a number, the same one under price and
        // unit_price.
        QCOMPARE(tea["price"], Json(12.5));
        QCOMPARE(tea["unit_price"], Json(12.5));
        QCOMPARE(tea["is_available"], Json(false));
        QCOMPARE(tea["is_orderable"], Json(false));
        QCOMPARE(tea["modifier_groups"], Json::array());
        // Collected in the order they are stored, so the comparison fails on a moved key as well
        // as on a missing or extra one.
        QStringList keys;
        for (const auto &[key, value] : tea.items())
            keys << QString::fromStdString(key);
        QCOMPARE(keys, (QStringList{"id", "name", "slug", "description", "price", "base_price", "unit_price",
                                    "thumbnail_url", "image_url", "is_available", "is_orderable", "modifier_groups"}));
        const Json &other = cats[3];
        QCOMPARE(other["id"], Json("uncategorized"));
        QCOMPARE(other["name"], Json("سایر اقلام"));
        QCOMPARE(other["sort_order"], Json(999));
        QVERIFY(!other.contains("description"));
        QCOMPARE(other["foods"].size(), size_t(1));
        QCOMPARE(other["foods"][0]["price"], Json(0.0));
    }
};

// Supplies main with a QCoreApplication, so the tests need no display. The .moc include after it
// is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestLocalOperations)
#include "test_local_operations.moc"
