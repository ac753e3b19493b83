// The inner steps of the weighted cutlines, reached by the tests and the
// benchmark: the project's pixel grid, the search corridor of a segment, the
// walk's window, candidate test and cell cost, the images read onto the
// grid, and the finishing of a line (loops cut out, vertices fitted into
// the overlap polygon).
//
// The grid is the project's map information: cell (c, r) has the map point
// (ulx + c psx, uly - r psy) (rows run up instead when the last centre lies
// above the first), and a map point lies in the cell of its offsets from the
// first centre in pixels, truncated towards zero.
#ifndef PROJECT_CUTLINE_WEIGHTED_INTERNAL_HPP
#define PROJECT_CUTLINE_WEIGHTED_INTERNAL_HPP

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cutline_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yerr.hpp"
#include "yimg.h"
#include "ymso_project.h"

namespace sc::mso::cut {

// A rectangle of cells: width, height and the upper-left cell.
struct CellRect {
  int32_t width = 0, height = 0, x = 0, y = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// a becomes its intersection with b (an empty rectangle when they do not
// meet).
void pixelRectIntersect(CellRect& a, const CellRect& b);

struct Grid {
  double ulx = 0, uly = 0, psx = 1, psy = 1;
  bool rowsDown = true;  // the last centre lies below the first
  int32_t columns = 0, rows = 0;

  std::pair<int32_t, int32_t> cell(const Ymos_Point& p) const;
  Ymos_Point point(int32_t column, int32_t row) const;
  CellRect all() const { return {columns, rows, 0, 0}; }
};

// The grid of the map information; none without one or with a pixel size
// that is not positive.
std::optional<Grid> gridOf(const Yprj_MapInfo* mapInfo);

// The search corridor of the segment from s to e: a rectangle W cells wide
// centred on it, its corners truncated to cells, as a one-polygon region
// named {a, b}.  Null for a missing point or grid, W below 1, s equal to e,
// or a rectangle that truncation leaves without area.
sc::own::Region searchCorridor(const Ymos_Point* s, const Ymos_Point* e, std::u16string_view a,
                               std::u16string_view b, int32_t width, const Grid* grid);

// The window of a walk step from cell (cc, rc) heading at angle a with step
// n: the box of the three points n cells away at a and a +- 60 degrees,
// widened by a cell on every side, cut to the grid.
CellRect walkWindow(int32_t cc, int32_t rc, int32_t n, double a, const Grid& grid);

// The side of a pixel block that holds every window of step n (at least
// the 2n + 2 cells the walk nominally reads), and never more than the grid.
std::pair<int32_t, int32_t> blockSize(int32_t n, const Grid& grid);

// The candidate test of a walk step from (cc, rc) heading at angle a: a
// cell qualifies when its squared distance lies strictly between lower and
// upper, its direction lies within 60 degrees of a, and its map point lies
// strictly inside a polygon of the search area.  The scan asks the three in
// that order, the cheapest first.
class CandidateTest {
 public:
  CandidateTest(int32_t cc, int32_t rc, int64_t lower, int64_t upper, double a,
                const Ymos_Region& search);
  bool ring(int32_t c, int32_t r) const {
    const int64_t dc = int64_t{c} - cc_, dr = int64_t{r} - rc_;
    const int64_t d2 = dc * dc + dr * dr;
    return lower_ < d2 && d2 < upper_;
  }
  // The angle test (atan2 of the offset against a and a -+ a full turn),
  // answered by the cosine of the offset's angle to the heading wherever
  // that lies clear of the cone's edge.
  bool cone(int32_t c, int32_t r) const;
  bool inside(const Ymos_Point& p) const;

 private:
  int32_t cc_, rc_;
  int64_t lower_, upper_;
  double a_, hx_, hy_;
  const Ymos_Region& search_;
};

// The whole test for one cell with its map point p.
bool isCandidateCell(const Ymos_Point& p, int32_t c, int32_t r, int32_t cc, int32_t rc,
                     int64_t lower, int64_t upper, double a, const Ymos_Region& search);

struct Weights {
  double similarity = 1.0, direction = 1.0, stdDev = 1.0;
  bool any() const { return similarity > 0 || direction > 0 || stdDev > 0; }
};

// The cost of cell (c, r), read in the window into the f64 blocks of
// images A and B (band by band), towards the end cell (ce, re) of a segment
// of the direction given: stdDev / max(V, 0.01) + M similarity + D direction,
// with V the local variation of A, M the mean band difference of A and B
// and D the angle between the cell's way to the end and the segment.
double weightedCellCost(int32_t c, int32_t r, int32_t ce, int32_t re, const CellRect& window,
                        const Yimg_PixelRectStack& a, const Yimg_PixelRectStack& b,
                        double direction, const Weights& w, int32_t size = 3);

// The same prepared for the cells of one window; beaten() tells, from the
// cheaper terms alone, that a cell's cost cannot lie below the bound.
class CellCost {
 public:
  CellCost(const CellRect& window, const Yimg_PixelRectStack& a, const Yimg_PixelRectStack& b,
           int32_t ce, int32_t re, double direction, const Weights& w, int32_t size = 3);
  // The window the blocks hold now (a walk reads a new one each step).
  void setWindow(const CellRect& window) {
    window_ = window;
    last_.valid = false;
  }
  // The cost of a cell; the terms beaten() found for the same cell are
  // taken over.
  double operator()(int32_t c, int32_t r);
  bool beaten(int32_t c, int32_t r, double bound);

