// A branch's delivery zones through the real root: the list of the cloud's
// zones, editing one (the exact body, the cloud's 422) and deleting one
// (asked first, gone at once, sent when the undo time ends).

#include "harness/app_window_harness.h"

#include "common/async/spawn.h"

#include "core/undo/undo_delete_manager.h"
#include "features/venues/presentation/branch_detail_page.h"
#include "features/venues/presentation/branches_list_page.h"
#include "features/venues/presentation/delivery_zone_sheets.h"
#include "features/venues/presentation/delivery_zones_sheet.h"
#include "features/venues/state/delivery_zone_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_text_field.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

using namespace apptest;
using namespace std::chrono_literals;
using qiro::common::json::Json;

// Drives the zones of one branch from the list sheet down to the fake cloud's database. Each test
// builds its own harness, so a zone edited or deleted in one is back in the next. The window tests
// reach the sheet through openList, which relies on the two stored zones. Deletes depend on the
// harness clock: a request goes out only after a test moves that clock past the undo time, so what
// is checked before and after each advance matters.
class DeliveryZonesTest : public QObject {
    Q_OBJECT

    static QString textOf(QWidget *card, const char *name) {
        // A card without that label gives an empty string, so a wrong name shows up as a failed
        // comparison and not as a crash.
        auto *l = card->findChild<ThemedLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QString();
    }

