// The table of the project file's 34 node designs: fields, type codes,
// value words and node paths as the file keeps them, each bound to the
// member of the record it is written from.
//
// Enumerations store the project's numbers whatever their words say (the
// words are the file's documentation): outputArea 3 is a map series and 4 a
// USGS map although the file's words name 3 "usgs" and 4 "msh", and 5 and 6
// have no word at all.
//
// ymif_DesignCreate takes its items as variable arguments, so a design
// cannot be defined from a table at run time; each descriptor is therefore
// turned into the argument list of its own call at compile time
// (createDesign below), and the descriptor stays the one source of the
// design.
#include <cstddef>
#include <utility>

#include "node_table.hpp"

namespace sc::mso {
namespace {

// The byte offset of a member, narrowed to the descriptors' int32_t. The macro serves node structs
// and source records alike, so the Record named here has to be the one that side of the binding
// really uses; an offset into the wrong struct compiles just as well.
#define AT(Record, member) static_cast<int32_t>(offsetof(Record, member))

// In each of these word lists the position of a word is the number it stands for, here false 0 and
// true 1. Inserting or reordering words shifts the meaning of numbers already stored.
constexpr const char16_t* kBool[] = {u"false", u"true"};
// Thirteen words, numbered 0 to 12: u8 is 3, f32 is 9 and c128 is 12.
constexpr const char16_t* kPixelTypes[] = {u"u1",  u"u2",  u"u4",  u"u8",  u"s8",  u"u16", u"s16",
                                           u"u32", u"s32", u"f32", u"f64", u"c64", u"c128"};
constexpr const char16_t* kOutputArea[] = {u"union", u"multi_aoi", u"single_aoi", u"usgs", u"msh"};
constexpr const char16_t* kMatchAction[] = {u"no_match", u"use_current_match", u"create_new_match"};
constexpr const char16_t* kMatchType[] = {u"hist_overlap", u"hist_whole", u"intens_overlap",
                                          u"intens_whole"};
constexpr const char16_t* kActiveType[] = {u"entire", u"aoi", u"boundary", u"template", u"crop"};
constexpr const char16_t* kInterpolation[] = {u"nearest", u"bilinear", u"cubic"};
constexpr const char16_t* kStitch[] = {u"overlay", u"average", u"maximum",
                                       u"minimum", u"cutline", u"feather"};
constexpr const char16_t* kFeather[] = {u"no_cutline", u"cutline_no_distance", u"cutline_distance"};
constexpr const char16_t* kCutlineType[] = {u"no_cutline", u"cutline_default", u"cutline_aoi"};
constexpr const char16_t* kCutlineSide[] = {u"cutline_side_unknown", u"cutline_side_left",
                                            u"cutline_side_right"};
// These words contain spaces and go into the design exactly as spelled here.
constexpr const char16_t* kSmooth[] = {u"no smooth", u"smooth with 3x3 low pass",
                                       u"smooth with 5x5 low pass", u"smooth with 7x7 low pass"};
// The four parameter designs below follow one another in kTable in this same order, parabolic
// first and conic last.
constexpr const char16_t* kSurface[] = {u"parabolic", u"exponential", u"linear", u"conic"};

// Field builders: the node member's offset first, then the binding.
constexpr FieldDesc plain(int32_t code, const char16_t* name, int32_t node, Bind bind = Bind::None,
                          int32_t source = 0) {
  // The initializer is positional: code, name, words, count, node offset, binding, source offset,
  // constant. Several neighbours are plain integers, so a swapped pair can still compile. With
  // Bind::None the source of 0 is only a filler and the value has to come from elsewhere, while
  // with Bind::Member 0 is a real offset.
  return {code, name, {}, 0, node, bind, source, 0};
}
// One type code describes both ends, so the node member and the source member must both have the
// type that the code stands for. The source offset counts from whichever record the design is
// bound to; the descriptor does not name that record.
constexpr FieldDesc member(int32_t code, const char16_t* name, int32_t node, int32_t source) {
  return plain(code, name, node, Bind::Member, source);
}
constexpr FieldDesc constant(const char16_t* name, int32_t node, int32_t value) {
  // The value sits in the last slot and the source offset stays 0, as there is no record member to
  // read. The code is fixed, so a constant can only be a YMIF_LONG.
  return {YMIF_LONG, name, {}, 0, node, Bind::Const, 0, value};
}
constexpr FieldDesc enumeration(const char16_t* name, std::span<const char16_t* const> words,
                                int32_t node, Bind bind = Bind::None, int32_t source = 0) {
  // The words are held as a span, which does not own them, so the list must outlive the
  // descriptor; the namespace-scope arrays above do. The count slot stays 0 because the span
  // carries the number of words.
  return {YMIF_ENUM, name, words, 0, node, bind, source, 0};
}
constexpr FieldDesc enumMember(const char16_t* name, std::span<const char16_t* const> words,
                               int32_t node, int32_t source) {
  return enumeration(name, words, node, Bind::Member, source);
}

// Record is used only for its size, so it must be the node struct whose offsets the fields carry.
// A gate of -1 means none, and a value from 0 up is an index into fields. The type name falls back
// to the name when none is given.
template <typename Record>
constexpr DesignDesc design(const char16_t* name, const char16_t* ops,
                            std::span<const FieldDesc> fields, bool singleton = false,
                            int32_t gate = -1, const char16_t* typeName = nullptr) {
  return {name,   typeName ? typeName : name,           ops,
          fields, static_cast<int32_t>(sizeof(Record)), singleton,
          gate};
}

// ---- :Mosaic_Info and its children ----

using MI = Ymso_MosaicInfo;
// The order here is the order of the fields in the design. The version is the constant 1 and has
// no source member; the other six are read from the mosaic record.
constexpr FieldDesc kMosaicFields[] = {
    constant(u"version", AT(Ymso_MosaicNode, version), 1),
    enumMember(u"outputType", kPixelTypes, AT(Ymso_MosaicNode, outputType), AT(MI, outputType)),
    member(YMIF_LONG, u"reference_image", AT(Ymso_MosaicNode, reference_image),
           AT(MI, reference_image)),
    enumMember(u"outputArea", kOutputArea, AT(Ymso_MosaicNode, outputArea), AT(MI, outputArea)),
    enumMember(u"matchAction", kMatchAction, AT(Ymso_MosaicNode, matchAction), AT(MI, matchAction)),
    enumMember(u"matchType", kMatchType, AT(Ymso_MosaicNode, matchType), AT(MI, matchType)),
    enumMember(u"apply_exclude_areas", kBool, AT(Ymso_MosaicNode, apply_exclude_areas),
               AT(MI, apply_exclude_areas)),
};
// The closing true marks a singleton design; the gate and the type name keep their defaults.
constexpr DesignDesc kMosaicDesc =
    design<Ymso_MosaicNode>(u"Ymso_MosaicNode", u"ymso_MosaicNode", kMosaicFields, true);

// The color is spelled out in full because the builders leave the count at 0, and a
// YMIF_DOUBLE_FIXED field needs its length, here 3 doubles.
constexpr FieldDesc kImageFields[] = {
    member(YMIF_LONG, u"image_ID", AT(Ymso_ImageNode, image_ID), AT(Ymso_Image, image_ID)),
    member(YMIF_STRING, u"imagename", AT(Ymso_ImageNode, imagename), AT(Ymso_Image, imagename)),
    enumMember(u"active_type", kActiveType, AT(Ymso_ImageNode, active_type),
               AT(Ymso_Image, active_type)),
    {YMIF_DOUBLE_FIXED,
     u"color",
     {},
     3,
     AT(Ymso_ImageNode, color),
     Bind::Member,
     AT(Ymso_Image, color),
     0},
};
constexpr DesignDesc kImageDesc =
    design<Ymso_ImageNode>(u"Ymso_ImageNode", u"ymso_ImageNode", kImageFields);

using RI = Ymso_ResampleInfo;
using RN = Ymso_ResampleNode;
constexpr FieldDesc kResampleFields[] = {
    member(YMIF_LONG, u"grid_sampling_x", AT(RN, grid_sampling_x), AT(RI, grid_sampling_x)),
    member(YMIF_LONG, u"grid_sampling_y", AT(RN, grid_sampling_y), AT(RI, grid_sampling_y)),
    member(YMIF_DOUBLE, u"rms_tolerance", AT(RN, rms_tolerance), AT(RI, rms_tolerance)),
    member(YMIF_DOUBLE, u"computed_x_rms", AT(RN, computed_x_rms), AT(RI, computed_x_rms)),
    member(YMIF_DOUBLE, u"computed_y_rms", AT(RN, computed_y_rms), AT(RI, computed_y_rms)),
    member(YMIF_DOUBLE, u"computed_total_rms", AT(RN, computed_total_rms),
           AT(RI, computed_total_rms)),
    enumMember(u"interpolation_type", kInterpolation, AT(RN, interpolation_type),
               AT(RI, interpolation_type)),
};
constexpr DesignDesc kResampleDesc =
    design<Ymso_ResampleNode>(u"Ymso_ResampleNode", u"ymso_ResampleNode", kResampleFields);

constexpr FieldDesc kMatchFields[] = {
    member(YMIF_TABLE, u"match_table", AT(Ymso_MatchNode, match_table),
           AT(Ymso_MatchInfo, match_table)),
};
constexpr DesignDesc kMatchDesc =
    design<Ymso_MatchNode>(u"Ymso_MatchNode", u"ymso_MatchNode", kMatchFields);

// The block list is the coordinate block itself (the same count and pointer).
constexpr FieldDesc kCblockFields[] = {
    member(YMIF_BLOCK_PARTS, u"boundary", AT(Ymso_CblockNode, boundary), 0),
};
// The source offset 0 of its one field is a real offset, not a missing one: the binding is Member,
// so the bound address is that of the block itself.
constexpr DesignDesc kCblockDesc =
    design<Ymso_CblockNode>(u"Ymso_CblockNode", u"ymso_CblockNode", kCblockFields);

using IS = Ymso_Intersect;
using IN = Ymso_IntersectNode;
// The fields are bound without regard to one another. The feather_distance, for instance, belongs
// to the node even when stitchtype is not 5, the word feather.
constexpr FieldDesc kIntersectFields[] = {
    enumMember(u"stitchtype", kStitch, AT(IN, stitchtype), AT(IS, stitchtype)),
    enumMember(u"feathertype", kFeather, AT(IN, feathertype), AT(IS, feathertype)),
    member(YMIF_DOUBLE, u"feather_distance", AT(IN, feather_distance), AT(IS, feather_distance)),
    enumMember(u"cutline_type", kCutlineType, AT(IN, cutline_type), AT(IS, cutline_type)),
    enumMember(u"cutline_side", kCutlineSide, AT(IN, cutline_side), AT(IS, cutline_side)),
    member(YMIF_LONG, u"cutline_index", AT(IN, cutline_index), AT(IS, cutline_index)),
    enumMember(u"smoothtype", kSmooth, AT(IN, smoothtype), AT(IS, smoothtype)),
    member(YMIF_DOUBLE, u"smooth_distance", AT(IN, smooth_distance), AT(IS, smooth_distance)),
};
constexpr DesignDesc kIntersectDesc =
    design<Ymso_IntersectNode>(u"Ymso_IntersectNode", u"ymso_IntersectNode", kIntersectFields);

// Which intersect a cutline belongs to is not stored: the field is 0.
constexpr FieldDesc kCutlineFields[] = {
    constant(u"intersect_index", AT(Ymso_CutlineNode, intersect_index), 0),
};
constexpr DesignDesc kCutlineDesc =
    design<Ymso_CutlineNode>(u"Ymso_CutlineNode", u"ymso_CutlineNode", kCutlineFields);

constexpr FieldDesc kOutputFields[] = {
    member(YMIF_STRING, u"filename", AT(Ymso_OutputNode, filename), AT(Ymso_Output, filename)),
};
// No gate is given here, unlike the output designs near the end of the table, so the filename does
// not decide whether this node is written.
constexpr DesignDesc kOutputDesc =
    design<Ymso_OutputNode>(u"Ymso_OutputNode", u"ymso_OutputNode", kOutputFields);

// ---- :CB_Info ----

constexpr FieldDesc kCBInfoFields[] = {
    enumMember(u"auto", kBool, AT(Ymso_CBInfoNode, autoBalance), AT(MI, autoBalance)),
    enumMember(u"balance_images", kBool, AT(Ymso_CBInfoNode, balance_images),
               AT(MI, balance_images)),
    member(YMIF_LONG, u"nbands", AT(Ymso_CBInfoNode, nbands), AT(MI, nbands)),
};
// The first field is called auto in the file but autoBalance in both structs, since auto is a C++
// keyword and cannot name a member.
constexpr DesignDesc kCBInfoDesc =
    design<Ymso_CBInfoNode>(u"Ymso_CBInfoNode", u"ymso_CBInfoNode", kCBInfoFields, true);

// These flags come from the same Ymso_Image record as the fields of kImageFields, though they go
// to a separate node.
constexpr FieldDesc kImageCBInfoFields[] = {
    enumMember(u"useCommonCenter", kBool, AT(Ymso_ImageCBInfoNode, useCommonCenter),
               AT(Ymso_Image, useCommonCenter)),
    enumMember(u"useIntensitySpace", kBool, AT(Ymso_ImageCBInfoNode, useIntensitySpace),
               AT(Ymso_Image, useIntensitySpace)),
};
constexpr DesignDesc kImageCBInfoDesc = design<Ymso_ImageCBInfoNode>(
    u"Ymso_ImageCBInfoNode", u"ymso_ImageCBInfoNode", kImageCBInfoFields);

// The surface method comes through its getter.
constexpr FieldDesc kLayerCBInfoFields[] = {
    enumeration(u"surfaceMethod", kSurface, AT(Ymso_LayerCBInfoNode, surfaceMethod)),
};
constexpr DesignDesc kLayerCBInfoDesc = design<Ymso_LayerCBInfoNode>(
    u"Ymso_LayerCBInfoNode", u"ymso_LayerCBInfoNode", kLayerCBInfoFields);

// The surface nodes are bound to the band's parameter block.
#define PARAM(Block, m) member(YMIF_DOUBLE, u"" #m, AT(Block, m), AT(Block, m))
// The empty u"" joins with the plain literal made by #m, so center_x becomes u"center_x". The
// member's spelling is therefore also the field name in the file, and renaming the member would
// change the design.
constexpr FieldDesc kParabolicFields[] = {
    PARAM(Ymos_ParabolicParams, center_x),   PARAM(Ymos_ParabolicParams, center_y),
    PARAM(Ymos_ParabolicParams, offset),     PARAM(Ymos_ParabolicParams, scale),
    PARAM(Ymos_ParabolicParams, axis_ratio), PARAM(Ymos_ParabolicParams, mean),
};
// Here axis_ratio follows mean, the reverse of the parabolic and conic lists. The order goes into
// the design as it stands, so the lists should not be made alike.
constexpr FieldDesc kExponentialFields[] = {
    PARAM(Ymos_ExponentialParams, center_x),   PARAM(Ymos_ExponentialParams, center_y),
    PARAM(Ymos_ExponentialParams, offset),     PARAM(Ymos_ExponentialParams, scale),
    PARAM(Ymos_ExponentialParams, constant),   PARAM(Ymos_ExponentialParams, mean),
    PARAM(Ymos_ExponentialParams, axis_ratio),
};
// A linear surface has no center and no axis_ratio; it takes a scale for each axis instead of a
// single one.
constexpr FieldDesc kLinearFields[] = {
    PARAM(Ymos_LinearParams, offset),
    PARAM(Ymos_LinearParams, scale_x),
    PARAM(Ymos_LinearParams, scale_y),
    PARAM(Ymos_LinearParams, mean),
};
constexpr FieldDesc kConicFields[] = {
    PARAM(Ymos_ConicParams, center_x),   PARAM(Ymos_ConicParams, center_y),
    PARAM(Ymos_ConicParams, offset),     PARAM(Ymos_ConicParams, scale),
    PARAM(Ymos_ConicParams, axis_ratio), PARAM(Ymos_ConicParams, mean),
};
#undef PARAM
// The size comes from the node struct but the offsets come from the parameter block, for node and
// source alike. Each of the four node structs must therefore hold these members at the same
// offsets as its block.
constexpr DesignDesc kParabolicDesc = design<Ymso_ParabolicCBInfoNode>(
    u"Ymso_ParabolicCBInfoNode", u"ymso_ParabolicCBInfoNode", kParabolicFields);
constexpr DesignDesc kExponentialDesc = design<Ymso_ExponentialCBInfoNode>(
    u"Ymso_ExponentialCBInfoNode", u"ymso_ExponentialCBInfoNode", kExponentialFields);
constexpr DesignDesc kLinearDesc = design<Ymso_LinearCBInfoNode>(
    u"Ymso_LinearCBInfoNode", u"ymso_LinearCBInfoNode", kLinearFields);
constexpr DesignDesc kConicDesc =
    design<Ymso_ConicCBInfoNode>(u"Ymso_ConicCBInfoNode", u"ymso_ConicCBInfoNode", kConicFields);

// Bound to the band's statistics record; the arrays take npts values each.
using CS = Ymos_CBStats;
using CN = Ymso_CBStatsNode;
// The arrays x, y and z have no source offset and no length in the descriptor, unlike the fixed
// color of an image. Their length differs from node to node, so only the code and the name go into
// the design.
constexpr FieldDesc kCBStatsFields[] = {
    member(YMIF_LONG, u"size_x", AT(CN, size_x), AT(CS, size_x)),
    member(YMIF_LONG, u"size_y", AT(CN, size_y), AT(CS, size_y)),
    member(YMIF_LONG, u"t_count", AT(CN, t_count), AT(CS, t_count)),
    member(YMIF_LONG, u"npts", AT(CN, npts), AT(CS, npts)),
    plain(YMIF_DOUBLE_ARRAY, u"x", AT(CN, x)),
    plain(YMIF_DOUBLE_ARRAY, u"y", AT(CN, y)),
    plain(YMIF_DOUBLE_ARRAY, u"z", AT(CN, z)),
    enumMember(u"detailed", kBool, AT(CN, detailed), AT(CS, detailed)),
};
constexpr DesignDesc kCBStatsDesc =
    design<Ymso_CBStatsNode>(u"Ymso_CBStatsNode", u"ymso_CBStatsNode", kCBStatsFields);

// ---- :Exclude_Info ----

// Bound to the value itself.
constexpr FieldDesc kExcludeInfoFields[] = {
    enumMember(u"hasExcludeAreas", kBool, AT(Ymso_ExcludeInfoNode, hasExcludeAreas), 0),
};
constexpr DesignDesc kExcludeInfoDesc = design<Ymso_ExcludeInfoNode>(
    u"Ymso_ExcludeInfoNode", u"ymso_ExcludeInfoNode", kExcludeInfoFields, true);

using SA = Ymso_SpectralExcludeArea;
using SN = Ymso_SpectralExcludeAreaNode;
// The file's pair_count is read from a member called rangeCount, so the two names differ on
// purpose of the binding. The color is an array of varying length here, not the fixed three
// doubles of an image node.
constexpr FieldDesc kSpectralExcludeAreaFields[] = {
    enumMember(u"bSpectralExcludeArea", kBool, AT(SN, bSpectralExcludeArea),
               AT(SA, bSpectralExcludeArea)),
    member(YMIF_LONG, u"pair_count", AT(SN, pair_count), AT(SA, rangeCount)),
    plain(YMIF_DOUBLE_ARRAY, u"minpixelvalue", AT(SN, minpixelvalue)),
    plain(YMIF_DOUBLE_ARRAY, u"maxpixelvalue", AT(SN, maxpixelvalue)),
    plain(YMIF_DOUBLE_ARRAY, u"color", AT(SN, color)),
};
constexpr DesignDesc kSpectralExcludeAreaDesc = design<Ymso_SpectralExcludeAreaNode>(
    u"Ymso_SpectralExcludeAreaNode", u"ymso_SpectralExcludeAreaNode", kSpectralExcludeAreaFields);

// ---- :ExternalReference: both layouts under one type name ----

using ER = Ymos_ExtReference;
using E2 = Ymso_ExternalReferenceNode2;
using E1 = Ymso_ExternalReferenceNode;
// Shared so that the two-layout design below can be stored under the type name that the other one
// gets by default from its own name.
constexpr const char16_t* kExtReferenceType = u"Ymso_ExternalReferenceNode";
// Only the two flags are bound. The file name and the two arrays are plain, so they must be filled
// in apart from the binding.
constexpr FieldDesc kExtReference2Fields[] = {
    enumMember(u"useExternalReference", kBool, AT(E2, useExternalReference),
               AT(ER, useExternalReference)),
    enumMember(u"usingParams", kBool, AT(E2, usingParams), AT(ER, usingParams)),
    plain(YMIF_STRING, u"sourceFile", AT(E2, sourceFile)),
    plain(YMIF_DOUBLE_ARRAY, u"mean", AT(E2, mean)),
    plain(YMIF_DOUBLE_ARRAY, u"stdDev", AT(E2, stdDev)),
};
// The name ends in 2 but the type name does not. The type name alone thus cannot tell the two
// layouts apart; the design name can.
constexpr DesignDesc kExtReference2Desc =
    design<E2>(u"Ymso_ExternalReferenceNode2", u"ymso_ExtReferenceNode2", kExtReference2Fields,
               true, -1, kExtReferenceType);
// The five field names match the layout above, but mean and stdDev are single doubles here instead
// of arrays, and no field is bound. A node of one layout must not be read through the struct of
// the other.
constexpr FieldDesc kExtReferenceFields[] = {
    enumeration(u"useExternalReference", kBool, AT(E1, useExternalReference)),
    enumeration(u"usingParams", kBool, AT(E1, usingParams)),
    plain(YMIF_STRING, u"sourceFile", AT(E1, sourceFile)),
    plain(YMIF_DOUBLE, u"mean", AT(E1, mean)),
    plain(YMIF_DOUBLE, u"stdDev", AT(E1, stdDev)),
};
constexpr DesignDesc kExtReferenceDesc =
    design<E1>(u"Ymso_ExternalReferenceNode", u"ymso_ExtReferenceNode", kExtReferenceFields, true);

// ---- :Elevation ----

constexpr FieldDesc kFillerFields[] = {constant(u"filler", AT(Ymso_FillerNode, filler), 0)};
// The filler field is a constant 0 whose offset is taken from Ymso_FillerNode. The same list
// serves the rotation and output parameter designs, so all three node structs need filler at that
// offset.
constexpr DesignDesc kElevationDesc =
    design<Ymso_ElevationNode>(u"Ymso_ElevationNode", u"ymso_ElevationNode", kFillerFields, true);

// The block file and index are the image's; the rest comes from its
// elevation record when it has one.
using EN = Ymso_ImageElevationNode;
// A field holds one source offset and no record name, so a binding reaches only one record. That
// record is Ymso_Image here, which leaves the four values from the elevation record as plain
// fields.
constexpr FieldDesc kImageElevationFields[] = {
    member(YMIF_STRING, u"blk_file", AT(EN, blk_file), AT(Ymso_Image, blk_file)),
    plain(YMIF_STRING, u"dtm_file", AT(EN, dtm_file)),
    plain(YMIF_STRING, u"units", AT(EN, units)),
    enumeration(u"is_file", kBool, AT(EN, is_file)),
    plain(YMIF_DOUBLE, u"const_value", AT(EN, const_value)),
    member(YMIF_LONG, u"blk_index", AT(EN, blk_index), AT(Ymso_Image, blk_index)),
};
constexpr DesignDesc kImageElevationDesc = design<Ymso_ImageElevationNode>(
    u"Ymso_ImageElevationNode", u"ymso_ImageElevationNode", kImageElevationFields);

// ---- :86Specific ----

constexpr FieldDesc k86SpecificFields[] = {
    enumMember(u"msh_extent_is_pixel_center", kBool,
               AT(Ymso_86SpecificNode, msh_extent_is_pixel_center),
               AT(MI, msh_extent_is_pixel_center)),
    {YMIF_ENUM_ARRAY, u"use_bicubic_spline_resampling", kBool, 0,
     AT(Ymso_86SpecificNode, use_bicubic_spline_resampling), Bind::None, 0, 0},
};
// The resampling field is spelled out because the enumeration builders always give YMIF_ENUM,
// while this is an array of enumerations. It still carries the kBool words, and as it is unbound
// its values are supplied separately.
constexpr DesignDesc k86SpecificDesc = design<Ymso_86SpecificNode>(
    u"Ymso_86SpecificNode", u"ymso_86SpecificNode", k86SpecificFields, true);

// ---- :ImageDodging ----

constexpr FieldDesc kImageDodgingFields[] = {
    enumMember(u"dodge_images", kBool, AT(Ymso_ImageDodgingNode, dodge_images), 0),
};
// The flag is bound at source offset 0, so the address given as the source must be that of the
// flag itself or of a record that begins with it.
constexpr DesignDesc kImageDodgingDesc = design<Ymso_ImageDodgingNode>(
    u"Ymso_ImageDodgingNode", u"ymso_ImageDodgingNode", kImageDodgingFields, true);

// The scalars are the record's; the grids, the per-band arrays and the DRA
// values are laid out by the dodging conversion.
using ID = Ymos_IDInfo;
using DN = Ymso_ImageIDInfoNode;
// One spelling serves as the file's field name, the node member and the source member, so all
// three must agree. A member that is named differently in the two structs needs a written-out
// entry instead.
#define LONG(m) member(YMIF_LONG, u"" #m, AT(DN, m), AT(ID, m))
// Takes only the node member, since the array is not copied from a single source member.
#define ARRAY(m) plain(YMIF_DOUBLE_ARRAY, u"" #m, AT(DN, m))
// The across_images flag is the opposite of the record's individual flag: with individual 1 the
// node gets 0, and with 0 it gets 1. Binding it as a plain member would turn the stored meaning
// around.
constexpr FieldDesc kImageIDInfoFields[] = {
    enumMember(u"stats_valid", kBool, AT(DN, stats_valid), AT(ID, stats_valid)),
    enumMember(u"correctionParam_valid", kBool, AT(DN, correctionParam_valid),
               AT(ID, correctionParam_valid)),
    enumMember(u"use_image_dodging", kBool, AT(DN, use_image_dodging), AT(ID, use_image_dodging)),
    LONG(layer_count),
    enumeration(u"across_images", kBool, AT(DN, across_images), Bind::Negated, AT(ID, individual)),
    LONG(numTilesShorterSide),
    LONG(numTilesX),
    LONG(numTilesY),
    LONG(xSkipStep),
    LONG(ySkipStep),
    LONG(activeXInit),
    LONG(activeYInit),
    LONG(activeWidth),
    LONG(activeHeight),
    LONG(layerwidth),
    LONG(layerheight),
    LONG(tilesizeX),
    LONG(tilesizeY),
    LONG(numLines),
    LONG(numSamples),
    enumMember(u"grid_allocated", kBool, AT(DN, grid_allocated), AT(ID, grid_allocated)),
    ARRAY(meanGrid),
    ARRAY(stdGrid),
    ARRAY(newMeanGrid),
    ARRAY(botGainGrid),
    ARRAY(topGainGrid),
    ARRAY(mean),
    ARRAY(std),
    ARRAY(alpha_wallis_mean),
    ARRAY(one_wallis_alpha),
    ARRAY(minGrey),
    ARRAY(maxGrey),
    enumMember(u"band_independent", kBool, AT(DN, band_independent), AT(ID, band_independent)),
    plain(YMIF_LONG, u"pixeltype", AT(DN, pixeltype)),
    ARRAY(user_min_grey),
    ARRAY(user_max_grey),
    ARRAY(user_min_gain),
    ARRAY(user_max_gain),
    ARRAY(user_percent_change),
    ARRAY(user_max_delta),
    ARRAY(user_comp_limit),
    ARRAY(targetMean),
    ARRAY(targetStdDev),
    {YMIF_ENUM_ARRAY, u"gridStatus", kBool, 0, AT(DN, gridStatus), Bind::None, 0, 0},
};
#undef LONG
#undef ARRAY
// Catches a field dropped or added by mistake in the long list above. It does not notice two
// fields that have changed places.
static_assert(std::size(kImageIDInfoFields) == 44);
constexpr DesignDesc kImageIDInfoDesc = design<Ymso_ImageIDInfoNode>(
    u"Ymso_ImageIDInfoNode", u"ymso_ImageIDInfoNode", kImageIDInfoFields);

// ---- :Rotation and :OutputParameters ----

constexpr DesignDesc kRotationDesc =
    design<Ymso_RotationNode>(u"Ymso_RotationNode", u"ymso_RotationNode", kFillerFields, true);
// Uses the one-field filler list again; only the node struct, and with it the size, differs from
// the other filler designs.
constexpr DesignDesc kOutputParamsDesc = design<Ymso_OutputParamsNode>(
    u"Ymso_OutputParamsNode", u"ymso_OutputParamsNode", kFillerFields, true);

// Each is written only when its first string is set (the gate, field 0).
constexpr FieldDesc kAOIOutputFields[] = {
    member(YMIF_STRING, u"filename", AT(Ymso_FileNameNode, filename), AT(MI, aoiOutputFile))};
// The single-file designs all take the offset of filename from Ymso_FileNameNode and differ only
// in the member of the mosaic record they read.
constexpr FieldDesc kASCIIOutputFields[] = {
    member(YMIF_STRING, u"filename", AT(Ymso_FileNameNode, filename), AT(MI, asciiOutputFile))};
constexpr FieldDesc kMSHOutputFields[] = {
    member(YMIF_STRING, u"filename", AT(Ymso_FileNameNode, filename), AT(MI, mshOutputFile))};
constexpr FieldDesc kUSGSOutputFields[] = {member(
    YMIF_STRING, u"seriesname", AT(Ymso_USGSOutputNode, seriesname), AT(MI, usgsSeriesName))};
// Only filename, field 0, is the gate. An attrname without a filename does not bring about a node.
constexpr FieldDesc kVECOutputFields[] = {
    member(YMIF_STRING, u"filename", AT(Ymso_VECOutputNode, filename), AT(MI, vecOutputFile)),
    member(YMIF_STRING, u"attrname", AT(Ymso_VECOutputNode, attrname), AT(MI, vecAttrName)),
};
// This is the boundary file of the mosaic record, not the aoiOutputFile used by kAOIOutputFields.
constexpr FieldDesc kClipAOINameFields[] = {
    member(YMIF_STRING, u"filename", AT(Ymso_FileNameNode, filename), AT(MI, boundaryAoiFile))};
// The units string has to stay first because it is the gate. An extent of 10.0 with no units set
// therefore leads to no collar node.
constexpr FieldDesc kCollarFields[] = {
    member(YMIF_STRING, u"units", AT(Ymso_CollarNode, units), AT(MI, collarUnits)),
    member(YMIF_DOUBLE, u"extent", AT(Ymso_CollarNode, extent), AT(MI, collarExtent)),
};
// The false and 0 say not a singleton, gated by field 0. The size is that of Ymso_AOIOutputNode
// while the offset comes from Ymso_FileNameNode, so the two structs must agree on where filename
// lies; the same holds for the ASCII, MSH and clip designs.
constexpr DesignDesc kAOIOutputDesc = design<Ymso_AOIOutputNode>(
    u"Ymso_AOIOutputNode", u"ymso_AOIOutputNode", kAOIOutputFields, false, 0);
constexpr DesignDesc kASCIIOutputDesc = design<Ymso_ASCIIOutputNode>(
    u"Ymso_ASCIIOutputNode", u"ymso_ASCIIOutputNode", kASCIIOutputFields, false, 0);
constexpr DesignDesc kMSHOutputDesc = design<Ymso_MSHOutputNode>(
    u"Ymso_MSHOutputNode", u"ymso_MSHOutputNode", kMSHOutputFields, false, 0);
constexpr DesignDesc kUSGSOutputDesc = design<Ymso_USGSOutputNode>(
    u"Ymso_USGSOutputNode", u"ymso_USGSOutputNode", kUSGSOutputFields, false, 0);
constexpr DesignDesc kVECOutputDesc = design<Ymso_VECOutputNode>(
    u"Ymso_VECOutputNode", u"ymso_VECOutputNode", kVECOutputFields, false, 0);
constexpr DesignDesc kClipAOINameDesc = design<Ymso_ClipAOINameNode>(
    u"Ymso_ClipAOINameNode", u"ymso_ClipAOINameNode", kClipAOINameFields, false, 0);
constexpr DesignDesc kCollarDesc =
    design<Ymso_CollarNode>(u"Ymso_CollarNode", u"ymso_CollarNode", kCollarFields, false, 0);

#undef AT

// ---- Descriptor to ymif_DesignCreate call ----
//
// The items of a design, in the order ymif_DesignCreate reads them: per
// field its code, the count of a fixed array, its name, and for an
// enumeration its words and a null.  Each item is an int or a text, and the
// call is made with each in its own type.

struct Item {
  // Only this flag tells the two kinds apart. A null text proves nothing, because it occurs in
  // number items and also as the real item that ends a word list.
  bool isInt;
  // Meaningful when isInt is true, otherwise 0.
  int number;
  // Meaningful when isInt is false; the pointer refers to the literals of the descriptor and is
  // not owned.
  const char16_t* text;
};

// Must count exactly what itemsOf writes, so a new kind of field has to be added to both. For
// kImageDesc the fields give 2, 2, 2 + 5 + 1 = 8 and 2 + 1 = 3, together 15 items.
constexpr size_t itemCount(const DesignDesc& d) {
  size_t n = 0;
  for (const FieldDesc& f : d.fields) {
    // Every field has at least its code and its name.
    n += 2;
    if (f.code == YMIF_DOUBLE_FIXED) n += 1;
    // The extra one is the null that closes the word list, so a kBool field takes 2 + 2 + 1 = 5
    // items.
    if (f.code == YMIF_ENUM || f.code == YMIF_ENUM_ARRAY) n += f.words.size() + 1;
  }
  return n;
}

// The descriptor is a template argument, not a function parameter, because the array size must be
// a constant expression. That requires D to have static storage, as the namespace-scope
// descriptors do.
template <const DesignDesc& D>
constexpr auto itemsOf() {
  // Starts out zeroed, so if itemCount gave too many, the surplus would be passed on as null
  // texts. If it gave too few, the write past the end would stop the constant evaluation and the
  // build.
  std::array<Item, itemCount(D)> items{};
  size_t k = 0;
  for (const FieldDesc& f : D.fields) {
    items[k++] = {true, f.code, nullptr};
    // The count goes between code and name: the color of an image becomes YMIF_DOUBLE_FIXED, 3,
    // u"color".
    if (f.code == YMIF_DOUBLE_FIXED) items[k++] = {true, f.count, nullptr};
    items[k++] = {false, 0, f.name};
    if (f.code == YMIF_ENUM || f.code == YMIF_ENUM_ARRAY) {
      for (const char16_t* w : f.words) items[k++] = {false, 0, w};
      // A variable argument list carries no length, so this null is what ends the words. Without
      // it the next field's code would be taken for another word.
      items[k++] = {false, 0, nullptr};
    }
  }
  return items;
}

// The return type depends on IsInt and is settled at compile time. Variable arguments are not
// converted to what the callee expects, so an int must be passed as an int and a text, even a null
// one, as a pointer; a bare 0 may differ from a pointer in size.
template <bool IsInt>
auto argument(const Item& item) {
  if constexpr (IsInt)
    return item.number;
  else
    return static_cast<const Ytxt_Text*>(item.text);
}

template <const DesignDesc& D, size_t... I>
const Ymif_Design* createWith(Ymif_Dictionary* dictionary, Yerr_ErrorReport** err,
                              std::index_sequence<I...>) {
  // As a constant, each item's isInt can serve as a template argument in the call below, which a
  // run-time value could not.
  static constexpr auto kItems = itemsOf<D>();
  // The items are expanded in index order, so the callee sees them as itemsOf laid them out. The
  // last 0 stands where the code of a further field would be and ends the list. For kImageDesc the
  // call has its three leading arguments, 15 items and this 0.
  return ymif_DesignCreate(dictionary, D.name, err, argument<kItems[I].isInt>(kItems[I])..., 0);
}

// Hides the index sequence, 0 to itemCount(D) - 1, behind a signature that is the same for every
// descriptor. That is what lets the functions share one pointer type in the table.
template <const DesignDesc& D>
const Ymif_Design* createDesign(Ymif_Dictionary* dictionary, Yerr_ErrorReport** err) {
  return createWith<D>(dictionary, err, std::make_index_sequence<itemCount(D)>());
}

// Both halves come from the same D, so an entry cannot pair one design's descriptor with another's
// create function.
template <const DesignDesc& D>
constexpr NodeType entryOf() {
  return {&D, &createDesign<D>};
}

// The entries must stand in the order of the Design enumerators, because nodeType uses the
// enumerator as the index. The mosaic is entry 0 and the collar entry 33, so a new design goes to
// the same place in both lists.
constexpr NodeType kTable[] = {
    entryOf<kMosaicDesc>(),        entryOf<kImageDesc>(),
    entryOf<kResampleDesc>(),      entryOf<kMatchDesc>(),
    entryOf<kCblockDesc>(),        entryOf<kIntersectDesc>(),
    entryOf<kCutlineDesc>(),       entryOf<kOutputDesc>(),
    entryOf<kCBInfoDesc>(),        entryOf<kImageCBInfoDesc>(),
    entryOf<kLayerCBInfoDesc>(),   entryOf<kParabolicDesc>(),
    entryOf<kExponentialDesc>(),   entryOf<kLinearDesc>(),
    entryOf<kConicDesc>(),         entryOf<kCBStatsDesc>(),
    entryOf<kExcludeInfoDesc>(),   entryOf<kSpectralExcludeAreaDesc>(),
    entryOf<kExtReference2Desc>(), entryOf<kExtReferenceDesc>(),
    entryOf<kElevationDesc>(),     entryOf<kImageElevationDesc>(),
    entryOf<k86SpecificDesc>(),    entryOf<kImageDodgingDesc>(),
    entryOf<kImageIDInfoDesc>(),   entryOf<kRotationDesc>(),
    entryOf<kOutputParamsDesc>(),  entryOf<kAOIOutputDesc>(),
    entryOf<kASCIIOutputDesc>(),   entryOf<kMSHOutputDesc>(),
    entryOf<kUSGSOutputDesc>(),    entryOf<kVECOutputDesc>(),
    entryOf<kClipAOINameDesc>(),   entryOf<kCollarDesc>(),
};
// Holds the table and the enumeration to the same length. Two exchanged entries would still pass,
// so the order has to be checked by eye.
static_assert(std::size(kTable) == kDesignCount);

// The gate of a design is a string member, so that a write can test it.
constexpr bool gatesAreStrings() {
  // Runs at compile time over the whole table and skips designs whose gate is -1. The collar
  // passes because its field 0 is a bound YMIF_STRING; a gate of 1 would fail, as the extent is a
  // YMIF_DOUBLE.
  for (const NodeType& t : kTable) {
    const DesignDesc& d = *t.desc;
    if (d.gate >= 0 && (d.fields[static_cast<size_t>(d.gate)].code != YMIF_STRING ||
                        d.fields[static_cast<size_t>(d.gate)].bind != Bind::Member))
      return false;
  }
  return true;
}
// A gate that is not a bound string stops the build here instead of being tested as a string
// during a write.
static_assert(gatesAreStrings());

}  // namespace

// The enumerator is used directly as the index with no range check, so d must be below
// kDesignCount. The reference stays valid for the whole run, since the table is static.
const NodeType& nodeType(Design d) { return kTable[d]; }

}  // namespace sc::mso
