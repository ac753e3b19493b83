// The feather operations: the reaches in pixels, the side and buffer blocks
// made once for the region, then a blend per polygon with an equal share of
// the meter.
#include <cmath>
#include <vector>

#include "feather_operations_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "ymos_buffer.h"

namespace {

using sc::eng::Walk;

// Turns one feather request for an input image into a blend call per region polygon. The entry
// points open a report slot and lead into dispatch, which checks the input, converts the map
// distances to pixels, builds the side and buffer blocks the feather type needs and picks
// intensity or histogram matching. The blend itself is a lambda that captures the masks, pixel
// blocks and meter, so dispatch never handles them. The blocks are built before the first blend,
// shared by the polygons and released when dispatch returns. A Names record supplies the origin
// and the failure texts, so one dispatch can report for several entry points.
struct Names {
  const char16_t* origin;
  const char16_t* histogramFailed;
  const char16_t* intensityFailed;
};
constexpr Names kFirst{u"featherOperation", u"featherOperationWithHistogram failed",
                       u"featherOperationWithIntensity failed"};
constexpr Names kSecond{u"featherOperationX", u"featherOperationWithHistogramX failed",
                        u"featherOperationWithIntensityX failed"};
// Differs from kSecond in the origin alone; the two failure texts are the same, so only the origin
// tells the callers apart in a report.
constexpr Names kStack{u"featherOperationXX", u"featherOperationWithHistogramX failed",
                       u"featherOperationWithIntensityX failed"};

// A null line, or one without a point array, counts as empty, so loops over count(l) need no null
// check of their own.
int32_t count(const Ymos_Polyline* l) { return l && l->points ? l->npoints : 0; }

// A 2 x n coordinate matrix of the points, or null.
Ygda_BaseData* matrixOf(const std::vector<Ymos_Point>& pts) {
  // Row 0 holds x and row 1 holds y, with one column per point in the order of the list.
  Ygda_BaseData* m = ygda_BaseDataCreate(2, static_cast<int32_t>(pts.size()), YGDA_F64,
                                         YGDA_OBJECT_COORDS, 0, nullptr);
  if (!m) return nullptr;
  for (size_t k = 0; k < pts.size(); ++k) {
    ygda_BaseDataSetElement(m, 0, static_cast<int32_t>(k), pts[k].x);
    ygda_BaseDataSetElement(m, 1, static_cast<int32_t>(k), pts[k].y);
  }
  return m;
}

// The points of a line without its last one, appended.
void allButLast(const Ymos_Polyline* l, std::vector<Ymos_Point>* out) {
  // A line of 5 points adds its points 0 to 3; a line of one point or none adds nothing. Leaving
  // out the end point keeps a joint from appearing twice when the next line starts there, and a
  // closed loop from repeating its first point.
  for (int32_t k = 0; k + 1 < count(l); ++k) out->push_back(l->points[k]);
}

// The first polygon of the buffer of radius R around the piece, as a
// coordinate block; any report of the buffer, a warning included, fails.
Yfga_CoordBlock* bufferBlock(const char16_t* origin, const Ymos_Polyline* piece, double r,
                             sc::yerr::Slot& e) {
  // Collected apart from the caller's slot, so that a failure can be wrapped with the origin and
  // the general message.
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Region buffer(ymos_LineBuffer(piece, r, 0.0, &cause));
  if (cause || !buffer || buffer->npolygons < 1) {
    e.fail(origin, __LINE__, cause, u"LineBuffer failed");
    return nullptr;
  }
  Yfga_CoordBlock* block = ymos_PolygonToCoordinateBlock(&buffer->polygons[0], &cause);
  // Shares its text with the failure above; only the line number in the report separates a failed
  // buffer from a failed conversion.
  if (!block) e.fail(origin, __LINE__, cause, u"LineBuffer failed");
  return block;
}

// An image's intensity table and band range; a report without them.
bool intensityInputs(const Names& names, const Ygda_BaseDataStack* tables,
                     const Ymos_IntensityRange* range, const Ygda_BaseData** table,
                     sc::yerr::Slot& e) {
  // The count test protects the read of entries[0] below. Intensity matching uses that first table
  // only, while the histogram blends receive the whole stack.
  if (!tables || tables->count < 1 || !tables->entries || !range) {
    // The specific reason becomes the cause beneath the general failure text, the same nesting a
    // failed blend produces.
    Yerr_ErrorReport* cause = yerr_CreateErrorReport(
        names.origin, __LINE__, YERR_CLASS_ERROR, nullptr,
        u"The image has no match tables or band range for intensity matching", nullptr);
    e.fail(names.origin, __LINE__, cause, names.intensityFailed);
    return false;
  }
  *table = tables->entries[0];
  return true;
}

// The dispatch every feather operation shares.  blend(polygon, D, R, side,
// buffer, intensity table or null when histogram, share, cause) runs one
// polygon.
template <typename Entry, typename Blend>
void dispatch(const Names& names, Yimg_LayerStack* output, const Ymos_Region* region,
              const Ymos_MosaicOutput* outputEntry, Entry* image, int32_t featherType,
              double featherDistance, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
              const Ymos_Polyline* piece, double width, int32_t matchFlag, int32_t matchType,
              double share, sc::yerr::Slot& e, Blend&& blend) {
  // Written as !(width > 0.0) so that a NaN pixel size is refused along with zero and negative
  // ones; the value is a divisor below. The edges and the piece are not checked here.
  if (!output || !region || !outputEntry || !outputEntry->mapInfo || !image ||
      !(outputEntry->mapInfo->pixelSize.width > 0.0) || featherType < 0 || featherType > 2) {
    e.fail(names.origin, __LINE__, nullptr, u"Invalid input");
    return;
  }
  // An empty region is no error: it returns without a report and before any block is built, which
  // also keeps the division of the share away from zero.
  if (region->npolygons < 1 || !region->polygons) return;
  // Step 1: the reaches in pixels of the x pixel size.
  const double pw = outputEntry->mapInfo->pixelSize.width;
  // A quarter of the width, in pixels: a width of 40 with a pixel size of 2.5 gives 40 x 0.25 /
  // 2.5 = 4. A feather distance of 30 gives r = 12.
  const double d = width * 0.25 / pw;
  const double r = featherDistance / pw;
  // Steps 2 and 3: the buffer and side blocks.
  sc::own::Block buffer, side;
  // Type 2 needs both blocks, type 1 only the side block, and type 0 neither, so the blends get
  // null for what was not built. The helpers have already reported when they return null.
  if (featherType == 2) {
    buffer.reset(bufferBlock(names.origin, piece, r, e));
    if (!buffer) return;
  }
  if (featherType == 1 || featherType == 2) {
    side.reset(sc::eng::featherSideBlock(names.origin, edge1, edge2, piece, e));
    if (!side) return;
  }
  // Step 5: every polygon with its share.
  const bool intensity = matchFlag != 0 && matchType != 0 && matchType != 1;
  const Ygda_BaseData* table = nullptr;
  // Intensity applies only with matching switched on and a match type other than 0 and 1. Every
  // other case takes the histogram blend, including no matching at all, which then gets null
  // tables.
  if (intensity && !intensityInputs(names, image->matchTables, image->bandRange, &table, e)) return;
  // Split evenly by count, not by polygon size: a share of 12 over 4 polygons gives each 3.
  const double each = share / region->npolygons;
  for (int32_t k = 0; k < region->npolygons; ++k) {
    Yerr_ErrorReport* cause = nullptr;
    blend(&region->polygons[k], d, r, side.get(), buffer.get(), intensity, table,
          matchFlag ? image->matchTables : nullptr, each, &cause);
    // The first polygon with a report ends the run. Polygons blended before it are not undone
    // here.
    if (cause) {
      e.fail(names.origin, __LINE__, cause,
             intensity ? names.intensityFailed : names.histogramFailed);
      return;
    }
  }
}

// A template because the first and second entry points pass different image types; the fields used
// here have the same names in both.
template <typename Entry>
void oneBandDispatch(const Names& names, Yimg_LayerStack* output, const Ymos_Region* region,
                     const Ymos_MosaicOutput* outputEntry, Entry* image, int32_t featherType,
                     double featherDistance, const Ymos_Polyline* edge1, const Ymos_Polyline* edge2,
                     const Ymos_Polyline* piece, double width, int32_t matchFlag, int32_t matchType,
                     Yimg_PixelRect* mask, Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                     Ymet_MeterInfo* meter, double share, Yimg_Layer* clip, sc::yerr::Slot& e) {
  // Capturing by reference is sound because dispatch runs the lambda before it returns and does
  // not keep it.
  dispatch(names, output, region, outputEntry, image, featherType, featherDistance, edge1, edge2,
           piece, width, matchFlag, matchType, share, e,
           [&](const Ymos_Polygon* p, double d, double r, const Yfga_CoordBlock* side,
               const Yfga_CoordBlock* buffer, bool intensity, const Ygda_BaseData* table,
               const Ymos_MatchTables* tables, double each, Yerr_ErrorReport** cause) {
             // Both branches take the same geometry and pixel blocks. They differ in the matching
             // data: one table with the band range, or the table stack, which may be null.
             if (intensity)
               sc::eng::featherOperationWithIntensity(
                   Walk::Fast, output, image->layerStack, p, featherType, edge1, edge2, piece, d, r,
                   side, buffer, outputEntry->mapInfo, mask, mosaic, inputBlock, table,
                   image->bandRange, meter, each, image->cbInfos, clip, outputEntry->rotation,
                   cause);
             else
               sc::eng::featherOperationWithHistogram(
                   Walk::Fast, output, image->layerStack, p, featherType, edge1, edge2, piece, d, r,
                   side, buffer, outputEntry->mapInfo, mask, mosaic, inputBlock, tables, meter,
                   each, image->cbInfos, clip, outputEntry->rotation, cause);
           });
}

}  // namespace

