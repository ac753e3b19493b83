// Frame-camera models of a block: the collinearity equations over a constant
// elevation or a raster DEM, as an invertible transform kind, and the ground
// corners of an image.
//
// Map to pixel is direct: the terrain gives the height under the map point
// and the collinearity equations project the ground point into the image.
// Pixel to map has no closed form over a DEM: the ray through the pixel is
// cut with the plane of a height, the terrain is sampled where it lands, and
// the height updated until it agrees (1e-9 relative), by fixed-point
// iteration, halving the steps after 20 rounds so that an oscillation on
// steep terrain settles, 100 rounds at most.  Over a constant elevation the
// first round is exact.  Angles are in degrees, R = Rx(omega) Ry(phi)
// Rz(kappa); pixel rows run against the image's y axis.
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "gdal_util.hpp"
#include "projection.hpp"
#include "ybgm.h"
#include "yblk.h"
#include "yerr.hpp"
#include "ymsc.h"
#include "ypho.h"
#include "yprj.h"
#include "ytxt.hpp"
#include "yxfr.hpp"

namespace {

constexpr const char16_t* kModel = u"yblk_FrameModel";
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// The camera of one image: the collinearity equations both ways.
class Camera {
 public:
  explicit Camera(const Yblk_Model& m) : m_(m) {
    double so = std::sin(m.omega * kDeg), co = std::cos(m.omega * kDeg);
    double sp = std::sin(m.phi * kDeg), cp = std::cos(m.phi * kDeg);
    double sk = std::sin(m.kappa * kDeg), ck = std::cos(m.kappa * kDeg);
    // R = Rx(omega) Ry(phi) Rz(kappa).
    r_[0][0] = cp * ck;
    r_[0][1] = -cp * sk;
    r_[0][2] = sp;
    r_[1][0] = co * sk + so * sp * ck;
    r_[1][1] = co * ck - so * sp * sk;
    r_[1][2] = -so * cp;
    r_[2][0] = so * sk - co * sp * ck;
    r_[2][1] = so * ck + co * sp * sk;
    r_[2][2] = co * cp;
    cx_ = (m.columns - 1) / 2.0;
    cy_ = (m.rows - 1) / 2.0;
  }

  const Yblk_Model& model() const { return m_; }

  // Map point -> pixel; false when the point is not in front of the camera.
  bool toPixel(double X, double Y, double Z, double& col, double& row) const {
    double dx = X - m_.centreX, dy = Y - m_.centreY, dz = Z - m_.centreZ;
    // R transposed carries map vectors into the image system.
    double u = r_[0][0] * dx + r_[1][0] * dy + r_[2][0] * dz;
    double v = r_[0][1] * dx + r_[1][1] * dy + r_[2][1] * dz;
    double w = r_[0][2] * dx + r_[1][2] * dy + r_[2][2] * dz;
    if (!(w < 0.0)) return false;
    double x = m_.principalX - m_.focalLength * u / w;
    double y = m_.principalY - m_.focalLength * v / w;
    col = cx_ + x / m_.pixelSize;
    row = cy_ - y / m_.pixelSize;
    return std::isfinite(col) && std::isfinite(row);
  }

  // The direction of the ray through a pixel, in map space.
  void ray(double col, double row, double d[3]) const {
    double x = (col - cx_) * m_.pixelSize - m_.principalX;
    double y = (cy_ - row) * m_.pixelSize - m_.principalY;
    double z = -m_.focalLength;
    for (int i = 0; i < 3; ++i) d[i] = r_[i][0] * x + r_[i][1] * y + r_[i][2] * z;
  }

  // Where the ray through a pixel meets the plane Z; false when it does not
  // meet it in front of the camera.
  bool onPlane(double col, double row, double Z, double& X, double& Y) const {
    double d[3];
    ray(col, row, d);
    if (d[2] == 0.0) return false;
    double t = (Z - m_.centreZ) / d[2];
    if (!(t > 0.0)) return false;
    X = m_.centreX + t * d[0];
    Y = m_.centreY + t * d[1];
    return std::isfinite(X) && std::isfinite(Y);
  }

