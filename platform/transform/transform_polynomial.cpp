// Polynomial-pair transforms: a forward polynomial and an optional stored
// inverse.
//
// The forward polynomial carries points; the inverse, when given, is what the
// inverse transform carries them by (a fitted inverse, not the exact one:
// polynomials of order 2 and more have no polynomial inverse).  Without a
// stored inverse only first-order polynomials invert, exactly.  Both
// polynomials are copied in, so the node never shares them with its maker.
#include <cmath>
#include <new>

#include "polynomial.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "ygda.hpp"
#include "yxfr.hpp"

namespace {

constexpr std::string_view kKind = "polynomial_pair";

using sc::own::Poly;

// Copies throw bad_alloc on a refused allocation, so the guard of the entry
// point turns it into the out-of-memory report; a null source copies to null.
Poly copyOf(const Yfga_Polynomial* p) {
  if (!p) return nullptr;
  Poly c(yfga_PolynomialCopy(p, nullptr));
  if (!c) throw std::bad_alloc();
  return c;
}

// A polynomial as numbers: the order, then cx, cy, then row 0 and row 1 of
// the coefficients.
std::vector<double> numbers(const Yfga_Polynomial& p) {
  const int t = sc::yfga::termCount(p.order);
  std::vector<double> v;
  v.reserve(2 + 2 * static_cast<std::size_t>(t));
  v.push_back(sc::ygda::row(p.constants, 0)[0]);
  v.push_back(sc::ygda::row(p.constants, 1)[0]);
  for (int axis = 0; axis < 2 && p.order > 0; ++axis) {
    const double* k = sc::ygda::row(p.coefficients, axis);
    v.insert(v.end(), k, k + t);
  }
  return v;
}

// The inverse of numbers(); null when the order is out of range, the count
// does not match the order, or a number is not finite (a stored transform is
// outside input).
Poly fromNumbers(int order, const std::vector<double>& v) {
  if (order < 0 || order > YFGA_MAX_ORDER) return nullptr;
  const int t = sc::yfga::termCount(order);
  if (v.size() != 2 + 2 * static_cast<std::size_t>(t)) return nullptr;
  for (double x : v)
    if (!std::isfinite(x)) return nullptr;
  Poly p(yfga_BasePolynomialCreate(order, 2, 2, YGDA_F64, nullptr));
  if (!p) throw std::bad_alloc();
  sc::ygda::row(p->constants, 0)[0] = v[0];
  sc::ygda::row(p->constants, 1)[0] = v[1];
  for (int axis = 0; axis < 2 && order > 0; ++axis) {
    double* k = sc::ygda::row(p->coefficients, axis);
    std::copy(v.begin() + 2 + axis * t, v.begin() + 2 + (axis + 1) * t, k);
  }
  return p;
}

class PolynomialPairNode final : public sc::yxfr::Node {
 public:
  PolynomialPairNode(Poly forward, Poly inverse)
      : forward_(std::move(forward)), inverse_(std::move(inverse)) {}

  std::string_view kind() const override { return kKind; }

  bool apply(double* x, double* y, std::size_t n, Yerr_ErrorReport** err) const override {
    sc::yerr::Slot e(err);
    sc::yfga::evaluate(*forward_, x, y, x, y, n);
    return true;
  }

  std::unique_ptr<Node> clone() const override {
    return std::make_unique<PolynomialPairNode>(copyOf(forward_.get()), copyOf(inverse_.get()));
  }

  std::unique_ptr<Node> inverse(Yerr_ErrorReport** err) const override {
    sc::yerr::Slot e(err);
    // The stored pair swapped: inverting twice gives the original pair back.
    if (inverse_)
      return std::make_unique<PolynomialPairNode>(copyOf(inverse_.get()), copyOf(forward_.get()));
    if (forward_->order == 1) {
      Yerr_ErrorReport* cause = nullptr;
      Poly inv(yfga_PolynomialInvert(forward_.get(), &cause));
      if (!inv) {
        e.fail(u"yxfr_XFormInvert", __LINE__, cause, u"The polynomial cannot be inverted");
        return nullptr;
      }
      return std::make_unique<PolynomialPairNode>(std::move(inv), nullptr);
    }
    e.fail(u"yxfr_XFormInvert", __LINE__, nullptr,
           u"A polynomial of order %d has no stored inverse", forward_->order);
    return nullptr;
  }

