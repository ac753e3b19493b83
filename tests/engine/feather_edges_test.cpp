// Feather edges: the classes of an overlap polygon's arcs and the split of
// its ring, the piece of a cutline with the edges between its ends, the
// ends that stop inside, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixtures.hpp"
#include "feather_operations_internal.hpp"
#include "sc_regions.hpp"
#include "ymsc.h"

using namespace sctest::engtest;

namespace {

using Points = std::vector<Ymos_Point>;

// Returns an owning list. Callers that store it in a raw field of a polyline must release() it, as
// cutThrough does.
sc::own::Names names(std::initializer_list<const char16_t*> list) {
  sc::own::Names n(ystr_StringListCreate(0));
  for (const char16_t* s : list) ystr_StringListAppend(n.get(), s);
  return n;
}

// Copies the points out. A null line gives an empty list, so a case writes {} for an edge that
// must not come back; a line of no points would read the same.
Points points(const Ymos_Polyline* l) {
  if (!l) return {};
  return Points(l->points, l->points + l->npoints);
}

// Prints points as (5,0)(5,10), so that a mismatch shows both rings in full. The stream keeps its
// default six significant digits, so smaller rounding differences go unnoticed.
std::string text(const Points& p) {
  std::ostringstream s;
  for (const Ymos_Point& q : p) s << '(' << q.x << ',' << q.y << ')';
  return s.str();
}

// A square [0, 10]^2 as polygon 0 (id 1), one arc per side walked
// counter-clockwise, each side's neighbour given by id (-1: none); polygons
// 2 ("img") and 3 ("other") stand beside it.
struct Square {
  sc::own::Region region;
  // Needs four neighbours, in the order bottom, right, top, left. They are polygon ids, not
  // indices: id 2 is polygons[1].
  explicit Square(const std::vector<int32_t>& neighbours) {
    const Points corners = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Ymos_Region* r = static_cast<Ymos_Region*>(ymsc_HeapCalloc(1, sizeof(Ymos_Region)));
    // The region takes ownership before the inner arrays exist; r stays as a plain alias for
    // filling them in. Fields not set below keep the zeros of the calloc.
    region.reset(r);
    r->npoints = 4;
    r->points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(4, sizeof(Ymos_Point)));
    for (int32_t i = 0; i < 4; ++i) r->points[i] = corners[static_cast<size_t>(i)];
    r->narcs = 4;
    r->arcs = static_cast<Ymos_Arc*>(ymsc_HeapCalloc(4, sizeof(Ymos_Arc)));
    for (int32_t i = 0; i < 4; ++i) {
      Ymos_Arc& a = r->arcs[i];
      a.id = i + 1;
      a.npoints = 2;
      a.pointIdx = static_cast<int32_t*>(ymsc_HeapCalloc(2, sizeof(int32_t)));
      a.points = static_cast<Ymos_Point**>(ymsc_HeapCalloc(2, sizeof(Ymos_Point*)));
      // Arc i runs from corner i to the next, and the modulo closes the ring: arc 3 runs from
      // corner 3 back to corner 0.
      a.pointIdx[0] = i, a.pointIdx[1] = (i + 1) % 4;
      // These point into r->points, so that array must not be reallocated once the arcs are set.
      a.points[0] = &r->points[a.pointIdx[0]], a.points[1] = &r->points[a.pointIdx[1]];
      a.fnode = a.pointIdx[0], a.tnode = a.pointIdx[1];
      // Walked counter-clockwise, each side has the square on its left, hence id 1 here and the
      // neighbour on the right.
      a.lpoly = 1;
      a.rpoly = neighbours[static_cast<size_t>(i)];
    }
    r->npolygons = 3;
    r->polygons = static_cast<Ymos_Polygon*>(ymsc_HeapCalloc(3, sizeof(Ymos_Polygon)));
    Ymos_Polygon& p = r->polygons[0];
    p.id = 1;
    p.narcs = 4;
    p.arcs = static_cast<Ymos_Arc**>(ymsc_HeapCalloc(4, sizeof(Ymos_Arc*)));
    p.arcIdx = static_cast<int32_t*>(ymsc_HeapCalloc(4, sizeof(int32_t)));
    p.dirs = static_cast<int32_t*>(ymsc_HeapCalloc(4, sizeof(int32_t)));
    for (int32_t i = 0; i < 4; ++i) p.arcs[i] = &r->arcs[i], p.arcIdx[i] = i, p.dirs[i] = 0;
    // Stored separately from the corners and to be kept in step with them: the width estimate
    // follows these two fields.
    p.area = 100.0;
    p.perimeter = 40.0;
    p.names = ystr_StringListCreate(0);
    ystr_StringListAppend(p.names, u"img");
    ystr_StringListAppend(p.names, u"other");
    r->polygons[1].id = 2;
    r->polygons[1].names = ystr_StringListCreate(0);
    ystr_StringListAppend(r->polygons[1].names, u"img");
    r->polygons[2].id = 3;
    r->polygons[2].names = ystr_StringListCreate(0);
    ystr_StringListAppend(r->polygons[2].names, u"Img");  // names compare case-sensitively
  }
};

