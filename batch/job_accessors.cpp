// The plain accessors of the batch job: each setter stores its argument (a
// string setter a copy), each getter returns the stored value.
#include "batch_internal.hpp"

namespace {

// Getters clear the caller's report like every method; nothing can fail.
inline void clearReport(Yerr_ErrorReport** err) {
  // A null err is accepted from callers that want no report.
  if (err) *err = nullptr;
}

}  // namespace

namespace YovarMosaic {

using sc::batch::setString;

/* Strings */

void CommandLineCreator::SetImageResampleMethod(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  // The setter does not look at the content. The method is written bare, so a value that is not
  // one plain word is refused later, when BuildArguments runs.
  setString(&inputSettings->resampleMethod, value, u"CommandLineCreator::SetImageResampleMethod",
            err);
}

// Like the other string getters of the settings, this hands out the stored pointer itself. The job
// keeps ownership, and the pointer should not be held across the next call of the setter.
const Ytxt_Text* CommandLineCreator::GetImageResampleMethod(Yerr_ErrorReport** err) const {
  clearReport(err);
  return inputSettings->resampleMethod;
}

// These values are written between quotes, so blanks inside them are accepted by the writer.
void CommandLineCreator::SetInputIgnoreValues(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&inputSettings->ignoreValues, value, u"CommandLineCreator::SetInputIgnoreValues", err);
}

const Ytxt_Text* CommandLineCreator::GetInputIgnoreValues(Yerr_ErrorReport** err) const {
  clearReport(err);
  return inputSettings->ignoreValues;
}

// The name is used only while the cutline type is CUTLINE_USER_FILE; setting it does not change
// the type.
void CommandLineCreator::SetUserCutlines(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&cutlineSettings->userCutlines, value, u"CommandLineCreator::SetUserCutlines", err);
}

const Ytxt_Text* CommandLineCreator::GetUserCutlines(Yerr_ErrorReport** err) const {
  clearReport(err);
  return cutlineSettings->userCutlines;
}

// An empty name counts as not set, and -excludeareas is then not written.
void CommandLineCreator::SetExcludeFile(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&radiometrySettings->excludeFile, value, u"CommandLineCreator::SetExcludeFile", err);
}

const Ytxt_Text* CommandLineCreator::GetExcludeFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->excludeFile;
}

// While dodging is on, a name here overrides the band and image flags, which are then not written.
void CommandLineCreator::SetDodgingFile(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&radiometrySettings->dodgingFile, value, u"CommandLineCreator::SetDodgingFile", err);
}

const Ytxt_Text* CommandLineCreator::GetDodgingFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->dodgingFile;
}

// Storing the file does not turn the correction on. The -arc option needs both this name and the
// switch of SetAutomaticRadiometricCorrection.
void CommandLineCreator::SetAutomaticRadiometricCorrectionFile(const Ytxt_Text* value,
                                                               Yerr_ErrorReport** err) {
  setString(&radiometrySettings->arcParameterFile, value,
            u"CommandLineCreator::SetAutomaticRadiometricCorrectionFile", err);
}

const Ytxt_Text* CommandLineCreator::GetARCParameterFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->arcParameterFile;
}

// With colour balancing on, this file is preferred to the surface method; an empty name brings the
// method back into use.
void CommandLineCreator::SetCBFile(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&radiometrySettings->cbFile, value, u"CommandLineCreator::SetCBFile", err);
}

const Ytxt_Text* CommandLineCreator::GetCBFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->cbFile;
}

// Needed when the histogram source is HISTOGRAM_SOURCE_EXTERNAL: a null name is then reported by a
// build with check and drops -histosource in one without.
void CommandLineCreator::SetExternalHistogramFile(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&radiometrySettings->externalHistogramFile, value,
            u"CommandLineCreator::SetExternalHistogramFile", err);
}

const Ytxt_Text* CommandLineCreator::GetExternalHistogramFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->externalHistogramFile;
}

// The extension matters: a name ending in .aoi is written with the keyword aoi, another one with
// vector. The name is read only for the output type OUTPUT_POLYGONS.
void CommandLineCreator::SetOutputPolygonFile(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&outputFiles->polygonFile, value, u"CommandLineCreator::SetOutputPolygonFile", err);
}

