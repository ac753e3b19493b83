// The records of the project file's nodes and the operations that define,
// read and write each node on its own (library-internal; C linkage, not
// exported).  The walk of the whole tree builds on them.
//
// Every node record is the C struct of its design's fields in field order
// (ymif.h gives the member of each field type); node_table.cpp holds the
// designs.  For each design X:
//   - ymso_XDefineDesign (file, err): the design in the file's dictionary,
//     defined on first use.
//   - ymso_XRead (file, parent, name, err), or (file, parent, err) for a root
//     singleton (a node under the root found by its type name): a new node
//     record, or a new project record where said; null with a report when
//     the node is missing, of another layout, or unreadable (negative counts,
//     counts that disagree with what the node holds).  A failed read leaves
//     nothing behind; reading never changes the file.
//   - ymso_XWrite (file, parent, name, source, err), or (file, name, source,
//     err) for a root singleton: 0, or -1 with a report.  An existing node is
//     overwritten in place (its children and attached objects stay), a
//     missing one is created.  A null source writes nothing and reports
//     nothing.
// The strings and arrays of a node record belong to it: sc::mso::freeRecord
// (node_table.hpp) frees one; the three named frees do so for theirs.
#ifndef PROJECT_NODE_RECORDS_HPP
#define PROJECT_NODE_RECORDS_HPP

#include "yhfs.h"
#include "ymif.h"
#include "ymso_project.h"

YPLAT_BEGIN_C

/* ---- Node records ---- */

typedef struct Ymso_MosaicNode {
  int32_t version; /* written as 1 */
  int32_t outputType;
  int32_t reference_image;
  int32_t outputArea;
  int32_t matchAction;
  int32_t matchType;
  int32_t apply_exclude_areas;
} Ymso_MosaicNode;

typedef struct Ymso_ImageNode {
  int32_t image_ID;
  Ymif_String imagename;
  int32_t active_type;
  double color[3];
} Ymso_ImageNode;

typedef struct Ymso_ResampleNode {
  int32_t grid_sampling_x;
  int32_t grid_sampling_y;
  double rms_tolerance;
  double computed_x_rms;
  double computed_y_rms;
  double computed_total_rms;
  int32_t interpolation_type;
} Ymso_ResampleNode;

typedef struct Ymso_MatchNode {
  Ygda_BaseData* match_table;
} Ymso_MatchNode;

typedef struct Ymso_CblockNode {
  Ymif_BlockParts boundary;
} Ymso_CblockNode;

typedef struct Ymso_IntersectNode {
  int32_t stitchtype;
  int32_t feathertype;
  double feather_distance;
  int32_t cutline_type;
  int32_t cutline_side;
  int32_t cutline_index;
  int32_t smoothtype;
  double smooth_distance;
} Ymso_IntersectNode;

typedef struct Ymso_CutlineNode {
  int32_t intersect_index; /* written as 0, not read */
} Ymso_CutlineNode;

typedef struct Ymso_OutputNode {
  Ymif_String filename;
} Ymso_OutputNode;

typedef struct Ymso_CBInfoNode {
  int32_t autoBalance; /* "auto" */
  int32_t balance_images;
  int32_t nbands;
} Ymso_CBInfoNode;

typedef struct Ymso_ImageCBInfoNode {
  int32_t useCommonCenter;
  int32_t useIntensitySpace;
} Ymso_ImageCBInfoNode;

typedef struct Ymso_LayerCBInfoNode {
  int32_t surfaceMethod;
} Ymso_LayerCBInfoNode;

/* The four surface nodes are the parameter blocks of their models. */
typedef Ymos_ParabolicParams Ymso_ParabolicCBInfoNode;
typedef Ymos_ExponentialParams Ymso_ExponentialCBInfoNode;
typedef Ymos_LinearParams Ymso_LinearCBInfoNode;
typedef Ymos_ConicParams Ymso_ConicCBInfoNode;

typedef struct Ymso_CBStatsNode {
  int32_t size_x;
  int32_t size_y;
  int32_t t_count;
  int32_t npts;
  Ymif_DoubleArray x; /* npts values each */
  Ymif_DoubleArray y;
  Ymif_DoubleArray z;
  int32_t detailed;
} Ymso_CBStatsNode;

