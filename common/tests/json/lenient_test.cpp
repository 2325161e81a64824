/*
 * Drives the forgiving readers of single JSON members through tables of small documents and checks
 * what the readings come to. A row names a reader, and readAs, refusingRead or readKeys turns that
 * name into a call on the parsed document. The result comes back as text, so that one expected
 * column can serve flags, numbers and text, with "-" for absent and "refused ..." for a reading
 * that threw. Checks that need typed results, fallbacks or exception types call the readers
 * directly. The tests share no state, so their order does not matter.
 */
#include "common/json/lenient.h"

#include <QtTest>

using namespace qiro::common::json;
namespace lenient = qiro::common::json::lenient;
using lenient::NumericText;

namespace {

// A reading as text; "-" when absent.
template <class Value>
QString shown(const std::optional<Value> &value) {
    if (!value) return QStringLiteral("-");
    // The bool test has to come before the integral one: bool is an integral type, so true would
    // otherwise print as "1". Reals fall to the last branch, where 17 significant digits are
    // enough to tell two different doubles apart; 2.5 still prints as "2.5", while 0.1 would print
    // as 0.10000000000000001.
    if constexpr (std::is_same_v<Value, QString>)
        return *value;
    else if constexpr (std::is_same_v<Value, bool>)
        return *value ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_integral_v<Value>)
        return QString::number(*value);
    else
        return QString::number(*value, 'g', 17);
}

// What one reader makes of member "v" of `doc`, as text; "-" when absent.
QString readAs(const QString &reader, const Json &doc) {
    // The names here are the values of the tables' "reader" column. A misspelt one falls through
    // to the last line and gives "no reader ...", which matches no expected value, so the row
    // fails instead of passing unnoticed.
    if (reader == "text") return shown(lenient::text(doc, "v"));
    if (reader == "textForm") return shown(lenient::textForm(doc, "v"));
    if (reader == "id") return shown(lenient::id(doc, "v"));
    if (reader == "flag") return shown(lenient::flag(doc, "v"));
    if (reader == "flag/digits") return shown(lenient::flag(doc, "v", lenient::FlagForms::digits));
    if (reader == "flag/loose") return shown(lenient::flag(doc, "v", lenient::FlagForms::loose));
    if (reader == "number") return shown(lenient::number(doc, "v"));
    if (reader == "number+text") return shown(lenient::number(doc, "v", NumericText::accepted));
    if (reader == "integer") return shown(lenient::integer(doc, "v"));
    if (reader == "integer+text") return shown(lenient::integer(doc, "v", NumericText::accepted));
    if (reader == "int") return shown(lenient::integer<int>(doc, "v"));
    // truncated and whole accept numeric text here, while refusingRead calls them without it. That
    // is why the text "12" reads as 12 in readers_data but "2" is refused in refusals_data.
    if (reader == "truncated") return shown(lenient::truncated<int>(doc, "v", NumericText::accepted));
    if (reader == "whole") return shown(lenient::whole<int>(doc, "v", NumericText::accepted));
    if (reader == "u64") return shown(lenient::integer<quint64>(doc, "v", NumericText::accepted));
    if (reader == "atOrWithin") return QString::fromStdString(lenient::atOrWithin(doc, "v", "data").dump());
    return QStringLiteral("no reader ") + reader;
}

// A record's own error, as the refusing forms are given one.
struct RecordError {
    // Key and problem joined, such as "v: is not text"; the catch blocks put "refused " in front.
    // The type has no tie to JsonError, so a reader that threw JsonError instead of calling the
    // refusal would not be caught there, and the row would fail.
    QString what;
};
// Refuses by throwing, so control does not go back to the reader. Both views are passed on with
// their size because a string_view need not end in a null character.
void refuseAsRecordError(std::string_view key, std::string_view problem) {
    throw RecordError{QString::fromUtf8(key.data(), qsizetype(key.size())) + QStringLiteral(": ") +
                      QString::fromUtf8(problem.data(), qsizetype(problem.size()))};
}
// Comes back to the reader instead of throwing. defaultRefusalIsJsonError uses it to check that
// the caller gets an exception and not a value in that case.
void refuseAndReturn(std::string_view, std::string_view) {}

