// Output projection: images, tiles and cutlines carried into a new output
// space and checked against an independent projection of their corners; the
// cutlines and intersect settings a new space clears; the narrowing of
// map-series tiles whichever way their corners run; and the project left as
// it was when the new space cannot be made.
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <memory>

#include "project_fixtures.hpp"
#include "ymso.h"

namespace sctest::prj {
namespace {

using PP = std::unique_ptr<Yprj_ProParameters, decltype(&yprj_ProParametersFree)>;

// The deleter is part of the type, so the parameters are released when the test scope ends, also
// after a failed assertion. The library functions are handed the raw pointer through get().
PP pro(const char16_t* def) {
  return PP(yprj_ProParametersCreateFromDefinition(def, nullptr), yprj_ProParametersFree);
}
PP utm32Pro() { return PP(utm32(), yprj_ProParametersFree); }
using Region = sc::own::Region;

// The corners of a square (x0, y0) - (x0 + side, y0 + side) in EPSG:from
// projected by OGR into EPSG:to, longitude first.
std::vector<std::pair<double, double>> ogrCorners(int from, int to, double x0, double y0,
                                                  double side) {
  // The reference values come straight from OGR and not through the project code, so an error in
  // the code under test is not repeated in what it is compared with.
  OGRSpatialReference a, b;
  a.importFromEPSG(from);
  b.importFromEPSG(to);
  // EPSG:4326 defines latitude as its first axis. Without the traditional order the geographic
  // results would come back as (latitude, longitude), and every comparison with x and y would be
  // swapped.
  a.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  b.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> t(OGRCreateCoordinateTransformation(&a, &b));
  std::vector<std::pair<double, double>> out;
  // The pairs are copied into x and y, which Transform then overwrites in place. With side = 0 all
  // four corners fall together, and callers use that to project a single point and read entry 0.
  for (auto [x, y] :
       {std::pair{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}}) {
    t->Transform(1, &x, &y);
    out.push_back({x, y});
  }
  return out;
}

// The smallest distance from (x, y) to a point of the first part of the
// entry.
double nearest(const Ymos_CoordinateBlockArray* a, double x, double y) {
  // Row 0 of the matrix holds x and row 1 holds y, with one column per point. The entry must have
  // a first block with a first matrix.
  const Ygda_BaseData* m = a->blocks[0]->matrices[0];
  double best = HUGE_VAL;
  // Distances are measured to the vertices, not to the edges between them, so a corner counts as
  // found only if a vertex lies there. With no columns the result stays HUGE_VAL and any upper
  // limit fails.
  for (int32_t k = 0; k < m->columns; ++k)
    best = std::min(best, std::hypot(ygda_BaseDataGetElement(m, 0, k) - x,
                                     ygda_BaseDataGetElement(m, 1, k) - y));
  return best;
}

// A project in UTM zone 32 near its eastern edge with one 1 km image of
// 10 m pixels, two intersects with cutlines and an output tile.
struct Utm32Project {
  // The raw image pointer is a shortcut to the entry in the project's list. It stays usable while
  // p lives, and tests that free one of its members must set that member to null.
  MosaicInfo p{ymso_MosaicInfoCreate(nullptr)};
  Ymso_Image* image = nullptr;
  static constexpr double kX = 700000, kY = 5300000, kSide = 1000;

