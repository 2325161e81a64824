#include <QApplication>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include "qiro_test_paths.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/sqlite/statement.h"
#include "core/errors/app_error.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/state/catalog_module.h"
#include "features/venues/presentation/branch_form_page.h"
#include "features/venues/presentation/branches_list_page.h"
#include "features/venues/presentation/operating_hours_sheet.h"
#include "features/venues/presentation/venue_form_page.h"
#include "features/venues/presentation/venue_widgets.h"
#include "features/venues/presentation/venues_list_page.h"
#include "features/venues/state/venue_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "main/root_view.h"
#include "shared/components/app_images.h"
#include "shared/components/app_text_field.h"
#include "shared/components/branch_address_location_section.h"
#include "shared/components/network_image_loader.h"
#include "shared/components/pickers/operating_hours_selector.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/widgets/app_button.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include "venues_window_harness.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

namespace {

// The venue tests' window harness, with the open venue form.
struct Harness : venues_test::Harness {
    // The topmost open form sheet.
    VenueFormPage *form() { return apptest::topVisible<VenueFormPage>(window); }
};

using venues_test::closeSheet;
using venues_test::shootAll;

// Returns the first column of the first row as an int, so the query has to yield a row; a plain
// COUNT(*) does so even when nothing matches. Columns are read from 0, while bind() in these tests
// numbers its parameters from 1.
int count(StandInCloud &cloud, const char *sql) {
    auto st = cloud.db().prepare(sql);
    st.step();
    return static_cast<int>(st.get<std::int64_t>(0));
}

// Screenshots of a sheet the page opens, which is then dismissed.
template <class Sheet>
void shootSheet(Harness &h, QCoro::Task<void> open, const QString &name) {
    // The sheet is looked up by type under the whole window, so no other sheet of the same type
    // should be open when this is called.
    Sheet *sheet = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (sheet = h.window.findChild<Sheet *>()) != nullptr; }, 5000));
    QTest::qWait(350); // the sheet's or overlay's entry
    shootAll(sheet, name);
    closeSheet(sheet);
    // Awaited last: the sheet has to stay open for the screenshots, and nothing but the close
    // above would dismiss it.
    waitFor(std::move(open));
}

} // namespace

