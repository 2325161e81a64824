/*
 * Table-driven checks of the text that MoneyFormatter makes for digits, prices, compact figures
 * and quantities. A slot whose name ends in _data fills a table, and Qt Test then runs the slot of
 * the same name once per row, which fetches the columns by name and compares whole strings. The
 * comparison is by code point, so invisible direction marks and the choice between Persian and
 * ASCII digits matter in the expected texts. Rows share no state.
 */
#include <QtTest>

#include "shared/utils/money_formatter.h"

using qiro::app::MoneyFormatter;

namespace {
// A left-to-right mark followed by the true minus sign U+2212, not the ASCII hyphen. The mark is
// invisible, but a string without it would not compare equal. Compact figures and signed
// quantities use the ASCII hyphen instead.
const QString kLrmMinus = QStringLiteral("\u200E\u2212");
}

class MoneyFormatterTest : public QObject {
    Q_OBJECT
private slots:
    // One input goes through three functions. The two converters change digits and leave
    // separators alone; only the cleaning step also removes grouping and turns the decimal sign
    // into a dot, so "12/5" becomes "12.5".
    void digits_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("toPersian");
        QTest::addColumn<QString>("toEnglish");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("ascii") << "12/5"
                               << "۱۲/۵"
                               << "12/5"
                               << "12.5";
        // The Persian group sign and decimal sign survive toEnglish. Cleaning drops the first and
        // maps the second to a dot, giving "1250.5".
        QTest::newRow("persian grouped") << "۱٬۲۵۰٫۵"
                                         << "۱٬۲۵۰٫۵"
                                         << "1٬250٫5"
                                         << "1250.5";
        // Arabic-Indic digits are a different Unicode range from the Persian ones. The Persian
        // conversion leaves them as they are, while the English conversion reads them too.
        // Cleaning drops the Arabic comma and the space, which joins 34 and 5 into 345.
        QTest::newRow("arabic-indic") << "٣٤، ٥"
                                      << "٣٤، ٥"
                                      << "34، 5"
                                      << "345";
        QTest::newRow("commas and spaces") << " 1,234 "
                                           << " ۱,۲۳۴ "
                                           << " 1,234 "
                                           << "1234";
        // Cleaning does not remove letters, so its result need not parse as a number.
        QTest::newRow("letters stay") << "a1b"
                                      << "a۱b"
                                      << "a1b"
                                      << "a1b";
    }
    void digits() {
        QFETCH(QString, input);
        QFETCH(QString, toPersian);
        QFETCH(QString, toEnglish);
        QFETCH(QString, cleaned);
        QCOMPARE(MoneyFormatter::convertEnglishToPersianNumbers(input), toPersian);
        QCOMPARE(MoneyFormatter::convertPersianToEnglishNumbers(input), toEnglish);
        QCOMPARE(MoneyFormatter::cleanPersianAndArabicToEnglish(input), cleaned);
    }

    void price_data() {
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("humanized");
        // A null amount gives an ASCII "0" as the plain price, while a real zero in the next row
        // gives the Persian digit. The humanized text is the same for both.
        QTest::newRow("null") << QVariant() << "0"
                              << "۰ تومان";
        QTest::newRow("zero") << QVariant(0) << "۰"
                              << "۰ تومان";
        QTest::newRow("grouped") << QVariant(1234567) << "۱٬۲۳۴٬۵۶۷"
                                 << "۱ میلیون و ۲۳۴ هزار و ۵۶۷ تومان";
        QTest::newRow("half rounds up") << QVariant(99.5) << "۱۰۰"
                                        << "۱۰۰ تومان";
        QTest::newRow("text number") << QVariant(QStringLiteral("12000")) << "۱۲٬۰۰۰"
                                     << "۱۲ هزار تومان";
        // Text with a group comma is not read as a number and falls to zero, unlike "12000" above.
        QTest::newRow("text with comma") << QVariant(QStringLiteral("12,000")) << "۰"
                                         << "۰ تومان";
        QTest::newRow("other type") << QVariant(QStringList{"1"}) << "۰"
                                    << "۰ تومان";
        // Negative amounts are not broken into words: the humanized text is the grouped number
        // with the currency after it.
        QTest::newRow("negative") << QVariant(-1500) << kLrmMinus + "۱٬۵۰۰" << kLrmMinus + "۱٬۵۰۰ تومان";
        QTest::newRow("negative humanized") << QVariant(-5000) << kLrmMinus + "۵٬۰۰۰" << kLrmMinus + "۵٬۰۰۰ تومان";
        QTest::newRow("millions and thousands") << QVariant(2500000) << "۲٬۵۰۰٬۰۰۰"
                                                << "۲ میلیون و ۵۰۰ هزار تومان";
        // 1000500 splits into 1 million, 0 thousand and 500; the empty thousand part is left out
        // along with its joining word.
        QTest::newRow("millions and units") << QVariant(1000500) << "۱٬۰۰۰٬۵۰۰"
                                            << "۱ میلیون و ۵۰۰ تومان";
        QTest::newRow("fraction") << QVariant(12345.6) << "۱۲٬۳۴۶"
                                  << "۱۲ هزار و ۳۴۶ تومان";
        QTest::newRow("below thousand") << QVariant(999) << "۹۹۹"
                                        << "۹۹۹ تومان";
        QTest::newRow("one thousand") << QVariant(1000) << "۱٬۰۰۰"
                                      << "۱ هزار تومان";
        // Millions are the largest word, so 1000000000 is 1000 millions, and that count is written
        // without a group sign.
        QTest::newRow("no word above million") << QVariant(qlonglong(1000000000)) << "۱٬۰۰۰٬۰۰۰٬۰۰۰"
                                               << "۱۰۰۰ میلیون تومان";
    }
    void price() {
        QFETCH(QVariant, amount);
        QFETCH(QString, price);
        QFETCH(QString, humanized);
        QCOMPARE(MoneyFormatter::formatPrice(amount), price);
        QCOMPARE(MoneyFormatter::formatPriceWithCurrency(amount), price + " تومان");
        QCOMPARE(MoneyFormatter::formatHumanizedPrice(amount), humanized);
        // The runs spell the same words as the plain text.
        QString joined;
        // Empty formats are enough here because only the text of the runs is compared.
        for (const auto &run : MoneyFormatter::formatHumanizedPriceSpans(amount, {}, {}))
            joined += run.text;
        QCOMPARE(joined, humanized);
    }

    // Digits take the number format; the words and the joiner between parts take the unit format.
    void humanizedSpansCarryStyles() {
        QTextCharFormat number;
        number.setFontWeight(700);
        QTextCharFormat unit;
        unit.setFontWeight(400);
        const auto runs = MoneyFormatter::formatHumanizedPriceSpans(2500000, number, unit);
        QStringList texts;
        for (const auto &r : runs)
            texts << r.text;
        // Spaces belong to the word runs, not to the numbers, so joining the runs needs no
        // separator.
        QCOMPARE(texts, (QStringList{"۲", " میلیون", " و ", "۵۰۰", " هزار", " تومان"}));
        QCOMPARE(runs.at(0).format.fontWeight(), 700);
        QCOMPARE(runs.at(1).format.fontWeight(), 400);
        QCOMPARE(runs.at(2).format.fontWeight(), 400);
        QCOMPARE(runs.at(3).format.fontWeight(), 700);
    }

    void compact_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "۰";
        QTest::newRow("two million") << 2000000.0 << "۲م";
        // 1500 / 1000 is 1.5. The decimal sign here is an ASCII dot, not the Persian one that
        // quantities use.
        QTest::newRow("one and a half thousand") << 1500.0 << "۱.۵ه";
        QTest::newRow("twenty five thousand") << 25000.0 << "۲۵ه";
        QTest::newRow("one thousand") << 1000.0 << "۱ه";
        QTest::newRow("plain") << 950.0 << "۹۵۰";
        // The suffix is chosen before rounding: 999.6 is below 1000, so it stays plain and then
        // rounds to 1000, with no group sign.
        QTest::newRow("rounded plain") << 999.6 << "۱۰۰۰";
        QTest::newRow("negative") << -2500.0 << "-۲.۵ه";
        // 1.25 million sits exactly between two one-decimal values and goes up to 1.3.
        QTest::newRow("one decimal") << 1250000.0 << "۱.۳م";
    }
    void compact() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(MoneyFormatter::formatCompact(value), text);
    }

    void quantity_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << QVariant() << "0";
        QTest::newRow("fraction") << QVariant(2.5) << "۲٫۵";
        QTest::newRow("whole real") << QVariant(3.0) << "۳";
        QTest::newRow("grouped") << QVariant(1500.0) << "۱٬۵۰۰";
        // 0.125 is exact in binary, so this is a true tie at two decimals, and it rounds up to
        // 0.13.
        QTest::newRow("two decimals at most") << QVariant(0.125) << "۰٫۱۳";
        QTest::newRow("grouped fraction") << QVariant(1234.5) << "۱٬۲۳۴٫۵";
    }
    void quantity() {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        const std::optional<double> v = value.isValid() ? std::optional(value.toDouble()) : std::nullopt;
        QCOMPARE(MoneyFormatter::formatQuantity(v), text);
    }

    // A missing value gives a bare ASCII zero with no sign or marks. Otherwise the sign and digits
    // sit between two left-to-right marks, which keeps the sign on the left of the number inside
    // right-to-left text; the unit follows outside them.
    void signedQuantity() {
        const QString lrm = QStringLiteral("\u200E");
        QCOMPARE(MoneyFormatter::formatSignedQuantity(std::nullopt, true), QStringLiteral("0"));
        // The sign comes from the flag, not from the number.
        QCOMPARE(MoneyFormatter::formatSignedQuantity(-4, false, "کیلوگرم"), lrm + "-۴" + lrm + " کیلوگرم");
        // The number is negative but the flag says plus: only its magnitude, 4, is printed.
        QCOMPARE(MoneyFormatter::formatSignedQuantity(-4, true, "کیلوگرم"), lrm + "+۴" + lrm + " کیلوگرم");
        QCOMPARE(MoneyFormatter::formatSignedQuantity(2.5, true), lrm + "+۲٫۵" + lrm);
    }
};

// Runs on a QCoreApplication, which is enough for text work; a test that creates a widget would
// need QTEST_MAIN.
QTEST_GUILESS_MAIN(MoneyFormatterTest)
#include "money_formatter_test.moc"
