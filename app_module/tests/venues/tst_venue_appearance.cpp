// The venue's menu look: the summary read from the stand-in, the theme studio
// and preview links handed to the browser (a fake here), the stand-in's web
// studio changing the look, and what the user sees when something fails.

#include "qiro_test_paths.h"
#include "venues_window_harness.h"

#include "core/platform/url_launcher/url_launcher.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/presentation/branch_form_page.h"
#include "features/venues/presentation/branch_overrides_page.h"
#include "features/venues/presentation/venue_appearance_form_view.h"
#include "features/venues/presentation/venue_appearance_page.h"
#include "features/venues/presentation/venue_form_page.h"
#include "features/venues/presentation/venues_list_page.h"
#include "features/venues/state/venue_appearance_state.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/widgets/app_button.h"

#include <QClipboard>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrlQuery>

using namespace venues_test;

namespace {

// One app under test with its own fake browser. signIn = false leaves the app signed out, for
// tests that build a session with narrowed rights themselves.
struct Run {
    // A borrowed pointer: the launcher itself is handed to the harness's options, so use this only
    // while h is alive. It is filled in while the Harness is constructed.
    FakeUrlLauncher *launcher = nullptr;
    std::unique_ptr<Harness> h;
    explicit Run(bool signIn = true) {
        h = std::make_unique<Harness>([this](CompositionRootOptions &o) {
            auto fake = std::make_unique<FakeUrlLauncher>();
            // The raw pointer must be taken before the move on the next line, which leaves fake
            // empty.
            launcher = fake.get();
            o.urlLauncher = std::move(fake);
        });
        // Buttons fade to a new theme: each screenshot waits for them.
        apptest::screenshotsAs(&h->window, {.prefix = QStringLiteral("venues"), .settleMs = 400});
        if (signIn) h->signIn();
    }
};

// An absent label gives an empty string, which waitForSummary reads as not loaded yet.
QString layoutText(QWidget *view) {
    auto *l = view->findChild<QLabel *>(QStringLiteral("venueAppearanceLayout"));
    return l ? l->text() : QString();
}

// A missing dot gives an invalid QColor, so a comparison with a real colour fails in the test's
// report instead of crashing on a null pointer.
QColor swatch(QWidget *view, const char *name) {
    auto *dot = view->findChild<VenueAppearanceColorDot *>(QString::fromLatin1(name));
    return dot ? dot->color() : QColor();
}

// The titles of the toasts on screen now.
QStringList toasts(Harness &h) {
    QStringList out;
    // A finished toast can still be a child of the window, so being found is not enough to count
    // as on screen.
    for (auto *t : h.window.findChildren<QiroToastItem *>())
        if (!t->isFinished()) out << t->accessibleName();
    return out;
}

// Clears what toasts() would report. Several failures share one message, so a toast left from an
// earlier step could otherwise pass for the next one's.
void dismissToasts(Harness &h) {
    for (auto *t : h.window.findChildren<QiroToastItem *>())
        if (!t->isFinished()) t->dismiss();
}

// A plain HTTP call to the stand-in, as a browser would make it.
std::pair<int, QString> browse(const QUrl &url, const QByteArray &form = {}) {
    // The manager is local and owns the reply, so status and body are copied out before the
    // function returns.
    QNetworkAccessManager net;
    QNetworkRequest request(url);
    QNetworkReply *reply = nullptr;
    // The test is for null, not empty: the default argument is a null QByteArray and means GET,
    // while an empty but non-null form would still be sent as a POST.
    if (form.isNull()) {
        reply = net.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = net.post(request, form);
    }
    // The wait runs the event loop, without which the reply would not progress. Its result is
    // dropped on purpose: if no response has arrived, the status attribute is unset and reads as
    // 0, so a caller comparing with 200 or 422 fails there.
    [[maybe_unused]] const bool done = QTest::qWaitFor([&] { return reply->isFinished(); }, 10000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString body = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    return {status, body};
}

// Returns the topmost visible form view once its summary widget exists and the layout label has
// text, or null after ten seconds. Callers check for null before using it.
VenueAppearanceFormView *waitForSummary(Harness &h) {
    VenueAppearanceFormView *view = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            // Looked up anew on each poll, since the view may not exist at the first try or may be
            // replaced while waiting.
            view = topVisible<VenueAppearanceFormView>(h.window);
            return view && view->findChild<QWidget *>(QStringLiteral("venueAppearanceSummary")) &&
                   !layoutText(view).isEmpty();
        },
        10000);
    // view may be set although its summary did not load in time; such a half-loaded view is not
    // handed out.
    return shown ? view : nullptr;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. The tests that drive the app each create their own Run, so counts of launched links
// start at zero.
class VenueAppearanceTest : public QObject {
    Q_OBJECT

private slots:
    void parseHex_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        // Must stay equal to the fallback in parseHex(), since the rows that expect a rejection
        // compare against it. It differs from the colours in the accepted rows, so falling back
        // cannot look like a successful parse.
        const QColor fallback(0x12, 0x34, 0x56);
        QTest::newRow("six digits") << QStringLiteral("#1E88E5") << QColor(0x1E, 0x88, 0xE5);
        // Eight digits are read as AARRGGBB, while QColor's constructor takes alpha last: 80 1E 88
        // E5 becomes red 1E, green 88, blue E5, alpha 80.
        QTest::newRow("alpha first") << QStringLiteral("801E88E5") << QColor(0x1E, 0x88, 0xE5, 0x80);
        QTest::newRow("every hash dropped, then trimmed") << QStringLiteral(" ##1e88e5 ") << QColor(0x1E, 0x88, 0xE5);
        // After trimming and dropping the hash three digits remain. The short form is not widened
        // to AABBCC, as QColor's own name parsing would do; it gives the fallback.
        QTest::newRow("three digits") << QStringLiteral("  #abc  ") << fallback;
        QTest::newRow("ten digits") << QStringLiteral("FF1E88E5AA") << fallback;
        QTest::newRow("not hexadecimal") << QStringLiteral("GGHHII") << fallback;
        // QString() is null as well as empty, and parseHex() turns a null text into std::nullopt,
        // so this row covers an absent value and not a present but empty one.
        QTest::newRow("empty") << QString() << fallback;
    }
    void parseHex() {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const QColor fallback(0x12, 0x34, 0x56);
        const std::optional<QString> in = text.isNull() ? std::nullopt : std::optional(text);
        const QColor got = VenueAppearanceFormView::parseHex(in, fallback);
        // rgba() packs alpha with the three colour channels, so a lost or misplaced alpha fails
        // too.
        QCOMPARE(got.rgba(), expected.rgba());
    }