// What a refusing reader makes of member "v": as readAs, or "refused <why>".
QString refusingRead(const QString &reader, const Json &doc) {
    try {
        const auto refuse = refuseAsRecordError;
        if (reader == "text") return shown(lenient::text(doc, "v", refuse));
        if (reader == "required") return lenient::requiredText(doc, "v", refuse);
        if (reader == "flag") return shown(lenient::flag(doc, "v", refuse));
        if (reader == "number") return shown(lenient::number(doc, "v", refuse));
        if (reader == "number+text") return shown(lenient::number(doc, "v", refuse, NumericText::accepted));
        if (reader == "int") return shown(lenient::integer<int>(doc, "v", refuse));
        if (reader == "truncated") return shown(lenient::truncated<int>(doc, "v", refuse));
        if (reader == "whole") return shown(lenient::whole<int>(doc, "v", refuse));
        if (reader == "bounded")
            return shown(lenient::number(doc, "v", refuse, {.low = -1, .high = 10}, NumericText::accepted));
        // A range of 1 to 10 for whole values. The reader is still number, so the text "3.0"
        // passes as 3, where the whole reader in readAs gives up on the text "4.0".
        if (reader == "bounded whole")
            return shown(
                lenient::number(doc, "v", refuse, {.low = 1, .high = 10, .whole = true}, NumericText::accepted));
    } catch (const RecordError &e) {
        return QStringLiteral("refused ") + e.what;
    }
    return QStringLiteral("no reader ") + reader;
}

// What a reader over the keys "a", "b" makes of `doc`, as readAs does.
QString readKeys(const QString &reader, const Json &doc) {
    const lenient::Keys keys = {"a", "b"};
    try {
        if (reader == "text") return shown(lenient::text(doc, keys));
        if (reader == "textForm") return shown(lenient::textForm(doc, keys));
        if (reader == "number") return shown(lenient::number(doc, keys));
        if (reader == "number+text") return shown(lenient::number(doc, keys, NumericText::accepted));
        if (reader == "refusing text") return shown(lenient::text(doc, keys, refuseAsRecordError));
        if (reader == "refusing number") return shown(lenient::number(doc, keys, refuseAsRecordError));
        if (reader == "refusing flag") return shown(lenient::flag(doc, keys, refuseAsRecordError));
        if (reader == "refusing bounded")
            return shown(lenient::number(doc, keys, refuseAsRecordError, {.low = 0, .high = 5}));
        if (reader == "key") {
            const auto key = lenient::firstPresentKey(doc, keys);
            return key ? QString::fromLatin1(key->data(), qsizetype(key->size())) : QStringLiteral("-");
        }
        if (reader == "at") return QString::fromStdString(lenient::at(doc, keys).dump());
    } catch (const RecordError &e) {
        return QStringLiteral("refused ") + e.what;
    }
    return QStringLiteral("no reader ") + reader;
}

// Typed digits as a feature reads them: here Persian ones only.
std::optional<double> persianDigits(const QString &text) {
    QString ascii = text;
    for (QChar &c : ascii)
        if (c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9) c = QChar(u'0' + (c.unicode() - 0x06F0));
    bool ok = false;
    const double d = ascii.toDouble(&ok);
    return ok ? std::optional(d) : std::nullopt;
}

QString twoPlaces(double value) { return QString::number(value, 'f', 2); }

} // namespace