 private:
  Yblk_Model m_;
  double r_[3][3];
  double cx_, cy_;
};

// The terrain under a block: a constant elevation, or a raster DEM sampled
// bilinearly, with the constant where the DEM has no value.
class Terrain {
 public:
  static std::shared_ptr<const Terrain> constant(double z) {
    auto t = std::shared_ptr<Terrain>(new Terrain);
    t->constant_ = z;
    t->start_ = z;
    return t;
  }

  // Loads the DEM whole; null with a report.
  static std::shared_ptr<const Terrain> dem(const std::u16string& file, double fallback,
                                            double zFactor, const std::u16string& blockCrs,
                                            Yerr_ErrorReport** err) {
    sc::yerr::Slot e(err);
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
    std::string name = sc::ytxt::toUtf8(file);
    sc::gdalu::SingleThreaded oneThread;
    std::unique_ptr<GDALDataset> ds(
        GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR));
    if (!ds || ds->GetRasterCount() < 1) {
      e.fail(kModel, __LINE__, nullptr, u"Unable to open the DEM %s", file.c_str());
      return nullptr;
    }
    auto t = std::shared_ptr<Terrain>(new Terrain);
    t->demFile_ = file;
    t->constant_ = fallback;
    t->zFactor_ = zFactor;
    t->blockCrs_ = blockCrs;
    double gt[6];
    if (ds->GetGeoTransform(gt) != CE_None || !GDALInvGeoTransform(gt, t->inv_)) {
      e.fail(kModel, __LINE__, nullptr, u"The DEM %s has no usable georeference", file.c_str());
      return nullptr;
    }
    t->w_ = ds->GetRasterXSize();
    t->h_ = ds->GetRasterYSize();
    GDALRasterBand* band = ds->GetRasterBand(1);
    int hasNodata = 0;
    double nodata = band->GetNoDataValue(&hasNodata);
    try {
      t->z_.resize(static_cast<size_t>(t->w_) * static_cast<size_t>(t->h_));
    } catch (const std::exception&) {  // out of memory, or beyond what a vector can hold
      e.fail(kModel, __LINE__, nullptr, u"The DEM %s is too large to load", file.c_str());
      return nullptr;
    }
    if (band->RasterIO(GF_Read, 0, 0, t->w_, t->h_, t->z_.data(), t->w_, t->h_, GDT_Float64, 0, 0,
                       nullptr) != CE_None) {
      e.fail(kModel, __LINE__, nullptr, u"Unable to read the DEM %s", file.c_str());
      return nullptr;
    }
    double sum = 0.0;
    size_t n = 0;
    for (double& v : t->z_) {
      if ((hasNodata && v == nodata) || !std::isfinite(v)) {
        v = std::nan("");
      } else {
        v *= zFactor;
        sum += v;
        ++n;
      }
    }
    t->start_ = n ? sum / static_cast<double>(n) : fallback;
    // Points of the block's map system are carried into the DEM's when the
    // two differ.
    const OGRSpatialReference* demSrs = ds->GetSpatialRef();
    if (demSrs && !blockCrs.empty()) {
      OGRSpatialReference block;
      std::string wkt = sc::ytxt::toUtf8(blockCrs);
      if (sc::prj::readDefinition(block, wkt) == OGRERR_NONE && !block.IsSame(demSrs)) {
        block.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        OGRSpatialReference dem(*demSrs);
        dem.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        t->toDem_.reset(OGRCreateCoordinateTransformation(&block, &dem));
        if (!t->toDem_) {
          e.fail(kModel, __LINE__, nullptr, u"Unable to carry block coordinates into the DEM %s",
                 file.c_str());
          return nullptr;
        }
      }
    }
    return t;
  }

