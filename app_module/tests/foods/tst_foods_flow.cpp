#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "foods/food_form_actions.h"
#include "harness/app_window_harness.h"
#include "qiro_test_paths.h"
#include "shared/widgets/page_states.h"
#include "tests/components/widgets_built.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/networking/network_online_notifier.h"
#include "core/networking/network_service.h"
#include "core/platform/device/app_paths.h"
#include "core/platform/media/image_picker.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/catalog/state/catalog_module.h"
#include "features/foods/data/foods_backend.h"
#include "features/foods/presentation/food_detail_page.h"
#include "features/foods/presentation/foods_pages.h"
#include "features/foods/state/ai_categorisation_poll.h"
#include "features/foods/state/food_form_state.h"
#include "features/foods/state/toman_amount.h"
#include "features/venues/state/venues_feature.h"
#include "main/root_view.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_images.h"
#include "shared/components/app_reorderable_list_view.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_cards.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/network_image_loader.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/search_select.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;
using Json = qiro::common::json::Json;

namespace {

// A success toast's title.
const QString kSaved = QStringLiteral("ذخیره شد");

// The picker the root is given, made before it.
struct FoodsFakes {
    // Not owned here: the object belongs to the root options it is moved into. Tests use the
    // pointer to queue the answers the next picks will get.
    FakeImagePicker *picker = nullptr;
};

// The order of the bases matters. FoodsFakes is constructed first, so its `picker` member already
// exists, and has had its nullptr initialiser run, when PageHarness is constructed with options
// that write to it. As a member of Harness, or as a later base, `picker` would be initialised
// after PageHarness and lose whatever had been stored by then.
struct Harness : FoodsFakes, apptest::PageHarness {
    Harness() : FoodsFakes(), apptest::PageHarness(pageOptions(this)) {}
    // Static because it runs while the base class is still being built: `self` is a Harness whose
    // own construction has not finished. It is only stored in the lambda here, and the lambda
    // touches nothing but the FoodsFakes part, which is complete by then.
    static Options pageOptions(Harness *self) {
        // `find`: any widget of a kind, shown or not.
        Options o{.lanHub = true,
                  .clockAtNow = false,
                  .rightToLeft = false,
                  .shots = {.prefix = QStringLiteral("foods")},
                  .findHidden = true};
        // Swaps the image picker in the composition root's options for a fake. The raw pointer is
        // taken before the move, since the unique_ptr is empty afterwards.
        o.adjust = [self](CompositionRootOptions &r) {
            auto fake = std::make_unique<FakeImagePicker>();
            self->picker = fake.get();
            r.imagePicker = std::move(fake);
        };
        return o;
    }

    void signIn() { signInWithCode(); }

    // Writes a 64 by 64 picture of one flat colour into the harness's directory. PNG loses
    // nothing, so a test can compare a pixel of the picture fetched back with exactly QColor(200,
    // 120, 40). Change the colour here and the check on the card's drawn image in
    // addImageFromTheForm has to change with it. A second call writes the same file name again.
    QString pngFile() {
        QImage img(64, 64, QImage::Format_ARGB32);
        img.fill(QColor(200, 120, 40));
        const QString path = dir.filePath(QStringLiteral("dish.png"));
        img.save(path, "PNG");
        return path;
    }
};

using apptest::fill;
using apptest::tap;
using apptest::tapDialOption;
using apptest::waitFindButton;

using foodstest::chooseFoodCategory;

using apptest::shootAll;

// The foods page is ready once any of the catalog's sample foods shows.
bool anyFoodShown(FoodsListPage &page) { return page.shownCount() > 0; }

// Blocks until the read through the app's own backend has ended and gives the food as JSON. The
// checks that follow a save use it to look at stored fields rather than at what a page happens to
// show.
Json cloudFood(Harness &h, const QString &id) { return waitFor(h.root().foodsBackend().getFood(id)); }

// The labels of the speed dial the page registered with the shell, once it did.
QStringList dialLabels(Harness &h) {
    // The wait's result is not looked at: if no page registers a dial within 5 s the list stays
    // empty, and the caller's comparison with the expected labels is what fails.
    QStringList labels;
    QTest::qWaitFor([&] { return h.root().speedDialOptions().hasConfig(); }, 5000);
    if (const auto &config = h.root().speedDialOptions().value())
        for (const SpeedDialOption &o : config->options)
            labels << o.label;
    return labels;
}

// Picks the image at `path` in the open food form's gallery, as the user does.
void pickFormImage(Harness &h, const QString &path) {
    // The answer is queued before the tap, so it is already waiting when the sheet asks the picker
    // for a picture. Each call queues one answer for one pick.
    h.picker->answers << PickedImageFile{path};
    // The gallery offers its add control under one of two names: "food_gallery_add", or
    // "food_gallery_empty" when the first is not found. Trying both lets the same helper serve the
    // first picture of a new food and a later one.
    QWidget *add = h.find<QWidget>(QStringLiteral("food_gallery_add"));
    if (!add) add = h.find<QWidget>(QStringLiteral("food_gallery_empty"));
    tap(add);
    // A failed QVERIFY returns from the function it stands in, so here it ends this helper and
    // marks the test failed, while the caller goes on with its next line. The same holds for the
    // QVERIFYs inside the lambdas of the tests below.
    QVERIFY(QTest::qWaitFor([&] { return h.find<AppImagePickerSheet>(); }, 5000));
    tap(h.find<AppImagePickerSheet>()->galleryCard());
}

// The food form of a stored food, opened from the list and loaded.
FoodFormState *openForm(Harness &h, FoodsListPage *page, const QString &id) {
    // The form's coroutine is started and left running, because it ends only with the form.
    // Waiting for it here would block until somebody closed the sheet.
    qiro::common::spawn(page->openFoodForm(id), QStringLiteral("edit"));
    FoodFormState *state = nullptr;
    QTest::qWaitFor(
        [&] {
            // Both pointers are looked up afresh on each poll, since the sheet and its state
            // appear some time after the spawn. The condition asks for a loaded form with a
            // non-empty gallery, so this helper suits foods that have a picture; for one without,
            // it would run the full 10 s.
            auto *sheet = h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"));
            state = sheet ? sheet->findChild<FoodFormState *>() : nullptr;
            return state && !state->isLoading && !state->gallery.empty();
        },
        10000);
    // On a timeout this is the last state found, which may be null or still loading, so callers
    // check it. The state is a child of the sheet and goes away with it: after closing and opening
    // the form again, take the new pointer and drop the old one.
    return state;
}

} // namespace

