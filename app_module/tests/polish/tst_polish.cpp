// Faults mended across areas: the stand-in cloud restarted on its own data
// folder, the stand-in's food update, and the shared components' looks.

#include "harness/app_window_harness.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

#include "common/fonts/fonts.h"
#include "common/json/json.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/inputs/steppers/app_inline_quantity_stepper.h"
#include "shared/components/qiro_toast.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

using qiro::common::json::Json;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

namespace {

// Shared by both sides: startCloud stores it as the owner's access token and call() sends it by
// default, so requests are signed in without a login step.
const QString kToken = QStringLiteral("polish-test-token");

// Starts a cloud on the given folder with its routes in place and the owner's token stored.
// Calling it again with the same folder is how the tests restart the cloud. The token row goes in
// with INSERT OR REPLACE because a second start may find the row from the first one, and a plain
// INSERT could then fail on it.
std::unique_ptr<StandInCloud> startCloud(const QString &dir) {
    StandInCloud::Options o;
    o.dataDirectory = dir;
    o.quiet = true;
    auto cloud = std::make_unique<StandInCloud>(o);
    qiro::testkit::installDefaultRoutes(*cloud);
    // The owner signed in: a token of their own, straight in the store.
    auto st = cloud->db().prepare("INSERT OR REPLACE INTO tokens VALUES (?, ?, ?, ?, ?, 0)");
    // Bind positions count from 1; the sixth column is the literal 0 in the statement. The owner's
    // id ties the token to the user whose rights the vendor routes will check.
    st.bind(1, kToken)
        .bind(2, kToken + QStringLiteral("-refresh"))
        .bind(3, standin::kOwnerUserId)
        .bind(4, std::int64_t(4102444800))
        .bind(5, std::int64_t(4102444800));
    // Preparing and binding write nothing; the row goes in with this step, before a caller can
    // send its first request.
    st.step();
    return cloud;
}

// One call to the stand-in; its status and JSON body ("data" taken out).
struct Answer {
    // Stays 0 when no HTTP answer came, so a comparison with 200 fails instead of passing on a
    // lost request.
    int status = 0;
    // Null when the body was not valid JSON.
    Json data;
};

// Sends one request and blocks until its answer is in, so the tests read top to bottom. Network
// access needs a running event loop, and qWaitFor supplies it while waiting. The default token
// makes the caller the owner; the print agent's calls pass their own token instead.
Answer call(StandInCloud &cloud, const QByteArray &method, const QString &path, const Json &body = nullptr,
            const QString &token = kToken) {
    // The manager lives for this one call, so no connection is carried over from a cloud that has
    // since been closed.
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(cloud.baseUrl().toString() + path));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A null body, the default, becomes an empty payload, as the GET calls need; dumping it would
    // send the text "null".
    QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    QNetworkReply *reply = net.sendCustomRequest(request, method, payload);
    // After ten seconds without an end the caller gets an empty Answer: status 0 and null data.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000)) return {};
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status is read before parsing, so a body that is empty or not JSON still leaves a usable
    // status with null data. A body such as {"data": [1]} gives [1], while one without "data" is
    // kept whole.
    try {
        const Json whole = qiro::common::json::parseStrict(reply->readAll());
        a.data = whole.contains("data") ? whole["data"] : whole;
    } catch (const std::exception &) {
    }
    reply->deleteLater();
    return a;
}

// Keeps the order of the list, which the food test relies on. A value that is not an array gives
// an empty list, and an item without an id gives an empty text, so the number of entries still
// matches.
QStringList idsOf(const Json &list) {
    QStringList out;
    if (list.is_array())
        for (const Json &item : list)
            out << QString::fromStdString(item.value("id", std::string()));
    return out;
}

// Reads the foods of one category through the public route, in the order the cloud sends them. The
// status is not looked at: a failed call shows up as a list that does not match.
QStringList foodsOf(StandInCloud &cloud, const QString &category) {
    return idsOf(call(cloud, "GET", QStringLiteral("/v1/vendor/categories/%1/foods").arg(category)).data);
}

} // namespace

// Qt Test runs initTestCase once before the other slots. The cloud tests each make their own
// temporary folder, so they do not depend on the order they run in.
class PolishTest : public QObject {
    Q_OBJECT
private slots:
    // Fonts and direction as the program sets them, so the screens look as they do there.
    void initTestCase() {
        // The font is set when registering really produced the family; otherwise the default font
        // stays and the tests still run.
        if (qiro::common::fonts::registerFonts().contains(QString::fromLatin1(qiro::common::fonts::kFamily)))
            QApplication::setFont(QFont(QString::fromLatin1(qiro::common::fonts::kFamily), 10));
        // This holds for the whole application, so a test that needs a certain direction sets it
        // on its own host widget.
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }

