// The 34 designs of the project file as other programs read them: every
// field's name, type code and value words in order, and what happens when a
// design of the same name with other fields is in the way.
#include <gtest/gtest.h>

#include "node_fixtures.hpp"

namespace {

using sctest::prj::NodeFile;

// "name code(words)" of every field, "/count" for a fixed array.
std::string describe(const Ymif_Design* d) {
  // Builds one line from the design, so that a single string comparison covers the number of
  // fields, their order, names, codes and words. A double field called offset followed by scale
  // gives "offset 14; scale 14".
  std::string s;
  for (int32_t i = 0; i < d->fieldCount; ++i) {
    const Ymif_Field& f = d->fields[i];
    // The separator goes before each field except the first, so none trails at the end; the words
    // below are joined the same way.
    if (i) s.append("; ");
    s.append(sctest::utf8(f.name)).append(" ").append(std::to_string(f.code));
    // Only the fixed array shows its count, as in "color 270/3": there the length is part of the
    // layout.
    if (f.code == YMIF_DOUBLE_FIXED) s.append("/").append(std::to_string(f.count));
    // Words are listed in their order because a stored number refers to a word by position;
    // swapping two would change the meaning of existing files while names and codes stayed the
    // same.
    if (f.code == YMIF_ENUM || f.code == YMIF_ENUM_ARRAY) {
      s.append("(");
      for (int32_t w = 0; w < f.wordCount; ++w) {
        if (w) s.append("|");
        s.append(sctest::utf8(f.words[w]));
      }
      s.append(")");
    }
  }
  return s;
}

using Define = const Ymif_Design* (*)(Yhfs_File*, Yerr_ErrorReport**);

// The words of a yes/no enumeration in the form describe gives them, with false first and so
// standing for 0.
const char* const kBool = "(false|true)";

// One row of the table: the function that defines a design, the name the design must have, and its
// fields as describe writes them. The fields are a std::string because many rows are joined from
// pieces at run time.
struct Expected {
  Define define;
  const char* design;
  std::string fields;
};

// Builds the table on the first call and returns a reference to that same table afterwards. The
// type codes are written as plain numbers and not through the YMIF names, so a constant whose
// value shifted would fail the comparison as well. Two rows cover the external reference: in one
// mean and stdDev have code 526, in the other 14, and the different design names let both be
// defined in one file.
const std::vector<Expected>& expected() {
  // Makes the yes/no words a std::string, so that the rows can join them to literals with +.
  // Neighbouring literals are merged before any + applies, which is why a long row may be broken
  // anywhere without changing its text.
  const std::string b = kBool;
  static const std::vector<Expected> table = {
      {ymso_MosaicNodeDefineDesign, "Ymso_MosaicNode",
       "version 12; outputType 3(u1|u2|u4|u8|s8|u16|s16|u32|s32|f32|f64|c64|c128); "
       "reference_image 12; outputArea 3(union|multi_aoi|single_aoi|usgs|msh); "
       "matchAction 3(no_match|use_current_match|create_new_match); "
       "matchType 3(hist_overlap|hist_whole|intens_overlap|intens_whole); apply_exclude_areas 3" +
           b},
      {ymso_ImageNodeDefineDesign, "Ymso_ImageNode",
       "image_ID 12; imagename 520; active_type 3(entire|aoi|boundary|template|crop); color 270/3"},
      {ymso_ResampleNodeDefineDesign, "Ymso_ResampleNode",
       "grid_sampling_x 12; grid_sampling_y 12; rms_tolerance 14; computed_x_rms 14; "
       "computed_y_rms 14; computed_total_rms 14; interpolation_type 3(nearest|bilinear|cubic)"},
      {ymso_MatchNodeDefineDesign, "Ymso_MatchNode", "match_table 1041"},
      {ymso_CblockNodeDefineDesign, "Ymso_CblockNode", "boundary 529"},
      {ymso_IntersectNodeDefineDesign, "Ymso_IntersectNode",
       "stitchtype 3(overlay|average|maximum|minimum|cutline|feather); "
       "feathertype 3(no_cutline|cutline_no_distance|cutline_distance); feather_distance 14; "
       "cutline_type 3(no_cutline|cutline_default|cutline_aoi); "
       "cutline_side 3(cutline_side_unknown|cutline_side_left|cutline_side_right); "
       "cutline_index 12; smoothtype 3(no smooth|smooth with 3x3 low pass|smooth with 5x5 low "
       "pass|smooth with 7x7 low pass); smooth_distance 14"},
      {ymso_CutlineNodeDefineDesign, "Ymso_CutlineNode", "intersect_index 12"},
      {ymso_OutputNodeDefineDesign, "Ymso_OutputNode", "filename 520"},
      {ymso_CBInfoNodeDefineDesign, "Ymso_CBInfoNode",
       "auto 3" + b + "; balance_images 3" + b + "; nbands 12"},
      {ymso_ImageCBInfoNodeDefineDesign, "Ymso_ImageCBInfoNode",
       "useCommonCenter 3" + b + "; useIntensitySpace 3" + b},
      {ymso_LayerCBInfoNodeDefineDesign, "Ymso_LayerCBInfoNode",
       "surfaceMethod 3(parabolic|exponential|linear|conic)"},
      {ymso_ParabolicCBInfoNodeDefineDesign, "Ymso_ParabolicCBInfoNode",
       "center_x 14; center_y 14; offset 14; scale 14; axis_ratio 14; mean 14"},
      {ymso_ExponentialCBInfoNodeDefineDesign, "Ymso_ExponentialCBInfoNode",
       "center_x 14; center_y 14; offset 14; scale 14; constant 14; mean 14; axis_ratio 14"},
      {ymso_LinearCBInfoNodeDefineDesign, "Ymso_LinearCBInfoNode",
       "offset 14; scale_x 14; scale_y 14; mean 14"},
      {ymso_ConicCBInfoNodeDefineDesign, "Ymso_ConicCBInfoNode",
       "center_x 14; center_y 14; offset 14; scale 14; axis_ratio 14; mean 14"},
      {ymso_CBStatsNodeDefineDesign, "Ymso_CBStatsNode",
       "size_x 12; size_y 12; t_count 12; npts 12; x 526; y 526; z 526; detailed 3" + b},
      {ymso_ExcludeInfoNodeDefineDesign, "Ymso_ExcludeInfoNode", "hasExcludeAreas 3" + b},
      {ymso_SpectralExcludeAreaNodeDefineDesign, "Ymso_SpectralExcludeAreaNode",
       "bSpectralExcludeArea 3" + b +
           "; pair_count 12; minpixelvalue 526; maxpixelvalue 526; color 526"},
      {ymso_ExtReferenceNode2DefineDesign, "Ymso_ExternalReferenceNode2",
       "useExternalReference 3" + b + "; usingParams 3" + b +
           "; sourceFile 520; mean 526; stdDev 526"},
      {ymso_ExtReferenceNodeDefineDesign, "Ymso_ExternalReferenceNode",
       "useExternalReference 3" + b + "; usingParams 3" + b +
           "; sourceFile 520; mean 14; stdDev 14"},
      {ymso_ElevationNodeDefineDesign, "Ymso_ElevationNode", "filler 12"},
      {ymso_ImageElevationNodeDefineDesign, "Ymso_ImageElevationNode",
       "blk_file 520; dtm_file 520; units 520; is_file 3" + b + "; const_value 14; blk_index 12"},
      {ymso_86SpecificNodeDefineDesign, "Ymso_86SpecificNode",
       "msh_extent_is_pixel_center 3" + b + "; use_bicubic_spline_resampling 515" + b},
      {ymso_ImageDodgingNodeDefineDesign, "Ymso_ImageDodgingNode", "dodge_images 3" + b},
      {ymso_ImageIDInfoNodeDefineDesign, "Ymso_ImageIDInfoNode",
       "stats_valid 3" + b + "; correctionParam_valid 3" + b + "; use_image_dodging 3" + b +
           "; layer_count 12; across_images 3" + b +
           "; numTilesShorterSide 12; numTilesX 12; numTilesY 12; xSkipStep 12; ySkipStep 12; "
           "activeXInit 12; activeYInit 12; activeWidth 12; activeHeight 12; layerwidth 12; "
           "layerheight 12; tilesizeX 12; tilesizeY 12; numLines 12; numSamples 12; "
           "grid_allocated 3" +
           b +
           "; meanGrid 526; stdGrid 526; newMeanGrid 526; botGainGrid 526; topGainGrid 526; "
           "mean 526; std 526; alpha_wallis_mean 526; one_wallis_alpha 526; minGrey 526; "
           "maxGrey 526; band_independent 3" +
           b +
           "; pixeltype 12; user_min_grey 526; user_max_grey 526; user_min_gain 526; "
           "user_max_gain 526; user_percent_change 526; user_max_delta 526; user_comp_limit 526; "
           "targetMean 526; targetStdDev 526; gridStatus 515" +
           b},
      {ymso_RotationNodeDefineDesign, "Ymso_RotationNode", "filler 12"},
      {ymso_OutputParamsNodeDefineDesign, "Ymso_OutputParamsNode", "filler 12"},
      {ymso_AOIOutputNodeDefineDesign, "Ymso_AOIOutputNode", "filename 520"},
      {ymso_ASCIIOutputNodeDefineDesign, "Ymso_ASCIIOutputNode", "filename 520"},
      {ymso_MSHOutputNodeDefineDesign, "Ymso_MSHOutputNode", "filename 520"},
      {ymso_USGSOutputNodeDefineDesign, "Ymso_USGSOutputNode", "seriesname 520"},
      {ymso_VECOutputNodeDefineDesign, "Ymso_VECOutputNode", "filename 520; attrname 520"},
      {ymso_ClipAOINameNodeDefineDesign, "Ymso_ClipAOINameNode", "filename 520"},
      {ymso_CollarNodeDefineDesign, "Ymso_CollarNode", "units 520; extent 14"},
  };
  return table;
}

TEST_F(NodeFile, EveryDesignHasItsFieldsCodesAndWordsInOrder) {
  create();
  // The loop checks only the rows that are there, so a row dropped by mistake would go unnoticed
  // without this count. A new design needs a row and a new number here.
  ASSERT_EQ(expected().size(), 34u);
  for (const Expected& x : expected()) {
    // Names the design in every failure below, since all rows run through the same checks.
    SCOPED_TRACE(x.design);
    // All designs are defined in the dictionary of one file, so this also requires their names not
    // to collide.
    const Ymif_Design* d = x.define(f, &err);
    // A null result ends the whole test and not just this row, because the lines below dereference
    // the design.
    ASSERT_NE(d, nullptr) << chain();
    EXPECT_EQ(sctest::utf8(d->name), x.design);
    // On a mismatch both strings are printed in full, so the differing field can be read off
    // directly.
    EXPECT_EQ(describe(d), x.fields);
    // Defined once: the second call finds it.
    EXPECT_EQ(x.define(f, &err), d);
  }
}

// A design of the same name with other fields (another program's, or one of
// an older version defined first) is not used: every operation of the node
// reports, and nothing is read or written with it.
TEST_F(NodeFile, ADesignOfTheSameNameWithOtherFieldsFailsEveryOperation) {
  create();
  // The raw pointer is for the calls below; hold owns the object and frees it however the test
  // ends, including at a failed ASSERT.
  Ymso_Intersect* in = ymso_IntersectCreate(nullptr);
  sc::own::Intersect hold(in);
  // A proper node is stored first, so that the failing read below cannot be put down to a missing
  // node.
  ASSERT_EQ(ymso_IntersectNodeWrite(f, u":", u"Intersect_1", in, &err), 0) << chain();
  // Reopening gives an empty dictionary. In the file as just written the genuine design is already
  // defined, and the conflicting one could not come first. The mode allows writing, so the later
  // write is not refused for that reason.
  reopen(u"r+b");
  // Takes the name Ymso_IntersectNode with a single field: stitchtype as a long, where the genuine
  // design has eight fields and stitchtype is an enumeration.
  ASSERT_NE(ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"Ymso_IntersectNode", nullptr,
                              YMIF_LONG, u"stitchtype", 0),
            nullptr);

