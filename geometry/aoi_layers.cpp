// AOI mask layers: an AOI written into a temporary hierarchical file, a
// temporary raster-AOI file naming it, and the "(:BitMask)" layer the raster
// services open on that file.  Both temporary files are created exclusively
// under new unique names, and removed again when the layer is closed or when
// a loader fails.

#include "aoi_masks_internal.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "yfio.h"
#include "yfnp.h"
#include "yhfs.h"
#include "ymos_aoi.h"
#include "ymsc.h"
#include "ystr.h"
#include "ytxt.h"

namespace {

// Written to the file without a terminator, because raoiRAOIFileCreate takes its length from
// ytxt_Text_strlen: 28 characters here.
constexpr const Ytxt_Text kRasterAoiHeader[] = u"VISTRA Rasterized AOI Access";
constexpr const Ytxt_Text kAoiPrefix[] = u"brenn_qtx_vistra_mosaic_maoi";
constexpr const Ytxt_Text kMaskPrefix[] = u"brenn_qtx_vistra_mosaic_mimg";

// What a loader has made so far; released unless the loader succeeds.
struct LoaderState {
  // A null name means there is nothing to unlink or free, so these fields may only be non-null
  // while the state is responsible for the file.
  Ytxt_Text* aoiFile = nullptr;
  Ytxt_Text* rasterAoiFile = nullptr;
  Ytxt_Text* layerName = nullptr;
  Yimg_Layer* layer = nullptr;
  // The layer is closed before the files it reads are unlinked, and the names are freed last
  // because the unlinks still need them.
  ~LoaderState() {
    if (layer) yimg_LayerClose(layer, nullptr);
    if (aoiFile) yfio_FileUnlink(aoiFile, nullptr);
    if (rasterAoiFile) yfio_FileUnlink(rasterAoiFile, nullptr);
    ymsc_HeapFree(aoiFile);
    ymsc_HeapFree(rasterAoiFile);
    ymsc_HeapFree(layerName);
  }
};

// Steps 1 to 4 of both loaders: the two files and the opened mask layer.
bool openMaskLayer(const Yaoi_AreaOfInterest* aoi, LoaderState& s, const char16_t* origin,
                   sc::yerr::Slot& e) {
  // Each failing platform call leaves its report in cause, which e.fail then wraps. No call
  // follows a failure, so one variable serves all steps.
  Yint_InitData* init = yint_GetInit();
  Yerr_ErrorReport* cause = nullptr;
  // The name goes into s at once, so that any later failure unlinks the file and frees the name
  // through the destructor of s.
  s.aoiFile = yfio_TempNameInTmpdir(kAoiPrefix, &cause);
  if (!s.aoiFile) {
    e.fail(origin, __LINE__, cause, u"Couldn't get temp file name!");
    return false;
  }
  Yhfs_File* file = yhfs_FileCreate(s.aoiFile, init, &cause, 0);
  if (!file) {
    e.fail(origin, __LINE__, cause, u"Couldn't get temp file name!");
    return false;
  }
  if (yaoi_WriteAoiToHfsFile(file, nullptr, nullptr, aoi, &cause) != 0) {
    // Closed by hand, as s holds only the file's name and not the open handle; the destructor then
    // unlinks a closed file.
    yhfs_FileClose(file, nullptr);
    e.fail(origin, __LINE__, cause, u"Failed to store aoi in temp file!");
    return false;
  }
  // The AOI file has to be closed before the mask layer is opened further down, since that layer
  // reaches it by name through the raster-AOI file.
  if (yhfs_FileClose(file, &cause) != 0) {
    e.fail(origin, __LINE__, cause, u"Failed to store aoi in temp file!");
    return false;
  }
  s.rasterAoiFile = yfio_TempNameInTmpdir(kMaskPrefix, &cause);
  if (!s.rasterAoiFile) {
    // The message below is raised without a cause, so the platform's report has to be deleted here
    // or it would leak.
    yerr_DeleteErrorReport(cause);
    e.fail(origin, __LINE__, nullptr, u"Couldn't create temporary raster AOI!");
    return false;
  }
  // No cause is available here: raoiRAOIFileCreate prints its own reports and hands back only a
  // status.
  if (raoiRAOIFileCreate(s.rasterAoiFile, s.aoiFile) != 0) {
    e.fail(origin, __LINE__, nullptr, u"Couldn't create temporary raster AOI!");
    return false;
  }
  // The suffix picks the layer inside the file: a raster-AOI file named "m1" gives the layer name
  // "m1(:BitMask)".
  s.layerName = ystr_Sprintf(nullptr, u"%s(:BitMask)", &cause, s.rasterAoiFile);
  if (!s.layerName) {
    e.fail(origin, __LINE__, cause, u"Failed to open raster AOI!");
    return false;
  }
  s.layer = yimg_LayerOpen(s.layerName, init, &cause, 0);
  if (!s.layer) {
    e.fail(origin, __LINE__, cause, u"Failed to open raster AOI!");
    return false;
  }
  return true;
}

// Step 7: the caller gets copies of both names and the layer.
Yimg_Layer* handOver(LoaderState& s, Ytxt_Text** aoiFileOut, Ytxt_Text** rasterAoiFileOut,
                     const char16_t* origin, sc::yerr::Slot& e) {
  // Both copies are made before either output is written. If one fails, the outputs keep the nulls
  // from clearOutputs and s still owns everything, so its destructor closes the layer and removes
  // both files.
  Ytxt_Text* aoiName = ystr_Duplicate(s.aoiFile);
  Ytxt_Text* maskName = ystr_Duplicate(s.rasterAoiFile);
  if (!aoiName || !maskName) {
    ymsc_HeapFree(aoiName);
    ymsc_HeapFree(maskName);
    e.fail(origin, __LINE__, nullptr, u"Couldn't get temp file name!");
    return nullptr;
  }
  *aoiFileOut = aoiName;
  *rasterAoiFileOut = maskName;
  // Taking the layer out of s keeps the destructor from closing what the caller is about to
  // receive.
  Yimg_Layer* layer = s.layer;
  s.layer = nullptr;
  // The files now belong to the caller's names.
  ymsc_HeapFree(s.aoiFile);
  ymsc_HeapFree(s.rasterAoiFile);
  // With both names null the destructor skips the unlinks, so the files stay on disk for the
  // caller. The layer name remains in s and is freed there.
  s.aoiFile = nullptr;
  s.rasterAoiFile = nullptr;
  return layer;
}

// Clears both outputs; false with a report when either is missing, since
// the files could then never be removed.
bool clearOutputs(Ytxt_Text** aoiFileOut, Ytxt_Text** rasterAoiFileOut, const char16_t* origin,
                  sc::yerr::Slot& e) {
  // Each output that was given is cleared before the test for a missing one, so even a refused
  // call leaves no stale pointer behind.
  if (aoiFileOut) *aoiFileOut = nullptr;
  if (rasterAoiFileOut) *rasterAoiFileOut = nullptr;
  if (aoiFileOut && rasterAoiFileOut) return true;
  e.fail(origin, __LINE__, nullptr, u"No place for the names of the temporary files");
  return false;
}

// Takes the report over; the caller must not use it afterwards.
void printAndDrop(Yerr_ErrorReport* report) {
  yerr_PrintErrorReport(report, 0, 0);
  yerr_DeleteErrorReport(report);
}

}  // namespace