  Utm32Project() {
    // kY is the lower edge of the image, so its upper left corner lies at y = 5300000 + 1000 =
    // 5301000. Project and image get separate but equal map information and parameters.
    p->mapInfo = mapInfo(kX, kY + kSide);
    p->proParameters = utm32();
    p->projection = yprj_ProjectionInit(p->proParameters, nullptr, nullptr);
    p->units = text(u"meters");
    image = ymso_ImageCreate(u"/data/tile_a.tif", nullptr);
    image->mapInfo = mapInfo(kX, kY + kSide);
    image->proParameters = utm32();
    image->projection = yprj_ProjectionInit(image->proParameters, nullptr, nullptr);
    image->units = text(u"meters");
    image->object->native = squareArray(kX, kY, kSide);
    image->resampleInfo = ymso_ResampleInfoCreate(nullptr);
    // The fit samples a 10 x 10 grid and accepts an RMS error of 0.05. The tolerance test lowers
    // both values to provoke the warning.
    image->resampleInfo->grid_sampling_x = image->resampleInfo->grid_sampling_y = 10;
    image->resampleInfo->rms_tolerance = 0.05;
    add(p->images, image);
    // Both intersects refer to the one image, but each points to its own cutline. The settings are
    // chosen to differ from the reset values 0 and -1, so a reset that misses a field is visible.
    for (int i = 0; i < 2; ++i) {
      Ymso_Intersect* x = ymso_IntersectCreate(nullptr);
      x->imageIndex = 0;
      x->polygonIndex = 0;
      x->cutline_index = i;
      x->cutline_side = 1;
      x->cutline_type = 1;
      x->feathertype = 2;
      x->feather_distance = 30;
      x->stitchtype = 4;
      add(p->intersects, x);
      Ymso_Cutline* c = ymso_CutlineCreate(nullptr);
      c->object->native = ymos_CoordinateBlockArrayCreate(1, nullptr);
      // A vertical line through the middle of the image, running from 10 m below its lower edge to
      // 10 m above its upper one.
      c->object->native->blocks[0] = ringBlock({{{kX + 500, kY - 10}, {kX + 500, kY + 1010}}});
      add(p->cutlines, c);
    }
  }
};

// Runs one fixture per target, because a projection change alters the project for good. Each limit
// is in target units: 1 m in zone 33, and 1e-5 degrees, about a metre on the ground, in geographic
// coordinates.
TEST(OutputProjection, CarriesImagesIntoNeighbouringZoneAndGeographic) {
  struct Case {
    const char16_t* def;
    int epsg;
    double within;  // in the target units
    const char* units;
  } cases[] = {{u"EPSG:32633", 32633, 1.0, "meters"}, {u"EPSG:4326", 4326, 1e-5, "degrees"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.epsg);
    Utm32Project f;
    PP target = pro(c.def);
    Yerr_ErrorReport* err = nullptr;
    // No map information is given, so the call has to derive it for the new space. The fourth
    // argument, 3, equals the stitchtype expected of the intersects below, where the fixture had
    // set 4.
    ymso_SetOutputProjection(f.p.get(), nullptr, target.get(), 3, nullptr, &err);
    EXPECT_EQ(err, nullptr) << chain(err);
    yerr_DeleteErrorReport(err);
    EXPECT_EQ(utf8(f.p->units), c.units);
    ASSERT_NE(f.image->object->output, nullptr);
    // Each true corner must have a vertex of the projected outline close to it. Extra vertices
    // along the edges do no harm, since the nearest one counts.
    for (auto [x, y] :
         ogrCorners(32632, c.epsg, Utm32Project::kX, Utm32Project::kY, Utm32Project::kSide))
      EXPECT_LT(nearest(f.image->object->output, x, y), c.within);
    EXPECT_EQ(utf8(ystr_StringListGet(f.image->object->output->names[0], 0)), "/data/tile_a.tif");
    ASSERT_NE(f.image->activeRegion, nullptr);
    EXPECT_NE(f.image->resampleInfo->transform, nullptr);
    // The map information follows the image into the new space.
    auto corners = ogrCorners(32632, c.epsg, Utm32Project::kX, Utm32Project::kY + 1000, 0);
    // The limit is 200 times wider than for the outline, 200 m or 0.002 degrees, because the
    // square is turned against the new grid and the corner of an upright extent need not meet its
    // own corner.
    EXPECT_NEAR(f.p->mapInfo->upperLeftCenter.x, corners[0].first, c.within * 200);
    // The cutlines went with the old space; the intersects start afresh.
    EXPECT_EQ(ydlm_CountList(f.p->cutlines), 0);
    // The intersects themselves survive while their cutlines go, so cutline_index must drop to -1;
    // the old 0 and 1 would point past the emptied list.
    for (int i = 0; i < 2; ++i) {
      const Ymso_Intersect* x = at<Ymso_Intersect>(f.p->intersects, i);
      EXPECT_EQ(x->cutline_index, -1);
      EXPECT_EQ(x->cutline_side, 0);
      EXPECT_EQ(x->cutline_type, 0);
      EXPECT_EQ(x->feathertype, 0);
      EXPECT_EQ(x->feather_distance, 0.0);
      EXPECT_EQ(x->stitchtype, 3);
    }
  }
}

// The parameters are a separate object with equal content, so the call must recognise the space by
// value and not by address. The fourth argument again asks for 3, yet the intersect keeps its 4.
TEST(OutputProjection, SameSpaceChangesNothing) {
  Utm32Project f;
  PP same = utm32Pro();
  // Comparing addresses afterwards shows that the map information was not even replaced by an
  // equal copy.
  Yprj_MapInfo* before = f.p->mapInfo;
  ymso_SetOutputProjection(f.p.get(), f.p->mapInfo, same.get(), 3, nullptr, nullptr);
  EXPECT_EQ(f.p->mapInfo, before);
  EXPECT_EQ(ydlm_CountList(f.p->cutlines), 2);
  EXPECT_EQ(at<Ymso_Intersect>(f.p->intersects, 0)->stitchtype, 4);
}

TEST(OutputProjection, FailingProjectionLeavesProjectAsItWas) {
  Utm32Project f;
  // Parameters whose definition names no coordinate system.
  PP none(yprj_ProParametersCreate(), yprj_ProParametersFree);
  // The type and number differ from those of zone 32, so the call cannot take this for the current
  // space and return early; it has to try the broken definition and fail.
  none->proType = 1;
  none->proNumber = 999999;
  none->definition = text(u"PROJCRS[broken");
  // The old pointers are kept to show that the same objects are still in place after the failure,
  // not rebuilt ones.
  Yprj_MapInfo* mi = f.p->mapInfo;
  Yprj_Projection* proj = f.p->projection;
  Yerr_ErrorReport* err = nullptr;
  ymso_SetOutputProjection(f.p.get(), nullptr, none.get(), 3, nullptr, &err);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->errorClass, YERR_CLASS_ERROR);
  yerr_DeleteErrorReport(err);
  // These checks fix the order of work inside the call: the new projection has to be made before
  // cutlines are cleared or intersects reset, or a failure would leave the project half changed.
  EXPECT_EQ(f.p->mapInfo, mi);
  EXPECT_EQ(f.p->projection, proj);
  EXPECT_EQ(ydlm_CountList(f.p->cutlines), 2);
  const Ymso_Intersect* x = at<Ymso_Intersect>(f.p->intersects, 1);
  EXPECT_EQ(x->cutline_index, 1);
  EXPECT_EQ(x->stitchtype, 4);
  EXPECT_EQ(x->feather_distance, 30.0);
  // The fixture sets no output geometry, so null here means that no image was carried before the
  // failure was found.
  EXPECT_EQ(f.image->object->output, nullptr);
}

TEST(OutputProjection, NewProjectTakesCopyOfGivenMapInformation) {
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  Yprj_MapInfo* given = mapInfo(500000, 4000000);
  PP pp = utm32Pro();
  // The project starts with neither map information nor projection, so here the call fills an
  // empty project instead of changing an existing space.
  ymso_SetOutputProjection(p.get(), given, pp.get(), 0, nullptr, nullptr);
  ASSERT_NE(p->mapInfo, nullptr);
  // A different address with equal content means a copy. The test relies on it when it frees the
  // given object at the end while the project still holds its own.
  EXPECT_NE(p->mapInfo, given);
  EXPECT_TRUE(yprj_MapInfosEqual(p->mapInfo, given));
  EXPECT_NE(p->projection, nullptr);
  EXPECT_EQ(utf8(p->units), "meters");
  EXPECT_TRUE(yprj_ProParametersEqual(p->proParameters, pp.get()));
  yprj_MapInfoFree(given);
}

TEST(OutputProjection, FitAboveToleranceWarnsAndStillCarries) {
  Utm32Project f;
  PP geo = pro(u"EPSG:4326");
  // A first pass carries the project into geographic coordinates; the image
  // is then fitted again with a tolerance no fit can meet.
  ymso_SetOutputProjection(f.p.get(), nullptr, geo.get(), 0, nullptr, nullptr);
  // Freed and set to null together, so the project does not free it again and the final check
  // proves that the second fit made a new region.
  ymos_RegionFree(f.image->activeRegion);
  f.image->activeRegion = nullptr;
  // An RMS error is above zero unless the fit is exact, so with a limit of 0.0 any remaining error
  // counts as too large. The 3 x 3 grid gives the fit fewer samples than the 10 x 10 of the
  // fixture.
  f.image->resampleInfo->rms_tolerance = 0.0;
  f.image->resampleInfo->grid_sampling_x = f.image->resampleInfo->grid_sampling_y = 3;
  Yerr_ErrorReport* err = nullptr;
  // A fit above tolerance is not a failure: the call returns 1 with a report of class warning, and
  // the output geometry and active region are still made.
  EXPECT_EQ(ymso_ReprojectImagePoints(f.p.get(), f.image, nullptr, &err), 1);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->errorClass, YERR_CLASS_WARNING);
  EXPECT_EQ(message(err),
            "Image: /data/tile_a.tif reprojection exceeds RMS tolerance. Increasing tolerance or "
            "reprojecting image manually may prevent this message.");
  yerr_DeleteErrorReport(err);
  EXPECT_GT(f.image->resampleInfo->computed_total_rms, 0.0);
  EXPECT_NE(f.image->object->output, nullptr);
  EXPECT_NE(f.image->activeRegion, nullptr);
}

