// Shape files over OGR's shapefile driver: one layer of polylines or polygons
// per file set, numeric attribute columns, one feature per coordinate block.
//
// Records are the layer's features: the driver numbers them from 0 in the
// order they are created, so record r is feature r - 1.  Attributes are set
// on a feature already written (read back, changed, rewritten), as the
// writers fill a record's column after its shape.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>

#include "gdal_util.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "ygda.hpp"
#include "ymsc.h"
#include "yshp.h"
#include "ytxt.hpp"

struct Yshp_File {
  GDALDatasetH dataset;
  OGRLayerH layer;
  int32_t shapeType;
  int32_t records;
  char* path;  // the .shp file, UTF-8, on the heap
};

namespace sc::shp {
namespace {

// OGR's handles owned for a scope, over the one owner template.
using Feature = sc::own::Owner<std::remove_pointer_t<OGRFeatureH>, OGR_F_Destroy>;
using Geometry = sc::own::Owner<std::remove_pointer_t<OGRGeometryH>, OGR_G_DestroyGeometry>;
using FieldDefn = sc::own::Owner<std::remove_pointer_t<OGRFieldDefnH>, OGR_Fld_Destroy>;

// The longest column name a dBASE table holds, and the widest number.
constexpr size_t kMaxColumnName = 10;
constexpr int32_t kMaxNumericWidth = 20;

// The name ending in ".shp": appended when missing, written in lower case
// when the name has it in another (the driver names the files after the
// layer, in lower case).
std::string shapePath(const Ytxt_Text* name) {
  std::string path = sc::ytxt::toUtf8(name);
  const size_t n = path.size();
  if (n >= 4 && EQUAL(path.c_str() + n - 4, ".shp")) path.resize(n - 4);
  return path + ".shp";
}

// Removes the files of an earlier set of that name (the driver would refuse
// to create over them); a file that is not there is no error.
void removeEarlierSet(const std::string& shp) {
  static const char* const kParts[] = {"shp", "shx", "dbf", "prj", "cpg", "qix",
                                       "SHP", "SHX", "DBF", "PRJ", "CPG", "QIX"};
  for (const char* ext : kParts) {
    const std::string part = CPLResetExtension(shp.c_str(), ext);
    VSIStatBufL st;
    if (VSIStatL(part.c_str(), &st) == 0 && VSI_ISREG(st.st_mode)) VSIUnlink(part.c_str());
  }
}

// A part of the block as a line string or ring of OGR; null when the part is
// not a coordinate matrix.
Geometry partGeometry(const Ygda_BaseData* m, OGRwkbGeometryType type) {
  if (!sc::ygda::isPoints(m)) return nullptr;
  Geometry g(OGR_G_CreateGeometry(type));
  if (!g) return nullptr;
  const double* x = sc::ygda::row(m, 0);
  const double* y = sc::ygda::row(m, 1);
  for (int32_t i = 0; i < m->columns; ++i) OGR_G_AddPoint_2D(g.get(), x[i], y[i]);
  const int32_t n = m->columns;
  if (type == wkbLinearRing && n > 0 && (x[0] != x[n - 1] || y[0] != y[n - 1]))
    OGR_G_AddPoint_2D(g.get(), x[0], y[0]);
  return g;
}

// The distinct points of a ring (a repeated closing point not counted).
int32_t ringPoints(const Ygda_BaseData* m) {
  int32_t n = m->columns;
  if (n >= 2) {
    const double* x = sc::ygda::row(m, 0);
    const double* y = sc::ygda::row(m, 1);
    if (x[0] == x[n - 1] && y[0] == y[n - 1]) --n;
  }
  return n;
}

bool finitePart(const Ygda_BaseData* m) {
  const double* x = sc::ygda::row(m, 0);
  const double* y = sc::ygda::row(m, 1);
  for (int32_t i = 0; i < m->columns; ++i)
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
  return true;
}

// The geometry of one record: every matrix one part of a polyline, or the
// rings of a polygon (the first outer).  Null with *why set (and *part, the
// 1-based part at fault) when the block does not fit the shape type.
Geometry blockGeometry(const Yfga_CoordBlock* block, bool polygon, const char16_t** why,
                       int32_t* part) {
  *why = u"Empty coordinate block";
  *part = 0;
  if (!block || block->count < 1 || !block->matrices) return nullptr;
  const int32_t minPoints = polygon ? 3 : 2;
  for (int32_t p = 0; p < block->count; ++p) {
    const Ygda_BaseData* m = block->matrices[p];
    *part = p + 1;
    if (!sc::ygda::isPoints(m)) return *why = u"Part %d is not a coordinate matrix", nullptr;
    if ((polygon ? ringPoints(m) : m->columns) < minPoints)
      return *why =
                 polygon ? u"Ring %d has fewer than 3 points" : u"Part %d has fewer than 2 points",
             nullptr;
    if (!finitePart(m)) return *why = u"Part %d holds a coordinate that is not a number", nullptr;
  }
  *why = sc::yerr::kOutOfMemory;
  if (!polygon && block->count == 1) return partGeometry(block->matrices[0], wkbLineString);
  Geometry whole(OGR_G_CreateGeometry(polygon ? wkbPolygon : wkbMultiLineString));
  if (!whole) return nullptr;
  for (int32_t p = 0; p < block->count; ++p) {
    Geometry g = partGeometry(block->matrices[p], polygon ? wkbLinearRing : wkbLineString);
    if (!g || OGR_G_AddGeometryDirectly(whole.get(), g.get()) != OGRERR_NONE) return nullptr;
    g.release();
  }
  return whole;
}

// The driver writes through buffered files and does not look at the result
// of their last writes and closes, so a disk that fills up would go
// unnoticed.  The closed set is therefore read back: it must hold every
// record written, each with its shape, readable without an error.
bool completeOnDisk(const char* path, int32_t records, sc::gdalu::ErrorScope& scope) {
  const char* drivers[] = {"ESRI Shapefile", nullptr};
  GDALDatasetH ds = GDALOpenEx(path, GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
  if (!ds) return false;
  OGRLayerH layer = GDALDatasetGetLayerCount(ds) == 1 ? GDALDatasetGetLayer(ds, 0) : nullptr;
  bool ok = layer && OGR_L_GetFeatureCount(layer, TRUE) == records;
  if (layer) OGR_L_ResetReading(layer);
  for (int32_t r = 0; ok && r < records; ++r) {
    Feature f(OGR_L_GetNextFeature(layer));
    ok = f && OGR_F_GetGeometryRef(f.get()) != nullptr;
  }
  GDALClose(ds);
  return ok && !scope.failed();
}

// The record writers: checks, the geometry, the feature.
int32_t writeRecord(Yshp_File* file, const Yfga_CoordBlock* block, bool polygon,
                    const char16_t* origin, sc::yerr::Slot& e) {
  if (!file) return e.fail(origin, __LINE__, nullptr, u"No shape file"), -1;
  const int32_t wanted = polygon ? YSHP_TYPE_POLYGON : YSHP_TYPE_ARC;
  if (file->shapeType != wanted)
    return e.fail(origin, __LINE__, nullptr, u"The shape file holds shapes of type %d",
                  file->shapeType),
           -1;
  const char16_t* why = nullptr;
  int32_t badPart = 0;
  Geometry g = blockGeometry(block, polygon, &why, &badPart);
  if (!g) return e.fail(origin, __LINE__, nullptr, why, badPart), -1;

  sc::gdalu::SingleThreaded single;
  sc::gdalu::ErrorScope scope;
  Feature f(OGR_F_Create(OGR_L_GetLayerDefn(file->layer)));
  if (!f) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
  if (OGR_F_SetGeometryDirectly(f.get(), g.get()) != OGRERR_NONE)
    return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                  u"Cannot set the shape of record %d", file->records + 1),
           -1;
  g.release();
  if (OGR_L_CreateFeature(file->layer, f.get()) != OGRERR_NONE)
    return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                  u"Cannot write record %d", file->records + 1),
           -1;
  ++file->records;
  return 0;
}

}  // namespace
}  // namespace sc::shp