namespace sc::eng {

// Chooses the rings by the shape of the piece: an open piece is joined with edge1, a loop with S >
// 0 stands alone, and any other loop becomes a second ring after one made of both edges. The
// caller owns the result; null means a report was made.
Yfga_CoordBlock* featherSideBlock(const char16_t* origin, const Ymos_Polyline* edge1,
                                  const Ymos_Polyline* edge2, const Ymos_Polyline* piece,
                                  sc::yerr::Slot& e) {
  const int32_t n = count(piece);
  // The ends count as different when x or y is at least 1e-7 apart. An empty piece is not open,
  // and with a sum of 0 it ends in the last case below.
  const bool open = n > 0 && (std::fabs(piece->points[0].x - piece->points[n - 1].x) >= 1e-7 ||
                              std::fabs(piece->points[0].y - piece->points[n - 1].y) >= 1e-7);
  // The orientation sum of a loop, in pixel coordinates (rows downwards, so
  // S > 0 is counter-clockwise on the map).
  double s = 0.0;
  // Gives twice the signed area of a loop. The unit square (0,0), (1,0), (1,1), (0,1), (0,0)
  // yields 0 - 2 + 0 + 0 = -2, which is clockwise on the map; the reverse order yields 2. For an
  // open piece the sum is not used.
  for (int32_t i = 0; i + 1 < n; ++i)
    s += (piece->points[i].x + piece->points[i + 1].x) *
         (piece->points[i].y - piece->points[i + 1].y);
  std::vector<std::vector<Ymos_Point>> parts(1);
  // One ring along the piece and then edge1: 4 and 6 points give 3 + 5 = 8. edge2 plays no part
  // here.
  if (open) {
    allButLast(piece, &parts[0]);
    allButLast(edge1, &parts[0]);
  } else if (s > 0.0 && n >= 2) {
    allButLast(piece, &parts[0]);
  } else {
    // Reached by clockwise loops and by those whose sum is 0. The edges must fill the first matrix
    // and the loop the second.
    allButLast(edge1, &parts[0]);
    allButLast(edge2, &parts[0]);
    // The list grows before the address of parts[1] is taken, since growth may move its elements.
    parts.emplace_back();
    allButLast(piece, &parts[1]);
  }
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Block block(yfga_CoordBlockPtrCreate(static_cast<int32_t>(parts.size()), &cause));
  if (!block) {
    e.fail(origin, __LINE__, cause, u"CoordBlockPtrCreate failed");
    return nullptr;
  }
  // Each matrix goes straight into the block, one slot per ring in the order built above.
  for (size_t k = 0; k < parts.size(); ++k) {
    block->matrices[k] = matrixOf(parts[k]);
    if (!block->matrices[k]) {
      e.fail(origin, __LINE__, nullptr, u"MatrixCreate failed");
      return nullptr;
    }
  }
  // Ownership passes to the caller; on the failure returns above, the owner releases the block
  // instead.
  return block.release();
}

// The form that lets the caller choose the walk. It has no guard of its own; the C function of the
// same name calls it inside one. Unlike the one-band path it hands on a null mask and a stack as
// mosaic, and passes no cbInfos.
void featherOperationXX(Walk walk, Yimg_LayerStack* output, const Ymos_Region* region,
                        const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImageX* image,
                        int32_t featherType, double featherDistance, const Ymos_Polyline* edge1,
                        const Ymos_Polyline* edge2, const Ymos_Polyline* piece, double width,
                        int32_t matchFlag, int32_t matchType, Yimg_PixelRect* mask,
                        Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                        Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
                        Yimg_Layer* clip, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  dispatch(kStack, output, region, outputEntry, image, featherType, featherDistance, edge1, edge2,
           piece, width, matchFlag, matchType, share, e,
           [&](const Ymos_Polygon* p, double d, double r, const Yfga_CoordBlock* side,
               const Yfga_CoordBlock* buffer, bool intensity, const Ygda_BaseData* table,
               const Ymos_MatchTables* tables, double each, Yerr_ErrorReport** cause) {
             if (intensity)
               featherOperationWithIntensityX(
                   walk, output, image->layerStack, p, featherType, edge1, edge2, piece, d, r, side,
                   buffer, outputEntry->mapInfo, mask, nullMask, mosaic, inputBlock, table,
                   image->bandRange, meter, each, clip, outputEntry->rotation, cause);
             else
               featherOperationWithHistogramX(
                   walk, output, image->layerStack, p, featherType, edge1, edge2, piece, d, r, side,
                   buffer, outputEntry->mapInfo, mask, nullMask, mosaic, inputBlock, tables, meter,
                   each, clip, outputEntry->rotation, cause);
           });
}

}  // namespace sc::eng

