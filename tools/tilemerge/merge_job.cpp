// The batch program's job over the library: project set-up, output space,
// overlaps, cutlines, the engine, shape files and the project file.
#include "merge_job.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <gdal.h>
#include <ogr_api.h>

#include "cutline_internal.hpp"
#include "project_file_internal.hpp"
#include "project_request.hpp"
#include "sc_mosaic_owners.hpp"
#include "yfio.h"
#include "yfnp.h"
#include "yint.h"
#include "ymos_mosaic.h"
#include "ymso.h"
#include "ymso_project_file.h"
#include "ytxt.hpp"

namespace sc::tilemerge {
namespace {

using YovarMosaic::CommandLineCreator;
namespace fs = std::filesystem;

// Takes over the report: the whole chain is read, outermost first, as "origin: message <- origin:
// message", and then deleted, so the caller must not use r again.
std::string reportText(Yerr_ErrorReport* r) {
  std::string out;
  for (const Yerr_ErrorReport* c = r; c; c = c->cause) {
    if (!out.empty()) out += " <- ";
    out += sc::ytxt::toUtf8(c->origin) + ": " + sc::ytxt::toUtf8(c->message);
  }
  yerr_DeleteErrorReport(r);
  return out;
}

template <typename T>
T* item(const Ydlm_List* list, int32_t i) {
  // The lists store pointers, so the address of an element is that of a pointer to T. The index
  // must be in range, as the slot is read without a test.
  return *static_cast<T**>(ydlm_GetAddr(list, i, nullptr));
}

// Outputs written under temporary names, renamed together at the end.  A
// shape file is its three parts, renamed part by part.
class Outputs {
 public:
  // Deletes the temporaries of outputs not committed, so a step that fails or returns early needs
  // no clean-up of its own. After a full commit the list is empty and nothing happens.
  ~Outputs() {
    for (const Pending& p : pending_)
      for (const std::string& ext : p.parts) {
        // The overload with an error code does not throw for a failed removal, which matters in a
        // destructor. A part that was never written just returns false.
        std::error_code ec;
        if (fs::remove(p.temp + ext, ec)) removed_.push_back(p.temp + ext);
      }
  }
  // A temporary name beside final (same folder, hidden, unique); ext is
  // given to file formats that need it (".shp").
  std::string add(const std::string& final, const std::vector<std::string>& parts) {
    const fs::path f(final);
    std::string stem = final;
    // Strips the first part's extension, because commit() adds each one back: "/out/cuts.shp"
    // gives the stem "/out/cuts" and then ".shp", ".shx" and so on. With the single empty part the
    // name stays whole.
    if (!parts.front().empty() && stem.size() > parts.front().size() &&
        stem.compare(stem.size() - parts.front().size(), parts.front().size(), parts.front()) == 0)
      stem.resize(stem.size() - parts.front().size());
    // The temporary sits in the folder of the final name so that the rename stays within one file
    // system. A bare file name means the current folder.
    const std::string folder = f.has_parent_path() ? f.parent_path().string() : ".";
    const std::u16string wfolder = sc::ytxt::fromUtf8(folder);
    sc::own::Heap<Ytxt_Text> name(yfio_TempName(wfolder.c_str(), u".tilemerge-", nullptr));
    // If no unique name can be had, a fixed one derived from the output's name is used.
    std::string temp = name ? sc::ytxt::toUtf8(name.get()) : stem + ".tilemerge-part";
    // The name is reserved by the empty file made for it; the writers make
    // their own files (the project writer and OGR refuse an empty one).
    std::error_code ec;
    fs::remove(temp, ec);
    // Registered before the writer starts, so even a half-written file is removed when the job
    // fails.
    pending_.push_back({temp, stem, parts});
    return temp;
  }
  // Renames every output into place; false with the reason.
  bool commit(JobResult& result) {
    // Renames run in the order the outputs were added. They are not undone: if the second fails,
    // the first is already in place and listed in result.written, and the destructor deletes what
    // still has a temporary name.
    for (const Pending& p : pending_)
      for (const std::string& ext : p.parts) {
        std::error_code ec;
        // A writer need not make every part listed for it, for example no ".prj" without a
        // projection; absent ones are skipped.
        if (!fs::exists(p.temp + ext, ec)) continue;
        fs::rename(p.temp + ext, p.stem + ext, ec);
        if (ec) {
          result.message = "cannot rename " + p.temp + ext + ": " + ec.message();
          return false;
        }
        result.written.push_back(p.stem + ext);
      }
    // Leaves the destructor nothing to delete.
    pending_.clear();
    return true;
  }
  const std::vector<std::string>& removed() const { return removed_; }

