// The terrain library: reads point terrain models (x y z text files, point
// shape files) and grids them into raster DEMs with GDAL's grid API.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdalgrid.h>
#include <ogrsf_frmts.h>

#include "yatm.h"
#include "yerr.hpp"
#include "ymsc.h"
#include "ystr.h"

namespace {

// Given both to the guard and to fail(), so a Failure and whatever the guard itself catches are
// reported under the same entry point.
constexpr const char16_t* kInfo = u"yatm_DtmFileInfoGet";
constexpr const char16_t* kToDem = u"yatm_DtmFileToDEM";

// Parallel arrays: index i of x, y and z is one point, so the readers append to all three
// together. They are kept apart because GDALGridCreate takes three coordinate arrays.
struct Points {
  std::vector<double> x, y, z;
  std::string crsWkt;  // WKT2, or empty
};

// Thrown by the helpers below and caught inside each exported function, which turns the message
// into an error report; it must not leave the extern "C" functions.
struct Failure {
  std::string message;
};

// A null text gives "", so callers test for emptiness alone. The converted buffer is copied into
// the string and then freed here.
std::string narrow(const Ytxt_Text* s) {
  if (!s) return {};
  char* n = ystr_ToUtf8(s);
  std::string out = n ? n : "";
  ymsc_HeapFree(n);
  return out;
}

void registerDrivers() {
  // A static local is initialised once, even with several threads, so repeated calls cost nothing.
  static bool done = [] {
    GDALAllRegister();
    return true;
  }();
  (void)done;
}

// Returns "" when the export fails, which callers treat the same as a model without a projection.
std::string toWkt2(const OGRSpatialReference& srs) {
  char* wkt = nullptr;
  const char* const opts[] = {"FORMAT=WKT2_2019", nullptr};
  // The text is allocated by GDAL, so it goes back through CPLFree on both paths; CPLFree accepts
  // null.
  if (srs.exportToWkt(&wkt, opts) != OGRERR_NONE) {
    CPLFree(wkt);
    return {};
  }
  std::string out = wkt ? wkt : "";
  CPLFree(wkt);
  return out;
}

// The projection in a ".prj" file beside the model, or "".
std::string sidecarCrs(const std::string& file) {
  std::string base = file;
  size_t dot = base.find_last_of('.');
  size_t slash = base.find_last_of('/');
  // The dot counts as an extension only after the last slash: "/d/a.xyz" becomes "/d/a", while
  // "/d/v1.2/model" keeps its name whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  // The first name that opens decides; the other spelling is not tried after it.
  for (const char* ext : {".prj", ".PRJ"}) {
    std::ifstream in(base + ext);
    if (!in) continue;
    std::stringstream buf;
    buf << in.rdbuf();
    OGRSpatialReference srs;
    // A missing projection file is no error, but one that is there and cannot be parsed fails the
    // whole read, so that the model does not silently lose its projection.
    if (srs.SetFromUserInput(buf.str().c_str()) != OGRERR_NONE)
      throw Failure{"the projection file " + base + ext + " cannot be read"};
    return toWkt2(srs);
  }
  return {};
}

// "x y z" lines; blanks, tabs or commas between the numbers.
Points readText(const std::string& file) {
  // Binary mode leaves a carriage return at the end of each CRLF line; sep below counts it as a
  // blank.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Failure{"unable to open " + file};
  Points p;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    double v[3];
    int n = 0;
    const char* s = line.data();
    const char* end = s + line.size();
    // A run of separators counts as one, so "1,,2 3" reads as the three numbers 1, 2 and 3.
    auto sep = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; };
    while (s < end && sep(*s)) ++s;
    // Skipped lines still count in lineNo, so messages match the file. A '#' opens a comment only
    // as the first mark of a line; after three numbers it is an error.
    if (s == end || *s == '#') continue;
    while (s < end) {
      // Tested before the parse, so a fourth number is refused before it could be stored past the
      // end of v.
      if (n == 3)
        throw Failure{file + " line " + std::to_string(lineNo) + ": more than x, y and z"};
      // from_chars takes no leading plus sign. It also ignores the locale, so the decimal mark is
      // a point everywhere.
      if (*s == '+') ++s;
      auto r = std::from_chars(s, end, v[n]);
      // from_chars accepts "inf" and "nan", which would spoil the extents and the grid, hence
      // isfinite. The error code is tested first because v[n] is unset after a failed parse.
      if (r.ec != std::errc() || !std::isfinite(v[n]))
        throw Failure{file + " line " + std::to_string(lineNo) + ": not a number"};
      s = r.ptr;
      ++n;
      // from_chars stops at the first character it cannot use: "1.5m" would otherwise pass as 1.5.
      if (s < end && !sep(*s))
        throw Failure{file + " line " + std::to_string(lineNo) + ": not a number"};
      while (s < end && sep(*s)) ++s;
    }
    if (n != 3) throw Failure{file + " line " + std::to_string(lineNo) + ": x, y and z expected"};
    p.x.push_back(v[0]);
    p.y.push_back(v[1]);
    p.z.push_back(v[2]);
  }
  // getline ends the loop at the end of the file and on a read error alike; bad() tells the second
  // case apart, so a partly read model is not returned.
  if (in.bad()) throw Failure{"unable to read " + file};
  p.crsWkt = sidecarCrs(file);
  return p;
}

