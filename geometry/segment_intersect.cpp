// Where two segments meet: the intersection with its crossing angle used by
// the overlays, and the lighter crossing and touching tests.
#include <algorithm>
#include <cmath>

#include "region_internal.hpp"
#include "ymos_predicates.h"

namespace {

constexpr double kParallel = 1e-8;  // relative residual of parallel lines and points
constexpr double kSnap = 1e-10;     // relative distance of a snap to an end point

// The segment intersection; with out null only whether the segments meet is
// answered (with the looser end test of ymos_SegmentsIntersected).
int32_t intersect(const Ymos_Point& A1, const Ymos_Point& A2, const Ymos_Point& B1,
                  const Ymos_Point& B2, double tolerance, Ymos_Point* out, double* angle) {
  const bool testOnly = out == nullptr;
  *angle = 0.0;

  // Coordinates relative to the lower-left of the four points.
  const double mx = std::min({A1.x, A2.x, B1.x, B2.x});
  const double my = std::min({A1.y, A2.y, B1.y, B2.y});
  double a1x = A1.x - mx, a1y = A1.y - my, a2x = A2.x - mx, a2y = A2.y - my;
  double b1x = B1.x - mx, b1y = B1.y - my, b2x = B2.x - mx, b2y = B2.y - my;

  // Box rejection, widened by the tolerance, before any division.
  const double tol = std::fabs(tolerance);
  auto disjoint = [tol](double p1, double p2, double q1, double q2) {
    double plo = p1, phi = p2, qlo = q1, qhi = q2;
    if (p1 > p2 + tol) std::swap(plo, phi);
    if (q1 > q2 + tol) std::swap(qlo, qhi);
    return plo - tol > qhi || qlo - tol > phi;
  };
  if (disjoint(a1x, a2x, b1x, b2x) || disjoint(a1y, a2y, b1y, b2y)) return 0;

  // Normalise into [0, 1].
  const double X = std::max({a1x, a2x, b1x, b2x});
  const double Y = std::max({a1y, a2y, b1y, b2y});
  const double s = std::max(1.0, (X + Y) / 2.0);
  const double fx = X > 1e-7 ? X : 1.0;
  const double fy = Y > 1e-7 ? Y : 1.0;
  a1x /= fx, a2x /= fx, b1x /= fx, b2x /= fx;
  a1y /= fy, a2y /= fy, b1y /= fy, b2y /= fy;
  const double dAx = a2x - a1x, dAy = a2y - a1y, dBx = b2x - b1x, dBy = b2y - b1y;

  const bool steepA = std::fabs(dAy) > std::fabs(dAx);
  const bool steepB = std::fabs(dBy) > std::fabs(dBx);
  const bool pointA = !steepA && dAx == 0.0;
  const bool pointB = !steepB && dBx == 0.0;
  const double mA = steepA ? dAx / dAy : 0.0, nA = !steepA && !pointA ? dAy / dAx : 0.0;
  const double mB = steepB ? dBx / dBy : 0.0, nB = !steepB && !pointB ? dBy / dBx : 0.0;

  if (pointA || pointB) {
    bool on;
    const Ymos_Point* hit;
    if (pointA && pointB) {
      on = std::fabs(b1x - a1x) / s < kParallel && std::fabs(b1y - a1y) / s < kParallel;
      hit = &A1;
    } else {
      // The point against the other segment's line (the box test above keeps
      // it within the segment's extent).
      const double px = pointA ? a1x : b1x, py = pointA ? a1y : b1y;
      const bool steep = pointA ? steepB : steepA;
      const double x1 = pointA ? b1x : a1x, y1 = pointA ? b1y : a1y;
      const double m = pointA ? mB : mA, n = pointA ? nB : nA;
      const double residual = steep ? px - m * py - (x1 - m * y1) : py - n * px - (y1 - n * x1);
      on = std::fabs(residual) / s < kParallel;
      hit = pointA ? &A1 : &B1;
    }
    if (!on) return 0;
    if (out) out[0] = *hit;
    return 1;
  }

  double den, num, x, y;
  if (steepA && steepB) {
    den = mB - mA;
    num = a1x - mA * a1y - b1x + mB * b1y;
  } else if (steepA) {
    den = 1.0 - nB * mA;
    num = a1x - mA * a1y + mA * b1y - mA * nB * b1x;
  } else if (steepB) {
    den = 1.0 - mB * nA;
    num = b1x - mB * b1y + mB * a1y - mB * nA * a1x;
  } else {
    den = nB - nA;
    num = a1y - nA * a1x - b1y + nB * b1x;
  }

  if (std::fabs(den) / s < kParallel) {
    if (std::fabs(num) / s >= kParallel) return 0;
    // Collinear: the end points that lie in the other segment, compared on
    // A's main axis.
    const double a1 = steepA ? a1y : a1x, a2 = steepA ? a2y : a2x;
    const double b1 = steepA ? b1y : b1x, b2 = steepA ? b2y : b2x;
    const double alo = std::min(a1, a2), ahi = std::max(a1, a2);
    const bool hits[4] = {sc::geom::within(a1, b1, b2), sc::geom::within(a2, b1, b2),
                          alo < b1 && b1 < ahi, alo < b2 && b2 < ahi};
    const Ymos_Point* ends[4] = {&A1, &A2, &B1, &B2};
    int32_t count = 0;
    for (int k = 0; k < 4 && count < 2; ++k) {
      if (!hits[k]) continue;
      if (testOnly) return 1;
      out[count++] = *ends[k];
    }
    return count;
  }

  if (steepA && steepB) {
    y = num / den;
    x = mB * y + b1x - mB * b1y;
  } else if (steepA) {
    x = num / den;
    y = nB * x + b1y - nB * b1x;
  } else {
    x = num / den;
    y = nA * x + a1y - nA * a1x;
  }

  const double e = s * 1e-10;
  auto inWide = [e](double v, double p, double q) {
    return v >= std::min(p, q) - e && v <= std::max(p, q) + e;
  };
  if (!inWide(x, a1x, a2x) || !inWide(y, a1y, a2y) || !inWide(x, b1x, b2x) || !inWide(y, b1y, b2y))
    return 0;

  *angle = std::atan2((B2.y - B1.y) * (A2.x - A1.x) - (B2.x - B1.x) * (A2.y - A1.y),
                      (B2.x - B1.x) * (A2.x - A1.x) + (B2.y - B1.y) * (A2.y - A1.y));

  // A crossing at an end point is that end point itself.
  const double nx[4] = {a1x, a2x, b1x, b2x}, ny[4] = {a1y, a2y, b1y, b2y};
  const Ymos_Point* ends[4] = {&A1, &A2, &B1, &B2};
  for (int k = 0; k < 4; ++k) {
    if (std::fabs(x - nx[k]) / s < kSnap && std::fabs(y - ny[k]) / s < kSnap) {
      if (out) out[0] = *ends[k];
      return 1;
    }
  }

  // Strict extent check; a nearly degenerate extent accepts a solution close
  // to its first coordinate.
  const double lim = testOnly ? 1e-10 : 1e-8;
  auto inExtent = [lim](double v, double first, double second) {
    if (sc::geom::within(v, first, second)) return true;
    return std::fabs(second - first) < lim && std::fabs(v - first) < lim;
  };
  if (!inExtent(x, a1x, a2x) || !inExtent(y, a1y, a2y) || !inExtent(x, b1x, b2x) ||
      !inExtent(y, b1y, b2y))
    return 0;

  if (out) out[0] = Ymos_Point{x * fx + mx, y * fy + my};
  return 1;
}

// The x or the y intervals of the segments are disjoint (touching passes).
bool intervalsDisjoint(double a1x, double a1y, double a2x, double a2y, double b1x, double b1y,
                       double b2x, double b2y) {
  return std::max(a1x, a2x) < std::min(b1x, b2x) || std::max(b1x, b2x) < std::min(a1x, a2x) ||
         std::max(a1y, a2y) < std::min(b1y, b2y) || std::max(b1y, b2y) < std::min(a1y, a2y);
}

// The crossing position c / d along a segment lies outside [0, 1] beyond the
// tolerance.
bool outsideAlong(double c, double d, double tolerance) {
  return (c < -tolerance && c < d) || (c > tolerance && c > d);
}

}  // namespace

