// Photogrammetric block data: reading the block file (JSON) into the block,
// its image list and its model set.
//
// The block file is one JSON object:
//   "format": "seamcraft-block", "version": 1 (optional),
//   "projection": a projection definition, "units": map units (optional),
//   "elevation": {"source": "constant" | "dem", "value", "units", "dem"},
//   "images": [{"file", "columns", "rows", "active", "model": "frame" | "none",
//               "interior": {"focal_length", "pixel_size", "principal_point"},
//               "exterior": {"centre": [x, y, z], "angles": [omega, phi, kappa]}}].
// The reader checks every member it takes (type, range) and stops at the first
// fault with a message naming the member and its line; a fault anywhere
// leaves the block empty, never half read.  File names in the block are
// relative to the block file's folder, so a block moves with its images.
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>

#include "json_value.hpp"
#include "ybgm.h"
#include "yblk.h"
#include "yerr.hpp"
#include "yfio.hpp"
#include "ymsc.h"
#include "ypho.h"
#include "ytxt.hpp"

namespace {

constexpr const char16_t* kRead = u"ypho_BlockDataRead";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

void freeImage(Ypho_ImageInfo* im) {
  if (!im) return;
  ymsc_HeapFree(im->fileName);
  ymsc_HeapFree(im);
}

void freeModelSet(Yblk_ModelSet* set) {
  if (!set) return;
  for (int32_t i = 0; i < set->count; ++i) {
    if (set->models) ymsc_HeapFree(set->models[i]);
    if (set->images) ymsc_HeapFree(set->images[i]);
  }
  ymsc_HeapFree(set->models);
  ymsc_HeapFree(set->images);
  ymsc_HeapFree(set);
}

// Frees everything the block holds and leaves it empty (the read flag stays).
void clearBlock(Ypho_BlockData* b) {
  if (b->images) {
    for (int32_t i = 0; i < ydlm_CountList(b->images); ++i) {
      auto* slot = static_cast<Ypho_ImageInfo**>(ydlm_GetAddr(b->images, i, nullptr));
      if (slot) freeImage(*slot);
    }
    ydlm_FreeList(b->images);
  }
  freeModelSet(b->modelSet);
  ymsc_HeapFree(b->fileName);
  ymsc_HeapFree(b->units);
  yprj_ProParametersFree(b->proParameters);
  ymsc_HeapFree(b->demFile);
  ymsc_HeapFree(b->elevationUnits);
  int32_t flag = b->readFlag;
  *b = Ypho_BlockData{};
  b->readFlag = flag;
}

// What went wrong while reading, with the member it concerns.  Thrown through
// the reader's nested calls and caught once in ypho_BlockDataRead, so that
// each check is one line.
struct ReadError {
  std::string message;
};

class BlockReader {
 public:
  BlockReader(Ypho_BlockData* b, std::filesystem::path folder)
      : b_(b), folder_(std::move(folder)) {}

  void read(const sc::yjson::Value& doc) {
    if (!doc.isObject()) throw ReadError{"the block file must hold one JSON object"};
    const sc::yjson::Value* format = doc.find("format");
    if (!format || !format->isString() || format->string() != "seamcraft-block")
      throw ReadError{"the block file has no \"format\": \"seamcraft-block\" member"};
    if (const auto* v = doc.find("version"); v && (!v->isNumber() || v->number() != 1.0))
      throw ReadError{"unsupported block file version"};

    if (const auto* p = doc.find("projection"); p && !p->isNull()) {
      std::u16string def = sc::ytxt::fromUtf8(text(*p, "projection"));
      Yerr_ErrorReport* cause = nullptr;
      b_->proParameters = yprj_ProParametersCreateFromDefinition(def.c_str(), &cause);
      if (!b_->proParameters) {
        std::string why = cause && cause->message ? sc::ytxt::toUtf8(cause->message) : "";
        yerr_DeleteErrorReport(cause);
        throw ReadError{"the projection of the block cannot be read" +
                        (why.empty() ? "" : ": " + why)};
      }
    }
    if (const auto* u = doc.find("units"); u && !u->isNull()) {
      b_->units = heap(text(*u, "units"));
    } else if (b_->proParameters) {
      b_->units = yprj_ProParametersUnitsName(b_->proParameters);
    }
    if (const auto* el = doc.find("elevation"); el && !el->isNull()) elevation(*el);
    // Without the read flag the caller wants only the map system and the
    // elevation settings; the images (the bulk of the file) are not read.
    if (!b_->readFlag) return;

    const sc::yjson::Value* images = doc.find("images");
    if (!images || !images->isArray()) throw ReadError{"the block file has no \"images\" array"};
    const auto& items = images->items();
    // The model set has one slot per image, in image order; an image without a
    // model leaves its slot null.  It is hung on the block before it is
    // filled, so clearBlock frees it whatever step fails.
    auto* set = static_cast<Yblk_ModelSet*>(ymsc_HeapCalloc(1, sizeof(Yblk_ModelSet)));
    if (!set) throw ReadError{"out of memory"};
    b_->modelSet = set;
    set->block = b_;
    size_t n = items.size();
    set->models = static_cast<Yblk_Model**>(ymsc_HeapCalloc(n ? n : 1, sizeof(Yblk_Model*)));
    set->images = static_cast<Ybgm_Image**>(ymsc_HeapCalloc(n ? n : 1, sizeof(Ybgm_Image*)));
    if (!set->models || !set->images) throw ReadError{"out of memory"};
    set->count = static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i) image(items[i], static_cast<int32_t>(i));
  }

