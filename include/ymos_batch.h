/* The batch job: YovarMosaic::CommandLineCreator holds the settings of one
 * batch mosaicking job (its inputs with their active areas, cutlines,
 * radiometry, output options and output files), writes them as the command
 * line of the batch program "tilemerge", saves that command line as a batch
 * file and reads batch files back.
 *
 * This header declares a C++ class; a C translation unit that includes it
 * sees nothing.
 *
 * Conventions of every method: the last argument is a Yerr_ErrorReport**
 * (null accepted).  Unless its comment says otherwise a method sets *err to
 * null on entry and, on failure, stores a class-2 report whose origin is
 * "CommandLineCreator::" followed by the method's name.  Strings are wide
 * heap strings of the platform (ystr_Duplicate); a string setter stores a copy
 * of its argument (null stores null) and frees the old value, a string getter
 * returns the stored string, which stays the object's. */
#ifndef YMOS_BATCH_H
#define YMOS_BATCH_H

#ifdef __cplusplus

#include "ydlm.h"
#include "yerr.h"

/* The colour-balancing surface model is the radiometry interface's. */
#include "ymos_radiometry.h"

/* How a computed active area finds the image's corners. */
enum Ymos_SearchType : int32_t { YMOS_SEARCH_CORNER = 0, YMOS_SEARCH_EDGE = 1 };

