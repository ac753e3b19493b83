// The Limited stitch: touch predicates and the temporary grid of abutting
// tiles.
//
// Touch test, from cheap to dear: one box comparison, then every pair of
// segments, then containment.  Crossing or meeting boundaries are found by
// the segment pairs; what is left is one side lying wholly inside the other,
// which one point of each polygon of that side decides.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <optional>
#include <string>
#include <type_traits>

#include "limited_stitch_internal.hpp"
#include "reprojection_internal.hpp"
#include "request_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "simple_operations_internal.hpp"
#include "stitch_internal.hpp"
#include "yfio.h"
#include "yirf.h"
#include "ymos_overlay.h"
#include "ymos_predicates.h"
#include "ytxt.hpp"

namespace {

// The box of a set of arcs (the stored box may be missing).
bool arcsBox(Ymos_Arc* const* arcs, int32_t n, Yvec_Bbox* box) {
  // The box starts inside out, so the first point sets all four sides: a lone point (3, 5) gives
  // xmin = xmax = 3 and ymin = ymax = 5.
  box->xmin = box->ymin = std::numeric_limits<double>::infinity();
  box->xmax = box->ymax = -std::numeric_limits<double>::infinity();
  bool any = false;
  for (int32_t a = 0; a < n; ++a)
    for (int32_t k = 0; k < arcs[a]->npoints; ++k) {
      const Ymos_Point& p = *arcs[a]->points[k];
      box->xmin = std::min(box->xmin, p.x);
      box->xmax = std::max(box->xmax, p.x);
      box->ymin = std::min(box->ymin, p.y);
      box->ymax = std::max(box->ymax, p.y);
      any = true;
    }
  // False means that no arc had a point. The box is then still inverted and infinite and must not
  // be compared; touches gives up in that case.
  return any;
}

// The arcs of a region as an array of pointers.
std::vector<Ymos_Arc*> regionArcs(const Ymos_Region& r) {
  std::vector<Ymos_Arc*> arcs;
  // A negative count is raised to 0 first, since its cast to size_t would ask for an enormous
  // reserve.
  arcs.reserve(static_cast<size_t>(std::max(r.narcs, 0)));
  // The pointers lead into the region's own arc array, so the list is good for as long as the
  // region is.
  for (int32_t a = 0; a < r.narcs; ++a) arcs.push_back(&r.arcs[a]);
  return arcs;
}

// Compares each segment of a with each of b and stops at the first contact, so the full cost, the
// product of the two segment counts, falls on pairs that do not meet. An arc of n points has n - 1
// segments; one with a single point adds none and can be found through containment alone.
bool anySegmentsTouch(const std::vector<Ymos_Arc*>& a, const std::vector<Ymos_Arc*>& b) {
  for (const Ymos_Arc* x : a)
    for (int32_t i = 1; i < x->npoints; ++i)
      for (const Ymos_Arc* y : b)
        for (int32_t j = 1; j < y->npoints; ++j)
          if (segmentsTouch(x->points[i - 1], x->points[i], y->points[j - 1], y->points[j], 0.0))
            return true;
  return false;
}

// A point of the polygon's boundary: the last point of its last arc.
const Ymos_Point* polygonPoint(const Ymos_Polygon& p) {
  // The arc count is tested first because the point count is read through index narcs - 1. Null
  // tells the callers that the polygon has no point to test.
  if (p.narcs < 1 || p.arcs[p.narcs - 1]->npoints < 1) return nullptr;
  const Ymos_Arc& last = *p.arcs[p.narcs - 1];
  return last.points[last.npoints - 1];
}

// Accepts the null that polygonPoint gives for a polygon without points and counts it as not
// inside.
bool insideAny(const Ymos_Point* pt, const Ymos_Region& r) {
  if (!pt) return false;
  for (int32_t i = 0; i < r.npolygons; ++i)
    if (ymos_PointInsidePoly(pt, &r.polygons[i])) return true;
  return false;
}

// Some polygon of `inner` with a point inside or on a polygon of `outer`.
bool somePolygonInside(const Ymos_Polygon* const* inner, int32_t n, const Ymos_Region& outer) {
  for (int32_t i = 0; i < n; ++i)
    if (insideAny(polygonPoint(*inner[i]), outer)) return true;
  return false;
}

// Borrowed pointers again: they go stale if the region's polygon array is freed or moved.
std::vector<const Ymos_Polygon*> regionPolygons(const Ymos_Region& r) {
  std::vector<const Ymos_Polygon*> polys;
  for (int32_t i = 0; i < r.npolygons; ++i) polys.push_back(&r.polygons[i]);
  return polys;
}

// Side a comes as separate lists of arcs and polygons, not as a region, so that one polygon can be
// tested without building a region around it. The containment steps rely on the segment test
// having failed: with no boundaries meeting, one point of a polygon tells on which side the whole
// of it lies.
bool touches(const std::vector<Ymos_Arc*>& arcsA, const std::vector<const Ymos_Polygon*>& polysA,
             const Ymos_Region& b) {
  const std::vector<Ymos_Arc*> arcsB = regionArcs(b);
  Yvec_Bbox boxA, boxB;
  // A side without points touches nothing. The boxes are built from the points each time, which
  // costs one pass over both sides but spares the segment pairs when the boxes are apart.
  if (!arcsBox(arcsA.data(), static_cast<int32_t>(arcsA.size()), &boxA) ||
      !arcsBox(arcsB.data(), static_cast<int32_t>(arcsB.size()), &boxB))
    return false;
  if (yvec_BboxOverlapBbox(&boxA, &boxB, nullptr, nullptr) == 0) return false;
  if (anySegmentsTouch(arcsA, arcsB)) return true;
  // Polygons are tested one by one because a region may have several: one of them inside b is
  // enough, even if the others lie far away.
  if (somePolygonInside(polysA.data(), static_cast<int32_t>(polysA.size()), b)) return true;
  // The other way round: a polygon of b inside one of a's polygons.
  for (int32_t i = 0; i < b.npolygons; ++i) {
    // This direction loops by hand, since a's polygons are a list of pointers and insideAny wants
    // a region.
    const Ymos_Point* pt = polygonPoint(b.polygons[i]);
    if (!pt) continue;
    for (const Ymos_Polygon* p : polysA)
      if (ymos_PointInsidePoly(pt, p)) return true;
  }
  return false;
}

}  // namespace