    // Only web links go to the browser: a link from the cloud never reaches
    // a local file or program through its scheme.
    void onlyWebLinksLeave_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("web");
        QTest::newRow("https") << QStringLiteral("https://naranj.menu.localhost/") << true;
        QTest::newRow("http with a port") << QStringLiteral("http://127.0.0.1:8080/theme-studio?token=a") << true;
        QTest::newRow("a local file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("a script") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("another scheme") << QStringLiteral("smb://host/share") << false;
        // The scheme alone is not enough: three slashes leave the host empty, with theme-studio as
        // the path.
        QTest::newRow("no host") << QStringLiteral("https:///theme-studio") << false;
    }
    void onlyWebLinksLeave() {
        QFETCH(QString, link);
        QFETCH(bool, web);
        QCOMPARE(UrlLauncher::isWebLink(QUrl(link)), web);
        // The desktop launcher must give the same answer as the static check, so that callers
        // asking canLaunch() are held to the same rule.
        QCOMPARE(DesktopUrlLauncher().canLaunch(QUrl(link)), web);
    }

    // What the summary reads from the record, and what fails the whole record.
    void appearanceRecord_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("label"); // empty: the record does not decode
        // With no layout the label falls back to the classic one, and the preset's name follows in
        // brackets. The primary colour has no part in the label.
        QTest::newRow("no layout, a preset name")
            << R"({"color_overrides": {"primary": "#FF5722", "preset_name": "پاییز"}})"
            << QStringLiteral("کلاسیک (فهرستی) (پاییز)");
        // With no preset_name, the key stands in for it in the brackets.
        QTest::newRow("preset key only") << R"({"layout": "showcase", "color_overrides": {"preset_key": "warm"}})"
                                         << QStringLiteral("شوکیس (تصویرمحور) (warm)");
        // The default preset's name is left out, so the label ends after the layout.
        QTest::newRow("the default preset")
            << R"({"layout": "showcase", "color_overrides": {"preset_name": "پیش‌فرض"}})"
            << QStringLiteral("شوکیس (تصویرمحور)");
        // A null layout counts as absent, and a number is accepted as a preset name in its text
        // form: 7 shows as (7).
        QTest::newRow("values in their text form")
            << R"({"layout": null, "color_overrides": {"preset_name": 7}})" << QStringLiteral("کلاسیک (فهرستی) (7)");
        // The null name does not become text; the label moves on to preset_key, where 2.5 is shown
        // as written.
        QTest::newRow("a null override is none") << R"({"color_overrides": {"preset_name": null, "preset_key": 2.5}})"
                                                 << QStringLiteral("کلاسیک (فهرستی) (2.5)");
        // The first slot is an object and the second is the number 3: one bad entry in the list is
        // enough to fail the whole record.
        QTest::newRow("a colour slot that is no object")
            << R"({"layout": "classic", "schema": {"color_slots": [{"key": "bg"}, 3]}})" << QString();
        QTest::newRow("suitable_for not a list") << R"({"suitable_for": "cafe"})" << QString();
        // Unlike preset_name, an identifier is not converted from a number: the record is refused.
        QTest::newRow("venue_id not text") << R"({"venue_id": 5})" << QString();
        // The counterpart of the bad slot above: a schema of the wrong type is ignored as a whole,
        // but once it is an object its slots are checked strictly.
        QTest::newRow("a schema that is no object is left aside")
            << R"({"schema": "x"})" << QStringLiteral("کلاسیک (فهرستی)");
    }
    void appearanceRecord() {
        QFETCH(QString, json);
        QFETCH(QString, label);
        // Parsed outside the exception check below, so a typing mistake in a row's JSON cannot
        // pass as the expected decoding failure.
        const Json parsed = qiro::common::json::parseStrict(json.toStdString());
        if (label.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(std::exception, VenueAppearance::fromJson(parsed));
            return;
        }
        QCOMPARE(VenueAppearance::fromJson(parsed).layoutLabel(), label);
    }

    // From the venue card's options: the sample café's look, the studio link
    // to the browser, a change made in the stand-in's web studio, and the
    // look read again from the venue form's tile.
    void studioFromTheVenueCard() {
        Run run;
        Harness &h = *run.h;
        h.window.resize(1400, 871); // the desktop window: the sheet's footer keeps to its end side
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenuesListPage>()) && page->cards().size() == 1; }, 10000));

        // Kept and waited for only after the sheet is closed, because the choice made in the
        // overlay is still to come.
        auto options = page->openOptions(standin::kVenueId);
        QiroCardOptionsOverlay *overlay = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (overlay = topVisible<QiroCardOptionsOverlay>(h.window)) != nullptr; }, 5000));
        // Guards the fixed index used below: if a tile is added or removed, this fails before the
        // wrong one is clicked.
        QCOMPARE(overlay->tiles().size(), 6);
        QTest::qWait(350); // the overlay's entry
        // Menu, statistics, domain, then the design and template.
        QTest::mouseClick(overlay->tiles()[3], Qt::LeftButton);

        VenueAppearanceFormView *view = waitForSummary(h);
        QVERIFY(view);
        QVERIFY(h.window.findChild<QWidget *>(QStringLiteral("venueAppearanceSheet")));
        QCOMPARE(layoutText(view), QStringLiteral("شوکیس (تصویرمحور) (نارنج گرم)"));
        QCOMPARE(swatch(view, "venueAppearanceSwatchPrimary"), QColor(0xE6, 0x51, 0x00));
        QCOMPARE(swatch(view, "venueAppearanceSwatchBg"), QColor(0xFF, 0xF8, 0xF0));
        // The same form view carries its own buttons on the full page, where actions() is not
        // null; pageFailuresAndBusyFlags checks that side.
        QVERIFY(!view->actions()); // the sheet's footer holds the buttons
        shootAll(view, QStringLiteral("theme_studio_sheet"));

        // The studio: one bodiless request, its link to the browser.
        h.cloud->fake().clearRequests();
        auto *footer = topVisible<VenueAppearanceActions>(h.window);
        QVERIFY(footer);
        // Both buttons lie whole inside the sheet's frame.
        auto *sheet = h.window.findChild<QWidget *>(QStringLiteral("venueAppearanceSheet"));
        // Each button's rectangle is mapped into the sheet's coordinates before the containment
        // test. It is polled because the layout may not have settled when the summary appears.
        for (AppButton *button : {footer->previewButton(), footer->studioButton()})
            QVERIFY(QTest::qWaitFor(
                [&] { return sheet->rect().contains(QRect(button->mapTo(sheet, QPoint()), button->size())); }, 5000));
        QVERIFY(footer->studioButton()->isEnabled());
        QTest::mouseClick(footer->studioButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return run.launcher->launched.size() == 1; }, 10000));
        const auto asked = h.cloud->fake().requestsTo(
            QStringLiteral("/v1/vendor/venues/%1/theme-studio-token").arg(standin::kVenueId), QStringLiteral("POST"));
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].body.isEmpty());
        const QUrl studio = run.launcher->launched[0];
        QCOMPARE(studio.host(), h.cloud->baseUrl().host());
        QCOMPARE(studio.path(), QStringLiteral("/theme-studio"));
        // The link can reach the launcher before the busy flag is dropped, so the flag is polled
        // and not read once.
        QVERIFY(QTest::qWaitFor([&] { return !h.root().venueAppearance().isBusy(); }, 5000));
        QVERIFY(footer->studioButton()->isEnabled());

        // The web studio refuses a colour that is no colour, then saves.
        const QString token = QUrlQuery(studio).queryItemValue(QStringLiteral("token"));
        // The page is opened with nothing but the link, as a browser without the app's session
        // would do it. The colour looked for below, E65100, is the primary the swatch showed in
        // the app.
        const auto [formStatus, formHtml] = browse(studio);
        QCOMPARE(formStatus, 200);
        QVERIFY(formHtml.contains(QStringLiteral("#E65100")));
        QUrlQuery bad;
        bad.addQueryItem(QStringLiteral("token"), token);
        bad.addQueryItem(QStringLiteral("layout"), QStringLiteral("classic"));
        bad.addQueryItem(QStringLiteral("primary"), QStringLiteral("orange"));
        // Resolving an absolute path against the base address gives the studio's address without
        // the query, so the token travels in the form body.
        const QUrl post = h.cloud->baseUrl().resolved(QUrl(QStringLiteral("/theme-studio")));
        // FullyEncoded percent-encodes the fields; this matters for the Persian preset name in the
        // second post, which must arrive as form data in plain ASCII.
        const auto [badStatus, badHtml] = browse(post, bad.toString(QUrl::FullyEncoded).toUtf8());
        QCOMPARE(badStatus, 422);
        QVERIFY(badHtml.contains(QStringLiteral("رنگ باید به شکل #RRGGBB باشد.")));
        // No accent colour is sent, which is what the check of the accent swatch further down
        // relies on.
        QUrlQuery good;
        good.addQueryItem(QStringLiteral("token"), token);
        good.addQueryItem(QStringLiteral("layout"), QStringLiteral("classic"));
        good.addQueryItem(QStringLiteral("primary"), QStringLiteral("#1e88e5"));
        good.addQueryItem(QStringLiteral("preset_name"), QStringLiteral("آبی دریا"));
        QCOMPARE(browse(post, good.toString(QUrl::FullyEncoded).toUtf8()).first, 200);

        // Back in the app, the venue form's tile shows the new look.
        closeSheet(view);
        waitFor(std::move(options));
        auto editing = page->openVenueForm(standin::kVenueId);
        VenueFormPage *form = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (form = topVisible<VenueFormPage>(h.window)) && !form->isLoading(); }, 10000));
        QWidget *tile = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (tile = form->findChild<QWidget *>(QStringLiteral("venueAppearanceTile"))) != nullptr; },
            5000));
        // The tile can lie below the visible part of the form. The callback scrolls the areas that
        // contain it to their end, so that the tile is in the picture.
        shootAll(form, QStringLiteral("appearance_form_tile"), [&] {
            for (auto *area : form->findChildren<QScrollArea *>())
                if (area->isAncestorOf(tile)) area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        });
        QTest::mouseClick(tile, Qt::LeftButton);
        // The summary may first show the look held from before, so having a summary is not enough:
        // polling goes on until the label carries the saved layout and preset.
        QVERIFY(QTest::qWaitFor(
            [&] {
                view = waitForSummary(h);
                return view && layoutText(view) == QStringLiteral("کلاسیک (فهرستی) (آبی دریا)");
            },
            10000));
        QCOMPARE(swatch(view, "venueAppearanceSwatchPrimary"), QColor(0x1E, 0x88, 0xE5));
        // The saved form named only the primary colour, so the accent must come through the save
        // unchanged.
        QCOMPARE(swatch(view, "venueAppearanceSwatchAccent"), QColor(0xFF, 0xB3, 0x00)); // kept

        // The preview link goes to the browser too.
        footer = topVisible<VenueAppearanceActions>(h.window);
        QTest::mouseClick(footer->previewButton(), Qt::LeftButton);
        // launched grows over the whole test: the studio link was entry 0, so the preview is entry
        // 1.
        QVERIFY(QTest::qWaitFor([&] { return run.launcher->launched.size() == 2; }, 10000));
        QVERIFY(run.launcher->launched[1].path().startsWith(QStringLiteral("/menu-preview/")));
        QCOMPARE(browse(run.launcher->launched[1]).first, 200);
        QVERIFY(QTest::qWaitFor([&] { return !h.root().venueAppearance().isBusy(); }, 5000));
        // Closed from the inside out: the appearance sheet lies over the venue form, and the
        // form's own task can finish only once the form is gone.
        closeSheet(view);
        QTest::qWait(300);
        closeSheet(form);
        waitFor(std::move(editing));
    }

    // The card's menu preview: an active venue's own address, else (inactive)
    // a preview link from the cloud.
    void menuPreviewFromTheCard() {
        Run run;
        Harness &h = *run.h;
        h.router().go(QStringLiteral("/venues"));
        VenuesListPage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenuesListPage>()) && page->cards().size() == 1; }, 10000));
        // Opens the card's options, clicks the first tile and waits until the whole action is
        // over. The link has been handed on by then, which is why the callers compare
        // launched.size() without polling.
        const auto chooseFirst = [&] {
            auto options = page->openOptions(standin::kVenueId);
            QiroCardOptionsOverlay *overlay = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (overlay = topVisible<QiroCardOptionsOverlay>(h.window)) != nullptr; },
                                    5000));
            QTest::qWait(350); // the overlay's entry
            QTest::mouseClick(overlay->tiles().first(), Qt::LeftButton);
            waitFor(std::move(options));
        };
        chooseFirst();
        QCOMPARE(run.launcher->launched.size(), 1);
        QVERIFY(run.launcher->launched[0].host().endsWith(QStringLiteral(".menu.localhost")));

        h.cloud->db().exec("UPDATE venues SET is_active = 0 WHERE id = 'vnu-0001'");
        waitFor(page->refresh());
        // The inactive venue must still be listed, as the second choice is made from its card.
        QVERIFY(QTest::qWaitFor([&] { return page->cards().size() == 1; }, 10000));
        chooseFirst();
        QCOMPARE(run.launcher->launched.size(), 2);
        QVERIFY(run.launcher->launched[1].path().startsWith(QStringLiteral("/menu-preview/")));
    }

    // A role that may see venues but not manage them: the preview only.
    void viewOnlyRoleHasNoStudio() {
        // Starts signed out, because the session has to be narrowed before the app receives it.
        Run run(false);
        Harness &h = *run.h;
        // The controller's own start-up must be over first, so that it cannot interfere with the
        // session set below.
        QVERIFY(QTest::qWaitFor([&] { return !h.root().authController().isLoading(); }, 5000));
        AuthRepository &repo = h.root().authRepository();
        waitFor(repo.requestOtp(standin::kOwnerPhone));
        const auto code = h.cloud->lastCodeFor(standin::kOwnerPhone);
        QVERIFY(code);
        AuthSession session = waitFor(repo.verifySigninOtp(*code, standin::kOwnerPhone));
        session.roles = Json::array({"cashier"});
        session.highestRoleLevel = 20;
        session.permissions = {QStringLiteral("venues.view")};
        waitFor(h.root().authController().setSession(session));
        QVERIFY(h.root().vendorContext().state().canView(QStringLiteral("venues")));
        QVERIFY(!h.root().vendorContext().state().canManage(QStringLiteral("venues")));

        // The page is placed by hand in a plain widget instead of through the router, so its size
        // and lifetime are the test's to decide.
        auto *host = new QWidget(&h.window);
        host->resize(800, 600);
        VenuePageContext ctx{h.root().venues(), h.root().vendorContext(), h.clock, nullptr, {}};
        // This is the app's shared appearance state, not a copy, so the busy flags behind the
        // buttons are the same ones the rest of the app sees.
        ctx.appearance = &h.root().venueAppearance();
        auto *page = new VenueAppearancePage(ctx, standin::kVenueId, host);
        page->resize(800, 600);
        host->show();
        QVERIFY(QTest::qWaitFor([&] { return page->formView()->actions() != nullptr; }, 10000));
        QVERIFY(page->formView()->actions()->previewButton()->isEnabled());
        QVERIFY(!page->formView()->actions()->studioButton()->isEnabled());
        QTest::mouseClick(page->formView()->actions()->previewButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return run.launcher->launched.size() == 1; }, 10000));
        // Takes the page down while the state it refers to is still alive; run, and with it the
        // app, ends after this line.
        delete host;
    }

    // A role that may see venues but not branches: the branch form and the
    // branch overrides notice show only the unauthorised view.
    void venuesOnlyRoleSeesNoBranchScreens() {
        Run run(false);
        Harness &h = *run.h;
        QVERIFY(QTest::qWaitFor([&] { return !h.root().authController().isLoading(); }, 5000));
        AuthRepository &repo = h.root().authRepository();
        waitFor(repo.requestOtp(standin::kOwnerPhone));
        const auto code = h.cloud->lastCodeFor(standin::kOwnerPhone);
        QVERIFY(code);
        AuthSession session = waitFor(repo.verifySigninOtp(*code, standin::kOwnerPhone));
        session.roles = Json::array({"cashier"});
        session.highestRoleLevel = 20;
        session.permissions = {QStringLiteral("venues.view")};
        waitFor(h.root().authController().setSession(session));
        // The precondition of the test: venues.view alone must not bring the right to see branches
        // with it.
        QVERIFY(!h.root().vendorContext().state().canView(QStringLiteral("branches")));

        VenuePageContext ctx{h.root().venues(), h.root().vendorContext(), h.clock, nullptr, {}};
        // Both screens are made without a parent and are not shown, so the unauthorised view must
        // be there as soon as the constructor returns. With no parent to free them, the loop
        // deletes each one itself.
        for (QWidget *screen :
             {static_cast<QWidget *>(new BranchFormPage(ctx, standin::kVenueId, standin::kBranchCenterId)),
              static_cast<QWidget *>(new BranchOverridesPage(ctx))}) {
            auto *denied = screen->findChild<UnauthorizedPageView *>();
            QVERIFY2(denied, qPrintable(screen->objectName()));
            auto *title = denied->findChild<QLabel *>(QStringLiteral("unauthorized_title"));
            QVERIFY(title && title->text().contains(QStringLiteral("شعبه‌ها")));
            // The refusal must replace the content, not sit on top of it: the overrides heading
            // may not exist at all.
            QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("branchOverridesHeading")));
            delete screen;
        }
    }

    // The page on its route: each failure's message, the buttons back after
    // it, a preview under way holding the studio back, and a load that fails.
    void pageFailuresAndBusyFlags() {
        Run run;
        Harness &h = *run.h;
        h.router().go(QStringLiteral("/venues/%1/appearance").arg(standin::kVenueId));
        VenueAppearancePage *page = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenueAppearancePage>()) != nullptr; }, 10000));
        VenueAppearanceFormView *view = waitForSummary(h);
        QVERIFY(view);
        // The view found on screen must be this page's own, since the clicks below go through it.
        QCOMPARE(view, page->formView());
        QVERIFY(view->actions());
        shootAll(page, QStringLiteral("appearance_page"));

        const QString studioPath = QStringLiteral("/v1/vendor/venues/%1/theme-studio-token").arg(standin::kVenueId);
        const QString previewPath = QStringLiteral("/v1/vendor/venues/%1/preview-token").arg(standin::kVenueId);
        // One failure to play through: arrange sets it up just before the click, studio picks the
        // button (false means preview), and toast is the message the user must see.
        struct Case {
            const char *name;
            std::function<void()> arrange;
            bool studio;
            QString toast;
        };
        FakeUrlLauncher &launcher = *run.launcher;
        const QList<Case> cases{
            {"studio request fails", [&] { h.cloud->fake().failNext(studioPath, 500); }, true,
             QStringLiteral("خطا در اتصال به استودیو تم منو")},
            {"studio link empty",
             [&] {
                 h.cloud->fake().failNext(studioPath, 200, 1,
                                          R"({"data": {"token": "", "studio_url": "", "expires_at": ""}})");
             },
             true, QStringLiteral("خطا در دریافت لینک استودیو تم")},
            {"no browser", [&] { launcher.canOpen = false; }, true, QStringLiteral("امکان باز کردن مرورگر وجود ندارد")},
            {"browser refuses", [&] { launcher.opens = false; }, true,
             QStringLiteral("خطا در اتصال به استودیو تم منو")},
            {"preview request fails", [&] { h.cloud->fake().failNext(previewPath, 500); }, false,
             QStringLiteral("خطا در باز کردن پیش‌نمایش منو")},
            {"no browser for the preview", [&] { launcher.canOpen = false; }, false,
             QStringLiteral("امکان باز کردن مرورگر وجود ندارد")},
        };
        for (const Case &c : cases) {
            // The order matters: old toasts go first, because cases share messages, and the
            // launcher is reset before arrange() so that one case's failure does not leak into the
            // next.
            dismissToasts(h);
            launcher.canOpen = true;
            launcher.opens = true;
            c.arrange();
            auto *button = c.studio ? view->actions()->studioButton() : view->actions()->previewButton();
            QVERIFY2(button->isEnabled(), c.name);
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY2(QTest::qWaitFor([&] { return toasts(h).contains(c.toast); }, 10000), c.name);
            // Read once, without polling: by the time the message is visible the busy flag must
            // already be down, so the user can try again at once.
            QVERIFY2(!h.root().venueAppearance().isBusy(), c.name);
            // A link the browser did not open carries a token: it never goes to the clipboard.
            QVERIFY2(!QGuiApplication::clipboard()->text().startsWith(QLatin1String("http")), c.name);
            // Emptied so that the next case's check starts from a known clipboard.
            QGuiApplication::clipboard()->clear();
            QVERIFY2(view->actions()->studioButton()->isEnabled() && view->actions()->previewButton()->isEnabled(),
                     c.name);
        }
        // The last case leaves canOpen at false, so the launcher is put back in order here too.
        dismissToasts(h);
        launcher.canOpen = true;
        launcher.opens = true;

        // A preview started anywhere (the sheet) holds this page's studio back.
        h.root().venueAppearance().setMenuPreviewing(true);
        QVERIFY(!view->actions()->studioButton()->isEnabled());
        QVERIFY(!view->actions()->previewButton()->isEnabled());
        QVERIFY(view->actions()->previewButton()->isLoading());
        // The studio flag is raised before the preview flag is dropped, so the state passes from
        // one kind of busy to the other without an idle moment. The buttons are checked straight
        // after the setters, so they must follow without the event loop running.
        h.root().venueAppearance().setThemeStudioLaunching(true);
        h.root().venueAppearance().setMenuPreviewing(false);
        QCOMPARE(view->actions()->studioButton()->text(), QStringLiteral("در حال اتصال..."));
        QVERIFY(!view->actions()->previewButton()->isEnabled());
        h.root().venueAppearance().setThemeStudioLaunching(false);
        QCOMPARE(view->actions()->studioButton()->text(), QStringLiteral("استودیو تم"));
        QVERIFY(view->actions()->studioButton()->isEnabled());

        // A stored look whose schema lists a colour slot that is no object:
        // the load fails, the retry loads the look once it is mended.
        const QString kept = [&] {
            auto st = h.cloud->db().prepare("SELECT data FROM venue_appearances WHERE venue_id = ?");
            st.bind(1, standin::kVenueId);
            st.step();
            return st.get<QString>(0);
        }();
        // The layout is valid and the slot list holds the number 1, so decoding fails for the same
        // reason as in the appearanceRecord row about colour slots.
        auto broken = h.cloud->db().prepare("UPDATE venue_appearances SET data = ? WHERE venue_id = ?");
        broken.bind(1, QStringLiteral(R"({"layout": "classic", "schema": {"color_slots": [1]}})"))
            .bind(2, standin::kVenueId);
        broken.step();
        // Leaves the page before the look is reloaded, so the failure lands in the shared state
        // and the page opened afterwards meets an error already held there.
        h.router().go(QStringLiteral("/venues"));
        auto &state = h.root().venueAppearance().appearance(standin::kVenueId);
        state.invalidate();
        // Both conditions are needed: an error may be held while a new load is still running, and
        // the route is to be opened once the failed load is over.
        QVERIFY(QTest::qWaitFor([&] { return state.state().hasError() && !state.isLoading(); }, 10000));
        h.router().go(QStringLiteral("/venues/%1/appearance").arg(standin::kVenueId));
        // A new page asks again; the held error stays until then.
        QVERIFY(QTest::qWaitFor([&] { return (page = h.top<VenueAppearancePage>()) != nullptr; }, 10000));
        // From here on page is the newly created one; the view from before the route change is no
        // longer used.
        QWidget *retry = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (retry = page->findChild<QWidget *>(QStringLiteral("venueAppearanceRetry"))) != nullptr; },
            10000));
        shootAll(page, QStringLiteral("appearance_error"));
        // The row is mended before the click, so the retry is the first load that can succeed.
        auto mend = h.cloud->db().prepare("UPDATE venue_appearances SET data = ? WHERE venue_id = ?");
        mend.bind(1, kept).bind(2, standin::kVenueId);
        mend.step();
        // Looked up again because the page's own reload may have rebuilt the error view, and with
        // it the button, while the screenshots were taken.
        retry = page->findChild<QWidget *>(QStringLiteral("venueAppearanceRetry"));
        QVERIFY(retry);
        QTest::mouseClick(retry, Qt::LeftButton);
        // The original label returns only if the kept text was restored and the retry really read
        // it: the broken row was classic, the kept one is showcase with its preset.
        QVERIFY(QTest::qWaitFor([&] { return layoutText(page) == QStringLiteral("شوکیس (تصویرمحور) (نارنج گرم)"); },
                                10000));
    }
};

QTEST_MAIN(VenueAppearanceTest)
#include "tst_venue_appearance.moc"
