// Least-squares polynomial fits, residuals and RMS.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "numeric_fixtures.hpp"
#include "sc_test.hpp"
#include "yfga.h"

using namespace sctest::numtest;

namespace {

// An nx x ny grid of points spaced by step from (x0, y0).
Data grid(int nx, int ny, double x0, double y0, double step) {
  std::vector<std::array<double, 2>> p;
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) p.push_back({x0 + c * step, y0 + r * step});
  return points(p);
}

Data mapped(const Ygda_BaseData* from,
            const std::function<std::array<double, 2>(double, double)>& f) {
  std::vector<std::array<double, 2>> p;
  for (int i = 0; i < from->columns; ++i) p.push_back(f(at(from, i)[0], at(from, i)[1]));
  return points(p);
}

Poly fit(int order, const Ygda_BaseData* to, const Ygda_BaseData* from,
         Yerr_ErrorReport** err = nullptr) {
  Poly p(yfga_BasePolynomialCreate(order, 2, 2, YGDA_F64, nullptr));
  if (yfga_DerivePolyCoefs(to, from, p.get(), err) != 0) return nullptr;
  return p;
}

double totalRms(const Ygda_BaseData* from, const Ygda_BaseData* to, const Yfga_Polynomial* p) {
  double total = -1;
  EXPECT_EQ(yfga_ComputePolyErrors(from, to, p, nullptr, nullptr, &total, nullptr), 0);
  return total;
}

}  // namespace

TEST(PolynomialFit, ExactAffineOnSixteenPointsHasZeroRms) {
  Data from = grid(4, 4, 0, 0, 1);
  Data to = mapped(from.get(), [](double x, double y) {
    return std::array<double, 2>{3 + 2 * x - 0.5 * y, -1 + 0.25 * x + 4 * y};
  });
  Poly p = fit(1, to.get(), from.get());
  ASSERT_TRUE(p);
  EXPECT_NEAR(row(p->constants, 0)[0], 3, 1e-12);
  EXPECT_NEAR(row(p->coefficients, 0)[0], 2, 1e-12);
  EXPECT_NEAR(row(p->coefficients, 0)[1], -0.5, 1e-12);
  EXPECT_NEAR(row(p->constants, 1)[0], -1, 1e-12);
  EXPECT_NEAR(row(p->coefficients, 1)[0], 0.25, 1e-12);
  EXPECT_NEAR(row(p->coefficients, 1)[1], 4, 1e-12);
  EXPECT_NEAR(totalRms(from.get(), to.get(), p.get()), 0, 1e-12);
}

TEST(PolynomialFit, TooFewPointsOrRankDeficientIsAReport) {
  Data four = grid(2, 2, 0, 0, 1);
  Poly p(yfga_BasePolynomialCreate(2, 2, 2, YGDA_F64, nullptr));
  row(p->constants, 0)[0] = 42;  // left alone on failure
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yfga_DerivePolyCoefs(four.get(), four.get(), p.get(), &err), -1);
  EXPECT_EQ(sctest::message(err), "4 points are too few for a polynomial of order 2 (6 needed)");
  Report r1(err);
  EXPECT_EQ(row(p->constants, 0)[0], 42);

  // Enough points, but collinear: an affine fit is not determined.
  Data line = points({{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 8}});
  EXPECT_FALSE(fit(1, line.get(), line.get(), &err));
  EXPECT_NE(sctest::message(err).find("rank-deficient"), std::string::npos);
  Report r2(err);

  // Enough points on only three distinct positions.
  Data repeated = points({{0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 1}});
  EXPECT_FALSE(fit(2, repeated.get(), repeated.get(), &err));
  Report r3(err);

  // Order 2 on a 3 x 3 grid is exactly determined; order 3 on it is not
  // (10 unknowns, 9 points).
  Data g3 = grid(3, 3, 0, 0, 1);
  EXPECT_TRUE(fit(2, g3.get(), g3.get()));
  EXPECT_FALSE(fit(3, g3.get(), g3.get(), &err));
  Report r4(err);
}

// Fits of orders 1 to 3 at map coordinates around a million stay accurate:
// map (x, y) of a 10 km square around (500000, 5000000) to pixels.
TEST(PolynomialFit, OrdersOneToThreeAtLargeMapCoordinates) {
  const double x0 = 500000, y0 = 5000000, step = 1000;
  Data map = grid(11, 11, x0, y0, step);
  for (int order = 1; order <= 3; ++order) {
    SCOPED_TRACE(order);
    auto pixel = [&](double x, double y) {
      const double u = (x - x0) / 10000, v = (y - y0) / 10000;  // 0..1
      double c = 5000 * u + 30 * v, r = 5000 * (1 - v) + 20 * u;
      if (order >= 2) c += 3 * u * u - 2 * u * v + v * v, r += 4 * v * v;
      if (order >= 3) c += 1.5 * u * u * u - v * v * v, r += 0.5 * u * u * v;
      return std::array<double, 2>{c, r};
    };
    Data pix = mapped(map.get(), pixel);
    Poly p = fit(order, pix.get(), map.get());
    ASSERT_TRUE(p);
    EXPECT_LT(totalRms(map.get(), pix.get(), p.get()), 1e-6);
    // Between the grid points as well.
    Data off = points({{x0 + 1234.5, y0 + 8765.4}, {x0 + 9999, y0 + 1}});
    Data want = mapped(off.get(), pixel);
    EXPECT_LT(totalRms(off.get(), want.get(), p.get()), 1e-6);
  }
}