extern "C" {

Yshp_File* yshp_FileCreate(const Ytxt_Text* name, int32_t mode, int32_t shapeType,
                           Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"yshp_FileCreate";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, static_cast<Yshp_File*>(nullptr), [&]() -> Yshp_File* {
    if (!name || !name[0]) return e.fail(kOrigin, __LINE__, nullptr, u"No file name"), nullptr;
    if (mode != 1)
      return e.fail(kOrigin, __LINE__, nullptr, u"Unknown creation mode %d", mode), nullptr;
    if (shapeType != YSHP_TYPE_ARC && shapeType != YSHP_TYPE_POLYGON)
      return e.fail(kOrigin, __LINE__, nullptr, u"Unknown shape type %d", shapeType), nullptr;
    sc::gdalu::ensureRegistered();
    sc::gdalu::SingleThreaded single;
    sc::gdalu::ErrorScope scope;
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    if (!driver)
      return e.fail(kOrigin, __LINE__, nullptr, u"The shapefile driver is not available"), nullptr;
    const std::string path = sc::shp::shapePath(name);
    sc::shp::removeEarlierSet(path);
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
      return e.fail(kOrigin, __LINE__, sc::gdalu::causeReport(scope, kOrigin, __LINE__),
                    u"Cannot create the shape file %hs", path.c_str()),
             nullptr;
    const bool polygon = shapeType == YSHP_TYPE_POLYGON;
    const char* options[] = {polygon ? "SHPT=POLYGON" : "SHPT=ARC", nullptr};
    const std::string layerName = CPLGetBasename(path.c_str());
    OGRLayerH layer =
        GDALDatasetCreateLayer(ds, layerName.c_str(), nullptr, polygon ? wkbPolygon : wkbLineString,
                               const_cast<char**>(options));
    Yshp_File* file =
        layer ? static_cast<Yshp_File*>(ymsc_HeapCalloc(1, sizeof(Yshp_File))) : nullptr;
    if (!file) {
      Yerr_ErrorReport* cause = sc::gdalu::causeReport(scope, kOrigin, __LINE__);
      GDALClose(ds);
      sc::shp::removeEarlierSet(path);
      return e.fail(kOrigin, __LINE__, cause,
                    layer ? sc::yerr::kOutOfMemory : u"Cannot create the shape file %hs",
                    path.c_str()),
             nullptr;
    }
    file->dataset = ds;
    file->layer = layer;
    file->shapeType = shapeType;
    file->path = sc::ytxt::heapCopyNarrow(path);
    if (!file->path) {
      GDALClose(ds);
      ymsc_HeapFree(file);
      return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    }
    return file;
  });
}

