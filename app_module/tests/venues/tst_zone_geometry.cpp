// The zone editor's geometry: distances on the ellipsoid, what a point snaps
// to among the neighbouring zones, and the corners a new edge gains where it
// crosses a neighbour's border.

#include "features/venues/domain/zone_snap.h"

#include <QTest>

using namespace qiro::app;

namespace zs = qiro::app::zone_snap;
Q_DECLARE_METATYPE(zs::LatLng)
Q_DECLARE_METATYPE(zs::SnapTargetType)
Q_DECLARE_METATYPE(std::optional<zs::SnapTargetType>)

class ZoneGeometryTest : public QObject {
    Q_OBJECT

private slots:
    // Vincenty against the published Flinders Peak to Buninyong line, and
    // offsets that land at the asked distance.
    void geodesics() {
        const zs::LatLng flinders{-37.951033416666666, 144.42486788888889};
        const zs::LatLng buninyong{-37.652821138888889, 143.92649552777778};
        QCOMPARE(zs::distanceMetres(flinders, buninyong), 54972);
        const zs::LatLng there = zs::offset(flinders, 54972.271, 306.86815920);
        QVERIFY(std::abs(there.lat - buninyong.lat) < 1e-7 && std::abs(there.lng - buninyong.lng) < 1e-7);
        for (double bearing : {11.25, 101.25, 213.75, 348.75})
            QCOMPARE(zs::distanceMetres({35.7, 51.4}, zs::offset({35.7, 51.4}, 5, bearing)), 5);
        QCOMPARE(zs::distanceMetres({35.7, 51.4}, {35.7, 51.4}), 0);
        // Nearly antipodal points do not converge: counted as 0.
        QCOMPARE(zs::distanceMetres({0, 0}, {0.5, 179.7}), 0);
    }

    // Two overlapping squares A and B (B over A's north-east quarter) and
    // what the pin snaps to at each place.
    void snapPhases_data() {
        QTest::addColumn<zs::LatLng>("centre");
        QTest::addColumn<bool>("drawing"); // three points of our own, the first at (35.690, 51.390)
        QTest::addColumn<bool>("selected");
        QTest::addColumn<std::optional<zs::SnapTargetType>>("type");
        QTest::addColumn<zs::LatLng>("target");
        QTest::addColumn<QString>("label");
        using T = zs::SnapTargetType;
        const zs::LatLng start{35.690, 51.390};
        QTest::newRow("closing on the first point")
            << zs::offset(start, 55, 30) << true << false << std::optional(T::polygonStart) << start << QString();
        QTest::newRow("no closing while a corner moves")
            << zs::offset(start, 55, 30) << true << true << std::optional<T>() << zs::LatLng{} << QString();
        QTest::newRow("where the borders cross")
            << zs::offset({35.71, 51.405}, 20, 200) << false << false << std::optional(T::zoneIntersection)
            << zs::LatLng{35.71, 51.405} << QStringLiteral("A / B");
        QTest::newRow("a neighbour's corner")
            << zs::offset({35.70, 51.40}, 40, 225) << false << false << std::optional(T::zoneVertex)
            << zs::LatLng{35.70, 51.40} << QStringLiteral("A");
        QTest::newRow("inside: the nearest border")
            << zs::LatLng{35.7025, 51.4022} << false << false << std::optional(T::zoneInside)
            << zs::LatLng{35.7025, 51.40} << QStringLiteral("A");
        QTest::newRow("just outside an edge")
            << zs::offset({35.7025, 51.40}, 70, 270) << false << false << std::optional(T::zoneEdge)
            << zs::LatLng{35.7025, 51.40} << QStringLiteral("A");
        QTest::newRow("open ground") << zs::offset({35.7025, 51.40}, 90, 270) << false << false << std::optional<T>()
                                     << zs::LatLng{} << QString();
    }
    void snapPhases() {
        QFETCH(zs::LatLng, centre);
        QFETCH(bool, drawing);
        QFETCH(bool, selected);
        QFETCH(std::optional<zs::SnapTargetType>, type);
        QFETCH(zs::LatLng, target);
        QFETCH(QString, label);
        const QList<zs::Neighbour> around{
            {"a", "A", {{35.70, 51.40}, {35.71, 51.40}, {35.71, 51.41}, {35.70, 51.41}}},
            {"b", "B", {{35.705, 51.405}, {35.715, 51.405}, {35.715, 51.415}, {35.705, 51.415}}}};
        const zs::Path points = drawing ? zs::Path{{35.690, 51.390}, {35.680, 51.390}, {35.680, 51.380}} : zs::Path{};
        const auto snap = zs::resolveSnapTarget(centre, points, selected, around);
        QCOMPARE(snap.has_value(), type.has_value());
        if (!snap) return;
        QCOMPARE(snap->type, *type);
        QVERIFY2(zs::distanceMetres(snap->point, target) == 0, qPrintable(QString::number(snap->point.lng, 'f', 8)));
        QCOMPARE(snap->label.value_or(QString()), label);
    }

