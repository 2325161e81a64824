#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qiro::app::zone_snap {

// Where the zone editor's pin lands and how new edges meet the vendor's other
// zones. Distances are geodesic metres on the WGS-84 ellipsoid (Vincenty),
// rounded to whole metres; crossings, projections and containment treat the
// degrees as a plane, longitude as x and latitude as y.
struct LatLng {
    double lat = 0;
    double lng = 0;
    bool operator==(const LatLng &) const = default;
};
using Path = QList<LatLng>;

struct Neighbour {
    QString id;
    QString name;
    Path points;
};

enum class SnapTargetType { zoneVertex, zoneIntersection, zoneEdge, zoneInside, polygonStart };

struct SnapTarget {
    LatLng point;
    SnapTargetType type = SnapTargetType::zoneEdge;
    std::optional<QString> label;
    // The same place and kind; the label alone changes nothing on screen.
    bool sameAs(const SnapTarget &o) const { return point == o.point && type == o.type; }
};

// Radii of the snap phases and the repair, in whole metres.
inline constexpr int kSnapRadius = 60;
inline constexpr int kEdgeSnapRadius = 80;
inline constexpr int kMinCrossingGap = 2;

// Rounded geodesic distance; a result that is not a finite number counts as 0.
int distanceMetres(LatLng a, LatLng b);
// The point `metres` away from `from` at `bearing` degrees clockwise from north.
LatLng offset(LatLng from, double metres, double bearing);

std::optional<LatLng> segmentIntersection(LatLng p1, LatLng p2, LatLng p3, LatLng p4);
LatLng projectPointOntoSegment(LatLng p, LatLng a, LatLng b);
// Even-odd rule; fewer than three points contain nothing.
bool isInsidePolygon(LatLng p, const Path &polygon);
// All but at most one of 16 probes 5 m around p lie inside the neighbours:
// a point buried where zones meet, never offered as a target.
bool isPointSurrounded(LatLng p, const QList<Neighbour> &neighbours);
// The polygon's border point nearest to c that is not surrounded, else the
// nearest overall.
LatLng nearestBorderPoint(LatLng c, const Path &polygon, const QList<Neighbour> &neighbours);
// The mean of the points; (0, 0) for none.
LatLng polygonCentroid(const Path &points);

// The target for the pin at c, first phase that finds one: closing on the
// first point, two neighbours' borders crossing, a neighbour's vertex, the
// border of the neighbour c lies in, a vertex or edge within the wider radius.
std::optional<SnapTarget> resolveSnapTarget(LatLng c, const Path &points, bool vertexSelected,
                                            const QList<Neighbour> &neighbours);

// Inserts, between points i and i + 1, the points where that edge crosses the
// neighbours' borders, nearest to point i first; returns how many.
int fixEdgeCrossings(Path &points, int i, const QList<Neighbour> &neighbours);
// Repairs the edge that ends at the last point.
void fixEdgeCrossingsForLastEdge(Path &points, const QList<Neighbour> &neighbours);
// Repairs both edges at vertex k (the closing edge never); returns the
// vertex's position afterwards.
int fixEdgeCrossingsForRelocatedVertex(Path &points, int k, const QList<Neighbour> &neighbours);

} // namespace qiro::app::zone_snap
