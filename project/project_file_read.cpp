// The project file's reader: a new project rebuilt from the tree, its images
// set up from their files, the intersects derived again from the images'
// areas (only their settings come from the file), and every image, cutline
// and output carried into the output space.
//
// The file is never written: it is opened for update only to learn whether
// it could be, and released without a save.  A required node that cannot be
// read ends the read with null and no project; an optional one that is
// missing, unreadable or disagrees with the project (counts) is skipped.
#include <string>
#include <vector>

#include "node_table.hpp"
#include "project_file_internal.hpp"
#include "project_internal.hpp"
#include "ymos_aoi.h"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymos_matching.h"
#include "ymos_outline.h"
#include "ymso_cutline.h"
#include "ymso_output_projection.h"
#include "ymso_project_file.h"
#include "ymso_setup.h"
#include "ysmg.h"

namespace {

namespace m = sc::mso;
using m::childPath;
using m::entry;
using m::numbered;

// Loads a saved project by walking the node tree of an opened file with one Reader, which holds
// the half-built project together with the file, the progress meter and the error slot. The output
// space is read first because every geometry is carried into it; images, intersects, cutlines,
// clipping and outputs follow, and a false from one of these steps ends the read. The later
// subtrees fill in settings of objects that already exist, so they depend on those steps and
// partly on each other. Numbered nodes count from 1 and map to list index number minus one. The
// two exported functions share readProject, which opens the file, runs the reader and releases the
// file again.
constexpr const char16_t* kInterrupted = u"Reading mosaic file process interrupted";

// A string of a node record taken over (the record keeps none).
Ytxt_Text* take(Ymif_String& s) {
  Ytxt_Text* t = s.text;
  // Emptying the field moves ownership to the caller; otherwise the record's own clean-up would
  // free the same text a second time.
  s = {};
  return t;
}
// The old text goes even when the record holds none, so the slot then ends up null rather than
// keeping its earlier value.
void replaceText(Ytxt_Text*& slot, Ymif_String& s) {
  ymsc_HeapFree(slot);
  slot = take(s);
}

// A node that is there but disagrees with the project is skipped as a
// missing one is, and said in the log.
void skipped(const std::u16string& path, const char16_t* why) {
  ysmg_LogMessage(1, u"%s skipped: %s", path.c_str(), why);
}

// The state of one read. p_ owns the project until run releases it, so an early return or an
// exception deletes whatever was built so far. The file, the init data, the meter and the error
// slot are borrowed and must outlive the reader.
class Reader {
 public:
  Reader(Yhfs_File* f, Yint_InitData* init, Ymet_MeterInfo* meter, const char16_t* origin,
         sc::yerr::Slot& e)
      : f_(f), init_(init), meter_(meter), origin_(origin), e_(e) {}

  Ymso_MosaicInfo* run(bool extend);

 private:
  // Returns false in every case, so that a step can report and leave in one statement. The message
  // goes in as an argument of %s and is therefore not read as a format itself.
  bool fail(const char16_t* message, Yerr_ErrorReport* cause = nullptr) {
    e_.fail(origin_, __LINE__, cause, u"%s", message);
    return false;
  }
  // A non-zero result and a report without one both count as failure, and either ends the read.
  bool print(double percent) {
    Yerr_ErrorReport* cause = nullptr;
    if (ymet_MeterInfoPrint(meter_, percent, &cause) != 0 || cause)
      return fail(u"ymet_MeterInfoPrint failed!", cause);
    return true;
  }
  // Only the returned value decides; a report from the query itself is dropped and does not stop
  // the read.
  bool cancelled() {
    sc::yerr::Owned dropped;
    return ymet_MeterCancelQuery(meter_, &dropped) != 0;
  }
  // Lets the steps tell a missing node from an unreadable one before they try to read it. The
  // report of a failed seek is dropped, since absence is an ordinary answer here.
  bool exists(const std::u16string& path) const {
    sc::yerr::Owned dropped;
    return yhfs_EntrySeek(f_, YHFS_SEEK_PATH, path.c_str(), &dropped) != nullptr;
  }
  int32_t images() const { return ydlm_CountList(p_->images); }
  Ymso_Image* image(int32_t i) const { return entry<Ymso_Image>(p_->images, i); }

  bool readMosaicInfo();
  Ymos_CoordinateBlockArray* readGeometry(const std::u16string& path);
  bool readImages();
  void readGeoreference(Ymso_Image* im, const std::u16string& path);
  bool readIntersects(bool& anyNode);
  bool readCutlines();
  bool clipImages();
  bool readOutputs();
  void readCBInfo();
  void readExcludeInfo();
  void readExternalReference();
  void read86Specific();
  void readElevation();
  void readDodging();
  void readRotation();
  void readOutputParameters();
  void extendAreas();