// QtTest calls the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without it, which then runs once per row, so the two names must be kept in
// step.
class LenientJsonTest : public QObject {
    Q_OBJECT

private slots:
    void readers_data() {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expected");
        // A bare literal streamed into a row becomes a QString, so the document is wrapped in
        // QByteArray to match its column's type. Its bytes pass unchanged, which keeps the Persian
        // text in UTF-8 for the parser.
        const auto row = [](const char *name, const char *reader, const char *doc, const QString &expected) {
            QTest::newRow(name) << QString::fromLatin1(reader) << QByteArray(doc) << expected;
        };
        // Absent, null and a document that is no object read alike for every kind.
        for (const char *reader : {"text", "textForm", "id", "flag", "flag/digits", "flag/loose", "number+text",
                                   "integer+text", "truncated", "whole"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 missing").arg(reader))) << reader << QByteArray("{}") << "-";
            QTest::newRow(qPrintable(QStringLiteral("%1 null").arg(reader)))
                << reader << QByteArray(R"({"v":null})") << "-";
            QTest::newRow(qPrintable(QStringLiteral("%1 array doc").arg(reader)))
                << reader << QByteArray(R"([{"v":1}])") << "-";
        }
        row("text", "text", R"({"v":"چای"})", QStringLiteral("چای"));
        row("text empty", "text", R"({"v":""})", "");
        row("text from number", "text", R"({"v":12})", "-");
        row("text from flag", "text", R"({"v":true})", "-");
        row("textForm text", "textForm", R"({"v":"a"})", "a");
        row("textForm integer", "textForm", R"({"v":12})", "12");
        row("textForm float", "textForm", R"({"v":0.1})", "0.1");
        row("textForm flag", "textForm", R"({"v":false})", "false");
        row("textForm object", "textForm", R"({"v":{"a":1}})", R"({"a":1})");
        row("id text", "id", R"({"v":"b-1"})", "b-1");
        row("id integer", "id", R"({"v":42})", "42");
        // 18446744073709551615 is the largest unsigned 64-bit value and lies past the signed
        // range, so an id read through a signed integer would come out wrong.
        row("id u64", "id", R"({"v":18446744073709551615})", "18446744073709551615");
        row("id float", "id", R"({"v":4.5})", "-");
        row("id flag", "id", R"({"v":true})", "-");
        row("flag true", "flag", R"({"v":true})", "true");
        row("flag false", "flag", R"({"v":false})", "false");
        row("flag from 1", "flag", R"({"v":1})", "-");
        row("flag from text", "flag", R"({"v":"true"})", "-");
        row("digits: boolean", "flag/digits", R"({"v":false})", "false");
        row("digits: 1", "flag/digits", R"({"v":1})", "true");
        row("digits: 0", "flag/digits", R"({"v":0})", "false");
        row("digits: text 1", "flag/digits", R"({"v":"1"})", "true");
        row("digits: text 0", "flag/digits", R"({"v":"0"})", "false");
        row("digits: 2", "flag/digits", R"({"v":2})", "-");
        // 1.0 equals 1 but is stored as a real. Besides booleans, the digits form takes the
        // integers 0 and 1 and the texts "0" and "1", without trimming.
        row("digits: float 1.0", "flag/digits", R"({"v":1.0})", "-");
        row("digits: word", "flag/digits", R"({"v":"true"})", "-");
        row("digits: blanks", "flag/digits", R"({"v":" 1"})", "-");
        row("loose: boolean", "flag/loose", R"({"v":true})", "true");
        row("loose: any number", "flag/loose", R"({"v":2.5})", "true");
        row("loose: zero float", "flag/loose", R"({"v":0.0})", "false");
        row("loose: word, case and blanks", "flag/loose", R"({"v":" TRUE "})", "true");
        row("loose: false word", "flag/loose", R"({"v":"False"})", "false");
        row("loose: text 0", "flag/loose", R"({"v":"0"})", "false");
        row("loose: other word", "flag/loose", R"({"v":"yes"})", "-");
        row("loose: list", "flag/loose", R"({"v":[1]})", "-");
        row("number", "number", R"({"v":2.5})", "2.5");
        row("number integer", "number", R"({"v":-7})", "-7");
        row("number text refused", "number", R"({"v":"12"})", "-");
        row("number text accepted", "number+text", R"({"v":" 12.5 "})", "12.5");
        row("number junk text", "number+text", R"({"v":"12 تومان"})", "-");
        row("number nan text", "number+text", R"({"v":"nan"})", "-");
        row("number inf text", "number+text", R"({"v":"inf"})", "-");
        row("number from flag", "number+text", R"({"v":true})", "-");
        row("integer", "integer", R"({"v":12})", "12");
        // The integer readers go by the stored kind: 3.0 is a real and gives nothing, though its
        // value is whole. The whole and truncated readers take the same member as 3.
        row("integer whole float", "integer", R"({"v":3.0})", "-");
        row("integer fraction refused", "integer", R"({"v":2.9})", "-");
        row("integer negative fraction", "integer", R"({"v":-2.9})", "-");
        row("integer text refused", "integer", R"({"v":"12"})", "-");
        row("integer text accepted", "integer+text", R"({"v":" 12 "})", "12");
        row("integer whole text", "integer+text", R"({"v":"3.0"})", "-");
        row("integer fraction text", "integer+text", R"({"v":"2.9"})", "-");
        row("integer junk text", "integer+text", R"({"v":"12a"})", "-");
        row("integer i64 min", "integer", R"({"v":-9223372036854775808})", "-9223372036854775808");
        // One past the largest signed 64-bit value, 9223372036854775807. It still fits an unsigned
        // integer, so an unchecked conversion would wrap to a negative number.
        row("integer past i64", "integer", R"({"v":9223372036854775808})", "-");
        row("integer 1e19", "integer", R"({"v":1e19})", "-");
        row("int range", "int", R"({"v":2147483647})", "2147483647");
        row("int past range", "int", R"({"v":2147483648})", "-");
        row("truncated", "truncated", R"({"v":2.9})", "2");
        // Truncation goes toward zero: -2.9 gives -2, where rounding down would give -3.
        row("truncated negative", "truncated", R"({"v":-2.9})", "-2");
        row("truncated text", "truncated", R"({"v":"12"})", "12");
        row("truncated fraction text", "truncated", R"({"v":"2.9"})", "-");
        row("truncated whole float", "truncated", R"({"v":3.0})", "3");
        // 3e9 is above 2147483647 and must give nothing. Converting such a double to int is
        // undefined behaviour in C++, so the range has to be checked before the conversion.
        row("truncated past range", "truncated", R"({"v":3e9})", "-");
        row("truncated from flag", "truncated", R"({"v":true})", "-");
        row("whole", "whole", R"({"v":12})", "12");
        row("whole float", "whole", R"({"v":3.0})", "3");
        row("whole fraction", "whole", R"({"v":2.9})", "-");
        row("whole past range", "whole", R"({"v":3e9})", "-");
        row("whole text", "whole", R"({"v":" 4 "})", "4");
        // The whole reader takes 3.0 as a JSON number but not "4.0" as text, which has to be an
        // integer once its blanks are gone.
        row("whole fraction text", "whole", R"({"v":"4.0"})", "-");
        // The nearest double is 18446744073709551616, so the last digit survives only if the text
        // is read as an integer and not by way of a real.
        row("u64 text exact", "u64", R"({"v":"18446744073709551615"})", "18446744073709551615");
        row("u64 negative", "u64", R"({"v":-1})", "-");
        // The member itself, or the one inside "data" when the key is not listed at all.
        row("within: own member", "atOrWithin", R"({"v":1,"data":{"v":2}})", "1");
        row("within: inside data", "atOrWithin", R"({"data":{"v":[2]}})", "[2]");
        // Being listed decides, not holding a value: the null under "v" wins and the 2 inside
        // "data" is not used.
        row("within: listed null stays", "atOrWithin", R"({"v":null,"data":{"v":2}})", "null");
        row("within: data no object", "atOrWithin", R"({"data":[{"v":2}]})", "null");
        row("within: neither", "atOrWithin", R"({"data":{}})", "null");
        row("within: no object", "atOrWithin", R"([{"v":1}])", "null");
    }
    void readers() {
        QFETCH(QString, reader);
        QFETCH(QByteArray, document);
        QFETCH(QString, expected);
        QCOMPARE(readAs(reader, parseStrict(document)), expected);
    }

    // Refusing forms read what the lenient ones read and refuse, with the record's
    // own error, only a member that is there and unreadable.
    void refusals_data() {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *reader, const char *doc, const char *expected) {
            QTest::newRow(name) << QString::fromLatin1(reader) << QByteArray(doc) << QString::fromUtf8(expected);
        };
        row("text", "text", R"({"v":"چای"})", "چای");
        row("text missing", "text", "{}", "-");
        row("text null", "text", R"({"v":null})", "-");
        row("text array doc", "text", R"([1])", "-");
        row("text from number", "text", R"({"v":12})", "refused v: is not text");
        row("required", "required", R"({"v":""})", "");
        // Missing and null get the same wording as a wrong kind, so the message alone does not
        // tell the three cases apart.
        row("required missing", "required", "{}", "refused v: is not text");
        row("required null", "required", R"({"v":null})", "refused v: is not text");
        row("flag", "flag", R"({"v":false})", "false");
        row("flag from 1", "flag", R"({"v":1})", "refused v: is not a flag");
        row("number", "number", R"({"v":2.5})", "2.5");
        row("number text refused", "number", R"({"v":"12"})", "refused v: is not a number");
        row("number text accepted", "number+text", R"({"v":"12"})", "12");
        row("number junk text", "number+text", R"({"v":"12a"})", "refused v: is not a number");
        row("int", "int", R"({"v":7})", "7");
        row("int fraction", "int", R"({"v":2.9})", "refused v: is not a whole number");
        row("int past range", "int", R"({"v":2147483648})", "refused v: is out of range");
        row("whole float", "whole", R"({"v":3.0})", "3");
        row("whole fraction", "whole", R"({"v":2.9})", "refused v: is not a whole number");
        row("whole past range", "whole", R"({"v":3e9})", "refused v: is out of range");
        row("truncated", "truncated", R"({"v":2.9})", "2");
        row("truncated text", "truncated", R"({"v":"2"})", "refused v: is not a number");
        row("truncated past range", "truncated", R"({"v":3e9})", "refused v: is out of range");
        // Bounds include both ends; a refused kind is refused before the bounds are asked.
        row("bounded ends", "bounded", R"({"v":-1})", "-1");
        row("bounded top as text", "bounded", R"({"v":" 10 "})", "10");
        row("bounded fraction", "bounded", R"({"v":2.5})", "2.5");
        row("bounded below", "bounded", R"({"v":-1.5})", "refused v: is out of range");
        row("bounded above", "bounded", R"({"v":"10.01"})", "refused v: is out of range");
        row("bounded missing", "bounded", "{}", "-");
        row("bounded junk", "bounded", R"({"v":"ده"})", "refused v: is not a number");
        row("bounded whole float", "bounded whole", R"({"v":3.0})", "3");
        row("bounded whole text", "bounded whole", R"({"v":"3.0"})", "3");
        row("bounded whole fraction", "bounded whole", R"({"v":2.5})", "refused v: is not a whole number");
        // 12.5 breaks both rules, being fractional and above 10. The expected wording fixes the
        // order: wholeness is checked before the range.
        row("bounded whole fraction outside", "bounded whole", R"({"v":"12.5"})", "refused v: is not a whole number");
        row("bounded whole below", "bounded whole", R"({"v":0})", "refused v: is out of range");
        // 1e300 counts as whole and fails on the range. It fits no built-in integer type, so
        // wholeness cannot be tested by a cast to one.
        row("bounded whole huge", "bounded whole", R"({"v":1e300})", "refused v: is out of range");
    }
    void refusals() {
        QFETCH(QString, reader);
        QFETCH(QByteArray, document);
        QFETCH(QString, expected);
        QCOMPARE(refusingRead(reader, parseStrict(document)), expected);
    }

