// The import of a project into a batch job: inputs and their areas, blocks,
// the records written into chosen files, colour balancing, matching, the
// projection search and the output kinds.  Projects are built in memory.
#include <ogr_srs_api.h>

#include <filesystem>
#include <functional>

#include "../project/project_fixtures.hpp"
#include "batch_fixtures.hpp"
#include "batch_internal.hpp"
#include "yhfs.h"
#include "yint.h"
#include "ymso_project_file.h"
#include "ymso_setup.h"

namespace sctest::batchtest {
namespace {

namespace fs = std::filesystem;
using prj::add;

// The choose callbacks of the tests: each call is counted with its prompt
// and answered with the next name of its list (none left: a report).
struct Chooser {
  std::vector<std::string> answers;
  std::vector<std::string> prompts;
  // The prompt is recorded before the check, so a refused call is counted too. With two answers
  // the third call makes prompts.size() 3, which is more than 2, and ends in the "cancelled"
  // report and a null name.
  static Ytxt_Text* pick(void* data, const Ytxt_Text* prompt, Yerr_ErrorReport** err) {
    auto* c = static_cast<Chooser*>(data);
    c->prompts.push_back(utf8(prompt));
    if (c->prompts.size() > c->answers.size()) {
      *err = yerr_CreateErrorReport(u"chooser", 1, 2, nullptr, u"cancelled", nullptr);
      return nullptr;
    }
    // The prompt was pushed just above, so the first call takes answers[0]. The caller gets a copy
    // of the name, and the list keeps its own string.
    return ystr_Duplicate(wide(c->answers[c->prompts.size() - 1]).c_str());
  }
};

class ImportTest : public BatchTest {
 public:
  // The project starts in UTM zone 32 like the images of addImage(), so no library search is
  // needed unless a test changes one side. The variable is cleared so that a value from the outer
  // environment cannot supply a projection library.
  void SetUp() override {
    BatchTest::SetUp();
    project.reset(ymso_MosaicInfoCreate(nullptr));
    project->mapInfo = prj::mapInfo(500000, 5001000);
    project->proParameters = prj::utm32();
    unsetenv("YOVAR_PROJECTION_PATH");
  }
  // A variable set with setenv() outlives the test within the process, so it is cleared here too,
  // even when an assertion ended the test early.
  void TearDown() override {
    unsetenv("YOVAR_PROJECTION_PATH");
    BatchTest::TearDown();
  }
  // An image of the project over a new one-band GeoTIFF, with the project's
  // projection.
  Ymso_Image* addImage(const std::string& name, int32_t activeType = YMSO_ACTIVE_ENTIRE) {
    writeImage(file(name), 1);
    Ymso_Image* img = ymso_ImageCreate(wfile(name).c_str(), nullptr);
    // The file is written first because the import reports an input that it cannot find. Any
    // active type but ENTIRE also needs a region, which is the area that the import saves through
    // the AOI chooser.
    img->active_type = activeType;
    img->proParameters = prj::utm32();
    if (activeType != YMSO_ACTIVE_ENTIRE)
      img->activeRegion = prj::squareRegion(500000, 5000000, 500, u"area");
    add(project->images, img);
    return img;
  }
  // The block file holds only "{}" and no frame.tif is written. The imports of such images still
  // succeed, so they need the block file to be there but not a usable model in it.
  Ymso_Image* addBlockImage(const std::string& block, bool withElevation = true) {
    writeText(file(block), "{}");
    Ymso_Image* img = ymso_ImageCreate(u"frame.tif", nullptr);
    img->blk_file = ystr_Duplicate(wfile(block).c_str());
    if (withElevation) {
      // The structure is zeroed, so members not set here are 0 or null. Without the structure the
      // import ends with "Error loading block file!"; with it, 120.0 comes back as the constant
      // elevation of the entry.
      img->elevation =
          static_cast<Ymso_ElevationInfo*>(ymsc_HeapCalloc(1, sizeof(Ymso_ElevationInfo)));
      img->elevation->units = ystr_Duplicate(u"meters");
      img->elevation->const_value = 120.0;
    }
    add(project->images, img);
    return img;
  }
  // Runs the import with one chooser each for areas, shapes and texts, and gives the chain of
  // reports as text, "" for success. The choosers are not reset here: a second import in the same
  // test goes on with the next answer unless the test clears the prompts.
  std::string import(CommandLineCreator& c) {
    sc::batch::ChooseFuncs f{Chooser::pick, &aois, Chooser::pick, &shapes, Chooser::pick, &texts};
    Slot err;
    sc::batch::importProject(c, *project, f, &err);
    return chain(err.get());
  }
  // Counts up until GetInputImage() gives null, so the length of the result is also the number of
  // entries in the job.
  std::vector<int> areaTypes(const CommandLineCreator& c) {
    std::vector<int> out;
    for (int32_t i = 0; c.GetInputImage(i); ++i) out.push_back(c.GetInputImage(i)->areaType);
    return out;
  }

