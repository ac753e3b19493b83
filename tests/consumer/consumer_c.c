/* The exported interface compiles as plain C. */
#include "ymos.h"
#include "ymso.h"

int seamcraft_c_check(void) {
  Yerr_ErrorReport* err = 0;
  Ymos_Region* r = ymos_RegionInit(&err);
  int ok = r != 0;
  ymos_RegionFree(r);
  return ok;
}
