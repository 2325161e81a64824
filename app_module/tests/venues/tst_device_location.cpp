// The device's position: the service's rules over a fake platform (a table),
// and the branch form's map picker through the real root, with a position
// and with the location service off.

#include "harness/app_window_harness.h"

#include "common/async/spawn.h"

#include "core/platform/location/device_location_service.h"
#include "features/venues/presentation/branch_form_page.h"
#include "features/venues/presentation/branches_list_page.h"
#include "features/venues/presentation/delivery_zone_sheets.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/branch_address_location_section.h"
#include "shared/components/branch_location_picker_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/tile_map_view.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"

using namespace apptest;

namespace {

// Plays the user's answer to a prompt: counts the question and returns the fixed reply. The
// counter is reached through a pointer, so it must outlive the task.
QCoro::Task<bool> answer(bool yes, int *asked) {
    ++*asked;
    co_return yes;
}

} // namespace

// Checks the position rules at two levels. The table calls the service directly with a fake
// platform and counted prompts, so each row shows both the result and what was asked on the way.
// The other window tests put the same kind of fake into the composition root, keep a plain pointer
// to it, and steer it while the branch picker or zone editor is open. A separate test uses the
// real Qt platform with no usable source.
class DeviceLocationTest : public QObject {
    Q_OBJECT

