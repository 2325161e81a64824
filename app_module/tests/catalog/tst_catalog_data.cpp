#include <QApplication>
#include <QtTest>

#include "harness/app_window_harness.h"

#include "common/async/spawn.h"
#include "common/json/json.h"
#include "common/sqlite/statement.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/networking/network_service.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "core/ui_presentation/toast_service.h"
#include "features/catalog/presentation/catalog_pages.h"
#include "features/catalog/state/catalog_module.h"
#include "features/inventory/data/inventory_api.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_text_field.h"
#include "shared/components/entity_cards.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/app_button.h"

using namespace qiro::app;
using namespace qiro::app::catalog;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

namespace {

struct Harness : apptest::Harness {
    Harness() : apptest::Harness([this](CompositionRootOptions &) { clock.setNow(QDateTime::currentDateTimeUtc()); }) {
        apptest::screenshotsAs(&window, {.prefix = QStringLiteral("catalog")});
    }

    void signIn() { signInWithCode(); }

    CatalogModule &catalog() { return root->catalog(); }
    CatalogRepository &repo() { return catalog().repository(); }

    int localCount(const char *table, const QString &where = QStringLiteral("1")) {
        auto st = root->appDatabase().database().prepare(
            (QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table) + " WHERE " + where).toStdString());
        st.step();
        return static_cast<int>(st.get<std::int64_t>(0));
    }

    int cloudCount(const QString &sql) {
        auto st = cloud->db().prepare(sql.toStdString());
        st.step();
        return static_cast<int>(st.get<std::int64_t>(0));
    }
};

using apptest::shootAll;

int countNamed(QWidget *root, const char *prefix) {
    int n = 0;
    for (auto *w : root->findChildren<QWidget *>())
        if (w->objectName().startsWith(QLatin1String(prefix))) ++n;
    return n;
}

template <class T>
QStringList namesOf(const T &items) {
    QStringList out;
    for (const auto &i : items)
        out << i.name;
    return out;
}

} // namespace

class CatalogDataTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    // The menus list shows the café's menus; the form sheet creates a menu
    // that then heads the list; the detail shows the menu's categories.
    void menuPages() {
        Harness h;
        h.signIn();
        CatalogPageContext ctx{h.catalog(), &h.root->toastService(), {}};
        QString opened;
        ctx.go = [&opened](const QString &path) { opened = path; };
        auto *list = new MenusListPage(ctx);
        h.window.setCentralWidget(list);
        h.window.show();
        QVERIFY(QTest::qWaitFor([&] { return list->findChild<QWidget *>("menuCard_mnu-0001") != nullptr; }, 10000));
        shootAll(list, QStringLiteral("menus_list"));
        // A tap opens the menu's edit sheet over the list, not another page.
        emit static_cast<EntityCardFrame *>(list->findChild<QWidget *>("menuCard_mnu-0001"))->tapped();
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *f = h.window.findChild<MenuFormPage *>();
                return f && f->nameField()->text() == QStringLiteral("منوی اصلی");
            },
            10000));
        QVERIFY(opened.isEmpty());
        auto *editing = h.window.findChild<MenuFormPage *>();
        QiroModalRoute::of(editing)->pop(QVariant());
        QVERIFY(QTest::qWaitFor([&] { return h.window.findChild<MenuFormPage *>() == nullptr; }, 5000));

        list->addMenu();
        QVERIFY(QTest::qWaitFor([&] { return h.window.findChild<MenuFormPage *>() != nullptr; }, 5000));
        auto *form = h.window.findChild<MenuFormPage *>();
        QVERIFY(!form->saveButton()->isEnabled()); // nothing typed yet
        form->nameField()->controller()->setText(QStringLiteral("منوی شب"));
        QVERIFY(form->saveButton()->isEnabled());
        shootAll(form, QStringLiteral("menu_form_sheet"));
        form->saveButton()->click();
        // The new menu heads the list at once, then comes back from the cloud with its own id.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto *v = h.catalog().state().menus().valueOrNull();
                if (!v) return false;
                for (const auto &m : v->items)
                    if (m.name == QStringLiteral("منوی شب") && !m.id.startsWith(QLatin1String("temp_"))) return true;
                return false;
            },
            10000));
        QCOMPARE(h.cloudCount("SELECT COUNT(*) FROM catalog_records WHERE kind = 'menu' AND data LIKE '%منوی شب%'"), 1);

        auto *detail = new MenuDetailPage(ctx, QStringLiteral("mnu-0001"));
        h.window.setCentralWidget(detail);
        QVERIFY(QTest::qWaitFor([&] { return countNamed(detail, "menuCategoryCard_") == 4; }, 10000));
        shootAll(detail, QStringLiteral("menu_detail"));

        auto *cats = new CategoriesListPage(ctx);
        h.window.setCentralWidget(cats);
        QVERIFY(QTest::qWaitFor([&] { return countNamed(cats, "categoryCard_") >= 5; }, 10000));
        shootAll(cats, QStringLiteral("categories_list"));
    }

    // The sample menu reaches the app, and reads leave their copy in the local tables.
    void listsThroughTheRoot() {
        Harness h;
        h.signIn();
        auto &menus = h.catalog().state().menus();
        const auto page = waitFor(menus.future());
        QVERIFY(namesOf(page.items).contains(QStringLiteral("منوی اصلی")));
        QCOMPARE(h.localCount("menus"), page.items.size());

        const auto cats = waitFor(h.catalog().state().categories().future());
        QVERIFY(cats.items.size() >= 5);
        QCOMPARE(cats.items.front().menus.front().id, QStringLiteral("mnu-0001"));

        const auto foods = waitFor(h.repo().getFoods(1));
        QVERIFY(!foods.isOffline);
        QVERIFY(foods.data.size() >= 10);
        QCOMPARE(h.localCount("foods"), int(foods.data.size()));

        const auto menuCats = waitFor(h.catalog().state().menuCategories(QStringLiteral("mnu-0002")).future());
        QCOMPARE(namesOf(menuCats.items), QStringList{QStringLiteral("صبحانه ایرانی")});
    }

    // Create, edit and delete a menu online; a refused write reaches the caller
    // and leaves nothing behind locally.
    void menuWritesOnline() {
        Harness h;
        h.signIn();
        auto &mutations = h.catalog().menuMutations();
        waitFor(h.catalog().state().menus().future());
        Json payload = Json::object({{"name", "منوی شب"}, {"description", "بعد از ۱۸"}, {"is_active", true}});
        const catalog::Menu created = waitFor(mutations.createMenu(payload));
        QVERIFY(!created.id.startsWith("temp_"));
        // A menu put on no branch lists none.
        QVERIFY(created.branchMenus && created.branchMenus->is_array() && created.branchMenus->empty());
        QVERIFY(namesOf(h.catalog().state().menus().valueOrNull()->items).contains(QStringLiteral("منوی شب")));

        Json edit = Json::object({{"name", "منوی شام"}});
        waitFor(mutations.updateMenu(created.id, edit));
        QCOMPARE(waitFor(h.repo().getMenu(created.id)).data.name, QStringLiteral("منوی شام"));
        QCOMPARE(h.localCount("menus", QStringLiteral("name = 'منوی شام'")), 1);

        waitFor(mutations.commitDeleteMenu(created.id));
        QVERIFY(!namesOf(h.catalog().state().menus().valueOrNull()->items).contains(QStringLiteral("منوی شام")));
        QCOMPARE(h.localCount("menus", QStringLiteral("id = '") + created.id + "'"), 0);

        const int before = h.localCount("menus");
        Json bad = Json::object({{"name", ""}});
        bool refused = false;
        try {
            waitFor(mutations.createMenu(bad));
        } catch (const AppError &e) {
            refused = e.code() != AppErrorCode::networkError;
        }
        QVERIFY(refused);
        QCOMPARE(h.localCount("menus"), before);
        QCOMPARE(h.localCount("sync_mutations"), 0);
    }

    // Offline: the write lands in the local table and the queue, the caller gets
    // the offline notice, lists read the local copy; back online the queue
    // reaches the cloud once.
    void offlineEditQueuedThenSynced() {
        Harness h;
        h.signIn();
        waitFor(h.catalog().state().menus().future());
        waitFor(h.catalog().state().categories().future());
        qiro::testkit::setStandInReachable(*h.cloud, false);

        bool notice = false;
        try {
            Json edit = Json::object({{"name", "منوی اصلی کافه"}});
            waitFor(h.catalog().menuMutations().updateMenu(QStringLiteral("mnu-0001"), edit));
        } catch (const OfflineSyncQueuedException &) {
            notice = true;
        }
        QVERIFY(notice);
        QCOMPARE(h.localCount("menus", QStringLiteral("name = 'منوی اصلی کافه'")), 1);

        QString tempId;
        try {
            Json create = Json::object({{"name", "دسر"}});
            waitFor(h.catalog().categoryMutations().createCategory(create));
        } catch (const OfflineSyncQueuedException &) {
            tempId = QStringLiteral("temp_");
        }
        QCOMPARE(tempId, QStringLiteral("temp_"));
        QCOMPARE(h.localCount("categories", QStringLiteral("id LIKE 'temp_%' AND name = 'دسر'")), 1);
        QCOMPARE(h.localCount("sync_mutations"), 2);

        const auto offlineMenus = waitFor(h.repo().getMenus());
        QVERIFY(offlineMenus.isOffline);
        QVERIFY(namesOf(offlineMenus.data).contains(QStringLiteral("منوی اصلی کافه")));
        const auto offlineCats = waitFor(h.repo().getCategories(1));
        QVERIFY(offlineCats.isOffline);
        QVERIFY(namesOf(offlineCats.data).contains(QStringLiteral("دسر")));

        qiro::testkit::setStandInReachable(*h.cloud, true);
        for (int i = 0; i < 50 && !h.root->networkService().cloudAvailable(); ++i)
            waitFor(h.root->networkService().checkReachability(false));
        // Virtual time moves in short steps: past the back-off of the failed
        // pushes, never past a request's own time-out.
        auto waiting = [&] { return h.root->syncEngine().localTransport().waitingCount(); };
        for (int i = 0; i < 400 && waiting() > 0; ++i) {
            h.clock.advance(std::chrono::seconds(2));
            QTest::qWait(20);
        }
        QCOMPARE(waiting(), 0);
        QCOMPARE(h.cloudCount("SELECT COUNT(*) FROM sync_applied WHERE lower(entity) = 'menu' AND action = 'update' "
                              "AND local_id = 'mnu-0001'"),
                 1);
        QCOMPARE(
            h.cloudCount("SELECT COUNT(*) FROM sync_applied WHERE lower(entity) = 'category' AND action = 'create'"),
            1);
        // The temporary id was replaced by the cloud's, and the cloud's catalog has both changes.
        QCOMPARE(h.localCount("categories", QStringLiteral("id LIKE 'temp_%'")), 0);
        QCOMPARE(waitFor(h.repo().getMenu(QStringLiteral("mnu-0001"))).data.name, QStringLiteral("منوی اصلی کافه"));
        const auto cats = waitFor(h.repo().getCategories(1));
        QVERIFY(!cats.isOffline);
        QVERIFY(namesOf(cats.data).contains(QStringLiteral("دسر")));
    }

    // A repository without a sync engine still keeps an offline write: the
    // queue row is written with its meta, and the app's engine sends it later.
    void offlineWriteWithoutAnEngineIsQueued() {
        Harness h;
        h.signIn();
        CatalogRepository bare(
            CatalogRepository::Deps{h.repo().api(), h.root->appDatabase(), nullptr, nullptr, nullptr, {}, &h.clock});
        qiro::testkit::setStandInReachable(*h.cloud, false);
        const Json payload = Json::object({{"name", "کیک بی‌موتور"}, {"base_price", 120000}});
        const auto answer = waitFor(bare.createFood(payload));
        QVERIFY(answer.isOffline);
        QVERIFY(answer.data.id.startsWith(QStringLiteral("temp_")));
        auto row = h.root->appDatabase().database().prepare(
            "SELECT entity_type, action, payload, sync_status FROM sync_mutations WHERE local_id = ?");
        row.bind(1, answer.data.id);
        QVERIFY(row.step());
        QCOMPARE(row.get<QString>(0), QStringLiteral("Food"));
        QCOMPARE(row.get<QString>(1), QStringLiteral("create"));
        const Json stored = qiro::common::json::parseStrict(row.get<QString>(2).toUtf8());
        QCOMPARE(QString::fromStdString(stored.value("name", std::string())),
                 QStringLiteral("کیک بی‌موتور"));
        QVERIFY(stored.contains("_sync_meta"));
        QCOMPARE(row.get<std::int64_t>(3), std::int64_t(SyncStatus::pendingInsert));

        qiro::testkit::setStandInReachable(*h.cloud, true);
        for (int i = 0; i < 50 && !h.root->networkService().cloudAvailable(); ++i)
            waitFor(h.root->networkService().checkReachability(false));
        auto waiting = [&] { return h.root->syncEngine().localTransport().waitingCount(); };
        for (int i = 0; i < 400 && waiting() > 0; ++i) {
            qiro::common::spawn(h.root->syncEngine().triggerSync(), QStringLiteral("test sync"));
            h.clock.advance(std::chrono::seconds(2));
            QTest::qWait(20);
        }
        QCOMPARE(waiting(), 0);
        QCOMPARE(h.cloudCount("SELECT COUNT(*) FROM sync_applied WHERE lower(entity) = 'food' AND action = 'create'"),
                 1);
    }

    // One bulk request keeps its key across retries: the cloud creates once.
    // An id goes into the path as one segment: one holding "/", "?" or "#"
    // reaches the record's own route and finds nothing, never a neighbour.
    void idsStayOneSegmentOfThePath() {
        Harness h;
        h.signIn();
        waitFor(h.catalog().state().menus().future());
        auto &api = h.catalog().api();
        const auto refused = [](auto task) {
            try {
                waitFor(std::move(task));
            } catch (const AppError &e) {
                return e.code() != AppErrorCode::networkError;
            }
            return false;
        };
        h.cloud->fake().clearRequests();
        QVERIFY(refused(api.getMenu(QStringLiteral("mnu-0001/categories"))));
        QVERIFY(refused(api.deleteMenu(QStringLiteral("mnu-0001?force=1"))));
        QVERIFY(refused(api.deleteCategory(QStringLiteral("cat-0001#x"))));
        QVERIFY(refused(h.root->venues().api().getBranch(standin::kVenueId, QStringLiteral("brn-0001/menus"))));
        QStringList sent;
        for (const auto &r : h.cloud->fake().requests())
            if (r.path.startsWith(QLatin1String("/v1/vendor/m")) || r.path.startsWith(QLatin1String("/v1/vendor/c")) ||
                r.path.startsWith(QLatin1String("/v1/vendor/venues/")))
                sent << r.method + u' ' + QString::fromLatin1(r.rawPath);
        QCOMPARE(sent, (QStringList{QStringLiteral("GET /v1/vendor/menus/mnu-0001%2Fcategories"),
                                    QStringLiteral("DELETE /v1/vendor/menus/mnu-0001%3Fforce%3D1"),
                                    QStringLiteral("DELETE /v1/vendor/categories/cat-0001%23x"),
                                    QStringLiteral("GET /v1/vendor/venues/vnu-0001/branches/brn-0001%2Fmenus")}));
        QCOMPARE(h.cloudCount(QStringLiteral("SELECT COUNT(*) FROM catalog_records WHERE kind = 'menu' AND "
                                             "id = 'mnu-0001'")),
                 1);

        // The recipes and ingredients the catalog's forms call on keep their ids whole too.
        inventory::InventoryApi stock(h.root->apiClient());
        h.cloud->fake().clearRequests();
        refused(stock.getFoodFormula(QStringLiteral("fd-0001/../fd-0002")));
        refused(stock.deleteModifierFormula(QStringLiteral("mi-0001?all=1")));
        refused(stock.deleteIngredient(QStringLiteral("ing-0001#")));
        sent.clear();
        for (const auto &r : h.cloud->fake().requests())
            if (r.path.contains(QLatin1String("formula")) ||
                r.path.startsWith(QLatin1String("/v1/vendor/ingredients/")))
                sent << r.method + u' ' + QString::fromLatin1(r.rawPath);
        QCOMPARE(sent, (QStringList{QStringLiteral("GET /v1/vendor/foods/fd-0001%2F..%2Ffd-0002/formula"),
                                    QStringLiteral("DELETE /v1/vendor/modifier-items/mi-0001%3Fall%3D1/formula"),
                                    QStringLiteral("DELETE /v1/vendor/ingredients/ing-0001%23")}));
    }

    void bulkCreateOncePerRequest() {
        Harness h;
        h.signIn();
        Json food = Json::object({{"name", "کیک شکلاتی"}, {"base_price", 150000}});
        Json category = Json::object({{"name", "دسرها"}, {"foods", Json::array({food})}});
        Json body = Json::object({{"menu_id", "mnu-0001"}, {"categories", Json::array({category})}});
        const auto request = BulkCatalogRequest::create(body);
        const auto other = BulkCatalogRequest::create(body);
        QVERIFY(request.idempotencyKey != other.idempotencyKey);
        const Json first = waitFor(h.repo().createBulkCatalog(request));
        const Json retry = waitFor(h.repo().createBulkCatalog(request));
        QCOMPARE(retry, first);
        QCOMPARE(h.cloudCount("SELECT COUNT(*) FROM catalog_records WHERE kind = 'category' AND data LIKE '%دسرها%'"),
                 1);
        waitFor(h.repo().createBulkCatalog(other));
        QCOMPARE(h.cloudCount("SELECT COUNT(*) FROM catalog_records WHERE kind = 'category' AND data LIKE '%دسرها%'"),
                 2);
    }

    // A price cleared to null shows as 0 while the edit is on its way, as the
    // food's record and the local row read it.
    void clearedPriceShowsZero() {
        Harness h;
        h.signIn();
        const QString cat = QStringLiteral("cat-0003");
        auto &list = h.catalog().state().foods(cat);
        const QString id = waitFor(list.future()).items.front().id;
        qiro::testkit::setStandInReachable(*h.cloud, false);
        auto edit = h.catalog().foodMutations().updateFood(cat, id, Json::object({{"base_price", nullptr}}));
        QString shown;
        for (const auto &f : list.valueOrNull()->items)
            if (f.id == id) shown = f.basePrice;
        QCOMPARE(shown, QStringLiteral("0"));
        QVERIFY_THROWS_EXCEPTION(OfflineSyncQueuedException, waitFor(std::move(edit)));
        QCOMPARE(h.localCount("foods", QStringLiteral("id = '%1' AND base_price = '0'").arg(id)), 1);
    }

    // A food made or edited before the cloud answers shows its venue's name at
    // once, from the venues this device has read; a venue it has not read
    // leaves the food's own name.
    void optimisticFoodNamesItsVenue_data() {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("venueId");
        QTest::addColumn<QString>("shown");
        QTest::newRow("made, known venue") << true << standin::kVenueId << standin::kVenueName;
        QTest::newRow("edited, known venue") << false << standin::kVenueId << standin::kVenueName;
        QTest::newRow("edited, unread venue") << false << QStringLiteral("ven-unread") << QStringLiteral("شعبه پیشین");
    }
    void optimisticFoodNamesItsVenue() {
        QFETCH(bool, create);
        QFETCH(QString, venueId);
        QFETCH(QString, shown);
        Harness h;
        h.signIn();
        waitFor(h.root->venues().venuesList().future());
        const QString cat = QStringLiteral("cat-0003");
        auto &list = h.catalog().state().foods(cat);
        const QString firstId = waitFor(list.future()).items.front().id;
        qiro::testkit::setStandInReachable(*h.cloud, false);
        Json ids = Json::array();
        ids.push_back(cat.toStdString());
        const auto shownNow = [&](bool temp) {
            std::optional<QString> seen;
            for (const auto &f : list.valueOrNull()->items)
                if (temp ? f.id.startsWith(QLatin1String("temp_")) : f.id == firstId) seen = f.venueName;
            return seen;
        };
        if (create) {
            auto made = h.catalog().foodMutations().createFood(
                cat, Json::object({{"name", "کباب برگ"}, {"venue_id", venueId.toStdString()}, {"category_ids", ids}}));
            QCOMPARE(shownNow(true), std::optional<QString>(shown));
            QVERIFY_THROWS_EXCEPTION(OfflineSyncQueuedException, waitFor(std::move(made)));
            return;
        }
        list.updateOptimistic(firstId, [](const Food &f) {
            Food copy = f;
            copy.venueName = QStringLiteral("شعبه پیشین");
            return copy;
        });
        auto edit =
            h.catalog().foodMutations().updateFood(cat, firstId, Json::object({{"venue_id", venueId.toStdString()}}));
        QCOMPARE(shownNow(false), std::optional<QString>(shown));
        QVERIFY_THROWS_EXCEPTION(OfflineSyncQueuedException, waitFor(std::move(edit)));
    }

    // Reordering the shown part of a category's foods sends the whole order;
    // the hidden food keeps its place on the cloud too.
    void reorderWithHiddenItems() {
        Harness h;
        h.signIn();
        const QString cat = QStringLiteral("cat-0003"); // کوبیده, جوجه, قورمه
        auto &list = h.catalog().state().foods(cat);
        const auto page = waitFor(list.future());
        QStringList ids;
        for (const auto &f : page.items)
            ids << f.id;
        QCOMPARE(ids.size(), 3);
        // A search shows only the first and last; they swap.
        waitFor(h.catalog().foodMutations().reorderFoods(cat, {ids[2], ids[0]}));
        const QStringList expected{ids[2], ids[1], ids[0]};
        QStringList shown;
        for (const auto &f : list.valueOrNull()->items)
            shown << f.id;
        QCOMPARE(shown, expected);
        const auto fresh = waitFor(h.repo().getCategoryFoods(cat));
        QStringList cloudOrder;
        for (const auto &f : fresh.data)
            cloudOrder << f.id;
        QCOMPARE(cloudOrder, expected);
    }

    // A reorder the cloud refuses leaves the kept copy in the cloud's order;
    // one it takes is kept here too.
    void refusedReorderKeepsTheLocalOrder() {
        Harness h;
        h.signIn();
        const auto cats = waitFor(h.repo().getCategories(1));
        QVERIFY(cats.data.size() >= 2);
        const QString first = cats.data[0].id;
        const QString second = cats.data[1].id;
        const Json swapped = {{"items", Json::array({{{"category_id", second.toStdString()}, {"sort_order", 0}},
                                                     {{"category_id", first.toStdString()}, {"sort_order", 1}}})}};
        const QString firstAtZero = QStringLiteral("id = '%1' AND sort_order = 0").arg(first);
        QCOMPARE(h.localCount("categories", firstAtZero), 1);
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/categories/reorder"), 422);
        QVERIFY_THROWS_EXCEPTION(AppError, waitFor(h.repo().reorderCategories(swapped)));
        QCOMPARE(h.localCount("categories", firstAtZero), 1);
        waitFor(h.repo().reorderCategories(swapped));
        QCOMPARE(h.localCount("categories", QStringLiteral("id = '%1' AND sort_order = 1").arg(first)), 1);
    }
};

QTEST_MAIN(CatalogDataTest)
#include "tst_catalog_data.moc"
