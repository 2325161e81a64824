/*
 * Checks the formatters that rewrite a field's text on each edit, and the helpers that read
 * numbers, one-time codes and branch names out of text. A formatter gets the old and the new
 * value, each a text with a caret, and returns the value to show, so most cases need no widget.
 * Later slots put real QLineEdit fields under the same rules, reading numbers from one and sending
 * key events to another through LineEditFormatterBinding. Tables come from the _data slots, one
 * run per row.
 */
#include <QLineEdit>
#include <QtTest>

#include "shared/utils/branch_text.h"
#include "shared/utils/english_digits_input_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/utils/otp_input_formatter.h"
#include "shared/utils/percent_input_formatter.h"
#include "shared/utils/persian_number_input_formatter.h"
#include "shared/utils/sms_autofill_service.h"

using namespace qiro::app;

// Lets TextEditValue travel through QVariant, which the otpField table needs for its columns. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(qiro::app::TextEditValue)

namespace {

// Feeds keystrokes the way a field does: each edit runs against the shown value.
TextEditValue type(const TextInputFormatter &f, const QString &keys, TextEditValue value = {}) {
    // The key goes in at the caret the formatter last returned, so a wrong caret spoils the order
    // of later digits as well as the caret checks.
    for (const QChar k : keys) {
        QString text = value.text;
        text.insert(value.caret(), k);
        value = f.formatEditUpdate(value, TextEditValue::collapsed(text, value.caret() + 1));
    }
    return value;
}

} // namespace

class InputFormattersTest : public QObject {
    Q_OBJECT
private slots:
    void persianNumberTyping_data() {
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<bool>("sign");
        QTest::addColumn<bool>("grouping");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        // The separator is the Arabic thousands mark "٬", not a comma, and ASCII keys come out as
        // Persian digits.
        QTest::newRow("grouped") << false << false << true << "1234"
                                 << "۱٬۲۳۴";
        QTest::newRow("millions") << false << false << true << "1234567"
                                  << "۱٬۲۳۴٬۵۶۷";
        QTest::newRow("persian keys") << false << false << true << "۱۲۳۴"
                                      << "۱٬۲۳۴";
        // A mark with nothing after it must survive, or a fraction could never be typed key by
        // key.
        QTest::newRow("trailing decimal mark") << true << false << true << "12."
                                               << "۱۲٫";
        QTest::newRow("second point dropped") << true << false << true << "1.2.3"
                                              << "۱٫۲۳";
        // The point is refused at its own keystroke and the 5 then joins the whole part, so the
        // field ends at 125.
        QTest::newRow("no decimals") << false << false << true << "12.5"
                                     << "۱۲۵";
        // Grouping also decides about leading zeros: with it they go, without it, as in the next
        // row, they stay.
        QTest::newRow("leading zeros go") << false << false << true << "007"
                                          << "۷";
        QTest::newRow("leading zeros stay ungrouped") << false << false << false << "007"
                                                      << "۰۰۷";
        // The minus moves to the front, and the caret has to move along with the digits: after
        // "12-" the field shows "-۱۲", and the 3 must still land at the end.
        QTest::newRow("minus anywhere") << false << true << true << "12-3"
                                        << "-۱۲۳";
        // Kept although it is no number yet, so that digits can follow.
        QTest::newRow("lone minus") << false << true << true << "-"
                                    << "-";
        QTest::newRow("minus refused") << false << false << true << "-12"
                                       << "۱۲";
        QTest::newRow("point first") << true << false << true << ".5"
                                     << "۰٫۵";
        QTest::newRow("letters dropped") << false << false << true << "1a2"
                                         << "۱۲";
        // Earlier keystrokes did add separators, as the seven-digit row shows. At 20 digits, past
        // the signed 64-bit range, they have to be gone again with every digit kept.
        QTest::newRow("too long to group") << false << false << true << "12345678901234567890"
                                           << "۱۲۳۴۵۶۷۸۹۰۱۲۳۴۵۶۷۸۹۰";
    }
    void persianNumberTyping() {
        QFETCH(bool, decimal);
        QFETCH(bool, sign);
        QFETCH(bool, grouping);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        // The arguments are decimal, sign and grouping, in the order of the columns.
        const PersianNumberInputFormatter f(decimal, sign, grouping);
        const TextEditValue v = type(f, keys);
        QCOMPARE(v.text, shown);
        QCOMPARE(v.caret(), int(shown.size()));
    }

