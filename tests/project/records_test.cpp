// The project records: defaults, what copies keep and start afresh, that
// copy and delete free exactly what they own, the files deletes remove, and
// the lookups.
#include <gtest/gtest.h>

#include "project_fixtures.hpp"
#include "ypmg.h"

namespace {

using namespace sctest::prj;
using sc::own::Image;
using sc::own::Intersect;
using sctest::utf8;

TEST(ProjectRecords, NewRecordsCarryTheirDefaults) {
  // The map-series preference is read when the project is made.
  for (int32_t pref : {1, 0}) {
    ASSERT_EQ(ypmg_PutBooleanPreference(u"seamcraft", u"msh_center", pref, nullptr), 0);
    MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->msh_extent_is_pixel_center, pref);
    EXPECT_EQ(p->outputType, -1);
    EXPECT_EQ(p->nbands, -1);
    EXPECT_EQ(p->reference_image, -1);
    EXPECT_EQ(p->outputArea, 0);
    EXPECT_EQ(p->allProjected, 1);
    EXPECT_EQ(p->autoBalance, 1);
    EXPECT_EQ(p->balance_images, 0);
    for (Ydlm_List* l : {p->images, p->intersects, p->cutlines, p->outputs, p->dtmCacheSources,
                         p->dtmCacheFiles}) {
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(ydlm_CountList(l), 0);
    }
    ASSERT_NE(p->extReference, nullptr);
    EXPECT_EQ(p->extReference->useExternalReference, 0);
  }
  ypmg_Reload();

  Image im(ymso_ImageCreate(u"/img/a.tif", nullptr));
  EXPECT_EQ(im->image_ID, -1);
  EXPECT_EQ(utf8(im->imagename), "/img/a.tif");
  EXPECT_EQ(im->color[0] + im->color[1] + im->color[2], 3.0);
  ASSERT_NE(im->object, nullptr);
  EXPECT_EQ(im->object->native, nullptr);

  Intersect in(ymso_IntersectCreate(nullptr));
  EXPECT_EQ(in->imageIndex, -1);
  EXPECT_EQ(in->polygonIndex, -1);
  EXPECT_EQ(in->cutline_index, -1);
  ASSERT_NE(in->object, nullptr);

  sc::own::ResampleInfo r(ymso_ResampleInfoCreate(nullptr));
  EXPECT_NE(r->transform, nullptr);
  EXPECT_EQ(r->grid_sampling_x, 1);
  EXPECT_EQ(r->grid_sampling_y, 1);
}