  Yhfs_File* f_;
  Yint_InitData* init_;
  Ymet_MeterInfo* meter_;
  const char16_t* origin_;
  sc::yerr::Slot& e_;
  sc::own::MosaicInfo p_;
  // Settings kept from the file until the intersects have been derived; entry k belongs to node
  // Intersect_k+1. Nothing clears the vector, so a reader serves for one run.
  std::vector<Ymso_IntersectNode> intersectNodes_;
};

// ---- :Mosaic_Info, the images and their geometry ----

bool Reader::readMosaicInfo() {
  Yerr_ErrorReport* cause = nullptr;
  m::RecordOwner<Ymso_MosaicNode, m::kMosaic> node(ymso_MosaicNodeRead(f_, u":", &cause));
  if (!node) return fail(u"ymso_MosaicNodeRead failed!", cause);
  p_->outputType = node->outputType;
  p_->reference_image = node->reference_image;
  p_->outputArea = node->outputArea;
  p_->matchAction = node->matchAction;
  p_->matchType = node->matchType;
  p_->apply_exclude_areas = node->apply_exclude_areas;
  // Projection parameters are optional: their report is dropped and the project is left without a
  // projection. Map information is required, so its report is kept and ends the read.
  sc::yerr::Owned dropped;
  p_->proParameters = yprj_ProParametersRead(f_, u":Mosaic_Info", 0, 0, &dropped);
  p_->mapInfo = yprj_MapInfoRead(f_, u":Mosaic_Info", 0, 0, &cause);
  if (!p_->mapInfo) return fail(u"yprj_MapInfoRead failed!", cause);
  if (p_->proParameters) p_->projection = yprj_ProjectionInit(p_->proParameters, init_, &dropped);
  // The project holds its own copy of the units, apart from the text inside mapInfo, because the
  // two are freed separately when the output space is replaced.
  p_->units = p_->mapInfo->units ? ystr_Duplicate(p_->mapInfo->units) : nullptr;
  return true;
}

// Object_1, Object_2, ... under path until one is missing; null when there
// is none.
Ymos_CoordinateBlockArray* Reader::readGeometry(const std::u16string& path) {
  // The number of blocks is not known in advance and the array is created at its final size, so
  // the blocks are gathered here first. With Object_1, Object_2 and Object_4 in the file, the
  // result has two blocks.
  std::vector<Yfga_CoordBlock*> blocks;
  for (int32_t k = 1;; ++k) {
    const std::u16string name = numbered(u"Object_", k, u"");
    if (!exists(childPath(path.c_str(), name.c_str()))) break;
    sc::yerr::Owned dropped;
    Yfga_CoordBlock* b = ymso_CblockNodeRead(f_, path.c_str(), name.c_str(), &dropped);
    if (!b) break;
    blocks.push_back(b);
  }
  if (blocks.empty()) return nullptr;
  sc::yerr::Owned dropped;
  Ymos_CoordinateBlockArray* a =
      ymos_CoordinateBlockArrayCreate(static_cast<int32_t>(blocks.size()), &dropped);
  if (!a) {
    // No array has taken the blocks over yet, so they have to be deleted by hand before the
    // exception leaves for the guard in readProject.
    for (Yfga_CoordBlock* b : blocks) yfga_CoordBlockDelete(b, nullptr);
    throw std::bad_alloc();
  }
  for (size_t k = 0; k < blocks.size(); ++k) a->blocks[k] = blocks[k];
  return a;
}

// The georeference stored at the image node replaces what the set-up took
// from the image file; what the node lacks stays the file's.
void Reader::readGeoreference(Ymso_Image* im, const std::u16string& path) {
  sc::yerr::Owned dropped;
  sc::own::MapInfo mi(yprj_MapInfoRead(f_, path.c_str(), 0, 0, &dropped));
  sc::own::ProParams pp(yprj_ProParametersRead(f_, path.c_str(), 0, 0, &dropped));
  // A stored transform decides the form of the georeference: with one, transform, map information
  // and parameters go together into a new calibration; without one, the two others replace the
  // image's own fields one by one.
  Yxfr_XForm* t = yxfr_XFormRead(f_, path.c_str(), &dropped);
  if (t) {
    Yrec_CalibrationInfo* cal = yrec_CalibrationInfoCreate(t, mi.get(), pp.get());
    // The transform has no owner object, unlike mi and pp, so it is freed by hand on this path.
    if (!cal) {
      yxfr_XFormFree(&t, nullptr);
      throw std::bad_alloc();
    }
    // The calibration now holds both pointers. They are released only after it was made, so that a
    // failure above still frees them.
    mi.release();
    pp.release();
    yrec_CalibrationInfoDelete(im->calibration);
    im->calibration = cal;
  } else {
    if (mi) {
      yprj_MapInfoFree(im->mapInfo);
      im->mapInfo = mi.release();
    }
    if (pp) {
      yprj_ProParametersFree(im->proParameters);
      im->proParameters = pp.release();
    }
  }
  // The calibration's values take precedence over the image's own fields whenever there is a
  // calibration, even where they are null.
  const Yprj_MapInfo* emi = im->calibration ? im->calibration->mapInfo : im->mapInfo;
  const Yprj_ProParameters* epp =
      im->calibration ? im->calibration->proParameters : im->proParameters;
  // Projection and units are derived from the georeference in force, so they are rebuilt after it
  // has been settled; the ones from the set-up may describe another space.
  yprj_ProjectionFree(im->projection);
  im->projection = epp ? yprj_ProjectionInit(epp, init_, &dropped) : nullptr;
  ymsc_HeapFree(im->units);
  im->units = emi && emi->units ? ystr_Duplicate(emi->units) : nullptr;
}

bool Reader::readImages() {
  // The images are counted before any is read, because the progress step depends on the total.
  int32_t count = 0;
  while (exists(childPath(u":Mosaic_Info", numbered(u"Image_", count + 1, u"").c_str()))) ++count;
  // The images share the first half of the progress: four images move it by 12.5 per cent each.
  // With no image the division is avoided.
  const double step = count > 0 ? 50.0 / count : 0;
  double percent = 0;
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string name = numbered(u"Image_", i + 1, u"");
    const std::u16string path = childPath(u":Mosaic_Info", name.c_str());
    sc::yerr::Owned dropped;
    m::RecordOwner<Ymso_ImageNode, m::kImage> node(
        ymso_ImageNodeRead(f_, u":Mosaic_Info", name.c_str(), &dropped));
    if (!node) break;  // an unreadable image node ends the list as a missing one
    // Owned here until the list has taken it, so that a failure or exception in between deletes
    // the image.
    sc::own::Image im(ymso_ImageCreate(node->imagename.text, &dropped));
    if (!im) throw std::bad_alloc();
    im->image_ID = node->image_ID;
    im->active_type = node->active_type;
    for (int k = 0; k < 3; ++k) im->color[k] = node->color[k];
    // The set-up from the image file has to come before the stored values are read, since those
    // below are meant to replace what it found.
    ymso_SetImageParameters(p_.get(), im.get(), init_, &dropped);
    // The outline from the set-up is discarded even when the node holds no geometry; the image
    // then has no native area.
    ymos_CoordinateBlockArrayDelete(im->object->native, nullptr);
    im->object->native = readGeometry(path);
    im->resampleInfo = exists(path + u":Resample_Info")
                           ? ymso_ResampleNodeRead(f_, path.c_str(), u"Resample_Info", &dropped)
                           : nullptr;
    im->matchInfo = exists(path + u":Match_Info")
                        ? ymso_MatchNodeRead(f_, path.c_str(), u"Match_Info", &dropped)
                        : nullptr;
    // Native area and georeference must both be in place before the next call carries the points
    // into the output space.
    readGeoreference(im.get(), path);
    ymso_ReprojectImagePoints(p_.get(), im.get(), init_, &dropped);
    if (m::append(p_->images, im.get(), &dropped) != 0) throw std::bad_alloc();
    // Given up only after the append succeeded; from here on the project's list holds the image.
    im.release();
    if (cancelled()) return fail(kInterrupted);
    percent += step;
    if (!print(percent)) return false;
  }
  return true;
}