    void persianNumberCaretFollowsDigits() {
        const auto &f = PersianNumberInputFormatter::amount();
        // Each step of typing 1, 2, 3, 4 ends with the caret at the end.
        QStringList steps;
        TextEditValue v;
        for (const QChar k : QStringLiteral("1234")) {
            // One key per call, with the value passed back in, gives the same run as a single call
            // but exposes the text after each key.
            v = type(f, QString(k), v);
            steps << v.text;
            QCOMPARE(v.caret(), int(v.text.size()));
        }
        // The fourth digit brings in the separator, so the caret jumps from 3 to 5 in one step.
        QCOMPARE(steps, (QStringList{"۱", "۱۲", "۱۲۳", "۱٬۲۳۴"}));

        // Typing 5 in the middle of ۱٬۲۳۴ (after "۲") keeps the caret after the 5.
        const TextEditValue mid =
            f.formatEditUpdate(TextEditValue::collapsed("۱٬۲۳۴", 3), TextEditValue::collapsed("۱٬۲5۳۴", 4));
        QCOMPARE(mid.text, QStringLiteral("۱۲٬۵۳۴"));
        // Three digits stand before the caret in both texts. The separator moves from after the
        // first digit to after the second, still ahead of the caret, so the position stays 4.
        QCOMPARE(mid.caret(), 4);
    }

    void backspaceOverSeparator() {
        const auto &f = PersianNumberInputFormatter::amount();
        // Caret right after "٬": the separator and the digit before it go.
        const TextEditValue v =
            f.formatEditUpdate(TextEditValue::collapsed("۱٬۲۳۴", 2), TextEditValue::collapsed("۱۲۳۴", 1));
        // The edit itself removed only the separator. Grouping ۱۲۳۴ again would put it straight
        // back and the key would seem dead, so the ۱ before it goes too.
        QCOMPARE(v.text, QStringLiteral("۲۳۴"));
        QCOMPARE(v.caret(), 0);
        // Clearing the field gives an empty value.
        const TextEditValue cleared =
            f.formatEditUpdate(TextEditValue::collapsed("۱", 1), TextEditValue::collapsed("", 0));
        QCOMPARE(cleared.text, QString());
    }

    void englishDigits() {
        const EnglishDigitsInputFormatter f;
        const TextEditValue ascii = TextEditValue::collapsed("0912", 2);
        // Text that is already ASCII comes back with its caret at 2, not moved to the end.
        QCOMPARE(f.formatEditUpdate({}, ascii), ascii); // unchanged, caret kept
        // The input mixes Persian ۰۹ with Arabic-Indic ١٢, which are different characters; both
        // sets turn into ASCII.
        const TextEditValue v = f.formatEditUpdate({}, TextEditValue::collapsed("۰۹١٢", 1));
        QCOMPARE(v.text, QStringLiteral("0912"));
        // When the text does change, the caret goes to the end, here from 1 to 4.
        QCOMPARE(v.caret(), 4);
    }

    void percent() {
        const PercentInputFormatter f;
        const TextEditValue old = TextEditValue::atEnd("۱۲");
        // Input without a number is rejected by returning the old value whole, caret included.
        QCOMPARE(f.formatEditUpdate(old, TextEditValue::atEnd("abc")), old);
        // Too large a number is not rejected but capped at 100.
        QCOMPARE(f.formatEditUpdate(old, TextEditValue::atEnd("150")).text, QStringLiteral("۱۰۰"));
        // An accepted value passes through untouched, with its Persian digits and decimal mark.
        const TextEditValue ok = TextEditValue::atEnd("۱۲٫۵");
        QCOMPARE(f.formatEditUpdate(old, ok), ok);
    }

