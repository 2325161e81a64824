// The collapsible section card casts its shadow outside its own rect while open.
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include "shared/widgets/section_cards.h"

using namespace qiro::app;

// Both tests show a real window and wait for exposure, because visibility, geometry and the
// grabbed pixels mean something only once the page is laid out on screen.
class TestSectionCard : public QObject {
    Q_OBJECT
private slots:
    void shadowWhileOpen() {
        QWidget page;
        // An opaque, even page background leaves the shadow as the only cause of the brightness
        // difference sampled later.
        page.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(40, 40, 40, 40);
        auto *card = new AppAdvancedSectionCard(QStringLiteral("تنظیمات پیشرفته نمایش"), QString(),
                                                new QLabel(QStringLiteral("محتوا")));
        column->addWidget(card);
        column->addStretch();
        page.resize(400, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!card->shadow() || !card->shadow()->isVisible()); // closed: none

        // The card animates, so its value must reach 1.0 before the shadow's geometry is compared
        // with the card's.
        card->toggleExpansion();
        QTRY_COMPARE(card->value(), 1.0);
        QWidget *shadow = card->shadow();
        QVERIFY(shadow && shadow->isVisible());
        // The two rects are comparable because both widgets are children of the page. The shadow
        // reaches 12 px past the card on each side.
        QCOMPARE(shadow->geometry(), card->geometry().adjusted(-12, -12, 12, 12));
        QVERIFY(page.children().indexOf(shadow) < page.children().indexOf(card)); // under the card
        // Just below the card the page is darker than far from it.
        const QImage shot = page.grab().toImage();
        // bottom() is the card's last pixel row, so +3 lands on the third row below it, well
        // inside the 12 px margin.
        const QPoint below(card->geometry().center().x(), card->geometry().bottom() + 3);
        const QPoint far(card->geometry().center().x(), page.height() - 5);
        QVERIFY2(qGray(shot.pixel(below)) < qGray(shot.pixel(far)), "no shadow under the open card");

        card->toggleExpansion();
        QTRY_COMPARE(card->value(), 0.0);
        // The pointer taken while open is still used here: closing hides the shadow and must not
        // delete it.
        QVERIFY(!shadow->isVisible());
    }

    // A long title and subtitle wrap in a narrow card instead of being cut.
    void headerTextsWrap() {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        const QString longTitle = QStringLiteral("اطلاعات فنی و شبکه ").repeated(6);
        auto *card = new AppAdvancedSectionCard(longTitle, QStringLiteral("نشانی، درگاه و نسخه ").repeated(6),
                                                new QLabel(QStringLiteral("محتوا")));
        column->addWidget(card);
        page.resize(260, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (const char *name : {"advanced_card_title", "advanced_card_subtitle"}) {
            auto *label = card->findChild<QLabel *>(QString::fromLatin1(name));
            QVERIFY(label);
            // Taller than two font lines means the text has wrapped at least twice.
            QTRY_VERIFY(label->height() > QFontMetrics(label->font()).height() * 2);
        }
    }
};

QTEST_MAIN(TestSectionCard)
#include "tst_section_card.moc"