 private:
  // Neither name holds an extension from parts: each file is written as temp + ext and ends as
  // stem + ext. Single files use one empty part.
  struct Pending {
    std::string temp, stem;
    std::vector<std::string> parts;
  };
  std::vector<Pending> pending_;
  std::vector<std::string> removed_;
};

// The steps share the job, the project and the result.
class Job {
 public:
  // Keeps references, so the job, the options and the result must outlive this object.
  Job(const CommandLineCreator& job, const JobOptions& options, JobResult& result)
      : job_(job), options_(options), result_(result) {}

  int run() {
    Yerr_ErrorReport* err = nullptr;
    project_.reset(ymso_MosaicInfoCreate(&err));
    if (!project_) return fail("cannot make the project", err);
    int rc = 0;
    {
      Outputs outputs;
      // Each step needs the ones before it: the grid is the union of the areas, cutline records
      // refer to the intersects, and the engine uses the cutlines. Evaluation stops at the first
      // step that returns false, with its message already set, and commit() comes last so that no
      // final name appears before everything is written.
      rc = images() && outputSpace() && overlaps() && cutlines() && mosaic(outputs) &&
                   shapeFiles(outputs) && projectFile(outputs) && outputs.commit(result_)
               ? 0
               : 1;
      result_.removed = outputs.removed();
      if (rc == 0) result_.removed.clear();
    }
    return rc;
  }

 private:
  // Returns false in every case, so a step can end with "return fail(...)". It replaces any
  // earlier message and consumes err through reportText, so callers do not free the report.
  bool fail(const std::string& what, Yerr_ErrorReport* err = nullptr) {
    result_.message = what;
    if (err) result_.message += ": " + reportText(err);
    return false;
  }
  Ymso_MosaicInfo* p() { return project_.get(); }

  // ---- The inputs as project images with their areas ----
  bool images() {
    // The inputs are walked until GetInputImage gives null.
    for (int32_t i = 0; job_.GetInputImage(i); ++i) {
      const YovarMosaic::_Ymos_InputImage* in = job_.GetInputImage(i);
      if (in->isBlock) return fail("block inputs are not supported by this program");
      Yerr_ErrorReport* err = nullptr;
      Ymso_Image* im = ymso_ImageCreate(in->fileName, &err);
      // The list stores the pointer, hence the address of im. Until the add succeeds the image
      // belongs to this function and is deleted on failure; afterwards it belongs to the project.
      if (!im || ydlm_Add(p()->images, &im, &err) != 0)
        return ymso_ImageDelete(im, nullptr), fail("cannot add " + ytxt::toUtf8(in->fileName), err);
      im->image_ID = ymso_FindUniqueImageID(p(), i);
      ymso_SetImageParameters(p(), im, yint_GetInit(), &err);
      // An image without map information is refused here, because the default area below and the
      // output space read its corner centres and pixel size.
      if (err || !im->mapInfo) return fail("cannot set up " + ytxt::toUtf8(in->fileName), err);
      // The calls in these cases report failure through err alone, which is tested once after the
      // switch.
      switch (in->areaType) {
        case YovarMosaic::AREA_CROP:
          ymso_SetImageAreaCrop(im, in->crop, &err);
          break;
        case YovarMosaic::AREA_COMPUTE: {
          const auto& c = in->computeArea;
          ymso_SetImageAreaCompute(im, c.cornerCrop, c.bgLayer, c.bgMin, c.bgMax, c.searchType,
                                   c.distanceTolerance, c.angleTolerance, yint_GetInit(), &err);
          break;
        }
        case YovarMosaic::AREA_TEMPLATE: {
          // The template cache serves this one image and is released at the end of the case.
          sc::own::Owner<Ymso_AreaTemplate, ymso_AreaTemplateDelete> cache(
              ymso_AreaTemplateCreate());
          ymso_SetImageAreaTemplate(im, in->areaAOI, cache.get(), &err);
          break;
        }
        case YovarMosaic::AREA_INDIVIDUAL:
          ymso_SetImageAreaAOI(im, in->areaAOI, &err);
          break;
        default: {
          // The whole image, between its outer pixel centres.
          const Yprj_Coordinate ul = im->mapInfo->upperLeftCenter;
          const Yprj_Coordinate lr = im->mapInfo->lowerRightCenter;
          // x, y pairs around the image from the upper left: centres (0, 100) and (90, 10) give
          // (0, 100), (90, 100), (90, 10), (0, 10).
          const double corners[] = {ul.x, ul.y, lr.x, ul.y, lr.x, lr.y, ul.x, lr.y};
          ymso_SetImageAreaEntireBlk(p(), im, corners, &err);
          break;
        }
      }
      if (err) return fail("cannot set the area of " + ytxt::toUtf8(in->fileName), err);
    }
    // outputProjection(), outputSpace() and firstPixelType() take image 0 without a test, so an
    // empty list has to stop here.
    if (ydlm_CountList(p()->images) == 0) return fail("the job has no input");
    return true;
  }

