/*
 * Checks where FlowLayout places its items and what height it reports. The table test builds a Row
 * of fixed-size chips, lays it out by hand without showing it and compares the rectangles in both
 * directions. The second test puts a FlowLayout inside a real column and shows the page, to prove
 * that the wrapped height reaches the parent layout.
 */
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include "shared/utils/flow_layout.h"

using namespace qiro::app;

namespace {

// A chip that asks for its size and, as the app's chips, may be narrowed.
class Chip : public QWidget {
public:
    // Maximum lets a layout give the chip less width than its hint but never more; Fixed keeps the
    // height at the hint. The case with the narrowed chip relies on this.
    Chip(QSize hint, QWidget *parent) : QWidget(parent), hint_(hint) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

// A row of fixed-size chips, 20 high; a negative width is a hidden chip.
struct Row {
    // Must stay declared before flow: members are initialised in this order, and flow is built on
    // the host's address.
    QWidget host;
    FlowLayout *flow = new FlowLayout(&host, 4);
    QList<QWidget *> chips;

    explicit Row(const QList<int> &widths, Qt::LayoutDirection direction) {
        host.setLayoutDirection(direction);
        for (int w : widths) {
            auto *chip = new Chip(QSize(std::abs(w), 20), &host);
            flow->addWidget(chip);
            // Hidden explicitly, so it counts as hidden even though the host is never shown. A
            // width of -30 gives a hidden chip that would be 30 wide.
            if (w < 0) chip->hide();
            chips << chip;
        }
    }
    // The host is never shown, so no layout pass comes by itself; the geometry is set directly,
    // with the height the layout asks for at that width.
    void layOut(int width) {
        host.resize(width, flow->heightForWidth(width));
        flow->setGeometry(host.rect());
    }
};

} // namespace

class TestFlowLayout : public QObject {
    Q_OBJECT
private slots:
    // Where each shown chip lands, left to right; the right-to-left row is its mirror.
    void placesChipsInRows_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<QRect>>("expected");
        QTest::addColumn<int>("height");
        // An exact fit: 30 + 4 + 30 + 4 + 30 = 98. One pixel less, in the next case, moves the
        // third chip to y = 20 + 4 = 24 and makes the height 44.
        QTest::newRow("one row when they fit")
            << 98 << QList<int>{30, 30, 30} << QList<QRect>{{0, 0, 30, 20}, {34, 0, 30, 20}, {68, 0, 30, 20}} << 20;
        QTest::newRow("the chip that does not fit starts the next row")
            << 97 << QList<int>{30, 30, 30} << QList<QRect>{{0, 0, 30, 20}, {34, 0, 30, 20}, {0, 24, 30, 20}} << 44;
        QTest::newRow("a chip wider than the row is narrowed to it")
            << 50 << QList<int>{80, 20} << QList<QRect>{{0, 0, 50, 20}, {0, 24, 20, 20}} << 44;
        // 30 + 4 + 30 = 64 leaves nothing spare, so even a gap kept for the hidden chip would wrap
        // the last one.
        QTest::newRow("a hidden chip takes no room")
            << 64 << QList<int>{30, -30, 30} << QList<QRect>{{0, 0, 30, 20}, {34, 0, 30, 20}} << 20;
    }
    void placesChipsInRows() {
        QFETCH(int, width);
        QFETCH(QList<int>, widths);
        QFETCH(QList<QRect>, expected);
        QFETCH(int, height);
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            Row row(widths, direction);
            row.layOut(width);
            QCOMPARE(row.flow->heightForWidth(width), height);
            QList<QRect> placed;
            // isVisible() would be false for all chips here, as their host is not shown;
            // isHidden() singles out those hidden on purpose.
            for (QWidget *chip : row.chips)
                if (!chip->isHidden()) placed << chip->geometry();
            QList<QRect> wanted = expected;
            // QRect::right() is left + width - 1, hence the extra 1. At width 98 the chip at 0
            // ends at 29 and moves to 98 - 29 - 1 = 68.
            if (direction == Qt::RightToLeft)
                for (QRect &r : wanted)
                    r.moveLeft(width - r.right() - 1);
            QCOMPARE(placed, wanted);
        }
    }

    // In a column, a wrapped row gets the height of its rows: what follows starts below the last chip.
    void wrappedRowPushesTheNextWidgetDown() {
        QWidget page;
        auto *col = new QVBoxLayout(&page);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto *chips = new QWidget(&page);
        auto *flow = new FlowLayout(chips, AppSpacing::sm);
        QWidget *last = nullptr;
        for (int i = 0; i < 6; ++i) {
            last = new QWidget(chips);
            last->setFixedSize(60, 24);
            flow->addWidget(last);
        }
        col->addWidget(chips);
        auto *below = new QLabel(QStringLiteral("after"), &page);
        col->addWidget(below);
        // Takes the spare height of the 400 pixel page, so the chips' widget is not stretched.
        col->addStretch(1);
        page.resize(140, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QApplication::processEvents();
        // Two 60 pixel chips fit in 140 but three do not, so the sixth chip sits in the third row,
        // below two rows and two gaps.
        QCOMPARE(last->mapTo(&page, QPoint()).y(), 2 * (24 + AppSpacing::sm));
        QVERIFY(below->y() >= last->mapTo(&page, QPoint(0, last->height())).y());
    }
};

QTEST_MAIN(TestFlowLayout)
#include "tst_flow_layout.moc"
