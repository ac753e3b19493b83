// Where two segments meet: the intersection with its crossing angle used by
// the overlays, and the lighter crossing and touching tests.
#include <algorithm>
#include <cmath>

#include "region_internal.hpp"
#include "ymos_predicates.h"

namespace {

constexpr double kParallel = 1e-8;  // relative residual of parallel lines and points
constexpr double kSnap = 1e-10;     // relative distance of a snap to an end point

// The four end points in the frame of the intersection: relative to the
// lower-left of them all, then scaled into [0, 1] on each axis, so that the
// tests below are relative to the segments' extent wherever they lie.
struct Frame {
  double mx, my;              // the lower-left corner
  double fx = 1.0, fy = 1.0;  // the scale of each axis
  double s = 1.0;             // the size residuals are measured against
  double a1x, a1y, a2x, a2y, b1x, b1y, b2x, b2y;
};

Frame relativeFrame(const Ymos_Point& A1, const Ymos_Point& A2, const Ymos_Point& B1,
                    const Ymos_Point& B2) {
  Frame f;
  f.mx = std::min({A1.x, A2.x, B1.x, B2.x});
  f.my = std::min({A1.y, A2.y, B1.y, B2.y});
  f.a1x = A1.x - f.mx, f.a1y = A1.y - f.my, f.a2x = A2.x - f.mx, f.a2y = A2.y - f.my;
  f.b1x = B1.x - f.mx, f.b1y = B1.y - f.my, f.b2x = B2.x - f.mx, f.b2y = B2.y - f.my;
  return f;
}

// The boxes of the segments are apart by more than the tolerance on one axis
// (tested before any division, as most pairs end here).
bool boxesApart(const Frame& f, double tol) {
  auto disjoint = [tol](double p1, double p2, double q1, double q2) {
    double plo = p1, phi = p2, qlo = q1, qhi = q2;
    if (p1 > p2 + tol) std::swap(plo, phi);
    if (q1 > q2 + tol) std::swap(qlo, qhi);
    return plo - tol > qhi || qlo - tol > phi;
  };
  return disjoint(f.a1x, f.a2x, f.b1x, f.b2x) || disjoint(f.a1y, f.a2y, f.b1y, f.b2y);
}

// Scales the frame into [0, 1]; an axis of almost no extent (1e-7) is left
// unscaled, so that a horizontal or vertical pair is not blown up.
void normalise(Frame& f) {
  const double X = std::max({f.a1x, f.a2x, f.b1x, f.b2x});
  const double Y = std::max({f.a1y, f.a2y, f.b1y, f.b2y});
  f.s = std::max(1.0, (X + Y) / 2.0);
  f.fx = X > 1e-7 ? X : 1.0;
  f.fy = Y > 1e-7 ? Y : 1.0;
  f.a1x /= f.fx, f.a2x /= f.fx, f.b1x /= f.fx, f.b2x /= f.fx;
  f.a1y /= f.fy, f.a2y /= f.fy, f.b1y /= f.fy, f.b2y /= f.fy;
}

// A segment's line, written along its main axis so that no slope exceeds 1:
// x = m y + c when steep, y = n x + c otherwise.  A point when it has no
// extent at all.
struct Line {
  bool steep, point;
  double m, n;
};

Line lineOf(double dx, double dy) {
  Line l;
  l.steep = std::fabs(dy) > std::fabs(dx);
  l.point = !l.steep && dx == 0.0;
  l.m = l.steep ? dx / dy : 0.0;
  l.n = !l.steep && !l.point ? dy / dx : 0.0;
  return l;
}

// A segment that is a point: it meets the other when it lies on the other's
// line (the box test keeps it within the other's extent), or on the other
// point.  The hit is the point itself.
int32_t pointCase(const Frame& f, const Line& la, const Line& lb, const Ymos_Point& A1,
                  const Ymos_Point& B1, Ymos_Point* out) {
  bool on;
  const Ymos_Point* hit;
  if (la.point && lb.point) {
    on = std::fabs(f.b1x - f.a1x) / f.s < kParallel && std::fabs(f.b1y - f.a1y) / f.s < kParallel;
    hit = &A1;
  } else {
    const bool pointA = la.point;
    const double px = pointA ? f.a1x : f.b1x, py = pointA ? f.a1y : f.b1y;
    const bool steep = pointA ? lb.steep : la.steep;
    const double x1 = pointA ? f.b1x : f.a1x, y1 = pointA ? f.b1y : f.a1y;
    const double m = pointA ? lb.m : la.m, n = pointA ? lb.n : la.n;
    const double residual = steep ? px - m * py - (x1 - m * y1) : py - n * px - (y1 - n * x1);
    on = std::fabs(residual) / f.s < kParallel;
    hit = pointA ? &A1 : &B1;
  }
  if (!on) return 0;
  if (out) out[0] = *hit;
  return 1;
}

// The two lines solved for the crossing's main coordinate: num / den, den
// zero for parallel lines and num then zero too for one line.
struct System {
  double den, num;
};

System systemOf(const Frame& f, const Line& la, const Line& lb) {
  const double mA = la.m, nA = la.n, mB = lb.m, nB = lb.n;
  if (la.steep && lb.steep) return {mB - mA, f.a1x - mA * f.a1y - f.b1x + mB * f.b1y};
  if (la.steep) return {1.0 - nB * mA, f.a1x - mA * f.a1y + mA * f.b1y - mA * nB * f.b1x};
  if (lb.steep) return {1.0 - mB * nA, f.b1x - mB * f.b1y + mB * f.a1y - mB * nA * f.a1x};
  return {nB - nA, f.a1y - nA * f.a1x - f.b1y + nB * f.b1x};
}

// Collinear segments: the end points that lie in the other segment,
// compared on A's main axis, at most two (A's ends first).
int32_t collinearEnds(const Frame& f, bool steepA, const Ymos_Point* const ends[4], bool testOnly,
                      Ymos_Point* out) {
  const double a1 = steepA ? f.a1y : f.a1x, a2 = steepA ? f.a2y : f.a2x;
  const double b1 = steepA ? f.b1y : f.b1x, b2 = steepA ? f.b2y : f.b2x;
  const double alo = std::min(a1, a2), ahi = std::max(a1, a2);
  const bool hits[4] = {sc::geom::within(a1, b1, b2), sc::geom::within(a2, b1, b2),
                        alo < b1 && b1 < ahi, alo < b2 && b2 < ahi};
  int32_t count = 0;
  for (int k = 0; k < 4 && count < 2; ++k) {
    if (!hits[k]) continue;
    if (testOnly) return 1;
    out[count++] = *ends[k];
  }
  return count;
}

// The crossing of the two lines in the frame.
Ymos_Point solve(const Frame& f, const Line& la, const Line& lb, const System& sys) {
  double x, y;
  if (la.steep && lb.steep) {
    y = sys.num / sys.den;
    x = lb.m * y + f.b1x - lb.m * f.b1y;
  } else if (la.steep) {
    x = sys.num / sys.den;
    y = lb.n * x + f.b1y - lb.n * f.b1x;
  } else {
    x = sys.num / sys.den;
    y = la.n * x + f.a1y - la.n * f.a1x;
  }
  return {x, y};
}

// The crossing lies in both segments' extents widened by 1e-10 of the frame:
// a first, cheap rejection before the angle and the snaps.
bool inWideExtents(const Frame& f, const Ymos_Point& c) {
  const double e = f.s * 1e-10;
  auto inWide = [e](double v, double p, double q) {
    return v >= std::min(p, q) - e && v <= std::max(p, q) + e;
  };
  return inWide(c.x, f.a1x, f.a2x) && inWide(c.y, f.a1y, f.a2y) && inWide(c.x, f.b1x, f.b2x) &&
         inWide(c.y, f.b1y, f.b2y);
}

// The end point the crossing falls on (within kSnap of the frame), or null.
const Ymos_Point* snappedEnd(const Frame& f, const Ymos_Point& c, const Ymos_Point* const ends[4]) {
  const double nx[4] = {f.a1x, f.a2x, f.b1x, f.b2x}, ny[4] = {f.a1y, f.a2y, f.b1y, f.b2y};
  for (int k = 0; k < 4; ++k)
    if (std::fabs(c.x - nx[k]) / f.s < kSnap && std::fabs(c.y - ny[k]) / f.s < kSnap)
      return ends[k];
  return nullptr;
}

// The strict extent check; a nearly degenerate extent accepts a solution
// close to its first coordinate (within 1e-10 of the frame when only whether
// the segments meet is asked, 1e-8 when the point is wanted).
bool inStrictExtents(const Frame& f, const Ymos_Point& c, bool testOnly) {
  const double lim = testOnly ? 1e-10 : 1e-8;
  auto inExtent = [lim](double v, double first, double second) {
    if (sc::geom::within(v, first, second)) return true;
    return std::fabs(second - first) < lim && std::fabs(v - first) < lim;
  };
  return inExtent(c.x, f.a1x, f.a2x) && inExtent(c.y, f.a1y, f.a2y) &&
         inExtent(c.x, f.b1x, f.b2x) && inExtent(c.y, f.b1y, f.b2y);
}

// The segment intersection; with out null only whether the segments meet is
// answered (with the looser end test of ymos_SegmentsIntersected).  The
// angle, from A's direction to B's, is set for a proper crossing only.
//   1. the frame, and the box rejection;
//   2. the lines, a point segment answered apart;
//   3. parallel lines: collinear overlaps give their inner end points;
//   4. the crossing, tested against the extents, snapped to an end point
//      it falls on, else carried back out of the frame.
int32_t intersect(const Ymos_Point& A1, const Ymos_Point& A2, const Ymos_Point& B1,
                  const Ymos_Point& B2, double tolerance, Ymos_Point* out, double* angle,
                  bool signOnly = false) {
  const bool testOnly = out == nullptr;
  *angle = 0.0;
  Frame f = relativeFrame(A1, A2, B1, B2);
  if (boxesApart(f, std::fabs(tolerance))) return 0;
  normalise(f);
  const Line la = lineOf(f.a2x - f.a1x, f.a2y - f.a1y);
  const Line lb = lineOf(f.b2x - f.b1x, f.b2y - f.b1y);
  if (la.point || lb.point) return pointCase(f, la, lb, A1, B1, out);

  const Ymos_Point* const ends[4] = {&A1, &A2, &B1, &B2};
  const System sys = systemOf(f, la, lb);
  if (std::fabs(sys.den) / f.s < kParallel) {
    if (std::fabs(sys.num) / f.s >= kParallel) return 0;
    return collinearEnds(f, la.steep, ends, testOnly, out);
  }

  const Ymos_Point c = solve(f, la, lb, sys);
  if (!inWideExtents(f, c)) return 0;
  const double turn = (B2.y - B1.y) * (A2.x - A1.x) - (B2.x - B1.x) * (A2.y - A1.y);
  if (signOnly && turn > 0.0)
    *angle = 1.0;
  else if (signOnly && turn < 0.0)
    *angle = -1.0;
  else
    *angle = std::atan2(turn, (B2.x - B1.x) * (A2.x - A1.x) + (B2.y - B1.y) * (A2.y - A1.y));
  // A crossing at an end point is that end point itself.
  if (const Ymos_Point* end = snappedEnd(f, c, ends)) {
    if (out) out[0] = *end;
    return 1;
  }
  if (!inStrictExtents(f, c, testOnly)) return 0;
  if (out) out[0] = Ymos_Point{c.x * f.fx + f.mx, c.y * f.fy + f.my};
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

int32_t segmentIntersectTurn(Ymos_Point* const* segA, Ymos_Point* const* segB, Ymos_Point* out,
                             double* turn, double tolerance) {
  *turn = 0.0;
  if (!segA || !segB || !segA[0] || !segA[1] || !segB[0] || !segB[1]) return 0;
  Ymos_Point localOut[2];
  return intersect(*segA[0], *segA[1], *segB[0], *segB[1], tolerance, out ? out : localOut, turn,
                   true);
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