  sc::own::MosaicInfo project;
  Chooser aois, shapes, texts;
};

TEST_F(ImportTest, InputsGetTheirAreasAndOneEntryPerBlockFile) {
  aois.answers = {file("area1.img"), file("area2.img")};
  addImage("a.tif");
  addImage("b.tif", YMSO_ACTIVE_AOI);
  addImage("c.tif", YMSO_ACTIVE_CROP);
  addBlockImage("B.blk");
  Ymso_Image* second = addBlockImage("B.blk");
  // The name is heap memory held by the image, so the old one is freed before it is replaced. No
  // file b.BLK is written: the entry has to be recognised by comparing names without regard to
  // case.
  ymsc_HeapFree(second->blk_file);
  second->blk_file = ystr_Duplicate(wfile("b.BLK").c_str());  // the same file, other case
  CommandLineCreator c;
  EXPECT_EQ(import(c), "");
  // Five images give four entries: 0 for the entire image, 4 for both the AOI and the crop, and 0
  // for the block that the last two images share. The two entries of type 4 account for the two
  // prompts below.
  EXPECT_EQ(areaTypes(c), (std::vector<int>{0, 4, 4, 0}));
  ASSERT_EQ(aois.prompts.size(), 2u);
  EXPECT_EQ(aois.prompts[0], "The image area for\n" + file("b.tif") +
                                 "\nhas already been calculated. Please select a file\nto save "
                                 "the area into for processing.");
  // Entry 2 is c.tif, the second image with an area, so it holds the second answer of the chooser.
  EXPECT_EQ(utf8(c.GetInputImage(2)->areaAOI), file("area2.img"));
  EXPECT_TRUE(c.GetInputImage(3)->isBlock);
  EXPECT_EQ(c.GetInputImage(3)->constantElevation, 120.0);
  // The AOI file holds the area.
  Slot err;
  Yhfs_File* f = yhfs_FileOpen(wfile("area1.img").c_str(), u"r", yint_GetInit(), &err);
  ASSERT_NE(f, nullptr) << chain(err.get());
  sc::own::Aoi aoi(yaoi_ReadAoiFromHfsFile(f, u":", nullptr, &err));
  EXPECT_TRUE(aoi) << chain(err.get());
  yhfs_FileClose(f, nullptr);
}

TEST_F(ImportTest, MissingDataEndsTheImportWithTheSettingsMadeSoFar) {
  struct Case {
    const char* what;
    std::function<void(ImportTest&)> build;
    const char* message;
    // The inputs already in the job when the import stops. In the second case a.tif is taken
    // before the missing file is met, which leaves 1; the other two fail on their first image and
    // leave 0.
    size_t entries;
  } cases[] = {
      {"a block without elevation", [](ImportTest& t) { t.addBlockImage("x.blk", false); },
       "Error loading block file!", 0},
      {"a missing input",
       [](ImportTest& t) {
         t.addImage("a.tif");
         add(t.project->images, ymso_ImageCreate(u"/nonexistent/n.tif", nullptr));
       },
       "Error finding file!", 1},
      {"no file for an area", [](ImportTest& t) { t.addImage("a.tif", YMSO_ACTIVE_AOI); },
       "Unable to find file to store image area AOIs!", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case needs a new project, or the images of the case before would be imported first. The
    // AOI chooser has no answers in this test, so the third case gets a report in place of a file
    // name.
    project.reset(ymso_MosaicInfoCreate(nullptr));
    k.build(*this);
    CommandLineCreator c;
    const std::string got = import(c);
    // Reports are joined by " <- " with the outermost first, so this keeps the outermost alone.
    // With a single report find() gives npos and substr() keeps the whole text.
    EXPECT_EQ(got.substr(0, got.find(" <- ")),
              std::string("CommandLineCreator::LoadMOS: ") + k.message);
    EXPECT_EQ(areaTypes(c).size(), k.entries);
  }
  // A project without images skips what the first image gives.
  project.reset(ymso_MosaicInfoCreate(nullptr));
  CommandLineCreator c;
  EXPECT_EQ(import(c), "");
  EXPECT_EQ(utf8(c.GetProjectionName()), "<Default>");
}

TEST_F(ImportTest, DodgingRecordsAreLabelledByTheirOwnEntryAndReplaceAStaleFile) {
  addBlockImage("one.blk");
  addBlockImage("one.blk");  // merged into the first entry
  // The third image but the second entry, since the two block images merge. A record labelled by
  // the image's index 2 instead of its entry's index 1 would not find the name c.tif.
  Ymso_Image* c3 = addImage("c.tif");
  c3->idInfo = prj::idInfo(1, false);
  project->dodge_images = 1;
  // Block images carry no projection of their own: no library search.
  ymsc_HeapFree(project->mapInfo->proName);
  project->mapInfo->proName = ystr_Duplicate(u"Unknown");
  writeText(file("dodge.txt"), "stale record of another job\n");
  texts.answers = {file("dodge.txt")};
  CommandLineCreator c;
  EXPECT_EQ(import(c), "");
  ASSERT_EQ(texts.prompts.size(), 1u);
  EXPECT_EQ(texts.prompts[0],
            "Image dodging settings have already been\ncalculated for this project Please select "
            "a file to\nsave the settings into for processing.");
  const std::string written = readText(file("dodge.txt"));
  EXPECT_EQ(written.find("stale"), std::string::npos) << written;
  EXPECT_NE(written.find(file("c.tif")), std::string::npos) << written;
  EXPECT_TRUE(c.GetDodging());
  EXPECT_EQ(utf8(c.GetDodgingFile()), file("dodge.txt"));

  // Dodging without records sets dodging alone, asking for no file.
  ymos_IDInfoDestroy(c3->idInfo);
  c3->idInfo = nullptr;
  // Clearing the prompts also starts the answers again from the first, so an unwanted question
  // would be answered and then show up in the last check.
  texts.prompts.clear();
  CommandLineCreator d;
  EXPECT_EQ(import(d), "");
  EXPECT_TRUE(d.GetDodging());
  EXPECT_EQ(d.GetDodgingFile(), nullptr);
  EXPECT_TRUE(texts.prompts.empty());
}

TEST_F(ImportTest, ColourBalancingReadsOnlyTheEntriesBothCountsHold) {
  // One-band images (layer count 1) of a project of three bands: only the
  // first entry of each array is read.
  project->nbands = 3;
  project->balance_images = 1;
  project->autoBalance = 1;
  Ymso_Image* a = addImage("a.tif");
  a->cbInfos = static_cast<Ymos_CBInfo**>(ymsc_HeapCalloc(3, sizeof(Ymos_CBInfo*)));
  // Only index 2 is set. The smaller of one layer and three bands is 1, so the import looks at
  // index 0 alone, finds it null, and turns balancing on without asking for a file.
  a->cbInfos[2] = prj::cbInfo(YMOS_SURFACE_LINEAR);
  {
    CommandLineCreator c;
    EXPECT_EQ(import(c), "");
    EXPECT_TRUE(c.GetColorBalancing());
    EXPECT_EQ(c.GetCBFile(), nullptr);
    EXPECT_TRUE(texts.prompts.empty());
  }
  // The surface kind differs from the one at index 2, which is still set, so the method read back
  // tells which entry was used.
  a->cbInfos[0] = prj::cbInfo(YMOS_SURFACE_EXPONENTIAL);
  texts.answers = {file("cb.txt")};
  CommandLineCreator c;
  EXPECT_EQ(import(c), "");
  EXPECT_EQ(c.GetCBSurfaceMethod(), YMOS_SURFACE_EXPONENTIAL);
  EXPECT_EQ(utf8(c.GetCBFile()), file("cb.txt"));
  EXPECT_NE(readText(file("cb.txt")).find(file("a.tif")), std::string::npos);
  // The project still holds and frees its own infos (checked under the
  // sanitizers when it is deleted).
  EXPECT_NE(a->cbInfos[0], nullptr);
  // The infos are deleted while the project still exists, as the call takes both. The array
  // pointer is then cleared so that nothing reaches the freed array when the fixture deletes the
  // project.
  ymso_ImageCBInfoDelete(project.get(), a, nullptr);
  a->cbInfos = nullptr;
}

TEST_F(ImportTest, MatchingSettings) {
  addImage("a.tif");
  addImage("b.tif");
  struct Case {
    // The match type sets two results at once: 0 and 2 give area 1, 1 and 3 give area 0, while 2
    // and 3 give type 1 and 0 and 1 give type 0. The reference alone decides the source: 1 picks
    // b.tif as an external file (source 2), and 0, -1 and 7 all give source 1.
    int32_t matchType, reference;
    int source, area, type;
    std::string external;
  } cases[] = {
      {2, 0, 1, 1, 1, ""},
      {1, -1, 1, 0, 0, ""},  // the default reference: the images
      {3, 7, 1, 0, 1, ""},   // past the list: the images
      {0, 1, 2, 1, 0, "b.tif"},
  };
  project->matchAction = 2;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reference);
    project->matchType = k.matchType;
    project->reference_image = k.reference;
    CommandLineCreator c;
    EXPECT_EQ(import(c), "");
    EXPECT_EQ(c.GetHistogramSource(), k.source);
    EXPECT_EQ(c.GetHistogramArea(), k.area);
    EXPECT_EQ(c.GetHistogramType(), k.type);
    EXPECT_EQ(utf8(c.GetExternalHistogramFile()), k.external.empty() ? "" : file(k.external));
  }
  // Ideal values for fewer bands than the job's layers are refused.
  project->extReference->useExternalReference = 1;
  project->extReference->usingParams = 1;
  project->extReference->mean = static_cast<double*>(ymsc_HeapCalloc(1, sizeof(double)));
  project->extReference->stdDev = static_cast<double*>(ymsc_HeapCalloc(1, sizeof(double)));
  // The arrays hold one value each and the job has one layer, but the project's band count of 0 is
  // below that layer count, so the values are refused.
  project->nbands = 0;
  CommandLineCreator c;
  EXPECT_NE(import(c).find("Error reading ideal histogram values!"), std::string::npos);
}

TEST_F(ImportTest, TheProjectionIsTheFirstImagesOrOneOfALibrary) {
  Ymso_Image* a = addImage("a.tif");
  {
    CommandLineCreator c;
    EXPECT_EQ(import(c), "");
    EXPECT_EQ(utf8(c.GetProjectionCategory()), "<Default>");
  }
  // From here the image is in zone 33 while the project stays in zone 32. As the two differ,
  // "<Default>" no longer fits and the import has to search a library, which fails first because
  // no location is set.
  yprj_ProParametersFree(a->proParameters);
  a->proParameters = yprj_ProParametersCreateByName(u"EPSG:32633");
  {
    CommandLineCreator c;
    const std::string got = import(c);
    EXPECT_NE(got.find("Error determining output projection! <- "
                       "CommandLineCreator::GuessProjection: Unable to find projection library "
                       "location!"),
              std::string::npos)
        << got;
  }
  fs::create_directories(file("libs"));
  // This file has no bar between name and definition. The search has to pass over it and still
  // find the match in the other library.
  writeText(file("libs/a-damaged.plb"), "no bar\n");
  writeText(file("libs/b-utm.plb"), "Zone 33 | EPSG:32633\nZone 32 | EPSG:32632\n");
  setenv("YOVAR_PROJECTION_PATH", file("libs").c_str(), 1);
  CommandLineCreator c;
  EXPECT_EQ(import(c), "");
  EXPECT_EQ(utf8(c.GetProjectionCategory()), file("libs/b-utm.plb"));
  // The library lists zone 33, the image's projection, first. Zone 32 is expected because the
  // search is for the projection of the project.
  EXPECT_EQ(utf8(c.GetProjectionName()), "Zone 32");
  // "Unknown" needs no search.
  unsetenv("YOVAR_PROJECTION_PATH");
  ymsc_HeapFree(project->mapInfo->proName);
  // The dodging test uses "Unknown" with a capital; this lower-case form has to skip the search as
  // well. The image is still in zone 33 and the variable is unset, so a search would fail.
  project->mapInfo->proName = ystr_Duplicate(u"unknown");
  CommandLineCreator d;
  EXPECT_EQ(import(d), "");
  EXPECT_EQ(utf8(d.GetProjectionName()), "<Default>");
}

TEST_F(ImportTest, CutlinesAndOutputs) {
  addImage("a.tif");
  Ymso_Intersect* i = ymso_IntersectCreate(nullptr);
  // With cutline type 0 the stitch and feather settings below are ignored: no feathering is
  // reported although a type and a distance of 30 are set. Type 3 further down brings the same
  // settings into effect.
  i->cutline_type = 0;
  i->stitchtype = 5;
  i->feathertype = 2;
  i->feather_distance = 30.0;
  add(project->intersects, i);
  {
    CommandLineCreator c;
    EXPECT_EQ(import(c), "");
    EXPECT_EQ(c.GetCutlineType(), YovarMosaic::CUTLINE_NONE);
    EXPECT_FALSE(c.GetFeathering(nullptr, nullptr));
  }
  i->cutline_type = 3;
  i->smoothtype = 1;
  i->smooth_distance = 5.0;
  writeText(file("tiles.msh"), "");
  struct Case {
    // Values of the project's output area against the output kind of the job. The kinds are not in
    // the same order, and 7 gives kind 0 just as 0 does.
    int32_t area;
    int kind;
  } cases[] = {{0, 0}, {7, 0}, {3, 2}, {4, 3}, {5, 1}};
  // The tile file is set for all the cases, but its name is checked only for area 3, whose output
  // kind is 2.
  project->mshOutputFile = ystr_Duplicate(wfile("tiles.msh").c_str());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.area);
    project->outputArea = k.area;
    CommandLineCreator c;
    EXPECT_EQ(import(c), "");
    EXPECT_EQ(c.GetOutputType(), k.kind);
    double d = 0;
    EXPECT_TRUE(c.GetFeathering(&d, nullptr));
    EXPECT_EQ(d, 30.0);
    EXPECT_TRUE(c.GetSmoothing(&d, nullptr));
    if (k.area == 3) {
      EXPECT_EQ(utf8(c.GetOutputTileFile()), file("tiles.msh"));
    }
  }
}

}  // namespace
}  // namespace sctest::batchtest

