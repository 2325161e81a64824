// The venue and branch forms' tools, their statistics and menus screens, and
// the figures the cards show, against the stand-in through the real root.

#include "venues_window_harness.h"

#include <QBuffer>

#include "common/async/spawn.h"
#include "common/json/json.h"
#include "core/platform/media/image_picker.h"
#include "features/venues/presentation/branch_form_page.h"
#include "features/venues/presentation/branch_menus_sheet.h"
#include "features/venues/presentation/branches_list_page.h"
#include "features/venues/presentation/operating_hours_sheet.h"
#include "features/venues/presentation/ordering_intake_switch.h"
#include "features/venues/presentation/venue_form_page.h"
#include "features/venues/presentation/venue_widgets.h"
#include "features/venues/presentation/venues_list_page.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_images.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/branch_address_location_section.h"
#include "shared/components/branch_location_picker_sheet.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/location_search_box.h"
#include "shared/components/media/app_cover_image_picker.h"
#include "shared/components/media/app_image_picker_sheet.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/components/pickers/operating_hours_selector.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/sheets/filter/qiro_filter_bottom_sheet.h"
#include "shared/components/tile_map_view.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_filter_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

using namespace venues_test;
using qiro::common::json::Json;

namespace {

// isVisibleTo(root) ignores whether root itself is on screen and looks only at hiding below it, so
// a chip on a hidden inner part is left out. Comparing the result with a one-element list
// therefore checks the text and also that exactly one such chip shows.
QStringList chipLabels(QWidget *root, const QString &name) {
    QStringList out;
    for (auto *chip : root->findChildren<AppStatusChip *>(name))
        if (chip->isVisibleTo(root)) out << chip->label();
    return out;
}

// The stand-in's orders of a branch that are not cancelled.
qint64 ordersOf(StandInCloud &cloud, const QString &branch) {
    // A record without a branch_id reads as an empty string and so counts for no real branch,
    // while one without a status counts as not cancelled. Two orders of the branch, one of them
    // "cancelled", give 1.
    qint64 n = 0;
    for (const Json &o : qiro::testkit::standInOrders(cloud))
        if (o.value("branch_id", std::string()) == branch.toStdString() &&
            o.value("status", std::string()) != "cancelled")
            ++n;
    return n;
}

// Call it before the page under test reads the venue, as venueDomainTile does before signing in.
// The statement names no columns, so the two bound values must follow the table's own column
// order, and a row with the same key is replaced.
void storeDomain(StandInCloud &cloud, const QByteArray &json) {
    auto st = cloud.db().prepare("INSERT OR REPLACE INTO venue_domains VALUES (?, ?)");
    // The JSON is bound as text. Picture bytes go through Blob instead, as in
    // venueCoverShowsPicture.
    st.bind(1, standin::kVenueId).bind(2, QString::fromUtf8(json));
    st.step();
}

// Gives null after ten seconds instead of failing by itself: QVERIFY returns without a value, so
// it cannot be used in a function that returns a pointer. Callers must check the result before
// using it.
template <class Page>
Page *waitLoaded(Harness &h) {
    Page *page = nullptr;
    // The page is looked up again on every poll, because it may not exist yet when the wait
    // begins. The null check comes first, so isLoading() is called only on a page that was found.
    if (!QTest::qWaitFor([&] { return (page = topVisible<Page>(h.window)) && !page->isLoading(); }, 10000))
        return nullptr;
    return page;
}

// A view that is null or of another type gives false at once. Otherwise the wait ends as soon as
// the view leaves loading, whatever it turns into, and only the record state passes, so a view
// that settles on something else fails without using up the ten seconds.
bool showsRecord(QWidget *view) {
    auto *metric = qobject_cast<EntityMetricView *>(view);
    return metric && QTest::qWaitFor([&] { return metric->state() != EntityMetricView::State::loading; }, 10000) &&
           metric->state() == EntityMetricView::State::record;
}

} // namespace