// ---- Intersects, cutlines, outputs ----

bool Reader::readIntersects(bool& anyNode) {
  // The nodes are gathered before there is any intersect to receive them. The first missing or
  // unreadable number ends the list.
  for (int32_t i = 1;; ++i) {
    const std::u16string name = numbered(u"Intersect_", i, u"");
    sc::yerr::Owned dropped;
    m::RecordOwner<Ymso_IntersectNode, m::kIntersect> node(
        exists(childPath(u":Mosaic_Info", name.c_str()))
            ? ymso_IntersectNodeRead(f_, u":Mosaic_Info", name.c_str(), &dropped)
            : nullptr);
    if (!node) break;
    // The copy outlives the record, which its owner frees at the end of this turn, so only the
    // plain values in it may be used later.
    intersectNodes_.push_back(*node);
  }
  // Tells run whether the file held intersect nodes at all, which decides about the extension of
  // the areas.
  anyNode = !intersectNodes_.empty();
  Yerr_ErrorReport* cause = nullptr;
  // The report already carries origin_, so it is passed on as it is instead of being wrapped in
  // another one.
  if (!m::deriveOverlaps(p_.get(), meter_, 50, 75, origin_, &cause)) return e_.set(cause), false;
  // Settings are matched to intersects by position alone, so a differing count leaves no way to
  // pair them and ends the read. Three nodes against four derived intersects fail, as do no nodes
  // against one; none against none passes.
  if (static_cast<size_t>(ydlm_CountList(p_->intersects)) != intersectNodes_.size())
    return fail(u"Intersection Count Mismatch!");
  for (size_t k = 0; k < intersectNodes_.size(); ++k) {
    Ymso_Intersect* in = entry<Ymso_Intersect>(p_->intersects, static_cast<int32_t>(k));
    const Ymso_IntersectNode& n = intersectNodes_[k];
    // Only the settings are copied. The polygon, imageIndex and polygonIndex stay as derived,
    // because they refer to the regions just made.
    in->stitchtype = n.stitchtype;
    in->feathertype = n.feathertype;
    in->feather_distance = n.feather_distance;
    in->cutline_type = n.cutline_type;
    in->cutline_side = n.cutline_side;
    // Not checked here, since the cutlines have not been read yet; readCutlines does it once their
    // number is known.
    in->cutline_index = n.cutline_index;
    in->smoothtype = n.smoothtype;
    in->smooth_distance = n.smooth_distance;
  }
  return true;
}

