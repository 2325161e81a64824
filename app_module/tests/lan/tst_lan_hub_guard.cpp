// The hub's trust in a worker: the cloud's answer about a token, kept by the
// token's hash for its ages (on the test clock), shared between checks that
// run at once, and kept across a restart; and the networks a peer may come from.

#include <QtTest>

#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "core/platform/networking/http_client.h"
#include "core/storage/shared_preferences.h"
#include "features/lan/hub/hub_network.h"
#include "features/lan/hub/hub_worker_verifier.h"
#include "lan_hub_fixture.h"

using namespace qiro;
using namespace qiro::app::lan;
using namespace std::chrono_literals;
using common::FakeClock;
using common::waitFor;

namespace {

// The stand-in cloud through the hub's bare client, which a test can cut.
struct GuardCloud {
    // Members are built in this order and destroyed in reverse: the directory outlives the cloud
    // that keeps its data there, and the clock exists before the client made from it.
    QTemporaryDir dir;
    std::unique_ptr<testkit::StandInCloud> cloud;
    FakeClock clock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<app::HttpClient> http = app::createHttpClient(clock);
    bool down = false;
    // Counts each call of the fetch, so a check answered from a kept answer leaves it unchanged.
    int asked = 0;

    GuardCloud() {
        testkit::StandInCloud::Options o;
        o.dataDirectory = dir.path();
        o.quiet = true;
        cloud = std::make_unique<testkit::StandInCloud>(o);
        testkit::installDefaultRoutes(*cloud);
    }
    // The returned fetch points back at this object, so a test declares its GuardCloud before the
    // verifier. The captures live in the closure, not in the coroutine's frame, so the closure
    // must last until its task is done.
    CloudIdentityFetch fetch() {
        const QString base = cloud->baseUrl().toString();
        CloudIdentityFetch real = bareCloudIdentityFetch(*http, [base] { return base; });
        return [this, real](QString token) -> QCoro::Task<CloudIdentityAnswer> {
            // Counted before the cut is looked at, so a failed attempt counts too: that is how the
            // age test gets from 2 to 3 while the cloud is down.
            ++asked;
            // An empty answer means the cloud was not reached, which is different from the cloud
            // refusing the token: the verifier may then fall back on what it kept.
            if (down) co_return CloudIdentityAnswer{};
            const CloudIdentityAnswer answer = co_await real(token);
            co_return answer;
        };
    }
    QString token(const QString &phone, const QString &password) {
        return lantest::signInToken(*cloud, phone, password);
    }
};

} // namespace

class LanHubGuardTest : public QObject {
    Q_OBJECT

private slots:
    void answersAreKeptForTheirAges() {
        GuardCloud c;
        app::SharedPreferences prefs(std::make_unique<app::MemoryPreferencesBackend>());
        HubWorkerVerifier verifier(c.fetch(), c.clock, &prefs);
        const QString waiter = c.token(testkit::standin::kWaiterPhone, testkit::standin::kWaiterPassword);

        const auto first = waitFor(verifier.verify(waiter));
        QVERIFY(first.identity);
        QCOMPARE(first.identity->userId, QStringLiteral("usr-0101"));
        QCOMPARE(first.identity->vendorId, testkit::standin::kVendorId);
        QCOMPARE(first.identity->branchIds, QStringList{testkit::standin::kBranchCenterId});
        QVERIFY(first.identity->permissions.contains(QStringLiteral("waiter.access")));
        QCOMPARE(first.identity->role(), QStringLiteral("waiter"));
        // Kept by the token's hash, under the account's cache: never the token.
        const QString stored = prefs.getString(HubWorkerVerifier::kStoreKey).value_or(QString());
        QVERIFY(stored.contains(HubWorkerVerifier::tokenHash(waiter)));
        QVERIFY(!stored.contains(waiter));
        QVERIFY(HubWorkerVerifier::kStoreKey.startsWith(QStringLiteral("qiro.vendor.cache.")));

        QVERIFY(waitFor(verifier.verify(waiter)).identity);
        QCOMPARE(c.asked, 1); // fresh for 10 minutes
        // Exactly at the limit: at 10 minutes the answer no longer counts as fresh, and the cloud
        // is asked a second time.
        c.clock.advance(10min);
        QVERIFY(waitFor(verifier.verify(waiter)).identity);
        QCOMPARE(c.asked, 2); // asked again

        c.down = true;
        c.clock.advance(11h + 50min); // 11 h 50 min after the last answer: still trusted offline
        QVERIFY(waitFor(verifier.verify(waiter)).identity);
        QCOMPARE(c.asked, 3);
        // The ages run from the last real answer, not from the failed attempt: 11 h 50 min plus 11
        // min is 12 h 1 min. Had the failed attempt renewed the answer, this check would still
        // pass.
        c.clock.advance(11min); // past 12 hours
        const auto late = waitFor(verifier.verify(waiter));
        QVERIFY(!late.identity);
        QCOMPARE(late.refusal, HubWorkerVerifier::kCloudUnreachableText);

        // Nothing is kept for this token, so an outage refuses it at once, and as unreachable
        // rather than invalid.
        const auto unknown = waitFor(verifier.verify(QStringLiteral("never-seen")));
        QVERIFY(!unknown.identity);
        QCOMPARE(unknown.refusal, HubWorkerVerifier::kCloudUnreachableText);
    }