  double height(double X, double Y) const {
    if (z_.empty()) return constant_;
    if (toDem_) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!toDem_->Transform(1, &X, &Y)) return constant_;
    }
    return sample(X, Y);
  }

  // The heights under n points, carried into the DEM's map system in one
  // call.
  void heights(const double* X, const double* Y, double* Z, std::size_t n) const {
    if (z_.empty() || !toDem_ || n == 0) {
      for (std::size_t i = 0; i < n; ++i) Z[i] = height(X[i], Y[i]);
      return;
    }
    std::vector<double> u(X, X + n), v(Y, Y + n);
    std::vector<int> ok(n, 0);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      toDem_->Transform(static_cast<int>(n), u.data(), v.data(), nullptr, ok.data());
    }
    for (std::size_t i = 0; i < n; ++i) Z[i] = ok[i] ? sample(u[i], v[i]) : constant_;
  }

  // The height the ray intersection starts from.
  double start() const { return start_; }
  double fallback() const { return constant_; }
  double zFactor() const { return zFactor_; }
  const std::u16string& demFile() const { return demFile_; }
  const std::u16string& blockCrs() const { return blockCrs_; }

 private:
  Terrain() = default;

  // The DEM bilinearly at a point of its own map system.
  double sample(double X, double Y) const {
    // Pixel-centre coordinates of the DEM.
    double c = inv_[0] + inv_[1] * X + inv_[2] * Y - 0.5;
    double r = inv_[3] + inv_[4] * X + inv_[5] * Y - 0.5;
    if (!(c >= -0.5 && r >= -0.5 && c <= w_ - 0.5 && r <= h_ - 0.5)) return constant_;
    int c0 = static_cast<int>(std::floor(c)), r0 = static_cast<int>(std::floor(r));
    double fc = c - c0, fr = r - r0;
    double acc = 0.0, wsum = 0.0;
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        int cc = std::min(std::max(c0 + i, 0), w_ - 1);
        int rr = std::min(std::max(r0 + j, 0), h_ - 1);
        double wgt = (i ? fc : 1.0 - fc) * (j ? fr : 1.0 - fr);
        double v = z_[static_cast<size_t>(rr) * static_cast<size_t>(w_) + static_cast<size_t>(cc)];
        if (wgt > 0.0 && !std::isnan(v)) {
          acc += wgt * v;
          wsum += wgt;
        }
      }
    return wsum > 0.0 ? acc / wsum : constant_;
  }

  double constant_ = 0.0;
  double start_ = 0.0;
  double zFactor_ = 1.0;
  std::u16string demFile_;
  std::u16string blockCrs_;
  std::vector<double> z_;
  int w_ = 0, h_ = 0;
  double inv_[6] = {0, 1, 0, 0, 0, 1};
  mutable std::mutex mutex_;
  std::unique_ptr<OGRCoordinateTransformation> toDem_;
};

constexpr const char* kKind = "block-frame-model";

// The model transform: map -> pixel (forward) or pixel -> map.
class FrameModelNode final : public sc::yxfr::Node {
 public:
  FrameModelNode(const Yblk_Model& m, std::shared_ptr<const Terrain> terrain, bool toPixel)
      : cam_(m), terrain_(std::move(terrain)), toPixel_(toPixel) {}

  std::string_view kind() const override { return kKind; }

  bool apply(double* x, double* y, std::size_t n, Yerr_ErrorReport** err) const override {
    sc::yerr::Slot e(err);
    std::vector<double> z;
    if (toPixel_) {
      z.resize(n);
      terrain_->heights(x, y, z.data(), n);
    }
    for (std::size_t i = 0; i < n; ++i) {
      double a = x[i], b = y[i];
      bool ok = toPixel_ ? cam_.toPixel(a, b, z[i], x[i], y[i]) : toMap(a, b, x[i], y[i]);
      if (!ok) {
        e.fail(kModel, __LINE__, nullptr,
               toPixel_ ? u"The map point (%.10g, %.10g) is not seen by the camera"
                        : u"The ray of pixel (%.10g, %.10g) does not meet the terrain",
               a, b);
        return false;
      }
    }
    return true;
  }

  std::unique_ptr<sc::yxfr::Node> clone() const override {
    return std::make_unique<FrameModelNode>(cam_.model(), terrain_, toPixel_);
  }

  std::unique_ptr<sc::yxfr::Node> inverse(Yerr_ErrorReport** err) const override {
    sc::yerr::Slot e(err);
    return std::make_unique<FrameModelNode>(cam_.model(), terrain_, !toPixel_);
  }

