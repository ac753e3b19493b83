// Terrain models: converting a non-raster model into a temporary raster DEM
// through the terrain library (once per terrain cache), and the default DEM
// cell size of a block image.
#include <atomic>
#include <cmath>

#include "block_image_internal.hpp"
#include "region_internal.hpp"
#include "sc_owners.hpp"
#include "yatm.h"
#include "ybgm.h"
#include "ydll.h"
#include "yerr.hpp"
#include "yfio.h"
#include "yfnp.h"
#include "ymos_block.h"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

// The terrain library's entry points, found once and kept for the life of
// the process.
std::atomic<Yatm_DtmFileToDEMFn> g_toDem{nullptr};
std::atomic<Yatm_DtmFileInfoGetFn> g_infoGet{nullptr};

void findTerrainLibrary() {
  if (g_toDem.load() && g_infoGet.load()) return;
  if (ymos_TiedeskScriptExists() != 1) return;
  // Every failure here is dropped: the lookup is tried again next time.
  sc::yerr::Owned dropped;
  Ydll_Library* lib = ydll_Open(u"YovarATM", &dropped);
  if (!lib) return;
  if (!g_toDem.load()) {
    sc::yerr::Owned d;
    g_toDem.store(reinterpret_cast<Yatm_DtmFileToDEMFn>(ydll_Find(lib, u"yatm_DtmFileToDEM", &d)));
  }
  if (!g_infoGet.load()) {
    sc::yerr::Owned d;
    g_infoGet.store(
        reinterpret_cast<Yatm_DtmFileInfoGetFn>(ydll_Find(lib, u"yatm_DtmFileInfoGet", &d)));
  }
}

// The terrain kind of a file name's extension; 0 for a raster DEM.  Only these
// four kinds need the terrain library; anything else is opened as a raster.
int32_t terrainKind(const Ytxt_Text* dtmFile) {
  sc::own::Heap<Ytxt_Text> ext(yfnp_FileNameGet(dtmFile, YFNP_EXTENSION, 0));
  if (!ext) return 0;
  if (ystr_Eqic(ext.get(), u"pro")) return YATM_KIND_PRO;
  if (ystr_Eqic(ext.get(), u"shp")) return YATM_KIND_SHP;
  if (ystr_Eqic(ext.get(), u"dat")) return YATM_KIND_DAT;
  if (ystr_Eqic(ext.get(), u"dth")) return YATM_KIND_DTH;
  return 0;
}

// The background value of a DEM whose lowest height is v: below every height.
// A whole number strictly below the lowest height, so the background can never
// be mistaken for terrain; 0 when every height is positive.
double demBackground(double v) { return v > 0.0 ? 0.0 : std::trunc(v) - 1.0; }

}  // namespace

