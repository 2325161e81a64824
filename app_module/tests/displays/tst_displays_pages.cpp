// The displays' pages through the real composition root and router against
// the stand-in cloud: pairing by a typed and a scanned code, the design saved
// as its exact diff with the TV program's own keys kept, menus in tick order,
// the setup starting from the display's configuration, enable and disable
// sending the wanted state, hidden items over a category two menus share,
// unsaved design edits guarded, the list's paging, rename, delete with undo,
// and the screenshots.

#include "../inventory/inventory_harness.h"
#include "harness/page_actions.h"
#include "qiro_test_paths.h"

#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "core/platform/camera/fake_barcode_scanner.h"
#include "core/state/theme_controller.h"
#include "core/ui_presentation/in_page_back.h"
#include "core/undo/pending_delete_action.h"
#include "core/undo/undo_delete_manager.h"
#include "features/displays/module/displays_module.h"
#include "features/displays/presentation/display_pages.h"
#include "features/displays/presentation/display_ui.h"
#include "features/displays/presentation/tv_theme.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/scanner/app_qr_scanner_dialog.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "testkit/stand_in_cloud/kept_state.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

using namespace qiro::app;
using Json = qiro::common::json::Json;
namespace dsp = qiro::app::displays;
namespace testkit = qiro::testkit;
namespace standin = qiro::testkit::standin;

namespace {

// The inventory's harness, its screenshots named after the displays (each
// width's layout is given 260 ms to be rebuilt).
struct Harness : inventory_test::Harness {
    Harness() : inventory_test::Harness(1280, {.prefix = QStringLiteral("displays"), .settleMs = 260}) {}
};

using apptest::Keys;
using apptest::press;
using apptest::typeOver;

// A failed QVERIFY2 returns from this helper alone: the failure is recorded, but the calling test
// goes on to its next line.
void answerConfirm(Harness &h, bool yes) {
    auto *button =
        h.waitFind<AppButton>(yes ? QStringLiteral("qiro_confirm_ok") : QStringLiteral("qiro_confirm_cancel"));
    QVERIFY2(button, "no confirmation");
    press(button);
}

// Goes to the list by its route and waits up to 10 s for the first sample card. The outcome of
// that wait is dropped, so a returned page may still be without cards; null means the page itself
// did not appear, and callers check for that.
dsp::DisplaysListPage *openList(Harness &h) {
    h.view->router().go(QStringLiteral("/displays"));
    auto *page = h.waitFind<dsp::DisplaysListPage>(QStringLiteral("displays_list_page"));
    if (page)
        (void)QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("display_card_dsp-0001")) != nullptr; },
                              10000);
    return page;
}

// Waits for the draft as well as the display, because the tests use page->draft() straight away
// and it is null until the display has loaded. As in openList, a timeout is not reported here.
dsp::DisplayDetailPage *openDetail(Harness &h, const QString &id) {
    h.view->router().go(QStringLiteral("/displays/") + id);
    auto *page = h.waitFind<dsp::DisplayDetailPage>(QStringLiteral("display_detail_page"));
    if (page) (void)QTest::qWaitFor([&] { return page->display().has_value() && page->draft() != nullptr; }, 10000);
    return page;
}

// What the stand-in keeps of a display, as its store saved it.
Json kept(Harness &h, const QString &id) {
    // Lets queued events run before the state is saved, so that work already waiting in the event
    // loop is included.
    QApplication::processEvents();
    // The row read below is a saved copy. Without saving first, it would show the store as of some
    // earlier save.
    qiro::testkit::saveKeptState(*h.cloud);
    auto st = h.cloud->db().prepare("SELECT data FROM kept_route_state WHERE name = 'displays_routes'");
    if (!st.step()) return nullptr;
    const Json store = qiro::common::json::parseStrict(st.get<QString>(0).toStdString());
    // A store without a "displays" list is treated as an empty one, and an unknown id gives a null
    // Json. The delete test relies on that null to show that the display is gone.
    for (const Json &d : store.value("displays", Json::array()))
        if (d.value("id", std::string()) == id.toStdString()) return d;
    return nullptr;
}

} // namespace

