// Running the batch program: Run, Batch, SaveMOS and OpenInSeamdesk write
// the job's arguments into a parameter file and start the program (or
// record the command), and the end of every process started here is
// checked when the platform delivers it.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "batch_internal.hpp"
#include "yfio.h"
#include "ysmg.h"
#include "ytxt.hpp"
#include "yvsl.h"

namespace {

using YovarMosaic::CommandLineCreator;

constexpr const char16_t* kQuotedTitle = u"\"Quick Join\"";
constexpr const char16_t* kDefaultProgram = u"tilemerge";
constexpr const char16_t* kStartFailed = u"Error starting mosaic process!";

// What the end of one process is checked against.  It holds copies of the
// names; the creator pointer is only for the run OpenInSeamdesk waits for,
// and the creator's destructor clears it (under g_pendingMutex).
struct EndContext {
  std::u16string program;
  std::vector<std::u16string> expected;  // files the run is to leave behind
  bool openAfter = false;                // OpenInSeamdesk: open the project
  std::u16string project;
  std::u16string parameterFile;  // removed at the end, when the program keeps it
  CommandLineCreator* creator = nullptr;
};

std::mutex g_pendingMutex;
std::set<EndContext*> g_pending;

// Only these characters stand in a batch file's command without quotes.
bool isPlainPath(std::u16string_view p) {
  if (p.empty()) return false;
  for (char16_t c : p)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
          c == u'/' || c == u'.' || c == u'_' || c == u'+' || c == u'-'))
      return false;
  return true;
}

// The program's word in a command: as it stands when plain, else quoted, so
// that the token reader gives it back whole.
std::u16string commandWord(std::u16string_view p) {
  return isPlainPath(p) ? std::u16string(p) : u"\"" + std::u16string(p) + u"\"";
}

int32_t processEnded(int32_t status, void* context);

// Starts argv and gives its end to processEnded with ctx (taken over on
// success).  The process id, or with a report -1 when nothing started and
// -2 when the registration failed (the process runs on, unwatched).
int64_t startWatched(const std::vector<const Ytxt_Text*>& argv, EndContext* ctx,
                     Yerr_ErrorReport** cause) {
  const int64_t id = ysmg_ProcessStart(1, static_cast<int32_t>(argv.size()), argv.data(), cause);
  if (id < 0) return -1;
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  if (ysmg_ProcessAddTermCallback(id, processEnded, ctx, cause) != 0) return -2;
  g_pending.insert(ctx);
  return id;
}

std::u16string joinMissing(const std::vector<std::u16string>& expected) {
  std::u16string missing;
  for (const std::u16string& f : expected) {
    if (yfio_FileExists(f.c_str())) continue;
    if (!missing.empty()) missing += u", ";
    missing += f;
  }
  return missing;
}

// The check of an end: a failed status, a signal or a missing output is a
// class-2 line naming the program, the status and the missing files.  For
// OpenInSeamdesk's run the project is then opened, but only after a clean
// end with the project present and while its creator still waits, and the
// creator stops waiting in every case.
int32_t processEnded(int32_t status, void* context) {
  sc::yerr::guardQuiet(u"CommandLineCreator::OpenInSeamdesk", [&] {
    std::unique_ptr<EndContext> ctx(static_cast<EndContext*>(context));
    const std::u16string missing = joinMissing(ctx->expected);
    if (!ctx->parameterFile.empty()) yfio_FileUnlink(ctx->parameterFile.c_str(), nullptr);
    if (status < 0)
      ysmg_LogMessage(2, u"%s ended by signal %d%s%s", ctx->program.c_str(), -status,
                      missing.empty() ? u"" : u"; missing files: ", missing.c_str());
    else if (status != 0 || !missing.empty())
      ysmg_LogMessage(2, u"%s ended with status %d%s%s", ctx->program.c_str(), status,
                      missing.empty() ? u"" : u"; missing files: ", missing.c_str());
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    g_pending.erase(ctx.get());
    if (!ctx->openAfter) return;
    CommandLineCreator* creator = ctx->creator;
    if (status == 0 && missing.empty() && creator && creator->GetWaitingOnProcess()) {
      auto next = std::make_unique<EndContext>();
      next->program = u"seamdesk";
      const Ytxt_Text* argv[] = {u"seamdesk", u"-m", ctx->project.c_str()};
      Yerr_ErrorReport* cause = nullptr;
      const int64_t id = ysmg_ProcessStart(2, 3, argv, &cause);
      if (id >= 0 && ysmg_ProcessAddTermCallback(id, processEnded, next.get(), &cause) == 0) {
        g_pending.insert(next.release());
      } else {
        ysmg_LogMessage(2, u"Unable to open %s in seamdesk: %s", ctx->project.c_str(),
                        cause ? cause->message : u"");
        yerr_DeleteErrorReport(cause);
      }
    } else if (!creator) {
      ysmg_LogMessage(0, u"%s is not opened: the job it was written for is gone",
                      ctx->project.c_str());
    }
    if (creator) creator->SetWaitingOnProcess(false);
  });
  return 1;
}

