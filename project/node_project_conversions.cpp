// The nodes of the project's geometry and georeference whose reading or
// writing converts: coordinate blocks, the resample settings with their
// transform, match tables, cutlines, outputs, the image elevation and the
// per-image resampling flags.
#include <vector>

#include "node_table.hpp"
#include "ytxt.hpp"

namespace m = sc::mso;

namespace {

// Takes a string read from a node: the text moves to the caller.
Ytxt_Text* takeText(Ymif_String& s) {
  Ytxt_Text* t = s.text;
  // Emptying both the count and the pointer leaves the record nothing to free, so releasing the
  // node later does not free text that the caller now holds. A missing string comes back as null.
  s = {};
  return t;
}

}  // namespace

extern "C" {

/* ---- Coordinate blocks: Object_M ---- */

const Ymif_Design* ymso_CblockNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  // define gives back the design already in the file's dictionary when its layout matches the
  // record, and creates it otherwise, so a repeated call returns the existing design.
  return m::define(f, m::kCblock, err);
}

// Reads the node into a temporary record, checks its parts, then moves the tables into a new block
// owned by the caller. The checks come before the block is made, so a bad part returns null with a
// report while the tables still belong to the record. A node of two parts gives matrices[0] and
// matrices[1] in stored order.
Yfga_CoordBlock* ymso_CblockNodeRead(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_CblockNodeRead";
  return sc::yerr::guard(
      kOrigin, e, static_cast<Yfga_CoordBlock*>(nullptr), [&]() -> Yfga_CoordBlock* {
        m::RecordOwner<Ymso_CblockNode, m::kCblock> node(
            static_cast<Ymso_CblockNode*>(m::readRecord(f, m::kCblock, parent, name, kOrigin, e)));
        if (!node) return nullptr;
        // Every part is a table of points: x in row 0, y in row 1.
        Ymif_BlockParts& parts = node->boundary;
        for (int32_t k = 0; k < parts.count; ++k) {
          // A count above 0 with no array is reported as part 0 missing, and the null array is not
          // indexed.
          const Ygda_BaseData* t = parts.parts ? parts.parts[k] : nullptr;
          if (!t)
            return m::unreadable(e, kOrigin, m::childPath(parent, name), u"part %d is missing", k);
          if (t->rows != 2)
            return m::unreadable(e, kOrigin, m::childPath(parent, name),
                                 u"part %d has %d rows, not the 2 of x and y", k, t->rows);
        }
        Yerr_ErrorReport* cause = nullptr;
        Yfga_CoordBlock* block = yfga_CoordBlockPtrCreate(parts.count, &cause);
        if (!block) return e.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), nullptr;
        for (int32_t k = 0; k < parts.count; ++k) {
          block->matrices[k] = parts.parts[k];
          // The table now belongs to the block. freeRecord deletes whatever tables the array still
          // holds, so leaving the pointer here would free the table twice. The array itself stays
          // with the record.
          parts.parts[k] = nullptr;
        }
        return block;
      });
}

// A null block writes nothing and counts as success. The record borrows the block's matrices
// during the write, so they remain the caller's.
int32_t ymso_CblockNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                             const Yfga_CoordBlock* block, Yerr_ErrorReport** err) {
  return m::writeFrom(f, m::kCblock, parent, name, block, err);
}

/* ---- Resample_Info: the settings, with the transform attached to the node ---- */

const Ymif_Design* ymso_ResampleNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kResample, err);
}

// The settings come from the node's own record and the transform from what is stored at the node's
// path. Both reads must succeed before an info is returned.
Ymso_ResampleInfo* ymso_ResampleNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                         const Ytxt_Text* name, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_ResampleNodeRead";
  return sc::yerr::guard(
      kOrigin, e, static_cast<Ymso_ResampleInfo*>(nullptr), [&]() -> Ymso_ResampleInfo* {
        m::RecordOwner<Ymso_ResampleNode, m::kResample> node(static_cast<Ymso_ResampleNode*>(
            m::readRecord(f, m::kResample, parent, name, kOrigin, e)));
        if (!node) return nullptr;
        Yerr_ErrorReport* cause = nullptr;
        // The owner holds the half-filled info, so the error returns below need no cleanup of
        // their own; release() at the end passes it to the caller.
        sc::own::ResampleInfo info(ymso_ResampleInfoCreate(&cause));
        if (!info) return e.set(cause), nullptr;
        info->grid_sampling_x = node->grid_sampling_x;
        info->grid_sampling_y = node->grid_sampling_y;
        info->rms_tolerance = node->rms_tolerance;
        info->computed_x_rms = node->computed_x_rms;
        info->computed_y_rms = node->computed_y_rms;
        info->computed_total_rms = node->computed_total_rms;
        info->interpolation_type = node->interpolation_type;
        // The stored transform replaces the unity one; none stored leaves none.
        yxfr_XFormFree(&info->transform, nullptr);
        const std::u16string path = m::childPath(parent, name);
        // A null transform is a valid result, so cause decides whether the read failed, not the
        // returned pointer.
        info->transform = yxfr_XFormRead(f, path.c_str(), &cause);
        if (cause)
          return e.fail(kOrigin, __LINE__, cause, u"Error reported by function yxfr_XFormRead"),
                 nullptr;
        return info.release();
      });
}

