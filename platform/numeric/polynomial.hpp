// The 2-D polynomials inside the platform: checks, evaluation over arrays and
// a dense form for algebra.
#ifndef SC_POLYNOMIAL_HPP
#define SC_POLYNOMIAL_HPP

#include <cstddef>
#include <utility>
#include <vector>

#include "yfga.h"

namespace sc::yfga {

// T of an order: the terms without the constant.
inline int termCount(int order) { return (order + 1) * (order + 2) / 2 - 1; }
// Column of the term x^(d - j) y^j of degree d >= 1.
inline int termIndex(int d, int j) { return (d - 1) * (d + 2) / 2 + j; }

// Null when p can be evaluated, else what is wrong with it.
const char16_t* problem(const Yfga_Polynomial* p);

// Evaluates p at n points: (xo[i], yo[i]) = p(xi[i], yi[i]).  The outputs may
// be the inputs.  p must have passed problem().
void evaluate(const Yfga_Polynomial& p, const double* xi, const double* yi, double* xo, double* yo,
              std::size_t n);

// One output of a polynomial as coefficients of x^i y^j, i + j <= order.
class Dense {
 public:
  explicit Dense(int order = 0) : order_(order), c_((order + 1) * (order + 1), 0.0) {}
  int order() const { return order_; }
  double& at(int i, int j) { return c_[i * (order_ + 1) + j]; }
  double at(int i, int j) const { return c_[i * (order_ + 1) + j]; }
  Dense times(const Dense& o) const;
  void addScaled(const Dense& o, double k);  // o's order must not exceed ours

 private:
  int order_;
  std::vector<double> c_;
};

// Output axis (0 x, 1 y) of p in dense form.
Dense dense(const Yfga_Polynomial& p, int axis);
// Writes the two outputs into p's constants and coefficients, up to p's
// order.
void store(const Dense& x, const Dense& y, Yfga_Polynomial& p);
// A new polynomial of the given order from its two outputs, or null.
Yfga_Polynomial* fromDense(const Dense& x, const Dense& y, int order);

// The outputs (fx, fy) of one polynomial taken of the outputs (sx, sy) of
// another: fx(sx, sy) and fy(sx, sy), of order fx.order() * sx.order().  fx
// and fy have one order, and so have sx and sy.
std::pair<Dense, Dense> compose(const Dense& fx, const Dense& fy, const Dense& sx, const Dense& sy);

}  // namespace sc::yfga

#endif
