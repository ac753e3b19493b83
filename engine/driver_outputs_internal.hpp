// The second half of a mosaic run: each output checked, created with its
// georeference, filled by a stitch operation, given its statistics, colour
// table and class names; then the common contrast tables over all outputs
// and the clean-up of the run's temporary terrain models.  Also the extent
// check, the background pre-fill of the older drivers and the contrast
// tables that "use_current_match" reads.  C linkage, not exported.
//
// A failure between an output's creation and the closing of its stack
// destroys that output's file; outputs finished before stay.
#ifndef ENGINE_DRIVER_OUTPUTS_INTERNAL_HPP
#define ENGINE_DRIVER_OUTPUTS_INTERNAL_HPP

#include <functional>
#include <vector>

#include "yimg.h"
#include "yint.h"
#include "ymet.h"
#include "ymos_mosaic.h"

YPLAT_BEGIN_C

// 1 when the output's area (without one, the rectangle of its map
// information's corners) meets some input footprint, else 0; 0 with a
// report when the rectangle cannot be made.
int32_t ymos_CheckExtentIntersectsRegions(const Ymos_MosaicInfoX* request,
                                          const Ymos_MosaicOutput* output, Yerr_ErrorReport** err);

// Writes the value into every pixel of every layer of the stack, one 64 x 64
// block at a time, advancing the meter per block and asking it for a cancel
// ("Process interrupted").
void initLayerStackWithValue(Yimg_LayerStack* stack, double value, Ymet_MeterInfo* meter,
                             Yerr_ErrorReport** err);

// Copies the source layer's colour table and class names to the target,
// extended to the target's descriptor entries: colours ramp from the
// source's last entry to 1.0 (0.5 when that entry is at least 0.999), new
// class names are "Tmp_Name_%d" with the lowest free numbers.  A source
// without entries extends nothing.  Never reports; a failure ends it.
void extendColorTableAndClassNames(Yimg_Layer* source, Yimg_Layer* target);

// The match tables of "use_current_match": for every input with a
// descriptor, a table per band from its stored contrast table (absent where
// none can be read).  Opens a missing input stack.  Does nothing for another
// match action.
void ymos_ContrastTableX(Ymos_MosaicInfoX* request, Yint_InitData* init, Yerr_ErrorReport** err);

// A new table of the layer's contrast table scaled to its entries ((count -
// 1) x value), with a copy of its bin function; null for a layer without a
// descriptor or a readable contrast table (no report), or with a report.
Ygda_BaseData* getContrastTable(Yimg_Layer* layer, Yerr_ErrorReport** err);

// Writes into every output layer that has a descriptor and no contrast
// table one over the common band statistics stats[0..nbands-1]: linear from
// mean - 3 sd (not below 0) to the smaller of the maximum and mean + 3 sd.
void ymos_CreateCommonLUTsX(Ymos_MosaicInfoX* request, Ysta_Statistics** stats, Yint_InitData* init,
                            Yerr_ErrorReport** err);

// The first generation's common tables: the range as bin indexes lo, hi
// of each layer's bin function; entries 0 below lo, (i - lo) / (hi - lo)
// up to hi, 1 from hi on.
void ymos_CreateCommonLUTs(Ymos_MosaicInfo* request, Ysta_Statistics** stats, Yint_InitData* init,
                           Yerr_ErrorReport** err);
// ymos_ContrastTableX for a first-generation request.
void ymos_ContrastTable(Ymos_MosaicInfo* request, Yint_InitData* init, Yerr_ErrorReport** err);

YPLAT_END_C

namespace sc::eng {

// The four drivers, oldest first; the generation decides the grid rule,
// the creation options, the "tiff" preferences, the pre-fill, the
// georeference of a rotated output and the removal of terrain models.
enum class Generation { First = 1, Second = 2, Third = 3, Fourth = 4 };

// Fills one created output (index k of the request) with the stitch
// operation of the driver's generation; a report fails the output.
using OutputStitch =
    std::function<void(Yimg_LayerStack* output, int32_t index, Yerr_ErrorReport** err)>;

// The terrain-model DEMs of the request's cache when a run starts: the
// caller's, which the clean-up frees but never removes from disk.
std::vector<const Ytxt_Text*> callerTerrainFiles(const Ymos_MosaicInfoX& request);

// Frees both terrain caches and clears them; removes from disk (with its
// "%s.rrd") every DEM that is not among callerFiles, i.e. that the run made.
void removeRunTerrainModels(Ymos_MosaicInfoX& request,
                            const std::vector<const Ytxt_Text*>& callerFiles);

// The outputs of a request in order, then the common contrast tables, the
// closing of the inputs and (third and fourth generation) the removal of
// the run's terrain models.  Reports under origin; false on failure.
bool mosaicOutputs(Ymos_MosaicInfoX& request, Generation generation, Yint_InitData* init,
                   Ymet_MeterInfo* meter, const OutputStitch& stitch,
                   const std::vector<const Ytxt_Text*>& callerFiles, const char16_t* origin,
                   Yerr_ErrorReport** err);
// The same for a first-generation request (origin "ymos_Mosaic").
bool mosaicOutputs(Ymos_MosaicInfo& request, Yint_InitData* init, Ymet_MeterInfo* meter,
                   const OutputStitch& stitch, Yerr_ErrorReport** err);

// The "tiff" preferences around an output's creation: each is set only
// under its condition (JPEG quality not -1, a world-file mode, tiling) and
// restored, in a fixed order, by restore() or at the end of the scope.
class TiffPreferences {
 public:
  explicit TiffPreferences(const Ymos_MosaicInfoX& request);
  ~TiffPreferences() { restore(); }
  TiffPreferences(const TiffPreferences&) = delete;
  TiffPreferences& operator=(const TiffPreferences&) = delete;
  void restore();

 private:
  bool jpeg_ = false, tfw_ = false, tiled_ = false;
  double jpegQuality_ = 75.0, tileWidth_ = 64.0, tileHeight_ = 64.0;
  bool wasTiled_ = false;
  std::u16string tfwWord_;
};

}  // namespace sc::eng

#endif
