/* ymsc_: the one heap of the platform and the library.
 *
 * Every record, array and string that the platform or the library hands out
 * comes from this heap and is released with ymsc_HeapFree (or the record's own
 * Delete/Free/Destroy).  Blocks carry their size, so that ymsc_HeapReCalloc can
 * zero the grown tail. */
#ifndef YMSC_H
#define YMSC_H

#include "yplat.h"

YPLAT_BEGIN_C

/* A zero-filled block of count * size bytes, or null (also on overflow). */
YPLAT_API void* ymsc_HeapCalloc(size_t count, size_t size);
/* The block grown or shrunk to newSize bytes, with any new tail zeroed; a null
 * block allocates.  On failure null is returned and the old block stays valid. */
YPLAT_API void* ymsc_HeapReCalloc(void* block, size_t newSize);
/* A plain (not zeroed) block, or null. */
YPLAT_API void* ymsc_New(size_t size);
/* Frees a block; null is accepted. */
YPLAT_API void ymsc_HeapFree(void* block);
/* Frees *slot and sets it to null. */
YPLAT_API void ymsc_HeapFreeAndClear(void** slot);
/* A new block holding a copy of n bytes of p, or null. */
YPLAT_API void* ymsc_HeapDuplicate(const void* p, size_t n);
/* The size the block was allocated with; 0 for null. */
YPLAT_API size_t ymsc_HeapBlockSize(const void* block);
/* The number of heap blocks currently allocated (for leak checks in tests). */
YPLAT_API int64_t ymsc_HeapLiveBlocks(void);

/* Test hook: the n-th allocation from now on fails (1 = the next one); 0
 * switches the injection off.  Only one allocation fails. */
YPLAT_API void ymsc_TestFailAfter(int32_t n);

YPLAT_END_C

/* Tables of the platform's pixel callbacks, indexed by pixel type:
 * converters [source type][destination type] of n packed values; bytes per
 * pixel; functions that clear the mask bytes of pixels equal to an ignore
 * value (see yrga.h). */
#include "ypxm.h"
YPLAT_BEGIN_C
struct Ygda_BaseData;
struct Yimg_PixelRect;
typedef void (*Ymsc_IgnoredValuesToMaskFunction)(const struct Ygda_BaseData* ignore,
                                                 struct Yimg_PixelRect* mask,
                                                 const struct Yimg_PixelRect* buffer);
YPLAT_API const Ypxm_ConvertRow* ymsc_AddressOf_ypxm_Convert(void);
YPLAT_API const int32_t* ymsc_AddressOf_ygda_NumBytesPerPixel(void);
YPLAT_API const Ymsc_IgnoredValuesToMaskFunction* ymsc_AddressOf_yrga_FeatureIgnoredValuesToMask(
    void);
YPLAT_END_C

#endif
