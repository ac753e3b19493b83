// Output grids: the straight rule with the leftover preference, the rotated
// grid of an output area, and the largest output size.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixtures.hpp"
#include "request_internal.hpp"
#include "sc_regions.hpp"

using namespace sctest::engtest;

namespace {

int32_t columnsOf(double extent, bool exchanged = false, bool anyLeftover = false) {
  sc::own::MapInfo m = exchanged ? mapInfo(extent, 0.0, 0.0, -extent, 1.0, 1.0)
                                 : mapInfo(0.0, 0.0, extent, -extent, 1.0, 1.0);
  int32_t columns = -1, rows = -1;
  EXPECT_TRUE(sc::eng::outputGridSize(*m, &columns, &rows, nullptr, nullptr, anyLeftover));
  EXPECT_EQ(rows, columns);  // the rows follow the same rule
  return columns;
}

// A request of the given outputs (not owned).
struct Request {
  std::vector<Ymos_MosaicOutput*> list;
  Ymos_MosaicInfoX info{};
  explicit Request(std::vector<Ymos_MosaicOutput*> outputs, int32_t bands = 1)
      : list(std::move(outputs)) {
    info.nbands = bands;
    info.noutputs = static_cast<int32_t>(list.size());
    info.outputs = list.data();
  }
};

// Carries one point through a transform.
Ymos_Point carry(const Yxfr_XForm* t, double x, double y) {
  sc::own::Data m(ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr));
  ygda_BaseDataSetElement(m.get(), 0, 0, x);
  ygda_BaseDataSetElement(m.get(), 1, 0, y);
  EXPECT_EQ(yxfr_Transform(t, m.get(), m.get(), nullptr), 0);
  return {ygda_BaseDataGetElement(m.get(), 0, 0), ygda_BaseDataGetElement(m.get(), 1, 0)};
}

}  // namespace

TEST(OutputGrid, LeftoverShareOfAPixelAddsAColumnReadAtEveryCall) {
  struct Case {
    double percent, extent;
    int32_t columns;
  };
  const Case cases[] = {{10.0, 10.0, 11},  {10.0, 10.0625, 11}, {10.0, 10.25, 12},
                        {50.0, 10.25, 11}, {50.0, 10.5, 12},    {50.0, 10.0, 11}};
  for (const Case& c : cases) {
    NumberPreference pref(u"seamcraft", u"min_pixel_perc", c.percent, 10.0);
    SCOPED_TRACE(testing::Message() << c.percent << "% of " << c.extent);
    EXPECT_EQ(columnsOf(c.extent), c.columns);
    EXPECT_EQ(columnsOf(c.extent, true), c.columns);  // corners exchanged
    // The first driver's rule: any leftover adds the column, whatever the
    // preference.
    const int32_t any = c.extent > 10.0 ? 12 : 11;
    EXPECT_EQ(columnsOf(c.extent, false, true), any);
    EXPECT_EQ(columnsOf(c.extent, true, true), any);
  }
  // A map information without a usable pixel size has no grid.
  sc::own::MapInfo flat = mapInfo(0, 0, 10, -10, 0.0, 1.0);
  int32_t columns = 7, rows = 7;
  EXPECT_FALSE(sc::eng::outputGridSize(*flat, &columns, &rows));
  EXPECT_EQ(columns, 7);
}

TEST(RotationXForm, GridAlongTheFirstEdgeOfTheArea) {
  struct Case {
    std::vector<Ymos_Point> ring;  // map coordinates, counter-clockwise
    int32_t columns, rows;
    Ymos_Point origin;  // map position of grid pixel (0, 0)
  };
  const double s = std::sin(M_PI / 6), k = std::cos(M_PI / 6);
  // Pixel space of the output (rows down) from map: column x, row 100 - y.
  auto map = [](double col, double row) { return Ymos_Point{col, 100.0 - row}; };
  const Ymos_Point p0 = map(10, 30), p1 = map(10 + 20.5 * k, 30 + 20.5 * s);
  const Ymos_Point p3 = map(10 + 8.5 * s, 30 - 8.5 * k);
  const Ymos_Point p2 = {p1.x + (p3.x - p0.x), p1.y + (p3.y - p0.y)};
  const Case cases[] = {
      {{{10, 90}, {10, 79.5}, {30.5, 79.5}, {30.5, 90}}, 11, 21, {30.5, 90}},
      // First edge at 30 degrees to the pixel rows.
      {{p0, p1, p2, p3}, 21, 9, p3},
  };
  for (const Case& c : cases) {
    HeapBalance balance;
    sc::own::MapInfo m = mapInfo(0, 100, 100, 0, 1, 1);
    Ymos_MosaicOutput out{};
    out.mapInfo = m.get();
    out.area = sctest::ringRegion(c.ring, u"out");
    out.rotation = yxfr_XFormCreateUnity();  // the caller's request, replaced
    int32_t columns = 0, rows = 0;
    Yerr_ErrorReport* err = nullptr;
    ymos_CalculateRotationXForm(nullptr, &out, &columns, &rows, &err);
    EXPECT_EQ(err, nullptr) << sctest::chain(err);
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(rows, c.rows);
    ASSERT_NE(out.rotation, nullptr);
    const Ymos_Point at = carry(out.rotation, 0, 0);
    EXPECT_NEAR(at.x, c.origin.x, 1e-9);
    EXPECT_NEAR(at.y, c.origin.y, 1e-9);
    yxfr_XFormFree(&out.rotation, nullptr);
    ymos_RegionFree(out.area);
  }
}

