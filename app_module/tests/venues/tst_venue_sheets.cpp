// The venue form's pictures: picked through the image picker sheet, uploaded
// to the stand-in's staged media at once, and attached by the save.

#include "venues_window_harness.h"

#include "common/async/spawn.h"
#include "core/networking/cached_api_client.h"
#include "core/platform/media/image_picker.h"
#include "features/venues/presentation/branches_list_page.h"
#include "features/venues/presentation/delivery_zone_sheets.h"
#include "features/venues/presentation/venue_appearance_media.h"
#include "features/venues/presentation/venue_domain_gateway_sheet.h"
#include "features/venues/presentation/venue_form_page.h"
#include "features/venues/presentation/venue_widgets.h"
#include "features/venues/presentation/venues_list_page.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/location_search_box.h"
#include "shared/components/media/app_cover_image_picker.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/search_select.h"
#include "shared/components/tile_map_view.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/themed_label.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "shared/widgets/app_button.h"

using namespace venues_test;
using Kind = VenueMediaState::Kind;

namespace {

QString writePng(const QTemporaryDir &dir, const QString &name, QColor colour) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// Answers the picker sheet the media state opens: the gallery, or removal.
void answerSheet(Harness &h, bool remove) {
    AppImagePickerSheet *sheet = nullptr;
    // The predicate assigns the pointer as it polls, so once the wait succeeds the sheet found is
    // the one used below. The sheet is opened by a task the caller has just started, which is why
    // it may not be there yet.
    QVERIFY(QTest::qWaitFor([&] { return (sheet = topVisible<AppImagePickerSheet>(h.window)) != nullptr; }, 5000));
    if (remove) {
        QVERIFY(sheet->removeButton());
        QTest::mouseClick(sheet->removeButton(), Qt::LeftButton);
    } else {
        // Spawned, not awaited: the outcome of the choice reaches the caller through the pick task
        // it already holds, and that is the task it waits on.
        qiro::common::spawn(sheet->handleImagePicked(ImagePickSource::gallery), QStringLiteral("test gallery"));
    }
}

} // namespace

