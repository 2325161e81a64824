// The table, seating and table group records: their JSON key order and the
// readings that differ from a plain copy.

#include "features/tables/data/table_models.h"

#include <QtTest>

using qiro::app::tables::TableGroupModel;
using qiro::app::tables::TableModel;
using qiro::app::tables::TableSessionModel;
using qiro::common::json::Json;

namespace {

// Lists the keys in the object's own order, not sorted, which is what lets the tests check the
// order in which toJson() writes them.
QStringList modelKeys(const Json &object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// The keys stand in a different order from the one toJson() writes, so the expected order cannot
// come from the input. Several values have another type than the output: a number for
// table_number, text for amounts and seats, a fraction for capacity.
const char *kFullTable = R"({
  "active_orders_total": "12.5", "active_orders_count": 2, "is_joined_child": false,
  "joined_parent_table_number": "7", "joined_parent_table_id": "t7", "is_active": true,
  "seating_duration_minutes": "120", "capacity": 6.7, "table_group": {"name": "Hall"}, "table_group_name": "Old",
  "branch": {"name": "Centre"}, "table_group_id": "g1", "venue_id": "ve1", "branch_id": "b1", "name": "Window",
  "table_number": 12, "id": "t1",
  "active_session": {"actions": [{"created_at": "2026-12-18T10:00:00Z", "action_label": "x", "action_type": "seated",
                                  "table_id": "t1", "table_session_id": "s1", "id": "a1", "metadata": "text"}],
                     "orders": [], "is_joined_cluster": null, "joined_tables": [{"id": "t3", "table_number": "3"}],
                     "joined_table_ids": ["t3"], "is_active": true, "seated_at": "2026-12-18T10:00:00Z",
                     "customer_name": "Sara", "session_duration_minutes": 90, "occupied_seats": "4",
                     "status": "bill_requested", "table_id": "t1", "id": "s1"}
})";

} // namespace

// Checks the records alone, with neither server nor database: JSON goes in through fromJson(), and
// what toJson() gives back is compared.
class TableModelsTest : public QObject {
    Q_OBJECT

private slots:
    // Reads the full record, writes it, then reads the result again, so both the key order and the
    // conversions are checked, along with what survives a second pass.
    void tableWritesItsKeysInOrder() {
        const TableModel table = TableModel::fromJson(Json::parse(kFullTable));
        const Json out = table.toJson();
        QCOMPARE(modelKeys(out),
                 QStringList({"id", "table_number", "name", "branch_id", "venue_id", "table_group_id", "branch_name",
                              "table_group_name", "capacity", "seating_duration_minutes", "is_active",
                              "is_joined_child", "joined_parent_table_id", "joined_parent_table_number",
                              "active_session", "active_orders_count", "active_orders_total"}));
        QCOMPARE(out["table_number"], Json("12"));
        // 6.7 is cut to 6, not rounded up to 7.
        QCOMPARE(out["capacity"], Json(6));
        // The name inside the nested table_group wins over the flat table_group_name, which says
        // "Old".
        QCOMPARE(out["table_group_name"], Json("Hall"));
        QCOMPARE(out["branch_name"], Json("Centre"));
        QCOMPARE(out["active_orders_total"], Json(12.5));
        const Json session = out["active_session"];
        // The seating in the input has no order count or total, yet both keys are written.
        QCOMPARE(modelKeys(session),
                 QStringList({"id", "table_id", "status", "occupied_seats", "session_duration_minutes", "customer_name",
                              "seated_at", "is_active", "joined_table_ids", "joined_tables", "is_joined_cluster",
                              "active_orders_count", "active_orders_total", "orders", "actions"}));
        QCOMPARE(session["status"], Json("bill_requested"));
        // The input holds null here, so the flag is worked out from joined_table_ids: ["t3"] is
        // not empty, which makes it true.
        QCOMPARE(session["is_joined_cluster"], Json(true));
        // The time is read and written anew, gaining milliseconds, and is not copied through as
        // text.
        QCOMPARE(session["seated_at"], Json("2026-12-18T10:00:00.000Z"));
        // The action's metadata was plain text in the input, and it leaves no key behind.
        QCOMPARE(modelKeys(session["actions"][0]),
                 QStringList({"id", "table_session_id", "table_id", "action_type", "action_label", "created_at"}));

        // Read back from its own form: everything but the branch name.
        Json again = TableModel::fromJson(out).toJson();
        Json expected = out;
        // The branch name is read from the nested "branch" object, but written as a flat
        // "branch_name". The second read finds no such object and loses it, while the flat
        // table_group_name is read back.
        expected.erase("branch_name");
        QCOMPARE(again, expected);
    }