  // The projection the job names: the first image's for "<Default>", else
  // the item of that name in the library the category names.
  bool outputProjection(sc::own::ProParams& pp) {
    const Ytxt_Text* category = job_.GetProjectionCategory();
    const Ymso_Image* first = item<Ymso_Image>(p()->images, 0);
    Yerr_ErrorReport* err = nullptr;
    if (!category || ystr_Eqic(category, u"<Default>")) {
      // A copy, since pp is released on its own while the first image keeps its parameters.
      pp.reset(yprj_ProParametersCopy(first->proParameters, 0, &err));
      return pp ? true : fail("the first image has no projection", err);
    }
    sc::own::ProjectionLibrary lib(yprj_ProjectionLibraryRead(category, &err));
    if (!lib) return fail("cannot read the projection library", err);
    // The first item whose name matches is taken. Its parameters are copied because the library is
    // released on return.
    for (int32_t k = 0; k < yprj_ProjectionLibraryItemCount(lib.get()); ++k) {
      const Yprj_ProjectionItem* it = yprj_ProjectionLibraryGetItemByIndex(lib.get(), k);
      if (!ystr_Eqic(yprj_ProjectionItemGetName(it), job_.GetProjectionName())) continue;
      pp.reset(yprj_ProParametersCopy(yprj_ProjectionItemProParametersGet(it), 0, &err));
      return pp ? true : fail("cannot copy the projection", err);
    }
    return fail("the projection library " + ytxt::toUtf8(category) + " has no item " +
                ytxt::toUtf8(job_.GetProjectionName()));
  }

  // ---- The output space: the projection, the cell size, the data type,
  // and the grid over all the images' areas ----
  bool outputSpace() {
    sc::own::ProParams pp;
    if (!outputProjection(pp)) return false;
    const Ymso_Image* first = item<Ymso_Image>(p()->images, 0);
    double cx = 0, cy = 0;
    job_.GetCellSize(&cx, &cy);
    // If either size is missing or not positive, both come from the first image: 0.5 by 0 is not
    // mixed with the image's height.
    if (cx <= 0 || cy <= 0)
      cx = first->mapInfo->pixelSize.width, cy = first->mapInfo->pixelSize.height;
    // A copy of the first image's map information serves as the pattern; changing the pixel size
    // in place would alter the image itself.
    sc::own::MapInfo grid(yprj_MapInfoCopy(first->mapInfo, 0, nullptr));
    if (!grid) return fail("out of memory");
    grid->pixelSize = {cx, cy};
    sc::own::ResampleInfo resample(ymso_ResampleInfoCreate(nullptr));
    if (resample) resample->interpolation_type = interpolation();
    Yerr_ErrorReport* err = nullptr;
    // Comes before the loop below, which needs the areas in the output space.
    ymso_SetOutputProjection(p(), grid.get(), pp.get(), stitchType(), resample.get(), &err);
    if (err) return fail("cannot set the output projection", err);
    // The grid: the union of the areas in the output space, on whole cells
    // from its upper-left corner.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    // The bounds start at opposite infinities so that the first box replaces them. Images without
    // a region or a box are left out of the union.
    for (int32_t i = 0; i < ydlm_CountList(p()->images); ++i) {
      Ymso_Image* im = item<Ymso_Image>(p()->images, i);
      if (!im->activeRegion) continue;
      // Asked for before the box is read.
      ymos_RegionBbox(im->activeRegion, nullptr);
      const Yvec_Bbox* box = im->activeRegion->bbox;
      if (!box) continue;
      x0 = std::min(x0, box->xmin), x1 = std::max(x1, box->xmax);
      y0 = std::min(y0, box->ymin), y1 = std::max(y1, box->ymax);
    }
    // Also true when no image gave a box, since the bounds are then still infinite the wrong way
    // round.
    if (!(x0 < x1 && y0 < y1)) return fail("the images have no area in the output space");
    // Rounded to the nearest whole step: a width of 1004 in cells of 10 gives 100 steps, 1006
    // gives 101. With x0 = 500 and 100 steps the right centre lies at 1500, so the extent can
    // differ from the union by up to half a cell.
    const double cols = std::floor((x1 - x0) / cx + 0.5), rows = std::floor((y1 - y0) / cy + 0.5);
    p()->mapInfo->upperLeftCenter = {x0, y1};
    p()->mapInfo->lowerRightCenter = {x0 + cols * cx, y1 - rows * cy};
    // A negative data type means that the job names none. firstPixelType() returns -1 when it
    // cannot tell, which the next line turns into a failure.
    p()->outputType = job_.GetDataType() >= 0 ? job_.GetDataType() : firstPixelType();
    return p()->outputType >= 0 ? true : fail("cannot read the pixel type of the first image");
  }

