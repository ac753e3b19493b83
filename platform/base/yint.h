/* yint_: the toolkit init data passed to every raster open and create,
 * projection initialisation and annotation creation. */
#ifndef YINT_H
#define YINT_H

#include "yplat.h"

YPLAT_BEGIN_C

typedef struct Yint_InitData {
  int32_t version;
  int32_t rasterDriversRegistered; /* set once the raster drivers are ready */
} Yint_InitData;

/* The process's init data (a process-wide singleton). */
YPLAT_API Yint_InitData* yint_GetInit(void);

YPLAT_END_C

#endif
