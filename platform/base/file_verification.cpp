// Verify and locate functions for names read from job files: the readable
// check and the default-folder search of yfio_, with no variable expansion.
#include "yfio.h"
#include "yvsl.h"

extern "C" {

int32_t yvsl_FilenameVerify(const Ytxt_Text* name) { return yfio_FileNameVerifyReadable(name); }

Ytxt_Text* yvsl_FilenameLocate(const Ytxt_Text* name) { return yfio_FileNameLocateDefault(name); }

}  // extern "C"