  // Without a data type the mosaic takes the first image's pixel type.
  int32_t firstPixelType() {
    const Ymso_Image* first = item<Ymso_Image>(p()->images, 0);
    // Each step tolerates the failure of the one before: without names there is no stack, and
    // without a layer the answer is -1.
    sc::own::Names names(yimg_LayerGetNames(first->imagename, yint_GetInit(), nullptr));
    sc::own::Stack stack(names ? yimg_LayerStackOpen(names.get(), yint_GetInit(), nullptr, 0)
                               : nullptr);
    return stack && stack->count > 0 ? stack->layers[0]->pixelType : -1;
  }

  // A missing or unknown method name falls back to nearest neighbour without an error.
  int32_t interpolation() const {
    const Ytxt_Text* m = job_.GetImageResampleMethod();
    if (m && ystr_Eqic(m, u"bilinearinterpolation")) return YMSO_INTERP_BILINEAR;
    if (m && ystr_Eqic(m, u"cubicconvolution")) return YMSO_INTERP_CUBIC;
    return YMSO_INTERP_NEAREST;
  }
  // Must follow the same rule as stitch in cutlines(), so that the output projection and the
  // cutlines are set for the same kind of join.
  int32_t stitchType() const {
    double d = 0;
    return job_.GetFeathering(&d, nullptr) ? YMOS_STITCH_FEATHER : YMOS_STITCH_CUTLINE;
  }

  bool overlaps() {
    Yerr_ErrorReport* err = nullptr;
    if (!sc::mso::deriveOverlaps(p(), nullptr, 0.0, 0.0, u"tilemerge", &err))
      return fail("cannot derive the overlaps", err);
    return true;
  }

  // ---- Cutlines with their feathering and smoothing ----
  bool cutlines() {
    double featherDistance = 0, smoothDistance = 0;
    const bool feather = job_.GetFeathering(&featherDistance, nullptr);
    const bool smooth = job_.GetSmoothing(&smoothDistance, nullptr);
    const int32_t stitch = feather ? YMOS_STITCH_FEATHER : YMOS_STITCH_CUTLINE;
    // Three cases: feathering off, on with a width, and on without one. A distance of 5.0 selects
    // the distance type, while feathering with 0 selects the type without distance.
    const int32_t featherType = !feather                ? YMOS_FEATHER_NO_CUTLINE
                                : featherDistance > 0.0 ? YMOS_FEATHER_CUTLINE_DISTANCE
                                                        : YMOS_FEATHER_CUTLINE_NO_DISTANCE;
    const int32_t smoothType = smooth ? YMOS_SMOOTH_3X3 : YMOS_SMOOTH_NONE;
    Yerr_ErrorReport* err = nullptr;
    const YovarMosaic::_Ymos_WeightedCutlineParams* w = job_.GetWeightedCutlineOptions();
    switch (job_.GetCutlineType()) {
      case YovarMosaic::CUTLINE_GEOMETRIC:
        ymso_GenerateGeometricCutlines(p(), nullptr, stitch, featherType, featherDistance,
                                       smoothType, smoothDistance, &err);
        break;
      case YovarMosaic::CUTLINE_MOST_NADIR:
        // Uses the weighted generator with its three weights at zero. The 10 and 200 stand where
        // the weighted case passes searchRadius and corridorWidth.
        ymso_GenerateWeightedCutlines(p(), nullptr, 10, 200, 0.0, 0.0, 0.0, stitch, featherType,
                                      featherDistance, smoothType, smoothDistance, &err);
        break;
      case YovarMosaic::CUTLINE_WEIGHTED:
        ymso_GenerateWeightedCutlines(p(), nullptr, w->searchRadius, w->corridorWidth,
                                      w->similarityWeight, w->directionWeight, w->stdDevWeight,
                                      stitch, featherType, featherDistance, smoothType,
                                      smoothDistance, &err);
        break;
      case YovarMosaic::CUTLINE_USER_FILE:
        // cutlineFile() sets its own message, so its result is returned directly and err is not
        // involved.
        return cutlineFile({stitch, featherType, smoothType, featherDistance, smoothDistance});
      default:
        return true;  // the engine's defaults
    }
    return err ? fail("cannot make the cutlines", err) : true;
  }

