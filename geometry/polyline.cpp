// Polylines, their growable array, and their conversions to and from
// coordinate blocks.
//
// A polyline is an open run of points with the image names on its left and
// right (the seam between two images carries both).  The array holds the
// records by value, so growing it moves them and no pointer into it stays
// valid; shrinking frees the dropped records' contents.
#include <algorithm>
#include <cstring>
#include <vector>

#include "region_internal.hpp"
#include "yerr.hpp"

namespace {

// Frees what the record owns and leaves it empty (all null, no points), so
// freeing twice is harmless.
void freePolylineContents(Ymos_Polyline& line) {
  ymsc_HeapFree(line.points);
  ystr_StringListDelete(line.leftNames);
  ystr_StringListDelete(line.rightNames);
  line = Ymos_Polyline{};
}

}  // namespace

extern "C" {

Ymos_Polyline* ymos_PolylineCreate(Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  auto* line = sc::geom::heapArray<Ymos_Polyline>(1);
  if (!line)
    e.fail(u"ymos_PolylineCreate", __LINE__, nullptr, u"Cannot allocate space for Ymos_Polyline");
  return line;
}

void ymos_PolylineFree(Ymos_Polyline* line) {
  if (!line) return;
  freePolylineContents(*line);
  ymsc_HeapFree(line);
}

Ymos_PolylinePtr* ymos_PolylinePtrCreate(int32_t n, Ymos_PolylinePtr* array,
                                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymos_PolylinePtrCreate";
  // When the records dropped by shrinking cannot be listed, the caller's
  // array comes back as it was.
  return sc::yerr::guard(kOrigin, e, array, [&]() -> Ymos_PolylinePtr* {
    if (!array) {
      array = sc::geom::heapArray<Ymos_PolylinePtr>(1);
      if (!array) return e.fail(kOrigin, __LINE__, nullptr, u"Error allocating plPtr"), nullptr;
    }
    if (n < 1) return array;
    // Growing zeroes the new records (empty polylines); shrinking keeps the
    // first n.
    const int32_t old = array->data ? std::max(array->count, 0) : 0;
    if (n == old) return array;

    // Records dropped by shrinking are freed only once the smaller block exists.
    std::vector<Ymos_Polyline> dropped;
    if (n < old) dropped.assign(array->data + n, array->data + old);
    Ymos_Polyline* data = array->data;
    const bool ok = data ? sc::geom::heapResize(data, static_cast<size_t>(n))
                         : (data = sc::geom::heapArray<Ymos_Polyline>(n)) != nullptr;
    if (!ok) {
      e.fail(kOrigin, __LINE__, nullptr, u"Error allocating plPtr->data");
      return array;
    }
    for (auto& line : dropped) freePolylineContents(line);
    array->data = data;
    array->count = n;
    return array;
  });
}

void ymos_PolylinePtrFree(Ymos_PolylinePtr* array) {
  if (!array) return;
  for (int32_t i = 0; i < array->count && array->data; ++i) freePolylineContents(array->data[i]);
  ymsc_HeapFree(array->data);
  ymsc_HeapFree(array);
}

Ymos_Polyline* ymos_CoordinateBlockToPolyline(const Yfga_CoordBlock* block,
                                              const Ystr_StringList* leftNames,
                                              const Ystr_StringList* rightNames,
                                              Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymos_CoordinateBlockToPolyline";
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> Ymos_Polyline* {
    if (!block || block->count < 1 || !block->matrices ||
        !sc::geom::isCoordMatrix(block->matrices[0]) || block->matrices[0]->columns < 1)
      return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input data block"), nullptr;

    // Only matrix 0 is read: a polyline has one part.  Its points are cleaned
    // (self-intersection loops and repeated points, then nearly collinear
    // points, both within 1e-7) so that a seam carries no zero-length segments
    // or loops.
    std::vector<Ymos_Point> pts = sc::geom::readMatrix(block->matrices[0]);
    int32_t n = static_cast<int32_t>(pts.size());
    auto* points = static_cast<Ymos_Point*>(ymsc_New(sizeof(Ymos_Point) * pts.size()));
    if (!points) return e.fail(kOrigin, __LINE__, nullptr, u"ymsc_New failed"), nullptr;
    std::copy(pts.begin(), pts.end(), points);
    points = cleanUp(points, &n);
    points = removeRedundantPoints(points, &n, sc::geom::kTol, sc::geom::kTol);

    Yerr_ErrorReport* cause = nullptr;
    Ymos_Polyline* line = ymos_PolylineCreate(&cause);
    if (!line) {
      ymsc_HeapFree(points);
      return e.fail(kOrigin, __LINE__, cause, u"Cannot allocate space for Ymos_Polyline"), nullptr;
    }
    line->points = points;
    line->npoints = n;
    if ((leftNames && !(line->leftNames = ystr_StringListCopy(leftNames))) ||
        (rightNames && !(line->rightNames = ystr_StringListCopy(rightNames)))) {
      ymos_PolylineFree(line);
      return e.fail(kOrigin, __LINE__, nullptr, u"Unable to allocate space"), nullptr;
    }
    return line;
  });
}