const Ytxt_Text* CommandLineCreator::GetOutputPolygonFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputFiles->polygonFile;
}

// A .msh file is announced as mapseries and another as ascii, and only for the output type
// OUTPUT_TILES.
void CommandLineCreator::SetOutputTileFile(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&outputFiles->tileFile, value, u"CommandLineCreator::SetOutputTileFile", err);
}

const Ytxt_Text* CommandLineCreator::GetOutputTileFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputFiles->tileFile;
}

// Unlike the file names around it this is written bare, so it has to be one plain word by the time
// the list is built.
void CommandLineCreator::SetUSGSDBName(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&outputFiles->usgsDBName, value, u"CommandLineCreator::SetUSGSDBName", err);
}

const Ytxt_Text* CommandLineCreator::GetUSGSDBName(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputFiles->usgsDBName;
}

void CommandLineCreator::SetClipFile(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&outputFiles->clipFile, value, u"CommandLineCreator::SetClipFile", err);
}

const Ytxt_Text* CommandLineCreator::GetClipFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputFiles->clipFile;
}

// Besides adding -outputcutlines, a name here satisfies the check for an output, so a job with it
// can do without a root name.
void CommandLineCreator::SetOutputCutlineFile(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&outputFiles->cutlineFile, value, u"CommandLineCreator::SetOutputCutlineFile", err);
}

const Ytxt_Text* CommandLineCreator::GetOutputCutlineFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputFiles->cutlineFile;
}

// Written as the second value of -outputcutlines, so it has no effect until a cutline file is set
// too.
void CommandLineCreator::SetOutputOverlapFile(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&outputFiles->overlapFile, value, u"CommandLineCreator::SetOutputOverlapFile", err);
}

const Ytxt_Text* CommandLineCreator::GetOutputOverlapFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputFiles->overlapFile;
}

// BuildArguments does not read this name, so setting it leaves the argument list unchanged.
void CommandLineCreator::SetOutputBatchFile(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&outputFiles->batchFile, value, u"CommandLineCreator::SetOutputBatchFile", err);
}

void CommandLineCreator::SetOutputMOSFile(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&outputFiles->mosFile, value, u"CommandLineCreator::SetOutputMOSFile", err);
}

const Ytxt_Text* CommandLineCreator::GetOutputMOSFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputFiles->mosFile;
}

void CommandLineCreator::SetOutputRootFile(const Ytxt_Text* value, Yerr_ErrorReport** err) {
  setString(&outputFiles->rootFile, value, u"CommandLineCreator::SetOutputRootFile", err);
}

const Ytxt_Text* CommandLineCreator::GetOutputRootFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputFiles->rootFile;
}

/* Values */

void CommandLineCreator::SetInputPixelType(Ymos_PixelValueType value, Yerr_ErrorReport** err) {
  clearReport(err);
  // PIXEL_CONTRAST_TABLES is the one value that adds an option, -usecontrasttables; the others
  // write nothing.
  inputSettings->pixelValueType = value;
}

Ymos_PixelValueType CommandLineCreator::GetInputPixelType(Yerr_ErrorReport** err) const {
  clearReport(err);
  return inputSettings->pixelValueType;
}

// CUTLINE_NONE also silences feathering and smoothing, but their settings stay stored and are
// written again once another type is chosen.
void CommandLineCreator::SetCutlineType(Ymos_CutlineType value, Yerr_ErrorReport** err) {
  clearReport(err);
  cutlineSettings->cutlineType = value;
}

Ymos_CutlineType CommandLineCreator::GetCutlineType(Yerr_ErrorReport** err) const {
  clearReport(err);
  return cutlineSettings->cutlineType;
}

void CommandLineCreator::SetDodging(bool value, Yerr_ErrorReport** err) {
  clearReport(err);
  radiometrySettings->dodging = value;
}

bool CommandLineCreator::GetDodging(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->dodging;
}

