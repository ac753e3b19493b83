/* The cutlines of a project: editing a drawn cutline into its overlap,
 * measuring it, the side of its cutline an image lies on, an image's area
 * cut down by its cutlines, the cutline and overlap shape files, and the
 * geometric cutlines of a project's overlaps.
 *
 * Conventions.  A cutline belongs to an intersect through the intersect's
 * cutline_index.  The current geometry of a record's object is its best
 * state (clipped, else output, else native); its first block is the first
 * coordinate block of that array.  A cutline's polylines carry two name
 * lists: the first names the images on the line's left as it runs from its
 * first point to its last, the second those on its right.  cutline_side 1
 * says that the intersect's own image is on the left, 2 on the right, 0 not
 * known.
 *
 * An operation whose cutline, intersect, their current geometry or its
 * first block is missing changes nothing (and reports nothing).  Every
 * operation that takes an error pointer sets the report to null on entry
 * and accepts a null pointer. */
#ifndef YMSO_CUTLINE_H
#define YMSO_CUTLINE_H

#include "ymso_project.h"
#include "ysel.h"

YPLAT_BEGIN_C

/* Clips the first block of the cutline to the overlap polygon (the
 * intersect's first block as its ring): each segment contributes its start
 * when inside the polygon, its crossings with the ring in order of distance
 * from its start, and its end when inside.  With a previous cutline that
 * has a first block, the clipped line is spliced into that one: both are
 * joined at their first single crossing, else at their nearest vertices,
 * each keeping its longer part by squared segment lengths.  The result
 * replaces the cutline's first block; a line that never meets the polygon
 * leaves it unchanged.  "Error merging cutlines!" when the spliced line
 * cannot be stored (the cutline then keeps its block). */
YPLAT_API void ymso_ClipAndMergeCutline(Ymso_Cutline* cutline, const Ymso_Cutline* previous,
                                        const Ymso_Intersect* intersect, Ymos_Polygon polygon,
                                        Yerr_ErrorReport** err);

/* The length of the block's first part after it is clipped to the overlap
 * polygon as above (across any gap between leaving and re-entering it); the
 * whole line's length when it never meets the polygon.  -1.0 with a report
 * when the clip fails ("Error clipping cutline to intersect!") or the
 * length cannot be taken ("Error getting arc length!"). */
YPLAT_API double ymso_CutlineMeasure(const Yfga_CoordBlock* block, const Ymso_Intersect* intersect,
                                     Ymos_Polygon polygon, Yerr_ErrorReport** err);

/* Sets the intersect's cutline_side by cutting its image's overlap region
 * with the cutline both ways round: 1 or 2 for the only cut that gives an
 * area, or, when both do, for the one whose pieces have the smaller total
 * perimeter (2 on a tie); 0 when neither does.  Nothing without an image,
 * a cutline or an overlap region. */
YPLAT_API void ymso_SetCutlineSide(const Ymso_MosaicInfo* project, Ymso_Intersect* intersect);

/* Sets cutline_side from the names the polyline (of 2 points at least)
 * carries: 1 when its first-side list starts with the image's name, 2 when
 * its second-side list does; otherwise as ymso_SetCutlineSide. */
YPLAT_API void ymso_SetCutlineSideX(const Ymso_MosaicInfo* project, const Ymos_Polyline* polyline,
                                    Ymso_Intersect* intersect);

/* Replaces the image's object->clipped by its overlap region cut down by
 * the cutlines of its intersects (those with a cutline and a known side,
 * the image at position in the project's images), one closed block per
 * piece; none when no intersect qualifies or nothing remains.  Nothing
 * without an overlap region.  Never reports. */
YPLAT_API void ymso_ClipImageWithCutline(const Ymso_MosaicInfo* project, Ymso_Image* image,
                                         int32_t position, Yerr_ErrorReport** err);