int32_t yshp_ColumnAdd(Yshp_File* file, const Ytxt_Text* name, int32_t type, int32_t width,
                       int32_t decimals, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"yshp_ColumnAdd";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, -1, [&]() -> int32_t {
    if (!file) return e.fail(kOrigin, __LINE__, nullptr, u"No shape file"), -1;
    const std::string column = sc::ytxt::toUtf8(name);
    if (column.empty() || column.size() > sc::shp::kMaxColumnName)
      return e.fail(kOrigin, __LINE__, nullptr, u"A column name has 1 to 10 characters"), -1;
    if (type != YSHP_COLUMN_NUMERIC)
      return e.fail(kOrigin, __LINE__, nullptr, u"Unknown column type %d", type), -1;
    if (width < 1 || width > sc::shp::kMaxNumericWidth || decimals < 0 ||
        (decimals > 0 && decimals > width - 2))
      return e.fail(kOrigin, __LINE__, nullptr,
                    u"A numeric column of width %d cannot have %d decimals", width, decimals),
             -1;
    sc::gdalu::SingleThreaded single;
    sc::gdalu::ErrorScope scope;
    sc::shp::FieldDefn field(OGR_Fld_Create(column.c_str(), OFTReal));
    if (!field) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
    OGR_Fld_SetWidth(field.get(), width);
    OGR_Fld_SetPrecision(field.get(), decimals);
    if (OGR_L_CreateField(file->layer, field.get(), FALSE) != OGRERR_NONE)
      return e.fail(kOrigin, __LINE__, sc::gdalu::causeReport(scope, kOrigin, __LINE__),
                    u"Cannot add the column %s", name),
             -1;
    return 0;
  });
}

