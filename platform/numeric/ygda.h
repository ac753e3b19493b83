/* ygda_: base data (matrices the library reads and writes itself) and
 * base-data stacks, and the pixel-type codes. */
#ifndef YGDA_H
#define YGDA_H

#include "yerr.h"

YPLAT_BEGIN_C

/* Pixel types.  u1, u2 and u4 take one byte a pixel in buffers. */
typedef enum Ygda_PixelType {
  YGDA_U1 = 0,
  YGDA_U2 = 1,
  YGDA_U4 = 2,
  YGDA_U8 = 3,
  YGDA_S8 = 4,
  YGDA_U16 = 5,
  YGDA_S16 = 6,
  YGDA_U32 = 7,
  YGDA_S32 = 8,
  YGDA_F32 = 9,
  YGDA_F64 = 10,
  YGDA_C64 = 11,
  YGDA_C128 = 12
} Ygda_PixelType;

/* Object types of base data. */
enum {
  YGDA_OBJECT_TABLE = 1,  /* n x 1 table or vector */
  YGDA_OBJECT_COORDS = 2, /* 2 x n coordinate matrix, row 0 x, row 1 y */
  YGDA_OBJECT_BUFFER = 3  /* byte buffer or mask with its own row stride */
};

struct Ydsc_BinFunction;

/* A matrix of rows x columns elements of one pixel type, stored row by row:
 * element (r, c) is at (char*)data + r * rowStride + c * element size.  The
 * matrices made here are packed (rowStride = columns * element size).  The
 * bin function, when set, is owned by the base data: it is one flat heap
 * block, copied with the base data and freed with it.  Complex elements are
 * read as their real part and written with a zero imaginary part. */
typedef struct Ygda_BaseData {
  int32_t rows;
  int32_t columns;
  int32_t pixelType;
  int32_t objectType;
  int32_t rowStride; /* bytes between rows */
  void* data;
  struct Ydsc_BinFunction* binFunction; /* owned, optional */
} Ygda_BaseData;

/* A stack of base data that owns its entries. */
typedef struct Ygda_BaseDataStack {
  int32_t count;
  int32_t reserved;
  Ygda_BaseData** entries;
} Ygda_BaseDataStack;

/* Bytes per pixel of a pixel type in buffers; 0 for an unknown code. */
YPLAT_API int32_t ygda_NumBytesPerPixel(int32_t pixelType);

/* A zero-filled matrix, or null with a report (a negative size, an unknown
 * pixel type, or no memory). */
YPLAT_API Ygda_BaseData* ygda_BaseDataCreate(int32_t rows, int32_t columns, int32_t pixelType,
                                             int32_t objectType, int32_t reserved,
                                             Yerr_ErrorReport** err);
YPLAT_API void ygda_BaseDataDelete(Ygda_BaseData* d);
/* A deep copy, with the bin function. */
YPLAT_API Ygda_BaseData* ygda_BaseDataCopy(const Ygda_BaseData* d, int32_t reserved,
                                           Yerr_ErrorReport** err);
/* Copies a packed buffer of d's pixel type (rows x columns, row by row) into
 * d.  The library passes mode 3; the mode is not otherwise used.  0 or -1. */
YPLAT_API int32_t ygda_BaseDataSet(Ygda_BaseData* d, const void* buffer, int32_t mode,
                                   int32_t reserved, Yerr_ErrorReport** err);
/* Sets every element to value, converted to d's pixel type (integer types:
 * rounded half away from zero and saturated, NaN as 0).  0 or -1. */
YPLAT_API int32_t ygda_BaseDataSetScalar(Ygda_BaseData* d, double value, int32_t r1, int32_t r2,
                                         Yerr_ErrorReport** err);
/* Element access as doubles (any pixel type); out of range reads 0 and
 * writes nothing (-1; 0 on success). */
YPLAT_API double ygda_BaseDataGetElement(const Ygda_BaseData* d, int32_t row, int32_t column);
YPLAT_API int32_t ygda_BaseDataSetElement(Ygda_BaseData* d, int32_t row, int32_t column, double v);

/* A stack of count null entries. */
YPLAT_API Ygda_BaseDataStack* ygda_BaseDataStackPtrCreate(int32_t count, Yerr_ErrorReport** err);
/* A deep copy (null entries stay null). */
YPLAT_API Ygda_BaseDataStack* ygda_BaseDataStackCopy(const Ygda_BaseDataStack* s,
                                                     Yerr_ErrorReport** err);
/* Frees the stack with its entries. */
YPLAT_API void ygda_BaseDataStackDelete(Ygda_BaseDataStack* s);
/* Stores d at index (taking it over), deleting the entry that was there
 * unless it is d itself.  0, or -1 with a report (d then stays the
 * caller's). */
YPLAT_API int32_t ygda_BaseDataStackSet(Ygda_BaseDataStack* s, int32_t index, Ygda_BaseData* d,
                                        Yerr_ErrorReport** err);

YPLAT_END_C

#endif
