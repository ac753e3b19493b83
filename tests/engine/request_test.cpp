// The mosaic request: the initialisers, dropping unused inputs, the
// whole-file boundary of an input.
#include <gtest/gtest.h>

#include "engine_fixtures.hpp"
#include "request_internal.hpp"
#include "ymos_matching.h"
#include "ymos_mosaic.h"

using namespace sctest::engtest;

TEST(MosaicInfoInit, DefaultsAndANullErrorPointer) {
  // Declared first and so destroyed last, after the owners below have released their requests. The
  // other tests here keep the same order.
  HeapBalance balance;
  // The value is no valid report address, so the initialiser may only overwrite it; reading or
  // freeing through it would fail.
  Yerr_ErrorReport* err = reinterpret_cast<Yerr_ErrorReport*>(0x1);  // cleared on entry
  sc::own::Heap<Ymos_MosaicInfo> r(ymos_MosaicInfoInit(&err));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(r->nbands, 1);
  EXPECT_EQ(r->computeStats, 1);
  EXPECT_EQ(r->closeInputs, 1);
  EXPECT_EQ(r->nimages, 0);
  EXPECT_EQ(r->images, nullptr);
  EXPECT_EQ(r->background, nullptr);
  EXPECT_EQ(r->balance_images, 0);
  // A null error pointer is accepted.
  sc::own::Heap<Ymos_MosaicInfo> second(ymos_MosaicInfoInit(nullptr));
  EXPECT_NE(second, nullptr);
}

TEST(MosaicRemoveUnusedImages, DropsOnlyWhatIsUnusedAndKeepsTheArrayOtherwise) {
  HeapBalance balance;
  // The images are locals, so dropping one must only take its pointer out of the list, never free
  // it.
  Ymos_MosaicImageX a{}, b{}, c{};
  a.use = 1;
  b.use = 1;
  c.use = 1;
  Ymos_MosaicImageX* entries[3] = {&a, &b, &c};
  Ymos_MosaicInfoX request{};
  request.nimages = 3;
  request.images = entries;
  Yerr_ErrorReport* err = nullptr;
  ymos_MosaicRemoveUnusedImages(&request, &err);
  // With nothing to drop no new array is made, so the caller has nothing extra to free.
  EXPECT_EQ(request.images, entries);  // the same array
  EXPECT_EQ(request.nimages, 3);

  b.use = 0;
  ymos_MosaicRemoveUnusedImages(&request, &err);
  EXPECT_EQ(err, nullptr);
  // An assertion rather than an expectation, because the array is freed at the end and entries
  // lives on the stack.
  ASSERT_NE(request.images, entries);
  ASSERT_EQ(request.nimages, 2);
  EXPECT_EQ(request.images[0], &a);
  EXPECT_EQ(request.images[1], &c);
  EXPECT_EQ(entries[1], &b);  // the caller's array is left as it was
  // The shortened array is a separate heap block that the caller releases; the images it points to
  // are not part of it.
  ymsc_HeapFree(request.images);
}

TEST(EntireFileBoundary, OneRingOfTheCornerPixelCentres) {
  HeapBalance balance;
  Yerr_ErrorReport* err = nullptr;
  sc::own::Region r(ymos_EntireFileBoundary(u"tile_1.tif", 100, 50, &err));
  ASSERT_NE(r, nullptr) << sctest::chain(err);
  ASSERT_EQ(r->npoints, 4);
  // Centres run from 0 to width - 1 and height - 1, so 100 x 50 pixels give 99 and 49. The ring
  // starts at (0, 0) and goes along column 0 first.
  const Ymos_Point expected[4] = {{0, 0}, {0, 49}, {99, 49}, {99, 0}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r->points[k].x, expected[k].x);
    EXPECT_EQ(r->points[k].y, expected[k].y);
  }
  ASSERT_EQ(r->narcs, 1);
  const Ymos_Arc& arc = r->arcs[0];
  // Four corners plus a repeat of index 0 to close the ring.
  EXPECT_EQ(arc.npoints, 5);
  EXPECT_EQ(arc.pointIdx[4], 0);
  // The arc points into the region's own point array instead of holding copies, so its pointers
  // are good only as long as that array.
  EXPECT_EQ(arc.points[2], &r->points[2]);
  // The polygon, index 0, lies to the left of the arc; -1 on the right means there is no polygon
  // on that side.
  EXPECT_EQ(arc.lpoly, 0);
  EXPECT_EQ(arc.rpoly, -1);
  ASSERT_EQ(r->npolygons, 1);
  const Ymos_Polygon& p = r->polygons[0];
  // Measured between pixel centres: 99 * 49 = 4851 and 2 * (99 + 49) = 296, not the 5000 of the
  // full pixel area.
  EXPECT_EQ(p.area, 4851.0);
  EXPECT_EQ(p.perimeter, 296.0);
  EXPECT_EQ(arc.length, 296.0);
  ASSERT_EQ(p.narcs, 1);
  EXPECT_EQ(p.arcs[0], &r->arcs[0]);
  EXPECT_EQ(p.dirs[0], YMOS_DIR_OUTER_FORWARD);
  ASSERT_NE(r->bbox, nullptr);
  ASSERT_NE(p.bbox, nullptr);
  // Region and polygon each have their own box, as they do their own name list, so neither depends
  // on the other's copy.
  EXPECT_NE(p.bbox, r->bbox);
  EXPECT_EQ(r->bbox->xmax, 99.0);
  EXPECT_EQ(p.bbox->ymax, 49.0);
  // The name on the region and, in its own list, on the polygon.
  ASSERT_NE(r->names, nullptr);
  ASSERT_NE(p.names, nullptr);
  EXPECT_NE(r->names, p.names);
  ASSERT_EQ(p.names->count, 1);
  EXPECT_EQ(sctest::utf8(p.names->strings[0]), "tile_1.tif");
  EXPECT_EQ(sctest::utf8(r->names->strings[0]), "tile_1.tif");

  // A 1 x 1 raster: four equal points, nothing enclosed.
  sc::own::Region dot(ymos_EntireFileBoundary(u"dot", 1, 1, &err));
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->polygons[0].area, 0.0);
  EXPECT_EQ(dot->polygons[0].perimeter, 0.0);
  EXPECT_EQ(dot->points[2].x, 0.0);
}

