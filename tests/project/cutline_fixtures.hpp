// Builders shared by the cutline tests: rings and lines as coordinate
// blocks and regions, chains by their points and names, scenes of images
// with their centres for the most-nadir line, and the side check every
// line of that construction must pass.
#ifndef TESTS_PROJECT_CUTLINE_FIXTURES_HPP
#define TESTS_PROJECT_CUTLINE_FIXTURES_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cutline_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "sc_test.hpp"
#include "ymos_outline.h"
#include "ymos_overlay.h"
#include "ymos_predicates.h"
#include "ymso.h"

namespace sctest::cut {

using sc::mso::cut::Chain;
using sc::mso::cut::Chains;
using sc::mso::cut::NadirScene;
using Points = std::vector<Ymos_Point>;

// A block of one matrix per part (for an area, the first the outer ring and
// the others holes).
inline Yfga_CoordBlock* partsBlock(const std::vector<Points>& parts) {
  Yfga_CoordBlock* b = yfga_CoordBlockPtrCreate(static_cast<int32_t>(parts.size()), nullptr);
  for (size_t i = 0; i < parts.size(); ++i) {
    const int32_t n = static_cast<int32_t>(parts[i].size());
    Ygda_BaseData* m = ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
    for (int32_t k = 0; k < n; ++k) {
      ygda_BaseDataSetElement(m, 0, k, parts[i][static_cast<size_t>(k)].x);
      ygda_BaseDataSetElement(m, 1, k, parts[i][static_cast<size_t>(k)].y);
    }
    b->matrices[i] = m;
  }
  return b;
}

inline Yfga_CoordBlock* lineBlock(const Points& points) { return partsBlock({points}); }

inline Points rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline Points clockwise(Points ring) { return Points(ring.rbegin(), ring.rend()); }

// A one-polygon region of the ring (and holes), named name.
inline sc::own::Region area(const std::vector<Points>& rings, const char16_t* name) {
  sc::own::Block block(partsBlock(rings));
  sc::own::Names names(ystr_StringListCreate(0));
  ystr_StringListAppend(names.get(), name);
  return sc::own::Region(ymos_SingleCoordBlockToRegion(block.get(), names.get(), nullptr));
}

inline Chain makeChain(const Points& points, const std::vector<std::u16string>& left,
                       const std::vector<std::u16string>& right) {
  Chain c;
  c.points = points;
  c.left = left;
  c.right = right;
  return c;
}

inline bool same(const Ymos_Point& a, const Ymos_Point& b, double tol = 0.0) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

inline std::string str(const Points& p) {
  std::ostringstream s;
  s.precision(10);
  for (const Ymos_Point& q : p) s << '(' << q.x << ',' << q.y << ')';
  return s.str();
}

// Images of a most-nadir scene, with the regions that the scene borrows.
struct Scene {
  std::vector<sc::own::Region> actives;
  sc::own::Region overlapRegion;
  NadirScene scene;