// Chooses between bandindep and singleband. It is read only while dodging is on and no dodging
// file is set.
void CommandLineCreator::SetDodgeBandsIndependantly(bool value, Yerr_ErrorReport** err) {
  clearReport(err);
  radiometrySettings->dodgeBandsIndependantly = value;
}

bool CommandLineCreator::GetDodgeBandsIndependantly(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->dodgeBandsIndependantly;
}

// Chooses between across and individual, the word that follows the band choice, under the same
// conditions.
void CommandLineCreator::SetDodgeAcrossImages(bool value, Yerr_ErrorReport** err) {
  clearReport(err);
  radiometrySettings->dodgeAcrossImages = value;
}

bool CommandLineCreator::GetDodgeAcrossImages(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->dodgeAcrossImages;
}

// The switch alone writes nothing; the parameter file has to be set as well.
void CommandLineCreator::SetAutomaticRadiometricCorrection(bool value, Yerr_ErrorReport** err) {
  clearReport(err);
  radiometrySettings->arc = value;
}

bool CommandLineCreator::GetARC(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->arc;
}

void CommandLineCreator::SetColorBalancing(bool value, Yerr_ErrorReport** err) {
  clearReport(err);
  radiometrySettings->colorBalancing = value;
}

bool CommandLineCreator::GetColorBalancing(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->colorBalancing;
}

// The value is stored without a range check. One outside 0 to 3 has no word, so a build with check
// reports it and one without leaves out -colorbalance, provided that no balancing file takes its
// place.
void CommandLineCreator::SetCBSurfaceMethod(_ymos_SurfaceMethod value, Yerr_ErrorReport** err) {
  clearReport(err);
  radiometrySettings->cbSurfaceMethod = value;
}

_ymos_SurfaceMethod CommandLineCreator::GetCBSurfaceMethod(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->cbSurfaceMethod;
}

// Other settings depend on this one: the external source needs a histogram file, the ideal source
// a layer count of at least 1 and both arrays of statistics.
void CommandLineCreator::SetHistogramSource(Ymos_HistogramSource value, Yerr_ErrorReport** err) {
  clearReport(err);
  radiometrySettings->histogramSource = value;
}

Ymos_HistogramSource CommandLineCreator::GetHistogramSource(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->histogramSource;
}

// Values other than HISTOGRAM_AREA_ALL and HISTOGRAM_AREA_OVERLAPS leave -histomatch without area
// and type words.
void CommandLineCreator::SetHistogramArea(Ymos_HistogramArea value, Yerr_ErrorReport** err) {
  clearReport(err);
  radiometrySettings->histogramArea = value;
}

Ymos_HistogramArea CommandLineCreator::GetHistogramArea(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->histogramArea;
}

// HISTOGRAM_INTENSITY is written as intensity and another value as bandwise.
void CommandLineCreator::SetHistogramType(Ymos_HistogramType value, Yerr_ErrorReport** err) {
  clearReport(err);
  radiometrySettings->histogramType = value;
}

Ymos_HistogramType CommandLineCreator::GetHistogramType(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->histogramType;
}

// The number is an index into the writer's data type words: 5 is written as u16. With -1 no
// -datatype option is written, and other numbers outside 0 to 12 are found only when the list is
// built.
void CommandLineCreator::SetDataType(int32_t value, Yerr_ErrorReport** err) {
  clearReport(err);
  outputSettings->dataType = value;
}

int32_t CommandLineCreator::GetDataType(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputSettings->dataType;
}

// There is no value that turns this off: a build writes -background with whatever is stored.
void CommandLineCreator::SetBackgroundValue(double value, Yerr_ErrorReport** err) {
  clearReport(err);
  outputSettings->backgroundValue = value;
}

double CommandLineCreator::GetBackgroundValue(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputSettings->backgroundValue;
}

// Switch and value are separate settings. The number from SetStatIgnoreValue reaches the list only
// while this is true.
void CommandLineCreator::UseStatIgnoreValue(bool value, Yerr_ErrorReport** err) {
  clearReport(err);
  outputSettings->useStatIgnoreValue = value;
}