  // The define function must return null and not hand out the design it finds under the name,
  // since a caller would then apply the wrong layout to its record.
  EXPECT_EQ(ymso_IntersectNodeDefineDesign(f, &err), nullptr);
  // Fatal, because the lines after it look into the report.
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::utf8(err->origin), "ymso_IntersectNodeDefineDesign");
  EXPECT_EQ(sctest::message(err), "Error returned from ymif_DesignCreate for Ymso_IntersectNode.");
  report();

  // Intersect_1 exists and was written correctly, yet the read gives null because it cannot get
  // its design.
  EXPECT_EQ(ymso_IntersectNodeRead(f, u":", u"Intersect_1", &err), nullptr);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::utf8(err->origin), "ymso_IntersectNodeRead");
  EXPECT_EQ(sctest::message(err), "Error reported from ymso_IntersectNodeDefineDesign");
  // The read puts its own report on top and keeps the one from the define function as the cause,
  // so the chain leads from the failed operation down to the design.
  ASSERT_NE(err->cause, nullptr);
  EXPECT_EQ(sctest::utf8(err->cause->origin), "ymso_IntersectNodeDefineDesign");
  report();

  // The name is new on purpose: had Intersect_1 been written again, its presence afterwards would
  // not show whether anything was stored.
  EXPECT_EQ(ymso_IntersectNodeWrite(f, u":", u"Intersect_2", in, &err), -1);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(sctest::utf8(err->origin), "ymso_IntersectNodeWrite");
  EXPECT_EQ(sctest::message(err), "Error reported from ymso_IntersectNodeDefineDesign");
  report();
  // The write has to give up before it creates the node; an entry without a valid record must not
  // be left behind.
  EXPECT_FALSE(exists(u":Intersect_2"));
}

}  // namespace