namespace sctest::batchtest {
namespace {

// A project file written by the library comes back as a job: its image,
// its projection (the image's: "<Default>"), its cell size, and a failing
// read reported with the settings made so far.
TEST_F(ImportTest, LoadMosaicImportsAWrittenProjectFile) {
  Ymso_Image* a = addImage("a.tif");
  // The projection is stored in the GeoTIFF itself, so that the image's parameters can be taken
  // from the file below. GDAL keeps its own copy of the reference, so it can be destroyed before
  // the dataset is closed, and closing writes the change to disk before the library opens the
  // file.
  GDALDatasetH ds = GDALOpen(file("a.tif").c_str(), GA_Update);
  ASSERT_NE(ds, nullptr);
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(srs, 32632);
  GDALSetSpatialRef(ds, srs);
  OSRDestroySpatialReference(srs);
  GDALClose(ds);
  Slot err;
  ymso_SetImageParameters(project.get(), a, yint_GetInit(), &err);
  ASSERT_FALSE(err) << chain(err.get());
  ymso_MosaicWrite(wfile("job.MOS").c_str(), project.get(), yint_GetInit(), &err);
  ASSERT_FALSE(err) << chain(err.get());
  CommandLineCreator base;
  // LoadMosaic() gives a new creator, which the test owns, and base can be used again for the
  // second load.
  std::unique_ptr<CommandLineCreator> c(base.LoadMosaic(wfile("job.MOS").c_str(), &err));
  ASSERT_TRUE(c);
  ASSERT_FALSE(err) << chain(err.get());
  ASSERT_NE(c->GetInputImage(0), nullptr);
  EXPECT_EQ(utf8(c->GetInputImage(0)->fileName), file("a.tif"));
  EXPECT_EQ(utf8(c->GetProjectionName()), "<Default>");
  double x = 0, y = 0;
  c->GetCellSize(&x, &y);
  EXPECT_EQ(x, 10.0);

  writeText(file("bad.mos"), "not a project");
  std::unique_ptr<CommandLineCreator> d(base.LoadMosaic(wfile("bad.mos").c_str(), &err));
  // A failed read still gives a creator along with the report, so a caller has to look at the
  // report and not only at the pointer.
  ASSERT_TRUE(d);
  // The outer message and the separator take 61 characters, so 80 cover them and the first 19 of
  // the inner report, "CommandLineCreator:".
  EXPECT_EQ(chain(err.get()).substr(0, 80),
            std::string("CommandLineCreator::LoadMosaic: Error loading *.mos file! <- "
                        "CommandLineCreator::LoadMOS: Error reading *.mos file!")
                .substr(0, 80));
}

}  // namespace
}  // namespace sctest::batchtest