// Writes every argument followed by a blank into a new parameter file in
// the temporary folder, and into copy when given.  Its name, or null with
// a report (the file made is removed again).
Ytxt_Text* writeParameterFile(const CommandLineCreator& job, Yfio_File* copy,
                              Yerr_ErrorReport** cause) {
  sc::own::Heap<Ytxt_Text> name(yfio_TempNameInTmpdir(u"mos_dir", cause));
  if (!name) return nullptr;
  Yfio_File* file = yfio_OpenExistingForWrite(name.get(), cause);
  bool ok = file != nullptr;
  for (int32_t i = 0; ok && i < job.GetArgumentCount(); ++i) {
    ok = yfio_Fprintf(file, u"%s ", job.GetArgument(i)) >= 0;
    if (ok && copy) ok = yfio_Fprintf(copy, u"%s ", job.GetArgument(i)) >= 0;
  }
  if (file && yfio_Close(file, ok ? cause : nullptr) != 0) ok = false;
  if (!ok) {
    yfio_FileUnlink(name.get(), nullptr);
    return nullptr;
  }
  return name.release();
}

// The argument count and words of a vector of owned strings.
std::vector<const Ytxt_Text*> pointers(const std::vector<std::u16string>& words) {
  std::vector<const Ytxt_Text*> out;
  for (const std::u16string& w : words) out.push_back(w.c_str());
  return out;
}

}  // namespace

namespace sc::batch {

void detachEndContexts(const CommandLineCreator* creator) {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  for (EndContext* ctx : g_pending)
    if (ctx->creator == creator) ctx->creator = nullptr;
}

}  // namespace sc::batch