int32_t yshp_ArcWrite(Yshp_File* file, const Yfga_CoordBlock* block, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yshp_ArcWrite", e, -1, [&] {
    return sc::shp::writeRecord(file, block, false, u"yshp_ArcWrite", e);
  });
}

int32_t yshp_PolygonWrite(Yshp_File* file, const Yfga_CoordBlock* block, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yshp_PolygonWrite", e, -1, [&] {
    return sc::shp::writeRecord(file, block, true, u"yshp_PolygonWrite", e);
  });
}

int32_t yshp_ColumnWrite(Yshp_File* file, int32_t record, int32_t column, double value,
                         int32_t reserved, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"yshp_ColumnWrite";
  sc::yerr::Slot e(err);
  (void)reserved;
  return sc::yerr::guard(kOrigin, e, -1, [&]() -> int32_t {
    if (!file) return e.fail(kOrigin, __LINE__, nullptr, u"No shape file"), -1;
    if (record < 1 || record > file->records)
      return e.fail(kOrigin, __LINE__, nullptr, u"No record %d", record), -1;
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(file->layer);
    if (column < 1 || column > OGR_FD_GetFieldCount(defn))
      return e.fail(kOrigin, __LINE__, nullptr, u"No column %d", column), -1;
    // The driver would write a number wider than its column as asterisks
    // with no more than a warning: such a value is refused here.
    OGRFieldDefnH field = OGR_FD_GetFieldDefn(defn, column - 1);
    const int width = OGR_Fld_GetWidth(field);
    const int decimals = OGR_Fld_GetPrecision(field);
    char text[400];
    const int length = std::isfinite(value)
                           ? std::snprintf(text, sizeof text, "%.*f", decimals, value)
                           : width + 1;
    if (length < 0 || (width > 0 && length > width))
      return e.fail(kOrigin, __LINE__, nullptr, u"The value %g does not fit column %d of width %d",
                    value, column, width),
             -1;
    sc::gdalu::SingleThreaded single;
    sc::gdalu::ErrorScope scope;
    sc::shp::Feature f(OGR_L_GetFeature(file->layer, static_cast<GIntBig>(record) - 1));
    if (!f)
      return e.fail(kOrigin, __LINE__, sc::gdalu::causeReport(scope, kOrigin, __LINE__),
                    u"Cannot read record %d", record),
             -1;
    OGR_F_SetFieldDouble(f.get(), column - 1, value);
    if (OGR_L_SetFeature(file->layer, f.get()) != OGRERR_NONE)
      return e.fail(kOrigin, __LINE__, sc::gdalu::causeReport(scope, kOrigin, __LINE__),
                    u"Cannot write column %d of record %d", column, record),
             -1;
    return 0;
  });
}

int32_t yshp_RecordCount(const Yshp_File* file) { return file ? file->records : 0; }

int32_t yshp_FileClose(Yshp_File* file, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"yshp_FileClose";
  sc::yerr::Slot e(err);
  if (!file) return 0;
  sc::gdalu::SingleThreaded single;
  sc::gdalu::ErrorScope scope;
  GDALClose(file->dataset);
  const bool complete =
      !scope.failed() && sc::shp::completeOnDisk(file->path, file->records, scope);
  ymsc_HeapFree(file->path);
  ymsc_HeapFree(file);
  if (!complete)
    return e.fail(kOrigin, __LINE__, sc::gdalu::causeReport(scope, kOrigin, __LINE__),
                  u"The shape file could not be completed"),
           -1;
  return 0;
}

}  // extern "C"
