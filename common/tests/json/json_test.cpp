/*
 * Tests strict JSON parsing, ordered and sorted writing, typed member access and checked number
 * conversion with Qt Test. Where a method has a partner ending in _data, Qt Test runs that partner
 * first to build a table, then runs the method once per row, which fetches its columns by name.
 * Failures are compared as text: errorOf runs a callable and hands back the message of the
 * JsonError, so the wording, keys and paths of the messages are part of what is checked. Each test
 * parses or builds its own values, so no state passes from one test to another.
 */
#include "common/json/json.h"

#include <QtTest>

#include <functional>

using namespace qiro::common::json;

namespace {

// Only JsonError is turned into text; an exception of another type leaves this helper and fails
// the running test. When nothing is thrown the result is a marker rather than an empty string, so
// a missing error shows up clearly in the failed comparison.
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
    // Depth 2 gives [[]] for brackets and {"a":{"a":1}} for braces. The depth must not be
    // negative, because the cast below would turn it into a huge count.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open == '{' ? std::string("{\"a\":") : std::string(1, open);
    // The innermost object needs a value after its colon to be valid JSON, while the innermost
    // array may stay empty.
    if (open == '{') text += "1";
    text += std::string(static_cast<std::size_t>(depth), close);
    return text;
}

} // namespace