TEST(ProjectRecords, CopiesKeepTheCreateDefaultsCallersRelyOn) {
  MosaicInfo src(fullProject());
  Ymso_Image* srcImage = at<Ymso_Image>(src->images, 0);
  MosaicInfo p(ymso_MosaicInfoCopy(src.get(), nullptr));
  ASSERT_TRUE(p);
  // Reset in the copy.
  EXPECT_EQ(p->outputArea, 0);
  EXPECT_EQ(p->layerType, 0);
  EXPECT_EQ(p->autoBalance, 1);
  EXPECT_EQ(p->balance_images, 0);
  EXPECT_EQ(p->dodge_images, 0);
  EXPECT_EQ(p->apply_exclude_areas, 0);
  EXPECT_EQ(ydlm_CountList(p->dtmCacheSources), 0);
  EXPECT_EQ(ydlm_CountList(p->dtmCacheFiles), 0);
  // Carried over.
  EXPECT_EQ(p->outputType, YGDA_U8);
  EXPECT_EQ(p->nbands, 3);
  EXPECT_EQ(p->reference_image, 1);
  EXPECT_EQ(p->matchType, 3);
  EXPECT_EQ(p->msh_extent_is_pixel_center, 1);
  EXPECT_EQ(p->collarExtent, 12.5);
  EXPECT_EQ(utf8(p->usgsSeriesName), "24k");
  EXPECT_EQ(p->auxPairs[3][1], 42);
  ASSERT_NE(p->extReference, nullptr);
  EXPECT_EQ(p->extReference->mean[2], 128.0);
  EXPECT_EQ(ydlm_CountList(p->images), 2);
  EXPECT_EQ(ydlm_CountList(p->intersects), 2);
  EXPECT_EQ(ydlm_CountList(p->cutlines), 1);
  EXPECT_EQ(ydlm_CountList(p->outputs), 1);

  // The image copy starts its display and radiometric state afresh.
  Ymso_Image* im = at<Ymso_Image>(p->images, 0);
  EXPECT_EQ(im->image_ID, 10);
  EXPECT_EQ(im->active_type, 0);
  EXPECT_EQ(im->color[0], 1.0);
  EXPECT_EQ(im->color[2], 1.0);
  EXPECT_EQ(im->blk_index, 0);
  EXPECT_EQ(im->exclusionAoi, nullptr);
  EXPECT_EQ(im->spectralExcludeArea, nullptr);
  EXPECT_EQ(im->idInfo, nullptr);
  EXPECT_EQ(im->useCommonCenter, 0);
  EXPECT_EQ(im->excludeAreaFile, nullptr);
  // ... and keeps its georeference, geometry and terrain, as copies.
  EXPECT_EQ(utf8(im->blk_file), "/blocks/b.blk");
  ASSERT_NE(im->elevation, nullptr);
  EXPECT_EQ(utf8(im->elevation->dtm_file), "/dtm/terrain.dem");
  EXPECT_EQ(im->elevation->rasterDem, nullptr);
  ASSERT_EQ(im->intersectCount, 2);
  EXPECT_EQ(im->intersectIndices[1], 1);
  ASSERT_NE(im->calibration, nullptr);
  EXPECT_NE(im->calibration, srcImage->calibration);
  EXPECT_NE(im->calibration->mapInfo, srcImage->calibration->mapInfo);
  EXPECT_NE(im->calibration->transform, nullptr);
  ASSERT_NE(im->object->native, nullptr);
  EXPECT_NE(im->object->native->blocks[0], srcImage->object->native->blocks[0]);
  EXPECT_EQ(im->resampleInfo->rms_tolerance, 0.5);
  // Colour-balancing infos: a deep copy per band, null entries kept null.
  ASSERT_NE(im->cbInfos, nullptr);
  EXPECT_NE(im->cbInfos[0], srcImage->cbInfos[0]);
  EXPECT_EQ(im->cbInfos[1], nullptr);
  EXPECT_EQ(ymos_CBInfoGetSurfaceMethod(im->cbInfos[2], nullptr), YMOS_SURFACE_LINEAR);

  // Intersects lose their cutline and smoothing; cutlines their polyline.
  Ymso_Intersect* in = at<Ymso_Intersect>(p->intersects, 1);
  EXPECT_EQ(in->stitchtype, 5);
  EXPECT_EQ(in->polygonIndex, 1);
  EXPECT_EQ(in->cutline_index, -1);
  EXPECT_EQ(in->smoothtype, 0);
  EXPECT_NE(in->object->native, nullptr);
  Ymso_Cutline* c = at<Ymso_Cutline>(p->cutlines, 0);
  EXPECT_EQ(c->polyline, nullptr);
  EXPECT_EQ(utf8(c->units), "meters");
  Ymso_Output* o = at<Ymso_Output>(p->outputs, 0);
  EXPECT_EQ(utf8(o->filename), "/out/mosaic.tif");
  EXPECT_NE(o->rotation, nullptr);
  EXPECT_NE(o->region, nullptr);
}