  // A cutline file: a shape file of lines, read through OGR, whose numeric
  // column "Int Index" names the intersect of each record (the form the
  // cutline export writes).  Each record's line becomes its intersect's
  // cutline, on the side the geometry gives; then every image is cut by its
  // cutlines.
  bool cutlineFile(const sc::mso::cut::CutlineSettings& settings) {
    const std::string path = ytxt::toUtf8(job_.GetUserCutlines());
    GDALDatasetH ds =
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    OGRLayerH layer = ds ? GDALDatasetGetLayer(ds, 0) : nullptr;
    // A file that does not open, a dataset without a layer and a layer without the column all end
    // as -1, so one test covers them.
    const int field = layer ? OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), "Int Index") : -1;
    if (field < 0) {
      if (ds) GDALClose(ds);
      return fail("cannot read the cutline file " + path + " (a shape file with \"Int Index\")");
    }
    const int32_t count = ydlm_CountList(p()->intersects);
    bool ok = true;
    OGR_L_ResetReading(layer);
    // After a failure ok is false and no further feature is fetched, so each feature fetched is
    // destroyed at the end of its own pass.
    while (OGRFeatureH f = ok ? OGR_L_GetNextFeature(layer) : nullptr) {
      const int index = OGR_F_GetFieldAsInteger(f, field);
      OGRGeometryH g = OGR_F_GetGeometryRef(f);
      // Of a multi-part line only the first part is used; an empty one gives null and is refused
      // below.
      if (g && wkbFlatten(OGR_G_GetGeometryType(g)) == wkbMultiLineString)
        g = OGR_G_GetGeometryCount(g) > 0 ? OGR_G_GetGeometryRef(g, 0) : nullptr;
      // Null and any geometry other than a line give 0 points, which the test for at least 2 then
      // rejects.
      const int n =
          g && wkbFlatten(OGR_G_GetGeometryType(g)) == wkbLineString ? OGR_G_GetPointCount(g) : 0;
      // Indices count from 0: with three intersects 0, 1 and 2 are valid and 3 fails. One bad
      // record fails the whole job.
      if (index < 0 || index >= count || n < 2) {
        ok = fail("the cutline file " + path + " holds a record of no intersect or no line");
      } else {
        sc::own::Polyline line(ymos_PolylineCreate(nullptr));
        if (line)
          line->points =
              static_cast<Ymos_Point*>(ymsc_HeapCalloc(static_cast<size_t>(n), sizeof(Ymos_Point)));
        if (!line || !line->points) {
          ok = fail("out of memory");
        } else {
          // Set only once the array exists, so the count never promises points that are not there.
          line->npoints = n;
          for (int k = 0; k < n; ++k) line->points[k] = {OGR_G_GetX(g, k), OGR_G_GetY(g, k)};
          Ymso_Intersect* in = item<Ymso_Intersect>(p()->intersects, index);
          sc::own::Cutline cut(sc::mso::cut::newCutline(p(), *line));
          // Ownership of the cutline moves on here, so cut is not to be used afterwards. The side
          // is set next because it depends on the line just attached.
          ok = cut && sc::mso::cut::attachCutline(p(), in, std::move(cut), settings);
          if (ok) ymso_SetCutlineSide(p(), in);
          if (!ok) fail("cannot make the cutline of intersect " + std::to_string(index));
        }
      }
      // The geometry belongs to the feature, so this has to wait until its points have been
      // copied.
      OGR_F_Destroy(f);
    }
    // Reached after success and failure alike, as the loop has no return of its own.
    GDALClose(ds);
    if (!ok) return false;
    // Done after the whole file is read, because one image can take part in several intersects and
    // needs all their cutlines.
    for (int32_t k = 0; k < ydlm_CountList(p()->images); ++k)
      ymso_ClipImageWithCutline(p(), item<Ymso_Image>(p()->images, k), k, nullptr);
    return true;
  }

