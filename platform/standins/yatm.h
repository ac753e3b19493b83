/* yatm_: the terrain library "YovarATM", opened at run time through ydll_
 * ($VISTRA_HOME/lib/libYovarATM.so).  It converts a terrain model file into
 * a raster DEM (GeoTIFF) and reports what the model holds.
 *
 * Terrain models are point files: ".dat", ".pro" and ".dth" text files of
 * "x y z" lines (numbers separated by blanks, tabs or commas; empty lines
 * and lines starting with "#" are skipped), and ".shp" point shape files
 * whose points carry z values.  A ".prj" file beside the model gives its
 * projection.
 *
 * The library resolves the platform's C functions (heap, error reports,
 * strings, projection parameters) from the process that loads it, so that
 * what it hands out belongs to the one heap.  Both entry points follow the
 * error convention and return 0, or -1 with a report. */
#ifndef YATM_H
#define YATM_H

#include "yprj.h"

YPLAT_BEGIN_C

struct Ypho_BlockData;

/* Terrain kinds, from the model file's extension. */
enum { YATM_KIND_PRO = 2, YATM_KIND_SHP = 3, YATM_KIND_DAT = 4, YATM_KIND_DTH = 5 };

/* What the model holds besides its extent (a heap block, ymsc_HeapFree). */
typedef struct Yatm_DtmInfo {
  int32_t kind;
  int32_t pointCount;
  double zmin;
  double zmax;
  double zmean;
} Yatm_DtmInfo;

/* Reads the model: *lowest the lowest elevation, *minimum and *maximum the
 * corners of its extent, *units the units of its map coordinates (new, or
 * null when the model does not say), *info a new Yatm_DtmInfo, and
 * *proParameters its projection (new, or null when it has none).  The block
 * is not read. */
typedef int32_t (*Yatm_DtmFileInfoGetFn)(struct Ypho_BlockData* block, int32_t kind,
                                         const Ytxt_Text* file, double* lowest,
                                         Yprj_Coordinate* minimum, Yprj_Coordinate* maximum,
                                         Ytxt_Text** units, Yatm_DtmInfo** info,
                                         Yprj_ProParameters** proParameters, int32_t reserved,
                                         Yerr_ErrorReport** err);

/* Grids the model into the GeoTIFF demFile (created or replaced): one f32
 * band, cells of cellX x cellY map units over the model's extent (or over
 * xmin..xmax, ymin..ymax when useExtent is non-zero), heights interpolated
 * linearly inside the triangulation of the points and background outside it
 * (also the band's null value), in the projection of demProParameters (may be
 * null).  demUnits name the map units and dtmUnits the elevation units, both
 * recorded with the file. */
typedef int32_t (*Yatm_DtmFileToDEMFn)(struct Ypho_BlockData* block, int32_t kind,
                                       const Ytxt_Text* file, const Ytxt_Text* demFile,
                                       int32_t useExtent, double xmin, double ymin, double xmax,
                                       double ymax, double cellX, double cellY, double background,
                                       const Ytxt_Text* demUnits, const Ytxt_Text* dtmUnits,
                                       const Yprj_ProParameters* demProParameters, int32_t reserved,
                                       Yerr_ErrorReport** err);

YPLAT_END_C

#endif
