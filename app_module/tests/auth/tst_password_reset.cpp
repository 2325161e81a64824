/*
 * Drives password recovery by clicks and typed text in an app window, then checks the route, the
 * page fields and the requests that the harness's cloud recorded. A window test builds its own
 * Harness and WindowRun, so remembered numbers, reset codes and request counts do not carry over
 * from one test or data row to the next. The long test walks from the sign-in page to the
 * dashboard, reading the recovery code from the cloud's database on the way. The others cover
 * rejected input, entry without a submitted request, and cloud answers set by hand. The password
 * rules are checked by direct calls, with no window.
 */
#include <QLineEdit>
#include <QtTest>

#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "features/auth/presentation/forgot_password_page.h"
#include "features/auth/presentation/reset_password_page.h"
#include "features/auth/presentation/signin_page.h"
#include "harness/app_window_harness.h"
#include "shared/components/app_back_button.h"
#include "shared/components/app_text_field.h"
#include "shared/components/auth_page_frame.h"
#include "shared/widgets/app_button.h"

using namespace qiro::app;
using namespace apptest;
using qiro::testkit::HttpResponse;

namespace {

// Eleven characters, so it passes the minimum of eight, and its ASCII digits let a test append the
// same digits in Persian form.
const QString kNewPassword = QStringLiteral("naranj-2027");

// Counts what reached the cloud for one path. A result of 0 after a click on submit proves that
// the page itself stopped the input.
int requests(Harness &h, const char *path) { return h.cloud->fake().requestsTo(QString::fromLatin1(path)).size(); }

// Reads the code straight from the cloud's table, standing in for the message a user would get. No
// row for the number gives nullopt, which the caller turns into a test failure before
// dereferencing it.
std::optional<QString> recoveryCode(Harness &h, const QString &phone) {
    auto st = h.cloud->db().prepare("SELECT code FROM password_resets WHERE phone_number = ?");
    st.bind(1, phone);
    if (!st.step()) return std::nullopt;
    return st.get<QString>(0);
}

// Replaces the text of the three editable fields and leaves the phone number alone, because that
// comes from the route or from the remembered number. It does not submit, so a test can look at
// the errors of one attempt before the next.
void fill(ResetPasswordPage *page, const QString &code, const QString &password, const QString &confirmation) {
    page->codeField()->controller()->setText(code);
    page->passwordField()->controller()->setText(password);
    page->confirmationField()->controller()->setText(confirmation);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with a matching _data function runs once for
// each row.
class PasswordResetTest : public QObject {
    Q_OBJECT

private slots:
    // Forgot page, code, new password, then a sign-in with it.
    void resetThroughTheWindow() {
        // The harness is declared first because the run is built on it; locals are destroyed in
        // reverse order, so the window goes before its cloud.
        Harness h;
        WindowRun run(h);
        Router &router = run.router();
        QVERIFY(waitForPath(router, QStringLiteral("/signin")));
        auto *signin = run.page<SigninPage>();
        QVERIFY(signin);
        // Typed in Persian digits on purpose: the route checked after the click must carry the
        // same number in ASCII digits.
        signin->phoneField()->controller()->setText(QStringLiteral("۰۹۱۲۰۰۰۰۰۰۰"));
        QTest::mouseClick(signin->findChild<AppButton *>(QStringLiteral("signinForgotPassword")), Qt::LeftButton);
        QCOMPARE(router.location(), QStringLiteral("/forgot-password?phone_number=09120000000"));

        auto *forgot = run.page<ForgotPasswordPage>();
        QVERIFY(forgot);
        QCOMPARE(forgot->phoneField()->controller()->text(), standin::kOwnerPhone);
        QCOMPARE(forgot->fallbackPath(), QStringLiteral("/signin?phone_number=09120000000"));
        for (bool dark : {false, true})
            for (int w : {1280, 900})
                shoot(forgot, QStringLiteral("forgot_password"), dark, w);
        // This submit asks the cloud for a code, so the route change has to be waited for, unlike
        // the plain navigation before it.
        QTest::mouseClick(forgot->submitButton(), Qt::LeftButton);
        QVERIFY(waitForPath(router, QStringLiteral("/reset-password")));
        QCOMPARE(router.location(), QStringLiteral("/reset-password?phone_number=09120000000"));
        const auto code = recoveryCode(h, standin::kOwnerPhone);
        QVERIFY(code);

        auto *reset = run.page<ResetPasswordPage>();
        QVERIFY(reset);
        QCOMPARE(reset->source(), ResetPasswordEntrySource::forgotSubmit);
        // The name joins the entry source and the number, so pages reached in different ways can
        // be told apart.
        QCOMPARE(reset->objectName(), QStringLiteral("reset_password_forgotSubmit_09120000000"));
        QVERIFY(reset->showsNotice());
        QCOMPARE(reset->phoneField()->controller()->text(), standin::kOwnerPhone);
        QCOMPARE(reset->fallbackPath(), QStringLiteral("/forgot-password?phone_number=09120000000"));
        for (bool dark : {false, true})
            for (int w : {1280, 900})
                shoot(reset, QStringLiteral("reset_password"), dark, w);

        // A weak password never reaches the cloud.
        fill(reset, *code, QStringLiteral("short"), QStringLiteral("short"));
        // Five characters fail the minimum of eight within the click itself, so the error and the
        // count of 0 are checked without waiting.
        QTest::mouseClick(reset->submitButton(), Qt::LeftButton);
        QCOMPARE(reset->passwordField()->shownError(), QStringLiteral("رمز عبور باید حداقل ۸ کاراکتر باشد."));
        QCOMPARE(requests(h, "/v1/vendor/reset-password"), 0);

        // A wrong code comes back under the code field, not in the banner.
        fill(reset, QStringLiteral("000000"), kNewPassword, kNewPassword);
        // Six zeros pass the page's own checks, so this attempt does reach the cloud and its
        // refusal comes back keyed as "token", the request's name for the code.
        QTest::mouseClick(reset->submitButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !reset->isLoading() && reset->fieldErrors().contains("token"); }, 5000));
        QCOMPARE(reset->codeField()->shownError(), QStringLiteral("کد بازیابی نامعتبر یا منقضی شده است."));
        QVERIFY(reset->errorMessage().isEmpty());
        for (bool dark : {false, true})
            shoot(reset, QStringLiteral("reset_password_wrong_code"), dark, 1280);
        // Editing the code clears its error.
        reset->codeField()->controller()->setText(QStringLiteral("1"));
        // The "1" set just before gives Backspace something to delete, so the field sees a real
        // keyboard edit.
        QTest::keyClick(reset->codeField()->lineEdit(), Qt::Key_Backspace);
        QVERIFY(!reset->fieldErrors().contains("token"));

        // The right code, typed in Persian digits, with the repetition in Persian digits too.
        const QString persian = qiro::common::toPersianDigits(*code);
        // The two entries differ as raw text, ending in ASCII 12 and Persian ۱۲, yet must count as
        // equal. The request body checked below must hold the ASCII form of both the code and the
        // repetition.
        fill(reset, persian, kNewPassword + QStringLiteral("12"), kNewPassword + QStringLiteral("۱۲"));
        QTest::mouseClick(reset->submitButton(), Qt::LeftButton);
        QVERIFY(waitForPath(router, QStringLiteral("/signin")));
        QCOMPARE(router.location(), QStringLiteral("/signin?phone_number=09120000000"));
        // The wrong code was sent to this path earlier, so the accepted attempt is the last
        // request, not the first.
        const auto sent = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/reset-password")).last();
        const auto body = qiro::common::json::parseStrict(sent.body);
        QCOMPARE(QString::fromStdString(body["token"].get<std::string>()), *code);
        QCOMPARE(QString::fromStdString(body["password_confirmation"].get<std::string>()), kNewPassword + "12");

        // The new password signs in; the old one no longer does.
        AuthRepository &repo = run.root().authRepository();
        // Asks the repository directly, so the old password's refusal leaves the sign-in page
        // untouched for the attempt that follows.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 waitFor(repo.signinWithPassword(standin::kOwnerPhone, standin::kOwnerPassword)));
        // Fetched again because the pointer from the start belongs to the visit before the reset.
        signin = run.page<SigninPage>();
        QVERIFY(signin);
        // Switches the page to password sign-in before the password is filled in and submitted.
        signin->setCodeMode(false);
        QCOMPARE(signin->identifierField()->controller()->text(), standin::kOwnerPhone);
        signin->passwordField()->controller()->setText(kNewPassword + "12");
        QTest::mouseClick(signin->submitButton(), Qt::LeftButton);
        QVERIFY(waitForPath(router, QStringLiteral("/dashboard")));
        // Signed in, the reset page is out of reach.
        router.go(QStringLiteral("/reset-password"));
        // The router turns the request away, so the path remains the dashboard.
        QCOMPARE(router.currentPath(), std::optional<QString>("/dashboard"));
    }