// Needs the output space for carrying the cutlines and the intersects for the check at its end, so
// it runs after both.
bool Reader::readCutlines() {
  for (int32_t i = 1;; ++i) {
    const std::u16string name = numbered(u"Cutline_", i, u"");
    const std::u16string path = childPath(u":Mosaic_Info", name.c_str());
    if (!exists(path)) break;
    sc::yerr::Owned dropped;
    sc::own::Cutline c(ymso_CutlineNodeRead(f_, u":Mosaic_Info", name.c_str(), &dropped));
    if (!c) break;
    c->object->native = readGeometry(path);
    c->mapInfo = yprj_MapInfoRead(f_, path.c_str(), 0, 0, &dropped);
    c->proParameters = yprj_ProParametersRead(f_, path.c_str(), 0, 0, &dropped);
    if (c->proParameters) c->projection = yprj_ProjectionInit(c->proParameters, init_, &dropped);
    if (c->mapInfo && c->mapInfo->units) c->units = ystr_Duplicate(c->mapInfo->units);
    ymso_ReprojectCutlinePoints(p_.get(), c.get());
    if (m::append(p_->cutlines, c.get(), &dropped) != 0) throw std::bad_alloc();
    c.release();
  }
  // An intersect may only name a cutline of the file.
  const int32_t cutlines = ydlm_CountList(p_->cutlines);
  // The value -1 stands for no cutline. With two cutlines in the file, -1, 0 and 1 are kept, while
  // 2 or -2 is logged and reset together with the side.
  for (int32_t k = 0; k < ydlm_CountList(p_->intersects); ++k) {
    Ymso_Intersect* in = entry<Ymso_Intersect>(p_->intersects, k);
    if (in->cutline_index >= cutlines || in->cutline_index < -1) {
      skipped(childPath(u":Mosaic_Info", numbered(u"Intersect_", k + 1, u"").c_str()),
              u"its cutline_index names no cutline of the file");
      in->cutline_index = -1;
      in->cutline_side = YMSO_CUTLINE_SIDE_UNKNOWN;
    }
  }
  return true;
}

// Runs once the intersects have their settings and the cutlines are loaded, as the cut depends on
// both. Every image is passed, also one without a cutline. A report from the cut is dropped; a
// cancel or a failing meter ends the read.
bool Reader::clipImages() {
  const int32_t n = images();
  // The last quarter of the progress is shared by the images: five images move it by 5 per cent
  // each.
  const double step = n > 0 ? 25.0 / n : 0;
  double percent = 75;
  for (int32_t i = 0; i < n; ++i) {
    sc::yerr::Owned dropped;
    ymso_ClipImageWithCutline(p_.get(), image(i), i, &dropped);
    if (cancelled()) return fail(kInterrupted);
    percent += step;
    if (!print(percent)) return false;
  }
  return true;
}

// The first missing or unreadable number ends the list without an error. The result is true in
// every case and lets run chain this step with the others.
bool Reader::readOutputs() {
  for (int32_t i = 1;; ++i) {
    const std::u16string name = numbered(u"Output_", i, u"");
    const std::u16string path = childPath(u":Mosaic_Info", name.c_str());
    if (!exists(path)) break;
    sc::yerr::Owned dropped;
    sc::own::Output o(ymso_OutputNodeRead(f_, u":Mosaic_Info", name.c_str(), &dropped));
    if (!o) break;
    o->object->native = readGeometry(path);
    o->mapInfo = yprj_MapInfoRead(f_, path.c_str(), 0, 0, &dropped);
    o->proParameters = yprj_ProParametersRead(f_, path.c_str(), 0, 0, &dropped);
    if (o->proParameters) o->projection = yprj_ProjectionInit(o->proParameters, init_, &dropped);
    if (o->mapInfo && o->mapInfo->units) o->units = ystr_Duplicate(o->mapInfo->units);
    ymso_ReprojectOutputPoints(p_.get(), o.get(), init_, &dropped);
    if (m::append(p_->outputs, o.get(), &dropped) != 0) throw std::bad_alloc();
    o.release();
  }
  return true;
}