// Every record a full project holds comes from the heap: after a copy and
// both deletes the heap holds what it held before (a leak shows as more, a
// double free under the sanitizers as a crash).
TEST(ProjectRecords, CopyAndDeleteFreeExactlyWhatTheyOwn) {
  // Once first, so that what the platform keeps for the process is made.
  ymso_MosaicInfoDelete(ymso_MosaicInfoCopy(MosaicInfo(fullProject()).get(), nullptr), nullptr);
  const int64_t before = ymsc_HeapLiveBlocks();
  {
    MosaicInfo src(fullProject());
    MosaicInfo copy(ymso_MosaicInfoCopy(src.get(), nullptr));
    Image im(ymso_ImageCopy(at<Ymso_Image>(src->images, 1), nullptr));
    // A lone image holds no colour-balancing infos; one given them has them
    // released by ymso_ImageCBInfoDelete, bounded by its own array.
    im->cbInfos = static_cast<Ymos_CBInfo**>(ymsc_HeapCalloc(2, sizeof(Ymos_CBInfo*)));
    im->cbInfos[1] = cbInfo(YMOS_SURFACE_CONIC, 2);
    ymso_ImageCBInfoDelete(src.get(), im.get(), nullptr);
    EXPECT_EQ(im->cbInfos, nullptr);
    sc::own::Output o(ymso_OutputCopy(at<Ymso_Output>(src->outputs, 0), nullptr));
    sc::own::Cutline c(ymso_CutlineCopy(at<Ymso_Cutline>(src->cutlines, 0), nullptr));
  }
  EXPECT_EQ(ymsc_HeapLiveBlocks(), before);

  // Null is accepted everywhere.
  ymso_MosaicInfoDelete(nullptr, nullptr);
  ymso_ImageDelete(nullptr, nullptr);
  ymso_IntersectDelete(nullptr, nullptr);
  ymso_CutlineDelete(nullptr, nullptr);
  ymso_OutputDelete(nullptr, nullptr);
  ymso_ObjectDelete(nullptr, nullptr);
  ymso_ResampleInfoDelete(nullptr, nullptr);
  ymso_MatchInfoDelete(nullptr, nullptr);
  ymso_SpectralExcludeAreaDelete(nullptr);
  ymso_ImageCBInfoDelete(nullptr, nullptr, nullptr);
  EXPECT_EQ(ymso_MosaicInfoCopy(nullptr, nullptr), nullptr);
  EXPECT_EQ(ymso_ImageCopy(nullptr, nullptr), nullptr);
  EXPECT_EQ(ymso_IntersectCopy(nullptr, nullptr), nullptr);
  EXPECT_EQ(ymso_CutlineCopy(nullptr, nullptr), nullptr);
  EXPECT_EQ(ymso_OutputCopy(nullptr, nullptr), nullptr);
  EXPECT_EQ(ymso_ObjectCopy(nullptr, nullptr), nullptr);
  EXPECT_EQ(ymso_ResampleInfoCopy(nullptr, nullptr), nullptr);
  EXPECT_EQ(ymso_MatchInfoCopy(nullptr, nullptr), nullptr);
  EXPECT_EQ(ymsc_HeapLiveBlocks(), before);
}

// The project's nbands is only a count kept beside each image's array of
// colour-balancing infos: a project whose count changed after an array was
// made frees the array's own entries, reading nothing past it and leaving
// nothing behind.
TEST(ProjectRecords, ColourBalancingCountIsBoundedByTheArray) {
  const int64_t before = ymsc_HeapLiveBlocks();
  for (int32_t nbands : {1, 9}) {
    MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
    Ymso_Image* im = ymso_ImageCreate(u"a.tif", nullptr);
    im->cbInfos = static_cast<Ymos_CBInfo**>(ymsc_HeapCalloc(2, sizeof(Ymos_CBInfo*)));
    im->cbInfos[0] = cbInfo(YMOS_SURFACE_PARABOLIC);
    im->cbInfos[1] = cbInfo(YMOS_SURFACE_EXPONENTIAL);
    add(p->images, im);
    p->nbands = nbands;
    MosaicInfo copy(ymso_MosaicInfoCopy(p.get(), nullptr));
    Ymso_Image* ci = at<Ymso_Image>(copy->images, 0);
    ASSERT_NE(ci->cbInfos, nullptr);
    EXPECT_NE(ci->cbInfos[0], nullptr);
    if (nbands == 9) {
      EXPECT_NE(ci->cbInfos[1], nullptr);
      EXPECT_EQ(ci->cbInfos[8], nullptr);
    }
  }
  EXPECT_EQ(ymsc_HeapLiveBlocks(), before);
}