// The settings go first because the transform is attached at the node's path. If the second step
// fails, -1 is returned with the settings already stored, so -1 does not mean that the file is
// unchanged.
int32_t ymso_ResampleNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                               const Ymso_ResampleInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_ResampleNodeWrite";
  if (!info) return 0;
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    Yerr_ErrorReport* cause = nullptr;
    if (m::writeFrom(f, m::kResample, parent, name, info, &cause) != 0) return e.set(cause), -1;
    // Writing no transform removes one a former write left.
    const std::u16string path = m::childPath(parent, name);
    if (yxfr_XFormWrite(f, path.c_str(), info->transform, &cause) != 0)
      return e.fail(kOrigin, __LINE__, cause, u"Error reported by function yxfr_XFormWrite"), -1;
    return 0;
  });
}

/* ---- Match_Info ---- */

const Ymif_Design* ymso_MatchNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kMatch, err);
}

// Hands the stored table to a new info without copying it. A node without a table gives an info
// whose match_table is null, not an error.
Ymso_MatchInfo* ymso_MatchNodeRead(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                   Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_MatchNodeRead";
  return sc::yerr::guard(
      kOrigin, e, static_cast<Ymso_MatchInfo*>(nullptr), [&]() -> Ymso_MatchInfo* {
        m::RecordOwner<Ymso_MatchNode, m::kMatch> node(
            static_cast<Ymso_MatchNode*>(m::readRecord(f, m::kMatch, parent, name, kOrigin, e)));
        if (!node) return nullptr;
        Yerr_ErrorReport* cause = nullptr;
        Ymso_MatchInfo* info = ymso_MatchInfoCreate(&cause);
        if (!info) return e.set(cause), nullptr;
        info->match_table = node->match_table;
        // The info owns the table from here on; clearing the field keeps freeRecord from deleting
        // it.
        node->match_table = nullptr;
        return info;
      });
}

int32_t ymso_MatchNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                            const Ymso_MatchInfo* info, Yerr_ErrorReport** err) {
  return m::writeFrom(f, m::kMatch, parent, name, info, err);
}

/* ---- Cutline_N and Output_N ---- */

const Ymif_Design* ymso_CutlineNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kCutline, err);
}

Ymso_Cutline* ymso_CutlineNodeRead(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                   Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_CutlineNodeRead";
  return sc::yerr::guard(kOrigin, e, static_cast<Ymso_Cutline*>(nullptr), [&]() -> Ymso_Cutline* {
    // The node only says that the cutline is there; intersect_index is not used.
    m::RecordOwner<Ymso_CutlineNode, m::kCutline> node(
        static_cast<Ymso_CutlineNode*>(m::readRecord(f, m::kCutline, parent, name, kOrigin, e)));
    if (!node) return nullptr;
    // The record is read just to prove that the node exists and has the right type. The slot goes
    // straight to the creator, so its report reaches the caller without a step in between.
    return ymso_CutlineCreate(e);
  });
}

int32_t ymso_CutlineNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                              const Ymso_Cutline* cutline, Yerr_ErrorReport** err) {
  return m::writeFrom(f, m::kCutline, parent, name, cutline, err);
}

const Ymif_Design* ymso_OutputNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kOutput, err);
}

