/*
 * Drives PagedList through an ApiClient against a fake cloud, and checks both the names listed and
 * the requests the cloud received. The tests other than firstPage answer with itemsPage, whose
 * five fixed names at two to a page give the expected numbers. itemsFetch turns one search text
 * and page number into a request and its answer into items plus meta. Each test declares fixture,
 * fetch and list in that order, so the list is destroyed before the fetch and the client it works
 * with.
 */
#include <QtTest>

#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "core/state/paged_list.h"
#include "tests/networking/client_fixture.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::app::testing::ClientFixture;
using qiro::common::waitFor;
using CloudRequest = qiro::common::http::HttpRequest;
using qiro::common::http::HttpResponse;

namespace {

struct Item {
    // The key that hide() and unhide() take; itemsPage forms it as "id-" plus the name.
    QString id;
    QString name;
};

const QString kItemsPath = QStringLiteral("/v1/items");

// "/v1/items": the names holding the "search" text, two to a page, with the
// cloud's paging meta. "?bare=1" answers without meta.
HttpResponse itemsPage(const CloudRequest &r) {
    // The tests rely on which names match: "ap" finds apple and apricot, "b" finds banana and
    // blueberry, "ch" finds cherry alone, and an empty search finds all five.
    static const QStringList names{"apple", "apricot", "banana", "blueberry", "cherry"};
    const QString search = r.queryValue(u"search");
    QStringList matching;
    for (const QString &n : names)
        if (n.contains(search)) matching << n;
    const int page = r.queryValue(u"page", QStringLiteral("1")).toInt();
    Json data = Json::array();
    // Page 3 of the five names starts at index 4 and holds only cherry; a page past the end gives
    // an empty list, not an error.
    for (int i = (page - 1) * 2; i < matching.size() && i < page * 2; ++i)
        data.push_back(Json::object({{"id", "id-" + matching[i].toStdString()}, {"name", matching[i].toStdString()}}));
    Json body = Json::object({{"data", data}});
    // Rounds up: five names give (5 + 1) / 2 = 3 pages and two names give 1. No match would give
    // 0, so it is raised to 1.
    const int last = std::max(1, int(matching.size() + 1) / 2);
    body["meta"] = Json::object({{"current_page", page}, {"last_page", last}, {"total", matching.size()}});
    return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
}

// A list as a feature writes one: the query is the search text, sent when there is one.
PagedList<Item>::Fetch itemsFetch(ApiClient &client) {
    // The coroutine reaches `client` through this closure, so both the closure and the client must
    // outlive a running fetch. The search text is taken by value and so lives in the coroutine's
    // own frame.
    return [&client](QString search, int page) -> QCoro::Task<PageAnswer<Item>> {
        Json query = Json::object({{"page", page}});
        if (!search.isEmpty()) query["search"] = search.toStdString();
        const QString path = kItemsPath;
        const ApiResponse<> answer = co_await client.get(path, query);
        PageAnswer<Item> out;
        // A missing or non-string "id" or "name" throws here, which fails the whole page instead
        // of listing a partial item.
        for (const Json &e : answer.data)
            out.items.append(Item{QString::fromStdString(e.at("id").get<std::string>()),
                                  QString::fromStdString(e.at("name").get<std::string>())});
        out.meta = answer.meta;
        co_return out;
    };
}

// Gives an empty list both for a list without a value and for one with no items, so tests that
// care about the difference also check the state.
QStringList namesOf(const PagedList<Item> &list) {
    QStringList out;
    if (const auto *v = list.valueOrNull())
        for (const Item &i : v->items)
            out << i.name;
    return out;
}

// "search/page" of each request, sorted: requests on two connections may arrive in either order.
QStringList pagesAsked(const qiro::testkit::FakeCloud &cloud) {
    QStringList out;
    // A request without a search text reads as "/1", one with it as "ap/1".
    for (const auto &r : cloud.requestsTo(kItemsPath))
        out << r.queryValue(u"search") + QLatin1Char('/') + r.queryValue(u"page");
    out.sort();
    return out;
}

} // namespace