TEST(FeatherEdges, ClassesSplitTheRing) {
  struct Case {
    const char* what;
    std::vector<int32_t> neighbours;
    Points edge1, edge2;
    double width;
  };
  // The shorter side of a rectangle with perimeter P and area A is (P - sqrt(P * P - 16 * A)) / 4.
  // For the square, P = 40 and A = 100 make the root zero and the width 10.
  const double w = (40.0 - std::sqrt(1600.0 - 1600.0)) * 0.25;
  // Class 1 is a neighbour carrying the given name, 2 another neighbour, 3 no neighbour; id 9
  // matches no polygon and counts as 3. A ring of class 1 or 2 alone comes back closed as a single
  // edge with a width estimate; otherwise the width is 0. In the last case edge 2 is the second
  // arc alone, and edge 1 takes the other three, the fourth arc of class 2 included.
  const std::vector<Case> cases = {
      {"all the named image", {2, 2, 2, 2}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {}, w},
      {"all others", {3, 3, 3, 3}, {}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, w},
      {"only boundary", {-1, -1, 9, -1}, {}, {}, 0.0},
      // Classes 1, 1, 3, 2: the boundary arc joins class 2 (more class 1).
      {"1 1 3 2", {2, 2, -1, 3}, {{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}, 0.0},
      // 1, 2, 1, 2: the first run of one class is the second arc (edge 2).
      {"1 2 1 2", {2, 3, 2, 3}, {{10, 10}, {0, 10}, {0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, 0.0},
  };
  for (const Case& c : cases) {
    // Declared first so that it is destroyed last, after the square, the names and both edges have
    // been released.
    HeapBalance heap;
    Square sq(c.neighbours);
    sc::own::Names n = names({u"img"});
    Ymos_Polyline* e1 = nullptr;
    Ymos_Polyline* e2 = nullptr;
    // No case expects -1, so a width of 0 shows that the call wrote it.
    double width = -1.0;
    getFeatherEdges(sq.region.get(), &sq.region->polygons[0], n.get(), &e1, &e2, &width, nullptr);
    sc::own::Polyline a(e1), b(e2);
    EXPECT_EQ(text(points(e1)), text(c.edge1)) << c.what;
    EXPECT_EQ(text(points(e2)), text(c.edge2)) << c.what;
    EXPECT_DOUBLE_EQ(width, c.width) << c.what;
  }
}

// Only the perimeter and area change, while the corners still span 10 by 10, so the result must
// come from those fields: (250 - sqrt(62500 - 40000)) / 4 = (250 - 150) / 4 = 25, the short side
// of a 25 by 100 rectangle.
TEST(FeatherEdges, RectangleWidthEstimate) {
  Square sq({2, 2, 2, 2});
  sq.region->polygons[0].perimeter = 250.0;
  sq.region->polygons[0].area = 2500.0;
  sc::own::Names n = names({u"img"});
  Ymos_Polyline *e1 = nullptr, *e2 = nullptr;
  double width = 0.0;
  getFeatherEdges(sq.region.get(), &sq.region->polygons[0], n.get(), &e1, &e2, &width, nullptr);
  sc::own::Polyline a(e1), b(e2);
  EXPECT_NE(e1, nullptr);
  EXPECT_EQ(e2, nullptr);
  EXPECT_DOUBLE_EQ(width, 25.0);
}

// ---- Cutlines through [0, 10]^2 ----

struct Cut {
  sc::own::Polyline piece, edge1, edge2;
  // Starts at a value no test expects, so that the checks for 0 also hold on the refusal paths
  // only if the call sets it.
  double width = -1.0;
  std::string report;
};

// Runs one cutline through a fresh square. Region and cutline are destroyed on return while the
// polylines in Cut live on, so the results must not share their points. Without edges, getCutline
// is called and edge1 and edge2 stay null.
Cut cutThrough(const Points& line, bool namesLeft, int32_t polygonIndex = 0,
               bool withEdges = true) {
  sc::own::Region region(sctest::ringRegion({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, u"img"));
  sc::own::Polyline cutline(ymos_PolylineCreate(nullptr));
  cutline->polygonIndex = polygonIndex;
  // Left and right are seen along the cutline's direction. release() hands each list over to the
  // cutline.
  cutline->leftNames = namesLeft ? names({u"img"}).release() : names({u"other"}).release();
  cutline->rightNames = namesLeft ? names({u"other"}).release() : names({u"img"}).release();
  cutline->npoints = static_cast<int32_t>(line.size());
  cutline->points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(line.size(), sizeof(Ymos_Point)));
  std::copy(line.begin(), line.end(), cutline->points);
  sc::own::Names n = names({u"img"});
  Cut out;
  Yerr_ErrorReport* err = nullptr;
  Ymos_Polyline *p = nullptr, *e1 = nullptr, *e2 = nullptr;
  if (withEdges)
    getFeatherEdgesAndCutline(region.get(), cutline.get(), n.get(), 0.0, &e1, &e2, &p, &out.width,
                              &err);
  else
    getCutline(region.get(), cutline.get(), n.get(), 0.0, &p, &out.width, &err);
  // Taken over before the error is looked at, so that whatever a failing call returned is still
  // owned and can be checked.
  out.piece.reset(p), out.edge1.reset(e1), out.edge2.reset(e2);
  // The text is copied out here because the next statement releases the report.
  out.report = err ? sctest::chain(err) : "";
  Report(err).reset();
  return out;
}

TEST(FeatherEdges, CutlinePieceAndEdges) {
  struct Case {
    const char* what;
    Points line;
    bool namesLeft;
    Points piece, edge1, edge2;
  };
  // Runs upwards and overshoots the square by 5 at both ends, so the piece is clipped to y 0..10.
  // The left half runs from the piece's end back to its start, the right half from start to end;
  // both follow the ring counter-clockwise.
  const Points across = {{5, -5}, {5, 15}};
  const Points left = {{5, 10}, {0, 10}, {0, 0}, {5, 0}};
  const Points right = {{5, 0}, {10, 0}, {10, 10}, {5, 10}};
  // The piece is turned so that the named side lies on its left, and edge 1 bounds that side:
  // piece followed by edge 1 closes the named half. Ends that stop inside go on in line with the
  // cutline: (3,5) to (7,5) becomes (0,5) to (10,5).
  const std::vector<Case> cases = {
      {"across", across, true, {{5, 0}, {5, 10}}, left, right},
      {"names on the right: reversed", across, false, {{5, 10}, {5, 0}}, right, left},
      // Entering from outside and stopping inside: the end goes on to the
      // far side, not back to the entry.
      {"stops inside", {{5, -5}, {5, 5}}, true, {{5, 0}, {5, 10}}, left, right},
      // Wholly inside: both ends extended, neither collapsing onto the other.
      {"wholly inside",
       {{3, 5}, {7, 5}},
       true,
       {{0, 5}, {10, 5}},
       {{10, 5}, {10, 10}, {0, 10}, {0, 5}},
       {{0, 5}, {0, 0}, {10, 0}, {10, 5}}},
      // A repeated end point would make the end its own neighbour.
      {"repeated points", {{5, -5}, {5, 5}, {5, 5}}, true, {{5, 0}, {5, 10}}, left, right},
  };
  for (const Case& c : cases) {
    HeapBalance heap;
    Cut cut = cutThrough(c.line, c.namesLeft);
    EXPECT_EQ(cut.report, "") << c.what;
    EXPECT_EQ(text(points(cut.piece.get())), text(c.piece)) << c.what;
    EXPECT_EQ(text(points(cut.edge1.get())), text(c.edge1)) << c.what;
    EXPECT_EQ(text(points(cut.edge2.get())), text(c.edge2)) << c.what;
    EXPECT_EQ(cut.width, 0.0) << c.what;
    // The piece must not depend on whether the edges are asked for, its direction included.
    Cut alone = cutThrough(c.line, c.namesLeft, 0, false);
    EXPECT_EQ(text(points(alone.piece.get())), text(c.piece)) << c.what;
  }
}

// The loop lies wholly inside the square and ends where it starts, so there is no end to extend
// and the points come back unchanged, in the same order.
TEST(FeatherEdges, ClosedLoopIsThePiece) {
  const Points loop = {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
  for (bool edges : {true, false}) {
    Cut cut = cutThrough(loop, true, 0, edges);
    EXPECT_EQ(cut.report, "");
    EXPECT_EQ(text(points(cut.piece.get())), text(loop));
  }
}

TEST(FeatherEdges, RefusalsLeaveNothing) {
  struct Case {
    const char* what;
    Points line;
    int32_t polygonIndex;
    std::string message;
  };
  // The last two points being equal is not enough to make a loop: a line whose points all coincide
  // is refused, unlike the closed loop above.
  const std::vector<Case> cases = {
      {"one point", {{5, 5}}, 0, "Invalid input"},
      {"no polygon of that index", {{5, -5}, {5, 15}}, 1, "Invalid input"},
      {"negative index", {{5, -5}, {5, 15}}, -1, "Invalid input"},
      {"every point the same", {{5, 5}, {5, 5}}, 0, "Invalid input"},
      {"outside", {{20, 20}, {30, 30}}, 0, "The polyline is outside of the polygon"},
  };
  for (const Case& c : cases)
    for (bool edges : {true, false}) {
      HeapBalance heap;
      Cut cut = cutThrough(c.line, true, c.polygonIndex, edges);
      EXPECT_NE(cut.report.find(c.message), std::string::npos) << c.what << ": " << cut.report;
      // The report must also name the function called. "getCutline" does not occur within
      // "getFeatherEdgesAndCutline", so the search tells the two apart.
      EXPECT_NE(cut.report.find(edges ? "getFeatherEdgesAndCutline" : "getCutline"),
                std::string::npos)
          << c.what;
      EXPECT_EQ(cut.piece, nullptr) << c.what;
      EXPECT_EQ(cut.edge1, nullptr) << c.what;
      EXPECT_EQ(cut.edge2, nullptr) << c.what;
      EXPECT_EQ(cut.width, 0.0) << c.what;
    }
}

// The cutline itself would cross the square properly, but with the name on both sides nothing
// decides which way the piece runs or which half belongs to edge 1.
TEST(FeatherEdges, NamesMatchingBothSidesAreRefused) {
  sc::own::Region region(sctest::ringRegion({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, u"img"));
  sc::own::Polyline cutline(ymos_PolylineCreate(nullptr));
  cutline->leftNames = names({u"img"}).release();
  cutline->rightNames = names({u"img"}).release();
  cutline->npoints = 2;
  cutline->points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(2, sizeof(Ymos_Point)));
  cutline->points[0] = {5, -5}, cutline->points[1] = {5, 15};
  sc::own::Names n = names({u"img"});
  Yerr_ErrorReport* err = nullptr;
  Ymos_Polyline *p = nullptr, *e1 = nullptr, *e2 = nullptr;
  double width = 0.0;
  getFeatherEdgesAndCutline(region.get(), cutline.get(), n.get(), 0.0, &e1, &e2, &p, &width, &err);
  EXPECT_NE(sctest::chain(err).find("Invalid names"), std::string::npos);
  EXPECT_EQ(p, nullptr);
  Report(err).reset();
}

}  // namespace
