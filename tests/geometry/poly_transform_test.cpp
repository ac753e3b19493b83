// Polynomials on points and point matrices: evaluation of every order
// against a plain sum of terms, the order limit, and the densification rule.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sc_test.hpp"
#include "sctest_owners.hpp"
#include "ymos_reprojection.h"
#include "ymsc.h"

namespace {

using sctest::Poly;
using Matrix = sctest::Data;

// A polynomial of the order with the given constants and term coefficients.
Poly makePoly(int32_t order, double cx, double cy, const std::vector<double>& ax,
              const std::vector<double>& ay) {
  Poly p(yfga_BasePolynomialCreate(order, 2, 2, YGDA_F64, nullptr));
  EXPECT_TRUE(p);
  ygda_BaseDataSetElement(p->constants, 0, 0, cx);
  ygda_BaseDataSetElement(p->constants, 1, 0, cy);
  for (size_t t = 0; t < ax.size(); ++t)
    ygda_BaseDataSetElement(p->coefficients, 0, static_cast<int32_t>(t), ax[t]);
  for (size_t t = 0; t < ay.size(); ++t)
    ygda_BaseDataSetElement(p->coefficients, 1, static_cast<int32_t>(t), ay[t]);
  return p;
}

// The plain sum c + sum over terms x^(d-k) y^k of every degree d.
Ymos_Point reference(int32_t order, double cx, double cy, const std::vector<double>& ax,
                     const std::vector<double>& ay, Ymos_Point p) {
  double ox = cx, oy = cy;
  size_t t = 0;
  for (int32_t d = 1; d <= order; ++d)
    for (int32_t k = 0; k <= d; ++k, ++t) {
      double term = std::pow(p.x, d - k) * std::pow(p.y, k);
      ox += ax[t] * term;
      oy += ay[t] * term;
    }
  return {ox, oy};
}

Matrix matrixOf(const std::vector<Ymos_Point>& pts) {
  Matrix m(ygda_BaseDataCreate(2, static_cast<int32_t>(pts.size()), YGDA_F64, YGDA_OBJECT_COORDS, 0,
                               nullptr));
  for (size_t i = 0; i < pts.size(); ++i) {
    ygda_BaseDataSetElement(m.get(), 0, static_cast<int32_t>(i), pts[i].x);
    ygda_BaseDataSetElement(m.get(), 1, static_cast<int32_t>(i), pts[i].y);
  }
  return m;
}

std::vector<Ymos_Point> pointsOf(const Ygda_BaseData* m) {
  std::vector<Ymos_Point> out;
  for (int32_t i = 0; i < m->columns; ++i)
    out.push_back({ygda_BaseDataGetElement(m, 0, i), ygda_BaseDataGetElement(m, 1, i)});
  return out;
}

TEST(PolyTransPoints, EveryOrderMatchesThePlainSumOfTerms) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coef(-0.5, 0.5), coord(-1.3, 1.3);
  for (int32_t order : {0, 1, 2, 3, 4, 6, 101}) {
    SCOPED_TRACE(order);
    int32_t terms = yfga_PolynomialTermCount(order);
    std::vector<double> ax(terms), ay(terms);
    // Small high-degree terms keep order 101 within double range.
    for (int32_t t = 0; t < terms; ++t) {
      ax[t] = coef(rng) / (1 + t);
      ay[t] = coef(rng) / (1 + t);
    }
    Poly p = makePoly(order, 3.0, -2.0, ax, ay);
    std::vector<Ymos_Point> in(25), out(25);
    for (auto& q : in) q = {coord(rng), coord(rng)};
    Yerr_ErrorReport* err = nullptr;
    ymos_2DPolyTransPoints(p.get(), in.data(), out.data(), 25, &err);
    ASSERT_EQ(err, nullptr) << sctest::chain(err);
    for (size_t i = 0; i < in.size(); ++i) {
      Ymos_Point r = reference(order, 3.0, -2.0, ax, ay, in[i]);
      EXPECT_NEAR(out[i].x, r.x, 1e-9 * (1 + std::fabs(r.x)));
      EXPECT_NEAR(out[i].y, r.y, 1e-9 * (1 + std::fabs(r.y)));
    }
    // A null out carries the points in place.
    ymos_2DPolyTransPoints(p.get(), in.data(), nullptr, 25, &err);
    ASSERT_EQ(err, nullptr);
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(in[i].x, out[i].x);
  }
}

