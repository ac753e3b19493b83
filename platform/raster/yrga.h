/* yrga_: bins of values, byte masks and single-raster histograms.
 *
 * The default bin function of a layer: u1, u2, u4, u8 and u16 layers are
 * direct from 0 with 2^bits bins; s8, s16, u32 and s32 layers are linear over
 * [min - 0.5, max + 0.5] with max - min + 1 bins (at most 65536), so that the
 * centre of each bin is an integer; floating and complex layers are linear
 * over [min, max] with 256 bins. */
#ifndef YRGA_H
#define YRGA_H

#include "ymsc.h"
#include "ysta.h"

YPLAT_BEGIN_C

struct Yimg_Layer;
struct Yimg_PixelRect;
struct Ymet_MeterInfo;

/* The bin of a value (see ydsc.h), clamped to the function's bins. */
YPLAT_API int32_t yrga_DataToBin(const Ydsc_BinFunction* bf, double value);
/* The value a bin stands for: the bin centre of a linear function, min + i
 * of a direct one. */
YPLAT_API double yrga_BinToData(const Ydsc_BinFunction* bf, int32_t bin);

/* The default bin function of the layer.  stats gives the minimum and
 * maximum where they are needed; with null statistics they are read from the
 * layer, or computed when it has none.  The reserved arguments are null. */
YPLAT_API Ydsc_BinFunction* yrga_CreateDefaultBinfunction(struct Yimg_Layer* layer, void* reserved1,
                                                          const Ysta_Statistics* stats,
                                                          Yerr_ErrorReport** err);
/* A new histogram of every pixel of the layer with its default bin function,
 * skipping its null values (option 28) and NaN.  The reserved arguments are
 * null; the meter may be null. */
YPLAT_API Ysta_Histogram* yrga_FeatureSingleRasterHistogram(struct Yimg_Layer* layer,
                                                            void* reserved1, void* reserved2,
                                                            struct Ymet_MeterInfo* meter,
                                                            Yerr_ErrorReport** err);

/* Fill a u8 rectangle with 0 or with 1. */
YPLAT_API void yrga_MaskSetToFalse(struct Yimg_PixelRect* mask);
YPLAT_API void yrga_MaskSetToTrue(struct Yimg_PixelRect* mask);

/* The functions of ymsc_AddressOf_yrga_FeatureIgnoredValuesToMask, one per
 * pixel type of the buffer: they clear the bytes of a u8 mask rectangle whose
 * pixel in the buffer equals one of the ignore values exactly (a base data
 * of values of any type, read as doubles; null ignores nothing).  The mask
 * and the buffer cover buffer->columns x buffer->rows pixels. */
typedef Ymsc_IgnoredValuesToMaskFunction Yrga_IgnoredValuesToMaskFunction;

YPLAT_END_C

#endif