/* Writes the cutlines as a shape file of polylines with the numeric column
 * "Int Index": one record per block of the current geometry of each
 * intersect's cutline, in intersect order (intersects without a cutline
 * skipped), records numbered 1, 2, ... over the file, "Int Index" the
 * intersect's 0-based position.  The file is closed in every case once
 * created, with the records written so far.  Reports: "Error creating shape
 * file for cutlines!", "Error creating attribute in shape file!", "Error
 * saving cutline to shape file!", "Error saving intersection attribute to
 * shape file!", "Error closing shape file!". */
YPLAT_API void ymso_SaveCutlines(const Ymso_MosaicInfo* project, const Ytxt_Text* fileName,
                                 Yerr_ErrorReport** err);

/* The same for the overlap polygons of every intersect (a shape file of
 * polygons of the blocks of each intersect's object).  Reports: "Error
 * creating shape file for intersections!", "Error creating attribute in
 * shape file!", "Error saving intersection to shape file!", "Error saving
 * intersection attribute to shape file!", "Error closing shape file!". */
YPLAT_API void ymso_SaveOverlaps(const Ymso_MosaicInfo* project, const Ytxt_Text* fileName,
                                 Yerr_ErrorReport** err);

/* Gives each selected intersect (all of them when the selection is empty
 * or null), in project order, a new cutline along the longest centre line
 * of its overlap polygon, georeferenced as the project: the intersect's
 * cutline_index becomes the new cutline's position, it takes the given
 * stitch, feather and smoothing settings, cutline_type 1 and the side of
 * its image; the images touched are then cut by their cutlines.  A
 * cutline the intersect had before stays in the list.  An intersect whose
 * polygon has no centre line is left as it was.  Shows a meter
 * ("Generating Geometric Cutline").  Never reports. */
YPLAT_API void ymso_GenerateGeometricCutlines(Ymso_MosaicInfo* project,
                                              const Ysel_Selection* selection, int32_t stitchtype,
                                              int32_t feathertype, double feather_distance,
                                              int32_t smoothtype, double smooth_distance,
                                              Yerr_ErrorReport** err);

/* Gives each selected intersect (all of them when the selection is empty
 * or null), in project order, a new cutline that starts as the most-nadir
 * line of its overlap and is redrawn segment by segment as a walk over the
 * pixels of its image and of the earlier image across the segment, both
 * read onto the project's grid: each step goes about searchRadius cells
 * towards the segment's end, within corridorWidth cells of the segment, to
 * the cell of least cost stdDevWeight / (local variation of the own image)
 * + similarityWeight * (mean band difference of the two images) +
 * directionWeight * (angle off the segment's way).  With all three weights
 * at 0 or below the lines are the most-nadir lines and no pixel is read.
 * The line is cut of its loops and fitted into the overlap; the intersect
 * takes the new cutline with the given settings, cutline_type 1 and the
 * side of its image, as ymso_GenerateGeometricCutlines does.  Notes go to
 * the message log; a meter shows "Generating Weighted Cutline".
 *
 * Reports (origin "ymso_GenerateCutlines"): "User abort" (a warning) on a
 * cancel, "GenerateMostNadirCutlineX failed!", "yimg_LayerGetNames failed",
 * "yimg_LayerStackOpen failed", "LayerReprojection failed",
 * "yxfr_XFormCompose failed", "yimg_LayerStackChangeOptions failed",
 * "yimg_LayerStackRead failed", and those of the grid's transform.  A
 * report ends the run: the cutlines made stay, and the images touched so
 * far are cut by their cutlines all the same. */
YPLAT_API void ymso_GenerateWeightedCutlines(Ymso_MosaicInfo* project,
                                             const Ysel_Selection* selection, int32_t searchRadius,
                                             int32_t corridorWidth, double similarityWeight,
                                             double directionWeight, double stdDevWeight,
                                             int32_t stitchtype, int32_t feathertype,
                                             double feather_distance, int32_t smoothtype,
                                             double smooth_distance, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