class VenueSheetsTest : public QObject {
    Q_OBJECT

private slots:
    // Opens the form twice on the same venue. The first session stages pictures and saves while
    // one upload is still running; the second relies on the logo stored by that save and removes a
    // picture.
    void picturesUploadAndAttach() {
        FakeImagePicker *picker = nullptr;
        // The raw pointer is taken before the move, because the unique_ptr is null afterwards. The
        // options own the fake from then on, and the test uses the pointer to queue answers and
        // read the requests made.
        Harness h([&picker](CompositionRootOptions &o) {
            auto fake = std::make_unique<FakeImagePicker>();
            picker = fake.get();
            o.imagePicker = std::move(fake);
        });
        h.signIn();
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenuesListPage>()) && page->cards().size() == 1; }, 10000));
        // The task ends only when the form closes, so it is kept here and awaited after the save.
        // Waiting for it at once would block, as nothing would be left to work the form.
        auto editing = page->openVenueForm(standin::kVenueId);
        VenueFormPage *form = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (form = topVisible<VenueFormPage>(h.window)) && !form->isLoading(); }, 10000));
        VenueMediaState *media = form->media();
        QVERIFY(media);
        // Sets the baseline: the form is unchanged after loading, so the dirty state checked after
        // the first pick can only come from the picture.
        QVERIFY(!form->isFormDirty());

        // A logo from the gallery goes up at once and becomes a staged id.
        picker->answers << PickedImageFile{writePng(h.dir, QStringLiteral("logo.png"), QColor(0xE6, 0x51, 0x00))};
        // The order matters. The answer is queued in the fake picker first, then pick opens the
        // sheet, then the sheet is answered, and only then is the task awaited. Awaiting it before
        // answering would wait on a sheet that nobody touches.
        auto picking = media->pick(Kind::logo);
        answerSheet(h, false);
        waitFor(std::move(picking));
        QCOMPARE(picker->requests.size(), 1);
        // By the time pick has finished, the picture holds both its local bytes and the id of its
        // staged upload. The bytes alone would not be enough for a save, which sends the id.
        QVERIFY(media->picture(Kind::logo).bytes);
        QVERIFY(media->picture(Kind::logo).stagedId);
        QVERIFY(!media->isUploading());
        QVERIFY(form->isFormDirty());

        // A cover too, then the screenshots of the section.
        picker->answers << PickedImageFile{writePng(h.dir, QStringLiteral("cover.png"), QColor(0x2E, 0x7D, 0x32))};
        picking = media->pick(Kind::cover);
        answerSheet(h, false);
        waitFor(std::move(picking));
        auto *cover = form->findChild<AppCoverImagePicker *>(QStringLiteral("venueCoverPicker"));
        QVERIFY(cover);
        QCOMPARE(cover->background(), AppCoverImagePicker::Background::picked);
        // The section scrolled into view for the screenshots.
        for (auto *area : form->findChildren<QScrollArea *>())
            if (area->isAncestorOf(cover)) area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        shootAll(form, QStringLiteral("venue_pictures"));

        // An upload the cloud refuses: a toast, nothing staged for the picture.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/media/upload-chunk"), 422, 3);
        picker->answers << PickedImageFile{writePng(h.dir, QStringLiteral("food.png"), QColor(0x15, 0x65, 0xC0))};
        picking = media->pick(Kind::foodFallback);
        answerSheet(h, false);
        waitFor(std::move(picking));
        // A refused upload still lets the pick task finish. The picture has no staged id and the
        // uploading state is cleared, so the same kind can be picked again just below.
        QVERIFY(!media->picture(Kind::foodFallback).stagedId);
        QVERIFY(!media->isUploading());

        // A slow upload holds nothing back: the save is offered and sends the
        // pictures already staged, not the one still on its way.
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/media/upload-chunk"), std::chrono::milliseconds(3000));
        picker->answers << PickedImageFile{writePng(h.dir, QStringLiteral("food2.png"), QColor(0x6A, 0x1B, 0x9A))};
        // Kept in a task of its own and not awaited yet, because the save has to run while this
        // upload is on its way. The wait below makes sure that the upload has really begun before
        // the save button is looked at.
        auto uploading = media->pick(Kind::foodFallback);
        answerSheet(h, false);
        QVERIFY(QTest::qWaitFor([&] { return media->isUploading(); }, 5000));
        const auto shownSaveEnabled = [form] {
            // Looks the buttons up on each call, since more than one widget can carry this name.
            // One that is both visible and enabled is enough, and hidden ones do not count.
            const auto buttons = form->findChildren<QWidget *>(QStringLiteral("venueSaveButton"));
            return std::any_of(buttons.begin(), buttons.end(),
                               [](QWidget *b) { return b->isVisible() && b->isEnabled(); });
        };
        QTRY_VERIFY(shownSaveEnabled());

        // Empties the log so that the single PUT counted below is the one this save makes.
        h.cloud->fake().clearRequests();
        // Save, form, then upload. Had the save waited for the slow picture, its staged id would
        // have been in the PUT and the check for a missing food_fallback_staged_upload_id would
        // fail.
        waitFor(form->save());
        waitFor(std::move(editing));
        waitFor(std::move(uploading));
        const auto puts =
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/venues/") + standin::kVenueId, QStringLiteral("PUT"));
        QCOMPARE(puts.size(), 1);
        const Json sent = puts[0].json();
        // A missing key gives an empty string here instead of an exception, and the next check
        // turns that into an ordinary failure. The id is then used to build the address expected
        // in the venue's row.
        const std::string logo = sent.value("logo_staged_upload_id", std::string());
        QVERIFY(!logo.empty());
        QVERIFY(sent.contains("cover_staged_upload_id"));
        QVERIFY(!sent.contains("food_fallback_staged_upload_id"));
        QCOMPARE(h.count(("SELECT COUNT(*) FROM venues WHERE logo_url = '/stand-in-media/" + logo + "'").c_str()), 1);

        // Removing the fallback picture sends the removal flag only.
        h.cloud->db().exec("UPDATE venues SET food_fallback_url = '/stand-in-media/x' WHERE id = 'vnu-0001'");
        editing = page->openVenueForm(standin::kVenueId);
        QVERIFY(QTest::qWaitFor(
            [&] { return (form = topVisible<VenueFormPage>(h.window)) && !form->isLoading() && form->media(); },
            10000));
        // A picture counts as present when it has only a stored address and nothing was picked in
        // this session. The logo's address comes from the first save.
        QVERIFY(form->media()->picture(Kind::foodFallback).isPresent());
        QVERIFY(form->media()->picture(Kind::logo).url);
        // No answer is queued in the fake picker this time: removal goes through the sheet's own
        // button and does not reach the gallery.
        picking = form->media()->pick(Kind::foodFallback);
        answerSheet(h, true);
        waitFor(std::move(picking));
        QVERIFY(form->media()->removesFoodFallback());
        h.cloud->fake().clearRequests();
        waitFor(form->save());
        waitFor(std::move(editing));
        const auto second =
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/venues/") + standin::kVenueId, QStringLiteral("PUT"));
        QCOMPARE(second.size(), 1);
        const Json removal = second[0].json();
        QVERIFY(removal.value("remove_food_fallback", false));
        // The logo attached earlier is not sent again, since its staged id belonged to the first
        // form session. A save carries only what changed in its own session.
        QVERIFY(!removal.contains("logo_staged_upload_id"));
        QCOMPARE(h.count("SELECT COUNT(*) FROM venues WHERE food_fallback_url IS NULL"), 1);
    }
    // The form opens with the venue's pictures above its name, and its save
    // footer lies whole inside the sheet at the desktop window's size.
    void formLayout() {
        Harness h;
        // Sized before signing in, so the pages and the sheet are laid out at this size from the
        // start. Whether the footer fits depends on the window's height.
        h.window.resize(1400, 871);
        h.signIn();
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenuesListPage>()) && page->cards().size() == 1; }, 10000));
        auto editing = page->openVenueForm(standin::kVenueId);
        VenueFormPage *form = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (form = topVisible<VenueFormPage>(h.window)) && !form->isLoading(); }, 10000));
        auto *cover = form->findChild<AppCoverImagePicker *>(QStringLiteral("venueCoverPicker"));
        auto *name = form->findChild<QWidget *>(QStringLiteral("venueNameField"));
        QVERIFY(cover && name);
        // Both positions are mapped into the form's coordinates because the two widgets need not
        // share a parent. It polls, as the layout may still be settling when loading ends.
        QVERIFY(QTest::qWaitFor(
            [&] { return cover->isVisible() && cover->mapTo(form, QPoint()).y() < name->mapTo(form, QPoint()).y(); },
            5000));
        auto *footer = form->findChild<QWidget *>(QStringLiteral("venueFormFooter0"));
        QVERIFY(footer);
        // Searched inside the first footer and not the whole form, because the button's name can
        // occur more than once and the check is about this footer.
        auto *save = footer->findChild<AppButton *>(QStringLiteral("venueSaveButton"));
        QVERIFY(save);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Rebuilt on each poll from the button's current place. The form's rectangle
                // starts at 0,0 in the same coordinates, so a button that reaches even one pixel
                // below the form is not contained and the wait goes on.
                const QRect inSheet(save->mapTo(form, QPoint()), save->size());
                return save->isVisible() && form->rect().contains(inSheet);
            },
            5000));
        shootAll(form, QStringLiteral("venue_form"));

        // A third kind is ticked in place: the same card eases into its
        // selected look over 200 ms and the counter follows.
        QPointer<VenueTypeGridCard> catering =
            form->findChild<VenueTypeGridCard *>(QStringLiteral("venueType_catering"));
        QVERIFY(catering && !catering->isSelected());
        QTest::mouseClick(catering, Qt::LeftButton);
        // The QPointer turns null if the card is deleted, so this shows that the click changed the
        // existing card and did not rebuild the grid. A rebuilt card would have no running
        // animation to show.
        QVERIFY(catering);
        QVERIFY(catering->isSelected());
        QCOMPARE(catering->selectionAnimation()->duration(), 200);
        // Must be read straight after the click. The animation lasts 200 ms, so a wait placed
        // before this line could let it finish.
        QCOMPARE(catering->selectionAnimation()->state(), QAbstractAnimation::Running);
        QVERIFY(QTest::qWaitFor([&] {
            auto *count = form->findChild<AppStatusChip *>(QStringLiteral("venueTypesCount"));
            return count && count->label().contains(QStringLiteral("۳"));
        }));
        QVERIFY(form->isFormDirty());
        // Closes with no result although the form is dirty, so the ticked kind is not saved. The
        // editing task can finish only once the form has closed.
        form->closeWith(std::nullopt);
        waitFor(std::move(editing));
    }

    // The domain, trust seal and gateway steps against the stand-in: a
    // refused domain, a request, the review's approval, then the gateway.
    void domainAndGatewaySteps() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenuesListPage>()) && page->cards().size() == 1; }, 10000));
        auto opened = page->openDomainGateway(standin::kVenueId);
        VenueDomainGatewaySheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (sheet = topVisible<VenueDomainGatewaySheet>(h.window)) && !sheet->isLoading(); }, 10000));
        using Stage = VenueDomainGatewaySheet::Stage;
        // The stage does not express the lock: steps 2 and 3 are open here and still open after
        // the approval. The locked look is therefore checked through the widgets that follow.
        QCOMPARE(sheet->stages(), (QList<Stage>{Stage::open, Stage::open, Stage::open}));
        // Steps 2 and 3 wait for the domain, each with its lock.
        const auto locked = sheet->findChildren<QWidget *>(QStringLiteral("lockedStep"));
        QCOMPARE(locked.size(), 2);
        for (QWidget *step : locked)
            QVERIFY(step->findChild<QWidget *>(QStringLiteral("lockedStepLock")));
        shootAll(sheet->window(), QStringLiteral("domain_gateway_start"));

        // Spaces only never reach the cloud; a malformed domain is the cloud's 422.
        h.cloud->fake().clearRequests();
        sheet->domainText()->setText(QStringLiteral("   "));
        waitFor(sheet->submitDomain());
        QCOMPARE(h.cloud->fake()
                     .requestsTo(QStringLiteral("/v1/vendor/venues/vnu-0001/custom-domain"), QStringLiteral("POST"))
                     .size(),
                 0);
        // Unlike the spaces, this text is sent and the cloud refuses it, which makes it the first
        // of the two POSTs counted further down. The sheet has no domain afterwards and the field
        // keeps its text.
        sheet->domainText()->setText(QStringLiteral("not a domain"));
        waitFor(sheet->submitDomain());
        QVERIFY(!sheet->domain());
        QCOMPARE(sheet->domainText()->text(), QStringLiteral("not a domain")); // kept for a fix

        // Asking for help with the domain sends no domain, only the phone.
        sheet->setHasOwnDomain(false);
        sheet->phoneText()->setText(QStringLiteral(" 09121234567 "));
        waitFor(sheet->submitDomain());
        const auto posts = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/venues/vnu-0001/custom-domain"),
                                                      QStringLiteral("POST"));
        QCOMPARE(posts.size(), 2);
        // Compares the raw body, so the key order and the absence of a domain key are checked too.
        // The spaces typed around the phone number are gone, and the refused text from the field
        // is not sent along.
        QCOMPARE(QString::fromUtf8(posts.last().body),
                 QStringLiteral(R"({"needs_domain_assistance":true,"needs_enamad_assistance":false,)"
                                R"("contact_phone":"09121234567"})"));
        QVERIFY(sheet->domain() && sheet->domain()->isPending());
        QCOMPARE(sheet->stages()[0], Stage::inProgress);
        QVERIFY(sheet->shownTexts().contains(QStringLiteral("درخواست ثبت دامنه توسط پشتیبانی ثبت شد")));

        // The service approves it: the trust seal and gateway steps open.
        h.cloud->db().exec("UPDATE venue_domains SET data = json_set(data, '$.status', 'approved', '$.status_label', "
                           "'تأیید شده', '$.domain', 'naranjcafe.ir') WHERE venue_id = 'vnu-0001'");
        waitFor(sheet->reload());
        QCOMPARE(sheet->stages(), (QList<Stage>{Stage::done, Stage::open, Stage::open}));
        QVERIFY(sheet->shownTexts().contains(QStringLiteral("منو آماده است")));
        QVERIFY(sheet->findChild<QWidget *>(QStringLiteral("paymentGatewayCard")));
        shootAll(sheet->window(), QStringLiteral("domain_gateway_approved"));

        // A merchant code is required with the box ticked; the cloud refuses a malformed one.
        waitFor(sheet->saveGateway());
        // The box is ticked and the code is empty, so the save ends inside the sheet. The zero
        // also keeps the later count clear: the two PUTs expected there are the malformed code and
        // the good one.
        QCOMPARE(h.cloud->fake()
                     .requestsTo(QStringLiteral("/v1/vendor/venues/vnu-0001/payment-gateway"), QStringLiteral("PUT"))
                     .size(),
                 0);
        sheet->merchantText()->setText(QStringLiteral("a b"));
        waitFor(sheet->saveGateway());
        // The gateway object exists before anything is stored; it is the missing id that tells
        // that the refused code was not saved.
        QVERIFY(!sheet->gateway()->id);
        sheet->merchantText()->setText(QStringLiteral(" zibal-7788 "));
        waitFor(sheet->saveGateway());
        const auto puts = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/venues/vnu-0001/payment-gateway"),
                                                     QStringLiteral("PUT"));
        QCOMPARE(puts.size(), 2);
        // The merchant code is sent without the spaces around it. The test picks no provider, so
        // the provider id in the body is the one the sheet chose by itself.
        QCOMPARE(QString::fromUtf8(puts.last().body),
                 QStringLiteral(R"({"supported_payment_gateway_id":"pgw-zibal","merchant_id":"zibal-7788",)"
                                R"("needs_gateway_assistance":false,"is_active":true,"is_sandbox":false})"));
        QCOMPARE(sheet->stages()[2], Stage::done);
        auto *provider = sheet->findChild<AppSelectInputField *>(QStringLiteral("paymentGatewayField"));
        QVERIFY(provider);
        QCOMPARE(provider->value().value_or(QString()), QStringLiteral("pgw-zibal"));
        QVERIFY(sheet->findChild<AppSwitchListTile *>(QStringLiteral("onlinePaymentSwitch")));
        shootAll(sheet->window(), QStringLiteral("domain_gateway_gateway"));

        // Without a merchant code the service is asked to set the gateway up:
        // no drop-down, no code field, and the stored code cleared.
        // The tick row toggles from anywhere on it.
        auto *gatewayCard = sheet->findChild<QWidget *>(QStringLiteral("paymentGatewayCard"));
        QVERIFY(gatewayCard);
        auto *hasCode = gatewayCard->findChild<QWidget *>(QStringLiteral("tickRow"));
        // The search starts at the card, which keeps a row of the same name elsewhere in the sheet
        // out of it. A missing property would read as false, so this also fails if the row does
        // not expose its state.
        QVERIFY(hasCode && hasCode->property("checked").toBool());
        QTest::mouseClick(hasCode, Qt::LeftButton, {}, QPoint(hasCode->width() / 2, hasCode->height() / 2));
        // findChild finds hidden widgets as well, so this asks for the two fields to be gone from
        // the sheet and not merely hidden. The wait leaves time for them to be deleted.
        QVERIFY(QTest::qWaitFor([&] {
            return !sheet->findChild<AppSelectInputField *>(QStringLiteral("paymentGatewayField")) &&
                   !sheet->findChild<QWidget *>(QStringLiteral("merchantIdField"));
        }));
        QVERIFY(sheet->findChild<QWidget *>(QStringLiteral("gatewayAssistanceNote")));
        waitFor(sheet->saveGateway());
        const auto asked = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/venues/vnu-0001/payment-gateway"),
                                                      QStringLiteral("PUT"));
        // The log has not been cleared since the domain step, so the earlier two PUTs are still in
        // it and this save is the third. The code goes out as an explicit null while the provider
        // id stays.
        QCOMPARE(asked.size(), 3);
        QCOMPARE(QString::fromUtf8(asked.last().body),
                 QStringLiteral(R"({"supported_payment_gateway_id":"pgw-zibal","merchant_id":null,)"
                                R"("needs_gateway_assistance":true,"is_active":true,"is_sandbox":false})"));
        closeSheet(sheet);
        waitFor(std::move(opened));
    }
    // The trust-seal help asked before any domain request sends only the help.
    void enamadHelpWithoutADomainRequest() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenuesListPage>()) && page->cards().size() == 1; }, 10000));
        auto opened = page->openDomainGateway(standin::kVenueId);
        VenueDomainGatewaySheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (sheet = topVisible<VenueDomainGatewaySheet>(h.window)) && !sheet->isLoading(); }, 10000));
        // The precondition of this test: with no request stored, there are no domain details the
        // help request could repeat.
        QVERIFY(!sheet->domain());
        h.cloud->fake().clearRequests();
        waitFor(sheet->submitEnamadAssistance());
        const auto posts = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/venues/vnu-0001/custom-domain"),
                                                      QStringLiteral("POST"));
        QCOMPARE(posts.size(), 1);
        // Compared whole, so a domain or contact_phone key would fail it, even an empty one.
        QCOMPARE(QString::fromUtf8(posts[0].body),
                 QStringLiteral(R"({"needs_domain_assistance":false,"needs_enamad_assistance":true})"));
        closeSheet(sheet);
        waitFor(std::move(opened));
    }
    // A branch's delivery zone: fields checked here, corners drawn on the map
    // editor, the cloud's refusal shown, then the save.
    void deliveryZoneSave() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        auto opened = page->openDeliveryZone(standin::kBranchCenterId);
        DeliveryZoneFormSheet *form = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (form = topVisible<DeliveryZoneFormSheet>(h.window)) != nullptr; }, 5000));
        QVERIFY(!form->saveButton()->isEnabled());
        // An average over no corners has no value, so an empty list gives a fixed position, here
        // latitude 35.6892, instead of dividing by zero.
        QCOMPARE(DeliveryZoneFormSheet::centroid({}).lat, 35.6892);
        // No area yet: the panel opens the full-screen editor; closing it keeps nothing.
        auto *panel = apptest::waitFind<QAbstractButton>(*form, QStringLiteral("zoneDrawButton"));
        QVERIFY(panel);
        shootAll(form->window(), QStringLiteral("delivery_zone_empty"));
        QTest::mouseClick(panel, Qt::LeftButton);
        DeliveryZoneMapPickerSheet *picker = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (picker = topVisible<DeliveryZoneMapPickerSheet>(h.window)) != nullptr; },
                                5000));
        // The picker is the content of a bottom sheet, and it is the frame that can be closed. The
        // walk starts at the picker, goes up through its parents and closes the first frame it
        // meets with no result, as a dismissal.
        for (QWidget *w = picker; w; w = w->parentWidget())
            if (auto *sheet = qobject_cast<QiroBottomSheet *>(w)) {
                sheet->closeWith(std::nullopt);
                break;
            }
        // Waits until the editor is gone. Otherwise the search for the editor opened later could
        // find this one while it is still closing.
        QVERIFY(QTest::qWaitFor([&] { return topVisible<DeliveryZoneMapPickerSheet>(h.window) == nullptr; }, 5000));
        QVERIFY(form->polygon().isEmpty());

        // Required fields stop the save before any request.
        h.cloud->fake().clearRequests();
        form->minOrderText()->setText(QStringLiteral("۰"));
        // At this first save the name and the fee are empty and no area is drawn; for the next one
        // the fee is a word instead of digits. Neither reaches the cloud, and the count below
        // covers requests of any method.
        waitFor(form->save());
        form->feeText()->setText(QStringLiteral("سی"));
        waitFor(form->save());
        QCOMPARE(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/branches/brn-0001/delivery-zones")).size(), 0);

        // Two corners are refused; the editor adds a third.
        form->nameText()->setText(QStringLiteral("محدوده ونک"));
        form->feeText()->setText(QStringLiteral("۳۵,۰۰۰"));
        // Two corners enclose no area, so the save stops in the form although name and fee are now
        // filled in. The two are kept and become the start of the drawing in the editor.
        form->setPolygon({{35.757, 51.40}, {35.760, 51.415}});
        waitFor(form->save());
        QCOMPARE(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/branches/brn-0001/delivery-zones")).size(), 0);
        auto drawing = form->openMapPicker();
        DeliveryZoneMapPickerSheet *editor = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (editor = topVisible<DeliveryZoneMapPickerSheet>(h.window)) != nullptr; },
                                5000));
        QCOMPARE(editor->points().size(), 2);
        // A pin takes the map's centre. From the two corners given, the first pin makes three and
        // the second makes four; undo drops the second, so 35.75, 51.42 remains as the third
        // corner and appears in the saved body.
        editor->map()->setCenter(GeoPoint{35.750, 51.420});
        editor->pinCurrentPoint();
        editor->map()->setCenter(GeoPoint{35.790, 51.300});
        editor->pinCurrentPoint();
        editor->undoLastPoint();
        shootAll(editor->window(), QStringLiteral("delivery_zone_editor"));
        QTest::mouseClick(editor->findChild<QWidget *>(QStringLiteral("deliveryZoneConfirm")), Qt::LeftButton);
        waitFor(std::move(drawing));
        QCOMPARE(form->polygon().size(), 3);
        // The preview numbers the corners in the order they were drawn.
        TileMapView *preview = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // More than one preview map can exist under this name, so hidden ones are skipped.
                // isHidden looks at the widget's own flag and not at whether its ancestors are on
                // screen.
                for (auto *map : form->findChildren<TileMapView *>(QStringLiteral("zonePreviewMap")))
                    if (!map->isHidden()) preview = map;
                return preview != nullptr;
            },
            5000));
        QStringList numbers;
        for (const auto &marker : preview->markers())
            numbers << marker.label;
        QCOMPARE(numbers, (QStringList{QStringLiteral("۱"), QStringLiteral("۲"), QStringLiteral("۳")}));
        QVERIFY(form->findChild<QWidget *>(QStringLiteral("zonePointCountIcon")));
        // The shown preview's badge counts in ASCII digits.
        auto *badgeCount = preview->parentWidget()->findChild<ThemedLabel *>(QStringLiteral("zonePointCount"));
        QVERIFY(badgeCount);
        QCOMPARE(badgeCount->text(), QStringLiteral("3 نقطه ثبت شده"));
        // A changed form asks before it closes.
        QiroBottomSheet *frame = nullptr;
        // Climbs from the form to the nearest bottom sheet around it, because it is the frame that
        // decides whether the sheet may close.
        for (QWidget *w = form; w && !frame; w = w->parentWidget())
            frame = qobject_cast<QiroBottomSheet *>(w);
        QVERIFY(frame);
        QVERIFY(!frame->canPop());
        shootAll(form->window(), QStringLiteral("delivery_zone_form"));

        // The cloud's 422 keeps the sheet open with the values.
        h.cloud->fake().failNext(
            QStringLiteral("/v1/vendor/branches/brn-0001/delivery-zones"), 422, 1,
            QByteArray(
                R"({"message":"این محدوده با محدوده دیگری هم‌پوشانی دارد.",)"
                R"("errors":{"polygon":["این محدوده با محدوده دیگری هم‌پوشانی دارد."]}})"),
            QStringLiteral("POST"));
        waitFor(form->save());
        QVERIFY(!form->isSaving());
        // Compares the pointer, so it must be the same sheet, still holding its values, and not a
        // newly opened one. The next save sends those values again without any retyping.
        QVERIFY(topVisible<DeliveryZoneFormSheet>(h.window) == form);

        waitFor(form->save());
        waitFor(std::move(opened));
        const auto posts = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/branches/brn-0001/delivery-zones"),
                                                      QStringLiteral("POST"));
        // Takes the last POST because the log is not cleared between the refused save and this
        // one. The typed fee ۳۵,۰۰۰ becomes 35000.0 and ۰ becomes 0.0. The three corners go out in
        // drawing order, without the first one repeated at the end.
        QCOMPARE(QString::fromUtf8(posts.last().body),
                 QStringLiteral(
                     R"({"name":"محدوده ونک","delivery_fee":35000.0,"min_order_amount":0.0,"is_active":true,)"
                     R"("polygon":[{"lat":35.757,"lng":51.4},{"lat":35.76,"lng":51.415},{"lat":35.75,"lng":51.42}]})"));
        // The stand-in's two sample zones and the new one.
        QCOMPARE(h.count("SELECT COUNT(*) FROM delivery_zones WHERE branch_id = 'brn-0001'"), 3);
    }
    // The zone editor through the real form, over the vendor's zones the
    // stand-in answers for the map's area (one added that overlaps the sample
    // "مرکز شهر"): the chip names each snap and the pin button what it
    // records; a new edge gets a corner on each border it crosses; the
    // closing snap; a corner selected on its marker and moved; a middle
    // handle; cancel, a map tap and undo; what was drawn is saved as it is.
    void deliveryZoneEditing() {
        namespace zs = zone_snap;
        Harness h;
        h.signIn();
        // Covers latitude 35.690 to 35.700 and longitude 51.405 to 51.415. The coordinates used
        // further down are worked out from these borders, so changing the square changes the
        // corner counts there.
        const Json square =
            Json::array({Json{{"lat", 35.700}, {"lng", 51.405}}, Json{{"lat", 35.700}, {"lng", 51.415}},
                         Json{{"lat", 35.690}, {"lng", 51.415}}, Json{{"lat", 35.690}, {"lng", 51.405}}});
        // Sent through the app's own client after the sign-in, and before the editor opens, so
        // that the zone is among the neighbours from the editor's first request.
        waitFor(h.root().cloud().cachedApiClient().post(
            QStringLiteral("/v1/vendor/delivery-zones"),
            Json{{"name", "ونک"}, {"delivery_fee", 20000}, {"is_active", true}, {"polygon", square}}));
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        auto opened = page->openDeliveryZone(standin::kBranchCenterId);
        DeliveryZoneFormSheet *form = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (form = topVisible<DeliveryZoneFormSheet>(h.window)) != nullptr; }, 5000));
        h.cloud->fake().clearRequests();
        auto drawing = form->openMapPicker();
        DeliveryZoneMapPickerSheet *editor = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (editor = topVisible<DeliveryZoneMapPickerSheet>(h.window)) != nullptr; },
                                5000));
        TileMapView *map = editor->map();
        // The area asked for and the pixel places of markers both depend on the map's size, so the
        // layout has to be done first.
        QVERIFY(QTest::qWaitFor([&] { return map->width() > 300 && map->height() >= 260; }, 5000));
        // The neighbours come for the map's area.
        QVERIFY(QTest::qWaitFor([&] { return editor->nearbyZones().size() >= 2; }, 10000));
        const auto asks =
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/delivery-zones"), QStringLiteral("GET"));
        QVERIFY(!asks.isEmpty());
        for (const char *key : {"sw_lat", "sw_lng", "ne_lat", "ne_lng"})
            QVERIFY(!asks.first().queryValue(QString::fromLatin1(key)).isEmpty());
        QStringList names;
        for (const DeliveryZone &z : editor->nearbyZones())
            names << z.name;
        QVERIFY(names.contains(QStringLiteral("مرکز شهر")) && names.contains(QStringLiteral("ونک")));
        const auto centreAt = [&](zs::LatLng p) { map->setCenter(GeoPoint{p.lat, p.lng}); };
        // The neighbours of the whole drawing, fetched for a wider view; the last answer wins.
        const auto loadAround = [&] {
            // Each zoom level halves the span shown, so at 14 the view reaches four times as far
            // each way as at 16. Going back to 16 keeps the neighbours fetched here, and the steps
            // that follow rely on both zones being known.
            map->setZoom(14);
            centreAt({35.699, 51.405});
            waitFor(editor->fetchNearbyZones());
            map->setZoom(16);
        };
        loadAround();
        const auto pinText = [&] { return editor->pinButton()->text(); };
        auto *centrePin = editor->findChild<QWidget *>(QStringLiteral("deliveryZoneCentrePin"));
        // Where the east border of "مرکز شهر" crosses the north border of "ونک".
        const zs::LatLng crossing =
            *zs::segmentIntersection({35.7080, 51.4070}, {35.6950, 51.4090}, {35.700, 51.405}, {35.700, 51.415});
        // The slanted border reaches latitude 35.700 after 0.008 of its 0.013 degrees, which puts
        // the crossing at longitude 51.4082 or so, within the square's north border. The map is
        // centred a little off it, so the exact corner recorded below can only come from the snap.
        centreAt(zs::offset(crossing, 20, 300));
        QCOMPARE(editor->snapChipText(), QStringLiteral("تقاطع مرزها (مرکز شهر / ونک)"));
        QCOMPARE(pinText(), QStringLiteral("ثبت نقطه (متصل به مرز)"));
        // The centre pin and a snap exclude each other: the pin is hidden while a snap holds and
        // shown again once there is none.
        QVERIFY(centrePin->isHidden());
        QVERIFY(editor->findChild<QWidget *>(QStringLiteral("deliveryZoneSnapChip"))->isVisible());
        shootAll(editor->window(), QStringLiteral("delivery_zone_snap"));
        QTest::mouseClick(editor->pinButton(), Qt::LeftButton);
        QCOMPARE(editor->points().size(), 1);
        QCOMPARE((zs::LatLng{editor->points()[0].lat, editor->points()[0].lng}), crossing);

        const zs::LatLng corner{35.7060, 51.3920};
        centreAt(zs::offset(corner, 30, 20));
        QCOMPARE(editor->snapChipText(), QStringLiteral("نقطه مشترک مرکز شهر"));
        editor->pinCurrentPoint();
        QCOMPARE((zs::LatLng{editor->points()[1].lat, editor->points()[1].lng}), corner);
        centreAt({35.7000, 51.3990});
        QCOMPARE(editor->snapChipText(), QStringLiteral("مرز مجاز"));
        centreAt(zs::offset({35.6995, 51.3930}, 50, 270));
        QCOMPARE(editor->snapChipText(), QStringLiteral("متصل به مرز مرکز شهر"));
        // Below zoom 8 there are no neighbours and no snap; back at 16 they come again.
        map->setZoom(7.9);
        // Checked without a wait: zooming out drops the neighbours, and the snap with them, at
        // once.
        QVERIFY(editor->nearbyZones().isEmpty());
        QVERIFY(!editor->snapTarget());
        QCOMPARE(pinText(), QStringLiteral("ثبت نقطه در موقعیت فعلی"));
        QVERIFY(!centrePin->isHidden());
        map->setZoom(16);
        // The refetch after a map move hangs on the harness clock, so the test moves that clock on
        // instead of sleeping. The answer itself still comes through the event loop, hence the
        // wait that follows.
        h.clock.advance(600ms);
        QVERIFY(QTest::qWaitFor([&] { return !editor->nearbyZones().isEmpty(); }, 10000));
        loadAround();

        // West of both zones to east of them: four borders crossed, in order.
        centreAt({35.698, 51.385});
        editor->pinCurrentPoint();
        centreAt({35.698, 51.425});
        QVERIFY(!editor->snapTarget());
        // There were three corners before this pin. The new edge adds four border corners and its
        // own end, making eight, with the border corners at indexes 3 to 6. The square gives
        // 51.405 and 51.415, and the slanted border about 51.4085 between them, so the longitudes
        // have to rise from one to the next.
        editor->pinCurrentPoint();
        QCOMPARE(editor->points().size(), 8);
        for (int i = 3; i < 7; ++i) {
            QVERIFY(editor->points()[i].lng > editor->points()[i - 1].lng);
            QVERIFY(std::abs(editor->points()[i].lat - 35.698) < 1e-9);
        }
        QCOMPARE(editor->pointCountLabel()->text(), QStringLiteral("8 نقطه ثبت شده")); // plain digits

        // Near the first corner the ring closes on it.
        centreAt(zs::offset(crossing, 40, 120));
        QCOMPARE(editor->snapChipText(), QStringLiteral("بستن چندضلعی"));
        editor->pinCurrentPoint();
        QCOMPARE(editor->points().size(), 10); // and a corner where the last edge leaves "ونک"
        // The closing snap repeats the first corner as the last one, so a closed ring holds one
        // entry more than it has distinct corners.
        QCOMPARE(editor->points().last().lat, editor->points().first().lat);
        QCOMPARE(editor->points().last().lng, editor->points().first().lng);

        // A corner picked on its marker, then moved.
        centreAt(corner);
        // The marker's place is given in the map's own pixels, which is why the map was first
        // centred on that corner. A real click goes through the map's mouse handling, unlike the
        // tapVertex calls further down.
        QTest::mouseClick(map, Qt::LeftButton, {}, editor->vertexMarkerAt(1).toPoint());
        QCOMPARE(editor->selectedIndex(), 1);
        // The index counts from 0 and the texts from 1, so corner 1 reads as 2. The banner writes
        // it as an ASCII digit, the button as a Persian one.
        QCOMPARE(
            editor->selectionBannerText(),
            QStringLiteral("نقطه 2 انتخاب شد؛ نقشه را روی موقعیت جدید حرکت داده و دکمه «ثبت تغییر موقعیت» را بزنید."));
        QCOMPARE(pinText(), QStringLiteral("ثبت تغییر موقعیت نقطه ۲"));
        QVERIFY(editor->cancelEditButton()->isVisible());
        shootAll(editor->window(), QStringLiteral("delivery_zone_move"));
        // The same spot offered to close the ring a moment ago. With a corner selected it gives
        // the crossing of the borders instead.
        centreAt(zs::offset(crossing, 40, 120));
        QCOMPARE(editor->snapTarget()->type, zs::SnapTargetType::zoneIntersection); // no closing while moving
        const zs::LatLng moved{35.705, 51.420};
        centreAt(moved);
        QVERIFY(!editor->snapTarget());
        // With a corner selected, the pin replaces it and adds none for itself. The edge to the
        // next corner passes the square between latitudes 35.704 and 35.702, above its border at
        // 35.700, so only the other zone adds corners: ten become twelve. They go in after the
        // moved corner, which keeps index 1.
        editor->pinCurrentPoint();
        QCOMPARE(editor->selectedIndex(), -1);
        QVERIFY(editor->selectionBanner()->isHidden());
        QCOMPARE(editor->points().size(), 12); // the leaving edge crosses "مرکز شهر" twice
        QCOMPARE((zs::LatLng{editor->points()[1].lat, editor->points()[1].lng}), moved);

        // A middle handle adds a corner and selects it; cancel lets it go.
        centreAt({35.7025, 51.4141});
        // Handle 0 lies midway between corners 0 and 1. From about 35.700, 51.4082 to 35.705,
        // 51.420 that is 35.7025, 51.4141, where the map was just centred. The new corner takes
        // index 1 and the former one moves to 2.
        QTest::mouseClick(map, Qt::LeftButton, {}, editor->midpointHandleAt(0).toPoint());
        QCOMPARE(editor->points().size(), 13);
        QCOMPARE(editor->selectedIndex(), 1);
        QCOMPARE(pinText(), QStringLiteral("ثبت تغییر موقعیت نقطه ۲"));
        // Cancel ends the selection but does not take back the corner the handle added: the count
        // is still 13 after the tap below.
        QTest::mouseClick(editor->cancelEditButton(), Qt::LeftButton);
        QCOMPARE(editor->selectedIndex(), -1);
        QVERIFY(editor->cancelEditButton()->isHidden());
        // A tap on open ground adds nothing and lets a selection go.
        editor->tapVertex(2);
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(30, map->height() / 3));
        QCOMPARE(editor->selectedIndex(), -1);
        QCOMPARE(editor->points().size(), 13);
        // Undo takes the last corner, not the selected one.
        editor->tapVertex(2);
        // Copied before the undo, because the list changes with it. The corner removed is the one
        // that closed the ring, so twelve remain, the selected corner keeps its place, and the
        // drawing is open again.
        const DeliveryZonePoint second = editor->points()[2];
        QTest::mouseClick(editor->findChild<QWidget *>(QStringLiteral("deliveryZoneUndo")), Qt::LeftButton);
        QCOMPARE(editor->points().size(), 12);
        QCOMPARE(editor->points()[2].lng, second.lng);
        QCOMPARE(editor->selectedIndex(), -1);

        // A found place moves the map there.
        QVERIFY(editor->searchBox());
        waitFor(editor->searchBox()->search(QStringLiteral("آباد")));
        QVERIFY(!editor->searchBox()->results().isEmpty());
        // Taken as a copy before the pick, so the comparison does not depend on whether the result
        // list outlives it. The zoom was 16 until now, so 15.5 shows that the pick sets the zoom
        // as well.
        const LocationSearchResult found = editor->searchBox()->results().first();
        editor->searchBox()->pick(0);
        QCOMPARE(map->center(), (GeoPoint{found.lat, found.lng}));
        QCOMPARE(map->zoom(), 15.5);

        QTest::mouseClick(editor->findChild<QWidget *>(QStringLiteral("deliveryZoneConfirm")), Qt::LeftButton);
        waitFor(std::move(drawing));
        QCOMPARE(form->polygon().size(), 12);
        form->nameText()->setText(QStringLiteral("محدوده غرب"));
        form->feeText()->setText(QStringLiteral("۲۰,۰۰۰"));
        waitFor(form->save());
        waitFor(std::move(opened));
        const auto posts = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/branches/brn-0001/delivery-zones"),
                                                      QStringLiteral("POST"));
        QCOMPARE(posts.size(), 1);
        // The corners added at the borders are sent like the ones pinned by hand: twelve were
        // confirmed and twelve arrive. QCOMPARE needs the same type on both sides, hence the
        // size_t.
        QCOMPARE(qiro::common::json::parseStrict(posts.last().body)["polygon"].size(), std::size_t(12));
    }

    // An empty drawing is confirmed as it is.
    void emptyZoneConfirms() {
        Harness h;
        h.signIn();
        QWidget *context = h.view;
        // Opened directly, without a branch or a form around it, so the result of the editor's own
        // task can be checked.
        auto drawing = DeliveryZoneMapPickerSheet::show(context, GavrelTileLayer{}, std::nullopt, {});
        DeliveryZoneMapPickerSheet *editor = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (editor = topVisible<DeliveryZoneMapPickerSheet>(h.window)) != nullptr; },
                                5000));
        // With no corner drawn there is nothing to undo, yet confirming still works.
        QVERIFY(!editor->findChild<QWidget *>(QStringLiteral("deliveryZoneUndo"))->isEnabled());
        QTest::mouseClick(editor->findChild<QWidget *>(QStringLiteral("deliveryZoneConfirm")), Qt::LeftButton);
        const auto chosen = waitFor(std::move(drawing));
        // The result tells two cases apart: a confirmed empty drawing is a value holding an empty
        // list, while no value at all would mean that nothing was chosen.
        QVERIFY(chosen && chosen->isEmpty());
    }
};

// Supplies main with the application object the widgets need, and runs the slots. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(VenueSheetsTest)
#include "tst_venue_sheets.moc"
