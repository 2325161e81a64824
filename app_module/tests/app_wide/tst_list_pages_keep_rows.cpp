// Every list page of the app over the shared list page, reached through the
// real root: a reload that brings the same items builds no widget.

#include "common/async/wait_for.h"
#include "components/widgets_built.h"
#include "harness/app_window_harness.h"
#include "shared/components/scaffold/paged_list_page.h"

#include <QApplication>
#include <QtTest>

using namespace qiro::app;
using namespace apptest;

class TestListPagesKeepRows : public QObject {
    Q_OBJECT
private slots:
    void reloadsBuildNothing_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("employees") << QStringLiteral("/employees");
        QTest::newRow("qr codes") << QStringLiteral("/qr-codes");
        QTest::newRow("orders") << QStringLiteral("/orders/list");
        QTest::newRow("ingredients") << QStringLiteral("/ingredients");
        QTest::newRow("activity log") << QStringLiteral("/activity-logs");
        QTest::newRow("displays") << QStringLiteral("/displays");
        QTest::newRow("support") << QStringLiteral("/support");
        QTest::newRow("bundles") << QStringLiteral("/bundles");
        QTest::newRow("modifier library") << QStringLiteral("/modifier-groups");
        QTest::newRow("inventory stock") << QStringLiteral("/inventory");
    }
    void reloadsBuildNothing() {
        QFETCH(QString, route);
        PageHarness h;
        h.signInWithCode();
        h.router().go(route);
        PagedListPage *list = nullptr;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (PagedListPage *p : h.window.findChildren<PagedListPage *>())
                             if (p->isVisible() && !p->rowIds().isEmpty()) list = p;
                         return list != nullptr;
                     },
                     20000),
                 qPrintable(route + QStringLiteral(": no rows")));
        // Whatever the page reads beside its list (a summary, its branches) comes in its
        // own time and may change the page once: reload until a reload builds nothing.
        for (int settle = 0; settle < 5; ++settle) {
            WidgetsBuilt settling;
            qiro::common::waitFor(list->refresh());
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (settling.count == 0) break;
        }
        const QStringList rows = list->rowIds();

        WidgetsBuilt built;
        qiro::common::waitFor(list->refresh());
        qiro::common::waitFor(list->refresh());
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(list->rowIds(), rows);
        QVERIFY2(built.count == 0, qPrintable(built.parents.join(u' ')));
    }
};

QTEST_MAIN(TestListPagesKeepRows)
#include "tst_list_pages_keep_rows.moc"
