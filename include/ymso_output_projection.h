/* The project's output space: setting the output projection, and carrying
 * image active areas, the clip boundary, output tiles and cutlines into it
 * (cutlines back out of it as well), and cutting an image's area down by its
 * cutlines.
 *
 * Every geometry is stored in the map space of its own record
 * (object.native) and carried into the project's output space as
 * object.output.  Areas are carried by a fitted polynomial and densified so
 * that an edge bent by the fit stays within 0.15 of a carried pixel; cutlines
 * are projected point by point and keep their vertices. */
#ifndef YMSO_OUTPUT_PROJECTION_H
#define YMSO_OUTPUT_PROJECTION_H

#include "yint.h"
#include "ymso_cutline.h"
#include "ymso_project.h"

YPLAT_BEGIN_C

/* Sets the project's output space to the projection parameters (and the map
 * information, which may be null: the project's own is then carried into the
 * new projection).  Nothing is done when both describe the project's space
 * already.  Otherwise the new projection and map information are made first;
 * when either cannot be made the project is left as it was and a class-2
 * report is stored.  Then every intersect loses its cutline and feathering
 * (stitchtype becomes stitchType), every cutline is deleted, every image gets
 * a copy of the resample template (may be null: a default one) and is
 * carried over, then the outputs and the clip boundary.  A project without
 * map information takes a copy of the given one (the road of a new
 * project).  Reports of the image reprojections are printed, once, and
 * dropped. */
YPLAT_API void ymso_SetOutputProjection(Ymso_MosaicInfo* project, const Yprj_MapInfo* mapInfo,
                                        const Yprj_ProParameters* proParameters, int32_t stitchType,
                                        const Ymso_ResampleInfo* resample, Yerr_ErrorReport** err);

/* Carries the image's native geometry into the output space and rebuilds its
 * activeRegion and transform.  1 on success; 0 for an image without native
 * geometry (no report) or when the fit fails ("Error reprojecting image to
 * output projection!"; the image keeps its activeRegion and transform and
 * has no output state).  A fit above the image's rms_tolerance is a class-1
 * warning and the geometry is still carried. */
YPLAT_API int32_t ymso_ReprojectImagePoints(Ymso_MosaicInfo* project, Ymso_Image* image,
                                            Yint_InitData* init, Yerr_ErrorReport** err);

/* Carries the clip boundary into the output space: 1 when it was carried,
 * 0 without a clip object (no report) or when the fit fails (a report). */
YPLAT_API int32_t ymso_ReprojectBoundaryPoints(Ymso_MosaicInfo* project, Yint_InitData* init,
                                               Yerr_ErrorReport** err);

/* Makes the clip object of the project's clip AOI (one native entry per AOI
 * object, each its polygon or rectangle) with the georeference of the first
 * object, and carries it into the output space.  Nothing without a clip
 * AOI; an AOI that cannot be read leaves the old clip boundary and reports. */
YPLAT_API void ymso_CreateClipObject(Ymso_MosaicInfo* project, Yerr_ErrorReport** err);

/* Carries an output tile into the output space when its projection
 * parameters and the project's both exist and differ, and rebuilds its
 * region from the best state.  Reports are dropped. */
YPLAT_API void ymso_ReprojectOutputPoints(Ymso_MosaicInfo* project, Ymso_Output* output,
                                          Yint_InitData* init, Yerr_ErrorReport** err);
/* The same for a map-series tile; with pixelCentre 0 the tile's four corners
 * are then narrowed by half a project pixel on every side onto the centres of
 * its outer pixels, whichever way the corners run.  A tile whose first part
 * holds fewer than four points is left as it was carried. */
YPLAT_API void ymso_ReprojectOutputPointsMSH(Ymso_MosaicInfo* project, Ymso_Output* output,
                                             Yint_InitData* init, int32_t pixelCentre);

/* Projects the cutline's native points into the output space (its output
 * state), point by point: the vertex count is kept; without a projection of
 * the cutline the points are copied.  Nothing is reported. */
YPLAT_API void ymso_ReprojectCutlinePoints(Ymso_MosaicInfo* project, Ymso_Cutline* cutline);
/* The other way: the native state rebuilt from the output state. */
YPLAT_API void ymso_UnprojectCutlinePoints(Ymso_MosaicInfo* project, Ymso_Cutline* cutline);

/* A new string naming the map units of the projection parameters: "degrees"
 * for the geographic system (type 0, number 0), "feet" for type 0 number 2,
 * otherwise "meters"; null for null. */
YPLAT_API Ytxt_Text* ymso_MapUnitsName(const Yprj_ProParameters* proParameters);

/* ymso_ClipImageWithCutline, which setting the output projection calls, is
 * declared with the other cutline operations in ymso_cutline.h. */

YPLAT_END_C

#endif