extern "C" {

int32_t dtmNameMatch(const void* name, const void* entry) {
  if (name == entry) return 1;
  if (!name || !entry) return 0;
  return sc::ytxt::view(static_cast<const Ytxt_Text*>(name)) ==
                 sc::ytxt::view(static_cast<const Ytxt_Text*>(entry))
             ? 1
             : 0;
}

int32_t ymos_TiedeskScriptExists(void) {
  sc::own::Heap<Ytxt_Text> path(ystr_PathExpand(u"$VISTRA_HOME/scripts/tiedesk.vsl"));
  return path && yfio_FileExists(path.get()) ? 1 : 0;
}

int32_t ymos_GetDefaultDemCellSize(Ypho_BlockData* blockData, const Ytxt_Text* demUnits,
                                   const Yprj_ProParameters* demProParameters, double* cellSize,
                                   int32_t imageIndex, Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_GetDefaultDemCellSize";
  sc::yerr::Slot e(err);
  if (!blockData || !cellSize) {
    e.fail(kOrigin, __LINE__, nullptr, u"Invalid inputs");
    return 0;
  }
  const Ybgm_Image* image = ybgm_ImageGet(blockData->modelSet, imageIndex);
  if (!image || image->columns < 1 || image->rows < 1) {
    e.fail(kOrigin, __LINE__, nullptr, u"The block has no ground geometry for image %d",
           imageIndex);
    return 0;
  }
  // The default DEM cell is five ground pixels of the image, a DEM much
  // coarser than the image (terrain varies slowly against image detail).  The
  // ground pixel is the box of the image's ground corners over its size; it
  // is then expressed in the DEM's units, and through its projection when that
  // differs.
  sc::geom::BoxAccumulator box;
  for (const Yprj_Coordinate& c : image->corners) box.add(c.x, c.y);
  double gx = (box.xmax - box.xmin) / image->columns;
  double gy = (box.ymax - box.ymin) / image->rows;
  const Ytxt_Text* blockUnits = blockData->units;
  const Yprj_ProParameters* bpp = blockData->proParameters;
  Yerr_ErrorReport* cause = nullptr;
  if (!demUnits || !blockUnits || ystr_Eqic(demUnits, blockUnits)) {
    cellSize[0] = 5.0 * gx;
    cellSize[1] = 5.0 * gy;
    return 1;
  }
  if (!demProParameters || !bpp || yprj_ProParametersEqual(demProParameters, bpp)) {
    sc::own::Points pt(yprj_PointsCreate(1));
    if (!pt) {
      e.fail(kOrigin, __LINE__, nullptr, u"yprj_PointsConvertByUnitName failed");
      return 0;
    }
    pt->points[0] = {gx, gy};
    if (yprj_PointsConvertByUnitName(pt.get(), blockUnits, demUnits, &cause) != 0) {
      e.fail(kOrigin, __LINE__, cause, u"yprj_PointsConvertByUnitName failed");
      return 0;
    }
    cellSize[0] = 5.0 * pt->points[0].x;
    cellSize[1] = 5.0 * pt->points[0].y;
    return 1;
  }
  // Different projections: five ground pixels at the centre of the image,
  // carried into the DEM's projection.
  Yint_InitData* init = yint_GetInit();
  sc::own::Projection from(yprj_ProjectionInit(bpp, init, &cause));
  sc::own::Projection to(from ? yprj_ProjectionInit(demProParameters, init, &cause) : nullptr);
  sc::own::Points pts(yprj_PointsCreate(2));
  if (!from || !to || !pts) {
    // A platform failure without a report of ours: printed and dropped.
    if (cause) yerr_PrintErrorReport(cause, 0, 0);
    yerr_DeleteErrorReport(cause);
    return 0;
  }
  double cx = (box.xmin + box.xmax) / 2.0, cy = (box.ymin + box.ymax) / 2.0;
  pts->points[0] = {cx, cy};
  pts->points[1] = {cx + 5.0 * gx, cy + 5.0 * gy};
  if (yprj_ProjectWithUnits(pts.get(), blockUnits, from.get(), pts.get(), demUnits, to.get(), 2,
                            &cause) != 0) {
    e.fail(kOrigin, __LINE__, cause, u"yprj_ProjectWithUnits failed");
    return 0;
  }
  // One square cell: the projected diagonal step shared equally by x and y.
  double dx = pts->points[1].x - pts->points[0].x, dy = pts->points[1].y - pts->points[0].y;
  cellSize[0] = cellSize[1] = std::sqrt((dx * dx + dy * dy) / 2.0);
  return 1;
}

Ytxt_Text* ymos_ConvertDTMToDEM(Ypho_BlockData* blockData, Ydlm_List* srcDtmNames,
                                Ydlm_List* demNames, const Ytxt_Text* dtmFile,
                                const Ytxt_Text* dtmUnits, int32_t imageIndex,
                                Yerr_ErrorReport** err) {
  constexpr const char16_t* kOrigin = u"ymos_ConvertDTMToDEM";
  sc::yerr::Slot e(err);
  return sc::yerr::guard(kOrigin, e, nullptr, [&]() -> Ytxt_Text* {
    if (!dtmFile || !*dtmFile) {
      e.fail(kOrigin, __LINE__, nullptr, u"No terrain model file given.");
      return nullptr;
    }
    // A terrain model converted before for the same caches.
    int32_t at = ydlm_FindOnList(srcDtmNames, dtmFile, dtmNameMatch);
    if (at >= 0) {
      auto* slot = static_cast<Ytxt_Text**>(ydlm_GetAddr(demNames, at, nullptr));
      if (slot && *slot) {
        Ytxt_Text* copy = ystr_Duplicate(*slot);
        if (!copy) e.fail(kOrigin, __LINE__, nullptr, u"No memory");
        return copy;
      }
    }
    findTerrainLibrary();
    int32_t kind = terrainKind(dtmFile);
    if (kind == 0) {
      Ytxt_Text* copy = ystr_Duplicate(dtmFile);
      if (!copy) e.fail(kOrigin, __LINE__, nullptr, u"No memory");
      return copy;
    }
    Yatm_DtmFileInfoGetFn infoGet = g_infoGet.load();
    Yatm_DtmFileToDEMFn toDem = g_toDem.load();
    if (!infoGet) {
      e.fail(kOrigin, __LINE__, nullptr, u"Couldn't find yatm_DtmFileInfoGet in YovarATM.dll!");
      return nullptr;
    }
    if (!toDem) {
      e.fail(kOrigin, __LINE__, nullptr, u"Couldn't find yatm_DtmFileToDEM in YovarATM.dll!");
      return nullptr;
    }
    if (!blockData) {
      e.fail(kOrigin, __LINE__, nullptr, u"Invalid inputs");
      return nullptr;
    }
    Yerr_ErrorReport* cause = nullptr;
    double v = 0.0;
    Yprj_Coordinate extent1{}, extent2{};
    Ytxt_Text* units = nullptr;
    Yatm_DtmInfo* extra = nullptr;
    Yprj_ProParameters* pp = nullptr;
    int32_t rc =
        infoGet(blockData, kind, dtmFile, &v, &extent1, &extent2, &units, &extra, &pp, 0, &cause);
    sc::own::Heap<Ytxt_Text> demUnits(units);
    sc::own::Heap<Yatm_DtmInfo> extraBlock(extra);
    sc::own::ProParams demPP(pp);
    if (rc != 0 || cause) {
      e.fail(kOrigin, __LINE__, cause, u"Error getting TIN info!");
      return nullptr;
    }
    if (!demUnits && blockData->units) demUnits.reset(ystr_Duplicate(blockData->units));
    if (!demPP && blockData->proParameters)
      demPP.reset(yprj_ProParametersCopy(blockData->proParameters, 0, nullptr));
    double background = demBackground(v);
    double cell[2] = {0.0, 0.0};
    if (ymos_GetDefaultDemCellSize(blockData, demUnits.get(), demPP.get(), cell, imageIndex,
                                   &cause) != 1) {
      e.fail(kOrigin, __LINE__, cause, u"Error calculating default DTM cell size!");
      return nullptr;
    }
    sc::own::Heap<Ytxt_Text> demName(yfio_TempNameInTmpdir(u"brenn_qtx_vistra_mosaic_dtm", &cause));
    if (!demName) {
      e.fail(kOrigin, __LINE__, cause, u"Error converting non-raster DTM!");
      return nullptr;
    }
    // The temporary DEM is removed again unless the caches (or, without
    // caches, the caller) take it over.
    auto discard = [&] {
      sc::yerr::Owned dropped;
      yimg_FileDestroy(demName.get(), &dropped);
      if (dropped) yfio_FileUnlink(demName.get(), nullptr);
    };
    rc = toDem(blockData, kind, dtmFile, demName.get(), 0, 0.0, 0.0, 0.0, 0.0, cell[0], cell[1],
               background, demUnits.get(), dtmUnits, demPP.get(), 0, &cause);
    if (rc != 0 || cause) {
      discard();
      e.fail(kOrigin, __LINE__, cause, u"Error converting non-raster DTM!");
      return nullptr;
    }
    sc::own::Heap<Ytxt_Text> result(ystr_Duplicate(demName.get()));
    if (!result) {
      discard();
      e.fail(kOrigin, __LINE__, nullptr, u"No memory");
      return nullptr;
    }
    if (srcDtmNames && demNames) {
      sc::own::Heap<Ytxt_Text> source(ystr_Duplicate(dtmFile));
      Ytxt_Text* name = demName.get();
      if (!source || ydlm_Add(demNames, &name, &cause) != 0) {
        discard();
        e.fail(kOrigin, __LINE__, cause, u"No memory");
        return nullptr;
      }
      Ytxt_Text* src = source.get();
      if (ydlm_Add(srcDtmNames, &src, &cause) != 0) {
        ydlm_Delete(demNames, ydlm_CountList(demNames) - 1, nullptr);
        discard();
        e.fail(kOrigin, __LINE__, cause, u"No memory");
        return nullptr;
      }
      demName.release();
      source.release();
    }
    return result.release();
  });
}

}  // extern "C"