extern "C" {

// A null or arcless side counts as not touching. The callers below lean on this: an input without
// a footprint is passed over, not reported as an error.
int32_t regionTouchesRegion(const Ymos_Region* a, const Ymos_Region* b) {
  if (!a || !b || a->narcs < 1 || b->narcs < 1) return 0;
  return touches(regionArcs(*a), regionPolygons(*a), *b) ? 1 : 0;
}

int32_t polygonTouchesRegion(const Ymos_Polygon* p, const Ymos_Region* r) {
  if (!p || !r || p->narcs < 1 || r->narcs < 1) return 0;
  // Copies the arc pointers, not the arcs; the polygon keeps its arcs and must outlive the call.
  std::vector<Ymos_Arc*> arcs(p->arcs, p->arcs + p->narcs);
  return touches(arcs, {p}, *r) ? 1 : 0;
}

}  // extern "C"

namespace sc::eng {

// The calibration's map information wins over the image's own. The result is borrowed from the
// image and may be null, so each caller has to check it.
const Yprj_MapInfo* inputGeoreference(const Ymos_MosaicImageX& image) {
  if (image.calibration && image.calibration->mapInfo) return image.calibration->mapInfo;
  return image.mapInfo;
}

namespace {

// Whole pixels from lo to hi at the pixel size, plus one when the leftover
// beyond the last passes the "min_pixel_perc" rule.
bool gridCount(double lo, double hi, double size, int32_t* count) {
  // lo and hi are pixel centres, hence the plus one: from 0 to 95 at size 10 gives trunc(10.5) =
  // 10 pixels, the last centred at 90. The leftover of 5 then goes to CheckMinPixelPercent, which
  // decides whether an eleventh pixel is added.
  const double whole = std::trunc((hi - lo) / size + 1.0);
  // Written as a negated range so that NaN fails as well. The strict upper bound keeps the cast in
  // range and leaves room for the one increment below.
  if (!(whole >= 1.0 && whole < static_cast<double>(std::numeric_limits<int32_t>::max())))
    return false;
  int32_t n = static_cast<int32_t>(whole);
  const double last = lo + (n - 1.0) * size;
  if (last < hi && CheckMinPixelPercent(hi - last, size)) ++n;
  *count = n;
  // The count is stored on success alone; after a false return the caller's value is unchanged.
  return true;
}

}  // namespace

// Two results to keep apart: false means that the grid cannot be counted in 32 bits, which the
// caller reports as an error, while true with touching unset means that there is nothing to lay
// out.
bool temporaryGrid(const Ymos_MosaicInfoX& r, const Ymos_Region& area, TemporaryGrid* grid) {
  *grid = TemporaryGrid{};
  for (int32_t i = 0; i < r.nimages; ++i) {
    const Ymos_MosaicImageX* im = r.images[i];
    // Inputs that miss the area do not widen the grid, in step with the same test in runLimited's
    // input loop.
    if (!im || !regionTouchesRegion(&area, im->footprint)) continue;
    const Yprj_MapInfo* m = inputGeoreference(*im);
    if (!m) continue;
    // The corners are sorted by value because y normally falls from the upper left to the lower
    // right corner, and an axis may run either way.
    const double x0 = std::min(m->upperLeftCenter.x, m->lowerRightCenter.x);
    const double x1 = std::max(m->upperLeftCenter.x, m->lowerRightCenter.x);
    const double y0 = std::min(m->upperLeftCenter.y, m->lowerRightCenter.y);
    const double y1 = std::max(m->upperLeftCenter.y, m->lowerRightCenter.y);
    // The first touching input with map information fixes the pixel size for the whole grid; later
    // ones just widen the extent. With x from 0 to 90 and then from 100 to 190, the grid spans 0
    // to 190.
    if (!grid->touching) {
      grid->touching = true;
      grid->pixelWidth = std::fabs(m->pixelSize.width);
      grid->pixelHeight = std::fabs(m->pixelSize.height);
      grid->minX = x0, grid->maxX = x1, grid->minY = y0, grid->maxY = y1;
    } else {
      grid->minX = std::min(grid->minX, x0), grid->maxX = std::max(grid->maxX, x1);
      grid->minY = std::min(grid->minY, y0), grid->maxY = std::max(grid->maxY, y1);
    }
  }
  // No touching input, or one without a usable pixel size: no grid.
  if (!grid->touching) return true;
  // The negated comparisons reject zero and NaN together, and isfinite rejects infinity, so
  // gridCount can divide by the size.
  if (!(grid->pixelWidth > 0.0) || !(grid->pixelHeight > 0.0) || !std::isfinite(grid->pixelWidth) ||
      !std::isfinite(grid->pixelHeight)) {
    grid->touching = false;
    return true;
  }
  return gridCount(grid->minX, grid->maxX, grid->pixelWidth, &grid->columns) &&
         gridCount(grid->minY, grid->maxY, grid->pixelHeight, &grid->rows);
}

}  // namespace sc::eng

