#include "features/venues/domain/zone_snap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qiro::app::zone_snap {

namespace {

constexpr double kWgs84A = 6378137.0;
constexpr double kWgs84F = 1 / 298.257223563;
constexpr double kWgs84B = (1 - kWgs84F) * kWgs84A;

double toRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double toDegrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Vincenty's inverse formula; NaN when it does not converge (near-antipodal points).
double vincentyInverse(LatLng p1, LatLng p2) {
    const double L = toRadians(p2.lng - p1.lng);
    const double tanU1 = (1 - kWgs84F) * std::tan(toRadians(p1.lat));
    const double cosU1 = 1 / std::sqrt(1 + tanU1 * tanU1), sinU1 = tanU1 * cosU1;
    const double tanU2 = (1 - kWgs84F) * std::tan(toRadians(p2.lat));
    const double cosU2 = 1 / std::sqrt(1 + tanU2 * tanU2), sinU2 = tanU2 * cosU2;
    double lambda = L, sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
    bool converged = false;
    for (int i = 0; i < 1000; ++i) {
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        const double a = cosU2 * sinLambda;
        const double b = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        const double sinSqSigma = a * a + b * b;
        if (sinSqSigma == 0) return 0; // the same point
        sinSigma = std::sqrt(sinSqSigma);
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSqAlpha = 1 - sinAlpha * sinAlpha;
        cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha : 0;
        const double C = kWgs84F / 16 * cosSqAlpha * (4 + kWgs84F * (4 - 3 * cosSqAlpha));
        const double previous = lambda;
        lambda = L + (1 - C) * kWgs84F * sinAlpha *
                         (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        if (std::abs(lambda - previous) < 1e-12) {
            converged = true;
            break;
        }
    }
    if (!converged) return std::numeric_limits<double>::quiet_NaN();
    const double uSq = cosSqAlpha * (kWgs84A * kWgs84A - kWgs84B * kWgs84B) / (kWgs84B * kWgs84B);
    const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    const double deltaSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4 *
                          (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                           B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    return kWgs84B * A * (sigma - deltaSigma);
}

bool surroundedBy(LatLng p, const QList<Neighbour> &neighbours) { return isPointSurrounded(p, neighbours); }

} // namespace

int distanceMetres(LatLng a, LatLng b) {
    const double d = vincentyInverse(a, b);
    if (!std::isfinite(d)) return 0;
    return int(std::round(d)); // halves away from zero
}

LatLng offset(LatLng from, double metres, double bearing) {
    const double alpha1 = toRadians(bearing);
    const double sinAlpha1 = std::sin(alpha1), cosAlpha1 = std::cos(alpha1);
    const double tanU1 = (1 - kWgs84F) * std::tan(toRadians(from.lat));
    const double cosU1 = 1 / std::sqrt(1 + tanU1 * tanU1), sinU1 = tanU1 * cosU1;
    const double sigma1 = std::atan2(tanU1, cosAlpha1);
    const double sinAlpha = cosU1 * sinAlpha1;
    const double cosSqAlpha = 1 - sinAlpha * sinAlpha;
    const double uSq = cosSqAlpha * (kWgs84A * kWgs84A - kWgs84B * kWgs84B) / (kWgs84B * kWgs84B);
    const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    double sigma = metres / (kWgs84B * A), sinSigma = 0, cosSigma = 0, cos2SigmaM = 0;
    for (int i = 0; i < 100; ++i) {
        cos2SigmaM = std::cos(2 * sigma1 + sigma);
        sinSigma = std::sin(sigma);
        cosSigma = std::cos(sigma);
        const double deltaSigma = B * sinSigma *
                                  (cos2SigmaM + B / 4 *
                                                    (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                                                     B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) *
                                                         (-3 + 4 * cos2SigmaM * cos2SigmaM)));
        const double previous = sigma;
        sigma = metres / (kWgs84B * A) + deltaSigma;
        if (std::abs(sigma - previous) < 1e-12) break;
    }
    sinSigma = std::sin(sigma);
    cosSigma = std::cos(sigma);
    cos2SigmaM = std::cos(2 * sigma1 + sigma);
    const double x = sinU1 * sinSigma - cosU1 * cosSigma * cosAlpha1;
    const double lat2 = std::atan2(sinU1 * cosSigma + cosU1 * sinSigma * cosAlpha1,
                                   (1 - kWgs84F) * std::sqrt(sinAlpha * sinAlpha + x * x));
    const double lambda = std::atan2(sinSigma * sinAlpha1, cosU1 * cosSigma - sinU1 * sinSigma * cosAlpha1);
    const double C = kWgs84F / 16 * cosSqAlpha * (4 + kWgs84F * (4 - 3 * cosSqAlpha));
    const double L =
        lambda - (1 - C) * kWgs84F * sinAlpha *
                     (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
    return {toDegrees(lat2), from.lng + toDegrees(L)};
}

std::optional<LatLng> segmentIntersection(LatLng p1, LatLng p2, LatLng p3, LatLng p4) {
    const double x1 = p1.lng, y1 = p1.lat, x2 = p2.lng, y2 = p2.lat;
    const double x3 = p3.lng, y3 = p3.lat, x4 = p4.lng, y4 = p4.lat;
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (std::abs(d) < 1e-12) return std::nullopt;
    const double t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / d;
    const double u = -((x1 - x2) * (y1 - y3) - (y1 - y2) * (x1 - x3)) / d;
    // Crossings at or right beside an end are no crossing.
    if (!(t > 0.001 && t < 0.999 && u > 0.001 && u < 0.999)) return std::nullopt;
    return LatLng{y1 + t * (y2 - y1), x1 + t * (x2 - x1)};
}

LatLng projectPointOntoSegment(LatLng p, LatLng a, LatLng b) {
    const double dx = b.lng - a.lng, dy = b.lat - a.lat;
    const double len = dx * dx + dy * dy;
    if (len == 0) return a;
    const double t = std::clamp(((p.lng - a.lng) * dx + (p.lat - a.lat) * dy) / len, 0.0, 1.0);
    return {a.lat + t * dy, a.lng + t * dx};
}

bool isInsidePolygon(LatLng p, const Path &polygon) {
    if (polygon.size() < 3) return false;
    bool inside = false;
    for (qsizetype i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const double xi = polygon[i].lng, yi = polygon[i].lat, xj = polygon[j].lng, yj = polygon[j].lat;
        if ((yi > p.lat) != (yj > p.lat) && p.lng < (xj - xi) * (p.lat - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

bool isPointSurrounded(LatLng p, const QList<Neighbour> &neighbours) {
    int uncovered = 0;
    for (int k = 0; k < 16; ++k) {
        const LatLng probe = offset(p, 5, 11.25 + k * 22.5);
        const bool covered = std::any_of(neighbours.begin(), neighbours.end(),
                                         [&](const Neighbour &n) { return isInsidePolygon(probe, n.points); });
        if (!covered && ++uncovered > 1) return false;
    }
    return true;
}

LatLng nearestBorderPoint(LatLng c, const Path &polygon, const QList<Neighbour> &neighbours) {
    if (polygon.isEmpty()) return c;
    LatLng best = polygon.first();
    double bestDistance = std::numeric_limits<double>::infinity();
    std::optional<LatLng> open;
    double openDistance = std::numeric_limits<double>::infinity();
    const auto consider = [&](LatLng candidate) {
        const int d = distanceMetres(c, candidate);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
        if (d < openDistance && !surroundedBy(candidate, neighbours)) {
            open = candidate;
            openDistance = d;
        }
    };
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const LatLng v = polygon[i];
        const LatLng w = polygon[(i + 1) % polygon.size()];
        consider(v);
        consider(projectPointOntoSegment(c, v, w));
    }
    return open.value_or(best);
}

LatLng polygonCentroid(const Path &points) {
    if (points.isEmpty()) return {0, 0};
    double lat = 0, lng = 0;
    for (const LatLng &p : points) {
        lat += p.lat;
        lng += p.lng;
    }
    return {lat / points.size(), lng / points.size()};
}

std::optional<SnapTarget> resolveSnapTarget(LatLng c, const Path &points, bool vertexSelected,
                                            const QList<Neighbour> &neighbours) {
    if (points.size() >= 3 && !vertexSelected && distanceMetres(c, points.first()) <= kSnapRadius)
        return SnapTarget{points.first(), SnapTargetType::polygonStart, std::nullopt};

    // The distance is checked before the costlier surrounded test; the result is the same.
    std::optional<SnapTarget> found;
    int best = kSnapRadius;
    const auto offer = [&](LatLng p, SnapTargetType type, const QString &label) {
        const int d = distanceMetres(c, p);
        if (d < best && !surroundedBy(p, neighbours)) {
            best = d;
            found = SnapTarget{p, type, label};
        }
    };
    for (qsizetype a = 0; a < neighbours.size(); ++a)
        for (qsizetype b = a + 1; b < neighbours.size(); ++b) {
            const Path &pa = neighbours[a].points, &pb = neighbours[b].points;
            const QString label = neighbours[a].name + QStringLiteral(" / ") + neighbours[b].name;
            for (qsizetype i = 0; i < pa.size(); ++i)
                for (qsizetype j = 0; j < pb.size(); ++j)
                    if (const auto x =
                            segmentIntersection(pa[i], pa[(i + 1) % pa.size()], pb[j], pb[(j + 1) % pb.size()]))
                        offer(*x, SnapTargetType::zoneIntersection, label);
        }
    if (found) return found;

    for (const Neighbour &n : neighbours)
        for (const LatLng &v : n.points)
            offer(v, SnapTargetType::zoneVertex, n.name);
    if (found) return found;

    for (const Neighbour &n : neighbours)
        if (isInsidePolygon(c, n.points))
            return SnapTarget{nearestBorderPoint(c, n.points, neighbours), SnapTargetType::zoneInside, n.name};

    best = kEdgeSnapRadius;
    for (const Neighbour &n : neighbours)
        for (qsizetype i = 0; i < n.points.size(); ++i) {
            const LatLng v = n.points[i];
            const LatLng w = n.points[(i + 1) % n.points.size()];
            offer(v, SnapTargetType::zoneVertex, n.name);
            offer(projectPointOntoSegment(c, v, w), SnapTargetType::zoneEdge, n.name);
        }
    return found;
}

int fixEdgeCrossings(Path &points, int i, const QList<Neighbour> &neighbours) {
    if (i < 0 || i >= points.size() - 1) return 0;
    const LatLng s = points[i], e = points[i + 1];
    QList<LatLng> crossings;
    for (const Neighbour &n : neighbours) {
        if (n.points.size() < 3) continue;
        for (qsizetype k = 0; k < n.points.size(); ++k) {
            const auto x = segmentIntersection(s, e, n.points[k], n.points[(k + 1) % n.points.size()]);
            if (!x) continue;
            if (distanceMetres(*x, s) < kMinCrossingGap || distanceMetres(*x, e) < kMinCrossingGap) continue;
            const bool near = std::any_of(crossings.begin(), crossings.end(), [&](const LatLng &other) {
                return distanceMetres(*x, other) < kMinCrossingGap;
            });
            if (!near) crossings << *x;
        }
    }
    std::stable_sort(crossings.begin(), crossings.end(),
                     [&](const LatLng &a, const LatLng &b) { return distanceMetres(s, a) < distanceMetres(s, b); });
    for (qsizetype k = 0; k < crossings.size(); ++k)
        points.insert(i + 1 + k, crossings[k]);
    return int(crossings.size());
}

void fixEdgeCrossingsForLastEdge(Path &points, const QList<Neighbour> &neighbours) {
    if (points.size() >= 2) fixEdgeCrossings(points, int(points.size()) - 2, neighbours);
}

int fixEdgeCrossingsForRelocatedVertex(Path &points, int k, const QList<Neighbour> &neighbours) {
    if (k < points.size() - 1) fixEdgeCrossings(points, k, neighbours);
    if (k > 0 && k < points.size()) k += fixEdgeCrossings(points, k - 1, neighbours);
    return k;
}

} // namespace qiro::app::zone_snap