typedef struct Ymso_ExcludeInfoNode {
  int32_t hasExcludeAreas;
} Ymso_ExcludeInfoNode;

typedef struct Ymso_SpectralExcludeAreaNode {
  int32_t bSpectralExcludeArea;
  int32_t pair_count;
  Ymif_DoubleArray minpixelvalue; /* pair_count * bands, range-major */
  Ymif_DoubleArray maxpixelvalue;
  Ymif_DoubleArray color; /* 3 */
} Ymso_SpectralExcludeAreaNode;

/* The external reference, newer layout (one mean and deviation a band). */
typedef struct Ymso_ExternalReferenceNode2 {
  int32_t useExternalReference;
  int32_t usingParams;
  Ymif_String sourceFile;
  Ymif_DoubleArray mean;
  Ymif_DoubleArray stdDev;
} Ymso_ExternalReferenceNode2;

/* The older layout (one value for all bands); only read. */
typedef struct Ymso_ExternalReferenceNode {
  int32_t useExternalReference;
  int32_t usingParams;
  Ymif_String sourceFile;
  double mean;
  double stdDev;
} Ymso_ExternalReferenceNode;

/* Elevation, Rotation and OutputParameters hold only a filler (0). */
typedef struct Ymso_FillerNode {
  int32_t filler;
} Ymso_FillerNode;
typedef Ymso_FillerNode Ymso_ElevationNode;
typedef Ymso_FillerNode Ymso_RotationNode;
typedef Ymso_FillerNode Ymso_OutputParamsNode;

typedef struct Ymso_ImageElevationNode {
  Ymif_String blk_file;
  Ymif_String dtm_file;
  Ymif_String units;
  int32_t is_file;
  double const_value;
  int32_t blk_index;
} Ymso_ImageElevationNode;

typedef struct Ymso_86SpecificNode {
  int32_t msh_extent_is_pixel_center;
  Ymif_EnumArray use_bicubic_spline_resampling; /* one entry per image */
} Ymso_86SpecificNode;

typedef struct Ymso_ImageDodgingNode {
  int32_t dodge_images;
} Ymso_ImageDodgingNode;

typedef struct Ymso_ImageIDInfoNode {
  int32_t stats_valid;
  int32_t correctionParam_valid;
  int32_t use_image_dodging;
  int32_t layer_count;
  int32_t across_images; /* the negation of the record's individual */
  int32_t numTilesShorterSide;
  int32_t numTilesX;
  int32_t numTilesY;
  int32_t xSkipStep;
  int32_t ySkipStep;
  int32_t activeXInit;
  int32_t activeYInit;
  int32_t activeWidth;
  int32_t activeHeight;
  int32_t layerwidth;
  int32_t layerheight;
  int32_t tilesizeX;
  int32_t tilesizeY;
  int32_t numLines;
  int32_t numSamples;
  int32_t grid_allocated;
  Ymif_DoubleArray meanGrid; /* layer_count * numTilesX * numTilesY, band after band */
  Ymif_DoubleArray stdGrid;
  Ymif_DoubleArray newMeanGrid;
  Ymif_DoubleArray botGainGrid;
  Ymif_DoubleArray topGainGrid;
  Ymif_DoubleArray mean; /* layer_count each */
  Ymif_DoubleArray std;
  Ymif_DoubleArray alpha_wallis_mean;
  Ymif_DoubleArray one_wallis_alpha;
  Ymif_DoubleArray minGrey;
  Ymif_DoubleArray maxGrey;
  int32_t band_independent;
  int32_t pixeltype;
  Ymif_DoubleArray user_min_grey; /* the seven DRA values, layer_count each */
  Ymif_DoubleArray user_max_grey;
  Ymif_DoubleArray user_min_gain;
  Ymif_DoubleArray user_max_gain;
  Ymif_DoubleArray user_percent_change;
  Ymif_DoubleArray user_max_delta;
  Ymif_DoubleArray user_comp_limit;
  Ymif_DoubleArray targetMean;
  Ymif_DoubleArray targetStdDev;
  Ymif_EnumArray gridStatus; /* numTilesX * numTilesY */
} Ymso_ImageIDInfoNode;