// ---- The Limited stitch operations ----
//
// The plain stitch's steps (stitch_internal.hpp) run with an AreaLimit:
// an input whose footprint does not touch the area is skipped before any of
// its options is touched, a union-region polygon that does not touch it is
// left alone, and every region is cut to the area (area first) before it is
// combined.
namespace {

using sc::eng::StitchCall;

constexpr const char16_t* kTempPrefix = u"brenn_qtx_mosaic_temp_out";

// The hooks through which the shared stitch steps ask about the area. It borrows both the area and
// the origin string, so they must live as long as the limit does; in runLimited they belong to the
// request and to string literals.
class AreaLimit final : public sc::eng::StitchLimit {
 public:
  AreaLimit(const Ymos_Region* area, const char16_t* origin) : area_(area), origin_(origin) {}
  bool paintPolygon(const Ymos_Polygon& polygon) override {
    return polygonTouchesRegion(&polygon, area_) != 0;
  }
  // Three outcomes: true with a region in *out, which the caller then owns; true with *out null,
  // meaning nothing to combine; false after an error was put in e.
  bool limit(const Ymos_Region* region, bool feather, Ymos_Region** out,
             sc::yerr::Slot& e) override {
    *out = nullptr;
    // An empty region is an ordinary case, answered with a null *out and no error.
    if (!region || region->npolygons < 1) return true;
    Yerr_ErrorReport* cause = nullptr;
    sc::own::Region cut(ymos_PolyIntersect(area_, region, 0.0, &cause));
    if (cause) {
      // A feathered polygon's cut that fails leaves the polygon alone.
      if (feather) return yerr_DeleteErrorReport(cause), true;
      return e.fail(origin_, __LINE__, cause, u"PolyIntersect failed"), false;
    }
    // Ownership leaves the holder just when something remains of the cut. An empty result is freed
    // here, so the caller sees null and not a region without polygons.
    if (cut && cut->npolygons > 0) *out = cut.release();
    return true;
  }

