// The tables repository through the real composition root against the
// stand-in cloud: the cloud's pages, a refused change shown and never kept or
// queued, a network failure kept in the local rows and queued, this station's
// hub answering without the cloud, and the keyed lists the screens watch.

#include "tables_harness.h"

#include "app/lan_hub_parts.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/sync/sync_engine.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/hub_tables/hub_tables_part.h"
#include "features/tables/data/table_mutations.h"
#include "features/tables/data/tables_lists.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_links.h"
#include "features/tables/module/tables_module.h"

using namespace tables_test;
namespace tbl = qiro::app::tables;
using qiro::common::waitFor;

namespace {

// Returns a reference into the harness's composition root, so it is valid only while the test's
// Harness lives. Going through the module gives the test the repository with its real
// collaborators instead of one built by hand.
tbl::TablesRepository &repo(Harness &h) { return h.root().tablesModule().tables(); }

// Flattens every recorded push into the actions it carried, in request order and then in body
// order. A push without mutations adds nothing. A mutation without an action adds an empty string,
// so it still makes the list non-empty and is noticed by nothingQueued().
std::vector<QString> pushedActions(Harness &h) {
    std::vector<QString> out;
    for (const auto &r : h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/sync/push"))) {
        const Json body = r.json();
        // The object check has to come first: value() throws on JSON that is not an object, and a
        // push with an empty or odd body would then end the test here instead of counting as no
        // mutations.
        const Json mutations = body.is_object() ? body.value("mutations", Json::array()) : Json::array();
        for (const Json &m : mutations)
            out.push_back(QString::fromStdString(m.value("action", std::string())));
    }
    return out;
}

// A worker link that is still connecting; its wait ends connected, or not.
class ConnectingLink : public tbl::TablesWorkerLink {
public:
    // The flag decides both what waitForConnection() answers and whether state() moves on to
    // connected, so the two cannot disagree in a test.
    explicit ConnectingLink(bool arrives) : arrives_(arrives) {}
    qiro::app::lan::LanConnectionState state() const override { return state_; }
    QCoro::Task<bool> waitForConnection() override {
        ++waits;
        if (arrives_) state_ = qiro::app::lan::LanConnectionState::connected;
        co_return arrives_;
    }
    // Ignores what is asked and answers one section whose id, tgr-hub, marks the result as the
    // hub's. The test that uses this link tells the two sources apart by that id and by the count
    // of one.
    QCoro::Task<std::optional<std::vector<Json>>> fetch(QString, QString, QString) override {
        ++fetches;
        co_return std::vector<Json>{Json::object({{"id", "tgr-hub"}, {"name", "هاب"}, {"branch_id", "brn-0001"}})};
    }
    QCoro::Task<Json> send(QByteArray, QString, Json) override { co_return Json(); }
    // Public counters: the test reads them to prove that the repository waited once and did not go
    // on to fetch when the wait failed.
    int waits = 0;
    int fetches = 0;

private:
    bool arrives_;
    qiro::app::lan::LanConnectionState state_ = qiro::app::lan::LanConnectionState::connecting;
};

// Looks at both ends of the queue. The database alone would miss a change that was queued, pushed
// and already settled; the cloud's requests alone would miss one still waiting to be pushed.
bool nothingQueued(Harness &h) {
    return h.root().appDatabase().getUnsettledMutations().empty() && pushedActions(h).empty();
}

} // namespace

// Every test builds its own Harness and signs in, so no rows, queue or recorded requests pass from
// one test to the next. Most list the branch's tables first, because that is what puts the local
// rows in place that later checks read. The slots ending in _data feed rows to the slot of the
// same name.
class TablesDataTest : public QObject {
    Q_OBJECT

private slots:
    void cloudPagesThrough() {
        Harness h;
        h.signIn();
        const tbl::TablesPageResult first = waitFor(repo(h).list(standin::kBranchCenterId, 1));
        QCOMPARE(int(first.tables.size()), 10);
        QCOMPARE(first.meta.lastPage.value_or(0), 2);
        QCOMPARE(first.meta.total.value_or(0), 12);
        const tbl::TablesPageResult second = waitFor(repo(h).list(standin::kBranchCenterId, 2));
        QCOMPARE(int(second.tables.size()), 2);
        // The pages are kept for offline use.
        QCOMPARE(int(h.root().appDatabase().getLocalTables(standin::kBranchCenterId).size()), 12);
    }

