// The cloud's pairing and token answers, expiry times, endpoint rules and
// the settings text form.

#include "auth/cloud_payloads.h"
#include "auth/endpoint_rules.h"
#include "auth/pairing_credentials.h"
#include "auth/rfc3339_fault.h"
#include "auth/settings_text.h"
#include "common/json/json.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qiro::agent;

// Checks, without any network, how cloud replies are parsed, how expiry times and endpoint URLs
// are judged, and how settings survive being stored as text. Qt Test runs a slot ending in _data
// first and then calls the slot of the same name once per row, where QFETCH picks the columns up
// by name and type. The slots share no members, so each builds its own input and they can run
// alone or in any order. For the JSON cases the contract is an exception: bad input must throw
// JsonError, and good input must return a filled struct. The last slots follow a value through
// protection and text encoding and back again.
class AuthRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void pairingSessionEnvelope_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        // An unclosed fragment: the data object stays open so that a row can append members to it,
        // and the row's own closing braces end first data and then the envelope. Changing the
        // identifier here also means changing the value compared in pairingSessionEnvelope().
        const QByteArray data =
            R"("data":{"pairing_identifier":"p-1","expires_at":"2024-01-01T00:10:00Z","status":"pending")";
        QTest::newRow("without message") << QByteArray(R"({"success":true,)" + data + "}}") << true;
        // Members the structs do not know are skipped, whatever their type, so the cloud can add
        // fields without breaking installed agents.
        QTest::newRow("unknown members at both levels")
            << QByteArray(R"({"success":true,"extra":[1],)" + data + R"(,"more":{"x":1}}})") << true;
        QTest::newRow("expires_in null") << QByteArray(R"({"success":true,)" + data + R"(,"expires_in":null}})")
                                         << true;
        // The accepted range is that of an unsigned 32-bit integer: 4294967295 is 2^32 - 1 and
        // passes, while 4294967296 in a later row is one too many and must be refused, not wrapped
        // to 0.
        QTest::newRow("expires_in max") << QByteArray(R"({"success":true,)" + data + R"(,"expires_in":4294967295}})")
                                        << true;
        QTest::newRow("expires_in negative")
            << QByteArray(R"({"success":true,)" + data + R"(,"expires_in":-1}})") << false;
        QTest::newRow("expires_in fraction")
            << QByteArray(R"({"success":true,)" + data + R"(,"expires_in":1.5}})") << false;
        QTest::newRow("expires_in too big")
            << QByteArray(R"({"success":true,)" + data + R"(,"expires_in":4294967296}})") << false;
        QTest::newRow("data null") << QByteArray(R"({"success":true,"data":null})") << false;
        QTest::newRow("data missing") << QByteArray(R"({"success":true})") << false;
        // Both copies hold the same value and the rest is valid, so the repetition alone causes
        // the refusal.
        QTest::newRow("repeated key") << QByteArray(R"({"success":true,"success":true,)" + data + "}}") << false;
        QTest::newRow("trailing text") << QByteArray(R"({"success":true,)" + data + "}} x") << false;
        // This tail is an ordinary literal, not a raw one, so the parser sees a real carriage
        // return, line feed and tab. Whitespace after the document is allowed; the x in the row
        // before is not.
        QTest::newRow("trailing whitespace") << QByteArray(R"({"success":true,)" + data + "}} \r\n\t") << true;
    }
    void pairingSessionEnvelope() {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        try {
            const auto envelope = PairingSessionApiEnvelope::fromJsonBytes(body);
            // Reached only when parsing did not throw, so a row that should be refused fails here.
            // The catch block covers the opposite case and prints the parser's words.
            QVERIFY(ok);
            QCOMPARE(envelope.data.pairing_identifier, QStringLiteral("p-1"));
            QVERIFY(!envelope.message);
        } catch (const qiro::common::json::JsonError &e) {
            QVERIFY2(!ok, e.what());
        }
    }

    // Two separate questions per row: whether the reply can be read at all (ok), and whether it
    // finishes the pairing (completes). A reply that says "not yet" is valid and must not surface
    // as a parse error.
    void consumeTokenEnvelope_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("completes");
        // Unlike the pairing session envelope, this one accepts a missing or null data member.
        QTest::newRow("data missing") << QByteArray(R"({"success":true})") << true << false;
        QTest::newRow("data null") << QByteArray(R"({"success":false,"message":"wait","data":null})") << true << false;
        QTest::newRow("only paired false")
            << QByteArray(R"({"success":true,"data":{"paired":false}})") << true << false;
        QTest::newRow("paired as text")
            << QByteArray(R"({"success":true,"data":{"paired":"true","access_token":"a","refresh_token":"r"}})")
            << false << false;
        // Once data is present, paired is mandatory; the tokens may be absent, as the row with
        // only paired false shows.
        QTest::newRow("paired missing") << QByteArray(
                                               R"({"success":true,"data":{"access_token":"a","refresh_token":"r"}})")
                                        << false << false;
        QTest::newRow("token as number") << QByteArray(R"({"success":true,"data":{"paired":true,"access_token":5}})")
                                         << false << false;
        // Readable but not complete: paired being true is not enough while the refresh token is
        // missing.
        QTest::newRow("paired without refresh token")
            << QByteArray(R"({"success":true,"data":{"paired":true,"access_token":"a"}})") << true << false;
        QTest::newRow("complete")
            << QByteArray(
                   R"({"success":true,"data":{"paired":true,"access_token":"a","refresh_token":"r","device_id":"d","x":{}}})")
            << true << true;
    }
    void consumeTokenEnvelope() {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(bool, completes);
        try {
            const auto envelope = ConsumeTokenApiEnvelope::fromJsonBytes(body);
            QVERIFY(ok);
            QCOMPARE(PairingCredentials::completesPairing(envelope), completes);
            if (completes) {
                // The dereference relies on completesPairing() having returned true, which it does
                // not do for replies without data.
                const auto credentials = PairingCredentials::fromConsumeTokenData(*envelope.data);
                QCOMPARE(credentials.device_id, QStringLiteral("d"));
                QCOMPARE(credentials.location_id, QString()); // missing: empty, refused by the commit
                QVERIFY(!credentials.vendor_id);
            }
        } catch (const qiro::common::json::JsonError &e) {
            QVERIFY2(!ok, e.what());
        }
    }

    // The envelopes' words for a "data" member that is no object.
    void envelopeDataOfAnotherKind_data() {
        QTest::addColumn<bool>("pairingSession");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // The whole message is compared, including the backquotes and the struct name, so
        // rewording the parser's errors breaks these rows.
        QTest::newRow("session data as list")
            << true << QByteArray(R"({"success":true,"data":[]})")
            << "field `data`: invalid type: array, expected struct PairingSessionApiData";
        QTest::newRow("token data as text")
            << false << QByteArray(R"({"success":true,"data":"x"})")
            << "field `data`: invalid type: string, expected struct ConsumeTokenApiData";
    }
    void envelopeDataOfAnotherKind() {
        QFETCH(bool, pairingSession);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        // Stays empty if nothing is thrown, and then the comparison at the end fails because no
        // row expects an empty error.
        QString got;
        try {
            if (pairingSession)
                PairingSessionApiEnvelope::fromJsonBytes(body);
            else
                ConsumeTokenApiEnvelope::fromJsonBytes(body);
        } catch (const qiro::common::json::JsonError &e) {
            got = QString::fromUtf8(e.what());
        }
        QCOMPARE(got, error);
    }

    void refreshResponse() {
        // Spaces around the token are kept, and "x" passes as the expiry: this step requires only
        // that it is text and leaves judging the time to parseExpiry().
        const auto minimal =
            RefreshTokenResponse::fromJsonBytes(R"({"access_token":"  a  ","access_token_expires_at":"x"})");
        QCOMPARE(minimal.access_token, QStringLiteral("  a  "));
        QVERIFY(!minimal.refresh_token && !minimal.ws_url && !minimal.reverb_app_key);
        QVERIFY_THROWS_EXCEPTION(qiro::common::json::JsonError,
                                 RefreshTokenResponse::fromJsonBytes(R"({"access_token":"a"})"));
        QVERIFY_THROWS_EXCEPTION(
            qiro::common::json::JsonError,
            RefreshTokenResponse::fromJsonBytes(R"({"access_token":1,"access_token_expires_at":"x"})"));
    }

    void expiryFaults_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fault"); // empty: valid
        QTest::newRow("Z") << "2024-05-01T10:20:30Z"
                           << "";
        QTest::newRow("space and offset") << "2024-05-01 10:20:30.5+03:30"
                                          << "";
        QTest::newRow("lower t and z") << "2024-05-01t10:20:30z"
                                       << "";
        // Text that stops early is told apart from text with a wrong character: here the input
        // ends where the separator and time should follow.
        QTest::newRow("date only") << "2024-05-01"
                                   << "premature end of input";
        QTest::newRow("no zone") << "2024-05-01T10:20:30"
                                 << "premature end of input";
        QTest::newRow("trailing") << "2024-05-01T10:20:30Zabc"
                                  << "trailing input";
        QTest::newRow("month 13") << "2024-13-01T10:20:30Z"
                                  << "input is out of range";
        // The day is checked against its month and year: 2024 is a leap year, so February ends on
        // the 29th and the 30th is out of range.
        QTest::newRow("30 February") << "2024-02-30T10:20:30Z"
                                     << "input is out of range";
        QTest::newRow("hour 24") << "2024-05-01T24:00:00Z"
                                 << "input is out of range";
        QTest::newRow("letter") << "2024-0x-01T10:20:30Z"
                                << "input contains invalid characters";
        QTest::newRow("bad separator") << "2024-05-01X10:20:30Z"
                                       << "input contains invalid characters";
        QTest::newRow("empty") << ""
                               << "premature end of input";
    }
    void expiryFaults() {
        QFETCH(QString, text);
        QFETCH(QString, fault);
        QCOMPARE(rfc3339Fault(text).value_or(QString()), fault);
        // Both functions must agree: a time is returned exactly when no fault is reported.
        const ExpiryParse parsed = parseExpiry(text);
        QCOMPARE(parsed.utc.has_value(), fault.isEmpty());
    }

    void expiryIsUtc() {
        // The offset is subtracted: 10:20:30 at +02:00 is 08:20:30 UTC.
        QCOMPARE(*parseExpiry(u"2024-05-01 10:20:30+02:00").utc,
                 QDateTime(QDate(2024, 5, 1), QTime(8, 20, 30), Qt::UTC));
    }

    void developmentUrls_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("development");
        QTest::newRow("localhost with port") << "http://localhost:8000" << true;
        // Case is ignored here, whereas correctLoopbackWsUrl() leaves a URL in capitals alone.
        QTest::newRow("capitals") << "HTTPS://LOCALHOST/api" << true;
        QTest::newRow("loopback ws") << "ws://127.0.0.1:8080" << true;
        QTest::newRow("any address") << "wss://0.0.0.0" << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:80" << true;
        QTest::newRow("prefix only") << "http://localhostname.example" << true;
        QTest::newRow("production") << "https://api.example.com" << false;
        // The scheme counts as well as the host: localhost under ftp is not a development URL.
        QTest::newRow("other scheme") << "ftp://localhost" << false;
    }
    void developmentUrls() {
        QFETCH(QString, url);
        QFETCH(bool, development);
        QCOMPARE(isDevelopmentUrl(url), development);
    }

    void loopbackWsCorrection_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("loopback 8080") << "ws://127.0.0.1:8080"
                                       << "ws://localhost:8081";
        QTest::newRow("localhost 8000") << "ws://localhost:8000"
                                        << "ws://localhost:8081";
        QTest::newRow("8081 unchanged") << "ws://localhost:8081"
                                        << "ws://localhost:8081";
        QTest::newRow("secure scheme unchanged") << "wss://localhost:8000"
                                                 << "wss://localhost:8000";
        QTest::newRow("path after port unchanged") << "ws://localhost:8080/app"
                                                   << "ws://localhost:8080/app";
        QTest::newRow("capitals unchanged") << "WS://LOCALHOST:8080"
                                            << "WS://LOCALHOST:8080";
    }
    void loopbackWsCorrection() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(correctLoopbackWsUrl(url), expected);
    }

    void settingsText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "abc";
        QTest::newRow("quote and backslash") << "a\"b\\c";
        // Quotes belonging to the value must survive: encoding escapes them and adds its own pair,
        // and decoding may remove only that added pair.
        QTest::newRow("quotes around") << "\"x\"";
        QTest::newRow("unicode and control") << QStringLiteral("چاپگر\n\t");
        QTest::newRow("empty") << "";
    }
    void settingsText() {
        QFETCH(QString, text);
        const QString stored = encodeTextSetting(text);
        QVERIFY(qiro::common::json::parseStrict(stored.toUtf8()).is_string()); // valid JSON
        QCOMPARE(decodeTextSetting(stored), text);
    }

    void settingsTextReadsOlderForm() {
        // Written between quotes without escaping by older agents.
        QCOMPARE(decodeTextSetting(QStringLiteral("\"a\"b\"")), QStringLiteral("a\"b"));
        // This form is not valid JSON, and here both pairs of quotes go, while the lone quote
        // inside a"b above is kept.
        QCOMPARE(decodeTextSetting(QStringLiteral("\"\"id\"\"")), QStringLiteral("id"));
        // Valid JSON but not a string, so the text is returned unchanged.
        QCOMPARE(decodeTextSetting(QStringLiteral("42")), QStringLiteral("42"));
    }

    void protectedSetting() {
        QTemporaryDir dir;
        SodiumDataProtection protection(dir.filePath(QStringLiteral("key")));
        const QString stored = encodeProtectedSetting(protection, QStringLiteral("token-1"));
        QVERIFY(!stored.contains(QStringLiteral("token-1")));
        // Reading undoes the layers in reverse order: the text encoding comes off first, then the
        // protection.
        const auto opened = unprotectSetting(protection, decodeTextSetting(stored));
        QCOMPARE(opened.value, std::optional<QString>(QStringLiteral("token-1")));
        // A plain value from before protection is used as it is.
        QCOMPARE(unprotectSetting(protection, QStringLiteral("plain-token")).value,
                 std::optional<QString>(QStringLiteral("plain-token")));
        // Another user's key cannot open it.
        SodiumDataProtection other(dir.filePath(QStringLiteral("other-key")));
        other.protect("x");
        // The text layer needs no key, so decoding still works and the failure appears in
        // unprotectSetting(). It must be reported as unreadable with no value, not handed back as
        // if it were an old plain setting.
        const auto foreign = unprotectSetting(other, decodeTextSetting(stored));
        QVERIFY(foreign.unreadable);
        QVERIFY(!foreign.value);
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because a class with Q_OBJECT is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(AuthRecordsTest)
#include "test_auth_records.moc"
