// The pulsing dot draws frames only while it can be seen.
#include <QVBoxLayout>
#include <QtTest>

#include "shared/widgets/app_status_chip.h"

using namespace qiro::app;

class TestBeaconDot : public QObject {
    Q_OBJECT
private slots:
    void pulsesOnlyWhileSeen() {
        QWidget top;
        auto *layout = new QVBoxLayout(&top);
        auto *holder = new QWidget(&top);
        layout->addWidget(holder);
        auto *dot = new AppBeaconDot(7, Qt::red, true, std::nullopt, holder);
        auto *idle = new AppBeaconDot(7, Qt::red, false, std::nullopt, holder);
        QVERIFY(!dot->isPulsing()); // not shown yet
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        QTRY_VERIFY(dot->isPulsing());
        QVERIFY(!idle->isPulsing());

        holder->hide(); // a page the user left
        QVERIFY(!dot->isPulsing());
        holder->show();
        QVERIFY(dot->isPulsing());

        dot->setActive(false);
        QVERIFY(!dot->isPulsing());
        dot->setActive(true);
        QVERIFY(dot->isPulsing());

        top.showMinimized();
        QTRY_VERIFY(!dot->isPulsing());
        top.showNormal();
        QTRY_VERIFY(dot->isPulsing());

        top.hide();
        QTRY_VERIFY(!dot->isPulsing());
    }

    // The square keeps room for the halo only while it pulses.
    void squareFollowsThePulse_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("pulsing");
        QTest::addColumn<int>("side");
        QTest::newRow("10 pulsing") << 10 << true << 22;
        QTest::newRow("10 still") << 10 << false << 10;
        QTest::newRow("7 pulsing") << 7 << true << 16; // 15.4 rounded up
    }
    void squareFollowsThePulse() {
        QFETCH(int, size);
        QFETCH(bool, pulsing);
        QFETCH(int, side);
        AppBeaconDot dot(size, Qt::red, !pulsing, std::nullopt);
        dot.setActive(pulsing); // switched after it was made, as a hub that comes online
        QCOMPARE(dot.size(), QSize(side, side));
    }
};

QTEST_MAIN(TestBeaconDot)
#include "tst_beacon_dot.moc"