// Deletes remove the temporary files the library made, and only those.
TEST(ProjectRecords, DeletesRemoveTheLibrarysTemporaryFiles) {
  sctest::TempDir dir;
  struct Case {
    const char* name;
    bool raster, pyramids;
  } cases[] = {{"both", true, true}, {"raster only", true, false}, {"pyramids only", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raster = dir.file(std::string("exclude_") + c.name);
    if (c.raster) touch(raster);
    if (c.pyramids) touch(raster + ".rrd");
    Ymso_Image* im = ymso_ImageCreate(u"a.tif", nullptr);
    im->excludeAreaFile = text(sctest::wide(raster).c_str());
    // A copy does not take the file over: deleting it leaves the file.
    ymso_ImageDelete(ymso_ImageCopy(im, nullptr), nullptr);
    EXPECT_EQ(present(raster), c.raster);
    Yerr_ErrorReport* err = nullptr;
    ymso_ImageDelete(im, &err);
    EXPECT_EQ(err, nullptr);
    EXPECT_FALSE(present(raster));
    EXPECT_FALSE(present(raster + ".rrd"));
  }

  // The terrain cache: the DEMs made for the project go, the terrain models
  // they were made from stay.
  const std::string model = dir.file("model.pro"), dem = dir.file("dem.img");
  touch(model);
  touch(dem);
  touch(dem + ".rrd");
  Ymso_MosaicInfo* p = ymso_MosaicInfoCreate(nullptr);
  Ytxt_Text* s = text(sctest::wide(model).c_str());
  Ytxt_Text* d = text(sctest::wide(dem).c_str());
  ydlm_Add(p->dtmCacheSources, &s, nullptr);
  ydlm_Add(p->dtmCacheFiles, &d, nullptr);
  ymso_MosaicInfoDelete(p, nullptr);
  EXPECT_TRUE(present(model));
  EXPECT_FALSE(present(dem));
  EXPECT_FALSE(present(dem + ".rrd"));
}

TEST(ProjectLookups, UniqueImageIdIsTheSmallestFreeFromTheWantedOne) {
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  EXPECT_EQ(ymso_FindUniqueImageID(p.get(), 4), 4);  // no image yet
  for (int32_t id : {0, 1, 3}) {
    Ymso_Image* im = ymso_ImageCreate(u"x.tif", nullptr);
    im->image_ID = id;
    add(p->images, im);
  }
  const struct {
    int32_t wanted, found;
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {5, 5}, {-1, -1}};
  for (auto c : cases) EXPECT_EQ(ymso_FindUniqueImageID(p.get(), c.wanted), c.found) << c.wanted;
  EXPECT_EQ(ymso_FindUniqueImageID(nullptr, 0), -1);
  Ydlm_List* images = p->images;
  p->images = nullptr;
  EXPECT_EQ(ymso_FindUniqueImageID(p.get(), 0), -1);
  p->images = images;
}

TEST(ProjectLookups, NamesOnListsAndImages) {
  Ystr_StringList* l = ystr_StringListCreate(0);
  ystr_StringListAppend(l, u"a.tif");
  ystr_StringListAppend(l, nullptr);
  ystr_StringListAppend(l, u"b.tif");
  EXPECT_EQ(ymso_NameOnList(u"b.tif", l), 1);
  EXPECT_EQ(ymso_NameOnList(l->strings[0], l), 1);  // the same pointer
  EXPECT_EQ(ymso_NameOnList(u"B.tif", l), 0);       // exact comparison
  EXPECT_EQ(ymso_NameOnList(nullptr, l), 1);        // the null slot is the same pointer
  EXPECT_EQ(ymso_NameOnList(u"a.tif", nullptr), 0);
  ystr_StringListDelete(l);

  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  add(p->images, ymso_ImageCreate(u"/img/a.tif", nullptr));
  EXPECT_EQ(ymso_ImageNameOnList(p.get(), u"/img/a.tif", nullptr), 1);
  EXPECT_EQ(ymso_ImageNameOnList(p.get(), u"/img/b.tif", nullptr), 0);
  EXPECT_EQ(ymso_ImageNameOnList(nullptr, u"/img/a.tif", nullptr), 0);
}

TEST(ProjectLookups, IntersectsAndTheirOverlapPolygons) {
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  Ymso_Image* im = ymso_ImageCreate(u"a", nullptr);
  // Two overlapping squares: the overlap polygon is covered by both names.
  sc::own::Region a(squareRegion(0, 0, 10, u"a")), b(squareRegion(5, 5, 10, u"b"));
  im->overlapRegion = ymos_PolyUnion(a.get(), b.get(), 0.0, nullptr);
  ASSERT_NE(im->overlapRegion, nullptr);
  add(p->images, im);
  const Ymos_Region* r = im->overlapRegion;
  int32_t shared = -1;
  for (int32_t k = 0; k < r->npolygons; ++k)
    if (ystr_StringListCount(r->polygons[k].names) == 2) shared = k;
  ASSERT_GE(shared, 0);

  Ymso_Intersect probe{};
  probe.imageIndex = 0;
  probe.polygonIndex = shared;
  Ymos_Polygon poly = ymso_GetPolygonFromIntersect(p.get(), &probe);
  EXPECT_EQ(poly.id, r->polygons[shared].id);
  EXPECT_EQ(poly.arcs, r->polygons[shared].arcs);
  // Indexes that do not fit the project give a zeroed polygon.
  const struct { int32_t image, polygon; } bad[] = {{1, 0}, {-1, 0}, {0, r->npolygons}, {0, -1}};
  for (auto c : bad) {
    probe.imageIndex = c.image;
    probe.polygonIndex = c.polygon;
    Ymos_Polygon none = ymso_GetPolygonFromIntersect(p.get(), &probe);
    EXPECT_EQ(none.narcs, 0);
    EXPECT_EQ(none.arcs, nullptr);
  }

  Yerr_ErrorReport* err = nullptr;
  Intersect in(ymso_GetIntersectFromPolygon(poly, &err));
  ASSERT_TRUE(in) << sctest::chain(err);
  EXPECT_EQ(in->imageIndex, -1);
  ASSERT_NE(in->object->native, nullptr);
  EXPECT_EQ(in->object->native->count, 1);
  EXPECT_NE(in->object->native->blocks[0], nullptr);
  // A polygon of one image is no overlap: null and no report.
  for (int32_t k = 0; k < r->npolygons; ++k) {
    if (k == shared) continue;
    EXPECT_EQ(ymso_GetIntersectFromPolygon(r->polygons[k], &err), nullptr);
    EXPECT_EQ(err, nullptr);
  }

  // A region of a block the caller keeps.
  Yfga_CoordBlock* block = sctest::ringBlock({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}});
  sc::own::Region one(ymso_GetRegionFromCoordblock(block, u"tile", &err));
  ASSERT_TRUE(one) << sctest::chain(err);
  EXPECT_EQ(one->npolygons, 1);
  EXPECT_EQ(utf8(one->polygons[0].names->strings[0]), "tile");
  EXPECT_EQ(block->count, 1);
  yfga_CoordBlockDelete(block, nullptr);
}

