#include <QApplication>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "harness/app_window_harness.h"
#include "qiro_test_paths.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "core/networking/api_client.h"
#include "core/networking/network_service.h"
#include "core/platform/device/app_paths.h"
#include "core/platform/media/image_picker.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/bundles/presentation/bundles_pages.h"
#include "features/bundles/state/bundles_state.h"
#include "features/catalog/state/catalog_module.h"
#include "main/root_view.h"
#include "shared/components/app_reorderable_list_view.h"
#include "shared/components/app_text_field.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/forms/app_sequential_form.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_status_chip.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;
using Json = qiro::common::json::Json;

namespace {

// The picker the root is given, made before it.
struct BundlesFakes {
    // Not owned here: the composition root's options take the picker over, and this pointer only
    // lets a test queue answers. It must not be used once the root is gone.
    FakeImagePicker *picker = nullptr;
};

// The order of the bases matters. BundlesFakes is constructed first, so its null picker is in
// place before the page harness is built and may call the adjust hook. As a member of Harness, the
// pointer would be initialised after the page harness and lose what the hook had stored.
struct Harness : BundlesFakes, apptest::PageHarness {
    Harness() : BundlesFakes(), apptest::PageHarness(pageOptions(this)) {}
    // Static because it runs before the Harness is complete. The hook only keeps the pointer and
    // touches nothing but the picker, whose base already exists by then.
    static Options pageOptions(Harness *self) {
        Options o{.lanHub = true,
                  .clockAtNow = false,
                  .rightToLeft = false,
                  .shots = {.prefix = QStringLiteral("bundles")},
                  .findHidden = true};
        o.adjust = [self](CompositionRootOptions &r) {
            auto fakePicker = std::make_unique<FakeImagePicker>();
            // The raw pointer has to be taken before the move on the next line, which leaves
            // fakePicker empty.
            self->picker = fakePicker.get();
            r.imagePicker = std::move(fakePicker);
        };
        return o;
    }

    void signIn() { signInWithCode(); }

    // Waits for a page that has bundles to show, not merely for the page, and gives null after ten
    // seconds without one. A test that expects an empty or failing list therefore has to go to the
    // route itself, as listOfflineThenPulled() does.
    BundlesListPage *openList() {
        view->router().go(QStringLiteral("/bundles"));
        BundlesListPage *page = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    // Looked up again on each poll, since the page appears some time after the
                    // route changes.
                    page = find<BundlesListPage>();
                    return page && !page->shownBundles().isEmpty();
                },
                10000))
            return nullptr;
        return page;
    }

    // The body of the last request to a path and method, as the cloud read it.
    Json lastBody(const QString &path, const QString &method) {
        const auto requests = cloud->fake().requestsTo(path, method);
        // Without a matching request the result is a null JSON value, on which the comparisons of
        // the tests fail. Callers first wait for a sign that the request went out, such as the
        // closed sheet or waitForRequest().
        if (requests.isEmpty()) return nullptr;
        return qiro::common::json::parseStrict(requests.last().body);
    }
};

using apptest::fill;
using apptest::findShown;
using apptest::shootAll;
using apptest::tap;
using apptest::typeOver;

// Writes a small picture of one colour into the harness's own folder and gives its path. Different
// colours give files with different contents, so two pictures of one test are not the same upload.
QString pngFile(Harness &h, const QString &name, QColor color) {
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(color);
    const QString path = h.dir.filePath(name);
    img.save(path, "PNG");
    return path;
}

// Picks a picture for the open bundle form through its gallery and the picker sheet.
void pickPicture(Harness &h, const QString &path) {
    // Queued before anything is tapped, so that the answer is ready when the sheet's gallery card
    // asks the picker for a file.
    h.picker->answers << PickedImageFile{path};
    QWidget *add = nullptr;
    QTest::qWaitFor(
        [&] {
            // The gallery offers its add control under one of two names, depending on whether it
            // already holds pictures, so both are tried. If neither turns up, add stays null and
            // tap() reports it.
            add = findShown<QWidget>(h.window, QStringLiteral("food_gallery_add"));
            if (!add) add = findShown<QWidget>(h.window, QStringLiteral("food_gallery_empty"));
            return add != nullptr;
        },
        5000);
    tap(add);
    QVERIFY(QTest::qWaitFor([&] { return h.find<AppImagePickerSheet>(); }, 5000));
    tap(h.find<AppImagePickerSheet>()->galleryCard());
}

// Opens the form for a stored bundle, or for a new one when no id is given, and returns its state
// once the sheet itself is shown. The page's task is spawned instead of awaited, because the test
// has to work with the form while it is open. The state belongs to the sheet's object tree, so the
// pointer must not be used after the sheet has closed.
BundleFormState *openForm(Harness &h, BundlesListPage *page, const std::optional<QString> &id) {
    qiro::common::spawn(page->openForm(id), QStringLiteral("bundle form"));
    if (!QTest::qWaitFor([&] { return findShown<QiroBottomSheet>(h.window, QStringLiteral("bundle_form_sheet")); },
                         15000))
        return nullptr;
    return findShown<QiroBottomSheet>(h.window, QStringLiteral("bundle_form_sheet"))->findChild<BundleFormState *>();
}

void setCloudReachable(Harness &h, bool reachable) {
    qiro::testkit::setStandInReachable(*h.cloud, reachable);
    (void)apptest::waitUntilCloud(h.root(), reachable);
}

// Searches by name because the cloud picks the id of a new bundle. It returns a copy, which stays
// valid when the list is reloaded, and the first match if a name occurs twice.
std::optional<Bundle> shownBundle(BundlesListPage *page, const QString &name) {
    for (const Bundle &b : page->shownBundles())
        if (b.name == name) return b;
    return std::nullopt;
}

} // namespace

