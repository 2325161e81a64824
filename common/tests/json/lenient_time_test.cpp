/*
 * Checks how a member's text becomes a QDateTime under different rules for the zone kept, blanks
 * around the text and text that is no date-time. A table row names a set of rules, readAs makes
 * the matching dateTime call, and shown writes the result so that the zone is compared along with
 * the clock time. initTestCase fixes the process's local zone first, and the rows with local time
 * depend on it. The other tests compare instants, read a value without a key and check which
 * exception a refusal throws.
 */
#include "common/json/lenient_time.h"

#include <QtTest>

#include <ctime>
#include <stdexcept>

using namespace qiro::common::json;
namespace lenient = qiro::common::json::lenient;
using lenient::Blanks;
using lenient::TimeRules;
using lenient::TimeZoneKept;
using lenient::UnreadableTime;

namespace {

// A type of its own, so the catch in readAs takes what refuse throws and lets other exceptions
// fail the test.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Joins key and problem, as in "v is not text", and throws, so control does not return to the
// reader.
[[noreturn]] void refuse(std::string_view key, std::string_view problem) {
    throw Refused(std::string(key) + " " + std::string(problem));
}

// A reading as Qt writes it, which shows the zone kept: "Z" for UTC, the
// offset, or nothing for local time; "-" when absent.
QString shown(const std::optional<QDateTime> &t) { return t ? t->toString(Qt::ISODateWithMs) : QStringLiteral("-"); }

// What one set of rules makes of member "v" of `doc`; "refused: ..." when refused.
QString readAs(const QString &rules, const Json &doc) {
    const TimeRules trimmed{.blanks = Blanks::ignored};
    try {
        if (rules == "asRead") return shown(lenient::dateTime(doc, "v"));
        if (rules == "local") return shown(lenient::dateTime(doc, "v", {.zone = TimeZoneKept::local}));
        if (rules == "utc") return shown(lenient::dateTime(doc, "v", {.zone = TimeZoneKept::utc}));
        if (rules == "utcWhenZoned") return shown(lenient::dateTime(doc, "v", {.zone = TimeZoneKept::utcWhenZoned}));
        if (rules == "trimmed") return shown(lenient::dateTime(doc, "v", trimmed));
        // Refuses a member that is no text but still reads text such as "soon" as absent. The
        // strict call below adds UnreadableTime::refused, which turns that text into a refusal
        // too.
        if (rules == "refusing") return shown(lenient::dateTime(doc, "v", refuse, trimmed));
        if (rules == "strict")
            return shown(lenient::dateTime(doc, "v", refuse, {.zone = TimeZoneKept::utc}, UnreadableTime::refused));
    } catch (const Refused &e) {
        return QStringLiteral("refused: ") + QString::fromStdString(e.what());
    }
    return QStringLiteral("no rules ") + rules;
}

Json field(const Json &value) { return Json::object({{"v", value}}); }

} // namespace

class LenientTimeTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once before the other tests, so the zone is in place before a local time
    // is read. tzset must follow qputenv, since it makes the C library take up the new TZ value.
    void initTestCase() {
        // Local time is Tehran's (+03:30 all year since 2023), whatever the machine's zone.
        qputenv("TZ", "Asia/Tehran");
        ::tzset();
    }

    void readings_data() {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *rules, const char *doc, const char *expected) {
            QTest::newRow(name) << QString::fromLatin1(rules) << QString::fromUtf8(doc) << QString::fromUtf8(expected);
        };
        // The forms every reader takes, kept as the text says.
        row("utc Z", "asRead", R"({"v":"2024-05-01T10:20:30Z"})", "2024-05-01T10:20:30.000Z");
        row("offset kept", "asRead", R"({"v":"2024-05-01T10:20:30+03:30"})", "2024-05-01T10:20:30.000+03:30");
        row("no zone is local", "asRead", R"({"v":"2024-05-01T10:20:30"})", "2024-05-01T10:20:30.000");
        row("date alone is midnight", "asRead", R"({"v":"2024-05-01"})", "2024-05-01T00:00:00.000");
        row("space before the time", "asRead", R"({"v":"2024-05-01 10:20:30"})", "2024-05-01T10:20:30.000");
        row("micros cut to millis", "asRead", R"({"v":"2024-05-01T10:20:30.123456Z"})", "2024-05-01T10:20:30.123Z");
        // The zone kept.
        row("Z to local", "local", R"({"v":"2024-05-01T10:20:30Z"})", "2024-05-01T13:50:30.000");
        row("no zone stays local", "local", R"({"v":"2024-05-01T10:20:30"})", "2024-05-01T10:20:30.000");
        // Taking 3:30 from 10:20:30 gives 06:50:30. The next row ends on the same instant because
        // text without a zone is taken as local time, which has that offset here.
        row("offset to utc", "utc", R"({"v":"2024-05-01T10:20:30+03:30"})", "2024-05-01T06:50:30.000Z");
        row("local to utc", "utc", R"({"v":"2024-05-01T10:20:30"})", "2024-05-01T06:50:30.000Z");
        // An offset of -01:00 means an hour is added, giving 11:20:30. Text without a zone is left
        // in local time, which sets these rules apart from plain utc.
        row("zoned to utc", "utcWhenZoned", R"({"v":"2024-05-01T10:20:30-01:00"})", "2024-05-01T11:20:30.000Z");
        row("unzoned stays local", "utcWhenZoned", R"({"v":"2024-05-01T10:20:30"})", "2024-05-01T10:20:30.000");
        // Blanks around the text.
        row("blanks unreadable", "asRead", R"({"v":" 2024-05-01T10:20:30Z "})", "-");
        row("blanks ignored", "trimmed", R"({"v":" 2024-05-01T10:20:30Z "})", "2024-05-01T10:20:30.000Z");
        // Absent everywhere, the strictest form included.
        row("missing", "strict", R"({})", "-");
        row("null", "strict", R"({"v":null})", "-");
        row("doc no object", "strict", R"(["2024-05-01T10:20:30Z"])", "-");
        // Text that is no date-time: absent unless the caller refuses it.
        row("no date", "asRead", R"({"v":"soon"})", "-");
        row("month 13", "asRead", R"({"v":"2024-13-01T00:00:00Z"})", "-");
        row("no date refusing", "refusing", R"({"v":"soon"})", "-");
        row("no date strict", "strict", R"({"v":"soon"})", "refused: v is not a date-time");
        // Empty text is there, so it counts as unreadable and not as absent, unlike a missing or
        // null member.
        row("empty strict", "strict", R"({"v":""})", "refused: v is not a date-time");
        row("read strict", "strict", R"({"v":"2024-05-01T10:20:30+03:30"})", "2024-05-01T06:50:30.000Z");
        // Another kind: absent, or refused as no text.
        row("number", "asRead", R"({"v":20240501})", "-");
        row("flag", "trimmed", R"({"v":true})", "-");
        row("number refusing", "refusing", R"({"v":20240501})", "refused: v is not text");
        row("object strict", "strict", R"({"v":{"at":"2024-05-01"}})", "refused: v is not text");
    }
    void readings() {
        QFETCH(QString, rules);
        QFETCH(QString, doc);
        QFETCH(QString, expected);
        QCOMPARE(readAs(rules, Json::parse(doc.toStdString())), expected);
    }

    // The instant, not only its text: a zone turned is the same moment.
    void zonesKeepTheInstant() {
        const Json doc = field("2024-05-01T10:20:30.250+03:30");
        // The reading under the default rules is the yardstick. It is dereferenced unchecked, so
        // the text in doc must stay a valid date-time.
        const QDateTime asRead = *lenient::dateTime(doc, "v");
        for (const auto zone : {TimeZoneKept::local, TimeZoneKept::utc, TimeZoneKept::utcWhenZoned})
            QCOMPARE(lenient::dateTime(doc, "v", {.zone = zone})->toMSecsSinceEpoch(), asRead.toMSecsSinceEpoch());
    }

    void valueInHand() {
        // Json built from a C string is a text value, not a parsed document, so dateTimeValue gets
        // the value itself with no key to look up.
        QCOMPARE(shown(lenient::dateTimeValue(Json("2024-05-01T10:20:30Z"), {.zone = TimeZoneKept::local})),
                 QStringLiteral("2024-05-01T13:50:30.000"));
        QCOMPARE(shown(lenient::dateTimeValue(Json())), QStringLiteral("-"));
        QCOMPARE(shown(lenient::dateTimeValue(Json(12))), QStringLiteral("-"));
    }

    // The refusal the record names: refuseAsJsonError throws JsonError.
    void refusedAsJsonError() {
        QVERIFY_THROWS_EXCEPTION(JsonError, lenient::dateTime(field(5), "v", lenient::refuseAsJsonError));
        // "later" is of the right kind, so UnreadableTime::refused is needed to make it throw; the
        // empty braces keep the default rules.
        QVERIFY_THROWS_EXCEPTION(
            JsonError, lenient::dateTime(field("later"), "v", lenient::refuseAsJsonError, {}, UnreadableTime::refused));
    }
};

QTEST_GUILESS_MAIN(LenientTimeTest)
#include "lenient_time_test.moc"