    void otpExtraction_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code"); // empty: none
        // The number after "#" beats 11111, which comes first and even follows the word "code".
        QTest::newRow("hash mark wins") << "Your code 11111 #54321"
                                        << "54321";
        QTest::newRow("keyword persian digits") << "کد ورود شما: ۴۵۶۷۸"
                                                << "45678";
        QTest::newRow("keyword") << "رمز: 12345 برای ورود"
                                 << "12345";
        QTest::newRow("keyword any case, full-width colon") << "CODE\uFF1A 67890"
                                                            << "67890";
        // No space or colon is needed between the keyword and the digits.
        QTest::newRow("keyword glued") << "کد12345"
                                       << "12345";
        QTest::newRow("standalone") << "ارسال 24680 تایید"
                                    << "24680";
        // A code is exactly five digits; a longer run is not cut down to its first five.
        QTest::newRow("six digits is no code") << "123456"
                                               << "";
        // The code is text, so its leading zero is kept.
        QTest::newRow("arabic-indic") << "٠١٢٣٤"
                                      << "01234";
        QTest::newRow("empty") << ""
                               << "";
    }
    void otpExtraction() {
        QFETCH(QString, text);
        QFETCH(QString, code);
        const auto found = SmsAutofillService::extractOtpCode(text);
        // No match is compared as an empty string, which is how the table writes it.
        QCOMPARE(found.value_or(QString()), code);
    }

    void otpField_data() {
        QTest::addColumn<TextEditValue>("oldValue");
        QTest::addColumn<TextEditValue>("newValue");
        QTest::addColumn<QString>("shown");
        QTest::newRow("paste sms") << TextEditValue{} << TextEditValue::atEnd("کد ورود شما: ۴۵۶۷۸") << "45678";
        // The extractor finds no code in six digits, yet the field keeps the first five: what is
        // left then is plain digit filtering and a cut at five.
        QTest::newRow("paste six digits") << TextEditValue{} << TextEditValue::atEnd("123456") << "12345";
        QTest::newRow("typed digit") << TextEditValue::atEnd("12") << TextEditValue::atEnd("123") << "123";
        QTest::newRow("typed letter") << TextEditValue::atEnd("12") << TextEditValue::atEnd("12a") << "12";
        QTest::newRow("persian digit") << TextEditValue::atEnd("1") << TextEditValue::atEnd("1۲") << "12";
        // Filtering digits alone would give 19876, with the old 1 in front. The code found in the
        // pasted message replaces the whole text instead.
        QTest::newRow("paste into text") << TextEditValue::collapsed("1", 1) << TextEditValue::atEnd("1 code: 98765")
                                         << "98765";
        QTest::newRow("paste few digits") << TextEditValue{} << TextEditValue::atEnd("a1b2") << "12";
        QTest::newRow("sixth digit cut") << TextEditValue::atEnd("12345") << TextEditValue::atEnd("123456") << "12345";
    }
    void otpField() {
        QFETCH(TextEditValue, oldValue);
        QFETCH(TextEditValue, newValue);
        QFETCH(QString, shown);
        // A new formatter for each row, so no row can depend on an earlier one.
        const TextEditValue v = OtpInputFormatter().formatEditUpdate(oldValue, newValue);
        QCOMPARE(v.text, shown);
        QCOMPARE(v.caret(), int(shown.size()));
    }

    void numberGetters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QVariant>("asInt");
        QTest::addColumn<QVariant>("asDouble");
        // The digits column swaps digits only and keeps the marks. The integer is cut, not
        // rounded: 1250.9 gives 1250.
        QTest::newRow("grouped decimal") << "۱٬۲۵۰٫۹"
                                         << "1٬250٫9" << QVariant(qint64(1250)) << QVariant(1250.9);
        // An invalid QVariant in the last two columns means that no number is expected.
        QTest::newRow("empty") << "  "
                               << "" << QVariant() << QVariant();
        // A slash is a decimal mark here, not a division: 12/5 reads as 12.5. Outer spaces are
        // trimmed.
        QTest::newRow("slash") << " ۱۲/۵ "
                               << "12/5" << QVariant(qint64(12)) << QVariant(12.5);
        QTest::newRow("negative") << "-۷"
                                  << "-7" << QVariant(qint64(-7)) << QVariant(-7.0);
        QTest::newRow("garbage") << "abc"
                                 << "abc" << QVariant() << QVariant();
        // Every group mark a user may type or paste reads the same way.
        QTest::newRow("latin commas") << "1,250,000"
                                      << "1,250,000" << QVariant(qint64(1250000)) << QVariant(1250000.0);
        QTest::newRow("arabic comma") << "۱،۲۵۰"
                                      << "1،250" << QVariant(qint64(1250)) << QVariant(1250.0);
        QTest::newRow("pasted no-break spaces")
            << QString::fromUtf8("\u200F۱\u00A0۲۵۰") << QString::fromUtf8("\u200F1\u00A0250") << QVariant(qint64(1250))
            << QVariant(1250.0);
        // A number that is no number is refused, not read as infinity.
        QTest::newRow("inf") << "inf"
                             << "inf" << QVariant() << QVariant();
        QTest::newRow("nan") << "nan"
                             << "nan" << QVariant() << QVariant();
        // Its form is valid, but the value is beyond the largest double, so no number comes back.
        QTest::newRow("overflow") << "1e999"
                                  << "1e999" << QVariant() << QVariant();
    }
    void numberGetters() {
        QFETCH(QString, text);
        QFETCH(QString, digits);
        QFETCH(QVariant, asInt);
        QFETCH(QVariant, asDouble);
        QLineEdit field;
        field.setText(text);
        QCOMPARE(number_text::asEnglishDigits(field), digits);
        const auto i = number_text::asIntOrNull(field);
        QCOMPARE(i.has_value(), asInt.isValid());
        // The check keeps an empty optional from being dereferenced; the line above has already
        // compared presence.
        if (i) QCOMPARE(*i, asInt.toLongLong());
        // asInt turns "no number" into 0, so callers who must tell that from a typed zero need
        // asIntOrNull.
        QCOMPARE(number_text::asInt(field), asInt.isValid() ? asInt.toLongLong() : 0);
        const auto d = number_text::asDoubleOrNull(field);
        QCOMPARE(d.has_value(), asDouble.isValid());
        // QCOMPARE compares doubles with a small relative tolerance, so 1250.9 needs no exact bit
        // match.
        if (d) QCOMPARE(*d, asDouble.toDouble());
        // The int reader refuses what does not fit rather than wrapping it.
        const auto small = number_text::asSmallIntOrNull(text);
        // The numbers in the table all fit an int, so both readers must agree on which rows have a
        // value.
        QCOMPARE(small.has_value(), asInt.isValid());
    }

    void smallIntRefusesOutOfRange() {
        // 2147483647 is the largest 32-bit int. One more, on the next line, would wrap to
        // -2147483648 if it were simply narrowed.
        QCOMPARE(number_text::asSmallIntOrNull(QStringLiteral("۲۱۴۷۴۸۳۶۴۷")), std::optional<int>(2147483647));
        QVERIFY(!number_text::asSmallIntOrNull(QStringLiteral("۲۱۴۷۴۸۳۶۴۸")));
        QVERIFY(!number_text::asSmallIntOrNull(QStringLiteral("9999999999999")));
    }

    // A branch named "شعبه ..." is not given the word twice.
    void branchPhrase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("carries the word") << "شعبه مرکزی"
                                          << "شعبه مرکزی";
        QTest::newRow("plain name") << "ونک"
                                    << "شعبه ونک";
        // The word counts as present even when a zero-width non-joiner and a suffix follow it, not
        // just a space.
        QTest::newRow("the word with a non-joiner") << "شعبه‌ی غرب"
                                                    << "شعبه‌ی غرب";
        // Only the start of the name matters; the word further on does not stop the prefix.
        QTest::newRow("other word first") << "مرکز شعبه"
                                          << "شعبه مرکز شعبه";
    }
    void branchPhrase() {
        QFETCH(QString, name);
        QFETCH(QString, phrase);
        // The full qualification is needed: inside the class, the plain name finds this slot and
        // hides the free function.
        QCOMPARE(qiro::app::branchPhrase(name), phrase);
    }

    void lineEditBinding() {
        QLineEdit field;
        LineEditFormatterBinding::attach(&field, std::make_shared<PersianNumberInputFormatter>());
        field.show();
        QTest::keyClicks(&field, QStringLiteral("1234"));
        QCOMPARE(field.text(), QStringLiteral("۱٬۲۳۴"));
        // Four digits and one separator put the caret at 5.
        QCOMPARE(field.cursorPosition(), 5);
        // Backspace with the caret after the separator removes it and the digit before.
        field.setCursorPosition(2);
        // By itself QLineEdit would delete only the separator before the caret; the binding has to
        // take out the ۱ as well.
        QTest::keyClick(&field, Qt::Key_Backspace);
        QCOMPARE(field.text(), QStringLiteral("۲۳۴"));
        QCOMPARE(field.cursorPosition(), 0);
        // A value set from code is the base of the next edit.
        field.setText(QStringLiteral("۱٬۰۰۰"));
        // Pending events are handled before the next key, as they would be between a setText call
        // and a real keystroke.
        QCoreApplication::processEvents();
        field.setCursorPosition(5);
        QTest::keyClicks(&field, QStringLiteral("0"));
        // Adding a 0 to 1000 gives 10000, so the separator moves one digit to the right.
        QCOMPARE(field.text(), QStringLiteral("۱۰٬۰۰۰"));
    }
};

// QLineEdit is a widget and needs a full application object, so the GUI form of the main macro is
// used here.
QTEST_MAIN(InputFormattersTest)
#include "input_formatters_test.moc"