 private:
  struct Band {
    const char* data;
    int32_t rowStride, elementStride;
    double at(int32_t column, int32_t row) const {
      double v;
      std::memcpy(&v,
                  data + static_cast<std::ptrdiff_t>(row) * rowStride +
                      static_cast<std::ptrdiff_t>(column) * elementStride,
                  sizeof v);
      return v;
    }
  };
  static Band view(const Yimg_PixelRect& r);
  double similarityTerm(int32_t lc, int32_t lr) const;
  double directionTerm(int32_t c, int32_t r) const;
  double variation(int32_t lc, int32_t lr) const;
  double variation3(int32_t lc, int32_t lr) const;

  // The terms of the cell last asked about.
  struct Terms {
    bool valid = false, haveZ = false;
    int32_t c = 0, r = 0, lc = 0, lr = 0;
    double y = 0, z = 0;
  };
  Terms& terms(int32_t c, int32_t r);

  CellRect window_;
  Terms last_;
  int32_t ce_, re_, half_;
  double direction_;
  Weights w_;
  bool prune_ = false;
  std::vector<Band> own_;
  std::vector<std::pair<Band, Band>> pairs_;
};

// The images of a project read onto its grid: each image's transform from
// grid cells to its pixels is made once (its reprojection composed with the
// grid's) and kept; a stack opened through it reads any window of cells as
// the image resampled onto the grid by nearest neighbour.
class GridReader {
 public:
  // Null with a report when the grid's transform cannot be made ("BasePolynomialCreate
  // failed", "yxfr_XFormCreateFromPolyPair failed").
  static std::unique_ptr<GridReader> make(const Ymso_MosaicInfo* project, const Grid& grid,
                                          sc::yerr::Slot& e, const char16_t* origin);
  // The image's stack reading grid cells, or null with the report of the
  // step that failed.
  sc::own::Stack open(int32_t imageIndex, sc::yerr::Slot& e, const char16_t* origin);

 private:
  const Ymso_MosaicInfo* project_ = nullptr;
  sc::own::XForm grid_;
  std::vector<sc::own::XForm> images_;
};

// What the walks of a run did, for the benchmark and the tests: every
// window read (both images read each), the steps and the pixels read.
struct WalkTrace {
  std::vector<CellRect> windows;
  int64_t pixelsRead = 0;  // cells times bands, both images
};
// Installs the trace the walks of this thread record into (null: none);
// the previous one is returned.
WalkTrace* setWalkTrace(WalkTrace* trace);
WalkTrace* walkTrace();

// Whether the longest of several pieces (by the sum of their segment
// lengths) holds at least three quarters of their total length, which a
// total of 0 never does.
bool longestSuffices(const Ymos_PolylinePtr* pieces);

// ---- Finishing ----

// Cuts out every loop: each segment from the second on is met with the
// segments before it, in order; at the first crossing the line runs on from
// the crossing (shared vertices and the closing point of a closed line not
// counted; a collinear overlap met at its end farther from the segment's
// end).
void removeLoops(std::vector<Ymos_Point>& line);

// Moves each interior vertex outside the polygon back onto its boundary
// (where the segment from the vertex before crosses it first), then each
// interior vertex within a tenth of a pixel of the outside inwards to the
// probe that lies farthest inside.  End points never move.
void snapIntoPolygon(std::vector<Ymos_Point>& line, const Ymos_Polygon& polygon);
void fitIntoPolygon(std::vector<Ymos_Point>& line, const Ymos_Polygon& polygon, double psx,
                    double psy);

// Appends the points to the line (the first repeats its last point unless
// the line is empty), each new segment named a on its left and b on its
// right.
void appendPointList(Chain& line, const std::vector<Ymos_Point>& points, std::u16string_view a,
                     std::u16string_view b);

}  // namespace sc::mso::cut

#endif