namespace YovarMosaic {

/* The enumerations hold any 32-bit value; the command writer refuses a value
 * outside the listed ones where an option needs its word. */
enum Ymos_AreaType : int32_t {
  AREA_ENTIRE = 0,
  AREA_CROP = 1,
  AREA_COMPUTE = 2,
  AREA_TEMPLATE = 3,
  AREA_INDIVIDUAL = 4
};
enum Ymos_CutlineType : int32_t {
  CUTLINE_NONE = 0,
  CUTLINE_WEIGHTED = 1,
  CUTLINE_GEOMETRIC = 2,
  CUTLINE_MOST_NADIR = 3,
  CUTLINE_USER_FILE = 6
};
enum Ymos_OutputType : int32_t {
  OUTPUT_SINGLE = 0,    /* one output named by the root name */
  OUTPUT_POLYGONS = 1,  /* one output per polygon of a definition file */
  OUTPUT_TILES = 2,     /* one output per tile of a definition file */
  OUTPUT_MAP_SERIES = 3 /* the sheets of a map series database */
};
enum Ymos_HistogramSource : int32_t {
  HISTOGRAM_SOURCE_NONE = 0,
  HISTOGRAM_SOURCE_IMAGES = 1,
  HISTOGRAM_SOURCE_EXTERNAL = 2,
  HISTOGRAM_SOURCE_IDEAL = 3
};
enum Ymos_HistogramArea : int32_t { HISTOGRAM_AREA_ALL = 0, HISTOGRAM_AREA_OVERLAPS = 1 };
enum Ymos_HistogramType : int32_t { HISTOGRAM_BANDWISE = 0, HISTOGRAM_INTENSITY = 1 };
enum Ymos_PixelValueType : int32_t { PIXEL_FILE_VALUES = 0, PIXEL_CONTRAST_TABLES = 1 };

/* The options of a computed active area. */
struct _Ymos_ComputeAreaParams {
  int32_t bgLayer;            /* background layer, 0-based */
  double bgMin, bgMax;        /* background search range */
  Ymos_SearchType searchType; /* corner or edge search */
  double cornerCrop;          /* crop percentage of the corner search */
  double distanceTolerance;   /* tolerances of the edge search */
  double angleTolerance;
};

/* One input: an image file or a photogrammetric block. */
struct _Ymos_InputImage {
  Ytxt_Text* fileName;
  bool isBlock;
  Ytxt_Text* elevationUnits; /* blocks: the units of the elevation */
  bool elevationFromFile;    /* blocks: the terrain model file gives the elevation */
  Ytxt_Text* dtmFile;        /* blocks: the terrain model file, or null */
  double constantElevation;  /* -1.0 for an image; 0.0 for a block with a terrain file */
  Ymos_AreaType areaType;    /* the active area, copied from the current settings */
  double crop;
  _Ymos_ComputeAreaParams computeArea;
  Ytxt_Text* areaAOI; /* the AOI file of a template or individual area */
};

/* The inputs and the current active-area settings, which AddImages and
 * AddBlock copy into every new entry. */
struct _Ymos_InputSettings {
  Ydlm_List* imageList;      /* of _Ymos_InputImage*, in mosaic order */
  Ytxt_Text* resampleMethod; /* resampling keyword */
  Ytxt_Text* ignoreValues;   /* input values to ignore */
  Ymos_PixelValueType pixelValueType;
  Ymos_AreaType areaType;
  double crop;
  _Ymos_ComputeAreaParams computeArea;
  Ytxt_Text* areaAOI;
  int32_t layerCount; /* of the first image added; -1 until then */
};

struct _Ymos_WeightedCutlineParams {
  int32_t searchRadius;
  int32_t corridorWidth;
  double similarityWeight; /* pixel value similarity */
  double directionWeight;
  double stdDevWeight; /* standard deviation */
};

struct _Ymos_CutlineSettings {
  Ymos_CutlineType cutlineType;
  Ytxt_Text* userCutlines; /* the cutline file of type 6 */
  bool feathering;
  double featherDistance;
  Ytxt_Text* featherType;
  bool smoothing;
  double smoothDistance;
  Ytxt_Text* smoothType;
  _Ymos_WeightedCutlineParams weightedOptions;
};

struct _Ymos_RadiometrySettings {
  Ytxt_Text* excludeFile;
  bool dodging;
  Ytxt_Text* dodgingFile;
  bool dodgeBandsIndependantly;
  bool dodgeAcrossImages;
  bool arc; /* automatic radiometric correction */
  Ytxt_Text* arcParameterFile;
  Ytxt_Text* arcInputFile; /* no operation sets these two */
  Ytxt_Text* arcOutputFile;
  bool colorBalancing;
  _ymos_SurfaceMethod cbSurfaceMethod;
  Ytxt_Text* cbFile;
  Ymos_HistogramSource histogramSource;
  Ymos_HistogramArea histogramArea;
  Ymos_HistogramType histogramType;
  Ytxt_Text* externalHistogramFile;
  double* idealMeans; /* layerCount entries each, or null */
  double* idealStdDevs;
};

struct _Ymos_OutputSettings {
  Ytxt_Text* projectionCategory; /* "<Default>": none */
  Ytxt_Text* projectionName;
  double cellSizeX, cellSizeY; /* -1.0: none */
  int32_t dataType;            /* a Ygda_PixelType, or -1 for none */
  double backgroundValue;
  bool useStatIgnoreValue;
  double statIgnoreValue;
  bool produceCommonLUT;
  bool produceRRDs;
  double tiffJpegQuality;
  int32_t tiffTileWidth, tiffTileHeight; /* -1: untiled */
  bool tiffWorldFile;
  bool jp2Lossy;
  double jp2Ratio;
  bool excludeEmptyTiles;
};

struct _Ymos_OutputFiles {
  Ymos_OutputType outputKind;
  Ytxt_Text* polygonFile;
  Ytxt_Text* tileFile;
  Ytxt_Text* usgsDBName; /* map series name */
  Ytxt_Text* clipFile;
  Ytxt_Text* cutlineFile; /* shape file to receive the cutlines */
  Ytxt_Text* overlapFile; /* shape file to receive the overlaps */
  Ytxt_Text* batchFile;
  Ytxt_Text* mosFile; /* project file the batch program is to write */
  Ytxt_Text* rootFile;
  bool overwrite;
};

/* Asks where to save something: gets its user data and a prompt, and returns
 * a new heap string with the chosen file name (or sets a report). */
typedef Ytxt_Text* (*ChooseFileFunc)(void* data, const Ytxt_Text* prompt, Yerr_ErrorReport** err);

class YPLAT_API CommandLineCreator {
 public:
  /* The defaults, with four preferences read: "seamcraft"/"resample_method",
   * "tiff"/"compression_quality_jpeg", "tiff"/"create_tiled_images" (with
   * "tiff"/"tile_width" and "tile_height") and "tiff"/"tfw_access". */
  explicit CommandLineCreator(Yerr_ErrorReport** err = nullptr);
  ~CommandLineCreator();
  /* A deep copy: the two objects own nothing in common.  The callbacks and
   * their user data are copied as values; the copy is not waiting on a
   * process of the source's. */
  CommandLineCreator(const CommandLineCreator& other);
  CommandLineCreator& operator=(const CommandLineCreator& other);