TEST(OutputProjection, ImageWithoutNativeGeometryIsLeftAlone) {
  Utm32Project f;
  // The image stays in the project's list, so the member is set to null right after the delete.
  // Otherwise the call, and later the release of the project, would reach freed memory.
  ymos_CoordinateBlockArrayDelete(f.image->object->native, nullptr);
  f.image->object->native = nullptr;
  Yerr_ErrorReport* err = nullptr;
  // Nothing to project is a normal case: the result is 0 and no report is made, in contrast to the
  // 1 with a warning above.
  EXPECT_EQ(ymso_ReprojectImagePoints(f.p.get(), f.image, nullptr, &err), 0);
  EXPECT_EQ(err, nullptr);
}

// The extent of the first part of an output's best state.
struct Box {
  // The limits start inside out, so the first point replaces all four.
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
};
// Prefers clipped over output geometry and output over native. The map-series tests can so read
// the result without knowing which state the call has filled, and a tile that was left alone
// yields its native corners.
Box box(const Ymso_Output* o) {
  const Ymos_CoordinateBlockArray* a =
      o->object->clipped ? o->object->clipped
                         : (o->object->output ? o->object->output : o->object->native);
  const Ygda_BaseData* m = a->blocks[0]->matrices[0];
  Box b;
  for (int32_t k = 0; k < m->columns; ++k) {
    b.minX = std::min(b.minX, ygda_BaseDataGetElement(m, 0, k));
    b.maxX = std::max(b.maxX, ygda_BaseDataGetElement(m, 0, k));
    b.minY = std::min(b.minY, ygda_BaseDataGetElement(m, 1, k));
    b.maxY = std::max(b.maxY, ygda_BaseDataGetElement(m, 1, k));
  }
  return b;
}

