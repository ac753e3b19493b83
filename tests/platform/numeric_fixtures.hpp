// Owners and small builders for the numerical platform tests.
#ifndef NUMERIC_FIXTURES_HPP
#define NUMERIC_FIXTURES_HPP

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "sctest_owners.hpp"
#include "yfga.h"
#include "ygda.h"
#include "ygda.hpp"
#include "yxfr.h"

namespace sctest::numtest {

using sctest::Block;
using sctest::Data;
using sctest::Poly;
using sctest::Report;
using sctest::XForm;

using sc::ygda::row;

// A 2 x n f64 point matrix.
inline Data points(const std::vector<std::array<double, 2>>& p) {
  Data d(ygda_BaseDataCreate(2, static_cast<int32_t>(p.size()), YGDA_F64, 2, 0, nullptr));
  for (size_t i = 0; i < p.size(); ++i) {
    row(d.get(), 0)[i] = p[i][0];
    row(d.get(), 1)[i] = p[i][1];
  }
  return d;
}

inline std::array<double, 2> at(const Ygda_BaseData* d, int i) {
  return {row(d, 0)[i], row(d, 1)[i]};
}

// One point through a transform.
inline std::array<double, 2> apply(const Yxfr_XForm* t, double x, double y) {
  Data d = points({{x, y}});
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yxfr_Transform(t, d.get(), d.get(), &err), 0);
  Report r(err);
  return at(d.get(), 0);
}

// A polynomial of the order from its constants and its two coefficient rows.
inline Poly poly(int order, std::array<double, 2> constants, const std::vector<double>& xRow,
                 const std::vector<double>& yRow) {
  Poly p(yfga_BasePolynomialCreate(order, 2, 2, YGDA_F64, nullptr));
  row(p->constants, 0)[0] = constants[0];
  row(p->constants, 1)[0] = constants[1];
  for (size_t t = 0; t < xRow.size(); ++t) {
    row(p->coefficients, 0)[t] = xRow[t];
    row(p->coefficients, 1)[t] = yRow[t];
  }
  return p;
}

}  // namespace sctest::numtest

#endif