    // The branch form of a new branch, its picker opened from the map field.
    static BranchLocationPickerSheet *openPicker(Harness &h, WindowRun &run) {
        // Walks the way a user would: branches page, new branch, map field. Each step waits for
        // the one before, and a failed wait gives null, which the callers check.
        run.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        if (!QTest::qWaitFor([&] { return (page = run.find<BranchesListPage>()) && page->cards().size() == 2; }, 10000))
            return nullptr;
        qiro::common::spawn(page->addBranch(), QStringLiteral("new branch"));
        BranchFormPage *form = nullptr;
        // The address section is awaited along with the form, because the map field tapped next
        // belongs to it.
        if (!QTest::qWaitFor([&] { return (form = topVisible<BranchFormPage>(h.window)) && form->addressSection(); },
                             10000))
            return nullptr;
        emit form->addressSection()->locationField()->tapped();
        BranchLocationPickerSheet *picker = nullptr;
        [[maybe_unused]] const bool shown = QTest::qWaitFor(
            [&] { return (picker = topVisible<BranchLocationPickerSheet>(h.window)) != nullptr; }, 5000);
        return picker;
    }

private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    // Which questions are asked and what comes back, by the platform's state.
    void currentLocation_data() {
        QTest::addColumn<bool>("serviceOn");
        // Governs only the question about the location service. The denied rows have it false and
        // still expect a permission prompt.
        QTest::addColumn<bool>("allowPrompt");
        QTest::addColumn<bool>("userTurnsOn");
        // Enum values travel as int, so the table needs no metatype for them.
        QTest::addColumn<int>("permission");
        QTest::addColumn<bool>("userAllows");
        // What the fake platform reports once permission has been requested; it has no effect in
        // rows that make no request.
        QTest::addColumn<int>("afterRequest");
        QTest::addColumn<bool>("hasCurrent");
        QTest::addColumn<bool>("hasLast");
        QTest::addColumn<int>("result"); // 0 none, 1 current, 2 last known
        QTest::addColumn<int>("servicePrompts");
        QTest::addColumn<int>("permissionPrompts");
        QTest::addColumn<int>("requests");
        const int denied = int(LocationPermission::denied);
        const int forGood = int(LocationPermission::deniedForever);
        const int granted = int(LocationPermission::whileInUse);
        // A last known position exists as well, so this row also shows that the current one is
        // preferred.
        QTest::newRow("on and granted") << true << false << false << granted << false << granted << true << true << 1
                                        << 0 << 0 << 0;
        // The user would agree, but with prompting not allowed the call must end silently: no
        // position and all three counts at zero.
        QTest::newRow("off, silent: nothing asked")
            << false << false << true << granted << false << granted << true << true << 0 << 0 << 0 << 0;
        QTest::newRow("off, user turns it on")
            << false << true << true << granted << false << granted << true << false << 1 << 1 << 0 << 0;
        QTest::newRow("off, user declines")
            << false << true << false << granted << false << granted << true << false << 0 << 1 << 0 << 0;
        // A request would have been granted here, so the empty result and zero requests come from
        // the user's cancel alone.
        QTest::newRow("denied, user cancels: never requested")
            << true << false << false << denied << false << granted << true << false << 0 << 0 << 1 << 0;
        // The order is explain, then request: one prompt, one request, then the position.
        QTest::newRow("denied, user allows, granted")
            << true << false << false << denied << true << granted << true << false << 1 << 0 << 1 << 1;
        QTest::newRow("denied, user allows, refused again")
            << true << false << false << denied << true << denied << true << false << 0 << 0 << 1 << 1;
        // A permanent refusal ends the call at once; neither the explanation nor a request
        // follows.
        QTest::newRow("denied for good") << true << false << false << forGood << false << granted << true << false << 0
                                         << 0 << 0 << 0;
        // Permission is there but no position comes, so the stored one is returned, recognised
        // below by its latitude 36.3.
        QTest::newRow("no fix: the last known position")
            << true << false << false << granted << false << granted << false << true << 2 << 0 << 0 << 0;
        QTest::newRow("no fix, none known")
            << true << false << false << granted << false << granted << false << false << 0 << 0 << 0 << 0;
    }
    void currentLocation() {
        QFETCH(bool, serviceOn);
        QFETCH(bool, allowPrompt);
        QFETCH(bool, userTurnsOn);
        QFETCH(int, permission);
        QFETCH(bool, userAllows);
        QFETCH(int, afterRequest);
        QFETCH(bool, hasCurrent);
        QFETCH(bool, hasLast);
        QFETCH(int, result);
        QFETCH(int, servicePrompts);
        QFETCH(int, permissionPrompts);
        QFETCH(int, requests);
        FakeLocationPlatform platform;
        platform.serviceEnabled = serviceOn;
        platform.settingsTurnServiceOn = userTurnsOn;
        platform.permission = LocationPermission(permission);
        platform.afterRequest = LocationPermission(afterRequest);
        // The two positions differ in latitude, 35.7 and 36.3, so the result tells which one was
        // used. Left unset, the fake has none to give.
        if (hasCurrent) platform.position = DevicePosition{35.7, 51.4};
        if (hasLast) platform.lastKnown = DevicePosition{36.3, 59.6};
        int askedService = 0, askedPermission = 0;
        DeviceLocationService::Prompts prompts;
        // A coroutine that reaches its locals by reference. They must last until the call has
        // finished, which the waitFor below sees to.
        prompts.enableService = [&](QWidget *) -> QCoro::Task<bool> {
            // Going on to the settings page is what turns the service on.
            if (userTurnsOn) co_await platform.openLocationSettings();
            co_return co_await answer(userTurnsOn, &askedService);
        };
        prompts.explainPermission = [&](QWidget *) { return answer(userAllows, &askedPermission); };
        DeviceLocationService service(platform, prompts);
        QWidget context;
        const auto got = waitFor(service.getCurrentLocation(&context, allowPrompt));
        // Compared before the value is read: a failed QCOMPARE leaves the test, so the lines below
        // do not touch an empty result.
        QCOMPARE(got.has_value(), result != 0);
        if (result == 1) QCOMPARE(got->latitude, 35.7);
        if (result == 2) QCOMPARE(got->latitude, 36.3);
        QCOMPARE(askedService, servicePrompts);
        QCOMPARE(askedPermission, permissionPrompts);
        // Counted apart from the prompts, because explaining the permission and requesting it from
        // the platform are two steps, and a cancel must stop between them.
        QCOMPARE(platform.permissionRequests, requests);
    }

    // Nothing configured on this machine: the Linux source reports the
    // service off and gives no position (and asks nothing of the network).
    void linuxWithoutSourceIsOff() {
        // Uses the real platform class with a source name that matches nothing, so the outcome
        // does not depend on the machine running the test.
        QtLocationPlatform platform(QStringLiteral("none-configured"));
        QVERIFY(!waitFor(platform.isServiceEnabled()));
        // The short limit keeps the test quick if the call should wait for a position.
        QVERIFY(!waitFor(platform.currentPosition(std::chrono::milliseconds(50))));
        QVERIFY(!waitFor(platform.lastKnownPosition()));
    }