typedef struct Ymso_FileNameNode {
  Ymif_String filename;
} Ymso_FileNameNode;
typedef Ymso_FileNameNode Ymso_AOIOutputNode;
typedef Ymso_FileNameNode Ymso_ASCIIOutputNode;
typedef Ymso_FileNameNode Ymso_MSHOutputNode;
typedef Ymso_FileNameNode Ymso_ClipAOINameNode;

typedef struct Ymso_USGSOutputNode {
  Ymif_String seriesname;
} Ymso_USGSOutputNode;

typedef struct Ymso_VECOutputNode {
  Ymif_String filename;
  Ymif_String attrname;
} Ymso_VECOutputNode;

typedef struct Ymso_CollarNode {
  Ymif_String units;
  double extent;
} Ymso_CollarNode;

/* ---- :Mosaic_Info and its children ---- */

const Ymif_Design* ymso_MosaicNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_MosaicNode* ymso_MosaicNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                     Yerr_ErrorReport** err);
int32_t ymso_MosaicNodeWrite(Yhfs_File* file, const Ytxt_Text* name, const Ymso_MosaicInfo* project,
                             Yerr_ErrorReport** err);

const Ymif_Design* ymso_ImageNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_ImageNode* ymso_ImageNodeRead(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                   Yerr_ErrorReport** err);
int32_t ymso_ImageNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                            const Ymso_Image* image, Yerr_ErrorReport** err);

/* Reads into a new resample info whose transform is the one stored at the
 * node (null when none is); the write stores the transform there (and
 * removes a stored one when the info has none). */
const Ymif_Design* ymso_ResampleNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_ResampleInfo* ymso_ResampleNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                         const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_ResampleNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                               const Ymso_ResampleInfo* info, Yerr_ErrorReport** err);

/* Reads into a new match info that holds the stored table. */
const Ymif_Design* ymso_MatchNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_MatchInfo* ymso_MatchNodeRead(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                   Yerr_ErrorReport** err);
int32_t ymso_MatchNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                            const Ymso_MatchInfo* info, Yerr_ErrorReport** err);

/* One entry of an object's native array: reads into a new coordinate block
 * holding the stored parts, each a table of two rows. */
const Ymif_Design* ymso_CblockNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Yfga_CoordBlock* ymso_CblockNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                     const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_CblockNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                             const Yfga_CoordBlock* block, Yerr_ErrorReport** err);

const Ymif_Design* ymso_IntersectNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_IntersectNode* ymso_IntersectNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                           const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_IntersectNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                const Ymso_Intersect* intersect, Yerr_ErrorReport** err);

/* Reads into a new empty cutline (its geometry hangs below the node). */
const Ymif_Design* ymso_CutlineNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_Cutline* ymso_CutlineNodeRead(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                   Yerr_ErrorReport** err);
int32_t ymso_CutlineNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                              const Ymso_Cutline* cutline, Yerr_ErrorReport** err);

/* Reads into a new output holding the stored file name. */
const Ymif_Design* ymso_OutputNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_Output* ymso_OutputNodeRead(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                 Yerr_ErrorReport** err);
int32_t ymso_OutputNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                             const Ymso_Output* output, Yerr_ErrorReport** err);

/* ---- :CB_Info ---- */

const Ymif_Design* ymso_CBInfoNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_CBInfoNode* ymso_CBInfoNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                     Yerr_ErrorReport** err);
int32_t ymso_CBInfoNodeWrite(Yhfs_File* file, const Ytxt_Text* name, const Ymso_MosaicInfo* project,
                             Yerr_ErrorReport** err);

const Ymif_Design* ymso_ImageCBInfoNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_ImageCBInfoNode* ymso_ImageCBInfoNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                               const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_ImageCBInfoNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  const Ymso_Image* image, Yerr_ErrorReport** err);

const Ymif_Design* ymso_LayerCBInfoNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_LayerCBInfoNode* ymso_LayerCBInfoNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                               const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_LayerCBInfoNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  const Ymos_CBInfo* info, Yerr_ErrorReport** err);

/* The surface writers take the band's info and refuse one of another
 * surface model (its parameter block has another length). */