    void emptyInputsReadAsDefaults_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("text") << QByteArray(R"("t1")");
        QTest::newRow("list") << QByteArray("[1]");
        QTest::newRow("null") << QByteArray("null");
    }

    // A value that is no object does not throw but gives a blank table. Fields with a default are
    // written, such as 90 minutes and active; those without a value, such as name and capacity,
    // are left out altogether.
    void emptyInputsReadAsDefaults() {
        QFETCH(QByteArray, json);
        const Json out = TableModel::fromJson(Json::parse(json.toStdString())).toJson();
        QCOMPARE(out, Json::parse(R"({"id":"","table_number":"","branch_id":"","seating_duration_minutes":90,
            "is_active":true,"is_joined_child":false,"active_orders_count":0,"active_orders_total":0.0})"));
    }

    // Each row reads a small seating and looks at one field of the result; the fields it leaves
    // out take their defaults.
    void readings_data() {
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("expected");
        // Status names are matched by exact case: "Occupied" is not "occupied", so it falls back
        // to "available".
        QTest::newRow("capitalised status")
            << QByteArray(R"({"status":"Occupied"})") << "/status" << QByteArray(R"("available")");
        QTest::newRow("cluster from ids")
            << QByteArray(R"({"joined_table_ids":["a"]})") << "/is_joined_cluster" << QByteArray("true");
        QTest::newRow("no cluster") << QByteArray(R"({"joined_table_ids":[]})") << "/is_joined_cluster"
                                    << QByteArray("false");
        QTest::newRow("numeric ids as text")
            << QByteArray(R"({"joined_table_ids":[2,"t3"]})") << "/joined_table_ids" << QByteArray(R"(["2","t3"])");
        // Four entries in, four out: the null keeps its place as an empty id and is not dropped.
        QTest::newRow("other ids as their text, a null kept as empty")
            << QByteArray(R"({"joined_table_ids":[null,true,2.5,"t1"]})") << "/joined_table_ids"
            << QByteArray(R"(["","true","2.5","t1"])");
        // The text "a" is not taken as a list of one id; the list stays empty, so there is no
        // cluster.
        QTest::newRow("ids that are no list: none")
            << QByteArray(R"({"joined_table_ids":"a"})") << "/is_joined_cluster" << QByteArray("false");
    }

    void readings() {
        QFETCH(QByteArray, session);
        QFETCH(QString, pointer);
        QFETCH(QByteArray, expected);
        const Json out = TableSessionModel::fromJson(Json::parse(session.toStdString())).toJson();
        QCOMPARE(out.at(Json::json_pointer(pointer.toStdString())), Json::parse(expected.toStdString()));
    }

    // Flags are stricter than numbers: text such as "4" is accepted as a count, but 1 is not
    // accepted as true and makes the whole record fail. A null is treated as not given, so
    // is_active takes its default, true.
    void aFlagThatIsNoBooleanFailsTheRecord() {
        QVERIFY_THROWS_EXCEPTION(qiro::common::json::JsonError,
                                 TableModel::fromJson(Json::parse(R"({"is_active":1})")));
        QCOMPARE(TableModel::fromJson(Json::parse(R"({"is_active":null})")).isActive, true);
    }

    // Covers the group's key order and its two nested lists, where entries of mixed shape are
    // brought to one form or dropped.
    void groupWritesItsKeysInOrder() {
        const Json in = Json::parse(R"({"updated_at":"u","created_at":"c","branch":{"name":"B"},"tables_count":"4",
            "printers":[{"printer_id":"p1"},"skip"],"branch_menus":["m1",null,{"branch_menu_id":7,"name":"Lunch","pivot":{"show_online":"1"}}],
            "is_active":true,"sort_order":null,"description":"d","name":"Hall","branch_id":"b1","venue_id":"ve","vendor_id":"v1","id":"g1"})");
        const Json out = TableGroupModel::fromJson(in).toJson();
        QCOMPARE(modelKeys(out), QStringList({"id", "vendor_id", "venue_id", "branch_id", "name", "description",
                                              "sort_order", "is_active", "branch_menus", "printers", "tables_count",
                                              "branch_name", "created_at", "updated_at"}));
        // The plain text "m1" becomes an id with show_online false, the null is dropped, and the
        // object gives "7" from branch_menu_id and true from the pivot's "1". The menu's name is
        // not written.
        QCOMPARE(out["branch_menus"],
                 Json::parse(R"([{"id":"m1","show_online":false},{"id":"7","show_online":true}])"));
        // The entry "skip" is no object and is dropped. The other gives only its printer_id, so it
        // gets an empty template, one copy and active.
        QCOMPARE(out["printers"], Json::parse(R"([{"printer_id":"p1","template_id":"","copies":1,"is_active":true}])"));
        // A null sort order is written as 0, not left out.
        QCOMPARE(out["sort_order"], Json(0));
        QCOMPARE(out["tables_count"], Json(4));
    }
};

QTEST_GUILESS_MAIN(TableModelsTest)
#include "tst_table_models.moc"
