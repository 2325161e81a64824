// The plane rules of the zone editor: snapping to neighbouring zones,
// closing the ring, picking vertices and midpoint handles, and whether a
// drawn ring is a zone the cloud can take.

#include "features/venues/domain/zone_geometry.h"

#include <QTest>

using namespace qiro::app;
namespace zg = qiro::app::zone_geometry;

Q_DECLARE_METATYPE(zg::Ring)
Q_DECLARE_METATYPE(zg::SnapKind)

class ZoneGeometryTest : public QObject {
    Q_OBJECT

    // A 100x100 square neighbour with its corner at the origin.
    static zg::Ring square() { return {{0, 0}, {100, 0}, {100, 100}, {0, 100}}; }

private slots:
    void snapsToNeighbours_data() {
        QTest::addColumn<QPointF>("tap");
        QTest::addColumn<QPointF>("expected");
        QTest::addColumn<zg::SnapKind>("kind");
        QTest::newRow("near a vertex") << QPointF(104, 97) << QPointF(100, 100) << zg::SnapKind::Vertex;
        QTest::newRow("vertex beats a nearer edge") << QPointF(101, 8) << QPointF(100, 0) << zg::SnapKind::Vertex;
        QTest::newRow("near an edge outside") << QPointF(106, 50) << QPointF(100, 50) << zg::SnapKind::Edge;
        QTest::newRow("near the closing edge") << QPointF(-5, 40) << QPointF(0, 40) << zg::SnapKind::Edge;
        QTest::newRow("far away stays") << QPointF(150, 50) << QPointF(150, 50) << zg::SnapKind::None;
        QTest::newRow("inside, far from edges") << QPointF(50, 50) << QPointF(50, 50) << zg::SnapKind::None;
    }
    void snapsToNeighbours() {
        QFETCH(QPointF, tap);
        QFETCH(QPointF, expected);
        QFETCH(zg::SnapKind, kind);
        const zg::Ring other{{300, 300}, {400, 300}, {400, 400}};
        const auto s = zg::snap(tap, {square(), other}, 10);
        QCOMPARE(s.kind, kind);
        QCOMPARE(s.point, expected);
    }

    void picksAndEdits_data() {
        QTest::addColumn<QPointF>("tap");
        QTest::addColumn<int>("vertex");   // -1: none
        QTest::addColumn<int>("midpoint"); // -1: none
        QTest::addColumn<bool>("closes");
        QTest::newRow("first vertex closes") << QPointF(3, 2) << 0 << -1 << true;
        QTest::newRow("third vertex") << QPointF(98, 99) << 2 << -1 << false;
        QTest::newRow("bottom midpoint") << QPointF(50, 4) << -1 << 0 << false;
        QTest::newRow("closing edge midpoint") << QPointF(2, 50) << -1 << 3 << false;
        QTest::newRow("open ground") << QPointF(50, 50) << -1 << -1 << false;
    }
    void picksAndEdits() {
        QFETCH(QPointF, tap);
        QFETCH(int, vertex);
        QFETCH(int, midpoint);
        QFETCH(bool, closes);
        QCOMPARE(zg::vertexAt(square(), tap, 10).value_or(-1), vertex);
        QCOMPARE(zg::midpointAt(square(), tap, 10).value_or(-1), midpoint);
        QCOMPARE(zg::closesRing(square(), tap, 10), closes);
        if (midpoint < 0) return;
        zg::Ring ring = square();
        const int at = zg::insertMidpoint(ring, midpoint);
        QCOMPARE(ring.size(), 5);
        QCOMPARE(at, midpoint + 1);
        QCOMPARE(ring[at], (square()[midpoint] + square()[(midpoint + 1) % 4]) / 2.0);
        QVERIFY(zg::isValidZone(ring));
    }

    void twoPointsNeverClose() {
        const zg::Ring line{{0, 0}, {100, 0}};
        QVERIFY(!zg::closesRing(line, {0, 0}, 10));
        // A line has only its one edge to split.
        QCOMPARE(zg::midpointAt(line, {50, 0}, 10).value_or(-1), 0);
    }

    void validity_data() {
        QTest::addColumn<zg::Ring>("ring");
        QTest::addColumn<bool>("crosses");
        QTest::addColumn<bool>("valid");
        QTest::newRow("square") << square() << false << true;
        QTest::newRow("triangle") << zg::Ring{{0, 0}, {10, 0}, {5, 8}} << false << true;
        QTest::newRow("bow tie") << zg::Ring{{0, 0}, {100, 100}, {100, 0}, {0, 100}} << true << false;
        QTest::newRow("concave arrow") << zg::Ring{{0, 0}, {50, 30}, {100, 0}, {50, 100}} << false << true;
        QTest::newRow("vertex touching an edge")
            << zg::Ring{{0, 0}, {100, 0}, {100, 100}, {50, 0}, {0, 100}} << true << false;
        QTest::newRow("two points") << zg::Ring{{0, 0}, {10, 0}} << false << false;
        QTest::newRow("collinear") << zg::Ring{{0, 0}, {5, 0}, {10, 0}} << false << false;
        QTest::newRow("repeated point") << zg::Ring{{0, 0}, {10, 0}, {10, 0}, {5, 8}} << true << false;
    }
    void validity() {
        QFETCH(zg::Ring, ring);
        QFETCH(bool, crosses);
        QFETCH(bool, valid);
        QCOMPARE(zg::selfIntersects(ring), crosses);
        QCOMPARE(zg::isValidZone(ring), valid);
    }
};

QTEST_GUILESS_MAIN(ZoneGeometryTest)
#include "tst_zone_geometry.moc"
