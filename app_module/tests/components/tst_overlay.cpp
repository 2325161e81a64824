#include <QApplication>
#include <QtTest>

#include "core/theme/app_theme.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "test_async.h"

using namespace qiro::app;

class TestOverlay : public QObject {
  Q_OBJECT
 private slots:
  void expectedHeight_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("destructive");
    QTest::addColumn<qreal>("height");
    QTest::newRow("none") << 0 << false << 0.0;
    QTest::newRow("one") << 1 << true << 64.0;
    QTest::newRow("three") << 3 << true << 160.0;
    QTest::newRow("four plain") << 4 << false << 108.0;
    QTest::newRow("five plain") << 5 << false << 154.0;
    QTest::newRow("five with delete") << 5 << true << 160.0;
  }
  void expectedHeight() {
    QFETCH(int, n);
    QFETCH(bool, destructive);
    QFETCH(qreal, height);
    QCOMPARE(CardOptionsPlacement::expectedMenuHeight(n, destructive), height);
  }

  void placement_data() {
    QTest::addColumn<QRectF>("card");
    QTest::addColumn<bool>("above");
    QTest::addColumn<qreal>("maxHeight");
    QTest::addColumn<qreal>("menuTop");
    QTest::newRow("room below") << QRectF(16, 100, 300, 100) << false << 384.0 << 208.0;
    QTest::newRow("near bottom") << QRectF(16, 600, 300, 100) << true << 384.0 << 432.0;
    QTest::newRow("tight both, more above") << QRectF(16, 50, 300, 650) << true << 120.0 << -78.0;
    QTest::newRow("tight both, more below") << QRectF(16, 20, 300, 640) << false << 120.0 << 668.0;
    QTest::newRow("fits below exactly") << QRectF(16, 400, 300, 160) << false << 152.0 << 568.0;
  }
  void placement() {
    QFETCH(QRectF, card);
    QFETCH(bool, above);
    QFETCH(qreal, maxHeight);
    QFETCH(qreal, menuTop);
    const auto p = CardOptionsPlacement::compute(800, card, false, 12, 80, 3, true);
    QCOMPARE(p.above, above);
    QCOMPARE(p.maxMenuHeight, maxHeight);
    QCOMPARE(p.menuRect.top(), menuTop);
    QCOMPARE(p.menuRect.left(), card.left());
    QCOMPARE(p.menuRect.width(), card.width());
  }

  void chooseAndDismiss() {
    QWidget win;
    win.setLayoutDirection(Qt::RightToLeft);
    AppTheme::apply(&win, AppTheme::light());
    win.resize(800, 800);
    auto* card = new QWidget(&win);
    card->setGeometry(16, 600, 400, 120);
    win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    const QList<QiroOverlayOption> options{{QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش"), false},
                                           {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف دسته"), true}};
    auto chosen = startTask(QiroCardOptionsOverlay::show(card, options));
    QiroModalRoute* route = QiroModalRoute::top(&win);
    auto* overlay = qobject_cast<QiroCardOptionsOverlay*>(route->content());
    QVERIFY(overlay);
    QVERIFY(overlay->placement().above);
    QTest::mouseClick(overlay->tiles().at(1), Qt::LeftButton);
    QTRY_VERIFY(chosen->done);
    QCOMPARE(chosen->value->value().toString(), QStringLiteral("delete"));
    // A tap on the dimmed area closes with no choice.
    auto dismissed = startTask(QiroCardOptionsOverlay::show(card, options));
    route = QiroModalRoute::top(&win);
    QTest::mouseClick(route->content(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(dismissed->done);
    QVERIFY(!dismissed->value->has_value());
  }
};

QTEST_MAIN(TestOverlay)
#include "tst_overlay.moc"
