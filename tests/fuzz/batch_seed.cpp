// Writes the seed corpus of the batch-file fuzz target into the first folder
// given: batch files saved by jobs that use every option word, naming inputs
// that it writes into the second folder.
#include <cstdio>
#include <string>

#include <gdal.h>
#include "ymos_batch.h"
#include "ytxt.hpp"

using namespace YovarMosaic;

namespace {

// Returns the string by value, so a pointer from c_str() on the result lasts only to the end of
// the statement that calls it.
std::u16string in(const std::string& folder, const char* name) {
  return sc::ytxt::fromUtf8(folder + "/" + name);
}

// Saves the job as a batch file in the folder. Success is judged by the error report staying null,
// not by a return value; a report is printed with the file's name and then freed here.
bool save(CommandLineCreator& c, const std::string& folder, const char* name) {
  // Every name the job holds is absolute, so that the fuzz target finds the
  // inputs from its own folder.
  Yerr_ErrorReport* err = nullptr;
  c.SaveMosaic(in(folder, name).c_str(), &err);
  if (!err) return true;
  std::fprintf(stderr, "%s: %s\n", name, sc::ytxt::toUtf8(err->message).c_str());
  yerr_DeleteErrorReport(err);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: batch_seed corpus-folder input-folder\n");
    return 2;
  }
  std::string corpus = argv[1], folder = argv[2];
  GDALAllRegister();
  // A real raster of 4 x 4 pixels. Its two bands agree with the two means and two deviations given
  // to SetIdealHistogram below.
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), (folder + "/img.tif").c_str(), 4, 4, 2,
                               GDT_Byte, nullptr);
  if (!ds) return 1;
  // Closing flushes the TIFF to disk, so the file is complete before a job names it.
  GDALClose(ds);
  // These files are left empty: they are opened for writing and closed at once.
  for (const char* n : {"b.blk", "dem.img", "a.aoi", "c.shp", "f.txt"})
    if (FILE* f = std::fopen((folder + "/" + n).c_str(), "w")) std::fclose(f);

  bool ok = true;
  {
    CommandLineCreator c;
    std::u16string image = in(folder, "img.tif");
    // The array holds a pointer into image, so image has to be a named variable that outlives the
    // AddImages call.
    const Ytxt_Text* names[] = {image.c_str()};
    c.AddImages(1, names);
    c.SetAreaType(AREA_COMPUTE);
    _Ymos_ComputeAreaParams edge{0, 0.0, 10.0, YMOS_SEARCH_EDGE, 0.0, 3.0, 0.5};
    c.SetComputeAreaOptions(&edge);
    c.AddBlock(in(folder, "b.blk").c_str(), u"meters", true, in(folder, "dem.img").c_str(), 0.0);
    c.SetAreaType(AREA_INDIVIDUAL);
    c.SetAreaAOI(in(folder, "a.aoi").c_str());
    // Unlike the first block, this one passes no elevation file, and 12.5 where the first has 0.0.
    c.AddBlock(in(folder, "b.blk").c_str(), u"feet", false, nullptr, 12.5);
    c.SetCutlineType(CUTLINE_WEIGHTED);
    c.SetFeathering(true, 5.0, u"linear");
    c.SetSmoothing(true, 2.0, u"box");
    c.SetExcludeFile(in(folder, "f.txt").c_str());
    c.SetDodging(true);
    c.SetAutomaticRadiometricCorrection(true);
    c.SetAutomaticRadiometricCorrectionFile(in(folder, "f.txt").c_str());
    c.SetColorBalancing(true);
    c.SetHistogramSource(HISTOGRAM_SOURCE_IDEAL);
    const double means[] = {1.0, 2.0}, stdDevs[] = {3.0, 4.0};
    c.SetIdealHistogram(means, stdDevs);
    c.SetProjection(u"cat", u"name");
    c.SetCellSize(2.5, 2.5);
    c.SetDataType(5);
    c.UseStatIgnoreValue(true);
    c.ProduceCommonLUT(true);
    c.ProduceRRDs(false);
    c.SetTIFFTileSize(64, 64);
    c.SetOutputType(OUTPUT_POLYGONS);
    c.SetOutputPolygonFile(in(folder, "a.aoi").c_str());
    c.SetClipFile(in(folder, "a.aoi").c_str());
    c.SetOutputCutlineFile(in(folder, "c.shp").c_str());
    c.SetOutputOverlapFile(u"o.shp");
    c.SetOutputMOSFile(u"p.mos");
    c.SetOutputRootFile(u"out.jp2");
    c.SetOverwrite(true);
    // save stands on the left of &&, so it runs whatever ok holds; an earlier failure still makes
    // the result false.
    ok = save(c, corpus, "words.bat") && ok;
  }
  {
    // A new job for choices that replace those of the first: user cutlines for weighted ones, an
    // external histogram for the ideal one, tiles for polygons.
    CommandLineCreator c;
    std::u16string image = in(folder, "img.tif");
    const Ytxt_Text* names[] = {image.c_str()};
    c.SetCropAll(10.0);
    c.AddImages(1, names);
    c.SetCutlineType(CUTLINE_USER_FILE);
    c.SetUserCutlines(in(folder, "c.shp").c_str());
    c.SetDodging(true);
    c.SetDodgingFile(in(folder, "f.txt").c_str());
    c.SetColorBalancing(true);
    c.SetCBFile(in(folder, "f.txt").c_str());
    c.SetHistogramSource(HISTOGRAM_SOURCE_EXTERNAL);
    c.SetExternalHistogramFile(in(folder, "img.tif").c_str());
    c.SetOutputType(OUTPUT_TILES);
    c.SetOutputTileFile(in(folder, "f.txt").c_str());
    c.SetOutputRootFile(u"out.sid");
    ok = save(c, corpus, "files.bat") && ok;
  }
  // The exit code is 0 only when both batch files were saved.
  return ok ? 0 : 1;
}
