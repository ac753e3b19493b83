// The polygon scan: pixel centres inside or on the boundary, rings even-odd.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "sc_test.hpp"
#include "yfga.h"
#include "ymsc.h"

namespace {

using Ring = std::vector<std::pair<int, int>>;
using Spans = std::vector<std::pair<int, int>>;

// Owns the components, the descriptor and the poly data of a set of rings.
class Scanner {
 public:
  explicit Scanner(const std::vector<Ring>& rings) {
    // Rings are given open, without repeating the first point at the end. Coordinates go in as x,
    // y pairs: point i sits at xy[2i] and xy[2i + 1].
    for (const Ring& r : rings) {
      Yfga_PolyComponent* c = yfga_CreatePolyComponent(static_cast<int32_t>(r.size()), nullptr);
      for (size_t i = 0; i < r.size(); ++i) {
        c->xy[2 * i] = r[i].first;
        c->xy[2 * i + 1] = r[i].second;
      }
      components_.push_back(c);
    }
    // The descriptor points into the vector's storage, so it is filled only once all components
    // are in; a later push_back could move that storage.
    descriptor_ = {2, static_cast<int32_t>(components_.size()), components_.data()};
    data_ = yfga_GetPolyData(&descriptor_, nullptr);
  }
  ~Scanner() {
    // Released in the reverse order of creation: the poly data was built from the components, so
    // it goes first.
    yfga_FreePolyData(data_);
    for (auto* c : components_) yfga_FreePolyComponent(c);
  }
  // Returns the line's spans with both end columns included. They are copied out of the poly data,
  // so a test can hold the results of several lines while it scans on. A failed call returns -1
  // and yields no spans.
  Spans line(int y) {
    int32_t n = yfga_GetSegments(y, data_, nullptr);
    EXPECT_EQ(n, data_->count);
    Spans s;
    for (int i = 0; i < n; ++i) s.emplace_back(data_->spans[2 * i], data_->spans[2 * i + 1]);
    return s;
  }
  Yfga_PolyData* data() { return data_; }

 private:
  std::vector<Yfga_PolyComponent*> components_;
  Yfga_PolyDescriptor descriptor_{};
  Yfga_PolyData* data_ = nullptr;
};

// The rule by its definition, exactly in integers: on any edge, or inside by
// the parity of the crossings left of the centre.
bool inside(const std::vector<Ring>& rings, long long c, long long r) {
  // One parity runs over all rings, which is what makes a ring inside another a hole: its crossing
  // flips the state back.
  bool odd = false;
  for (const Ring& ring : rings)
    for (size_t i = 0; i < ring.size(); ++i) {
      long long x0 = ring[i].first, y0 = ring[i].second;
      long long x1 = ring[(i + 1) % ring.size()].first, y1 = ring[(i + 1) % ring.size()].second;
      // Zero means the centre lies on the edge's infinite line; the bounds test then limits it to
      // the edge itself. This also covers an edge whose two ends coincide.
      long long cross = (x1 - x0) * (r - y0) - (y1 - y0) * (c - x0);
      if (cross == 0 && std::min(x0, x1) <= c && c <= std::max(x0, x1) && std::min(y0, y1) <= r &&
          r <= std::max(y0, y1))
        return true;
      // An end exactly on the line counts as not above it. A vertex where the ring passes through
      // is therefore counted once, one where it turns back twice or not at all, and horizontal
      // edges never.
      if ((y0 > r) != (y1 > r)) {
        // c < x0 + (r - y0)(x1 - x0)/(y1 - y0)
        long long lhs = (c - x0) * (y1 - y0), rhs = (r - y0) * (x1 - x0);
        // The division is multiplied out, so the comparison flips when y1 - y0 is negative. It
        // counts edges to the right of c; for closed rings that has the same parity as the left.
        // With the edge (4,1)-(4,3) and c = r = 2, lhs is -4 and rhs 0, so it counts.
        if (y1 > y0 ? lhs < rhs : lhs > rhs) odd = !odd;
      }
    }
  return odd;
}

std::set<int> columns(const Spans& s) {
  std::set<int> c;
  for (auto [a, b] : s)
    for (int x = a; x <= b; ++x) c.insert(x);
  return c;
}

}  // namespace

TEST(PolygonScan, RectangleCoversItsBoundaryLines) {
  Scanner s({{{1, 1}, {4, 1}, {4, 3}, {1, 3}}});
  EXPECT_EQ(s.line(0), Spans{});
  // The last line, 3, and the last column, 4, are covered too, unlike in a half-open fill.
  for (int y = 1; y <= 3; ++y) EXPECT_EQ(s.line(y), (Spans{{1, 4}})) << y;
  EXPECT_EQ(s.line(4), Spans{});
}

