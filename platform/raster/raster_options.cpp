// Options of layers and stacks: parsing the code/value lists, applying them,
// and the record fields that follow from them.
#include <atomic>
#include <cstring>

#include "pixel_types.hpp"
#include "raster_internal.hpp"
#include "transform_reproject.hpp"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

sc::yimg::AoiHooks& hooks() {
  static sc::yimg::AoiHooks h{};
  return h;
}

bool methodByName(const Ytxt_Text* name, sc::rst::Method& m) {
  struct Row {
    const char16_t* name;
    sc::rst::Method method;
  };
  static const Row rows[] = {
      {u"Nearest Neighbor", sc::rst::Method::Nearest},
      {u"Bilinear Interpolation", sc::rst::Method::Bilinear},
      {u"Cubic Convolution", sc::rst::Method::Cubic},
      {u"Bicubic Spline", sc::rst::Method::BSpline},
      {u"Lagrange", sc::rst::Method::Lagrange},
  };
  if (!name) {
    m = sc::rst::Method::Nearest;
    return true;
  }
  for (const Row& r : rows)
    if (sc::ytxt::equalsIgnoreCase(sc::ytxt::view(name), r.name)) {
      m = r.method;
      return true;
    }
  return false;
}

bool holdsReprojection(const sc::yxfr::Encoder& enc) {
  if (enc.kind() == sc::reproj::kKind) return true;
  for (const sc::yxfr::Encoder& part : enc.parts())
    if (holdsReprojection(part)) return true;
  return false;
}

// Option 41.  The layer keeps its own copy of the transform and classifies
// it once: an affine transform gives its coefficients (positions computed
// row by row without calls), one that holds a reprojection anywhere in its
// tree is expensive (positions exact on a grid and interpolated in
// between), any other is carried point by point.  The option's serial lets
// the layers of a stack, set by one call, share the positions of a window.
bool setResampling(Yimg_Layer* layer, const Yxfr_XForm* xform, const Ytxt_Text* methodName,
                   uint64_t serial, const char16_t* origin, sc::yerr::Slot& e) {
  sc::rst::Resampling& r = layer->priv->resample;
  sc::rst::Method m;
  if (!methodByName(methodName, m))
    return e.fail(origin, __LINE__, nullptr, u"unknown resampling method \"%s\"", methodName),
           false;
  if (!xform) {
    yxfr_XFormFree(&r.xform, nullptr);
    r = sc::rst::Resampling{};
    r.method = m;
    return true;
  }
  Yerr_ErrorReport* cause = nullptr;
  Yxfr_XForm* copy = yxfr_XFormCopy(xform, &cause);
  if (!copy) return e.fail(origin, __LINE__, cause, u"cannot keep the resampling transform"), false;
  yxfr_XFormFree(&r.xform, nullptr);
  r = sc::rst::Resampling{};
  r.xform = copy;
  r.serial = serial;
  r.method = m;
  const sc::yxfr::Node* node = sc::yxfr::node(copy);
  r.affine = node && node->affine(&r.coeff);
  if (!r.affine) {
    sc::yxfr::Encoder enc;
    sc::yxfr::encode(copy, enc);
    r.expensive = holdsReprojection(enc);
  }
  return true;
}

}  // namespace

namespace sc::yimg {
AoiHooks setAoiHooks(const AoiHooks& h) {
  const AoiHooks previous = hooks();
  hooks() = h;
  return previous;
}
}  // namespace sc::yimg

