/*
 * Tests the lenient readers, which answer missing or unsuitable JSON with absence, a fallback or a
 * refusal. Each row of the main table names a reader, and readAs turns that name into one call and
 * the outcome into text, so absent, empty and refused results can be told apart by one string
 * comparison. How a refusal is raised is up to the caller, who passes in a function; the table
 * uses one that throws RecordError. Separate tests cover a refusal function that returns and a row
 * reader that throws.
 */
#include "common/json/lenient_lists.h"

#include <QtTest>

using namespace qiro::common::json;
namespace lenient = qiro::common::json::lenient;
using lenient::Rows;
using lenient::TextKinds;
using lenient::TextRule;

namespace {

// It has no base class and so is unrelated to JsonError, which lets the tests tell a refusal
// raised by the caller's function from an error raised by the readers themselves.
struct RecordError {
    QString what;
};
// A string_view need not end in a zero byte, so the lengths are passed along. Key "v" with the
// problem "is not a list" becomes "v: is not a list".
void refuseAsRecordError(std::string_view key, std::string_view problem) {
    throw RecordError{QString::fromUtf8(key.data(), qsizetype(key.size())) + QStringLiteral(": ") +
                      QString::fromUtf8(problem.data(), qsizetype(problem.size()))};
}
// Returns instead of throwing, so that refusalThatReturns can check what a reader does when its
// refusal function lets it go on.
void refuseAndReturn(std::string_view, std::string_view) {}

struct Row {
    QString name;
    // A missing name becomes "?", so an empty object still counts as a good row and stays visible
    // in the result, as in "[a,?]".
    static Row fromJson(const Json &j) { return {lenient::textOr(j, "name", QStringLiteral("?"))}; }
};

template <class List>
QString names(const List &rows) {
    QStringList out;
    for (const Row &r : rows)
        out << r.name;
    return out.join(',');
}
// Overload resolution prefers this one for optionals, and it passes the list inside to the one
// above. The brackets keep an empty list, "[]", apart from an absent one, "-".
template <class List>
QString names(const std::optional<List> &rows) {
    return rows ? QStringLiteral("[") + names(*rows) + QStringLiteral("]") : QStringLiteral("-");
}
// An empty text shows up as nothing between two bars: "a", "" and "a" give "[a||a]".
QString texts(const std::optional<QStringList> &list) {
    return list ? QStringLiteral("[") + list->join('|') + QStringLiteral("]") : QStringLiteral("-");
}

// What a reader makes of member "v", as text: "-" absent, "[a,b]" a list, or
// "refused <key>: <why>".
QString readAs(const QString &reader, const Json &doc) {
    const auto refuse = refuseAsRecordError;
    try {
        if (reader == "rows") return names(lenient::optionalListOf<Row>(doc, "v"));
        if (reader == "rows/skip") return names(lenient::optionalListOf<Row>(doc, "v", Rows::skipBad, refuse));
        if (reader == "rows/refuse") return names(lenient::optionalListOf<Row>(doc, "v", Rows::refuseBad, refuse));
        // The upper-case conversion proves that the passed function built the row and not
        // Row::fromJson, which would leave "a" as it is.
        if (reader == "rows/qlist")
            return names(lenient::listOf<Row, QList<Row>>(
                doc, "v", [](const Json &j) { return Row{lenient::textOr(j, "name").toUpper()}; }));
        // The document itself is the list here. "agents" is not looked up; it is only the name
        // that appears in a refusal.
        if (reader == "value") return names(lenient::listOfValue<Row>(doc, "agents", Rows::refuseBad, refuse));
        if (reader == "object") {
            // The result is a pointer, null when there is no such object, so it is tested before
            // use and its content is turned into text right away.
            const Json *o = lenient::object(doc, "v");
            return o ? QString::fromStdString(o->dump()) : QStringLiteral("-");
        }
        if (reader == "objectOr") return QString::fromStdString(lenient::objectOr(doc, "v").dump());
        if (reader == "objectOr/refuse") return QString::fromStdString(lenient::objectOr(doc, "v", refuse).dump());
        if (reader == "length") return QString::number(lenient::arrayLength(doc, "v"));
        if (reader == "arrayOr") return QString::fromStdString(lenient::arrayOr(doc, "v").dump());
        // The answer's data forms read the whole document as the value.
        const auto dumped = [](const std::optional<Json> &v) {
            return v ? QString::fromStdString(v->dump()) : QStringLiteral("-");
        };
        if (reader == "data") return dumped(lenient::dataObject(doc));
        if (reader == "data/encoded") return dumped(lenient::dataObject(doc, lenient::Encoded::accepted));
        if (reader == "data/refuse")
            return QString::fromStdString(lenient::dataObject(doc, "answer", refuse, lenient::NoData::refused).dump());
        if (reader == "data/refuse, null empty")
            return QString::fromStdString(lenient::dataObject(doc, "answer", refuse, lenient::NoData::empty).dump());
        if (reader == "dataList") return dumped(lenient::dataList(doc));
        if (reader == "texts") return texts(lenient::optionalTextList(doc, "v"));
        if (reader == "texts/refuse") return texts(lenient::optionalTextList(doc, "v", refuse));
        // Fields left out of the braces keep their default values. By default empty and repeated
        // texts are kept and null is not turned into an empty text, as the rows for "texts" and
        // "numbers" show.
        if (reader == "numbers")
            return texts(lenient::optionalTextList(doc, "v", {.kinds = TextKinds::textAndNumbers}));
        if (reader == "any") return texts(lenient::optionalTextList(doc, "v", {.kinds = TextKinds::anyValue}));
        if (reader == "any/null empty")
            return texts(lenient::optionalTextList(doc, "v", {.kinds = TextKinds::anyValue, .nullAsEmpty = true}));
        if (reader == "numbers/null empty")
            return texts(
                lenient::optionalTextList(doc, "v", {.kinds = TextKinds::textAndNumbers, .nullAsEmpty = true}));
        if (reader == "ids")
            return texts(lenient::optionalTextList(
                doc, "v",
                {.kinds = TextKinds::textAndNumbers, .keepEmpty = false, .keepRepeats = false, .objectKey = "name"}));
    } catch (const RecordError &e) {
        return QStringLiteral("refused ") + e.what;
    }
    // A misspelt reader name ends up here, and its text matches no expected value, so the row
    // fails.
    return QStringLiteral("no reader ") + reader;
}

} // namespace

