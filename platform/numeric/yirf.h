/* yirf_: rectangles and the names of resampling methods. */
#ifndef YIRF_H
#define YIRF_H

#include "yerr.h"

YPLAT_BEGIN_C

/* A rectangle read and written directly. */
typedef struct Yirf_Rectangle {
  double xmin;
  double ymin;
  double xmax;
  double ymax;
} Yirf_Rectangle;

/* A new rectangle of these corners, or null when out of memory. */
YPLAT_API Yirf_Rectangle* yirf_RectangleCreate(double xmin, double ymin, double xmax, double ymax);
/* Frees it; null is accepted. */
YPLAT_API void yirf_RectangleDestroy(Yirf_Rectangle* rect);

/* Interpolation types and their method names. */
enum {
  YIRF_NEAREST = 0,  /* "Nearest Neighbor" */
  YIRF_BILINEAR = 1, /* "Bilinear Interpolation" */
  YIRF_CUBIC = 2     /* "Cubic Convolution" */
};

/* A new method name (ymsc_HeapFree) for an interpolation type; any other
 * type gives "Nearest Neighbor".  Null only when out of memory. */
YPLAT_API Ytxt_Text* yirf_ResampleMethodFromInterpolationType(int32_t reserved0,
                                                              int32_t reservedMinus1, int32_t type);

YPLAT_END_C

#endif