extern "C" {

// There is no error slot in this signature, so reports are printed and the caller sees only 0 or
// -1. The result starts at -1 and becomes 0 only once the header, the name and the line feed have
// all been written.
int32_t raoiRAOIFileCreate(const Ytxt_Text* rasterAoiFile, const Ytxt_Text* aoiFile) {
  constexpr const char16_t* origin = u"raoiRAOIFileCreate";
  Yerr_ErrorReport* cause = nullptr;
  Yfio_File* file = yfio_Open(rasterAoiFile, u"wb", &cause);
  if (!file) {
    printAndDrop(yerr_CreateErrorReport(origin, __LINE__, YERR_CLASS_ERROR, cause,
                                        u"yfio_Open failed", nullptr));
    return -1;
  }
  int32_t result = -1;
  auto write = [&](const Ytxt_Text* text) {
    const int32_t length = ytxt_Text_strlen(text);
    // A short write counts as a failure as well: for the 28 characters of the header the call has
    // to return exactly 28.
    if (yfio_FileWriteSequential(file, text, length, 0, &cause) == length) return true;
    printAndDrop(yerr_CreateErrorReport(origin, __LINE__, YERR_CLASS_ERROR, cause,
                                        u"yfio_FileWriteSequential failed", nullptr));
    return false;
  };
  if (write(kRasterAoiHeader)) {
    Ytxt_Text* external = yfnp_FileNameInternalToExternal(aoiFile);
    if (!external) {
      printAndDrop(yerr_CreateErrorReport(origin, __LINE__, YERR_CLASS_ERROR, nullptr,
                                          u"yfnp_FileNameInternalToExternal failed", nullptr));
    } else {
      // The && stops at the first failed write, so one failure is reported once and no line feed
      // follows an incomplete name.
      if (write(external) && write(u"\n")) result = 0;
      ymsc_HeapFree(external);
    }
  }
  if (yfio_Close(file, &cause) != 0) {
    // The new report gets a duplicate of cause. printAndDrop deletes the new report, and cause
    // itself is deleted separately.
    Yerr_ErrorReport* report =
        yerr_CreateErrorReport(origin, __LINE__, YERR_CLASS_INFO, yerr_ErrorReportDuplicate(cause),
                               u"yfio_Close failed", nullptr);
    printAndDrop(report);
    yerr_DeleteErrorReport(cause);
  }
  return result;
}

// Leaves the layer on its own pixel grid, with no resampling transform set. Use ymos_LoadAoiLayer
// when mask pixels must match those of another layer.
Yimg_Layer* ymos_LoadFileAoiLayer(const Yaoi_AreaOfInterest* aoi, Ytxt_Text** aoiFileOut,
                                  Ytxt_Text** rasterAoiFileOut, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_LoadFileAoiLayer";
  if (!clearOutputs(aoiFileOut, rasterAoiFileOut, origin, e)) return nullptr;
  LoaderState s;
  if (!openMaskLayer(aoi, s, origin, e)) return nullptr;
  return handOver(s, aoiFileOut, rasterAoiFileOut, origin, e);
}

Yimg_Layer* ymos_LoadAoiLayer(Yimg_Layer* targetLayer, const Yaoi_AreaOfInterest* aoi,
                              Ytxt_Text** aoiFileOut, Ytxt_Text** rasterAoiFileOut,
                              const Yxfr_XForm* extra, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"ymos_LoadAoiLayer";
  if (!clearOutputs(aoiFileOut, rasterAoiFileOut, origin, e)) return nullptr;
  LoaderState s;
  if (!openMaskLayer(aoi, s, origin, e)) return nullptr;

  // Reads of the mask go by the target's pixels (or by the grid of extra).
  Yint_InitData* init = yint_GetInit();
  Yerr_ErrorReport* cause = nullptr;
  sc::own::XForm transform;
  // Without extra a single transform relates the mask to the target's pixels. With it the chain
  // has two parts: extra leads from a read-grid pixel to target map coordinates, and fromMap leads
  // on from there to the mask.
  if (!extra) {
    transform.reset(yxfr_XFormCreateReprojFromLayers(s.layer, targetLayer, 2, init, &cause));
    if (!transform) {
      e.fail(origin, __LINE__, cause, u"Failed to get AOI to layer transform!");
      return nullptr;
    }
  } else {
    sc::own::XForm fromMap(yxfr_XFormCreateReprojFromLayers(s.layer, targetLayer, 1, init, &cause));
    // If fromMap could not be made the composition is skipped and transform stays empty, so the
    // one test below catches both failures.
    if (fromMap) transform.reset(yxfr_XFormCompose(fromMap.get(), extra, 0, &cause));
    if (!transform) {
      e.fail(origin, __LINE__, cause, u"Error reading AOI map information!");
      return nullptr;
    }
  }
  // Nearest neighbour takes each value from a single mask pixel, so a read gives only values
  // present in the mask; an interpolating method would blend set and clear pixels along the edges.
  if (yimg_LayerChangeOptions(s.layer, &cause, YIMG_OPT_RESAMPLE, transform.get(),
                              u"Nearest Neighbor", 0) != 0) {
    e.fail(origin, __LINE__, cause, u"Couldn't set AOI layer transform!");
    return nullptr;
  }
  // The hand-over comes last, so a failed transform or option change still closes the layer and
  // removes both files through s.
  return handOver(s, aoiFileOut, rasterAoiFileOut, origin, e);
}

// Counterpart of the loaders: it takes the layer and the two names they returned and frees the
// names, so none of the three may be used afterwards. Null arguments are skipped. The layer is
// closed before the files beneath it are unlinked.
void ymos_CloseAoiLayer(Yimg_Layer* maskLayer, Ytxt_Text* aoiFile, Ytxt_Text* rasterAoiFile) {
  if (maskLayer) yimg_LayerClose(maskLayer, nullptr);
  for (Ytxt_Text* name : {aoiFile, rasterAoiFile}) {
    if (!name) continue;
    yfio_FileUnlink(name, nullptr);
    ymsc_HeapFree(name);
  }
}

}  // extern "C"