  // An image of the active area with the centre given.
  void image(const std::u16string& name, const std::vector<Points>& rings, Ymos_Point centre) {
    actives.push_back(area(rings, name.c_str()));
    scene.images.push_back({name, centre, actives.back().get()});
    for (size_t i = 0; i < actives.size(); ++i) scene.images[i].active = actives[i].get();
  }
  void overlap(const std::vector<Points>& rings) {
    overlapRegion = area(rings, u"overlap");
    scene.overlap = &overlapRegion->polygons[0];
  }
};

// The image among those covering p whose centre lies nearest (the first of
// equal ones), or -1.
inline int32_t nearestCovering(const NadirScene& s, const Ymos_Point& p) {
  int32_t best = -1;
  double bestD = 0.0;
  for (size_t j = 0; j < s.images.size(); ++j) {
    const Ymos_Region* r = s.images[j].active;
    if (!r || r->npolygons < 1 || !ymos_PointInsidePoly(&p, &r->polygons[0])) continue;
    const double dx = p.x - s.images[j].centre.x, dy = p.y - s.images[j].centre.y;
    if (best < 0 || dx * dx + dy * dy < bestD)
      best = static_cast<int32_t>(j), bestD = dx * dx + dy * dy;
  }
  return best;
}

inline std::u16string nameOf(const NadirScene& s, int32_t j) {
  return j < 0 ? u"" : s.images[static_cast<size_t>(j)].name;
}

// The sides of every segment: a point just left and one just right of its
// midpoint, where some image covers them, are nearest to the centres of the
// images its names give; and every segment lies in the overlap.
inline void expectSidesHold(const NadirScene& s, const Chains& chains, double offset,
                            const std::string& what) {
  for (const Chain& c : chains) {
    ASSERT_EQ(c.left.size() + 1, c.points.size()) << what;
    ASSERT_EQ(c.right.size() + 1, c.points.size()) << what;
    for (size_t i = 0; i + 1 < c.points.size(); ++i) {
      const Ymos_Point& a = c.points[i];
      const Ymos_Point& b = c.points[i + 1];
      const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
      if (l < 10 * offset) continue;  // too short to probe its sides
      const Ymos_Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
      // On the boundary within rounding counts as inside.
      EXPECT_TRUE(ymos_PointInsidePoly(&m, s.overlap) ||
                  ymos_DistanceBetwnPtAndPolygon(&m, s.overlap, nullptr, 1.0, 1.0) < 1e-9)
          << what << " segment " << str({a, b});
      const Ymos_Point left{m.x - dy / l * offset, m.y + dx / l * offset};
      const Ymos_Point right{m.x + dy / l * offset, m.y - dx / l * offset};
      const int32_t nl = nearestCovering(s, left), nr = nearestCovering(s, right);
      if (nl >= 0) {
        EXPECT_EQ(nameOf(s, nl), c.left[i]) << what << " left of " << str({a, b});
      }
      if (nr >= 0) {
        EXPECT_EQ(nameOf(s, nr), c.right[i]) << what << " right of " << str({a, b});
      }
      EXPECT_NE(c.left[i], c.right[i]) << what;
    }
  }
}

// ---- Projects built by hand ----

template <typename T>
T* at(const Ydlm_List* list, int32_t i) {
  void* slot = ydlm_GetAddr(list, i, nullptr);
  return slot ? *static_cast<T**>(slot) : nullptr;
}

template <typename T>
void add(Ydlm_List* list, T* item) {
  ASSERT_EQ(ydlm_Add(list, &item, nullptr), 0);
}

inline Ymos_CoordinateBlockArray* blockArray(const std::vector<std::vector<Points>>& blocks) {
  Ymos_CoordinateBlockArray* a =
      ymos_CoordinateBlockArrayCreate(static_cast<int32_t>(blocks.size()), nullptr);
  for (size_t i = 0; i < blocks.size(); ++i) a->blocks[i] = partsBlock(blocks[i]);
  return a;
}

// A project of images with the active areas given, in a map of 1 x 1 pixels:
// each image's overlap region is its area united with the outline of the
// earlier images, and each polygon of it that other images share is one of
// its intersects (as the project reader derives them).
inline Ymso_MosaicInfo* project(const std::vector<std::pair<std::u16string, Points>>& images) {
  Ymso_MosaicInfo* p = ymso_MosaicInfoCreate(nullptr);
  p->mapInfo = yprj_MapInfoCreate();
  p->mapInfo->pixelSize = {1.0, 1.0};
  p->mapInfo->units = yprj_CharStrCreate(u"meters");
  p->units = ystr_Duplicate(u"meters");
  sc::own::Region outline;
  for (size_t k = 0; k < images.size(); ++k) {
    Ymso_Image* im = ymso_ImageCreate(images[k].first.c_str(), nullptr);
    im->activeRegion = area({images[k].second}, images[k].first.c_str()).release();
    im->overlapRegion = outline ? ymos_PolyUnion(im->activeRegion, outline.get(), 0.0, nullptr)
                                : ymos_RegionCopy(im->activeRegion, nullptr);
    std::vector<int32_t> own;
    for (int32_t j = 0; j < im->overlapRegion->npolygons; ++j) {
      const Ymos_Polygon& poly = im->overlapRegion->polygons[j];
      if (ystr_StringListCount(poly.names) < 2 ||
          ystr_StringListFind(poly.names, images[k].first.c_str()) < 0)
        continue;
      Ymso_Intersect* in = ymso_GetIntersectFromPolygon(poly, nullptr);
      in->imageIndex = static_cast<int32_t>(k);
      in->polygonIndex = j;
      own.push_back(ydlm_CountList(p->intersects));
      add(p->intersects, in);
    }
    im->intersectCount = static_cast<int32_t>(own.size());
    if (!own.empty()) {
      im->intersectIndices = static_cast<int32_t*>(ymsc_HeapCalloc(own.size(), sizeof(int32_t)));
      for (size_t s = 0; s < own.size(); ++s) im->intersectIndices[s] = own[s];
    }
    outline.reset(ymos_DeriveExternalRegion(im->overlapRegion, nullptr));
    add(p->images, im);
  }
  return p;
}

// Gives the intersect a new cutline of the blocks (each one line) in the
// project's list.
inline Ymso_Cutline* giveCutline(Ymso_MosaicInfo* p, Ymso_Intersect* in,
                                 const std::vector<Points>& lines) {
  Ymso_Cutline* c = ymso_CutlineCreate(nullptr);
  std::vector<std::vector<Points>> blocks;
  for (const Points& l : lines) blocks.push_back({l});
  if (!lines.empty()) c->object->native = blockArray(blocks);
  in->cutline_index = ydlm_CountList(p->cutlines);
  add(p->cutlines, c);
  return c;
}

// The signed area of the first ring of a block.
inline double ringArea(const Yfga_CoordBlock* b) {
  const Points p = sc::mso::cut::blockPoints(b);
  double a = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Ymos_Point& u = p[i];
    const Ymos_Point& v = p[(i + 1) % p.size()];
    a += (u.x * v.y - v.x * u.y) / 2.0;
  }
  return a;
}

}  // namespace sctest::cut

#endif