namespace YovarMosaic {

void CommandLineCreator::Run(bool check, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::Run";
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&]() -> int {
    Yerr_ErrorReport* cause = nullptr;
    if (!BuildArguments(check, false, &cause))
      return e.fail(kOrigin, __LINE__, cause, u"Error creating command line!"), 0;
    sc::own::Heap<Ytxt_Text> program(
        ysmg_ProcessFind(processPath ? processPath : kDefaultProgram, &cause));
    if (!program) return e.fail(kOrigin, __LINE__, cause, kStartFailed), 0;
    const std::u16string path(program.get());

    // The copy of the command: refused before anything is written when the
    // path cannot stand in a command line.
    sc::own::File copy;
    const Ytxt_Text* batchFile = outputFiles->batchFile;
    if (batchFile && *batchFile) {
      if (sc::batch::holdsUnsafeCharacter(path))
        return e.fail(kOrigin, __LINE__,
                      yerr_CreateErrorReport(kOrigin, __LINE__, YERR_CLASS_ERROR, nullptr,
                                             u"The program path %s holds a double quote or a "
                                             u"control character!",
                                             program.get(), nullptr),
                      u"Error creating output batch file!"),
               0;
      copy.reset(yfio_Open(batchFile, u"w", &cause));
      if (!copy) return e.fail(kOrigin, __LINE__, cause, u"Error creating output batch file!"), 0;
      if (yfio_Fprintf(copy.get(), u"%s ", commandWord(path).c_str()) < 0)
        return e.fail(kOrigin, __LINE__, nullptr, u"Error creating output batch file!"), 0;
    }
    // A copy left half-written would hold another command: it goes with a
    // failure.
    sc::own::Heap<Ytxt_Text> params(writeParameterFile(*this, copy.get(), &cause));
    if (!params) {
      if (copy) copy.reset(), yfio_FileUnlink(batchFile, nullptr);
      return e.fail(kOrigin, __LINE__, cause, u"Error creating parameter file!"), 0;
    }
    if (copy && yfio_Close(copy.release(), &cause) != 0) {
      yfio_FileUnlink(params.get(), nullptr);
      yfio_FileUnlink(batchFile, nullptr);
      return e.fail(kOrigin, __LINE__, cause, u"Error creating output batch file!"), 0;
    }

    auto ctx = std::make_unique<EndContext>();
    ctx->program = path;
    if (outputFiles->outputKind == OUTPUT_SINGLE && outputFiles->rootFile && *outputFiles->rootFile)
      ctx->expected.emplace_back(outputFiles->rootFile);
    if (outputFiles->mosFile && *outputFiles->mosFile)
      ctx->expected.emplace_back(outputFiles->mosFile);
    const std::vector<std::u16string> words = {
        path, u"-deleteparamfiles", u"-paramfile", params.get(), u"-meter", u"Mosaic"};
    const int64_t id = startWatched(pointers(words), ctx.get(), &cause);
    if (id < 0) {
      // Nothing started removes the parameter file but this.
      if (id == -1) yfio_FileUnlink(params.get(), nullptr);
      return e.fail(kOrigin, __LINE__, cause, kStartFailed), 0;
    }
    ctx.release();
    return 0;
  });
}

void CommandLineCreator::Batch(bool check, const Ytxt_Text* paramFile, Yerr_ErrorReport** err) {
  static const char16_t* kOrigin = u"CommandLineCreator::Run";
  sc::yerr::Slot e(err);
  sc::yerr::guard(kOrigin, e, 0, [&]() -> int {
    Yerr_ErrorReport* cause = nullptr;
    if (!BuildArguments(check, false, &cause))
      return e.fail(kOrigin, __LINE__, cause, u"Error creating command line!"), 0;
    // The recorded words are joined and cut again when the batch is
    // replayed: the program and the parameter file's name must come back
    // whole.
    const std::u16string program(processPath ? processPath : kDefaultProgram);
    for (const Ytxt_Text* word : {static_cast<const Ytxt_Text*>(program.c_str()), paramFile})
      if (word && sc::batch::holdsUnsafeCharacter(word))
        return e.fail(kOrigin, __LINE__,
                      yerr_CreateErrorReport(kOrigin, __LINE__, YERR_CLASS_ERROR, nullptr,
                                             u"%s holds a double quote or a control character!",
                                             word, nullptr),
                      u"Error creating command line!"),
               0;
    std::vector<std::u16string> words = {commandWord(program)};
    if (paramFile) {
      sc::own::File file(yfio_Open(paramFile, u"w", &cause));
      bool ok = file != nullptr;
      for (int32_t i = 0; ok && i < GetArgumentCount(); ++i)
        ok = yfio_Fprintf(file.get(), u"%s ", GetArgument(i)) >= 0;
      if (file && yfio_Close(file.release(), ok ? &cause : nullptr) != 0) ok = false;
      if (!ok) return e.fail(kOrigin, __LINE__, cause, u"Error creating parameter file!"), 0;
      words.insert(words.end(), {u"-meter", kQuotedTitle, u"-paramfile", commandWord(paramFile)});
    } else {
      for (int32_t i = 0; i < GetArgumentCount(); ++i) words.emplace_back(GetArgument(i));
      words.insert(words.end(), {u"-meter", kQuotedTitle});
    }
    if (yvsl_SMStartBatch(2, &cause) != 0)
      return e.fail(kOrigin, __LINE__, cause, u"Error starting batch!"), 0;
    const std::vector<const Ytxt_Text*> argv = pointers(words);
    if (yvsl_SMRecordBatchCommand(static_cast<int32_t>(argv.size()), argv.data(), &cause) != 0) {
      // The batch opened above is closed on this path too.
      yvsl_SMStopBatch(nullptr);
      return e.fail(kOrigin, __LINE__, cause, u"Error adding commands to batch!"), 0;
    }
    if (yvsl_SMStopBatch(&cause) != 0)
      return e.fail(kOrigin, __LINE__, cause, u"Error ending batch!"), 0;
    return 0;
  });
}

