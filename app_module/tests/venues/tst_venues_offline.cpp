// Venue and branch edits made while the cloud cannot be reached: kept on the
// device, shown by the pages, queued, and applied by the cloud exactly once
// when it is back.

#include "venues_window_harness.h"

#include <QLabel>

#include "core/errors/app_error.h"
#include "core/networking/cached_api_client.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "features/venues/data/venues_local_cache.h"
#include "features/venues/presentation/branch_form_page.h"
#include "features/venues/presentation/branches_list_page.h"
#include "features/venues/presentation/venue_form_page.h"
#include "features/venues/presentation/venues_list_page.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_text_field.h"

using namespace venues_test;

namespace {

// True at the first label under the card whose text contains the wanted piece. findChildren goes
// down through nested widgets, so the label may sit at any depth; an empty card gives false.
bool cardShows(BranchCard *card, const QString &text) {
    for (auto *label : card->findChildren<QLabel *>())
        if (label->text().contains(text)) return true;
    return false;
}

// Null when no card carries the id. The page's cards are asked for again at each call, so a poll
// built on this sees a card that was rebuilt between two tries, and must check for null first.
BranchCard *cardOf(BranchesListPage *page, const QString &id) {
    for (auto *c : page->cards())
        if (c->branchId() == id) return c;
    return nullptr;
}

} // namespace

