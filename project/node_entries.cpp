// The named operations of the nodes that need nothing but the table: thin
// entries over the generic define, read and write.
#include "node_table.hpp"

using sc::mso::define;
using sc::mso::readNode;
using sc::mso::writeFrom;
namespace m = sc::mso;

extern "C" {

/* ---- :Mosaic_Info ---- */

const Ymif_Design* ymso_MosaicNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  // The descriptor constant is what ties a node's define, read and write together. The three must
  // name the same one, or a node would be written under one layout and read under another.
  return define(f, m::kMosaic, err);
}
// Takes no name and passes null for it, so only the parent and the descriptor say which node is
// meant. The cast relies on kMosaic describing a Ymso_MosaicNode; the compiler does not check that
// pairing.
Ymso_MosaicNode* ymso_MosaicNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                     Yerr_ErrorReport** err) {
  return static_cast<Ymso_MosaicNode*>(readNode(f, m::kMosaic, parent, nullptr, err));
}
int32_t ymso_MosaicNodeWrite(Yhfs_File* f, const Ytxt_Text* name, const Ymso_MosaicInfo* p,
                             Yerr_ErrorReport** err) {
  // The parent is fixed at ":", so the caller chooses only the last part of the path: the name
  // Mosaic_Info gives :Mosaic_Info.
  return writeFrom(f, m::kMosaic, u":", name, p, err);
}

const Ymif_Design* ymso_ImageNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kImage, err);
}
// Parent and name both come from the caller, unlike the mosaic node's read, so several nodes of
// this kind can stand side by side under different names.
Ymso_ImageNode* ymso_ImageNodeRead(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                   Yerr_ErrorReport** err) {
  return static_cast<Ymso_ImageNode*>(readNode(f, m::kImage, parent, name, err));
}
// Write and read are not mirror images: this takes the live Ymso_Image, while the read hands back
// a Ymso_ImageNode. Turning that node into an image again is left to the caller.
int32_t ymso_ImageNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                            const Ymso_Image* image, Yerr_ErrorReport** err) {
  return writeFrom(f, m::kImage, parent, name, image, err);
}

const Ymif_Design* ymso_IntersectNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kIntersect, err);
}
Ymso_IntersectNode* ymso_IntersectNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                           const Ytxt_Text* name, Yerr_ErrorReport** err) {
  return static_cast<Ymso_IntersectNode*>(readNode(f, m::kIntersect, parent, name, err));
}
int32_t ymso_IntersectNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                const Ymso_Intersect* intersect, Yerr_ErrorReport** err) {
  // The source is the Ymso_Intersect record, not a Ymso_IntersectNode, so the descriptor has to be
  // the one that fills its node from that type.
  return writeFrom(f, m::kIntersect, parent, name, intersect, err);
}

/* ---- :CB_Info ---- */

const Ymif_Design* ymso_CBInfoNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kCBInfo, err);
}
Ymso_CBInfoNode* ymso_CBInfoNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                     Yerr_ErrorReport** err) {
  return static_cast<Ymso_CBInfoNode*>(readNode(f, m::kCBInfo, parent, nullptr, err));
}
// Takes the same arguments as ymso_MosaicNodeWrite, down to the whole Ymso_MosaicInfo. Only the
// descriptor decides which part of the project is stored, so a mix-up of the two constants would
// still compile.
int32_t ymso_CBInfoNodeWrite(Yhfs_File* f, const Ytxt_Text* name, const Ymso_MosaicInfo* p,
                             Yerr_ErrorReport** err) {
  return writeFrom(f, m::kCBInfo, u":", name, p, err);
}

const Ymif_Design* ymso_ImageCBInfoNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kImageCBInfo, err);
}
Ymso_ImageCBInfoNode* ymso_ImageCBInfoNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                               const Ytxt_Text* name, Yerr_ErrorReport** err) {
  return static_cast<Ymso_ImageCBInfoNode*>(readNode(f, m::kImageCBInfo, parent, name, err));
}
// Shares its source type with ymso_ImageNodeWrite: one image can be written through both entries,
// each giving a separate node, so the caller must give the two different paths.
int32_t ymso_ImageCBInfoNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  const Ymso_Image* image, Yerr_ErrorReport** err) {
  return writeFrom(f, m::kImageCBInfo, parent, name, image, err);
}

/* ---- :Exclude_Info ---- */

