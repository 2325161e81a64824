#include "common/json/json.h"

#include <QtTest>

#include <functional>

using namespace qiro::common::json;

namespace {

QString errorOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const JsonError &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no error>");
}

// depth levels of arrays "[[...]]" or objects {"a":{"a":...1}}
std::string nested(int depth, char open, char close) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open == '{' ? std::string("{\"a\":") : std::string(1, open);
    if (open == '{') text += "1";
    text += std::string(static_cast<std::size_t>(depth), close);
    return text;
}

} // namespace

class JsonTest : public QObject {
    Q_OBJECT

private slots:
    void strictReaderErrors_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("duplicate key") << QByteArray(R"({"a":1,"b":2,"a":3})") << R"(duplicate key "a" at $)";
        QTest::newRow("nested duplicate key")
            << QByteArray(R"({"x":[1,{"b":1,"b":2}]})") << R"(duplicate key "b" at $.x[1])";
        QTest::newRow("trailing text") << QByteArray(R"({"a":1} x)") << "trailing text after the value";
        QTest::newRow("second value") << QByteArray("1 2") << "trailing text after the value";
        QTest::newRow("syntax") << QByteArray(R"({"a":})") << "invalid JSON: parse error at line 1, column 6";
        QTest::newRow("empty") << QByteArray("") << "invalid JSON: parse error";
        QTest::newRow("comment") << QByteArray(R"({"a":1 /* c */})") << "invalid JSON: parse error";
        QTest::newRow("invalid utf-8") << QByteArray("\"\xff\"") << "invalid JSON: parse error";
        QTest::newRow("depth 129 arrays")
            << QByteArray::fromStdString(nested(129, '[', ']')) << "nesting deeper than 128 levels at $[0]";
        QTest::newRow("depth 129 objects")
            << QByteArray::fromStdString(nested(129, '{', '}')) << "nesting deeper than 128 levels at $.a.a";
        QTest::newRow("number overflow") << QByteArray(R"({"n":1e400})")
                                         << "invalid JSON: number overflow parsing '1e400'";
    }
    void strictReaderErrors() {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        const QString error = errorOf([&] { parseStrict(text); });
        QVERIFY2(error.contains(expected), qPrintable(error));
    }

    void depthLimitAccepted() {
        QCOMPARE(parseStrict(nested(128, '[', ']')).dump().size(), std::size_t(256));
        const Json deep = parseStrict(nested(128, '{', '}'));
        QVERIFY(deep.is_object());
    }

    void numberForms_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("dumped");
        QTest::addColumn<bool>("isFloat");
        QTest::newRow("3") << QByteArray("3") << QByteArray("3") << false;
        QTest::newRow("3.0") << QByteArray("3.0") << QByteArray("3.0") << true;
        QTest::newRow("-3.0") << QByteArray("-3.0") << QByteArray("-3.0") << true;
        QTest::newRow("0.1") << QByteArray("0.1") << QByteArray("0.1") << true;
        QTest::newRow("u64 max") << QByteArray("18446744073709551615") << QByteArray("18446744073709551615") << false;
        QTest::newRow("i64 min") << QByteArray("-9223372036854775808") << QByteArray("-9223372036854775808") << false;
        QTest::newRow("in array") << QByteArray("[1,1.0,2.50]") << QByteArray("[1,1.0,2.5]") << false;
    }
    void numberForms() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, dumped);
        QFETCH(bool, isFloat);
        const Json value = parseStrict(text);
        QCOMPARE(QByteArray::fromStdString(dumpOrdered(value)), dumped);
        QCOMPARE(QByteArray::fromStdString(dumpSorted(value)), dumped);
        QCOMPARE(value.is_number_float(), isFloat);
    }

    void builtNumbersKeepTheirForm() {
        const Json value = {{"i", 3}, {"f", 3.0}, {"u", std::uint64_t(18446744073709551615ull)}};
        QCOMPARE(dumpOrdered(value), std::string(R"({"i":3,"f":3.0,"u":18446744073709551615})"));
        QCOMPARE(as<std::uint64_t>(parseStrict(dumpOrdered(value))["u"], "u"), 18446744073709551615ull);
    }

    void writers() {
        const Json value = parseStrict(R"({"b":1,"a":{"d":[{"z":1,"y":2}],"c":"کافه"},"é":0,"B":0,"Z":0})");
        QCOMPARE(dumpOrdered(value), std::string(R"({"b":1,"a":{"d":[{"z":1,"y":2}],"c":"کافه"},"é":0,"B":0,"Z":0})"));
        // Byte order: upper case before lower case before non-ASCII.
        QCOMPARE(dumpSorted(value), std::string(R"({"B":0,"Z":0,"a":{"c":"کافه","d":[{"y":2,"z":1}]},"b":1,"é":0})"));
        // Sorting makes a copy; the value keeps its order.
        QCOMPARE(value.begin().key(), std::string("b"));
    }

    void typedAccess_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("string for int") << QByteArray(R"({"count":"3"})") << "int"
                                        << R"(key "count": expected integer, got string)";
        QTest::newRow("float for int") << QByteArray(R"({"count":3.0})") << "int"
                                       << R"(key "count": expected integer, got float 3.0)";
        QTest::newRow("missing") << QByteArray(R"({"other":1})") << "int"
                                 << R"(missing key "count")";
        QTest::newRow("not an object") << QByteArray("[1]") << "int"
                                       << R"(expected an object to read key "count", got array)";
        QTest::newRow("u8 range") << QByteArray(R"({"count":300})") << "u8"
                                  << R"(key "count": value 300 is out of range)";
        QTest::newRow("negative unsigned") << QByteArray(R"({"count":-1})") << "u64"
                                           << R"(key "count": value -1 is out of range)";
        QTest::newRow("int for bool") << QByteArray(R"({"count":1})") << "bool"
                                      << R"(key "count": expected boolean, got integer 1)";
        QTest::newRow("number for string") << QByteArray(R"({"count":1})") << "string"
                                           << R"(key "count": expected string, got integer 1)";
        QTest::newRow("bool for double") << QByteArray(R"({"count":true})") << "double"
                                         << R"(key "count": expected number, got boolean true)";
    }
    void typedAccess() {
        QFETCH(QByteArray, text);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        const Json obj = parseStrict(text);
        const QString error = errorOf([&] {
            if (kind == "int") requireAs<int>(obj, "count");
            if (kind == "u8") requireAs<std::uint8_t>(obj, "count");
            if (kind == "u64") requireAs<std::uint64_t>(obj, "count");
            if (kind == "bool") requireAs<bool>(obj, "count");
            if (kind == "string") requireAs<QString>(obj, "count");
            if (kind == "double") requireAs<double>(obj, "count");
        });
        QCOMPARE(error, expected);
    }

    void optionalMembers() {
        const Json obj = parseStrict(R"({"n":null,"i":7,"f":2,"s":"x","bad":"7"})");
        QCOMPARE(optionalMember<int>(obj, "absent"), std::nullopt);
        QCOMPARE(optionalMember<int>(obj, "n"), std::nullopt);
        QCOMPARE(optionalMember<int>(obj, "i"), std::optional<int>(7));
        QCOMPARE(valueOr(obj, "absent", 5), 5);
        QCOMPARE(valueOr(obj, "n", 5), 5);
        QCOMPARE(valueOr(obj, "i", 5), 7);
        QCOMPARE(valueOr(obj, "f", 0.5), 2.0); // an integer is a valid number
        QCOMPARE(valueOr(obj, "s", "d"), std::string("x"));
        QCOMPARE(valueOr(obj, "absent", "d"), std::string("d"));
        QCOMPARE(valueOr<QString>(obj, "s", QString()), QStringLiteral("x"));
        QCOMPARE(errorOf([&] { valueOr(obj, "bad", 5); }),
                 QStringLiteral(R"(key "bad": expected integer, got string)"));
        QCOMPARE(&requireMember(obj, "s"), &obj["s"]);
    }
};

QTEST_GUILESS_MAIN(JsonTest)
#include "json_test.moc"
