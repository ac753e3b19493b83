// The toolkit init data handed to every raster open and create.
#include "yint.h"

extern "C" Yint_InitData* yint_GetInit(void) {
  static Yint_InitData init{1, 0};
  return &init;
}