const Ymif_Design* ymso_ExcludeInfoNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kExcludeInfo, err);
}
Ymso_ExcludeInfoNode* ymso_ExcludeInfoNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                               Yerr_ErrorReport** err) {
  return static_cast<Ymso_ExcludeInfoNode*>(readNode(f, m::kExcludeInfo, parent, nullptr, err));
}
// The flag is passed by address because writeFrom works from a pointer to its source, here a
// single int32_t instead of a project record.
int32_t ymso_ExcludeInfoNodeWrite(Yhfs_File* f, const Ytxt_Text* name,
                                  const int32_t* hasExcludeAreas, Yerr_ErrorReport** err) {
  return writeFrom(f, m::kExcludeInfo, u":", name, hasExcludeAreas, err);
}

/* ---- :ImageDodging ---- */

const Ymif_Design* ymso_ImageDodgingNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kImageDodging, err);
}
// This is the single node above the per-image records, which go through kImageIDInfo and a read of
// their own that checks counts and builds a Ymos_IDInfo. Here the node structure itself is
// returned.
Ymso_ImageDodgingNode* ymso_ImageDodgingNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                                 Yerr_ErrorReport** err) {
  return static_cast<Ymso_ImageDodgingNode*>(readNode(f, m::kImageDodging, parent, nullptr, err));
}
// Has the same parameter types as ymso_ExcludeInfoNodeWrite, so the compiler cannot tell a dodging
// flag from an exclusion flag passed to the wrong entry.
int32_t ymso_ImageDodgingNodeWrite(Yhfs_File* f, const Ytxt_Text* name, const int32_t* dodgeImages,
                                   Yerr_ErrorReport** err) {
  return writeFrom(f, m::kImageDodging, u":", name, dodgeImages, err);
}

/* ---- :OutputParameters' children, written when their first string is set ---- */

const Ymif_Design* ymso_AOIOutputNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kAOIOutput, err);
}
// The caller supplies the parent here and in the other output children, since they lie one level
// below the top, under :OutputParameters.
Ymso_AOIOutputNode* ymso_AOIOutputNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                           const Ytxt_Text* name, Yerr_ErrorReport** err) {
  return static_cast<Ymso_AOIOutputNode*>(readNode(f, m::kAOIOutput, parent, name, err));
}
// The entry does not look into p: the condition in the heading above is not tested here. Code that
// reads a project back must allow for this node being absent.
int32_t ymso_AOIOutputNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                const Ymso_MosaicInfo* p, Yerr_ErrorReport** err) {
  return writeFrom(f, m::kAOIOutput, parent, name, p, err);
}

const Ymif_Design* ymso_ASCIIOutputNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kASCIIOutput, err);
}
Ymso_ASCIIOutputNode* ymso_ASCIIOutputNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                               const Ytxt_Text* name, Yerr_ErrorReport** err) {
  return static_cast<Ymso_ASCIIOutputNode*>(readNode(f, m::kASCIIOutput, parent, name, err));
}
// All the output children's writes take the whole project record and have the same signature, so
// the descriptor alone separates one from another. A new child needs its own constant in all three
// of its entries.
int32_t ymso_ASCIIOutputNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  const Ymso_MosaicInfo* p, Yerr_ErrorReport** err) {
  return writeFrom(f, m::kASCIIOutput, parent, name, p, err);
}

const Ymif_Design* ymso_MSHOutputNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kMSHOutput, err);
}
// The descriptor and the cast type must change together, as the cast would accept a node of
// another layout without complaint.
Ymso_MSHOutputNode* ymso_MSHOutputNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                           const Ytxt_Text* name, Yerr_ErrorReport** err) {
  return static_cast<Ymso_MSHOutputNode*>(readNode(f, m::kMSHOutput, parent, name, err));
}
int32_t ymso_MSHOutputNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                const Ymso_MosaicInfo* p, Yerr_ErrorReport** err) {
  return writeFrom(f, m::kMSHOutput, parent, name, p, err);
}

const Ymif_Design* ymso_USGSOutputNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kUSGSOutput, err);
}
Ymso_USGSOutputNode* ymso_USGSOutputNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                             const Ytxt_Text* name, Yerr_ErrorReport** err) {
  return static_cast<Ymso_USGSOutputNode*>(readNode(f, m::kUSGSOutput, parent, name, err));
}
// The error slot is handed on untouched. These entries open no Slot of their own, so reporting a
// failure is left wholly to the shared call.
int32_t ymso_USGSOutputNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                 const Ymso_MosaicInfo* p, Yerr_ErrorReport** err) {
  return writeFrom(f, m::kUSGSOutput, parent, name, p, err);
}