  void save(sc::yxfr::Encoder& out) const override {
    const Yblk_Model& m = cam_.model();
    out.setKind(kKind);
    out.putNumber("to_pixel", toPixel_ ? 1.0 : 0.0);
    out.putArray("size", {static_cast<double>(m.columns), static_cast<double>(m.rows)});
    out.putArray("interior", {m.focalLength, m.principalX, m.principalY, m.pixelSize});
    out.putArray("exterior", {m.centreX, m.centreY, m.centreZ, m.omega, m.phi, m.kappa});
    out.putNumber("elevation", terrain_->fallback());
    out.putNumber("z_factor", terrain_->zFactor());
    if (!terrain_->demFile().empty()) out.putText("dem", terrain_->demFile());
    if (!terrain_->blockCrs().empty()) out.putText("crs", terrain_->blockCrs());
  }

  static std::unique_ptr<sc::yxfr::Node> load(const sc::yxfr::Encoder& in, Yerr_ErrorReport** err) {
    sc::yerr::Slot e(err);
    const double* toPixel = in.number("to_pixel");
    const auto* size = in.array("size");
    const auto* interior = in.array("interior");
    const auto* exterior = in.array("exterior");
    const double* elevation = in.number("elevation");
    const double* zFactor = in.number("z_factor");
    if (!toPixel || !size || size->size() != 2 || !interior || interior->size() != 4 || !exterior ||
        exterior->size() != 6 || !elevation || !zFactor) {
      e.fail(kModel, __LINE__, nullptr, u"A stored frame model is incomplete");
      return nullptr;
    }
    Yblk_Model m{};
    m.kind = YBLK_MODEL_FRAME;
    m.columns = static_cast<int32_t>((*size)[0]);
    m.rows = static_cast<int32_t>((*size)[1]);
    m.focalLength = (*interior)[0];
    m.principalX = (*interior)[1];
    m.principalY = (*interior)[2];
    m.pixelSize = (*interior)[3];
    m.centreX = (*exterior)[0];
    m.centreY = (*exterior)[1];
    m.centreZ = (*exterior)[2];
    m.omega = (*exterior)[3];
    m.phi = (*exterior)[4];
    m.kappa = (*exterior)[5];
    if (!(m.focalLength > 0.0) || !(m.pixelSize > 0.0) || m.columns < 1 || m.rows < 1) {
      e.fail(kModel, __LINE__, nullptr, u"A stored frame model has bad values");
      return nullptr;
    }
    std::shared_ptr<const Terrain> terrain;
    const std::u16string* dem = in.text("dem");
    const std::u16string* crs = in.text("crs");
    if (dem) {
      Yerr_ErrorReport* cause = nullptr;
      terrain = Terrain::dem(*dem, *elevation, *zFactor, crs ? *crs : std::u16string(), &cause);
      if (!terrain) {
        e.fail(kModel, __LINE__, cause, u"Unable to rebuild a frame model");
        return nullptr;
      }
    } else {
      terrain = Terrain::constant(*elevation);
    }
    return std::make_unique<FrameModelNode>(m, std::move(terrain), *toPixel != 0.0);
  }

 private:
  // Pixel -> map: the ray meets the terrain where its height agrees with the
  // terrain's under it.
  bool toMap(double col, double row, double& X, double& Y) const {
    double z = terrain_->start();
    for (int it = 0; it < 100; ++it) {
      if (!cam_.onPlane(col, row, z, X, Y)) return false;
      double zn = terrain_->height(X, Y);
      if (std::fabs(zn - z) <= 1e-9 * (1.0 + std::fabs(z))) return true;
      // Damped steps after a while, in case the iteration oscillates.
      z = it < 20 ? zn : 0.5 * (z + zn);
    }
    return cam_.onPlane(col, row, z, X, Y);
  }

  Camera cam_;
  std::shared_ptr<const Terrain> terrain_;
  bool toPixel_;
};

const bool kRegistered = sc::yxfr::registerLoader(kKind, &FrameModelNode::load);