bool CommandLineCreator::GetUseStatIgnoreValue(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputSettings->useStatIgnoreValue;
}

void CommandLineCreator::SetStatIgnoreValue(double value, Yerr_ErrorReport** err) {
  clearReport(err);
  outputSettings->statIgnoreValue = value;
}

double CommandLineCreator::GetStatIgnoreValue(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputSettings->statIgnoreValue;
}

void CommandLineCreator::ProduceCommonLUT(bool value, Yerr_ErrorReport** err) {
  clearReport(err);
  outputSettings->produceCommonLUT = value;
}

bool CommandLineCreator::GetProduceCommonLUT(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputSettings->produceCommonLUT;
}

// The option works the other way round: true writes nothing and false writes -nopyramids.
void CommandLineCreator::ProduceRRDs(bool value, Yerr_ErrorReport** err) {
  clearReport(err);
  outputSettings->produceRRDs = value;
}

bool CommandLineCreator::GetProduceRRDs(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputSettings->produceRRDs;
}

// Stored and written as given, without a range check in either place.
void CommandLineCreator::SetTIFFJPEGCompressionQuality(double value, Yerr_ErrorReport** err) {
  clearReport(err);
  outputSettings->tiffJpegQuality = value;
}

double CommandLineCreator::GetTIFFJPEGCompressionQuality(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputSettings->tiffJpegQuality;
}

void CommandLineCreator::ProduceTIFFWorldFile(bool value, Yerr_ErrorReport** err) {
  clearReport(err);
  outputSettings->tiffWorldFile = value;
}

bool CommandLineCreator::GetProduceTIFFWorldFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputSettings->tiffWorldFile;
}

void CommandLineCreator::SetExcludeEmptyTiles(bool value, Yerr_ErrorReport** err) {
  clearReport(err);
  outputSettings->excludeEmptyTiles = value;
}

bool CommandLineCreator::GetExcludeEmptyTiles(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputSettings->excludeEmptyTiles;
}

// Selects which definition is read: the polygon file, the tile file, the map series name or, for
// OUTPUT_SINGLE, none. The definitions of the types not chosen stay stored.
void CommandLineCreator::SetOutputType(Ymos_OutputType value, Yerr_ErrorReport** err) {
  clearReport(err);
  outputFiles->outputKind = value;
}

Ymos_OutputType CommandLineCreator::GetOutputType(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputFiles->outputKind;
}

// When true, the list ends with -d.
void CommandLineCreator::SetOverwrite(bool value, Yerr_ErrorReport** err) {
  clearReport(err);
  outputFiles->overwrite = value;
}
/* Settings of more than one field */

int32_t CommandLineCreator::GetLayerCount(Yerr_ErrorReport** err) const {
  // The writer also takes this count as the number of entries to read from each ideal histogram
  // array.
  clearReport(err);
  return inputSettings->layerCount;
}

// A null type keeps the one stored before: after distance 10 with some type, a call with distance
// 20 and null changes the distance alone. Passing <Default> makes the writer leave the type off
// again.
void CommandLineCreator::SetFeathering(bool on, double distance, const Ytxt_Text* type,
                                       Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The copy is the one step that can fail, so it comes first; on failure the switch and the
  // distance keep their old values.
  if (type && !sc::batch::replaceString(&cutlineSettings->featherType, type))
    return e.fail(u"CommandLineCreator::SetFeathering", __LINE__, nullptr, sc::yerr::kOutOfMemory);
  cutlineSettings->feathering = on;
  cutlineSettings->featherDistance = distance;
}

// Either output may be null. Both are filled in even when feathering is off, so the result has to
// be looked at to know whether they apply. The type remains the job's string.
bool CommandLineCreator::GetFeathering(double* distance, const Ytxt_Text** type,
                                       Yerr_ErrorReport** err) const {
  clearReport(err);
  if (distance) *distance = cutlineSettings->featherDistance;
  if (type) *type = cutlineSettings->featherType;
  return cutlineSettings->feathering;
}

