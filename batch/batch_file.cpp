// The batch file: SaveBAT writes the job's command line as a batch file,
// LoadBAT reads one back through the option table, and SaveMosaic and
// LoadMosaic choose between the file kinds by their extension.
#include <string>
#include <vector>

#include "batch_internal.hpp"
#include "sc_mosaic_owners.hpp"
#include "yfio.h"
#include "yfnp.h"
#include "yint.h"
#include "ymso_project_file.h"
#include "ymsx.h"
#include "ytxt.hpp"

namespace {

constexpr const char16_t* kProgram = u"tilemerge.exe";
constexpr const char16_t* kProgramPath = u"$VISTRA_HOME/bin/$ARCHM/tilemerge.exe";
constexpr const char16_t* kBatchHead = u"set VISTRA_BATCH_RUN=1";

// The folder of the batch file is searched for the files it names while it
// is being loaded, and only then: the registration ends with the load on
// every path, so that a later load cannot resolve into this folder.
class SearchFolder {
 public:
  explicit SearchFolder(const Ytxt_Text* fileName)
      : folder_(fileName ? yfnp_FileNameGet(fileName, YFNP_FOLDER, -1) : nullptr) {
    if (folder_) yfio_FileNameVerifyAddDefaultPath(folder_.get());
  }
  ~SearchFolder() {
    if (folder_) yfio_FileNameVerifyRemoveDefaultPath(folder_.get());
  }
  SearchFolder(const SearchFolder&) = delete;
  SearchFolder& operator=(const SearchFolder&) = delete;

 private:
  sc::own::Heap<Ytxt_Text> folder_;
};

// The kind of a file by its extension, ignoring case.
enum class Kind { kProject, kBatch, kUnknown };

Kind kindOf(const Ytxt_Text* fileName) {
  sc::own::Heap<Ytxt_Text> ext(fileName ? ystr_GetExtPart(fileName) : nullptr);
  if (ext && ystr_Eqic(ext.get(), u"mos")) return Kind::kProject;
  if (ext && ystr_Eqic(ext.get(), u"bat")) return Kind::kBatch;
  return Kind::kUnknown;
}

}  // namespace

namespace YovarMosaic {

// Reads the tokens of the file up to the one naming the batch program, then
// hands the program's name and every later token to the option table.
void CommandLineCreator::LoadBAT(const Ytxt_Text* fileName, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::LoadBAT";
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&]() -> int {
    if (sc::batch::loadingOnThisThread())
      return e.fail(kOrigin, __LINE__, nullptr,
                    u"A batch file is already being loaded on this thread!"),
             0;
    SearchFolder folder(fileName);
    Yerr_ErrorReport* cause = nullptr;
    sc::own::File file(yfio_Open(fileName, u"rt", &cause));
    if (!file) return e.fail(kOrigin, __LINE__, cause, u"Unable to open ASCII file!"), 0;

    for (;;) {
      sc::own::Heap<Ytxt_Text> token(ymsx_ReadArg(file.get(), nullptr, 0, nullptr, &cause));
      if (!token) return e.fail(kOrigin, __LINE__, cause, u"Error reading parameter file!"), 0;
      if (ystr_SubString(token.get(), kProgram)) break;
    }
    std::vector<sc::own::Heap<Ytxt_Text>> tokens;
    tokens.emplace_back(ystr_Duplicate(kProgram));
    if (!tokens.back()) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), 0;
    for (;;) {
      sc::own::Heap<Ytxt_Text> token(ymsx_ReadArg(file.get(), nullptr, 0, nullptr, &cause));
      if (!token) {
        // The end of the input; a report the reader gives there (an open
        // quote) is dropped with the unfinished token.
        yerr_DeleteErrorReport(cause);
        break;
      }
      if (tokens.size() >= static_cast<size_t>(INT32_MAX))
        return e.fail(kOrigin, __LINE__, nullptr, u"Error reading parameter file!"), 0;
      tokens.push_back(std::move(token));
    }
    file.reset();

    std::vector<Ytxt_Text*> argv;
    for (auto& t : tokens) argv.push_back(t.get());
    if (sc::batch::runOptionTable(*this, static_cast<int32_t>(argv.size()), argv.data(), nullptr,
                                  &cause) != 0)
      return e.fail(kOrigin, __LINE__, cause, u"Error parsing batch file!"), 0;
    return 0;
  });
}

// Reads the project, with the folder of its file searched for the files it
// names, and imports it; the project is freed on every path.
void CommandLineCreator::LoadMOS(const Ytxt_Text* fileName, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::LoadMOS";
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&]() -> int {
    SearchFolder folder(fileName);
    Yerr_ErrorReport* cause = nullptr;
    int32_t readOnly = 0;
    sc::own::MosaicInfo project(ymso_MosaicRead(fileName, yint_GetInit(), &readOnly, &cause));
    if (!project) return e.fail(kOrigin, __LINE__, cause, u"Error reading *.mos file!"), 0;
    const sc::batch::ChooseFuncs choose{chooseAOIFunc,   chooseAOIData,  chooseShapeFunc,
                                        chooseShapeData, chooseTextFunc, chooseTextData};
    if (!sc::batch::importProject(*this, *project, choose, &cause)) e.set(cause);
    return 0;
  });
}

