// The user-interface events a long loop hands back to its caller: none here.
#include "yvsl.h"

extern "C" {

void yvsl_EventFlush(void) {}

}  // extern "C"