class FoodsFlowTest : public QObject {
    Q_OBJECT

private slots:
    // Takes one food through its whole life: created with a tag, edited after a refusal, deleted.
    // The later steps depend on the earlier ones, since the id found after the first save is used
    // by the edit and the delete. The count of sample foods, N, is the yardstick: the list must
    // show N + 1 after the save and N again after the delete.
    void createEditToggleAndDeleteAFoodThroughThePages() {
        Harness h;
        // The catalog's sample foods, read through the catalog module.
        auto *page = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"), anyFoodShown);
        QVERIFY(page);
        const int sampleCount = page->shownCount();
        shootAll(&h.window, QStringLiteral("list"));
        // Cards are made a page at a time; scrolling to the end makes the rest.
        QCOMPARE(page->cardCount(), std::min(sampleCount, int(FoodsListPage::kCardsPerPage)));
        // The scroll bar belongs to the view inside the reorderable list. Moving it to its end
        // makes the missing cards during the call itself, which is why the next check does not
        // poll.
        QScrollBar *bar = page->reorderList()->view()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCOMPARE(page->cardCount(), sampleCount);

        // Search narrows the loaded foods and the count says so.
        page->setSearchQuery(QStringLiteral("کوبیده"));
        // Searching filters foods that are already loaded, so the new count is there as soon as
        // the call returns. The query is cleared again because the later counts compare
        // shownCount() with sampleCount, and a search left in place would hide the new food.
        QCOMPARE(page->shownCount(), 1);
        page->setSearchQuery(QString());

        // New food: a decimal price is refused on the form, a whole one is sent.
        QVERIFY(tapDialOption(h.root(), QStringLiteral("افزودن غذا")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        auto *sheet = h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"));
        fill(h.find<AppTextField>(QStringLiteral("food_form_name")), QStringLiteral("دیزی سنگی"));
        fill(h.find<AppTextField>(QStringLiteral("food_form_price")), QStringLiteral("12.5"));
        {
            // The description's counter grows the form: when the sheet's resize ends, its save button is whole in it.
            auto *save = h.find<AppButton>(QStringLiteral("food_form_save"));
            // Maps the button's top left corner into the sheet's coordinates and asks whether the
            // button's whole rectangle lies within the sheet. A button cut off by even one pixel
            // row at the bottom gives false.
            const auto whole = [&] {
                return sheet->rect().contains(QRect(save->mapTo(sheet, QPoint(0, 0)), save->size()));
            };
            // The geometry is judged inside the finished handler and remembered in wholeAtEnd.
            // Measuring after the wait would be too late, because the event loop could have laid
            // the sheet out once more by then and hidden a button that was cut off when the
            // animation ended.
            bool ended = false, wholeAtEnd = false;
            // Connected before the description is filled, as that is what starts the resize;
            // connecting afterwards could miss the signal.
            const auto watch = connect(sheet->sizeAnimation(), &QVariantAnimation::finished, this, [&] {
                ended = true;
                wholeAtEnd = whole();
            });
            fill(h.find<AppTextField>(QStringLiteral("food_form_description")), QStringLiteral("آبگوشت در ظرف سنگی"));
            QTRY_VERIFY(ended);
            // The handler holds references to locals of this block, and the sheet's animation
            // lives on and can finish again later in the test. Without the disconnect a later
            // resize would write into variables that no longer exist.
            disconnect(watch);
            QVERIFY(wholeAtEnd);
        }
        tap(h.find<AppButton>(QStringLiteral("food_form_save")));
        QApplication::processEvents();
        // A field's error message is read from its accessibleDescription, here and in the other
        // form checks of this class. The sheet must still be open as well: a refusal on the form
        // sends nothing and closes nothing.
        QCOMPARE(h.find<AppTextField>(QStringLiteral("food_form_price"))->accessibleDescription(),
                 TomanAmount::kDecimalRefused);
        QVERIFY(h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")));

        // Typed with Persian digits and no separators. The field regroups them shortly after,
        // ۲۱۰۰۰۰ becoming ۲۱۰٬۰۰۰, so the text is polled. The cloud later holds the plain
        // "210000", which shows that both the digits and the separator are converted on the way
        // out.
        fill(h.find<AppTextField>(QStringLiteral("food_form_price")), QString::fromUtf8("۲۱۰۰۰۰"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return h.find<AppTextField>(QStringLiteral("food_form_price"))->text() == QString::fromUtf8("۲۱۰٬۰۰۰");
            },
            3000));
        chooseFoodCategory(&h.window, QStringLiteral("cat-0001"));

        shootAll(&h.window, QStringLiteral("form_new"));
        // Each screen's header carries its chip: the status over the first, the chosen tags over theirs.
        const auto shownChips = [&] {
            // Hidden chips are left out because the screens of the form can exist in the window
            // side by side. Counting them all would find a chip of a screen the user is not
            // looking at.
            QStringList out;
            for (auto *c : h.window.findChildren<AppStatusChip *>())
                if (c->isVisible()) out << c->label();
            return out;
        };
        QVERIFY(QTest::qWaitFor([&] { return shownChips().contains(QStringLiteral("فعال")); }, 3000));

        // A dietary tag on the second screen.
        tap(h.find<AppButton>(QStringLiteral("food_form_advanced")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *tile = h.find<QWidget>(QStringLiteral("food_form_advanced_tile_dietary"));
                return tile && tile->isVisible();
            },
            5000));
        shootAll(&h.window, QStringLiteral("form_advanced"));
        tap(h.find<QWidget>(QStringLiteral("food_form_advanced_tile_dietary")));
        // The tag's widget must already exist when this poll begins, visible or not, since the
        // result of find is used without a check. What is awaited is only that the screen with the
        // tags comes into view.
        QVERIFY(QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("food_form_tag_tag-0001"))->isVisible(); },
                                5000));
        // Asked before the tag is tapped, so that the chip found afterwards can only have come
        // from this choice.
        QVERIFY(!shownChips().contains(QStringLiteral("۱ برچسب")));
        tap(h.find<QWidget>(QStringLiteral("food_form_tag_tag-0001")));
        QVERIFY(QTest::qWaitFor([&] { return shownChips().contains(QStringLiteral("۱ برچسب")); }, 3000));
        shootAll(&h.window, QStringLiteral("form_tags"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("food_form_save_tags"))->isEnabled(); },
                                10000));
        // The save button of the tag screen stores the whole food, not just its tags: the sheet
        // closes, and the cloud's copy checked further down has the name, price and category from
        // the first screen too.
        tap(h.find<AppButton>(QStringLiteral("food_form_save_tags")));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        Q_UNUSED(sheet);
        QVERIFY(QTest::qWaitFor([&] { return page->shownCount() == sampleCount + 1; }, 10000));
        // The new card says it; no toast does.
        QVERIFY(!apptest::toastSays(&h.window, kSaved));

        // The cloud gives the new food its id, so it has to be found by name. If the name is not
        // in the list the string stays empty and the check after the loop fails, rather than later
        // lookups running with a half-built card name.
        QString id;
        for (const Json &shown : page->shownFoods())
            if (shown["name"] == "دیزی سنگی") id = QString::fromStdString(shown["id"].get<std::string>());
        QVERIFY(!id.isEmpty());
        // The save went through the catalog's own list: the catalog pages see the food too.
        const auto *catalogList = h.root().catalog().state().foods(QStringLiteral("all")).valueOrNull();
        QVERIFY(catalogList);
        QVERIFY(std::any_of(catalogList->items.begin(), catalogList->items.end(),
                            [&](const auto &f) { return f.id == id; }));
        // Prices come back as strings, hence "210000" in quotes, although the expected PUT body in
        // linkedPictureStaysBesideAnAddedImage sends base_price as a number.
        Json food = cloudFood(h, id);
        QCOMPARE(food["base_price"], "210000");
        QCOMPARE(food["name"], "دیزی سنگی");
        QCOMPARE(food["categories"][0]["id"], "cat-0001");
        QCOMPARE(food["dietary_tags"].size(), size_t(1));
        QCOMPARE(food["dietary_tags"][0]["id"], "tag-0001");

        // Edit: mark it unavailable.
        QVERIFY(h.find<QWidget>(QStringLiteral("food_card_") + id));
        qiro::common::spawn(page->openFoodForm(id), QStringLiteral("edit"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        QCOMPARE(h.find<AppTextField>(QStringLiteral("food_form_name"))->text(), QStringLiteral("دیزی سنگی"));
        // The state is searched for inside the newly opened sheet; the one from the create step
        // belonged to a sheet that has closed. Opening a stored food must not count as a change,
        // otherwise leaving the form would raise the discard question for nothing.
        auto *editState = h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"))->findChild<FoodFormState *>();
        QVERIFY(editState && !editState->isFormDirty()); // nothing changed yet
        shootAll(&h.window, QStringLiteral("form_edit"));
        h.find<AppSelectInputField>(QStringLiteral("food_form_status"))->choose(QStringLiteral("unavailable"));
        QVERIFY(h.find<AppButton>(QStringLiteral("food_form_save"))->isEnabled());

        // The cloud refuses the first try: the list tells it, its field message shows and the input stays.
        Json refusal = Json::object();
        // The refusal has a general message and, under "errors", a list of messages per field. The
        // form shows the entry for "name" at the name field, while the list's toast has its own
        // wording.
        refusal["message"] = "The given data was invalid.";
        refusal["errors"] = {{"name", {"نام تکراری است."}}};
        // One failure only, and only for PUT. The form and the backend read the same path with
        // GET, so without the method the fault could be used up by a read and the save would go
        // through.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/foods/") + id, 422, 1,
                                 QByteArray::fromStdString(refusal.dump()), QStringLiteral("PUT"));
        tap(h.find<AppButton>(QStringLiteral("food_form_save")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *f = h.find<AppTextField>(QStringLiteral("food_form_name"));
                return f && f->accessibleDescription() == QStringLiteral("نام تکراری است.");
            },
            10000));
        QVERIFY(h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")));
        QVERIFY(apptest::toastSays(&h.window, QStringLiteral("خطا در ویرایش غذا")));
        // The button is off while the save runs. A second tap before it is enabled again would do
        // nothing, and the test would then wait in vain for the sheet to close.
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("food_form_save"))->isEnabled(); }, 5000));
        tap(h.find<AppButton>(QStringLiteral("food_form_save")));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        QVERIFY(!apptest::toastSays(&h.window, kSaved));
        // Only the status was chosen in the form, yet is_active is false as well: it follows from
        // "unavailable". The tag is checked again because an edit that leaves tags out of what it
        // sends could empty them.
        food = cloudFood(h, id);
        QCOMPARE(food["availability_status"], "unavailable");
        QCOMPARE(food["is_active"], false);
        QCOMPARE(food["dietary_tags"].size(), size_t(1)); // kept across the edit

        // Delete, confirmed.
        QVERIFY(QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("food_card_") + id); }, 10000));
        QVERIFY(h.find<QWidget>(QStringLiteral("food_card_") + id));
        qiro::common::spawn(page->openFoodForm(id), QStringLiteral("edit"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("food_form_delete")); }, 10000));
        tap(h.find<AppButton>(QStringLiteral("food_form_delete")));
        // The delete button only asks; nothing is removed until the dialog's confirm button is
        // tapped. This test follows the list alone and never advances the clock. When the cloud
        // hears of a delete is covered by foodFormDeleteWaitsForItsUndo.
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppConfirmDialog>(); }, 5000));
        tap(h.find<AppConfirmDialog>()->confirmButton());
        QVERIFY(QTest::qWaitFor([&] { return page->shownCount() == sampleCount; }, 10000));
    }

    // The list reads the cloud a page at a time: the count is the cloud's total from
    // the first page, and the end of the loaded cards asks for the next page.
    void foodsComeAPageAtATime() {
        Harness h;
        // Copies one sample food fifty times, giving each copy its own id in the column and in the
        // JSON, which have to agree. With the 13 sample foods that makes 63. Sort orders run from
        // 101 to 150, and the rows go in before the page is opened so that its first read already
        // sees them.
        h.cloud->db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                           "INSERT INTO catalog_records (kind, id, vendor_id, sort_order, data) "
                           "SELECT kind, 'fd-more-' || i, vendor_id, 100 + i, "
                           "json_set(data, '$.id', 'fd-more-' || i, '$.name', 'غذای ' || i) "
                           "FROM catalog_records, n WHERE kind = 'food' AND id = 'fd-0001'");
        auto *page = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"), anyFoodShown);
        QVERIFY(page);
        // A page holds 50 foods, so the first read brings 50 of 63, while the label already shows
        // 63 because the total comes with the first answer. The remaining 13 are page two.
        QCOMPARE(int(page->loadedFoods().size()), 50);
        QCOMPARE(h.find<QLabel>(QStringLiteral("foods_count"))->text(), QStringLiteral("63 غذا"));
        // Counts recorded list reads whose query has page=2. The comparison yields a bool, which
        // adds 0 or 1 to the sum.
        const auto pageTwo = [&] {
            int n = 0;
            for (const auto &r : h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/foods"), QStringLiteral("GET")))
                n += r.queryValue(u"page") == QLatin1String("2");
            return n;
        };
        QCOMPARE(pageTwo(), 0);
        QScrollBar *bar = page->reorderList()->view()->verticalScrollBar();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The bar is pushed to its end on each poll, because its maximum grows as cards
                // are added and the old end is then no longer the end. Both figures are needed:
                // the foods can all be loaded while some of their cards are still to be made.
                bar->setValue(bar->maximum());
                return page->loadedFoods().size() == 63 && page->cardCount() == 63;
            },
            15000));
        // Scrolling to the end many times over must still ask for page two once. A request
        // repeated while the first is under way, or after its answer, would show up here as 2.
        QCOMPARE(pageTwo(), 1);
    }

    // The tags come a page at a time too: the count is the cloud's total, and the
    // end of the list asks for the next page.
    void dietaryTagsComeAPageAtATime() {
        Harness h;
        // Tags need a slug of their own as well as an id, so the copies get more-1 to more-50.
        // With the three sample tags the cloud holds 53, again more than one page of 50.
        h.cloud->db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                           "INSERT INTO catalog_records (kind, id, vendor_id, sort_order, data) "
                           "SELECT kind, 'tag-more-' || i, vendor_id, 100 + i, "
                           "json_set(data, '$.id', 'tag-more-' || i, '$.name', 'برچسب ' || i, '$.slug', 'more-' || i) "
                           "FROM catalog_records, n WHERE kind = 'dietary_tag' AND id = 'tag-0001'");
        h.signIn();
        h.view->router().go(QStringLiteral("/dietary-tags"));
        auto *page = h.find<DietaryTagsListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return !page->visibleTags().empty(); }, 10000));
        // visibleTags() holds only what has been loaded, 50 so far, whereas tagCount() gives the
        // cloud's total of 53. Mixing the two up would make the header count climb while the user
        // scrolls.
        QCOMPARE(int(page->visibleTags().size()), 50);
        QCOMPARE(page->tagCount(), 53);
        QCOMPARE(h.find<AppListCountHeader>(QStringLiteral("dietary_tags_count"))->label()->text(),
                 QStringLiteral("53 برچسب"));
        auto *scroll = h.find<QScrollArea>(QStringLiteral("dietary_tags_scroll"));
        QVERIFY(scroll);
        QVERIFY(QTest::qWaitFor(
            [&] {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                return page->visibleTags().size() == 53;
            },
            15000));
    }

    // A picture picked on the form is uploaded in chunks to the stand-in while
    // the form stays open, named by the save, and shown on the food's card. A
    // refused upload takes only its own item away.
    void addImageFromTheForm() {
        Harness h;
        auto *page = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"), anyFoodShown);
        QVERIFY(page);
        QVERIFY(tapDialOption(h.root(), QStringLiteral("افزودن غذا")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        auto *state = h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"))->findChild<FoodFormState *>();
        QVERIFY(state);

        // Wraps the helper so that the harness need not be repeated; the form has to be open
        // already when it is called.
        auto pick = [&](const QString &path) { pickFormImage(h, path); };
        pick(h.pngFile());
        // A picture counts as uploaded once its gallery item has a staged upload id. Appearing in
        // the gallery is not enough, since the item is there from the start of the upload and
        // would still be marked as uploading.
        QVERIFY(QTest::qWaitFor([&] { return state->gallery.size() == 1 && state->gallery[0].stagedUploadId; }, 15000));
        QVERIFY(!state->gallery[0].isUploading);
        QCOMPARE(state->gallery[0].uploadProgress, 1.0);
        // Kept as a copy because the gallery changes below. The same id is followed all the way:
        // it must survive the second, refused pick, become the food's main_media_id, end the image
        // address and come back as mediaId when the form is opened again.
        const QString staged = *state->gallery[0].stagedUploadId;

        // The second pick is refused by the cloud: its item goes, the first stays main.
        QImage other(32, 32, QImage::Format_ARGB32);
        other.fill(Qt::darkGreen);
        const QString otherPath = h.dir.filePath(QStringLiteral("other.png"));
        other.save(otherPath, "PNG");
        // The 422 hits the first chunk request made from here on. It must come after the first
        // picture is done, or that upload would be the one refused.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/media/upload-chunk"), 422, 1);
        pick(otherPath);
        // The toast is awaited before the gallery's size. The size is 1 before the second item is
        // added as well as after it is taken away, so checking the size first could pass without
        // the refusal having happened.
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroToastItem>(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return state->gallery.size() == 1; }, 10000));
        QCOMPARE(*state->gallery[0].stagedUploadId, staged);
        QCOMPARE(state->primaryImageIndex, 0);
        shootAll(&h.window, QStringLiteral("form_image"));

        fill(h.find<AppTextField>(QStringLiteral("food_form_name")), QStringLiteral("کوکو سبزی"));
        fill(h.find<AppTextField>(QStringLiteral("food_form_price")), QStringLiteral("95000"));
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("food_form_save"))->isEnabled(); }, 5000));
        tap(h.find<AppButton>(QStringLiteral("food_form_save")));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));

        QString id;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The sheet can close before the list shows the new food, so the search by name is
                // repeated until it finds an id.
                for (const Json &shown : page->shownFoods())
                    if (shown["name"] == "کوکو سبزی") id = QString::fromStdString(shown["id"].get<std::string>());
                return !id.isEmpty();
            },
            10000));
        const Json food = cloudFood(h, id);
        // The media id on the food is the staged upload's id, unchanged. On failure the whole food
        // is printed, which tells a missing field from a wrong value.
        QVERIFY2(food["main_media_id"] == staged.toStdString(), food.dump().c_str());
        QVERIFY(QString::fromStdString(food["image_url"].get<std::string>()).endsWith("/stand-in-media/" + staged));
        // The card draws the uploaded picture, fetched back from the stand-in.
        QColor drawn;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // Three things have to be true in turn: the card exists, its image widget
                         // reports loaded, and the pixel at the centre has the colour pngFile()
                         // painted. The lookups are repeated because the card may be replaced
                         // while the list refreshes. `drawn` lives outside the lambda so that a
                         // failure can print the colour last seen.
                         auto *card = h.find<QWidget>(QStringLiteral("food_card_") + id);
                         auto *image = card ? card->findChild<AppNetworkImage *>() : nullptr;
                         if (!image || image->state() != AppNetworkImage::State::loaded) return false;
                         drawn = image->image().pixelColor(image->image().width() / 2, image->image().height() / 2);
                         return drawn == QColor(200, 120, 40);
                     },
                     10000),
                 qPrintable(drawn.name() + QString::fromStdString([&] {
                                Json o;
                                for (const Json &f : page->shownFoods())
                                    if (f["id"] == id.toStdString()) o = f;
                                return o.dump();
                            }())));
        // Opened again, the form shows the stored image as main.
        qiro::common::spawn(page->openFoodForm(id), QStringLiteral("edit"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        auto *edit = h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"))->findChild<FoodFormState *>();
        QVERIFY(edit);
        // The stored picture is now a gallery item with a mediaId, where the fresh upload had a
        // stagedUploadId. The two fields tell stored pictures from ones a save still has to name.
        QCOMPARE(int(edit->gallery.size()), 1);
        QCOMPARE(edit->gallery[0].mediaId.value_or(QString()), staged);
        QVERIFY(h.find<QWidget>(QStringLiteral("food_gallery_preview")));
        // Untouched, the stored food is no change: nothing to save, no question on leaving.
        QTest::qWait(300);
        QVERIFY2(!edit->isFormDirty(), qPrintable(edit->name + u'|' + edit->price));
        shootAll(&h.window, QStringLiteral("form_image_stored"));
    }

    // A food whose only picture is its "image_url" keeps it when an image is
    // added: the save uploads that picture too and names both, since the cloud
    // keeps only the media a save names. Once stored, removing it deletes it;
    // a picture that cannot be fetched stops the save rather than lose it.
    void linkedPictureStaysBesideAnAddedImage() {
        Harness h;
        auto *page = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"), anyFoodShown);
        QVERIFY(page);
        const QString id = QStringLiteral("fd-0001");
        const QString path = QStringLiteral("/v1/vendor/foods/") + id;
        const Json before = cloudFood(h, id);
        const QString linkUrl = QString::fromStdString(before.value("image_url", std::string()));
        // Checks what the rest of the test builds on: this sample food has an image address but no
        // media entries. If the sample data changes, it stops here with the food printed instead
        // of failing later for no clear reason.
        QVERIFY2(before["media"].empty() && linkUrl.endsWith(QLatin1String("/media/catalog/food-1.png")),
                 before.dump().c_str());
        // The picture's bytes are taken before the edit, as the reference for the byte comparison
        // after the save.
        const std::optional<QByteArray> linked = waitFor(NetworkImageLoader::shared().fetchBytes(QUrl(linkUrl)));
        QVERIFY(linked && !linked->isEmpty());

        FoodFormState *state = openForm(h, page, id);
        QVERIFY(state);
        // The linked picture fills a gallery place without a mediaId, as there is no stored media
        // behind it. That missing id is what makes the save upload it.
        QCOMPARE(int(state->gallery.size()), 1);
        QVERIFY(!state->gallery[0].mediaId);
        pickFormImage(h, h.pngFile());
        // The added picture lands at index 1, behind the linked one, which therefore stays first
        // and main.
        QVERIFY(QTest::qWaitFor([&] { return state->gallery.size() == 2 && state->gallery[1].stagedUploadId; }, 15000));
        const QString added = *state->gallery[1].stagedUploadId;

        // The link picture cannot be read: nothing is sent, the form stays as it was.
        h.cloud->fake().failNext(QStringLiteral("/media/catalog/food-1.png"), 404, 1);
        tap(h.find<AppButton>(QStringLiteral("food_form_save")));
        QString toast;
        // Looks among the toasts for one of the error kind that mentions the food's current
        // picture. The text is compared in part only, so the rest of the wording is free to
        // change.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (auto *item : h.window.findChildren<QiroToastItem *>())
                    if (item->kind() == ToastKind::error) toast = item->accessibleDescription();
                return toast.contains(QStringLiteral("تصویر فعلی غذا"));
            },
            10000));
        // The save has to be over before the checks below mean anything: no PUT so far proves
        // little while the save is still running.
        QVERIFY(QTest::qWaitFor([&] { return !state->isSaving; }, 5000));
        QVERIFY(h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")));
        QVERIFY(h.cloud->fake().requestsTo(path, QStringLiteral("PUT")).isEmpty());
        QCOMPARE(int(state->gallery.size()), 2);
        // The linked picture has no staged id after the failure, so the next save starts its
        // upload from the beginning.
        QVERIFY(!state->gallery[0].stagedUploadId);

        // The single 404 is used up, so the same button now gets through with nothing else changed
        // on the form.
        tap(h.find<AppButton>(QStringLiteral("food_form_save")));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 15000));
        QVERIFY(
            QTest::qWaitFor([&] { return h.cloud->fake().requestsTo(path, QStringLiteral("PUT")).size() == 1; }, 5000));

        // Both pictures are the food's media now, the link picture first and main, byte for byte.
        const Json saved = cloudFood(h, id);
        QVERIFY2(saved["media"]["all"].size() == 2, saved.dump().c_str());
        // `kept` is the id the linked picture received in this save. It did not exist before, so
        // it is read from the result and then used in the expected request bodies.
        const QString kept = QString::fromStdString(saved["media"]["all"][0]["id"].get<std::string>());
        QCOMPARE(QString::fromStdString(saved["media"]["all"][1]["id"].get<std::string>()), added);
        QCOMPARE(QString::fromStdString(saved["main_media_id"].get<std::string>()), kept);
        const std::optional<QByteArray> stored = waitFor(NetworkImageLoader::shared().fetchBytes(QUrl(
            AppFoodImage::fullUrl(QString::fromStdString(saved["media"]["all"][0]["file_url"].get<std::string>())))));
        QVERIFY(stored);
        // Compared as bytes, not as pictures: the link's file is uploaded as it is, and encoding
        // it anew would already fail here.
        QVERIFY(*stored == *linked);
        // Checks the request itself as well as its outcome. The expected body lists the complete
        // set of fields, so a field added to or dropped from the PUT fails the comparison. Both
        // sides are compared as text so that a mismatch prints the two bodies.
        const Json firstBody =
            Json::parse(h.cloud->fake().requestsTo(path, QStringLiteral("PUT")).first().body.toStdString());
        Json expected =
            Json::parse(R"({"name": "اسپرسو", "venue_id": "vnu-0001", "description": "", "base_price": 65000,
            "prep_time_minutes": 15, "availability_status": "active", "is_active": true, "sort_order": 0,
            "category_ids": ["cat-0001"]})");
        expected["staged_upload_ids"] = Json::array({kept.toStdString(), added.toStdString()});
        expected["main_staged_upload_id"] = kept.toStdString();
        QCOMPARE(QString::fromStdString(firstBody.dump()), QString::fromStdString(expected.dump()));

        // Opened again: both there, the link picture main; removing it deletes its media.
        state = openForm(h, page, id);
        QVERIFY(state);
        QCOMPARE(int(state->gallery.size()), 2);
        // What the first save uploaded now comes back as stored media, so both items have a
        // mediaId, in the order in which they were named.
        QCOMPARE(state->gallery[0].mediaId.value_or(QString()), kept);
        QCOMPARE(state->gallery[1].mediaId.value_or(QString()), added);
        QCOMPARE(state->primaryImageIndex, 0);
        // The delete button acts on the selected picture, so the thumbnail at index 0 has to be
        // tapped first. That is the main picture, and the one left must take over as main.
        tap(h.find<QWidget>(QStringLiteral("food_gallery_thumb_0")));
        tap(h.find<AppButton>(QStringLiteral("food_gallery_delete")));
        QVERIFY(QTest::qWaitFor([&] { return state->gallery.size() == 1; }, 5000));
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("food_form_save"))->isEnabled(); }, 5000));
        tap(h.find<AppButton>(QStringLiteral("food_form_save")));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 15000));
        QVERIFY(
            QTest::qWaitFor([&] { return h.cloud->fake().requestsTo(path, QStringLiteral("PUT")).size() == 2; }, 5000));
        const Json secondBody =
            Json::parse(h.cloud->fake().requestsTo(path, QStringLiteral("PUT")).last().body.toStdString());
        // The same body as before apart from its pictures. With nothing newly uploaded the staged
        // fields are gone, the remaining picture is named main by main_media_id, and the removed
        // one is listed in deleted_media_ids.
        expected.erase("staged_upload_ids");
        expected.erase("main_staged_upload_id");
        expected["main_media_id"] = added.toStdString();
        expected["deleted_media_ids"] = Json::array({kept.toStdString()});
        QCOMPARE(QString::fromStdString(secondBody.dump()), QString::fromStdString(expected.dump()));
        const Json after = cloudFood(h, id);
        QVERIFY2(after["media"]["all"].size() == 1 && after["media"]["all"][0]["id"] == added.toStdString(),
                 after.dump().c_str());
        state = openForm(h, page, id);
        QVERIFY(state);
        QCOMPARE(int(state->gallery.size()), 1);
        QCOMPARE(state->gallery[0].mediaId.value_or(QString()), added);
    }

    // A drag on the list sends the whole order of the chosen category once,
    // 1500 ms after the drop; foods the search hides keep their places.
    void reorderReachesTheCloud_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("sent");
        // The category starts as 6, 7, 8. `to` is a gap counted before the card is taken out, so
        // with three cards 3 means behind the last: moving 0 to 3 gives 7, 8, 6.
        QTest::newRow("category, first to last") << "cat-0003"
                                                 << "" << 0 << 3 << QStringList{"fd-0007", "fd-0008", "fd-0006"};
        // The search shows 6 and 7 and hides 8. Moving the second to the front gives 7, 6 among
        // those shown, and 8 keeps the third place, so 7, 6, 8 is sent.
        QTest::newRow("category, search hides the last")
            << "cat-0003" << QString::fromUtf8("کباب") << 1 << 0 << QStringList{"fd-0007", "fd-0006", "fd-0008"};
        // Only 6 and 7 are shown, at places six and seven of thirteen. Moving 0 to 2 swaps them
        // within those two places, and the eleven foods the search hides are sent exactly where
        // they were.
        QTest::newRow("all foods, search hides the rest")
            << "all" << QString::fromUtf8("کباب") << 0 << 2
            << QStringList{"fd-0001", "fd-0002", "fd-0003", "fd-0004", "fd-0005", "fd-0007", "fd-0006",
                           "fd-0008", "fd-0009", "fd-0010", "fd-0011", "fd-0012", "fd-0013"};
    }
    // Emits the list's reordered signal directly, so a row can state `from` and `to` exactly; the
    // pointer work that leads to that signal is covered by dragWithThePointer. A chosen category
    // and the list of all foods have separate reorder addresses, and the row's category decides
    // which one is expected.
    void reorderReachesTheCloud() {
        QFETCH(QString, category);
        QFETCH(QString, search);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, sent);
        Harness h;
        auto *page = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"), anyFoodShown);
        QVERIFY(page);
        if (category != QLatin1String("all")) {
            // Waiting for exactly three loaded foods makes sure that the category's own list has
            // replaced the full one. Indexes emitted too early would refer to the wrong foods.
            tap(h.find<QWidget>(QStringLiteral("foods_chip_") + category));
            QVERIFY(QTest::qWaitFor([&] { return page->loadedFoods().size() == 3; }, 10000));
        }
        page->setSearchQuery(search);
        QVERIFY(page->reorderList());
        const QString path = category == QLatin1String("all")
                                 ? QStringLiteral("/v1/vendor/foods/reorder")
                                 : QStringLiteral("/v1/vendor/categories/%1/foods/reorder").arg(category);
        // Created before the signal is emitted so that the report of the sent order cannot be
        // missed.
        QSignalSpy sentSpy(page, &FoodsListPage::reorderSent);
        emit page->reorderList()->reordered(from, to);
        QVERIFY(QTest::qWaitFor([&] { return sentSpy.count() == 1; }, 10000));
        // A little extra time after the first send, so that a second, unwanted request would be
        // recorded before the count is checked.
        QTest::qWait(300);
        const auto requests = h.cloud->fake().requestsTo(path, QStringLiteral("PUT"));
        QCOMPARE(requests.size(), 1);
        const Json body = Json::parse(requests.first().body.toStdString());
        QStringList ids;
        // sort_order has to match the item's place in the body, counted from 0 without gaps. `ids`
        // has as many entries as items already seen, so its size is the number expected next.
        for (const Json &item : body["items"]) {
            QCOMPARE(item["sort_order"].get<int>(), int(ids.size()));
            ids << QString::fromStdString(item["food_id"].get<std::string>());
        }
        QCOMPARE(ids, sent);
        QStringList shownNow;
        // The page must hold the same order it sent, with the foods hidden by the search included,
        // which is why loadedFoods() is used here and not shownFoods().
        for (const Json &f : page->loadedFoods())
            shownNow << QString::fromStdString(f["id"].get<std::string>());
        QCOMPARE(ids, shownNow);
    }

    // A real drag with the pointer, on a narrow window where the list is one column.
    void dragWithThePointer() {
        Harness h;
        // Resized before the page is opened, so the list is laid out in one column from the start.
        // The test takes the distance between two cards from their y positions alone, which is
        // meaningful only when the second card lies below the first.
        h.window.resize(390, 800);
        h.signIn();
        h.view->router().go(QStringLiteral("/foods"));
        auto *page = h.find<FoodsListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("foods_chip_cat-0003")); }, 10000));
        tap(h.find<QWidget>(QStringLiteral("foods_chip_cat-0003")));
        QVERIFY(QTest::qWaitFor([&] { return page->loadedFoods().size() == 3 && page->reorderList(); }, 10000));
        QSignalSpy sentSpy(page, &FoodsListPage::reorderSent);
        auto *view = page->reorderList()->view();
        // Waits for a real height, since the start point and the step below are computed from the
        // geometry and would be zero before the first layout.
        QVERIFY(QTest::qWaitFor([&] { return view->itemAt(0) && view->itemAt(0)->height() > 0; }, 5000));
        QWidget *first = view->itemAt(0);
        // The distance from one card's top to the next, spacing included. Moving by step + step /
        // 4 carries the card past its neighbour by a quarter: with a step of 120 that is 150
        // pixels.
        const int step = view->itemAt(1)->y() - first->y();
        const QPoint start(first->width() - 20, first->height() / 2);
        // Follows Qt's rules for mouse events: a move names no button of its own and reports the
        // held ones in `buttons`, and a release passes NoButton there because nothing is held any
        // more. The events go straight to the given widget with positions in its own coordinates.
        auto send = [](QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        send(first, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // The drag starts from the held press, before the pointer has moved. Moves sent earlier
        // would arrive while the view is not yet dragging.
        QVERIFY(QTest::qWaitFor([&] { return view->isDragging(); }, 3000));
        // Small steps of 10 pixels, as a hand would make them, rather than one jump to the end.
        // The release then repeats the exact end point, which the loop can miss by up to 9 pixels.
        for (int dy = 10; dy <= step + step / 4; dy += 10)
            send(first, QEvent::MouseMove, start + QPoint(0, dy), Qt::LeftButton);
        send(first, QEvent::MouseButtonRelease, start + QPoint(0, step + step / 4), Qt::NoButton);
        QVERIFY(QTest::qWaitFor([&] { return sentSpy.count() == 1; }, 10000));
        QStringList order;
        for (const Json &f : page->loadedFoods())
            order << QString::fromStdString(f["id"].get<std::string>());
        // The first card went past exactly one neighbour, so 6, 7, 8 has become 7, 6, 8, and the
        // one drop caused one request.
        QCOMPARE(order, (QStringList{"fd-0007", "fd-0006", "fd-0008"}));
        QCOMPARE(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/categories/cat-0003/foods/reorder")).size(), 1);
    }

    // From a card's options: out of stock and back, then a delete undone, then one kept.
    // A category made inside the add form is kept even when the food is not:
    // closing the form unsaved still shows its chip over the list.
    void categoryMadeInAnUnsavedFormShowsItsChip() {
        Harness h;
        auto *page = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"), anyFoodShown);
        QVERIFY(page);
        // No id means a new food. The sheet pointer is kept because its close button is needed at
        // the end of the test.
        qiro::common::spawn(page->openFoodForm(std::nullopt), QStringLiteral("add"));
        QiroBottomSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"))); },
                                10000));
        auto *state = sheet->findChild<FoodFormState *>();
        tap(h.find<AppIconButton>(QStringLiteral("food_form_category_quick_create")));
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("categoryQuickCreateSheet")); }, 5000));
        fill(h.find<AppTextField>(QStringLiteral("quickCategoryName")), QStringLiteral("خوراک شام"));
        tap(h.find<AppButton>(QStringLiteral("quickCategorySubmit")));
        // A category made from the form is chosen for the food straight away, so the form's state
        // is where its new id can be read.
        QVERIFY(QTest::qWaitFor([&] { return state->categoryIds.size() == 1; }, 10000));
        const QString id = state->categoryIds.front();
        // The list behind the form does not have the chip yet. This makes the check at the end
        // tell something: the chip appears as a result of the form closing.
        QVERIFY(!h.find<QWidget>(QStringLiteral("foods_chip_") + id));
        // Closed unsaved: the discard question, agreed to.
        tap(sheet->currentContent()->closeButton());
        // Choosing a category made the form dirty, so closing it asks first. Confirming throws the
        // food away but not the category, which the cloud already has; the absent POST shows that
        // no food was sent.
        AppConfirmDialog *ask = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (ask = h.find<AppConfirmDialog>()); }, 5000));
        tap(ask->confirmButton());
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        QVERIFY(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/foods"), QStringLiteral("POST")).isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("foods_chip_") + id); }, 10000));
    }

    // Uses the card's menu for each change. The page is opened only once all 13 sample foods show,
    // as the delete steps count 13, 12, 13 and 12 again.
    void cardOptionsToggleAndDeleteWithUndo() {
        Harness h;
        auto *page = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"),
                                                   [](FoodsListPage &p) { return p.shownCount() == 13; });
        QVERIFY(page);
        const QString id = QStringLiteral("fd-0004");
        FabVisibilityNotifier &fab = h.root().fabVisibility();
        // Opens the card's menu and taps the entry with the given label. The card is looked up on
        // each call because the list may have built a new one since the last change. The menu
        // hides the floating button, and waiting for it to return means the menu is closed before
        // the next step begins.
        auto chooseOption = [&](const QString &label) {
            EntityCardFrame *card = nullptr;
            // The page slides in over the hub first: its cards show once it is in place.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    card = h.find<EntityCardFrame>(QStringLiteral("food_card_") + id);
                    return card && card->isVisible() && card->optionsButton();
                },
                10000));
            tap(card->optionsButton());
            QWidget *entry = apptest::overlayOption(label);
            QVERIFY(entry);
            // The floating button would cover the menu while it is open.
            QVERIFY(!fab.value());
            tap(entry);
            QVERIFY(QTest::qWaitFor([&] { return fab.value(); }, 5000));
        };
        // The recipe option opens the form on its advanced screen.
        chooseOption(QStringLiteral("فرمول ساخت"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *save = h.find<AppButton>(QStringLiteral("food_form_save_advanced"));
                return save && save->isVisible();
            },
            10000));
        // Closes the sheet from code without a result, which passes by the discard question that
        // the close button can raise.
        h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"))->closeWith(std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));

        // The signal is counted across both changes: 1 after the food goes out of stock, 2 after
        // it is back. It is awaited before the cloud is read, so the read does not overtake the
        // write.
        QSignalSpy changed(page, &FoodsListPage::availabilityChanged);
        chooseOption(QStringLiteral("ناموجود کردن"));
        QVERIFY(QTest::qWaitFor([&] { return changed.count() == 1; }, 10000));
        QCOMPARE(cloudFood(h, id)["availability_status"], "out_of_stock");
        shootAll(&h.window, QStringLiteral("list_out_of_stock"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<EntityCardFrame>(QStringLiteral("food_card_") + id); }, 5000));
        chooseOption(QStringLiteral("موجود کردن"));
        QVERIFY(QTest::qWaitFor([&] { return changed.count() == 2; }, 10000));
        QCOMPARE(cloudFood(h, id)["availability_status"], "active");

        // Delete, then undo from the toast: nothing reaches the cloud.
        QVERIFY(QTest::qWaitFor([&] { return h.find<EntityCardFrame>(QStringLiteral("food_card_") + id); }, 5000));
        chooseOption(QStringLiteral("حذف غذا"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(); }, 5000));
        tap(waitFindButton(h.window, QStringLiteral("حذف")));
        QVERIFY(QTest::qWaitFor([&] { return page->shownCount() == 12; }, 5000));
        auto &undo = h.root().undoDeleteManager();
        // As long as an action is pending the food is only held out of the list. Undoing it brings
        // the food back during the call, so the count needs no poll, and index 3 shows that it
        // returns to its old place instead of the end.
        QVERIFY(undo.pendingAction());
        shootAll(&h.window, QStringLiteral("list_undo"));
        undo.undo(undo.pendingAction()->id);
        QCOMPARE(page->shownCount(), 13);
        QCOMPARE(QString::fromStdString(page->shownFoods()[3]["id"].get<std::string>()), id);
        QVERIFY(
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/foods/") + id, QStringLiteral("DELETE")).isEmpty());

        // Deleted for good when the undo time runs out.
        page->deleteWithUndo(id);
        QCOMPARE(page->shownCount(), 12);
        // The fake clock jumps past the undo time, so nothing really waits 6 s. The DELETE this
        // sets off still travels through the event loop and has to be polled.
        h.clock.advance(std::chrono::seconds(6));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return h.cloud->fake()
                           .requestsTo(QStringLiteral("/v1/vendor/foods/") + id, QStringLiteral("DELETE"))
                           .size() == 1;
            },
            10000));
        QCOMPARE(int(waitFor(h.root().foodsBackend().listFoods(QStringLiteral("all"))).size()), 12);
    }

    // The detail page of one food: its facts read only, a tag attached through
    // the picker, and the form opened on its advanced screen.
    void detailPage() {
        Harness h;
        h.signIn();
        // The category in the query says which list the user came from;
        // detailNamesTheCategoryItCameFrom shows where the page uses it.
        h.view->router().go(QStringLiteral("/foods/fd-0006?categoryId=cat-0003"));
        auto *page = h.find<FoodDetailPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return !page->isLoading() && !page->food().empty(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QLabel>(QStringLiteral("food_detail_availability")); }, 5000));
        QCOMPARE(h.find<QLabel>(QStringLiteral("food_detail_availability"))->text(), QStringLiteral("موجود"));
        QCOMPARE(h.find<AppIconView>(QStringLiteral("food_detail_availability_icon"))->icon(), AppIcon::check);
        QVERIFY(h.find<QLabel>(QStringLiteral("food_detail_price"))->text().contains(QString::fromUtf8("۳۲۰")));
        // The food's analytics card under its details.
        auto *metric = h.find<EntityMetricView>(QStringLiteral("food_detail_metrics"));
        QVERIFY(metric);
        QCOMPARE(metric->entityName().toStdString(), page->food()["name"].get<std::string>());
        shootAll(&h.window, QStringLiteral("detail"));

        tap(h.find<AppButton>(QStringLiteral("food_detail_add_tag")));
        SearchSelectDialogView *picker = nullptr;
        // The dialog is found as the topmost one over the window, and the pointer is set inside
        // the condition so the last poll leaves it ready for use.
        QVERIFY(QTest::qWaitFor([&] { return (picker = SearchSelectDialog::topView(&h.window)) != nullptr; }, 5000));
        shootAll(&h.window, QStringLiteral("detail_tag_picker"));
        picker->toggleSelection(QStringLiteral("tag-0002"));
        // Choosing a value can close the dialog by itself. Whether one is still open is asked
        // first, since `picker` may no longer exist and there is then nothing to confirm.
        if (SearchSelectDialog::topView(&h.window)) picker->confirm();
        QVERIFY(QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("food_detail_tag_tag-0002")); }, 10000));
        QCOMPARE(cloudFood(h, QStringLiteral("fd-0006"))["dietary_tags"][0]["id"], "tag-0002");

        // A modifier group from the library, added to what the food offers.
        tap(h.find<AppButton>(QStringLiteral("food_detail_add_group")));
        QVERIFY(QTest::qWaitFor([&] { return (picker = SearchSelectDialog::topView(&h.window)) != nullptr; }, 10000));
        QVERIFY(picker->shownValues().contains(QStringLiteral("mg-size")));
        picker->toggleSelection(QStringLiteral("mg-size"));
        if (SearchSelectDialog::topView(&h.window)) picker->confirm();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The last body must be exactly this one list: the request names the food's
                // complete set of groups, not just the added one. It is polled because an earlier
                // request, or none, may be all there is at first.
                const auto sent =
                    h.bodiesTo(QStringLiteral("/v1/vendor/foods/fd-0006/modifier-groups"), QStringLiteral("PUT"));
                return !sent.isEmpty() && sent.last() == Json::parse(R"({"modifier_group_ids":["mg-size"]})");
            },
            10000));
        // The cloud having the group is not enough: the page's own copy of the food must show it
        // too.
        QVERIFY(
            QTest::qWaitFor([&] { return page->food().value("modifier_groups", Json::array()).size() == 1; }, 10000));

        // Out of stock elsewhere: the page says so after a reload.
        waitFor(h.root().foodsBackend().setFoodAvailability(QStringLiteral("all"), QStringLiteral("fd-0006"),
                                                            QStringLiteral("out_of_stock")));
        // The status was changed through the backend, past the page, so the page is told to read
        // again. The label is then polled by name and its visibility checked, as the page may put
        // new widgets in place.
        waitFor(page->loadData());
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *shown = h.find<QLabel>(QStringLiteral("food_detail_availability"));
                return shown && shown->isVisible() && shown->text() == QStringLiteral("ناموجود");
            },
            5000));
        QCOMPARE(h.find<AppIconView>(QStringLiteral("food_detail_availability_icon"))->icon(), AppIcon::minusCircle);
        shootAll(&h.window, QStringLiteral("detail_out_of_stock"));

        tap(h.find<AppButton>(QStringLiteral("food_detail_recipe")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *save = h.find<AppButton>(QStringLiteral("food_form_save_advanced"));
                return save && save->isVisible();
            },
            10000));
    }

    // A delete from the food's form goes through the opener's undo: the list
    // holds the card out at once, the detail page reads the food again and still
    // finds it, and the cloud hears of the delete only once the undo time has passed.
    void foodFormDeleteWaitsForItsUndo_data() {
        QTest::addColumn<bool>("fromDetail");
        QTest::newRow("foods list") << false;
        QTest::newRow("detail page") << true;
    }
    // Runs the same delete from two openers. The list takes the card out at once, while the detail
    // page has no list to change and must go on finding the food, because the cloud still has it.
    void foodFormDeleteWaitsForItsUndo() {
        QFETCH(bool, fromDetail);
        Harness h;
        const QString id = QStringLiteral("fd-0006");
        FoodsListPage *list = nullptr;
        FoodDetailPage *detail = nullptr;
        if (fromDetail) {
            h.signIn();
            h.view->router().go(QStringLiteral("/foods/") + id);
            detail = h.find<FoodDetailPage>();
            QVERIFY(detail);
            QVERIFY(QTest::qWaitFor([&] { return !detail->isLoading() && !detail->food().empty(); }, 10000));
            QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("food_detail_edit")); }, 5000));
            tap(h.find<AppButton>(QStringLiteral("food_detail_edit")));
        } else {
            list = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"),
                                                 [](FoodsListPage &p) { return p.shownCount() == 13; });
            QVERIFY(list);
            qiro::common::spawn(list->openFoodForm(id), QStringLiteral("edit"));
        }
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("food_form_delete")); }, 10000));
        // A picture no card shows, kept in the app's picture cache, and the venues' reads so far.
        const QUrl probe(QString::fromStdString(cloudFood(h, QStringLiteral("fd-0001")).value("image_url", "")) +
                         QStringLiteral("?probe=1"));
        // The extra query makes an address that no card uses, so no card can fetch this picture
        // again by itself. If it is gone from the cache later, the cache was cleared as a whole.
        QVERIFY(!waitFor(NetworkImageLoader::shared().fetch(probe)).isNull());
        QVERIFY(NetworkImageLoader::shared().cached(probe));
        // The counter starts after the page has loaded, so it sees only venue reads caused by what
        // follows the sheet.
        int venueReads = 0;
        connect(&h.root().venues().venuesList(), &AsyncStateBase::loadSettled, this, [&] { ++venueReads; });
        // Read from the field before the form closes, to compare with the name the undo action
        // shows.
        const QString name = h.find<AppTextField>(QStringLiteral("food_form_name"))->text().trimmed();
        tap(h.find<AppButton>(QStringLiteral("food_form_delete")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppConfirmDialog>(); }, 5000));
        tap(h.find<AppConfirmDialog>()->confirmButton());
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));

        auto &undo = h.root().undoDeleteManager();
        QVERIFY(undo.pendingAction());
        QCOMPARE(undo.pendingAction()->entityId, id);
        QCOMPARE(undo.pendingAction()->entityName, name);
        if (list) {
            // The list's refresh after the sheet: pictures load again and the venues are read again.
            QVERIFY(QTest::qWaitFor([&] { return venueReads > 0; }, 10000));
            QVERIFY(!NetworkImageLoader::shared().cached(probe));
            QVERIFY(QTest::qWaitFor([&] { return list->shownCount() == 12; }, 10000));
            // The count is the list's total, which the delete leaves as it was until it is sent.
            QCOMPARE(h.find<QLabel>(QStringLiteral("foods_count"))->text(), QStringLiteral("13 غذا"));
        } else {
            // Reads the food again on purpose while the delete is pending. An answer with the same
            // id proves that nothing has been sent yet.
            waitFor(detail->loadData());
            QCOMPARE(QString::fromStdString(detail->food().value("id", std::string())), id);
        }
        const QString path = QStringLiteral("/v1/vendor/foods/") + id;
        QVERIFY(h.cloud->fake().requestsTo(path, QStringLiteral("DELETE")).isEmpty());
        // Until this jump no DELETE may have been recorded. The undo time runs on the fake clock,
        // so however long the polls above took, it cannot have run out by itself.
        h.clock.advance(std::chrono::seconds(6));
        QVERIFY(QTest::qWaitFor([&] { return h.cloud->fake().requestsTo(path, QStringLiteral("DELETE")).size() == 1; },
                                10000));
        if (list)
            QVERIFY(QTest::qWaitFor(
                [&] { return h.find<QLabel>(QStringLiteral("foods_count"))->text() == QStringLiteral("12 غذا"); },
                10000));
    }

    // The form the assistant opens over any page writes the food as the foods list does.
    void formOpenedFromOutsideTheListSavesTheFood() {
        Harness h;
        h.signIn();
        // The form's work starts with the call, and the returned task is kept for later. The poll
        // that follows relies on this: it waits for the sheet before the task is awaited.
        auto shown = h.root().foodsModule().showFoodForm(&h.window, QStringLiteral("fd-0001"));
        FoodFormState *state = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                auto *sheet = h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"));
                state = sheet ? sheet->findChild<FoodFormState *>() : nullptr;
                return state && !state->isLoading;
            },
            10000));
        fill(h.find<AppTextField>(QStringLiteral("food_form_name")), QStringLiteral("کوبیده ویژه"));
        tap(h.find<AppButton>(QStringLiteral("food_form_save")));
        // Ends only when the form closes, and a value means that something was saved. The task is
        // moved because waiting uses it up.
        QVERIFY(waitFor(std::move(shown)).has_value());
        QCOMPARE(cloudFood(h, QStringLiteral("fd-0001"))["name"], "کوبیده ویژه");
    }

    // A food in no category, opened from a category's list, shows that category's name.
    void detailNamesTheCategoryItCameFrom() {
        Harness h;
        h.signIn();
        // Cuts the food's only link to a category before the page reads it. The name in the chip
        // can then come only from the categoryId in the route, as the empty "categories" check
        // confirms.
        h.cloud->db().exec("DELETE FROM catalog_links WHERE kind = 'category_food' AND child = 'fd-0006'");
        h.view->router().go(QStringLiteral("/foods/fd-0006?categoryId=cat-0003"));
        auto *page = h.find<FoodDetailPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return !page->isLoading() && !page->food().empty(); }, 10000));
        QVERIFY(page->food().value("categories", Json::array()).empty());
        AppSelectableChip *chip = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (chip = h.find<AppSelectableChip>(QStringLiteral("food_detail_from_category"))) != nullptr; },
            5000));
        QCOMPARE(chip->label(), QStringLiteral("غذای اصلی"));
        QVERIFY(h.find<QiroRefreshIndicator>(QStringLiteral("food_detail_refresh")));
    }

    // The detail page writes what its form saved: a refusal is told and leaves the
    // form open with the input; offline, the kept change is told the same way, the
    // form closes and the page is not read again.
    void detailPageWritesItsFormsSave_data() {
        QTest::addColumn<bool>("offline");
        QTest::newRow("refused") << false;
        QTest::newRow("offline") << true;
    }
    // Both rows make the same edit and get the same toast; they differ in what happens next. A
    // refused save keeps the form and the typed name. An offline save counts as kept, so the form
    // closes, while the page goes on showing the name it had read.
    void detailPageWritesItsFormsSave() {
        QFETCH(bool, offline);
        Harness h;
        h.signIn();
        // The list read before, as a user comes from it: the local copy an offline edit is kept in.
        QVERIFY(!waitFor(h.root().foodsBackend().listFoods(QStringLiteral("all"))).empty());
        const QString id = QStringLiteral("fd-0006");
        h.view->router().go(QStringLiteral("/foods/") + id);
        auto *page = h.find<FoodDetailPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return !page->isLoading() && !page->food().empty(); }, 10000));
        // Remembered to show that the page was not read again: after the offline save it must
        // still have the old name, not the one just typed.
        const Json before = page->food()["name"];
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("food_detail_edit")); }, 5000));
        tap(h.find<AppButton>(QStringLiteral("food_detail_edit")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppTextField>(QStringLiteral("food_form_name")); }, 10000));
        fill(h.find<AppTextField>(QStringLiteral("food_form_name")), QStringLiteral("خوراک تازه"));
        if (offline)
            qiro::testkit::setStandInReachable(*h.cloud, false);
        else
            h.cloud->fake().failNext(QStringLiteral("/v1/vendor/foods/") + id, 500, 1, QByteArray(),
                                     QStringLiteral("PUT"));
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("food_form_save"))->isEnabled(); }, 5000));
        tap(h.find<AppButton>(QStringLiteral("food_form_save")));
        QVERIFY(
            QTest::qWaitFor([&] { return apptest::toastSays(&h.window, QStringLiteral("خطا در ویرایش غذا")); }, 10000));
        if (offline) {
            QVERIFY(
                QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
            QCOMPARE(page->food()["name"], before);
        } else {
            QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("food_form_save"))->isEnabled(); },
                                    5000));
            QVERIFY(h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")));
            QCOMPARE(h.find<AppTextField>(QStringLiteral("food_form_name"))->text(), QStringLiteral("خوراک تازه"));
        }
        QVERIFY(!apptest::toastSays(&h.window, kSaved));
    }

    // Offline before any category was read, the chip row says so; back online the chips come.
    void chipRowOfflineBeforeItsCategories() {
        // The fault is set before sign-in and lasts for up to twenty category reads, since the app
        // may ask more than once while starting. With a single failure a later try could bring the
        // chips and spoil the starting point.
        Harness h;
        // The categories' first reads fail: the page shows its foods with no chips yet.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/categories"), 500, 20, QByteArray(), QStringLiteral("GET"));
        auto *page = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"), anyFoodShown);
        QVERIFY(page);
        QVERIFY(!h.find<QWidget>(QStringLiteral("foods_chip_cat-0001")));
        // The notice exists from the start and is only hidden, so it can be asked for its
        // visibility without a null check. Failed reads alone must not show it; being offline
        // must.
        QVERIFY(!h.find<QWidget>(QStringLiteral("foods_chips_offline"))->isVisible());

        qiro::testkit::setStandInReachable(*h.cloud, false);
        auto &offline = h.root().cloud().isOffline();
        // One failed check need not be enough to count as offline, so the check is repeated until
        // the state turns, at most 50 times. The bound keeps the test from hanging, and the check
        // after the loop reports when the state never changed. The way back online below works the
        // same way.
        for (int i = 0; i < 50 && !offline.value(); ++i)
            waitFor(h.root().networkService().checkReachability(false));
        QVERIFY(offline.value());
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("foods_chips_offline"))->isVisible(); }, 5000));
        QVERIFY(!h.find<QWidget>(QStringLiteral("foods_category_filter"))->isVisible());
        QVERIFY(page->shownCount() > 0); // the list keeps what it read
        shootAll(&h.window, QStringLiteral("list_chips_offline"));

        // Whatever is left of the twenty failures is dropped first. Otherwise the categories could
        // still be refused once the connection is back, and the chips would not come.
        h.cloud->fake().clearFaults();
        qiro::testkit::setStandInReachable(*h.cloud, true);
        for (int i = 0; i < 50 && offline.value(); ++i)
            waitFor(h.root().networkService().checkReachability(false));
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<QWidget>(QStringLiteral("foods_chip_cat-0001")) != nullptr; }, 10000));
        QVERIFY(!h.find<QWidget>(QStringLiteral("foods_chips_offline"))->isVisible());
        QVERIFY(h.find<QWidget>(QStringLiteral("foods_category_filter"))->isVisible());
    }

    // The pages write through the catalog: cut off, an edit is kept locally and
    // queued (the offline notice), the list shows it, and back online the
    // catalog's sync brings it to the cloud.
    void offlineFoodEditGoesThroughTheCatalogQueue() {
        Harness h;
        h.signIn();
        FoodsBackend &backend = h.root().foodsBackend();
        QVERIFY(!waitFor(backend.listFoods(QStringLiteral("all"))).empty()); // fills the local copy
        const QString id = QStringLiteral("fd-0002");
        qiro::testkit::setStandInReachable(*h.cloud, false);

        // The same shape the food form hands back: what to do, and the fields to write.
        Json result = Json::object();
        result["action"] = "update";
        result["payload"] = Json::object({{"name", "کاپوچینو بزرگ"}, {"base_price", 120000}});
        bool notice = false;
        // Offline, the exception is the expected outcome: it says that the edit has been queued. A
        // normal return leaves `notice` false and fails the test, as does an exception of another
        // type, which is not caught here.
        try {
            waitFor(backend.updateFood(QStringLiteral("all"), id, result));
        } catch (const OfflineSyncQueuedException &) {
            notice = true;
        }
        QVERIFY(notice);
        // Still cut off, so this answer comes from the local copy, and it must already contain the
        // queued name.
        const auto offline = waitFor(backend.listFoods(QStringLiteral("all")));
        QVERIFY(
            std::any_of(offline.begin(), offline.end(), [](const Json &f) { return f["name"] == "کاپوچینو بزرگ"; }));

        qiro::testkit::setStandInReachable(*h.cloud, true);
        for (int i = 0; i < 50 && !h.root().networkService().cloudAvailable(); ++i)
            waitFor(h.root().networkService().checkReachability(false));
        auto waiting = [&] { return h.root().syncEngine().localTransport().waitingCount(); };
        // The sync waits on the fake clock while its requests need real event loop time, so each
        // round gives both: 2 s on the clock and 20 ms of running. The bound of 400 rounds is 800
        // s for the app but about 8 s for the test.
        for (int i = 0; i < 400 && waiting() > 0; ++i) {
            h.clock.advance(std::chrono::seconds(2));
            QTest::qWait(20);
        }
        // An empty queue only says that nothing waits any more. The read after it shows that the
        // edit arrived and was not simply dropped.
        QCOMPARE(waiting(), 0);
        QCOMPARE(cloudFood(h, id)["name"], "کاپوچینو بزرگ");
    }

    // The tag routes open the form over the tags list: empty for "new", the
    // tag's own fields for its id.
    void dietaryTagRoutesOpenTheForm_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("saveOffered"); // a new form counts as changed; an untouched edit does not
        QTest::newRow("new") << QStringLiteral("/dietary-tags/new") << QStringLiteral("افزودن برچسب غذایی") << QString()
                             << true;
        // The sample tag has no venue: the one venue the field takes for it is no change.
        QTest::newRow("edit") << QStringLiteral("/dietary-tags/tag-0002") << QStringLiteral("ویرایش برچسب غذایی")
                              << QStringLiteral("تند") << false;
    }
    // Opens the form by address alone, without the list being visited first. The list must still
    // be there underneath, and whether saving is offered depends on the row.
    void dietaryTagRoutesOpenTheForm() {
        QFETCH(QString, route);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QFETCH(bool, saveOffered);
        Harness h;
        h.signIn();
        h.view->router().go(route);
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("dietary_tag_form_sheet")); }, 10000));
        auto *sheet = h.find<QiroBottomSheet>(QStringLiteral("dietary_tag_form_sheet"));
        QCOMPARE(sheet->findChild<ThemedLabel *>(QStringLiteral("qiro_bottom_sheet_title"))->text(), title);
        QCOMPARE(h.find<AppTextField>(QStringLiteral("dietary_tag_name"))->text(), name);
        QApplication::processEvents(); // the venue field reports its own choice after the frame
        QApplication::processEvents();
        QCOMPARE(h.find<AppButton>(QStringLiteral("dietary_tag_save"))->isEnabled(), saveOffered);
        QVERIFY(h.find<DietaryTagsListPage>());
        // The row's name is part of the shot's name, so the two runs do not overwrite each other.
        shootAll(&h.window, QStringLiteral("tag_route_") + QString::fromLatin1(QTest::currentDataTag()));
    }

    // The list's search (name, description or slug, any case), its status
    // filter sheet, deactivating a tag on the cloud, and a delete that waits
    // for its undo time.
    void dietaryTagsSearchFilterToggleAndDelete() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/dietary-tags"));
        auto *page = h.find<DietaryTagsListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->tagCount() == 3; }, 10000));
        // Ids in the order shown, so a comparison checks the content and the order of the list
        // together.
        const auto shownIds = [&] {
            QStringList ids;
            for (const Json &t : page->visibleTags())
                ids << QString::fromStdString(t["id"].get<std::string>());
            return ids;
        };
        // The tag's name is "تند", so the match comes from its slug "spicy", found in spite of the
        // capitals. The filter works while the text changes, hence no poll.
        fill(h.find<AppTextField>(QStringLiteral("dietary_tags_search")), QStringLiteral("SPICY"));
        QCOMPARE(shownIds(), QStringList{QStringLiteral("tag-0002")});
        // The count is of every tag, not of the ones the search shows.
        QCOMPARE(h.find<AppListCountHeader>(QStringLiteral("dietary_tags_count"))->label()->text(),
                 QStringLiteral("3 برچسب"));
        fill(h.find<AppTextField>(QStringLiteral("dietary_tags_search")), QString());

        // Deactivate "تند" from its card: the cloud gets the tag's fields with the new state.
        auto *card = h.find<DietaryTagCard>(QStringLiteral("dietary_tag_card_tag-0002"));
        QVERIFY(QTest::qWaitFor([&] { return card && card->isVisible(); }, 10000));
        // The request is inspected only after this signal, when the change has gone through.
        QSignalSpy toggled(page, &DietaryTagsListPage::statusToggled);
        tap(card->findChild<AppIconButton *>());
        tap(apptest::overlayOption(QStringLiteral("غیرفعال‌سازی")));
        QVERIFY(QTest::qWaitFor([&] { return toggled.count() == 1; }, 10000));
        const auto puts =
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/dietary-tags/tag-0002"), QStringLiteral("PUT"));
        QCOMPARE(puts.size(), 1);
        // The tag is sent with its other fields, not just the new state. An empty description is
        // sent as an explicit null, so the test asks both that the key is there and that its value
        // is null.
        const Json body = Json::parse(puts.first().body.toStdString());
        QCOMPARE(body["is_active"], false);
        QCOMPARE(body["slug"], "spicy");
        QCOMPARE(body["color"], "#F44336");
        QVERIFY(body.contains("description") && body["description"].is_null());

        // Inactive only: the sheet's "غیرفعال", then a search nothing matches says so.
        tap(h.find<QWidget>(QStringLiteral("dietary_tags_filter_button")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("filter_apply")); }, 5000));
        auto *sheet = h.find<QiroFilterBottomSheet>();
        // For the status field false means inactive only, and true would mean active only. No
        // filter is a third case, held as an empty optional, which is why the page's value is
        // compared with optional<bool>(false).
        sheet->setValue(QStringLiteral("status"), false);
        shootAll(&h.window, QStringLiteral("tags_filter_sheet"));
        tap(h.find<AppButton>(QStringLiteral("filter_apply")));
        QVERIFY(QTest::qWaitFor([&] { return page->statusFilter() == std::optional<bool>(false); }, 5000));
        QCOMPARE(shownIds(), QStringList{QStringLiteral("tag-0002")});
        shootAll(&h.window, QStringLiteral("tags_inactive_only"));
        // This tag exists but is active, so the search and the status filter together leave
        // nothing. Either one alone would have shown a tag.
        fill(h.find<AppTextField>(QStringLiteral("dietary_tags_search")), QStringLiteral("گیاهی"));
        QVERIFY(h.find<QWidget>(QStringLiteral("dietary_tags_empty")));
        shootAll(&h.window, QStringLiteral("tags_none_match"));
        fill(h.find<AppTextField>(QStringLiteral("dietary_tags_search")), QString());
        // The filter has to go before the next step, since the card to be deleted is an active tag
        // and would stay hidden.
        page->setStatusFilter(std::nullopt);

        // Delete "گیاهی": gone at once, on the cloud only after the undo time.
        card = h.find<DietaryTagCard>(QStringLiteral("dietary_tag_card_tag-0001"));
        QVERIFY(QTest::qWaitFor([&] { return card && card->isVisible(); }, 10000));
        tap(card->findChild<AppIconButton *>());
        tap(apptest::overlayOption(QStringLiteral("حذف برچسب")));
        // The label appears twice in the flow: first as the entry of the card's menu, then as the
        // button that confirms.
        tap(waitFindButton(h.window, QStringLiteral("حذف برچسب")));
        QVERIFY(QTest::qWaitFor([&] { return !shownIds().contains(QStringLiteral("tag-0001")); }, 5000));
        // The count is the list's total, which the delete leaves as it was until it is sent.
        QCOMPARE(page->tagCount(), 3);
        QVERIFY(h.cloud->fake()
                    .requestsTo(QStringLiteral("/v1/vendor/dietary-tags/tag-0001"), QStringLiteral("DELETE"))
                    .isEmpty());
        h.clock.advance(std::chrono::seconds(6));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return h.cloud->fake()
                           .requestsTo(QStringLiteral("/v1/vendor/dietary-tags/tag-0001"), QStringLiteral("DELETE"))
                           .size() == 1;
            },
            10000));
        // Only now does the total drop from 3 to 2, once the delete has reached the cloud.
        QVERIFY(QTest::qWaitFor([&] { return page->tagCount() == 2; }, 10000));
    }

    // The foods and dietary tags lists keep their states and cards: two
    // reloads with nothing changed build no widget on either page.
    void listsBuildNothingOnAReload() {
        Harness h;
        auto *foods =
            h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"), [](FoodsListPage &p) { return p.cardCount() > 0; });
        QVERIFY(foods);
        // Lets work left over from opening the page finish first, so that it is not counted as
        // caused by the reloads.
        QApplication::processEvents();
        {
            // Counts for as long as it is in scope. The block ends it before the tags page is
            // opened, which does build widgets and must not be counted. Events are processed
            // before the count is read, so that widgets made on a later turn of the loop are
            // included.
            apptest::WidgetsBuilt built;
            waitFor(foods->refresh());
            waitFor(foods->refresh());
            QApplication::processEvents();
            QCOMPARE(built.count, 0);
        }
        h.view->router().go(QStringLiteral("/dietary-tags"));
        auto *tags = h.find<DietaryTagsListPage>();
        QVERIFY(tags);
        // The third tag's card stands for the complete list of three. Counting from an earlier
        // point would take the first build of the cards for the work of a reload.
        QVERIFY(QTest::qWaitFor(
            [&] { return h.find<DietaryTagCard>(QStringLiteral("dietary_tag_card_tag-0003")) != nullptr; }, 10000));
        QApplication::processEvents();
        apptest::WidgetsBuilt built;
        waitFor(tags->refresh());
        waitFor(tags->refresh());
        QApplication::processEvents();
        QCOMPARE(built.count, 0);
    }

    // A delete from the tag's form goes through the list's undo: the tag
    // leaves the list at once, the list's reload after the form keeps it out,
    // and the cloud hears of it only once the undo time has passed.
    void dietaryTagFormDeleteWaitsForItsUndo() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/dietary-tags"));
        auto *page = h.find<DietaryTagsListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->tagCount() == 3; }, 10000));
        // Started but not awaited, since the task lasts as long as the form.
        qiro::common::spawn(page->openTagForm(QStringLiteral("tag-0003")), QStringLiteral("tag form"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("dietary_tag_delete")); }, 10000));
        tap(h.find<AppButton>(QStringLiteral("dietary_tag_delete")));
        tap(waitFindButton(h.window, QStringLiteral("حذف برچسب")));
        QVERIFY(
            QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("dietary_tag_form_sheet")); }, 10000));
        const QString path = QStringLiteral("/v1/vendor/dietary-tags/tag-0003");
        // Looks at the loaded tags and not at tagCount(), because the total stays at 3 while the
        // delete is pending and would not tell whether the tag has left the list.
        const auto listed = [&] {
            for (const Json &t : page->visibleTags())
                if (t["id"] == "tag-0003") return true;
            return false;
        };
        QVERIFY(QTest::qWaitFor([&] { return !listed(); }, 5000));
        // Checked again after a pause: the reload brings the tag back from the cloud, which still
        // has it, and the pending delete has to keep it out a second time.
        QTest::qWait(300); // the reload after the form
        QVERIFY(!listed());
        // The count is the list's total, which the delete leaves as it was until it is sent.
        QCOMPARE(page->tagCount(), 3);
        QVERIFY(h.cloud->fake().requestsTo(path, QStringLiteral("DELETE")).isEmpty());
        h.clock.advance(std::chrono::seconds(6));
        QVERIFY(QTest::qWaitFor([&] { return h.cloud->fake().requestsTo(path, QStringLiteral("DELETE")).size() == 1; },
                                10000));
        QVERIFY(QTest::qWaitFor([&] { return page->tagCount() == 2; }, 10000));
    }

    // A tag that cannot be read opens no form: the sheet says why and its
    // retry reads the tag again, then shows the form.
    void dietaryTagFormLoadFailureOffersARetry() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/dietary-tags"));
        auto *page = h.find<DietaryTagsListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->tagCount() == 3; }, 10000));
        // Only the first read fails, so the retry finds the tag. The list is loaded before this is
        // set and does not use the address of a single tag.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/dietary-tags/tag-0002"), 500);
        qiro::common::spawn(page->openTagForm(QStringLiteral("tag-0002")), QStringLiteral("tag form"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("dietary_tag_form_retry")); }, 10000));
        QVERIFY(h.find<ErrorBanner>());
        // The form's fields must not exist behind the error. An empty form here could be saved
        // over a tag that was never read.
        QVERIFY(!h.find<AppTextField>(QStringLiteral("dietary_tag_name")));
        tap(h.find<AppButton>(QStringLiteral("dietary_tag_form_retry")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppTextField>(QStringLiteral("dietary_tag_name")); }, 10000));
        QCOMPARE(h.find<AppTextField>(QStringLiteral("dietary_tag_name"))->text(), QStringLiteral("تند"));
    }

    // Which foods a filter keeps: price bounds included, an unreadable price
    // counts as 0, the status and the orderable-only switch.
    void foodsFilterRules_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("availableOnly");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("availability");
        QTest::addColumn<bool>("passes");
        // The price, 9999999, is far above the end of 1000000 and still passes: an end at the
        // maximum means no upper limit. Compare the row above the range, where an end of 990000
        // cuts off 990001.
        QTest::newRow("defaults keep all") << 0.0 << 1000000.0 << QString() << false << "۹۹۹۹۹۹۹"
                                           << "unavailable" << true;
        QTest::newRow("lower bound included") << 50000.0 << 990000.0 << QString() << false << "50000"
                                              << "active" << true;
        QTest::newRow("upper bound included") << 0.0 << 990000.0 << QString() << false << "990000"
                                              << "active" << true;
        QTest::newRow("above the range") << 0.0 << 990000.0 << QString() << false << "990001"
                                         << "active" << false;
        QTest::newRow("persian digits read") << 100000.0 << 200000.0 << QString() << false << "۱۵۰۰۰۰"
                                             << "active" << true;
        // A price that cannot be read counts as 0. It passes while the range starts at 0, and
        // falls out in the next row as soon as the start is 10000.
        QTest::newRow("unreadable is 0, kept from 0") << 0.0 << 990000.0 << QString() << false << "?"
                                                      << "active" << true;
        QTest::newRow("unreadable is 0, cut above 0") << 10000.0 << 1000000.0 << QString() << false << "?"
                                                      << "active" << false;
        QTest::newRow("status matches") << 0.0 << 1000000.0 << "unavailable" << false << "1"
                                        << "unavailable" << true;
        QTest::newRow("status differs") << 0.0 << 1000000.0 << "active" << false << "1"
                                        << "out_of_stock" << false;
        QTest::newRow("orderable only") << 0.0 << 1000000.0 << QString() << true << "1"
                                        << "out_of_stock" << false;
    }
    // Checks the rules on the filter state alone, without a page or a cloud, so its rows cost
    // almost nothing to add.
    void foodsFilterRules() {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, status);
        QFETCH(bool, availableOnly);
        QFETCH(QString, price);
        QFETCH(QString, availability);
        QFETCH(bool, passes);
        FoodsFilterState f;
        f.priceStart = start;
        f.priceEnd = end;
        // An empty cell in the table means no status filter. It is left unset instead of being set
        // to an empty text, which is a value of its own.
        if (!status.isEmpty()) f.status = status;
        f.availableOnly = availableOnly;
        const Json food = Json::object(
            {{"id", "f"}, {"base_price", price.toStdString()}, {"availability_status", availability.toStdString()}});
        QCOMPARE(f.passes(food), passes);
        // The price range counts once, whether one bound was moved or both: 50000 to 990000 gives
        // 1, and so does 10000 to 1000000. The untouched range gives 0, and the status and the
        // switch add one each.
        QCOMPARE(f.activeCount(), int(start > 0 || end < 1000000) + int(!status.isEmpty()) + int(availableOnly));
    }

    // The foods list's speed dial, its filter sheet (count "shown of total",
    // no dragging while filtered, clear) and pull to refresh.
    void foodsListFilterSheetSpeedDialAndRefresh() {
        Harness h;
        auto *page = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"),
                                                   [](FoodsListPage &p) { return p.shownCount() == 13; });
        QVERIFY(page);
        QCOMPARE(dialLabels(h),
                 (QStringList{QStringLiteral("افزودن غذا"), QStringLiteral("افزودن دسته‌بندی"),
                              QStringLiteral("واردسازی هوشمند منو")}));
        QVERIFY(page->dragEnabled());

        tap(h.find<QWidget>(QStringLiteral("foods_filter_button")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("filter_apply")); }, 5000));
        auto *sheet = h.find<QiroFilterBottomSheet>();
        sheet->setValue(QStringLiteral("price"), QVariant::fromValue(FilterRange{0, 100000}));
        sheet->setValue(QStringLiteral("availableOnly"), true);
        shootAll(&h.window, QStringLiteral("filter_sheet"));
        tap(h.find<AppButton>(QStringLiteral("filter_apply")));
        QVERIFY(QTest::qWaitFor([&] { return page->filter().active(); }, 5000));
        // Two filters are on, the price range and the switch. The expected number is then worked
        // out with the filter's own rule, which foodsFilterRules tests separately.
        QCOMPARE(page->filter().activeCount(), 2);
        int expected = 0;
        for (const Json &f : page->loadedFoods())
            if (page->filter().passes(f)) ++expected;
        // Guards the comparison below. If the filter kept nothing, or all 13 foods, equal counts
        // would not show that it does anything.
        QVERIFY(expected > 0 && expected < 13);
        QCOMPARE(page->shownCount(), expected);
        QCOMPARE(h.find<QLabel>(QStringLiteral("foods_count"))->text(),
                 QString::number(expected) + QStringLiteral(" از 13 غذا")); // plain digits
        // With foods hidden by the filter the list offers no dragging. After a reset all 13 foods
        // show again.
        QVERIFY(!page->dragEnabled());
        shootAll(&h.window, QStringLiteral("list_filtered"));

        // Clear gives the whole list back.
        tap(h.find<QWidget>(QStringLiteral("foods_filter_button")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<AppButton>(QStringLiteral("filter_reset")); }, 5000));
        tap(h.find<AppButton>(QStringLiteral("filter_reset")));
        QVERIFY(QTest::qWaitFor([&] { return !page->filter().active(); }, 5000));
        QCOMPARE(page->shownCount(), 13);

        // A food added on the cloud shows after a refresh of the list.
        const int before =
            int(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/foods"), QStringLiteral("GET")).size());
        auto *pull = h.find<QiroRefreshIndicator>(QStringLiteral("foods_refresh"));
        QVERIFY(pull);
        // Made before the refresh so that its signal is caught. The signal and the higher number
        // of reads belong together: the page must have asked the cloud again and not shown its old
        // copy once more.
        QSignalSpy loaded(page, &FoodsListPage::loaded);
        waitFor(pull->refresh());
        QVERIFY(loaded.count() >= 1);
        QVERIFY(int(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/foods"), QStringLiteral("GET")).size()) >
                before);
    }

    // Creates a tag after a refused try. The list starts with three tags, and the fourth appears
    // in the count only when the save has gone through, so that is what the test waits for.
    void dietaryTagsCreateAndRefuse() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/dietary-tags"));
        auto *page = h.find<DietaryTagsListPage>();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->tagCount() == 3; }, 10000));
        shootAll(&h.window, QStringLiteral("tags_list"));

        // Adding is the one option of the page's speed dial.
        QCOMPARE(dialLabels(h), QStringList{QStringLiteral("افزودن برچسب")});
        QVERIFY(tapDialOption(h.root(), QStringLiteral("افزودن برچسب")));
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("dietary_tag_form_sheet")); }, 10000));
        // A name of blanks is refused before anything is sent.
        fill(h.find<AppTextField>(QStringLiteral("dietary_tag_name")), QStringLiteral("   "));
        tap(h.find<AppButton>(QStringLiteral("dietary_tag_save")));
        // The message is there right after the tap, without a poll, since the check runs on the
        // form and does not wait for an answer.
        QCOMPARE(h.find<AppTextField>(QStringLiteral("dietary_tag_name"))->accessibleDescription(),
                 QStringLiteral("وارد کردن نام الزامی است"));
        fill(h.find<AppTextField>(QStringLiteral("dietary_tag_name")), QStringLiteral("کمکالری"));
        // The colour's control is named after its hex value without the leading "#". The stored
        // tag has it with the sign, as the last check shows.
        tap(h.find<QWidget>(QStringLiteral("dietary_tag_color_3B82F6")));
        shootAll(&h.window, QStringLiteral("tag_form"));
        tap(h.find<AppButton>(QStringLiteral("dietary_tag_save")));
        QVERIFY(QTest::qWaitFor([&] { return page->tagCount() == 4; }, 10000));
        const auto tags = waitFor(h.root().foodsBackend().listDietaryTags());
        QCOMPARE(tags.back()["name"], "کمکالری");
        QCOMPARE(tags.back()["color"], "#3B82F6");
    }

    // A sync that brings the cloud's word on the list's entity reads the list again;
    // one about something else leaves it.
    void listsReadAgainAfterTheirSync_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("entity");
        QTest::newRow("foods") << QStringLiteral("/foods") << QStringLiteral("/v1/vendor/foods")
                               << QStringLiteral("Food");
        QTest::newRow("tags") << QStringLiteral("/dietary-tags") << QStringLiteral("/v1/vendor/dietary-tags")
                              << QStringLiteral("dietary_tag");
    }
    // Emits the sync engine's signal directly in place of running a sync. The two lists listen for
    // names of different styles, "Food" and "dietary_tag", so the row carries the name next to the
    // route.
    void listsReadAgainAfterTheirSync() {
        QFETCH(QString, route);
        QFETCH(QString, path);
        QFETCH(QString, entity);
        Harness h;
        h.signIn();
        h.view->router().go(route);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The rows open different pages, so the poll asks which one is there and applies
                // that page's own sign of being loaded.
                if (auto *foods = h.find<FoodsListPage>()) return foods->shownCount() > 0;
                if (auto *tags = h.find<DietaryTagsListPage>()) return tags->tagCount() == 3;
                return false;
            },
            10000));
        const auto gets = [&] { return h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size(); };
        const auto before = gets();
        // First a name that concerns neither list. 50 ms is time enough for an unwanted read to be
        // recorded, and it has to come before the matching signal, after which reads are expected.
        emit h.root().syncEngine().syncCompleted({QStringLiteral("menu")});
        QTest::qWait(50);
        QCOMPARE(gets(), before);
        emit h.root().syncEngine().syncCompleted({entity});
        QVERIFY(QTest::qWaitFor([&] { return gets() > before; }, 10000));
    }

    // The form shows a chip for each chosen category only, wrapped, and a chip's
    // remove control takes its category out.
    void formChipsAreTheChosenCategories() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/foods/new"));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        auto *state = h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"))->findChild<FoodFormState *>();
        QVERIFY(state);
        auto *box = h.find<QWidget>(QStringLiteral("food_form_categories"));
        QVERIFY(box);
        QVERIFY(box->findChildren<AppSelectableChip *>().isEmpty());
        chooseFoodCategory(&h.window, QStringLiteral("cat-0001"));
        chooseFoodCategory(&h.window, QStringLiteral("cat-0002"));
        // The order of choosing is kept in the state. Two ids and two chips together show that
        // only the chosen categories get a chip.
        QCOMPARE(state->categoryIds, (QStringList{QStringLiteral("cat-0001"), QStringLiteral("cat-0002")}));
        QCOMPARE(box->findChildren<AppSelectableChip *>().size(), 2);
        tap(h.find<QWidget>(QStringLiteral("food_form_category_remove_cat-0001")));
        // The state is checked first and the widget after it, in separate polls, because the chip
        // may go a moment later than the id. The other chip has to stay.
        QVERIFY(QTest::qWaitFor([&] { return state->categoryIds == QStringList{QStringLiteral("cat-0002")}; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !h.find<QWidget>(QStringLiteral("food_form_category_cat-0001")); }, 5000));
        QVERIFY(h.find<AppSelectableChip>(QStringLiteral("food_form_category_cat-0002")));
    }

    // A tap anywhere on a food card opens its form, the price line too (it spans the card).
    void tapOnAFoodCardsPriceOpensItsForm() {
        Harness h;
        h.signIn();
        h.view->router().go(QStringLiteral("/foods"));
        auto *page = h.find<FoodsListPage>();
        QVERIFY(page);
        EntityCardFrame *card = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                card = h.find<EntityCardFrame>(QStringLiteral("food_card_fd-0001"));
                return card && card->isVisible();
            },
            10000));
        auto *price = card->findChild<QLabel *>(QStringLiteral("card_price"));
        QVERIFY(price);
        // Where the line has no text: the side away from the reading start.
        const QPoint spot =
            price->isRightToLeft() ? QPoint(4, price->height() / 2) : QPoint(price->width() - 4, price->height() / 2);
        // A real click on the label itself, not on the card. The form opens only if the label lets
        // the click through to the card underneath.
        QTest::mouseClick(price, Qt::LeftButton, {}, spot);
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
    }

    // "افزودن دسته‌بندی" of the list opens the whole category form; the category made
    // there is a chip of the list at once, its name whole.
    void addCategoryOpensTheCategoryForm() {
        Harness h;
        auto *page = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"), anyFoodShown);
        QVERIFY(page);
        QVERIFY(tapDialOption(h.root(), QStringLiteral("افزودن دسته‌بندی")));
        QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("categoryFormSheet")); }, 10000));
        // The quick sheet, which the food form uses to make a category, must not be the one that
        // opened here.
        QVERIFY(!h.find<QiroBottomSheet>(QStringLiteral("categoryQuickCreateSheet")));
        h.find<AppTextField>(QStringLiteral("categoryNameField"))
            ->controller()
            ->setText(QStringLiteral("دسرهای خانگی و شیرینی‌های سنتی"));
        tap(h.find<AppButton>(QStringLiteral("categorySaveButton")));
        AppSelectableChip *chip = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The new category's id is not known to the test, so its chip is found by label
                // among those whose names mark them as chips of this list.
                for (auto *c : page->findChildren<AppSelectableChip *>())
                    if (c->objectName().startsWith(QLatin1String("foods_chip_")) &&
                        c->label() == QStringLiteral("دسرهای خانگی و شیرینی‌های سنتی"))
                        chip = c;
                return chip != nullptr;
            },
            10000));
        // The name is long on purpose: a chip narrower than its size hint would show it cut short.
        QVERIFY(chip->width() >= chip->sizeHint().width());
    }

    // A new tag belongs to a venue: the only one without a select, else the one chosen.
    void dietaryTagGoesToAVenue_data() {
        QTest::addColumn<bool>("secondVenue");
        QTest::newRow("one venue") << false;
        QTest::newRow("two venues") << true;
    }
    void dietaryTagGoesToAVenue() {
        QFETCH(bool, secondVenue);
        Harness h;
        // The venue goes in before sign-in, so that the app's first read of the venues finds two.
        // It gets a branch of its own like the others.
        if (secondVenue)
            h.cloud->db().exec(
                "INSERT INTO venues (id, vendor_id, name) VALUES ('vnu-0002', 'ven-0001', 'رستوران باغ');"
                "INSERT INTO branches (id, venue_id, name, latitude, longitude, is_active) "
                "VALUES ('brn-0003', 'vnu-0002', 'شعبه باغ', 35.75, 51.41, 1);");
        h.signIn();
        h.view->router().go(QStringLiteral("/dietary-tags/new"));
        QVERIFY(
            QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("dietary_tag_form_sheet")); }, 10000));
        auto *venue = h.find<VenueSelectorField>(QStringLiteral("dietary_tag_venue"));
        QVERIFY(venue);
        // With one venue the field has no select and settles on that venue by itself; with two the
        // select is there and a choice has to be made.
        QCOMPARE(venue->select() != nullptr, secondVenue);
        if (secondVenue) {
            shootAll(&h.window, QStringLiteral("tag_form_venues"));
            venue->select()->choose(QStringLiteral("vnu-0002"));
        }
        fill(h.find<AppTextField>(QStringLiteral("dietary_tag_name")), QStringLiteral("بدون لبنیات"));
        tap(h.find<AppButton>(QStringLiteral("dietary_tag_save")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !h.cloud->fake()
                            .requestsTo(QStringLiteral("/v1/vendor/dietary-tags"), QStringLiteral("POST"))
                            .isEmpty();
            },
            10000));
        const Json body = Json::parse(h.cloud->fake()
                                          .requestsTo(QStringLiteral("/v1/vendor/dietary-tags"), QStringLiteral("POST"))
                                          .first()
                                          .body.toStdString());
        // The request must name the venue in both cases, so a venue that was never asked about is
        // still sent.
        QCOMPARE(body.value("venue_id", std::string()),
                 secondVenue ? std::string("vnu-0002") : std::string("vnu-0001"));
    }

    // A food card names the menus its categories are in, as the menus page has them.
    void cardsNameTheMenusOfTheirCategories() {
        Harness h;
        auto *page = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"), anyFoodShown);
        QVERIFY(page);
        // Counts the cards that were really checked. Foods without a category are skipped, and if
        // that were all of them the loop would pass without having tested anything, which the
        // check after it rules out.
        int withCategory = 0;
        for (const Json &food : page->shownFoods()) {
            const FoodCardData card = FoodsListPage::cardDataOf(food);
            if (card.categories.isEmpty()) continue;
            ++withCategory;
            QVERIFY2(!card.menus.isEmpty(), qPrintable(card.name));
        }
        QVERIFY(withCategory > 0);
        // The same guard for the one food whose menu is known by name: were it missing from the
        // list, the comparison would silently never run.
        bool seen = false;
        for (const Json &food : page->shownFoods())
            if (food["id"] == "fd-0001") {
                seen = true;
                QCOMPARE(FoodsListPage::cardDataOf(food).menus, QStringList{QStringLiteral("منوی اصلی")});
            }
        QVERIFY(seen);
    }

    // A food read in the last minutes opens its form at once from that copy;
    // the cloud's newer copy then fills the form while it is untouched, and
    // never replaces what the user has typed meanwhile.
    void formOpensFromTheCopyAndTakesTheNewerOne() {
        Harness h;
        auto *page = h.openSignedIn<FoodsListPage>(QStringLiteral("/foods"), anyFoodShown);
        QVERIFY(page);
        const QString path = QStringLiteral("/v1/vendor/foods/fd-0001");
        auto rename = [&](const QString &name) {
            auto q = h.cloud->db().prepare("SELECT data FROM catalog_records WHERE kind = 'food' AND id = 'fd-0001'");
            QVERIFY(q.step());
            Json food = qiro::common::json::parseStrict(q.get<QString>(0).toUtf8());
            food["name"] = name.toStdString();
            auto u =
                h.cloud->db().prepare("UPDATE catalog_records SET data = ? WHERE kind = 'food' AND id = 'fd-0001'");
            u.bind(1, QString::fromStdString(food.dump()));
            u.step();
        };
        auto open = [&] {
            qiro::common::spawn(page->openFoodForm(QStringLiteral("fd-0001")), QStringLiteral("edit"));
            QVERIFY(QTest::qWaitFor([&] { return h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        };
        auto nameField = [&] { return h.find<AppTextField>(QStringLiteral("food_form_name")); };
        auto closeForm = [&] {
            h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"))->closeWith(std::nullopt);
            QVERIFY(
                QTest::qWaitFor([&] { return !h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet")); }, 10000));
        };

        // The first opening reads the food and leaves the copy that the later openings start from.
        open();
        const QString stored = nameField()->text();
        QVERIFY(!stored.isEmpty());
        closeForm();

        // Untouched: the copy shows first, then the cloud's name. The answer is
        // held long enough for the form to open first on a slow, busy machine.
        rename(QStringLiteral("کباب تازه"));
        const auto held = std::chrono::milliseconds(6000);
        h.cloud->fake().delayNext(path, held, 1, QStringLiteral("GET"));
        open();
        // No poll here: the form must show the copied name the moment it is open, while the
        // cloud's answer is still held back.
        QCOMPARE(nameField()->text(), stored);
        QVERIFY(QTest::qWaitFor([&] { return nameField()->text() == QStringLiteral("کباب تازه"); }, 20000));
        auto *state = h.find<QiroBottomSheet>(QStringLiteral("food_form_sheet"))->findChild<FoodFormState *>();
        // Taking over the newer name must also move the point the form compares with. Otherwise an
        // untouched form would count as changed and ask before closing.
        QVERIFY(state && !state->isFormDirty());
        closeForm();

        // Typed in meanwhile: the typing stays.
        rename(QStringLiteral("کباب دیگر"));
        h.cloud->fake().delayNext(path, held, 1, QStringLiteral("GET"));
        // Taken before the form opens, so that the new read can be told from the earlier ones.
        const auto reads = h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size();
        open();
        // The copy has moved on since the first opening: it now has the name the cloud delivered
        // last time, not the one first stored.
        QCOMPARE(nameField()->text(), QStringLiteral("کباب تازه"));
        fill(nameField(), QStringLiteral("کباب من"));
        QVERIFY(QTest::qWaitFor([&] { return h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size() > reads; },
                                10000));
        QTest::qWait(int(held.count()) + 500); // past the held answer
        QCOMPARE(nameField()->text(), QStringLiteral("کباب من"));
    }

    // While the AI sorts a food into a category the list is read again every
    // 2.5 s, six times at most; a list with nothing left to sort waits no more.
    void aiCategorisationIsAwaited() {
        Harness h;
        h.signIn();
        h.root().cloud().networkService().stopListening(); // the clock jumps; no ping waits on it
        {
            auto q = h.cloud->db().prepare("SELECT data FROM catalog_records WHERE kind = 'food' AND id = 'fd-0001'");
            QVERIFY(q.step());
            Json food = qiro::common::json::parseStrict(q.get<QString>(0).toUtf8());
            food["ai_category_status"] = "processing"; // the stand-in finishes only "pending" ones
            auto u =
                h.cloud->db().prepare("UPDATE catalog_records SET data = ? WHERE kind = 'food' AND id = 'fd-0001'");
            u.bind(1, QString::fromStdString(food.dump()));
            u.step();
        }
        h.view->router().go(QStringLiteral("/foods"));
        auto *page = h.find<FoodsListPage>();
        QVERIFY(page);
        // The page must be waiting before the clock is moved, as a jump made earlier would pass a
        // timer that has not been started yet.
        QVERIFY(QTest::qWaitFor([&] { return page->aiPoll()->isWaiting(); }, 10000));
        QCOMPARE(page->aiPoll()->checks(), 2); // the read's check and the first load's own
        shootAll(&h.window, QStringLiteral("list_ai_sorting"));
        const auto reads = [&] {
            return h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/foods"), QStringLiteral("GET")).size();
        };
        // Counts the jumps of the clock. The limit of 10 in the loop only stops a poll that would
        // never end; six, or 15 s on the clock, is what the check after it demands.
        int ticks = 0;
        while (page->aiPoll()->isWaiting() && ticks < 10) {
            const auto before = reads();
            h.clock.advance(std::chrono::milliseconds(2500));
            ++ticks;
            // The next jump may come only when this round is complete: the list has been read, and
            // the poll has either begun its next wait or used up its checks. Jumping earlier would
            // find no timer running, and that tick would count for nothing.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return reads() > before &&
                           (page->aiPoll()->isWaiting() || page->aiPoll()->checks() >= AiCategorisationPoll::kCap);
                },
                10000));
        }
        QCOMPARE(ticks, 6);
        QVERIFY(!page->aiPoll()->isWaiting());
        const auto after = reads();
        // Two more intervals on the clock and a moment of real time: a poll that had not really
        // stopped would show as another read.
        h.clock.advance(std::chrono::milliseconds(5000));
        QTest::qWait(200);
        QCOMPARE(reads(), after);
    }
};

// Provides the program's main, which creates the application object and runs the test class. The
// .moc include after it is needed because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(FoodsFlowTest)
#include "tst_foods_flow.moc"