  // ---- The mosaic, through the project's request ----
  bool mosaic(Outputs& outputs) {
    const Ytxt_Text* root = job_.GetOutputRootFile();
    // A job without an output name is valid: it makes no mosaic but can still write shape files
    // and a project.
    if (!root || !*root) return true;
    if (job_.GetOutputType() != YovarMosaic::OUTPUT_SINGLE)
      return fail("only one output named by the root name is made by this program");
    const std::string final = ytxt::toUtf8(root);
    const std::string temp = outputs.add(final, {""});
    Yerr_ErrorReport* err = nullptr;
    Ymso_Output* out = ymso_OutputCreate(&err);
    // As with the images, the output is deleted here if the list did not take it and belongs to
    // the project afterwards.
    if (!out || ydlm_Add(p()->outputs, &out, &err) != 0)
      return ymso_OutputDelete(out, nullptr), fail("cannot add the output", err);
    // The engine is given the temporary name; commit() moves the file to the final one.
    out->filename = ytxt::heapCopy(ytxt::fromUtf8(temp));
    // The output gets its own copy of the grid, as it and the project each hold one.
    out->mapInfo = yprj_MapInfoCopy(p()->mapInfo, 0, &err);
    if (!out->filename || !out->mapInfo) return fail("out of memory", err);
    auto request = sc::pjob::requestFromProject(p(), &err);
    if (!request) return fail("cannot make the mosaic request", err);
    ymos_MosaicXXX(request->get(), yint_GetInit(), nullptr, &err);
    // The request is told the outcome before the error is tested, so it learns of a failed run as
    // well.
    request->ran(err == nullptr);
    if (err) return fail("the mosaic failed", err);
    // The project names the output by its final name.
    ymsc_HeapFree(out->filename);
    // Has to come after the engine has run, and before projectFile() saves the project, which
    // would otherwise record the hidden name.
    out->filename = ytxt::heapCopy(ytxt::fromUtf8(final));
    return true;
  }

  bool shapeFiles(Outputs& outputs) {
    const Ytxt_Text* cut = job_.GetOutputCutlineFile();
    // Returning here also leaves out the overlap file: overlaps are written only along with
    // cutlines.
    if (!cut || !*cut) return true;
    // ".shp" has to stay first, since Outputs::add strips the first entry from the final name.
    const std::vector<std::string> parts = {".shp", ".shx", ".dbf", ".prj"};
    Yerr_ErrorReport* err = nullptr;
    // add() returns the name without an extension; the writer gets the ".shp" name, and the other
    // parts are looked for beside it under the same stem.
    const std::string temp = outputs.add(ytxt::toUtf8(cut), parts) + ".shp";
    ymso_SaveCutlines(p(), ytxt::fromUtf8(temp).c_str(), &err);
    if (err) return fail("cannot write the cutlines", err);
    const Ytxt_Text* ovl = job_.GetOutputOverlapFile();
    if (ovl && *ovl) {
      const std::string t2 = outputs.add(ytxt::toUtf8(ovl), parts) + ".shp";
      ymso_SaveOverlaps(p(), ytxt::fromUtf8(t2).c_str(), &err);
      if (err) return fail("cannot write the overlaps", err);
    }
    return true;
  }

  bool projectFile(Outputs& outputs) {
    const Ytxt_Text* mos = job_.GetOutputMOSFile();
    // Skipped when the job names no project file or the options turn it off; both count as
    // success.
    if (!mos || !*mos || !options_.writeProject) return true;
    // Added last, so commit() renames the project after the mosaic and shape files are in place.
    const std::string temp = outputs.add(ytxt::toUtf8(mos), {""});
    Yerr_ErrorReport* err = nullptr;
    ymso_MosaicWrite(ytxt::fromUtf8(temp).c_str(), p(), yint_GetInit(), &err);
    return err ? fail("cannot write the project", err) : true;
  }

  const CommandLineCreator& job_;
  const JobOptions& options_;
  JobResult& result_;
  // Owns the images, intersects and outputs added to it and releases them when the Job ends.
  sc::own::MosaicInfo project_;
};

}  // namespace

// The Job lives for this one call; what outlasts it is the returned status, the result and the
// files.
int runJob(const CommandLineCreator& job, const JobOptions& options, JobResult& result) {
  return Job(job, options, result).run();
}

}  // namespace sc::tilemerge