  // First order (and constant) polynomials are affine by their kind.
  bool affine(sc::yxfr::Affine* out) const override {
    if (forward_->order > 1) return false;
    if (out) {
      sc::yxfr::Affine m;
      m.c = sc::ygda::row(forward_->constants, 0)[0];
      m.f = sc::ygda::row(forward_->constants, 1)[0];
      if (forward_->order == 1) {
        const double* k = sc::ygda::row(forward_->coefficients, 0);
        const double* l = sc::ygda::row(forward_->coefficients, 1);
        m.a = k[0];
        m.b = k[1];
        m.d = l[0];
        m.e = l[1];
      } else {
        m.a = m.e = 0;
      }
      *out = m;
    }
    return true;
  }

  // A stored inverse may differ from the exact one, so only a pair without
  // one may become a plain affine map.
  bool collapsible() const override { return !inverse_ && forward_->order <= 1; }

  void save(sc::yxfr::Encoder& out) const override {
    out.setKind(std::string(kKind));
    out.putNumber("order", forward_->order);
    out.putArray("forward", numbers(*forward_));
    if (inverse_) {
      out.putNumber("inverse_order", inverse_->order);
      out.putArray("inverse", numbers(*inverse_));
    }
  }

 private:
  Poly forward_;
  Poly inverse_;
};

bool isOrder(const double* v) {
  return v && *v == std::floor(*v) && *v >= 0 && *v <= static_cast<double>(YFGA_MAX_ORDER);
}

std::unique_ptr<sc::yxfr::Node> loadPair(const sc::yxfr::Encoder& in, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const double* order = in.number("order");
  const std::vector<double>* fw = in.array("forward");
  Poly forward, inverse;
  if (isOrder(order) && fw) forward = fromNumbers(static_cast<int>(*order), *fw);
  if (!forward) {
    e.fail(u"sc::yxfr::load", __LINE__, nullptr, u"Invalid forward polynomial");
    return nullptr;
  }
  const double* io = in.number("inverse_order");
  const std::vector<double>* iv = in.array("inverse");
  if (io || iv) {
    if (isOrder(io) && iv) inverse = fromNumbers(static_cast<int>(*io), *iv);
    if (!inverse) {
      e.fail(u"sc::yxfr::load", __LINE__, nullptr, u"Invalid inverse polynomial");
      return nullptr;
    }
  }
  return std::make_unique<PolynomialPairNode>(std::move(forward), std::move(inverse));
}

const bool registered = sc::yxfr::registerLoader(kKind, &loadPair);

}  // namespace

namespace sc::yxfr {

std::unique_ptr<Node> makePolynomialPair(const Yfga_Polynomial* forward,
                                         const Yfga_Polynomial* inverse, Yerr_ErrorReport** err) {
  (void)registered;
  sc::yerr::Slot e(err);
  const char16_t* why = sc::yfga::problem(forward);
  if (!why && inverse) why = sc::yfga::problem(inverse);
  if (why) {
    e.fail(u"yxfr_XFormCreateFromPolyPair", __LINE__, nullptr, why);
    return nullptr;
  }
  return std::make_unique<PolynomialPairNode>(copyOf(forward), copyOf(inverse));
}

}  // namespace sc::yxfr

extern "C" {

Yxfr_XForm* yxfr_XFormCreateFromPolyPair(const Yfga_Polynomial* forward,
                                         const Yfga_Polynomial* inverse, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_XFormCreateFromPolyPair";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yxfr_XForm* {
    Yerr_ErrorReport* cause = nullptr;
    std::unique_ptr<sc::yxfr::Node> n = sc::yxfr::makePolynomialPair(forward, inverse, &cause);
    if (!n) {
      e.fail(origin, __LINE__, cause, u"Invalid polynomial pair");
      return nullptr;
    }
    Yxfr_XForm* t = sc::yxfr::wrap(std::move(n), &cause);
    if (!t) e.fail(origin, __LINE__, cause, u"Unable to create the transform");
    return t;
  });
}

}  // extern "C"