Ymso_Output* ymso_OutputNodeRead(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                 Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_OutputNodeRead";
  return sc::yerr::guard(kOrigin, e, static_cast<Ymso_Output*>(nullptr), [&]() -> Ymso_Output* {
    m::RecordOwner<Ymso_OutputNode, m::kOutput> node(
        static_cast<Ymso_OutputNode*>(m::readRecord(f, m::kOutput, parent, name, kOrigin, e)));
    if (!node) return nullptr;
    Yerr_ErrorReport* cause = nullptr;
    Ymso_Output* out = ymso_OutputCreate(&cause);
    if (!out) return e.set(cause), nullptr;
    // The name moves instead of being copied, and it does so after out exists, so a failed
    // creation leaves it with the record.
    out->filename = takeText(node->filename);
    return out;
  });
}

int32_t ymso_OutputNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                             const Ymso_Output* output, Yerr_ErrorReport** err) {
  return m::writeFrom(f, m::kOutput, parent, name, output, err);
}

/* ---- :Elevation:Image_N ---- */

const Ymif_Design* ymso_ImageElevationNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kImageElevation, err);
}

// Unlike the readers above, this returns the raw record, strings included. It has to be released
// with freeRecord for the same design, since freeing the block alone would leak dtm_file and
// units.
Ymso_ImageElevationNode* ymso_ImageElevationNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                                     const Ytxt_Text* name,
                                                     Yerr_ErrorReport** err) {
  return static_cast<Ymso_ImageElevationNode*>(
      m::readNode(f, m::kImageElevation, parent, name, err));
}

// Builds the record on the stack from two sources: fillRecord copies what lies directly in the
// image, and the elevation fields are added by hand because they sit behind a pointer that its
// flat offsets cannot follow.
int32_t ymso_ImageElevationNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                     const Ymso_Image* image, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_ImageElevationNodeWrite";
  if (!image) return 0;
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    Ymso_ImageElevationNode node{};
    m::fillRecord(m::kImageElevation, image, &node);
    // An image without elevation info is still written; these four fields then keep what the
    // zeroed record and fillRecord gave them.
    if (const Ymso_ElevationInfo* el = image->elevation) {
      // The count includes the terminator, so a name of 7 characters is stored with 8, and 0 marks
      // a missing string. The text is borrowed, so this record must not be passed to freeRecord.
      node.dtm_file = {el->dtm_file ? ytxt_Text_strlen(el->dtm_file) + 1 : 0, el->dtm_file};
      node.units = {el->units ? ytxt_Text_strlen(el->units) + 1 : 0, el->units};
      node.is_file = el->is_file;
      node.const_value = el->const_value;
    }
    return m::writeRecord(f, m::kImageElevation, parent, name, &node, kOrigin, e);
  });
}

/* ---- :86Specific: one resampling flag per image ---- */

const Ymif_Design* ymso_86SpecificNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::k86Specific, err);
}

// No name is given because the node is looked up by type, which relies on the design being a
// singleton in readRecord. The caller gets the raw record with its flag array.
Ymso_86SpecificNode* ymso_86SpecificNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                             Yerr_ErrorReport** err) {
  return static_cast<Ymso_86SpecificNode*>(m::readNode(f, m::k86Specific, parent, nullptr, err));
}

// Gathers one flag per list entry, in list order, and writes the array under the root, since a
// reader can match flags to images by position alone.
int32_t ymso_86SpecificNodeWrite(Yhfs_File* f, const Ytxt_Text* name, const Ymso_MosaicInfo* p,
                                 Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_86SpecificNodeWrite";
  if (!p) return 0;
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    Ymso_86SpecificNode node{};
    m::fillRecord(m::k86Specific, p, &node);
    std::vector<int32_t> flags;
    for (int32_t i = 0; i < ydlm_CountList(p->images); ++i) {
      void* slot = ydlm_GetAddr(p->images, i, nullptr);
      // The list stores pointers to images, hence the double step. An empty entry still adds a 0
      // to keep later positions aligned: flags 1, none, 1 become {1, 0, 1}.
      const Ymso_Image* im = slot ? *static_cast<Ymso_Image**>(slot) : nullptr;
      flags.push_back(im ? im->use_bicubic_spline_resampling : 0);
    }
    // The record points into the vector, so this is set after the last push_back, which could move
    // the data, and flags must live until writeRecord returns. An empty list gives a count of 0.
    node.use_bicubic_spline_resampling = {static_cast<int32_t>(flags.size()), flags.data()};
    return m::writeRecord(f, m::k86Specific, u":", name, &node, kOrigin, e);
  });
}

}  // extern "C"
