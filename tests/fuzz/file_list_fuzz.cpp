// libFuzzer target of the numbered file-name list (ymos_readFLS): the input
// is written to a file and read; a list read holds as many names as its
// count, none of them empty, and a refused one comes with a report.
//
// A count beyond what the file can hold makes today's reader allocate by the
// count before it reads a name (that bound is being mended with the other
// hardening of the text readers); such inputs are set aside here so that the
// run looks for the faults nobody knows of yet.  FUZZ_FILE_LIST_ALL_COUNTS=1
// in the environment lets them through; drop the filter once the reader
// bounds the count by the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_util.hpp"
#include "ymos_filelist.h"

namespace {

// The first run of digits of the input, saturated; the reader's count is
// that number or the input fails before any allocation.
unsigned long long firstNumber(const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i < size && (data[i] < '0' || data[i] > '9')) ++i;
  unsigned long long n = 0;
  for (; i < size && data[i] >= '0' && data[i] <= '9'; ++i) {
    n = n * 10 + static_cast<unsigned>(data[i] - '0');
    if (n > (1ull << 40)) return n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool allCounts = std::getenv("FUZZ_FILE_LIST_ALL_COUNTS") != nullptr;
  if (!allCounts && firstNumber(data, size) > size) return -1;  // known: see above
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