    void forgotRequestErrors_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("fieldError");
        QTest::newRow("unknown number") << QStringLiteral("09359999999")
                                        << QStringLiteral("کاربری با این شماره یافت نشد.");
        // Three spaces rather than no text: the required rule must look at the trimmed number.
        QTest::newRow("empty") << QStringLiteral("   ") << QStringLiteral("این فیلد اجباری است");
    }
    void forgotRequestErrors() {
        QFETCH(QString, phone);
        QFETCH(QString, fieldError);
        Harness h;
        WindowRun run(h);
        run.router().go(QStringLiteral("/forgot-password"));
        auto *forgot = run.page<ForgotPasswordPage>();
        QVERIFY(forgot);
        forgot->phoneField()->controller()->setText(phone);
        QTest::mouseClick(forgot->submitButton(), Qt::LeftButton);
        // Waiting for the end of loading as well as the error covers both rows: the blank one
        // fails at once, the unknown number only after the cloud answers.
        QVERIFY(QTest::qWaitFor([&] { return forgot->phoneField()->shownError().has_value() && !forgot->isLoading(); },
                                5000));
        QCOMPARE(forgot->phoneField()->shownError(), fieldError);
        QVERIFY(forgot->errorMessage().isEmpty());
        QCOMPARE(run.router().currentPath(), std::optional<QString>("/forgot-password"));
        // The blank row ends here, since its error came from the page and there is no cloud
        // message to clear by typing.
        if (phone.trimmed().isEmpty()) {
            QCOMPARE(requests(h, "/v1/vendor/forgot-password"), 0);
            return;
        }
        shoot(forgot, QStringLiteral("forgot_password_unknown_number"), false, 1280);
        // Typing clears the cloud's message.
        QTest::keyClick(forgot->phoneField()->lineEdit(), Qt::Key_1);
        QVERIFY(!forgot->fieldError());
        QVERIFY(!forgot->phoneField()->shownError());
    }

    // "کد بازیابی دارم" without a number: an empty read-only number fails the
    // required rule and nothing is sent. A remembered number fills both pages.
    void haveCodeAndDirectEntry() {
        Harness h;
        WindowRun run(h);
        Router &router = run.router();
        router.go(QStringLiteral("/forgot-password"));
        auto *forgot = run.page<ForgotPasswordPage>();
        QVERIFY(forgot->phoneField()->controller()->text().isEmpty());
        QTest::mouseClick(forgot->haveCodeButton(), Qt::LeftButton);
        QCOMPARE(router.location(), QStringLiteral("/reset-password"));
        auto *reset = run.page<ResetPasswordPage>();
        QCOMPARE(reset->source(), ResetPasswordEntrySource::existingCode);
        QVERIFY(!reset->showsNotice());
        QCOMPARE(reset->fallbackPath(), QStringLiteral("/forgot-password"));
        // Code and passwords are all valid here, so the missing number is the one thing that can
        // stop the submit.
        fill(reset, QStringLiteral("123456"), kNewPassword, kNewPassword);
        QTest::mouseClick(reset->submitButton(), Qt::LeftButton);
        QCOMPARE(reset->phoneField()->shownError(), QStringLiteral("این فیلد اجباری است"));
        QCOMPARE(requests(h, "/v1/vendor/reset-password"), 0);
        // The frame's back button returns to the forgot page.
        QTest::mouseClick(reset->frame()->backButton(), Qt::LeftButton);
        QCOMPARE(router.location(), QStringLiteral("/forgot-password"));

        // By URL alone: no notice, back leads to sign-in; a rebuild of the
        // same URL does not inherit an earlier page's source.
        run.root().authController().phoneMemory().remember(standin::kOwnerPhone);
        // The number must be remembered before this navigation, because the URL carries none and
        // the page takes it from that memory.
        router.go(QStringLiteral("/reset-password"));
        reset = run.page<ResetPasswordPage>();
        QCOMPARE(reset->source(), ResetPasswordEntrySource::direct);
        QVERIFY(!reset->showsNotice());
        QCOMPARE(reset->phoneField()->controller()->text(), standin::kOwnerPhone);
        // The way back depends on the source: a direct entry leads to sign-in, while the two
        // entries from the forgot page lead back there.
        QCOMPARE(reset->fallbackPath(), QStringLiteral("/signin?phone_number=09120000000"));
        QVERIFY(run.view->handleBack());
        QCOMPARE(router.currentPath(), std::optional<QString>("/signin"));
        router.go(QStringLiteral("/forgot-password"));
        QCOMPARE(run.page<ForgotPasswordPage>()->phoneField()->controller()->text(), standin::kOwnerPhone);
    }

    void passwordRules_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("passwordError");
        QTest::addColumn<QString>("confirmationError");
        const QString required = QStringLiteral("این فیلد اجباری است");
        const QString shortPw = QStringLiteral("رمز عبور باید حداقل ۸ کاراکتر باشد.");
        const QString differ = QStringLiteral("تکرار رمز عبور با رمز عبور جدید مطابقت ندارد.");
        // Eight characters long, but empty once trimmed, so the required message wins over the
        // length message. The repetition "x" is not empty and therefore reports the mismatch.
        QTest::newRow("eight spaces") << QStringLiteral("        ") << QStringLiteral("x") << required << differ;
        // Eleven characters with the spaces, seven without, so it is too short. The bare
        // repetition still matches, which shows that the comparison trims the password too.
        QTest::newRow("seven inside spaces")
            << QStringLiteral("  abcdefg  ") << QStringLiteral("abcdefg") << shortPw << QString();
        QTest::newRow("persian digits repeat")
            << QStringLiteral("pass1234") << QStringLiteral(" pass۱۲۳۴ ") << QString() << QString();
        QTest::newRow("differs") << QStringLiteral("pass1234") << QStringLiteral("pass1235") << QString() << differ;
        // An empty repetition reports the required message, not the mismatch, though it differs
        // from the password as well.
        QTest::newRow("empty repeat") << QStringLiteral("pass1234") << QString() << QString() << required;
    }
    void passwordRules() {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, passwordError);
        QFETCH(QString, confirmationError);
        // No error is folded into an empty string, which is how the rows write a passing value.
        QCOMPARE(ResetPasswordPage::validatePassword(password).value_or(QString()), passwordError);
        QCOMPARE(ResetPasswordPage::validatePasswordConfirmation(confirmation, password).value_or(QString()),
                 confirmationError);
    }

    // Field errors of the page stay under their fields; any other cloud
    // message, or a failure that is no cloud error, goes to the banner.
    void cloudAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QStringList>("fields");
        // Both keys belong to fields of the page, so the general message "m" stays out of the
        // banner. The expected keys are in alphabetical order, although the answer names token
        // first.
        QTest::newRow("token and password") << 422
                                            << QByteArray(R"({"message":"m","errors":{"token":["bad code"],)"
                                                          R"("password":["too common"]}})")
                                            << QString() << QStringList{"password", "token"};
        // The page has no field "x", so the message moves to the banner while the key is still
        // kept among the field errors.
        QTest::newRow("other field") << 422 << QByteArray(R"({"message":"اطلاعات نامعتبر","errors":{"x":["y"]}})")
                                     << QStringLiteral("اطلاعات نامعتبر") << QStringList{"x"};
        QTest::newRow("too many tries") << 429
                                        << QByteArray(
                                               R"({"message":"تعداد درخواست‌ها زیاد است."})")
                                        << QStringLiteral("تعداد درخواست‌ها زیاد است.")
                                        << QStringList{};
    }
    void cloudAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, banner);
        QFETCH(QStringList, fields);
        Harness h;
        // The answer is set before the window opens, and the handler holds its own copies of the
        // row's values for when the request arrives.
        h.cloud->fake().answerWith("POST", "/v1/vendor/reset-password",
                                   [status, answer](const auto &) { return HttpResponse::json(status, answer); });
        WindowRun run(h);
        run.router().go(QStringLiteral("/reset-password?phone_number=09120000000"));
        auto *reset = run.page<ResetPasswordPage>();
        fill(reset, QStringLiteral("123456"), kNewPassword, kNewPassword);
        QTest::mouseClick(reset->submitButton(), Qt::LeftButton);
        // The page is also not loading before the submit takes effect, so the request count is
        // needed to rule out an early pass.
        QVERIFY(QTest::qWaitFor([&] { return requests(h, "/v1/vendor/reset-password") == 1 && !reset->isLoading(); },
                                5000));
        QCOMPARE(reset->errorMessage(), banner);
        QCOMPARE(reset->fieldErrors().keys(), fields);
        if (fields.contains("token")) {
            QCOMPARE(reset->codeField()->shownError(), QStringLiteral("bad code"));
            QCOMPARE(reset->passwordField()->shownError(), QStringLiteral("too common"));
        }
        QCOMPARE(run.router().currentPath(), std::optional<QString>("/reset-password"));
    }
};

// A hand-written main sets the right-to-left layout after the application exists and before a test
// builds a window. The result of qExec becomes the exit code, so a failed test makes the process
// report failure.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    PasswordResetTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_password_reset.moc"