const Ymif_Design* ymso_ParabolicCBInfoNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_ParabolicCBInfoNode* ymso_ParabolicCBInfoNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                                       const Ytxt_Text* name,
                                                       Yerr_ErrorReport** err);
int32_t ymso_ParabolicCBInfoNodeWrite(Yhfs_File* file, const Ytxt_Text* parent,
                                      const Ytxt_Text* name, const Ymos_CBInfo* info,
                                      Yerr_ErrorReport** err);
const Ymif_Design* ymso_ExponentialCBInfoNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_ExponentialCBInfoNode* ymso_ExponentialCBInfoNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                                           const Ytxt_Text* name,
                                                           Yerr_ErrorReport** err);
int32_t ymso_ExponentialCBInfoNodeWrite(Yhfs_File* file, const Ytxt_Text* parent,
                                        const Ytxt_Text* name, const Ymos_CBInfo* info,
                                        Yerr_ErrorReport** err);
const Ymif_Design* ymso_LinearCBInfoNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_LinearCBInfoNode* ymso_LinearCBInfoNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                                 const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_LinearCBInfoNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                   const Ymos_CBInfo* info, Yerr_ErrorReport** err);
const Ymif_Design* ymso_ConicCBInfoNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_ConicCBInfoNode* ymso_ConicCBInfoNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                               const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_ConicCBInfoNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  const Ymos_CBInfo* info, Yerr_ErrorReport** err);

/* The band's statistics: read into info (ymos_CBInfoSetStats), written
 * from it when it has valid statistics.  Nothing is returned; a failure is
 * reported. */
const Ymif_Design* ymso_CBStatsNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
void ymso_CBStatsNodeRead(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                          Ymos_CBInfo* info, Yerr_ErrorReport** err);
int32_t ymso_CBStatsNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                              const Ymos_CBInfo* info, Yerr_ErrorReport** err);

/* ---- :Exclude_Info ---- */

const Ymif_Design* ymso_ExcludeInfoNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_ExcludeInfoNode* ymso_ExcludeInfoNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                               Yerr_ErrorReport** err);
int32_t ymso_ExcludeInfoNodeWrite(Yhfs_File* file, const Ytxt_Text* name,
                                  const int32_t* hasExcludeAreas, Yerr_ErrorReport** err);

/* Reads into a new exclusion record: pair_count ranges of length /
 * pair_count values (none for pair_count 0). */
const Ymif_Design* ymso_SpectralExcludeAreaNodeDefineDesign(Yhfs_File* file,
                                                            Yerr_ErrorReport** err);
Ymso_SpectralExcludeArea* ymso_SpectralExcludeAreaNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                                           const Ytxt_Text* name,
                                                           Yerr_ErrorReport** err);
int32_t ymso_SpectralExcludeAreaNodeWrite(Yhfs_File* file, const Ytxt_Text* parent,
                                          const Ytxt_Text* name,
                                          const Ymso_SpectralExcludeArea* area,
                                          Yerr_ErrorReport** err);
void ymso_SpectralExcludeAreaNodeFree(Ymso_SpectralExcludeAreaNode* node);

/* ---- :ExternalReference ----
 * Both layouts are stored under the type name "Ymso_ExternalReferenceNode";
 * the write always stores the newer one, from the project's extReference
 * and nbands. */

const Ymif_Design* ymso_ExtReferenceNode2DefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymos_ExtReference* ymso_ExtReferenceNode2Read(Yhfs_File* file, const Ytxt_Text* parent,
                                              Yerr_ErrorReport** err);
const Ymif_Design* ymso_ExtReferenceNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
/* The older layout, its mean and deviation repeated for nbands bands (no
 * arrays when nbands is below 1). */
Ymos_ExtReference* ymso_ExtReferenceNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                             int32_t nbands, Yerr_ErrorReport** err);
int32_t ymso_ExtReferenceNodeWrite(Yhfs_File* file, const Ytxt_Text* name,
                                   const Ymso_MosaicInfo* project, Yerr_ErrorReport** err);
void ymso_ExtReferenceNode2Free(Ymso_ExternalReferenceNode2* node);

/* ---- :Elevation ---- */

const Ymif_Design* ymso_ElevationNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_ElevationNode* ymso_ElevationNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                           Yerr_ErrorReport** err);
int32_t ymso_ElevationNodeWrite(Yhfs_File* file, const Ytxt_Text* name, Yerr_ErrorReport** err);

