// libFuzzer target of the batch-file reader: any bytes, saved as a batch
// file, go through LoadMosaic and LoadBAT (the token reader, the option table
// and every handler).  A load may fail; it may not crash, leak or read past
// a value, and the job it leaves must write its command line.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ymos_batch.h"
#include "ysmg.h"
#include "ytxt.hpp"

namespace {

// The handlers print their reports; the fuzzer's output stays readable.
void quiet(void*, int32_t, const Ytxt_Text*) {}

struct Folder {
  std::string path;
  std::u16string batchFile;
  Folder() {
    char templ[] = "/tmp/batch_fuzz-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    path = templ;
    batchFile = sc::ytxt::fromUtf8(path + "/job.bat");
    ysmg_SetLogSink(quiet, nullptr, nullptr);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  std::string bytes = folder.path + "/job.bat";
  FILE* f = std::fopen(bytes.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  YovarMosaic::CommandLineCreator base;
  Yerr_ErrorReport* err = nullptr;
  std::unique_ptr<YovarMosaic::CommandLineCreator> job(
      base.LoadMosaic(folder.batchFile.c_str(), &err));
  yerr_DeleteErrorReport(err);
  if (!job) return 0;
  job->CreateCommandLine(false, &err);
  yerr_DeleteErrorReport(err);
  job->CheckCommandLineTooLong(true, &err);
  yerr_DeleteErrorReport(err);
  return 0;
}