namespace sc::rst {

const sc::yimg::AoiHooks& aoiHooks() { return hooks(); }

std::vector<double> valueList(const Ygda_BaseData* d) {
  std::vector<double> out;
  if (!d || !d->data || !sc::pxm::validType(d->pixelType) || d->rows < 1 || d->columns < 1)
    return out;
  const int size = sc::pxm::typeSize(d->pixelType);
  const std::ptrdiff_t stride =
      d->rowStride > 0 ? d->rowStride : static_cast<std::ptrdiff_t>(d->columns) * size;
  out.reserve(static_cast<size_t>(d->rows) * static_cast<size_t>(d->columns));
  for (int32_t r = 0; r < d->rows; ++r) {
    const char* row = static_cast<const char*>(d->data) + r * stride;
    for (int32_t c = 0; c < d->columns; ++c)
      out.push_back(sc::pxm::readAsDouble(row + c * size, d->pixelType));
  }
  return out;
}

// The value of positions outside the layer when no fill is given: option 6
// first, then the first null value (so that outside reads as no data), the
// background the layer was created with, else 0.
double outsideValue(const Yimg_Layer* layer) {
  const Yimg_LayerPrivate* p = layer->priv;
  if (p->edgeValue) return *p->edgeValue;
  if (!p->nullRecord.empty()) return p->nullRecord[0];
  if (p->createdBackground) return *p->createdBackground;
  return 0.0;
}

// The public record's fields that follow from the options: its null values
// (the option-28 list when one was given, else the file's null value) and the
// fill bytes of positions outside the layer.  Called after anything that
// changes them, since readers take the record's fields as they stand.
void refreshRecord(Yimg_Layer* layer) {
  Yimg_LayerPrivate* p = layer->priv;
  if (p->nullListSet)
    p->nullRecord = p->nullList;
  else if (p->rasterNull)
    p->nullRecord.assign(1, *p->rasterNull);
  else
    p->nullRecord.clear();
  layer->nullValues.count = static_cast<int32_t>(p->nullRecord.size());
  layer->nullValues.values = p->nullRecord.empty() ? nullptr : p->nullRecord.data();
  std::memset(p->fill, 0, sizeof p->fill);
  sc::pxm::writeFromDouble(outsideValue(layer), p->fill, layer->pixelType);
}

namespace {
std::atomic<bool> keepTilesAcrossOptions{true};
}  // namespace

void setHookCacheKeptAcrossOptions(bool keep) { keepTilesAcrossOptions = keep; }

bool keepsHookTiles(int32_t code) {
  return keepTilesAcrossOptions && (code == YIMG_OPT_RECORD_4 || code == YIMG_OPT_RECORD_30 ||
                                    code == YIMG_OPT_RECORD_4098 || code == YIMG_OPT_RESAMPLE);
}

void dropHookCache(Yimg_Layer* layer) {
  if (layer && layer->priv->cache) layer->priv->cache->clear();
}

bool parseOptions(va_list args, std::vector<Option>& out, const char16_t* origin,
                  sc::yerr::Slot& e) {
  // Growing the list may run out of memory: the guard reports it, so the
  // entry points that parse their options need no guard of their own here.
  return sc::yerr::guard(origin, e, false, [&]() -> bool {
    // The list is pairs of a code and its arguments, ended by code 0; each
    // code takes a fixed set of arguments, so an unknown code cannot be
    // skipped and ends the parse with a report.  Every option gets a serial
    // number, which tells the layers that one option reached (a stack's
    // layers set by one call) from layers set apart.
    for (;;) {
      // Atomic: two threads parsing options at once must not share a serial,
      // or layers set by different calls would share resampling positions.
      static std::atomic<uint64_t> serials{0};
      Option o;
      o.code = va_arg(args, int32_t);
      o.serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
      switch (o.code) {
        case 0:
          return true;
        case YIMG_OPT_READ:
        case YIMG_OPT_COMPUTE_STATS:
        case YIMG_OPT_PYRAMIDS:
        case YIMG_OPT_RECORD_30:
          break;
        case YIMG_OPT_RECORD_4:
        case YIMG_OPT_RECORD_4098:
          o.i = va_arg(args, int32_t);
          break;
        case YIMG_OPT_EDGE_VALUE:
        case YIMG_OPT_METER:
        case YIMG_OPT_STATS_EXCLUDED:
        case YIMG_OPT_BACKGROUND:
        case YIMG_OPT_AOI:
        case YIMG_OPT_NULL_VALUES:
        case YIMG_OPT_CREATE_OPTIONS:
          o.p[0] = va_arg(args, void*);
          break;
        case YIMG_OPT_RESAMPLE:
          o.p[0] = va_arg(args, void*);
          o.p[1] = va_arg(args, void*);
          break;
        case YIMG_OPT_BLOCK_HOOK:
          o.p[0] = reinterpret_cast<void*>(va_arg(args, Yimg_BlockHook));
          (void)va_arg(args, int32_t);
          o.p[1] = va_arg(args, void*);
          (void)va_arg(args, int32_t);
          o.p[2] = va_arg(args, void*);
          break;
        default:
          e.fail(origin, __LINE__, nullptr, u"unknown option %d", o.code);
          return false;
      }
      out.push_back(o);
    }
  });
}

// Applies the options in their order, so a later option of the same code wins.
// The layer keeps its own copies of what it is given (AOI, transform, value
// lists); the meter is borrowed and must outlive the layer.
bool applyOptions(Yimg_Layer* layer, const std::vector<Option>& options, const char16_t* origin,
                  sc::yerr::Slot& e) {
  Yimg_LayerPrivate* p = layer->priv;
  bool changed = false;
  for (const Option& o : options) {
    // The hook's corrected tiles stay valid across the options that change
    // neither what the hook sees nor what it returns: the recorded ones and
    // the resampling, which reads through the tiles after the hook.  Every
    // other option (the hook itself, the null values) drops them.
    if (!keepsHookTiles(o.code)) changed = true;
    switch (o.code) {
      case YIMG_OPT_READ:
        break;
      case YIMG_OPT_RECORD_4:
      case YIMG_OPT_RECORD_4098:
        p->recorded[o.code] = o.i;
        break;
      case YIMG_OPT_RECORD_30:
        p->recorded[o.code] = 1;
        break;
      case YIMG_OPT_CREATE_OPTIONS:
        break;
      case YIMG_OPT_EDGE_VALUE: {
        const auto* rect = static_cast<const Yimg_PixelRect*>(o.p[0]);
        if (!rect) {
          p->edgeValue.reset();
        } else {
          if (!rect->data || rect->columns < 1 || rect->rows < 1 ||
              !sc::pxm::validType(rect->pixelType))
            return e.fail(origin, __LINE__, nullptr,
                          u"option 6 needs a pixel rectangle with a value"),
                   false;
          p->edgeValue = sc::pxm::readAsDouble(rect->data, rect->pixelType);
        }
        break;
      }
      case YIMG_OPT_BACKGROUND: {
        std::vector<double> v = valueList(static_cast<const Ygda_BaseData*>(o.p[0]));
        p->createdBackground = v.empty() ? 0.0 : v[0];
        break;
      }
      case YIMG_OPT_COMPUTE_STATS:
        p->computeStats = true;
        break;
      case YIMG_OPT_METER:
        p->meter = static_cast<Ymet_MeterInfo*>(o.p[0]);
        if (p->ds) p->ds->meter = p->meter;
        break;
      case YIMG_OPT_STATS_EXCLUDED:
        p->statsExcludedSet = o.p[0] != nullptr;
        p->statsExcluded = valueList(static_cast<const Ygda_BaseData*>(o.p[0]));
        break;
      case YIMG_OPT_PYRAMIDS:
        if (p->ds && p->ds->update) p->ds->pyramids = true;
        break;
      case YIMG_OPT_AOI: {
        const sc::yimg::AoiHooks& h = hooks();
        if (!o.p[0]) {
          if (layer->aoi && h.free) h.free(layer->aoi);
          layer->aoi = nullptr;
          break;
        }
        if (!h.copy || !h.free)
          return e.fail(origin, __LINE__, nullptr, u"this platform keeps no AOIs with layers"),
                 false;
        Yerr_ErrorReport* cause = nullptr;
        void* copy = h.copy(o.p[0], &cause);
        if (!copy) return e.fail(origin, __LINE__, cause, u"cannot keep the AOI"), false;
        if (layer->aoi) h.free(layer->aoi);
        layer->aoi = copy;
        break;
      }
      case YIMG_OPT_NULL_VALUES:
        p->nullListSet = o.p[0] != nullptr;
        p->nullList = valueList(static_cast<const Ygda_BaseData*>(o.p[0]));
        break;
      case YIMG_OPT_RESAMPLE:
        if (!setResampling(layer, static_cast<const Yxfr_XForm*>(o.p[0]),
                           static_cast<const Ytxt_Text*>(o.p[1]), o.serial, origin, e))
          return false;
        break;
      case YIMG_OPT_BLOCK_HOOK:
        p->hook.fn = reinterpret_cast<Yimg_BlockHook>(o.p[0]);
        p->hook.client = p->hook.fn ? o.p[1] : nullptr;
        p->hook.state = p->hook.fn ? static_cast<int32_t*>(o.p[2]) : nullptr;
        break;
      default:
        return e.fail(origin, __LINE__, nullptr, u"unknown option %d", o.code), false;
    }
  }
  if (changed) {
    refreshRecord(layer);
    dropHookCache(layer);
  }
  return true;
}

bool applyToStack(Yimg_LayerStack* stack, const std::vector<Option>& options,
                  const char16_t* origin, sc::yerr::Slot& e) {
  for (int32_t i = 0; i < stack->count; ++i)
    if (stack->layers[i] && !applyOptions(stack->layers[i], options, origin, e)) return false;
  return true;
}

}  // namespace sc::rst

