/* yshp_: shape files of polylines or polygons with numeric attribute
 * columns, written one record per coordinate block.
 *
 * A shape file is the set name.shp, name.shx and name.dbf; a name without
 * the extension ".shp" gets it appended (and one that has it in upper case
 * is written with it in lower case).  Records are numbered 1,
 * 2, ... in the order they are written, over the whole file; columns are
 * numbered 1, 2, ... in the order they are added.  Every operation but the
 * close leaves the file usable after a failure, so that a writer can close
 * it with the records written so far. */
#ifndef YSHP_H
#define YSHP_H

#include "yfga.h"

YPLAT_BEGIN_C

/* Shape types (those of the shapefile standard). */
enum { YSHP_TYPE_ARC = 3, YSHP_TYPE_POLYGON = 5 };
/* Column types. */
enum { YSHP_COLUMN_NUMERIC = 1 };

typedef struct Yshp_File Yshp_File;

/* A new, empty shape file of the shape type (YSHP_TYPE_ARC or
 * YSHP_TYPE_POLYGON), replacing a set of the same name.  mode must be 1
 * (create for writing).  Null with a report for a missing name, another mode
 * or shape type, or when the files cannot be made. */
YPLAT_API Yshp_File* yshp_FileCreate(const Ytxt_Text* name, int32_t mode, int32_t shapeType,
                                     Yerr_ErrorReport** err);

/* Adds a numeric column (type YSHP_COLUMN_NUMERIC) of width characters (1 to
 * 20) with decimals digits after the point (0 to width - 2, or 0).  0, or -1
 * with a report (a missing file or name, another type, a bad width). */
YPLAT_API int32_t yshp_ColumnAdd(Yshp_File* file, const Ytxt_Text* name, int32_t type,
                                 int32_t width, int32_t decimals, Yerr_ErrorReport** err);

/* Writes the block as the next record of a polyline file: every matrix of
 * the block (2 x n, x then y) is one part of at least 2 points.  0, or -1
 * with a report and no record written (a missing file or block, a file of
 * polygons, a part of fewer than 2 points, a write failure). */
YPLAT_API int32_t yshp_ArcWrite(Yshp_File* file, const Yfga_CoordBlock* block,
                                Yerr_ErrorReport** err);

/* Writes the block as the next record of a polygon file: the first matrix is
 * the outer ring, every further one a hole, each of at least 3 points given
 * without the closing point (a repeated closing point is accepted).  The
 * rings are stored in the orientation the standard gives them.  0, or -1
 * with a report and no record written. */
YPLAT_API int32_t yshp_PolygonWrite(Yshp_File* file, const Yfga_CoordBlock* block,
                                    Yerr_ErrorReport** err);

/* Sets column (1-based) of record (1-based, written before) to value.
 * reserved must be 0.  0, or -1 with a report: a record or column that does
 * not exist, or a value that does not fit the column's width. */
YPLAT_API int32_t yshp_ColumnWrite(Yshp_File* file, int32_t record, int32_t column, double value,
                                   int32_t reserved, Yerr_ErrorReport** err);

/* The number of records written so far (0 for null). */
YPLAT_API int32_t yshp_RecordCount(const Yshp_File* file);

/* Closes the file, writing what it holds, and frees the record; null is
 * accepted.  The closed files are read back: 0 when they hold every record
 * written, or -1 with a report when they could not be completed (a full
 * disk, say); the record is freed all the same. */
YPLAT_API int32_t yshp_FileClose(Yshp_File* file, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
