// Finishing a generated cutline: loops cut out, vertices fitted into the
// overlap polygon, and the pieces of a refined line joined with their names.
#include <algorithm>
#include <cmath>

#include "cutline_weighted_internal.hpp"
#include "ymos_predicates.h"

namespace sc::mso::cut {
namespace {

// The points where segments pq and uv meet (0, 1, or 2 for the ends of a
// collinear overlap).
int32_t meet(Ymos_Point p, Ymos_Point q, Ymos_Point u, Ymos_Point v, Ymos_Point out[2]) {
  Ymos_Point* a[2] = {&p, &q};
  Ymos_Point* b[2] = {&u, &v};
  double angle = 0.0;
  return ymos_SegmentIntersect(a, b, out, &angle, 0.0);
}

// Segment boxes: two segments whose boxes do not even touch cannot meet,
// the quick rejection of the quadratic scan of loop removal, which also
// passes over runs of segments by the box around each run.
struct Box {
  double x0, x1, y0, y1;
  static Box of(const Ymos_Point& p, const Ymos_Point& q) {
    return {std::min(p.x, q.x), std::max(p.x, q.x), std::min(p.y, q.y), std::max(p.y, q.y)};
  }
  void add(const Box& b) {
    x0 = std::min(x0, b.x0), x1 = std::max(x1, b.x1);
    y0 = std::min(y0, b.y0), y1 = std::max(y1, b.y1);
  }
  bool apart(const Box& b) const { return x1 < b.x0 || b.x1 < x0 || y1 < b.y0 || b.y1 < y0; }
};

constexpr size_t kRun = 16;

// The box of every run of kRun segments of the line.
std::vector<Box> runBoxes(const std::vector<Ymos_Point>& line) {
  std::vector<Box> runs;
  for (size_t j = 0; j + 1 < line.size(); ++j) {
    const Box b = Box::of(line[j], line[j + 1]);
    if (j % kRun == 0)
      runs.push_back(b);
    else
      runs.back().add(b);
  }
  return runs;
}

double dist2(const Ymos_Point& a, const Ymos_Point& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

}  // namespace

// Loop removal.  Segment i (Pi to Pi+1), from the second on, is met with
// every earlier segment j in order; the first counted meeting X makes the
// line P0 .. Pj, X, Pi+1 .. and the scan goes on with the segment from X.
// A cut that would leave the line as it is (a neighbour met at the shared
// vertex, which is where a collinear neighbour is met too) is not counted,
// so every counted cut shortens the line and the scan ends.
void removeLoops(std::vector<Ymos_Point>& line) {
  std::vector<Box> runs = runBoxes(line);
  size_t i = 1;
  while (line.size() >= 3 && i + 1 < line.size()) {
    const size_t n = line.size();
    const Box bi = Box::of(line[i], line[i + 1]);
    bool cut = false;
    for (size_t j = 0; j < i && !cut; ++j) {
      if (j % kRun == 0 && j + kRun <= i && bi.apart(runs[j / kRun])) {
        j += kRun - 1;
        continue;
      }
      if (bi.apart(Box::of(line[j], line[j + 1]))) continue;
      Ymos_Point out[2];
      const int32_t k = meet(line[i], line[i + 1], line[j], line[j + 1], out);
      if (k == 0) continue;
      Ymos_Point x = out[0];
      if (k == 1) {
        if (j + 1 == i && samePoint(x, line[j + 1])) continue;
        if (j == 0 && i + 2 == n && samePoint(x, line[i + 1])) continue;
      } else if (dist2(out[1], line[i + 1]) > dist2(out[0], line[i + 1])) {
        x = out[1];
      }
      if (j + 1 == i && samePoint(x, line[i])) continue;
      std::vector<Ymos_Point> next(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(j + 1));
      next.push_back(x);
      next.insert(next.end(), line.begin() + static_cast<std::ptrdiff_t>(i + 1), line.end());
      line.swap(next);
      runs = runBoxes(line);
      i = j + 1;
      cut = true;
    }
    if (!cut) ++i;
  }
}

// Snap: a vertex outside goes to the first crossing, over P's arcs in order,
// of the segment that reaches it from the vertex before (a crossing at that
// vertex itself does not count; of a collinear overlap the end nearer the
// vertex).
void snapIntoPolygon(std::vector<Ymos_Point>& line, const Ymos_Polygon& polygon) {
  for (size_t i = 1; i + 1 < line.size(); ++i) {
    if (ymos_PointInsidePoly(&line[i], &polygon)) continue;
    bool moved = false;
    for (int32_t a = 0; a < polygon.narcs && !moved && polygon.arcs; ++a) {
      const Ymos_Arc* arc = polygon.arcs[a];
      for (int32_t s = 0; arc && arc->points && s + 1 < arc->npoints && !moved; ++s) {
        Ymos_Point out[2];
        const int32_t k = meet(line[i - 1], line[i], *arc->points[s], *arc->points[s + 1], out);
        if (k == 1 && !samePoint(out[0], line[i - 1])) {
          line[i] = out[0];
          moved = true;
        } else if (k == 2) {
          line[i] = dist2(out[1], line[i]) < dist2(out[0], line[i]) ? out[1] : out[0];
          moved = true;
        }
      }
    }
  }
}

// Fit: after the snap, a vertex with a probe a tenth of a pixel away that
// is outside P moves to the probe strictly inside that lies farthest from
// P's boundary (in pixels), when that distance is above 0.
void fitIntoPolygon(std::vector<Ymos_Point>& line, const Ymos_Polygon& polygon, double psx,
                    double psy) {
  if (line.size() < 3 || polygon.narcs < 1 || !polygon.arcs) return;
  snapIntoPolygon(line, polygon);
  for (size_t i = 1; i + 1 < line.size(); ++i) {
    const Ymos_Point p = line[i];
    const Ymos_Point probes[4] = {{p.x + 0.1 * psx, p.y},
                                  {p.x, p.y + 0.1 * psy},
                                  {p.x - 0.1 * psx, p.y},
                                  {p.x, p.y - 0.1 * psy}};
    bool outside = false;
    for (const Ymos_Point& q : probes) outside = outside || !ymos_PointInsidePoly(&q, &polygon);
    if (!outside) continue;
    double best = 0.0;
    for (const Ymos_Point& q : probes) {
      if (!ymos_PointInsidePolyProper(&q, &polygon)) continue;
      const double d = ymos_DistanceBetwnPtAndPolygon(&q, &polygon, nullptr, psx, psy);
      if (d > best) best = d, line[i] = q;
    }
  }
}

void appendPointList(Chain& line, const std::vector<Ymos_Point>& points, std::u16string_view a,
                     std::u16string_view b) {
  if (points.empty()) return;
  const size_t from = line.points.empty() ? 0 : 1;
  for (size_t i = from; i < points.size(); ++i) {
    line.points.push_back(points[i]);
    if (line.points.size() >= 2) {
      line.left.emplace_back(a);
      line.right.emplace_back(b);
    }
  }
}

}  // namespace sc::mso::cut