namespace {

// The change calls: parses the options of args, then applies them to the
// stack or the single layer (one of them given), or reports `missing` when
// neither is there.
int32_t changeOptions(va_list args, Yimg_LayerStack* stack, Yimg_Layer* layer,
                      const char16_t* origin, const char16_t* missing, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    std::vector<sc::rst::Option> opts;
    if (!sc::rst::parseOptions(args, opts, origin, e)) return -1;
    if (!stack && !layer) return e.fail(origin, __LINE__, nullptr, u"%s", missing), -1;
    const bool ok = stack ? sc::rst::applyToStack(stack, opts, origin, e)
                          : sc::rst::applyOptions(layer, opts, origin, e);
    return ok ? 0 : -1;
  });
}

}  // namespace

extern "C" {

int32_t yimg_LayerChangeOptions(Yimg_Layer* layer, Yerr_ErrorReport** err, ...) {
  va_list args;
  va_start(args, err);
  const int32_t r =
      changeOptions(args, nullptr, layer, u"yimg_LayerChangeOptions", u"no layer", err);
  va_end(args);
  return r;
}

int32_t yimg_LayerStackChangeOptions(Yimg_LayerStack* stack, Yerr_ErrorReport** err, ...) {
  va_list args;
  va_start(args, err);
  const int32_t r =
      changeOptions(args, stack, nullptr, u"yimg_LayerStackChangeOptions", u"no layer stack", err);
  va_end(args);
  return r;
}

void* yimg_LayerAoiGet(const Yimg_Layer* layer) { return layer ? layer->aoi : nullptr; }

int32_t yimg_LayerRecordedOptionGet(const Yimg_Layer* layer, int32_t code) {
  if (!layer) return 0;
  auto it = layer->priv->recorded.find(code);
  return it == layer->priv->recorded.end() ? 0 : it->second;
}

}  // extern "C"
