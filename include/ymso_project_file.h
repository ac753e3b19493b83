/* The project file: a hierarchical file (yhfs.h) holding a project's tree of
 * nodes, and the operations that write a project into it and read one back.
 *
 * Only files written by this library can be read.  The overlaps are never
 * taken from the file: a read derives the intersects again from the images'
 * active areas and takes only their settings from the file, which must hold
 * as many intersect nodes as the derivation finds.  After a read every
 * image, cutline and output is carried into the output space and every image
 * is cut by its cutlines. */
#ifndef YMSO_PROJECT_FILE_H
#define YMSO_PROJECT_FILE_H

#include "yint.h"
#include "ymso_project.h"

YPLAT_BEGIN_C

/* Writes the project into the file `fileName` ("file(:node)" names are
 * split; the file part is used), updating an existing file in place and
 * creating a missing one.  Nodes the project no longer holds are removed
 * (numbered nodes past the end of a list, per-image nodes of images without
 * such data, stale surface, statistics, match and rotation nodes, the VEC
 * node of another output area); nodes the writer does not know are kept.
 * Every change is checked: the first failure ends the write with a report
 * under "ymso_MosaicWrite", and the file is then left byte for byte as it
 * was (a new file is not made).  A null project is refused. */
YPLAT_API void ymso_MosaicWrite(const Ytxt_Text* fileName, const Ymso_MosaicInfo* project,
                                Yint_InitData* init, Yerr_ErrorReport** err);

/* A new project read from the file, or null with a report under
 * "ymso_MosaicRead" ("yhfs_FileOpen failed!", "ymso_MosaicNodeRead
 * failed!", "yprj_MapInfoRead failed!", "Intersection Count Mismatch!",
 * "Reading mosaic file process interrupted", ...) and no project.
 * *readOnly (when given) is set to 0, and to 1 when the file could not be
 * opened for update.  The file is never written.  A node whose counts
 * disagree with the project (an external reference of another band count, a
 * dodging record of another layer count, a cutline_index naming no cutline)
 * is skipped as a missing one is, with a class-1 message naming it. */
YPLAT_API Ymso_MosaicInfo* ymso_MosaicRead(const Ytxt_Text* fileName, Yint_InitData* init,
                                           int32_t* readOnly, Yerr_ErrorReport** err);

/* ymso_MosaicRead reporting under "ymso_MosaicReadX"; with extend non-zero
 * and a file without intersect nodes, every image whose map information is
 * known then has its native area grown by 0.7 pixel and is carried into the
 * output space again. */
YPLAT_API Ymso_MosaicInfo* ymso_MosaicReadX(const Ytxt_Text* fileName, Yint_InitData* init,
                                            int32_t* readOnly, int32_t extend,
                                            Yerr_ErrorReport** err);

YPLAT_END_C

#endif