extern "C" {

// The first-generation entry takes no clip layer, so null goes down in its place.
void featherOperation(Yimg_LayerStack* output, const Ymos_Region* region,
                      const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImage* image,
                      int32_t featherType, double featherDistance, const Ymos_Polyline* edge1,
                      const Ymos_Polyline* edge2, const Ymos_Polyline* piece, double width,
                      int32_t matchFlag, int32_t matchType, Yimg_PixelRect* mask,
                      Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                      Ymet_MeterInfo* meter, double share, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kFirst.origin, e, 0, [&] {
    oneBandDispatch(kFirst, output, region, outputEntry, image, featherType, featherDistance, edge1,
                    edge2, piece, width, matchFlag, matchType, mask, mosaic, inputBlock, meter,
                    share, nullptr, e);
    return 0;
  });
}

// Follows the same one-band path as featherOperation, with the newer image type and a clip layer.
void featherOperationX(Yimg_LayerStack* output, const Ymos_Region* region,
                       const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImageX* image,
                       int32_t featherType, double featherDistance, const Ymos_Polyline* edge1,
                       const Ymos_Polyline* edge2, const Ymos_Polyline* piece, double width,
                       int32_t matchFlag, int32_t matchType, Yimg_PixelRect* mask,
                       Yimg_PixelRect* mosaic, Yimg_PixelRectStack* inputBlock,
                       Ymet_MeterInfo* meter, double share, Yimg_Layer* clip,
                       Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kSecond.origin, e, 0, [&] {
    oneBandDispatch(kSecond, output, region, outputEntry, image, featherType, featherDistance,
                    edge1, edge2, piece, width, matchFlag, matchType, mask, mosaic, inputBlock,
                    meter, share, clip, e);
    return 0;
  });
}

void featherOperationXX(Yimg_LayerStack* output, const Ymos_Region* region,
                        const Ymos_MosaicOutput* outputEntry, Ymos_MosaicImageX* image,
                        int32_t featherType, double featherDistance, const Ymos_Polyline* edge1,
                        const Ymos_Polyline* edge2, const Ymos_Polyline* piece, double width,
                        int32_t matchFlag, int32_t matchType, Yimg_PixelRect* mask,
                        Yimg_PixelRect* nullMask, Yimg_PixelRectStack* mosaic,
                        Yimg_PixelRectStack* inputBlock, Ymet_MeterInfo* meter, double share,
                        Yimg_Layer* clip, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  sc::yerr::guard(kStack.origin, e, 0, [&] {
    // Fixes the walk to Walk::Fast, as the one-band path does. The slot is passed on as the report
    // pointer, so a failure inside reaches this caller's err.
    sc::eng::featherOperationXX(Walk::Fast, output, region, outputEntry, image, featherType,
                                featherDistance, edge1, edge2, piece, width, matchFlag, matchType,
                                mask, nullMask, mosaic, inputBlock, meter, share, clip, e);
    return 0;
  });
}

}  // extern "C"
