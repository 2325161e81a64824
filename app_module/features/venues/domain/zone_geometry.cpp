#include "features/venues/domain/zone_geometry.h"

#include <algorithm>

#include <cmath>

namespace qiro::app::zone_geometry {

namespace {

double zoneDistance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

double zoneCross(QPointF o, QPointF a, QPointF b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

bool zoneSegmentsCross(QPointF a, QPointF b, QPointF c, QPointF d) {
    const double d1 = zoneCross(c, d, a), d2 = zoneCross(c, d, b);
    const double d3 = zoneCross(a, b, c), d4 = zoneCross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // Touching or overlapping counts as crossing: the zone would pinch.
    auto onSegment = [](QPointF p, QPointF q, QPointF r) {
        return std::min(p.x(), q.x()) <= r.x() && r.x() <= std::max(p.x(), q.x()) && std::min(p.y(), q.y()) <= r.y() &&
               r.y() <= std::max(p.y(), q.y());
    };
    return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b)) || (d3 == 0 && onSegment(a, b, c)) ||
           (d4 == 0 && onSegment(a, b, d));
}

} // namespace

QPointF nearestOnSegment(QPointF p, QPointF a, QPointF b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0) return a;
    const double t = std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2, 0.0, 1.0);
    return {a.x() + t * dx, a.y() + t * dy};
}

Snap snap(QPointF p, const QList<Ring> &neighbours, double tolerance) {
    Snap best{p, SnapKind::None};
    double bestVertex = tolerance, bestEdge = tolerance;
    std::optional<QPointF> vertex, edge;
    for (const Ring &ring : neighbours) {
        for (qsizetype i = 0; i < ring.size(); ++i) {
            const double dv = zoneDistance(p, ring[i]);
            if (dv <= bestVertex) {
                bestVertex = dv;
                vertex = ring[i];
            }
            if (ring.size() < 2) continue;
            const QPointF on = nearestOnSegment(p, ring[i], ring[(i + 1) % ring.size()]);
            const double de = zoneDistance(p, on);
            if (de <= bestEdge) {
                bestEdge = de;
                edge = on;
            }
        }
    }
    if (vertex) return {*vertex, SnapKind::Vertex};
    if (edge) return {*edge, SnapKind::Edge};
    return best;
}

bool closesRing(const Ring &ring, QPointF p, double tolerance) {
    return ring.size() >= 3 && zoneDistance(ring.first(), p) <= tolerance;
}

std::optional<int> vertexAt(const Ring &ring, QPointF p, double tolerance) {
    std::optional<int> found;
    double best = tolerance;
    for (qsizetype i = 0; i < ring.size(); ++i) {
        const double d = zoneDistance(ring[i], p);
        if (d <= best) {
            best = d;
            found = int(i);
        }
    }
    return found;
}

std::optional<int> midpointAt(const Ring &ring, QPointF p, double tolerance) {
    if (ring.size() < 2) return std::nullopt;
    // A two-point line has one edge, not a way back.
    const qsizetype edges = ring.size() == 2 ? 1 : ring.size();
    std::optional<int> found;
    double best = tolerance;
    for (qsizetype i = 0; i < edges; ++i) {
        const QPointF mid = (ring[i] + ring[(i + 1) % ring.size()]) / 2.0;
        const double d = zoneDistance(mid, p);
        if (d <= best) {
            best = d;
            found = int(i);
        }
    }
    return found;
}

int insertMidpoint(Ring &ring, int edge) {
    const QPointF mid = (ring[edge] + ring[(edge + 1) % ring.size()]) / 2.0;
    ring.insert(edge + 1, mid);
    return edge + 1;
}

bool selfIntersects(const Ring &ring) {
    const qsizetype n = ring.size();
    if (n < 4) return false;
    for (qsizetype i = 0; i < n; ++i) {
        for (qsizetype j = i + 1; j < n; ++j) {
            // Edges sharing a vertex meet by construction.
            if (j == i + 1 || (i == 0 && j == n - 1)) continue;
            if (zoneSegmentsCross(ring[i], ring[(i + 1) % n], ring[j], ring[(j + 1) % n])) return true;
        }
    }
    return false;
}

bool isValidZone(const Ring &ring) {
    Ring distinct;
    for (const QPointF &p : ring)
        if (!distinct.contains(p)) distinct << p;
    if (distinct.size() < 3 || distinct.size() != ring.size()) return false;
    double area = 0;
    for (qsizetype i = 0; i < ring.size(); ++i)
        area += zoneCross(QPointF(), ring[i], ring[(i + 1) % ring.size()]);
    return area != 0 && !selfIntersects(ring);
}

} // namespace qiro::app::zone_geometry