    void cloudSeatingIsTheCloudsAnswer() {
        Harness h;
        h.signIn();
        waitFor(repo(h).list(standin::kBranchCenterId, 1));
        tbl::StartTableSessionPayload p;
        p.occupiedSeats = 2;
        const auto answer = waitFor(repo(h).startSession(QStringLiteral("tbl-0001"), p));
        QVERIFY(!answer.isOffline);
        // The prefix tells where a seating came from: ses- is an id given by the cloud, while one
        // kept offline starts with session_, as networkFailureIsKeptAndQueued() checks.
        QVERIFY(answer.data.id.startsWith(QStringLiteral("ses-")));
        const auto row = h.root().appDatabase().getLocalTableById(QStringLiteral("tbl-0001"));
        QVERIFY(row);
        QCOMPARE(tbl::TableModel::fromJson(*row).activeSession->id, answer.data.id);
        QVERIFY(nothingQueued(h));
    }

    void refusalReachesTheCallerAndIsNotQueued_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::newRow("seat an occupied table (409)") << "start-occupied" << 409;
        QTest::newRow("invalid duration (422)") << "extend-zero" << 422;
        QTest::newRow("forbidden (403)") << "release-forbidden" << 403;
        QTest::newRow("server error (500) is no network failure") << "release-500" << 500;
    }
    void refusalReachesTheCallerAndIsNotQueued() {
        QFETCH(QString, operation);
        QFETCH(int, status);
        Harness h;
        h.signIn();
        waitFor(repo(h).list(standin::kBranchCenterId, 1));
        // Kept whole, so the comparison at the end covers the entire stored row. A change written
        // locally before the cloud refused it and not taken back would show there.
        const auto before = h.root().appDatabase().getLocalTableById(QStringLiteral("tbl-0103"));
        // Stays 0 when nothing is thrown or the error has no status. A call that quietly succeeds
        // therefore fails the comparison with 409, 422, 403 or 500.
        int seen = 0;
        try {
            if (operation == QLatin1String("start-occupied")) {
                waitFor(repo(h).startSession(QStringLiteral("tbl-0103"), {}));
            } else if (operation == QLatin1String("extend-zero")) {
                waitFor(repo(h).extendTime(QStringLiteral("ses-0001"), 0));
            } else {
                h.cloud->fake().failNext(QStringLiteral("/v1/vendor/tables/tbl-0103/release"), status);
                waitFor(repo(h).releaseTable(QStringLiteral("tbl-0103")));
            }
        } catch (const qiro::app::AppError &e) {
            seen = e.statusCode().value_or(0);
        }
        QCOMPARE(seen, status);
        QVERIFY(nothingQueued(h));
        QCOMPARE(h.root().appDatabase().getLocalTableById(QStringLiteral("tbl-0103")), before);
    }

    void networkFailureIsKeptAndQueued() {
        Harness h;
        h.signIn();
        waitFor(repo(h).list(standin::kBranchCenterId, 1));
        // Only the path that starts a seating is dropped. The sync push path still answers, which
        // is how the queued change can reach the cloud later in this test.
        h.cloud->fake().dropNext(QStringLiteral("/v1/vendor/tables/tbl-0002/sessions"), -1);
        tbl::StartTableSessionPayload p;
        p.occupiedSeats = 3;
        const auto answer = waitFor(repo(h).startSession(QStringLiteral("tbl-0002"), p));
        QVERIFY(answer.isOffline);
        QVERIFY(answer.data.id.startsWith(QStringLiteral("session_")));
        const auto row = h.root().appDatabase().getLocalTableById(QStringLiteral("tbl-0002"));
        QCOMPARE(tbl::TableModel::fromJson(*row).activeSession->occupiedSeats, 3);
        // The push runs on its own after the call has returned, so the test polls for it. The
        // comparison that follows also rules out a second push of the same seating.
        QVERIFY(QTest::qWaitFor([&] { return !pushedActions(h).empty(); }, 10000));
        QCOMPARE(pushedActions(h), std::vector<QString>{QStringLiteral("start_session")});
    }

    // Seatings changed while the cloud was cut reach it through the sync road:
    // a seating started, extended and updated under its local id, and a join.
    void seatingChangesKeptOfflineReachTheCloud() {
        Harness h;
        h.signIn();
        waitFor(repo(h).list(standin::kBranchCenterId, 1));
        auto &network = h.root().cloud().networkService();
        qiro::testkit::setStandInReachable(*h.cloud, false);
        // The service has to notice the cut before the first change is made. The loop asks it up
        // to 50 times, so a service that never notices lets the test go on and fail at the
        // isOffline checks instead of hanging.
        for (int i = 0; i < 50 && network.cloudAvailable(); ++i)
            waitFor(network.checkReachability(false));
        // Attached before the first change, so a drop at any point of the sync is counted.
        QSignalSpy dropped(&h.root().syncEngine(), &qiro::app::SyncEngine::seatingChangeDropped);

        tbl::StartTableSessionPayload seat;
        seat.occupiedSeats = 3;
        const auto started = waitFor(repo(h).startSession(QStringLiteral("tbl-0002"), seat));
        QVERIFY(started.isOffline);
        // The following calls address the seating by an id the cloud has never issued. For them to
        // arrive, the sync has to carry them over to the id the cloud gives the seating when its
        // start is accepted.
        const QString localSession = started.data.id;
        // The 150 is the whole duration and not minutes to add: after the sync the cloud's seating
        // has a duration of exactly 150.
        QVERIFY(waitFor(repo(h).extendTime(localSession, 150)).isOffline);
        tbl::UpdateTableSessionPayload update;
        update.customerName = QStringLiteral("رضا");
        QVERIFY(waitFor(repo(h).updateSession(localSession, update)).isOffline);
        QVERIFY(waitFor(repo(h).joinTables(QStringLiteral("tbl-0001"),
                                           {QStringLiteral("tbl-0104"), QStringLiteral("tbl-0105")}, 5,
                                           QStringLiteral("occupied")))
                    .isOffline);

        qiro::testkit::setStandInReachable(*h.cloud, true);
        for (int i = 0; i < 50 && !network.cloudAvailable(); ++i)
            waitFor(network.checkReachability(false));
        auto waiting = [&] { return h.root().syncEngine().localTransport().waitingCount(); };
        // An empty queue is not enough by itself, since a change that was thrown away also leaves
        // it. Together with the zero drops checked next it means the changes were accepted.
        QVERIFY(h.waitTicking([&] { return waiting() == 0; }, 30000));
        QCOMPARE(dropped.count(), 0);

        const tbl::TablesPageResult page = waitFor(repo(h).list(standin::kBranchCenterId, 1));
        // Returns a pointer into page.tables, so it is good only while page stays unchanged. A
        // table that is not listed gives null, which is why the checks test the pointer before
        // they read through it.
        const auto table = [&](const char *id) -> const tbl::TableModel * {
            for (const tbl::TableModel &t : page.tables)
                if (t.id == QLatin1String(id)) return &t;
            return nullptr;
        };
        const tbl::TableModel *seated = table("tbl-0002");
        QVERIFY(seated && seated->activeSession);
        QVERIFY(seated->activeSession->id.startsWith(QStringLiteral("ses-"))); // the cloud's seating
        QCOMPARE(seated->activeSession->occupiedSeats, 3);
        QCOMPARE(seated->activeSession->sessionDurationMinutes, 150);
        QCOMPARE(seated->activeSession->customerName.value_or(QString()), QStringLiteral("رضا"));
        const tbl::TableModel *head = table("tbl-0001");
        QVERIFY(head && head->activeSession);
        QVERIFY(head->activeSession->id.startsWith(QStringLiteral("ses-")));
        QCOMPARE(head->activeSession->joinedTableIds, QStringList({"tbl-0104", "tbl-0105"}));
        QCOMPARE(head->activeSession->occupiedSeats, 5);
        for (const char *child : {"tbl-0104", "tbl-0105"}) {
            QVERIFY(table(child) && table(child)->isJoinedChild);
            QCOMPARE(table(child)->joinedParentTableId.value_or(QString()), QStringLiteral("tbl-0001"));
        }
    }

    void releaseLeavesTheTablesOrdersAlone() {
        Harness h;
        h.signIn();
        waitFor(repo(h).list(standin::kBranchCenterId, 1));
        h.cloud->fake().dropNext(QStringLiteral("/v1/vendor/tables/tbl-0103/release"), -1);
        // The order is written only to the local database and refers to the table about to be
        // released. The dropped release takes the offline road, where the table's row is changed
        // locally, and that change must not reach the order's status.
        const Json order = Json::parse(R"({"id":"local-o1","table_id":"tbl-0103","status":"preparing",
            "branch_id":"brn-0001","order_number":7,"items":[]})");
        h.root().appDatabase().upsertLocalOrder(order);
        const auto answer = waitFor(repo(h).releaseTable(QStringLiteral("tbl-0103")));
        QVERIFY(answer.isOffline);
        QVERIFY(!answer.data.activeSession);
        const auto kept = h.root().appDatabase().getLocalOrderById(QStringLiteral("local-o1"));
        QVERIFY(kept);
        QCOMPARE(kept->value("status", std::string()), std::string("preparing"));
    }

    void hubStationAnswersWithoutTheCloud() {
        Harness h(true);
        h.signIn();
        qiro::app::lan::LanHubServer &server = h.root().lanHub().server();
        // The hub starts by itself after sign-in. Listing before it runs could be answered by the
        // cloud, and the later checks would then say nothing about the hub.
        QVERIFY(QTest::qWaitFor([&] { return server.isRunning(); }, 15000));
        // The first listing comes from the hub and fills it from the cloud behind.
        waitFor(repo(h).list(standin::kBranchCenterId, 1));
        QVERIFY(QTest::qWaitFor([&] { return h.root().lanHubParts().tables().getTables().size() >= 12; }, 10000));
        const tbl::TablesPageResult listed = waitFor(repo(h).list(standin::kBranchCenterId, 1));
        // Twelve in one page shows that the hub answered: the cloud gives 10 a page, as
        // cloudPagesThrough() checks.
        QCOMPARE(int(listed.tables.size()), 12);
        // Forgets the requests made while the hub was being filled, so the check below sees only
        // what the seating caused.
        h.cloud->fake().clearRequests();
        const auto answer = waitFor(repo(h).startSession(QStringLiteral("tbl-0104"), {}));
        QVERIFY(!answer.isOffline);
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/tables/tbl-0104/sessions")).isEmpty());
        QVERIFY(h.root().lanHubParts().tables().getTable(QStringLiteral("tbl-0104"))->activeSession);
    }

    // A list's key is what it shows, never its page: the tables page and the
    // waiter floor (100 a page) hold different lists of one branch.
    void listKeysNameTheirLists_data() {
        QTest::addColumn<int>("otherPage");
        QTest::addColumn<int>("otherSize"); // 0: none
        QTest::addColumn<QString>("otherSearch");
        QTest::addColumn<bool>("same");
        QTest::newRow("only the page differs") << 3 << 0 << QString() << true;
        QTest::newRow("the floor's page size") << 1 << 100 << QString() << false;
        QTest::newRow("a search") << 1 << 0 << QStringLiteral("VIP") << false;
    }
    void listKeysNameTheirLists() {
        QFETCH(int, otherPage);
        QFETCH(int, otherSize);
        QFETCH(QString, otherSearch);
        QFETCH(bool, same);
        Harness h;
        h.signIn();
        tbl::TablesLists &lists = h.root().tablesModule().lists();
        const tbl::TablesListParams page{standin::kBranchCenterId, std::nullopt, 1, std::nullopt};
        tbl::TablesListParams other{standin::kBranchCenterId,
                                    otherSearch.isEmpty() ? std::nullopt : std::optional<QString>(otherSearch),
                                    otherPage, otherSize ? std::optional<int>(otherSize) : std::nullopt};
        QCOMPARE(page == other, same);
        // Equal keys must hash alike or a lookup would miss the open list. Unequal keys may
        // collide in general; for the fixed values of these rows the hashes are expected to
        // differ.
        QCOMPARE(qHash(page) == qHash(other), same);
        auto a = lists.tables(page);
        auto b = lists.tables(other);
        // Compares the shared pointers, not the contents: one key has to give one and the same
        // list object to all who hold it. liveTables() then finds that object without making a new
        // one.
        QCOMPARE(a == b, same);
        QVERIFY(lists.liveTables(other) == b);
        // A list no view holds is let go.
        a.reset();
        b.reset();
        QVERIFY(!lists.liveTables(other));
    }

    // A list holds every page the cloud has, so the page's count and search
    // do not stop at the first ten; no further page is left to ask for.
    void listsHoldEveryPage() {
        Harness h;
        h.signIn();
        h.cloud->fake().clearRequests();
        auto list = h.root().tablesModule().lists().tables({standin::kBranchCenterId, std::nullopt, 1, std::nullopt});
        // Waits for the end of loading as well as for a value, because a value can be there while
        // a further page is still on its way.
        QTRY_VERIFY(list->valueOrNull() && !list->isLoading());
        QCOMPARE(int(list->valueOrNull()->items.size()), 12);
        QVERIFY(!list->hasMore());
        QVERIFY(!list->partial());
        QCOMPARE(list->count().value, 12);
        // A request without a page parameter counts as page 1. The check asks only that both pages
        // were requested, so a page read twice does not fail it.
        QStringList pages;
        for (const auto &r : h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/tables")))
            pages << r.queryValue(u"page", QStringLiteral("1"));
        QVERIFY2(pages.contains(QStringLiteral("1")) && pages.contains(QStringLiteral("2")),
                 qPrintable(pages.join(u',')));
    }

    // A table or section written through the mutations reloads every open
    // list, each with its own key, and tells the views that keep their own.
    void aWriteReloadsEveryOpenList() {
        Harness h;
        h.signIn();
        tbl::TablesLists &lists = h.root().tablesModule().lists();
        auto page = lists.tables({standin::kBranchCenterId, std::nullopt, 1, std::nullopt});
        auto floor = lists.tables({standin::kBranchCenterId, std::nullopt, 1, 100});
        auto sections = lists.groups({standin::kBranchCenterId, std::nullopt});
        QTRY_VERIFY(page->valueOrNull() && floor->valueOrNull() && sections->valueOrNull());
        QCOMPARE(floor->count().value, 12);
        QSignalSpy told(&lists, &tbl::TablesLists::tablesInvalidated);
        // Built without the lists or the undo manager. The only way from this write to the open
        // lists is the invalidation hub, so the counts below prove that road.
        tbl::TableMutations tables(repo(h), h.root().cloud().cacheInvalidation());
        tbl::TablePayload t;
        t.branchId = standin::kBranchCenterId;
        t.tableNumber = QStringLiteral("77");
        waitFor(tables.createTable(t));
        QCOMPARE(told.count(), 1);
        QTRY_COMPARE(floor->count().value, 13);
        QTRY_COMPARE(page->count().value, 13);
        tbl::TableGroupMutations groups(h.root().tablesModule().groups(), h.root().cloud().cacheInvalidation());
        tbl::TableGroupPayload g;
        g.branchId = standin::kBranchCenterId;
        g.name = QStringLiteral("بالکن");
        const int before = int(sections->valueOrNull()->items.size());
        waitFor(groups.createGroup(g));
        QTRY_COMPARE(int(sections->valueOrNull()->items.size()), before + 1);
    }

    void sectionsAndTablesWrites() {
        Harness h;
        h.signIn();
        tbl::TableGroupsRepository &groups = h.root().tablesModule().groups();
        tbl::TableGroupPayload g;
        g.branchId = standin::kBranchCenterId;
        g.name = QStringLiteral("VIP");
        g.branchMenus = {tbl::TableGroupMenuModel{QStringLiteral("mnu-0001"), std::nullopt, true},
                         tbl::TableGroupMenuModel{QStringLiteral("mnu-0002"), std::nullopt, true}};
        const tbl::TableGroupModel made = waitFor(groups.create(g));
        QCOMPARE(int(made.branchMenus.size()), 2);
        const auto sent = h.bodiesTo(QStringLiteral("/v1/vendor/table-groups"), QStringLiteral("POST")).last();
        // The menu's middle field was left unset and must not appear in the body at all, not even
        // as null.
        QCOMPARE(sent["branch_menus"][0], Json::parse(R"({"id":"mnu-0001","show_online":true})"));
        tbl::TablePayload t;
        t.branchId = standin::kBranchCenterId;
        // The branch already has a table 1, so this create is refused. The message is read from
        // the error's field errors.
        t.tableNumber = QStringLiteral("1");
        QString refused;
        try {
            waitFor(repo(h).create(t));
        } catch (const qiro::app::AppError &e) {
            refused = e.errors().firstMessage().value_or(QString());
        }
        QCOMPARE(refused, QStringLiteral("این شماره میز در این شعبه وجود دارد."));
        t.tableNumber = QStringLiteral("40");
        t.tableGroupId = made.id;
        const tbl::TableModel table = waitFor(repo(h).create(t));
        QCOMPARE(table.tableGroupId.value_or(QString()), made.id);
        const auto listed = waitFor(groups.list(standin::kBranchCenterId));
        QCOMPARE(int(listed.size()), 3);

        // The body's keys in their order; a table moved out of its group sends the group as null.
        const Json created = h.bodiesTo(QStringLiteral("/v1/vendor/tables"), QStringLiteral("POST")).last();
        QStringList keys;
        for (const auto &[k, v] : created.items())
            keys << QString::fromStdString(k);
        // The list is compared in order and is not alphabetical, so the payload has to write its
        // keys in this sequence. A sixth key for a field left unset would fail it too.
        QCOMPARE(keys,
                 (QStringList{"branch_id", "table_group_id", "table_number", "seating_duration_minutes", "is_active"}));
        t.tableGroupId.reset();
        const tbl::TableModel moved = waitFor(repo(h).update(table.id, t));
        QVERIFY(!moved.tableGroupId);
        const Json updated = h.bodiesTo(QStringLiteral("/v1/vendor/tables/") + table.id, QStringLiteral("PUT")).last();
        // Asks for the key and for its null separately: a body that left the key out would not
        // tell the cloud to take the table out of its group.
        QVERIFY(updated.contains("table_group_id") && updated["table_group_id"].is_null());
    }

    void connectingWorkerIsWaitedFor_data() {
        QTest::addColumn<bool>("arrives");
        QTest::newRow("connects") << true;
        QTest::newRow("never connects") << false;
    }

    void connectingWorkerIsWaitedFor() {
        QFETCH(bool, arrives);
        Harness h;
        h.signIn();
        ConnectingLink link(arrives);
        // The link is declared before the repository that holds a pointer to it, so it is
        // destroyed after it. The null entries leave out the collaborators this listing does not
        // need.
        tbl::TableGroupsRepository groups(tbl::TablesCollaborators{
            h.root().cloud().cachedApiClient(), nullptr, &link, nullptr, &h.root().preferences(),
            &h.root().appDatabase(), &h.root().cloud().networkService(), &h.clock});
        const auto listed = waitFor(groups.list(standin::kBranchCenterId));
        QCOMPARE(link.waits, 1);
        // Connected in time, the hub's list; else the cloud's two sections.
        QCOMPARE(link.fetches, arrives ? 1 : 0);
        QCOMPARE(int(listed.size()), arrives ? 1 : 2);
        if (arrives) QCOMPARE(listed.front().id, QStringLiteral("tgr-hub"));
    }

    void idsStayOnePathSegment() {
        Harness h;
        h.signIn();
        h.cloud->fake().clearRequests();
        // Swallows the error, since these ids exist nowhere and only the address that was sent
        // matters. Each call is waited for before the next starts, which fixes the order compared
        // at the end.
        const auto refused = [](auto task) {
            try {
                waitFor(std::move(task));
            } catch (const std::exception &) {
            }
        };
        refused(repo(h).detail(QStringLiteral("tbl-0101/../tbl-0102")));
        refused(h.root().tablesModule().groups().remove(QStringLiteral("tgr-0001?all=1")));
        refused(repo(h).getSessionActions(QStringLiteral("ses#1")));
        QStringList sent;
        for (const auto &r : h.cloud->fake().requests())
            if (r.path.startsWith(QLatin1String("/v1/vendor/table")) && r.rawPath.contains('%'))
                sent << r.method + u' ' + QString::fromLatin1(r.rawPath);
        // Each sign that has a meaning in a URL must arrive encoded: / as %2F, ? as %3F, = as %3D
        // and # as %23. Sent raw, the first id would lead to tbl-0102 and the second would turn
        // its tail into a query.
        QCOMPARE(sent, (QStringList{QStringLiteral("GET /v1/vendor/tables/tbl-0101%2F..%2Ftbl-0102"),
                                    QStringLiteral("DELETE /v1/vendor/table-groups/tgr-0001%3Fall%3D1"),
                                    QStringLiteral("GET /v1/vendor/table-sessions/ses%231/actions")}));
    }
};

// Supplies main() for this one class. The .moc include after it is needed because the Q_OBJECT
// class is declared in a .cpp; without it the link fails for want of the meta-object code.
QTEST_MAIN(TablesDataTest)
#include "tst_tables_data.moc"