  /* Image list */
  /* Appends one image entry per name.  The first call counts the layers of
   * the first name and makes the two ideal-histogram arrays. */
  void AddImages(int32_t count, const Ytxt_Text* const* names, Yerr_ErrorReport** err = nullptr);
  void AddBlock(const Ytxt_Text* blockFile, const Ytxt_Text* elevationUnits, bool elevationFromFile,
                const Ytxt_Text* dtmFile, double constantElevation,
                Yerr_ErrorReport** err = nullptr);
  /* A negative index counts as past the end. */
  void RemoveImage(int32_t index, Yerr_ErrorReport** err = nullptr);
  int32_t GetDisplayedImageCount(Yerr_ErrorReport** err = nullptr) const;
  /* Null for an index out of range (a negative one included). */
  const Ytxt_Text* GetDisplayedImageName(int32_t index, Yerr_ErrorReport** err = nullptr) const;
  const _Ymos_InputImage* GetInputImage(int32_t index, Yerr_ErrorReport** err = nullptr) const;
  /* These two leave *err untouched. */
  const _Ymos_InputImage* GetFirstImage(Yerr_ErrorReport** err = nullptr) const;
  const _Ymos_InputImage* GetFirstBlock(Yerr_ErrorReport** err = nullptr) const;

  /* Active areas: the current settings, and with `all` (or for the *All
   * setters) every existing entry too. */
  void SetAreaType(const Ytxt_Text* word, bool all, Yerr_ErrorReport** err = nullptr);
  void SetAreaType(Ymos_AreaType type, Yerr_ErrorReport** err = nullptr);
  void SetAreaAOI(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  void SetAreaAOI(const Ytxt_Text* file, bool all, Yerr_ErrorReport** err = nullptr);
  void SetSearchType(Ymos_SearchType type, bool all, Yerr_ErrorReport** err = nullptr);
  void SetComputeAreaBGLayerAll(int32_t layer, Yerr_ErrorReport** err = nullptr);
  void SetComputeAreaBGMinAll(double value, Yerr_ErrorReport** err = nullptr);
  void SetComputeAreaBGMaxAll(double value, Yerr_ErrorReport** err = nullptr);
  void SetComputeAreaOptions(const _Ymos_ComputeAreaParams* options,
                             Yerr_ErrorReport** err = nullptr);
  void SetCrop(double crop, Yerr_ErrorReport** err = nullptr);
  void SetCropAll(double value, Yerr_ErrorReport** err = nullptr);
  /* Every block entry. */
  void SetElevationAll(const Ytxt_Text* units, bool fromFile, const Ytxt_Text* dtmFile,
                       double constantElevation, Yerr_ErrorReport** err = nullptr);
  /* Copies GetLayerCount() values from each array; refused while the layer
   * count is not known. */
  void SetIdealHistogram(const double* means, const double* stdDevs,
                         Yerr_ErrorReport** err = nullptr);

  /* Inputs */
  void SetImageResampleMethod(const Ytxt_Text* method, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetImageResampleMethod(Yerr_ErrorReport** err = nullptr) const;
  void SetInputIgnoreValues(const Ytxt_Text* values, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetInputIgnoreValues(Yerr_ErrorReport** err = nullptr) const;
  void SetInputPixelType(Ymos_PixelValueType type, Yerr_ErrorReport** err = nullptr);
  Ymos_PixelValueType GetInputPixelType(Yerr_ErrorReport** err = nullptr) const;
  int32_t GetLayerCount(Yerr_ErrorReport** err = nullptr) const;

  /* Cutlines */
  void SetCutlineType(Ymos_CutlineType type, Yerr_ErrorReport** err = nullptr);
  Ymos_CutlineType GetCutlineType(Yerr_ErrorReport** err = nullptr) const;
  void SetUserCutlines(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetUserCutlines(Yerr_ErrorReport** err = nullptr) const;
  /* A null type keeps the stored one. */
  void SetFeathering(bool on, double distance, const Ytxt_Text* type,
                     Yerr_ErrorReport** err = nullptr);
  bool GetFeathering(double* distance, const Ytxt_Text** type,
                     Yerr_ErrorReport** err = nullptr) const;
  void SetSmoothing(bool on, double distance, const Ytxt_Text* type,
                    Yerr_ErrorReport** err = nullptr);
  bool GetSmoothing(double* distance, const Ytxt_Text** type,
                    Yerr_ErrorReport** err = nullptr) const;
  void SetWeightedCutlineOptions(const _Ymos_WeightedCutlineParams* options,
                                 Yerr_ErrorReport** err = nullptr);
  const _Ymos_WeightedCutlineParams* GetWeightedCutlineOptions(
      Yerr_ErrorReport** err = nullptr) const;

  /* Radiometry */
  void SetExcludeFile(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetExcludeFile(Yerr_ErrorReport** err = nullptr) const;
  void SetDodging(bool on, Yerr_ErrorReport** err = nullptr);
  bool GetDodging(Yerr_ErrorReport** err = nullptr) const;
  void SetDodgingFile(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetDodgingFile(Yerr_ErrorReport** err = nullptr) const;
  void SetDodgeBandsIndependantly(bool on, Yerr_ErrorReport** err = nullptr);
  bool GetDodgeBandsIndependantly(Yerr_ErrorReport** err = nullptr) const;
  void SetDodgeAcrossImages(bool on, Yerr_ErrorReport** err = nullptr);
  bool GetDodgeAcrossImages(Yerr_ErrorReport** err = nullptr) const;
  void SetAutomaticRadiometricCorrection(bool on, Yerr_ErrorReport** err = nullptr);
  bool GetARC(Yerr_ErrorReport** err = nullptr) const;
  void SetAutomaticRadiometricCorrectionFile(const Ytxt_Text* file,
                                             Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetARCParameterFile(Yerr_ErrorReport** err = nullptr) const;
  const Ytxt_Text* GetARCInputFile(Yerr_ErrorReport** err = nullptr) const;
  const Ytxt_Text* GetARCOutputFile(Yerr_ErrorReport** err = nullptr) const;
  void SetColorBalancing(bool on, Yerr_ErrorReport** err = nullptr);
  bool GetColorBalancing(Yerr_ErrorReport** err = nullptr) const;
  void SetCBSurfaceMethod(_ymos_SurfaceMethod method, Yerr_ErrorReport** err = nullptr);
  _ymos_SurfaceMethod GetCBSurfaceMethod(Yerr_ErrorReport** err = nullptr) const;
  void SetCBFile(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetCBFile(Yerr_ErrorReport** err = nullptr) const;
  void SetHistogramSource(Ymos_HistogramSource source, Yerr_ErrorReport** err = nullptr);
  Ymos_HistogramSource GetHistogramSource(Yerr_ErrorReport** err = nullptr) const;
  void SetHistogramArea(Ymos_HistogramArea area, Yerr_ErrorReport** err = nullptr);
  Ymos_HistogramArea GetHistogramArea(Yerr_ErrorReport** err = nullptr) const;
  void SetHistogramType(Ymos_HistogramType type, Yerr_ErrorReport** err = nullptr);
  Ymos_HistogramType GetHistogramType(Yerr_ErrorReport** err = nullptr) const;
  void SetExternalHistogramFile(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetExternalHistogramFile(Yerr_ErrorReport** err = nullptr) const;
  /* GetLayerCount() values each, or null. */
  const double* GetIdealHistogramMeans(Yerr_ErrorReport** err = nullptr) const;
  const double* GetIdealHistogramStdDevs(Yerr_ErrorReport** err = nullptr) const;

  /* Output raster */
  void SetProjection(const Ytxt_Text* category, const Ytxt_Text* name,
                     Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetProjectionCategory(Yerr_ErrorReport** err = nullptr) const;
  const Ytxt_Text* GetProjectionName(Yerr_ErrorReport** err = nullptr) const;
  void SetCellSize(double x, double y, Yerr_ErrorReport** err = nullptr);
  void GetCellSize(double* x, double* y, Yerr_ErrorReport** err = nullptr) const;
  /* A Ygda_PixelType, or -1 for none. */
  void SetDataType(int32_t type, Yerr_ErrorReport** err = nullptr);
  int32_t GetDataType(Yerr_ErrorReport** err = nullptr) const;
  void SetBackgroundValue(double value, Yerr_ErrorReport** err = nullptr);
  double GetBackgroundValue(Yerr_ErrorReport** err = nullptr) const;
  void UseStatIgnoreValue(bool on, Yerr_ErrorReport** err = nullptr);
  bool GetUseStatIgnoreValue(Yerr_ErrorReport** err = nullptr) const;
  void SetStatIgnoreValue(double value, Yerr_ErrorReport** err = nullptr);
  double GetStatIgnoreValue(Yerr_ErrorReport** err = nullptr) const;
  void ProduceCommonLUT(bool on, Yerr_ErrorReport** err = nullptr);
  bool GetProduceCommonLUT(Yerr_ErrorReport** err = nullptr) const;
  void ProduceRRDs(bool on, Yerr_ErrorReport** err = nullptr);
  bool GetProduceRRDs(Yerr_ErrorReport** err = nullptr) const;
  void SetTIFFJPEGCompressionQuality(double quality, Yerr_ErrorReport** err = nullptr);
  double GetTIFFJPEGCompressionQuality(Yerr_ErrorReport** err = nullptr) const;
  void SetTIFFTileSize(int32_t width, int32_t height, Yerr_ErrorReport** err = nullptr);
  void GetTIFFTileSize(int32_t* width, int32_t* height, Yerr_ErrorReport** err = nullptr) const;
  void ProduceTIFFWorldFile(bool on, Yerr_ErrorReport** err = nullptr);
  bool GetProduceTIFFWorldFile(Yerr_ErrorReport** err = nullptr) const;
  void SetJPEG2000Compression(bool lossy, double ratio, Yerr_ErrorReport** err = nullptr);
  void GetJPEG2000Compression(bool* lossy, double* ratio, Yerr_ErrorReport** err = nullptr) const;
  void SetExcludeEmptyTiles(bool on, Yerr_ErrorReport** err = nullptr);
  bool GetExcludeEmptyTiles(Yerr_ErrorReport** err = nullptr) const;

  /* Output files */
  void SetOutputType(Ymos_OutputType type, Yerr_ErrorReport** err = nullptr);
  Ymos_OutputType GetOutputType(Yerr_ErrorReport** err = nullptr) const;
  void SetOutputPolygonFile(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetOutputPolygonFile(Yerr_ErrorReport** err = nullptr) const;
  void SetOutputTileFile(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetOutputTileFile(Yerr_ErrorReport** err = nullptr) const;
  void SetUSGSDBName(const Ytxt_Text* name, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetUSGSDBName(Yerr_ErrorReport** err = nullptr) const;
  void SetClipFile(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetClipFile(Yerr_ErrorReport** err = nullptr) const;
  void SetOutputCutlineFile(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetOutputCutlineFile(Yerr_ErrorReport** err = nullptr) const;
  void SetOutputOverlapFile(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetOutputOverlapFile(Yerr_ErrorReport** err = nullptr) const;
  void SetOutputBatchFile(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  void SetOutputMOSFile(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetOutputMOSFile(Yerr_ErrorReport** err = nullptr) const;
  void SetOutputRootFile(const Ytxt_Text* file, Yerr_ErrorReport** err = nullptr);
  const Ytxt_Text* GetOutputRootFile(Yerr_ErrorReport** err = nullptr) const;
  void SetOverwrite(bool on, Yerr_ErrorReport** err = nullptr);

  /* The batch program */
  /* processPath = the folder text directly followed by "tilemerge" (no
   * separator and no extension are added). */
  void SetBinPath(const Ytxt_Text* folder, Yerr_ErrorReport** err = nullptr);
  void SetProcessPath(const Ytxt_Text* path, Yerr_ErrorReport** err = nullptr);
  /* A new copy that the caller frees (ymsc_HeapFree), or null; *err is left
   * untouched. */
  Ytxt_Text* GetProcessPath(Yerr_ErrorReport** err = nullptr) const;
  /* These two leave *err untouched. */
  void SetWaitingOnProcess(bool waiting, Yerr_ErrorReport** err = nullptr);
  bool GetWaitingOnProcess(Yerr_ErrorReport** err = nullptr) const;
  void SetChooseAOIFunc(ChooseFileFunc func, void* data, Yerr_ErrorReport** err = nullptr);
  void SetChooseShapeFunc(ChooseFileFunc func, void* data, Yerr_ErrorReport** err = nullptr);
  void SetChooseTextFunc(ChooseFileFunc func, void* data, Yerr_ErrorReport** err = nullptr);

  /* The command line */
  /* Rebuilds the argument list of the batch program.  With `check` a job
   * without inputs or without output name is refused.  Whatever `check`
   * says, a value that the command line cannot carry unchanged is refused
   * with a report naming the setting: one holding a double quote or a
   * control character; one equal to an option word where the reader ends
   * the option's values at option words; a word written unquoted that is
   * not one plain word (ASCII letters, digits, ".", "_", "+", "-", not
   * beginning with "-" unless it is a number).  A setting an option needs
   * that is missing (or an enumeration without a word) is reported with
   * `check` and leaves the option out without it.  A failed call keeps the
   * arguments built before the failing option. */
  void CreateCommandLine(bool check, Yerr_ErrorReport** err = nullptr);
  /* True when the batch file's text (its head and the arguments, without
   * the blanks between them) reaches 8192 characters; false with a report
   * when the command line cannot be made. */
  bool CheckCommandLineTooLong(bool check, Yerr_ErrorReport** err = nullptr);
  /* The argument list of the last CreateCommandLine (borrowed strings). */
  int32_t GetArgumentCount(Yerr_ErrorReport** err = nullptr) const;
  const Ytxt_Text* GetArgument(int32_t index, Yerr_ErrorReport** err = nullptr) const;

  /* Running the batch program.  The program is processPath, or, while it
   * is not set, $VISTRA_HOME/bin/tilemerge; a program that cannot be found
   * is refused ("Error starting mosaic process!") before any file is
   * written.  The arguments go into a new parameter file in the temporary
   * folder (mode 0600), written through a no-create, no-follow open.  The
   * library never waits for the program: its end is delivered by
   * ysmg_ProcessPump, and a failed end (a status other than 0, a signal, a
   * root or project file the run was to write that is missing) is a class-2
   * line of the message log naming the program, the status and the files. */
  /* Starts the program on the parameter file, which it removes.  With an
   * output batch file set, that file gets the program path (quoted unless
   * it is only ASCII letters, digits and "/._+-"), a blank, and every
   * argument followed by a blank. */
  void Run(bool check, Yerr_ErrorReport** err = nullptr);
  /* Records the command into the platform's batch (yvsl_SM...): with a
   * parameter file name the arguments are written there and the command is
   * the program, "-meter", "\"Quick Join\"", "-paramfile" and the name; without
   * one it is the program, the arguments, "-meter" and the title.  Reports
   * under "CommandLineCreator::Run"; a started batch is always stopped. */
  void Batch(bool check, const Ytxt_Text* paramFile, Yerr_ErrorReport** err = nullptr);
  /* Starts the program to write the project file mosFile (and nothing
   * else); when it has ended with status 0 and the project is there,
   * "seamdesk" ($VISTRA_HOME/bin/seamdesk) is started on it.  Refused while
   * an earlier call waits ("Please wait for process to complete!").  The
   * output names are the same afterwards as before, on every path. */
  void OpenInSeamdesk(const Ytxt_Text* mosFile, Yerr_ErrorReport** err = nullptr);

  /* Files: SaveMosaic writes a batch file for a name with the extension
   * "bat", and starts the program to write the project file for "mos";
   * LoadMosaic makes a new creator (which the caller deletes, also when
   * loading failed) with this one's three callbacks, and reads a batch file
   * or imports a project file into it (what the project holds that is no
   * setting, such as worked-out areas, cutlines and radiometric records, is
   * written into files the callbacks name). */
  void SaveMosaic(const Ytxt_Text* fileName, Yerr_ErrorReport** err = nullptr);
  CommandLineCreator* LoadMosaic(const Ytxt_Text* fileName, Yerr_ErrorReport** err = nullptr);

 private:
  void EmptyImageLists();
  void LoadBAT(const Ytxt_Text* fileName, Yerr_ErrorReport** err);
  void LoadMOS(const Ytxt_Text* fileName, Yerr_ErrorReport** err);
  void SaveBAT(const Ytxt_Text* fileName, Yerr_ErrorReport** err);
  void SaveMOS(const Ytxt_Text* fileName, Yerr_ErrorReport** err);
  // SaveMOS and OpenInSeamdesk: the program started on a parameter file to
  // write only the project; openAfter waits for it and opens the project.
  void StartProjectRun(const Ytxt_Text* mosFile, bool openAfter, const char16_t* origin,
                       Yerr_ErrorReport** err);
  // The writer behind CreateCommandLine; forBatchFile also refuses "%".
  bool BuildArguments(bool check, bool forBatchFile, Yerr_ErrorReport** err);
  void Release();

  _Ymos_InputSettings* inputSettings;
  _Ymos_CutlineSettings* cutlineSettings;
  _Ymos_RadiometrySettings* radiometrySettings;
  _Ymos_OutputSettings* outputSettings;
  _Ymos_OutputFiles* outputFiles;
  Ydlm_List* arguments; /* of Ytxt_Text*, or null */
  Ytxt_Text* processPath;
  bool waitingOnProcess;
  ChooseFileFunc chooseAOIFunc;
  void* chooseAOIData;
  ChooseFileFunc chooseShapeFunc;
  void* chooseShapeData;
  ChooseFileFunc chooseTextFunc;
  void* chooseTextData;
};

}  // namespace YovarMosaic

/* A zero-filled entry whose areaType is -1, or null with the report "Error
 * allocating memory for image!" (origin "ymos_InputImageCreate"). */
extern "C" YPLAT_API YovarMosaic::_Ymos_InputImage* ymos_InputImageCreate(Yerr_ErrorReport** err);
/* Frees the entry with its strings; null is accepted. */
extern "C" YPLAT_API void ymos_InputImageDelete(YovarMosaic::_Ymos_InputImage* image);

#endif /* __cplusplus */

#endif
