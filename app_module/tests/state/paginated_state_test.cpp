/*
 * Tests the paging and optimistic-update mixins without a network: the test plays the server by
 * resolving or rejecting Deferred pages. Because a Deferred resumes its waiters at once, the new
 * state can be checked on the very next line, with no event loop. ItemsNotifier records every page
 * its loadMore() asks for, and most paging tests begin with loadFirst(), which leaves a, b and c
 * on screen. pageFromMeta and guardFetch are tested on their own, without the notifier.
 */
#include <QSignalSpy>
#include <QtTest>

#include "core/state/optimistic_update_mixin.h"
#include "core/state/page_from_meta.h"
#include "core/state/paginated_notifier_mixin.h"
#include "tests/state/deferred.h"
#include "tests/state/state_tests.h"

using namespace qiro::app;
using qiro::app::test::Deferred;

namespace {

struct Item {
    QString id;
    QString name;
    // Compares the name as well, so a renamed item with a known id is unequal to the listed one;
    // the merge has to recognise it by id.
    friend bool operator==(const Item &, const Item &) = default;
};

struct Tag { // no id: told apart by ==
    QString label;
    friend bool operator==(const Tag &, const Tag &) = default;
};

using ItemsState = PaginatedState<Item>;

// A list notifier as the features write one: first page in build(), more by loadMore().
class ItemsNotifier : public PaginatedNotifierMixin<Item> {
public:
    // One entry per fetch, in call order: the page asked for and the answer to give. The
    // shared_ptr keeps each Deferred at a fixed address when the vector grows, since a waiting
    // fetch uses it through a raw pointer.
    std::vector<std::pair<int, std::shared_ptr<Deferred<ItemsState>>>> fetches;
    // A member of the derived class, so it is destroyed, and ends a waiting build(), while the
    // base part of the notifier still exists.
    std::shared_ptr<Deferred<ItemsState>> firstPage = std::make_shared<Deferred<ItemsState>>();

    QCoro::Task<void> loadMore(ShouldApply shouldApply = {}) {
        // Kept as a local of this coroutine so that the closure, and the `this` it holds, lasts
        // until loadMoreItems() ends, even while the fetch is suspended.
        const FetchPage fetchPage = [this](int page) -> QCoro::Task<ItemsState> {
            // Owned by the notifier, not by this frame: destroying the notifier
            // ends a fetch still waiting (WaitAbandoned).
            Deferred<ItemsState> *d = fetches.emplace_back(page, std::make_shared<Deferred<ItemsState>>()).second.get();
            co_return co_await d->wait();
        };
        co_await loadMoreItems(fetchPage, std::move(shouldApply));
    }

protected:
    QCoro::Task<ItemsState> build() override { co_return co_await firstPage->wait(); }
};

// The name is the id in upper case, which lets a test see whether an item was replaced. No page
// number is set here, so the 2 expected after a merge comes from the page asked for.
ItemsState page(QStringList ids, bool hasMore, int total = 0) {
    ItemsState s;
    for (const auto &id : ids)
        s.items.append({id, id.toUpper()});
    s.hasMore = hasMore;
    s.total = total;
    return s;
}

// Needs a notifier that has a value: the pointer is used unchecked.
QStringList idsOf(const ItemsNotifier &n) {
    QStringList out;
    for (const auto &i : n.valueOrNull()->items)
        out << i.id;
    return out;
}

// Loads the first page ["a", "b", "c"], total 30, more to come.
void loadFirst(ItemsNotifier &n) {
    // Starts build(), which then waits on firstPage; resolving it finishes the load before this
    // function returns.
    n.ensureLoaded();
    n.firstPage->resolve(page({"a", "b", "c"}, true, 30));
}

} // namespace

class PaginatedStateTest : public QObject {
    Q_OBJECT
private slots:
    void loadMoreBeforeFirstPageDoesNothing() {
        ItemsNotifier n;
        n.ensureLoaded();
        // Created after ensureLoaded(), so the signals of starting the first load are not counted.
        QSignalSpy spy(&n, &StateBase::changed);
        n.loadMore();
        QVERIFY(n.fetches.empty());
        QCOMPARE(spy.count(), 0);
    }