// ---- The optional subtrees ----

void Reader::readCBInfo() {
  sc::yerr::Owned dropped;
  m::RecordOwner<Ymso_CBInfoNode, m::kCBInfo> node(ymso_CBInfoNodeRead(f_, u":", &dropped));
  if (!node) return;
  // A band count of -1 means that none has been set; one that is already there wins over the
  // file's.
  if (p_->nbands == -1) p_->nbands = node->nbands;
  p_->autoBalance = node->autoBalance;
  p_->balance_images = node->balance_images;
  const int32_t bands = p_->nbands;
  // The count sizes the arrays and bounds the loops below, so a value outside 1 to kMaxBands ends
  // the step here. The project-wide settings above are kept even then.
  if (bands < 1 || bands > m::kMaxBands) return;
  for (int32_t i = 0; i < images(); ++i) {
    const std::u16string name = numbered(u"Image_", i + 1, u"");
    const std::u16string path = childPath(u":CB_Info", name.c_str());
    // Unlike the list of images itself, this one may have gaps: an image without a node keeps what
    // it has, and the next one is still looked up.
    if (!exists(path)) continue;
    m::RecordOwner<Ymso_ImageCBInfoNode, m::kImageCBInfo> in(
        ymso_ImageCBInfoNodeRead(f_, u":CB_Info", name.c_str(), &dropped));
    if (!in) continue;
    Ymso_Image* im = image(i);
    im->useCommonCenter = in->useCommonCenter;
    im->useIntensitySpace = in->useIntensitySpace;
    ymso_ImageCBInfoDelete(p_.get(), im, nullptr);
    // One slot for each band, indexed by layer number minus one. A band whose layer is missing or
    // unreadable gets no record, which is why readDodging tests each slot.
    im->cbInfos = m::heapNew<Ymos_CBInfo*>(static_cast<size_t>(bands));
    if (!im->cbInfos) throw std::bad_alloc();
    for (int32_t b = 0; b < bands; ++b) {
      const std::u16string layer = numbered(u"Layer_", b + 1, u"");
      if (!exists(childPath(path.c_str(), layer.c_str()))) continue;
      Ymos_CBInfo* info = nullptr;
      sc::yerr::Owned quiet;
      if (m::readLayerCBInfo(f_, path.c_str(), layer.c_str(), &info, &quiet) != 0 || !info)
        continue;
      // Each record is given the project's balancing switch, so balance_images has to be read
      // before this loop.
      ymos_CBInfoUseColorBalancing(info, p_->balance_images, &quiet);
      im->cbInfos[b] = info;
    }
  }
}

void Reader::readExcludeInfo() {
  sc::yerr::Owned dropped;
  m::RecordOwner<Ymso_ExcludeInfoNode, m::kExcludeInfo> node(
      ymso_ExcludeInfoNodeRead(f_, u":", &dropped));
  // Any value other than 1 means that no exclusion is read, whatever nodes may follow.
  if (!node || node->hasExcludeAreas != 1) return;
  for (int32_t i = 0; i < images(); ++i) {
    Ymso_Image* im = image(i);
    const std::u16string aoi = numbered(u"Image_", i + 1, u"");
    const std::u16string like = numbered(u"Image_", i + 1, u"_LikeArea");
    sc::yerr::Owned quiet;
    if (exists(childPath(u":Exclude_Info", aoi.c_str()))) {
      // The old area is deleted before the read, so an area that cannot be read leaves the image
      // without one.
      yaoi_AreaOfInterestDelete(im->exclusionAoi);
      im->exclusionAoi = ymos_ReadAndRepairAOI(f_, u":Exclude_Info", aoi.c_str(), &quiet);
    }
    if (exists(childPath(u":Exclude_Info", like.c_str()))) {
      // Here the old area is replaced only when the new one was read, in contrast to the exclusion
      // area above.
      if (Ymso_SpectralExcludeArea* a =
              ymso_SpectralExcludeAreaNodeRead(f_, u":Exclude_Info", like.c_str(), &quiet)) {
        ymso_SpectralExcludeAreaDelete(im->spectralExcludeArea);
        im->spectralExcludeArea = a;
        if (a->bSpectralExcludeArea) ymso_CreateExcludeAreaFile(im, init_, &quiet);
      }
    }
  }
}

