// Through the real root: a list read for one vendor's owner shows none of it
// to the owner of another vendor who signs in after a sign-out.

#include "common/async/wait_for.h"
#include "harness/app_window_harness.h"
#include "shared/components/scaffold/paged_list_page.h"

#include <QSet>
#include <QtTest>

using namespace qiro::app;
using namespace apptest;

namespace {

// Pages that are hidden but still in the window are skipped, as are lists with no rows yet.
// Returns null when nothing fits, which lets a caller poll with it.
PagedListPage *shownListWithRows(QWidget &window) {
    for (PagedListPage *p : window.findChildren<PagedListPage *>())
        if (p->isVisible() && !p->rowIds().isEmpty()) return p;
    return nullptr;
}

// Collects the ids from all visible lists, not just the first, so a stale list shown beside the
// new one is noticed too. The set is empty when no list is visible.
QSet<QString> shownRows(QWidget &window) {
    QSet<QString> ids;
    for (PagedListPage *p : window.findChildren<PagedListPage *>())
        if (p->isVisible())
            for (const QString &id : p->rowIds())
                ids << id;
    return ids;
}

} // namespace

class TestAccountSwitchLists : public QObject {
    Q_OBJECT
private slots:
    void theNextAccountSeesNoneOfTheLastOnesRows_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("list"); // what the page reads (empty: the first vendor's branch)
        QTest::newRow("employees") << QStringLiteral("/employees") << QStringLiteral("/v1/vendor/employees");
        QTest::newRow("activity log") << QStringLiteral("/activity-logs") << QStringLiteral("/v1/vendor/activity-logs");
        QTest::newRow("qr codes") << QStringLiteral("/qr-codes") << QStringLiteral("/v1/vendor/qr-codes");
        QTest::newRow("orders") << QStringLiteral("/orders/list") << QStringLiteral("/v1/vendor/orders");
        QTest::newRow("foods") << QStringLiteral("/foods") << QStringLiteral("/v1/vendor/foods");
        QTest::newRow("ingredients") << QStringLiteral("/ingredients") << QStringLiteral("/v1/vendor/ingredients");
        // With no path to watch, this row skips the wait for a new request and relies on the check
        // of the rows alone.
        QTest::newRow("inventory stock") << QStringLiteral("/inventory") << QString();
        QTest::newRow("displays") << QStringLiteral("/displays") << QStringLiteral("/v1/vendor/displays");
        QTest::newRow("support") << QStringLiteral("/support") << QStringLiteral("/v1/vendor/support/tickets");
        QTest::newRow("bundles") << QStringLiteral("/bundles") << QStringLiteral("/v1/vendor/bundles");
        QTest::newRow("modifier library")
            << QStringLiteral("/modifier-groups") << QStringLiteral("/v1/vendor/modifier-groups");
        QTest::newRow("tables") << QStringLiteral("/tables") << QStringLiteral("/v1/vendor/tables");
        QTest::newRow("venues") << QStringLiteral("/venues") << QStringLiteral("/v1/vendor/venues");
        QTest::newRow("promotions") << QStringLiteral("/promotions") << QStringLiteral("/v1/vendor/promotions");
    }
    void theNextAccountSeesNoneOfTheLastOnesRows() {
        QFETCH(QString, route);
        QFETCH(QString, list);
        // Each row gets its own harness, so what one route loaded cannot affect the next.
        PageHarness h;
        h.signInWithCode();
        h.router().go(route);
        PagedListPage *page = nullptr;
        // The condition also stores the page it found. Rows must really be there: with an empty
        // first set, the later comparison could not find a leak.
        QVERIFY2(QTest::qWaitFor([&] { return (page = shownListWithRows(h.window)) != nullptr; }, 15000),
                 qPrintable(route + QStringLiteral(": the first vendor lists nothing")));
        // The ids are copied before the sign-out, after which the page may no longer exist. The
        // named list also gives the set below a begin and an end from the same object.
        const QStringList firstRows = page->rowIds();
        const QSet<QString> first(firstRows.begin(), firstRows.end());

        // Waits for the sign-out to end, so the second sign-in does not overlap it.
        qiro::common::waitFor(h.auth().signout());
        h.signInWithCode(standin::kOtherOwnerPhone);
        // Counted before the route is opened. If the list had been read twice so far, the wait
        // below needs a third read, so an old request cannot satisfy it.
        const int asked = int(h.cloud->fake().requestsTo(list, QStringLiteral("GET")).size());
        h.router().go(route);
        if (!list.isEmpty()) QVERIFY(h.cloud->fake().waitForRequest(list, 10000, asked + 1));
        // The other vendor's own rows, or its empty list: never the first one's.
        const auto leaked = [&] { return shownRows(h.window).intersect(first); };
        // Rows may change a little after the request arrives, so the check polls for up to ten
        // seconds. A failure lists the ids that were still shown.
        QVERIFY2(QTest::qWaitFor([&] { return leaked().isEmpty(); }, 10000),
                 qPrintable(route + QStringLiteral(": ") + QStringList(leaked().values()).join(u',')));
    }
};

QTEST_MAIN(TestAccountSwitchLists)
#include "tst_account_switch_lists.moc"
