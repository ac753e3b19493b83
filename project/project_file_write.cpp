// The project file's writer: the whole tree of a project, node after node in
// the file's order, into an existing file updated in place or a new one.
//
// Two rules keep the file sound:
//   - every change is checked, and the first that fails ends the write and
//     abandons the file: the old file keeps its bytes (the platform saves
//     only at a committing close) and a new one is never made;
//   - the writer removes what the project no longer holds (numbered nodes
//     past the end of a list, per-image nodes of images without that data,
//     stale surface, statistics, match, transform and output-area nodes),
//     so that a rewritten file reads back as the project it was written
//     from.  Nodes the writer does not know are kept.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "node_table.hpp"
#include "project_file_internal.hpp"
#include "project_internal.hpp"
#include "radiometry_records_internal.hpp"
#include "yfio.h"
#include "yfnp.h"
#include "ymos_colour_balance.h"
#include "ymso_project_file.h"

namespace sc::mso {

// Reads the number N out of a name made of prefix, N and suffix, and returns 0 for every other
// name. Since list nodes are numbered from 1, 0 can stand for "not one of ours", and prune leaves
// such names alone.
int64_t numberedChild(std::u16string_view name, std::u16string_view prefix,
                      std::u16string_view suffix) {
  // The strict size test leaves at least one character between prefix and suffix. Without it the
  // two could overlap in a short name, and digits[0] below would read from an empty view.
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix))
    return 0;
  // For "Image_12_LikeArea" with prefix "Image_" and suffix "_LikeArea" this leaves "12". With an
  // empty suffix it leaves "12_LikeArea", which is refused below, so the two families of names
  // never mix.
  const std::u16string_view digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // Only the numbers the writer makes: decimal without a leading zero.
  if (digits.size() > 9 || digits[0] == u'0') return 0;
  // At most nine digits reach this point, so n stays at or below 999999999. That also fits an
  // int32_t, which the callers rely on when they cast n - 1 to a list index.
  int64_t n = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return 0;
    n = 10 * n + (c - u'0');
  }
  return n;
}

// The inverse of numberedChild for positive numbers of up to nine digits: "Image_", 12 and
// "_LikeArea" give "Image_12_LikeArea". The two must agree on the form of the name, or prune would
// no longer recognise the nodes written here.
std::u16string numbered(const char16_t* prefix, int64_t n, const char16_t* suffix) {
  std::u16string s(prefix);
  // std::to_string yields plain ASCII characters, so each one can be widened to char16_t by
  // itself.
  for (char c : std::to_string(n)) s.push_back(static_cast<char16_t>(c));
  s.append(suffix);
  return s;
}

}  // namespace sc::mso

namespace {

using sc::mso::childPath;
using sc::mso::entry;
using sc::mso::numbered;
constexpr const char16_t* kOrigin = u"ymso_MosaicWrite";

// One write: the open file and the first failure.  Each step returns false
// once a change failed, and the report names the node (or carries the
// message the file's readers know) with the platform's report as cause.
class Writer {
 public:
  // Borrows both the file and the report slot, which must outlive the Writer. It never closes the
  // file; ymso_MosaicWrite commits or abandons it.
  Writer(Yhfs_File* file, sc::yerr::Slot& e) : f_(file), e_(e) {}

  Yhfs_File* file() const { return f_; }

  // A checked change: `call` is given the slot of its report.
  template <typename Call>
  bool check(const std::u16string& what, Call call) {
    // A call succeeds only when it returns 0 and also leaves no report. A nonzero result without a
    // report still fails, with a null cause, and a report beside a 0 result counts as a failure
    // too.
    Yerr_ErrorReport* cause = nullptr;
    if (call(&cause) == 0 && !cause) return true;
    // The text goes in as an argument of "%s" and not as the format itself, so a percent sign in a
    // node path is not read as a conversion.
    e_.fail(kOrigin, __LINE__, cause, u"%s", what.c_str());
    return false;
  }
  static std::u16string cannotWrite(const std::u16string& path) { return u"Cannot write " + path; }

