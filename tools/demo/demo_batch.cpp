// Demo step: the demo's mosaic job as a batch job-settings object: three
// overlapping tiles with geometric cutlines, feathering, colour balancing and
// histogram matching into one GeoTIFF.  Its command line is printed, saved as
// a batch file and loaded back, and the two command lines are compared.
#include <memory>
#include <string>
#include <vector>

#include "demo.hpp"
#include "scenegen.hpp"
#include "ymos_batch.h"
#include "ytxt.hpp"

namespace demo {

// Joins the arguments the job holds at the moment, so in this step CreateCommandLine has to run
// first. Nothing is quoted: the text is for printing and comparing, and an argument with a space
// in it cannot be told from two.
std::string commandLine(const YovarMosaic::CommandLineCreator& job) {
  std::string s;
  for (int32_t i = 0; i < job.GetArgumentCount(); ++i) {
    if (i) s += ' ';
    s += sc::ytxt::toUtf8(job.GetArgument(i));
  }
  return s;
}

}  // namespace demo

namespace {

using YovarMosaic::CommandLineCreator;

// Prints only the first message of the chain, frees the report and returns false, so that a caller
// can report and leave in one statement.
bool failed(const char* what, Yerr_ErrorReport* err) {
  demo::say("%s: %s", what, err ? sc::ytxt::toUtf8(err->message).c_str() : "failed");
  yerr_DeleteErrorReport(err);
  return false;
}

demo::Step step(90, "The mosaic job as a batch job, saved and loaded back", [](demo::Context& c) {
  scenegen::SceneSpec spec;
  spec.folder = c.outDir;
  spec.prefix = "batch";
  spec.tileColumns = spec.tileRows = 128;
  spec.tilesX = 3;
  spec.dem = false;
  scenegen::Scene scene;
  std::string error;
  if (!scenegen::generate(spec, scene, error)) return demo::say("scene: %s", error.c_str()), false;

  CommandLineCreator job;
  std::vector<std::u16string> names;
  for (const auto& t : scene.tiles) names.push_back(sc::ytxt::fromUtf8(t.path));
  std::vector<const Ytxt_Text*> ptrs;
  // The pointers are taken in a second loop, once names is complete: a growing vector moves its
  // strings, and a short string keeps its characters inside the object, so earlier pointers would
  // dangle. Names must also outlive the call that reads them.
  for (const auto& n : names) ptrs.push_back(n.c_str());
  Yerr_ErrorReport* err = nullptr;
  job.AddImages(static_cast<int32_t>(ptrs.size()), ptrs.data(), &err);
  if (err) return failed("inputs", err);
  job.SetCutlineType(YovarMosaic::CUTLINE_GEOMETRIC);
  job.SetFeathering(true, 30.0, nullptr);
  job.SetColorBalancing(true);
  job.SetHistogramSource(YovarMosaic::HISTOGRAM_SOURCE_IMAGES);
  job.SetHistogramArea(YovarMosaic::HISTOGRAM_AREA_OVERLAPS);
  job.SetCellSize(10.0, 10.0);
  job.SetDataType(3);  // u8
  const std::u16string root = sc::ytxt::fromUtf8(c.outDir + "/batch_mosaic.tif");
  job.SetOutputRootFile(root.c_str());
  demo::say(
      "job: %d inputs of %d layers, geometric cutlines feathered over 30 m, colour "
      "balancing, histogram matching in the overlaps",
      job.GetDisplayedImageCount(), job.GetLayerCount());

  job.CreateCommandLine(true, &err);
  if (err) return failed("command line", err);
  // Kept as a string before the job is saved, as the reference for the loaded job.
  const std::string written = demo::commandLine(job);
  demo::say("command line: tilemerge %s", written.c_str());

  const std::u16string bat = sc::ytxt::fromUtf8(c.outDir + "/batch_mosaic_job.bat");
  job.SaveMosaic(bat.c_str(), &err);
  if (err) return failed("save", err);
  // The loaded job is a separate object owned here; the job it is called on stays as it was.
  std::unique_ptr<CommandLineCreator> loaded(job.LoadMosaic(bat.c_str(), &err));
  if (err) return failed("load", err);
  // The loaded job builds its command line from its own settings, so the comparison shows whether
  // they survived the file.
  loaded->CreateCommandLine(true, &err);
  if (err) return failed("command line of the loaded job", err);
  // An exact comparison: a different order or spelling of an argument counts as a difference and
  // fails the step.
  const bool equal = demo::commandLine(*loaded) == written;
  demo::say("saved as %s and loaded back: the two command lines are %s",
            sc::ytxt::toUtf8(bat).c_str(), equal ? "equal" : "DIFFERENT");
  return equal;
});

}  // namespace