TEST(PolyTransPoints, OrderFourUsesItsFourteenTermColumns) {
  // Only the last term (y^4) is set: a reader of fewer columns would miss it.
  std::vector<double> ax(14, 0.0), ay(14, 0.0);
  ax[13] = 1.0;
  ay[9] = 1.0;  // x^4
  Poly p = makePoly(4, 0.0, 0.0, ax, ay);
  ASSERT_EQ(p->coefficients->columns, 14);
  Ymos_Point pt{2.0, 3.0};
  ymos_2DPolyTransPoints(p.get(), &pt, nullptr, 1, nullptr);
  EXPECT_DOUBLE_EQ(pt.x, 81.0);
  EXPECT_DOUBLE_EQ(pt.y, 16.0);
}

TEST(PolyTransPoints, RejectsOrdersBeyondItsTableAndBadPolynomials) {
  Ymos_Point pt{1.0, 1.0};
  // The record is written directly, so an order beyond the evaluator's table
  // of powers can reach it with coefficients enough for that order.
  Poly big(yfga_BasePolynomialCreate(101, 2, 2, YGDA_F64, nullptr));
  ASSERT_TRUE(big);
  ygda_BaseDataDelete(big->coefficients);
  big->coefficients =
      ygda_BaseDataCreate(2, 103 * 104 / 2 - 1, YGDA_F64, YGDA_OBJECT_TABLE, 0, nullptr);
  big->order = 102;
  Poly flat(yfga_PolyCreate2DIdentity(0, nullptr));
  flat->outputs = 1;
  for (const Yfga_Polynomial* p : {static_cast<const Yfga_Polynomial*>(nullptr),
                                   static_cast<const Yfga_Polynomial*>(big.get()),
                                   static_cast<const Yfga_Polynomial*>(flat.get())}) {
    Yerr_ErrorReport* err = nullptr;
    ymos_2DPolyTransPoints(p, &pt, nullptr, 1, &err);
    EXPECT_EQ(sctest::message(err), "Invalid inputs");
    yerr_DeleteErrorReport(err);
    EXPECT_EQ(pt.x, 1.0);
  }
  flat->outputs = 2;
}

// y' = y + a x^2 over the segment (0, 0)-(2, 0): the carried midpoint (1, a)
// strays by exactly a from the middle (1, 2a) of the carried ends.
Poly bend(double a) { return makePoly(2, 0.0, 0.0, {1, 0, 0, 0, 0}, {0, 1, a, 0, 0}); }

TEST(PolyTransMatrix, InsertsPointsByHowFarAnEdgeStrays) {
  const double t = 0.01;
  struct Case {
    double stray;  // in tolerances
    int inserted;
  } cases[] = {{1.0, 0}, {1.5, 1}, {4.0, 2}, {9.5, 3}, {200.0, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stray);
    Poly p = bend(c.stray * t);
    Matrix in = matrixOf({{0.0, 0.0}, {2.0, 0.0}});
    Yerr_ErrorReport* err = nullptr;
    Matrix out(ymos_PolyTransMatrix(p.get(), in.get(), t, 0, 1, &err));
    ASSERT_TRUE(out) << sctest::chain(err);
    std::vector<Ymos_Point> pts = pointsOf(out.get());
    ASSERT_EQ(static_cast<int>(pts.size()), 2 + c.inserted);
    EXPECT_DOUBLE_EQ(pts.front().x, 0.0);
    EXPECT_DOUBLE_EQ(pts.back().x, 2.0);
    EXPECT_DOUBLE_EQ(pts.back().y, 4.0 * c.stray * t);
    // Inserted points divide the input edge evenly and lie on the curve.
    for (int j = 1; j <= c.inserted; ++j) {
      double x = 2.0 * j / (c.inserted + 1);
      EXPECT_NEAR(pts[j].x, x, 1e-12);
      EXPECT_NEAR(pts[j].y, c.stray * t * x * x, 1e-12);
    }
  }
}