// Follows the same rules as SetFeathering: null keeps the stored type, and a failed copy leaves
// switch and distance as they were.
void CommandLineCreator::SetSmoothing(bool on, double distance, const Ytxt_Text* type,
                                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (type && !sc::batch::replaceString(&cutlineSettings->smoothType, type))
    return e.fail(u"CommandLineCreator::SetSmoothing", __LINE__, nullptr, sc::yerr::kOutOfMemory);
  cutlineSettings->smoothing = on;
  cutlineSettings->smoothDistance = distance;
}

bool CommandLineCreator::GetSmoothing(double* distance, const Ytxt_Text** type,
                                      Yerr_ErrorReport** err) const {
  clearReport(err);
  if (distance) *distance = cutlineSettings->smoothDistance;
  if (type) *type = cutlineSettings->smoothType;
  return cutlineSettings->smoothing;
}

void CommandLineCreator::SetWeightedCutlineOptions(const _Ymos_WeightedCutlineParams* options,
                                                   Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // Null is an error here and not a reset; the options stored before remain in force.
  if (!options)
    return e.fail(u"CommandLineCreator::SetWeightedCutlineOptions", __LINE__, nullptr,
                  u"No weighted cutline options given!");
  // The whole structure is assigned, so the caller's own may go away after the call.
  cutlineSettings->weightedOptions = *options;
}

// The result points into the job and is not a copy, so a later SetWeightedCutlineOptions changes
// what the caller sees through it.
const _Ymos_WeightedCutlineParams* CommandLineCreator::GetWeightedCutlineOptions(
    Yerr_ErrorReport** err) const {
  clearReport(err);
  return &cutlineSettings->weightedOptions;
}

// This name and that of GetARCOutputFile do not go into the argument list; -arc is written from
// the parameter file alone.
const Ytxt_Text* CommandLineCreator::GetARCInputFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->arcInputFile;
}

const Ytxt_Text* CommandLineCreator::GetARCOutputFile(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->arcOutputFile;
}

// May be null, in which case the ideal source cannot be written. Otherwise the array is read up to
// the layer count, without an end mark.
const double* CommandLineCreator::GetIdealHistogramMeans(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->idealMeans;
}

const double* CommandLineCreator::GetIdealHistogramStdDevs(Yerr_ErrorReport** err) const {
  clearReport(err);
  return radiometrySettings->idealStdDevs;
}

// Both names or neither.
void CommandLineCreator::SetProjection(const Ytxt_Text* category, const Ytxt_Text* name,
                                       Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // Both copies are made before anything is freed. A failure therefore leaves the old pair
  // untouched, and a caller may pass the very strings that the getters returned.
  sc::own::Heap<Ytxt_Text> c(ystr_Duplicate(category)), n(ystr_Duplicate(name));
  // A null copy is a failure only where there was something to copy, so a null argument is
  // accepted and stored as null.
  if ((category && !c) || (name && !n))
    return e.fail(u"CommandLineCreator::SetProjection", __LINE__, nullptr, sc::yerr::kOutOfMemory);
  ymsc_HeapFree(outputSettings->projectionCategory);
  ymsc_HeapFree(outputSettings->projectionName);
  // The owners let go of the copies here; otherwise they would free them on return and the
  // settings would point to released memory.
  outputSettings->projectionCategory = c.release();
  outputSettings->projectionName = n.release();
}

// If this reads <Default>, no -proj option is written and the projection name is not used either.
const Ytxt_Text* CommandLineCreator::GetProjectionCategory(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputSettings->projectionCategory;
}

const Ytxt_Text* CommandLineCreator::GetProjectionName(Yerr_ErrorReport** err) const {
  clearReport(err);
  return outputSettings->projectionName;
}

// An x of -1 leaves out -cellsize whatever y holds; with x = 30 and y = 15 both numbers are
// written, x first.
void CommandLineCreator::SetCellSize(double x, double y, Yerr_ErrorReport** err) {
  clearReport(err);
  outputSettings->cellSizeX = x;
  outputSettings->cellSizeY = y;
}

// Either pointer may be null when just one of the sizes is wanted.
void CommandLineCreator::GetCellSize(double* x, double* y, Yerr_ErrorReport** err) const {
  clearReport(err);
  if (x) *x = outputSettings->cellSizeX;
  if (y) *y = outputSettings->cellSizeY;
}

