// What the files of the batch job share: string slots, number reading, the
// option table of the batch program and the load context of its handlers.
#ifndef SC_BATCH_INTERNAL_HPP
#define SC_BATCH_INTERNAL_HPP

#include <string>

#include "sc_owners.hpp"
#include "yarg.h"
#include "yerr.hpp"
#include "ymos_batch.h"
#include "ymsc.h"
#include "ymso_project.h"
#include "ystr.h"

namespace sc::batch {

// Replaces *slot by a copy of value (null stores null) and frees the old
// string; false, with *slot unchanged, when the copy cannot be made.
inline bool replaceString(Ytxt_Text** slot, const Ytxt_Text* value) {
  Ytxt_Text* copy = ystr_Duplicate(value);
  if (value && !copy) return false;
  ymsc_HeapFree(*slot);
  *slot = copy;
  return true;
}

// The string setters' one body: a copy, or the out-of-memory report under
// the setter's origin.
inline void setString(Ytxt_Text** slot, const Ytxt_Text* value, const char16_t* origin,
                      Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!replaceString(slot, value)) e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
}

// A double quote, a control character (line breaks included) or half a
// surrogate pair: what cannot stand between the quotes of a command line.
bool holdsUnsafeCharacter(std::u16string_view value);

// The shortest text that reads back to the same value (C locale).
std::u16string formatNumber(double value);
std::u16string formatInteger(int64_t value);
// A number read in full: at least one character consumed and nothing left
// after it (an empty text is not a number).
bool readNumber(const Ytxt_Text* text, double* value);
// The leading number of text (0 when there is none), read in the C locale.
double leadingNumber(const Ytxt_Text* text);

// The batch program's option table (57 rows and the closing row).
const Yarg_TableEntry* optionTable();
// Whether the reader would take word as an option word.
bool isOptionWord(const Ytxt_Text* word);

// The load of a batch file on this thread: while the scope lives, the option
// table's handlers apply their settings to target.  A thread loads one file
// at a time: a scope made while another is alive on the same thread is not
// active and changes nothing.
class LoadScope {
 public:
  explicit LoadScope(YovarMosaic::CommandLineCreator& target);
  ~LoadScope();
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;
  bool active() const { return active_; }
  YovarMosaic::CommandLineCreator* target() const { return target_; }
  // Handler reports printed during the scope.
  int32_t failures() const { return failures_; }
  void countFailure() { ++failures_; }

 private:
  YovarMosaic::CommandLineCreator* target_;
  bool active_ = false;
  int32_t failures_ = 0;
};

// Whether this thread is loading a batch file.
bool loadingOnThisThread();
// Runs the option table over argv (argv[0] names the program) into target.
// The handlers reach target through a context of this thread, which is set
// for the duration of the call; a call while this thread is already loading
// is refused.  *handlerFailures (when given) receives the number of handler
// reports printed.  0, or -1 with a report (the table's own report, or the
// refusal).
int32_t runOptionTable(YovarMosaic::CommandLineCreator& target, int32_t argc,
                       Ytxt_Text* const* argv, int32_t* handlerFailures, Yerr_ErrorReport** err);

// A copy of name where the file was found (itself, or its base name in the
// default folders), or null with the platform's report in *cause.
sc::own::Heap<Ytxt_Text> locate(const Ytxt_Text* name, Yerr_ErrorReport** cause);

// The choose callbacks of a creator, with their user data.
struct ChooseFuncs {
  YovarMosaic::ChooseFileFunc aoi = nullptr;
  void* aoiData = nullptr;
  YovarMosaic::ChooseFileFunc shape = nullptr;
  void* shapeData = nullptr;
  YovarMosaic::ChooseFileFunc text = nullptr;
  void* textData = nullptr;
};

// Turns a project into batch settings of target (the import of a project
// file after it is read): inputs with their areas, resampling, cutlines,
// dodging, colour balancing, matching, projection, cell size, data type and
// outputs.  What the batch program cannot take as a setting is written into
// files that the choose callbacks name.  Ends at the first failure with the
// settings made so far; false with a report under
// "CommandLineCreator::LoadMOS".
bool importProject(YovarMosaic::CommandLineCreator& target, const Ymso_MosaicInfo& project,
                   const ChooseFuncs& choose, Yerr_ErrorReport** err);
// Names the projection of pp in target by searching the projection
// libraries of YOVAR_PROJECTION_PATH; "<Default>" for an unknown or missing
// one.  False with a report when the variable is not set.
bool findProjection(YovarMosaic::CommandLineCreator& target, const Yprj_MapInfo* mapInfo,
                    const Yprj_ProParameters* pp, Yerr_ErrorReport** err);

// Processes of the batch program.  The end contexts of a creator's pending
// runs point back at it; its destructor detaches them, so that an end
// delivered later finds no creator instead of a freed one.
void detachEndContexts(const YovarMosaic::CommandLineCreator* creator);

}  // namespace sc::batch

#endif