class LenientListsTest : public QObject {
    Q_OBJECT

private slots:
    void readers_data() {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *reader, const char *doc, const QString &expected) {
            QTest::newRow(name) << QString::fromLatin1(reader) << QByteArray(doc) << expected;
        };
        // One input shared by three rows: 3 and null are both no objects. They are left out by
        // default and with Rows::skipBad, while Rows::refuseBad rejects the whole list. A null
        // element is thus a bad row, although a null member merely counts as absent.
        const char *mixed = R"({"v":[{"name":"a"},3,{"name":"b"},null]})";

        // Rows: absent and null are absent everywhere; a member that is no
        // list is absent when lenient and refused otherwise.
        row("rows read in order", "rows", R"({"v":[{"name":"a"},{}]})", "[a,?]");
        row("rows: missing", "rows", R"({})", "-");
        row("rows: null", "rows/refuse", R"({"v":null})", "-");
        row("rows: document no object", "rows/refuse", R"([1])", "-");
        row("rows: no list, lenient", "rows", R"({"v":{"name":"a"}})", "-");
        row("rows: no list, refused", "rows/skip", R"({"v":"a"})", "refused v: is not a list");
        row("rows: bad rows left out", "rows", mixed, "[a,b]");
        row("rows: bad rows skipped", "rows/skip", mixed, "[a,b]");
        row("rows: a bad row refuses the list", "rows/refuse", mixed,
            "refused v: has an element that is not an object");
        row("rows: an empty list is not absent", "rows/refuse", R"({"v":[]})", "[]");
        row("rows: own reader, QList", "rows/qlist", R"({"v":[{"name":"a"}]})", "A");
        // Nothing stands between the brackets of an optional here, because listOfValue gives a
        // plain list: null yields no rows and so an empty text.
        row("value: null is empty", "value", "null", "");
        row("value: rows", "value", R"([{"name":"a"}])", "a");
        row("value: no list", "value", R"({"name":"a"})", "refused agents: is not a list");
        row("value: bad row", "value", R"([{"name":"a"},"b"])", "refused agents: has an element that is not an object");

        // Objects.
        row("object", "object", R"({"v":{"a":1}})", R"({"a":1})");
        row("object: of another kind", "object", R"({"v":[1]})", "-");
        row("objectOr: missing", "objectOr", R"({})", "{}");
        row("objectOr: of another kind", "objectOr", R"({"v":"x"})", "{}");
        row("objectOr: document no object", "objectOr", R"("x")", "{}");
        // Null is treated like a missing member even when a refusal function is given; only a
        // value of another kind, such as the list in the next row, is refused.
        row("objectOr/refuse: null", "objectOr/refuse", R"({"v":null})", "{}");
        row("objectOr/refuse: of another kind", "objectOr/refuse", R"({"v":[]})", "refused v: is not an object");
        // The count takes in each element whatever its kind, the null included.
        row("length", "length", R"({"v":[1,null,{}]})", "3");
        row("length: no list", "length", R"({"v":{"a":1}})", "0");

        row("arrayOr", "arrayOr", R"({"v":[1,"a"]})", R"([1,"a"])");
        row("arrayOr: missing", "arrayOr", R"({})", "[]");
        row("arrayOr: of another kind", "arrayOr", R"({"v":{"a":1}})", "[]");