  // The lookup's own report is dropped here, because a node that is not found is an ordinary
  // answer and must not fill the slot that holds the write's first failure.
  bool exists(const std::u16string& path) const {
    sc::yerr::Owned dropped;
    return yhfs_EntrySeek(f_, YHFS_SEEK_PATH, path.c_str(), &dropped) != nullptr;
  }

  // Removes the child when it is there.
  bool remove(const std::u16string& parent, const std::u16string& name) {
    // A child that is already absent counts as removed. Callers can therefore ask for the removal
    // of optional nodes without knowing what an earlier write left, and in a new file these
    // requests pass straight through.
    if (!exists(childPath(parent.c_str(), name.c_str()))) return true;
    return check(u"Cannot remove " + childPath(parent.c_str(), name.c_str()),
                 [&](Yerr_ErrorReport** r) {
                   return yhfs_ObjectDelete(f_, parent.c_str(), name.c_str(), YHFS_BY_NAME, r);
                 });
  }

  // Removes every child of parent named prefix N suffix whose N is not to
  // be kept.
  bool prune(const std::u16string& parent, const char16_t* prefix, const char16_t* suffix,
             const std::function<bool(int64_t)>& keep) {
    // A parent that cannot be found has no children to prune, so that case is a success and its
    // report is dropped.
    sc::yerr::Owned dropped;
    const Yhfs_Entry* p = yhfs_EntrySeek(f_, YHFS_SEEK_PATH, parent.c_str(), &dropped);
    if (!p) return true;
    // The names are copied first and removed in a second loop. Deleting inside the first one would
    // change the child list while it is walked by index, so that a child could be skipped; the
    // entry p is not used once removal begins.
    std::vector<std::u16string> gone;
    for (int32_t i = 0; i < yhfs_EntryChildCount(p); ++i) {
      const Ytxt_Text* name = yhfs_EntryChildName(p, i);
      const int64_t n = name ? sc::mso::numberedChild(name, prefix, suffix) : 0;
      // Names that do not fit the pattern give n == 0 and stay, which is how foreign nodes
      // survive. keep is therefore only asked about numbers from 1 upwards.
      if (n > 0 && !keep(n)) gone.emplace_back(name);
    }
    for (const std::u16string& name : gone)
      if (!remove(parent, name)) return false;
    return true;
  }
  // The children numbered past count.
  bool pruneAfter(const std::u16string& parent, const char16_t* prefix, int64_t count,
                  const char16_t* suffix = u"") {
    // With count 3, the nodes numbered 4 and 5 of a formerly longer list go and 1 to 3 stay. A
    // count of 0 removes the whole family.
    return prune(parent, prefix, suffix, [count](int64_t n) { return n <= count; });
  }

  // The georeference attached to a node (null removes what a former write
  // left).
  bool georeference(const std::u16string& path, const Yprj_ProParameters* pro,
                    const Yprj_MapInfo* mapInfo) {
    // The two records are written one after the other, and && keeps the second from being tried
    // once the first has failed. Null pointers are passed on as they are, since they ask for a
    // removal.
    return check(u"Cannot write the projection parameters of " + path,
                 [&](Yerr_ErrorReport** r) {
                   return yprj_ProParametersWrite(f_, path.c_str(), pro, r);
                 }) &&
           check(u"Cannot write the map information of " + path, [&](Yerr_ErrorReport** r) {
             return yprj_MapInfoWrite(f_, path.c_str(), mapInfo, r);
           });
  }