// Each slot builds its own Harness and signs in, so displays, faults and recorded requests do not
// carry over from test to test. Waits poll with a timeout because answers and sheet animations
// arrive through the event loop.
class DisplaysPagesTest : public QObject {
    Q_OBJECT

private slots:
    // The list asks for the next page at its end; cards follow each display's state.
    void listPagesThrough() {
        Harness h;
        h.signIn();
        // The twenty displays are added before the list opens, so its first load already leaves a
        // second page to fetch.
        testkit::addStandInDisplays(*h.cloud, 20, QStringLiteral("نمایشگر راهرو "));
        auto *page = openList(h);
        QVERIFY(page);
        QVERIFY(h.find<QWidget>(QStringLiteral("displays_more")));
        // This card belongs to the second page. Its absence shows that the list stopped after the
        // first and did not load everything.
        QVERIFY(!h.find<QWidget>(QStringLiteral("display_card_dsp-0118")));
        h.shootAll(QStringLiteral("list"));
        press(h.find<AppButton>(QStringLiteral("displays_more")));
        QTRY_VERIFY_WITH_TIMEOUT(h.find<QWidget>(QStringLiteral("display_card_dsp-0120")), 10000);
        // With the last page shown there is nothing more to ask for, so the button goes away.
        QVERIFY(!h.find<QWidget>(QStringLiteral("displays_more")));
        // The cards alone would not tell how they were loaded; the recorded requests must hold a
        // GET with page=2.
        const auto gets = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/displays"), QStringLiteral("GET"));
        QVERIFY(std::any_of(gets.begin(), gets.end(),
                            [](const auto &r) { return r.queryValue(u"page") == QLatin1String("2"); }));
        // The sample TV that is on reads online, however old the stand-in's store is.
        QCOMPARE(h.find<AppStatusChip>(QStringLiteral("display_status_dsp-0001"))->label(), QStringLiteral("آنلاین"));
        // A card's tap opens the display in a sheet that shows its tabs and their content, not only its title.
        press(h.find<QWidget>(QStringLiteral("display_card_dsp-0001")));
        auto *sheet = h.waitFind<QiroBottomSheet>(QStringLiteral("display_detail_sheet"));
        QVERIFY(sheet);
        auto *tabs = h.waitFind<QWidget>(QStringLiteral("display_detail_tabs"));
        QVERIFY(tabs);
        // The sheet grows as it opens, so its height is polled. One that showed just its title
        // would stay below half the window.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->height() > h.window.height() / 2, 5000);
        // Maps the lower edge of the tabs into the sheet's coordinates: it must lie above the
        // sheet's own bottom, or the tabs would be cut off and their content would have no room.
        QVERIFY(tabs->mapTo(sheet, QPoint(0, tabs->height())).y() < sheet->height());
        h.shootAll(QStringLiteral("detail_sheet"));
        press(h.waitFind<QWidget>(QStringLiteral("display_detail_close")));
        // The closing sheet has to be gone before the list beneath it is used again.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QiroBottomSheet>(QStringLiteral("display_detail_sheet")), 10000);
        // Two branches: the search bar's filter button opens the branch sheet, which narrows the list.
        auto *bar = h.waitFind<AppPageHeaderSearchBar>(QStringLiteral("displays_search_bar"));
        QVERIFY(bar);
        // The filter button is not there from the start, so the test waits for it. The bar is
        // looked up on each poll, since a pointer kept from before could refer to a bar that has
        // been replaced.
        QTRY_VERIFY_WITH_TIMEOUT(h.find<AppPageHeaderSearchBar>(QStringLiteral("displays_search_bar"))->filterButton(),
                                 10000);
        press(h.find<AppPageHeaderSearchBar>(QStringLiteral("displays_search_bar"))->filterButton());
        QVERIFY(h.waitFind<QiroBottomSheet>(QStringLiteral("displays_branch_filter_sheet")));
        h.shootAll(QStringLiteral("branch_filter_sheet"));
        press(h.waitFind<QWidget>(QStringLiteral("displays_branch_filter_") + testkit::standin::kBranchNorthId));
        // The query is checked first and the cards afterwards: the query changes when the branch
        // is chosen, the cards after the list has loaded again.
        QTRY_COMPARE_WITH_TIMEOUT(page->query().branchId, std::optional<QString>(testkit::standin::kBranchNorthId),
                                  10000);
        // The first display is not in the chosen branch, so the loss of its card shows that the
        // filter reached the list.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("display_card_dsp-0001")), 10000);
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("displays_branch_chip")));
        // Pressing the chip that names the filter removes it, and the card from the other branch
        // has to return.
        press(h.find<QWidget>(QStringLiteral("displays_branch_chip")));
        QTRY_VERIFY_WITH_TIMEOUT(!page->query().branchId.has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(h.find<QWidget>(QStringLiteral("display_card_dsp-0001")), 10000);
        // A refresh reloads the branches too, so a renamed or new branch shows.
        const auto branchLoads = [&h] {
            return h.cloud->fake()
                .requestsTo(QStringLiteral("/v1/vendor/lookups/branches"), QStringLiteral("GET"))
                .size();
        };
        // Earlier steps have loaded the branches already, so the test compares with a count taken
        // now and does not expect a fixed number.
        const auto loadsBefore = branchLoads();
        // The refresh is started and left to run while the next line polls for the extra branch
        // request.
        qiro::common::spawn(page->refresh(), QStringLiteral("refresh"));
        QTRY_VERIFY_WITH_TIMEOUT(branchLoads() > loadsBefore, 10000);
        // A search keeps to what matches, over the cloud's pages.
        page->setSearchText(QStringLiteral("ANDROID"));
        // The two checks work as a pair: a list that is empty for a moment would pass this one,
        // but the next asks for the matching card at the same time.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("display_card_dsp-0002")), 10000);
        QVERIFY(h.find<QWidget>(QStringLiteral("display_card_dsp-0001")));
    }

    // A pull reloads the branches as well as the list.
    void pullReloadsListAndBranches() {
        Harness h;
        h.signIn();
        auto *page = openList(h);
        QVERIFY(page);
        auto *list = page->findChild<PagedListPage *>();
        QVERIFY(list && list->scaffold());
        auto &fake = h.cloud->fake();
        // Both counts are taken before the pull, because opening the list has already sent these
        // requests.
        const int branches = fake.requestsTo(QStringLiteral("/v1/vendor/lookups/branches")).size();
        const int displays = fake.requestsTo(QStringLiteral("/v1/vendor/displays"), QStringLiteral("GET")).size();
        // Drives the page's own refresh indicator, the path a pull takes, and blocks until its
        // task has finished.
        qiro::common::waitFor(list->scaffold()->refreshIndicator()->refresh());
        // The last argument is how many requests must have been seen in all, here one more than
        // before the pull. The branches get up to 5 s of their own, whereas the list's request
        // must already be recorded when the refresh returns.
        QVERIFY(fake.waitForRequest(QStringLiteral("/v1/vendor/lookups/branches"), 5000, branches + 1));
        QVERIFY(fake.requestsTo(QStringLiteral("/v1/vendor/displays"), QStringLiteral("GET")).size() > displays);
    }

    // While the venues load, each route shows its titled stand-in.
    void routesWaitForTheVenues() {
        Harness h;
        // Set before signing in, so that a branch load started by the sign-in is held back too.
        // The next three requests wait 15 s each, longer than the 5 s allowed for finding a
        // loading page.
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/lookups/branches"), std::chrono::milliseconds(15000), 3);
        h.signIn();
        h.view->router().go(QStringLiteral("/displays"));
        auto *list = h.waitFind<QWidget>(QStringLiteral("displaysLoadingPage"), 5000);
        QVERIFY(list);
        QCOMPARE(list->findChild<QLabel *>(QStringLiteral("displayLoadingTitle"))->text(), QStringLiteral("نمایشگرها"));
        QVERIFY(list->findChild<QWidget *>(QStringLiteral("displayListSkeleton")));
        // The skeleton shows three cards while nothing is known about the real number.
        QCOMPARE(list->findChildren<QWidget *>(QStringLiteral("displayCardSkeleton")).size(), 3);
        // The real page may be absent or already built behind the loading one; either is fine as
        // long as it is not visible.
        QVERIFY(!h.find<dsp::DisplaysListPage>(QStringLiteral("displays_list_page")) ||
                !h.find<dsp::DisplaysListPage>(QStringLiteral("displays_list_page"))->isVisible());
        h.shootAll(QStringLiteral("loading_list"));
        // Changes route while the branches are still held back, so the detail page shows its own
        // loading page under its own title.
        h.view->router().go(QStringLiteral("/displays/dsp-0001"));
        auto *detail = h.waitFind<QWidget>(QStringLiteral("displayDetailLoadingPage"), 5000);
        QVERIFY(detail);
        QCOMPARE(detail->findChild<QLabel *>(QStringLiteral("displayLoadingTitle"))->text(),
                 QStringLiteral("جزئیات نمایشگر"));
        h.shootAll(QStringLiteral("loading_detail"));
    }

    // A typed code is sent in capitals; a scanned link gives its "code".
    void pairByTypedAndScannedCode() {
        Harness h;
        h.signIn();
        auto *page = openList(h);
        QVERIFY(page);
        page->openPairing();
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("pair_display_sheet")));
        // The keys go through the window, so the field handles them as typed text. "ab-12 cd34"
        // loses its dash and space and becomes "ab12cd34"; the letters stay small in the field.
        typeOver(h.waitFind<AppTextField>(QStringLiteral("pair_display_code")), QStringLiteral("ab-12 cd34"),
                 Keys::throughWindow);
        QCOMPARE(h.find<AppTextField>(QStringLiteral("pair_display_code"))->text(), QStringLiteral("ab12cd34"));
        // The spaces around the name are there on purpose: the request body below must hold it
        // trimmed.
        h.find<AppTextField>(QStringLiteral("pair_display_name"))
            ->controller()
            ->setText(QStringLiteral("  تلویزیون ورودی "));
        h.shootAll(QStringLiteral("pair"));
        press(h.find<AppButton>(QStringLiteral("pair_display_confirm")));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/displays/pair")));
        // The typed ab12cd34 goes out as AB12CD34. No branch was picked in the sheet, and the body
        // still names the central one.
        QCOMPARE(h.bodiesTo(QStringLiteral("/v1/vendor/displays/pair"), QStringLiteral("POST")).last(),
                 (Json{{"pairing_identifier", "AB12CD34"},
                       {"name", "تلویزیون ورودی"},
                       {"branch_id", standin::kBranchCenterId.toStdString()}}));
        // Its setup is not done yet: the setup follows.
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("display_setup_sheet")));
        // The sheet appears before its content has loaded, so the button is waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(h.find<AppButton>(QStringLiteral("display_setup_next")), 10000);
        h.shootAll(QStringLiteral("setup_step1"));
        press(h.find<AppButton>(QStringLiteral("display_setup_next")));
        QTRY_VERIFY_WITH_TIMEOUT(h.find<QWidget>(QStringLiteral("display_setup_mode_specific")), 10000);
        h.shootAll(QStringLiteral("setup_step2"));
        // The second step is sent as it stands, without choosing a menu mode, to see what a new
        // display gets by default.
        press(h.find<AppButton>(QStringLiteral("display_setup_submit")));
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("display_setup_sheet")), 10000);
        // dsp-0101 is the id the cloud gave the display just paired, so the setup must have
        // followed the answer to the pairing.
        const QList<Json> setups =
            h.bodiesTo(QStringLiteral("/v1/vendor/displays/dsp-0101/setup"), QStringLiteral("PATCH"));
        QCOMPARE(setups.size(), 1);
        // In automatic mode the body has no "branch_menu_ids" at all, not even an empty list.
        QCOMPARE(setups.last(),
                 (Json{{"branch_id", standin::kBranchCenterId.toStdString()}, {"menu_mode", "automatic"}}));

        // Scanning the TV's QR: a link that carries the code.
        struct Scanners {
            QPointer<FakeBarcodeScanner> last;
            Scanners() {
                // The factory captures this object, so it may not stay registered after the object
                // is gone.
                BarcodeScanner::setFactory([this] {
                    auto s = std::make_unique<FakeBarcodeScanner>();
                    last = s.get();
                    return s;
                });
            }
            // Takes the factory away when the test's scope ends. That includes an early return
            // from a failed QVERIFY, after which a later scan would otherwise call into a
            // destroyed object.
            ~Scanners() { BarcodeScanner::setFactory({}); }
        } scanners;
        page->openPairing();
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("pair_display_sheet")));
        press(h.waitFind<AppButton>(QStringLiteral("pair_display_scan")));
        AppQrScannerDialog *dialog = nullptr;
        // The dialog opens some time after the press; the condition assigns the pointer on each
        // poll and ends once it is found.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = h.window.findChild<AppQrScannerDialog *>()) != nullptr, 10000);
        BarcodeCapture capture;
        // Just the value of "code" is used, and "v" is ignored. tv8k2m4q reaches the field in
        // capitals already, whereas a typed code is raised when it is sent.
        capture.barcodes.append(ScannedCode{QStringLiteral("https://tv.qiro.ir/pair?code=tv8k2m4q&v=2")});
        dialog->onDetect(capture);
        QTRY_COMPARE_WITH_TIMEOUT(h.find<AppTextField>(QStringLiteral("pair_display_code"))->text(),
                                  QStringLiteral("TV8K2M4Q"), 10000);
        press(h.find<AppButton>(QStringLiteral("pair_display_confirm")));
        // The first pairing's POST is still recorded, so the test waits for a count of two;
        // waiting for any request to this path would succeed at once.
        QTRY_COMPARE_WITH_TIMEOUT(h.bodiesTo(QStringLiteral("/v1/vendor/displays/pair"), QStringLiteral("POST")).size(),
                                  2, 10000);
        QCOMPARE(
            h.bodiesTo(QStringLiteral("/v1/vendor/displays/pair"), QStringLiteral("POST")).last()["pairing_identifier"],
            Json("TV8K2M4Q"));
    }

    // Layout, palette, speeds, font scale and an uploaded background: the
    // PUT is the draft's diff exactly, and the TV program's keys survive.
    void designSavedAsItsDiff() {
        Harness h;
        h.signIn();
        // The directory is deleted with this object, so it is declared here to keep the picture on
        // disk until the upload has read it.
        QTemporaryDir pics;
        const QString file = pics.filePath(QStringLiteral("bg.png"));
        // 64 by 36 is 16:9, the same shape as the frame checked further down.
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(file));
        // Queues the picker's answer ahead of time; it is taken when the gallery card is pressed
        // later on.
        h.picker->answers.append(PickedImageFile{file});
        auto *page = openDetail(h, QStringLiteral("dsp-0001"));
        QVERIFY(page);
        h.shootAll(QStringLiteral("detail_device"));
        page->selectTab(1);
        auto *layouts = h.waitFind<dsp::TvLayoutPicker>(QStringLiteral("tv_layout_picker"));
        QVERIFY(layouts);
        // The layouts are cards within one widget, so the click is aimed at the middle of the
        // wanted card's rectangle. The palettes below work the same way with their cells.
        QTest::mouseClick(layouts, Qt::LeftButton, {}, layouts->cardRect(dsp::TvLayout::heroStack).center());
        auto *palettes = h.waitFind<dsp::TvPalettePicker>(QStringLiteral("tv_palette_picker"));
        QTest::mouseClick(palettes, Qt::LeftButton, {}, palettes->cellRect(dsp::TvPalette::jade).center());
        // The tab is drawn again after each change: look the card up each time and open it once it rests.
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *advanced = h.find<AppAdvancedSectionCard>(QStringLiteral("display_advanced_card"));
                if (!advanced) return false;
                // The card is toggled only while it is at rest and closed. A toggle during its
                // opening would send it back, and the polling could go on opening and closing it.
                const bool resting = advanced->controller()->state() == QAbstractAnimation::Stopped;
                if (resting && !advanced->isOpen()) advanced->toggleExpansion();
                return resting && advanced->isOpen();
            },
            5000));
        // The first speed chip is "fast" and the third font chip is 1.15, as the diff below shows.
        press(h.waitFind<AppSelectableChip>(QStringLiteral("display_speed_0")));
        press(h.waitFind<AppSelectableChip>(QStringLiteral("display_font_scale_2")));
        h.shootAll(QStringLiteral("detail_appearance"));
        // The background: an uploaded picture, sent in chunks, then stored.
        press(h.waitFind<AppButton>(QStringLiteral("display_background_button")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("display_background_sheet")));
        press(h.waitFind<AppSelectableChip>(QStringLiteral("display_bg_custom")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppImagePickerSheet>(); }, 5000));
        // The card takes the queued file in place of the system's file dialog, and the upload
        // starts from there.
        press(h.find<AppImagePickerSheet>()->galleryCard());
        // The address appears once the upload and the storing are both done, which is why this
        // wait is longer than the others.
        QTRY_VERIFY_WITH_TIMEOUT(h.find<QWidget>(QStringLiteral("display_bg_url")), 15000);
        // The stored picture itself, framed 16:9.
        auto *picture = h.find<QWidget>(QStringLiteral("display_bg_url"))->findChild<AppNetworkImage *>();
        QVERIFY(picture);
        // A widget of the right size could still be blank, so the picture's state must say that it
        // has loaded.
        QTRY_COMPARE_WITH_TIMEOUT(picture->state(), AppNetworkImage::State::loaded, 10000);
        // Whole-number arithmetic: a width of 320 asks for a height of 180, and a fraction is cut
        // off.
        QCOMPARE(picture->height(), picture->width() * 9 / 16);
        h.shootAll(QStringLiteral("background_sheet"));
        const QList<Json> uploads =
            h.bodiesTo(QStringLiteral("/v1/vendor/displays/dsp-0001/background-image"), QStringLiteral("POST"));
        // However many chunks carried the file, the display's own route gets one POST. It names
        // the staged upload by its id.
        QCOMPARE(uploads.size(), 1);
        QVERIFY(uploads.last().contains("staged_upload_id"));
        press(h.find<AppButton>(QStringLiteral("display_bg_done")));
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("display_background_sheet")), 10000);
        // The diff is kept before saving, because a successful save makes the new design the
        // original and empties it.
        const Json diff = page->draft()->diffPayload();
        QCOMPARE(diff["layout"], Json("hero_stack"));
        QCOMPARE(diff["theme"], Json("jade"));
        // One chip accounts for both speed keys, and nothing else of the style is sent, neither
        // its unchanged keys nor those the app does not read.
        QCOMPARE(diff["settings"]["style"], (Json{{"page_transition_speed", "fast"}, {"rail_speed", "fast"}}));
        QCOMPARE(diff["settings"]["theme"], (Json{{"font_scale", 1.15}}));
        QCOMPARE(diff["settings"]["background"]["type"], Json("image"));
        // An uploaded picture is an image without an asset name; the name of a bundled one must
        // not be sent along with it.
        QVERIFY(!diff["settings"]["background"].contains("asset_name"));
        press(h.waitFind<AppButton>(QStringLiteral("display_save_appearance")));
        const QString route = QStringLiteral("/v1/vendor/displays/dsp-0001/appearance");
        QVERIFY(h.cloud->fake().waitForRequest(route));
        // The sent body must equal the diff taken earlier, key for key.
        QCOMPARE(h.bodiesTo(route, QStringLiteral("PUT")).last(), diff);
        QTRY_VERIFY_WITH_TIMEOUT(!page->draft()->isDirty(), 10000);
        // The TV's own keys made the round trip untouched.
        const Json config = kept(h, QStringLiteral("dsp-0001"))["configuration"];
        // Read from the cloud's store and not from the page: the diff left these keys out, so they
        // survive only if the save merges it into the stored configuration.
        QCOMPARE(config["settings"]["tv_firmware_hint"], Json("v2.3"));
        QCOMPARE(config["settings"]["style"]["ticker_text"], Json("به کافه نارنج خوش آمدید"));
        QCOMPARE(config["settings"]["style"]["icon_set"], Json("line"));
        QCOMPARE(config["layout"], Json("hero_stack"));
        // The preview in each layout: the same miniature glides from one to the next.
        QPointer<dsp::TvThemePreview> preview;
        // Walks through the layouts the app lists, so one added there is covered and gets its
        // screenshots without a change here.
        for (const dsp::TvLayoutInfo &l : dsp::tvLayouts()) {
            page->draft()->updateLayout(QString::fromLatin1(l.key));
            QTRY_VERIFY_WITH_TIMEOUT(h.find<dsp::TvThemePreview>(QStringLiteral("tv_theme_preview")), 5000);
            // The first pass remembers the preview and each later pass must find that same object.
            // A preview made anew with the tab would have no earlier frame to glide from.
            if (!preview) preview = h.find<dsp::TvThemePreview>(QStringLiteral("tv_theme_preview"));
            QCOMPARE(h.find<dsp::TvThemePreview>(QStringLiteral("tv_theme_preview")), preview.data());
            // The picture is taken when the glide has ended, so it does not depend on timing.
            QTRY_VERIFY_WITH_TIMEOUT(!preview->isAnimating(), 5000);
            h.shootAll(QStringLiteral("preview_") + QString::fromLatin1(l.key));
        }
        page->draft()->updateLayout(QStringLiteral("classic_showcase"));
        // The loop left the preview at rest, so the movement seen here comes from this last change
        // of layout. The QPointer is checked first, as it turns null if the widget is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(preview && preview->isAnimating(), 5000);
    }

    // Two chosen menus in tick order; the setup then starts from them.
    void menusInTickOrderAndSetupKeepsThem() {
        Harness h;
        h.signIn();
        auto *page = openDetail(h, QStringLiteral("dsp-0001"));
        QVERIFY(page);
        page->selectTab(2);
        h.shootAll(QStringLiteral("detail_menus"));
        press(h.waitFind<AppButton>(QStringLiteral("display_assign_menus")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("display_menus_sheet")));
        // The menus can be ticked once the mode is "specific", so this comes first.
        press(h.waitFind<QWidget>(QStringLiteral("display_menus_mode_specific")));
        auto *breakfast = h.waitFind<QWidget>(QStringLiteral("display_menus_menu_bmn-0003"));
        QVERIFY(breakfast);
        // bmn-0003 is ticked before bmn-0001, against the order of their ids. A list sorted by id
        // would therefore show up as a wrong body.
        press(breakfast);
        press(h.waitFind<QWidget>(QStringLiteral("display_menus_menu_bmn-0001")));
        // A menu active in the branch says so in teal: the bright one on dark, the deep one on light.
        const auto activeNote = [&h] {
            // Looked up on each call, because the sheet may draw its rows again. A missing row
            // gives an invalid colour, which fails the comparison without a null pointer being
            // followed.
            auto *row = h.find<dsp::DisplayCheckRow>(QStringLiteral("display_menus_menu_bmn-0001"));
            return row ? row->noteColour() : QColor();
        };
        QCOMPARE(activeNote(), QColor(0x00796B));
        h.root().themeController().setThemeMode(ThemeMode::Dark);
        // The row takes the new theme's colour some time after the switch, so this is polled. The
        // light theme is restored afterwards for the screenshots.
        QTRY_COMPARE(activeNote(), QColor(0x64FFDA));
        h.root().themeController().setThemeMode(ThemeMode::Light);
        h.shootAll(QStringLiteral("menus_sheet"));
        press(h.find<AppButton>(QStringLiteral("display_menus_save")));
        const QString menus = QStringLiteral("/v1/vendor/displays/dsp-0001/menus");
        QVERIFY(h.cloud->fake().waitForRequest(menus));
        // The order of the ids is part of the check: it is the order of the ticks and must reach
        // the cloud unchanged.
        QCOMPARE(h.bodiesTo(menus, QStringLiteral("PUT")).last(),
                 (Json{{"menu_mode", "specific"}, {"branch_menu_ids", {"bmn-0003", "bmn-0001"}}}));
        QTRY_VERIFY_WITH_TIMEOUT(h.find<QWidget>(QStringLiteral("display_menu_chip_bmn-0003")), 10000);
        // The setup page of a configured display starts from its menus.
        h.view->router().go(QStringLiteral("/displays/dsp-0001/setup"));
        auto *setup = h.waitFind<dsp::DisplaySetupPage>(QStringLiteral("display_setup_page"));
        QVERIFY(setup);
        // The page begins before the display has loaded, so its mode is polled. The menus are
        // compared once the mode has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(setup->menuMode(), QStringLiteral("specific"), 10000);
        QCOMPARE(setup->selectedMenus(), (QStringList{"bmn-0003", "bmn-0001"}));
        // Goes to the last step directly, leaving the loaded choices untouched, so the body below
        // is made from what the page started with.
        setup->goToStep(2);
        press(h.waitFind<AppButton>(QStringLiteral("display_setup_submit")));
        const QString route = QStringLiteral("/v1/vendor/displays/dsp-0001/setup");
        QVERIFY(h.cloud->fake().waitForRequest(route));
        // The setup sends the branch together with the mode and the menus, whereas the menus route
        // above took just the last two. An unchanged pass through the setup must not reset the
        // display to automatic.
        QCOMPARE(h.bodiesTo(route, QStringLiteral("PATCH")).last(),
                 (Json{{"branch_id", standin::kBranchCenterId.toStdString()},
                       {"menu_mode", "specific"},
                       {"branch_menu_ids", {"bmn-0003", "bmn-0001"}}}));
    }

    // A branch's menus that fail to load say so inside the list's box, and its retry loads them.
    void menuListFailureOffersARetry() {
        Harness h;
        h.signIn();
        auto *page = openDetail(h, QStringLiteral("dsp-0001"));
        QVERIFY(page);
        page->selectTab(2);
        const QString lookup =
            QStringLiteral("/v1/vendor/branches/") + standin::kBranchCenterId + QStringLiteral("/lookups/menus");
        // Set before the sheet opens, and for five requests, so that the load fails even if it is
        // tried again a few times by itself.
        h.cloud->fake().failNext(lookup, 500, 5);
        press(h.waitFind<AppButton>(QStringLiteral("display_assign_menus")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("display_menus_sheet")));
        press(h.waitFind<QWidget>(QStringLiteral("display_menus_mode_specific")));
        // The box is drawn again when the answer comes: look it up each time.
        AppErrorState *failed = nullptr;
        // The lambda stores the error it finds in `failed`, so the lines after the wait use the
        // one from the last poll.
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *box = h.find<QWidget>(QStringLiteral("display_menus_list"));
                return box && (failed = box->findChild<AppErrorState *>()) != nullptr;
            },
            10000));
        // The error takes the place of the rows; no menu from an earlier load may stand beside it.
        QVERIFY(!h.find<QWidget>(QStringLiteral("display_menus_menu_bmn-0001")));
        // Faults that were not used up are removed first, or the retry could run into one of them
        // and fail as well.
        h.cloud->fake().clearFaults();
        QVERIFY(failed->retryButton());
        press(failed->retryButton());
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("display_menus_menu_bmn-0001")));
        // The loaded list keeps to a box of at most 220 pixels, so a branch with many menus does
        // not stretch the sheet.
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("display_menus_list"))->height() <= 220);
    }

    // An id goes into the path as one segment: one holding "/" or "?" reaches no other display's route.
    void displayIdsStayOneSegmentOfThePath() {
        Harness h;
        h.signIn();
        // The state is noted first, so the end of the test can show that the real dsp-0003 was not
        // changed.
        const Json before = kept(h, QStringLiteral("dsp-0003"))["is_active"];
        // Forgets the requests of the sign-in, so that the list below holds what this one call
        // sends.
        h.cloud->fake().clearRequests();
        // Whether the cloud refuses the made-up id does not matter here, so an exception is
        // dropped. The test is about the path that was sent.
        try {
            qiro::common::waitFor(
                h.root().displaysModule().state().setDisplayEnabled(QStringLiteral("dsp-0003/x?y=1"), true));
        } catch (const std::exception &) {
        }
        QStringList sent;
        // rawPath still has the percent signs as sent. In the id "dsp-0003/x?y=1" the slash
        // becomes %2F, the question mark %3F and the equals sign %3D.
        for (const auto &r : h.cloud->fake().requests())
            if (r.path.startsWith(QLatin1String("/v1/vendor/displays/"))) sent << QString::fromLatin1(r.rawPath);
        QCOMPARE(sent, QStringList{QStringLiteral("/v1/vendor/displays/dsp-0003%2Fx%3Fy%3D1/disable")});
        // With the slash or the question mark sent as they are, the path would begin like that of
        // dsp-0003 itself, and the call might have reached it.
        QCOMPARE(kept(h, QStringLiteral("dsp-0003"))["is_active"], before);
    }

    // Enable and disable send the state wanted; a stale repeat changes nothing.
    void enableAndDisableSendTheWantedState() {
        Harness h;
        h.signIn();
        // This display starts out disabled, so the first press of the toggle is an enable.
        auto *page = openDetail(h, QStringLiteral("dsp-0003"));
        QVERIFY(page);
        const QString route = QStringLiteral("/v1/vendor/displays/dsp-0003/disable");
        press(h.waitFind<AppButton>(QStringLiteral("display_toggle")));
        answerConfirm(h, true);
        QVERIFY(h.cloud->fake().waitForRequest(route));
        // Enabling and disabling share one route, and the body names the state to reach:
        // "disabled" is false here although the path ends in "disable".
        QCOMPARE(h.bodiesTo(route, QStringLiteral("POST")).last(), (Json{{"disabled", false}}));
        // Waits for the page to be idle as well as for the new state, since the same button is
        // pressed again further down.
        QTRY_VERIFY_WITH_TIMEOUT(page->display()->isActive && !page->isBusy(), 10000);
        // The same request again (a retry or a stale view) leaves it enabled.
        qiro::common::waitFor(h.root().displaysModule().state().setDisplayEnabled(QStringLiteral("dsp-0003"), true));
        // A request that flipped the state would have turned the display off here; naming the
        // state makes a repeat harmless.
        QCOMPARE(kept(h, QStringLiteral("dsp-0003"))["is_active"], Json(true));
        press(h.waitFind<AppButton>(QStringLiteral("display_toggle")));
        answerConfirm(h, true);
        // Three POSTs in all: the enable from the page, its repeat from the module's state, and
        // now the disable.
        QTRY_COMPARE_WITH_TIMEOUT(h.bodiesTo(route, QStringLiteral("POST")).size(), 3, 10000);
        QCOMPARE(h.bodiesTo(route, QStringLiteral("POST")).last(), (Json{{"disabled", true}}));
        QTRY_VERIFY_WITH_TIMEOUT(!page->display()->isActive, 10000);
    }

    // A category two menus share is listed once, with its first copy's foods.
    void hiddenItemsOverASharedCategory() {
        Harness h;
        h.signIn();
        auto *page = openList(h);
        QVERIFY(page);
        // These are the module's own dependencies with the menu tree replaced below. The rest
        // still goes to the test's cloud, which is how the save at the end is recorded there.
        dsp::DisplaysPageDeps deps = h.root().displaysModule().pageDeps(nullptr, std::nullopt);
        // Both menus hold the same category, and the juice is in the second copy alone, so its
        // absence later shows that the first copy was used.
        deps.menuTree = [](QString) -> QCoro::Task<std::vector<Json>> {
            co_return std::vector<Json>{
                Json{{"id", "cat-drinks"}, {"name", "نوشیدنی"}, {"foods", {{{"id", "f-tea"}, {"name", "چای"}}}}},
                Json{{"id", "cat-drinks"},
                     {"name", "نوشیدنی"},
                     {"foods", {{{"id", "f-tea"}, {"name", "چای"}}, {{"id", "f-juice"}, {"name", "آب پرتقال"}}}}}};
        };
        // A coroutine made from a lambda reads its captures from the lambda and not from its own
        // frame, so the lambda has to live as long as the sheet is open. The window is reached by
        // reference, the dependencies are a copy.
        const std::function<QCoro::Task<void>()> open = [&h, deps]() -> QCoro::Task<void> {
            // These locals live in the coroutine's frame and stay valid until the sheet's task has
            // ended, whether the callee copies them or not.
            const QString branch = standin::kBranchCenterId;
            const QString id = QStringLiteral("dsp-0001");
            const QStringList none;
            co_await dsp::showDisplayOverrides(&h.window, deps, branch, id, none, none);
        };
        qiro::common::spawn(open, QStringLiteral("overrides"));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("display_overrides_sheet")));
        auto *category = h.waitFind<QWidget>(QStringLiteral("display_override_category_cat-drinks"));
        QVERIFY(category);
        // Hides the category first, while the sheet still shows its categories.
        press(category);
        auto *tabs = h.find<QWidget>(QStringLiteral("display_overrides_tabs"));
        QVERIFY(tabs);
        // The two tabs share one widget, so the click goes to the middle of the second half. That
        // half is on the left in a right-to-left layout: with a width of 400 the click lands at
        // 100 there, and at 300 otherwise.
        QTest::mouseClick(
            tabs, Qt::LeftButton, {},
            QPoint(QApplication::layoutDirection() == Qt::RightToLeft ? tabs->width() / 4 : tabs->width() * 3 / 4,
                   tabs->height() / 2));
        auto *tea = h.waitFind<QWidget>(QStringLiteral("display_override_food_f-tea"));
        QVERIFY(tea);
        // The category is listed as its first copy has it: a second copy's own food is not.
        QVERIFY(!h.find<QWidget>(QStringLiteral("display_override_food_f-juice")));
        // Hides the tea on top of its category, so the food and the category are both hidden when
        // the sheet is saved.
        press(tea);
        h.shootAll(QStringLiteral("overrides_sheet"));
        // Hidden, a food still names its category; a hidden category says so.
        QTRY_VERIFY(h.find<dsp::DisplayVisibilityRow>(QStringLiteral("display_override_food_f-tea")) &&
                    !h.find<dsp::DisplayVisibilityRow>(QStringLiteral("display_override_food_f-tea"))->isShown());
        // The note must be neither empty nor the plain text for "hidden from this TV", so the row
        // still tells more than its state.
        const QString foodNote =
            h.find<dsp::DisplayVisibilityRow>(QStringLiteral("display_override_food_f-tea"))->note();
        QVERIFY2(foodNote != QStringLiteral("پنهان از این تلویزیون") && !foodNote.isEmpty(), qPrintable(foodNote));
        press(h.waitFind<AppButton>(QStringLiteral("display_overrides_save")));
        const QString route = QStringLiteral("/v1/vendor/displays/dsp-0001/overrides");
        QVERIFY(h.cloud->fake().waitForRequest(route));
        const Json body = h.bodiesTo(route, QStringLiteral("PUT")).last();
        // The two lists are kept apart: hiding a category does not add its foods, and a food
        // hidden by itself stays listed although its category is hidden too.
        QCOMPARE(body["hidden_food_ids"], (Json{"f-tea"}));
        QCOMPARE(body["hidden_category_ids"], (Json{"cat-drinks"}));
    }

    // A step of a background slider taken by a key or a click on its track
    // reaches the draft, as a drag of its handle does.
    void backgroundSliderStepsReachTheDraft() {
        Harness h;
        h.signIn();
        auto *page = openDetail(h, QStringLiteral("dsp-0001"));
        QVERIFY(page);
        page->selectTab(1);
        press(h.waitFind<AppButton>(QStringLiteral("display_background_button")));
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("display_background_sheet")));
        // Picks a bundled picture, a kind of background that has the overlay slider.
        press(h.waitFind<AppSelectableChip>(QStringLiteral("display_bg_bundled")));
        auto *overlay = h.waitFind<QSlider>(QStringLiteral("display_bg_overlay"));
        QVERIFY(overlay);
        const int from = overlay->value();
        // Makes the step a key press would make, without moving the handle. At the top of the
        // range it steps down, since a step up would leave the value as it is and prove nothing.
        overlay->triggerAction(from < overlay->maximum() ? QAbstractSlider::SliderSingleStepAdd
                                                         : QAbstractSlider::SliderSingleStepSub);
        const int to = overlay->value();
        QVERIFY(to != from);
        // One step of the slider is 0.05 of opacity, so a position of 7 stands for 0.35. The draft
        // is polled, as it may follow the slider a little later.
        QTRY_VERIFY_WITH_TIMEOUT(
            qFuzzyCompare(page->draft()->current().background->overlayOpacity().value_or(-1), to * 0.05), 5000);
        // The label is looked up on each poll, because the sheet may be drawn again after the
        // draft changes.
        QTRY_VERIFY_WITH_TIMEOUT(h.waitFind<QLabel>(QStringLiteral("display_bg_overlay_value"))->text().endsWith(u'%'),
                                 5000);
        QVERIFY(page->draft()->isDirty());
    }

    // The setup page says when the branches failed to load, offers no submit,
    // and its retry reloads them.
    void setupSaysWhenBranchesFail() {
        Harness h;
        h.signIn();
        QVERIFY(openList(h));
        dsp::DisplaysPageDeps deps = h.root().displaysModule().pageDeps(nullptr, std::nullopt);
        // The counter is shared by the test and the callback, so copies of the dependencies made
        // on the way to the sheet still count in the same place.
        auto reloads = std::make_shared<int>(0);
        // Not loading and having an error together make the failed state. With loading still true
        // the page could just as well show that it is waiting.
        deps.branchesLoading = [] { return false; };
        deps.branchesError = [] { return std::optional<QString>(QStringLiteral("شبکه در دسترس نیست")); };
        deps.refreshBranches = [reloads] { ++*reloads; };
        const std::function<QCoro::Task<void>()> open = [&h, deps]() -> QCoro::Task<void> {
            // Opens the setup for a given display without a starting configuration, with the
            // altered dependencies in place of the module's own.
            co_await dsp::showDisplaySetup(&h.window, deps, QStringLiteral("dsp-0002"), std::nullopt);
        };
        qiro::common::spawn(open, QStringLiteral("setup"));
        auto *failed = h.waitFind<AppErrorState>(QStringLiteral("display_setup_branches_error"));
        QVERIFY(failed);
        // Without branches there is nothing valid to send, so the submit button must be missing
        // altogether and not merely disabled.
        QVERIFY(!h.find<QWidget>(QStringLiteral("display_setup_submit")));
        QVERIFY(failed->retryButton());
        press(failed->retryButton());
        // Compared without waiting: the press calls refreshBranches directly, and one press asks
        // for one reload.
        QCOMPARE(*reloads, 1);
    }

    // A menu tree that failed to load offers a retry in the hidden-items sheet.
    void overridesTreeFailureOffersARetry() {
        Harness h;
        h.signIn();
        QVERIFY(openList(h));
        dsp::DisplaysPageDeps deps = h.root().displaysModule().pageDeps(nullptr, std::nullopt);
        auto calls = std::make_shared<int>(0);
        deps.menuTree = [calls](QString) -> QCoro::Task<std::vector<Json>> {
            // Throws on the first call and answers on later ones. The count goes up before the
            // throw, so the failed call is included in the 2 expected at the end.
            if ((*calls)++ == 0) throw std::runtime_error("the menu did not load");
            co_return std::vector<Json>{Json{{"id", "cat-drinks"}, {"name", "نوشیدنی"}, {"foods", Json::array()}}};
        };
        const std::function<QCoro::Task<void>()> open = [&h, deps]() -> QCoro::Task<void> {
            const QString branch = standin::kBranchCenterId;
            const QStringList none;
            co_await dsp::showDisplayOverrides(&h.window, deps, branch, QStringLiteral("dsp-0001"), none, none);
        };
        qiro::common::spawn(open, QStringLiteral("overrides"));
        AppErrorState *failed = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *sheet = h.find<QWidget>(QStringLiteral("display_overrides"));
                // The error widget must also be visible: it could already be in the sheet while
                // something else is shown in its place.
                return sheet && (failed = sheet->findChild<AppErrorState *>()) != nullptr && failed->isVisible();
            },
            10000));
        QVERIFY(failed->retryButton());
        press(failed->retryButton());
        // The category's row appears after the retry, so the second answer replaced the error in
        // the same sheet.
        QVERIFY(h.waitFind<QWidget>(QStringLiteral("display_override_category_cat-drinks")));
        // One failed load and one retry. A higher count would mean that the sheet loads the tree
        // more often than it was asked to.
        QCOMPARE(*calls, 2);
    }

    // Unsaved design edits: a reload asks and may keep them; leaving by the
    // side bar's navigation or a back step asks, and staying keeps them.
    void unsavedDesignIsGuarded() {
        Harness h;
        h.signIn();
        auto *page = openDetail(h, QStringLiteral("dsp-0001"));
        QVERIFY(page);
        page->selectTab(1);
        page->draft()->updateTheme(QStringLiteral("rose"));
        // Leaves the design tab, so the guard is tested while the edited controls are out of
        // sight.
        page->selectTab(0);
        // The reload stops at its question, so it is started in the background. Blocking on it
        // here would keep the test from ever giving the answer.
        qiro::common::spawn(page->reload(), QStringLiteral("reload"));
        answerConfirm(h, false); // keep the edits
        // Opening the page sent the first GET to this path; the second one shows that keeping the
        // edits still reloads the display.
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/displays/dsp-0001"), 5000, 2));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy() && page->display().has_value(), 5000);
        // The answered question must be gone, or the next answerConfirm could find its buttons and
        // press those.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("qiro_confirm_ok")), 5000);
        // The edit is laid over the reloaded configuration and is still the whole difference.
        QCOMPARE(page->draft()->diffPayload(), (Json{{"theme", "rose"}}));
        h.view->router().go(QStringLiteral("/dashboard")); // what a side bar entry does
        // Answering no must stop the navigation, not just close the question.
        answerConfirm(h, false);
        QTRY_VERIFY_WITH_TIMEOUT(!h.window.findChild<QiroModalRoute *>(), 5000);
        // The location has to match the page still shown. If it already said the dashboard, a
        // second press on that entry might do nothing.
        QCOMPARE(h.view->router().location(), QStringLiteral("/displays/dsp-0001"));
        QVERIFY(page->isVisible());
        QCOMPARE(page->draft()->diffPayload(), (Json{{"theme", "rose"}}));
        // The kept edits' question may still be winding down: step back until the page asks again.
        QTRY_VERIFY_WITH_TIMEOUT(
            InPageBack::request(&h.window) && h.waitFind<AppButton>(QStringLiteral("qiro_confirm_ok"), 500), 10000);
        // This time the answer is yes. The back step leads to the list, the page above this one,
        // and not to the dashboard asked for earlier.
        answerConfirm(h, true);
        QTRY_COMPARE_WITH_TIMEOUT(h.view->router().location(), QStringLiteral("/displays"), 10000);
    }

    // Rename, then delete with undo: the DELETE waits for the undo time.
    void renameAndDeleteWithUndo() {
        Harness h;
        h.signIn();
        auto *page = openDetail(h, QStringLiteral("dsp-0002"));
        QVERIFY(page);
        press(h.waitFind<AppButton>(QStringLiteral("display_rename")));
        auto *field = h.waitFind<AppTextField>(QStringLiteral("display_rename_field"));
        QVERIFY(field);
        // The spaces on both sides must be trimmed before sending, as the body checked below
        // shows.
        field->controller()->setText(QStringLiteral("  مانیتور صندوق  "));
        h.shootAll(QStringLiteral("rename"));
        press(h.find<AppButton>(QStringLiteral("display_rename_save")));
        // Loading, renaming and deleting this display use the same path, so the checks below tell
        // them apart by method.
        const QString one = QStringLiteral("/v1/vendor/displays/dsp-0002");
        // Waiting for any request to the path would be satisfied by the GET that opened the page,
        // so the PATCH bodies are polled instead.
        QTRY_VERIFY_WITH_TIMEOUT(!h.bodiesTo(one, QStringLiteral("PATCH")).isEmpty(), 10000);
        QCOMPARE(h.bodiesTo(one, QStringLiteral("PATCH")).last(), (Json{{"name", "مانیتور صندوق"}}));
        QTRY_COMPARE_WITH_TIMEOUT(page->display()->name, QStringLiteral("مانیتور صندوق"), 10000);
        page->selectTab(3);
        h.shootAll(QStringLiteral("detail_metrics"));
        auto *list = openList(h);
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(h.find<QWidget>(QStringLiteral("display_card_dsp-0002")), 10000);
        // Built from what the cloud keeps after the rename, and used for both deletes below.
        const dsp::DigitalDisplay monitor = dsp::DigitalDisplay::fromJson(kept(h, QStringLiteral("dsp-0002")));
        list->runOption(monitor, QStringLiteral("delete"));
        answerConfirm(h, true);
        // The card disappears as soon as the delete is confirmed, while the cloud has not been
        // told yet.
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("display_card_dsp-0002")), 10000);
        // Moves the test's own clock by one second, which is still within the undo time, so the
        // pending action must exist.
        h.clock.advance(std::chrono::milliseconds(1000));
        QApplication::processEvents();
        const PendingDeleteAction *pending = h.root().undoDeleteManager().pendingAction();
        QVERIFY(pending);
        // Undo takes the id of the pending action, not that of the display.
        h.root().undoDeleteManager().undo(pending->id);
        QTRY_VERIFY_WITH_TIMEOUT(h.find<QWidget>(QStringLiteral("display_card_dsp-0002")), 10000);
        // Goes well past the undo time, seven seconds after the delete in all. A timer left
        // running by the undo would have sent the DELETE by now.
        h.clock.advance(std::chrono::milliseconds(6000));
        QApplication::processEvents();
        QVERIFY(h.cloud->fake().requestsTo(one, QStringLiteral("DELETE")).isEmpty());
        // Not undone: the DELETE goes when the undo time ends.
        list->runOption(monitor, QStringLiteral("delete"));
        answerConfirm(h, true);
        QTRY_VERIFY_WITH_TIMEOUT(!h.find<QWidget>(QStringLiteral("display_card_dsp-0002")), 10000);
        // Four seconds in, the delete must still be waiting. Together with the 1.5 s below this
        // puts the end of the undo time between 4 and 5.5 seconds.
        h.clock.advance(std::chrono::milliseconds(4000));
        QApplication::processEvents();
        QVERIFY(h.cloud->fake().requestsTo(one, QStringLiteral("DELETE")).isEmpty());
        h.clock.advance(std::chrono::milliseconds(1500));
        QVERIFY(h.cloud->fake().waitForRequest(one));
        // The wait above accepts any request to this path, so the DELETE is counted by itself;
        // exactly one may be sent, and none for the delete that was undone.
        QTRY_COMPARE_WITH_TIMEOUT(int(h.cloud->fake().requestsTo(one, QStringLiteral("DELETE")).size()), 1, 5000);
        // A null from kept means the display is no longer in the store, so the request took effect
        // and was not just recorded.
        QVERIFY(kept(h, QStringLiteral("dsp-0002")).is_null());
    }
};

// Makes the QApplication the pages need and runs the slots in the order they are declared.
QTEST_MAIN(DisplaysPagesTest)
#include "tst_displays_pages.moc"
