// Retry schedule, duplicate suppression keys and cooldown, and the PDF
// download with its destination checks, digest and size cap.

#include "../printers/printer_test_support.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/http/http_server.h"
#include "db/agent_error.h"
#include "jobs/job_deduplicator.h"
#include "jobs/job_error_code.h"
#include "jobs/pdf_downloader.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace qiro::agent;
using qiro::common::waitFor;
using qiro::common::json::Json;

using testing::errorOf;

// Exercises the rules that decide whether and when a print job runs, and where its PDF may come
// from. Qt Test runs each private slot on its own, and a slot named X_data fills the table from
// which the slot X fetches one row per run, so the two names must change together. The retry and
// key tests work on plain values, the cooldown test moves a fake clock by hand, and the download
// tests use temporary folders and a local HTTP server. Many checks compare whole error texts, so a
// reworded message breaks them even when the behaviour stays the same.
class TestJobRules : public QObject {
    Q_OBJECT
private slots:
    // Base delays in milliseconds per attempt number. Attempts 0 and 1 share the 5 s base, and
    // from attempt 6 the base is held at 300000, which the row for attempt 100 confirms far past
    // the end of the schedule.
    void retryDelays_data() {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("base");
        QTest::newRow("0") << 0 << 5000;
        QTest::newRow("1") << 1 << 5000;
        QTest::newRow("2") << 2 << 15000;
        QTest::newRow("4") << 4 << 60000;
        QTest::newRow("5") << 5 << 120000;
        QTest::newRow("6") << 6 << 300000;
        QTest::newRow("100") << 100 << 300000;
    }
    // The delay is the base plus a random 0 to 999 ms, so each row draws 200 times to make a value
    // outside the band likely to show. For attempt 2 the accepted range is 15000 to 15999.
    void retryDelays() {
        QFETCH(int, attempt);
        QFETCH(int, base);
        for (int i = 0; i < 200; ++i) {
            const auto d = retry_delay(attempt).count();
            QVERIFY(d >= base && d <= base + 999);
        }
    }
    // Counts how often each of the 1000 possible jitter values turns up. Subtracting the 5000 ms
    // base of attempt 0 turns a delay into an index, 5003 into slot 3 for example, which relies on
    // the range checked in retryDelays.
    void jitterIsUniform() {
        std::vector<int> counts(1000, 0);
        const int draws = 200000;
        for (int i = 0; i < draws; ++i)
            ++counts[retry_delay(0).count() - 5000];
        // 200000 draws over 1000 slots give about 200 per slot with a standard deviation near 14.
        // The limits lie some seven deviations or more away, so chance alone hardly ever fails
        // this, while a slot that is never drawn or drawn twice as often does.
        for (int c : counts)
            QVERIFY2(c > 100 && c < 320, QByteArray::number(c).constData()); // mean 200
    }
    // Both classifiers see only the text of an error, so its prefix and status number are a
    // contract with the code that words the messages. The connection failure and status texts used
    // here have the same form as those downloadVerifyAndCache gets from the downloader.
    void retryClassification() {
        QVERIFY(isPermanentSubmitError(QStringLiteral("Configuration error: x")));
        QVERIFY(isPermanentSubmitError(QStringLiteral("Internal error: Permanent failure")));
        QVERIFY(!isPermanentSubmitError(QStringLiteral("Printer error [PRINTER_IPP_ERROR]: IPP submission failed")));
        QVERIFY(isTransientDownloadError(QStringLiteral("Internal error: Failed to connect to PDF URL: x")));
        QVERIFY(isTransientDownloadError(
            QStringLiteral("Internal error: PDF download failed with status: 505 HTTP Version Not Supported")));
        QVERIFY(!isTransientDownloadError(
            QStringLiteral("Internal error: PDF download failed with status: 503 Service Unavailable")));
    }