  // Object_1 ... Object_M of the native state under path; later ones go.
  bool geometry(const std::u16string& path, const Ymso_Object* object) {
    // An absent object, native state or block array gives m = 0. Nothing is written then, and the
    // pruning at the end removes each Object_N left by an earlier write.
    const Ymos_CoordinateBlockArray* a = object ? object->native : nullptr;
    const int32_t m = a && a->blocks ? a->count : 0;
    for (int32_t k = 0; k < m; ++k) {
      // Blocks are counted from 0 and nodes from 1, so blocks[0] becomes Object_1.
      const std::u16string name = numbered(u"Object_", k + 1, u"");
      if (!a->blocks[k]) continue;
      if (!check(cannotWrite(childPath(path.c_str(), name.c_str())), [&](Yerr_ErrorReport** r) {
            return ymso_CblockNodeWrite(f_, path.c_str(), name.c_str(), a->blocks[k], r);
          }))
        return false;
    }
    return pruneAfter(path, u"Object_", m);
  }

 private:
  Yhfs_File* f_;
  sc::yerr::Slot& e_;
};

// A list that was never made counts as empty, so its loops do not run and pruneAfter with 0 clears
// its nodes.
int32_t count(const Ydlm_List* list) { return list ? ydlm_CountList(list) : 0; }

// ---- :Mosaic_Info ----

bool writeImage(Writer& w, const Ymso_Image* im, int32_t n) {
  Yhfs_File* f = w.file();
  const std::u16string name = numbered(u"Image_", n, u"");
  const std::u16string path = childPath(u":Mosaic_Info", name.c_str());
  if (!w.check(Writer::cannotWrite(path), [&](Yerr_ErrorReport** r) {
        return ymso_ImageNodeWrite(f, u":Mosaic_Info", name.c_str(), im, r);
      }))
    return false;
  if (im->resampleInfo) {
    if (!w.check(Writer::cannotWrite(path + u":Resample_Info"), [&](Yerr_ErrorReport** r) {
          return ymso_ResampleNodeWrite(f, path.c_str(), u"Resample_Info", im->resampleInfo, r);
        }))
      return false;
  } else if (!w.remove(path, u"Resample_Info")) {
    return false;
  }
  if (im->matchInfo) {
    if (!w.check(Writer::cannotWrite(path + u":Match_Info"), [&](Yerr_ErrorReport** r) {
          return ymso_MatchNodeWrite(f, path.c_str(), u"Match_Info", im->matchInfo, r);
        }))
      return false;
  } else if (!w.remove(path, u"Match_Info")) {
    return false;
  }
  // A block image keeps its calibration's georeference with its transform.
  const Yrec_CalibrationInfo* cal = im->calibration;
  if (!w.check(u"Cannot write the calibration transform of " + path, [&](Yerr_ErrorReport** r) {
        return yxfr_XFormWrite(f, path.c_str(), cal ? cal->transform : nullptr, r);
      }))
    return false;
  if (!w.georeference(path, cal ? cal->proParameters : im->proParameters,
                      cal ? cal->mapInfo : im->mapInfo))
    return false;
  return w.geometry(path, im->object);
}

// The root node is written first, then its georeference, then the four lists, and the surplus
// numbered nodes go last. The position in a list sets the node's number: entry 0 is Image_1, and a
// null entry is passed over without its number going to the next one.
bool writeMosaicInfo(Writer& w, const Ymso_MosaicInfo* p) {
  Yhfs_File* f = w.file();
  const std::u16string root = u":Mosaic_Info";
  if (!w.check(Writer::cannotWrite(root),
               [&](Yerr_ErrorReport** r) { return ymso_MosaicNodeWrite(f, u"Mosaic_Info", p, r); }))
    return false;
  if (!w.georeference(root, p->proParameters, p->mapInfo)) return false;
  const int32_t images = count(p->images);
  for (int32_t i = 0; i < images; ++i)
    if (const Ymso_Image* im = entry<Ymso_Image>(p->images, i))
      if (!writeImage(w, im, i + 1)) return false;
  const int32_t intersects = count(p->intersects);
  for (int32_t i = 0; i < intersects; ++i) {
    const std::u16string name = numbered(u"Intersect_", i + 1, u"");
    const Ymso_Intersect* in = entry<Ymso_Intersect>(p->intersects, i);
    if (in && !w.check(Writer::cannotWrite(childPath(root.c_str(), name.c_str())),
                       [&](Yerr_ErrorReport** r) {
                         return ymso_IntersectNodeWrite(f, root.c_str(), name.c_str(), in, r);
                       }))
      return false;
  }
  const int32_t cutlines = count(p->cutlines);
  for (int32_t i = 0; i < cutlines; ++i) {
    const std::u16string name = numbered(u"Cutline_", i + 1, u"");
    const std::u16string path = childPath(root.c_str(), name.c_str());
    const Ymso_Cutline* c = entry<Ymso_Cutline>(p->cutlines, i);
    if (!c) continue;
    // The || chain stops at the first failure, so the georeference and the geometry are attached
    // only after the cutline's own node has been written.
    if (!w.check(Writer::cannotWrite(path),
                 [&](Yerr_ErrorReport** r) {
                   return ymso_CutlineNodeWrite(f, root.c_str(), name.c_str(), c, r);
                 }) ||
        !w.georeference(path, c->proParameters, c->mapInfo) || !w.geometry(path, c->object))
      return false;
  }
  const int32_t outputs = count(p->outputs);
  for (int32_t i = 0; i < outputs; ++i) {
    const std::u16string name = numbered(u"Output_", i + 1, u"");
    const std::u16string path = childPath(root.c_str(), name.c_str());
    const Ymso_Output* o = entry<Ymso_Output>(p->outputs, i);
    if (!o) continue;
    if (!w.check(Writer::cannotWrite(path),
                 [&](Yerr_ErrorReport** r) {
                   return ymso_OutputNodeWrite(f, root.c_str(), name.c_str(), o, r);
                 }) ||
        !w.georeference(path, o->proParameters, o->mapInfo) || !w.geometry(path, o->object))
      return false;
  }
  // The list lengths are the limits here. If the project went from five images to three, Image_4
  // and Image_5 are removed at this point together with whatever is stored below them.
  return w.pruneAfter(root, u"Image_", images) && w.pruneAfter(root, u"Intersect_", intersects) &&
         w.pruneAfter(root, u"Cutline_", cutlines) && w.pruneAfter(root, u"Output_", outputs);
}

// ---- :CB_Info ----

constexpr const char16_t* kSurfaceNodes[] = {u"ParabolicCBInfo", u"ExponentialCBInfo",
                                             u"LinearCBInfo", u"ConicCBInfo"};

bool writeBand(Writer& w, const std::u16string& image, int32_t band, const Ymos_CBInfo* info) {
  // band is counted from 1, as in the node name: the first entry of cbInfos is Layer_1.
  const std::u16string name = numbered(u"Layer_", band, u"");
  if (!info) return w.remove(image, name);
  // The method is checked before the layer is touched, because it is also an index into
  // kSurfaceNodes. The getter's report is deleted and replaced by the fixed message; the lambda
  // that returns -1 exists only to send that message through check.
  Yerr_ErrorReport* cause = nullptr;
  const int32_t method = ymos_CBInfoGetSurfaceMethod(info, &cause);
  if (cause || method < YMOS_SURFACE_PARABOLIC || method > YMOS_SURFACE_CONIC) {
    yerr_DeleteErrorReport(cause);
    return w.check(u"Unknown surface method!", [](Yerr_ErrorReport**) { return -1; });
  }
  const std::u16string layer = childPath(image.c_str(), name.c_str());
  if (!w.check(Writer::cannotWrite(layer), [&](Yerr_ErrorReport** r) {
        return sc::mso::writeLayerCBInfo(w.file(), image.c_str(), name.c_str(), info, r);
      }))
    return false;
  // Only the surface node of the current method may remain. A band that changed from the first
  // method to the third keeps LinearCBInfo, and a ParabolicCBInfo from the earlier write is
  // removed. This depends on kSurfaceNodes being in the order of the method values.
  for (int32_t s = 0; s < 4; ++s)
    if (s != method && !w.remove(layer, kSurfaceNodes[s])) return false;
  // No statistics is a normal state of a band, so the getter's report is dropped and the answer
  // only decides whether an old CBStats node must go.
  sc::yerr::Owned dropped;
  return ymos_CBInfoGetStats(info, &dropped) ? true : w.remove(layer, u"CBStats");
}

bool writeCBInfo(Writer& w, const Ymso_MosaicInfo* p) {
  const std::u16string root = u":CB_Info";
  if (!w.check(Writer::cannotWrite(root), [&](Yerr_ErrorReport** r) {
        return ymso_CBInfoNodeWrite(w.file(), u"CB_Info", p, r);
      }))
    return false;
  const int32_t images = count(p->images);
  // Tells whether image n, counted from 1, is to have a node here. The write loop and the final
  // prune both use it, so they cannot disagree. The test n <= images comes first because prune
  // passes numbers taken from the file, which may lie beyond the list.
  auto balanced = [&](int64_t n) {
    const Ymso_Image* im = n <= images ? entry<Ymso_Image>(p->images, int32_t(n - 1)) : nullptr;
    // Any nonzero autoBalance makes this false for every image. No image node is then written, and
    // the prune at the end removes all those already in the file.
    return p->autoBalance == 0 && im && im->cbInfos;
  };
  for (int32_t i = 0; i < images; ++i) {
    if (!balanced(i + 1)) continue;
    const Ymso_Image* im = entry<Ymso_Image>(p->images, i);
    const std::u16string name = numbered(u"Image_", i + 1, u"");
    const std::u16string path = childPath(root.c_str(), name.c_str());
    if (!w.check(Writer::cannotWrite(path), [&](Yerr_ErrorReport** r) {
          return ymso_ImageCBInfoNodeWrite(w.file(), root.c_str(), name.c_str(), im, r);
        }))
      return false;
    // The band count is limited by the size of the block. If nbands is 7 but the array has room
    // for 4 pointers, Layer_1 to Layer_4 are handled and the prune below removes Layer_5 and
    // later.
    const int32_t bands = sc::mso::heapEntries(im->cbInfos, p->nbands);
    for (int32_t b = 0; b < bands; ++b)
      if (!writeBand(w, path, b + 1, im->cbInfos[b])) return false;
    if (!w.pruneAfter(path, u"Layer_", bands)) return false;
  }
  return w.prune(root, u"Image_", u"", balanced);
}

// ---- :Exclude_Info ----

bool rangesInUse(const Ymso_Image* im) {
  return im->spectralExcludeArea && im->spectralExcludeArea->bSpectralExcludeArea;
}

bool writeExcludeInfo(Writer& w, const Ymso_MosaicInfo* p) {
  const std::u16string root = u":Exclude_Info";
  const int32_t images = count(p->images);
  // Found in a pass of its own because the value is stored in the root node, which is written
  // before any image node. One image with an area or with ranges in use is enough to set it.
  int32_t has = 0;
  for (int32_t i = 0; i < images; ++i)
    if (const Ymso_Image* im = entry<Ymso_Image>(p->images, i))
      if (im->exclusionAoi || rangesInUse(im)) has = 1;
  if (!w.check(Writer::cannotWrite(root), [&](Yerr_ErrorReport** r) {
        return ymso_ExcludeInfoNodeWrite(w.file(), u"Exclude_Info", &has, r);
      }))
    return false;
  if (has) {
    for (int32_t i = images - 1; i >= 0; --i) {
      const Ymso_Image* im = entry<Ymso_Image>(p->images, i);
      if (!im) continue;
      const std::u16string aoi = numbered(u"Image_", i + 1, u"");
      const std::u16string like = numbered(u"Image_", i + 1, u"_LikeArea");
      if (im->exclusionAoi) {
        if (!w.check(Writer::cannotWrite(childPath(root.c_str(), aoi.c_str())),
                     [&](Yerr_ErrorReport** r) {
                       return yaoi_WriteAoiToHfsFile(w.file(), root.c_str(), aoi.c_str(),
                                                     im->exclusionAoi, r);
                     }))
          return false;
      } else if (!w.remove(root, aoi)) {
        return false;
      }
      if (rangesInUse(im)) {
        if (!w.check(Writer::cannotWrite(childPath(root.c_str(), like.c_str())),
                     [&](Yerr_ErrorReport** r) {
                       return ymso_SpectralExcludeAreaNodeWrite(
                           w.file(), root.c_str(), like.c_str(), im->spectralExcludeArea, r);
                     }))
          return false;
      } else if (!w.remove(root, like)) {
        return false;
      }
    }
  }
  // Without exclusion data no image keeps a node; past the images none does.
  const int64_t kept = has ? images : 0;
  return w.pruneAfter(root, u"Image_", kept) && w.pruneAfter(root, u"Image_", kept, u"_LikeArea");
}

// ---- The nodes of images after :ExternalReference ----

// parent:Image_N for every image that `holds` with the node `write` makes
// (its failure reported as `message`); the others' nodes go.
bool perImage(
    Writer& w, const Ymso_MosaicInfo* p, const std::u16string& parent,
    const std::function<bool(const Ymso_Image*)>& holds,
    const std::function<int32_t(const Ymso_Image*, const Ytxt_Text*, Yerr_ErrorReport**)>& write,
    const char16_t* message) {
  const int32_t images = count(p->images);
  for (int32_t i = 0; i < images; ++i) {
    const Ymso_Image* im = entry<Ymso_Image>(p->images, i);
    if (!im || !holds(im)) continue;
    const std::u16string name = numbered(u"Image_", i + 1, u"");
    if (!w.check(message, [&](Yerr_ErrorReport** r) { return write(im, name.c_str(), r); }))
      return false;
  }
  // The same holds that chose the images to write decides which nodes stay. A node goes when its
  // number is past the list, its entry is null or the image no longer has the data.
  return w.prune(parent, u"Image_", u"", [&](int64_t n) {
    const Ymso_Image* im = n <= images ? entry<Ymso_Image>(p->images, int32_t(n - 1)) : nullptr;
    return im && holds(im);
  });
}

// Writes the nodes from :ExternalReference to :ImageDodging. For elevation and dodging the parent
// node is written before perImage puts the image nodes under it, and a failure at any step skips
// all the later ones.
bool writeTail(Writer& w, const Ymso_MosaicInfo* p) {
  Yhfs_File* f = w.file();
  if (!w.check(Writer::cannotWrite(u":ExternalReference"), [&](Yerr_ErrorReport** r) {
        return ymso_ExtReferenceNodeWrite(f, u"ExternalReference", p, r);
      }))
    return false;
  if (!w.check(Writer::cannotWrite(u":Elevation"),
               [&](Yerr_ErrorReport** r) { return ymso_ElevationNodeWrite(f, u"Elevation", r); }) ||
      !perImage(
          w, p, u":Elevation", [](const Ymso_Image* im) { return im->blk_file != nullptr; },
          [&](const Ymso_Image* im, const Ytxt_Text* name, Yerr_ErrorReport** r) {
            return ymso_ImageElevationNodeWrite(f, u":Elevation", name, im, r);
          },
          u"Error writing elevation data to HFS file!"))
    return false;
  if (!w.check(Writer::cannotWrite(u":86Specific"), [&](Yerr_ErrorReport** r) {
        return ymso_86SpecificNodeWrite(f, u"86Specific", p, r);
      }))
    return false;
  // The clip boundary sits directly under the root of the file, so no parent's rewrite takes care
  // of it; without a clip area it has to be removed by name.
  if (p->clipAoi) {
    if (!w.check(u"Error writing clip boundary to HFS file!", [&](Yerr_ErrorReport** r) {
          return yaoi_WriteAoiToHfsFile(f, u":", u"Clip_Boundary", p->clipAoi, r);
        }))
      return false;
  } else if (!w.remove(u":", u"Clip_Boundary")) {
    return false;
  }
  if (!w.check(Writer::cannotWrite(u":ImageDodging"),
               [&](Yerr_ErrorReport** r) {
                 return ymso_ImageDodgingNodeWrite(f, u"ImageDodging", &p->dodge_images, r);
               }) ||
      !perImage(
          w, p, u":ImageDodging", [](const Ymso_Image* im) { return im->idInfo != nullptr; },
          [&](const Ymso_Image* im, const Ytxt_Text* name, Yerr_ErrorReport** r) {
            return ymso_ImageIDInfoNodeWrite(f, u":ImageDodging", name, im->idInfo, r);
          },
          u"Error writing filter data to HFS file!"))
    return false;
  return true;
}

bool writeRotation(Writer& w, const Ymso_MosaicInfo* p) {
  Yhfs_File* f = w.file();
  if (!w.check(Writer::cannotWrite(u":Rotation"),
               [&](Yerr_ErrorReport** r) { return ymso_RotationNodeWrite(f, u"Rotation", r); }))
    return false;
  const int32_t outputs = count(p->outputs);
  // Takes the node's number, counted from 1, and serves both the write loop and the prune. An
  // output that has lost its rotation therefore also loses its transform node.
  auto rotated = [&](int64_t n) {
    const Ymso_Output* o = n <= outputs ? entry<Ymso_Output>(p->outputs, int32_t(n - 1)) : nullptr;
    return o && o->rotation;
  };
  for (int32_t i = 0; i < outputs; ++i) {
    if (!rotated(i + 1)) continue;
    const std::u16string name = numbered(u"Output_", i + 1, u"");
    const Ymso_Output* o = entry<Ymso_Output>(p->outputs, i);
    if (!w.check(u"Error writing transform for rotated ortho!", [&](Yerr_ErrorReport** r) {
          return yxfr_XFormWriteWithName(f, u":Rotation", o->rotation, name.c_str(), r);
        }))
      return false;
  }
  return w.prune(u":Rotation", u"Output_", u"", rotated);
}

bool writeOutputParameters(Writer& w, const Ymso_MosaicInfo* p) {
  Yhfs_File* f = w.file();
  const std::u16string root = u":OutputParameters";
  if (!w.check(u"Error writing output parameters to HFS file!", [&](Yerr_ErrorReport** r) {
        return ymso_OutputParamsNodeWrite(f, u"OutputParameters", r);
      }))
    return false;
  // The output-area nodes go, the vector one with them, and the one of the
  // project's output area is written again.
  for (const char16_t* n : {u"AOI", u"MSH", u"USGS", u"ASCII", u"VEC"})
    if (!w.remove(root, n)) return false;
  using NodeWrite = int32_t (*)(Yhfs_File*, const Ytxt_Text*, const Ytxt_Text*,
                                const Ymso_MosaicInfo*, Yerr_ErrorReport**);
  // The switch only chooses a writer, a node name and a message; the single call after it does the
  // work. An output area with no case leaves write null, and then no area node exists, because all
  // five were removed above.
  NodeWrite write = nullptr;
  const char16_t* node = nullptr;
  const char16_t* message = nullptr;
  switch (p->outputArea) {
    case YMSO_AREA_MULTI_AOI:
    case YMSO_AREA_SINGLE_AOI:
      // Both AOI kinds share this choice: the presence of aoiOutputFile, and not the area kind,
      // decides between the AOI and the ASCII node.
      if (p->aoiOutputFile) {
        write = ymso_AOIOutputNodeWrite, node = u"AOI";
        message = u"Error writing AOI output parameters to HFS file!";
      } else {
        write = ymso_ASCIIOutputNodeWrite, node = u"ASCII";
        message = u"Error writing ASCII output parameters to HFS file!";
      }
      break;
    case YMSO_AREA_MAP_SERIES:
      write = ymso_MSHOutputNodeWrite, node = u"MSH";
      message = u"Error writing MSH output parameters to HFS file!";
      break;
    case YMSO_AREA_USGS:
      write = ymso_USGSOutputNodeWrite, node = u"USGS";
      message = u"Error writing USGS Map output parameters to HFS file!";
      break;
    case YMSO_AREA_VECTOR:
    case YMSO_AREA_VECTOR_ATTRIBUTE:
      write = ymso_VECOutputNodeWrite, node = u"VEC";
      message = u"Error writing VEC output parameters to HFS file!";
      break;
    default:
      break;
  }
  if (write &&
      !w.check(message, [&](Yerr_ErrorReport** r) { return write(f, root.c_str(), node, p, r); }))
    return false;
  if (p->boundaryAoiFile) {
    if (!w.check(Writer::cannotWrite(root + u":BoundaryAOI"), [&](Yerr_ErrorReport** r) {
          return ymso_ClipAOINameNodeWrite(f, root.c_str(), u"BoundaryAOI", p, r);
        }))
      return false;
  } else if (!w.remove(root, u"BoundaryAOI")) {
    return false;
  }
  // The collar node is removed and made anew on each write, so nothing from its former content can
  // remain beneath it.
  if (!w.remove(root, u"COLLAR")) return false;
  return w.check(u"Error writing Collar parameters to HFS file!", [&](Yerr_ErrorReport** r) {
    return ymso_CollarNodeWrite(f, root.c_str(), u"COLLAR", p, r);
  });
}

// Opens the file part of the name: "r+b" when it exists, else a new file.
Yhfs_File* openForWrite(const Ytxt_Text* fileName, Yint_InitData* init, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  // parts owns the parsed strings, and file below points into them, so parts has to live until the
  // open or create call is done. The file that is returned belongs to the caller; null means that
  // the failure is already in e.
  sc::own::Names parts(yfnp_FileNodeListParse(fileName, &cause));
  if (!parts || parts->count < 1)
    return e.fail(kOrigin, __LINE__, cause, u"Error reported by function yfnp_FileNodeListParse"),
           nullptr;
  const Ytxt_Text* file = parts->strings[0];
  Yhfs_File* f = nullptr;
  if (yfio_FileExists(file)) {
    f = yhfs_FileOpen(file, u"r+b", init, &cause);
    if (!f) e.fail(kOrigin, __LINE__, cause, u"Error reported by function yhfs_FileOpen");
  } else {
    f = yhfs_FileCreate(file, init, &cause, 0);
    if (!f) e.fail(kOrigin, __LINE__, cause, u"Error reported by function yhfs_FileCreate");
  }
  return f;
}

}  // namespace