// The clock is a member, so it outlives the fixture that each test function builds on it.
class PagedListTest : public QObject {
    Q_OBJECT
    qiro::common::SystemClock clock_;

private slots:
    // Pages follow "last_page"; at the end a load-more sends nothing.
    void pagesUntilTheLastPage() {
        ClientFixture f(clock_);
        f.cloud.answerWith("GET", kItemsPath, itemsPage);
        const PagedList<Item>::Fetch fetch = itemsFetch(*f.client);
        PagedList<Item> list(fetch);
        waitFor(list.refresh());
        QCOMPARE(namesOf(list), (QStringList{"apple", "apricot"}));
        QVERIFY(list.hasMore());
        // The total comes from the cloud's meta, so it is 5 while only two names are listed.
        QCOMPARE(list.count().value, 5);
        QCOMPARE(list.count().of, ListCountOf::Cloud);
        // Two loads fetch page 2 (banana, blueberry) and page 3 (cherry), which is the last page.
        waitFor(list.loadMore());
        waitFor(list.loadMore());
        QCOMPARE(namesOf(list), (QStringList{"apple", "apricot", "banana", "blueberry", "cherry"}));
        QVERIFY(!list.hasMore());
        QCOMPARE(pagesAsked(f.cloud), (QStringList{"/1", "/2", "/3"}));
        // With hasMore() false this ends without a request: the cloud still counts three.
        waitFor(list.loadMore());
        QCOMPARE(pagesAsked(f.cloud).size(), 3);
        QCOMPARE(namesOf(list).size(), 5);
    }

    // A new query starts again at page 1; the answer of the older query,
    // late, changes nothing, nor does a page of it asked for before.
    void staleAnswersAreDropped() {
        ClientFixture f(clock_);
        f.cloud.answerWith("GET", kItemsPath, itemsPage);
        const PagedList<Item>::Fetch fetch = itemsFetch(*f.client);
        PagedList<Item> list(fetch);
        waitFor(list.refresh());

        // The delay falls on whichever of the next two requests arrives first. In either case the
        // list must end up with the names for "b".
        f.cloud.delayNext(kItemsPath, 300ms);
        // Both tasks start running when called, so the second query replaces the first while that
        // one is still waiting for its answer.
        QCoro::Task<void> older = list.setQuery(QStringLiteral("ap"));
        QCoro::Task<void> newer = list.setQuery(QStringLiteral("b"));
        waitFor(newer);
        QCOMPARE(namesOf(list), (QStringList{"banana", "blueberry"}));
        waitFor(older);
        QCOMPARE(namesOf(list), (QStringList{"banana", "blueberry"}));
        QCOMPARE(list.query(), QStringLiteral("b"));

        waitFor(list.setQuery(QString()));
        f.cloud.delayNext(kItemsPath, 300ms);
        QCoro::Task<void> more = list.loadMore();
        // Already true here, because loadMore() runs up to its first wait before it returns.
        QVERIFY(list.isLoadingMore());
        // Replaces the query while page 2 of the unfiltered list is still held back; waiting for
        // `more` afterwards proves that its late end adds nothing to cherry.
        waitFor(list.setQuery(QStringLiteral("ch")));
        waitFor(more);
        QCOMPARE(namesOf(list), (QStringList{"cherry"}));
        QVERIFY(!list.hasMore() && !list.isLoadingMore());
        // The two "/1" are the first refresh and the return to an empty query. The dropped "ap/1"
        // and "/2" were still sent: only their answers are ignored.
        QCOMPARE(pagesAsked(f.cloud), (QStringList{"/1", "/1", "/2", "ap/1", "b/1", "ch/1"}));
    }