    // A new branch's picker starts at the device's position without asking;
    // confirming it gives the form that point.
    void pickerStartsAtTheDevicePosition() {
        FakeLocationPlatform *fake = nullptr;
        Harness h([&fake](CompositionRootOptions &o) {
            auto platform = std::make_unique<FakeLocationPlatform>();
            platform->position = DevicePosition{36.2972, 59.6067};
            // Taken before the platform is moved into the options. The root owns it from then on,
            // so this pointer is good only while the harness lives.
            fake = platform.get();
            o.locationPlatform = std::move(platform);
        });
        h.clock.setNow(QDateTime::currentDateTimeUtc());
        WindowRun run(h);
        h.signInWithCode();
        h.clock.advance(std::chrono::milliseconds(1500));
        BranchLocationPickerSheet *picker = openPicker(h, run);
        QVERIFY(picker);
        QVERIFY(picker->myLocationButton());
        // The position arrives after the picker has opened, so the map's centre is polled.
        // Longitude and zoom can then be compared directly.
        QVERIFY(QTest::qWaitFor([&] { return std::abs(picker->map()->center().latitude - 36.2972) < 1e-9; }, 5000));
        QCOMPARE(picker->map()->center().longitude, 59.6067);
        QCOMPARE(picker->map()->zoom(), 15.0);
        QVERIFY(!picker->gpsBanner()->isVisible());
        QVERIFY(!topVisible<AppConfirmDialog>(h.window));
        // Opening the picker must ask for the position exactly once.
        QCOMPARE(fake->positionRequests, 1);
        shootAll(picker->window(), QStringLiteral("location_found"), QStringLiteral("venues"));

        // The button asks again: the map follows the device.
        fake->position = DevicePosition{35.7, 51.41};
        // The map is first moved away from both positions, so its next centre can only come from
        // the button.
        picker->map()->setCenter(GeoPoint{35.0, 51.0});
        // Set up before the click, as locating might finish during it. The check below therefore
        // accepts a signal already counted as well as one still to come.
        QSignalSpy done(picker, &BranchLocationPickerSheet::locatingFinished);
        QTest::mouseClick(picker->myLocationButton(), Qt::LeftButton);
        QVERIFY(done.count() > 0 || done.wait(5000));
        QCOMPARE(picker->map()->center().latitude, 35.7);
        QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
        BranchFormPage *form = topVisible<BranchFormPage>(h.window);
        QVERIFY(form);
        // The form takes the point over after the picker has been confirmed, so the body is asked
        // repeatedly until it holds the new latitude.
        QVERIFY(QTest::qWaitFor([&] { return form->body(std::nullopt)["latitude"] == Json(35.7); }, 5000));
        QCOMPARE(form->body(std::nullopt)["longitude"], Json(51.41));
    }

