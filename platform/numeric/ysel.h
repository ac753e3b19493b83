/* ysel_: selections, a set of positions (the intersects a user selected). */
#ifndef YSEL_H
#define YSEL_H

#include "yerr.h"

YPLAT_BEGIN_C

typedef struct Ysel_Selection Ysel_Selection;

/* An empty selection of positions 0 .. size - 1. */
YPLAT_API Ysel_Selection* ysel_SelectionCreate(int32_t size, Yerr_ErrorReport** err);
YPLAT_API void ysel_SelectionFree(Ysel_Selection* selection);
/* Selects or deselects a position; 0, or -1 with a report outside the size. */
YPLAT_API int32_t ysel_SelectionSet(Ysel_Selection* selection, int32_t index,
                                    Yerr_ErrorReport** err);
YPLAT_API int32_t ysel_SelectionClear(Ysel_Selection* selection, int32_t index,
                                      Yerr_ErrorReport** err);
/* The number of selected positions; 0 for null (the library then takes every
 * intersect). */
YPLAT_API int32_t ysel_SelectionCount(const Ysel_Selection* selection);
/* 1 when the position is selected, else 0 (also outside the size). */
YPLAT_API int32_t ysel_SelectionIsSet(const Ysel_Selection* selection, int32_t index);

YPLAT_END_C

#endif