Ymos_PolylinePtr* ymos_CoordinateBlocksToPolylinePtr(const Ymos_CoordinateBlockArray* array,
                                                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymos_CoordinateBlocksToPolylinePtr";
  if (!array || array->count < 1 || !array->blocks)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input blockarray"), nullptr;
  Yerr_ErrorReport* cause = nullptr;
  Ymos_PolylinePtr* lines = ymos_PolylinePtrCreate(array->count, nullptr, &cause);
  if (!lines || lines->count != array->count) {
    ymos_PolylinePtrFree(lines);
    return e.fail(kOrigin, __LINE__, cause, u"Error allocating plPtr->data"), nullptr;
  }
  for (int32_t i = 0; i < array->count; ++i) {
    Ymos_Polyline* line = ymos_CoordinateBlockToPolyline(array->blocks[i], nullptr, nullptr, e);
    if (!line) {
      ymos_PolylinePtrFree(lines);
      return nullptr;  // the conversion's report stays in the error pointer
    }
    // The record is moved into the array: the array owns its contents from
    // now on and only the shell is freed.
    lines->data[i] = *line;
    ymsc_HeapFree(line);
  }
  return lines;
}

Yfga_CoordBlock* ymos_PolylineToCoordinateBlock(const Ymos_Polyline* line, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymos_PolylineToCoordinateBlock";
  if (!line || line->npoints < 1 || !line->points)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input polyline"), nullptr;
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Block block(yfga_CoordBlockPtrCreate(1, &cause));
  if (!block) return e.fail(kOrigin, __LINE__, cause, u"MatrixCreate failed"), nullptr;
  block->matrices[0] = sc::geom::makeMatrix(line->points, line->npoints, &cause);
  if (!block->matrices[0]) return e.fail(kOrigin, __LINE__, cause, u"MatrixCreate failed"), nullptr;
  return block.release();
}

Ymos_CoordinateBlockArray* ymos_PolylinePtrToCoordinateBlocks(const Ymos_PolylinePtr* array,
                                                              Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymos_PolylinePtrToCoordinateBlocks";
  if (!array || array->count < 1 || !array->data)
    return e.fail(kOrigin, __LINE__, nullptr, u"Invalid input line list"), nullptr;
  Yerr_ErrorReport* cause = nullptr;
  Ymos_CoordinateBlockArray* blocks = ymos_CoordinateBlockArrayCreate(array->count, &cause);
  if (!blocks) return e.fail(kOrigin, __LINE__, cause, u"Unable to allocate space"), nullptr;
  // An empty polyline gives a null block in its place, keeping the blocks
  // aligned with the lines.
  for (int32_t i = 0; i < array->count; ++i)
    blocks->blocks[i] = ymos_PolylineToCoordinateBlock(&array->data[i], nullptr);
  return blocks;
}

}  // extern "C"