// Qt Test finds the private slots through the meta-object that Q_OBJECT provides. A new test
// therefore has to be a private slot, and its table method must carry the same name plus _data.
class JsonTest : public QObject {
    Q_OBJECT

private slots:
    // The expected text is only a part of the message, so rows can leave out the parser's own
    // further details. In a duplicate key message the path names the object that holds the key,
    // not the key itself: $.x[1] is the second element of member x.
    void strictReaderErrors_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("duplicate key") << QByteArray(R"({"a":1,"b":2,"a":3})") << R"(duplicate key "a" at $)";
        QTest::newRow("nested duplicate key")
            << QByteArray(R"({"x":[1,{"b":1,"b":2}]})") << R"(duplicate key "b" at $.x[1])";
        QTest::newRow("trailing text") << QByteArray(R"({"a":1} x)") << "trailing text after the value";
        QTest::newRow("second value") << QByteArray("1 2") << "trailing text after the value";
        // Columns count from 1, so column 6 is the closing brace that stands where a value should
        // be.
        QTest::newRow("syntax") << QByteArray(R"({"a":})") << "invalid JSON: parse error at line 1, column 6";
        QTest::newRow("empty") << QByteArray("") << "invalid JSON: parse error";
        QTest::newRow("comment") << QByteArray(R"({"a":1 /* c */})") << "invalid JSON: parse error";
        // The byte 0xff cannot occur in UTF-8, so this string is refused even though its quotes
        // are balanced.
        QTest::newRow("invalid utf-8") << QByteArray("\"\xff\"") << "invalid JSON: parse error";
        // One level past the limit; depthLimitAccepted covers 128. The real path may run through
        // many levels, but the substring test needs only its start to match.
        QTest::newRow("depth 129 arrays")
            << QByteArray::fromStdString(nested(129, '[', ']')) << "nesting deeper than 128 levels at $[0]";
        QTest::newRow("depth 129 objects")
            << QByteArray::fromStdString(nested(129, '{', '}')) << "nesting deeper than 128 levels at $.a.a";
        // 1e400 lies beyond the largest double, about 1.8e308. The reader must report this instead
        // of storing infinity.
        QTest::newRow("number overflow") << QByteArray(R"({"n":1e400})")
                                         << "invalid JSON: number overflow parsing '1e400'";
    }
    void strictReaderErrors() {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        // The parsed value is dropped because only the error matters. If parsing succeeds, the
        // marker from errorOf contains none of the expected texts and the row fails.
        const QString error = errorOf([&] { parseStrict(text); });
        QVERIFY2(error.contains(expected), qPrintable(error));
    }

    void depthLimitAccepted() {
        // 128 opening and 128 closing brackets make 256 characters, so the size shows that no
        // level was lost on the way through parsing and writing.
        QCOMPARE(parseStrict(nested(128, '[', ']')).dump().size(), std::size_t(256));
        const Json deep = parseStrict(nested(128, '{', '}'));
        QVERIFY(deep.is_object());
    }

    // The isFloat column describes the top-level value alone, which is why the array row says
    // false although it holds floats. That row also shows what is kept: 1 and 1.0 stay different,
    // but 2.50 comes back as 2.5, since the number is stored and not its spelling.
    void numberForms_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("dumped");
        QTest::addColumn<bool>("isFloat");
        QTest::newRow("3") << QByteArray("3") << QByteArray("3") << false;
        QTest::newRow("3.0") << QByteArray("3.0") << QByteArray("3.0") << true;
        QTest::newRow("-3.0") << QByteArray("-3.0") << QByteArray("-3.0") << true;
        QTest::newRow("0.1") << QByteArray("0.1") << QByteArray("0.1") << true;
        // This value and the next sit at the ends of the 64-bit integer ranges. Passing through a
        // double would round the first to 18446744073709551616, so an exact match shows that it
        // stayed an integer.
        QTest::newRow("u64 max") << QByteArray("18446744073709551615") << QByteArray("18446744073709551615") << false;
        QTest::newRow("i64 min") << QByteArray("-9223372036854775808") << QByteArray("-9223372036854775808") << false;
        QTest::newRow("in array") << QByteArray("[1,1.0,2.50]") << QByteArray("[1,1.0,2.5]") << false;
    }
    void numberForms() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, dumped);
        QFETCH(bool, isFloat);
        const Json value = parseStrict(text);
        // Both writers must give the same text here, because none of these values has keys to
        // sort.
        QCOMPARE(QByteArray::fromStdString(dumpOrdered(value)), dumped);
        QCOMPARE(QByteArray::fromStdString(dumpSorted(value)), dumped);
        QCOMPARE(value.is_number_float(), isFloat);
    }

    // Here the numbers come from C++ types instead of text: 3 must be written as an integer and
    // 3.0 with its fraction. The second check sends the largest unsigned value through text and
    // back, which fails if it is read as signed or as a double.
    void builtNumbersKeepTheirForm() {
        const Json value = {{"i", 3}, {"f", 3.0}, {"u", std::uint64_t(18446744073709551615ull)}};
        QCOMPARE(dumpOrdered(value), std::string(R"({"i":3,"f":3.0,"u":18446744073709551615})"));
        QCOMPARE(as<std::uint64_t>(parseStrict(dumpOrdered(value))["u"], "u"), 18446744073709551615ull);
    }

    void writers() {
        // The keys are out of order at several levels, including an object inside an array, so
        // sorting has to go all the way down. By first byte the top-level order is B (0x42), Z
        // (0x5A), a (0x61), b (0x62), then é, which a locale-aware sort would place elsewhere.
        const Json value = parseStrict(R"({"b":1,"a":{"d":[{"z":1,"y":2}],"c":"کافه"},"é":0,"B":0,"Z":0})");
        QCOMPARE(dumpOrdered(value), std::string(R"({"b":1,"a":{"d":[{"z":1,"y":2}],"c":"کافه"},"é":0,"B":0,"Z":0})"));
        // Byte order: upper case before lower case before non-ASCII.
        QCOMPARE(dumpSorted(value), std::string(R"({"B":0,"Z":0,"a":{"c":"کافه","d":[{"y":2,"z":1}]},"b":1,"é":0})"));
        // Sorting makes a copy; the value keeps its order.
        QCOMPARE(value.begin().key(), std::string("b"));
        // A value given away is sorted in place into the same text.
        Json taken = value;
        // Only the copy is moved from, so value is still whole for the second call whichever
        // argument is evaluated first. Nothing may rely on the content of taken after this line.
        QCOMPARE(dumpSorted(std::move(taken)), dumpSorted(value));
        // A temporary is handed over here, with an array at the top. Object keys are sorted, but
        // array elements must keep their places because their order carries meaning.
        QCOMPARE(dumpSorted(parseStrict(R"([{"b":[{"d":1,"c":2}],"a":null},"x",3.0])")),
                 std::string(R"([{"a":null,"b":[{"c":2,"d":1}]},"x",3.0])"));
    }

    // The kind column selects the type to read, and the expected text is the whole message.
    // Numbers and booleans are quoted with their value, while strings and arrays are named by kind
    // only.
    void typedAccess_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("string for int") << QByteArray(R"({"count":"3"})") << "int"
                                        << R"(key "count": expected integer, got string)";
        // Typed access goes by the form of the number, so 3.0 is no integer even though it is
        // whole. checkedNumber differs: with Fraction::reject it turns 3.0 into 3.
        QTest::newRow("float for int") << QByteArray(R"({"count":3.0})") << "int"
                                       << R"(key "count": expected integer, got float 3.0)";
        QTest::newRow("missing") << QByteArray(R"({"other":1})") << "int"
                                 << R"(missing key "count")";
        QTest::newRow("not an object") << QByteArray("[1]") << "int"
                                       << R"(expected an object to read key "count", got array)";
        QTest::newRow("u8 range") << QByteArray(R"({"count":300})") << "u8"
                                  << R"(key "count": value 300 is out of range)";
        // A negative integer has the right kind for an unsigned target, so it is reported as a
        // range error and not as a type error.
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
        // A kind that matches no line below reads nothing, so the row ends with the no-error
        // marker and fails instead of passing unnoticed.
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

    // One row per source form and target; "-" is no value.
    void checkedNumbers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("fraction");
        QTest::addColumn<QString>("expected");
        // The fraction rule travels through the table as a plain int, which Qt's meta-type system
        // already knows, and checkedNumbers casts it back to Fraction.
        const int reject = int(Fraction::reject), truncate = int(Fraction::truncate), round = int(Fraction::round);
        QTest::newRow("int in range") << QByteArray("7") << "int" << reject << "7";
        QTest::newRow("int max") << QByteArray("2147483647") << "int" << reject << "2147483647";
        QTest::newRow("int min") << QByteArray("-2147483648") << "int" << reject << "-2147483648";
        QTest::newRow("int max + 1") << QByteArray("2147483648") << "int" << reject << "-";
        QTest::newRow("int min - 1") << QByteArray("-2147483649") << "int" << reject << "-";
        QTest::newRow("1e19 float to int") << QByteArray("1e19") << "int" << truncate << "-";
        QTest::newRow("-1e19 float to int") << QByteArray("-1e19") << "int" << truncate << "-";
        QTest::newRow("1e19 to i64") << QByteArray("1e19") << "i64" << truncate << "-";
        QTest::newRow("-1e19 to i64") << QByteArray("-1e19") << "i64" << truncate << "-";
        // 2^63 is one more than the largest i64. That maximum has no exact double and rounds up to
        // 2^63, so a plain "not greater than the maximum" test in doubles would let this value in.
        // The lower end, -2^63, is exact and must be accepted.
        QTest::newRow("2^63 float to i64") << QByteArray("9223372036854775808.0") << "i64" << truncate << "-";
        QTest::newRow("-2^63 float to i64")
            << QByteArray("-9223372036854775808.0") << "i64" << truncate << "-9223372036854775808";
        QTest::newRow("i64 max") << QByteArray("9223372036854775807") << "i64" << reject << "9223372036854775807";
        QTest::newRow("i64 min") << QByteArray("-9223372036854775808") << "i64" << reject << "-9223372036854775808";
        QTest::newRow("u64 above i64") << QByteArray("9223372036854775808") << "i64" << reject << "-";
        QTest::newRow("u64 max to u64") << QByteArray("18446744073709551615") << "u64" << reject
                                        << "18446744073709551615";
        // 1e19 is too large for i64 but below 2^64, about 1.84e19, so the same text fits here. The
        // next row is 2^64 itself, the first value that does not fit.
        QTest::newRow("1e19 float to u64") << QByteArray("1e19") << "u64" << truncate << "10000000000000000000";
        QTest::newRow("2^64 float to u64") << QByteArray("18446744073709551616.0") << "u64" << truncate << "-";
        QTest::newRow("negative to u16") << QByteArray("-1") << "u16" << truncate << "-";
        // The fraction is dropped before the range is judged: -0.5 becomes 0, which fits, whereas
        // -1 in the row above stays negative and is refused.
        QTest::newRow("-0.5 to u16 truncates to 0") << QByteArray("-0.5") << "u16" << truncate << "0";
        QTest::newRow("65535 to u16") << QByteArray("65535") << "u16" << reject << "65535";
        QTest::newRow("65536 to u16") << QByteArray("65536") << "u16" << reject << "-";
        QTest::newRow("fraction rejected") << QByteArray("2.5") << "int" << reject << "-";
        QTest::newRow("whole float accepted") << QByteArray("3.0") << "int" << reject << "3";
        QTest::newRow("fraction truncated") << QByteArray("2.9") << "int" << truncate << "2";
        QTest::newRow("negative fraction truncated") << QByteArray("-2.9") << "int" << truncate << "-2";
        QTest::newRow("half rounds away") << QByteArray("2.5") << "int" << round << "3";
        QTest::newRow("negative half rounds away") << QByteArray("-2.5") << "int" << round << "-3";
        // The same input gives two answers, because the range applies to the result: rounding
        // yields 2147483648, one past the maximum, while truncating yields 2147483647, which fits.
        QTest::newRow("rounding past int max") << QByteArray("2147483647.5") << "int" << round << "-";
        QTest::newRow("truncating below int max") << QByteArray("2147483647.5") << "int" << truncate << "2147483647";
        QTest::newRow("text is no number") << QByteArray(R"("7")") << "int" << truncate << "-";
        QTest::newRow("bool is no number") << QByteArray("true") << "int" << truncate << "-";
        QTest::newRow("null is no number") << QByteArray("null") << "double" << reject << "-";
        // A double cannot hold this integer exactly and takes the nearest value, 2^64. Such a loss
        // of precision is accepted even with Fraction::reject, which concerns fractions only.
        QTest::newRow("u64 max to double")
            << QByteArray("18446744073709551615") << "double" << reject << "1.8446744073709552e+19";
        QTest::newRow("1e300 to float") << QByteArray("1e300") << "float" << reject << "-";
        QTest::newRow("1.5 to float") << QByteArray("1.5") << "float" << reject << "1.5";
        // The largest float's shortest text reads back a little above it.
        QTest::newRow("largest float's text")
            << QByteArray("-3.4028235e38") << "float" << reject << "-3.4028234663852886e+38";
        // The border lies half a float step above the largest float, at about 3.40282357e38. The
        // text in the row above is below it and rounds back to the largest float; this one is past
        // it and would become infinity.
        QTest::newRow("rounds past the largest float") << QByteArray("3.4028236e38") << "float" << reject << "-";
    }
    void checkedNumbers() {
        QFETCH(QByteArray, text);
        QFETCH(QString, target);
        QFETCH(int, fraction);
        QFETCH(QString, expected);
        const Json value = parseStrict(text);
        const auto f = Fraction(fraction);
        // Seventeen significant digits are enough to tell any two doubles apart. Integers take
        // their own branch because going through a double would change values such as
        // 9223372036854775807.
        const auto shown = [](const auto &v) {
            if (!v) return QStringLiteral("-");
            if constexpr (std::is_floating_point_v<std::decay_t<decltype(*v)>>)
                return QString::number(*v, 'g', 17);
            else
                return QString::number(*v);
        };
        QString got;
        if (target == "int") got = shown(checkedNumber<int>(value, f));
        if (target == "i64") got = shown(checkedNumber<qint64>(value, f));
        if (target == "u64") got = shown(checkedNumber<quint64>(value, f));
        if (target == "u16") got = shown(checkedNumber<quint16>(value, f));
        if (target == "double") got = shown(checkedNumber<double>(value, f));
        if (target == "float") got = shown(checkedNumber<float>(value, f));
        QCOMPARE(got, expected);
    }

    // Values that JSON text cannot carry but text parsing and arithmetic can.
    void checkedNumbersFromDoubles_data() {
        QTest::addColumn<double>("value");
        // One flag serves both the int and the qint64 check, so each row must have the same answer
        // for both. A value such as 3e9 fits only the wider type and cannot be a row here.
        QTest::addColumn<bool>("fits");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << false;
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << false;
        QTest::newRow("1e19") << 1e19 << false;
        QTest::newRow("-1e19") << -1e19 << false;
        QTest::newRow("max double") << std::numeric_limits<double>::max() << false;
        QTest::newRow("in range") << 42.7 << true;
    }
    void checkedNumbersFromDoubles() {
        QFETCH(double, value);
        QFETCH(bool, fits);
        QCOMPARE(checkedNumber<int>(value, Fraction::truncate).has_value(), fits);
        QCOMPARE(checkedNumber<qint64>(value, Fraction::round).has_value(), fits);
        // For a double target only NaN and the infinities are refused, so the largest double
        // passes here although it fits neither integer type.
        QCOMPARE(checkedNumber<double>(value).has_value(), std::isfinite(value));
        // These last checks do not use the row's value. They cover integer sources: 2^40 is too
        // large for int, -1 is negative for an unsigned type, and the largest qint64 is accepted
        // from an unsigned source.
        QCOMPARE(checkedNumber<int>(qint64(1) << 40), std::nullopt);
        QCOMPARE(checkedNumber<quint8>(-1), std::nullopt);
        QCOMPARE(checkedNumber<qint64>(quint64(9223372036854775807ull)), std::optional<qint64>(9223372036854775807ll));
    }

    // The strict reader shares the check: range errors name the key.
    void strictReaderRanges() {
        // Each member is out of range for one type, and the first two are then read again with a
        // wider type. This shows that the refusal depends on the target and not on the stored
        // number.
        const Json obj = parseStrict(R"({"big":1e300,"u":18446744073709551615,"i":-1})");
        QCOMPARE(errorOf([&] { requireAs<float>(obj, "big"); }),
                 QStringLiteral(R"(key "big": value 1e+300 is out of range)"));
        QCOMPARE(requireAs<double>(obj, "big"), 1e300);
        QCOMPARE(errorOf([&] { requireAs<qint64>(obj, "u"); }),
                 QStringLiteral(R"(key "u": value 18446744073709551615 is out of range)"));
        QCOMPARE(errorOf([&] { requireAs<unsigned>(obj, "i"); }),
                 QStringLiteral(R"(key "i": value -1 is out of range)"));
        QCOMPARE(requireAs<quint64>(obj, "u"), 18446744073709551615ull);
    }

    // A missing member and a null one both count as no value and give way to the default. A member
    // of the wrong kind does not: it throws, so the default cannot hide bad data.
    void optionalMembers() {
        const Json obj = parseStrict(R"({"n":null,"i":7,"f":2,"s":"x","bad":"7"})");
        QCOMPARE(optionalMember<int>(obj, "absent"), std::nullopt);
        QCOMPARE(optionalMember<int>(obj, "n"), std::nullopt);
        QCOMPARE(optionalMember<int>(obj, "i"), std::optional<int>(7));
        QCOMPARE(valueOr(obj, "absent", 5), 5);
        QCOMPARE(valueOr(obj, "n", 5), 5);
        QCOMPARE(valueOr(obj, "i", 5), 7);
        QCOMPARE(valueOr(obj, "f", 0.5), 2.0); // an integer is a valid number
        // The default decides the type that is read, and a string literal stands for std::string.
        // Reading a QString needs the type spelled out, as below.
        QCOMPARE(valueOr(obj, "s", "d"), std::string("x"));
        QCOMPARE(valueOr(obj, "absent", "d"), std::string("d"));
        QCOMPARE(valueOr<QString>(obj, "s", QString()), QStringLiteral("x"));
        QCOMPARE(errorOf([&] { valueOr(obj, "bad", 5); }),
                 QStringLiteral(R"(key "bad": expected integer, got string)"));
        // Comparing addresses shows that requireMember returns a reference into obj and not a
        // copy, so the result must not be used after obj is gone.
        QCOMPARE(&requireMember(obj, "s"), &obj["s"]);
    }
};

// The generated main creates an application object without GUI support, so the test runs without a
// display. The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(JsonTest)
#include "json_test.moc"
