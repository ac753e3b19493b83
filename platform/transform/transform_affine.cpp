// Affine transforms: unity, scale, translation, rotation, general affine maps
// and the map-to-pixel map of a map information.
//
// Every one of them is one node kind, "affine", holding x' = a x + b y + c,
// y' = d x + e y + f.  Because the node reports its coefficients (affine()),
// compacting a composition folds runs of affine nodes into one, and the
// inverse is exact, with no iteration.  Coefficients must be finite, both when made and when loaded
// from a stored transform: a NaN or infinity would silently spread to every point.
#include <cmath>
#include <new>

#include "yerr.hpp"
#include "yprj.h"
#include "yxfr.hpp"

namespace {

constexpr std::string_view kKind = "affine";

class AffineNode final : public sc::yxfr::Node {
 public:
  explicit AffineNode(const sc::yxfr::Affine& m) : m_(m) {}

  std::string_view kind() const override { return kKind; }

  // Cannot fail; the slot only clears *err as every transform must.
  bool apply(double* x, double* y, std::size_t n, Yerr_ErrorReport** err) const override {
    sc::yerr::Slot e(err);
    const double a = m_.a, b = m_.b, c = m_.c, d = m_.d, ee = m_.e, f = m_.f;
    for (std::size_t i = 0; i < n; ++i) {
      const double u = x[i], v = y[i];
      x[i] = a * u + b * v + c;
      y[i] = d * u + ee * v + f;
    }
    return true;
  }

  std::unique_ptr<Node> clone() const override { return std::make_unique<AffineNode>(m_); }

  std::unique_ptr<Node> inverse(Yerr_ErrorReport** err) const override {
    sc::yerr::Slot e(err);
    sc::yxfr::Affine inv;
    if (!sc::yxfr::invert(m_, &inv)) {
      e.fail(u"yxfr_XFormInvert", __LINE__, nullptr, u"The affine transform is singular");
      return nullptr;
    }
    return std::make_unique<AffineNode>(inv);
  }

  bool affine(sc::yxfr::Affine* out) const override {
    if (out) *out = m_;
    return true;
  }

  // Stored as the six coefficients in the order a b c d e f; loadAffine reads
  // the same order.
  void save(sc::yxfr::Encoder& out) const override {
    out.setKind(std::string(kKind));
    out.putArray("coefficients", {m_.a, m_.b, m_.c, m_.d, m_.e, m_.f});
  }

 private:
  sc::yxfr::Affine m_;
};

std::unique_ptr<sc::yxfr::Node> loadAffine(const sc::yxfr::Encoder& in, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const std::vector<double>* k = in.array("coefficients");
  if (!k || k->size() != 6) {
    e.fail(u"sc::yxfr::load", __LINE__, nullptr, u"An affine transform needs 6 coefficients");
    return nullptr;
  }
  for (double v : *k)
    if (!std::isfinite(v)) {
      e.fail(u"sc::yxfr::load", __LINE__, nullptr, u"The affine coefficients are not finite");
      return nullptr;
    }
  sc::yxfr::Affine m;
  m.a = (*k)[0];
  m.b = (*k)[1];
  m.c = (*k)[2];
  m.d = (*k)[3];
  m.e = (*k)[4];
  m.f = (*k)[5];
  return std::make_unique<AffineNode>(m);
}

// Registered at static initialisation, so stored affine transforms can be
// loaded before any is made.
const bool registered = sc::yxfr::registerLoader(kKind, &loadAffine);

Yxfr_XForm* make(const sc::yxfr::Affine& m, const char16_t* origin, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!std::isfinite(m.a) || !std::isfinite(m.b) || !std::isfinite(m.c) || !std::isfinite(m.d) ||
      !std::isfinite(m.e) || !std::isfinite(m.f)) {
    e.fail(origin, __LINE__, nullptr, u"The transform's coefficients are not finite");
    return nullptr;
  }
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yxfr_XForm* {
    Yerr_ErrorReport* cause = nullptr;
    Yxfr_XForm* t = sc::yxfr::wrap(std::make_unique<AffineNode>(m), &cause);
    if (!t) e.fail(origin, __LINE__, cause, u"Unable to create the transform");
    return t;
  });
}

}  // namespace

namespace sc::yxfr {

// Naming `registered` here ties the registration to every user of
// makeAffine, so a link that takes this file for it also takes the loader.
std::unique_ptr<Node> makeAffine(const Affine& m) {
  (void)registered;
  return std::make_unique<AffineNode>(m);
}

}  // namespace sc::yxfr

extern "C" {

// The identity cannot have bad coefficients; only memory can fail, and that
// is reported as null (there is no error pointer).
Yxfr_XForm* yxfr_XFormCreateUnity(void) {
  return make(sc::yxfr::Affine{}, u"yxfr_XFormCreateUnity", nullptr);
}

Yxfr_XForm* yxfr_XFormScaleXY(int32_t, double sx, double sy, Yerr_ErrorReport** err) {
  sc::yxfr::Affine m;
  m.a = sx;
  m.e = sy;
  return make(m, u"yxfr_XFormScaleXY", err);
}

Yxfr_XForm* yxfr_XFormCreateTranslation(double dx, double dy, Yerr_ErrorReport** err) {
  sc::yxfr::Affine m;
  m.c = dx;
  m.f = dy;
  return make(m, u"yxfr_XFormCreateTranslation", err);
}

// Counter-clockwise by angle radians about the origin (y up).
Yxfr_XForm* yxfr_XFormCreateRotation(double angle, Yerr_ErrorReport** err) {
  sc::yxfr::Affine m;
  const double c = std::cos(angle), s = std::sin(angle);
  m.a = c;
  m.b = -s;
  m.d = s;
  m.e = c;
  return make(m, u"yxfr_XFormCreateRotation", err);
}

Yxfr_XForm* yxfr_XFormCreateAffine(double a, double b, double c, double d, double e, double f,
                                   Yerr_ErrorReport** err) {
  sc::yxfr::Affine m;
  m.a = a;
  m.b = b;
  m.c = c;
  m.d = d;
  m.e = e;
  m.f = f;
  return make(m, u"yxfr_XFormCreateAffine", err);
}

Yxfr_XForm* yxfr_XFormCreateFromMapInfo(const Yprj_MapInfo* mapInfo, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_XFormCreateFromMapInfo";
  if (!mapInfo) {
    e.fail(origin, __LINE__, nullptr, u"No map information");
    return nullptr;
  }
  const double w = mapInfo->pixelSize.width, h = mapInfo->pixelSize.height;
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
    e.fail(origin, __LINE__, nullptr, u"Invalid pixel size %g x %g", w, h);
    return nullptr;
  }
  // The pixel sizes are positive; the corners carry the orientation (columns
  // run east unless LR lies west of UL, rows run south unless LR lies north of
  // UL's south), so a flipped image maps its own first pixel to (0, 0) too.
  const Yprj_Coordinate& ul = mapInfo->upperLeftCenter;
  const Yprj_Coordinate& lr = mapInfo->lowerRightCenter;
  const double sx = lr.x < ul.x ? -1.0 : 1.0;
  const double sy = lr.y > ul.y ? -1.0 : 1.0;
  // column = sx (x - ul.x) / w,  row = sy (ul.y - y) / h: the centre of the
  // upper-left pixel goes to (0, 0), the centre of the lower-right one to
  // (columns - 1, rows - 1).
  sc::yxfr::Affine m;
  m.a = sx / w;
  m.c = -ul.x * sx / w;
  m.e = -sy / h;
  m.f = ul.y * sy / h;
  return make(m, origin, e);
}

}  // extern "C"
