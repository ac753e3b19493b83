// The first half of a mosaic run: the request checked and normalised, every
// input opened with its transforms, footprint, union region and default
// overlap entries, the inputs that could not be opened dropped, the
// radiometric set-up of the run, the work buffers of the stitch operations,
// the background value, the abutting-tiles test and the reference input.
// The four generations of the drivers share it; what differs is read off
// one table (InputsGeneration).  C++ only; nothing here is exported.
#ifndef ENGINE_DRIVER_INPUTS_INTERNAL_HPP
#define ENGINE_DRIVER_INPUTS_INTERNAL_HPP

#include <cstdint>
#include <functional>
#include <vector>

#include "sc_owners.hpp"
#include "yerr.hpp"
#include "yint.h"
#include "ymet.h"
#include "ymos_mosaic.h"

YPLAT_BEGIN_C

// The polygons of the region, in index order, whose name list has more
// entries than names and holds every one of them (the same pointer, or both
// present with equal text): a new heap array of their indexes and *count,
// or null with *count 0 when there is none (or when it cannot be made).
int32_t* findPolygonsWithNames(const Ymos_Region* region, const Ystr_StringList* names,
                               int32_t* count);

YPLAT_END_C

namespace sc::eng {

// What the first half leaves to the second (outputs and finishing).  The
// owners free everything on destruction: the clean-up of the first half.
struct MosaicInputs {
  int32_t generation = 4;
  const char16_t* origin = u"ymos_MosaicXXX";
  std::vector<sc::own::Statistics> statistics;  // one per band with commonLUT 1
  // Work buffers: mask and input block always; null mask and mosaic stack
  // in the later two generations, the mosaic block in the first two.
  sc::own::Rect mask;
  sc::own::Rect nullMask;
  sc::own::Rect mosaicBlock;
  sc::own::RectStack mosaicStack;
  sc::own::RectStack inputBlock;
  double background = 0.0;
  int32_t abuttingTiles = 0;  // the newest generation only
  // The reference input (images[reference_image] after the drop) and the
  // layer type of its first layer.
  Ymos_MosaicImage* reference1 = nullptr;
  Ymos_MosaicImageX* referenceX = nullptr;
  int32_t referenceLayerType = 0;
  // Set when the dodging or colour-balancing set-up failed (the newer
  // drivers then remove the run's temporary terrain models).
  bool radiometryFailed = false;

  // The clean-up: every buffer and record freed.
  void release();
};

// The matching of matchAction 1 ("use_current_match"), which reads the
// inputs' stored contrast tables: the second half's, handed in by the
// driver.  It returns false after a report through the slot.
using ContrastTableStep = std::function<bool(sc::yerr::Slot&)>;

// The first half for the later request (generation 2, 3 or 4) or the first
// request (generation 1): false with a report under the generation's origin
// ("ymos_Mosaic", "ymos_MosaicXX", "ymos_MosaicXXX").  Steps are those of
// the driver, in order; each fills a member only where the caller left it
// empty.  With contrastTable empty, matchAction 1 does nothing here.
bool mosaicInputsX(int32_t generation, Ymos_MosaicInfoX* request, Yint_InitData* init,
                   Ymet_MeterInfo* meter, const ContrastTableStep& contrastTable, MosaicInputs* out,
                   sc::yerr::Slot& e);
bool mosaicInputs(Ymos_MosaicInfo* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                  const ContrastTableStep& contrastTable, MosaicInputs* out, sc::yerr::Slot& e);

// The steps of the first half, for a driver that needs to run them apart.
// Every input opened and given its geometry, then the drop and the check of
// the reference index.
bool mosaicOpenInputsX(int32_t generation, Ymos_MosaicInfoX* request, Yint_InitData* init,
                       sc::yerr::Slot& e);
bool mosaicOpenInputs(Ymos_MosaicInfo* request, Yint_InitData* init, sc::yerr::Slot& e);
// The abutting-tiles test of the newest generation: 1 when the remaining
// inputs are tiles of one grid in another projection than the first
// output's, and some two of them lie side by side.
int32_t mosaicAbuttingTiles(const Ymos_MosaicInfoX* request);

}  // namespace sc::eng

#endif
