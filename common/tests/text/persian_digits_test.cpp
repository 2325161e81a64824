/*
 * Checks the conversion of digits between ASCII and Persian, in both directions, with tables of
 * input and expected text. The directions differ: to Persian changes ASCII digits only, while to
 * ASCII takes Persian and Arabic-Indic digits alike.
 */
#include "common/text/persian_digits.h"

#include <QtTest>

using namespace qiro::common;

class PersianDigitsTest : public QObject {
    Q_OBJECT
private slots:
    void toPersian_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("digits") << QStringLiteral("0123456789") << QStringLiteral("۰۱۲۳۴۵۶۷۸۹");
        QTest::newRow("mixed text") << QStringLiteral("میز 12 - A3") << QStringLiteral("میز ۱۲ - A۳");
        QTest::newRow("already Persian") << QStringLiteral("۴۲") << QStringLiteral("۴۲");
        // These look like Persian digits but are other code points, and must pass through
        // unchanged.
        QTest::newRow("Arabic-Indic kept") << QStringLiteral("٤٢") << QStringLiteral("٤٢");
        QTest::newRow("empty") << QString() << QString();
    }
    void toPersian() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(toPersianDigits(in), out);
    }

    void numbers() {
        QCOMPARE(toPersianDigits(qint64(0)), QStringLiteral("۰"));
        // The minus sign stays ASCII and no thousands separator is added.
        QCOMPARE(toPersianDigits(qint64(-1250)), QStringLiteral("-۱۲۵۰"));
    }

    void toAscii_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("Persian") << QStringLiteral("۰۱۲۳۴۵۶۷۸۹") << QStringLiteral("0123456789");
        QTest::newRow("Arabic-Indic") << QStringLiteral("٠١٢٣٤٥٦٧٨٩") << QStringLiteral("0123456789");
        // Only digits change: the Persian thousands separator stays, so the result is not yet a
        // parseable number.
        QTest::newRow("mixed, separators kept") << QStringLiteral("۱٬۲۰۰ تومان 5") << QStringLiteral("1٬200 تومان 5");
        QTest::newRow("round trip of ASCII") << QStringLiteral("12.5") << QStringLiteral("12.5");
    }
    void toAscii() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(toAsciiDigits(in), out);
        // The expected text holds ASCII digits only, so a trip through Persian has to restore it
        // exactly.
        QCOMPARE(toAsciiDigits(toPersianDigits(out)), out);
    }
};

QTEST_APPLESS_MAIN(PersianDigitsTest)
#include "persian_digits_test.moc"
