// Polynomials: records, evaluation of every order, composition, inversion.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "numeric_fixtures.hpp"
#include "sc_test.hpp"
#include "yfga.h"

using namespace sctest::numtest;

namespace {

// The polynomial by its definition: c + sum over degrees d and powers j of
// k(d, j) x^(d - j) y^j, in the term order of the record.
std::array<double, 2> byDefinition(const Yfga_Polynomial* p, double x, double y) {
  // The constants are the degree 0 term, one per axis, so the loop starts at degree 1 and an order
  // 0 polynomial gives back just these two values.
  std::array<double, 2> r{row(p->constants, 0)[0], row(p->constants, 1)[0]};
  // t runs on across the degrees and is not reset, which fixes the record's order of terms. For
  // order 2 it goes from 0 to 4: x, y, x^2, xy, y^2.
  int t = 0;
  for (int d = 1; d <= p->order; ++d)
    for (int j = 0; j <= d; ++j, ++t)
      for (int axis = 0; axis < 2; ++axis)
        r[axis] += row(p->coefficients, axis)[t] * std::pow(x, d - j) * std::pow(y, j);
  return r;
}

// Coefficient t is divided by 1 + t, so later terms weigh less: of the 35 terms of order 7, the
// last stays within 1/35. The generator is passed by reference, so successive calls give different
// polynomials.
Poly randomPoly(int order, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  Poly p(yfga_BasePolynomialCreate(order, 2, 2, YGDA_F64, nullptr));
  for (int axis = 0; axis < 2; ++axis) {
    row(p->constants, axis)[0] = u(rng);
    for (int t = 0; t < yfga_PolynomialTermCount(order); ++t)
      row(p->coefficients, axis)[t] = u(rng) / (1 + t);
  }
  return p;
}

// Evaluates one point in place, source and destination being the same data. The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value, so after a failure the
// caller still gets a point.
std::array<double, 2> eval(const Yfga_Polynomial* p, double x, double y) {
  Data d = points({{x, y}});
  EXPECT_EQ(yfga_PolyTransCoords(d.get(), d.get(), p, 0, nullptr), 0);
  return at(d.get(), 0);
}

}  // namespace

TEST(Polynomial, RecordShapeAndIdentity) {
  // The count is (n + 1)(n + 2) / 2 - 1, the constant being held apart: order 3 gives 4 * 5 / 2 -
  // 1 = 9, and order 101 gives 5253 - 1 = 5252.
  struct {
    int order, terms;
  } shapes[] = {{0, 0}, {1, 2}, {2, 5}, {3, 9}, {4, 14}, {101, 5252}};
  for (auto s : shapes) {
    SCOPED_TRACE(s.order);
    EXPECT_EQ(yfga_PolynomialTermCount(s.order), s.terms);
    Poly p(yfga_BasePolynomialCreate(s.order, 2, 2, YGDA_F64, nullptr));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->constants->rows, 2);
    EXPECT_EQ(p->constants->columns, 1);
    // Order 0 has no terms, so nothing is asked of its coefficients.
    if (s.order > 0) {
      EXPECT_EQ(p->coefficients->columns, s.terms);
    }
  }
  Poly id(yfga_PolyCreate2DIdentity(0, nullptr));
  auto r = eval(id.get(), 3.5, -2);
  EXPECT_EQ(r[0], 3.5);
  EXPECT_EQ(r[1], -2);

  Yerr_ErrorReport* err = nullptr;
  // 102 is the first order past the highest one created in the table above.
  EXPECT_EQ(yfga_BasePolynomialCreate(102, 2, 2, YGDA_F64, &err), nullptr);
  EXPECT_EQ(sctest::message(err), "Polynomial order 102 is outside 0 to 101");
  Report r1(err);
  EXPECT_EQ(yfga_BasePolynomialCreate(1, 3, 2, YGDA_F64, &err), nullptr);
  Report r2(err);
  EXPECT_EQ(yfga_BasePolynomialCreate(1, 2, 2, YGDA_F32, &err), nullptr);
  Report r3(err);
}

// Every order, including the written-out ones, against the definition.
TEST(Polynomial, EvaluationOfEveryOrderMatchesTheDefinition) {
  // The fixed seed gives the same coefficients on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int order : {0, 1, 2, 3, 4, 5, 7}) {
    SCOPED_TRACE(order);
    Poly p = randomPoly(order, rng);
    // At the origin only the constants remain, (1, 0) leaves the pure powers of x and (0, 1) those
    // of y. The last two points bring in the mixed terms, with both signs.
    Data in = points({{0, 0}, {1, 0}, {0, 1}, {0.7, -1.3}, {-2.5, 1.75}});
    Data out(ygda_BaseDataCreate(2, 5, YGDA_F64, 2, 0, nullptr));
    ASSERT_EQ(yfga_PolyTransCoords(in.get(), out.get(), p.get(), 0, nullptr), 0);
    for (int i = 0; i < 5; ++i) {
      auto want = byDefinition(p.get(), at(in.get(), i)[0], at(in.get(), i)[1]);
      // The tolerance is absolute near zero and relative for large values. It has to grow because
      // powers do: 2.5^7 is already about 610.
      EXPECT_NEAR(at(out.get(), i)[0], want[0], 1e-12 * (1 + std::fabs(want[0])));
      EXPECT_NEAR(at(out.get(), i)[1], want[1], 1e-12 * (1 + std::fabs(want[1])));
    }
    // In place gives the same.
    ASSERT_EQ(yfga_PolyTransCoords(in.get(), in.get(), p.get(), 0, nullptr), 0);
    // Compared bit for bit, without a tolerance. The call above has overwritten the input points,
    // so this must come after the comparison with the definition, which reads them.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(at(in.get(), i), at(out.get(), i));
  }
}