// The factor taking elevations into the block's map units.
bool elevationFactor(const Ypho_BlockData* b, double& factor, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  factor = 1.0;
  if (!b->units || !b->elevationUnits) return true;
  double mapF = 1.0, zF = 1.0;
  int32_t mapAngular = 0, zAngular = 0;
  if (yprj_UnitFactor(b->units, &mapF, &mapAngular) != 0 ||
      yprj_UnitFactor(b->elevationUnits, &zF, &zAngular) != 0) {
    e.fail(kModel, __LINE__, nullptr, u"Unknown units %s or %s", b->units, b->elevationUnits);
    return false;
  }
  if (mapAngular == 1) {
    e.fail(kModel, __LINE__, nullptr, u"A frame model needs linear map units, not %s", b->units);
    return false;
  }
  if (zAngular == 1) {
    e.fail(kModel, __LINE__, nullptr, u"Elevations cannot be in %s", b->elevationUnits);
    return false;
  }
  // "other" on either side converts as the identity.
  if (mapAngular == 0 && zAngular == 0) factor = zF / mapF;
  return true;
}

}  // namespace

extern "C" {

Yxfr_XForm* yblk_ModelXFormGet(Yblk_ModelSet* set, int32_t index, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yblk_ModelXFormGet", e, nullptr, [&]() -> Yxfr_XForm* {
    (void)kRegistered;
    if (!set || !set->block || index < 0 || index >= set->count) {
      e.fail(u"yblk_ModelXFormGet", __LINE__, nullptr, u"No image %d in the block", index);
      return nullptr;
    }
    const Yblk_Model* m = set->models[index];
    if (!m) {
      e.fail(u"yblk_ModelXFormGet", __LINE__, nullptr, u"Image %d of the block has no sensor model",
             index);
      return nullptr;
    }
    const Ypho_BlockData* b = set->block;
    Yerr_ErrorReport* cause = nullptr;
    double zFactor = 1.0;
    if (!elevationFactor(b, zFactor, &cause)) {
      e.fail(u"yblk_ModelXFormGet", __LINE__, cause,
             u"Unable to use the block's elevation settings");
      return nullptr;
    }
    std::shared_ptr<const Terrain> terrain;
    if (b->useDem) {
      if (!b->demFile || !*b->demFile) {
        e.fail(u"yblk_ModelXFormGet", __LINE__, nullptr, u"The block uses a DEM but names none");
        return nullptr;
      }
      std::u16string crs;
      if (b->proParameters && b->proParameters->definition) crs = b->proParameters->definition;
      terrain = Terrain::dem(b->demFile, b->constantElevation * zFactor, zFactor, crs, &cause);
      if (!terrain) {
        e.fail(u"yblk_ModelXFormGet", __LINE__, cause, u"Unable to read the block's DEM");
        return nullptr;
      }
    } else {
      terrain = Terrain::constant(b->constantElevation * zFactor);
    }
    Yxfr_XForm* t =
        sc::yxfr::wrap(std::make_unique<FrameModelNode>(*m, std::move(terrain), true), &cause);
    if (!t) e.fail(u"yblk_ModelXFormGet", __LINE__, cause, u"Unable to make the model transform");
    return t;
  });
}

const Ybgm_Image* ybgm_ImageGet(Yblk_ModelSet* set, int32_t index) {
  if (!set || index < 0 || index >= set->count || !set->models[index] || !set->block)
    return nullptr;
  const Yblk_Model& m = *set->models[index];
  Camera cam(m);
  double zFactor = 1.0;
  if (!elevationFactor(set->block, zFactor, nullptr)) zFactor = 1.0;
  double z = set->block->constantElevation * zFactor;
  Ybgm_Image rec{};
  rec.columns = m.columns;
  rec.rows = m.rows;
  const double cols[4] = {-0.5, m.columns - 0.5, m.columns - 0.5, -0.5};
  const double rows[4] = {-0.5, -0.5, m.rows - 0.5, m.rows - 0.5};
  for (int i = 0; i < 4; ++i)
    if (!cam.onPlane(cols[i], rows[i], z, rec.corners[i].x, rec.corners[i].y)) return nullptr;
  if (!set->images[index]) {
    set->images[index] = static_cast<Ybgm_Image*>(ymsc_HeapCalloc(1, sizeof(Ybgm_Image)));
    if (!set->images[index]) return nullptr;
  }
  *set->images[index] = rec;
  return set->images[index];
}

}  // extern "C"