    // Each row pairs a payload with the readable text that is hashed into its key. The text starts
    // with the two names passed to key_material, followed by an order part and an optional stage,
    // or by the whole payload as JSON when no usable order reference is found.
    void dedupKeys_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("material");
        QTest::newRow("order and stage") << R"({"order_id": 42, "print_stage": "confirmed"})"
                                         << "receipt::default::order:42::stage:confirmed";
        // The string is trimmed before use, so the same order sent with stray spaces gives the
        // same key.
        QTest::newRow("trimmed string") << R"({"order_id": "  A-17 "})"
                                        << "receipt::default::order:A-17";
        QTest::newRow("negative") << R"({"order_id": -3})"
                                  << "receipt::default::order:-3";
        // Only whole numbers count as a numeric id. 1.5 is passed over, and order_number is used
        // instead with its own order_num: prefix, which keeps order number 8 apart from order id
        // 8.
        QTest::newRow("fraction falls through") << R"({"order_id": 1.5, "order_number": 8})"
                                                << "receipt::default::order:order_num:8";
        QTest::newRow("orderId ignored") << R"({"order_id": null, "orderId": 5, "order_number": 9})"
                                         << "receipt::default::order:order_num:9";
        // A number is accepted for order_id at the top level but not for id inside order, so the
        // key falls back to the full payload text.
        QTest::newRow("numeric nested id") << R"({"order": {"id": 77}})"
                                           << R"(receipt::default::{"order":{"id":77}})";
        QTest::newRow("order not object") << R"({"data": {"id": "x"}, "order": "s"})"
                                          << R"(receipt::default::{"data":{"id":"x"},"order":"s"})";
        // The presence of the order key is what counts, not its value: with order set to null, the
        // id inside data is still not used.
        QTest::newRow("null order decides") << R"({"order": null, "data": {"id": "x"}})"
                                            << R"(receipt::default::{"data":{"id":"x"},"order":null})";
        // Inside an order object a null id does not end the search, and the order_number beside it
        // is tried next.
        QTest::newRow("null nested id falls through") << R"({"order": {"id": null, "order_number": 4}})"
                                                      << "receipt::default::order:order_num:4";
        QTest::newRow("list payload") << R"([{"order_id": 1}])"
                                      << R"(receipt::default::[{"order_id":1}])";
        QTest::newRow("null payload") << "null"
                                      << "receipt::default::null";
        // Zero is not taken as a ticket number, so the payload itself becomes the key. Otherwise
        // every job carrying a 0 there would share one key and suppress the others.
        QTest::newRow("ticket 0") << R"({"ticket_number": 0})"
                                  << R"(receipt::default::{"ticket_number":0})";
        QTest::newRow("ticket number") << R"({"ticket_number": "12"})"
                                       << "receipt::default::order:order_num:12";
        // A print_stage that is present but null still hides stage, so the material ends without
        // any stage part.
        QTest::newRow("null print_stage") << R"({"order_id": 1, "print_stage": null, "stage": "x"})"
                                          << "receipt::default::order:1";
        // Object keys are sorted at every depth while list elements keep their order, so two
        // payloads that differ only in key order give the same material.
        QTest::newRow("sorted canonical") << R"({"b": 1, "a": [2, {"d": 1, "c": 0}]})"
                                          << R"(receipt::default::{"a":[2,{"c":0,"d":1}],"b":1})";
    }
    // Checks the material first and the key second, so a failure tells whether the text or the
    // hashing changed. The key is the lowercase hex SHA-256 of the UTF-8 material.
    void dedupKeys() {
        QFETCH(QString, payload);
        QFETCH(QString, material);
        const Json p = Json::parse(payload.toStdString());
        QCOMPARE(QString::fromStdString(JobDeduplicator::key_material("receipt", "default", p)), material);
        QCOMPARE(JobDeduplicator::build_key("receipt", "default", p),
                 QString::fromLatin1(QCryptographicHash::hash(material.toUtf8(), QCryptographicHash::Sha256).toHex()));
    }

    // Walks one recorded job through its cooldown on a fake clock, so no real time passes and the
    // limits can be hit exactly. The steps build on each other: the clock stands at 3.2 s, then 10
    // s, then 60 s after the first record.
    void dedupCooldown() {
        qiro::common::FakeClock clock;
        JobDeduplicator d(&clock);
        const Json p = Json{{"order_id", 1}};
        d.record("receipt", "req-1", "default", p);
        QVERIFY(!d.check("receipt", "req-1", "default", p, false)); // same delivery
        clock.advance(std::chrono::milliseconds(3200));
        // A different request id with the same content is what counts as a duplicate. Of the 10 s
        // cooldown 3.2 s have passed, hence the 6.8 s in the message.
        const auto s = d.check("receipt", "req-2", "default", p, false);
        QVERIFY(s);
        QCOMPARE(s->text(),
                 QStringLiteral("Duplicate print suppressed by security policy (cooldown active: 6.8s remaining)"));
        QVERIFY(!d.check("receipt", "req-2", "default", p, true));     // forced
        QVERIFY(!d.check("TEST_PRINT", "req-2", "default", p, false)); // exempt kind
        QVERIFY(!d.check("receipt", "Test-1", "default", p, false));   // exempt request
        // The kind has to match in full: testing is not exempt although it begins like test_print.
        // The kind and request checks above also show that letter case does not matter.
        QVERIFY(!JobDeduplicator::is_exempt("testing", "x", false));
        // Brings the clock to exactly 10 s, where the job is allowed again. The entry itself stays
        // in memory, as the size of 1 shows, because the cooldown ends well before the entry is
        // dropped.
        clock.advance(std::chrono::milliseconds(6800));
        QVERIFY(!d.check("receipt", "req-2", "default", p, false));
        QCOMPARE(d.size(), std::size_t(1));
        clock.advance(std::chrono::seconds(50));
        // Called only for its side effect: a check for an unrelated kind drops entries that have
        // reached 60 s. The size of 0 afterwards also shows that check adds no entry of its own;
        // only record does.
        d.check("other", "r", "default", p, false);
        QCOMPARE(d.size(), std::size_t(0)); // pruned at 60 s
        d.record("receipt", "req-1", "default", p);
        // Forgetting needs no request id, since the entry is found by its content alone. A new
        // request then passes at once although no time has gone by since the record.
        d.forget("receipt", "default", p);
        QVERIFY(!d.check("receipt", "req-9", "default", p, false));
        // Exempt kinds are not stored in the first place, so a test print can never hold back a
        // later job.
        d.record("test_print", "req-1", "default", p);
        QCOMPARE(d.size(), std::size_t(0));
    }

    void forbiddenDestinations_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("forbidden");
        for (const char *a : {"10.1.2.3", "127.0.0.1", "169.254.1.1", "172.31.0.1", "192.168.0.10", "100.64.0.1",
                              "0.0.0.0", "::1", "fc00::1", "fd12::5", "fe80::1", "::ffff:8.8.8.8", "::ffff:10.0.0.1"})
            QTest::newRow(a) << a << true;
        for (const char *a : {"172.32.0.1", "11.0.0.1", "100.128.0.1", "8.8.8.8", "2001:4860::8888"})
            QTest::newRow(a) << a << false;
    }
    void forbiddenDestinations() {
        QFETCH(QString, address);
        QFETCH(bool, forbidden);
        QCOMPARE(PdfDownloader::isForbiddenAddress(QHostAddress(address), false), forbidden);
    }

    void payloadChecksBeforeAnyTraffic_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("sha");
        QTest::addColumn<QString>("type");
        QTest::addColumn<qulonglong>("size");
        QTest::addColumn<QString>("error");
        const QString ok(64, QLatin1Char('a'));
        // 50 MB means 50 * 1024 * 1024 = 52428800 bytes, and the row is one byte above that. Each
        // row breaks one rule and keeps the other fields valid, so the expected message can come
        // only from that rule.
        QTest::newRow("size") << "https://x.example/a.pdf" << ok << "application/pdf" << 52428801ull
                              << "Printer error [JOB_PAYLOAD_INVALID]: PDF size exceeds 50 MB limit: 52428801 bytes";
        // The type is compared as a whole, so even a harmless parameter after application/pdf is
        // refused.
        QTest::newRow("type") << "https://x.example/a.pdf" << ok << "application/pdf; charset=x" << 1ull
                              << "Printer error [JOB_PAYLOAD_INVALID]: Invalid content type: expected "
                                 "'application/pdf', got 'application/pdf; charset=x'";
        QTest::newRow("digest") << "https://x.example/a.pdf" << QString(63, QLatin1Char('a')) << "application/pdf"
                                << 1ull
                                << "Printer error [PDF_HASH_MISMATCH]: SHA-256 mismatch: invalid SHA-256 format '" +
                                       QString(63, QLatin1Char('a')) + "'. Must be exactly 64 hexadecimal characters.";
        QTest::newRow("http")
            << "http://x.example/a.pdf" << ok << "application/pdf" << 1ull
            << "Printer error [JOB_PAYLOAD_INVALID]: PDF download URL must use HTTPS: http://x.example/a.pdf";
        QTest::newRow("ftp")
            << "ftp://x.example/a.pdf" << ok << "application/pdf" << 1ull
            << "Printer error [JOB_PAYLOAD_INVALID]: PDF download URL must use HTTPS: ftp://x.example/a.pdf";
        // Plain http to a loopback address is reported as a forbidden destination, not as a
        // missing HTTPS, unlike the http row above. Loopback is refused here because the
        // downloader is built with default options.
        QTest::newRow("loopback http") << "http://127.0.0.1:1/a.pdf" << ok << "application/pdf" << 1ull
                                       << "Printer error [JOB_PAYLOAD_INVALID]: PDF download from private or loopback "
                                          "destination is forbidden: 127.0.0.1";
        QTest::newRow("private") << "https://192.168.0.10/a.pdf" << ok << "application/pdf" << 1ull
                                 << "Printer error [JOB_PAYLOAD_INVALID]: PDF download from private or loopback "
                                    "destination is forbidden: 192.168.0.10";
        QTest::newRow("v6 loopback") << "https://[::1]/a.pdf" << ok << "application/pdf" << 1ull
                                     << "Printer error [JOB_PAYLOAD_INVALID]: PDF download from private or loopback "
                                        "destination is forbidden: ::1";
        QTest::newRow("name resolving to loopback")
            << "https://localhost/a.pdf" << ok << "application/pdf" << 1ull
            << "Printer error [JOB_PAYLOAD_INVALID]: PDF download from private or loopback destination is forbidden: ";
    }
    void payloadChecksBeforeAnyTraffic() {
        QFETCH(QString, url);
        QFETCH(QString, sha);
        QFETCH(QString, type);
        QFETCH(qulonglong, size);
        QFETCH(QString, error);
        QTemporaryDir dir;
        PdfDownloader d(dir.filePath(QStringLiteral("art")));
        PdfPayload p{url, sha, type, size};
        const QString text = errorOf([&] { waitFor(d.download(p)); });
        QVERIFY2(text.startsWith(error), qPrintable(text));
    }

    // Takes one downloader through a first fetch, a cache hit, a damaged cache file and the ways a
    // fetch can fail. The steps share the artifact folder and the server, so their order matters.
    void downloadVerifyAndCache() {
        using namespace qiro::common::http;
        const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(300000, 'x');
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex());
        // Counts the requests that reach the document handler, which is how the test tells a
        // cached result from a new download.
        int hits = 0;
        HttpServer server;
        server.route(QStringLiteral("GET"), QStringLiteral("/doc.pdf"), [&](HttpRequest) -> QCoro::Task<HttpResponse> {
            ++hits;
            HttpResponse r;
            r.status = 200;
            r.body = pdf;
            co_return r;
        });
        server.route(QStringLiteral("GET"), QStringLiteral("/moved.pdf"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
            HttpResponse r = HttpResponse::withStatus(302);
            r.headers.set("Location", "https://10.1.2.3/doc.pdf");
            co_return r;
        });
        // Port 0 lets the system pick a free port, so the URLs can be put together only after
        // listen has succeeded.
        QVERIFY(server.listen(QHostAddress::LocalHost, {0}));
        const QString url = QStringLiteral("http://127.0.0.1:%1/doc.pdf").arg(server.port());
        QTemporaryDir dir;
        const QString art = dir.filePath(QStringLiteral("art"));
        PdfDownloaderOptions options;
        options.allowLoopback = true;
        PdfDownloader d(art, options);
        // The digest is given in upper case on purpose. The file name checked below uses the
        // lower-case form, so both spellings lead to the same cached file.
        PdfPayload p{url, digest.toUpper(), QStringLiteral("application/pdf"), quint64(pdf.size())};
        const QString path = waitFor(d.download(p));
        QCOMPARE(path, QDir(art).filePath(digest + QStringLiteral(".pdf")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), pdf);
        f.close();
        QCOMPARE(waitFor(d.download(p)), path);
        QCOMPARE(hits, 1); // the verified file is reused
        // Cuts the 300009 byte file to 10 bytes while its name stays valid. The next download must
        // therefore check the content, since finding a file with the right name is not enough.
        QFile::resize(path, 10);
        QCOMPARE(waitFor(d.download(p)), path);
        QCOMPARE(hits, 2); // altered file fetched again

        PdfPayload wrong = p;
        wrong.sha256 = QString(64, QLatin1Char('b'));
        QCOMPARE(errorOf([&] { waitFor(d.download(wrong)); }),
                 QStringLiteral("Printer error [PDF_HASH_MISMATCH]: SHA-256 mismatch. Expected %1, got %2")
                     .arg(wrong.sha256, digest));
        // A failed digest check must not leave its partial file behind in the artifact folder.
        QCOMPARE(QDir(art).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 0);

        // A redirect is held to the same destination rules.
        PdfPayload moved = p;
        moved.url = QStringLiteral("http://127.0.0.1:%1/moved.pdf").arg(server.port());
        moved.sha256 = QString(64, QLatin1Char('9')); // not in the cache
        QCOMPARE(errorOf([&] { waitFor(d.download(moved)); }),
                 QStringLiteral("Printer error [JOB_PAYLOAD_INVALID]: PDF download from private or loopback "
                                "destination is forbidden: 10.1.2.3"));

        PdfPayload missing = p;
        missing.url = QStringLiteral("http://127.0.0.1:%1/none.pdf").arg(server.port());
        // Needs a digest that is not cached as well, because a cached file would be returned
        // without asking the server, and neither the 404 nor the refused connection below would be
        // seen.
        missing.sha256 = QString(64, QLatin1Char('c'));
        QVERIFY(errorOf([&] {
                    waitFor(d.download(missing));
                }).startsWith(QStringLiteral("Internal error: PDF download failed with status: 404")));
        server.stop();
        QVERIFY(errorOf([&] {
                    waitFor(d.download(missing));
                }).startsWith(QStringLiteral("Internal error: Failed to connect to PDF URL: ")));
    }

    // Covers both clean-ups in one folder: temporary files go whatever their age, PDFs go by age,
    // and other files and subfolders stay.
    void purges() {
        QTemporaryDir dir;
        const QString art = dir.filePath(QStringLiteral("art"));
        purge_orphaned_temp_files(art); // missing folder: nothing happens
        QDir().mkpath(art + QStringLiteral("/sub"));
        // One fixed time is used both to date the files and as the reference for the purge, so
        // ages are exact to the second however long the test takes.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto make = [&](const QString &name, qint64 ageSecs) {
            QFile f(QDir(art).filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write("x");
            // The data is written out before the time is set, since a later write would move the
            // modification time back to the present.
            f.flush();
            f.setFileTime(now.addSecs(-ageSecs), QFileDevice::FileModificationTime);
        };
        make(QStringLiteral("a.tmp"), 0);
        // The limit is 14 days, 14 * 86400 = 1209600 seconds. One second more is removed, while
        // edge.pdf at exactly the limit is kept.
        make(QStringLiteral("old.pdf"), 1209601);
        make(QStringLiteral("edge.pdf"), 1209600);
        // About 58 days old, yet it stays because the age rule applies to PDF files only.
        make(QStringLiteral("keep.txt"), 5000000);
        purge_orphaned_temp_files(art);
        purge_expired_pdf_artifacts(art, now);
        QStringList left = QDir(art).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, (QStringList{QStringLiteral("edge.pdf"), QStringLiteral("keep.txt"), QStringLiteral("sub")}));
    }
};

// The class is declared in a source file, so the moc output has to be included below it for its
// slots to be known to Qt.
QTEST_MAIN(TestJobRules)
#include "tst_job_rules.moc"