TEST(Polynomial, BadArgumentsAreReports) {
  Poly p(yfga_PolyCreate2DIdentity(0, nullptr));
  Data in = points({{1, 1}, {2, 2}});
  // Room for three points against two in the source, so the sizes disagree.
  Data out(ygda_BaseDataCreate(2, 3, YGDA_F64, 2, 0, nullptr));
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yfga_PolyTransCoords(in.get(), out.get(), p.get(), 0, &err), -1);
  Report r1(err);
  p->order = 2;  // the caller claims an order the coefficients do not hold
  EXPECT_EQ(yfga_PolyTransCoords(in.get(), in.get(), p.get(), 0, &err), -1);
  EXPECT_EQ(sctest::message(err), "The polynomial's coefficients are not 2 x T f64");
  Report r2(err);
  // The coefficients do not fit this order either, yet the message is about the range, so the
  // range has to be checked before the shape.
  p->order = 150;  // beyond the highest order
  EXPECT_EQ(yfga_PolyTransCoords(in.get(), in.get(), p.get(), 0, &err), -1);
  EXPECT_EQ(sctest::message(err), "Polynomial order outside 0 to 101");
  Report r4(err);
  p->order = 1;
  EXPECT_EQ(yfga_PolyTransCoords(in.get(), in.get(), nullptr, 0, &err), -1);
  Report r3(err);
}

TEST(Polynomial, CopyIsDeep) {
  std::mt19937 rng(3);
  Poly p = randomPoly(3, rng);
  Poly c(yfga_PolynomialCopy(p.get(), nullptr));
  ASSERT_TRUE(c);
  EXPECT_NE(c->coefficients, p->coefficients);
  auto want = eval(p.get(), 0.3, 0.4);
  // Term 4 is y^2, so this moves the original by 0.4 * 0.4 = 0.16 at the tested point. The wanted
  // value is taken before it, and a copy sharing the coefficients would show the change.
  row(p->coefficients, 0)[4] += 1;
  EXPECT_EQ(eval(c.get(), 0.3, 0.4), want);
}

// The composition is exact, and its order is the product of the orders.
TEST(Polynomial, CompositionIsExact) {
  std::mt19937 rng(11);
  struct {
    int first, second;
  } cases[] = {{1, 1}, {1, 3}, {3, 1}, {2, 2}, {3, 3}, {0, 2}, {2, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " o " << c.second);
    Poly a = randomPoly(c.first, rng), b = randomPoly(c.second, rng);
    Poly ab(yfga_PolynomialComposition(a.get(), b.get(), nullptr));
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->order, c.first * c.second);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {0.5, -0.8}, {-1.2, 0.9}}) {
      // The second polynomial is applied first and its result goes into the first one; swapping
      // them would test a different map.
      auto inner = eval(b.get(), x, y);
      auto want = eval(a.get(), inner[0], inner[1]);
      auto got = eval(ab.get(), x, y);
      EXPECT_NEAR(got[0], want[0], 1e-12);
      EXPECT_NEAR(got[1], want[1], 1e-12);
    }
  }
  // Order 11 is valid by itself, and it is the smallest order whose square passes the limit: 10 *
  // 10 = 100 would still fit.
  Poly big(yfga_BasePolynomialCreate(11, 2, 2, YGDA_F64, nullptr));
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yfga_PolynomialComposition(big.get(), big.get(), &err), nullptr);
  EXPECT_EQ(sctest::message(err), "The composed order 121 is above 101");
  Report r(err);
}

TEST(Polynomial, InvertFirstOrderExactlyAndRefuseOthers) {
  // Read as constants, x row and y row, this sends (17, -3) to (1007.75, -58.125). The determinant
  // is 0.5 * 2 + 0.25 * 0.125 = 1.03125, so an inverse exists.
  Poly p = poly(1, {1000, -50}, {0.5, 0.25}, {-0.125, 2});
  Poly inv(yfga_PolynomialInvert(p.get(), nullptr));
  ASSERT_TRUE(inv);
  auto q = eval(p.get(), 17, -3);
  auto back = eval(inv.get(), q[0], q[1]);
  EXPECT_NEAR(back[0], 17, 1e-12);
  EXPECT_NEAR(back[1], -3, 1e-12);

  Yerr_ErrorReport* err = nullptr;
  // As a map this is the identity, with all second degree terms zero, so only its order can be the
  // ground for refusal.
  Poly second = poly(2, {0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0});
  EXPECT_EQ(yfga_PolynomialInvert(second.get(), &err), nullptr);
  Report r1(err);
  // The second row is twice the first: 1 * 4 - 2 * 2 = 0.
  Poly singular = poly(1, {0, 0}, {1, 2}, {2, 4});
  EXPECT_EQ(yfga_PolynomialInvert(singular.get(), &err), nullptr);
  EXPECT_EQ(sctest::message(err), "The polynomial is singular");
  Report r2(err);
}
