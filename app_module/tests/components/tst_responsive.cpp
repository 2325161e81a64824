#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "shared/responsive/app_breakpoints.h"
#include "shared/responsive/app_responsive_container.h"
#include "shared/responsive/qiro_scroll_controller.h"

using namespace qiro::app;

class TestResponsive : public QObject {
  Q_OBJECT
 private slots:
  void breakpoints_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<QString>("value");
    QTest::newRow("599.9") << 599.9 << true << false << "mobile";
    QTest::newRow("600") << 600.0 << false << false << "tablet";
    QTest::newRow("1023.9") << 1023.9 << false << false << "tablet";
    QTest::newRow("1024") << 1024.0 << false << true << "desktop";
    QTest::newRow("1440") << 1440.0 << false << true << "wide";
    QTest::newRow("NaN") << std::nan("") << true << false << "mobile";
  }
  void breakpoints() {
    QFETCH(double, width);
    QFETCH(bool, compact);
    QFETCH(bool, desktop);
    QFETCH(QString, value);
    QCOMPARE(AppBreakpoints::isCompact(width), compact);
    QCOMPARE(AppBreakpoints::isTabletOrDesktop(width), !compact);
    QCOMPARE(AppBreakpoints::isDesktop(width), desktop);
    QCOMPARE(AppBreakpoints::value<QString>(width, "mobile", "tablet", "desktop", "wide"), value);
  }

  void containerWidth() {
    auto* child = new QLabel(QStringLiteral("x"));
    AppResponsiveContainer c(child, 1408);
    c.show();
    c.resize(1000, 100);
    QCOMPARE(child->width(), 1000);
    c.resize(1920, 100);
    QCOMPARE(child->width(), 1408);
    QCOMPARE(child->x(), (1920 - 1408) / 2);
  }

  void wheelSmoothing() {
    QScrollArea area;
    auto* content = new QWidget;
    content->setFixedSize(200, 5000);
    area.setWidget(content);
    area.resize(200, 400);
    area.show();
    auto* ctl = new QiroScrollController(&area, 300);
    QCOMPARE(area.verticalScrollBar()->value(), 300);
    SmoothScrollPosition* pos = ctl->position();
    pos->pointerScroll(100, 10000);  // long after the last event: 1.0x
    QCOMPARE(*pos->pendingTarget(), 400.0);
    pos->pointerScroll(100, 10100);  // 100 ms later: 1.25x from the pending target
    QCOMPARE(*pos->pendingTarget(), 525.0);
    QCOMPARE(pos->lastAnimationMs(), 220);
    pos->pointerScroll(400, 10400);
    QCOMPARE(pos->lastAnimationMs(), 264);
    // A drag clears the pending target: the next step starts from the offset.
    pos->drag();
    QVERIFY(!pos->pendingTarget());
    const int now = area.verticalScrollBar()->value();
    pos->pointerScroll(10, 20000);
    QCOMPARE(*pos->pendingTarget(), double(now + 10));
    QTRY_VERIFY(!pos->pendingTarget());
    QCOMPARE(area.verticalScrollBar()->value(), now + 10);
    // Clamped at the end of the range.
    pos->pointerScroll(1e6, 30000);
    QCOMPARE(*pos->pendingTarget(), double(area.verticalScrollBar()->maximum()));
  }
};

QTEST_MAIN(TestResponsive)
#include "tst_responsive.moc"
