/*
 * Drives the onboarding wizard from sign-in to dashboard against a fake cloud, and checks its
 * payload, text and error-step rules directly. The flow tests build a Harness and a WindowRun on
 * top of it, sign in with a phone code, wait for the router to show the wizard, then work on the
 * page object found in the window. Results are read from several sides: the page's step and
 * errors, the requests the fake cloud received, the session, and the cloud's database. Each flow
 * test has its own harness, so a vendor completed in one does not affect another. The tests at the
 * end need no window and call the payload and page functions directly.
 */
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "features/auth/state/lookups_state.h"
#include "features/onboarding/domain/onboarding_payload.h"
#include "features/onboarding/presentation/onboarding_page.h"
#include "features/onboarding/presentation/venue_type_selection_list.h"
#include "harness/app_window_harness.h"
#include "qiro_test_paths.h"
#include "shared/components/app_logo.h"
#include "shared/components/app_text_field.h"
#include "shared/components/branch_address_location_section.h"
#include "shared/components/navigation/animated_horizontal_stepper.h"
#include "shared/widgets/app_button.h"

using namespace qiro::app;
using namespace apptest;
using qiro::testkit::HttpResponse;

namespace {

// Makes four shots of the current step under one name: light then dark, each at widths 1280 and
// 900. The wait comes first because a shot taken during the slide would show two steps at once.
void shootSteps(OnboardingPage *page, const QString &name) {
    QTest::qWait(450); // the step slide and the button label fade
    for (bool dark : {false, true})
        for (int w : {1280, 900})
            shoot(page, name, dark, w, QStringLiteral("onboarding"));
}

// Sets the text on the field's controller rather than sending key events, so it also works for
// fields of a step that is not on screen. The key is the dotted name that also appears in the
// error maps, such as "venue.name".
void type(OnboardingPage *page, const char *key, const QString &text) {
    page->controller(QString::fromLatin1(key))->setText(text);
}

// Returns the message the field displays, not the entry in the page's error map; an empty optional
// means that none is displayed.
std::optional<QString> shownError(OnboardingPage *page, const char *key) {
    return page->field(QString::fromLatin1(key))->shownError();
}

// Fills every step with valid values and stands on the last one.
void fillAll(OnboardingPage *page) {
    // Both names go in before the first nextStep(), because step 0 does not let go without them.
    type(page, "profile.first_name", QStringLiteral("مریم"));
    type(page, "profile.last_name", QStringLiteral("کریمی"));
    page->nextStep();
    // Leaves the kinds step untouched: restaurant is already selected there, and the last
    // remaining kind cannot be removed, so the step is valid as it stands.
    page->nextStep();
    type(page, "venue.name", QStringLiteral("کافه سپیدار"));
    page->nextStep();
    type(page, "branch.name", QStringLiteral("شعبه مرکزی"));
    type(page, "branch.address", QStringLiteral("خیابان ولیعصر، پلاک ۱۲"));
    type(page, "branch.province", QStringLiteral("تهران"));
    type(page, "branch.city", QStringLiteral("تهران"));
}

// Asks the cloud's database instead of the client, so it shows what was really stored. The column
// is read only if step() succeeded; with no such vendor the result is false. The id has to be that
// of the vendor who signs in, or the check looks at another row.
bool vendorDone(Harness &h) {
    auto st = h.cloud->db().prepare("SELECT onboarding_status FROM vendors WHERE id = 'ven-0100'");
    return st.step() && st.get<QString>(0) == QStringLiteral("completed");
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which supply the rows
// for the slot of the same name. A failed QVERIFY or QCOMPARE returns from the slot at once, so
// later lines may rely on earlier checks, such as a pointer being non-null.
class OnboardingTest : public QObject {
    Q_OBJECT

private slots:
    // A new vendor signs in, is sent to the wizard, completes it and lands on
    // the dashboard; the next sign-in goes straight there.
    void newVendorCompletesTheWizard() {
        Harness h;
        // Declared after the harness it uses, so it is destroyed before it. Keep this order in
        // every test here.
        WindowRun run(h);
        Router &router = run.router();
        h.signInWithCode(standin::kNewOwnerPhone);
        QVERIFY(waitForPath(router, QStringLiteral("/onboarding")));
        // While onboarding is required, a request for the dashboard must end on the wizard. The
        // path is compared without waiting, so the redirect has to happen inside go().
        router.go(QStringLiteral("/dashboard"));
        QCOMPARE(router.currentPath(), std::optional<QString>("/onboarding"));
        auto *page = run.page<OnboardingPage>();
        QVERIFY(page);
        QCOMPARE(page->currentStep(), 0);
        QVERIFY(page->previousButton()->isHidden());
        QCOMPARE(page->primaryButton()->text(), QStringLiteral("ادامه"));
        shootSteps(page, QStringLiteral("step_account"));

        // Step 0 needs both names.
        QTest::mouseClick(page->primaryButton(), Qt::LeftButton);
        QCOMPARE(page->currentStep(), 0);
        QCOMPARE(shownError(page, "profile.first_name"), QStringLiteral("این فیلد الزامی است."));
        shoot(page, QStringLiteral("step_account_errors"), false, 1280, QStringLiteral("onboarding"));
        // The spaces around the name are deliberate: the request body further down expects it
        // without them.
        type(page, "profile.first_name", QStringLiteral("  مریم "));
        type(page, "profile.last_name", QStringLiteral("کریمی"));
        QTest::mouseClick(page->primaryButton(), Qt::LeftButton);
        QCOMPARE(page->currentStep(), 1);
        QVERIFY(!page->previousButton()->isHidden());
        // The step card slides over to the next one, then the overlay goes.
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("onboardingStepSlide")));
        // Long enough for the slide to be under way, short enough to catch it before it ends, so
        // the picture shows the transition itself.
        QTest::qWait(120);
        page->window()->grab().save(qiro_test_paths::binaryDir() +
                                    QStringLiteral("/screenshots/onboarding_step_slide_light_1280.png"));
        // The overlay is looked up again on every poll; a pointer kept from the earlier lookup
        // could dangle once the overlay is deleted.
        QVERIFY(
            QTest::qWaitFor([&] { return !page->findChild<QWidget *>(QStringLiteral("onboardingStepSlide")); }, 3000));
        // On step 1 the step behind counts as passed, while the connector leading out of it is
        // still ongoing.
        QCOMPARE(page->stepper()->stepState(0), StepperState::passed);
        QCOMPARE(page->stepper()->connectorState(0), StepperState::ongoing);
        // Account, kind of business (fork and knife), venue, branch.
        QCOMPARE(page->stepper()->icons(), QList<AppIcon>({AppIcon::personOutline, AppIcon::restaurantMenu,
                                                           AppIcon::storefront, AppIcon::locationOn}));

        // The only kind cannot be removed; a second one is added after it.
        page->typeList()->toggleType(VenueType::restaurant);
        QCOMPARE(page->selectedTypes(), QList<VenueType>{VenueType::restaurant});
        // Selection order matters: cafe is appended after restaurant, and the same order is
        // expected in the "types" array of the request.
        QTest::mouseClick(page->typeList()->card(VenueType::cafe), Qt::LeftButton);
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma
        // into another macro argument.
        QCOMPARE(page->selectedTypes(), (QList<VenueType>{VenueType::restaurant, VenueType::cafe}));
        QVERIFY(page->typeList()->card(VenueType::cafe)->isSelected());
        shootSteps(page, QStringLiteral("step_types"));
        QTest::mouseClick(page->primaryButton(), Qt::LeftButton);
        QCOMPARE(page->currentStep(), 2);

        // An empty venue name keeps step 2.
        QTest::mouseClick(page->primaryButton(), Qt::LeftButton);
        QCOMPARE(page->currentStep(), 2);
        QCOMPARE(shownError(page, "venue.name"), QStringLiteral("این فیلد الزامی است."));
        type(page, "venue.name", QStringLiteral("کافه سپیدار"));
        shootSteps(page, QStringLiteral("step_venue"));
        QTest::mouseClick(page->primaryButton(), Qt::LeftButton);
        QCOMPARE(page->currentStep(), 3);
        QCOMPARE(page->primaryButton()->text(), QStringLiteral("تکمیل راه‌اندازی"));

        // Province without city: the page error and the city's message only.
        type(page, "branch.name", QStringLiteral("شعبه مرکزی"));
        type(page, "branch.address", QStringLiteral("خیابان ولیعصر، پلاک ۱۲"));
        type(page, "branch.province", QStringLiteral("تهران"));
        // Calls submit() directly and waits for it to finish, so the errors are settled before
        // they are compared.
        waitFor(page->submit());
        QCOMPARE(page->currentStep(), 3);
        QCOMPARE(page->pageError(), QStringLiteral("لطفاً استان و شهر شعبه را انتخاب کنید."));
        // Comparing the whole key list also proves that the filled fields, province among them,
        // carry no error.
        QCOMPARE(page->fieldErrors().keys(), QStringList{"branch.city"});
        QCOMPARE(page->branchSection()->errorFor(QStringLiteral("city")), QStringLiteral("انتخاب شهر الزامی است."));
        // The missing city is caught on the client: no request may have reached the cloud yet. The
        // later count of exactly one request relies on this too.
        QCOMPARE(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/onboarding")).size(), 0);
        shootSteps(page, QStringLiteral("step_branch_errors"));

        type(page, "branch.city", QStringLiteral("تهران"));
        QTest::mouseClick(page->primaryButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return router.currentPath() == QStringLiteral("/dashboard"); }, 10000));
        // location() includes the query while currentPath() does not, hence the two different
        // comparisons.
        QCOMPARE(router.location(), QStringLiteral("/dashboard?show_onboarding_success=1"));
        const auto sent = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/onboarding"));
        QCOMPARE(sent.size(), 1);
        // An exact byte comparison, so member order counts as well as content. Description, phone
        // and coordinates were never filled in and must be absent, not sent as empty or null.
        QCOMPARE(sent[0].body,
                 QByteArray(R"({"profile":{"first_name":"مریم","last_name":"کریمی"},"venue":{"name":"کافه سپیدار",)"
                            R"("types":["restaurant","cafe"]},"branch":{"name":"شعبه مرکزی","address":"خیابان ولیعصر، )"
                            R"(پلاک ۱۲","province":"تهران","city":"تهران"}})"));
        // Finishing the wizard updates the running session without another sign-in: the flag is
        // cleared, the first name is filled in, and the access token is still there.
        const auto &session = *run.root().authController().session();
        QVERIFY(!session.onboardingRequired);
        QCOMPARE(session.user->firstName, std::optional<QString>(QStringLiteral("مریم")));
        QVERIFY(session.accessToken.has_value());
        QVERIFY(vendorDone(h));
        const auto branches = waitFor(run.root().branchesLookup().future());
        QCOMPARE(branches.size(), size_t(1));
        QCOMPARE(branches[0].name, QStringLiteral("شعبه مرکزی"));

        // The new café has no stock yet: the inventory says so and shows the way to begin.
        router.go(QStringLiteral("/inventory"));
        QLabel *noStock = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The label exists only once the inventory page has been built, so it is searched
                // for on each poll. The pointer is captured by reference so that its text can be
                // read after the wait.
                noStock = h.window.findChild<QLabel *>(QStringLiteral("inventory_stock_empty_title"));
                return noStock && noStock->isVisible();
            },
            10000));
        QCOMPARE(noStock->text(), QStringLiteral("موجودی این شعبه ثبت نشده است"));

        // Completed is kept: the next sign-in skips the wizard.
        waitFor(run.root().authController().signout());
        QVERIFY(waitForPath(router, QStringLiteral("/signin")));
        h.signInWithCode(standin::kNewOwnerPhone);
        QVERIFY(waitForPath(router, QStringLiteral("/dashboard")));
        // The guard works in the other direction too: once onboarding is completed, the wizard's
        // path leads to the dashboard.
        router.go(QStringLiteral("/onboarding"));
        QCOMPARE(router.currentPath(), std::optional<QString>("/dashboard"));
    }

    // "بازگشت به ورود" signs out; the wizard comes back at the next sign-in.
    void backToSigninLeavesItRequired() {
        Harness h;
        WindowRun run(h);
        Router &router = run.router();
        h.signInWithCode(standin::kNewOwnerPhone);
        QVERIFY(waitForPath(router, QStringLiteral("/onboarding")));
        QTest::mouseClick(run.page<OnboardingPage>()->signinButton(), Qt::LeftButton);
        QVERIFY(waitForPath(router, QStringLiteral("/signin")));
        QVERIFY(!run.root().authController().session());
        h.signInWithCode(standin::kNewOwnerPhone);
        QVERIFY(waitForPath(router, QStringLiteral("/onboarding")));
        // Signing out midway must not mark the vendor as completed in the cloud.
        QVERIFY(!vendorDone(h));
    }

    // The cloud's field errors open the step that holds the first of them.
    void cloudErrorsOpenTheirStep_data() {
        // An empty answer selects the case in which the fake cloud finds the clash itself;
        // otherwise the bytes are sent back as a 422. The column names must match those in QFETCH.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("key");
        QTest::newRow("duplicate venue name (stand-in)") << QByteArray() << 2 << QStringLiteral("venue.name");
        // Errors on step 3 and step 1 together open step 1. The key checked is the branch one,
        // which shows that errors belonging to a step not opened are kept as well.
        QTest::newRow("types before city")
            << QByteArray(R"({"message":"خطا","errors":{"branch.city":["شهر نامعتبر"],"venue.types":["نامعتبر"]}})")
            << 1 << QStringLiteral("branch.city");
        QTest::newRow("branch only") << QByteArray(R"({"message":"خطا","errors":{"branch.name":["نام تکراری"]}})") << 3
                                     << QStringLiteral("branch.name");
    }
    void cloudErrorsOpenTheirStep() {
        QFETCH(QByteArray, answer);
        QFETCH(int, step);
        QFETCH(QString, key);
        Harness h;
        if (answer.isEmpty()) {
            // Gives the vendor a venue with the very name fillAll() types, so that the submission
            // collides with it. It has to be in place before the submission.
            auto st = h.cloud->db().prepare("INSERT INTO venues (id, vendor_id, name) VALUES ('vnu-x', 'ven-0100', ?)");
            st.bind(1, QStringLiteral("کافه سپیدار"));
            st.step();
        } else {
            h.cloud->fake().answerWith("PUT", "/v1/vendor/onboarding",
                                       [answer](const auto &) { return HttpResponse::json(422, answer); });
        }
        WindowRun run(h);
        h.signInWithCode(standin::kNewOwnerPhone);
        QVERIFY(waitForPath(run.router(), QStringLiteral("/onboarding")));
        auto *page = run.page<OnboardingPage>();
        fillAll(page);
        QCOMPARE(page->currentStep(), 3);
        waitFor(page->submit());
        QCOMPARE(page->currentStep(), step);
        QVERIFY(!page->pageError().isEmpty());
        QVERIFY(page->fieldErrors().contains(key));
        // Where field() returns null the comparison is skipped, and the error map check above is
        // the only one for that key. Otherwise the cloud's message must appear at the field
        // unchanged.
        if (QWidget *f = page->field(key))
            QCOMPARE(static_cast<AppTextField *>(f)->shownError(), page->fieldErrors()[key]);
        if (answer.isEmpty()) shootSteps(page, QStringLiteral("step_venue_cloud_error"));
        // Back at the top of a shorter step, the header logo shows in full again.
        QCOMPARE(page->scrollArea()->verticalScrollBar()->value(), 0);
        QCOMPARE(page->findChild<QGraphicsOpacityEffect *>()->opacity(), 1.0);
        // The data stays; the next submission empties the old errors first.
        QCOMPARE(page->controller(QStringLiteral("venue.name"))->text(), QStringLiteral("کافه سپیدار"));
        // A rejected submission leaves the vendor in onboarding.
        QVERIFY(run.root().authController().session()->onboardingRequired);
    }

    // The header's logo fades and shrinks as the page scrolls past its first 15 px.
    void headerLogoFollowsTheScroll_data() {
        // The rows fit a progress of (offset - 15) / 100, held between 0 and 1, with opacity 1 -
        // 0.7 * progress and scale 1 - 0.06 * progress. At 65 the progress is 0.5, giving 0.65 and
        // 0.97; at 130 it would be 1.15, is held at 1, and gives 0.3 and 0.94.
        QTest::addColumn<int>("offset");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("top") << 0 << 1.0 << 1.0;
        QTest::newRow("within the first 15") << 15 << 1.0 << 1.0;
        QTest::newRow("half way") << 65 << 0.65 << 0.97;
        QTest::newRow("past 115") << 130 << 0.3 << 0.94;
    }
    void headerLogoFollowsTheScroll() {
        QFETCH(int, offset);
        QFETCH(qreal, opacity);
        QFETCH(qreal, scale);
        Harness h;
        WindowRun run(h);
        // A low window makes the page taller than its viewport, so there is enough to scroll for
        // the largest offset, 130.
        h.window.resize(900, 420);
        h.signInWithCode(standin::kNewOwnerPhone);
        QVERIFY(waitForPath(run.router(), QStringLiteral("/onboarding")));
        auto *page = run.page<OnboardingPage>();
        QScrollBar *bar = page->scrollArea()->verticalScrollBar();
        // A scroll bar clamps setValue() to its maximum. Without waiting for the layout to provide
        // the range, the test could measure a smaller offset than the row names.
        QTRY_VERIFY(bar->maximum() >= offset);
        bar->setValue(offset);
        // Read straight after setValue(), so the header has to follow the scroll bar at once, not
        // through a later event or an animation.
        QCOMPARE(page->findChild<QGraphicsOpacityEffect *>()->opacity(), opacity);
        AppLogo *logo = nullptr; // no meta-object of its own: found by its C++ type
        // findChildren() filters by meta-object, so all widgets are fetched and sorted out with
        // dynamic_cast; the first match is kept.
        for (QWidget *w : page->findChildren<QWidget *>())
            if (!logo) logo = dynamic_cast<AppLogo *>(w);
        QVERIFY(logo);
        QCOMPARE(logo->scale(), scale);
    }

    void payloadLeavesOutEmptyMembers_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("located");
        QTest::addColumn<QByteArray>("branch");
        QTest::addColumn<bool>("hasDescription");
        // Without a location, latitude and longitude must both be missing from the branch, and the
        // empty phone leaves no phone_number.
        QTest::newRow("bare") << QString() << QString() << false
                              << QByteArray(R"({"name":"b","address":"a","province":"p","city":"c"})") << false;
        QTest::newRow("everything") << QStringLiteral("d") << QStringLiteral("021") << true
                                    << QByteArray(R"({"name":"b","address":"a","province":"p","city":"c",)"
                                                  R"("latitude":35.5,"longitude":51.25,"phone_number":"021"})")
                                    << true;
    }
    void payloadLeavesOutEmptyMembers() {
        QFETCH(QString, description);
        QFETCH(QString, phone);
        QFETCH(bool, located);
        QFETCH(QByteArray, branch);
        QFETCH(bool, hasDescription);
        // The values are positional and several are plain strings, so reordering the struct's
        // members could still compile and put them in the wrong place. The two empty braces are
        // latitude and longitude.
        OnboardingPayload p{"f", "l", "v", {"cafe", "restaurant"}, "b", "a", "p", "c", {}, {}, description, phone};
        if (located) {
            p.latitude = 35.5;
            p.longitude = 51.25;
        }
        const auto json = p.toJson();
        // Compared as text, which fixes the member order: name comes before address, so
        // alphabetically sorted keys would fail.
        QCOMPARE(QByteArray::fromStdString(json["branch"].dump()), branch);
        // The description belongs to the venue, unlike the phone, which goes with the branch.
        QCOMPARE(json["venue"].contains("description"), hasDescription);
        QCOMPARE(QByteArray::fromStdString(json["venue"]["types"].dump()), QByteArray(R"(["cafe","restaurant"])"));
    }

    void textRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("error");
        const QString over = QStringLiteral("حداکثر 1000 کاراکتر مجاز است.");
        QTest::newRow("1001") << QString(1001, u'x') << false << over;
        QTest::newRow("1000") << QString(1000, u'x') << false << QString();
        // The raw text is 1003 characters long, yet it passes: the limit applies to the text
        // without its outer spaces.
        QTest::newRow("1000 inside spaces")
            << QStringLiteral("  ") + QString(1000, u'x') + QStringLiteral(" ") << false << QString();
        // Three spaces count as empty for a required field.
        QTest::newRow("spaces required") << QStringLiteral("   ") << true << QStringLiteral("این فیلد الزامی است.");
        QTest::newRow("empty optional") << QString() << false << QString();
    }
    void textRules() {
        QFETCH(QString, text);
        QFETCH(bool, required);
        QFETCH(QString, error);
        // No error is turned into an empty string, which is what the rows use for accepted text.
        QCOMPARE(OnboardingPage::checkText(text, required, 1000).value_or(QString()), error);
    }

    void stepForErrors_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("step");
        // Kinds come before venue, venue before branch, and whatever is left goes to step 0. The
        // capitals in this key show that case is ignored.
        QTest::newRow("types wins") << QStringList{"branch.city", "Venue.Types"} << 1;
        QTest::newRow("bare types") << QStringList{"types"} << 1;
        QTest::newRow("a type") << QStringList{"venue.types.0"} << 1;
        // The map sorts its keys, so "branch.city" comes first in it; picking the first key would
        // give step 3 instead of the expected 2.
        QTest::newRow("venue before branch") << QStringList{"branch.city", "venue.name"} << 2;
        QTest::newRow("branch") << QStringList{"branch.address"} << 3;
        QTest::newRow("anything else") << QStringList{"profile.last_name", "x"} << 0;
    }
    void stepForErrors() {
        QFETCH(QStringList, keys);
        QFETCH(int, step);
        QMap<QString, QString> errors;
        // The message is the same for each key because only the keys decide the step.
        for (const QString &k : keys)
            errors.insert(k, QStringLiteral("m"));
        QCOMPARE(OnboardingPage::stepForErrors(errors), step);
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Set before any widget exists, so every window in the tests is laid out right to left from
    // the start.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    OnboardingTest test;
    // qExec() returns the number of failed tests, so the process exits with zero only when none
    // failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onboarding.moc"
