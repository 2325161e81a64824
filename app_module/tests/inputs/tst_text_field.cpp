/*
 * Checks how a text field keeps three things in step: the inner editor, the controller that holds
 * the text, and the signals it emits. Keystrokes pass through the formatters, which may drop
 * characters, convert digits and insert separators, and the result lands in both editor and
 * controller. Text set on the controller takes the same rules in the other direction, the first
 * time only after the event loop has run. The remaining tests cover validation messages, the
 * label, theme switches, focus, and the multi-line editor that replaces the single-line one.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "harness/page_actions.h"
#include "shared/components/app_text_field.h"

using namespace qiro::app;

// Both types are used as table columns and must be known to QVariant first. The macros stay at
// global scope, ahead of the addColumn and QFETCH calls that depend on them.
Q_DECLARE_METATYPE(AppKeyboardType)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Typed a character at a time, as a keyboard does, so each keystroke passes
// through the field's formatters.
using apptest::typeInto;

// Themed right-to-left parent. Fields are given &root in their constructor, so they are deleted
// with it when the test's scope ends.
struct Window {
    QWidget root;
    explicit Window(bool dark = false) {
        root.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&root, dark ? AppTheme::dark() : AppTheme::light());
        root.resize(390, 300);
    }
};

// Keyboard focus is only granted in an active window, so call this after show() and before
// setFocus(). QVERIFY contains a bare return, which is why the helper has to return void.
void activate(QWidget *w) {
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Gives the message under the field, or an empty string when the label is missing or hidden.
// isVisibleTo asks about the label relative to the field, so the answer does not depend on the
// window being shown.
QString belowText(const AppTextField &f) {
    auto *l = f.findChild<QLabel *>(QStringLiteral("appTextFieldMessage"));
    return l && l->isVisibleTo(&f) ? l->text() : QString();
}

} // namespace

// Each test makes its own window and field, so no text or theme carries over from one to the next.
class TestTextField : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // What the user types -> what the field shows and the controller holds.
    void digitHandling_data() {
        QTest::addColumn<AppKeyboardType>("keyboard");
        QTest::addColumn<bool>("obscure");
        // Unset leaves the choice to the keyboard type and the obscure flag; true or false
        // overrides them.
        QTest::addColumn<std::optional<bool>>("forcePersian");
        QTest::addColumn<bool>("grouping");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        const auto K = [](AppKeyboardType k) { return k; };
        const std::optional<bool> none;
        // Separators are rebuilt as the number grows: after four keys the text is ۱٬۲۳۴, and after
        // seven it is ۱٬۲۳۴٬۵۶۷.
        QTest::newRow("number groups") << K(AppKeyboardType::number) << false << none << true << "1234567"
                                       << QStringLiteral("۱٬۲۳۴٬۵۶۷");
        QTest::newRow("number no grouping")
            << K(AppKeyboardType::number) << false << none << false << "1234567" << QStringLiteral("۱۲۳۴۵۶۷");
        QTest::newRow("number persian typed")
            << K(AppKeyboardType::number) << false << none << true << QStringLiteral("۱۲۳۴") << QStringLiteral("۱٬۲۳۴");
        // Arabic-Indic digits are different characters from the Persian ones, even where they look
        // alike. They are converted, so the field ends up with a single digit set.
        QTest::newRow("number arabic-indic typed") << K(AppKeyboardType::number) << false << none << true
                                                   << QStringLiteral("\u0661\u0662\u0663") << QStringLiteral("۱۲۳");
        // Letters are dropped one by one as they arrive, and the digits around them close up.
        QTest::newRow("number drops letters")
            << K(AppKeyboardType::number) << false << none << true << "1a2b" << QStringLiteral("۱۲");
        QTest::newRow("decimal point") << K(AppKeyboardType::numberDecimal) << false << none << true << "12.5"
                                       << QStringLiteral("۱۲٫۵");
        // The slash counts as a decimal sign too, and gives the same text as the point.
        QTest::newRow("decimal slash") << K(AppKeyboardType::numberDecimal) << false << none << true << "12/5"
                                       << QStringLiteral("۱۲٫۵");
        // A separator with nothing after it must survive. Removing it would make a fraction
        // impossible to type, since 12.5 passes through "12." on the way.
        QTest::newRow("decimal trailing")
            << K(AppKeyboardType::numberDecimal) << false << none << true << "12." << QStringLiteral("۱۲٫");
        // The point is dropped but the 5 is not, so 12.5 turns into 125 in a whole-number field.
        QTest::newRow("plain number drops point")
            << K(AppKeyboardType::number) << false << none << true << "12.5" << QStringLiteral("۱۲۵");
        QTest::newRow("signed keeps minus")
            << K(AppKeyboardType::numberSigned) << false << none << true << "-5" << QStringLiteral("-۵");
        QTest::newRow("unsigned drops minus")
            << K(AppKeyboardType::number) << false << none << true << "-5" << QStringLiteral("۵");
        // Phone fields convert towards Latin digits, keep the leading zero and ignore the grouping
        // flag, which is on in this row.
        QTest::newRow("phone ascii") << K(AppKeyboardType::phone) << false << none << true << QStringLiteral("۰۹۱۲")
                                     << "0912";
        QTest::newRow("email ascii") << K(AppKeyboardType::email) << false << none << true << QStringLiteral("a۱@b.ir")
                                     << "a1@b.ir";
        // Masked text gets Latin digits, so the same password results from a Persian and a Latin
        // keyboard.
        QTest::newRow("password ascii") << K(AppKeyboardType::text) << true << none << true << QStringLiteral("ab۱۲")
                                        << "ab12";
        // Plain text is not touched: Persian and Latin digits stay side by side as typed.
        QTest::newRow("text keeps digits") << K(AppKeyboardType::text) << false << none << true
                                           << QStringLiteral("میز ۱۲ a3") << QStringLiteral("میز ۱۲ a3");
        // Forcing the number format on a text field gives the unsigned whole-number rules, so both
        // the minus and the point disappear.
        QTest::newRow("forced persian on text") << K(AppKeyboardType::text) << false << std::optional<bool>(true)
                                                << true << "-12.5" << QStringLiteral("۱۲۵");
        // Forcing it off beats the number keyboard, so even the letter is kept.
        QTest::newRow("forced off on number")
            << K(AppKeyboardType::number) << false << std::optional<bool>(false) << true << "12a"
            << "12a";
        // With a number keyboard the numeric rules win over the Latin digits that masking would
        // otherwise bring. The mixed input ends in one digit set, grouped.
        QTest::newRow("numeric obscure stays persian")
            << K(AppKeyboardType::number) << true << none << true << QStringLiteral("۱۲۳4") << QStringLiteral("۱٬۲۳۴");
    }
    void digitHandling() {
        QFETCH(AppKeyboardType, keyboard);
        QFETCH(bool, obscure);
        QFETCH(std::optional<bool>, forcePersian);
        QFETCH(bool, grouping);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Window w;
        // Declared after the window, so it is destroyed first, while the field still exists. The
        // field has to cope with a controller that goes away before it.
        AppTextController controller;
        auto *f = new AppTextField(&controller, &w.root);
        f->setKeyboardType(keyboard);
        f->setObscureText(obscure);
        f->setFormatAsPersianNumber(forcePersian);
        f->setUseGrouping(grouping);
        w.root.show();
        // Created after the setup, so only signals caused by typing are counted.
        QSignalSpy changed(f, &AppTextField::changed);
        typeInto(f->lineEdit(), typed);
        QCOMPARE(f->lineEdit()->text(), shown);
        // The controller holds the formatted text, separators and Persian digits included. Code
        // that reads it for a number has to undo the formatting.
        QCOMPARE(controller.text(), shown);
        QVERIFY(!changed.isEmpty());
        // One signal may arrive per keystroke, so the last one is compared; it must carry the
        // formatted text and not the raw key.
        QCOMPARE(changed.last().at(0).toString(), shown);
        // The caret stays at the end while typing at the end.
        QCOMPARE(f->lineEdit()->cursorPosition(), shown.size());
    }

    void backspaceOverSeparatorTakesDigit() {
        Window w;
        auto *f = new AppTextField(nullptr, &w.root);
        f->setKeyboardType(AppKeyboardType::number);
        w.root.show();
        typeInto(f->lineEdit(), "1234");
        // The caret is placed by position in this text: index 0 is ۱ and index 1 is the separator.
        QCOMPARE(f->text(), QStringLiteral("۱٬۲۳۴"));
        f->lineEdit()->setCursorPosition(2); // just after the separator
        QTest::keyClick(f->lineEdit(), Qt::Key_Backspace);
        // Deleting only the separator would bring it straight back on reformatting, and the key
        // would seem dead. So the digit before it goes: ۱٬۲۳۴ becomes ۲۳۴.
        QCOMPARE(f->text(), QStringLiteral("۲۳۴"));
    }

    void callerFormattersRunFirst() {
        // Uppercases and keeps the caret where it was, which works here because the letters keep
        // their count.
        struct Upper : TextInputFormatter {
            TextEditValue formatEditUpdate(const TextEditValue &, const TextEditValue &v) const override {
                return TextEditValue::collapsed(v.text.toUpper(), v.caret());
            }
        };
        Window w;
        auto *f = new AppTextField(nullptr, &w.root);
        f->setKeyboardType(AppKeyboardType::email);
        f->setInputFormatters({std::make_shared<Upper>()});
        w.root.show();
        typeInto(f->lineEdit(), QStringLiteral("ab۱"));
        // Both steps must show in the result: the caller's formatter gives the capitals, and the
        // email field's own rule turns ۱ into 1.
        QCOMPARE(f->text(), QStringLiteral("AB1"));
    }

    // A value set by code is put in the field's digit form once the field has
    // settled; later code changes are corrected at once.
    void controllerToField_data() {
        QTest::addColumn<AppKeyboardType>("keyboard");
        QTest::addColumn<bool>("grouping");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("grouped") << AppKeyboardType::number << true << "1234567" << QStringLiteral("۱٬۲۳۴٬۵۶۷");
        QTest::newRow("ungrouped") << AppKeyboardType::number << false << "1234567" << QStringLiteral("۱۲۳۴۵۶۷");
        QTest::newRow("phone") << AppKeyboardType::phone << true << QStringLiteral("۰۹۱۲") << "0912";
        QTest::newRow("text untouched") << AppKeyboardType::text << true << QStringLiteral("سلام ۱۲")
                                        << QStringLiteral("سلام ۱۲");
    }
    void controllerToField() {
        QFETCH(AppKeyboardType, keyboard);
        QFETCH(bool, grouping);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        Window w;
        // The controller holds text before the field exists, and the keyboard type is set only
        // after construction. The field cannot know the right digit form in its constructor, hence
        // the polling below.
        AppTextController controller(code);
        auto *f = new AppTextField(&controller, &w.root);
        f->setKeyboardType(keyboard);
        f->setUseGrouping(grouping);
        w.root.show();
        QTRY_COMPARE(f->lineEdit()->text(), shown);
        QCOMPARE(controller.text(), shown);
        // Emptied first, so that setting the same code again is a real change.
        controller.setText(QString());
        QCOMPARE(f->lineEdit()->text(), QString());
        controller.setText(code); // later code change: corrected straight away
        QCOMPARE(controller.text(), shown);
        QCOMPARE(f->lineEdit()->text(), shown);
    }

    void syncBothWays() {
        Window w;
        AppTextController controller;
        QSignalSpy textSpy(&controller, &AppTextController::textChanged);
        auto *f = new AppTextField(&controller, &w.root);
        f->setKeyboardType(AppKeyboardType::number);
        w.root.show();
        // Lets the field settle, so that the first formatting pass does not mix with the typing.
        QCoreApplication::processEvents();
        typeInto(f->lineEdit(), "12000");
        QCOMPARE(controller.text(), QStringLiteral("۱۲٬۰۰۰"));
        QVERIFY(!textSpy.isEmpty());
        controller.clear();
        QCOMPARE(f->lineEdit()->text(), QString());
        // Text already in form is left alone, selection included.
        const TextEditValue inForm{QStringLiteral("۱۲٬۰۰۰"), 1, 3};
        // The value has a selection from 1 to 3. Writing the text back, even unchanged, could
        // collapse it, so the field must notice that nothing needs correcting.
        controller.setValue(inForm);
        QCOMPARE(controller.value(), inForm);
        QCOMPARE(f->lineEdit()->text(), inForm.text);
        // Submitting reports the text.
        QSignalSpy submitted(f, &AppTextField::submitted);
        // Return must report the text exactly as shown, and only once.
        QTest::keyClick(f->lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted.at(0).at(0).toString(), inForm.text);
    }

    void replacedControllerNoLongerFollowed() {
        Window w;
        AppTextController first, second(QStringLiteral("5000"));
        auto *f = new AppTextField(&first, &w.root);
        f->setKeyboardType(AppKeyboardType::number);
        w.root.show();
        QCoreApplication::processEvents();
        f->setController(&second);
        // The new controller's text is formatted as well, possibly only after the event loop has
        // run, so it is polled.
        QTRY_COMPARE(second.text(), QStringLiteral("۵٬۰۰۰"));
        QCOMPARE(f->lineEdit()->text(), QStringLiteral("۵٬۰۰۰"));
        // If the field still listened to the old controller, this would turn into Persian digits
        // and replace the editor's text.
        first.setText("777");
        QCOMPARE(first.text(), QStringLiteral("777")); // no longer corrected
        QCOMPARE(f->lineEdit()->text(), QStringLiteral("۵٬۰۰۰"));
        typeInto(f->lineEdit(), "1");
        // The typed 1 goes to the end of ۵٬۰۰۰, and the separator moves: 5000 followed by 1 is
        // 50001, shown as ۵۰٬۰۰۱.
        QCOMPARE(second.text(), QStringLiteral("۵۰٬۰۰۱"));
        QCOMPARE(first.text(), QStringLiteral("777"));
    }

    void controllerOutlivesField() {
        AppTextController controller;
        {
            // The inner scope deletes the window and the field with it, while the controller stays
            // alive.
            Window w;
            new AppTextField(&controller, &w.root);
        }
        // A connection left behind by the field would now reach a deleted object.
        controller.setText("still usable");
        QCOMPARE(controller.text(), QStringLiteral("still usable"));
    }

    void initialValueFormattedOnce() {
        Window w;
        auto *f = new AppTextField(nullptr, &w.root);
        f->setKeyboardType(AppKeyboardType::number);
        // Formatted at once, without showing the window or running the event loop. The keyboard
        // type has to be set before this call for the digits to come out grouped.
        f->setInitialValue("250000");
        QCOMPARE(f->text(), QStringLiteral("۲۵۰٬۰۰۰"));
        QCOMPARE(f->lineEdit()->text(), QStringLiteral("۲۵۰٬۰۰۰"));
    }

    void validatorAndErrors() {
        Window w;
        auto *f = new AppTextField(nullptr, &w.root);
        f->setHelperText(QStringLiteral("نام نمایش داده می‌شود"));
        // A validator returns the message to show, or nullopt when the text is fine. Because of
        // the trimming, a text of spaces alone counts as empty.
        f->setValidator([](const QString &t) -> std::optional<QString> {
            if (t.trimmed().isEmpty()) return QStringLiteral("نام الزامی است");
            return std::nullopt;
        });
        w.root.show();
        // The field is empty and would fail, but the validator has not run yet, so the helper text
        // is still there.
        QCOMPARE(belowText(*f), QStringLiteral("نام نمایش داده می‌شود"));
        QVERIFY(f->isShowingHelper());

        // validate() returns the message and also puts it below the field in place of the helper.
        QCOMPARE(f->validate(), std::optional<QString>(QStringLiteral("نام الزامی است")));
        QCOMPARE(belowText(*f), QStringLiteral("نام الزامی است"));
        QVERIFY(!f->isShowingHelper());
        // Takes a parent widget and checks the fields under it, so a form can ask once before it
        // submits.
        QVERIFY(!AppTextField::validateAll(&w.root));

        // The form's error shows when the validator passes; the validator's wins.
        f->setErrorText(QStringLiteral("این نام قبلاً ثبت شده است"));
        // Only one message fits below the field. The validator's error comes first, then the one
        // set by the form, then the helper text.
        QCOMPARE(belowText(*f), QStringLiteral("نام الزامی است"));
        typeInto(f->lineEdit(), QStringLiteral("کافه"));
        QCOMPARE(f->validate(), std::nullopt);
        QCOMPARE(belowText(*f), QStringLiteral("این نام قبلاً ثبت شده است"));
        // nullopt withdraws the form's error. With the validator satisfied too, the helper
        // returns.
        f->setErrorText(std::nullopt);
        QCOMPARE(belowText(*f), QStringLiteral("نام نمایش داده می‌شود"));
        QVERIFY(AppTextField::validateAll(&w.root));
    }

    void labelRowOnlyWhenGiven() {
        Window w;
        auto *f = new AppTextField(nullptr, &w.root);
        // The label object exists even while no label is set, so the pointer taken here stays
        // usable through the test.
        auto *label = f->findChild<QLabel *>(QStringLiteral("appTextFieldLabel"));
        w.root.show();
        QVERIFY(!label->isVisible());
        // The hint must follow the label's visibility, or layouts would leave a gap for the
        // missing row or cut off a present one.
        const int bare = f->sizeHint().height();
        f->setLabel(QStringLiteral("نام شعبه"));
        QVERIFY(label->isVisible());
        QVERIFY(f->sizeHint().height() > bare);
        f->setLabel(QString());
        QVERIFY(!label->isVisible());
    }

    // The app restyles stock inputs on every theme switch; the field's inner
    // editor must keep drawing no frame of its own, in the new colours.
    void themeSwitchKeepsBareEditor() {
        Window w;
        auto *f = new AppTextField(nullptr, &w.root);
        f->setLabel(QStringLiteral("نام"));
        w.root.show();
        QCoreApplication::processEvents();
        // Checks the field against the theme passed in. It captures the field by reference, so it
        // reads the current state at each call.
        const auto check = [&](const ThemeData &t) {
            const QString sheet = f->lineEdit()->styleSheet();
            QVERIFY2(sheet.contains("border:none"), qPrintable(sheet));
            // The pattern stops before the alpha value, so the colour is matched whatever its
            // opacity.
            QVERIFY(sheet.contains(QStringLiteral("rgba(%1,%2,%3,")
                                       .arg(t.colors.onSurface.red())
                                       .arg(t.colors.onSurface.green())
                                       .arg(t.colors.onSurface.blue())));
            auto *label = f->findChild<QLabel *>(QStringLiteral("appTextFieldLabel"));
            QCOMPARE(label->palette().color(QPalette::WindowText), AppTypography::inputLabel(t, true).color);
        };
        check(AppTheme::light());
        // Light to dark and back again: the return trip catches colours left over from the
        // previous theme. The event loop runs after each switch so that queued restyling is
        // finished before the check.
        AppTheme::apply(&w.root, AppTheme::dark());
        QCoreApplication::processEvents();
        check(AppTheme::dark());
        AppTheme::apply(&w.root, AppTheme::light());
        QCoreApplication::processEvents();
        check(AppTheme::light());
    }

    void tapOutsideTakesFocusAway() {
        Window w;
        auto *f = new AppTextField(nullptr, &w.root);
        f->setGeometry(0, 0, 390, 48);
        // A plain QWidget does not accept focus, so clicking it would not move focus by Qt's own
        // rules. The field has to notice the outside click itself.
        auto *other = new QWidget(&w.root);
        other->setGeometry(0, 100, 390, 100);
        w.root.show();
        activate(&w.root);
        f->lineEdit()->setFocus();
        QTRY_VERIFY(f->lineEdit()->hasFocus());
        QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(5, 5)); // inside: keeps it
        QVERIFY(f->lineEdit()->hasFocus());
        QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(10, 10));
        // Not polled: focus must be gone by the time the click has been handled.
        QVERIFY(!f->lineEdit()->hasFocus());
    }

    void multiLineAndReadOnly() {
        Window w;
        AppTextController controller(QStringLiteral("خط اول\nخط دوم"));
        auto *f = new AppTextField(&controller, &w.root);
        // Allowing more than one line swaps the editor: lineEdit() is null from here on and
        // plainTextEdit() takes its place, already filled from the controller. Pointers to the old
        // editor must not be kept across this call.
        f->setMaxLines(4);
        w.root.show();
        QVERIFY(f->plainTextEdit());
        QVERIFY(!f->lineEdit());
        QCOMPARE(f->plainTextEdit()->toPlainText(), controller.text());
        // Typing goes in at the cursor, so it is moved to the end first; the "!" must follow the
        // last word.
        f->plainTextEdit()->moveCursor(QTextCursor::End);
        typeInto(f->plainTextEdit(), QStringLiteral("!"));
        QCOMPARE(controller.text(), QStringLiteral("خط اول\nخط دوم!"));

        auto *ro = new AppTextField(nullptr, &w.root);
        ro->setReadOnly(true);
        // The keys are sent to the editor as usual, and a read-only field must leave its text
        // empty.
        typeInto(ro->lineEdit(), "abc");
        QCOMPARE(ro->text(), QString());
    }

    // Persian text in a multi-line field starts at the right edge, like the
    // single-line field and the hint.
    void multiLinePersianStartsAtTheRight() {
        Window w;
        AppTextController controller(QStringLiteral("خیابان ولیعصر"));
        auto *f = new AppTextField(&controller, &w.root);
        f->setMaxLines(2);
        // The size hint is taken after setMaxLines, so it covers two lines.
        f->resize(360, f->sizeHint().height());
        w.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.root));
        QWidget *viewport = f->plainTextEdit()->viewport();
        // Grabs only the editor's viewport, so the field's frame and padding cannot be mistaken
        // for text.
        const QImage img = viewport->grab().toImage();
        // The background is sampled at the middle of the bottom row. The text fills only the first
        // of two lines, so no letter should reach there.
        const QColor bg = img.pixelColor(img.width() / 2, img.height() - 1);
        // Starts inverted, so the first inked pixel sets both ends. If nothing was drawn, right
        // stays -1 and the first check fails.
        int left = img.width(), right = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) != bg) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // Limits are fractions of the image, so they hold at any screen scale. For an image 320
        // wide, the ink must reach beyond 240 on the right and begin after 80 on the left.
        QVERIFY2(right > img.width() * 3 / 4,
                 qPrintable(QStringLiteral("ink %1..%2 of %3").arg(left).arg(right).arg(img.width())));
        QVERIFY(left > img.width() / 4);
    }
};

// QTEST_MAIN starts a QApplication as the focus, grab and event loop calls above require.
QTEST_MAIN(TestTextField)
#include "tst_text_field.moc"