void Reader::readExternalReference() {
  sc::yerr::Owned dropped;
  // The reference has two forms. This one is tried first and its band count is worked out from the
  // block it holds; the other is read for a given number of bands.
  Ymos_ExtReference* ref = ymso_ExtReferenceNode2Read(f_, u":", &dropped);
  if (ref && ref->mean) {
    // One mean and one deviation for each of the project's bands.
    const size_t held = ymsc_HeapBlockSize(ref->mean) / sizeof(double);
    if (p_->nbands < 1 || held != static_cast<size_t>(p_->nbands)) {
      skipped(u":ExternalReference", u"it holds another number of bands than the project");
      ymos_ExtReferenceDelete(ref);
      ref = nullptr;
      // Skipped as a missing node is: the project's reference is reset.
      ymos_ExtReferenceDelete(p_->extReference);
      p_->extReference = ymos_ExtReferenceCreate();
      if (!p_->extReference) throw std::bad_alloc();
      // Leaves without trying the second form, which is meant for a file where the first one could
      // not be read.
      return;
    }
  }
  // Relies on the project's band count, which readCBInfo may have set; hence the order of the two
  // in run.
  if (!ref) ref = ymso_ExtReferenceNodeRead(f_, u":", p_->nbands, &dropped);
  // With neither form in the file a fresh reference is made, so the project has one in every case
  // when this step returns.
  if (!ref && !(ref = ymos_ExtReferenceCreate())) throw std::bad_alloc();
  ymos_ExtReferenceDelete(p_->extReference);
  p_->extReference = ref;
}

void Reader::read86Specific() {
  sc::yerr::Owned dropped;
  m::RecordOwner<Ymso_86SpecificNode, m::k86Specific> node(
      ymso_86SpecificNodeRead(f_, u":", &dropped));
  // Without the node the value is 1, not 0.
  p_->msh_extent_is_pixel_center = node ? node->msh_extent_is_pixel_center : 1;
  // The array may be missing or shorter than the image list. Images beyond its end get 0: with two
  // flags and three images, the third one gets 0.
  const Ymif_EnumArray* flags = node ? &node->use_bicubic_spline_resampling : nullptr;
  for (int32_t i = 0; i < images(); ++i)
    image(i)->use_bicubic_spline_resampling =
        flags && flags->values && i < flags->count ? flags->values[i] : 0;
}

void Reader::readElevation() {
  sc::yerr::Owned dropped;
  if (!exists(u":Elevation")) return;
  for (int32_t i = 0; i < images(); ++i) {
    const std::u16string name = numbered(u"Image_", i + 1, u"");
    if (!exists(childPath(u":Elevation", name.c_str()))) continue;
    m::RecordOwner<Ymso_ImageElevationNode, m::kImageElevation> node(
        ymso_ImageElevationNodeRead(f_, u":Elevation", name.c_str(), &dropped));
    if (!node) continue;
    Ymso_Image* im = image(i);
    // The text moves out of the record, whose owner then frees only what is left in it.
    replaceText(im->blk_file, node->blk_file);
    im->blk_index = node->blk_index;
    // An elevation record the image already has is filled in place; one is made only where there
    // is none.
    if (!im->elevation && !(im->elevation = m::heapNew<Ymso_ElevationInfo>()))
      throw std::bad_alloc();
    replaceText(im->elevation->dtm_file, node->dtm_file);
    replaceText(im->elevation->units, node->units);
    im->elevation->is_file = node->is_file;
    im->elevation->const_value = node->const_value;
  }
}

// Comes after readCBInfo, because the dodging record is also handed to the band records made there
// and its layer count is compared with the band count settled there.
void Reader::readDodging() {
  sc::yerr::Owned dropped;
  m::RecordOwner<Ymso_ImageDodgingNode, m::kImageDodging> node(
      ymso_ImageDodgingNodeRead(f_, u":", &dropped));
  if (!node) return;
  p_->dodge_images = node->dodge_images;
  for (int32_t i = 0; i < images(); ++i) {
    const std::u16string name = numbered(u"Image_", i + 1, u"");
    const std::u16string path = childPath(u":ImageDodging", name.c_str());
    if (!exists(path)) continue;
    sc::own::IDInfo info(ymso_ImageIDInfoNodeRead(f_, u":ImageDodging", name.c_str(), &dropped));
    if (!info) continue;
    // The record is made for the project's bands.
    if (info->layer_count != p_->nbands) {
      skipped(path, u"its layer_count is not the project's band count");
      continue;
    }
    Ymso_Image* im = image(i);
    ymos_IDInfoDestroy(im->idInfo);
    // The image owns the record; the band records below are given the same pointer, so it has to
    // be in place before the loop.
    im->idInfo = info.release();
    const int32_t bands = m::heapEntries(im->cbInfos, p_->nbands);
    for (int32_t b = 0; b < bands; ++b)
      if (im->cbInfos[b]) ymos_CBInfoSetDodging(im->cbInfos[b], im->idInfo, &dropped);
  }
}