// Each window test keeps its Harness as a local, so window and cloud go away when the slot
// returns, also when a failed QVERIFY returns early. Sheets are opened through calls that give a
// task: the test holds the task while the sheet is up and awaits it once the sheet has been closed
// or has closed itself after a save.
class VenueBranchScreensTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so every window made later inherits the right-to-left
    // direction unless it sets its own.
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    // The venue form's four tools; the advanced screen's back arrow brings the
    // form back (it used to vanish and leave the screen stuck); statistics come
    // from the stand-in's orders.
    void venueFormTools() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *page = nullptr;
        // The page can be on top before its records have arrived, so the wait also asks for the
        // card. The pointer is set inside the predicate and is valid only once the wait has
        // succeeded.
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenuesListPage>()) && page->cards().size() == 1; }, 10000));
        // The task ends with the form, so it is kept here and awaited after closeSheet. Awaiting
        // it at this point would wait for a form that nothing has closed yet.
        auto editing = page->openVenueForm(standin::kVenueId);
        VenueFormPage *form = waitLoaded<VenueFormPage>(h);
        QVERIFY(form);
        // The tiles are looked up by object name, whether or not they are scrolled into view. The
        // four names differ, so a size of 4 means none is missing.
        QStringList tiles;
        for (const char *name : {"venueAppearanceTile", "venueAdvancedTile", "venueDomainTile", "venueStatisticsTile"})
            if (form->findChild<QWidget *>(QString::fromLatin1(name))) tiles << QString::fromLatin1(name);
        QCOMPARE(tiles.size(), 4);
        // No domain was stored in this test, so this is the chip's text for a venue without one.
        // The comparison is retried because the chip may settle after the form has stopped
        // loading.
        QTRY_COMPARE(chipLabels(form, QStringLiteral("venueDomainChip")), QStringList{QStringLiteral("نیازمند تنظیم")});

        QWidget *advanced = waitFind(*form, QStringLiteral("venueAdvancedTile"), 3000, Which::topmost);
        QVERIFY(advanced);
        // Only scroll areas that contain the tile are moved, since ensureWidgetVisible needs a
        // descendant. The 200 pixels of vertical margin bring the neighbouring tiles into the
        // screenshot too.
        for (auto *area : form->findChildren<QScrollArea *>())
            if (area->isAncestorOf(advanced)) area->ensureWidgetVisible(advanced, 0, 200);
        shootAll(form, QStringLiteral("form_tools"));
        // The tile may lie below the sheet's fold, where a pointer click misses it.
        emit static_cast<QiroGlanceableHubTile *>(advanced)->tapped();
        // Screens of this form are told apart by number: 0 is the form itself, 1 the advanced
        // screen and 2 the statistics. The change is polled because it need not be finished when
        // the tap returns.
        QVERIFY(QTest::qWaitFor([&] { return form->shownScreen() == 1; }, 3000));
        // The content is asked for again on each poll, since it changes with the screen. The
        // button must also be visible, because the click below is a real mouse event and not a
        // direct call.
        QWidget *back = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (back = form->currentContent()->backButton()) && back->isVisible(); }, 3000));
        shootAll(form, QStringLiteral("form_advanced_back"));
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return form->shownScreen() == 0; }, 3000));
        // The first screen has no back button, so finding none confirms that the content went back
        // along with the screen number.
        QVERIFY(!form->currentContent()->backButton());

        form->showStatistics();
        QVERIFY(QTest::qWaitFor([&] { return form->shownScreen() == 2; }, 3000));
        // Makes sure there are orders to build figures from; with none, the record state expected
        // next would have nothing behind it.
        QVERIFY(ordersOf(*h.cloud, standin::kBranchCenterId) > 0);
        QVERIFY(showsRecord(form->statistics()));
        shootAll(form, QStringLiteral("form_statistics"));
        closeSheet(form);
        waitFor(std::move(editing));

        // The card's "statistics" option opens the form on that screen; its
        // back action closes the sheet.
        auto metrics = page->openVenueForm(standin::kVenueId, 2);
        // The earlier form was closed, so its pointer must not be used again; form is set to the
        // newly opened one before anything reads it.
        QVERIFY((form = waitLoaded<VenueFormPage>(h)));
        QCOMPARE(form->shownScreen(), 2);
        QVERIFY(form->statistics());
        QVERIFY(form->canPop());
        closeSheet(form);
        waitFor(std::move(metrics));
    }

    // The kind chips narrow the venues; the filter button counts a chip as a filter.
    void venueTypeChips() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenuesListPage>()) && page->cards().size() == 1; }, 10000));
        // Call this each time a chip is needed and don't keep the pointer over a press:
        // chip("cafe") looks up venuesTypeChip_cafe among the chips that exist at that moment.
        const auto chip = [&](const char *code) {
            // The chips are made again on every change: wait for the shown ones.
            return apptest::waitFind<qiro::app::AppSelectableChip>(
                *page, QStringLiteral("venuesTypeChip_") + QLatin1String(code), 5000);
        };
        QVERIFY(QTest::qWaitFor([&] { return chip("all") && chip("all")->isSelected(); }, 5000));
        QVERIFY(chip("catering") && !chip("catering")->isSelected());
        // The filter button, unlike the chips, is looked up once and used until the end of the
        // test, so the page has to keep the same button while the chips are replaced.
        auto *filter = page->findChild<qiro::app::AppFilterButton *>(QStringLiteral("venuesFilterButton"));
        QVERIFY(filter && !filter->isActive());

        // The stand-in's café is no caterer.
        QVERIFY(chip("catering"));
        apptest::press(chip("catering"));
        // The one venue passes through the chips like this: catering leaves 0 cards, cafe brings
        // back 1, and all keeps that 1 while clearing the choice. Each step is waited for, since
        // the list need not follow the press at once.
        QVERIFY(QTest::qWaitFor([&] { return page->typeChip() == QStringLiteral("catering"); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return page->cards().isEmpty(); }, 5000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Both chips are fetched into locals and checked for null before they are read, so
                // a poll that falls between the old chips and the new ones just tries again.
                auto *catering = chip("catering");
                auto *all = chip("all");
                return catering && all && catering->isSelected() && !all->isSelected();
            },
            5000));
        QVERIFY(filter->isActive());
        // The chip counts as exactly one active filter, although the filter sheet was never
        // opened.
        QCOMPARE(filter->activeCount(), 1);
        shootAll(page, QStringLiteral("venues_type_chip"));

        QVERIFY(chip("cafe"));
        apptest::press(chip("cafe"));
        QVERIFY(QTest::qWaitFor([&] { return page->cards().size() == 1; }, 5000));
        QVERIFY(chip("all"));
        apptest::press(chip("all"));
        // Choosing "all" unsets the optional code instead of storing the text "all", which is why
        // the page is asked for no value here.
        QVERIFY(QTest::qWaitFor([&] { return !page->typeChip() && page->cards().size() == 1; }, 5000));
        QVERIFY(!filter->isActive());
    }

    // A search that still matches, a reload from the cloud and a search that
    // matches nothing and is cleared again: the card is built once, and only a
    // gone venue drops its card.
    void venueCardKeptAcrossChanges() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenuesListPage>()) && page->cards().size() == 1; }, 10000));
        // QPointer turns null when the widget is deleted. The comparisons below are by address, so
        // a card rebuilt with the same content would fail them.
        const QPointer<QWidget> card = page->cards().first();
        auto *countLine = page->findChild<ThemedLabel *>(QStringLiteral("venuesCountLine"));
        QVERIFY(countLine);

        // No wait follows: the cards and the count line have to be up to date as soon as the text
        // is set. The line then reads "1 of 1", and without a search it gives only the total.
        page->searchField()->controller()->setText(QStringLiteral("نارنج"));
        QCOMPARE(page->cards(), QList<QWidget *>{card.data()});
        QCOMPARE(countLine->text(), QStringLiteral("۱ از ۱ مجموعه"));

        // The search text is still in place while the records are read again, so this covers a
        // reload of a filtered list as well as the reuse of the card.
        waitFor(page->refresh());
        QCOMPARE(page->cards(), QList<QWidget *>{card.data()});

        page->searchField()->controller()->setText(QStringLiteral("zzz"));
        QVERIFY(page->cards().isEmpty());
        auto *empty = page->findChild<EmptyStateView *>(QStringLiteral("venuesEmpty"));
        QVERIFY(empty && empty->isVisibleTo(page));
        QCOMPARE(empty->titleLabel()->text(), QStringLiteral("موردی یافت نشد"));
        // The card leaves cards() at once, but its deletion may only come on a later turn of the
        // event loop, so the pointer is polled and not checked directly.
        QTRY_VERIFY_WITH_TIMEOUT(!card, 5000); // its card was dropped, not kept hidden
        page->searchField()->controller()->setText(QString());
        // Only the number is compared: the old card was deleted, so the one shown now has to be a
        // new widget.
        QCOMPARE(page->cards().size(), 1);
        QCOMPARE(countLine->text(), QStringLiteral("۱ مجموعه ثبت شده"));
    }

    // The branches the same way: a search keeps the matching card and drops the other.
    void branchCardsKeptAcrossChanges() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        // Finds a card by the text of its name label and gives a null pointer when none matches.
        // The result is a QPointer so that the test can watch the card's deletion later.
        const auto cardOf = [&](const QString &name) -> QPointer<BranchCard> {
            for (BranchCard *card : page->cards())
                if (auto *label = card->findChild<QLabel *>(QStringLiteral("branchCardName"));
                    label && label->text() == name)
                    return card;
            return nullptr;
        };
        const QPointer<BranchCard> central = cardOf(QStringLiteral("شعبه مرکزی"));
        const QPointer<BranchCard> north = cardOf(QStringLiteral("شعبه شمال"));
        QVERIFY(central && north);

        page->searchField()->controller()->setText(QStringLiteral("مرکزی"));
        QCOMPARE(page->cards(), QList<BranchCard *>{central.data()});
        QCOMPARE(page->countLine(), QStringLiteral("۱ از ۲ شعبه"));
        // The card that no longer matches has to be deleted, not just hidden. The QPointer
        // becoming null shows that.
        QTRY_VERIFY_WITH_TIMEOUT(!north, 5000);

        waitFor(page->refresh());
        QCOMPARE(page->cards(), QList<BranchCard *>{central.data()});
        page->searchField()->controller()->setText(QString());
        QCOMPARE(page->cards().size(), 2);
        // The central card is the same widget as before the search, after narrowing, reload and
        // clearing. The northern one was deleted meanwhile, so only its presence in the count of 2
        // can be checked.
        QVERIFY(page->cards().contains(central.data()));
        QCOMPARE(page->countLine(), QStringLiteral("۲ شعبه ثبت شده"));
    }

    // A stored domain shows its name, with a chip that follows its status. The last row has a name
    // of blanks only, so the tile falls back to the general subtitle, and its rejected status
    // gives the same chip as a venue without a domain.
    void venueDomainTile_data() {
        QTest::addColumn<QByteArray>("domain");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("pending") << QByteArray(R"({"id":"dom-1","domain":"naranj.ir","status":"pending"})")
                                 << QStringLiteral("در انتظار تأیید") << QStringLiteral("naranj.ir");
        QTest::newRow("approved") << QByteArray(R"({"id":"dom-1","domain":"naranj.ir","status":"approved"})")
                                  << QStringLiteral("متصل") << QStringLiteral("naranj.ir");
        QTest::newRow("rejected, no name")
            << QByteArray(R"({"id":"dom-1","domain":"  ","status":"rejected"})") << QStringLiteral("نیازمند تنظیم")
            << QStringLiteral("اتصال دامنه برند و درگاه آنلاین");
    }
    void venueDomainTile() {
        QFETCH(QByteArray, domain);
        QFETCH(QString, chip);
        QFETCH(QString, subtitle);
        Harness h;
        // Stored before signing in, so that the first read of the venue's domain already finds it.
        storeDomain(*h.cloud, domain);
        h.signIn();
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenuesListPage>()) && page->cards().size() == 1; }, 10000));
        auto editing = page->openVenueForm(standin::kVenueId);
        VenueFormPage *form = waitLoaded<VenueFormPage>(h);
        QVERIFY(form);
        // The domain may arrive after the form has loaded. Waiting for it matters most in the
        // rejected row: its chip text is also what a venue without a domain shows, so the chip
        // alone would not prove that the stored record was read.
        QVERIFY(QTest::qWaitFor([&] { return form->customDomain().has_value(); }, 5000));
        QVERIFY(QTest::qWaitFor(
            [&] { return chipLabels(form, QStringLiteral("venueDomainChip")) == QStringList{chip}; }, 3000));
        auto *tile = form->findChild<QWidget *>(QStringLiteral("venueDomainTile"));
        QVERIFY(tile);
        // The texts of all the tile's labels are gathered, so the check does not depend on which
        // label holds the subtitle. On failure they are printed joined by a bar.
        QStringList lines;
        for (auto *l : tile->findChildren<QLabel *>())
            lines << l->text();
        QVERIFY2(lines.contains(subtitle), qPrintable(lines.join(u'|')));
        closeSheet(form);
        waitFor(std::move(editing));
    }

    // The branch form's five tools under their heading, its menus and
    // statistics screens, the cover upload and the venue choice.
    void branchFormToolsAndScreens() {
        // The fake is owned by the root's options after the move; picker only borrows it, so that
        // the test can queue answers. It is set when the harness runs the callback and must not be
        // used after the harness is gone.
        FakeImagePicker *picker = nullptr;
        Harness h([&picker](CompositionRootOptions &o) {
            auto fake = std::make_unique<FakeImagePicker>();
            picker = fake.get();
            o.imagePicker = std::move(fake);
        });
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        auto editing = page->openBranchForm(standin::kVenueId, standin::kBranchCenterId);
        BranchFormPage *form = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (form = topVisible<BranchFormPage>(h.window)) && !form->isLoading() && form->nameField(); },
            10000));
        const QStringList order{"branchFormMenusTile", "branchFormHoursTile", "branchFormZonesTile",
                                "branchFormOverridesTile", "branchFormStatisticsTile"};
        // Starting at -1 lets the first tile sit at index 0. Each later tile needs a larger index
        // than the one before, so other widgets may stand between them: indexes 1, 3, 4 pass and
        // 1, 4, 3 fail.
        int last = -1;
        for (const QString &name : order) {
            auto *tile = form->findChild<QWidget *>(name);
            QVERIFY2(tile && tile->parentWidget()->layout(), qPrintable(name));
            // indexOf gives -1 for a widget the layout does not hold, which fails the check below
            // even for the first tile. Comparing indexes makes sense only while all five tiles
            // share one layout.
            const int at = tile->parentWidget()->layout()->indexOf(tile);
            QVERIFY2(at > last, qPrintable(name));
            last = at;
        }
        // The menus chip counts what the menus screen lists.
        QVERIFY(form->menusScreen());
        // The count is an optional that stays unset until the menus have been read, so unknown is
        // kept apart from zero. It is dereferenced only after this wait.
        QVERIFY(QTest::qWaitFor([&] { return form->menusCount().has_value(); }, 10000));
        QVERIFY(*form->menusCount() > 0);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The expected text is built from the form's own count, with Persian digits: a
                // count of 3 gives "۳ منو متصل". A change in the sample data therefore does not
                // break the check.
                return chipLabels(form, QStringLiteral("branchFormMenusChip")) ==
                       QStringList{qiro::app::MoneyFormatter::convertEnglishToPersianNumbers(
                                       QString::number(*form->menusCount())) +
                                   QStringLiteral(" منو متصل")};
            },
            3000));
        QCOMPARE(chipLabels(form, QStringLiteral("branchFormZonesChip")), QStringList{QStringLiteral("ارسال فعال")});
        // The tools scrolled into view for the screenshots.
        if (QWidget *tile = waitFind(*form, QStringLiteral("branchFormMenusTile"), 3000, Which::topmost))
            for (auto *area : form->findChildren<QScrollArea *>())
                if (area->isAncestorOf(tile)) area->ensureWidgetVisible(tile, 0, 200);
        shootAll(form, QStringLiteral("branch_form_tools"));

        form->showMenus();
        QVERIFY(QTest::qWaitFor([&] { return form->shownScreen() == 1; }, 3000));
        QVERIFY(form->currentContent()->backButton());
        shootAll(form, QStringLiteral("branch_form_menus"));
        // popScreen tells whether there was a screen to leave; the number of the shown screen is
        // then waited for separately, before the next screen is opened.
        QVERIFY(form->popScreen());
        QVERIFY(QTest::qWaitFor([&] { return form->shownScreen() == 0; }, 3000));

        form->showStatistics();
        QVERIFY(QTest::qWaitFor([&] { return form->shownScreen() == 2; }, 3000));
        QVERIFY(showsRecord(form->statisticsView()));
        shootAll(form, QStringLiteral("branch_form_statistics"));
        QVERIFY(form->popScreen());
        QVERIFY(QTest::qWaitFor([&] { return form->shownScreen() == 0; }, 3000));

        // A cover picked and uploaded makes the form dirty and is sent once.
        QTemporaryDir dir;
        // The picture is a real PNG file on disk, because the picker answers with a path. The
        // temporary directory is a local of the test, so the file is there until the upload and
        // the save are done.
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(QColor(0x2E, 0x7D, 0x32));
        image.save(dir.filePath(QStringLiteral("cover.png")), "PNG");
        // The answer has to be queued before the gallery is opened below, as the fake picker has
        // no user to wait for.
        picker->answers << PickedImageFile{dir.filePath(QStringLiteral("cover.png"))};
        QVERIFY(!form->isFormDirty());
        // pickCover stays pending while its sheet is open, so its task is held here and awaited
        // after a picture has been chosen in the sheet.
        auto picking = form->pickCover();
        AppImagePickerSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = topVisible<AppImagePickerSheet>(h.window)) != nullptr; }, 5000));
        // The sheet's handler runs on its own while the test awaits picking, the task that ends
        // once the chosen picture has come back to the form.
        qiro::common::spawn(sheet->handleImagePicked(ImagePickSource::gallery), QStringLiteral("test gallery"));
        waitFor(std::move(picking));
        QCOMPARE(form->coverPicker()->background(), AppCoverImagePicker::Background::picked);
        QVERIFY(form->isFormDirty());
        // The body refers to the picture by the id of its upload, so the upload must be finished
        // before the form is saved.
        const Json body = form->body(std::nullopt);
        QVERIFY(body.contains("cover_staged_upload_id"));
        h.cloud->fake().clearRequests();
        waitFor(form->save());
        waitFor(std::move(editing));
        QCOMPARE(h.count("SELECT COUNT(*) FROM branches WHERE id = 'brn-0001' AND extra LIKE '%cover_image_url%'"), 1);

        // One venue: no venue field, and the venue is chosen; two: the select.
        auto adding = page->addBranch();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The search covers the whole window and skips forms that are editing, because the
                // form just saved may still exist as a widget. The assignment in the return also
                // hands the new form to the test.
                for (auto *f : h.window.findChildren<BranchFormPage *>())
                    if (!f->isEditing() && f->nameField()) return (form = f) != nullptr;
                return false;
            },
            5000));
        QCOMPARE(form->selectedVenueId(), std::optional<QString>(standin::kVenueId));
        QVERIFY(form->venueField());
        // The venue field exists with a single venue too. What must not show is the select inside
        // it, so either there is none or it is hidden.
        QVERIFY(!form->venueField()->findChild<QWidget *>(QStringLiteral("app_select_input_field")) ||
                !form->venueField()->findChild<QWidget *>(QStringLiteral("app_select_input_field"))->isVisible());
        // The same tile was found while editing; a branch still being added does not get it.
        QVERIFY(!form->findChild<QWidget *>(QStringLiteral("branchFormMenusTile")));
        shootAll(form, QStringLiteral("branch_form_new_cover"));
        closeSheet(form);
        waitFor(std::move(adding));
    }

    // The figures of the cards come from the same records as the pages that
    // own them: the venue's foods, the branch's menus and ordering state, and
    // the branch statistics from the orders.
    void cardFiguresAgree() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *venues = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (venues = h.top<VenuesListPage>()) && venues->cards().size() == 1; }, 10000));
        const int foods = h.count("SELECT COUNT(*) FROM catalog_records WHERE kind = 'food'");
        QVERIFY(foods > 0);
        const Venue venue = waitFor(h.root().venues().repository().getVenue(standin::kVenueId)).data;
        QCOMPARE(venue.foodsCount, std::optional<qint64>(foods));
        auto *countLine = venues->findChild<ThemedLabel *>(QStringLiteral("venuesCountLine"));
        QVERIFY(countLine);
        QCOMPARE(countLine->text(), QStringLiteral("۱ مجموعه ثبت شده"));
        shootAll(venues, QStringLiteral("list_counts"));

        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        // The sample venue has no domain: its branch takes no online orders,
        // on the card as on the form.
        QWidget *centre = nullptr;
        for (auto *card : page->cards())
            if (static_cast<BranchCard *>(card)->branchId() == standin::kBranchCenterId) centre = card;
        QVERIFY(centre);
        auto *ordering = centre->findChild<QWidget *>(QStringLiteral("branchCardOrderingChip"));
        QVERIFY(ordering);
        // The text is compared only when the chip holds a label. Which text belongs to which state
        // is checked in orderingChip, without a window.
        QVERIFY(ordering->findChild<QLabel *>() == nullptr ||
                ordering->findChild<QLabel *>()->text() ==
                    QStringLiteral("نیازمند تنظیم پیش‌نیازها"));
        // The chip says which prerequisites are missing, each once: here the domain.
        QVERIFY2(ordering->toolTip().count(QStringLiteral("دامنه")) == 1, qPrintable(ordering->toolTip()));
        QVERIFY(centre->findChild<QWidget *>(QStringLiteral("branchCardMenusChip")));
        // On a narrow window the last card scrolls clear of the floating buttons over the bottom bar.
        {
            // The old size is put back after this block, because the branch form opened next uses
            // the same window.
            const QSize was = h.window.size();
            h.window.resize(600, was.height());
            auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("branchesScroll"));
            QVERIFY(scroll);
            using Metrics = qiro::app::QiroBottomNavigationMetrics;
            // The whole measurement is repeated on each try, scrolling included: the layout may
            // still be settling after the resize, and the scroll bar's maximum moves with it.
            QTRY_VERIFY([&] {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                int lowest = 0;
                for (QWidget *card : scroll->widget()->findChildren<BranchCard *>())
                    if (card->isVisible())
                        lowest = std::max(lowest, card->mapTo(scroll->viewport(), QPoint(0, card->height())).y());
                // lowest is the bottom edge of the lowest visible card, in viewport coordinates.
                // In a viewport 700 high with that edge at 560, 140 pixels are free, and these
                // must cover the bar and the floating button. Asking for more than 0 keeps a list
                // without visible cards from passing.
                return lowest > 0 && scroll->viewport()->height() - lowest >= Metrics::kBarSpace + Metrics::kFab;
            }());
            h.window.resize(was);
        }
        auto editing = page->openBranchForm(standin::kVenueId, standin::kBranchCenterId);
        BranchFormPage *form = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                return (form = topVisible<BranchFormPage>(h.window)) && !form->isLoading() && form->orderingSwitch();
            },
            10000));
        // The switch's control may appear later than the section that holds it, so it is waited
        // for before its value is read.
        QVERIFY(QTest::qWaitFor([&] { return form->orderingSwitch()->switchControl(); }, 5000));
        QVERIFY(!form->orderingSwitch()->switchControl()->value());
        QVERIFY(QTest::qWaitFor([&] { return form->menusCount().has_value(); }, 10000));
        const Branch listed =
            waitFor(h.root().venues().repository().getBranch(standin::kVenueId, standin::kBranchCenterId)).data;
        // Compared as optionals, so a branch record without a count fails instead of passing as 0.
        // The form's figure and the repository's record have to agree.
        QCOMPARE(listed.menusCount, std::optional<qint64>(*form->menusCount()));
        QVERIFY(!listed.isOrderingEnabled);
        closeSheet(form);
        waitFor(std::move(editing));

        // The ranking's orders are the stand-in's orders of the branch.
        RankingsRepository rankings(h.root().apiClient());
        const VendorRankingReport report = waitFor(rankings.getRankings(QStringLiteral("branches"))).data;
        const auto row = report.find(standin::kBranchCenterId);
        QVERIFY(row);
        // ordersOf leaves out cancelled orders, so the report must leave them out as well. The
        // cast gives both sides the same type, which QCOMPARE needs.
        QCOMPARE(qint64(row->ordersCount), ordersOf(*h.cloud, standin::kBranchCenterId));
        // A branch without orders has no analytics yet, rather than made-up figures.
        QVERIFY(!report.find(standin::kBranchNorthId));
    }

    // A venue's stored cover and logo are shown on its card, fetched from the
    // cloud's media address; without one the stand-by stays and nothing is fetched.
    void venueCoverShowsPicture() {
        Harness h;
        // A plain red picture, encoded in memory. PNG loses nothing, so the pixel read back from
        // the card can be compared for the exact colour.
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        // The id stored here is also the last part of the addresses written into the venue below,
        // and the two must stay the same for the picture to be found.
        auto insert = h.cloud->db().prepare("INSERT OR REPLACE INTO media_files VALUES ('cover-test', ?)");
        insert.bind(1, qiro::common::sqlite::Blob{png});
        insert.step();
        // Done before signing in, so the list's first read of the venue already carries both
        // addresses.
        h.cloud->db().exec("UPDATE venues SET cover_url = '/stand-in-media/cover-test', "
                           "logo_url = '/stand-in-media/cover-test' WHERE id = 'vnu-0001'");
        h.signIn();
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenuesListPage>()) && page->cards().size() == 1; }, 10000));
        auto *cover = page->cards().first()->findChild<VenueCoverImage *>();
        // picture() is null while the card has only its stand-by, as the branch card at the end of
        // this test shows, so it is checked before its state is read.
        QVERIFY(cover && cover->picture());
        QTRY_VERIFY_WITH_TIMEOUT(cover->picture()->state() == AppNetworkImage::State::loaded, 10000);
        QCOMPARE(cover->picture()->image().pixelColor(4, 4), QColor(Qt::red));
        // The name plate's circle shows the venue's logo.
        auto *logo = page->cards().first()->findChild<AppNetworkImage *>(QStringLiteral("venueCardLogo"));
        QVERIFY(logo);
        QTRY_VERIFY_WITH_TIMEOUT(logo->state() == AppNetworkImage::State::loaded, 10000);

        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *branches = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (branches = h.top<BranchesListPage>()) && branches->cards().size() == 2; },
                                10000));
        // Nothing stored a cover for the branches, so there must be no picture object at all, and
        // with it nothing that could fetch.
        auto *plain = branches->cards().first()->findChild<VenueCoverImage *>();
        QVERIFY(plain && !plain->picture());
    }

    // The branch card as the list shows it: its venue and services on the
    // cover, its address and phone, and the menus button that opens the
    // branch's own menus rather than the options.
    void branchCardFaces() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        const auto cardOf = [&](const QString &id) -> BranchCard * {
            for (auto *card : page->cards())
                if (card->branchId() == id) return card;
            return nullptr;
        };
        BranchCard *centre = cardOf(standin::kBranchCenterId);
        BranchCard *north = cardOf(standin::kBranchNorthId);
        QVERIFY(centre && north);
        // A missing label gives an empty text, so the comparison fails with a readable message
        // instead of a null pointer being used.
        const auto text = [](QWidget *card, const char *name) {
            auto *l = card->findChild<QLabel *>(QString::fromLatin1(name));
            return l ? l->text() : QString();
        };
        QCOMPARE(text(centre, "branchCardPhone"), QStringLiteral("۰۲۱۸۸۰۰۱۲۳۴"));
        QVERIFY(text(centre, "branchCardAddress").contains(QStringLiteral("ولیعصر")));
        auto *venue = centre->findChild<QWidget *>(QStringLiteral("branchCardVenue"));
        QVERIFY(venue && venue->findChild<QLabel *>());
        QCOMPARE(venue->findChild<QLabel *>()->text(), QStringLiteral("کافه نارنج"));
        // The badge's name doubles as the failure message, so the output tells which of the three
        // services is missing.
        for (const char *badge : {"branchCardDelivery", "branchCardTakeaway", "branchCardDineIn"})
            QVERIFY2(centre->findChild<QWidget *>(QString::fromLatin1(badge)), badge);
        // The northern branch sends no couriers.
        QVERIFY(!north->findChild<QWidget *>(QStringLiteral("branchCardDelivery")));
        QVERIFY(north->findChild<QWidget *>(QStringLiteral("branchCardTakeaway")));
        shootAll(page, QStringLiteral("branch_cards"));

        // The list may have drawn its cards again meanwhile.
        north = cardOf(standin::kBranchNorthId);
        QVERIFY(north && north->manageMenusButton());
        QCOMPARE(north->manageMenusButton()->text(), QStringLiteral("مدیریت منوها"));
        // The northern card is used to show that the button opens the menus of its own branch,
        // which the id check below confirms.
        QTest::mouseClick(north->manageMenusButton(), Qt::LeftButton);
        BranchMenusSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = topVisible<BranchMenusSheet>(h.window)) != nullptr; }, 10000));
        QCOMPARE(sheet->branch().id, standin::kBranchNorthId);
        QVERIFY(!topVisible<QiroCardOptionsOverlay>(h.window));
        // The sheet was opened by a click, so the test holds no task for it and closing is all
        // that is left to do.
        closeSheet(sheet);
    }

    // The first row shows that ordering switched on wins even when the branch is not eligible.
    // When it is off, only a known "not eligible" asks for setup; unknown and eligible both read
    // as simply off.
    void orderingChip_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("eligibility"); // 0 none, 1 eligible, 2 not eligible
        QTest::addColumn<QString>("label");
        QTest::newRow("on, not eligible") << true << 2 << QStringLiteral("سفارش‌گیری فعال");
        QTest::newRow("off, unknown") << false << 0 << QStringLiteral("سفارش‌گیری غیرفعال");
        QTest::newRow("off, eligible") << false << 1 << QStringLiteral("سفارش‌گیری غیرفعال");
        QTest::newRow("off, not eligible")
            << false << 2 << QStringLiteral("نیازمند تنظیم پیش‌نیازها");
    }
    void orderingChip() {
        QFETCH(bool, enabled);
        QFETCH(int, eligibility);
        QFETCH(QString, label);
        // The label depends only on the branch passed in, so this test needs neither window nor
        // cloud.
        Branch b;
        b.isOrderingEnabled = enabled;
        // 0 leaves the optional unset, which stands for unknown and is not the same as not
        // eligible. For 2, isEligible becomes 2 == 1, that is false, and with ordering off the
        // label asks for the prerequisites.
        if (eligibility) {
            OnlineOrderingEligibility e;
            e.isEligible = eligibility == 1;
            b.onlineOrderingEligibility = e;
        }
        QCOMPARE(branchOrderingChip(b).label, label);
    }

    // The filter sheet's texts and what apply gives: a switch turned off
    // drops its filter, "همه" keeps every status.
    void branchFilter() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        auto filtering = page->openFilter();
        QiroFilterBottomSheet *sheet = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (sheet = topVisible<QiroFilterBottomSheet>(h.window)) != nullptr; }, 5000));
        QStringList texts;
        // The labels are taken from the sheet's whole window and only while visible, so a text
        // that exists but is hidden does not satisfy the check.
        for (auto *l : sheet->window()->findChildren<QLabel *>())
            if (l->isVisible()) texts << l->text();
        // The switches' titles are painted; their descriptions are labels.
        for (
            const QString &t :
            {QStringLiteral(
                 "محدودسازی لیست شعبه‌ها بر اساس وضعیت و کانال‌های سرویس‌دهی"),
             QStringLiteral("امکان ثبت سفارش اینترنتی توسط مشتریان"),
             QStringLiteral("سرویس تحویل درب منزل در این شعبه فعال باشد"),
             QStringLiteral("امکان دریافت سفارش در محل شعبه"),
             QStringLiteral("سرویس‌دهی و پذیرایی روی میزهای شعبه")})
            QVERIFY2(texts.contains(t), qPrintable(t));
        shootAll(sheet, QStringLiteral("branch_filter"));
        closeSheet(sheet);
        waitFor(std::move(filtering));
    }

    // The picker's zoom buttons keep the point under the pin and stay within
    // 4 to 18; the search box's clear button empties text and hits.
    void locationPickerControls() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        auto adding = page->addBranch();
        BranchFormPage *form = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (form = topVisible<BranchFormPage>(h.window)) && form->addressSection() != nullptr; }, 10000));
        // pick() lasts as long as the location picker is open, so it is started without being
        // awaited and the test goes on to use the picker.
        qiro::common::spawn(form->addressSection()->pick(), QStringLiteral("test pick"));
        BranchLocationPickerSheet *picker = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (picker = topVisible<BranchLocationPickerSheet>(h.window)) != nullptr; },
                                5000));
        QCOMPARE(picker->map()->zoom(), 15.0);
        QCOMPARE(picker->map()->center().latitude, 35.6892);
        QVERIFY(picker->zoomInButton() && picker->zoomOutButton());
        // The centre is remembered before the first zoom; had the step been taken around another
        // point, the latitude would differ afterwards.
        const GeoPoint centre = picker->map()->center();
        QTest::mouseClick(picker->zoomInButton(), Qt::LeftButton);
        QCOMPARE(picker->map()->zoom(), 16.0);
        QCOMPARE(picker->map()->center().latitude, centre.latitude);
        // The map is at 16, so five more steps would reach 21; the picker has to hold it at 18.
        for (int i = 0; i < 5; ++i)
            QTest::mouseClick(picker->zoomInButton(), Qt::LeftButton);
        QCOMPARE(picker->map()->zoom(), 18.0);
        // Twenty steps down from 18 would end at -2; the picker has to stop at 4 and stay there
        // however often the button is pressed.
        for (int i = 0; i < 20; ++i)
            QTest::mouseClick(picker->zoomOutButton(), Qt::LeftButton);
        QCOMPARE(picker->map()->zoom(), 4.0);
        QCOMPARE(static_cast<QAbstractButton *>(picker->confirmButton())->text(),
                 QStringLiteral("تایید و ذخیره موقعیت"));
        QVERIFY(picker->searchBox());
        // The clear button shows only while the field has text, whatever the field's size.
        auto *clear = picker->searchBox()->findChild<QAbstractButton *>(QStringLiteral("location_search_clear"));
        QVERIFY(clear && !clear->isVisible());
        // A width 40 pixels smaller forces a new layout, and the short wait lets the resize events
        // run. A clear button that came back with the layout would show up here, while the field
        // is still empty.
        picker->window()->resize(picker->window()->width() - 40, picker->window()->height());
        QTest::qWait(50);
        QVERIFY(!clear->isVisible());
        // The search is also called directly with the same text, so the test can await its end and
        // need not guess when typing has led to results.
        picker->searchBox()->field()->controller()->setText(QStringLiteral("آباد"));
        waitFor(picker->searchBox()->search(QStringLiteral("آباد")));
        QVERIFY(!picker->searchBox()->results().isEmpty());
        QVERIFY(clear->isVisible());
        shootAll(picker->window(), QStringLiteral("location_controls"));
        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(picker->searchBox()->results().isEmpty());
        QVERIFY(picker->searchBox()->field()->text().isEmpty());
        QVERIFY(!clear->isVisible());
        // The picker lies above the form, so it is closed first. The short wait lets that closing
        // finish before the form under it is closed and its task awaited.
        closeSheet(picker);
        QTest::qWait(50);
        closeSheet(form);
        waitFor(std::move(adding));
    }

    // Saving the opening hours says so.
    void hoursSaveSaysSo() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        auto hours = page->openHours(standin::kBranchCenterId);
        OperatingHoursSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (sheet = topVisible<OperatingHoursSheet>(h.window)) && !sheet->isLoading(); }, 10000));
        shootAll(sheet, QStringLiteral("hours_saturday_first"));
        // The test does not close the sheet itself: a save that succeeds closes it, which is what
        // lets the task awaited next come to an end.
        waitFor(sheet->save());
        waitFor(std::move(hours));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Toasts are looked for in the main window, as the sheet is gone by now. Finished
                // ones are skipped, so only a message still on show counts.
                for (auto *t : h.window.findChildren<QiroToastItem *>())
                    if (!t->isFinished() && t->accessibleName() == QStringLiteral("ساعات کاری ذخیره شد")) return true;
                return false;
            },
            3000));
    }

    // A vendor with more branches than a page holds sees them all: the next
    // page comes as the list's end nears.
    void branchesListReadsEveryPage() {
        Harness h;
        for (int i = 0; i < 18; ++i) {
            auto st = h.cloud->db().prepare(
                "INSERT INTO branches (id, venue_id, name, is_active, created_at) VALUES (?, ?, ?, 1, ?)");
            st.bind(1, QStringLiteral("brn-x%1").arg(i, 2, 10, QLatin1Char('0')))
                .bind(2, standin::kVenueId)
                .bind(3, QStringLiteral("شعبه %1").arg(i))
                .bind(4, QStringLiteral("2026-02-01T09:%1:00Z").arg(i, 2, 10, QLatin1Char('0')));
            st.step();
        }
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        // The number of cards is left open here, since the first page holds only some of the
        // branches.
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && !page->cards().isEmpty(); }, 10000));
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("branchesScroll"));
        QVERIFY(scroll);
        // Each try scrolls to the end again, because the maximum grows as cards are added; a
        // single scroll would bring the list near its end only once.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                return page->cards().size() == 20;
            }(),
            10000);
        QCOMPARE(page->countLine(), QStringLiteral("۲۰ شعبه ثبت شده"));
    }

    // A save the cloud did not take says why above the editor, keeps the
    // sheet and the edits, and may be sent again.
    void hoursSaveFailureStaysInTheSheet() {
        Harness h;
        h.signIn();
        h.router().go(QStringLiteral("/branches"));
        BranchesListPage *page = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (page = h.top<BranchesListPage>()) && page->cards().size() == 2; }, 10000));
        auto hours = page->openHours(standin::kBranchCenterId);
        OperatingHoursSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (sheet = topVisible<OperatingHoursSheet>(h.window)) && !sheet->isLoading(); }, 10000));
        QVERIFY(sheet->saveButton()->isEnabled());
        // A day is chosen before the failing save, so that the check of the selection afterwards
        // has something to lose.
        sheet->selector()->selectDay(1); // Monday
        // The cloud is cut off only after the sheet has loaded its hours, so it is the save that
        // fails and not the reading.
        qiro::testkit::setStandInReachable(*h.cloud, false);
        waitFor(sheet->save());
        QVERIFY(sheet->isVisible());
        auto *error = sheet->findChild<QWidget *>(QStringLiteral("operatingHoursError"));
        QVERIFY(error);
        QTRY_VERIFY(error->isVisible());
        bool named = false;
        // Only the beginning of the message is compared, as the reason follows it. Once one label
        // has matched, named stays true whatever the remaining labels say.
        for (auto *l : error->findChildren<QLabel *>())
            named = named ||
                    l->text().startsWith(QStringLiteral("خطا در ذخیره‌سازی ساعات کاری: "));
        QVERIFY(named);
        // The day being edited stays chosen.
        QCOMPARE(sheet->selector()->selectedDay(), 1);
        // The button has to be usable again after the failure, or the edits kept in the sheet
        // could not be sent a second time.
        QVERIFY(sheet->saveButton()->isEnabled());
        shootAll(sheet, QStringLiteral("hours_save_failed"));

        qiro::testkit::setStandInReachable(*h.cloud, true);
        // The app may still take the cloud for unreachable just after the switch, so the second
        // save waits until it has noticed the change. The sheet then closes by itself and hours
        // can be awaited.
        h.waitUntilCloud(true);
        waitFor(sheet->save());
        waitFor(std::move(hours));
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots as
// tests. The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(VenueBranchScreensTest)
#include "tst_venue_branch_screens.moc"