    // Goes to the branches page, opens the centre branch's zones and returns the sheet once both
    // cards are there. Call it while the branch still has its two zones, or the wait runs its full
    // ten seconds.
    static DeliveryZonesSheet *openList(Harness &h, WindowRun &run) {
        run.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        if (!QTest::qWaitFor([&] { return (page = run.find<BranchesListPage>()) && page->cards().size() == 2; }, 10000))
            return nullptr;
        // Not awaited, since the tests work on the sheet while it is open.
        qiro::common::spawn(page->openDeliveryZones(standin::kBranchCenterId), QStringLiteral("zones"));
        DeliveryZonesSheet *sheet = nullptr;
        [[maybe_unused]] const bool shown = QTest::qWaitFor(
            [&] { return (sheet = topVisible<DeliveryZonesSheet>(h.window)) && sheet->cards().size() == 2; }, 10000);
        return sheet;
    }

private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    // A zones reply that is not a list fails the read instead of reading as no zones.
    void zonesReplyOfAnotherShapeFails() {
        // No window is needed, because the zone API is called directly from the root.
        Harness h;
        h.signInWithCode();
        const QString path = QStringLiteral("/v1/vendor/branches/%1/delivery-zones").arg(standin::kBranchCenterId);
        // The status is 200 and the zones inside are an empty list, so nothing but the shape of
        // "data" is wrong. A lenient reader would take this for a branch without zones.
        h.cloud->fake().answerWith("GET", path, [](const qiro::testkit::HttpRequest &) {
            return qiro::testkit::HttpResponse::json(200, R"({"data":{"zones":[]}})");
        });
        bool failed = false;
        // The failed read arrives as an exception out of the wait. Its exact type does not matter
        // here, only that no list comes back.
        try {
            qiro::common::waitFor(h.root->venues().deliveryZoneApi().getDeliveryZones(standin::kBranchCenterId));
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
    }

    // One long run whose steps build on each other: dz-0001 is edited, then dz-0002 is first kept
    // and then deleted. dz-0001 is the active zone, which is why one active zone remains in the
    // summary at the end.
    void listEditAndDelete() {
        Harness h;
        h.clock.setNow(QDateTime::currentDateTimeUtc());
        WindowRun run(h);
        h.signInWithCode();
        h.clock.advance(std::chrono::milliseconds(1500));
        DeliveryZonesSheet *sheet = openList(h, run);
        QVERIFY(sheet);

        // The stand-in's two zones, as it stores them.
        QCOMPARE(sheet->summaryText(), QStringLiteral("۲ محدوده ارسال، ۱ فعال"));
        QWidget *center = sheet->cards()[0];
        QCOMPARE(center->objectName(), QStringLiteral("deliveryZoneCard_dz-0001"));
        QCOMPARE(textOf(center, "zoneCardName"), QStringLiteral("محدوده مرکزی"));
        QCOMPARE(textOf(center, "zoneCardFee"), QStringLiteral("هزینه ارسال: ۳۵٬۰۰۰ تومان"));
        QCOMPARE(textOf(center, "zoneCardMinOrder"), QStringLiteral("حداقل سفارش: ۱۵۰٬۰۰۰ تومان"));
        QCOMPARE(textOf(center, "zoneCardArea"), QStringLiteral("۴ نقطه روی نقشه"));
        // A zone without a minimum gets its own wording, not an amount of zero.
        QCOMPARE(textOf(sheet->cards()[1], "zoneCardMinOrder"), QStringLiteral("بدون حداقل سفارش"));
        shootAll(sheet->window(), QStringLiteral("zones_list"), QStringLiteral("venues"));

        // Editing: the form opens with the zone; the cloud's 422 keeps it open.
        auto editing = sheet->editZone(QStringLiteral("dz-0001"));
        DeliveryZoneFormSheet *form = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (form = topVisible<DeliveryZoneFormSheet>(h.window)) != nullptr; }, 5000));
        QCOMPARE(form->feeText()->text(), QStringLiteral("۳۵٬۰۰۰"));
        QCOMPARE(form->polygon().size(), 4);
        // Nothing has been changed yet, so there is nothing to save. The button must come on after
        // the edits below.
        QVERIFY(!form->saveButton()->isEnabled());
        QVERIFY(form->findChild<QWidget *>(QStringLiteral("deliveryZoneDanger")));
        shootAll(form->window(), QStringLiteral("zones_edit"), QStringLiteral("venues"));
        // Persian digits with an ASCII comma, unlike the separator the form itself shows. It must
        // still be read as 42500.
        form->feeText()->setText(QStringLiteral("۴۲,۵۰۰"));
        // The stored minimum of 150,000 is cleared here; the body expected below has no key for
        // it.
        form->minOrderText()->setText(QString());
        QVERIFY(form->saveButton()->isEnabled());
        const QString put = QStringLiteral("/v1/vendor/branches/brn-0001/delivery-zones/dz-0001");
        // Only the first PUT is refused. The second save, with the same input, goes through.
        h.cloud->fake().failNext(
            put, 422, 1,
            QByteArray(
                R"({"message":"هزینه ارسال معتبر نیست.","errors":{"delivery_fee":["هزینه ارسال معتبر نیست."]}})"),
            QStringLiteral("PUT"));
        // Emptied here so that the later count of two PUTs means one refused and one accepted
        // save.
        h.cloud->fake().clearRequests();
        waitFor(form->save());
        QVERIFY(!form->isSaving());
        QCOMPARE(topVisible<DeliveryZoneFormSheet>(h.window), form);
        // The refused fee must not have reached the stored zones.
        QCOMPARE(count(h, "SELECT COUNT(*) FROM delivery_zones WHERE data LIKE '%42500%'"), 0);
        waitFor(form->save());
        // Ends only if the accepted save also finished the edit that was started above.
        waitFor(std::move(editing));
        const auto puts = h.cloud->fake().requestsTo(put, QStringLiteral("PUT"));
        QCOMPARE(puts.size(), 2);
        // Compared as exact text, so key order and number format count too: the fee goes out as
        // 42500.0, and the four untouched corners are sent back in their old order.
        QCOMPARE(QString::fromUtf8(puts.last().body),
                 QStringLiteral(R"({"name":"محدوده مرکزی","delivery_fee":42500.0,"is_active":true,)"
                                R"("polygon":[{"lat":35.701,"lng":51.399},{"lat":35.706,"lng":51.412},)"
                                R"({"lat":35.696,"lng":51.418},{"lat":35.691,"lng":51.404}]})"));
        // The sheet has to pick up the new fee by itself. The cards are fetched again at each
        // poll, since the pointer taken before the edit may belong to a card that has been
        // replaced.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return sheet->cards().size() == 2 &&
                       textOf(sheet->cards()[0], "zoneCardFee") == QStringLiteral("هزینه ارسال: ۴۲٬۵۰۰ تومان");
            },
            5000));

        // Deleting asks first: "no" keeps the zone and sends nothing.
        const QString del = QStringLiteral("/v1/vendor/branches/brn-0001/delivery-zones/dz-0002");
        auto asking = sheet->deleteZone(QStringLiteral("dz-0002"));
        AppConfirmDialog *ask = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (ask = topVisible<AppConfirmDialog>(h.window)) != nullptr; }, 5000));
        // The zone's name stands between escaped quotes because the label's text is HTML;
        // searching for plain quote marks would not match.
        QVERIFY(
            ask->messageLabel()->text().contains(QStringLiteral("آیا از حذف محدوده ارسال &quot;محدوده شمال&quot;")));
        shootAll(ask->window(), QStringLiteral("zones_delete_ask"), QStringLiteral("venues"));
        QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
        // Waits until the answer has been dealt with, so the count below is taken after the "no"
        // and not while the dialog is closing.
        waitFor(std::move(asking));
        QCOMPARE(sheet->cards().size(), 2);

        // "Yes" removes it at once; the cloud hears of it when the undo time ends.
        asking = sheet->deleteZone(QStringLiteral("dz-0002"));
        QVERIFY(QTest::qWaitFor([&] { return (ask = topVisible<AppConfirmDialog>(h.window)) != nullptr; }, 5000));
        QTest::mouseClick(ask->confirmButton(), Qt::LeftButton);
        waitFor(std::move(asking));
        QVERIFY(QTest::qWaitFor([&] { return sheet->cards().size() == 1; }, 5000));
        QCOMPARE(sheet->summaryText(), QStringLiteral("۱ محدوده ارسال، ۱ فعال"));
        // Has to be checked before the clock moves: the card is already gone, but the undo time is
        // still running.
        QCOMPARE(h.cloud->fake().requestsTo(del, QStringLiteral("DELETE")).size(), 0);
        // The extra half second puts the clock clearly past the deadline and not right on it.
        h.clock.advance(UndoDeleteManager::kCommitBackstop + 500ms);
        QVERIFY(QTest::qWaitFor([&] { return h.cloud->fake().requestsTo(del, QStringLiteral("DELETE")).size() == 1; },
                                5000));
        // Waited for separately, as a logged request does not by itself prove that the row was
        // removed.
        QVERIFY(QTest::qWaitFor(
            [&] { return count(h, "SELECT COUNT(*) FROM delivery_zones WHERE branch_id = 'brn-0001'") == 1; }, 5000));
        // Sending the delete must neither bring the card back nor take the other one away.
        QCOMPARE(sheet->cards().size(), 1);
    }

    // The branch detail page's zones tile opens the delivery management page;
    // undo brings a deleted zone back without any delete request.
    void detailTileAndUndo() {
        Harness h;
        h.clock.setNow(QDateTime::currentDateTimeUtc());
        WindowRun run(h);
        h.signInWithCode();
        h.clock.advance(std::chrono::milliseconds(1500));
        run.router().go(QStringLiteral("/branches/vnu-0001/brn-0001"));
        QiroGlanceableHubTile *tile = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                return (tile = h.window.findChild<QiroGlanceableHubTile *>(QStringLiteral("branchDetailZonesTile"))) !=
                       nullptr;
            },
            10000));
        // Raises the tile's signal directly, so the test does not depend on where the tile lies in
        // the scrolled page.
        emit tile->tapped();
        // The tile opens the delivery management page with this branch chosen.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QWidget *page = h.window.findChild<QWidget *>(QStringLiteral("delivery_management_page"));
                return page && page->isVisible();
            },
            10000));
        QCOMPARE(run.router().location(), QStringLiteral("/delivery-management?branchId=brn-0001&tab=zones"));
        // The detail sheet closed rather than stay over the page it opened.
        QTRY_VERIFY(!apptest::topVisible<BranchDetailPage>(h.window));
        // The delivery page is on screen now, so the list sheet is opened afresh from the branches
        // page for the undo part.
        DeliveryZonesSheet *sheet = openList(h, run);
        QVERIFY(sheet);
        // Calls the mutation directly and so skips the confirm dialog, which the test above
        // covers.
        h.live->venues().deliveryZoneMutations().deleteDeliveryZoneWithUndo(
            sheet, standin::kBranchCenterId, QStringLiteral("dz-0001"), QStringLiteral("محدوده مرکزی"));
        QVERIFY(QTest::qWaitFor([&] { return sheet->cards().size() == 1; }, 5000));
        // Must be read before the clock passes the undo time, while the delete is still pending;
        // its id is what undo needs.
        const PendingDeleteAction *pending = h.live->undoDeleteManager().pendingAction();
        QVERIFY(pending);
        h.live->undoDeleteManager().undo(pending->id);
        QVERIFY(QTest::qWaitFor([&] { return sheet->cards().size() == 2; }, 5000));
        // Undo alone would not prove much: the clock must also pass the old deadline, to show that
        // no delete is still scheduled.
        h.clock.advance(UndoDeleteManager::kCommitBackstop + 500ms);
        // A request that should not come cannot be waited for, so the event loop gets 100 ms of
        // real time to send one if it were going to.
        QTest::qWait(100);
        QCOMPARE(h.cloud->fake()
                     .requestsTo(QStringLiteral("/v1/vendor/branches/brn-0001/delivery-zones/dz-0001"),
                                 QStringLiteral("DELETE"))
                     .size(),
                 0);
    }

private:
    // Reads the first column of the first row. Pass a SELECT COUNT(*), which always yields one
    // row, since the result of step() is not looked at.
    static int count(Harness &h, const char *sql) {
        auto st = h.cloud->db().prepare(sql);
        st.step();
        return static_cast<int>(st.get<std::int64_t>(0));
    }
};

QTEST_MAIN(DeliveryZonesTest)
#include "tst_delivery_zones.moc"