void addPoint(Points& p, const OGRPoint* pt, const std::string& file) {
  // A flat point is refused, since getZ() would give it an elevation of 0.
  if (!pt->Is3D()) throw Failure{"the points of " + file + " have no elevations"};
  p.x.push_back(pt->getX());
  p.y.push_back(pt->getY());
  p.z.push_back(pt->getZ());
}

Points readShape(const std::string& file) {
  registerDrivers();
  // The owner closes the dataset on return and also when a Failure is thrown halfway through the
  // features.
  std::unique_ptr<GDALDataset> ds(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                                    nullptr, nullptr, nullptr));
  if (!ds || ds->GetLayerCount() < 1) throw Failure{"unable to open the shape file " + file};
  OGRLayer* layer = ds->GetLayer(0);
  Points p;
  // The reference system belongs to the layer, so it is turned into text while the dataset is
  // open.
  if (const OGRSpatialReference* srs = layer->GetSpatialRef()) p.crsWkt = toWkt2(*srs);
  layer->ResetReading();
  for (auto& feature : *layer) {
    const OGRGeometry* g = feature->GetGeometryRef();
    if (!g) continue;
    // Flattening drops the Z and M flags, so points with and without elevation reach the same case
    // and addPoint decides on the elevation.
    switch (wkbFlatten(g->getGeometryType())) {
      case wkbPoint:
        addPoint(p, g->toPoint(), file);
        break;
      case wkbMultiPoint:
        for (const OGRPoint* pt : *g->toMultiPoint()) addPoint(p, pt, file);
        break;
      default:
        throw Failure{file + " holds geometries that are not points"};
    }
  }
  return p;
}

// Returns at least one point or throws. Both exported functions rely on this when they dereference
// the results of minmax_element, and the mean divides by the count.
Points readModel(int32_t kind, const Ytxt_Text* file) {
  std::string name = narrow(file);
  if (name.empty()) throw Failure{"no terrain model file given"};
  Points p;
  switch (kind) {
    case YATM_KIND_PRO:
    case YATM_KIND_DAT:
    case YATM_KIND_DTH:
      p = readText(name);
      break;
    case YATM_KIND_SHP:
      p = readShape(name);
      break;
    default:
      throw Failure{"unknown terrain model kind " + std::to_string(kind)};
  }
  if (p.x.empty()) throw Failure{"the terrain model " + name + " holds no points"};
  return p;
}