void CommandLineCreator::SaveMOS(const Ytxt_Text* fileName, Yerr_ErrorReport** err) {
  StartProjectRun(fileName, false, u"CommandLineCreator::SaveMOS", err);
}

void CommandLineCreator::OpenInSeamdesk(const Ytxt_Text* mosFile, Yerr_ErrorReport** err) {
  StartProjectRun(mosFile, true, u"CommandLineCreator::OpenInSeamdesk", err);
}

void CommandLineCreator::StartProjectRun(const Ytxt_Text* mosFile, bool openAfter,
                                         const char16_t* origin, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (openAfter && waitingOnProcess)
    return e.fail(origin, __LINE__, nullptr, u"Please wait for process to complete!");
  if (openAfter) waitingOnProcess = true;
  const bool started = sc::yerr::guard(origin, e, false, [&]() -> bool {
    Yerr_ErrorReport* cause = nullptr;
    auto ctx = std::make_unique<EndContext>();
    ctx->openAfter = openAfter;
    ctx->project = mosFile ? mosFile : u"";
    ctx->expected.push_back(ctx->project);
    ctx->creator = openAfter ? this : nullptr;
    Ytxt_Text* project = ystr_Duplicate(mosFile);
    if (mosFile && !project)
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), false;

    // Only the project is to be written: the root and cutline names are
    // taken out for the command line and put back on every path, by moving
    // the pointers (nothing to allocate, so nothing can fail).
    struct Outputs {
      _Ymos_OutputFiles* files;
      Ytxt_Text* root;
      Ytxt_Text* cutlines;
      Ytxt_Text* mos;
      ~Outputs() {
        ymsc_HeapFree(files->mosFile);
        files->rootFile = root;
        files->cutlineFile = cutlines;
        files->mosFile = mos;
      }
    } kept{outputFiles, outputFiles->rootFile, outputFiles->cutlineFile, outputFiles->mosFile};
    outputFiles->rootFile = nullptr;
    outputFiles->cutlineFile = nullptr;
    outputFiles->mosFile = project;

    if (!BuildArguments(false, false, &cause))
      return e.fail(origin, __LINE__, cause, u"Error creating command line!"), false;
    sc::own::Heap<Ytxt_Text> program(
        ysmg_ProcessFind(processPath ? processPath : kDefaultProgram, &cause));
    if (!program) return e.fail(origin, __LINE__, cause, kStartFailed), false;
    sc::own::Heap<Ytxt_Text> params(writeParameterFile(*this, nullptr, &cause));
    if (!params) return e.fail(origin, __LINE__, cause, u"Error creating parameter file!"), false;
    ctx->program = program.get();
    ctx->parameterFile = params.get();
    const std::vector<std::u16string> words = {program.get(), u"-paramfile", params.get(),
                                               u"-meter", kQuotedTitle};
    const int64_t id = startWatched(pointers(words), ctx.get(), &cause);
    if (id < 0) {
      if (id == -1) yfio_FileUnlink(params.get(), nullptr);
      return e.fail(origin, __LINE__, cause, kStartFailed), false;
    }
    ctx.release();
    return true;
  });
  if (!started && openAfter) waitingOnProcess = false;
}

}  // namespace YovarMosaic
