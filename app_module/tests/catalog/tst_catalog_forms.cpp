// The catalog's routes while their data loads, the menu form's venue and
// branch fields against the stand-in cloud, and a category's statistics.

#include "catalog_test_helpers.h"

#include "shared/components/header/qiro_header_layout.h"

#include "common/async/spawn.h"
#include "features/catalog/presentation/catalog_pages.h"
#include "features/catalog/presentation/catalog_placeholders.h"
#include "features/catalog/presentation/category_pages.h"
#include "features/catalog/state/catalog_module.h"
#include "shared/components/app_text_field.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/scaffold/required_context_guard.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/page_states.h"

#include <QLabel>

using namespace apptest;
using namespace qiro::app::catalog;
using Json = qiro::common::json::Json;

namespace {

const QString kBranchLookup = QStringLiteral("/v1/vendor/lookups/branches");

// The bodies the app sent with `method` to `path`, oldest first.
QList<Json> sentBodies(Harness &h, const QString &method, const QString &path) {
    QList<Json> out;
    for (const auto &r : h.cloud->fake().requests())
        if (r.method == method && r.path == path) out << qiro::common::json::parseStrict(r.body.toStdString());
    return out;
}

QStringList menuBranches(Harness &h, const QString &menuId) {
    auto st = h.cloud->db().prepare("SELECT branch_id FROM branch_menu_links WHERE data LIKE ? ORDER BY branch_id");
    st.bind(1, QStringLiteral("%\"menu_id\":\"") + menuId + QStringLiteral("\"%"));
    QStringList out;
    while (st.step())
        out << st.get<QString>(0);
    return out;
}

} // namespace

class CatalogFormsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    // A slow venue list shows the section's stand-in until it comes.
    void routesWaitForTheVenues() {
        catalogtest::Harness h;
        WindowRun run(h);
        // The guards wait for the vendor's venues (and the branch lookup).
        h.cloud->fake().delayNext(kBranchLookup, std::chrono::milliseconds(15000));
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/venues"), std::chrono::milliseconds(15000));
        h.signInWithCode();
        run.router().go(QStringLiteral("/menus"));
        auto *menus = h.waitFind<MenusLoadingPage>(QStringLiteral("menusLoadingPage"), 5000);
        QVERIFY(menus);
        QVERIFY(!h.window.findChild<MenusListPage *>() || !h.window.findChild<MenusListPage *>()->isVisible());
        shootAll(menus, QStringLiteral("loading_menus"));
        // Each list's stand-in carries the header of its route: no back control, the catalog's hub tabs.
        const auto standsFor = [](QWidget *page, const QString &route, const char *skeleton) {
            auto *layout = page->findChild<qiro::app::QiroHeaderLayout *>();
            return layout && layout->resolvedRoutePath() == std::optional<QString>(route) &&
                   layout->config().sectionKey == std::optional<QString>(QStringLiteral("catalog")) &&
                   layout->config().leadingType == qiro::app::QiroHeaderLeadingType::none &&
                   page->findChild<QWidget *>(QLatin1String(skeleton));
        };
        QVERIFY(standsFor(menus, QStringLiteral("/menus"), "menusListSkeleton"));
        run.router().go(QStringLiteral("/categories"));
        auto *categories = h.waitFind<CategoriesLoadingPage>(QStringLiteral("categoriesLoadingPage"), 5000);
        QVERIFY(categories);
        QVERIFY(standsFor(categories, QStringLiteral("/categories"), "categoriesListSkeleton"));
        shootAll(categories, QStringLiteral("loading_categories"));
        // An edit route stands in with the form's skeleton under "ویرایش".
        run.router().go(QStringLiteral("/menus/mnu-0001/edit"));
        auto *edit = h.waitFind<QWidget>(QStringLiteral("menuEditLoadingPage"), 5000);
        QVERIFY(edit);
        QVERIFY(edit->findChild<QWidget *>(QStringLiteral("menuFormSkeleton")));
        QTest::qWait(100);
        QVERIFY(!h.window.findChild<MenuFormPage *>()); // the form waits for the page behind it
        shoot(edit, QStringLiteral("loading_menu_edit"), false, 390, QStringLiteral("catalog"));
        shoot(edit, QStringLiteral("loading_menu_edit"), true, 1280, QStringLiteral("catalog"));
        // The create route stands in with nothing: not the list's skeleton.
        run.router().go(QStringLiteral("/menus/new"));
        auto *fresh = h.waitFind<QWidget>(QStringLiteral("menuNewLoadingPage"), 5000);
        QVERIFY(fresh);
        QVERIFY(!fresh->findChild<QWidget *>(QStringLiteral("menusListSkeleton")));
        QVERIFY(!fresh->findChild<QWidget *>(QStringLiteral("catalogLoadingTitle")));
        run.router().go(QStringLiteral("/categories"));
        auto *list = h.waitFind<CategoriesListPage>({}, 20000);
        QVERIFY(list);
        QVERIFY(QTest::qWaitFor([&] { return list->shownCategories().size() >= 5; }, 10000));
    }

    // A venue list that fails shows the error; its retry brings the page once the cloud answers.
    void routeErrorRetries() {
        catalogtest::Harness h;
        WindowRun run(h);
        h.cloud->fake().failNext(kBranchLookup, 500, 100);
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/venues"), 500, 100);
        h.signInWithCode();
        run.router().go(QStringLiteral("/menus"));
        auto *error = h.waitFind<AppErrorState>(QStringLiteral("required_context_error"), 20000);
        QVERIFY(error);
        shootAll(error->window(), QStringLiteral("loading_error"));
        h.cloud->fake().clearFaults();
        // The screenshots' widths and themes build the page again: the view shown now is tapped.
        error = h.waitFind<AppErrorState>(QStringLiteral("required_context_error"), 20000);
        QVERIFY(error);
        tap(error->retryButton());
        auto *list = h.waitFind<MenusListPage>({}, 20000);
        QVERIFY(list);
        QVERIFY(QTest::qWaitFor([&] { return !list->shownMenus().isEmpty(); }, 10000));
    }

    // The menus stand-in: two columns of six cards from 900 px, one column below.
    void menusSkeletonFollowsTheWidth() {
        MenusListSkeleton skeleton;
        skeleton.resize(1000, 1200);
        skeleton.show();
        QVERIFY(QTest::qWaitForWindowExposed(&skeleton));
        QCOMPARE(skeleton.columns(), 2);
        auto *first = skeleton.findChild<QWidget *>(QStringLiteral("menuCardSkeleton_0"));
        auto *second = skeleton.findChild<QWidget *>(QStringLiteral("menuCardSkeleton_1"));
        QCOMPARE(first->y(), second->y());
        QCOMPARE(first->height(), 168);
        skeleton.resize(800, 1200);
        QApplication::processEvents();
        QCOMPARE(skeleton.columns(), 1);
        QVERIFY(second->y() > first->y());
        QCOMPARE(first->width(), second->width());
    }

    // A new menu of a venue with one branch takes that branch, again after
    // the choice was cleared; a venue of two branches is left to the user.
    void aVenueWithOneBranchKeepsItChosen() {
        catalogtest::Harness h;
        h.cloud->db().exec("INSERT INTO venues (id, vendor_id, name) VALUES ('vnu-0002', 'ven-0001', 'رستوران باغ');"
                           "INSERT INTO branches (id, venue_id, name, latitude, longitude, is_active) "
                           "VALUES ('brn-0003', 'vnu-0002', 'شعبه باغ', 35.75, 51.41, 1);");
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/menus/new"));
        auto *form = h.waitFind<MenuFormPage>();
        QVERIFY(form);
        QVERIFY(QTest::qWaitFor([&] { return form->choicesLoaded(); }, 10000));
        form->setVenueId(QStringLiteral("vnu-0002"));
        QCOMPARE(form->selectedBranchIds(), QStringList{QStringLiteral("brn-0003")});
        form->setSelectedBranchIds({});
        QCOMPARE(form->selectedBranchIds(), QStringList{QStringLiteral("brn-0003")});
        form->setVenueId(standin::kVenueId);
        form->setSelectedBranchIds({});
        QVERIFY(form->selectedBranchIds().isEmpty());
    }

    // New: the only venue and the chosen branches go in the exact body; edit:
    // the menu's branches load, a change saves them, the cloud's refusal
    // stands under its field; a menu holding categories says why it stays.
    void menuFormVenueAndBranches() {
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/menus/new"));
        auto *form = h.waitFind<MenuFormPage>();
        QVERIFY(form);
        QVERIFY(QTest::qWaitFor([&] { return form->choicesLoaded(); }, 10000));
        QCOMPARE(form->venueId(), std::optional<QString>(standin::kVenueId));
        QVERIFY(form->selectedBranchIds().isEmpty()); // two branches: none is taken for the user
        QVERIFY(form->saveButton()->isEnabled());     // the picked venue is a change
        auto *branchField = form->findChild<QWidget *>(QStringLiteral("menuBranchField"));
        QVERIFY(branchField);
        auto *addBranch = branchField->findChild<QWidget *>(QStringLiteral("branch_multi_add_button"));
        QVERIFY(addBranch && addBranch->isVisible());
        form->nameField()->controller()->setText(QStringLiteral("منوی شب"));
        form->findChild<AppTextField *>(QStringLiteral("menuDescriptionField"))
            ->controller()
            ->setText(QStringLiteral("   "));
        form->setSelectedBranchIds({standin::kBranchNorthId, standin::kBranchCenterId});
        QTest::qWait(20);
        auto *sheet = h.window.findChild<QiroBottomSheet *>(QStringLiteral("menuFormSheet"));
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("qiro_bottom_sheet_title"))->text(),
                 QStringLiteral("منوی شب")); // the title follows the name
        for (const QString &b : {standin::kBranchCenterId, standin::kBranchNorthId})
            QVERIFY(branchField->findChild<QWidget *>(QStringLiteral("branch_chip_") + b));
        shootAll(form->window(), QStringLiteral("menu_form"));
        tap(form->saveButton());
        QVERIFY(QTest::qWaitFor(
            [&] { return sentBodies(h, QStringLiteral("POST"), QStringLiteral("/v1/vendor/menus")).size() == 1; },
            10000));
        const Json sent = sentBodies(h, QStringLiteral("POST"), QStringLiteral("/v1/vendor/menus")).first();
        QCOMPARE(QString::fromStdString(sent.dump()),
                 QStringLiteral(R"({"name":"منوی شب","venue_id":"vnu-0001","description":null,"is_active":true,)"
                                R"("branch_ids":["brn-0002","brn-0001"]})"));
        QString id;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto *v = run.root().catalog().state().menus().valueOrNull();
                if (v)
                    for (const auto &m : v->items)
                        if (m.name == QStringLiteral("منوی شب") && !m.id.startsWith(QLatin1String("temp_"))) id = m.id;
                return !id.isEmpty();
            },
            10000));
        QCOMPARE(menuBranches(h, id), QStringList({standin::kBranchCenterId, standin::kBranchNorthId}));

        // Edit: the menu's branches come with it; dropping one saves the rest.
        run.router().go(QStringLiteral("/menus/%1/edit").arg(id));
        QVERIFY(QTest::qWaitFor(
            [&] {
                form = h.window.findChild<MenuFormPage *>();
                return form && form->isVisible() && !form->isLoading() && form->choicesLoaded() &&
                       form->nameField()->text() == QStringLiteral("منوی شب");
            },
            10000));
        QCOMPARE(QSet<QString>(form->selectedBranchIds().begin(), form->selectedBranchIds().end()),
                 QSet<QString>({standin::kBranchCenterId, standin::kBranchNorthId}));
        QVERIFY(!form->isFormDirty());
        form->setSelectedBranchIds({standin::kBranchNorthId, standin::kBranchCenterId}); // the order alone
        QVERIFY(!form->isFormDirty());
        form->setSelectedBranchIds({standin::kBranchNorthId});
        QVERIFY(form->isFormDirty());

        // The cloud refuses once: its message stands under the name, the form stays.
        const QString path = QStringLiteral("/v1/vendor/menus/") + id;
        h.cloud->fake().failNext(path, 422, 1,
                                 QByteArray(R"({"message":"نام تکراری است.","errors":{"name":["نام تکراری است."]}})"),
                                 QStringLiteral("PUT"));
        tap(form->saveButton());
        QVERIFY(QTest::qWaitFor([&] { return form->nameField()->shownError().has_value(); }, 10000));
        QCOMPARE(*form->nameField()->shownError(), QStringLiteral("نام تکراری است."));
        QVERIFY(form->errorText().isEmpty());
        QVERIFY(form->saveButton()->isEnabled());
        tap(form->saveButton());
        QVERIFY(QTest::qWaitFor([&] { return !h.window.findChild<MenuFormPage *>(); }, 10000));
        const QList<Json> puts = sentBodies(h, QStringLiteral("PUT"), path);
        QCOMPARE(puts.size(), 2);
        QCOMPARE(QString::fromStdString(puts.last().dump()),
                 QStringLiteral(R"({"name":"منوی شب","venue_id":"vnu-0001","description":null,"is_active":true,)"
                                R"("branch_ids":["brn-0002"]})"));
        QCOMPARE(menuBranches(h, id), QStringList{standin::kBranchNorthId});

        // A menu that still holds categories cannot be deleted: the sheet says what holds it.
        run.router().go(QStringLiteral("/menus/mnu-0001/edit"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                form = h.window.findChild<MenuFormPage *>();
                return form && form->isVisible() && !form->isLoading() && !form->nameField()->text().isEmpty();
            },
            10000));
        auto *danger = form->findChild<QWidget *>(QStringLiteral("menuDangerZone"));
        QVERIFY(danger);
        qiro::common::spawn(form->remove(), "delete");
        auto *blocked = h.waitFind<QWidget>(QStringLiteral("menuDeleteBlocked"));
        QVERIFY(blocked);
        const QList<QWidget *> pills = blocked->findChildren<QWidget *>(QStringLiteral("menuDependencyPill"));
        QCOMPARE(pills.size(), 2); // categories and foods
        QTest::qWait(300);
        shootAll(blocked->window(), QStringLiteral("menu_delete_blocked_sheet"));
        tap(h.window.findChild<QWidget *>(QStringLiteral("menuDeleteBlockedOk")));
        QVERIFY(
            QTest::qWaitFor([&] { return !h.window.findChild<QWidget *>(QStringLiteral("menuDeleteBlocked")); }, 5000));
        QVERIFY(sentBodies(h, QStringLiteral("DELETE"), QStringLiteral("/v1/vendor/menus/mnu-0001")).isEmpty());
    }

    // A menu that fails to load shows the error in place of the form; its retry loads it.
    void menuFormLoadFailureRetries() {
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/menus/mnu-0001"), 500, 20, {}, QStringLiteral("GET"));
        run.router().go(QStringLiteral("/menus/mnu-0001/edit"));
        MenuFormPage *form = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                form = h.window.findChild<MenuFormPage *>();
                return form && form->isVisible() && !form->isLoading() && !form->errorText().isEmpty();
            },
            20000));
        QVERIFY(!form->saveButton()->isEnabled());
        h.cloud->fake().clearFaults();
        tap(form->findChild<AppButton *>(QStringLiteral("menuFormRetry")));
        QVERIFY(QTest::qWaitFor([&] { return form->nameField()->text() == QStringLiteral("منوی اصلی"); }, 10000));
        QVERIFY(form->errorText().isEmpty());
    }

    // While the category loads, its rows and footer wait behind the placeholder; branches that
    // could not be read leave the branch section out instead of saying there are none.
    void categoryFormLoadingAndUnreadBranches() {
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/categories/cat-0001"), std::chrono::milliseconds(1500));
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/branches"), 500, 20, {}, QStringLiteral("GET"));
        run.router().go(QStringLiteral("/categories/cat-0001/edit"));
        auto *sheet = h.waitFind<QiroBottomSheet>(QStringLiteral("categoryFormSheet"));
        QVERIFY(sheet);
        auto *form = sheet->findChild<CategoryFormPage *>();
        QVERIFY(form);
        auto *skeleton = sheet->findChild<QWidget *>(QStringLiteral("categoryFormSkeleton"));
        auto *fields = sheet->findChild<QWidget *>(QStringLiteral("categoryFormFields"));
        QVERIFY(skeleton && fields);
        QVERIFY(QTest::qWaitFor([&] { return skeleton->isVisible(); }, 5000));
        QVERIFY(!fields->isVisible());
        QVERIFY(!sheet->findChild<AppButton *>(QStringLiteral("categorySaveButton"))->isVisible());
        auto *name = sheet->findChild<AppTextField *>(QStringLiteral("categoryNameField"));
        QVERIFY(QTest::qWaitFor([&] { return !name->text().isEmpty(); }, 10000));
        QVERIFY(!skeleton->isVisible());
        QVERIFY(fields->isVisible());
        QVERIFY(sheet->findChild<AppButton *>(QStringLiteral("categorySaveButton"))->isVisible());

        sheet->setCurrentScreenIndex(1);
        QTest::qWait(400);
        for (auto *label : sheet->findChildren<QLabel *>())
            QVERIFY2(!(label->isVisible() && label->text().contains(QStringLiteral("هیچ شعبه‌ای"))),
                     "unread branches reported as none");
        for (auto *label : sheet->findChildren<QLabel *>())
            QVERIFY(!(label->isVisible() && label->text() == QStringLiteral("اولویت و دسترسی در هر شعبه")));
    }

    // The category form's statistics screen reads the cloud's ranking of this category.
    void categoryStatistics() {
        catalogtest::Harness h;
        WindowRun run(h);
        h.signInWithCode();
        run.router().go(QStringLiteral("/categories/cat-0001/edit"));
        auto *sheet = h.waitFind<QiroBottomSheet>(QStringLiteral("categoryFormSheet"));
        QVERIFY(sheet);
        auto *name = sheet->findChild<AppTextField *>(QStringLiteral("categoryNameField"));
        QVERIFY(QTest::qWaitFor([&] { return !name->text().isEmpty(); }, 10000));
        tap(sheet->findChild<AppButton *>(QStringLiteral("categoryStatsButton")));
        QVERIFY(QTest::qWaitFor([&] { return sheet->shownScreen() == 2; }, 5000));
        EntityMetricView *view = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                view = sheet->findChild<EntityMetricView *>(QStringLiteral("categoryStatsView"));
                return view && view->state() == EntityMetricView::State::record;
            },
            10000));
        bool asked = false;
        for (const auto &r : h.cloud->fake().requests())
            if (r.path == QLatin1String("/v1/vendor/analytics/rankings") &&
                r.queryValue(u"resource") == QLatin1String("categories"))
                asked = true;
        QVERIFY(asked);
        QTest::qWait(400);
        shootAll(sheet, QStringLiteral("category_stats"));
    }
};

QTEST_MAIN(CatalogFormsTest)
#include "tst_catalog_forms.moc"
