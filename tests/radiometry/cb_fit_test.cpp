// Surface fits: exact fits of each model, the refusals that leave a block
// all 0, the clamped axis ratio, the common-centre fits, and the slots with
// their sampling and the exclusion area they put in place for it.
#include <cmath>
#include <random>

#include "cb_fixtures.hpp"
#include "radiometry_records_internal.hpp"
#include "surface_fit.hpp"
#include "surface_models.hpp"

namespace sctest::radtest {
namespace {

// Points with z = f(x, y).
struct Points {
  std::vector<double> x, y, z;
};
Points grid(const std::vector<double>& xs, const std::vector<double>& ys,
            const std::function<double(double, double)>& f) {
  Points p;
  for (double y : ys)
    for (double x : xs) {
      p.x.push_back(x);
      p.y.push_back(y);
      p.z.push_back(f(x, y));
    }
  return p;
}
const std::vector<double> kXs = {0, 5, 10, 15, 20}, kYs = {10, 15, 20, 25, 30};

// The points as a statistics record (not owning the arrays).
Ymos_CBStats statsOf(Points& p) {
  Ymos_CBStats s{};
  s.size_x = s.size_y = 1;
  s.t_count = 1;
  s.npts = static_cast<int32_t>(p.z.size());
  s.x = p.x.data();
  s.y = p.y.data();
  s.z = p.z.data();
  return s;
}

CBInfo infoOf(int method) { return CBInfo(ymos_SetSurfaceMethod(nullptr, method, 0, 0, nullptr)); }

// Solves the points with the model; the report chain.
std::string solve(Ymos_CBInfo* info, Points& p) {
  Ymos_CBStats s = statsOf(p);
  Yerr_ErrorReport* err = nullptr;
  sc::yerr::Slot e(&err);
  sc::rad::solveLayer(info, &s, e);
  return chainOf(e.take());
}

double* block(const Ymos_CBInfo* info) { return info->methodTable->params; }

// The correction S brings each sample to the mean: z + S = mean.
double corrected(const Ymos_CBInfo* info, double x, double y, double z) {
  Rect r = f64Rect(1, 1, [&](int, int) { return z; });
  sc::own::Data coords(ygda_BaseDataCreate(2, 1, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr));
  ygda_BaseDataSetElement(coords.get(), 0, 0, x);
  ygda_BaseDataSetElement(coords.get(), 1, 0, y);
  info->methodTable->applyBuffer(r.get(), 0, 0, 1, 1, block(info), coords.get(), nullptr);
  return px(r.get(), 0, 0);
}

// Hands a copy of the points to the info as its layer statistics.
void handOver(Ymos_CBInfo* info, Points p) {
  Ymos_CBStats s{};
  s.size_x = s.size_y = 8;
  s.t_count = 64;
  s.npts = static_cast<int32_t>(p.z.size());
  auto copy = [&](const std::vector<double>& v) {
    auto* d = static_cast<double*>(ymsc_HeapCalloc(v.size(), sizeof(double)));
    std::copy(v.begin(), v.end(), d);
    return d;
  };
  s.x = copy(p.x);
  s.y = copy(p.y);
  s.z = copy(p.z);
  Yerr_ErrorReport* err = nullptr;
  ymos_CBInfoSetStats(info, &s, &err);
  ASSERT_EQ(chainOf(err), "");
  info->layerStatsValid = 1;
}

TEST(ColourBalanceFits, ExactSurfaces) {
  // Parabolic and conic: z = 300 - 2 ((x - 10)^2 + (y - 20)^2), mean 100, so
  // the correction is 2 q - 200.
  Points par = grid(kXs, kYs, [](double x, double y) {
    return 300 - 2 * ((x - 10) * (x - 10) + (y - 20) * (y - 20));
  });
  CBInfo p = infoOf(YMOS_SURFACE_PARABOLIC);
  ASSERT_EQ(solve(p.get(), par), "");
  const double want[6] = {10, 20, -200, 2, 1, 100};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(block(p.get())[i], want[i], 1e-9) << i;

  // Linear: z = 50 + 2x - 3y, mean 10: offset -40, scales -2 and 3.
  Points lin = grid(kXs, kYs, [](double x, double y) { return 50 + 2 * x - 3 * y; });
  CBInfo l = infoOf(YMOS_SURFACE_LINEAR);
  ASSERT_EQ(solve(l.get(), lin), "");
  const double wantLinear[4] = {-40, -2, 3, 10};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(block(l.get())[i], wantLinear[i], 1e-9) << i;

  // Conic on a cone: z = 100 - 3 sqrt(dx^2 + 2 dy^2) around (11, 19).
  Points cone =
      grid({0, 4, 8, 12, 16, 20, 24}, {6, 10, 14, 18, 22, 26, 30}, [](double x, double y) {
        return 100 - 3 * std::sqrt((x - 11) * (x - 11) + 2 * (y - 19) * (y - 19));
      });
  CBInfo c = infoOf(YMOS_SURFACE_CONIC);
  ASSERT_EQ(solve(c.get(), cone), "");
  for (size_t i = 0; i < cone.z.size(); ++i)
    EXPECT_NEAR(corrected(c.get(), cone.x[i], cone.y[i], cone.z[i]), block(c.get())[5], 0.5) << i;
  EXPECT_NEAR(block(c.get())[0], 11, 0.5);
  EXPECT_NEAR(block(c.get())[1], 19, 0.5);

  // Exponential: z - zmin + 10 = exp(c + s q) exactly when the smallest
  // exp(...) is 10, here at the corner farthest from the centre (9, 21).
  const double c0 = std::log(10.0) + 0.002 * 242;
  Points ex = grid(kXs, kYs, [&](double x, double y) {
    return 40 + std::exp(c0 - 0.002 * ((x - 9) * (x - 9) + (y - 21) * (y - 21)));
  });
  CBInfo x = infoOf(YMOS_SURFACE_EXPONENTIAL);
  ASSERT_EQ(solve(x.get(), ex), "");
  double mean = 0;
  for (double z : ex.z) mean += z;
  mean /= static_cast<double>(ex.z.size());
  const double wantExp[7] = {9, 21, c0, -0.002, mean - 50 + 10, mean, 1};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(block(x.get())[i], wantExp[i], 1e-9) << i;
}

TEST(ColourBalanceFits, PointsThatCannotBeSolvedLeaveTheBlockZero) {
  struct Case {
    const char* what;
    int method;
    Points points;
    bool solved;
  };
  auto four = grid({0, 10}, {0, 10}, [](double x, double y) { return x * x + y; });
  auto flat = grid(kXs, kYs, [](double, double) { return 42; });
  auto three = grid({0, 10, 20}, {5}, [](double x, double) { return x; });
  three.x[2] = 5;
  three.y[2] = 20;
  std::vector<Case> cases = {
      {"parabolic, 4 points", YMOS_SURFACE_PARABOLIC, four, false},
      {"exponential, 4 points", YMOS_SURFACE_EXPONENTIAL, four, false},
      {"conic, 4 points", YMOS_SURFACE_CONIC, four, false},
      {"linear, 4 points", YMOS_SURFACE_LINEAR, four, true},
      {"linear, 3 points", YMOS_SURFACE_LINEAR, three, true},
      {"parabolic, all equal", YMOS_SURFACE_PARABOLIC, flat, false},
      {"exponential, all equal", YMOS_SURFACE_EXPONENTIAL, flat, false},
      {"conic, all equal", YMOS_SURFACE_CONIC, flat, false},
      {"linear, all equal", YMOS_SURFACE_LINEAR, flat, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBInfo info = infoOf(c.method);
    std::fill(block(info.get()), block(info.get()) + 4, 7.0);  // stale values
    const std::string report = solve(info.get(), c.points);
    const int n = sc::rad::parameterCount(c.method);
    if (!c.solved) {
      EXPECT_NE(report.find("Couldn't solve image!"), std::string::npos) << report;
      for (int i = 0; i < n; ++i) EXPECT_EQ(block(info.get())[i], 0) << i;
    } else {
      EXPECT_EQ(report, "");
    }
  }
  // All equal values: the linear surface is 0 with the mean.
  CBInfo l = infoOf(YMOS_SURFACE_LINEAR);
  ASSERT_EQ(solve(l.get(), flat), "");
  EXPECT_NEAR(block(l.get())[0], 0, 1e-12);
  EXPECT_NEAR(block(l.get())[1], 0, 1e-12);
  EXPECT_NEAR(block(l.get())[2], 0, 1e-12);
  EXPECT_EQ(block(l.get())[3], 42);
}

TEST(ColourBalanceFits, AxisRatiosStayWithinTheirRange) {
  // A paraboloid 50 times steeper in y than in x, with noise.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 0.5);
  Points p =
      grid({0, 10, 20, 30, 40, 50, 60}, {0, 10, 20, 30, 40, 50, 60}, [&](double x, double y) {
        return 200 - 0.001 * ((x - 30) * (x - 30) + 50 * (y - 30) * (y - 30)) + noise(rng);
      });
  for (int method : {YMOS_SURFACE_PARABOLIC, YMOS_SURFACE_CONIC, YMOS_SURFACE_EXPONENTIAL}) {
    SCOPED_TRACE(method);
    CBInfo info = infoOf(method);
    if (solve(info.get(), p) != "") continue;  // a failed fit leaves 0s, checked elsewhere
    const double ratio = block(info.get())[method == YMOS_SURFACE_EXPONENTIAL ? 6 : 4];
    EXPECT_GE(ratio, 0.1);
    EXPECT_LE(ratio, 10.0);
  }
  // The common centre clamps every layer's ratio too.
  CBInfo a = infoOf(YMOS_SURFACE_PARABOLIC), b = infoOf(YMOS_SURFACE_PARABOLIC);
  handOver(a.get(), p);
  handOver(b.get(), p);
  Yerr_ErrorReport* err = nullptr;
  Ymos_CBInfo* infos[2] = {a.get(), b.get()};
  sc::yerr::Slot e(&err);
  ASSERT_EQ(sc::rad::solveCommonCentre(infos, 2, 60, 60, e), 0) << chainOf(e.take());
  for (Ymos_CBInfo* i : infos) {
    EXPECT_GE(block(i)[4], 0.1);
    EXPECT_LE(block(i)[4], 10.0);
  }
}

TEST(ColourBalanceFits, CommonCentre) {
  // Two bands of one surface around (10, 20), each with its own scale: a
  // paraboloid, or for the exponential model exp(c - s q) above a floor.
  for (int method : {YMOS_SURFACE_PARABOLIC, YMOS_SURFACE_CONIC, YMOS_SURFACE_EXPONENTIAL}) {
    SCOPED_TRACE(method);
    auto band = [&](double scale, double top) {
      return grid(kXs, kYs, [=](double x, double y) {
        const double q = (x - 10) * (x - 10) + (y - 20) * (y - 20);
        return method == YMOS_SURFACE_EXPONENTIAL ? 40 + std::exp(std::log(top) - 0.005 * scale * q)
                                                  : top - scale * q;
      });
    };
    CBInfo a = infoOf(method), b = infoOf(method), thin = infoOf(method);
    handOver(a.get(), band(2, 300));
    handOver(b.get(), band(1, 200));
    // A layer of 4 points gets a block of 0s; the others are fitted.
    handOver(thin.get(), grid({0, 10}, {0, 10}, [](double x, double) { return x; }));
    std::fill(block(thin.get()), block(thin.get()) + 4, 7.0);
    Ymos_CBInfo* infos[3] = {a.get(), b.get(), thin.get()};
    Yerr_ErrorReport* err = nullptr;
    sc::yerr::Slot e(&err);
    ASSERT_EQ(sc::rad::solveCommonCentre(infos, 3, 20, 40, e), 0) << chainOf(e.take());
    for (int i = 0; i < sc::rad::parameterCount(method); ++i) EXPECT_EQ(block(thin.get())[i], 0);
    const double* pa = block(a.get());
    const double* pb = block(b.get());
    EXPECT_EQ(pa[0], pb[0]);
    EXPECT_EQ(pa[1], pb[1]);
    if (method == YMOS_SURFACE_PARABOLIC) {
      EXPECT_NEAR(pa[0], 10, 1e-3);
      EXPECT_NEAR(pa[1], 20, 1e-3);
      EXPECT_NEAR(pa[3], 2, 1e-3);
      EXPECT_NEAR(pb[3], 1, 1e-3);
      EXPECT_EQ(pa[5], 100);
    }
    // Whatever the model, the surface brings the samples nearer the mean.
    for (Ymos_CBInfo* info : {a.get(), b.get()}) {
      const Ymos_CBStats& s = info->layerStats;
      const double mean = block(info)[5];
      double before = 0, after = 0;
      for (int i = 0; i < s.npts; ++i) {
        before += std::fabs(s.z[i] - mean);
        after += std::fabs(corrected(info, s.x[i], s.y[i], s.z[i]) - mean);
      }
      EXPECT_LT(after, 0.5 * before);
    }
  }
}

TEST(ColourBalanceFits, CommonCentreOverOneUsedLayerIsNotZero) {
  // One layer with points, the other with too few: the fit over the single
  // used layer must still move from its start and give a real surface.
  CBInfo a = infoOf(YMOS_SURFACE_PARABOLIC), thin = infoOf(YMOS_SURFACE_PARABOLIC);
  handOver(a.get(), grid(kXs, kYs, [](double x, double y) {
             return 300 - 2 * ((x - 10) * (x - 10) + (y - 20) * (y - 20));
           }));
  handOver(thin.get(), grid({0}, {0}, [](double, double) { return 1; }));
  Ymos_CBInfo* infos[2] = {a.get(), thin.get()};
  Yerr_ErrorReport* err = nullptr;
  sc::yerr::Slot e(&err);
  ASSERT_EQ(sc::rad::solveCommonCentre(infos, 2, 20, 40, e), 0) << chainOf(e.take());
  const double* p = block(a.get());
  EXPECT_NE(p[3], 0) << "a zero scale leaves the band unbalanced";
  EXPECT_NEAR(p[0], 10, 0.05);
  EXPECT_NEAR(p[1], 20, 0.05);
  EXPECT_NEAR(p[3], 2, 0.01);
}

TEST(ColourBalanceFits, SlotsSampleAndRestoreTheExclusionArea) {
  TempDir dir;
  // A 64 x 64 image bright in its middle: sampled, fitted, balanced.
  writeImage(dir.file("s.tif"), 64, 64, 1, [](int, int x, int y) {
    return 200 - 0.05 * ((x - 32) * (x - 32) + (y - 30) * (y - 30));
  });
  OpenLayer l(dir.file("s.tif"));
  Yimg_Layer* layer = l.layer.get();
  // The layer holds an AOI of its own; the fit puts the exclusion area (a
  // corner) in place for the sampling and gives the layer its AOI back.
  Aoi held = fileRect(64, 64, 0, 0, 5, 5);
  ASSERT_EQ(yimg_LayerChangeOptions(layer, nullptr, YIMG_OPT_AOI, held.get(), 0), 0);
  Aoi exclusion = fileRect(64, 64, 50.5, 50.5, 64, 64);
  CBInfo info = infoOf(YMOS_SURFACE_PARABOLIC);
  setGrid(info->layerStats, 6, 6);
  Yerr_ErrorReport* err = nullptr;
  info->methodTable->autoCalc(info.get(), layer, exclusion.get(), nullptr, nullptr, nullptr, &err);
  ASSERT_EQ(chainOf(err), "");
  EXPECT_EQ(info->layerStatsValid, 1);
  EXPECT_EQ(info->layerStats.npts, 35);  // the corner cell is excluded
  EXPECT_NEAR(block(info.get())[0], 32, 0.5);
  EXPECT_NEAR(block(info.get())[1], 30, 0.5);
  EXPECT_NEAR(block(info.get())[3], 0.05, 0.005);
  const auto* back = static_cast<const Yaoi_AreaOfInterest*>(yimg_LayerAoiGet(layer));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count, 1);
  EXPECT_EQ(back->box.xmax, 5);

  // With intensity statistics the slot samples those and leaves the layer's
  // alone.
  info->useIntensityStats = 1;
  setGrid(info->intensityStats, 3, 3);
  info->methodTable->autoCalc(info.get(), layer, nullptr, nullptr, nullptr, nullptr, &err);
  ASSERT_EQ(chainOf(err), "");
  EXPECT_EQ(info->intensityStats.npts, 9);
  EXPECT_EQ(info->layerStats.npts, 35);

  // A failed sampling is reported through the slot; nothing is marked valid.
  info->useIntensityStats = 0;
  info->layerStatsValid = 0;
  info->layerStats.size_x = 0;
  info->methodTable->autoCalc(info.get(), layer, exclusion.get(), nullptr, nullptr, nullptr, &err);
  EXPECT_EQ(chainOf(err),
            "ymos_AutoCalcParabolic: Failed to calculate stats! <- ymos_CalcStats: Invalid grid "
            "size 0 x 6!");
  EXPECT_EQ(info->layerStatsValid, 0);
  EXPECT_NE(yimg_LayerAoiGet(layer), nullptr);
}

}  // namespace
}  // namespace sctest::radtest
