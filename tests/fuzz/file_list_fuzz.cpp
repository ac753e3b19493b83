// libFuzzer target of the numbered file-name list (ymos_readFLS): the input
// is written to a file and read; a list read holds as many names as its
// count, none of them empty, and a refused one comes with a report.
#include <cstdint>
#include <string>

#include "fuzz_util.hpp"
#include "ymos_filelist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string file = scfuzz::wide(scfuzz::writeInput("list.fls", data, size));
  scfuzz::HeapBalance balance;
  int32_t value = -1;
  Yerr_ErrorReport* err = nullptr;
  Ystr_StringList* list = ymos_readFLS(file.c_str(), &value, &err);
  if (!list) {
    if (!err) __builtin_trap();
    yerr_DeleteErrorReport(err);
    return 0;
  }
  if (err || list->count < 1) __builtin_trap();
  for (int32_t i = 0; i < list->count; ++i)
    if (!list->strings[i] || !*list->strings[i]) __builtin_trap();
  ystr_StringListDelete(list);
  return 0;
}