// Rotations are matched to outputs by number, so the outputs must have been read. An output
// without a stored transform keeps the rotation it has.
void Reader::readRotation() {
  if (!exists(u":Rotation")) return;
  for (int32_t i = 0; i < ydlm_CountList(p_->outputs); ++i) {
    sc::yerr::Owned dropped;
    Ymso_Output* o = entry<Ymso_Output>(p_->outputs, i);
    Yxfr_XForm* t = yxfr_XFormReadIfPresent(f_, u":Rotation",
                                            numbered(u"Output_", i + 1, u"").c_str(), &dropped);
    if (!t) continue;
    yxfr_XFormFree(&o->rotation, nullptr);
    o->rotation = t;
  }
}

void Reader::readOutputParameters() {
  if (!exists(u":OutputParameters")) return;
  const char16_t* root = u":OutputParameters";
  sc::yerr::Owned dropped;
  // Reads a node that holds a single file name and moves the name into slot. The result is true
  // only when the node was read, which lets the caller fall back on another node; the slot is
  // untouched otherwise.
  auto fileName = [&](m::Design d, const char16_t* name, Ytxt_Text*& slot) {
    if (!exists(childPath(root, name))) return false;
    auto* node = static_cast<Ymso_FileNameNode*>(m::readNode(f_, d, root, name, &dropped));
    if (!node) return false;
    replaceText(slot, node->filename);
    m::freeRecord(d, node);
    return true;
  };
  // outputArea comes from readMosaicInfo and picks the one node that is looked up; nodes of other
  // kinds are ignored even when the file has them.
  switch (p_->outputArea) {
    case YMSO_AREA_MULTI_AOI:
    case YMSO_AREA_SINGLE_AOI:
      // The two area kinds share their nodes: ASCII is tried only when no AOI node could be read,
      // so at most one of the two names is taken from the file.
      if (!fileName(m::kAOIOutput, u"AOI", p_->aoiOutputFile))
        fileName(m::kASCIIOutput, u"ASCII", p_->asciiOutputFile);
      break;
    case YMSO_AREA_MAP_SERIES:
      fileName(m::kMSHOutput, u"MSH", p_->mshOutputFile);
      break;
    case YMSO_AREA_USGS:
      if (exists(childPath(root, u"USGS")))
        if (Ymso_USGSOutputNode* n = ymso_USGSOutputNodeRead(f_, root, u"USGS", &dropped)) {
          replaceText(p_->usgsSeriesName, n->seriesname);
          m::freeRecord(m::kUSGSOutput, n);
        }
      break;
    case YMSO_AREA_VECTOR:
    case YMSO_AREA_VECTOR_ATTRIBUTE:
      if (exists(childPath(root, u"VEC")))
        if (Ymso_VECOutputNode* n = ymso_VECOutputNodeRead(f_, root, u"VEC", &dropped)) {
          replaceText(p_->vecOutputFile, n->filename);
          replaceText(p_->vecAttrName, n->attrname);
          m::freeRecord(m::kVECOutput, n);
        }
      break;
    default:
      break;
  }
  fileName(m::kClipAOIName, u"BoundaryAOI", p_->boundaryAoiFile);
  // Called when the clip area, set in run, and the boundary file name are both in place. It runs
  // for every kind of output area.
  ymso_CreateClipObject(p_.get(), &dropped);
  if (exists(childPath(root, u"COLLAR")))
    if (Ymso_CollarNode* n = ymso_CollarNodeRead(f_, root, u"COLLAR", &dropped)) {
      replaceText(p_->collarUnits, n->units);
      p_->collarExtent = n->extent;
      m::freeRecord(m::kCollar, n);
    }
}

void Reader::extendAreas() {
  for (int32_t i = 0; i < images(); ++i) {
    Ymso_Image* im = image(i);
    // The same precedence as in readGeoreference: the calibration's map information counts when
    // there is a calibration.
    const Yprj_MapInfo* mi = im->calibration ? im->calibration->mapInfo : im->mapInfo;
    if (!mi || !im->object->native) continue;
    ymos_ExtendRegionByPixels(im->object->native, 0.7, mi->pixelSize.width, mi->pixelSize.height);
    sc::yerr::Owned dropped;
    // The carried points were made from the smaller area, so they are made again from the grown
    // one.
    ymso_ReprojectImagePoints(p_.get(), im, init_, &dropped);
  }
}

