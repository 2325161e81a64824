#include <QApplication>
#include <QLabel>
#include <QtTest>

#include <stdexcept>

#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "core/undo/delete_with_undo.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/qiro_toast_service.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"
#include "tests/components/widgets_built.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::waitFor;

namespace {

struct Row {
    QString id;
    QString name;
    friend bool operator==(const Row &, const Row &) = default;
};

// What the "cloud" holds, a page of `pageSize` at a time; a held answer waits
// on its own clock until the test lets it through.
struct Source {
    QList<Row> rows;
    int pageSize = 10;
    bool fail = false;
    bool hold = false;
    bool offline = false; // answered from this device's copy
    qiro::common::FakeClock gate;
    int asked = 0;
};

PagedList<Row>::Fetch fetchFrom(Source &source) {
    return [&source](QString, int page) -> QCoro::Task<PageAnswer<Row>> {
        ++source.asked;
        const QList<Row> rows = source.rows; // as they stood when asked
        const bool fail = source.fail;
        if (source.hold) co_await source.gate.sleep(1000ms);
        if (fail) throw std::runtime_error("connection refused");
        PageAnswer<Row> answer;
        answer.isOffline = source.offline;
        answer.items = rows.mid((page - 1) * source.pageSize, source.pageSize);
        const int last = std::max<int>(1, int((rows.size() + source.pageSize - 1) / source.pageSize));
        answer.meta = Json::object({{"current_page", page}, {"last_page", last}, {"total", rows.size()}});
        co_return answer;
    };
}

using apptest::WidgetsBuilt;

PagedListPage::Rows<Row> labelRows() {
    PagedListPage::Rows<Row> rows;
    rows.create = [](const Row &row) {
        auto *label = new QLabel(row.name);
        label->setObjectName(QStringLiteral("row_") + row.id);
        return label;
    };
    return rows;
}

PagedListPage::Params pageParams() {
    PagedListPage::Params p;
    p.name = QStringLiteral("things");
    p.errorTitle = QStringLiteral("خطا در بارگذاری");
    p.emptyTitle = QStringLiteral("موردی نیست");
    return p;
}

QStringList namesShown(const PagedListPage &page) {
    QStringList out;
    for (const QString &id : page.rowIds())
        out << static_cast<QLabel *>(page.row(id))->text();
    return out;
}

bool shown(const PagedListPage &page, const char *suffix) {
    auto *w = page.findChild<QWidget *>(QStringLiteral("things_") + QLatin1String(suffix));
    return w && w->isVisible();
}

} // namespace

class TestPagedListPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // Reloads with the same items build no widget at all; a changed item
    // builds its own row again and leaves the others as they were.
    void rowsAreKeptById() {
        Source source;
        source.rows = {{"a", "اول"}, {"b", "دوم"}, {"c", "سوم"}};
        const PagedList<Row>::Fetch fetch = fetchFrom(source);
        PagedList<Row> list(fetch);
        PagedListPage page(pageParams(), list, labelRows());
        page.resize(600, 800);
        page.show();
        QTRY_COMPARE(page.rowIds(), (QStringList{"a", "b", "c"}));
        QVERIFY(shown(page, "rows") && !shown(page, "loading") && !shown(page, "empty") && !shown(page, "error"));
        QWidget *a = page.row(QStringLiteral("a"));
        QWidget *b = page.row(QStringLiteral("b"));
        const int widgets = page.findChildren<QWidget *>().size();

        WidgetsBuilt built;
        waitFor(list.refresh());
        waitFor(list.refresh());
        QApplication::processEvents();
        QCOMPARE(built.count, 0);
        QCOMPARE(page.row(QStringLiteral("a")), a);
        QCOMPARE(page.findChildren<QWidget *>().size(), widgets);

        source.rows[1].name = QStringLiteral("دوم تازه");
        source.rows.removeAt(2);
        source.rows.prepend({"d", "چهارم"});
        waitFor(list.refresh());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(built.count, 2); // the new row and the changed one
        QCOMPARE(page.rowIds(), (QStringList{"d", "a", "b"}));
        QCOMPARE(page.row(QStringLiteral("a")), a);
        QVERIFY(page.row(QStringLiteral("b")) != b);
        QCOMPARE(namesShown(page), (QStringList{"چهارم", "اول", "دوم تازه"}));
        QVERIFY(!page.findChild<QWidget *>(QStringLiteral("row_c")));
    }

    // A page with a view of its own for the rows: the view takes the body's
    // place while rows show, hears of the listed items only when they change,
    // and gives way to the empty state.
    void aRowsViewOfItsOwn() {
        Source source;
        source.rows = {{"a", "اول"}, {"b", "دوم"}};
        const PagedList<Row>::Fetch fetch = fetchFrom(source);
        PagedList<Row> list(fetch);
        PagedListPage::Params params = pageParams();
        auto *view = new QWidget;
        view->setObjectName(QStringLiteral("own_view"));
        params.rowsView = view;
        QList<QStringList> shownLists;
        PagedListPage::Rows<Row> rows;
        rows.show = [&shownLists](const QList<Row> &items) {
            QStringList names;
            for (const Row &r : items)
                names << r.name;
            shownLists << names;
        };
        PagedListPage page(params, list, std::move(rows));
        page.resize(600, 800);
        page.show();
        QTRY_COMPARE(shownLists.size(), 1);
        QCOMPARE(shownLists.last(), (QStringList{"اول", "دوم"}));
        QVERIFY(view->isVisible() && !page.scaffold()->isVisible());

        waitFor(list.refresh());
        page.sync();
        QCOMPARE(shownLists.size(), 1); // the same items: nothing to show again
        list.applyOrder({QStringLiteral("b"), QStringLiteral("a")});
        QCOMPARE(shownLists.size(), 2);
        QCOMPARE(shownLists.last(), (QStringList{"دوم", "اول"}));

        source.rows.clear();
        waitFor(list.refresh());
        QVERIFY(!view->isVisible() && shown(page, "empty"));
        source.rows = {{"a", "اول"}};
        waitFor(list.refresh());
        QCOMPARE(shownLists.last(), (QStringList{"اول"}));
        QVERIFY(view->isVisible());
    }

    // Loading, then the failure's own words with a retry, then empty: one
    // widget of each, shown in turn.
    void statesAreShownInTurn() {
        Source source;
        source.fail = true;
        source.hold = true;
        const PagedList<Row>::Fetch fetch = fetchFrom(source);
        PagedList<Row> list(fetch);
        PagedListPage page(pageParams(), list, labelRows());
        page.resize(600, 800);
        page.show();
        QVERIFY(shown(page, "loading"));
        source.gate.advance(1000ms);
        QTRY_VERIFY(shown(page, "error"));
        QVERIFY(!shown(page, "loading") && !shown(page, "rows"));
        auto *retry = page.findChild<AppButton *>(QStringLiteral("things_retry"));
        QVERIFY(retry && retry->isVisible());

        WidgetsBuilt built;
        source.fail = false;
        source.hold = false;
        retry->click();
        QTRY_VERIFY(shown(page, "empty"));
        QVERIFY(!shown(page, "error"));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("things_empty_title"))->text(), QStringLiteral("موردی نیست"));
        QCOMPARE(built.count, 0);
    }

    // An empty copy read while the cloud was out of reach is no empty list:
    // the page says it could not load and its retry reaches the cloud.
    void anEmptyOfflineCopyOffersARetry() {
        Source source;
        source.offline = true;
        const PagedList<Row>::Fetch fetch = fetchFrom(source);
        PagedList<Row> list(fetch);
        PagedListPage::Params params = pageParams();
        PagedListPage page(params, list, labelRows());
        page.resize(600, 800);
        page.show();
        QTRY_VERIFY(shown(page, "error"));
        QVERIFY(!shown(page, "empty"));
        bool saysIt = false;
        for (auto *label : page.findChildren<QLabel *>())
            saysIt = saysIt || (label->isVisible() && label->text() == params.unreachedText);
        QVERIFY(saysIt);

        source.offline = false;
        page.findChild<AppButton *>(QStringLiteral("things_retry"))->click();
        QTRY_VERIFY(shown(page, "empty"));
        QVERIFY(!shown(page, "error"));

        // A copy that holds rows is shown as it is.
        source.offline = true;
        source.rows = {{"a", "اول"}};
        waitFor(list.refresh());
        QTRY_COMPARE(page.rowIds(), QStringList{"a"});
        QVERIFY(!shown(page, "error"));
    }

    // A filter over the loaded items narrows the rows without asking again,
    // and the empty view tells "nothing matches" from "nothing yet".
    void filterNarrowsTheLoadedItems() {
        Source source;
        source.rows = {{"a", "چای"}, {"b", "قهوه"}, {"c", "چای سبز"}};
        const PagedList<Row>::Fetch fetch = fetchFrom(source);
        PagedList<Row> list(fetch);
        QString needle;
        PagedListPage::Params params = pageParams();
        params.emptyDescription = QStringLiteral("هنوز چیزی نیست");
        params.filteredEmptyDescription = QStringLiteral("با این جستجو چیزی پیدا نشد");
        PagedListPage::Rows<Row> rows = labelRows();
        rows.listed = [&needle](const QList<Row> &all) {
            QList<Row> out;
            for (const Row &row : all)
                if (row.name.contains(needle)) out << row;
            return out;
        };
        PagedListPage page(params, list, rows);
        page.resize(600, 800);
        page.show();
        QTRY_COMPARE(page.rowIds(), (QStringList{"a", "b", "c"}));
        const int asked = source.asked;
        QWidget *a = page.row(QStringLiteral("a"));

        needle = QStringLiteral("چای");
        page.sync();
        QCOMPARE(page.rowIds(), (QStringList{"a", "c"}));
        QCOMPARE(page.row(QStringLiteral("a")), a);

        needle = QStringLiteral("آب");
        page.sync();
        QVERIFY(shown(page, "empty") && !shown(page, "rows"));
        const auto descriptionShown = [&](const QString &text) {
            for (QLabel *l : page.emptyView()->findChildren<QLabel *>())
                if (l->text() == text) return true;
            return false;
        };
        QVERIFY(descriptionShown(QStringLiteral("با این جستجو چیزی پیدا نشد")));

        needle.clear();
        page.sync();
        QCOMPARE(page.rowIds(), (QStringList{"a", "b", "c"}));
        QCOMPARE(source.asked, asked);

        // An empty list itself keeps the first description.
        source.rows.clear();
        waitFor(list.refresh());
        QTRY_VERIFY(shown(page, "empty"));
        QVERIFY(descriptionShown(QStringLiteral("هنوز چیزی نیست")));
    }

    // The next page comes from the "more" button while the list fits the view.
    // A search over a list held whole: the rows it hides go, the ones it
    // keeps stay the same widgets, and none kept shows the empty state.
    void listedRowsFollowTheSearch() {
        Source source;
        source.rows = {{"a", "قهوه"}, {"b", "چای"}, {"c", "قهوه سرد"}};
        const PagedList<Row>::Fetch fetch = fetchFrom(source);
        PagedList<Row> list(fetch);
        QString search;
        PagedListPage::Rows<Row> rows = labelRows();
        rows.listed = [&search](const QList<Row> &all) {
            QList<Row> out;
            for (const Row &r : all)
                if (r.name.contains(search)) out << r;
            return out;
        };
        int reloads = 0;
        PagedListPage::Params params = pageParams();
        params.refresh = [&reloads, &list]() -> QCoro::Task<void> {
            ++reloads;
            co_await list.refresh();
        };
        PagedListPage page(std::move(params), list, std::move(rows));
        page.resize(600, 800);
        page.show();
        QTRY_COMPARE(page.rowIds(), (QStringList{"a", "b", "c"}));
        QWidget *c = page.row(QStringLiteral("c"));

        WidgetsBuilt built;
        search = QStringLiteral("قهوه");
        page.sync();
        QCOMPARE(page.rowIds(), (QStringList{"a", "c"}));
        QCOMPARE(page.row(QStringLiteral("c")), c);
        QCOMPARE(built.count, 0);

        search = QStringLiteral("شیر");
        page.sync();
        QVERIFY(shown(page, "empty") && !shown(page, "rows"));

        // The retry runs the page's own reload (every list it shows), not only this list's.
        auto *retry = page.findChild<AppButton *>(QStringLiteral("things_retry"));
        QVERIFY(retry);
        const int asked = source.asked;
        retry->click();
        QTRY_COMPARE(reloads, 1);
        QTRY_COMPARE(source.asked, asked + 1);
    }

    void moreButtonLoadsTheNextPage() {
        Source source;
        source.pageSize = 2;
        source.rows = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
        const PagedList<Row>::Fetch fetch = fetchFrom(source);
        PagedList<Row> list(fetch);
        PagedListPage page(pageParams(), list, labelRows());
        page.resize(600, 800);
        page.show();
        QTRY_COMPARE(page.rowIds().size(), 2);
        QVERIFY(page.moreButton()->isVisible());
        page.moreButton()->click();
        QTRY_COMPARE(page.rowIds(), (QStringList{"a", "b", "c"}));
        QVERIFY(!page.moreButton());
    }

    // A delete leaves the list at once; a reload answered inside the undo
    // window does not bring it back; undo or a refused delete puts it back
    // where it stood; a commit keeps it gone.
    void deleteWithUndoKeepsTheItemOut_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("undone") << "undo";
        QTest::newRow("committed") << "commit";
        QTest::newRow("refused") << "refused";
    }
    void deleteWithUndoKeepsTheItemOut() {
        QFETCH(QString, ending);
        qiro::common::FakeClock clock;
        QiroToast::setClock(&clock);
        Source source;
        source.rows = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
        const PagedList<Row>::Fetch fetch = fetchFrom(source);
        PagedList<Row> list(fetch);
        PagedListPage page(pageParams(), list, labelRows());
        page.resize(600, 800);
        page.show();
        QTRY_COMPARE(page.rowIds().size(), 3);
        QiroToastService toasts;
        UndoDeleteManager undo(toasts, nullptr, clock);

        // A reload asked before the delete, answered after it.
        source.hold = true;
        QCoro::Task<void> reload = list.refresh();
        int commits = 0;
        DeleteWithUndo request;
        request.entityId = QStringLiteral("b");
        request.entityName = QStringLiteral("2");
        request.entityType = QStringLiteral("thing");
        request.commit = [&]() -> QCoro::Task<void> {
            ++commits;
            if (ending == QLatin1String("refused")) throw std::runtime_error("refused");
            source.rows.removeAt(1);
            co_return;
        };
        scheduleDeleteWithUndo(&undo, &page, list, std::move(request));
        QCOMPARE(page.rowIds(), (QStringList{"a", "c"}));
        source.gate.advance(1000ms);
        waitFor(std::move(reload));
        source.hold = false;
        QCOMPARE(page.rowIds(), (QStringList{"a", "c"}));
        QVERIFY(list.isHidden(QStringLiteral("b")));

        if (ending == QLatin1String("undo")) {
            undo.undo(undo.pendingAction()->id);
        } else {
            clock.advance(UndoDeleteManager::kCommitBackstop);
            QTRY_COMPARE(commits, 1);
        }
        QTRY_VERIFY(!list.isHidden(QStringLiteral("b")));
        const QStringList expected =
            ending == QLatin1String("commit") ? QStringList{"a", "c"} : QStringList{"a", "b", "c"};
        QTRY_COMPARE(page.rowIds(), expected);
        waitFor(list.refresh());
        QCOMPARE(page.rowIds(), expected);
        QCOMPARE(commits, ending == QLatin1String("undo") ? 0 : 1);
        QiroToast::setClock(nullptr);
    }

    // A list held whole (no pages): the same states, rows built a batch at a
    // time from "more", kept by id over reloads; a new search starts again
    // from the first batch, and a hidden list leaves the widgets above it.
    void aWholeListInBatches() {
        Source source;
        source.fail = true;
        for (int i = 0; i < 30; ++i)
            source.rows << Row{QStringLiteral("r%1").arg(i), QStringLiteral("ردیف %1").arg(i)};
        AsyncState<QList<Row>> list([&source]() -> QCoro::Task<QList<Row>> {
            ++source.asked;
            const QList<Row> rows = source.rows;
            const bool fail = source.fail;
            if (fail) throw std::runtime_error("connection refused");
            co_return rows;
        });
        PagedListPage::Params params = pageParams();
        auto *above = new QLabel(QStringLiteral("بالا"));
        params.above = {above};
        int minimum = 0;
        PagedListPage::Rows<Row> rows = labelRows();
        rows.listed = [&minimum](const QList<Row> &all) {
            QList<Row> out;
            for (const Row &row : all)
                if (row.id.mid(1).toInt() >= minimum) out << row;
            return out;
        };
        rows.batch = 12;
        PagedListPage page(params, list, rows);
        page.resize(600, 4000);
        page.show();
        QTRY_VERIFY(shown(page, "error"));
        source.fail = false;
        page.findChild<AppButton *>(QStringLiteral("things_retry"))->click();
        QTRY_COMPARE(page.rowIds().size(), 12);
        QCOMPARE(page.rowIds().first(), QStringLiteral("r0"));
        QWidget *first = page.row(QStringLiteral("r0"));

        QVERIFY(page.moreButton() && page.moreButton()->isVisible());
        page.moreButton()->click();
        QCOMPARE(page.rowIds().size(), 24);
        page.moreButton()->click();
        QCOMPARE(page.rowIds().size(), 30);
        QVERIFY(!page.moreButton());

        {
            WidgetsBuilt built;
            waitFor(list.refresh());
            waitFor(list.refresh());
            QApplication::processEvents();
            QCOMPARE(built.count, 0);
            QCOMPARE(page.rowIds().size(), 30);
            QCOMPARE(page.row(QStringLiteral("r0")), first);
        }

        minimum = 5;
        page.restartBatches();
        QCOMPARE(page.rowIds().size(), 12);
        QCOMPARE(page.rowIds().first(), QStringLiteral("r5"));
        minimum = 100;
        page.restartBatches();
        QVERIFY(shown(page, "empty") && !shown(page, "rows"));
        minimum = 0;
        page.restartBatches();
        QCOMPARE(page.rowIds().size(), 12);
        QCOMPARE(page.row(QStringLiteral("r0"))->isVisible(), true);

        page.setListShown(false);
        QVERIFY(above->isVisible());
        QVERIFY(!shown(page, "rows") && !shown(page, "empty") && !shown(page, "loading"));
        waitFor(list.refresh()); // a change while hidden shows nothing
        QVERIFY(!shown(page, "rows"));
        page.setListShown(true);
        QVERIFY(shown(page, "rows"));
        QCOMPARE(page.rowIds().size(), 12);
    }
};

QTEST_MAIN(TestPagedListPage)
#include "tst_paged_list_page.moc"