TEST(PolyTransMatrix, RingsAndOpenListsAndTheShortcuts) {
  const double t = 0.01;
  Poly p = bend(4.5 * t);  // edges spanning 2 in x stray by 4.5 t: 2 points
  // A closed flag on two points gives an open list: no closing edge.
  {
    Matrix two = matrixOf({{0.0, 0.0}, {2.0, 0.0}});
    Matrix out(ymos_PolyTransMatrix(p.get(), two.get(), t, 1, 1, nullptr));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->columns, 4);
  }
  // A ring of three: three edges, the first point not repeated.
  {
    Matrix ring = matrixOf({{0.0, 0.0}, {2.0, 0.0}, {2.0, 1.0}});
    Yerr_ErrorReport* err = nullptr;
    Matrix out(ymos_PolyTransMatrix(p.get(), ring.get(), t, 1, 1, &err));
    ASSERT_TRUE(out) << sctest::chain(err);
    std::vector<Ymos_Point> pts = pointsOf(out.get());
    // Edge 0: 2 points; edge 1 (x constant): none; edge 2
    // ((2,1) -> (0,0), x span 2): 2 points.
    ASSERT_EQ(pts.size(), 7u);
    EXPECT_FALSE(pts.back().x == pts.front().x && pts.back().y == pts.front().y);
    EXPECT_NEAR(pts[3].x, 2.0, 1e-12);  // the ring's second vertex after 2 insertions
    EXPECT_NEAR(pts[4].x, 2.0, 1e-12);  // the third vertex
  }
  // Without densify, or for a first-order polynomial, exactly the points.
  {
    Matrix ring = matrixOf({{0.0, 0.0}, {2.0, 0.0}, {2.0, 1.0}});
    Matrix plain(ymos_PolyTransMatrix(p.get(), ring.get(), t, 1, 0, nullptr));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->columns, 3);
    Poly affine = makePoly(1, 1.0, 2.0, {2, 0}, {0, 3});
    Matrix lin(ymos_PolyTransMatrix(affine.get(), ring.get(), t, 1, 1, nullptr));
    ASSERT_TRUE(lin);
    std::vector<Ymos_Point> pts = pointsOf(lin.get());
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pts[2].x, 5.0);
    EXPECT_DOUBLE_EQ(pts[2].y, 5.0);
  }
}

TEST(PolyTransMatrix, InvalidInputs) {
  Poly p = bend(1.0);
  Poly constant = makePoly(0, 1.0, 1.0, {}, {});
  Matrix one = matrixOf({{0.0, 0.0}});
  Matrix two = matrixOf({{0.0, 0.0}, {1.0, 1.0}});
  Matrix row(ygda_BaseDataCreate(1, 4, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr));
  struct Case {
    const Yfga_Polynomial* p;
    const Ygda_BaseData* m;
  } cases[] = {{nullptr, two.get()},
               {constant.get(), two.get()},
               {p.get(), nullptr},
               {p.get(), one.get()},
               {p.get(), row.get()}};
  for (const Case& c : cases) {
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(ymos_PolyTransMatrix(c.p, c.m, 0.1, 0, 1, &err), nullptr);
    EXPECT_EQ(sctest::message(err), "Invalid inputs");
    yerr_DeleteErrorReport(err);
  }
}

}  // namespace
