// The cutline and overlap shape files: one record per coordinate block of
// each intersect's cutline (polylines) or overlap polygon (polygons), with
// the intersect's position in the numeric column "Int Index".
#include "cutline_internal.hpp"
#include "project_internal.hpp"
#include "ymso_cutline.h"
#include "yshp.h"

namespace {

namespace cut = sc::mso::cut;

// What differs between the two files.
struct ShapeKind {
  const char16_t* origin;
  int32_t shapeType;
  const char16_t* createFailed;
  const char16_t* writeFailed;
  bool cutlines;  // the intersects' cutlines, else their polygons
};

constexpr ShapeKind kCutlines{u"ymso_SaveCutlines", YSHP_TYPE_ARC,
                              u"Error creating shape file for cutlines!",
                              u"Error saving cutline to shape file!", true};
constexpr ShapeKind kOverlaps{u"ymso_SaveOverlaps", YSHP_TYPE_POLYGON,
                              u"Error creating shape file for intersections!",
                              u"Error saving intersection to shape file!", false};

// The blocks an intersect contributes (none for one without geometry).
const Ymos_CoordinateBlockArray* blocksOf(const Ymso_MosaicInfo* p, const Ymso_Intersect* in,
                                          bool cutlines) {
  if (!in) return nullptr;
  if (!cutlines) return cut::currentGeometry(in->object);
  const Ymso_Cutline* c = cut::cutlineOf(p, in);
  return c ? cut::currentGeometry(c->object) : nullptr;
}

// Export:
//   1. the file and its column;
//   2. for each intersect in order (for cutlines, those with one), each
//      block of the geometry a record, its column the intersect's position;
//   3. the file closed in every case once made, with what was written.
void save(const ShapeKind& kind, const Ymso_MosaicInfo* p, const Ytxt_Text* name,
          sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  Yshp_File* file = yshp_FileCreate(name, 1, kind.shapeType, &cause);
  if (!file) return e.fail(kind.origin, __LINE__, cause, kind.createFailed);

  auto body = [&]() -> void {
    if (yshp_ColumnAdd(file, u"Int Index", YSHP_COLUMN_NUMERIC, 5, 0, &cause) != 0)
      return e.fail(kind.origin, __LINE__, cause, u"Error creating attribute in shape file!");
    int32_t record = 0;
    const int32_t n = p ? ydlm_CountList(p->intersects) : 0;
    for (int32_t i = 0; i < n; ++i) {
      const Ymso_Intersect* in = sc::mso::entry<Ymso_Intersect>(p->intersects, i);
      if (kind.cutlines && (!in || in->cutline_index < 0)) continue;
      const Ymos_CoordinateBlockArray* blocks = blocksOf(p, in, kind.cutlines);
      for (int32_t b = 0; blocks && blocks->blocks && b < blocks->count; ++b) {
        const Yfga_CoordBlock* block = blocks->blocks[b];
        if (!block) continue;
        const int32_t written = kind.cutlines ? yshp_ArcWrite(file, block, &cause)
                                              : yshp_PolygonWrite(file, block, &cause);
        if (written != 0) return e.fail(kind.origin, __LINE__, cause, kind.writeFailed);
        ++record;
        if (yshp_ColumnWrite(file, record, 1, static_cast<double>(i), 0, &cause) != 0)
          return e.fail(kind.origin, __LINE__, cause,
                        u"Error saving intersection attribute to shape file!");
      }
    }
  };
  body();
  // A file that cannot be completed is a failure too, unless one came first.
  if (yshp_FileClose(file, &cause) != 0 && !e.failed())
    return e.fail(kind.origin, __LINE__, cause, u"Error closing shape file!");
  yerr_DeleteErrorReport(cause);
}

}  // namespace

extern "C" {

void ymso_SaveCutlines(const Ymso_MosaicInfo* project, const Ytxt_Text* fileName,
                       Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kCutlines.origin, e, 0, [&] { return save(kCutlines, project, fileName, e), 0; });
}

void ymso_SaveOverlaps(const Ymso_MosaicInfo* project, const Ytxt_Text* fileName,
                       Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOverlaps.origin, e, 0, [&] { return save(kOverlaps, project, fileName, e), 0; });
}

}  // extern "C"
