/* ywaf_: filter data, an opaque object that colour-balancing infos carry for
 * the engine. */
#ifndef YWAF_H
#define YWAF_H

#include "yerr.h"

YPLAT_BEGIN_C

typedef struct Ywaf_FilterData Ywaf_FilterData;

/* A new filter data; null with the report "Error creating filter data!". */
YPLAT_API Ywaf_FilterData* ywaf_CreateFilterData(Yerr_ErrorReport** err);
/* A copy; null with the report "Error copying filter data!" (also for a null
 * filter). */
YPLAT_API Ywaf_FilterData* ywaf_CopyFilterData(const Ywaf_FilterData* filter,
                                               Yerr_ErrorReport** err);
/* Frees it; null is accepted. */
YPLAT_API void ywaf_FreeFilterData(Ywaf_FilterData* filter);

YPLAT_END_C

#endif
