#include "common/json/lenient.h"

#include <QtTest>

using namespace qiro::common::json;
namespace lenient = qiro::common::json::lenient;
using lenient::NumericText;

namespace {

// What one reader makes of member "v" of `doc`, as text; "-" when absent.
QString readAs(const QString &reader, const Json &doc) {
    const auto shown = [](const auto &value) -> QString {
        if (!value) return QStringLiteral("-");
        using V = std::decay_t<decltype(*value)>;
        if constexpr (std::is_same_v<V, QString>)
            return *value;
        else if constexpr (std::is_same_v<V, bool>)
            return *value ? QStringLiteral("true") : QStringLiteral("false");
        else if constexpr (std::is_integral_v<V>)
            return QString::number(*value);
        else
            return QString::number(*value, 'g', 17);
    };
    if (reader == "text") return shown(lenient::text(doc, "v"));
    if (reader == "textForm") return shown(lenient::textForm(doc, "v"));
    if (reader == "id") return shown(lenient::id(doc, "v"));
    if (reader == "flag") return shown(lenient::flag(doc, "v"));
    if (reader == "number") return shown(lenient::number(doc, "v"));
    if (reader == "number+text") return shown(lenient::number(doc, "v", NumericText::accepted));
    if (reader == "integer") return shown(lenient::integer(doc, "v"));
    if (reader == "integer+text") return shown(lenient::integer(doc, "v", NumericText::accepted));
    if (reader == "int") return shown(lenient::integer<int>(doc, "v"));
    if (reader == "truncated") return shown(lenient::truncated<int>(doc, "v", NumericText::accepted));
    if (reader == "u64") return shown(lenient::integer<quint64>(doc, "v", NumericText::accepted));
    return QStringLiteral("no reader ") + reader;
}

} // namespace

class LenientJsonTest : public QObject {
    Q_OBJECT

private slots:
    void readers_data() {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *reader, const char *doc, const QString &expected) {
            QTest::newRow(name) << QString::fromLatin1(reader) << QByteArray(doc) << expected;
        };
        // Absent, null and a document that is no object read alike for every kind.
        for (const char *reader : {"text", "textForm", "id", "flag", "number+text", "integer+text", "truncated"}) {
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
        row("id u64", "id", R"({"v":18446744073709551615})", "18446744073709551615");
        row("id float", "id", R"({"v":4.5})", "-");
        row("id flag", "id", R"({"v":true})", "-");
        row("flag true", "flag", R"({"v":true})", "true");
        row("flag false", "flag", R"({"v":false})", "false");
        row("flag from 1", "flag", R"({"v":1})", "-");
        row("flag from text", "flag", R"({"v":"true"})", "-");
        row("number", "number", R"({"v":2.5})", "2.5");
        row("number integer", "number", R"({"v":-7})", "-7");
        row("number text refused", "number", R"({"v":"12"})", "-");
        row("number text accepted", "number+text", R"({"v":" 12.5 "})", "12.5");
        row("number junk text", "number+text", R"({"v":"12 تومان"})", "-");
        row("number nan text", "number+text", R"({"v":"nan"})", "-");
        row("number inf text", "number+text", R"({"v":"inf"})", "-");
        row("number from flag", "number+text", R"({"v":true})", "-");
        row("integer", "integer", R"({"v":12})", "12");
        row("integer whole float", "integer", R"({"v":3.0})", "-");
        row("integer fraction refused", "integer", R"({"v":2.9})", "-");
        row("integer negative fraction", "integer", R"({"v":-2.9})", "-");
        row("integer text refused", "integer", R"({"v":"12"})", "-");
        row("integer text accepted", "integer+text", R"({"v":" 12 "})", "12");
        row("integer whole text", "integer+text", R"({"v":"3.0"})", "-");
        row("integer fraction text", "integer+text", R"({"v":"2.9"})", "-");
        row("integer junk text", "integer+text", R"({"v":"12a"})", "-");
        row("integer i64 min", "integer", R"({"v":-9223372036854775808})", "-9223372036854775808");
        row("integer past i64", "integer", R"({"v":9223372036854775808})", "-");
        row("integer 1e19", "integer", R"({"v":1e19})", "-");
        row("int range", "int", R"({"v":2147483647})", "2147483647");
        row("int past range", "int", R"({"v":2147483648})", "-");
        row("truncated", "truncated", R"({"v":2.9})", "2");
        row("truncated negative", "truncated", R"({"v":-2.9})", "-2");
        row("truncated text", "truncated", R"({"v":"12"})", "12");
        row("truncated fraction text", "truncated", R"({"v":"2.9"})", "-");
        row("truncated whole float", "truncated", R"({"v":3.0})", "3");
        row("truncated past range", "truncated", R"({"v":3e9})", "-");
        row("truncated from flag", "truncated", R"({"v":true})", "-");
        row("u64 text exact", "u64", R"({"v":"18446744073709551615"})", "18446744073709551615");
        row("u64 negative", "u64", R"({"v":-1})", "-");
    }
    void readers() {
        QFETCH(QString, reader);
        QFETCH(QByteArray, document);
        QFETCH(QString, expected);
        QCOMPARE(readAs(reader, parseStrict(document)), expected);
    }

    void fallbacks() {
        const Json doc = parseStrict(R"({"name":5,"on":"yes","n":2.9,"price":"1500"})");
        QCOMPARE(lenient::textOr(doc, "name", QStringLiteral("بی‌نام")), QStringLiteral("بی‌نام"));
        QCOMPARE(lenient::flagOr(doc, "on", true), true);
        QCOMPARE(lenient::integerOr<int>(doc, "n", -1), -1);
        QCOMPARE(lenient::numberOr(doc, "price", 0), 0.0);
        QCOMPARE(lenient::numberOr(doc, "price", 0, NumericText::accepted), 1500.0);
        QVERIFY(lenient::present(doc, "n"));
        QVERIFY(!lenient::present(parseStrict(R"({"n":null})"), "n"));
    }
};

QTEST_APPLESS_MAIN(LenientJsonTest)
#include "lenient_test.moc"