namespace {

// Frees what ymos_MosaicInfoXInit made.
void freeRequest(Ymos_MosaicInfoX* r) {
  if (!r) return;
  // The members go first, since their pointers are read from r, which is freed last.
  ymos_ExtReferenceDelete(r->extReference);
  ydlm_FreeList(r->dtmCacheSources);
  ydlm_FreeList(r->dtmCacheFiles);
  ymsc_HeapFree(r);
}
using RequestX = sc::own::Owner<Ymos_MosaicInfoX, freeRequest>;

}  // namespace

TEST(MosaicInfoXInit, DefaultsCachesAndTheExternalReference) {
  HeapBalance balance;
  RequestX r(ymos_MosaicInfoXInit(nullptr));  // a null error pointer is accepted
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nbands, 1);
  EXPECT_EQ(r->computeStats, 1);
  EXPECT_EQ(r->closeInputs, 1);
  EXPECT_EQ(r->jpegQuality, -1.0);
  EXPECT_EQ(r->tfwMode, 0);
  EXPECT_EQ(r->clipAoi, nullptr);
  ASSERT_NE(r->extReference, nullptr);
  // The reference object exists from the start but is switched off.
  EXPECT_EQ(r->extReference->useExternalReference, 0);
  for (const Ydlm_List* cache : {r->dtmCacheSources, r->dtmCacheFiles}) {
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->count, 0);
    EXPECT_EQ(cache->elementSize, 8);
    EXPECT_EQ(cache->growth, 8);
  }
  // Two separate lists are required: freeRequest frees both, and a shared one would be freed
  // twice.
  EXPECT_NE(r->dtmCacheSources, r->dtmCacheFiles);
  EXPECT_EQ(r->surfaceMethod, 0);  // "Parabolic" by default
  EXPECT_EQ(r->useCommonCenter, 0);
}

TEST(MosaicInfoXInit, SurfaceMethodAndCommonCentreFromThePreferences) {
  struct Case {
    const char16_t* word;
    int32_t method;
  };
  // Case is ignored, as EXPONENTIAL shows, and an unknown word such as Sombrero gives 3, the same
  // as Conic, without an error report.
  const Case cases[] = {
      {u"Parabolic", 0}, {u"EXPONENTIAL", 1}, {u"linear", 2}, {u"Conic", 3}, {u"Sombrero", 3}};
  ypmg_PutBooleanPreference(u"Seamcraft", u"auto_use_cc", 1, nullptr);
  for (const Case& c : cases) {
    ypmg_PutEnumPreference(u"seamcraft", u"auto_surf_method", c.word, nullptr);
    Yerr_ErrorReport* err = nullptr;
    RequestX r(ymos_MosaicInfoXInit(&err));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(r->surfaceMethod, c.method) << sctest::utf8(c.word);
    EXPECT_EQ(r->useCommonCenter, 1);
  }
  // Preferences outlast a test, so both are put back to the values the defaults test above
  // expects. The loop wrote the method under a lower-case group name, so this relies on group
  // names ignoring case.
  ypmg_PutEnumPreference(u"Seamcraft", u"auto_surf_method", u"Parabolic", nullptr);
  ypmg_PutBooleanPreference(u"Seamcraft", u"auto_use_cc", 0, nullptr);
}