    void refusalsAreKeptForAMinute() {
        GuardCloud c;
        // Without preferences the verifier keeps its answers in memory alone.
        HubWorkerVerifier verifier(c.fetch(), c.clock, nullptr);
        QCOMPARE(waitFor(verifier.verify(QStringLiteral("forged"))).refusal, HubWorkerVerifier::kInvalidText);
        c.clock.advance(59s);
        QVERIFY(!waitFor(verifier.verify(QStringLiteral("forged"))).identity);
        QCOMPARE(c.asked, 1);
        // 59 s plus 1 s makes the full minute, at which the refusal has lapsed and the cloud is
        // asked again.
        c.clock.advance(1s);
        QVERIFY(!waitFor(verifier.verify(QStringLiteral("forged"))).identity);
        QCOMPARE(c.asked, 2);
        QCOMPARE(waitFor(verifier.verify(QString())).refusal, HubWorkerVerifier::kInvalidText);
        QCOMPARE(c.asked, 2); // no token: nothing to ask
    }

    void checksOfOneTokenShareOneRequest() {
        GuardCloud c;
        HubWorkerVerifier verifier(c.fetch(), c.clock, nullptr);
        const QString owner = c.token(testkit::standin::kOwnerPhone, testkit::standin::kOwnerPassword);
        // Both checks are called before either is waited for. Waiting for the first before calling
        // the second would also leave the count at 1, but through the kept answer and not a shared
        // request.
        auto a = verifier.verify(owner);
        auto b = verifier.verify(owner);
        const auto ra = waitFor(std::move(a));
        const auto rb = waitFor(std::move(b));
        QVERIFY(ra.identity && rb.identity);
        QVERIFY(ra.identity->isOwnerOrAdmin());
        QCOMPARE(c.asked, 1);
    }

    void answersOutliveARestartAndGoWithTheAccount() {
        GuardCloud c;
        app::SharedPreferences prefs(std::make_unique<app::MemoryPreferencesBackend>());
        const QString waiter = c.token(testkit::standin::kWaiterPhone, testkit::standin::kWaiterPassword);
        {
            HubWorkerVerifier before(c.fetch(), c.clock, &prefs);
            QVERIFY(waitFor(before.verify(waiter)).identity);
        }
        c.down = true;
        // Two hours is past the 10 minutes, so the new verifier has to ask and gets nothing, yet
        // within the 12 hours, so the answer read from the preferences still holds.
        c.clock.advance(2h);
        HubWorkerVerifier after(c.fetch(), c.clock, &prefs);
        QVERIFY(waitFor(after.verify(waiter)).identity);
        // Must drop the stored copy and the one in memory: with the cloud still down, either one
        // left behind would let the token pass below.
        after.clear();
        QVERIFY(!prefs.getString(HubWorkerVerifier::kStoreKey));
        QVERIFY(!waitFor(after.verify(waiter)).identity);
    }

    void peers_data() {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("other loopback") << "127.0.0.5" << true;
        QTest::newRow("ipv6 loopback") << "::1" << true;
        QTest::newRow("same subnet") << "10.77.0.11" << true;
        // An IPv4 peer written in IPv6 form has to be matched as 10.77.0.12.
        QTest::newRow("mapped same subnet") << "::ffff:10.77.0.12" << true;
        QTest::newRow("second network") << "192.168.1.40" << true;
        QTest::newRow("next subnet") << "10.77.1.11" << false;
        QTest::newRow("container network") << "172.17.0.2" << false;
        QTest::newRow("far away") << "8.8.8.8" << false;
        QTest::newRow("ipv6") << "fe80::1" << false;
    }
    void peers() {
        QFETCH(QString, peer);
        QFETCH(bool, allowed);
        const std::vector<HubNetworkAddress> own{{"lan0", QHostAddress("10.77.0.1"), 24},
                                                 {"wlan0", QHostAddress("192.168.1.9"), 24}};
        QCOMPARE(isHubPeerAllowed(QHostAddress(peer), own), allowed);
    }

    void virtualAdapters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isVirtual");
        QTest::newRow("docker") << "docker0" << true;
        QTest::newRow("veth") << "veth3f2a" << true;
        QTest::newRow("tun") << "tun0" << true;
        QTest::newRow("bridge of containers") << "br-12ab" << true;
        QTest::newRow("ethernet") << "eth0" << false;
        QTest::newRow("wifi") << "wlp2s0" << false;
        // A space and a closing digit don't make a name virtual.
        QTest::newRow("windows ethernet") << "Ethernet 2" << false;
    }
    void virtualAdapters() {
        QFETCH(QString, name);
        QFETCH(bool, isVirtual);
        QCOMPARE(isVirtualAdapterName(name), isVirtual);
    }

    void primaryAddress() {
        QCOMPARE(primaryHubAddress({}), QStringLiteral("127.0.0.1"));
        // The earlier entry is taken, though a 192.168 address follows it.
        QCOMPARE(primaryHubAddress({"172.20.1.5", "192.168.1.9"}), QStringLiteral("172.20.1.5"));
        QCOMPARE(primaryHubAddress({"100.64.0.2"}), QStringLiteral("100.64.0.2"));
    }
};

// Runs without a GUI but with an application object, whose event loop the waits and the network
// calls need.
QTEST_GUILESS_MAIN(LanHubGuardTest)
#include "tst_lan_hub_guard.moc"