TEST(PolygonScan, HoleExcludesItsInsideButNotItsEdges) {
  Scanner s({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {6, 3}, {6, 6}, {3, 6}}});
  EXPECT_EQ(s.line(2), (Spans{{0, 10}}));
  EXPECT_EQ(s.line(3), (Spans{{0, 10}}));  // the hole's top edge is boundary
  // Columns 3 and 6 are the hole's own edges and stay covered, so only 4 and 5 drop out.
  EXPECT_EQ(s.line(4), (Spans{{0, 3}, {6, 10}}));
  EXPECT_EQ(s.line(5), (Spans{{0, 3}, {6, 10}}));
  EXPECT_EQ(s.line(6), (Spans{{0, 10}}));
  EXPECT_EQ(s.line(10), (Spans{{0, 10}}));
  EXPECT_EQ(s.line(11), Spans{});
}

// Sloped edges, spikes, shared edges, self-intersections and nested rings
// against the rule itself.
TEST(PolygonScan, AgreesWithTheRuleOnManyPolygons) {
  std::vector<std::vector<Ring>> shapes = {
      {{{0, 0}, {8, 4}, {0, 8}}},  // sloped edges through centres
      {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{2, 0}, {4, 0}, {4, 2}, {2, 2}}},  // shared edge
      {{{0, 0}, {6, 6}, {6, 0}, {0, 6}}},                                    // bow tie
      {{{5, 0}, {6, 4}, {10, 5}, {6, 6}, {5, 10}, {4, 6}, {0, 5}, {4, 4}}},  // star
      {{{0, 0}, {3, 7}, {7, 1}, {7, 8}, {0, 9}}},  // concave with a spike vertex
      {{{-3, -2}, {12, -1}, {11, 13}, {-2, 12}},
       {{1, 1}, {9, 2}, {5, 9}},
       {{4, 4}, {6, 4}, {5, 6}}},
  };
  std::mt19937 rng(1);
  // Random rings may cross themselves, repeat points or overlap one another, and nothing filters
  // these out: the rule gives an answer for them as well.
  std::uniform_int_distribution<int> coord(-3, 17), count(3, 8), rings(1, 3);
  for (int k = 0; k < 40; ++k) {
    std::vector<Ring> shape;
    for (int r = rings(rng); r > 0; --r) {
      Ring ring;
      for (int v = count(rng); v > 0; --v) ring.emplace_back(coord(rng), coord(rng));
      shape.push_back(ring);
    }
    shapes.push_back(shape);
  }
  for (size_t k = 0; k < shapes.size(); ++k) {
    SCOPED_TRACE(k);
    Scanner s(shapes[k]);
    // The lines and columns tested reach beyond the coordinate range of -3 to 17, so stray spans
    // outside a shape also fail.
    for (int y = -5; y <= 20; ++y) {
      Spans spans = s.line(y);
      for (size_t i = 0; i < spans.size(); ++i) {
        ASSERT_LE(spans[i].first, spans[i].second);
        if (i > 0) {
          // Spans must leave at least one free column between them: 0-3 and 4-6 have to arrive as
          // 0-6. The column sets compared below can't show this, since both forms give the same
          // set.
          ASSERT_GT(spans[i].first, spans[i - 1].second + 1);  // sorted, merged
        }
      }
      std::set<int> got = columns(spans), want;
      for (int c = -6; c <= 21; ++c)
        if (inside(shapes[k], c, y)) want.insert(c);
      ASSERT_EQ(got, want) << "line " << y;
    }
  }
}

TEST(PolygonScan, LinesInAnyOrderAndBadArguments) {
  Scanner s({{{0, 0}, {9, 2}, {4, 9}}});
  std::vector<Spans> forward;
  for (int y = 0; y <= 9; ++y) forward.push_back(s.line(y));
  // Scanning backwards must give the same spans, so no line may depend on which one was asked for
  // before it.
  for (int y = 9; y >= 0; --y) EXPECT_EQ(s.line(y), forward[y]) << y;

  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yfga_GetSegments(0, nullptr, &err), -1);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  Yfga_PolyDescriptor bad{3, 0, nullptr};
  EXPECT_EQ(yfga_GetPolyData(&bad, &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  // The array of components is valid here and holds one entry, but that entry is null.
  Yfga_PolyComponent* none = nullptr;
  Yfga_PolyDescriptor nullComponent{2, 1, &none};
  EXPECT_EQ(yfga_GetPolyData(&nullComponent, &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  // Freeing null is allowed, and the Scanner destructor relies on it when its poly data could not
  // be created.
  yfga_FreePolyData(nullptr);
  yfga_FreePolyComponent(nullptr);
}