int32_t segmentsCross(double a1x, double a1y, double a2x, double a2y, double b1x, double b1y,
                      double b2x, double b2y) {
  if (intervalsDisjoint(a1x, a1y, a2x, a2y, b1x, b1y, b2x, b2y)) return 0;
  const double den = (b2y - b1y) * (a2x - a1x) - (b2x - b1x) * (a2y - a1y);
  if (den == 0.0) return 0;
  const double ua = ((b1x - a1x) * (b2y - b1y) - (b1y - a1y) * (b2x - b1x)) / den;
  const double ub = ((a1y - b1y) * (a2x - a1x) - (a1x - b1x) * (a2y - a1y)) / den;
  return (ua >= 0.0 && ua <= 1.0 && ub >= 0.0 && ub <= 1.0) ? 1 : 0;
}

extern "C" {

int32_t ymos_SegmentIntersect(Ymos_Point* const* segA, Ymos_Point* const* segB, Ymos_Point* out,
                              double* angle, double tolerance) {
  double localAngle = 0.0;
  if (!angle) angle = &localAngle;
  *angle = 0.0;
  if (!segA || !segB || !segA[0] || !segA[1] || !segB[0] || !segB[1]) return 0;
  Ymos_Point localOut[2];
  return intersect(*segA[0], *segA[1], *segB[0], *segB[1], tolerance, out ? out : localOut, angle);
}

int32_t ymos_SegmentsIntersected(Ymos_Point* const* segA, Ymos_Point* const* segB,
                                 double tolerance) {
  if (!segA || !segB || !segA[0] || !segA[1] || !segB[0] || !segB[1]) return 0;
  double angle = 0.0;
  return intersect(*segA[0], *segA[1], *segB[0], *segB[1], tolerance, nullptr, &angle) > 0 ? 1 : 0;
}

int32_t segmentsTouch(const Ymos_Point* a1, const Ymos_Point* a2, const Ymos_Point* b1,
                      const Ymos_Point* b2, double tolerance) {
  if (!a1 || !a2 || !b1 || !b2) return 0;
  if (intervalsDisjoint(a1->x, a1->y, a2->x, a2->y, b1->x, b1->y, b2->x, b2->y)) return 0;
  // d = cross(A, B); the crossing lies at c / d along A and at e / d along B.
  const double d = (a2->x - a1->x) * (b2->y - b1->y) - (a2->y - a1->y) * (b2->x - b1->x);
  const double c = (b1->x - a1->x) * (b2->y - b1->y) - (b1->y - a1->y) * (b2->x - b1->x);
  const double e = (b1->x - a1->x) * (a2->y - a1->y) - (b1->y - a1->y) * (a2->x - a1->x);
  if (outsideAlong(c, d, tolerance) || outsideAlong(e, d, tolerance)) return 0;
  return 1;
}

}  // extern "C"