    void mergeSkipsKnownIdsAndAdvances() {
        ItemsNotifier n;
        loadFirst(n);
        // Runs as far as the fetch before returning, so the page is recorded and isLoadingMore is
        // set when the second call comes.
        auto task = n.loadMore();
        n.loadMore(); // the second call finds isLoadingMore and returns
        QCOMPARE(n.fetches.size(), size_t(1));
        // The first page is 1, so the next one asked for is 2.
        QCOMPARE(n.fetches[0].first, 2);
        QVERIFY(n.valueOrNull()->isLoadingMore);

        // "b" shifted onto page 2 on the server: it keeps its place and content.
        ItemsState second = page({"b", "d"}, false);
        second.items[0].name = QStringLiteral("changed");
        // Joins [a, b, c] with [b, d]: b is known and skipped, d is appended.
        n.fetches[0].second->resolve(second);
        QCOMPARE(idsOf(n), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(n.valueOrNull()->items[1].name, QStringLiteral("B"));
        QCOMPARE(n.valueOrNull()->currentPage, 2);
        QVERIFY(!n.valueOrNull()->hasMore);
        QVERIFY(!n.valueOrNull()->isLoadingMore);
        // The second page carries a total of 0, and the total of the first page stays.
        QCOMPARE(n.valueOrNull()->total, 30);

        n.loadMore(); // no more pages
        QCOMPARE(n.fetches.size(), size_t(1));
    }

    void pageOfKnownItemsStillAdvances() {
        ItemsNotifier n;
        loadFirst(n);
        n.loadMore();
        // Nothing new is added, but the page still counts as read. Otherwise the next load would
        // ask for page 2 again and never get past it.
        n.fetches[0].second->resolve(page({"a", "c"}, true));
        QCOMPARE(idsOf(n), (QStringList{"a", "b", "c"}));
        QCOMPARE(n.valueOrNull()->currentPage, 2);
        QVERIFY(n.valueOrNull()->hasMore);
    }

    void failedLoadRestoresAndRethrows() {
        ItemsNotifier n;
        loadFirst(n);
        bool thrown = false;
        // A named closure: the coroutine reads `n` and `thrown` through it after it has been
        // suspended, so it must not be a temporary.
        auto caller = [&]() -> QCoro::Task<void> {
            try {
                co_await n.loadMore();
            } catch (const std::runtime_error &) {
                thrown = true;
            }
        };
        caller();
        // Resumes the fetch, loadMore() and then the caller's catch, all before reject() returns.
        n.fetches[0].second->reject(std::runtime_error("500"));
        QVERIFY(thrown);
        QVERIFY(!n.valueOrNull()->isLoadingMore);
        // The page number does not move on a failure, which is why the retry below asks for page
        // 2.
        QCOMPARE(n.valueOrNull()->currentPage, 1);
        n.loadMore();
        QCOMPARE(n.fetches.back().first, 2); // the same page again
    }

    void shouldApplyFalseDropsPageAndFailure() {
        ItemsNotifier n;
        loadFirst(n);
        bool apply = true;
        n.loadMore([&] { return apply; });
        // The condition was true when the load began and is false when the answer comes, so it is
        // the later reading that drops the page.
        apply = false; // the venue changed meanwhile
        n.fetches[0].second->resolve(page({"x"}, false));
        QCOMPARE(idsOf(n), (QStringList{"a", "b", "c"}));

        ItemsNotifier m;
        loadFirst(m);
        bool thrown = false;
        auto caller = [&]() -> QCoro::Task<void> {
            try {
                // False from the start, and yet the fetch below exists: the condition does not
                // stop a request, it only decides what happens to its outcome.
                const ItemsNotifier::ShouldApply never = [] { return false; };
                co_await m.loadMore(never);
            } catch (...) {
                thrown = true;
            }
        };
        caller();
        // A dropped failure is not rethrown either; the caller sees loadMore() end normally.
        m.fetches[0].second->reject(std::runtime_error("late"));
        QVERIFY(!thrown);
    }

    void optimisticAddIsReplacedByMergedPage() {
        ItemsNotifier n;
        loadFirst(n);
        n.loadMore();
        n.addOptimistic({QStringLiteral("temp_1"), QStringLiteral("new")});
        QCOMPARE(idsOf(n).first(), QStringLiteral("temp_1"));
        // The page is joined to a, b and c, not to the four items on screen, so the temporary
        // entry disappears with the merge.
        n.fetches[0].second->resolve(page({"d"}, false));
        QCOMPARE(idsOf(n), (QStringList{"a", "b", "c", "d"}));
    }

    void edits() {
        ItemsNotifier n;
        loadFirst(n);
        n.addOptimistic({QStringLiteral("z"), QStringLiteral("Z")});
        QCOMPARE(idsOf(n), (QStringList{"z", "a", "b", "c"}));
        // An optimistic add goes to the front and leaves the total as the server gave it.
        QCOMPARE(n.valueOrNull()->total, 30);

        n.updateOptimistic([](const Item &i) { return i.id == u"b"; },
                           [](const Item &i) {
                               return Item{i.id, QStringLiteral("renamed")};
                           });
        // Index 2, because z was put in front: z, a, b, c.
        QCOMPARE(n.valueOrNull()->items[2].name, QStringLiteral("renamed"));

        QSignalSpy spy(&n, &StateBase::changed);
        n.removeOptimistic([](const Item &) { return false; });
        QCOMPARE(spy.count(), 1); // published even when nothing matched
        n.removeOptimistic([](const Item &i) { return i.id == u"a"; });
        QCOMPARE(idsOf(n), (QStringList{"z", "b", "c"}));

        // Takes the given list as it is, including its order.
        n.replaceListOptimistic({{QStringLiteral("c"), {}}, {QStringLiteral("z"), {}}});
        QCOMPARE(idsOf(n), (QStringList{"c", "z"}));
    }

    void editsWithoutValueAreDropped() {
        ItemsNotifier n;
        n.ensureLoaded();
        QSignalSpy spy(&n, &StateBase::changed);
        n.addOptimistic({QStringLiteral("x"), {}});
        QCOMPARE(spy.count(), 0);
        // The earlier add was dropped, not queued: only the item from the server is listed.
        n.firstPage->resolve(page({"a"}, false));
        QCOMPARE(idsOf(n), (QStringList{"a"}));
    }

    void revertState() {
        ItemsNotifier n;
        loadFirst(n);
        // A copy of the value before the edit, which can also be given to another notifier, as at
        // the end of this test.
        const auto saved = n.saveState();
        n.removeOptimistic([](const Item &i) { return i.id == u"b"; });
        n.revertState(saved);
        QCOMPARE(idsOf(n), (QStringList{"a", "b", "c"}));

        // Absent saved state: an error state stays an error state.
        ItemsNotifier failed;
        failed.ensureLoaded();
        failed.firstPage->reject(std::runtime_error("down"));
        // With nothing saved, the revert leaves the state as it is and does not turn the error
        // into an empty list.
        failed.revertState(std::nullopt);
        QVERIFY(failed.state().hasError());
        // A saved state replaces even a loading state.
        ItemsNotifier loading;
        loading.ensureLoaded();
        // Its first page is still unanswered here, and the saved value ends the loading state all
        // the same.
        loading.revertState(saved);
        QVERIFY(loading.state().isData());
        QCOMPARE(idsOf(loading), (QStringList{"a", "b", "c"}));
    }

    void itemsWithoutIdMergeByEquality() {
        // Both coroutines finish without suspending, so each result is in the state when the call
        // returns. The first page must say that more follows, or the second would not be fetched.
        PaginatedNotifierMixin<Tag> n([]() -> QCoro::Task<PaginatedState<Tag>> {
            co_return PaginatedState<Tag>{{Tag{"x"}, Tag{"y"}}, 1, true, false, 2};
        });
        n.ensureLoaded();
        n.loadMoreItems([](int) -> QCoro::Task<PaginatedState<Tag>> {
            co_return PaginatedState<Tag>{{Tag{"y"}, Tag{"z"}}, 2, false, false, 0};
        });
        // [x, y] joined with [y, z] gives three items, as the second y equals the first.
        QCOMPARE(n.valueOrNull()->items.size(), 3);
        QCOMPARE(n.valueOrNull()->items.last().label, QStringLiteral("z"));
    }

    void pageStateFromMeta() {
        const QList<Item> fifteen(15, Item{});
        PaginationMeta meta;
        meta.currentPage = 2;
        meta.lastPage = 3;
        meta.total = 41;
        // Page 2 of 3, so one more page follows.
        auto p = pageFromMeta(fifteen, meta, 2);
        QCOMPARE(p.currentPage, 2);
        QVERIFY(p.hasMore);
        QCOMPARE(p.total, 41);
        meta.currentPage.reset();
        meta.total.reset();
        // Page 3 is the last page, so none follows; the missing total falls back to the 15 items
        // given.
        p = pageFromMeta(fifteen, meta, 3);
        QCOMPARE(p.currentPage, 3); // the page asked for
        QVERIFY(!p.hasMore);
        QCOMPARE(p.total, 15);
        meta.lastPage.reset();
        QVERIFY(!pageFromMeta(fifteen, meta, 1).hasMore); // no last page: no further page
        // Without meta: only foods and branches guess from a full page.
        QVERIFY(!pageFromMeta(fifteen, std::nullopt, 1).hasMore);
        QVERIFY(pageFromMeta(fifteen, std::nullopt, 1, PageWithoutMeta::MoreWhenFull15).hasMore);
        // Without its first entry the list has 14 items, which is not a full page.
        QVERIFY(!pageFromMeta(fifteen.mid(1), std::nullopt, 1, PageWithoutMeta::MoreWhenFull15).hasMore);
    }

    void guardFetchLosesToOptimisticUpdate() {
        OptimisticUpdateMixin<int> list;
        Deferred<QList<int>> fetch;
        std::optional<QList<int>> got;
        // Runs until the fetch waits, so the update on the next line lands while the fetch is
        // under way.
        runGuarded(list, QList<int>{9}, fetch, got);
        list.updateStateOptimistically({1, 2});
        // The fetched 5, 6, 7 are discarded and the caller gets the list that is on screen.
        fetch.resolve({5, 6, 7});
        QCOMPARE(*got, (QList<int>{1, 2}));

        // No value on screen at that time: the fallback.
        OptimisticUpdateMixin<int> empty;
        Deferred<QList<int>> f1, f2;
        std::optional<QList<int>> first, second;
        runGuarded(empty, QList<int>{9}, f1, first);
        // Starting a second guarded fetch voids the first one. That one has no value on screen to
        // return, so it gives its fallback of 9, while the newer fetch gives its own result.
        runGuarded(empty, QList<int>(), f2, second); // a later guarded fetch
        f1.resolve({1});
        QCOMPARE(*first, (QList<int>{9}));
        f2.resolve({2});
        QCOMPARE(*second, (QList<int>{2}));
    }

private:
    // `list`, `fetch` and `out` are references that are used again after the wait, so they must
    // outlive the task; the fallback is taken by value.
    static QCoro::Task<void> runGuarded(OptimisticUpdateMixin<int> &list, QList<int> fallback,
                                        Deferred<QList<int>> &fetch, std::optional<QList<int>> &out) {
        const std::function<QCoro::Task<QList<int>>()> fetchOnce = [&fetch] { return fetch.wait(); };
        out = co_await list.guardFetch(std::move(fallback), fetchOnce);
    }
};

// Built during static initialisation, before main() asks for the factories.
static qiro::app::test::RegisterStateTest<PaginatedStateTest> registerPaginated;
#include "paginated_state_test.moc"