    // Four squares meeting at Q: Q and the shared borders are buried and
    // never offered; inside, the pin goes to the nearest open border even
    // far beyond the snap radius.
    void buriedPointsAreNotOffered() {
        const zs::LatLng q{35.80, 51.50};
        const auto square = [](const char *name, double lat, double lng) {
            return zs::Neighbour{
                name, name, {{lat, lng}, {lat + 0.01, lng}, {lat + 0.01, lng + 0.01}, {lat, lng + 0.01}}};
        };
        const QList<zs::Neighbour> around{square("ne", 35.80, 51.50), square("nw", 35.80, 51.49),
                                          square("se", 35.79, 51.50), square("sw", 35.79, 51.49)};
        QVERIFY(zs::isPointSurrounded(q, around));
        QVERIFY(zs::isPointSurrounded({35.805, 51.50}, around));
        QVERIFY(!zs::isPointSurrounded({35.81, 51.505}, around));
        const zs::LatLng c = zs::offset(q, 15, 45);
        const auto snap = zs::resolveSnapTarget(c, {}, false, around);
        QVERIFY(snap);
        QCOMPARE(snap->type, zs::SnapTargetType::zoneInside);
        QCOMPARE(snap->label, std::optional<QString>(QStringLiteral("ne")));
        QVERIFY(zs::distanceMetres(c, snap->point) > 80);
        QVERIFY(!zs::isPointSurrounded(snap->point, around));
    }

    // A new edge gets a corner at each border it crosses, nearest its start
    // first; one within 2 m of an end is left out; a moved corner keeps its
    // place between the crossings of both its edges.
    void edgeRepair() {
        const QList<zs::Neighbour> around{{"a", "A", {{35.70, 51.40}, {35.71, 51.40}, {35.71, 51.41}, {35.70, 51.41}}}};
        zs::Path across{{35.705, 51.39}, {35.705, 51.42}};
        zs::fixEdgeCrossingsForLastEdge(across, around);
        QCOMPARE(across.size(), 4);
        QVERIFY(zs::distanceMetres(across[1], {35.705, 51.40}) == 0);
        QVERIFY(zs::distanceMetres(across[2], {35.705, 51.41}) == 0);

        const zs::LatLng west{35.705, 51.40};
        for (const auto &[metres, inserted] : {std::pair{1.0, 1}, std::pair{3.0, 2}}) {
            zs::Path edge{zs::offset(west, metres, 270), {35.705, 51.42}};
            zs::fixEdgeCrossingsForLastEdge(edge, around);
            QCOMPARE(edge.size() - 2, inserted);
        }

        zs::Path ring{{35.703, 51.39}, {35.705, 51.395}, {35.707, 51.39}};
        ring[1] = {35.705, 51.42};
        const int at = zs::fixEdgeCrossingsForRelocatedVertex(ring, 1, around);
        QCOMPARE(ring.size(), 7);
        QCOMPARE(at, 3);
        QCOMPARE(ring[3], (zs::LatLng{35.705, 51.42}));
        // The closing edge is never repaired.
        zs::Path closing{{35.705, 51.42}, {35.72, 51.42}, {35.705, 51.39}};
        zs::fixEdgeCrossingsForRelocatedVertex(closing, 0, around);
        QCOMPARE(closing.size(), 3);
    }
};

QTEST_GUILESS_MAIN(ZoneGeometryTest)
#include "tst_zone_geometry.moc"
