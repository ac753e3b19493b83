/* ysta_: statistics, histograms, colour tables and contrast tables.
 *
 * A histogram is a base data of bins x 1 f64 counts whose bin function tells
 * how values map to bins; a histogram without a bin function has 0 bins.
 * Statistics of a layer are computed by the raster layer services (yimg_). */
#ifndef YSTA_H
#define YSTA_H

#include "ydsc.h"
#include "ygda.h"

YPLAT_BEGIN_C

/* Statistics of one layer: minimum and maximum first, then the mean and the
 * population standard deviation; count is the number of pixels used. */
typedef struct Ysta_Statistics {
  double minimum;
  double maximum;
  double mean;
  double stddev;
  double count;
} Ysta_Statistics;

/* The statistics of every layer of a stack (an entry may be null). */
typedef struct Ysta_AllStatsStack {
  int32_t count;
  Ysta_Statistics** stats;
} Ysta_AllStatsStack;

typedef Ygda_BaseData Ysta_Histogram;

/* Colour table: three channels (red, green, blue) of count values in [0, 1]. */
typedef struct Ysta_ColorTable {
  int32_t count;
  double* channels[3];
} Ysta_ColorTable;

/* Contrast table: count values in [0, 1]. */
typedef struct Ysta_ContrastTable {
  int32_t count;
  double* values;
} Ysta_ContrastTable;

struct Yimg_Layer;

/* A new record with minimum +DBL_MAX, maximum -DBL_MAX, mean, stddev and
 * count 0; null when out of memory. */
YPLAT_API Ysta_Statistics* ysta_StatisticsCreate(void);
/* Copies into destination (returned) or, with a null destination, into a
 * new record; null for a null source or out of memory. */
YPLAT_API Ysta_Statistics* ysta_StatisticsCopy(const Ysta_Statistics* source,
                                               Ysta_Statistics* destination);
YPLAT_API void ysta_StatisticsDelete(Ysta_Statistics* stats);
YPLAT_API Ysta_AllStatsStack* ysta_AllStatsStackCreate(int32_t count);
/* Frees the stack with its statistics; null is accepted. */
YPLAT_API void ysta_AllStatsStackDelete(Ysta_AllStatsStack* stack);

/* A new histogram of numBins zero counts with a copy of the bin function (a
 * null bin function gives a histogram without one); null on failure. */
YPLAT_API Ysta_Histogram* ysta_HistogramCreate(int32_t numBins, const Ydsc_BinFunction* bf);
/* Copies counts and bin function into destination (both replaced) or into a
 * new histogram; returns it, or null. */
YPLAT_API Ysta_Histogram* ysta_HistogramCopy(const Ysta_Histogram* source,
                                             Ysta_Histogram* destination);
YPLAT_API void ysta_HistogramDelete(Ysta_Histogram* histogram);
/* The number of bins: that of its bin function, 0 without one. */
YPLAT_API int32_t ysta_HistogramNumBins(const Ysta_Histogram* histogram);

/* A new colour table of count zero entries; null for count < 0. */
YPLAT_API Ysta_ColorTable* ysta_ColorTableCreate(int32_t count, Yerr_ErrorReport** err);
YPLAT_API Ysta_ColorTable* ysta_ColorTableCopy(const Ysta_ColorTable* table,
                                               Yerr_ErrorReport** err);
/* Frees the table; null is accepted. */
YPLAT_API int32_t ysta_ColorTableDelete(Ysta_ColorTable* table, Yerr_ErrorReport** err);

YPLAT_API Ysta_ContrastTable* ysta_ContrastTableCreate(int32_t count, Yerr_ErrorReport** err);
YPLAT_API void ysta_ContrastTableDelete(Ysta_ContrastTable* table);
/* The contrast table stored with the layer, or null with a report when it has
 * none.  The three middle arguments are reserved (pass 0, 0, -1). */
YPLAT_API Ysta_ContrastTable* ysta_ContrastTableRead(struct Yimg_Layer* layer, int32_t reserved1,
                                                     int32_t reserved2, int32_t reserved3,
                                                     Yerr_ErrorReport** err);

YPLAT_END_C

#endif
