// The linear solver.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numeric_fixtures.hpp"
#include "sc_test.hpp"
#include "yfga.h"

using namespace sctest::numtest;

namespace {

// Checks the linear solver on small square systems, both those it must solve and those it must
// refuse. A system bundles the matrix, the right-hand side and room for the solution, each owned
// by its holder. Solvable cases start from a known solution and derive the right-hand side from
// it, so the answer can be compared directly. Refused cases check that a report is given and that
// the solution is left as it was.
struct System {
  Data A, b, s;
};

// The size comes from the right-hand side, so a needs at least that many rows and columns.
System make(const std::vector<std::vector<double>>& a, const std::vector<double>& rhs) {
  const int n = static_cast<int>(rhs.size());
  System sys{Data(ygda_BaseDataCreate(n, n, YGDA_F64, 1, 0, nullptr)),
             Data(ygda_BaseDataCreate(n, 1, YGDA_F64, 1, 0, nullptr)),
             Data(ygda_BaseDataCreate(n, 1, YGDA_F64, 1, 0, nullptr))};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) row(sys.A.get(), i)[j] = a[i][j];
    row(sys.b.get(), i)[0] = rhs[i];
  }
  return sys;
}

}  // namespace

TEST(LinearSolver, SolvesWellPosedSystemsEvenWhenBadlyScaled) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> A;
    std::vector<double> x;
  } cases[] = {
      {"needs pivoting", {{0, 2, 1}, {1, 1, 1}, {2, 1, 0}}, {1, -2, 3}},
      {"symmetric", {{4, 1, 2}, {1, 5, 3}, {2, 3, 6}}, {0.5, 0.25, -1}},
      // Entries 24 orders of magnitude apart, yet perfectly conditioned.
      {"badly scaled", {{1e12, 0, 0}, {0, 1, 0}, {0, 0, 1e-12}}, {2, 3, 4}},
      // Normal equations of a quadratic at x = 0, 500, 1000.
      {"normal equations",
       {{3, 1500, 1.25e6}, {1500, 1.25e6, 1.125e9}, {1.25e6, 1.125e9, 1.0625e12}},
       {1, -0.5, 1e-3}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> rhs(c.x.size(), 0);
    // The right-hand side is A times x. In the pivoting case, whose first diagonal entry is 0,
    // this gives -1, 2, 0.
    for (size_t i = 0; i < rhs.size(); ++i)
      for (size_t j = 0; j < rhs.size(); ++j) rhs[i] += c.A[i][j] * c.x[j];
    System sys = make(c.A, rhs);
    Yerr_ErrorReport* err = nullptr;
    ASSERT_EQ(yfga_SolveLinearEqs(sys.A.get(), sys.b.get(), sys.s.get(), &err), 0)
        << sctest::chain(err);
    // The tolerance is relative for large values and absolute near zero: about 1e-6 for 0.001 and
    // 5e-6 for 4.
    for (size_t i = 0; i < c.x.size(); ++i)
      EXPECT_NEAR(row(sys.s.get(), static_cast<int32_t>(i))[0], c.x[i],
                  1e-6 * (1 + std::fabs(c.x[i])));
  }
}

TEST(LinearSolver, SingularOrIllConditionedIsAReport) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> A;
  } cases[] = {
      {"zero row", {{1, 2}, {0, 0}}},
      {"zero column", {{1, 0}, {2, 0}}},
      {"dependent rows", {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}}},
      {"nearly dependent", {{1, 1}, {1, 1 + 1e-14}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    System sys = make(c.A, std::vector<double>(c.A.size(), 1.0));
    // A marker value that is no plausible result shows whether a failed solve wrote anything.
    row(sys.s.get(), 0)[0] = 99;
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(yfga_SolveLinearEqs(sys.A.get(), sys.b.get(), sys.s.get(), &err), -1);
    EXPECT_NE(err, nullptr);
    Report r(err);
    EXPECT_EQ(row(sys.s.get(), 0)[0], 99) << "the result is left alone";
  }
  // Shapes that do not fit.
  System sys = make({{1, 0}, {0, 1}}, {1, 1});
  // Three rows cannot match the 2 by 2 matrix.
  Data wrong(ygda_BaseDataCreate(3, 1, YGDA_F64, 1, 0, nullptr));
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yfga_SolveLinearEqs(sys.A.get(), wrong.get(), sys.s.get(), &err), -1);
  Report r(err);
  // The solution may overwrite the right-hand side.
  EXPECT_EQ(yfga_SolveLinearEqs(sys.A.get(), sys.b.get(), sys.b.get(), nullptr), 0);
}