    // A stand-in started again on its data folder starts (the sample is not
    // written over a store whose tables grew), and finds what it had: its
    // rows, the paired print agent with its printers, and the print rules.
    void standInRestartKeepsItsData() {
        // Declared before both clouds and so destroyed after them: the folder must outlast the
        // first cloud for the second to find its files.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("cloud"));
        // These carry what the first run handed out past the end of its block, to be compared with
        // what the second run answers.
        QString deviceId, agentToken, placedOrder;
        int placedNumber = 0;
        // The extra braces make "printers" an array holding one object. The same report is sent
        // again after the restart.
        const Json heartbeat{{"printers", {{{"id", "p1"}, {"name", "Kitchen"}, {"reachable", true}}}}};
        {
            // The block ends the first cloud before the second one opens the same store.
            auto cloud = startCloud(folder);
            // One sample row is changed and another removed. If the sample were written again at
            // the restart, the old name or the deleted table would come back.
            cloud->db().exec("UPDATE venues SET name = 'کافه نارنج تازه' WHERE id = 'vnu-0001'");
            cloud->db().exec("DELETE FROM dining_tables WHERE id = 'tbl-0003'");

            // The code joins two steps: the owner pairs the agent with it, and the agent then
            // fetches its own token with it.
            const QString code =
                qiro::testkit::standInRegisterAgent(*cloud, QStringLiteral("inst-1"), QStringLiteral("PC"),
                                                    QStringLiteral("127.0.0.1"), 9500, QStringLiteral("local-key"));
            QVERIFY(!code.isEmpty());
            // Sent with the owner's token, the default of call(), because the vendor side approves
            // the pairing.
            const Answer paired = call(*cloud, "POST", QStringLiteral("/v1/vendor/print-agents/pair"),
                                       Json{{"branch_id", standin::kBranchCenterId.toStdString()},
                                            {"pairing_identifier", code.toStdString()},
                                            {"device_name", "صندوق"}});
            QCOMPARE(paired.status, 200);
            deviceId = QString::fromStdString(paired.data["device"]["id"].get<std::string>());
            // The agent takes its credentials and reports its printer.
            const Answer credentials =
                call(*cloud, "GET", QStringLiteral("/v1/print-agent/token?pairing_identifier=") + code);
            QCOMPARE(credentials.status, 200);
            // A missing field gives an empty text here, so the check below fails with a clear
            // message instead of an exception.
            agentToken = QString::fromStdString(credentials.data.value("access_token", std::string()));
            QVERIFY(!agentToken.isEmpty());
            // Goes out under the agent's token, not the owner's. It makes printer p1 known, which
            // the routing rule below refers to.
            QCOMPARE(call(*cloud, "POST", QStringLiteral("/v1/print-agent/heartbeat"), heartbeat, agentToken).status,
                     200);
            // The first rule of this store. Its two copies are a value to recognise after the
            // restart, where its id is expected to be prr-0001.
            const Answer rule =
                call(*cloud, "POST", QStringLiteral("/v1/vendor/print-routing-rules"),
                     Json{{"branch_id", standin::kBranchCenterId.toStdString()},
                          {"printer_id", qiro::testkit::standInPrinterId(deviceId, QStringLiteral("p1")).toStdString()},
                          {"copies", 2}});
            QCOMPARE(rule.status, 200);
            // The client order id differs from the one used after the restart, so the two requests
            // stand for two separate orders.
            const Answer placed =
                call(*cloud, "POST", QStringLiteral("/v1/vendor/orders"),
                     Json{{"branch_id", standin::kBranchCenterId.toStdString()},
                          {"client_order_id", "kept-order-1"},
                          {"fulfillment_type", "dine_in"},
                          {"items", {{{"food_id", "food-x"}, {"food_name", "چای"}, {"quantity", 1}}}}});
            QCOMPARE(placed.status, 200);
            placedOrder = QString::fromStdString(placed.data.value("id", std::string()));
            // Kept because the next order's number is measured against it.
            placedNumber = placed.data.value("order_number", 0);
            QVERIFY(!placedOrder.isEmpty());
            // Written as the requests come, not only when the cloud closes.
            const QStringList kept{QStringLiteral("print_agent_pairings"), QStringLiteral("printer_routes"),
                                   QStringLiteral("inventory_routes"),     QStringLiteral("modifier_routes"),
                                   QStringLiteral("tables_routes"),        QStringLiteral("order_routes"),
                                   QStringLiteral("food_extras_routes"),   QStringLiteral("settings_routes"),
                                   QStringLiteral("delivery_routes"),      QStringLiteral("promotions_routes"),
                                   QStringLiteral("support_routes")};
            // Asked again for up to five seconds while the first cloud is still open, so state
            // saved only at closing would fail here. The lambda reads the table afresh each time;
            // further names in it do no harm, a missing one keeps the wait going.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    QStringList names;
                    auto st = cloud->db().prepare("SELECT name FROM kept_route_state");
                    while (st.step())
                        names << st.get<QString>(0);
                    return std::all_of(kept.begin(), kept.end(), [&](const QString &n) { return names.contains(n); });
                }(),
                5000);
        }

        auto cloud = startCloud(folder);
        // Shows that the second start took up the existing store; without this, the later checks
        // could fail for a less obvious reason.
        QVERIFY(!cloud->isFreshStore());
        auto venue = cloud->db().prepare("SELECT name FROM venues WHERE id = 'vnu-0001'");
        // The step moves to the row, and the column can be read only after it; a false result
        // would mean the venue is gone.
        QVERIFY(venue.step());
        QCOMPARE(venue.get<QString>(0), QStringLiteral("کافه نارنج تازه"));
        auto tables = cloud->db().prepare("SELECT COUNT(*) FROM dining_tables WHERE id = 'tbl-0003'");
        QVERIFY(tables.step());
        // COUNT gives a row even when nothing matches, so the step above succeeds and the zero
        // says that the table is still deleted.
        QCOMPARE(tables.get<std::int64_t>(0), std::int64_t(0));

        const Answer agents = call(*cloud, "GET", QStringLiteral("/v1/vendor/print-agents"));
        QCOMPARE(agents.status, 200);
        // Exactly one agent with the old id: the pairing was neither lost nor entered twice.
        QCOMPARE(idsOf(agents.data), QStringList{deviceId});
        QCOMPARE(QString::fromStdString(agents.data[0]["name"].get<std::string>()), QStringLiteral("صندوق"));
        // No heartbeat has reached the second cloud yet, so this printer can come only from the
        // kept state.
        QCOMPARE(agents.data[0]["printers"].size(), std::size_t(1));
        const Answer rules = call(*cloud, "GET", QStringLiteral("/v1/vendor/print-routing-rules"));
        QCOMPARE(idsOf(rules.data), QStringList{QStringLiteral("prr-0001")});
        QCOMPARE(rules.data[0]["copies"].get<int>(), 2);
        // The paired agent's own token still works, and new rules take new ids.
        QCOMPARE(call(*cloud, "POST", QStringLiteral("/v1/print-agent/heartbeat"), heartbeat, agentToken).status, 200);
        // An unknown token must be refused. Without this, the 200 above would also pass on a route
        // that accepts any token.
        QCOMPARE(
            call(*cloud, "POST", QStringLiteral("/v1/print-agent/heartbeat"), heartbeat, QStringLiteral("at_x")).status,
            401);
        const Answer next =
            call(*cloud, "POST", QStringLiteral("/v1/vendor/print-routing-rules"),
                 Json{{"branch_id", standin::kBranchCenterId.toStdString()},
                      {"printer_id", qiro::testkit::standInPrinterId(deviceId, QStringLiteral("p1")).toStdString()}});
        // The id counter has to survive along with the rules: a counter starting over would hand
        // out prr-0001 a second time.
        QCOMPARE(QString::fromStdString(next.data["id"].get<std::string>()), QStringLiteral("prr-0002"));
        // The order placed before the restart is still there, and numbering goes on after it.
        const Answer orders = call(*cloud, "GET", QStringLiteral("/v1/vendor/orders?per_page=100"));
        QCOMPARE(orders.status, 200);
        // call() has already taken off one "data" layer; a paged answer may hold its list in a
        // second one. Both shapes are accepted, and the reference points into orders, which must
        // stay alive while it is used.
        const Json &list = orders.data.is_object() && orders.data.contains("data") ? orders.data["data"] : orders.data;
        QVERIFY(idsOf(list).contains(placedOrder));
        const Answer again = call(*cloud, "POST", QStringLiteral("/v1/vendor/orders"),
                                  Json{{"branch_id", standin::kBranchCenterId.toStdString()},
                                       {"client_order_id", "kept-order-2"},
                                       {"items", {{{"food_id", "food-x"}, {"food_name", "چای"}, {"quantity", 1}}}}});
        // Exactly one more than before: if the first order had number 41, this one must get 42. A
        // numbering that started over or skipped would fail.
        QCOMPARE(again.data.value("order_number", 0), placedNumber + 1);
    }

    // The screens whose shared parts were mended: the catalog hub and lists
    // (cut labels), the orders list's search bar with its filter button, the
    // place-order menu's steppers (Persian digits) and the undo toast.
    void screensOfTheMendedParts() {
        // The clock is set before the run is built and the sign-in follows it, so the screens
        // start out with the current time.
        apptest::Harness h;
        h.clock.setNow(QDateTime::currentDateTime());
        apptest::WindowRun run(h);
        h.signInWithCode();
        // A narrow, upright window, where labels have the least room and a cut one shows.
        h.window.resize(390, 800);
        const std::pair<const char *, const char *> pages[] = {{"/catalog", "catalog_hub"},
                                                               {"/menus", "menus"},
                                                               {"/categories", "categories"},
                                                               {"/orders/list", "orders_list"}};
        // Each page is opened by its path, given time to settle and then photographed. The second
        // text of the pair is the picture's name.
        for (const auto &[path, name] : pages) {
            run.router().go(QString::fromLatin1(path));
            QVERIFY(apptest::waitForPath(run.router(), QString::fromLatin1(path)));
            // The router reports the new path before the page need be fully loaded and drawn, so
            // the picture waits a little longer.
            QTest::qWait(400);
            apptest::shootAll(&h.window, QString::fromLatin1(name), QStringLiteral("polish"));
        }

        run.router().go(QStringLiteral("/orders/new"));
        QVERIFY(apptest::waitForPath(run.router(), QStringLiteral("/orders/new")));
        // The menu's cards are made again on each change: the stepper is looked up each time.
        const auto stepper = [&h] {
            return h.window.findChild<qiro::app::AppInlineQuantityStepper *>(QStringLiteral("inline_stepper_fd-0001"));
        };
        // The menu may arrive after the page itself. The taps below use the result directly, so
        // the stepper must exist before they start.
        QVERIFY(QTest::qWaitFor([&] { return stepper() != nullptr; }, 15000));
        // Twelve taps bring the count to two digits, so both the digit shapes and their order are
        // seen.
        for (int i = 0; i < 12; ++i) {
            apptest::tapPlus(stepper());
        }
        // Compared repeatedly, since the cards are rebuilt and the text may lag behind the last
        // tap.
        QTRY_COMPARE_WITH_TIMEOUT(stepper()->countText(), QStringLiteral("۱۲"), 5000);
        apptest::shootAll(&h.window, QStringLiteral("place_order_stepper"), QStringLiteral("polish"));

        run.router().go(QStringLiteral("/foods"));
        QVERIFY(apptest::waitForPath(run.router(), QStringLiteral("/foods")));
        qiro::app::QiroToast::showUndo(&h.window, QStringLiteral("اسپرسو حذف شد"), {}, {}, {});
        // Gives the toast time to appear before the picture is taken.
        QTest::qWait(300);
        apptest::shootAll(&h.window, QStringLiteral("undo_toast"), QStringLiteral("polish"));
    }

    // The search bar's filter label sits inside its pill, right to left as
    // left to right (a painter turns "right" into "left" on a right-to-left widget).
    void filterLabelStaysInsideItsPill_data() {
        // The column name must match the one QFETCH reads. The test runs once for each row, in
        // both directions.
        QTest::addColumn<bool>("rtl");
        QTest::newRow("right to left") << true;
        QTest::newRow("left to right") << false;
    }
    void filterLabelStaysInsideItsPill() {
        QFETCH(bool, rtl);
        QWidget host;
        // Set in both cases, because the application itself was put right to left in initTestCase;
        // the bar inherits the direction from this host.
        host.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        qiro::app::AppTheme::apply(&host, qiro::app::AppTheme::light());
        qiro::app::AppPageHeaderSearchBar::Params params;
        // The bar is asked for its filter button here; the check on filterButton() below needs it
        // to exist.
        params.showFilterButton = true;
        params.onFilterPressed = [] {};
        auto *bar = new qiro::app::AppPageHeaderSearchBar(std::move(params), &host);
        // No layout manages the bar, so the host takes its height and the bar is given the full
        // width by hand.
        host.resize(390, bar->height());
        bar->resize(390, bar->height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QWidget *filter = bar->filterButton();
        QVERIFY(filter);
        const QImage image = filter->grab().toImage();
        // Columns holding the label's dark ink, between the pill's rounded ends.
        int first = image.width(), last = -1;
        // The rows of the middle third are scanned, which leaves out the pill's upper and lower
        // edges: with a height of 36 these are rows 12 to 23. A pixel with a grey value below 120
        // counts as ink.
        for (int x = 0; x < image.width(); ++x)
            for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y)
                if (qGray(image.pixel(x, y)) < 120) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        // With no ink found, first is still the image width and last is -1, so an empty label
        // fails here instead of passing the margin check.
        QVERIFY(last > first);
        const int end = int(image.width() / image.devicePixelRatio());
        // Ten columns are kept free at both ends. With an end of 80, ink from 10 to 70 passes,
        // while a label starting at 4 fails.
        QVERIFY2(first >= 10 && last <= end - 10,
                 qPrintable(QStringLiteral("ink %1..%2 of %3").arg(first).arg(last).arg(end)));
    }

    // The undo toast's pill stands apart from a dark page.
    void undoToastStandsOutInDarkMode() {
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        const qiro::app::ThemeData dark = qiro::app::AppTheme::dark();
        // The theme is set on the host before the toast is made, so the toast can take its colours
        // from it.
        qiro::app::AppTheme::apply(&host, dark);
        auto *toast =
            new qiro::app::QiroUndoToastWidget(QStringLiteral("اسپرسو حذف شد"), {}, std::chrono::seconds(5), &host);
        // The toast gets its preferred size and the host is fitted to it, so no page area
        // surrounds it in the grab.
        toast->resize(toast->sizeHint());
        host.resize(toast->size());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage image = toast->grab().toImage();
        // Inside the pill, past the delete icon at its right end.
        const QColor fill = image.pixelColor(image.width() - 10, image.height() / 2 - 3);
        // The page is not drawn here; its colour comes straight from the theme's surface.
        const QColor page = dark.colors.surface;
        // The differences of the three channels are added up. A fill of #2a2a2a on #121212 differs
        // by 24 in each, 72 in all, and passes; #1c1c1c differs by 30 in all and fails.
        const int distance = std::abs(fill.red() - page.red()) + std::abs(fill.green() - page.green()) +
                             std::abs(fill.blue() - page.blue());
        QVERIFY2(distance > 48, qPrintable(fill.name() + QStringLiteral(" on ") + page.name()));
    }

    // An edited food keeps its place in its categories; a category it joins
    // gets it at the end; one it leaves lets it go.
    void foodUpdateKeepsItsPlace() {
        // A new folder gives a cloud with the untouched sample, which the fixed ids below rely on.
        QTemporaryDir dir;
        auto cloud = startCloud(dir.filePath(QStringLiteral("cloud")));
        const QStringList hot = foodsOf(*cloud, QStringLiteral("cat-0001"));
        // The parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(hot, (QStringList{"fd-0001", "fd-0002", "fd-0003"}));
        const QStringList cold = foodsOf(*cloud, QStringLiteral("cat-0002"));

        // The category stays the same. An update that took the food out and put it back would
        // leave fd-0002, fd-0003, fd-0001, which the comparison below catches.
        Answer edit = call(*cloud, "PUT", QStringLiteral("/v1/vendor/foods/fd-0001"),
                           Json{{"name", "اسپرسو دوبل"}, {"base_price", "70000"}, {"category_ids", {"cat-0001"}}});
        QCOMPARE(edit.status, 200);
        QCOMPARE(foodsOf(*cloud, QStringLiteral("cat-0001")), hot);

        // The joined category is named first, to show that the order of the ids sent does not move
        // the food within cat-0001.
        edit = call(*cloud, "PUT", QStringLiteral("/v1/vendor/foods/fd-0001"),
                    Json{{"name", "اسپرسو دوبل"}, {"category_ids", {"cat-0002", "cat-0001"}}});
        QCOMPARE(edit.status, 200);
        QCOMPARE(foodsOf(*cloud, QStringLiteral("cat-0001")), hot);
        QCOMPARE(foodsOf(*cloud, QStringLiteral("cat-0002")), cold + QStringList{"fd-0001"});

        // Only the categories are sent. Leaving cat-0001 removes the first entry and keeps the
        // others in order, and cat-0002, which already had the food, must not list it twice.
        edit = call(*cloud, "PUT", QStringLiteral("/v1/vendor/foods/fd-0001"), Json{{"category_ids", {"cat-0002"}}});
        QCOMPARE(edit.status, 200);
        QCOMPARE(foodsOf(*cloud, QStringLiteral("cat-0001")), hot.mid(1));
        QCOMPARE(foodsOf(*cloud, QStringLiteral("cat-0002")), cold + QStringList{"fd-0001"});
    }
};

// Supplies main with an application object, which the fonts and widgets above need. The moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PolishTest)
#include "tst_polish.moc"