const Ymif_Design* ymso_VECOutputNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kVECOutput, err);
}
Ymso_VECOutputNode* ymso_VECOutputNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                           const Ytxt_Text* name, Yerr_ErrorReport** err) {
  return static_cast<Ymso_VECOutputNode*>(readNode(f, m::kVECOutput, parent, name, err));
}
// Parent and name must match those later given to ymso_VECOutputNodeRead; nothing here remembers
// where the node was put.
int32_t ymso_VECOutputNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                const Ymso_MosaicInfo* p, Yerr_ErrorReport** err) {
  return writeFrom(f, m::kVECOutput, parent, name, p, err);
}

const Ymif_Design* ymso_ClipAOINameNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kClipAOIName, err);
}
Ymso_ClipAOINameNode* ymso_ClipAOINameNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                               const Ytxt_Text* name, Yerr_ErrorReport** err) {
  return static_cast<Ymso_ClipAOINameNode*>(readNode(f, m::kClipAOIName, parent, name, err));
}
// Although the node concerns one name, the source is still the whole Ymso_MosaicInfo, so the
// descriptor's fill has to find the value in it.
int32_t ymso_ClipAOINameNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  const Ymso_MosaicInfo* p, Yerr_ErrorReport** err) {
  return writeFrom(f, m::kClipAOIName, parent, name, p, err);
}

const Ymif_Design* ymso_CollarNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kCollar, err);
}
Ymso_CollarNode* ymso_CollarNodeRead(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                     Yerr_ErrorReport** err) {
  return static_cast<Ymso_CollarNode*>(readNode(f, m::kCollar, parent, name, err));
}
// Follows the output children's form: the parent is the caller's and not ":", which sets it apart
// from the filler nodes below.
int32_t ymso_CollarNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                             const Ymso_MosaicInfo* p, Yerr_ErrorReport** err) {
  return writeFrom(f, m::kCollar, parent, name, p, err);
}

/* ---- The filler singletons: :Elevation, :Rotation, :OutputParameters ---- */

const Ymif_Design* ymso_ElevationNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kElevation, err);
}
Ymso_ElevationNode* ymso_ElevationNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                           Yerr_ErrorReport** err) {
  return static_cast<Ymso_ElevationNode*>(readNode(f, m::kElevation, parent, nullptr, err));
}
int32_t ymso_ElevationNodeWrite(Yhfs_File* f, const Ytxt_Text* name, Yerr_ErrorReport** err) {
  // A filler node carries nothing from the project, so the entry has no source parameter and
  // supplies a zeroed record. Being static and const, it is built once and shared by every call.
  static const Ymso_FillerNode kZero{};
  return writeFrom(f, m::kElevation, u":", name, &kZero, err);
}

const Ymif_Design* ymso_RotationNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kRotation, err);
}
Ymso_RotationNode* ymso_RotationNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                         Yerr_ErrorReport** err) {
  return static_cast<Ymso_RotationNode*>(readNode(f, m::kRotation, parent, nullptr, err));
}
// Differs from the elevation write only in its descriptor; the source is again a Ymso_FillerNode,
// the node's own form and not a project record.
int32_t ymso_RotationNodeWrite(Yhfs_File* f, const Ytxt_Text* name, Yerr_ErrorReport** err) {
  static const Ymso_FillerNode kZero{};
  return writeFrom(f, m::kRotation, u":", name, &kZero, err);
}

const Ymif_Design* ymso_OutputParamsNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return define(f, m::kOutputParams, err);
}
Ymso_OutputParamsNode* ymso_OutputParamsNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                                 Yerr_ErrorReport** err) {
  return static_cast<Ymso_OutputParamsNode*>(readNode(f, m::kOutputParams, parent, nullptr, err));
}
// The node itself holds only filler, but its path is the parent of the output children above.
// Writing it as OutputParameters gives :OutputParameters, the parent those entries then have to be
// given.
int32_t ymso_OutputParamsNodeWrite(Yhfs_File* f, const Ytxt_Text* name, Yerr_ErrorReport** err) {
  static const Ymso_FillerNode kZero{};
  return writeFrom(f, m::kOutputParams, u":", name, &kZero, err);
}

}  // extern "C"