extern "C" {

void ymso_MosaicWrite(const Ytxt_Text* fileName, const Ymso_MosaicInfo* project,
                      Yint_InitData* init, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // Declared outside the lambda so that the code after the guard can still reach a file that was
  // open when a step failed.
  Yhfs_File* f = nullptr;
  // Write:
  //   1. open the file (update) or create it;
  //   2. the tree in the file's order, each part removing what it no longer
  //      holds;
  //   3. the committing close; on any failure the file is abandoned instead.
  const int32_t done = sc::yerr::guard(kOrigin, e, -1, [&]() -> int32_t {
    if (!fileName || !project) return e.fail(kOrigin, __LINE__, nullptr, u"No file or project"), -1;
    f = openForWrite(fileName, init, e);
    if (!f) return -1;
    Writer w(f, e);
    // The || chain fixes the order of the parts and stops at the first that fails. Its report is
    // already in e, so only -1 has to be returned.
    if (!writeMosaicInfo(w, project) || !writeCBInfo(w, project) || !writeExcludeInfo(w, project) ||
        !writeTail(w, project) || !writeRotation(w, project) || !writeOutputParameters(w, project))
      return -1;
    Yerr_ErrorReport* cause = nullptr;
    Yhfs_File* closing = f;
    // f is cleared before the close so that a failed close does not hand the same file to
    // yhfs_FileAbandon below. From here on the close alone is responsible for it.
    f = nullptr;
    if (yhfs_FileClose(closing, &cause) != 0)
      return e.fail(kOrigin, __LINE__, cause, u"Error reported by function yhfs_FileClose"), -1;
    return 0;
  });
  if (done != 0) yhfs_FileAbandon(f);
}

}  // extern "C"