// The batch file: a line setting the batch variable, the quoted program
// path and a blank, then every argument followed by a blank, with no final
// line break.  The whole text is made, and every value checked, before the
// file is opened.
void CommandLineCreator::SaveBAT(const Ytxt_Text* fileName, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::SaveBAT";
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&]() -> int {
    Yerr_ErrorReport* cause = nullptr;
    if (!BuildArguments(false, true, &cause))
      return e.fail(kOrigin, __LINE__, cause, u"Error creating command line!"), 0;
    sc::own::Heap<Ytxt_Text> path(ystr_PathExpand(kProgramPath));
    if (!path) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), 0;
    std::u16string_view p(path.get());
    if (sc::batch::holdsUnsafeCharacter(p) || p.find(u'%') != std::u16string_view::npos)
      return e.fail(kOrigin, __LINE__, nullptr,
                    u"Unable to write the program path %s: it holds a double quote, a control "
                    u"character or a \"%%\"!",
                    path.get()),
             0;
    sc::own::Heap<Ytxt_Text> head(
        ystr_Sprintf(nullptr, u"%s \n\"%s\" ", &cause, kBatchHead, path.get()));
    if (!head) return e.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), 0;
    std::u16string text(head.get());
    for (int32_t i = 0; i < ydlm_CountList(arguments); ++i) {
      text += *static_cast<Ytxt_Text**>(ydlm_GetAddr(arguments, i, nullptr));
      text += u' ';
    }
    if (text.size() > static_cast<size_t>(INT32_MAX))
      return e.fail(kOrigin, __LINE__, nullptr, u"Error writing output batch file!"), 0;

    Yfio_File* file = yfio_Open(fileName, u"w", &cause);
    if (!file) return e.fail(kOrigin, __LINE__, cause, u"Error creating output batch file!"), 0;
    bool written = yfio_FileWriteSequential(file, text.c_str(), static_cast<int32_t>(text.size()),
                                            0, &cause) >= 0;
    Yerr_ErrorReport* closeCause = nullptr;
    bool closed = yfio_Close(file, &closeCause) == 0;
    if (!written || !closed) {
      // A partial batch file would run a different job: it goes.
      yfio_FileUnlink(fileName, nullptr);
      if (written)
        cause = closeCause;
      else
        yerr_DeleteErrorReport(closeCause);
      return e.fail(kOrigin, __LINE__, cause, u"Error writing output batch file!"), 0;
    }
    return 0;
  });
}

void CommandLineCreator::SaveMosaic(const Ytxt_Text* fileName, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::SaveMosaic";
  sc::yerr::Slot e(err);
  Yerr_ErrorReport* cause = nullptr;
  switch (kindOf(fileName)) {
    case Kind::kProject:
      SaveMOS(fileName, &cause);
      if (cause) e.fail(kOrigin, __LINE__, cause, u"Error saving as *.mos file!");
      return;
    case Kind::kBatch:
      SaveBAT(fileName, &cause);
      if (cause) e.fail(kOrigin, __LINE__, cause, u"Error saving as *.bat file!");
      return;
    case Kind::kUnknown:
      return e.fail(kOrigin, __LINE__, nullptr, u"Unknown file type for %s!", fileName);
  }
}

CommandLineCreator* CommandLineCreator::LoadMosaic(const Ytxt_Text* fileName,
                                                   Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::LoadMosaic";
  sc::yerr::Slot e(err);
  CommandLineCreator* creator =
      sc::yerr::guard(kOrigin, e, static_cast<CommandLineCreator*>(nullptr),
                      [] { return new CommandLineCreator(nullptr); });
  if (!creator) return nullptr;
  creator->chooseAOIFunc = chooseAOIFunc;
  creator->chooseAOIData = chooseAOIData;
  creator->chooseShapeFunc = chooseShapeFunc;
  creator->chooseShapeData = chooseShapeData;
  creator->chooseTextFunc = chooseTextFunc;
  creator->chooseTextData = chooseTextData;
  Yerr_ErrorReport* cause = nullptr;
  switch (kindOf(fileName)) {
    case Kind::kProject:
      creator->LoadMOS(fileName, &cause);
      if (cause) e.fail(kOrigin, __LINE__, cause, u"Error loading *.mos file!");
      break;
    case Kind::kBatch:
      creator->LoadBAT(fileName, &cause);
      if (cause) e.fail(kOrigin, __LINE__, cause, u"Error loading *.bat file!");
      break;
    case Kind::kUnknown:
      e.fail(kOrigin, __LINE__, nullptr, u"Unknown file type for %s!", fileName);
      break;
  }
  return creator;
}

}  // namespace YovarMosaic