class BundlesFlowTest : public QObject {
    Q_OBJECT

private slots:
    // From the list: create a bundle through the form, move it first, switch it off, delete it with undo.
    void createReorderAndSwitchOffABundle() {
        Harness h;
        h.signIn();
        BundlesListPage *page = h.openList();
        QVERIFY(page);
        // The starting point for the counts that follow: three stored bundles, one under the
        // filter, three again, four after the save, three while a delete is pending and four after
        // its undo.
        QCOMPARE(page->shownBundles().size(), 3);
        QVERIFY(page->reorderEnabled());
        shootAll(&h.window, QStringLiteral("list"));

        // The filter sheet narrows by status and clears again.
        qiro::common::spawn(BundleFilterBottomSheet::show(page, BundlesPageDeps{h.root().bundlesModule().list(),
                                                                                h.root().bundlesModule().filter(),
                                                                                h.root().bundlesModule().mutations(),
                                                                                h.root().vendorContext(),
                                                                                h.root().catalog().state(), h.clock}),
                            QStringLiteral("filter"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("bundle_filter_sheet")); }, 5000));
        shootAll(&h.window, QStringLiteral("filter_sheet"));
        tap(h.find<QWidget>(QStringLiteral("bundle_filter_status_unavailable")));
        tap(h.find<AppButton>(QStringLiteral("bundle_filter_apply")));
        // One of the three stored bundles is unavailable. This count alone does not show that the
        // cloud was asked, which is why the requests are searched next.
        QVERIFY(QTest::qWaitFor([&] { return page->shownBundles().size() == 1; }, 10000));
        // The cloud is asked for that status (the list narrows the bundles it holds meanwhile).
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto gets =
                    h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/bundles"), QStringLiteral("GET"));
                return std::any_of(gets.begin(), gets.end(), [](const auto &r) {
                    return r.query.contains(qMakePair(QStringLiteral("status"), QStringLiteral("unavailable")));
                });
            },
            5000));
        // Clears the filter through its state rather than the sheet, so what is tested is that the
        // page follows the filter wherever the change comes from.
        h.root().bundlesModule().filter().setFilter(BundleFilterState{});
        QVERIFY(QTest::qWaitFor([&] { return page->shownBundles().size() == 3; }, 10000));

        // A new bundle: name, a menu, two foods from the selector, 12.5 percent off.
        // A card's menu puts the shell's floating button aside while it is open.
        FabVisibilityNotifier &fab = h.root().fabVisibility();
        QWidget *firstCard = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (firstCard = findShown<QWidget>(h.window, QStringLiteral("bundle_card_bnd-0001"))); }, 10000));
        qiro::common::spawn(page->openCardOptions(QStringLiteral("bnd-0001"), firstCard), QStringLiteral("options"));
        QWidget *overlay = h.waitFind<QWidget>(QStringLiteral("qiro_card_options_overlay"));
        QVERIFY(overlay);
        QVERIFY(!fab.value());
        // Clicks the overlay's corner, away from the card's menu, to dismiss it. tap() would press
        // the middle, where the menu could be.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(QTest::qWaitFor([&] { return fab.value(); }, 5000));

        // Adding is the shell's speed dial's one option, as the root registers it.
        SpeedDialOptionsNotifier &dial = h.root().speedDialOptions();
        QVERIFY(QTest::qWaitFor([&] { return dial.hasConfig(); }, 5000));
        QCOMPARE(dial.value()->options.size(), 1);
        QCOMPARE(dial.value()->options.first().label, QStringLiteral("افزودن پکیج جدید"));
        QVERIFY(!findShown<QWidget>(h.window, QStringLiteral("bundles_add_button")));
        // Runs the option's own callback, so the form opens the way the root has wired it and not
        // through a direct call to the page.
        dial.value()->options.first().onTap();
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("bundle_form_sheet")); }, 10000));
        auto *sheet = h.find<QiroBottomSheet>(QStringLiteral("bundle_form_sheet"));
        auto *state = sheet->findChild<BundleFormState *>();
        QVERIFY(state);
        QVERIFY(!h.find<AppButton>(QStringLiteral("bundle_form_save"))->isEnabled()); // nothing typed yet
        // The steps open in turn: a locked one shows a lock, never a check before the step's number.
        auto *steps = h.find<AppSequentialForm>(QStringLiteral("bundle_form_steps"));
        QVERIFY(steps);
        // Index 0 is the name step, 1 the menus and 2 the items with their discount. Both later
        // steps must be locked while the name is empty.
        QCOMPARE(steps->containers()[1]->badge(), AppSequentialStepContainer::Badge::lock);
        QCOMPARE(steps->containers()[2]->badge(), AppSequentialStepContainer::Badge::lock);
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("qiro_bottom_sheet_title"))->text(),
                 QStringLiteral("افزودن پکیج جدید"));
        fill(h.find<AppTextField>(QStringLiteral("bundle_form_name")), QStringLiteral("ناهار سبک"));
        // The header follows the typed name, and its chip the chosen status.
        QTRY_COMPARE(sheet->findChild<QLabel *>(QStringLiteral("qiro_bottom_sheet_title"))->text(),
                     QStringLiteral("ناهار سبک"));
        // The chip is replaced when the status changes, and the old one waits for its deferred
        // delete. Those deletes are carried out first, since findChild could otherwise return the
        // outgoing chip with its old label.
        const auto chip = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto *c = sheet->findChild<AppStatusChip *>(QStringLiteral("bundle_form_status_chip"));
            return c ? c->label() : QString();
        };
        QCOMPARE(chip(), QStringLiteral("فعال"));
        h.find<AppSelectInputField>(QStringLiteral("bundle_form_status"))->choose(QStringLiteral("out_of_stock"));
        QTRY_COMPARE(chip(), QStringLiteral("ناموجود"));
        h.find<AppSelectInputField>(QStringLiteral("bundle_form_status"))->choose(QStringLiteral("active"));
        QTRY_COMPARE(chip(), QStringLiteral("فعال"));
        // Typing the name completes step one and unlocks step two, which shows its number because
        // no menu has been chosen yet.
        QCOMPARE(steps->containers()[0]->badge(), AppSequentialStepContainer::Badge::check);
        QCOMPARE(steps->containers()[1]->badge(), AppSequentialStepContainer::Badge::number);
        // The menus arrive after the form opened; the picker opens once the name is typed.
        QVERIFY(
            QTest::qWaitFor([&] { return findShown<AppButton>(h.window, QStringLiteral("bundle_form_menus")); }, 8000));
        QVERIFY(findShown<AppButton>(h.window, QStringLiteral("bundle_form_menus"))->isEnabled());
        tap(findShown<AppButton>(h.window, QStringLiteral("bundle_form_menus")));
        QVERIFY(
            QTest::qWaitFor([&] { return findShown<QWidget>(h.window, QStringLiteral("search_select_row")); }, 5000));
        // Takes the first row of the menu picker. The check on menuIds below relies on that row
        // being "mnu-0001".
        tap(findShown<QWidget>(h.window, QStringLiteral("search_select_row")));
        tap(findShown<QWidget>(h.window, QStringLiteral("search_select_confirm")));
        QVERIFY(QTest::qWaitFor([&] { return state->menuIds == QStringList{QStringLiteral("mnu-0001")}; }, 5000));
        QVERIFY(QTest::qWaitFor(
            [&] { return findShown<QWidget>(h.window, QStringLiteral("bundle_form_menu_mnu-0001")); }, 5000));
        QCOMPARE(steps->containers()[1]->badge(), AppSequentialStepContainer::Badge::check);
        // The chip's remove mark takes the menu off again; the picker brings it back.
        tap(findShown<QWidget>(h.window, QStringLiteral("bundle_form_menu_mnu-0001"))
                ->findChild<QWidget *>(QStringLiteral("bundle_menu_chip_remove")));
        // Taking the last menu off must also undo the completion of its step, so the badge goes
        // from the check back to the number.
        QVERIFY(QTest::qWaitFor([&] { return state->menuIds.isEmpty(); }, 5000));
        QVERIFY(QTest::qWaitFor(
            [&] { return steps->containers()[1]->badge() == AppSequentialStepContainer::Badge::number; }, 5000));
        // Waits for the rebuilt step: the chip has to be gone and the picker button usable again
        // before it is tapped a second time.
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *pick = findShown<AppButton>(h.window, QStringLiteral("bundle_form_menus"));
                return pick && pick->isEnabled() &&
                       !findShown<QWidget>(h.window, QStringLiteral("bundle_form_menu_mnu-0001"));
            },
            5000));
        tap(findShown<AppButton>(h.window, QStringLiteral("bundle_form_menus")));
        QVERIFY(
            QTest::qWaitFor([&] { return findShown<QWidget>(h.window, QStringLiteral("search_select_row")); }, 5000));
        tap(findShown<QWidget>(h.window, QStringLiteral("search_select_row")));
        tap(findShown<QWidget>(h.window, QStringLiteral("search_select_confirm")));
        QVERIFY(QTest::qWaitFor([&] { return state->menuIds == QStringList{QStringLiteral("mnu-0001")}; }, 5000));
        shootAll(&h.window, QStringLiteral("form_new"));
        tap(h.find<AppButton>(QStringLiteral("bundle_form_add_food")));
        QVERIFY(QTest::qWaitFor(
            [&] { return findShown<QWidget>(h.window, QStringLiteral("bundle_food_fd-0002")) != nullptr; }, 10000));
        // The tap order fixes the order of the lines: fd-0002 first and fd-0005 second, as the
        // saved body expects them.
        tap(findShown<QWidget>(h.window, QStringLiteral("bundle_food_fd-0002")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("bundle_food_confirm"))->isEnabled(); },
                                5000));
        QVERIFY(QTest::qWaitFor(
            [&] { return findShown<QWidget>(h.window, QStringLiteral("bundle_food_fd-0005")) != nullptr; }, 5000));
        tap(findShown<QWidget>(h.window, QStringLiteral("bundle_food_fd-0005")));
        // The confirm button carries the number of chosen foods in Persian digits. Waiting for the
        // two makes sure the second tap has been counted before the selection is confirmed.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return h.find<AppButton>(QStringLiteral("bundle_food_confirm"))->text().contains(QStringLiteral("۲"));
            },
            5000));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("bundle_food_confirm"))->isEnabled(); },
                                5000));
        {
            // The search field keeps the rows' side padding instead of touching the sheet's edges.
            AppTextField *field = nullptr;
            QWidget *row = nullptr;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    field = findShown<AppTextField>(h.window, QStringLiteral("bundle_food_search"));
                    row = findShown<QWidget>(h.window, QStringLiteral("bundle_food_fd-0002"));
                    return field && row;
                },
                5000));
            // Global coordinates are used because the field and the rows have different parents,
            // so their own x positions cannot be compared.
            const int fieldLeft = field->mapToGlobal(QPoint()).x();
            const int rowLeft = row->mapToGlobal(QPoint()).x();
            // Its start (right) edge is the rows'; its end keeps the same inset from the sheet's edge
            // (the rows' end also leaves room for the scroll bar).
            QCOMPARE(fieldLeft + field->width(), rowLeft + row->width());
            // Here sheet is the food selector's own sheet, found by climbing up from the field,
            // and it hides the form's sheet of the same name until the block ends.
            QWidget *sheet = field;
            while (sheet && !sheet->inherits("qiro::app::QiroBottomSheet"))
                sheet = sheet->parentWidget();
            QVERIFY(sheet);
            const int sheetLeft = sheet->mapToGlobal(QPoint()).x();
            // The space on both sides of the field must be equal. With the sheet at x 100 and 600
            // wide, a field at 116 must be 568 wide: 16 on the left, and 700 - 684 = 16 on the
            // right.
            QCOMPARE(fieldLeft - sheetLeft, sheetLeft + sheet->width() - (fieldLeft + field->width()));
            QVERIFY(fieldLeft - sheetLeft >= 16);
            QVERIFY(rowLeft >= fieldLeft);
        }
        shootAll(&h.window, QStringLiteral("food_selector"));
        tap(h.find<AppButton>(QStringLiteral("bundle_food_confirm")));
        QVERIFY(QTest::qWaitFor([&] { return state->items.size() == 2; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppTextField>(QStringLiteral("bundle_form_discount_percentage")); },
                                5000));
        // Typed in Persian digits with the Persian decimal sign, so the figures below also show
        // that such input is read as 12.5.
        fill(h.find<AppTextField>(QStringLiteral("bundle_form_discount_percentage")), QStringLiteral("۱۲٫۵"));
        // 95,000 and 110,000 less 12.5 percent: 179,375, in the preview as on the card.
        QCOMPARE(state->previewFigures().finalPrice, 179375.0);
        // The card writes its line count and saving percentage in ASCII digits; 12.5 rounds up.
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *count = h.find<AppStatusChip>(QStringLiteral("bundle_price_preview_count"));
                return count && count->label() == QStringLiteral("2 قلم غذا");
            },
            5000));
        QVERIFY(
            h.find<QLabel>(QStringLiteral("bundle_price_savings_value"))->text().endsWith(QStringLiteral(" (13٪)")));
        // The expected label goes through the app's own formatter, so the test fixes the amount
        // and leaves digits and currency wording to that class.
        QCOMPARE(h.find<QLabel>(QStringLiteral("bundle_price_final_value"))->text(),
                 MoneyFormatter::formatPriceWithCurrency(QVariant(179375.0)));
        // The steps further down: items with their prices, and the preview.
        for (QScrollArea *area :
             h.find<QiroBottomSheet>(QStringLiteral("bundle_form_sheet"))->findChildren<QScrollArea *>())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() * 6 / 10);
        // Taken with each scroll area at six tenths of its range, where the items are in view. The
        // later picture is taken at the very end for the preview.
        shootAll(&h.window, QStringLiteral("form_priced"));
        for (QScrollArea *area :
             h.find<QiroBottomSheet>(QStringLiteral("bundle_form_sheet"))->findChildren<QScrollArea *>())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        shootAll(&h.window, QStringLiteral("form_preview"));
        QVERIFY(h.find<AppButton>(QStringLiteral("bundle_form_save"))->isEnabled());
        tap(h.find<AppButton>(QStringLiteral("bundle_form_save")));
        // The sheet closes after the save has gone through, so its disappearance is also the sign
        // that the POST body can be read.
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("bundle_form_sheet")); }, 10000));
        const Json created = h.lastBody(QStringLiteral("/v1/vendor/bundles"), QStringLiteral("POST"));
        // The whole body in key order. No venue was chosen in the form, yet one is sent. The lines
        // are "standard" because the discount sits on the bundle, and the percentage is the number
        // 12.5 and not the typed text.
        QCOMPARE(
            QString::fromStdString(qiro::common::json::dumpOrdered(created)),
            QStringLiteral(
                R"({"venue_id":"vnu-0001","name":"ناهار سبک","badge_text":null,"description":null,)"
                R"("availability_status":"active","auto_resolve_stock":true,"is_featured":false,)"
                R"("is_customizable":true,"discount_target":"bundle_level","pricing_strategy":"relative_percentage",)"
                R"("dietary_tag_ids":[],"menu_ids":["mnu-0001"],"discount_percentage":12.5,)"
                R"("items":[{"food_id":"fd-0002","quantity":1,"pricing_type":"standard","allow_modifiers":true},)"
                R"({"food_id":"fd-0005","quantity":1,"pricing_type":"standard","allow_modifiers":true}]})"));
        // The list shows the cloud's figures, the same as the preview's.
        QVERIFY(QTest::qWaitFor([&] { return shownBundle(page, QStringLiteral("ناهار سبک")).has_value(); }, 10000));
        const Bundle made = *shownBundle(page, QStringLiteral("ناهار سبک"));
        // The price worked out by the cloud for the stored bundle must equal the form's preview:
        // 205,000 less 12.5 percent.
        QCOMPARE(made.finalPrice, 179375.0);
        QCOMPARE(page->shownBundles().size(), 4);

        // Move the new bundle first: one reorder request 1500 ms after the drop, with the whole order.
        int from = -1;
        for (int i = 0; i < page->shownBundles().size(); ++i)
            if (page->shownBundles()[i].id == made.id) from = i;
        QCOMPARE(from, 3); // a new bundle comes last
        // Calls the drop handler directly with the old and the new index. The list must change at
        // once, while the request is held back.
        page->onReorder(from, 0);
        QCOMPARE(page->shownBundles().first().id, made.id);
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/bundles/reorder")).isEmpty());
        // The wait runs on the harness clock, so it is advanced by the page's own constant. Should
        // that delay change, the test follows.
        h.clock.advance(std::chrono::milliseconds(BundlesListPage::kReorderDelayMs));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/bundles/reorder")));
        // The body names all four bundles and not only the moved one. The three others keep their
        // order behind it.
        QCOMPARE(QString::fromStdString(
                     h.lastBody(QStringLiteral("/v1/vendor/bundles/reorder"), QStringLiteral("POST")).dump()),
                 QStringLiteral(R"({"bundle_ids":["%1","bnd-0001","bnd-0002","bnd-0003"]})").arg(made.id));

        // Switch it off from its card's options.
        Bundle first = page->shownBundles().first();
        qiro::common::spawn(page->handleCardOption(first, BundleCardOption::toggleStatus), QStringLiteral("off"));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/bundles/") + made.id + "/status"));
        QCOMPARE(QString::fromStdString(
                     h.lastBody(QStringLiteral("/v1/vendor/bundles/") + made.id + "/status", QStringLiteral("PATCH"))
                         .dump()),
                 QStringLiteral(R"({"status":"unavailable"})"));
        // Waits until the page itself shows the new status. The next option is then given the
        // updated bundle, not the copy taken before the switch.
        QVERIFY(QTest::qWaitFor([&] { return page->shownBundles().first().resolvedStatus == "unavailable"; }, 10000));
        qiro::common::spawn(page->handleCardOption(page->shownBundles().first(), BundleCardOption::toggleFeatured),
                            QStringLiteral("feature"));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/bundles/") + made.id + "/feature"));
        QCOMPARE(QString::fromStdString(
                     h.lastBody(QStringLiteral("/v1/vendor/bundles/") + made.id + "/feature", QStringLiteral("PATCH"))
                         .dump()),
                 QStringLiteral(R"({"is_featured":true})"));
        QVERIFY(QTest::qWaitFor([&] { return page->shownBundles().first().isFeatured; }, 10000));
        shootAll(&h.window, QStringLiteral("list_after"));

        // Edit: the stored bundle opens with the figures of its loaded prices.
        qiro::common::spawn(page->openForm(made.id), QStringLiteral("edit"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("bundle_form_sheet")); }, 10000));
        auto *edit = h.find<QiroBottomSheet>(QStringLiteral("bundle_form_sheet"))->findChild<BundleFormState *>();
        // Filling the form from a stored bundle must not count as an edit, or closing it untouched
        // would look like lost changes.
        QVERIFY(edit && !edit->isFormDirty());
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *final = h.find<QLabel>(QStringLiteral("bundle_price_final_value"));
                return final && final->text() == MoneyFormatter::formatPriceWithCurrency(QVariant(179375.0));
            },
            5000));
        QCOMPARE(edit->previewFigures().finalPrice, 179375.0);
        shootAll(&h.window, QStringLiteral("form_edit"));
        // Closes the sheet without a result, so nothing is saved and the bundle enters the delete
        // steps unchanged.
        h.find<QiroBottomSheet>(QStringLiteral("bundle_form_sheet"))->closeWith(std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("bundle_form_sheet")); }, 10000));

        // Delete with undo: off the list at once, back on undo; the cloud delete only after the undo time.
        UndoDeleteManager &undo = h.root().undoDeleteManager();
        // The mutation takes the bundle off the list before the cloud hears of it, so the count is
        // checked without waiting.
        h.root().bundlesModule().mutations().deleteBundleWithUndo(std::nullopt, page, made.id);
        QCOMPARE(page->shownBundles().size(), 3);
        // A reload answered inside the undo window leaves the bundle out.
        waitFor(h.root().bundlesModule().mutations().list().refreshList());
        QCOMPARE(page->shownBundles().size(), 3);
        QVERIFY(undo.pendingAction());
        // Undone by the id of the pending action, not the bundle's, and again the list is right at
        // once.
        undo.undo(undo.pendingAction()->id);
        QCOMPARE(page->shownBundles().size(), 4);
        h.root().bundlesModule().mutations().deleteBundleWithUndo(std::nullopt, page, made.id);
        // The second delete is left to run. The method is given here because loading the edit form
        // has already sent a GET to the same path.
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/bundles/") + made.id, "DELETE").isEmpty());
        h.clock.advance(std::chrono::milliseconds(5450));
        QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/bundles/") + made.id));
        // The wait above goes by path alone, which a GET can satisfy too. Only this check, limited
        // to DELETE, proves that the bundle was really deleted.
        QVERIFY(QTest::qWaitFor(
            [&] { return !h.cloud->fake().requestsTo("/v1/vendor/bundles/" + made.id, "DELETE").isEmpty(); }, 5000));
    }

    // More bundles than one page of 50: the list asks for the next page at its end.
    // An item-level line keeps the number its field holds: emptying a stored
    // percentage leaves the line at its menu price, in the preview and the save.
    void emptiedItemPriceFallsBackToTheBase() {
        Harness h;
        h.signIn();
        BundlesListPage *page = h.openList();
        QVERIFY(page);
        qiro::common::spawn(page->openForm(QStringLiteral("bnd-0003")), QStringLiteral("form"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("bundle_form_sheet")); }, 10000));
        auto *state = h.find<QiroBottomSheet>(QStringLiteral("bundle_form_sheet"))->findChild<BundleFormState *>();
        QVERIFY(state);
        QVERIFY(QTest::qWaitFor([&] { return state->items.size() == 2; }, 10000));
        // The stored line has a discount of its own, 10 percent, without which emptying the field
        // would change nothing and the test would prove nothing.
        QVERIFY(state->items[0].discountPercentage == 10.0);
        // Finds the field afresh for each use and waits for it, because the line's widgets may be
        // rebuilt after a change. The result is null if it does not show within five seconds.
        const auto percentField = [&] {
            AppTextField *field = nullptr;
            QTest::qWaitFor(
                [&] {
                    return (field = findShown<AppTextField>(h.window,
                                                            QStringLiteral("bundle_form_item_percentage_fd-0001")));
                },
                5000);
            return field;
        };
        const double base = state->items[0].unitPrice();
        QVERIFY(base > 0);
        // Shows that the stored percentage really lowers the price first, so that the equality
        // after emptying the field is a change.
        QVERIFY(state->items[0].effectiveUnitPrice() < base);
        fill(percentField(), QString());
        QVERIFY(!state->items[0].discountPercentage.has_value());
        QCOMPARE(state->items[0].effectiveUnitPrice(), base);
        const Json line = state->body(std::nullopt)["items"][0];
        // The key must be there and hold null. Leaving it out would not tell the cloud that the
        // percentage was emptied.
        QVERIFY(line.contains("discount_percentage") && line["discount_percentage"].is_null());
        // A new number in the same field takes hold again, and Persian digits reach the draft as
        // the number 20.
        fill(percentField(), QStringLiteral("۲۰"));
        QVERIFY(state->items[0].discountPercentage == 20.0);
    }

    // Letters typed quickly into the form's text fields all reach the saved
    // body, in order: a new bundle's name (whose first letter opens the next
    // steps) and a stored bundle's name, badge and description.
    void typedLettersReachTheSavedBody() {
        Harness h;
        h.signIn();
        BundlesListPage *page = h.openList();
        QVERIFY(page);
        const QString name = QStringLiteral("پکیج ناهار");

        BundleFormState *state = openForm(h, page, std::nullopt);
        QVERIFY(state);
        auto *nameField = findShown<AppTextField>(h.window, QStringLiteral("bundle_form_name"));
        // The first letter opens the menus step at once, with no fade running under the keys that follow.
        typeOver(nameField, name.left(1), apptest::Keys::throughWindow);
        auto *menusStep = h.find<AppSequentialForm>(QStringLiteral("bundle_form_steps"))->containers()[1];
        QCOMPARE(menusStep->badge(), AppSequentialStepContainer::Badge::number);
        // Full opacity straight after the keystroke means that no fade was started. It is checked
        // without a wait, as a fade would also end at 1.0.
        QCOMPARE(menusStep->contentOpacity(), 1.0);
        typeOver(nameField, name, apptest::Keys::throughWindow);
        // Field and state are compared separately: a letter could show in the field and still be
        // missing from what gets saved.
        QCOMPARE(nameField->text(), name);
        QCOMPARE(state->name, name);
        findShown<QiroBottomSheet>(h.window, QStringLiteral("bundle_form_sheet"))->closeWith(std::nullopt);
        // The old sheet must be gone before the next form opens. Otherwise the lookups by name
        // could find its fields, and state would point into a closed form.
        QVERIFY(QTest::qWaitFor([&] { return !findShown<QWidget>(h.window, "bundle_form_sheet"); }, 10000));

        state = openForm(h, page, QStringLiteral("bnd-0003"));
        QVERIFY(state);
        const QString badge = QStringLiteral("ویژه ظهر");
        const QString description = QStringLiteral("برنج، خورش و نوشیدنی");
        // The price preview stays the same card while only texts change: a new one per key laid the sheet out again.
        QPointer<QWidget> preview = findShown<QWidget>(h.window, QStringLiteral("bundle_price_preview"));
        QVERIFY(preview);
        typeOver(findShown<AppTextField>(h.window, QStringLiteral("bundle_form_name")), name,
                 apptest::Keys::throughWindow);
        typeOver(findShown<AppTextField>(h.window, QStringLiteral("bundle_form_badge")), badge,
                 apptest::Keys::throughWindow);
        typeOver(findShown<AppTextField>(h.window, QStringLiteral("bundle_form_description")), description,
                 apptest::Keys::throughWindow);
        QVERIFY(preview && preview->isVisible());
        auto *save = findShown<AppButton>(h.window, QStringLiteral("bundle_form_save"));
        // Saving becomes possible only after the form has seen the changes, so the button is
        // waited for instead of being tapped at once.
        QVERIFY(QTest::qWaitFor([&] { return save->isEnabled(); }, 5000));
        tap(save);
        QVERIFY(QTest::qWaitFor([&] { return !findShown<QiroBottomSheet>(h.window, "bundle_form_sheet"); }, 10000));
        const Json body = h.lastBody(QStringLiteral("/v1/vendor/bundles/bnd-0003"), QStringLiteral("PUT"));
        // The names are compared as UTF-8, which is how toStdString() gives them and how the body
        // arrived.
        QCOMPARE(body["name"], Json(name.toStdString()));
        QCOMPARE(body["badge_text"], Json(badge.toStdString()));
        QCOMPARE(body["description"], Json(description.toStdString()));
    }

    // A bundle's detail lives while held; a status change through the
    // mutations reloads it, and the last holder letting go drops it.
    void detailFollowsTheMutationsWhileHeld() {
        Harness h;
        h.signIn();
        BundleDetails &details = h.root().bundlesModule().details();
        const QString id = QStringLiteral("bnd-0002");
        std::shared_ptr<BundleDetails::Entry> held = details.watch(id);
        // The second handle lives only for this comparison. Afterwards held is the sole holder
        // again, which the last check of this test depends on.
        QCOMPARE(details.watch(id), held); // one entry per id
        QTRY_VERIFY_WITH_TIMEOUT(held->hasValue(), 10000);
        QCOMPARE(held->valueOrNull()->id, id);
        const QString next = held->valueOrNull()->resolvedStatus == QLatin1String("active")
                                 ? QStringLiteral("unavailable")
                                 : QStringLiteral("active");
        // A snapshot of the reads so far. The reload is recognised by there being more of them
        // after the update, as the first load already sent one.
        const auto asked =
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/bundles/") + id, QStringLiteral("GET"));
        waitFor(h.root().bundlesModule().mutations().updateStatus(id, next));
        QTRY_VERIFY_WITH_TIMEOUT(
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/bundles/") + id, QStringLiteral("GET")).size() >
                asked.size(),
            10000);
        // The repeated read alone is not enough: its answer also has to reach the entry that was
        // held all along, without watching the id again.
        QTRY_COMPARE_WITH_TIMEOUT(held->valueOrNull()->resolvedStatus, next, 10000);
        held.reset();
        // Checked right after the reset, so the entry must go with its last holder and not at some
        // later clean-up.
        QVERIFY(!details.isWatched(id));
    }

    // A bundle id is one segment of the path: a "/", "?" or "#" in it moves no call elsewhere.
    void idsStayOneSegment() {
        Harness h;
        h.signIn();
        BundlesRepository &api = h.root().bundlesModule().mutations().repository();
        // Drops the requests of signing in, so that the list below holds only what the three calls
        // sent.
        h.cloud->fake().clearRequests();
        // The cloud may well refuse these ids, and that does not matter here: what counts is the
        // path each call was sent to. The task is moved because waitFor takes it over.
        const auto attempt = [](auto task) {
            try {
                waitFor(std::move(task));
            } catch (...) {
            }
        };
        const BundlesApi::OnFresh noFresh;
        attempt(api.getBundle(QStringLiteral("bnd-0001/duplicate"), noFresh));
        attempt(api.deleteBundle(QStringLiteral("bnd-0001?force=1")));
        attempt(api.updateStatus(QStringLiteral("bnd-0002#x"), QStringLiteral("active")));
        QStringList sent;
        // Reads the path as it was sent, before decoding. Unescaped, the ids would ask for a
        // "/duplicate" path, delete bnd-0001 with a query, and cut "/status" off as a fragment.
        // Such requests have no "%" in their path, so they would be missing from the list and fail
        // the comparison.
        for (const auto &r : h.cloud->fake().requests())
            if (r.rawPath.contains('%')) sent << r.method + u' ' + QString::fromLatin1(r.rawPath);
        QCOMPARE(sent, (QStringList{QStringLiteral("GET /v1/vendor/bundles/bnd-0001%2Fduplicate"),
                                    QStringLiteral("DELETE /v1/vendor/bundles/bnd-0001%3Fforce%3D1"),
                                    QStringLiteral("PATCH /v1/vendor/bundles/bnd-0002%23x/status")}));
        // The bundle the odd delete named is still in the cloud.
        QCOMPARE(waitFor(api.getBundle(QStringLiteral("bnd-0001"), noFresh)).data.id, QStringLiteral("bnd-0001"));
    }

    void listPagesPastTheFirstPage() {
        Harness h;
        h.signIn();
        BundlesRepository &repo = h.root().bundlesModule().repository();
        // Fifty new bundles join the three stored ones, which makes 53: a full page and a second
        // one of three. They are created through the repository before the list opens, so its
        // first read already sees them.
        for (int i = 0; i < 50; ++i) {
            Json body =
                Json::object({{"name", "پکیج " + std::to_string(i)},
                              {"items", Json::array({Json::object({{"food_id", "fd-0001"}, {"quantity", 1}})})}});
            waitFor(repo.createBundle(body));
        }
        BundlesListPage *page = h.openList();
        QVERIFY(page);
        // Exactly 50 shows that the first page is shown alone and the second has not been fetched
        // ahead of the scroll.
        QVERIFY(QTest::qWaitFor([&] { return page->shownBundles().size() == 50; }, 10000));
        QVERIFY(h.root().bundlesModule().list().hasMore());
        QScrollBar *bar = page->reorderList()->view()->verticalScrollBar();
        // Scrolled to the end once the cards are laid out.
        QVERIFY(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 5000));
        bar->setValue(bar->maximum());
        // The outcome is kept instead of verified at once, so that the state of the list can be
        // printed before the test fails.
        const bool more = QTest::qWaitFor([&] { return page->shownBundles().size() == 53; }, 10000);
        if (!more)
            qWarning() << "bar" << bar->maximum() << "hasMore" << h.root().bundlesModule().list().hasMore() << "loading"
                       << h.root().bundlesModule().list().isLoadingMore() << "count"
                       << h.root().bundlesModule().list().items()->size() << "shown" << page->shownBundles().size()
                       << "gets" << h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/bundles"), "GET").size()
                       << "error" << bool(h.root().bundlesModule().list().error()) << "isLoading"
                       << h.root().bundlesModule().list().isLoading() << "same list"
                       << (page->reorderList() != nullptr && page->reorderList()->view()->verticalScrollBar() == bar);
        QVERIFY(more);
        QVERIFY(!h.root().bundlesModule().list().hasMore());
        const auto pages = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/bundles"), QStringLiteral("GET"));
        // Every step of the scroll past the zone asks, but the next page is read once.
        QCOMPARE(std::count_if(pages.begin(), pages.end(),
                               [](const auto &r) {
                                   return r.query.contains(qMakePair(QStringLiteral("page"), QStringLiteral("2")));
                               }),
                 1);
    }

    // The food picker reads the next page of foods only when scrolled near its end.
    void foodPickerPagesAsItScrolls() {
        Harness h;
        // Three pages of fifty foods.
        h.cloud->fake().answerWith("GET", "/v1/vendor/foods", [](const auto &r) {
            // A request without a page number reads as 0 and is treated as page 1.
            const int page = std::max(1, r.queryValue(u"page").toInt());
            Json items = Json::array();
            for (int i = 0; i < 50; ++i) {
                // Page and index together make the ids unique: the eighth food of page 2 is
                // "fd-p2-7". With repeated ids the counts of 50 and 100 would not be reliable.
                const std::string id = "fd-p" + std::to_string(page) + "-" + std::to_string(i);
                items.push_back(Json::object({{"id", id}, {"name", "غذا " + id}, {"price", "100000"}}));
            }
            Json body = Json::object({{"success", true}, {"data", items}});
            // The paging figures must agree with the data, 3 pages of 50 making 150, because they
            // are what tells the app that more can be loaded.
            body["meta"] = Json::object({{"current_page", page}, {"last_page", 3}, {"total", 150}});
            return qiro::common::http::HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
        });
        h.signIn();
        const BundlesPageDeps deps{h.root().bundlesModule().list(),      h.root().bundlesModule().filter(),
                                   h.root().bundlesModule().mutations(), h.root().vendorContext(),
                                   h.root().catalog().state(),           h.clock};
        qiro::common::spawn(
            [&h, deps]() -> QCoro::Task<void> { co_await BundleFoodSelectorSheet::show(&h.window, deps, {}); },
            QStringLiteral("food picker"));
        // The picker reads the foods under the key "all", so this is the state it fills and the
        // one to watch.
        auto &foods = h.root().catalog().state().foods(QStringLiteral("all"));
        const auto loaded = [&] { return foods.valueOrNull() ? int(foods.valueOrNull()->items.size()) : 0; };
        QVERIFY(
            QTest::qWaitFor([&] { return findShown<QWidget>(h.window, QStringLiteral("bundle_food_more")); }, 10000));
        // Two rounds of events give a load that starts by itself, from the first layout for
        // instance, the chance to show before the count is checked.
        QApplication::processEvents();
        QApplication::processEvents();
        // The first page fills more than the view: nothing more is asked yet.
        QCOMPARE(loaded(), 50);
        QVERIFY(foods.hasMore() && !foods.isLoadingMore());
        QScrollArea *area = nullptr;
        // Climbs from the row that marks further foods to the scroll area around it, as that area
        // is not looked up by name here. The loop ends at the first match or at the window.
        for (QWidget *w = findShown<QWidget>(h.window, QStringLiteral("bundle_food_more")); w && !area;
             w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        QVERIFY(area);
        QScrollBar *bar = area->verticalScrollBar();
        // The range must be longer than 400 for the next position to lie below the top at all.
        QVERIFY(QTest::qWaitFor([&] { return bar->maximum() > 400; }, 5000));
        bar->setValue(bar->maximum() - 400); // short of the end: still nothing
        QApplication::processEvents();
        QVERIFY(!foods.isLoadingMore());
        QCOMPARE(loaded(), 50);
        // 150 from the end has to trigger the load and 400 must not, so the zone may change within
        // those bounds without breaking the test.
        bar->setValue(bar->maximum() - 150);
        QVERIFY(QTest::qWaitFor([&] { return loaded() == 100; }, 10000));
        // The second page settles (its load flag may follow its items) and asks for no third.
        QVERIFY(QTest::qWaitFor([&] { return !foods.isLoadingMore(); }, 10000));
        // The new page moves the end away from the scroll position. Events are processed again to
        // show that the added rows do not set off another load by themselves.
        QApplication::processEvents();
        QApplication::processEvents();
        QVERIFY(foods.hasMore() && !foods.isLoadingMore());
        QCOMPARE(loaded(), 100);
    }

    // The form's preview against the cloud's figures: a fraction of a thousand is kept, not rounded away.
    void previewAgainstTheCloud_data() {
        // Each row carries the preview and the cloud's price separately, so a failure shows which
        // of the two sides has moved.
        QTest::addColumn<QString>("strategy");
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("preview");
        QTest::addColumn<double>("cloud");
        // Espresso 65,000 and cappuccino 95,000: a baseline of 160,000.
        QTest::newRow("percentage that agrees") << "relative_percentage"
                                                << "25" << 120000.0 << 120000.0;
        QTest::newRow("half a percent") << "relative_percentage"
                                        << "۱۲٫۵" << 140000.0 << 140000.0;
        // 7 percent of 160,000 is 11,200, which leaves 148,800. Rounded to whole thousands it
        // would be 149,000, so this row catches such rounding on either side.
        QTest::newRow("percentage with a fraction") << "relative_percentage"
                                                    << "7" << 148800.0 << 148800.0;
        QTest::newRow("amount") << "relative_amount"
                                << "۲۲٬۲۵۰" << 137750.0 << 137750.0;
        QTest::newRow("fixed price") << "fixed_price"
                                     << "99400" << 99400.0 << 99400.0;
    }
    void previewAgainstTheCloud() {
        QFETCH(QString, strategy);
        QFETCH(QString, value);
        QFETCH(double, preview);
        QFETCH(double, cloud);
        Harness h;
        h.signIn();
        // A form state without any page around it: the figures and the body are asked of it
        // directly, and only the foods and the save go through the cloud.
        BundleFormState form(std::nullopt);
        form.name = QStringLiteral("پیش‌نمایش");
        form.pricingStrategy = strategy;
        // All three fields hold the value, so the strategy alone decides how it is read: 25 as a
        // percentage, 99400 as a price.
        form.percentText = form.amountText = form.priceText = value;
        // The foods come from the cloud, so that both sides price from the same stored amounts.
        // The baseline check after the save confirms the 160,000.
        catalog::Food espresso =
            waitFor(h.root().catalog().state().repository().getFood(QStringLiteral("fd-0001"))).data;
        catalog::Food cappuccino =
            waitFor(h.root().catalog().state().repository().getFood(QStringLiteral("fd-0002"))).data;
        form.addFoods({espresso, cappuccino});
        QCOMPARE(form.previewFigures().finalPrice, preview);
        const Bundle saved = waitFor(h.root().bundlesModule().repository().createBundle(form.body(std::nullopt))).data;
        QCOMPARE(saved.baselineSum, 160000.0);
        QCOMPARE(saved.finalPrice, cloud);
        // Opened again, the form's own figures agree with what the cloud stored.
        BundleFormState reopened(saved.id);
        // Filled from the answer of the save, the form works its figures out again. For the 7
        // percent row that means a final price of 148,800 and savings of 11,200.
        reopened.populate(saved);
        QCOMPARE(reopened.previewFigures().finalPrice, cloud);
        QCOMPARE(reopened.previewFigures().savingsAmount, 160000.0 - cloud);
    }

    // Pictures on the form: one uploaded in chunks while the form stays open
    // and named by the save as the main picture; a refused upload takes only
    // its own picture away; a stored picture removed is named for deletion.
    void formPicturesUploadAndSave() {
        Harness h;
        h.signIn();
        BundlesListPage *page = h.openList();
        QVERIFY(page);
        BundleFormState *state = openForm(h, page, QStringLiteral("bnd-0001"));
        QVERIFY(state);
        // The bundle must start without pictures, as the counts that follow take the gallery to
        // hold nothing but this test's own.
        QVERIFY(state->gallery.empty());
        pickPicture(h, pngFile(h, QStringLiteral("set.png"), QColor(200, 120, 40)));
        // The picture is in the gallery before its upload is done. The staged id is what marks it
        // as uploaded, so both are waited for.
        QVERIFY(QTest::qWaitFor([&] { return state->gallery.size() == 1 && state->gallery[0].stagedUploadId; }, 15000));
        QVERIFY(!state->gallery[0].uploading);
        const QString staged = *state->gallery[0].stagedUploadId;
        // Set only now that the first upload has finished, so the single refusal hits the second
        // picture.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/media/upload-chunk"), 422, 1);
        pickPicture(h, pngFile(h, QStringLiteral("other.png"), Qt::darkGreen));
        // The toast has to come first. Before the second picture is added the gallery also has one
        // entry, so the size check alone could pass too early.
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroToastItem>(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return state->gallery.size() == 1; }, 10000));
        QCOMPARE(*state->gallery[0].stagedUploadId, staged);
        shootAll(&h.window, QStringLiteral("form_pictures"));
        auto *save = findShown<AppButton>(h.window, QStringLiteral("bundle_form_save"));
        QVERIFY(QTest::qWaitFor([&] { return save->isEnabled(); }, 5000));
        save->click(); // the upload's failure toast may still cover the button
        QVERIFY(QTest::qWaitFor([&] { return !findShown<QiroBottomSheet>(h.window, "bundle_form_sheet"); }, 10000));
        const Json body = h.lastBody(QStringLiteral("/v1/vendor/bundles/bnd-0001"), QStringLiteral("PUT"));
        const Json ids = Json::array({staged.toStdString()});
        // The same list goes out under two keys, and the main picture's id under two more. Each of
        // them is checked, as dropping one would go unnoticed by the others.
        QCOMPARE(body["staged_upload_ids"], ids);
        QCOMPARE(body["staged_media_ids"], ids);
        QCOMPARE(body["main_staged_upload_id"], Json(staged.toStdString()));
        QCOMPARE(body["staged_upload_id"], Json(staged.toStdString()));
        // The main picture is a fresh upload, so it is named by its staged id. No stored picture
        // is named as main, and none is to be deleted.
        QVERIFY(!body.contains("main_media_id") && !body.contains("deleted_media_ids"));

        // Opened again: the stored picture, main; removed, it is named for deletion.
        state = openForm(h, page, QStringLiteral("bnd-0001"));
        QVERIFY(state);
        QCOMPARE(state->gallery.size(), std::size_t(1));
        // Once saved, the picture is an ordinary stored one whose media id equals the former
        // staged id. That is why the same ids can be compared with the deletion list at the end.
        QCOMPARE(state->gallery[0].mediaId, std::optional<QString>(staged));
        tap(findShown<QWidget>(h.window, QStringLiteral("food_gallery_delete")));
        QVERIFY(QTest::qWaitFor([&] { return state->gallery.empty(); }, 5000));
        save = findShown<AppButton>(h.window, QStringLiteral("bundle_form_save"));
        // Removing a picture counts as a change by itself, since nothing else in the form was
        // touched and the save still has to become available.
        QVERIFY(QTest::qWaitFor([&] { return save->isEnabled(); }, 5000));
        tap(save);
        QVERIFY(QTest::qWaitFor([&] { return !findShown<QiroBottomSheet>(h.window, "bundle_form_sheet"); }, 10000));
        QCOMPARE(h.lastBody(QStringLiteral("/v1/vendor/bundles/bnd-0001"), QStringLiteral("PUT"))["deleted_media_ids"],
                 ids);
    }

    // At 850 px the form's menu chips and dietary tags wrap onto more rows: none is cut or covers another.
    void chipRowsWrapOnANarrowWindow() {
        Harness h;
        h.signIn();
        auto &api = h.root().cloud().apiClient();
        // Starts from the two stored menus and gains the five made below, seven in all. The long
        // names are there to make a single row too short.
        Json menuIds = Json::array({"mnu-0001", "mnu-0002"});
        for (int i = 1; i <= 5; ++i) {
            const auto made =
                waitFor(api.post(QStringLiteral("/v1/vendor/menus"),
                                 Json::object({{"name", QStringLiteral("منوی ویژه فصل شماره %1").arg(i).toStdString()},
                                               {"venue_id", standin::kVenueId.toStdString()}})));
            QVERIFY(made.data.contains("id"));
            menuIds.push_back(made.data["id"]);
        }
        for (int i = 1; i <= 8; ++i)
            QVERIFY(waitFor(api.post(QStringLiteral("/v1/vendor/dietary-tags"),
                                     Json::object({{"name", QStringLiteral("برچسب بلند رژیمی %1").arg(i).toStdString()},
                                                   {"color", "#5EBB9D"}})))
                        .data.contains("id"));
        // The bundle as stored, with every menu.
        Json bundle = waitFor(api.get(QStringLiteral("/v1/vendor/bundles/bnd-0001"))).data;
        // The answer may hold the bundle itself or wrap it in "data". It is unwrapped so that the
        // change below lands on the bundle.
        if (bundle.contains("data") && bundle["data"].is_object()) bundle = bundle["data"];
        bundle["menu_ids"] = menuIds;
        QVERIFY(waitFor(api.put(QStringLiteral("/v1/vendor/bundles/bnd-0001"), bundle)).data.is_object());
        BundlesListPage *page = h.openList();
        QVERIFY(page);
        // Narrowed before the form opens, so its rows are laid out for this width from the start.
        h.window.resize(850, 800);
        QVERIFY(openForm(h, page, QStringLiteral("bnd-0001")));
        // Collects by the start of the object name, because the rest is the id of the menu or tag.
        // Hidden widgets are left out, as they take no room in a row.
        const auto shownNamed = [&](const QString &prefix) {
            QList<QWidget *> out;
            for (QWidget *w : h.window.findChildren<QWidget *>())
                if (w->isVisible() && w->objectName().startsWith(prefix)) out << w;
            return out;
        };
        // Too many for one row at this width: they wrap rather than run off.
        const auto rowsOf = [&](const QList<QWidget *> &chips) {
            QSet<int> tops;
            for (QWidget *c : chips)
                tops.insert(c->mapTo(&h.window, QPoint()).y());
            return tops.size();
        };
        // Waits until number, layout and wrapping are right together, then checks each again on
        // its own, so that a failure says which of them was missing.
        const auto checkRow = [&](const QString &prefix, int count) {
            QList<QWidget *> chips;
            // The sheet comes in and lays its steps out over a few frames.
            (void)QTest::qWaitFor(
                [&] {
                    chips = shownNamed(prefix);
                    return chips.size() == count && apptest::chipLayoutFault(chips).isEmpty() && rowsOf(chips) > 1;
                },
                10000);
            QCOMPARE(chips.size(), count);
            QVERIFY2(apptest::chipLayoutFault(chips).isEmpty(), qPrintable(apptest::chipLayoutFault(chips)));
            QVERIFY2(rowsOf(chips) > 1, qPrintable(prefix));
        };
        // The two stored menus and the five new ones.
        checkRow(QStringLiteral("bundle_form_menu_"), 7);
        apptest::shoot(&h.window, QStringLiteral("form_menus_850"), false, 850, QStringLiteral("bundles"));
        // The dietary tags lie under the advanced part of the form, which has to be opened before
        // they can be seen.
        tap(findShown<QWidget>(h.window, QStringLiteral("bundle_form_advanced")));
        checkRow(QStringLiteral("bundle_form_tag_"), 3 + 8); // the stand-in's three and the new eight
        apptest::shoot(&h.window, QStringLiteral("form_tags_850"), false, 850, QStringLiteral("bundles"));
    }

    // The narrow window's bottom bar floats over the list's end: scrolled to
    // its end, the last bundle's card stands above the bar and the speed dial.
    void lastCardClearsTheBottomBar() {
        Harness h;
        h.signIn();
        // Opened wide, then narrowed: the list's scroll range follows its content,
        // which grows as the two columns become one.
        h.window.resize(1400, 871);
        BundlesListPage *page = h.openList();
        QVERIFY(page);
        // The wide layout must really have been reached. Had the list started with one column, the
        // narrowing would not lengthen its content and the case would not be covered.
        QVERIFY(QTest::qWaitFor([&] { return page->reorderList()->view()->isGrid(); }, 5000));
        h.window.resize(850, 871);
        auto *bar = h.waitFind<QWidget>(QStringLiteral("qiro_bottom_nav_capsule"));
        QVERIFY(bar);
        auto *list = page->reorderList();
        QVERIFY(list);
        const QString lastId = page->shownBundles().back().id;
        QWidget *last = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (last = list->findChild<QWidget *>(QStringLiteral("bundle_card_") + lastId)) != nullptr; },
            5000));
        // Measured anew at each call, because the card moves while the list scrolls. The bar stays
        // where it is, so its top is read once.
        const auto lastBottom = [&] { return last->mapTo(&h.window, QPoint(0, last->height())).y(); };
        const int barTop = bar->mapTo(&h.window, QPoint(0, 0)).y();
        QScrollBar *scroll = list->view()->verticalScrollBar();
        // The last card must begin below the bar's top edge. Otherwise it would clear the bar
        // without any scrolling.
        QVERIFY(QTest::qWaitFor([&] { return lastBottom() > barTop; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return scroll->maximum() > 0; }, 5000));
        // The wheel over a card moves the list, as it moves any page.
        QWidget *first = list->findChild<QWidget *>(QStringLiteral("bundle_card_") + page->shownBundles().front().id);
        QVERIFY(first);
        const QPoint at(first->width() / 2, first->height() / 2);
        // A real wheel event goes to the innermost widget under the pointer, so the child at the
        // card's middle is used, or the card itself if there is none there.
        QWidget *under = first->childAt(at) ? first->childAt(at) : first;
        const QPointF local = under->mapFrom(first, at);
        for (int notch = 0; notch < 10; ++notch) {
            // An angle of -120 is one notch of an ordinary wheel, turned downwards. Ten of them
            // must be enough to reach the end of this short list.
            QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // Marks the event as one from the window system, as that of a real wheel would be.
            // Passing it to notify() lets it climb from the child to the parents until one of them
            // accepts it.
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            qApp->notify(under, &wheel);
        }
        QVERIFY2(QTest::qWaitFor([&] { return scroll->value() == scroll->maximum(); }, 5000),
                 qPrintable(QStringLiteral("%1 of %2").arg(scroll->value()).arg(scroll->maximum())));
        // Clearing the bar is not enough: 64 more are kept free above it for the speed dial. With
        // the bar's top at 780 the card has to end at 716 or higher.
        QVERIFY(QTest::qWaitFor([&] { return lastBottom() <= barTop - 64; }, 5000));
    }

    // A stored bundle: the placeholder while it loads, the error view with its
    // retry, the offline view that turns into it when the connection returns,
    // and the statistics screen of the loaded form.
    void formLoadStatesAndStatistics() {
        Harness h;
        h.signIn();
        BundlesListPage *page = h.openList();
        QVERIFY(page);
        const QString path = QStringLiteral("/v1/vendor/bundles/bnd-0002");
        // Holds back one read of this bundle for four seconds, long enough for the placeholder to
        // be seen and photographed. It applies to GET only and is used up by this form.
        h.cloud->fake().delayNext(path, std::chrono::milliseconds(4000), 1, QStringLiteral("GET"));
        // Opened without the openForm() helper, which waits for the finished sheet and would miss
        // the loading state.
        qiro::common::spawn(page->openForm(QStringLiteral("bnd-0002")), QStringLiteral("bundle form"));
        QVERIFY(QTest::qWaitFor([&] { return findShown<QWidget>(h.window, "bundle_form_loading"); }, 5000));
        QVERIFY(h.find<QWidget>(QStringLiteral("bundle_form_skeleton")));
        shootAll(&h.window, QStringLiteral("form_loading"));
        QVERIFY(QTest::qWaitFor([&] { return findShown<QWidget>(h.window, "bundle_form_sheet"); }, 15000));
        findShown<QiroBottomSheet>(h.window, QStringLiteral("bundle_form_sheet"))->closeWith(std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return !findShown<QWidget>(h.window, "bundle_form_sheet"); }, 10000));

        // Offline: the offline view, then the error view once the cloud is back, whose retry loads the form.
        setCloudReachable(h, false);
        qiro::common::spawn(page->openForm(QStringLiteral("bnd-0003")), QStringLiteral("bundle form"));
        QVERIFY(QTest::qWaitFor([&] { return findShown<QWidget>(h.window, "bundle_form_offline"); }, 15000));
        shootAll(&h.window, QStringLiteral("form_offline"));
        setCloudReachable(h, true);
        // The return of the connection does not load the form by itself. It changes the view to
        // the one with the retry button, and only the tap on it starts the load.
        QVERIFY(QTest::qWaitFor([&] { return findShown<QWidget>(h.window, "bundle_form_error"); }, 15000));
        shootAll(&h.window, QStringLiteral("form_load_error"));
        tap(findShown<QWidget>(h.window, QStringLiteral("bundle_form_retry")));
        QVERIFY(QTest::qWaitFor([&] { return findShown<QWidget>(h.window, "bundle_form_sheet"); }, 15000));

        // The statistics screen: the cloud's figures of this bundle. Its button's icon is in the accent colour.
        auto *statsButton =
            qobject_cast<AppButton *>(findShown<QWidget>(h.window, QStringLiteral("bundle_form_stats")));
        QVERIFY(statsButton);
        QCOMPARE(statsButton->iconColor(), AppTheme::of(statsButton).colors.primary);
        // The icon's colour must differ from the button's text colour, or the accent check above
        // could pass with the icon simply following the text.
        QVERIFY(statsButton->iconColor() != statsButton->foregroundColor());
        tap(statsButton);
        EntityMetricView *stats = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                stats = h.find<EntityMetricView>(QStringLiteral("bundle_form_stats_view"));
                // The view exists before its figures do, so the state it reaches with a loaded
                // record is what is waited for.
                return stats && stats->state() == EntityMetricView::State::record;
            },
            10000));
        // The rankings request is told apart by its "resource" parameter, which shows that the
        // screen asked for bundles and not for another kind of entry.
        const auto asked = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/analytics/rankings"), "GET");
        QVERIFY(!asked.isEmpty() &&
                asked.last().query.contains(qMakePair(QStringLiteral("resource"), QStringLiteral("bundles"))));
        shootAll(&h.window, QStringLiteral("form_stats"));
    }

    // Offline with nothing loaded, the list shows the offline view in the
    // chips' and the list's place; back online, a pull loads it.
    void listOfflineThenPulled() {
        Harness h;
        h.signIn();
        // Fails the first read of the list while the cloud is still reachable, so the page is left
        // with an error and no bundles. Only then does going offline show the offline view instead
        // of an already loaded list.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/bundles"), 503, 1, QByteArray(), QStringLiteral("GET"));
        // Goes to the route directly, because openList() would wait for bundles that cannot come
        // here.
        h.view->router().go(QStringLiteral("/bundles"));
        BundlesListPage *page = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                page = findShown<BundlesListPage>(h.window, QStringLiteral("bundles_list_page"));
                return page && h.root().bundlesModule().list().error();
            },
            15000));
        setCloudReachable(h, false);
        QVERIFY(QTest::qWaitFor([&] { return findShown<QWidget>(h.window, "bundles_offline"); }, 15000));
        QVERIFY(findShown<QWidget>(h.window, QStringLiteral("bundles_chips_offline")));
        shootAll(&h.window, QStringLiteral("list_offline"));
        setCloudReachable(h, true);
        // Runs the same refresh a pull starts and waits for it to finish, as the list is to be
        // loaded by that and not by the returning connection.
        waitFor(page->refreshIndicator()->refresh());
        QVERIFY(QTest::qWaitFor([&] { return page->shownBundles().size() == 3; }, 10000));
        QVERIFY(!findShown<QWidget>(h.window, QStringLiteral("bundles_offline")));
    }

    // The foods list's banner leads to the bundles.
    void bannerOnTheFoodsListOpensTheBundles() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/foods"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<BundleGoldenBannerCard>(); }, 10000));
        auto *banner = h.find<BundleGoldenBannerCard>();
        QVERIFY(QTest::qWaitFor([&] { return banner->isVisible(); }, 5000));
        shootAll(&h.window, QStringLiteral("foods_banner"));
        // At most 480 wide from tablet widths on; a phone-wide window gives it the page's width.
        QCOMPARE(banner->width(), 480);
        // Only the width changes. At 560 the banner must drop its limit and grow past 480.
        h.window.resize(560, h.window.height());
        QVERIFY(QTest::qWaitFor([&] { return banner->width() > 480; }, 5000));
        // Allows up to 40 for the margins beside the banner, measured against its parent's
        // contents rather than the window.
        QVERIFY(banner->width() >= banner->parentWidget()->contentsRect().width() - 40);
        // Widened again before the tap, which also shows that the limit comes back and was not
        // just the width of the first layout.
        h.window.resize(1280, h.window.height());
        QVERIFY(QTest::qWaitFor([&] { return banner->width() == 480; }, 5000));
        tap(banner);
        QVERIFY(QTest::qWaitFor([&] { return h.find<BundlesListPage>(); }, 10000));
        QCOMPARE(h.view->router().location(), QStringLiteral("/bundles"));
    }
};

// Unlike the state tests, these need a full QApplication, because they create and show widgets.
QTEST_MAIN(BundlesFlowTest)
#include "tst_bundles_flow.moc"