// Residuals are fitted - to; per-axis RMS over n; total RMS the radial one.
TEST(PolynomialFit, ResidualsAndRms) {
  Data from = points({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  Data to = points({{1, 0}, {2, 0}, {1, 1}, {2, 1}});
  Poly p = poly(1, {1, 0}, {1, 0}, {0, 1});  // the exact map ...
  row(p->constants, 0)[0] += 0.3;            // ... shifted by (0.3, -0.4)
  row(p->constants, 1)[0] -= 0.4;
  Data residuals(ygda_BaseDataCreate(2, 4, YGDA_F64, 2, 0, nullptr));
  Data rms(ygda_BaseDataCreate(2, 1, YGDA_F64, 1, 0, nullptr));
  double total = 0;
  ASSERT_EQ(yfga_ComputePolyErrors(from.get(), to.get(), p.get(), residuals.get(), rms.get(),
                                   &total, nullptr),
            0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(at(residuals.get(), i)[0], 0.3, 1e-12);
    EXPECT_NEAR(at(residuals.get(), i)[1], -0.4, 1e-12);
  }
  EXPECT_NEAR(row(rms.get(), 0)[0], 0.3, 1e-12);
  EXPECT_NEAR(row(rms.get(), 1)[0], 0.4, 1e-12);
  EXPECT_NEAR(total, 0.5, 1e-12);

  // Unequal residuals: total = sqrt(sum(dx^2 + dy^2) / n) = sqrt(rmsx^2 + rmsy^2).
  row(to.get(), 0)[0] += 1;
  row(to.get(), 1)[2] -= 2;
  ASSERT_EQ(
      yfga_ComputePolyErrors(from.get(), to.get(), p.get(), nullptr, rms.get(), &total, nullptr),
      0);
  const double sx = 0.7 * 0.7 + 3 * 0.09, sy = 3 * 0.16 + 1.6 * 1.6;
  EXPECT_NEAR(row(rms.get(), 0)[0], std::sqrt(sx / 4), 1e-12);
  EXPECT_NEAR(row(rms.get(), 1)[0], std::sqrt(sy / 4), 1e-12);
  EXPECT_NEAR(total, std::sqrt((sx + sy) / 4), 1e-12);

  Yerr_ErrorReport* err = nullptr;
  Data three(ygda_BaseDataCreate(2, 3, YGDA_F64, 2, 0, nullptr));
  EXPECT_EQ(
      yfga_ComputePolyErrors(from.get(), to.get(), p.get(), three.get(), nullptr, &total, &err),
      -1);
  Report r(err);
}

// A noisy fit: the least-squares residuals are orthogonal to the terms, so
// refitting the fitted values reproduces the polynomial.
TEST(PolynomialFit, NoisyFitIsTheLeastSquaresSolution) {
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0, 0.5);
  Data from = grid(6, 5, -100, 40, 7);
  Data to = mapped(from.get(), [&](double x, double y) {
    return std::array<double, 2>{2 * x + y + noise(rng), x - y + 1e-3 * x * y + noise(rng)};
  });
  Poly p = fit(2, to.get(), from.get());
  ASSERT_TRUE(p);
  Data residuals(ygda_BaseDataCreate(2, from->columns, YGDA_F64, 2, 0, nullptr));
  ASSERT_EQ(yfga_ComputePolyErrors(from.get(), to.get(), p.get(), residuals.get(), nullptr, nullptr,
                                   nullptr),
            0);
  // Normal equations: sum of residual * term = 0 for every term.
  for (int axis = 0; axis < 2; ++axis)
    for (auto term : std::vector<std::function<double(double, double)>>{
             [](double, double) { return 1.0; }, [](double x, double) { return x; },
             [](double, double y) { return y; }, [](double x, double y) { return x * y; }}) {
      double s = 0, scale = 0;
      for (int i = 0; i < from->columns; ++i) {
        const double t = term(at(from.get(), i)[0], at(from.get(), i)[1]);
        s += row(residuals.get(), axis)[i] * t;
        scale += std::fabs(t);
      }
      EXPECT_NEAR(s / scale, 0, 1e-9);
    }
}