// The width alone decides: with -1 no -tiledtiff option is written, otherwise width and height
// follow it in that order.
void CommandLineCreator::SetTIFFTileSize(int32_t width, int32_t height, Yerr_ErrorReport** err) {
  clearReport(err);
  outputSettings->tiffTileWidth = width;
  outputSettings->tiffTileHeight = height;
}

void CommandLineCreator::GetTIFFTileSize(int32_t* width, int32_t* height,
                                         Yerr_ErrorReport** err) const {
  clearReport(err);
  if (width) *width = outputSettings->tiffTileWidth;
  if (height) *height = outputSettings->tiffTileHeight;
}

// The ratio is stored in both cases but written only when lossy is true; otherwise the word
// lossless takes its place.
void CommandLineCreator::SetJPEG2000Compression(bool lossy, double ratio, Yerr_ErrorReport** err) {
  clearReport(err);
  outputSettings->jp2Lossy = lossy;
  outputSettings->jp2Ratio = ratio;
}

void CommandLineCreator::GetJPEG2000Compression(bool* lossy, double* ratio,
                                                Yerr_ErrorReport** err) const {
  clearReport(err);
  if (lossy) *lossy = outputSettings->jp2Lossy;
  if (ratio) *ratio = outputSettings->jp2Ratio;
}

/* The batch program */

void CommandLineCreator::SetBinPath(const Ytxt_Text* folder, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::SetBinPath";
  sc::yerr::Slot e(err);
  if (!folder) return e.fail(kOrigin, __LINE__, nullptr, u"No folder given!");
  Yerr_ErrorReport* cause = nullptr;
  // Nothing is put between folder and program name, so the folder must end with its separator:
  // "bin/" gives bin/tilemerge, "bin" gives bintilemerge.
  Ytxt_Text* path = ystr_Sprintf(nullptr, u"%stilemerge", &cause, folder);
  if (!path) return e.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory);
  // The old path is freed only once the new one exists, so a failure leaves the job with a usable
  // path.
  ymsc_HeapFree(processPath);
  processPath = path;
}

void CommandLineCreator::SetProcessPath(const Ytxt_Text* path, Yerr_ErrorReport** err) {
  // Sets the same field as SetBinPath, here with the complete path, so the later of the two calls
  // decides.
  setString(&processPath, path, u"CommandLineCreator::SetProcessPath", err);
}

// Unlike the string getters of the settings this returns a copy, which the caller owns and has to
// free. The caller's report is left as it was.
Ytxt_Text* CommandLineCreator::GetProcessPath(Yerr_ErrorReport**) const {
  return ystr_Duplicate(processPath);
}

// A plain flag with no effect on the argument list; neither this setter nor its getter touches the
// caller's report.
void CommandLineCreator::SetWaitingOnProcess(bool waiting, Yerr_ErrorReport**) {
  waitingOnProcess = waiting;
}

bool CommandLineCreator::GetWaitingOnProcess(Yerr_ErrorReport**) const { return waitingOnProcess; }

// Function and data are replaced together, so the function is never paired with the data of an
// earlier call. Only the data pointer is kept: what it points to must live as long as the function
// may be called.
void CommandLineCreator::SetChooseAOIFunc(ChooseFileFunc func, void* data, Yerr_ErrorReport** err) {
  clearReport(err);
  chooseAOIFunc = func;
  chooseAOIData = data;
}

// Has its own function and data, independent of the AOI pair, with the same rule for the lifetime
// of the data.
void CommandLineCreator::SetChooseShapeFunc(ChooseFileFunc func, void* data,
                                            Yerr_ErrorReport** err) {
  clearReport(err);
  chooseShapeFunc = func;
  chooseShapeData = data;
}

void CommandLineCreator::SetChooseTextFunc(ChooseFileFunc func, void* data,
                                           Yerr_ErrorReport** err) {
  clearReport(err);
  chooseTextFunc = func;
  chooseTextData = data;
}

}  // namespace YovarMosaic