    // A hidden id stays out of the next page and of a newer page 1; unhide
    // lets it in again, and puts back only what it took out.
    void hiddenItemsStayOutOfEveryPage() {
        ClientFixture f(clock_);
        f.cloud.answerWith("GET", kItemsPath, itemsPage);
        const PagedList<Item>::Fetch fetch = itemsFetch(*f.client);
        PagedList<Item> list(fetch);
        waitFor(list.refresh());
        list.hide(QStringLiteral("id-apricot"));
        list.hide(QStringLiteral("id-banana")); // not listed yet: on page 2
        QCOMPARE(namesOf(list), (QStringList{"apple"}));
        // Page 2 brings banana and blueberry; the id hidden before it was ever listed is filtered
        // out on arrival.
        waitFor(list.loadMore());
        QCOMPARE(namesOf(list), (QStringList{"apple", "blueberry"}));
        // Hands over a first page directly, with no request, to show that the hidden ids are
        // applied on this path too.
        list.showFirstPage(PageAnswer<Item>{{Item{"id-apricot", "apricot"}, Item{"id-cherry", "cherry"}}});
        QCOMPARE(namesOf(list), (QStringList{"cherry"}));
        waitFor(list.refresh());
        QCOMPARE(namesOf(list), (QStringList{"apple"}));
        // Apricot was filtered out of the current page 1, so it returns to its place after apple.
        // Banana was not on that page, so nothing is inserted for it.
        list.unhide(QStringLiteral("id-apricot"), true);
        list.unhide(QStringLiteral("id-banana"), true);
        QCOMPARE(namesOf(list), (QStringList{"apple", "apricot"}));
        QVERIFY(!list.isHidden(QStringLiteral("id-banana")));
        // The refresh set paging back to page 1, so this asks for page 2 again, and banana now
        // passes.
        waitFor(list.loadMore());
        QCOMPARE(namesOf(list), (QStringList{"apple", "apricot", "banana", "blueberry"}));
    }

    // An item hidden under one query and put back under another is not
    // slipped into the other query's list: page 1 is read again.
    void restoreUnderAnotherQueryReloads() {
        ClientFixture f(clock_);
        f.cloud.answerWith("GET", kItemsPath, itemsPage);
        const PagedList<Item>::Fetch fetch = itemsFetch(*f.client);
        PagedList<Item> list(fetch);
        waitFor(list.setQuery(QStringLiteral("b")));
        list.hide(QStringLiteral("id-blueberry"));
        waitFor(list.setQuery(QStringLiteral("ch")));
        QCOMPARE(namesOf(list), (QStringList{"cherry"}));
        // Counted before unhide(), so that exactly one further request can be told apart from the
        // two earlier queries.
        const auto asked = f.cloud.requestsTo(kItemsPath).size();
        list.unhide(QStringLiteral("id-blueberry"), true);
        QCOMPARE(namesOf(list), (QStringList{"cherry"}));
        // The reload is started inside unhide() and there is no task to wait for here, so the test
        // polls. The request reaching the cloud does not mean the answer has been applied, hence
        // the second wait for isLoading().
        QVERIFY(QTest::qWaitFor([&] { return f.cloud.requestsTo(kItemsPath).size() == asked + 1; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !list.isLoading(); }, 5000));
        QCOMPARE(namesOf(list), (QStringList{"cherry"}));
        QVERIFY(!list.isHidden(QStringLiteral("id-blueberry")));
    }

