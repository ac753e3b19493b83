// A project turned into the mosaic request that runs it: the step the demo
// and the batch program share between a project (ymso_project.h) and the
// engine's entry points (ymos_mosaic.h).  It uses the library's exported C
// interface only, so a program linking the shared library links it too.
//
// What the request takes from the project:
//   - every image becomes an input, in project order, with its name, its
//     active area (activeRegion as the footprint in the output space, the
//     native blocks in its own map space), its overlap region, its
//     georeference, resampling, exclusion, terrain, colour-balancing and
//     dodging records (copies);
//   - every intersect becomes an overlap entry of its image, in project
//     order, with its polygon index, stitch type, feathering and smoothing,
//     and the first block of its cutline's current geometry as the entry's
//     cutline.  The cutline's first name list (the images on its left, from
//     its first point to its last) is the image's own name when cutline_side
//     is 1 and the names of the images before it when 2, the second list the
//     other group;
//   - every output becomes an output entry (file name, map information, area
//     and rotation);
//   - the output space, band count, pixel type, reference image, matching,
//     balancing, dodging and clip boundary of the project.
// The engine fills the rest (layer stacks, transforms, and footprints,
// overlap regions and default overlap entries where the project has none).
#ifndef PROJECT_REQUEST_HPP
#define PROJECT_REQUEST_HPP

#include <memory>
#include <vector>

#include "ymos_mosaic.h"
#include "ymso_project.h"

namespace sc::pjob {

// A request with everything it holds, the engine's additions too, freed
// together.  The engine may replace the input array when it drops inputs it
// cannot open, so the entries made here are kept apart and freed from that
// list.
class Request {
 public:
  Request() = default;
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  Ymos_MosaicInfoX* get() const { return request_; }
  // Called after the run: a successful run with closeInputs set has closed
  // the inputs' layer stacks, which are then not closed again.
  void ran(bool succeeded);

 private:
  friend std::unique_ptr<Request> requestFromProject(const Ymso_MosaicInfo*, Yerr_ErrorReport**);
  Ymos_MosaicInfoX* request_ = nullptr;
  std::vector<Ymos_MosaicImageX*> entries_;
  Ymos_MosaicImageX** array_ = nullptr;  // the input array made here
  bool stacksClosed_ = false;
};

// The request of the project, or null with a report (origin
// "requestFromProject"):
//   "No project"; "The project has no image"; "The project has no output";
//   "The project's band count is not set";
//   "Output %d has no file name", "Output %d has no map information";
//   "Intersect %d names no image of the project";
//   "Intersect %d names no polygon of the overlap region of image %d";
//   "The side of the cutline of intersect %d is not known" (a side 0 is
//     first worked out from the geometry, as ymso_SetCutlineSide does);
//   "Cannot make the cutline of intersect %d" (with the cause);
//   "Out of memory".
// An intersect without cutline (cutline_type 0, no cutline_index, or a
// cutline without a line) gives an entry without cutline.
std::unique_ptr<Request> requestFromProject(const Ymso_MosaicInfo* project, Yerr_ErrorReport** err);

}  // namespace sc::pjob

#endif