 private:
  const Ymos_Region* area_;
  const char16_t* origin_;
};

// The temporary raster of the abutting-tiles path; closed and destroyed
// with its file on every path.
struct Temporary {
  // Owned by this struct and freed last in the destructor, since finding and destroying the file
  // both need it.
  Ytxt_Text* name = nullptr;
  // Borrows name and mapInfo from this same struct, so it must not be used after the struct is
  // gone.
  Ymos_MosaicOutput entry{};
  sc::own::MapInfo mapInfo;
  sc::own::Stack stack;
  sc::own::XForm pixelTransform;  // temporary pixel -> the inputs' map
  ~Temporary() {
    // The stack is closed before its file is destroyed. The other holders are released after this
    // body, as members are.
    stack.reset();
    if (name) {
      // A destructor cannot report, so an error from destroying the file is caught here and
      // dropped.
      sc::yerr::Owned dropped;
      if (yfio_FileExists(name)) yimg_FileDestroy(name, &dropped);
    }
    ymsc_HeapFree(name);
  }
};

// The temporary raster on the grid of the touching inputs, in the map space
// of the last input.
bool makeTemporary(StitchCall& call, const sc::eng::TemporaryGrid& g, Temporary& t,
                   sc::yerr::Slot& e) {
  // Each failure returns with t partly filled; its destructor removes whatever was made up to
  // then, so no step needs its own clean-up.
  const char16_t* origin = call.gen->origin;
  Ymos_MosaicInfoX& r = *call.requestX;
  // The index is valid because runLimited comes here after temporaryGrid found a touching input,
  // so there is at least one image.
  const Ymos_MosaicImageX& last = *r.images[r.nimages - 1];
  Yerr_ErrorReport* cause = nullptr;
  t.name = yfio_TempNameInTmpdir(kTempPrefix, &cause);
  if (!t.name) return e.fail(origin, __LINE__, cause, u"Cannot name the temporary output"), false;
  sc::own::Names names(yimg_LayerNameStackCreate(r.nbands));
  if (!names) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  for (int32_t b = 0; b < r.nbands; ++b) {
    // The layers are named after the file and counted from 1: band 0 becomes the file name
    // followed by (:Layer_1).
    const std::u16string n = std::u16string(t.name) + sc::ytxt::format(u"(:Layer_%d)", b + 1);
    if (ystr_StringListSet(names.get(), b, n.c_str()) != 0)
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  }
  const int32_t layerType = last.layerStack && last.layerStack->count > 0
                                ? last.layerStack->layers[0]->layerType
                                : YIMG_LAYER_ATHEMATIC;
  // The request's background value is given at creation, so pixels that no input covers have a
  // defined value when the raster is carried over.
  t.stack.reset(yimg_LayerStackCreate(names.get(), layerType, r.outputType, g.columns, g.rows,
                                      yint_GetInit(), &cause, YIMG_OPT_BACKGROUND, r.background,
                                      0));
  if (!t.stack)
    return e.fail(origin, __LINE__, cause, u"Cannot create the temporary output"), false;
  const Yprj_MapInfo* georef = sc::eng::inputGeoreference(last);
  // A copy, because the corners and pixel size are overwritten next and the input's own map
  // information must stay as it is.
  t.mapInfo.reset(georef ? yprj_MapInfoCopy(georef, 0, &cause) : nullptr);
  if (!t.mapInfo) return e.fail(origin, __LINE__, cause, u"MapInfoWrite failed"), false;
  // The grid is laid out with north up: the upper left centre takes the smallest x and the largest
  // y.
  t.mapInfo->upperLeftCenter = {g.minX, g.maxY};
  t.mapInfo->lowerRightCenter = {g.maxX, g.minY};
  t.mapInfo->pixelSize = {g.pixelWidth, g.pixelHeight};
  // Map information is required on each layer, while the projection parameters are written when
  // the last input has them.
  for (int32_t b = 0; b < t.stack->count; ++b) {
    if (last.proParameters &&
        yimg_ProParametersWrite(t.stack->layers[b], last.proParameters, &cause) != 0)
      return e.fail(origin, __LINE__, cause, u"ProParametersWrite failed"), false;
    if (yimg_MapInfoWrite(t.stack->layers[b], t.mapInfo.get(), &cause) != 0)
      return e.fail(origin, __LINE__, cause, u"MapInfoWrite failed"), false;
  }
  // Maps column and row to map x and y; the height is negative because rows run downwards. With
  // size 10, minX 500 and maxY 900, pixel (3, 2) lies at (530, 880).
  t.pixelTransform.reset(
      yxfr_XFormCreateAffine(g.pixelWidth, 0.0, g.minX, 0.0, -g.pixelHeight, g.maxY, &cause));
  if (!t.pixelTransform)
    return e.fail(origin, __LINE__, cause, u"BasePolynomialCreate failed"), false;
  t.entry.filename = t.name;
  t.entry.mapInfo = t.mapInfo.get();
  return true;
}

// Input i overlaid over its active area into the temporary raster.
bool temporaryInput(StitchCall& call, int32_t i, int32_t matchFlag, Temporary& t,
                    sc::yerr::Slot& e) {
  const char16_t* origin = call.gen->origin;
  Ymos_MosaicInfoX& r = *call.requestX;
  Ymos_MosaicImageX& im = *r.images[i];
  Yerr_ErrorReport* cause = nullptr;
  // May be null, in which case the units are passed as null too.
  const Yprj_MapInfo* georef = sc::eng::inputGeoreference(im);
  double rms = 0.0;
  sc::own::XForm toInput(ymos_LayerReprojectionXX(
      im.layerStack->layers[0], georef ? georef->units : nullptr, im.projection, t.mapInfo.get(),
      im.proParameters, 4, 4, im.rms_tolerance, &rms, 1, nullptr, nullptr, r.dtmCacheSources,
      r.dtmCacheFiles, yint_GetInit(), &cause));
  if (!toInput) return e.fail(origin, __LINE__, cause, u"LayerReprojection failed"), false;
  // Joins temporary pixel to map with map to input, so that the input can be read directly on the
  // temporary grid.
  sc::own::XForm composed(yxfr_XFormCompose(toInput.get(), t.pixelTransform.get(), 0, &cause));
  if (!composed) return e.fail(origin, __LINE__, cause, u"yxfr_XFormCompose failed"), false;
  toInput.reset();
  // The result is kept in a flag instead of returning at once, because the input must be reset
  // below whether or not this or the overlay succeeds.
  bool ok = sc::eng::stitchSetUpInput(call, i, composed.get(), e);
  composed.reset();
  if (ok) {
    sc::own::Region region(ymos_CoordinateBlocksToRegion(im.activeArea, &cause));
    if (!region) {
      ok = false;
      e.fail(origin, __LINE__, cause, u"simpleOperations failed");
    } else {
      simpleOperationsXX(t.stack.get(), region.get(), &t.entry, &im, 0, matchFlag, call.matchType(),
                         call.mask, call.nullMask, call.mosaicStack, call.inputBlock, call.meter,
                         call.imageShare, nullptr, &cause);
      // The overlay's failure is read from the error report, so cause must still be null when the
      // call is made; the earlier steps return or skip the call when they fail.
      if (cause) ok = false, e.fail(origin, __LINE__, cause, u"simpleOperations failed");
    }
  }
  // The input reads straight again, without the hook: its resampling
  // pointed into the temporary grid, which is about to go.
  sc::eng::stitchResetInput(call, i);
  if (ok) sc::eng::stitchAdvance(call, call.imageShare);
  return ok;
}

// The temporary raster carried into the output, polygon by polygon of the
// area, through one reprojection.
bool temporaryIntoOutput(StitchCall& call, Temporary& t, sc::yerr::Slot& e) {
  const char16_t* origin = call.gen->origin;
  Ymos_MosaicInfoX& r = *call.requestX;
  const Ymos_MosaicImageX& last = *r.images[r.nimages - 1];
  const Ymos_MosaicOutput& out = *call.outputEntry;
  Yerr_ErrorReport* cause = nullptr;
  double rms = 0.0;
  // The projection's own parameters come first; the request's separate ones are the fallback when
  // there is no projection or it yields none.
  const Yprj_ProParameters* pp =
      r.projection ? yprj_MapProjectionCSRGet(r.projection, u"Yprj_ProParameters") : nullptr;
  if (!pp) pp = r.proParameters;
  sc::own::XForm toTemporary(ymos_LayerReprojectionXX(
      t.stack->layers[0], r.units, r.projection, r.mapInfo, pp, 4, 4, last.rms_tolerance, &rms, 1,
      nullptr, nullptr, r.dtmCacheSources, r.dtmCacheFiles, yint_GetInit(), &cause));
  if (!toTemporary) return e.fail(origin, __LINE__, cause, u"LayerReprojection failed"), false;
  // The same joining as for the inputs, one stage later: from output pixels through the output's
  // map space to the temporary raster.
  sc::own::XForm composed(yxfr_XFormCompose(toTemporary.get(), call.pixelTransform, 0, &cause));
  if (!composed) return e.fail(origin, __LINE__, cause, u"yxfr_XFormCompose failed"), false;
  // The last input decides the resampling, as it decided the temporary's map space. Its bicubic
  // spline flag takes precedence over the interpolation type.
  sc::own::Heap<Ytxt_Text> method(
      last.use_bicubic_spline_resampling
          ? ystr_Duplicate(u"Bicubic Spline")
          : yirf_ResampleMethodFromInterpolationType(0, -1, last.interpolation_type));
  if (!method) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;
  // From here on the temporary is read through the resampling onto the output's grid. The
  // transform and the method name stay in scope for the whole polygon loop, which reads under this
  // setting.
  if (yimg_LayerStackChangeOptions(t.stack.get(), &cause, YIMG_OPT_RESAMPLE, composed.get(),
                                   method.get(), YIMG_OPT_RECORD_4098, 1, YIMG_OPT_RECORD_30,
                                   0) != 0)
    return e.fail(origin, __LINE__, cause, u"LayerStackChangeOptions failed"), false;
  const Ymos_Region& area = *out.area;
  // The 40 points are what runLimited leaves after giving 60 to the inputs: one polygon takes all
  // 40, two take 20 each.
  const double share = call.meter ? (area.npolygons == 1 ? 40.0 : 40 / area.npolygons) : 0.0;
  // This is where the area takes effect on the temporary path: the inputs went into the raster
  // over their full active areas, and just the area's polygons are copied out.
  for (int32_t p = 0; p < area.npolygons; ++p) {
    simpleOperationsWithHistogramX(call.output, t.stack.get(), &area.polygons[p], 0, out.mapInfo,
                                   call.mask, call.mosaicStack, call.inputBlock, nullptr,
                                   call.meter, share, call.clip, call.nullMask, out.rotation,
                                   &cause);
    if (cause)
      return e.fail(origin, __LINE__, cause, u"simpleOperationsWithHistogram failed"), false;
    sc::eng::stitchAdvance(call, share);
  }
  return true;
}

// One input of the Limited stitch on the direct path.
bool limitedInput(StitchCall& call, int32_t i, AreaLimit& limit, sc::yerr::Slot& e) {
  return sc::eng::stitchInput(call, i, &limit, e);
}

// The common body of the four entry points. Generation 1 comes with Ymos_MosaicInfo and the others
// with Ymos_MosaicInfoX, so steps that need the latter sit behind if constexpr. Errors travel
// through e; the lambda's returned 0 carries no meaning.
template <typename Request>
void runLimited(int32_t generation, Yimg_LayerStack* output, Request* request, int32_t k,
                Yimg_PixelRect* mask, Yimg_PixelRect* nullMask, Yimg_PixelRect* mosaicBlock,
                Yimg_PixelRectStack* mosaicStack, Yimg_PixelRectStack* inputBlock, int32_t abutting,
                Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  const char16_t* origin = generation == 1 ? u"stitchOperationLimited" : u"stitchOperationLimitedX";
  sc::yerr::Slot e(err);
  sc::yerr::guard(origin, e, 0, [&]() -> int {
    if (!request || !output || k < 0 || k >= request->noutputs || !request->outputs[k])
      return e.fail(origin, __LINE__, nullptr, u"Invalid input"), 0;
    Ymos_MosaicOutput& out = *request->outputs[k];
    // Without an area this is the plain stitch of the same generation. Generation 4 shares the
    // call of generation 3 here, and its abutting flag has no effect.
    if (!out.area) {
      Yerr_ErrorReport* cause = nullptr;
      if constexpr (std::is_same_v<Request, Ymos_MosaicInfo>)
        stitchOperation(output, request, k, mask, mosaicBlock, inputBlock, meter, &cause);
      else if (generation == 2)
        stitchOperationX(output, request, k, mask, mosaicBlock, inputBlock, meter, &cause);
      else
        stitchOperationXX(output, request, k, mask, nullMask, mosaicStack, inputBlock, meter,
                          &cause);
      if (cause) e.fail(origin, __LINE__, cause, u"stitchOperation failed");
      return 0;
    }
    // The plain steps of the generation, reporting under the Limited origin.
    sc::eng::StitchGeneration gen = sc::eng::stitchGeneration(generation);
    gen.origin = origin;
    StitchCall call = sc::eng::stitchCallOf(gen, request, output, k, mask, nullMask, mosaicBlock,
                                            mosaicStack, inputBlock, meter);
    Yerr_ErrorReport* cause = nullptr;
    // A rotated output of the later generations: its grid's transform.
    if (generation >= 3 && out.rotation) {
      // Has to be in place before stitchBegin, which starts the work on the call.
      call.pixelTransform = yxfr_XFormCopy(out.rotation, &cause);
      if (!call.pixelTransform)
        return e.fail(origin, __LINE__, cause, u"BasePolynomialCreate failed"), 0;
    }
    // Declared ahead of the temporary, so on the way out the temporary is destroyed first and
    // stitchEnd runs after it. It also runs when stitchBegin fails.
    struct End {
      StitchCall& c;
      ~End() { sc::eng::stitchEnd(c); }
    } end{call};
    if (!sc::eng::stitchBegin(call, e)) return 0;
    const bool temporaryPath = generation == 4 && abutting != 0;
    // With four inputs each gets 25 points on the direct path, or 15 on the temporary one, where
    // 40 are kept back for the final copy.
    if (call.meter) call.imageShare = (temporaryPath ? 60.0 : 100.0) / request->nimages;

    AreaLimit limit(out.area, origin);
    std::optional<Temporary> temp;
    if constexpr (!std::is_same_v<Request, Ymos_MosaicInfo>) {
      if (temporaryPath) {
        sc::eng::TemporaryGrid grid;
        if (!sc::eng::temporaryGrid(*request, *out.area, &grid))
          return e.fail(origin, __LINE__, nullptr, u"Cannot size the temporary output"), 0;
        // No input touches the area: nothing to carry, the output stays
        // as it was created.
        if (!grid.touching) {
          // The input loop is not reached from here, so the meter is given its full 100 at once.
          if (call.meter) sc::eng::stitchAdvance(call, 100.0);
          return 0;
        }
        // Constructed before makeTemporary fills it, so that a failure halfway still runs the
        // destructor and removes the file.
        temp.emplace();
        if (!makeTemporary(call, grid, *temp, e)) return 0;
      }
    }
    for (int32_t i = 0; i < request->nimages; ++i) {
      const int32_t matchFlag = sc::eng::stitchMatchFlag(call, i);
      // A skipped input still moves the meter by its share; otherwise the progress would end short
      // of the total.
      if (!regionTouchesRegion(out.area, request->images[i]->footprint)) {
        sc::eng::stitchAdvance(call, call.imageShare);
        continue;
      }
      // The limit is not used on this path, as the cut to the area waits for temporaryIntoOutput.
      if (temp) {
        if (!temporaryInput(call, i, matchFlag, *temp, e)) return 0;
        continue;
      }
      if (!limitedInput(call, i, limit, e)) return 0;
    }
    // Runs after the last input, since the copy has to see all of them combined.
    if (temp && !temporaryIntoOutput(call, *temp, e)) return 0;
    return 0;
  });
}

}  // namespace