    // A failed page keeps what is listed and says why; the next try goes on.
    void failuresKeepTheItems() {
        ClientFixture f(clock_);
        f.cloud.answerWith("GET", kItemsPath, itemsPage);
        const PagedList<Item>::Fetch fetch = itemsFetch(*f.client);
        PagedList<Item> list(fetch);
        waitFor(list.refresh());

        f.cloud.failNext(kItemsPath, 500);
        bool threw = false;
        try {
            // A failed load-more throws to its caller as well as setting error(); the failed
            // refresh further down ends normally and shows only in the state.
            waitFor(list.loadMore());
        } catch (const std::exception &) {
            threw = true;
        }
        QVERIFY(threw);
        QCOMPARE(namesOf(list), (QStringList{"apple", "apricot"}));
        QVERIFY(list.error());
        QVERIFY(list.hasMore() && !list.isLoadingMore());

        waitFor(list.loadMore());
        // Four names prove that page 2 was asked for again; skipping on to page 3 would have added
        // only cherry and given three.
        QCOMPARE(namesOf(list).size(), 4);
        QVERIFY(!list.error());

        f.cloud.failNext(kItemsPath, 500);
        waitFor(list.refresh());
        QVERIFY(list.state().hasError());
        // The failed refresh leaves both loaded pages in place, not just the first.
        QCOMPARE(namesOf(list).size(), 4);
    }

    // How a first page reads: its meta, or the list's rule without one.
    void firstPage_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fullPageHasMore");
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("countIsCloud");
        QTest::addColumn<bool>("atLeast");
        // Exactly the size that MoreWhenFull15 treats as a full page, sent without meta so that
        // the list's own rule decides.
        const QByteArray fifteen = [] {
            Json list = Json::array();
            for (int i = 0; i < 15; ++i)
                list.push_back(Json::object({{"id", "id-" + std::to_string(i)}, {"name", "n"}}));
            return QByteArray::fromStdString(Json::object({{"data", list}}).dump());
        }();
        QTest::newRow("empty page") << QByteArray(R"({"data":[],"meta":{"current_page":1,"last_page":1,"total":0}})")
                                    << false << 0 << false << 0 << true << false;
        QTest::newRow("empty, no meta, full-page rule")
            << QByteArray(R"({"data":[]})") << true << 0 << false << 0 << false << false;
        // The same body under both rules: with NoMore the count of 15 is exact, with
        // MoreWhenFull15 it becomes "at least 15" because more may follow.
        QTest::newRow("full page without meta ends") << fifteen << false << 15 << false << 15 << false << false;
        QTest::newRow("full page without meta, more") << fifteen << true << 15 << true << 15 << false << true;
        // Page 1 of 2 means more to come, but without a total the count is the one listed item,
        // marked as a lower bound.
        QTest::newRow("meta without total")
            << QByteArray(R"({"data":[{"id":"a","name":"a"}],"meta":{"current_page":1,"last_page":2}})") << false << 1
            << true << 1 << false << true;
        // The total of 9 is taken as the cloud's count, yet without a last page there is no
        // further page, although only one item is listed.
        QTest::newRow("meta without last page") << QByteArray(R"({"data":[{"id":"a","name":"a"}],"meta":{"total":9}})")
                                                << true << 1 << false << 9 << true << false;
    }
    // Runs once for each row above, with a new fixture and list each time.
    void firstPage() {
        QFETCH(QByteArray, body);
        QFETCH(bool, fullPageHasMore);
        ClientFixture f(clock_);
        f.cloud.answerJson("GET", kItemsPath, 200, body);
        const PagedList<Item>::Fetch fetch = itemsFetch(*f.client);
        PagedList<Item> list(fetch, fullPageHasMore ? PageWithoutMeta::MoreWhenFull15 : PageWithoutMeta::NoMore);
        waitFor(list.refresh());
        QVERIFY(list.state().isData());
        QTEST(int(namesOf(list).size()), "items");
        QTEST(list.hasMore(), "hasMore");
        QTEST(list.count().value, "count");
        QTEST(list.count().of == ListCountOf::Cloud, "countIsCloud");
        QTEST(list.count().atLeast, "atLeast");
    }
};

// Defines a main() of its own with a QCoreApplication, so this test is a separate program and does
// not go through stateTestFactories().
QTEST_GUILESS_MAIN(PagedListTest)
#include "paged_list_test.moc"