class VenuesOfflineTest : public QObject {
    Q_OBJECT

private slots:
    // Counts carry this test: two branch changes leave the queue at 2, the venue's description
    // makes it 3, and after the cloud is back it falls to 0 while the cloud's tables hold exactly
    // three applied changes.
    void editsWhileTheCloudIsOutReachItOnce() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        // The predicate sets page itself, and the order inside it matters: cards() is called only
        // once top() gave a page. The wait ends with both seeded branches shown.
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));

        // Cutting the cloud off is not enough: the app has to have noticed before the form is
        // opened, or the first save could still go out as an ordinary request and the queue counts
        // below would not hold.
        qiro::testkit::setStandInReachable(*h.cloud, false);
        h.waitUntilCloud(false);

        // An edit of the north branch: the form loads from the device's copy.
        const QString newAddress = QStringLiteral("تجریش، خیابان مقصودبیک، پلاک ۷");
        // The returned task is kept, not waited for, because the form must be filled while it is
        // pending. It is waited for after save(), when the form has finished its work.
        auto editing = page->openBranchForm(standin::kVenueId, standin::kBranchNorthId);
        BranchFormPage *form = nullptr;
        // Being on top does not mean being ready. The name field is read right after this, so the
        // wait also asks that loading is over and that the field exists.
        QVERIFY(QTest::qWaitFor(
            [&] { return (form = topVisible<BranchFormPage>(h.window)) && !form->isLoading() && form->nameField(); },
            10000));
        QCOMPARE(form->nameText()->text(), QStringLiteral("شعبه شمال"));
        form->addressText()->setText(newAddress);
        // Typed in Persian digits, while the row read from the cloud at the end must hold
        // 02122700001 in Latin ones, so the conversion on the way is covered too.
        form->phoneText()->setText(QStringLiteral("۰۲۱۲۲۷۰۰۰۰۱"));
        waitFor(form->save());
        waitFor(std::move(editing));

        // A new branch, created offline.
        auto adding = page->addBranch();
        // The edit form may still be a child of the window here, so the new form is told apart by
        // isEditing() being false. The odd return assigns form and yields true in one step.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (auto *f : h.window.findChildren<BranchFormPage *>())
                    if (f->isVisible() && !f->isEditing() && f->nameField()) return (form = f) != nullptr;
                return false;
            },
            10000));
        form->nameText()->setText(QStringLiteral("شعبه ونک"));
        form->addressText()->setText(QStringLiteral("میدان ونک، پلاک ۳"));
        form->provinceText()->setText(QStringLiteral("تهران"));
        form->cityText()->setText(QStringLiteral("تهران"));
        form->setTakeaway(true);
        waitFor(form->save());
        waitFor(std::move(adding));

        // Both are shown from the device's copy and wait in the queue.
        QVERIFY(QTest::qWaitFor([&] { return page->cards().size() == 3; }, 10000));
        // Three cards only prove that the new branch arrived. The edited address is waited for on
        // its own, as the north card existed before the edit too.
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *north = cardOf(page, standin::kBranchNorthId);
                return north && cardShows(north, newAddress);
            },
            10000));
        const QList<BranchCard *> cards = page->cards();
        // The cloud has given the new branch no id yet; the one made on the device starts with
        // "temp_", and that prefix is how its card is found.
        const auto it = std::find_if(cards.begin(), cards.end(),
                                     [](BranchCard *c) { return c->branchId().startsWith(QStringLiteral("temp_")); });
        QVERIFY(it != cards.end());
        QVERIFY(cardShows(*it, QStringLiteral("شعبه ونک")));
        QCOMPARE(h.root().syncEngine().localTransport().waitingCount(), 2);
        QCOMPARE(h.count("SELECT COUNT(*) FROM branches WHERE address LIKE '%مقصودبیک%'"), 0);
        QCOMPARE(h.count("SELECT COUNT(*) FROM branches"), 2);

        // The venue's description too, through its form.
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *venues = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (venues = h.top<VenuesListPage>()) && venues->cards().size() == 1; }, 10000));
        auto venueEdit = venues->openVenueForm(standin::kVenueId);
        VenueFormPage *venueForm = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (venueForm = topVisible<VenueFormPage>(h.window)) && !venueForm->isLoading(); }, 10000));
        QCOMPARE(venueForm->nameField()->controller()->text(), QStringLiteral("کافه نارنج"));
        venueForm->descriptionField()->controller()->setText(QStringLiteral("قهوه و صبحانه"));
        waitFor(venueForm->save());
        waitFor(std::move(venueEdit));
        QCOMPARE(h.root().syncEngine().localTransport().waitingCount(), 3);

        // The cloud is back: every change goes out and is applied once.
        qiro::testkit::setStandInReachable(*h.cloud, true);
        h.waitUntilCloud(true);
        waitFor(h.root().syncEngine().triggerSync());
        // The queue is polled even after triggerSync() has returned, so the SQL checks below start
        // only when nothing waits any more.
        QVERIFY(QTest::qWaitFor([&] { return h.root().syncEngine().localTransport().waitingCount() == 0; }, 20000));
        QCOMPARE(h.count("SELECT COUNT(*) FROM branches WHERE id = 'brn-0002' AND address LIKE '%مقصودبیک%' AND "
                         "phone_number = '02122700001'"),
                 1);
        QCOMPARE(h.count("SELECT COUNT(*) FROM branches WHERE name = 'شعبه ونک' AND has_takeaway = 1"), 1);
        QCOMPARE(h.count("SELECT COUNT(*) FROM venues WHERE description = 'قهوه و صبحانه'"), 1);
        // Three rows: the north edit, the new branch and the venue's description. Another sync
        // then finds an empty queue, and the branches stay at 2 + 1 = 3 instead of growing by a
        // repeated create.
        QCOMPARE(h.count("SELECT COUNT(*) FROM sync_applied WHERE entity IN ('branch', 'venue')"), 3);
        waitFor(h.root().syncEngine().triggerSync());
        QCOMPARE(h.count("SELECT COUNT(*) FROM branches"), 3);

        // The lists follow the cloud again: the temporary id is gone.
        h.router().go(QStringLiteral("/branches"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                page = h.top<BranchesListPage>();
                const QList<BranchCard *> shown = page ? page->cards() : QList<BranchCard *>();
                // This test has to come before none_of, which is true for an empty list: without
                // it the wait would end while the page is absent or still has no cards.
                if (shown.size() != 3) return false;
                return std::none_of(shown.begin(), shown.end(),
                                    [](BranchCard *c) { return c->branchId().startsWith(QStringLiteral("temp_")); });
            },
            10000));
    }

    // Reads fall back to the device's copy only when the cloud is out of
    // reach; the cloud's own refusals reach the caller.
    void onlyUnreachableCloudFallsBack() {
        Harness h;
        h.signIn();
        VenuesRepository &repo = h.root().venues().repository();
        // Both lists are read while the cloud answers, so the refusal below is tested with good
        // data already seen: the read must throw rather than hand that data out again.
        QCOMPARE(waitFor(repo.getAllBranches()).data.size(), 2);
        QCOMPARE(waitFor(repo.getVenues()).data.size(), 1);
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/branches/all"), 500, 1, {}, QStringLiteral("GET"));
        QVERIFY_THROWS_EXCEPTION(AppError, waitFor(repo.getAllBranches()));
        // A refused edit is not queued.
        QVERIFY_THROWS_EXCEPTION(AppError, waitFor(repo.updateBranch(standin::kVenueId, standin::kBranchNorthId,
                                                                     Json{{"phone_number", "12"}})));
        QCOMPARE(h.root().syncEngine().localTransport().waitingCount(), 0);

        qiro::testkit::setStandInReachable(*h.cloud, false);
        h.waitUntilCloud(false);
        const auto offline = waitFor(repo.getAllBranches());
        // The flag is what tells a caller that the list came from the device, since its content,
        // two branches, is the same as online.
        QVERIFY(offline.isOffline);
        QCOMPARE(offline.data.size(), 2);
        QCOMPARE(waitFor(repo.getBranches(standin::kVenueId)).data.size(), 2);
        QCOMPARE(waitFor(repo.getBranch(standin::kVenueId, standin::kBranchCenterId)).data.name,
                 QStringLiteral("شعبه مرکزی"));
        QCOMPARE(waitFor(repo.getVenues()).data.size(), 1);
        // An unknown branch has no copy: the network failure stays.
        QVERIFY_THROWS_EXCEPTION(AppError, waitFor(repo.getBranch(standin::kVenueId, QStringLiteral("brn-none"))));
        qiro::testkit::setStandInReachable(*h.cloud, true);
    }

    // A device that keeps no venue has no copy to answer with: the pages'
    // guard must not read the cloud's absence as a vendor without venues.
    void noKeptVenueIsNoCopy() {
        Harness h;
        h.signIn();
        VenuesRepository &repo = h.root().venues().repository();
        QVERIFY(repo.localCache());
        // The kept venues and the cached replies are two separate places a list could come from.
        // Both are emptied, or the read below could be answered from the one left.
        repo.localCache()->wipe();
        h.root().cloud().cachedApiClient().invalidateCacheGroup(QStringLiteral("/v1/vendor/venues"));
        qiro::testkit::setStandInReachable(*h.cloud, false);
        h.waitUntilCloud(false);
        QVERIFY_THROWS_EXCEPTION(AppError, waitFor(repo.getVenues()));
        qiro::testkit::setStandInReachable(*h.cloud, true);
    }
};

// QTEST_MAIN creates the QApplication the pages need. The .moc include after it is required
// because a class with Q_OBJECT is declared in a .cpp.
QTEST_MAIN(VenuesOfflineTest)
#include "tst_venues_offline.moc"