TEST(RotationXForm, WithoutAnAreaOrWithTooFewPointsThereIsNoRotation) {
  HeapBalance balance;
  sc::own::MapInfo m = mapInfo(0, 100, 100, 0, 1, 1);
  Ymos_MosaicOutput out{};
  out.mapInfo = m.get();
  out.rotation = yxfr_XFormCreateUnity();
  int32_t columns = 5, rows = 6;
  Yerr_ErrorReport* err = nullptr;
  ymos_CalculateRotationXForm(nullptr, &out, &columns, &rows, &err);
  EXPECT_EQ(out.rotation, nullptr);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(columns, 5);

  // An area whose first ring has three points is a report, not a read past
  // its end; the counts stay.
  out.area = sctest::ringRegion({{10, 90}, {30, 90}, {20, 70}}, u"out");
  out.rotation = yxfr_XFormCreateUnity();
  ymos_CalculateRotationXForm(nullptr, &out, &columns, &rows, &err);
  Report owned(err);
  EXPECT_NE(err, nullptr);
  EXPECT_EQ(out.rotation, nullptr);
  EXPECT_EQ(columns, 5);
  EXPECT_EQ(rows, 6);
  ymos_RegionFree(out.area);
}

TEST(MosaicGetMaxOutSize, LargestOutputAndItsFailures) {
  HeapBalance balance;
  sc::own::MapInfo small = mapInfo(0, 99, 99, 0, 1, 1);       // 100 x 100
  sc::own::MapInfo large = mapInfo(0, 199, 299, 0, 1, 1);     // 300 x 200
  sc::own::MapInfo huge = mapInfo(0, 39999, 39999, 0, 1, 1);  // 40000 x 40000
  Ymos_MosaicOutput a{}, b{}, none{}, giant{};
  a.mapInfo = small.get();
  b.mapInfo = large.get();
  giant.mapInfo = huge.get();
  Yerr_ErrorReport* err = nullptr;

  Request empty({});
  EXPECT_EQ(ymos_MosaicGetMaxOutSize(&empty.info, &err), 0);
  EXPECT_EQ(err, nullptr);

  Request two({&a, &b}, 3);
  EXPECT_EQ(ymos_MosaicGetMaxOutSize(&two.info, &err), 3 * 300 * 200);
  EXPECT_EQ(err, nullptr);

  // A second output without map information: the first one's size and a
  // report.
  Request missing({&a, &none, &b});
  EXPECT_EQ(ymos_MosaicGetMaxOutSize(&missing.info, &err), 100 * 100);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::message(err), "Error getting map information!");
  Report(err).reset();

  // Three bands of 40000 x 40000 pixels pass 32 bits: a report, not a
  // wrapped product.
  Request overflow({&b, &giant, &a}, 3);
  EXPECT_EQ(ymos_MosaicGetMaxOutSize(&overflow.info, &err), 3 * 300 * 200);
  EXPECT_NE(err, nullptr);
  Report(err).reset();
  Request fits({&giant});
  EXPECT_EQ(ymos_MosaicGetMaxOutSize(&fits.info, &err), 40000 * 40000);
  EXPECT_EQ(err, nullptr);

  // A rotated output is sized by its rotated grid, and its rotation
  // replaced.
  Ymos_MosaicOutput rotated{};
  rotated.mapInfo = small.get();
  rotated.area = sctest::ringRegion({{10, 90}, {10, 79.5}, {30.5, 79.5}, {30.5, 90}}, u"r");
  Yxfr_XForm* asked = yxfr_XFormCreateUnity();
  rotated.rotation = asked;
  Request turned({&rotated}, 2);
  EXPECT_EQ(ymos_MosaicGetMaxOutSize(&turned.info, &err), 2 * 11 * 21);
  EXPECT_EQ(err, nullptr);
  EXPECT_NE(rotated.rotation, nullptr);
  yxfr_XFormFree(&rotated.rotation, nullptr);
  ymos_RegionFree(rotated.area);
}
