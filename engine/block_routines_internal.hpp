// The block routines every engine operation shares: the null test and the
// null masks, the match tables and the intensity table applied to an input
// block, the clipped writes and the comparison of image-name lists.  C
// linkage, not exported.
//
// Blocks are f64 pixel rectangles (f32 ones work alike) and stacks of them,
// one rectangle per band; every routine steps rows with each rectangle's own
// row step (for a stack, its first rectangle's).  Masks and null masks are
// u8 rectangles of the block's size: a mask's non-zero byte marks a pixel the
// routine may change, a null mask's one whose every input band is null.
// Null values are a count and that many doubles (the null-value list of the
// input stack's first layer); an absent or empty list makes no value null.
#ifndef ENGINE_BLOCK_ROUTINES_INTERNAL_HPP
#define ENGINE_BLOCK_ROUTINES_INTERNAL_HPP

#include "yfio.h"  // before ymos_radiometry.h, which names Yfio_File
#include "yimg.h"
#include "ymos_radiometry.h"
#include "ystr.h"

YPLAT_BEGIN_C

// 1 when count is below 1 or no entry equals value exactly, 0 when one does.
int32_t valueNotInList(double value, const double* values, int32_t count);

// Every byte of the width x height null mask becomes 1 where every band of
// the input block is null and 0 elsewhere.  Without null values the null
// mask is left alone.
void CreateNullMask(const Yimg_NullValues* nullValues, const Yimg_PixelRectStack* input,
                    int32_t width, int32_t height, Yimg_PixelRect* nullMask);
void CreateNullMaskSingleBand(const Yimg_NullValues* nullValues, const Yimg_PixelRect* input,
                              int32_t width, int32_t height, Yimg_PixelRect* nullMask);

// Every pixel of the block whose mask byte is set and that is not null is
// replaced by its entry in the table: the row of its bin (the table's bin
// function) or of the value rounded half away from zero, clamped to the
// table's rows.  An absent table leaves the block alone.
void histogramMatchBlock(int32_t width, int32_t height, Yimg_PixelRect* input,
                         const Ygda_BaseData* table, const Yimg_PixelRect* mask,
                         const Yimg_NullValues* nullValues, Yerr_ErrorReport** err);
// The same for a stack: band b through table b, where the null-mask byte is
// 0 (or without a null mask).  A band whose table is absent is left alone.
void histogramMatchBlockX(int32_t width, int32_t height, Yimg_PixelRectStack* input,
                          const Ymos_MatchTables* tables, const Yimg_PixelRect* mask,
                          const Yimg_PixelRect* nullMask, Yerr_ErrorReport** err);

// Intensity matching of bands 0, 1 and 2 (R, G, B) of the block: every
// pixel whose mask byte is set and whose R is not null (the stack form: whose
// null-mask byte is 0) is scaled by the band range onto the intensity
// table's scale, given the table's lightness for its own and scaled back.
// A band whose range is empty keeps its values; bands after the third are
// not touched.  An absent table, or a band range of fewer than three bands,
// leaves the block alone.
void applyIntensityMatchRgb(int32_t width, int32_t height, Yimg_PixelRectStack* input,
                            const Ygda_BaseData* table, const Ymos_IntensityRange* bandRange,
                            const Yimg_PixelRect* mask, const Yimg_NullValues* nullValues,
                            Yerr_ErrorReport** err);
void applyIntensityMatchRgbX(int32_t width, int32_t height, Yimg_PixelRectStack* input,
                             const Ygda_BaseData* table, const Ymos_IntensityRange* bandRange,
                             const Yimg_PixelRect* mask, const Yimg_PixelRect* nullMask,
                             Yerr_ErrorReport** err);

// Writes the block at (column, row) of the output layer (stack), every pixel
// whose clip value is 0 set to the background value first (every band of it
// in the stack form).  The clip layer, on the output grid, is read in pieces
// of the output's tile size, into a buffer no larger than the block.  A clip
// layer that cannot be read writes nothing ("Unable to read raster AOI
// layer!"); a failed write is "Unable to write to output mosaic!".  Without
// a clip layer the block is written as it is.
void ymos_LayerWriteWithClipBoundary(Yimg_Layer* output, int32_t column, int32_t row, int32_t width,
                                     int32_t height, Yimg_PixelRect* block, Yimg_Layer* clip,
                                     double background, Yerr_ErrorReport** err);
void ymos_LayerStackWriteWithClipBoundary(Yimg_LayerStack* output, int32_t column, int32_t row,
                                          int32_t width, int32_t height, Yimg_PixelRectStack* block,
                                          Yimg_Layer* clip, double background,
                                          Yerr_ErrorReport** err);

// 1 when both lists are absent, or both present with the same count and
// every name of a found in b (the same pointer, or equal wide strings); names
// are not paired off, so {a, a} equals {a, b}.  0 otherwise.
int32_t stringListsEqual(const Ystr_StringList* a, const Ystr_StringList* b);

YPLAT_END_C

#endif