 private:
  static std::string where(const sc::yjson::Value& v, const std::string& name) {
    return "\"" + name + "\" (line " + std::to_string(v.line()) + ")";
  }
  static const std::string& text(const sc::yjson::Value& v, const std::string& name) {
    if (!v.isString()) throw ReadError{where(v, name) + " must be a string"};
    return v.string();
  }
  static double number(const sc::yjson::Value& v, const std::string& name) {
    if (!v.isNumber() || !std::isfinite(v.number()))
      throw ReadError{where(v, name) + " must be a number"};
    return v.number();
  }
  static double positive(const sc::yjson::Value& v, const std::string& name) {
    double d = number(v, name);
    if (!(d > 0.0)) throw ReadError{where(v, name) + " must be positive"};
    return d;
  }
  // A pixel count: whole, at least 1, and at most 1e9, far beyond any image
  // yet below the int32_t limit, so the cast below is exact.
  static int32_t count(const sc::yjson::Value& v, const std::string& name) {
    double d = number(v, name);
    if (d < 1.0 || d > 1e9 || std::floor(d) != d)
      throw ReadError{where(v, name) + " must be a positive whole number"};
    return static_cast<int32_t>(d);
  }
  static const sc::yjson::Value& member(const sc::yjson::Value& obj, const char* name,
                                        const std::string& owner) {
    const sc::yjson::Value* v = obj.find(name);
    if (!v) throw ReadError{owner + " has no \"" + name + "\""};
    return *v;
  }
  static void numbers(const sc::yjson::Value& v, const std::string& name, double* out, size_t n) {
    if (!v.isArray() || v.items().size() != n)
      throw ReadError{where(v, name) + " must be an array of " + std::to_string(n) + " numbers"};
    for (size_t i = 0; i < n; ++i) out[i] = number(v.items()[i], name);
  }
  static Ytxt_Text* heap(const std::string& s) {
    Ytxt_Text* t = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(s));
    if (!t) throw ReadError{"out of memory"};
    return t;
  }
  // A file named in the block, relative to the block file's folder.
  Ytxt_Text* path(const std::string& s) {
    std::filesystem::path p(s);
    if (p.is_relative()) p = folder_ / p;
    return heap(p.lexically_normal().string());
  }

  void elevation(const sc::yjson::Value& el) {
    if (!el.isObject()) throw ReadError{where(el, "elevation") + " must be an object"};
    std::string source = "constant";
    if (const auto* s = el.find("source")) source = text(*s, "source");
    if (const auto* v = el.find("value")) b_->constantElevation = number(*v, "value");
    if (const auto* u = el.find("units"); u && !u->isNull())
      b_->elevationUnits = heap(text(*u, "units"));
    if (const auto* d = el.find("dem"); d && !d->isNull()) b_->demFile = path(text(*d, "dem"));
    if (source == "dem") {
      if (!b_->demFile)
        throw ReadError{where(el, "elevation") + " takes its elevations from a DEM but names none"};
      b_->useDem = 1;
    } else if (source != "constant") {
      throw ReadError{where(el, "source") + " must be \"constant\" or \"dem\""};
    }
  }

  void image(const sc::yjson::Value& v, int32_t index) {
    std::string owner =
        "image " + std::to_string(index) + " (line " + std::to_string(v.line()) + ")";
    if (!v.isObject()) throw ReadError{owner + " must be an object"};
    // The record joins the block's list before its members are read, so
    // that a fault in them leaves it where clearBlock finds and frees it.
    auto* im = static_cast<Ypho_ImageInfo*>(ymsc_HeapCalloc(1, sizeof(Ypho_ImageInfo)));
    if (!im) throw ReadError{"out of memory"};
    if (ydlm_Add(b_->images, &im, nullptr) != 0) {
      freeImage(im);
      throw ReadError{"out of memory"};
    }
    im->fileName = path(text(member(v, "file", owner), "file"));
    im->columns = count(member(v, "columns", owner), "columns");
    im->rows = count(member(v, "rows", owner), "rows");
    im->active = 1;
    if (const auto* a = v.find("active")) {
      if (!a->isBool()) throw ReadError{where(*a, "active") + " must be true or false"};
      im->active = a->boolean() ? 1 : 0;
    }
    Yblk_Model m{};
    m.kind = YBLK_MODEL_FRAME;
    m.columns = im->columns;
    m.rows = im->rows;
    if (const auto* in = v.find("interior"); in && !in->isNull()) {
      if (!in->isObject()) throw ReadError{where(*in, "interior") + " must be an object"};
      m.focalLength = positive(member(*in, "focal_length", owner + " interior"), "focal_length");
      m.pixelSize = positive(member(*in, "pixel_size", owner + " interior"), "pixel_size");
      double pp[2] = {0.0, 0.0};
      if (const auto* p = in->find("principal_point")) numbers(*p, "principal_point", pp, 2);
      m.principalX = pp[0];
      m.principalY = pp[1];
      im->interiorOrientation = 1;
    }
    if (const auto* ex = v.find("exterior"); ex && !ex->isNull()) {
      if (!ex->isObject()) throw ReadError{where(*ex, "exterior") + " must be an object"};
      double c[3], a[3];
      numbers(member(*ex, "centre", owner + " exterior"), "centre", c, 3);
      numbers(member(*ex, "angles", owner + " exterior"), "angles", a, 3);
      m.centreX = c[0];
      m.centreY = c[1];
      m.centreZ = c[2];
      m.omega = a[0];
      m.phi = a[1];
      m.kappa = a[2];
      im->exteriorOrientation = 1;
    }
    std::string kind = "frame";
    if (const auto* k = v.find("model"); k && !k->isNull()) {
      kind = text(*k, "model");
      if (kind != "frame" && kind != "none")
        throw ReadError{where(*k, "model") + " must be \"frame\" or \"none\""};
    }
    // A frame model needs both orientations; an image lacking either keeps no
    // model, which is not a fault.
    if (kind == "frame" && im->interiorOrientation && im->exteriorOrientation) {
      auto* model = static_cast<Yblk_Model*>(ymsc_HeapDuplicate(&m, sizeof m));
      if (!model) throw ReadError{"out of memory"};
      b_->modelSet->models[index] = model;
      im->model = model;
    }
  }

  Ypho_BlockData* b_;
  std::filesystem::path folder_;
};

}  // namespace