// Does not return null. The caller owns the text and frees it with ymsc_HeapFree.
Ytxt_Text* wide(const std::string& s) {
  Ytxt_Text* t = ystr_FromUtf8(s.c_str());
  if (!t) throw Failure{"out of memory"};
  return t;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t yatm_DtmFileInfoGet(
    Ypho_BlockData* block, int32_t kind, const Ytxt_Text* file, double* lowest,
    Yprj_Coordinate* minimum, Yprj_Coordinate* maximum, Ytxt_Text** units, Yatm_DtmInfo** info,
    Yprj_ProParameters** proParameters, int32_t reserved, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  (void)block;
  (void)reserved;
  // Cleared before anything can fail, so a caller that gets -1 finds null here and has nothing to
  // free.
  if (units) *units = nullptr;
  if (info) *info = nullptr;
  if (proParameters) *proParameters = nullptr;
  // Declared outside the lambda so that the clean-up after a failure can reach what was already
  // made.
  Ytxt_Text* u = nullptr;
  Yatm_DtmInfo* record = nullptr;
  Yprj_ProParameters* pp = nullptr;
  // What a failed read made is freed, also when the read runs out of memory.
  const bool read = sc::yerr::guard(kInfo, e, false, [&] {
    try {
      Points p = readModel(kind, file);
      auto [xmin, xmax] = std::minmax_element(p.x.begin(), p.x.end());
      auto [ymin, ymax] = std::minmax_element(p.y.begin(), p.y.end());
      auto [zmin, zmax] = std::minmax_element(p.z.begin(), p.z.end());
      double sum = 0.0;
      for (double z : p.z) sum += z;
      // A model without a projection still succeeds; its units and projection parameters stay
      // null.
      if (!p.crsWkt.empty()) {
        Ytxt_Text* def = wide(p.crsWkt);
        Yerr_ErrorReport* cause = nullptr;
        pp = yprj_ProParametersCreateFromDefinition(def, &cause);
        // Freed before the result is tested, so the failing path does not leak it.
        ymsc_HeapFree(def);
        if (!pp) {
          yerr_DeleteErrorReport(cause);
          throw Failure{"the projection of the terrain model cannot be used"};
        }
        u = yprj_ProParametersUnitsName(pp);
      }
      record = static_cast<Yatm_DtmInfo*>(ymsc_HeapCalloc(1, sizeof(Yatm_DtmInfo)));
      if (!record) throw Failure{"out of memory"};
      record->kind = kind;
      // The stored count is capped at INT32_MAX; the mean below divides by the true count.
      // Elevations 10, 20 and 60 give 90 / 3 = 30.
      record->pointCount = static_cast<int32_t>(std::min<size_t>(p.z.size(), INT32_MAX));
      record->zmin = *zmin;
      record->zmax = *zmax;
      record->zmean = sum / static_cast<double>(p.z.size());
      // Nothing after this point throws, so these three outputs keep the caller's values when the
      // call fails.
      if (lowest) *lowest = *zmin;
      if (minimum) *minimum = Yprj_Coordinate{*xmin, *ymin};
      if (maximum) *maximum = Yprj_Coordinate{*xmax, *ymax};
    } catch (const Failure& f) {
      e.fail(kInfo, __LINE__, nullptr, u"%hs", f.message.c_str());
      return false;
    }
    return true;
  });
  if (!read) {
    ymsc_HeapFree(u);
    ymsc_HeapFree(record);
    yprj_ProParametersFree(pp);
    return -1;
  }
  // From here each result has one owner: the caller if it asked for it, otherwise it is released
  // at once.
  if (units)
    *units = u;
  else
    ymsc_HeapFree(u);
  if (info)
    *info = record;
  else
    ymsc_HeapFree(record);
  if (proParameters)
    *proParameters = pp;
  else
    yprj_ProParametersFree(pp);
  return 0;
}

__attribute__((visibility("default"))) int32_t yatm_DtmFileToDEM(
    Ypho_BlockData* block, int32_t kind, const Ytxt_Text* file, const Ytxt_Text* demFile,
    int32_t useExtent, double xmin, double ymin, double xmax, double ymax, double cellX,
    double cellY, double background, const Ytxt_Text* demUnits, const Ytxt_Text* dtmUnits,
    const Yprj_ProParameters* demProParameters, int32_t reserved, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  (void)block;
  (void)reserved;
  // Outside the lambda, because the clean-up needs the name after the lambda has ended.
  std::string out;
  bool created = false;
  // A DEM begun is removed when it cannot be finished, also for want of memory.
  const bool made = sc::yerr::guard(kToDem, e, false, [&] {
    try {
      out = narrow(demFile);
      if (out.empty()) throw Failure{"no DEM file given"};
      // Written as negated comparisons so that NaN fails too; infinity passes the first two tests
      // and is caught by isfinite.
      if (!(cellX > 0.0) || !(cellY > 0.0) || !std::isfinite(cellX) || !std::isfinite(cellY))
        throw Failure{"the DEM cell size must be positive"};
      Points p = readModel(kind, file);
      if (p.x.size() < 3) throw Failure{"a terrain model needs at least 3 points"};
      // Without a given extent the arguments are overwritten by the bounds of the points, so the
      // code below has one case. With one, points outside it still take part in the gridding.
      if (!useExtent) {
        auto [x0, x1] = std::minmax_element(p.x.begin(), p.x.end());
        auto [y0, y1] = std::minmax_element(p.y.begin(), p.y.end());
        xmin = *x0, xmax = *x1, ymin = *y0, ymax = *y1;
      }
      // Equal bounds are allowed and give a single column or row.
      if (!(xmax >= xmin) || !(ymax >= ymin)) throw Failure{"the DEM extent is empty"};
      // Cell centres from (xmin, ymax) on; the last ones cover xmax and ymin.
      double nxd = std::floor((xmax - xmin) / cellX + 1e-9) + 1.0;
      // One is added because centres are counted: 0 to 100 in steps of 10 has 11. The 1e-9 absorbs
      // rounding: 0.3 / 0.1 comes out just under 3 and would lose a cell.
      double nyd = std::floor((ymax - ymin) / cellY + 1e-9) + 1.0;
      // Checked while the counts are still doubles, since converting a value beyond int is
      // undefined. The limit of 2.0e8 floats is 800 MB of grid.
      if (nxd * nyd > 2.0e8 || nxd > INT32_MAX || nyd > INT32_MAX)
        throw Failure{"the DEM would have too many cells"};
      int nx = static_cast<int>(nxd), ny = static_cast<int>(nyd);
      // GDAL wants outer edges, half a cell beyond the centres: with xmin 0, cells of 10 and 11
      // columns, left is -5 and right is 105.
      double left = xmin - cellX / 2.0, top = ymax + cellY / 2.0;
      double right = left + nx * cellX, bottom = top - ny * cellY;

      std::vector<float> grid(static_cast<size_t>(nx) * static_cast<size_t>(ny));
      GDALGridAlgorithm algo;
      // The option structure differs by algorithm, so it is held as untyped memory with the
      // matching CPLFree.
      std::unique_ptr<void, void (*)(void*)> options(nullptr, CPLFree);
      // Linear interpolation over triangles needs a GDAL built with Delaunay support. Otherwise
      // inverse distance is used, which also fills cells outside the points' hull.
      if (GDALHasTriangulation()) {
        auto* o = static_cast<GDALGridLinearOptions*>(CPLCalloc(1, sizeof(GDALGridLinearOptions)));
        o->nSizeOfStructure = sizeof(GDALGridLinearOptions);
        o->dfRadius = 0.0;  // no value outside the triangulation
        o->dfNoDataValue = background;
        options.reset(o);
        algo = GGA_Linear;
      } else {
        auto* o = static_cast<GDALGridInverseDistanceToAPowerOptions*>(
            CPLCalloc(1, sizeof(GDALGridInverseDistanceToAPowerOptions)));
        o->nSizeOfStructure = sizeof(GDALGridInverseDistanceToAPowerOptions);
        // Weights fall with the squared distance: z 10 at distance 1 and z 20 at distance 2 give
        // (10 + 5) / 1.25 = 12. The search radii stay 0 from CPLCalloc, which means all points.
        o->dfPower = 2.0;
        o->dfSmoothing = 0.0;
        o->dfNoDataValue = background;
        options.reset(o);
        algo = GGA_InverseDistanceToAPower;
      }
      // The grid API counts rows from the bottom edge up.  It would start worker
      // threads under GDAL_NUM_THREADS; the terrain library, like the library
      // that loads it, starts none, so the count is 1 on this thread while it runs.
      const char* held = CPLGetThreadLocalConfigOption("GDAL_NUM_THREADS", nullptr);
      const bool hadPrevious = held != nullptr;
      // Copied, because the pointer may not survive the next change of the option. hadPrevious
      // keeps an unset option apart from an empty one; passing null below unsets it again.
      const std::string previous = held ? held : "";
      CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", "1");
      const CPLErr gridded =
          GDALGridCreate(algo, options.get(), static_cast<GUInt32>(p.x.size()), p.x.data(),
                         p.y.data(), p.z.data(), left, right, bottom, top, static_cast<GUInt32>(nx),
                         static_cast<GUInt32>(ny), GDT_Float32, grid.data(), nullptr, nullptr);
      // Restored before the result is tested, so a failed gridding does not leave the thread's
      // setting changed.
      CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", hadPrevious ? previous.c_str() : nullptr);
      if (gridded != CE_None)
        throw Failure{"the terrain model cannot be gridded (are its points all on one line?)"};

      registerDrivers();
      GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
      if (!gtiff) throw Failure{"the GeoTIFF driver is missing"};
      std::unique_ptr<GDALDataset> ds(gtiff->Create(out.c_str(), nx, ny, 1, GDT_Float32, nullptr));
      if (!ds) throw Failure{"unable to create the DEM " + out};
      // Set only after Create succeeded: an earlier failure, such as a bad cell size, leaves a
      // file already at that path alone.
      created = true;
      // The origin is the outer upper-left corner and rows run downward, so the first cell's
      // centre is (left + cellX / 2, top - cellY / 2) = (xmin, ymax).
      double gt[6] = {left, cellX, 0.0, top, 0.0, -cellY};
      ds->SetGeoTransform(gt);
      // The DEM's projection comes from this argument alone; the points are not reprojected.
      if (demProParameters && demProParameters->definition) {
        OGRSpatialReference srs;
        std::string def = narrow(demProParameters->definition);
        if (srs.SetFromUserInput(def.c_str()) != OGRERR_NONE)
          throw Failure{"the DEM projection cannot be used"};
        ds->SetSpatialRef(&srs);
      }
      if (demUnits) ds->SetMetadataItem("MAP_UNITS", narrow(demUnits).c_str());
      GDALRasterBand* band = ds->GetRasterBand(1);
      band->SetNoDataValue(background);
      if (dtmUnits) band->SetUnitType(narrow(dtmUnits).c_str());
      for (int r = 0; r < ny; ++r) {
        // Flips the rows, since the file starts at the top: with ny = 3, file row 0 takes grid row
        // 2 and file row 2 takes grid row 0.
        float* row = grid.data() + static_cast<size_t>(ny - 1 - r) * static_cast<size_t>(nx);
        if (band->RasterIO(GF_Write, 0, r, nx, 1, row, nx, 1, GDT_Float32, 0, 0, nullptr) !=
            CE_None)
          throw Failure{"unable to write the DEM " + out};
      }
      // Closing writes what is still cached; a failure shows in the error state.
      CPLErrorReset();
      // Closed here rather than by the destructor, so that a failed flush can still be reported.
      ds.reset();
      if (CPLGetLastErrorType() == CE_Failure) throw Failure{"unable to write the DEM " + out};
    } catch (const Failure& f) {
      e.fail(kToDem, __LINE__, nullptr, u"%hs", f.message.c_str());
      return false;
    }
    return true;
  });
  if (!made) {
    // The dataset was closed when the lambda unwound, so the file is no longer open when it is
    // removed.
    if (created) VSIUnlink(out.c_str());
    return -1;
  }
  return 0;
}

}  // extern "C"
