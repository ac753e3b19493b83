// The overlaps a project file read derives from the images' active areas:
// each overlap belongs to the later of its images, the first image has no
// overlap region, and a second derivation replaces the first.
#include <gtest/gtest.h>

#include "project_file_internal.hpp"
#include "project_fixtures.hpp"

namespace sctest::prj {
namespace {

Ymso_Image* areaImage(MosaicInfo& p, const char16_t* name, double x, double y) {
  Ymso_Image* im = ymso_ImageCreate(name, nullptr);
  im->activeRegion = squareRegion(x, y, 10, name);
  add(p->images, im);
  return im;
}

TEST(DeriveOverlaps, EachOverlapBelongsToTheLaterImage) {
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  Ymso_Image* a = areaImage(p, u"a.tif", 0, 0);
  Ymso_Image* b = areaImage(p, u"b.tif", 5, 0);
  Ymso_Image* c = areaImage(p, u"c.tif", 100, 0);
  // Over both a and b: one overlap with the outline of the images before.
  Ymso_Image* d = areaImage(p, u"d.tif", 2, 2);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Yerr_ErrorReport* err = nullptr;
    ASSERT_TRUE(sc::mso::deriveOverlaps(p.get(), nullptr, 50, 75, u"test", &err)) << chain(err);
    EXPECT_EQ(a->overlapRegion, nullptr);
    EXPECT_EQ(a->intersectCount, 0);
    ASSERT_EQ(b->intersectCount, 1);
    EXPECT_EQ(c->intersectCount, 0);
    EXPECT_NE(c->overlapRegion, nullptr);
    ASSERT_EQ(d->intersectCount, 1);
    const int32_t total = ydlm_CountList(p->intersects);
    EXPECT_EQ(total, 1 + d->intersectCount);
    const Ymso_Intersect* x = at<Ymso_Intersect>(p->intersects, b->intersectIndices[0]);
    EXPECT_EQ(x->imageIndex, 1);
    const Ymos_Polygon poly = ymso_GetPolygonFromIntersect(p.get(), x);
    EXPECT_NEAR(poly.area, 50.0, 1e-9);
    const Ymso_Intersect* y = at<Ymso_Intersect>(p->intersects, d->intersectIndices[0]);
    EXPECT_EQ(y->imageIndex, 3);
    EXPECT_NEAR(ymso_GetPolygonFromIntersect(p.get(), y).area, 80.0, 1e-9);
  }
}

TEST(DeriveOverlaps, ImageWithoutAreaIsPassedBy) {
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  areaImage(p, u"a.tif", 0, 0);
  Ymso_Image* none = ymso_ImageCreate(u"none.tif", nullptr);
  add(p->images, none);
  Ymso_Image* c = areaImage(p, u"c.tif", 5, 0);
  ASSERT_TRUE(sc::mso::deriveOverlaps(p.get(), nullptr, 0, 0, u"test", nullptr));
  EXPECT_EQ(none->overlapRegion, nullptr);
  EXPECT_EQ(none->intersectCount, 0);
  EXPECT_EQ(c->intersectCount, 1);
}

TEST(DeriveOverlaps, CancelEndsTheDerivation) {
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  areaImage(p, u"a.tif", 0, 0);
  areaImage(p, u"b.tif", 5, 0);
  sc::own::Meter meter(ymet_MeterInfoCreate(nullptr, u"t", nullptr, nullptr));
  meter->cancelAtQuery = 1;
  Yerr_ErrorReport* err = nullptr;
  EXPECT_FALSE(sc::mso::deriveOverlaps(p.get(), meter.get(), 50, 75, u"ymso_MosaicRead", &err));
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(message(err), "Reading mosaic file process interrupted");
  yerr_DeleteErrorReport(err);
}

}  // namespace
}  // namespace sctest::prj