/* The image's block file and index and its elevation (missing strings, 0
 * and 0.0 when it has none). */
const Ymif_Design* ymso_ImageElevationNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_ImageElevationNode* ymso_ImageElevationNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                                     const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_ImageElevationNodeWrite(Yhfs_File* file, const Ytxt_Text* parent,
                                     const Ytxt_Text* name, const Ymso_Image* image,
                                     Yerr_ErrorReport** err);

/* ---- :86Specific ---- */

const Ymif_Design* ymso_86SpecificNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_86SpecificNode* ymso_86SpecificNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                             Yerr_ErrorReport** err);
int32_t ymso_86SpecificNodeWrite(Yhfs_File* file, const Ytxt_Text* name,
                                 const Ymso_MosaicInfo* project, Yerr_ErrorReport** err);

/* ---- :ImageDodging ---- */

const Ymif_Design* ymso_ImageDodgingNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_ImageDodgingNode* ymso_ImageDodgingNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                                 Yerr_ErrorReport** err);
int32_t ymso_ImageDodgingNodeWrite(Yhfs_File* file, const Ytxt_Text* name,
                                   const int32_t* dodgeImages, Yerr_ErrorReport** err);

/* Reads into a new dodging info with a new DRA parameter set. */
const Ymif_Design* ymso_ImageIDInfoNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymos_IDInfo* ymso_ImageIDInfoNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                      const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_ImageIDInfoNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  const Ymos_IDInfo* info, Yerr_ErrorReport** err);
void ymso_ImageIDInfoNodeFree(Ymso_ImageIDInfoNode* node);

/* ---- :Rotation and :OutputParameters ---- */

const Ymif_Design* ymso_RotationNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_RotationNode* ymso_RotationNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                         Yerr_ErrorReport** err);
int32_t ymso_RotationNodeWrite(Yhfs_File* file, const Ytxt_Text* name, Yerr_ErrorReport** err);

const Ymif_Design* ymso_OutputParamsNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_OutputParamsNode* ymso_OutputParamsNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                                 Yerr_ErrorReport** err);
int32_t ymso_OutputParamsNodeWrite(Yhfs_File* file, const Ytxt_Text* name, Yerr_ErrorReport** err);

/* The output parameters are written from the project only when their first
 * string is set. */
const Ymif_Design* ymso_AOIOutputNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_AOIOutputNode* ymso_AOIOutputNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                           const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_AOIOutputNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                const Ymso_MosaicInfo* project, Yerr_ErrorReport** err);
const Ymif_Design* ymso_ASCIIOutputNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_ASCIIOutputNode* ymso_ASCIIOutputNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                               const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_ASCIIOutputNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  const Ymso_MosaicInfo* project, Yerr_ErrorReport** err);
const Ymif_Design* ymso_MSHOutputNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_MSHOutputNode* ymso_MSHOutputNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                           const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_MSHOutputNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                const Ymso_MosaicInfo* project, Yerr_ErrorReport** err);
const Ymif_Design* ymso_USGSOutputNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_USGSOutputNode* ymso_USGSOutputNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                             const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_USGSOutputNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                 const Ymso_MosaicInfo* project, Yerr_ErrorReport** err);
const Ymif_Design* ymso_VECOutputNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_VECOutputNode* ymso_VECOutputNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                           const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_VECOutputNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                const Ymso_MosaicInfo* project, Yerr_ErrorReport** err);
const Ymif_Design* ymso_ClipAOINameNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_ClipAOINameNode* ymso_ClipAOINameNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                               const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_ClipAOINameNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  const Ymso_MosaicInfo* project, Yerr_ErrorReport** err);
const Ymif_Design* ymso_CollarNodeDefineDesign(Yhfs_File* file, Yerr_ErrorReport** err);
Ymso_CollarNode* ymso_CollarNodeRead(Yhfs_File* file, const Ytxt_Text* parent,
                                     const Ytxt_Text* name, Yerr_ErrorReport** err);
int32_t ymso_CollarNodeWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                             const Ymso_MosaicInfo* project, Yerr_ErrorReport** err);

YPLAT_END_C

#endif
