// Small dense linear systems A s = b.
//
// The system is equilibrated first (each row, then each column, scaled to a
// largest magnitude of 1), so that the pivot test below does not mistake a
// badly scaled but well-posed system (normal equations of high powers) for a
// singular one.
#include <cmath>
#include <new>
#include <vector>

#include "yerr.hpp"
#include "yfga.h"
#include "ygda.hpp"

namespace {

constexpr double kPivotTolerance = 1e-12;

bool isVector(const Ygda_BaseData* v, int32_t n) {
  return sc::ygda::isF64(v, 1, 1) && static_cast<long long>(v->rows) * v->columns == n &&
         (v->columns == 1 || v->rows == 1);
}

// Element i of an n x 1 or 1 x n vector.
double& at(Ygda_BaseData* v, int32_t i) {
  return v->columns == 1 ? sc::ygda::row(v, i)[0] : sc::ygda::row(v, 0)[i];
}
double at(const Ygda_BaseData* v, int32_t i) {
  return v->columns == 1 ? sc::ygda::row(v, i)[0] : sc::ygda::row(v, 0)[i];
}

}  // namespace

extern "C" {

int32_t yfga_SolveLinearEqs(const Ygda_BaseData* A, const Ygda_BaseData* b, Ygda_BaseData* s,
                            Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yfga_SolveLinearEqs";
  if (!A || !sc::ygda::isF64(A, 1, 1) || A->rows != A->columns) {
    e.fail(origin, __LINE__, nullptr, u"The matrix must be square and f64");
    return -1;
  }
  const int32_t n = A->rows;
  if (!isVector(b, n) || !isVector(s, n)) {
    e.fail(origin, __LINE__, nullptr, u"The vectors must be %d x 1 f64", n);
    return -1;
  }
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    const std::size_t N = static_cast<std::size_t>(n);
    std::vector<double> m(N * N), rhs(N), colScale(N, 1.0);
    for (int32_t i = 0; i < n; ++i) {
      const double* r = sc::ygda::row(A, i);
      for (int32_t j = 0; j < n; ++j) m[i * N + j] = r[j];
      rhs[i] = at(b, i);
    }
    for (double v : m)
      if (!std::isfinite(v)) {
        e.fail(origin, __LINE__, nullptr, u"The matrix is not finite");
        return -1;
      }
    // Scales the N entries of m from first on, stride apart (a row or a
    // column), to a largest magnitude of 1; false when they are all zero.
    auto equilibrate = [&](std::size_t first, std::size_t stride, double& scale) {
      double big = 0;
      for (std::size_t k = 0; k < N; ++k) big = std::fmax(big, std::fabs(m[first + k * stride]));
      if (big == 0) return false;
      scale = 1 / big;
      for (std::size_t k = 0; k < N; ++k) m[first + k * stride] *= scale;
      return true;
    };
    for (std::size_t i = 0; i < N; ++i) {
      double rowScale;
      if (!equilibrate(i * N, 1, rowScale)) {
        e.fail(origin, __LINE__, nullptr, u"The system is singular (row %d is zero)",
               static_cast<int32_t>(i));
        return -1;
      }
      rhs[i] *= rowScale;
    }
    for (std::size_t j = 0; j < N; ++j)
      if (!equilibrate(j, N, colScale[j])) {
        e.fail(origin, __LINE__, nullptr, u"The system is singular (column %d is zero)",
               static_cast<int32_t>(j));
        return -1;
      }
    // Gaussian elimination with partial pivoting.
    for (std::size_t k = 0; k < N; ++k) {
      std::size_t p = k;
      for (std::size_t i = k + 1; i < N; ++i)
        if (std::fabs(m[i * N + k]) > std::fabs(m[p * N + k])) p = i;
      if (!(std::fabs(m[p * N + k]) >= kPivotTolerance)) {
        e.fail(origin, __LINE__, nullptr, u"The system is singular or ill-conditioned");
        return -1;
      }
      if (p != k) {
        for (std::size_t j = 0; j < N; ++j) std::swap(m[k * N + j], m[p * N + j]);
        std::swap(rhs[k], rhs[p]);
      }
      const double pivot = m[k * N + k];
      for (std::size_t i = k + 1; i < N; ++i) {
        const double f = m[i * N + k] / pivot;
        if (f == 0) continue;
        for (std::size_t j = k; j < N; ++j) m[i * N + j] -= f * m[k * N + j];
        rhs[i] -= f * rhs[k];
      }
    }
    std::vector<double> z(N);
    for (std::size_t k = N; k-- > 0;) {
      double v = rhs[k];
      for (std::size_t j = k + 1; j < N; ++j) v -= m[k * N + j] * z[j];
      z[k] = v / m[k * N + k];
    }
    for (int32_t j = 0; j < n; ++j) at(s, j) = z[j] * colScale[j];
    return 0;
  });
}

}  // extern "C"
