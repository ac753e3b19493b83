// The radiometric set-up of a mosaic run that stays inside the engine: the
// dodging set-up when it is needed and the colour-balancing fits of both
// request kinds (the exported part is in ymos_mosaic.h).  C linkage, not
// exported.
#ifndef ENGINE_RADIOMETRIC_SETUP_INTERNAL_HPP
#define ENGINE_RADIOMETRIC_SETUP_INTERNAL_HPP

#include "ymos_mosaic.h"

YPLAT_BEGIN_C

// With dodge_images 0: the switching off of ymos_DodgingNeedSetup, nothing
// else.  Otherwise every dodging info gets its entry's null value as ignore
// values, and ymos_SetupDodging runs when some info needs it (its report is
// this one's).
void ymos_DodgingSetupIfNeeded(Ymos_MosaicInfoX* request, Yint_InitData* init,
                               Ymet_MeterInfo* meter, Yerr_ErrorReport** err);

// Every entry without colour-balancing infos gets nbands empty slots; with
// balance_images and computeColorBalance set, one target per image (active
// area the footprint, in the image's file coordinates), the request's
// surface method and common centre (cleared for fewer than 2 bands), the
// statistics sampled through the dodging infos, and a copy of each fitted
// info switched on in every slot.  Reports under "ymos_MosaicColorBalance".
void ymos_MosaicColorBalanceX(Ymos_MosaicInfoX* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                              Yerr_ErrorReport** err);
// The first generation: surface method and common centre from the
// preferences (the request unchanged), active areas in output map
// coordinates, no layer opened, no filter data or dodging link.
void ymos_MosaicColorBalance(Ymos_MosaicInfo* request, Yint_InitData* init, Ymet_MeterInfo* meter,
                             Yerr_ErrorReport** err);

YPLAT_END_C

#endif