    // The zone editor of a new zone starts at the device's position too; with
    // the service off it offers to turn it on instead, and its button does.
    void zoneEditorFollowsTheDevice_data() {
        QTest::addColumn<bool>("serviceOn");
        QTest::newRow("location on") << true;
        QTest::newRow("location off") << false;
    }
    void zoneEditorFollowsTheDevice() {
        QFETCH(bool, serviceOn);
        FakeLocationPlatform *fake = nullptr;
        Harness h([&fake, serviceOn](CompositionRootOptions &o) {
            auto platform = std::make_unique<FakeLocationPlatform>();
            platform->position = DevicePosition{35.76, 51.41};
            platform->serviceEnabled = serviceOn;
            // Opening the settings switches the fake's service on, which the second row needs for
            // its last step.
            platform->settingsTurnServiceOn = true;
            fake = platform.get();
            o.locationPlatform = std::move(platform);
        });
        h.clock.setNow(QDateTime::currentDateTimeUtc());
        WindowRun run(h);
        h.signInWithCode();
        h.clock.advance(std::chrono::milliseconds(1500));
        run.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = run.find<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        // Called with a branch and no zone id, which makes it a new zone.
        qiro::common::spawn(page->openDeliveryZone(standin::kBranchCenterId), QStringLiteral("new zone"));
        DeliveryZoneFormSheet *form = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (form = topVisible<DeliveryZoneFormSheet>(h.window)) != nullptr; }, 5000));
        qiro::common::spawn(form->openMapPicker(), QStringLiteral("zone map"));
        DeliveryZoneMapPickerSheet *editor = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (editor = topVisible<DeliveryZoneMapPickerSheet>(h.window)) != nullptr; },
                                5000));
        QVERIFY(editor->myLocationButton());
        // Centring the map on the device must not count as drawing: a new zone starts without
        // corners.
        QVERIFY(editor->points().isEmpty());
        if (serviceOn) {
            QVERIFY(QTest::qWaitFor([&] { return editor->map()->center().latitude == 35.76; }, 5000));
            // A lower zoom than the branch picker's 15, so more of the area around the point is in
            // view.
            QCOMPARE(editor->map()->zoom(), 13.5);
            QVERIFY(!editor->gpsBanner()->isVisible());
            shootAll(editor->window(), QStringLiteral("location_zone_editor"), QStringLiteral("venues"));
            // The row with the service on ends here; all that follows is for the service being
            // off.
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return editor->gpsBanner()->isVisible(); }, 5000));
        // With the service off, the platform must not even be asked for a position.
        QCOMPARE(fake->positionRequests, 0);
        shootAll(editor->window(), QStringLiteral("location_zone_editor_off"), QStringLiteral("venues"));
        // The banner's button opens the settings; once the service is on it goes.
        QTest::mouseClick(qobject_cast<AppGpsBanner *>(editor->gpsBanner())->turnOnButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !editor->gpsBanner()->isVisible(); }, 5000));
        // Shows that the settings were really opened and the banner was not merely hidden.
        QVERIFY(fake->serviceEnabled);
    }

    // With the service off the picker stays at the default centre and shows
    // the banner; the button asks to turn it on, and "no" changes nothing.
    void serviceOffShowsTheBanner() {
        FakeLocationPlatform *fake = nullptr;
        Harness h([&fake](CompositionRootOptions &o) {
            auto platform = std::make_unique<FakeLocationPlatform>();
            platform->serviceEnabled = false;
            // A position is available on purpose: if the map stays put, it is because the service
            // is off and not because there was nothing to show.
            platform->position = DevicePosition{36.2972, 59.6067};
            fake = platform.get();
            o.locationPlatform = std::move(platform);
        });
        h.clock.setNow(QDateTime::currentDateTimeUtc());
        WindowRun run(h);
        h.signInWithCode();
        h.clock.advance(std::chrono::milliseconds(1500));
        BranchLocationPickerSheet *picker = openPicker(h, run);
        QVERIFY(picker);
        QVERIFY(QTest::qWaitFor([&] { return picker->gpsBanner()->isVisible(); }, 5000));
        QVERIFY(picker->isGpsDisabled());
        // Remembered from the map itself, so the test does not depend on what the default centre
        // is.
        const GeoPoint start = picker->map()->center();
        QCOMPARE(fake->positionRequests, 0);
        shootAll(picker->window(), QStringLiteral("location_off"), QStringLiteral("venues"));

        // Opening the picker asked nothing, but a press of the button is the user's own request
        // and may bring up the prompt.
        QTest::mouseClick(picker->myLocationButton(), Qt::LeftButton);
        AppGpsPromptDialog *prompt = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (prompt = topVisible<AppGpsPromptDialog>(h.window)) != nullptr; }, 5000));
        shootAll(prompt->window(), QStringLiteral("location_prompt"), QStringLiteral("venues"));
        // Created while the prompt is still open, so the signal that follows the "no" cannot be
        // missed.
        QSignalSpy done(picker, &BranchLocationPickerSheet::locatingFinished);
        QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
        QVERIFY(done.count() > 0 || done.wait(5000));
        QCOMPARE(picker->map()->center().latitude, start.latitude);
        QCOMPARE(fake->positionRequests, 0);
        // Declining leaves the banner in place, since the service is still off; only its own close
        // button, used next, hides it.
        QVERIFY(picker->gpsBanner()->isVisible());

        // The banner's close hides it.
        QTest::mouseClick(picker->gpsBanner()->closeButton(), Qt::LeftButton);
        QVERIFY(!picker->gpsBanner()->isVisible());
    }
};

QTEST_MAIN(DeviceLocationTest)
#include "tst_device_location.moc"