extern "C" {

// Generations 1 and 2 pass the mosaic as a single block and have no null mask; 3 and 4 pass it as
// a stack.
void stitchOperationLimited(Yimg_LayerStack* output, Ymos_MosaicInfo* request, int32_t outputIndex,
                            Yimg_PixelRect* mask, Yimg_PixelRect* mosaic,
                            Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter,
                            Yerr_ErrorReport** err) {
  runLimited(1, output, request, outputIndex, mask, nullptr, mosaic, nullptr, inputBlock, 0, meter,
             err);
}

void stitchOperationLimitedX(Yimg_LayerStack* output, Ymos_MosaicInfoX* request,
                             int32_t outputIndex, Yimg_PixelRect* mask, Yimg_PixelRect* mosaic,
                             Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter,
                             Yerr_ErrorReport** err) {
  runLimited(2, output, request, outputIndex, mask, nullptr, mosaic, nullptr, inputBlock, 0, meter,
             err);
}

void stitchOperationLimitedXX(Yimg_LayerStack* output, Ymos_MosaicInfoX* request,
                              int32_t outputIndex, Yimg_PixelRect* mask, Yimg_PixelRect* nullMask,
                              Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
                              Ymet_MeterInfo* meter, Yerr_ErrorReport** err) {
  runLimited(3, output, request, outputIndex, mask, nullMask, nullptr, mosaic, inputBlock, 0, meter,
             err);
}

// The one entry point that can choose the temporary raster: a non-zero abuttingTiles selects it,
// zero gives the direct path that generation 3 takes.
void stitchOperationLimitedXXX(Yimg_LayerStack* output, Ymos_MosaicInfoX* request,
                               int32_t outputIndex, Yimg_PixelRect* mask, Yimg_PixelRect* nullMask,
                               Yimg_PixelRectStack* mosaic, Yimg_PixelRectStack* inputBlock,
                               int32_t abuttingTiles, Ymet_MeterInfo* meter,
                               Yerr_ErrorReport** err) {
  runLimited(4, output, request, outputIndex, mask, nullMask, nullptr, mosaic, inputBlock,
             abuttingTiles, meter, err);
}

}  // extern "C"