TEST(ProjectRecords, ExclusionRanges) {
  sc::own::ExcludeArea a(ymso_SpectralExcludeAreaCreate(3, 2, nullptr));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->bSpectralExcludeArea, 0);
  EXPECT_EQ(ymsc_HeapBlockSize(a->minpixelvalue), 6 * sizeof(double));
  EXPECT_EQ(a->maxpixelvalue[5], 0.0);
  EXPECT_EQ(a->color[0] + a->color[1] + a->color[2], 2.0);
  // No ranges, no values (two negative counts multiply to no ranges either).
  const struct { int32_t bands, ranges; } empty[] = {{0, 2}, {3, 0}, {-2, -3}};
  for (auto c : empty) {
    sc::own::ExcludeArea e(ymso_SpectralExcludeAreaCreate(c.bands, c.ranges, nullptr));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->minpixelvalue, nullptr);
    EXPECT_EQ(e->maxpixelvalue, nullptr);
  }
  Yerr_ErrorReport* err = nullptr;
  ymsc_TestFailAfter(1);
  EXPECT_EQ(ymso_SpectralExcludeAreaCreate(3, 2, &err), nullptr);
  ymsc_TestFailAfter(0);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(utf8(err->origin), "ymso_SpectralExcludeAreaCreate ");
  EXPECT_EQ(sctest::message(err), "Out of memory");
  yerr_DeleteErrorReport(err);
}

}  // namespace