// Qt Test runs each private slot as a test of its own, except that a slot ending in _data supplies
// the rows for the slot it is named after. The list sizes checked below count on the data a new
// harness starts with, so a test should not lean on what another one wrote.
class VenuesFlowTest : public QObject {
    Q_OBJECT

private slots:
    // An employee's session keys the lists by its two assignment sets; every venue of every
    // page follows the first page and the app's venue invalidation.
    void employeeScopeAndEveryVenue() {
        Harness h;
        h.signIn();
        VenuesFeature &f = h.root().venues();
        // A copy of the signed-in session: only the employee part is replaced, and nothing changes
        // in the app until setSession() gets it back.
        AuthSession session = *h.root().authController().session();
        EmployeeInfo employee;
        employee.id = QStringLiteral("emp-1");
        // The north branch is given twice and ahead of the center one. The scope checked below
        // holds center, then north, once each, so neither order nor duplicates may lead to a
        // different key for the same assignments.
        employee.assignedBranchIds = {standin::kBranchNorthId, standin::kBranchCenterId, standin::kBranchNorthId};
        employee.assignedVenueIds = {standin::kVenueId};
        session.employee = employee;
        waitFor(h.root().authController().setSession(session));
        const QString scope = f.requestScope().value_or(QString());
        // Only the tail is compared: the sorted branch ids, then the venue ids. What the key holds
        // in front of them is left open.
        QVERIFY2(scope.endsWith(QStringLiteral(R"(,["%1","%2"],["%3"]])")
                                    .arg(standin::kBranchCenterId, standin::kBranchNorthId, standin::kVenueId)),
                 qPrintable(scope));

        const QList<Venue> all = waitFor(f.allVenuesScope().future());
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].branches.size(), 2);
        AppCacheInvalidationRef(h.root().cloud().cacheInvalidation()).invalidateVenues();
        // Read before the event loop turns again, so the invalidation itself has to put the scope
        // into loading.
        QVERIFY(f.allVenuesScope().isLoading());
        // Lets the reload caused by the invalidation settle before the counter is connected;
        // otherwise it could be counted as the one that refresh() should cause.
        waitFor(f.allVenuesScope().future());
        int reads = 0;
        connect(&f.allVenuesScope(), &AsyncStateBase::loadSettled, this, [&reads] { ++reads; });
        waitFor(f.venuesList().refresh());
        QTRY_VERIFY_WITH_TIMEOUT(reads == 1, 10000); // a new first page reads every page again
    }

    // A food without a picture of its own shows its venue's fallback picture, read from the venue list.
    void foodPicturesFallBackOnTheirVenue() {
        Harness h;
        h.signIn();
        {
            // The inner block ends the statement's life before the app reads the venues again.
            auto st = h.cloud->db().prepare("UPDATE venues SET food_fallback_url = ? WHERE id = ?");
            st.bind(1, QStringLiteral("/media/venue-fallback.png"));
            st.bind(2, standin::kVenueId);
            st.step();
        }
        // Both fallbacks are set to different addresses, so the resulting URL tells which one was
        // chosen.
        FoodImageSource own;
        own.venueId = standin::kVenueId;
        own.foodFallbackImageUrl = QStringLiteral("/media/food-fallback.png");
        // Shown before the venues are read again: it takes the venue's picture once they are.
        AppFoodImage early(own, 40, 40, CornerRadii::all(4));
        waitFor(h.root().venues().venuesList().refresh());
        // The widget built before the refresh has changed its URL by itself; nobody set the source
        // again.
        QCOMPARE(early.url().toString(), AppFoodImage::fullUrl(QStringLiteral("/media/venue-fallback.png")));
        FoodImageSource elsewhere = own;
        // A venue id that the loaded list doesn't hold, which leaves only the food's own fallback
        // address to show.
        elsewhere.venueId = QStringLiteral("vnu-other");
        FoodImageSource noVenue = own;
        noVenue.venueId.clear(); // the selected venue's, else the first one's
        // Builds a new image for each source. The venue list is loaded by now, so the URL can be
        // read straight after construction, without a wait.
        const auto urlOf = [](const FoodImageSource &s) {
            AppFoodImage image(s, 40, 40, CornerRadii::all(4));
            return image.url().toString();
        };
        // The order of choice: the venue's picture wins over the food's fallback address when the
        // venue is known, and the latter is used when it isn't.
        QCOMPARE(urlOf(own), AppFoodImage::fullUrl(QStringLiteral("/media/venue-fallback.png")));
        QCOMPARE(urlOf(elsewhere), AppFoodImage::fullUrl(QStringLiteral("/media/food-fallback.png")));
        QCOMPARE(urlOf(noVenue), AppFoodImage::fullUrl(QStringLiteral("/media/venue-fallback.png")));
    }

    // The cloud client against the stand-in: lists, identity checks and writes.
    void repositoryAgainstTheStandIn() {
        Harness h;
        h.signIn();
        VenuesFeature &f = h.root().venues();
        const auto venues = waitFor(f.repository().getAllVenues());
        QCOMPARE(venues.size(), 1);
        QCOMPARE(venues[0].id, standin::kVenueId);
        QCOMPARE(venue_type::toCodes(venues[0].types), (QStringList{"cafe", "restaurant"}));
        QCOMPARE(venues[0].branches.size(), 2);
        const auto branches = waitFor(f.repository().getAllBranches());
        QCOMPARE(branches.data.size(), 2);
        QCOMPARE(branches.data[0].city, std::optional<QString>(QStringLiteral("تهران")));
        const auto hours = waitFor(f.api().getBranchOperatingHours(standin::kBranchCenterId));
        QCOMPARE(hours.size(), 3);
        QVERIFY(hours[2].isOvernight);

        // A malformed list fails whole, with the identity message.
        h.cloud->fake().answerJson("GET", "/v1/vendor/branches/all", 200,
                                   R"({"data":[{"id":"b1","venue_id":"v"},{"id":"b2"}]})");
        try {
            waitFor(f.repository().getAllBranches());
            QFAIL("no error");
        } catch (const VenuesFormatError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Missing branch identity"));
        }
        // A null list counts as an error, too. Taken as empty, it would look like an account
        // without venues.
        h.cloud->fake().answerJson("GET", "/v1/vendor/venues", 200, R"({"data":null})");
        QVERIFY_THROWS_EXCEPTION(std::exception, waitFor(f.repository().getVenues()));

        // The stand-in's own map tiles, which the app uses when no tile source is set.
        QNetworkAccessManager nam;
        // The caller owns the reply that get() returns. Declared after the manager, it is also
        // destroyed before it.
        std::unique_ptr<QNetworkReply> tile(
            nam.get(QNetworkRequest(QUrl(h.cloud->baseUrl().toString() + QStringLiteral("/tiles/15/21000/12900")))));
        // The reply makes progress only while the event loop runs, so this polls instead of
        // reading at once.
        QVERIFY(QTest::qWaitFor([&] { return tile->isFinished(); }, 5000));
        QCOMPARE(tile->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QImage image;
        QVERIFY(image.loadFromData(tile->readAll(), "PNG"));
        QCOMPARE(image.size(), QSize(256, 256));
    }

    // Creating a branch shows it at once; a refusal puts the list back.
    void branchWritesAreOptimistic() {
        Harness h;
        h.signIn();
        VenuesFeature &f = h.root().venues();
        // A reference to the list's live state, so each valueOrNull() below sees what the
        // mutations have done to it since.
        auto &list = f.branchesList(standin::kVenueId);
        waitFor(list.future());
        QCOMPARE(list.valueOrNull()->items.size(), 2);

        h.cloud->fake().clearRequests();
        // The task is kept unawaited on purpose: the next two checks run before the event loop
        // turns, so they see the row that was put in ahead of the cloud's answer.
        auto pending = f.branchMutations().createBranch(standin::kVenueId, Json{{"name", "شعبه غرب"}});
        QCOMPARE(list.valueOrNull()->items.size(), 3);
        // The provisional row stands first under a temp_ id. After the reload the list again has 3
        // rows, not 4, and the new branch is last under the cloud's id: the stored row has
        // replaced the provisional one.
        QVERIFY(list.valueOrNull()->items[0].id.startsWith(QStringLiteral("temp_")));
        waitFor(std::move(pending));
        // The write sets off a reload of the list, which may still be running when the mutation's
        // task is done.
        QVERIFY(QTest::qWaitFor([&] { return !list.isLoading(); }, 5000));
        QCOMPARE(list.valueOrNull()->items.size(), 3);
        QVERIFY(!list.valueOrNull()->items.last().id.startsWith(QStringLiteral("temp_")));

        // A refused update shows the old value again and reaches the caller.
        try {
            // The phone number is what gets refused; has_delivery is a valid change sent along
            // with it. The loop below then shows that the whole update was taken back, not just
            // the bad field.
            waitFor(f.branchMutations().updateBranch(standin::kVenueId, standin::kBranchNorthId,
                                                     Json{{"phone_number", "123"}, {"has_delivery", true}}));
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.code(), AppErrorCode::validation);
            QVERIFY(e.errors()[QStringLiteral("phone_number")].has_value());
        }
        for (const Branch &b : list.valueOrNull()->items)
            if (b.id == standin::kBranchNorthId) QVERIFY(!b.hasDelivery);
        // A create that carries a slug but no name also has to fail towards the caller.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 waitFor(f.branchMutations().createBranch(standin::kVenueId, Json{{"slug", "x"}})));
    }

    // A venue save drops the pictures kept in memory (a new logo may keep its
    // address) and reloads the catalog; a refused one leaves both alone.
    void venueSaveRefreshesPicturesAndCatalog() {
        Harness h;
        h.signIn();
        VenuesFeature &f = h.root().venues();
        auto &menus = h.root().catalog().state().menus();
        // The menus are loaded first, so that the request awaited further down is a reload and not
        // their first read.
        waitFor(menus.future());
        const QUrl picture(h.cloud->baseUrl().toString() + QStringLiteral("/media/catalog/food-1.png"));
        auto &images = NetworkImageLoader::shared();
        // Puts the picture into the loader's memory and proves it is there, which gives the later
        // checks on cached() a known start.
        const auto fetchPicture = [&] {
            QVERIFY(!waitFor(images.fetch(picture)).isNull());
            QVERIFY(images.cached(picture));
        };
        fetchPicture();

        try {
            waitFor(f.venueMutations().updateVenue(standin::kVenueId, Json{{"name", ""}}));
            QFAIL("no error");
        } catch (const AppError &e) {
            QCOMPARE(e.code(), AppErrorCode::validation);
        }
        // The refused save with an empty name has not cost the picture its place in memory.
        QVERIFY(images.cached(picture));

        // Forgets the menus request made above; without this, waitForRequest() could be met by
        // that old one.
        h.cloud->fake().clearRequests();
        waitFor(f.venueMutations().updateVenue(standin::kVenueId, Json{{"name", "کافه قیرو"}}));
        QVERIFY(!images.cached(picture));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/menus"), 5000));

        // The update emptied the memory, so the picture has to be fetched again. Otherwise the
        // check after createVenue() would hold whether or not creating drops it.
        fetchPicture();
        waitFor(f.venueMutations().createVenue(Json{{"name", "کافه دوم"}, {"types", {"cafe"}}}));
        QVERIFY(!images.cached(picture));
    }

    // One continuous session in which each step needs the state left by the one before. The card
    // count follows it: 1 at the start, 2 after the create, 1 after the delete and 2 after the
    // restore.
    void venuesListAndForm() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenuesListPage>()) && page->cards().size() == 1; }, 10000));
        shootAll(page, QStringLiteral("list"));
        // Two to a row on a wide window, each card whole down to its footer.
        for (const int width : {1400, 850}) {
            h.window.resize(width, h.window.height());
            // The cards are asked for again after each resize instead of being kept across it,
            // since a new width may lay them out anew.
            QTRY_VERIFY(page->cards().size() == 1 && page->cards()[0]->isVisible());
            QTest::qWait(50);
            auto *card = qobject_cast<VenueCard *>(page->cards()[0]);
            QVERIFY(card);
            AppButton *manage = card->manageBranchesButton();
            // The button's rectangle in the card's coordinates, whatever widgets lie between the
            // two. The check then asks that it lies wholly inside the card and isn't squeezed
            // below its size hint.
            const QRect inCard(manage->mapTo(card, QPoint(0, 0)), manage->size());
            QVERIFY2(card->rect().contains(inCard) && manage->height() >= manage->sizeHint().height(),
                     qPrintable(QStringLiteral("%1 px: footer at %2,%3 %4x%5 in a card of %6")
                                    .arg(width)
                                    .arg(inCard.x())
                                    .arg(inCard.y())
                                    .arg(inCard.width())
                                    .arg(inCard.height())
                                    .arg(card->height())));
        }
        shootSheet<QiroFilterBottomSheet>(h, page->openFilter(), QStringLiteral("filter"));
        shootSheet<QiroCardOptionsOverlay>(h, page->openOptions(standin::kVenueId), QStringLiteral("card_options"));

        // A new venue: restaurant chosen, save disabled until a name is typed.
        auto opened = page->openVenueForm(std::nullopt);
        // Reused for each form sheet opened below. It is assigned inside the wait's condition, so
        // it has to be looked up again whenever a new sheet is opened.
        VenueFormPage *form = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (form = h.form()) != nullptr; }, 5000));
        QCOMPARE(form->selectedTypes(), QList<VenueType>{VenueType::restaurant});
        QVERIFY(!form->saveButton()->isEnabled());
        form->nameField()->controller()->setText(QStringLiteral("کافه"));
        QVERIFY(form->saveButton()->isEnabled());
        form->nameField()->controller()->setText(QString());
        // Typing a name and clearing it again leaves the form clean: what counts is the difference
        // from the starting values, not that a field was touched.
        QVERIFY(!form->isFormDirty());
        // The only kind cannot be taken away.
        form->toggleVenueType(VenueType::restaurant);
        QCOMPARE(form->selectedTypes(), QList<VenueType>{VenueType::restaurant});
        // With cafe added first, restaurant is no longer the only kind and can be taken away. The
        // opposite order would leave it in place, as just seen.
        form->toggleVenueType(VenueType::cafe);
        form->toggleVenueType(VenueType::restaurant);
        QCOMPARE(form->selectedTypes(), QList<VenueType>{VenueType::cafe});

        // The cloud's field message shows under the name and the sheet stays open.
        form->nameField()->controller()->setText(QString(130, u'ن'));
        // 130 characters against a limit of 120. save() finishes normally on a refusal and leaves
        // the message in fieldErrors(), while the task in opened goes on waiting for the sheet.
        waitFor(form->save());
        QCOMPARE(form->fieldErrors().value(QStringLiteral("name")),
                 QStringLiteral("نام مجموعه نباید بیشتر از ۱۲۰ کاراکتر باشد."));
        QVERIFY(h.form() == form);
        shootAll(form, QStringLiteral("form_new_error"));

        form->nameField()->controller()->setText(QStringLiteral("  نانوایی سحر "));
        form->descriptionField()->controller()->setText(QStringLiteral("نان تازه هر صبح"));
        // Drops the refused POST from the record, so that exactly one is expected below.
        h.cloud->fake().clearRequests();
        waitFor(form->save());
        waitFor(std::move(opened));
        const auto posts = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/venues"), QStringLiteral("POST"));
        QCOMPARE(posts.size(), 1);
        // Compared as text, so the order of the keys matters as well. The name goes out without
        // its outer spaces, and out_of_stock_display is sent although this form never set it.
        QCOMPARE(QString::fromUtf8(posts[0].body),
                 QStringLiteral(R"({"name":"نانوایی سحر","types":["cafe"],"description":"نان تازه هر صبح",)"
                                R"("out_of_stock_display":"show_with_price"})"));
        QVERIFY(QTest::qWaitFor([&] { return page->cards().size() == 2; }, 5000));

        // Editing: loads the venue, the advanced screen, then the save.
        auto editing = page->openVenueForm(standin::kVenueId);
        // Waiting for the widget alone isn't enough: the form is on screen while it still loads
        // the venue, and its fields are filled only after that.
        QVERIFY(QTest::qWaitFor([&] { return (form = h.form()) && !form->isLoading(); }, 5000));
        QCOMPARE(form->nameField()->controller()->text(), QStringLiteral("کافه نارنج"));
        QVERIFY(!form->saveButton()->isEnabled());
        shootAll(form, QStringLiteral("form_edit"));
        form->setCurrentScreenIndex(1);
        // Changed on the second screen and saved from there, so save() has to cover both screens.
        // Only one venue may end up with 'hide': the one created above was sent with
        // show_with_price.
        form->setOutOfStockDisplay(QStringLiteral("hide"));
        shootAll(form, QStringLiteral("form_advanced"));
        waitFor(form->save());
        waitFor(std::move(editing));
        QCOMPARE(count(*h.cloud, "SELECT COUNT(*) FROM venues WHERE out_of_stock_display = 'hide'"), 1);

        // Deleting asks for the SMS code; the venue then waits in the trash.
        editing = page->openVenueForm(standin::kVenueId);
        QVERIFY(QTest::qWaitFor([&] { return (form = h.form()) && !form->isLoading(); }, 5000));
        // Not awaited here, because the deletion goes on only once the confirmation sheet has been
        // worked through.
        auto deleting = form->deleteVenue();
        OtpConfirmBottomSheet *otp = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (otp = h.window.findChild<OtpConfirmBottomSheet *>()) != nullptr; }, 5000));
        shootAll(otp, QStringLiteral("delete_confirm"));
        otp->confirmStep1();
        // Step 2 without a running request means that the code has been asked for. Only then is
        // there a row to read in the table below.
        QVERIFY(QTest::qWaitFor([&] { return otp->step() == 2 && !otp->isBusy(); }, 5000));
        auto st = h.cloud->db().prepare("SELECT code FROM venue_delete_codes");
        QVERIFY(st.step());
        otp->input()->setText(st.get<QString>(0));
        otp->verify();
        // The deletion finishes first and the form's own task after it, since deleting the venue
        // also ends the form sheet.
        waitFor(std::move(deleting));
        waitFor(std::move(editing));
        // The row is still in the table and merely carries a time for its deletion, which is what
        // makes the restore below possible.
        QCOMPARE(count(*h.cloud, "SELECT COUNT(*) FROM venues WHERE deletion_scheduled_at IS NOT NULL"), 1);
        QVERIFY(QTest::qWaitFor([&] { return page->cards().size() == 1; }, 5000));

        // The trash lists it; restoring brings it back to the list.
        auto trash = page->openTrash();
        PendingDeletionCard *row = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (row = h.window.findChild<PendingDeletionCard *>()) != nullptr; }, 5000));
        shootAll(row->window()->findChild<QWidget *>(QStringLiteral("venueTrashSheet")), QStringLiteral("trash"));
        // A real click on the row's button, so its signal connection is tested along with the
        // restore. The trash task is awaited after it and has to finish without a separate close.
        QTest::mouseClick(row->restoreButton(), Qt::LeftButton);
        waitFor(std::move(trash));
        QVERIFY(QTest::qWaitFor([&] { return page->cards().size() == 2; }, 5000));
        QCOMPARE(count(*h.cloud, "SELECT COUNT(*) FROM venues WHERE deletion_scheduled_at IS NOT NULL"), 0);
    }

    // Like the venue walk, one session whose steps build on each other: 2 branches at first, 3
    // after the create and 2 again after the delete.
    void branchesListAndForm() {
        Harness h;
        // Table group assignments the branch form never shows.
        h.cloud->db().exec("UPDATE branches SET extra = '{\"table_group_ids\":[\"tg-1\",\"tg-2\"]}' "
                           "WHERE id = 'brn-0001'");
        // Signed in only after the row was changed, so the app's first read of the branches
        // already holds the table groups.
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        QCOMPARE(page->countLine(), QStringLiteral("۲ شعبه ثبت شده"));
        shootAll(page, QStringLiteral("branches_list"));
        shootSheet<QiroFilterBottomSheet>(h, page->openFilter(), QStringLiteral("branches_filter"));
        shootSheet<QiroCardOptionsOverlay>(h, page->openOptions(standin::kBranchCenterId),
                                           QStringLiteral("branch_card_options"));
        page->searchField()->controller()->setText(QStringLiteral("تجریش"));
        // The search narrows the loaded list at once, so the cards are counted without a wait.
        QCOMPARE(page->cards().size(), 1);
        QCOMPARE(page->countLine(), QStringLiteral("۱ از ۲ شعبه"));
        page->searchField()->controller()->setText(QString());
        BranchesFilterState deliveryOnly;
        deliveryOnly.hasDelivery = true;
        page->setFilter(deliveryOnly);
        // Only one of the two branches offers delivery. The empty filter that follows brings both
        // back for the steps below.
        QCOMPARE(page->cards().size(), 1);
        page->setFilter({});

        // Editing while the venue's readiness cannot be read: the ordering
        // switch is left alone, and untouched table groups are not sent.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/venues/%1/custom-domain").arg(standin::kVenueId), 500, 1,
                                 {}, QStringLiteral("GET"));
        // Invalidated after the failure has been set up, so the form's new read of the readiness
        // meets the 500 instead of using a value loaded earlier.
        h.root().venues().readiness(standin::kVenueId).invalidate();
        auto editing = page->openBranchForm(standin::kVenueId, standin::kBranchCenterId);
        BranchFormPage *form = nullptr;
        // nameField() is part of the condition because the fields may not exist yet while the form
        // is loading.
        QVERIFY(QTest::qWaitFor(
            [&] { return (form = h.window.findChild<BranchFormPage *>()) && !form->isLoading() && form->nameField(); },
            5000));
        QCOMPARE(form->nameText()->text(), QStringLiteral("شعبه مرکزی"));
        QVERIFY(!form->saveButton()->isEnabled());
        shootAll(form, QStringLiteral("branch_form_edit"));
        form->phoneText()->setText(QStringLiteral("۰۲۱۸۸۰۰۹۹۹۹"));
        QVERIFY(form->saveButton()->isEnabled());
        // Leaves just the requests made by this save in the record.
        h.cloud->fake().clearRequests();
        waitFor(form->save());
        waitFor(std::move(editing));
        const auto puts = h.cloud->fake().requestsTo(
            QStringLiteral("/v1/vendor/venues/%1/branches/%2").arg(standin::kVenueId, standin::kBranchCenterId),
            QStringLiteral("PUT"));
        QCOMPARE(puts.size(), 1);
        // Parsed rather than compared as text, because the checks are about single keys: the phone
        // number typed in Persian digits goes out in Latin ones, and the two values the user
        // didn't change are missing.
        const Json sent = qiro::common::json::parseStrict(puts[0].body);
        QCOMPARE(sent["phone_number"].get<std::string>(), std::string("02188009999"));
        QVERIFY(!sent.contains("is_ordering_enabled"));
        QVERIFY(!sent.contains("table_group_ids"));
        // The database agrees with the request: the switch is still off and the table groups are
        // still stored, so leaving the keys out did not clear them.
        QCOMPARE(count(*h.cloud, "SELECT is_ordering_enabled FROM branches WHERE id = 'brn-0001'"), 0);
        QCOMPARE(count(*h.cloud, "SELECT COUNT(*) FROM branches WHERE id = 'brn-0001' AND extra LIKE '%tg-2%'"), 1);

        // A new branch: required fields, then the cloud's field message, then the save.
        auto adding = page->addBranch();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The edit form may still be among the window's children, so the search skips
                // forms that are editing and takes the first one whose fields exist.
                for (auto *f : h.window.findChildren<BranchFormPage *>())
                    if (!f->isEditing() && f->nameField()) return (form = f) != nullptr;
                return false;
            },
            5000));
        QCOMPARE(form->selectedVenueId(), std::optional<QString>(standin::kVenueId));
        // Nothing has been filled in, so the form stays open and the name field shows its own
        // message.
        waitFor(form->save());
        QCOMPARE(form->nameField()->shownError(), std::optional<QString>(QStringLiteral("نام الزامی است")));
        form->nameText()->setText(QStringLiteral("  شعبه غرب "));
        form->addressText()->setText(QStringLiteral("بلوار فردوس، پلاک ۹"));
        form->provinceText()->setText(QStringLiteral("تهران"));
        form->cityText()->setText(QStringLiteral("تهران"));
        form->phoneText()->setText(QStringLiteral("123"));
        form->setLocation(35.72, 51.33);
        form->setDelivery(true);
        // Everything is valid but the phone number "123", so the cloud's message belongs to that
        // field alone. It has to arrive both in fieldErrors() and in the address section that
        // displays it.
        waitFor(form->save());
        QVERIFY(form->fieldErrors().contains(QStringLiteral("phone_number")));
        QVERIFY(QTest::qWaitFor([&] { return form->addressSection() != nullptr; }, 2000));
        QVERIFY(form->addressSection()->errorFor(QStringLiteral("phone_number")).has_value());
        shootAll(form, QStringLiteral("branch_form_new_error"));
        form->phoneText()->setText(QStringLiteral("02144001122"));
        waitFor(form->save());
        waitFor(std::move(adding));
        // The name is matched without the spaces typed around it. The latitude is compared within
        // 1e-9 because it is stored as a floating-point number.
        QCOMPARE(count(*h.cloud, "SELECT COUNT(*) FROM branches WHERE name = 'شعبه غرب' AND has_delivery = 1 AND "
                                 "is_ordering_enabled = 0 AND abs(latitude - 35.72) < 1e-9"),
                 1);
        QVERIFY(QTest::qWaitFor([&] { return page->cards().size() == 3; }, 5000));

        // Opening hours: a shift added on Sunday is stored.
        auto hours = page->openHours(standin::kBranchNorthId);
        OperatingHoursSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (sheet = h.window.findChild<OperatingHoursSheet *>()) && !sheet->isLoading(); }, 5000));
        // The selector is checked first because the next line uses it; day 0 is Sunday here.
        QVERIFY(sheet->selector());
        sheet->selector()->addShift(0);
        shootAll(sheet, QStringLiteral("operating_hours"));
        waitFor(sheet->save());
        waitFor(std::move(hours));
        QCOMPARE(count(*h.cloud, "SELECT COUNT(*) FROM branch_hours WHERE branch_id = 'brn-0002'"), 1);

        // Deleting with undo: gone from the list at once, from the cloud when committed.
        const Branch west = [&] {
            // Searched by name in the list kept under "all", since the cloud chose the id of the
            // new branch. The whole Branch is copied, because the delete below needs its id, name
            // and venue after the row has left the list.
            for (const Branch &b : h.root().venues().branchesList(QStringLiteral("all")).valueOrNull()->items)
                if (b.name == QStringLiteral("شعبه غرب")) return b;
            return Branch{};
        }();
        // Selects the branch that is about to go, which gives the last check of this test
        // something to see cleared.
        h.root().vendorContext().setBranchFilter(west.id, west.venueId);
        QCOMPARE(h.root().vendorContext().state().selectedBranchId, std::optional<QString>(west.id));
        h.root().venues().branchMutations().deleteBranchWithUndo(page, west.id, west.name, west, west.venueId);
        // Commits the waiting deletion now instead of when the time for undoing it runs out.
        h.root().undoDeleteManager().flushAll();
        QVERIFY(QTest::qWaitFor([&] { return count(*h.cloud, "SELECT COUNT(*) FROM branches") == 2; }, 5000));
        // The header's selection does not keep pointing at a deleted branch.
        QVERIFY(QTest::qWaitFor([&] { return !h.root().vendorContext().state().selectedBranchId; }, 5000));
    }

    // Rows give the seconds passed since the deletion was scheduled; the full term is 3 days,
    // 259200 seconds.
    void trashRemainingTexts_data() {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<QString>("text");
        QTest::newRow("fresh") << 0 << "۳ روز باقیمانده تا حذف دائم";
        // Leaves 5 * 3600 + 10 = 18010 seconds. The 10 spare seconds are dropped, so the text says
        // 5 hours; the next row leaves 125 seconds and reads 2 minutes in the same way.
        QTest::newRow("hours") << 259200 - 5 * 3600 - 10 << "۵ ساعت باقیمانده تا حذف دائم";
        QTest::newRow("minutes") << 259200 - 125 << "۲ دقیقه باقیمانده تا حذف دائم";
        // With 30 seconds left, rounding down would give 0 minutes, so this range has a text of
        // its own.
        QTest::newRow("seconds") << 259200 - 30 << "کمتر از ۱ دقیقه باقیمانده تا حذف دائم";
        // The exact end of the term already counts as over: nothing is left, and the text says
        // that the deletion is in progress.
        QTest::newRow("over") << 259200 << "در حال حذف دائم...";
    }
    // Runs once for each row above. The current time is passed in, so the result doesn't hang on
    // the machine's clock.
    void trashRemainingTexts() {
        QFETCH(int, elapsed);
        QFETCH(QString, text);
        const QDateTime at = QDateTime::fromString(QStringLiteral("2026-12-14T10:00:00Z"), Qt::ISODate);
        QCOMPARE(PendingDeletionCard::remainingText(at, at.addSecs(elapsed)), text);
        // Without a scheduled time there is nothing to count down from, and a fixed text stands in
        // for the remaining time.
        QCOMPARE(PendingDeletionCard::remainingText(std::nullopt, at), QStringLiteral("در صف حذف دائم (مهلت ۳ روز)"));
    }
};

// Supplies main(), which creates the application object before the tests run. The .moc include has
// to follow because a Q_OBJECT class declared in a .cpp file gets its meta-object code from there.
QTEST_MAIN(VenuesFlowTest)
#include "tst_venues_flows.moc"