extern "C" {

Ypho_BlockData* ypho_BlockDataCreate(void) {
  return static_cast<Ypho_BlockData*>(ymsc_HeapCalloc(1, sizeof(Ypho_BlockData)));
}

void ypho_BlockDataFree(Ypho_BlockData* block) {
  if (!block) return;
  clearBlock(block);
  ymsc_HeapFree(block);
}

int32_t ypho_BlockDataRead(Ypho_BlockData* block, const Ytxt_Text* fileName,
                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!block || !fileName || !*fileName) {
    e.fail(kRead, __LINE__, nullptr, u"No block or block file given");
    return -1;
  }
  // Steps: read the file (bounded in size), drop a byte-order mark, parse the
  // JSON, then take the members into the block.  The block is emptied first,
  // since reading replaces what it held.
  clearBlock(block);
  const int32_t result = sc::yerr::guard(kRead, e, -1, [&]() -> int32_t {
    std::filesystem::path file =
        std::filesystem::absolute(sc::ytxt::toUtf8(fileName)).lexically_normal();
    std::string bytes, why;
    if (!sc::yfio::readText(file.string(), sc::yfio::kMaxTextBytes, bytes, why)) {
      e.fail(kRead, __LINE__, nullptr, u"Unable to open the block file %s: %hs", fileName,
             why.c_str());
      return -1;
    }
    // A byte-order mark, which some editors write at the start of UTF-8
    // text, is not part of the JSON.
    std::string_view text(bytes);
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    sc::yjson::Value doc;
    if (!sc::yjson::parse(text, doc, why)) {
      e.fail(kRead, __LINE__, nullptr, u"The block file %s is not valid JSON: %hs", fileName,
             why.c_str());
      return -1;
    }
    try {
      block->fileName = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(file.string()));
      block->images = ydlm_InitList(sizeof(void*), 8);
      if (!block->fileName || !block->images) throw ReadError{"out of memory"};
      BlockReader(block, file.parent_path()).read(doc);
    } catch (const ReadError& r) {
      e.fail(kRead, __LINE__, nullptr, u"Block file %s: %hs", fileName, r.message.c_str());
      return -1;
    }
    return 0;
  });
  // A block that could not be read whole is left empty.
  if (result != 0) clearBlock(block);
  return result;
}

}  // extern "C"
