// Demo step: a batch job run by the batch program.  Four overlapping tiles
// with geometric cutlines go through Run, which starts tilemerge on a
// parameter file; the mosaic it writes is a real one.  OpenInSeamdesk then
// runs tilemerge again to write the job's project and opens it in the
// stand-in of the interactive tool, and LoadMosaic imports that project
// back into a job whose command line is printed.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "demo.hpp"
#include "sc_mosaic_owners.hpp"
#include "scenegen.hpp"
#include "yint.h"
#include "ymos_batch.h"
#include "ymso_project_file.h"
#include "ysmg.h"
#include "ytxt.hpp"

namespace {

namespace fs = std::filesystem;
using YovarMosaic::CommandLineCreator;

bool failed(const char* what, Yerr_ErrorReport* err) {
  std::string why;
  for (const Yerr_ErrorReport* r = err; r; r = r->cause)
    why += (why.empty() ? "" : " <- ") + sc::ytxt::toUtf8(r->message);
  demo::say("%s: %s", what, why.empty() ? "failed" : why.c_str());
  yerr_DeleteErrorReport(err);
  return false;
}

// The last line of a program's record file.
std::string lastLine(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

// The import's answer when it asks where to put the project's cutlines.
Ytxt_Text* chooseCutlineFile(void* data, const Ytxt_Text* prompt, Yerr_ErrorReport**) {
  demo::say("LoadMosaic asks: %s", sc::ytxt::toUtf8(prompt).c_str());
  return sc::ytxt::heapCopy(sc::ytxt::fromUtf8(*static_cast<const std::string*>(data)));
}

// Delivers process ends until `ends` have come, for at most two minutes.
bool pumpEnds(int ends) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (ends > 0 && std::chrono::steady_clock::now() < deadline) ends -= ysmg_ProcessPump(500);
  return ends <= 0;
}

demo::Step step(
    92, "A batch job run by the batch program, opened and imported back", [](demo::Context& c) {
      // The programs of this build tree, unless the caller names another home.
      if (!std::getenv("VISTRA_HOME")) {
        const fs::path exe = fs::read_symlink("/proc/self/exe");
        setenv("VISTRA_HOME",
               (exe.parent_path().parent_path().parent_path() / "vistra-home").c_str(), 1);
      }
      const std::string records = c.outDir + "/batch_run_records.jsonl";
      setenv("SEAMCRAFT_TILEMERGE_LOG", records.c_str(), 1);
      setenv("SEAMCRAFT_SEAMDESK_LOG", records.c_str(), 1);

      scenegen::SceneSpec spec;
      spec.folder = c.outDir;
      spec.prefix = "batch_run";
      spec.tileColumns = spec.tileRows = 128;
      spec.tilesX = spec.tilesY = 2;
      spec.bands = 1;
      spec.dem = false;
      scenegen::Scene scene;
      std::string error;
      if (!scenegen::generate(spec, scene, error))
        return demo::say("scene: %s", error.c_str()), false;
      std::vector<std::u16string> names;
      for (const auto& t : scene.tiles) names.push_back(sc::ytxt::fromUtf8(t.path));
      std::vector<const Ytxt_Text*> argv;
      for (const auto& n : names) argv.push_back(n.c_str());

      CommandLineCreator job;
      job.AddImages(static_cast<int32_t>(argv.size()), argv.data());
      job.SetCutlineType(YovarMosaic::CUTLINE_GEOMETRIC);
      const std::string mosaic = c.outDir + "/batch_run_mosaic.tif";
      job.SetOutputRootFile(sc::ytxt::fromUtf8(mosaic).c_str());
      Yerr_ErrorReport* err = nullptr;
      job.Run(true, &err);
      if (err) return failed("Run", err);
      demo::say("tiles %s/batch_run_*.tif: 4 of 128 x 128 pixels; Run started tilemerge on: %s",
                c.outDir.c_str(), demo::commandLine(job).c_str());
      if (!pumpEnds(1)) return demo::say("tilemerge did not end"), false;
      demo::say("tilemerge's record: %s", lastLine(records).c_str());
      if (!fs::exists(mosaic)) return demo::say("no mosaic was written"), false;
      demo::say("wrote %s (%ju bytes)", mosaic.c_str(),
                static_cast<uintmax_t>(fs::file_size(mosaic)));

      const std::string project = c.outDir + "/batch_run_job.mos";
      job.OpenInSeamdesk(sc::ytxt::fromUtf8(project).c_str(), &err);
      if (err) return failed("OpenInSeamdesk", err);
      if (!pumpEnds(2)) return demo::say("tilemerge or seamdesk did not end"), false;
      sc::own::MosaicInfo p(
          ymso_MosaicRead(sc::ytxt::fromUtf8(project).c_str(), yint_GetInit(), nullptr, &err));
      if (!p) return failed("the project written", err);
      demo::say("tilemerge wrote the project %s: %d images, %d intersects, %d cutlines",
                project.c_str(), ydlm_CountList(p->images), ydlm_CountList(p->intersects),
                ydlm_CountList(p->cutlines));
      demo::say("seamdesk's record: %s", lastLine(records).c_str());
      demo::say("records of both programs: %s", records.c_str());

      const std::string cutlines = c.outDir + "/batch_run_cutlines.shp";
      job.SetChooseShapeFunc(chooseCutlineFile, const_cast<std::string*>(&cutlines));
      std::unique_ptr<CommandLineCreator> back(
          job.LoadMosaic(sc::ytxt::fromUtf8(project).c_str(), &err));
      if (err) return failed("LoadMosaic", err);
      back->SetOutputRootFile(sc::ytxt::fromUtf8(mosaic).c_str());
      back->CreateCommandLine(true, &err);
      if (err) return failed("the imported job's command line", err);
      demo::say("the project's cutlines went into %s (with its .shx and .dbf)", cutlines.c_str());
      demo::say("LoadMosaic of the project gives the job: %s", demo::commandLine(*back).c_str());
      return true;
    });

}  // namespace
