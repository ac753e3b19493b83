/* ypho_: photogrammetric block data, read from a block file (a JSON text
 * file of our own, described in docs/block-file-format.md).
 *
 * The block holds its map system (projection parameters and units), its
 * elevation settings, the list of its images and the model set from which
 * the images' model transforms are made (see yblk.h).  The elevation
 * settings are read from the file and may be written by the caller before
 * model transforms are asked for; they are used at that moment. */
#ifndef YPHO_H
#define YPHO_H

#include "ydlm.h"
#include "yprj.h"

YPLAT_BEGIN_C

struct Yblk_Model;
struct Yblk_ModelSet;

/* One image of the block. */
typedef struct Ypho_ImageInfo {
  Ytxt_Text* fileName;         /* the image file (absolute) */
  int32_t active;              /* 0: not active in the block */
  int32_t interiorOrientation; /* 0: not defined */
  int32_t exteriorOrientation; /* 0: not defined */
  struct Yblk_Model* model;    /* its sensor model in the model set (borrowed); null: none */
  int32_t columns;
  int32_t rows;
} Ypho_ImageInfo;

typedef struct Ypho_BlockData {
  /* 1: ypho_BlockDataRead reads the images and their models too; 0: only
   * the block's map system and elevation settings. */
  int32_t readFlag;
  Ytxt_Text* fileName;               /* the block file read, absolute */
  Ydlm_List* images;                 /* Ypho_ImageInfo* entries, in file order */
  Ytxt_Text* units;                  /* map units, or null */
  Yprj_ProParameters* proParameters; /* map system, or null */
  /* Elevation settings. */
  int32_t useDem; /* 1: elevations from demFile, 0: constantElevation */
  double constantElevation;
  Ytxt_Text* demFile;             /* a raster DEM, or null */
  Ytxt_Text* elevationUnits;      /* units of the elevations, or null (the map units) */
  struct Yblk_ModelSet* modelSet; /* the images' models */
} Ypho_BlockData;

/* New empty block data (read flag 0), or null when out of memory. */
YPLAT_API Ypho_BlockData* ypho_BlockDataCreate(void);
/* Reads the block file into block, replacing what it held; 0, or -1 with a
 * report (the block is then left empty). */
YPLAT_API int32_t ypho_BlockDataRead(Ypho_BlockData* block, const Ytxt_Text* fileName,
                                     Yerr_ErrorReport** err);
/* Frees the block with its images, models and strings; null accepted. */
YPLAT_API void ypho_BlockDataFree(Ypho_BlockData* block);

YPLAT_END_C

#endif
