#pragma once

#include <QList>
#include <QPointF>

#include <optional>

namespace qiro::app::zone_geometry {

// Plane geometry for drawing a delivery zone. Points are in one flat frame
// (screen pixels while editing), so tolerances read as finger distances.
using Ring = QList<QPointF>;

enum class SnapKind { None, Vertex, Edge };

struct Snap {
    QPointF point;
    SnapKind kind = SnapKind::None;
};

// The nearest neighbouring vertex within tolerance wins over the nearest
// edge within tolerance; otherwise the point stays where it is.
Snap snap(QPointF p, const QList<Ring> &neighbours, double tolerance);

// Closest point to p on the segment a-b.
QPointF nearestOnSegment(QPointF p, QPointF a, QPointF b);

// A tap near the first point closes the ring once it has three points.
bool closesRing(const Ring &ring, QPointF p, double tolerance);

// Index of the vertex within tolerance of p, nearest first.
std::optional<int> vertexAt(const Ring &ring, QPointF p, double tolerance);

// Index of the edge whose midpoint handle lies within tolerance of p; edge i
// runs from vertex i to the next, the last one back to the first.
std::optional<int> midpointAt(const Ring &ring, QPointF p, double tolerance);

// Splits edge i at its middle; returns the new vertex's index.
int insertMidpoint(Ring &ring, int edge);

// Whether two non-adjacent edges of the closed ring cross.
bool selfIntersects(const Ring &ring);

// A ring the cloud can take: three distinct points, no crossing edges.
bool isValidZone(const Ring &ring);

} // namespace qiro::app::zone_geometry