// Read:
//   1. :Mosaic_Info with the output space (required);
//   2. the images, each set up from its file and carried (0 to 50 per cent);
//   3. the intersects derived again and given the file's settings (50 to 75);
//   4. the cutlines, the images cut by them (75 to 100), the outputs;
//   5. the optional subtrees: colour balancing, exclusions, external
//      reference, resampling flags, terrain, clip boundary, dodging,
//      rotations, output parameters;
//   6. with extend and no intersect node, the areas grown by 0.7 pixel.
Ymso_MosaicInfo* Reader::run(bool extend) {
  Yerr_ErrorReport* cause = nullptr;
  p_.reset(ymso_MosaicInfoCreate(&cause));
  if (!p_) return fail(u"ymso_MosaicInfoCreate failed!", cause), nullptr;
  bool anyIntersectNode = false;
  // The order matters and the chain stops at the first false. The reader still owns the project
  // then and deletes it when it goes out of scope.
  if (!readMosaicInfo() || !readImages() || !readIntersects(anyIntersectNode) || !readCutlines() ||
      !clipImages() || !readOutputs())
    return nullptr;
  readCBInfo();
  readExcludeInfo();
  readExternalReference();
  read86Specific();
  readElevation();
  sc::yerr::Owned dropped;
  // The clip area is replaced here, before readOutputParameters makes the clip object. Without the
  // node the project has none.
  yaoi_AreaOfInterestDelete(p_->clipAoi);
  p_->clipAoi = exists(u":Clip_Boundary")
                    ? ymos_ReadAndRepairAOI(f_, u":", u"Clip_Boundary", &dropped)
                    : nullptr;
  readDodging();
  readRotation();
  readOutputParameters();
  // Without intersect nodes the read gets this far only if none were derived either. The
  // intersects are not derived again for the grown areas.
  if (extend && !anyIntersectNode) extendAreas();
  return p_.release();
}

// Opens the file, runs one reader on it and closes it on every path. The caller owns the returned
// project; null comes with a report in err.
Ymso_MosaicInfo* readProject(const Ytxt_Text* fileName, Yint_InitData* init, int32_t* readOnly,
                             bool extend, const char16_t* origin, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (readOnly) *readOnly = 0;
  // Declared outside the guarded block, so that the file can be released after an exception as
  // well as after a normal return.
  Yhfs_File* f = nullptr;
  Ymso_MosaicInfo* result =
      sc::yerr::guard(origin, e, static_cast<Ymso_MosaicInfo*>(nullptr), [&]() -> Ymso_MosaicInfo* {
        if (!fileName) return e.fail(origin, __LINE__, nullptr, u"No file name"), nullptr;
        sc::yerr::Owned dropped;
        // Opening for update is tried first and its report is dropped, because a failure merely
        // means read-only. The flag is then set before the second attempt, so it is 1 even when
        // that one fails too and nothing is read.
        f = yhfs_FileOpen(fileName, u"r+b", init, &dropped);
        if (!f) {
          if (readOnly) *readOnly = 1;
          Yerr_ErrorReport* cause = nullptr;
          f = yhfs_FileOpen(fileName, u"rb", init, &cause);
          if (!f) return e.fail(origin, __LINE__, cause, u"yhfs_FileOpen failed!"), nullptr;
        }
        Yerr_ErrorReport* cause = nullptr;
        sc::own::Meter meter(
            ymet_MeterInfoCreate(nullptr, u"Opening Mosaic File", nullptr, &cause));
        if (!meter)
          return e.fail(origin, __LINE__, cause, u"ymet_MeterInfoCreate failed!"), nullptr;
        ymet_MeterInfoChangeTaskName(meter.get(), u"Reading Data From Mosaic File", &dropped);
        if (ymet_MeterInfoPrint(meter.get(), 0, &cause) != 0 || cause)
          return e.fail(origin, __LINE__, cause, u"ymet_MeterInfoPrint failed!"), nullptr;
        // Reader and meter both live inside the guarded block and are gone before the file they
        // worked on is released.
        Reader reader(f, init, meter.get(), origin, e);
        return reader.run(extend);
      });
  // Released without a save: a read never changes the file.
  yhfs_FileAbandon(f);
  return result;
}

}  // namespace

extern "C" {

// Reads the areas as they are stored, without any extension.
Ymso_MosaicInfo* ymso_MosaicRead(const Ytxt_Text* fileName, Yint_InitData* init, int32_t* readOnly,
                                 Yerr_ErrorReport** err) {
  return readProject(fileName, init, readOnly, false, u"ymso_MosaicRead", err);
}

// Any non-zero extend asks for the extension, which still takes place only for a file without
// intersect nodes.
Ymso_MosaicInfo* ymso_MosaicReadX(const Ytxt_Text* fileName, Yint_InitData* init, int32_t* readOnly,
                                  int32_t extend, Yerr_ErrorReport** err) {
  return readProject(fileName, init, readOnly, extend != 0, u"ymso_MosaicReadX", err);
}

}  // extern "C"