        // An answer's data: an object, text holding one where accepted, and
        // null as empty or refused.
        row("data: object", "data", R"({"a":1})", R"({"a":1})");
        row("data: null", "data", "null", "-");
        row("data: list", "data", "[{}]", "-");
        row("data: encoded text refused", "data", "\"{\\\"a\\\":1}\"", "-");
        // Two layers of escaping are at work. The C++ literal stands for a JSON string, and the
        // content of that string is {"a":1}, which is parsed a second time only when
        // Encoded::accepted is given.
        row("data: encoded text", "data/encoded", "\"{\\\"a\\\":1}\"", R"({"a":1})");
        row("data: encoded list", "data/encoded", "\"[1]\"", "-");
        row("data: text that is no JSON", "data/encoded", "\"{a\"", "-");
        // The text inside the string must not repeat a key. Like other unreadable text it makes
        // the data absent and does not throw.
        row("data: encoded with a duplicate key", "data/encoded", "\"{\\\"a\\\":1,\\\"a\\\":2}\"", "-");
        row("data/refuse: object", "data/refuse", R"({"a":1})", R"({"a":1})");
        row("data/refuse: null", "data/refuse", "null", "refused answer: is not an object");
        // NoData::empty forgives null alone; an empty list is still of the wrong kind and is
        // refused.
        row("data/refuse: list", "data/refuse, null empty", "[]", "refused answer: is not an object");
        row("data/refuse: null empty", "data/refuse, null empty", "null", "{}");
        row("dataList", "dataList", R"({"data":[{"id":1}]})", R"([{"id":1}])");
        row("dataList: missing", "dataList", R"({"meta":{}})", "[]");
        row("dataList: null", "dataList", R"({"data":null})", "[]");
        // A missing or null "data" gives an empty list, but one of another kind gives no value, so
        // a caller can tell "nothing there" from "not understood".
        row("dataList: of another kind", "dataList", R"({"data":{"id":1}})", "-");
        row("dataList: answer no object", "dataList", R"([{"id":1}])", "-");

        // Texts: the kinds decide which elements count, null among them.
        const char *kinds = R"({"v":["a","",7,2.5,true,null,{"id":"x"},"a"]})";
        row("texts: strings only", "texts", kinds, "[a||a]");
        row("texts: no list is absent", "texts", R"({"v":"a"})", "-");
        row("texts: no list, refused", "texts/refuse", R"({"v":"a"})", "refused v: is not a list");
        row("texts: null, refused", "texts/refuse", R"({"v":null})", "-");
        row("texts: empty list", "texts", R"({"v":[]})", "[]");
        row("texts and numbers", "numbers", kinds, "[a||7|2.5|a]");
        row("any value", "any", kinds, R"([a||7|2.5|true|null|{"id":"x"}|a])");
        row("any value, null as empty", "any/null empty", kinds, R"([a||7|2.5|true||{"id":"x"}|a])");
        // The null now counts although the kinds admit only texts and numbers; it is the empty
        // place between 2.5 and the last "a". The boolean and the object are still left out.
        row("null as empty, whatever the kinds", "numbers/null empty", kinds, "[a||7|2.5||a]");
        // Traced through: "r1" stays, the first object gives its name "r2", the second has an
        // empty name and falls back to its id "r3", and the third gives its numeric id as "4". The
        // empty text, the object with neither key, the repeated "r1" and false drop out, and 7
        // becomes "7".
        row("ids: objects by key, else id; no empty, no repeats", "ids",
            R"({"v":["r1",{"name":"r2"},{"name":"","id":"r3"},{"id":4},"",{"x":1},"r1",7,false]})", "[r1|r2|r3|4|7]");
    }
    void readers() {
        QFETCH(QString, reader);
        QFETCH(QByteArray, document);
        QFETCH(QString, expected);
        // The document is parsed before readAs is entered, so a malformed one fails the row and
        // cannot pass for a refusal.
        QCOMPARE(readAs(reader, Json::parse(document.toStdString())), expected);
    }

    // A refusal that returns still fails the read, as JsonError.
    void refusalThatReturns() {
        const Json doc = Json::parse(R"({"v":["a"]})");
        QVERIFY_THROWS_EXCEPTION(JsonError, lenient::listOf<Row>(doc, "v", Rows::refuseBad, refuseAndReturn));
        QVERIFY_THROWS_EXCEPTION(JsonError, lenient::objectOr(doc, "v", refuseAndReturn));
        QVERIFY_THROWS_EXCEPTION(JsonError,
                                 lenient::dataObject(doc["v"], "answer", refuseAndReturn, lenient::NoData::empty));
    }

    // A row reader's own error passes through the list.
    void rowErrorPassesThrough() {
        const Json doc = Json::parse(R"({"v":[{"name":"a"}]})");
        const auto failing = [](const Json &) -> Row { throw RecordError{QStringLiteral("row")}; };
        QVERIFY_THROWS_EXCEPTION(RecordError, lenient::listOf<Row>(doc, "v", failing));
    }
};

// The generated main creates no application object, which is enough because nothing here needs an
// event loop.
QTEST_APPLESS_MAIN(LenientListsTest)
#include "lenient_lists_test.moc"