TEST(OutputProjection, MapSeriesTilesNarrowOntoPixelCentresEitherWayRound) {
  using P = std::pair<double, double>;
  // Corners 0-1 on a vertical edge and 1-2 on a horizontal one, in four
  // orders of running.
  const std::vector<std::vector<P>> orders = {
      {{0, 100}, {0, 0}, {200, 0}, {200, 100}},
      {{0, 0}, {0, 100}, {200, 100}, {200, 0}},
      {{200, 100}, {200, 0}, {0, 0}, {0, 100}},
      {{200, 0}, {200, 100}, {0, 100}, {0, 0}},
  };
  for (const auto& corners : orders) {
    // The sum of the first corner's coordinates is 100, 0, 300 and 200 for the four orders, so the
    // trace names the failing one.
    SCOPED_TRACE(corners[0].first + corners[0].second);
    Utm32Project f;
    Ymso_Output* tiles[2];
    // Two tiles with equal corners go through the same call, the loop variable being its last
    // argument: with 0 the tile is narrowed, with 1 it keeps its full extent and serves as the
    // reference.
    for (int flag = 0; flag < 2; ++flag) {
      tiles[flag] = ymso_OutputCreate(nullptr);
      tiles[flag]->object->native = ymos_CoordinateBlockArrayCreate(1, nullptr);
      Yfga_CoordBlock* b = yfga_CoordBlockPtrCreate(1, nullptr);
      // Two rows by four columns, x in row 0 and y in row 1. The block is filled by hand so that
      // the tile has exactly these four corners in exactly this order.
      b->matrices[0] = ygda_BaseDataCreate(2, 4, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
      for (int32_t k = 0; k < 4; ++k) {
        ygda_BaseDataSetElement(b->matrices[0], 0, k, corners[static_cast<size_t>(k)].first);
        ygda_BaseDataSetElement(b->matrices[0], 1, k, corners[static_cast<size_t>(k)].second);
      }
      tiles[flag]->object->native->blocks[0] = b;
      add(f.p->outputs, tiles[flag]);
      ymso_ReprojectOutputPointsMSH(f.p.get(), tiles[flag], nullptr, flag);
    }
    const Box narrowed = box(tiles[0]), whole = box(tiles[1]);
    // Each side moves inwards by half a 10 m pixel, from the pixel edge to the centre. A tile of 0
    // to 200 by 0 to 100 so becomes 5 to 195 by 5 to 95, whichever corner comes first.
    EXPECT_DOUBLE_EQ(narrowed.minX, whole.minX + 5);
    EXPECT_DOUBLE_EQ(narrowed.maxX, whole.maxX - 5);
    EXPECT_DOUBLE_EQ(narrowed.minY, whole.minY + 5);
    EXPECT_DOUBLE_EQ(narrowed.maxY, whole.maxY - 5);
    EXPECT_NE(tiles[0]->region, nullptr);
    // The stored tile keeps its corners: a second pass (a later read)
    // narrows no further.
    ymso_ReprojectOutputPointsMSH(f.p.get(), tiles[0], nullptr, 0);
    const Box again = box(tiles[0]);
    EXPECT_DOUBLE_EQ(again.minX, narrowed.minX);
    EXPECT_DOUBLE_EQ(again.maxY, narrowed.maxY);
  }
}

TEST(OutputProjection, MapSeriesTileOfFewerThanFourPointsIsLeftAsItIs) {
  Utm32Project f;
  Ymso_Output* o = ymso_OutputCreate(nullptr);
  o->object->native = ymos_CoordinateBlockArrayCreate(1, nullptr);
  // Three points cannot form a rectangular tile. Narrowing by half a pixel would show as a minimum
  // x of 5 and a maximum y of 5 less, so the 0 and 10 checked below prove that the points were
  // kept.
  o->object->native->blocks[0] = ringBlock({{{0, 0}, {10, 0}, {10, 10}}});
  add(f.p->outputs, o);
  ymso_ReprojectOutputPointsMSH(f.p.get(), o, nullptr, 0);
  const Box b = box(o);
  EXPECT_EQ(b.minX, 0.0);
  EXPECT_EQ(b.maxY, 10.0);
}

TEST(OutputProjection, OutputTileInTheOutputSpaceKeepsNoOutputState) {
  Utm32Project f;
  Ymso_Output* o = ymso_OutputCreate(nullptr);
  // The tile has its own parameters, but they describe the same space as the project's, so its
  // native geometry already serves as output geometry.
  o->proParameters = utm32();
  o->mapInfo = mapInfo(Utm32Project::kX, Utm32Project::kY + 1000);
  o->object->native = squareArray(Utm32Project::kX, Utm32Project::kY, 1000);
  add(f.p->outputs, o);
  ymso_ReprojectOutputPoints(f.p.get(), o, nullptr, nullptr);
  // Null is the expected result and not a failure: readers such as box() then fall back on the
  // native geometry. The region is still made, and the native entry gets a name.
  EXPECT_EQ(o->object->output, nullptr);
  EXPECT_NE(o->region, nullptr);
  EXPECT_EQ(utf8(ystr_StringListGet(o->object->native->names[0], 0)), "TEMP_OUTPUT");
}

TEST(OutputProjection, CutlinesKeepTheirVerticesBothWays) {
  Utm32Project f;
  PP geo = pro(u"EPSG:4326");
  // Moves the project into degrees first, so the cutline below and the project are in different
  // spaces and both directions have real work to do.
  ymso_SetOutputProjection(f.p.get(), nullptr, geo.get(), 0, nullptr, nullptr);
  // A cutline drawn in UTM 32, projected into the geographic output and back.
  Ymso_Cutline* c = ymso_CutlineCreate(nullptr);
  // The cutline is not added to the project. It carries its own parameters and projection, the
  // latter built from the former, and the test must delete it itself.
  c->proParameters = utm32();
  c->projection = yprj_ProjectionInit(c->proParameters, nullptr, nullptr);
  c->units = text(u"meters");
  c->object->native = ymos_CoordinateBlockArrayCreate(1, nullptr);
  c->object->native->blocks[0] =
      ringBlock({{{700000, 5300000}, {700500, 5300400}, {701000, 5301000}}});
  ymso_ReprojectCutlinePoints(f.p.get(), c);
  ASSERT_NE(c->object->output, nullptr);
  const Ygda_BaseData* m = c->object->output->blocks[0]->matrices[0];
  // The vertex count is checked before single vertices are read. Unlike image outlines, cutlines
  // must gain no points on the way, so vertex 1 is still the drawn (700500, 5300400).
  ASSERT_EQ(m->columns, 3);
  auto ref = ogrCorners(32632, 4326, 700500, 5300400, 0);
  // 1e-9 degrees is about a tenth of a millimetre, far tighter than for images: each vertex is
  // projected itself and not through a fitted transform.
  EXPECT_NEAR(ygda_BaseDataGetElement(m, 0, 1), ref[0].first, 1e-9);
  EXPECT_NEAR(ygda_BaseDataGetElement(m, 1, 1), ref[0].second, 1e-9);
  ymso_UnprojectCutlinePoints(f.p.get(), c);
  // Fetched again through the cutline after the call, since pointers into the earlier native
  // geometry need not be valid any more.
  const Ygda_BaseData* back = c->object->native->blocks[0]->matrices[0];
  ASSERT_EQ(back->columns, 3);
  EXPECT_NEAR(ygda_BaseDataGetElement(back, 0, 2), 701000, 1e-6);
  EXPECT_NEAR(ygda_BaseDataGetElement(back, 1, 2), 5301000, 1e-6);
  // Without a projection the points are copied unchanged.
  Ymso_Cutline* plain = ymso_CutlineCreate(nullptr);
  plain->object->native = ymos_CoordinateBlockArrayCreate(1, nullptr);
  plain->object->native->blocks[0] = ringBlock({{{1, 2}, {3, 4}}});
  ymso_ReprojectCutlinePoints(f.p.get(), plain);
  ASSERT_NE(plain->object->output, nullptr);
  // Row 1, column 1 is the y of the second point (3, 4).
  EXPECT_EQ(ygda_BaseDataGetElement(plain->object->output->blocks[0]->matrices[0], 1, 1), 4.0);
  ymso_CutlineDelete(c, nullptr);
  ymso_CutlineDelete(plain, nullptr);
}

TEST(OutputProjection, ClipBoundaryFollowsTheOutputSpace) {
  Utm32Project f;
  f.p->clipAoi = squareAoi(Utm32Project::kX + 100, Utm32Project::kY + 100, 500);
  // squareAoi sets map information but no projection parameters, so they are added here to tell
  // the call in which space the square was drawn.
  f.p->clipAoi->objects[0]->annotation->proParameters = utm32();
  Yerr_ErrorReport* err = nullptr;
  ymso_CreateClipObject(f.p.get(), &err);
  EXPECT_EQ(err, nullptr) << chain(err);
  ASSERT_NE(f.p->clipObject, nullptr);
  ASSERT_NE(f.p->clipMapInfo, nullptr);
  EXPECT_NE(f.p->clipProjection, nullptr);
  ASSERT_NE(f.p->clipObject->output, nullptr);
  // The boundary and the project share a space at this point, so the corner (700100, 5300100) must
  // come through almost exactly, within a centimetre.
  EXPECT_LT(nearest(f.p->clipObject->output, Utm32Project::kX + 100, Utm32Project::kY + 100), 0.01);
  PP utm33 = pro(u"EPSG:32633");
  // Changing the output space must also carry the clip boundary, with no further call to
  // ymso_CreateClipObject. The limit widens to a metre as the points now really move between
  // zones.
  ymso_SetOutputProjection(f.p.get(), nullptr, utm33.get(), 0, nullptr, nullptr);
  ASSERT_NE(f.p->clipObject->output, nullptr);
  auto moved = ogrCorners(32632, 32633, Utm32Project::kX + 100, Utm32Project::kY + 100, 500);
  for (auto [x, y] : moved) EXPECT_LT(nearest(f.p->clipObject->output, x, y), 1.0);
  // Without a clip AOI nothing happens; the boundary is then carried by
  // nobody.
  MosaicInfo empty(ymso_MosaicInfoCreate(nullptr));
  ymso_CreateClipObject(empty.get(), nullptr);
  EXPECT_EQ(empty->clipObject, nullptr);
  // With no clip object to carry, the call returns 0 and needs neither an image nor an error
  // report.
  EXPECT_EQ(ymso_ReprojectBoundaryPoints(empty.get(), nullptr, nullptr), 0);
}

TEST(OutputProjection, UnitsNames) {
  struct Case {
    int32_t type, number;
    // For type 0 the number selects the unit: 0 gives degrees, 2 gives feet, and the unlisted 7
    // falls back to meters. The projected type 1 gives meters as well.
    const char* name;
  } cases[] = {{0, 0, "degrees"}, {0, 2, "feet"}, {1, 32632, "meters"}, {0, 7, "meters"}};
  for (const Case& c : cases) {
    // A zeroed local on the stack, so it must not go through yprj_ProParametersFree. The name
    // returned is a heap text that the caller releases.
    Yprj_ProParameters pp{};
    pp.proType = c.type;
    pp.proNumber = c.number;
    Ytxt_Text* name = ymso_MapUnitsName(&pp);
    EXPECT_EQ(utf8(name), c.name);
    ymsc_HeapFree(name);
  }
  EXPECT_EQ(ymso_MapUnitsName(nullptr), nullptr);
}

// An image whose overlap region is the square 0..10, cut by a vertical line
// at x = 5 through cutline number `line` of the project.
struct ClipFixture {
  MosaicInfo p{ymso_MosaicInfoCreate(nullptr)};
  Ymso_Image* image = ymso_ImageCreate(u"b.tif", nullptr);
  Ymso_Intersect* x = ymso_IntersectCreate(nullptr);
  // Everything is handed to the project, and image and x remain as shortcuts into its lists. The
  // order of the adds matters: a.tif goes first so that b.tif lands at index 1, the imageIndex its
  // intersect names.
  ClipFixture() {
    Ymso_Image* first = ymso_ImageCreate(u"a.tif", nullptr);
    add(p->images, first);
    add(p->images, image);
    image->overlapRegion = squareRegion(0, 0, 10, u"b.tif");
    image->intersectCount = 1;
    // The zeroed allocation is the whole setup: the single index is 0, the one intersect of the
    // project.
    image->intersectIndices = static_cast<int32_t*>(ymsc_HeapCalloc(1, sizeof(int32_t)));
    x->imageIndex = 1;
    x->polygonIndex = 0;
    x->cutline_index = 0;
    // The intersect's own geometry: the overlap polygon it stands for.
    x->object->native = ymos_CoordinateBlockArrayCreate(1, nullptr);
    x->object->native->blocks[0] = ringBlock({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
    add(p->intersects, x);
    Ymso_Cutline* c = ymso_CutlineCreate(nullptr);
    c->object->native = ymos_CoordinateBlockArrayCreate(1, nullptr);
    // The line runs from y = -5 to 15, past both edges of the square, so it parts the square
    // completely into two halves of 5 x 10 = 50.
    c->object->native->blocks[0] = ringBlock({{{5, -5}, {5, 15}}});
    add(p->cutlines, c);
  }
  // Adds up the areas of all polygons of the clipped geometry. No clipped geometry counts as 0,
  // and so does a failed conversion to a region, so a lost cut cannot pass for one of 50.
  double clippedArea() {
    if (!image->object->clipped) return 0;
    Region r(ymos_CoordinateBlocksToRegion(image->object->clipped, nullptr));
    double a = 0;
    for (int32_t i = 0; r && i < r->npolygons; ++i) a += r->polygons[i].area;
    return a;
  }
};

TEST(ClipImageWithCutline, SidesCutTheOverlapAndSideZeroRemovesTheCut) {
  ClipFixture f;
  // One image is cut twice in a row. The second cut gives 50 again only if it starts from the
  // overlap; cutting what side 1 had left would leave nothing. The test does not tell which half
  // belongs to which side.
  for (int side : {1, 2}) {
    f.x->cutline_side = side;
    ymso_ClipImageWithCutline(f.p.get(), f.image, 1, nullptr);
    EXPECT_NEAR(f.clippedArea(), 50.0, 1e-9) << side;
  }
  // The image still holds the cut from side 2, so null afterwards shows that the old result was
  // removed and not just left uncomputed.
  f.x->cutline_side = 0;
  ymso_ClipImageWithCutline(f.p.get(), f.image, 1, nullptr);
  EXPECT_EQ(f.image->object->clipped, nullptr);
}

TEST(ClipImageWithCutline, CutlineWithoutGeometryIsLeftOut) {
  ClipFixture f;
  f.x->cutline_side = 1;
  ymso_ClipImageWithCutline(f.p.get(), f.image, 1, nullptr);
  // A working cut comes first, so the null that follows the loss of the cutline geometry proves
  // that stale clipping is dropped.
  ASSERT_NE(f.image->object->clipped, nullptr);
  // The file reader can hand over a cutline without any block, or with an
  // empty one, or an index past the cutlines.
  Ymso_Cutline* c = at<Ymso_Cutline>(f.p->cutlines, 0);
  // The cutline stays in the project, so its member is set to null after the delete to keep it
  // from being used or freed again.
  ymos_CoordinateBlockArrayDelete(c->object->native, nullptr);
  c->object->native = nullptr;
  ymso_ClipImageWithCutline(f.p.get(), f.image, 1, nullptr);
  EXPECT_EQ(f.image->object->clipped, nullptr);
  // An array with one entry whose block is left unset, so the call must check the block as well as
  // the array.
  c->object->native = ymos_CoordinateBlockArrayCreate(1, nullptr);
  ymso_ClipImageWithCutline(f.p.get(), f.image, 1, nullptr);
  EXPECT_EQ(f.image->object->clipped, nullptr);
  // The project has a single cutline, so index 7 has no entry in the list. It must be treated like
  // a missing cutline and not be followed.
  f.x->cutline_index = 7;
  ymso_ClipImageWithCutline(f.p.get(), f.image, 1, nullptr);
  EXPECT_EQ(f.image->object->clipped, nullptr);
}

}  // namespace
}  // namespace sctest::prj