    void defaultRefusalIsJsonError() {
        const Json doc = parseStrict(R"({"n":"x"})");
        QVERIFY_THROWS_EXCEPTION(JsonError, lenient::number(doc, "n", lenient::refuseAsJsonError));
        QVERIFY_THROWS_EXCEPTION(JsonError, lenient::requiredText(doc, "m"));
        try {
            // 1e19 is stored as a real, so this reading fails on the kind before the range
            // matters. The message therefore says "not a whole number", although the value is one.
            lenient::integer<int>(parseStrict(R"({"n":1e19})"), "n", lenient::refuseAsJsonError);
            QFAIL("1e19 read as an int");
        } catch (const JsonError &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray(R"(key "n" is not a whole number)"));
        }
        // A refusal that returns still fails the reading.
        QVERIFY_THROWS_EXCEPTION(JsonError, lenient::flagOr(doc, "n", true, refuseAndReturn));
        // 2 is above the top of 1, so here the number reads well and the bounds cause the refusal.
        // When that refusal returns, a JsonError must still follow, or the caller would get an
        // out-of-range number.
        QVERIFY_THROWS_EXCEPTION(
            JsonError, lenient::number(parseStrict(R"({"n":2})"), "n", refuseAndReturn, {.low = 0, .high = 1}));
    }

    // The first key present and not null is the one read, whatever it holds.
    void severalKeys_data() {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *reader, const char *doc, const char *expected) {
            QTest::newRow(name) << QString::fromLatin1(reader) << QByteArray(doc) << QString::fromUtf8(expected);
        };
        row("first of two", "text", R"({"b":"دوم","a":"اول"})", "اول");
        row("missing first", "text", R"({"b":"دوم"})", "دوم");
        row("null first", "text", R"({"a":null,"b":"دوم"})", "دوم");
        row("none", "text", R"({"c":"x"})", "-");
        row("no object", "text", R"(["a"])", "-");
        // The 5 under "a" settles the choice, so the text under "b" is not tried. Falling through
        // to "b" would hide a first member of the wrong kind.
        row("first of another kind", "text", R"({"a":5,"b":"دوم"})", "-");
        row("text form of first", "textForm", R"({"a":5,"b":"دوم"})", "5");
        row("text form null first", "textForm", R"({"a":null,"b":{"x":1}})", R"({"x":1})");
        row("number", "number", R"({"a":null,"b":2.5})", "2.5");
        row("number text refused", "number", R"({"a":"12","b":3})", "-");
        row("number text accepted", "number+text", R"({"a":"12","b":3})", "12");
        row("refused first", "refusing text", R"({"a":5,"b":"دوم"})", "refused a: is not text");
        // The message names the key that was read, here "b", since the null under "a" was passed
        // over.
        row("refused second", "refusing number", R"({"a":null,"b":"x"})", "refused b: is not a number");
        row("refusing none", "refusing number", R"({})", "-");
        row("flag after null", "refusing flag", R"({"a":null,"b":false})", "false");
        row("flag first refused", "refusing flag", R"({"a":1,"b":true})", "refused a: is not a flag");
        row("bounded second", "refusing bounded", R"({"a":null,"b":5})", "5");
        row("bounded first out", "refusing bounded", R"({"a":6,"b":1})", "refused a: is out of range");
        row("bounded second out", "refusing bounded", R"({"b":-0.5})", "refused b: is out of range");
        row("key", "key", R"({"a":null,"b":false})", "b");
        row("key none", "key", R"({"a":null})", "-");
        row("at", "at", R"({"b":[1]})", "[1]");
        row("at none", "at", R"({"":7,"a":null})", "null");
    }
    void severalKeys() {
        QFETCH(QString, reader);
        QFETCH(QByteArray, document);
        QFETCH(QString, expected);
        QCOMPARE(readKeys(reader, parseStrict(document)), expected);
    }

    // Text, an integer's digits, or a real in the form asked for.
    void textOrNumber_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("twoPlaces");
        // Text comes back untouched: the blanks and the Persian digits stay, and the format asked
        // for does not apply.
        QTest::newRow("text") << QByteArray(R"({"v":" ۱۲ "})") << " ۱۲ "
                              << " ۱۲ ";
        QTest::newRow("integer") << QByteArray(R"({"v":42})") << "42"
                                 << "42";
        QTest::newRow("u64") << QByteArray(R"({"v":18446744073709551615})") << "18446744073709551615"
                             << "18446744073709551615";
        QTest::newRow("whole float") << QByteArray(R"({"v":2.0})") << "2"
                                     << "2.00";
        QTest::newRow("fraction") << QByteArray(R"({"v":0.1234567})") << "0.1234567"
                                  << "0.12";
        QTest::newRow("large") << QByteArray(R"({"v":1e20})") << "100000000000000000000"
                               << "100000000000000000000.00";
        // Flags and objects give nothing here, unlike in textForm, which writes them out as
        // "false" or {"a":1}.
        QTest::newRow("flag") << QByteArray(R"({"v":true})") << "-"
                              << "-";
        QTest::newRow("object") << QByteArray(R"({"v":{"a":1}})") << "-"
                                << "-";
        QTest::newRow("null") << QByteArray(R"({"v":null})") << "-"
                              << "-";
    }
    void textOrNumber() {
        QFETCH(QByteArray, document);
        QFETCH(QString, plain);
        QFETCH(QString, twoPlaces);
        const Json doc = parseStrict(document);
        QCOMPARE(shown(lenient::textOrNumber(doc, "v")), plain);
        // The leading :: is needed because QFETCH has declared a local QString named twoPlaces,
        // which hides the function.
        QCOMPARE(shown(lenient::textOrNumber(doc, "v", ::twoPlaces)), twoPlaces);
    }

    // at hands back something another reader can take, so nested reads chain without checks
    // between them: a text or a missing member in the middle makes the inner reading absent.
    void nestedAndListed() {
        const Json row = parseStrict(R"({"branch":{"name":"مرکزی"},"table":"t-1","note":null})");
        QCOMPARE(lenient::textOr(lenient::at(row, "branch"), "name"), QStringLiteral("مرکزی"));
        QVERIFY(!lenient::text(lenient::at(row, "table"), "name"));
        QVERIFY(!lenient::text(lenient::at(row, "missing"), "name"));
        // The two questions differ on null: "note" is listed because its key is there, but not
        // present because it holds null.
        QVERIFY(lenient::listed(row, "note"));
        QVERIFY(!lenient::present(row, "note"));
        QVERIFY(!lenient::listed(row, "missing"));
        QVERIFY(!lenient::listed(parseStrict("[1]"), "note"));
    }

    // The caller supplies the reading of text. A JSON number such as 3 still reads as it is, a
    // nullopt from persianDigits counts as absent, and a flag or a missing member gives nothing.
    void numberWithOwnTextReading() {
        const Json doc = parseStrict(R"({"a":"۲.۵","b":3,"c":"x","d":true})");
        QCOMPARE(shown(lenient::number(doc, "a", persianDigits)), QStringLiteral("2.5"));
        QCOMPARE(shown(lenient::number(doc, "b", persianDigits)), QStringLiteral("3"));
        QCOMPARE(shown(lenient::number(doc, "c", persianDigits)), QStringLiteral("-"));
        QCOMPARE(shown(lenient::number(doc, "d", persianDigits)), QStringLiteral("-"));
        QCOMPARE(shown(lenient::number(doc, "e", persianDigits)), QStringLiteral("-"));
    }

    void fallbacks() {
        const Json doc = parseStrict(R"({"name":5,"on":"yes","n":2.9,"price":"1500"})");
        QCOMPARE(lenient::textOr(doc, "name", QStringLiteral("بی‌نام")), QStringLiteral("بی‌نام"));
        QCOMPARE(lenient::flagOr(doc, "on", true), true);
        QCOMPARE(lenient::integerOr<int>(doc, "n", -1), -1);
        // Text counts as a number when NumericText::accepted is passed, so the same "1500" gives
        // the fallback 0 here and 1500 on the next line.
        QCOMPARE(lenient::numberOr(doc, "price", 0), 0.0);
        QCOMPARE(lenient::numberOr(doc, "price", 0, NumericText::accepted), 1500.0);
        QVERIFY(lenient::present(doc, "n"));
        QVERIFY(!lenient::present(parseStrict(R"({"n":null})"), "n"));
    }
};

// No application object is created, so code tested here must not need one. The .moc file has to be
// included below because the Q_OBJECT class is defined in this .cpp file.
QTEST_APPLESS_MAIN(LenientJsonTest)
#include "lenient_test.moc"
