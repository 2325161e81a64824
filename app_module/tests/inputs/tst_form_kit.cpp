/*
 * Checks the parts a form is built from: the number field, the labelled row with help or error
 * text, and the save bar with its toast. Number fields are fed one key event per character and
 * then read three ways: the text shown, the same text with Latin digits, and the parsed number.
 * The row and the save bar are driven through their setters, and visibility, accessible texts and
 * emitted signals are compared after each change.
 */
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/forms/form_field_row.h"
#include "shared/components/forms/form_number_field.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/qiro_toast.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

using namespace qiro::app;

// Lets the enum be stored in a QVariant, which the test table's columns rely on. The macro has to
// stand at global scope, before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(FormNumberKind)

namespace {

// Types as a keyboard would, Persian letters included (keyClicks takes Latin-1 only).
void type(QWidget *w, const QString &text) {
    // Walks over UTF-16 units, which is enough for Persian letters and digits; a character outside
    // the basic plane would arrive as two halves.
    for (const QChar c : text) {
        // The key code is 0, so only the event's text says what was typed. sendEvent returns after
        // the widget has handled the event, which makes it fine to keep the event on the stack and
        // to compare the text right after the loop.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name.
class TestFormKit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // Typed digits, Latin or Persian, show Persian at once and read back as a number.
    void numberFieldShowsPersianAsTyped_data() {
        QTest::addColumn<FormNumberKind>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("plain");
        // An invalid QVariant in this column means the field must offer no number at all.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("integer latin") << FormNumberKind::integer << "12"
                                       << "۱۲"
                                       << "12" << QVariant(12.0);
        QTest::newRow("integer persian") << FormNumberKind::integer << "۱۲"
                                         << "۱۲"
                                         << "12" << QVariant(12.0);
        // Grouping turns 7 typed digits into 9 characters. The plain text swaps only the digits to
        // Latin and keeps the separators, so it is not ready for a number parser as it stands.
        QTest::newRow("money grouped") << FormNumberKind::money << "1250000"
                                       << "۱٬۲۵۰٬۰۰۰"
                                       << "1٬250٬000" << QVariant(1250000.0);
        // The typed point becomes the Persian decimal sign, which the plain text keeps as well,
        // while the value still reads as 12.5.
        QTest::newRow("decimal") << FormNumberKind::decimal << "12.5"
                                 << "۱۲٫۵"
                                 << "12٫5" << QVariant(12.5);
        // A table number keeps its letters; a phone its leading zero.
        QTest::newRow("table number") << FormNumberKind::digits << "VIP-12"
                                      << "VIP-۱۲"
                                      << "VIP-12" << QVariant();
        // As a number the phone loses its leading zero and is too large for a 32-bit int, so use
        // the plain text when the exact digits matter.
        QTest::newRow("phone") << FormNumberKind::digits << "02188776655"
                               << "۰۲۱۸۸۷۷۶۶۵۵"
                               << "02188776655" << QVariant(2188776655.0);
    }
    void numberFieldShowsPersianAsTyped() {
        QFETCH(FormNumberKind, kind);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, plain);
        QFETCH(QVariant, value);
        FormNumberField field(kind);
        field.show();
        type(&field, typed);
        QCOMPARE(field.text(), shown);
        // The caret must end after the last shown character, not after the count of typed ones: 9
        // for the grouped money row, although 7 keys were pressed.
        QCOMPARE(field.cursorPosition(), int(shown.size()));
        QCOMPARE(field.plainText(), plain);
        // Presence is compared before the value is read, because dereferencing an empty optional
        // is undefined.
        QCOMPARE(field.value().has_value(), value.isValid());
        if (value.isValid()) QCOMPARE(*field.value(), value.toDouble());
    }

    // A digit typed in the middle keeps the caret behind it.
    void caretStaysWhileDigitsChange() {
        FormNumberField field(FormNumberKind::digits);
        field.show();
        type(&field, QStringLiteral("A19"));
        // Position 2 is between ۱ and ۹. Rewriting the text to Persian digits could throw the
        // caret to the end, which would be 4 instead of the expected 3.
        field.setCursorPosition(2);
        type(&field, QStringLiteral("5"));
        QCOMPARE(field.text(), QStringLiteral("A۱۵۹"));
        QCOMPARE(field.cursorPosition(), 3);
    }

    void numberFieldValueRoundTrip() {
        FormNumberField money(FormNumberKind::money);
        money.setValue(45000);
        QCOMPARE(money.text(), QStringLiteral("۴۵٬۰۰۰"));
        QCOMPARE(money.intValue(), std::optional<int>(45000));
        // An empty optional clears the field, and an empty field reads back as no value instead of
        // 0.
        money.setValue(std::nullopt);
        QVERIFY(money.text().isEmpty());
        QVERIFY(!money.value());
        // QString's own number parsing accepts "inf" as infinity, so the field has to reject
        // results that are not finite.
        money.setText(QStringLiteral("inf"));
        QVERIFY(!money.value());
    }

    // The wheel over a focused number field scrolls the form, never the value.
    void wheelPassesToTheForm() {
        QScrollArea area;
        area.resize(300, 200);
        auto *body = new QWidget;
        auto *v = new QVBoxLayout(body);
        auto *field = new FormNumberField(FormNumberKind::integer);
        // Set by code in Latin digits; the last check of this test expects them shown in Persian.
        field->setShownText(QStringLiteral("9200"));
        v->addWidget(field);
        // Makes the body far taller than the 200 pixel area, so there is something to scroll.
        v->addSpacing(2000);
        // The scroll area takes ownership of the body, and with it the field. The layout is filled
        // beforehand so that the body already has its full size here.
        area.setWidget(body);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QPointF at(field->width() / 2.0, field->height() / 2.0);
        // An angle delta of -120 is one notch towards the user, which moves the scroll bar down
        // from 0.
        QWheelEvent wheel(at, field->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // As the window system delivers it: spontaneous, so Qt hands it on to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // Calls notify directly because sendEvent would clear the spontaneous flag just set.
        qApp->notify(field, &wheel);
        QVERIFY(area.verticalScrollBar()->value() > 0);
        QCOMPARE(field->intValue(), std::optional<int>(9200));
        QCOMPARE(field->text(), QStringLiteral("۹۲۰۰"));
    }

    void fieldRowShowsErrorInsteadOfHelp() {
        auto *input = new FormNumberField;
        // The row adopts the input as its child, so the heap-allocated field is freed with the row
        // on the stack.
        FormFieldRow row(QStringLiteral("ظرفیت"), input);
        row.setHelp(QStringLiteral("تعداد نفرات"));
        row.show();
        QCOMPARE(input->parentWidget(), &row);
        QVERIFY(row.helpWidget()->isVisible());
        QVERIFY(!row.errorWidget()->isVisible());
        row.setError(QStringLiteral("ظرفیت باید عدد باشد"));
        QVERIFY(row.errorWidget()->isVisible());
        QVERIFY(!row.helpWidget()->isVisible());
        QCOMPARE(input->accessibleDescription(), QStringLiteral("ظرفیت باید عدد باشد"));
        // A null string removes the error: error() is empty again and the help text returns
        // without being set a second time.
        row.setError(QString());
        QVERIFY(!row.error());
        QVERIFY(row.helpWidget()->isVisible());
    }

    // Off with a reason or while busy: the press asks for no save.
    void saveBarStates() {
        QWidget window;
        window.resize(400, 300);
        auto *bar = new FormSaveBar(QStringLiteral("ذخیره"), &window);
        window.show();
        QSignalSpy asked(bar, &FormSaveBar::saveRequested);
        bar->setDisabledReason(QStringLiteral("نام الزامی است"));
        QVERIFY(!bar->button()->isEnabled());
        // Looked up by object name, so renaming that label in the save bar breaks this test.
        auto *reason = bar->findChild<ThemedLabel *>(QStringLiteral("form_save_reason"));
        QVERIFY(reason->isVisible());
        QCOMPARE(reason->text(), QStringLiteral("نام الزامی است"));
        bar->button()->click();
        QCOMPARE(asked.count(), 0);
        bar->setDisabledReason(std::nullopt);
        QVERIFY(!reason->isVisible());
        bar->button()->click();
        QCOMPARE(asked.count(), 1);
        // The earlier successful click left the count at 1. It must stay there while the bar is
        // busy, which rules out a second save during a running one.
        bar->setBusy(true);
        QVERIFY(!bar->button()->isEnabled());
        bar->button()->click();
        QCOMPARE(asked.count(), 1);
        bar->setBusy(false);
        QVERIFY(bar->button()->isEnabled());

        // Only the bar is passed in, yet the toast has to appear on the window that contains it.
        FormSaveBar::saved(bar, QStringLiteral("تغییرات میز با موفقیت ذخیره شد."));
        const auto toasts = QiroToast::visibleToasts(&window);
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->kind(), ToastKind::success);
        QCOMPARE(toasts.first()->accessibleName(), QStringLiteral("ذخیره شد"));
        QCOMPARE(toasts.first()->accessibleDescription(), QStringLiteral("تغییرات میز با موفقیت ذخیره شد."));
    }
};

// Each test source with this macro has its own main(), so it is built as a separate program.
QTEST_MAIN(TestFormKit)
#include "tst_form_kit.moc"
