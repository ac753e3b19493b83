/* ydll_: libraries opened at run time.
 *
 * A library is opened by absolute path only, never searched on the library
 * path.  A bare name N stands for $VISTRA_HOME/lib/libN.so, or for a plugin
 * registered in this process under that name.  Libraries are never closed. */
#ifndef YDLL_H
#define YDLL_H

#include "yerr.h"

YPLAT_BEGIN_C

typedef struct Ydll_Library Ydll_Library;
/* Resolves a symbol of a registered plugin. */
typedef void* (*Ydll_PluginLookup)(const char* symbol);

YPLAT_API Ydll_Library* ydll_Open(const Ytxt_Text* name, Yerr_ErrorReport** err);
/* The address of symbol, or null with a report. */
YPLAT_API void* ydll_Find(Ydll_Library* library, const Ytxt_Text* symbol, Yerr_ErrorReport** err);
/* Registers (lookup non-null) or removes (null) an in-process plugin. */
YPLAT_API void ydll_RegisterPlugin(const Ytxt_Text* name, Ydll_PluginLookup lookup);

YPLAT_END_C

#endif
