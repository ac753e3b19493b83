// Demo step: the base platform services every later step stands on.
#include <string>

#include "demo.hpp"
#include "yerr.hpp"
#include "yfio.h"
#include "ymet.h"
#include "ymsc.h"
#include "ypmg.h"
#include "ystr.h"
#include "ytxt.hpp"

namespace {

int32_t openSettings(const Ytxt_Text* name, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // The callee's report gets a variable of its own, so that fail can hang it below the new report
  // instead of losing it.
  Yerr_ErrorReport* cause = nullptr;
  Yfio_File* f = yfio_Open(name, u"r", &cause);
  if (!f) {
    e.fail(u"openSettings", __LINE__, cause, u"Unable to read the settings file");
    return 0;
  }
  // Being able to open the file is the whole test; nothing is read from it.
  yfio_Close(f, nullptr);
  return 1;
}

demo::Step step(10, "Platform services", [](demo::Context&) {
  // A failure on purpose, to show what a report looks like: each level of
  // the call adds its own report, the callee's kept as its cause.
  demo::say("an error report on purpose (reading a settings file that does not exist):");
  Yerr_ErrorReport* err = nullptr;
  openSettings(u"/nonexistent/settings.txt", &err);
  // The walk goes from the outermost report down to the first cause, so the line labelled "report"
  // is the one openSettings added.
  for (const Yerr_ErrorReport* r = err; r; r = r->cause)
    demo::say("  %s: %s: %s", r == err ? "report" : "caused by",
              sc::ytxt::toUtf8(r->origin).c_str(), sc::ytxt::toUtf8(r->message).c_str());
  // The failure is the expected result here: the step passes only if the report has a cause below
  // it. This has to be read before the chain is deleted.
  bool chained = err && err->cause;
  yerr_DeleteErrorReport(err);

  double perc = ypmg_GetNumberPreference(u"seamcraft", u"min_pixel_perc", 10.0, nullptr);
  Ytxt_Text* method =
      ypmg_GetEnumPreference(u"seamcraft", u"resample_method", u"Nearest Neighbor", nullptr);
  demo::say("preferences seamcraft/min_pixel_perc = %g, seamcraft/resample_method = %s", perc,
            sc::ytxt::toUtf8(method).c_str());
  demo::say(
      "  (the demo's defaults, unless the preference file sets them: $YOVAR_PREFERENCES, "
      "else ~/.config/seamcraft/preferences)");
  // The preference text belongs to the caller and goes back to the heap once it is printed, as
  // does the expanded path below.
  ymsc_HeapFree(method);

  Ytxt_Text* expanded = ystr_PathExpand(u"$HOME/scripts/tiedesk.vsl");
  demo::say("path $HOME/scripts/tiedesk.vsl expands to %s", sc::ytxt::toUtf8(expanded).c_str());
  ymsc_HeapFree(expanded);

  Ymet_MeterInfo* meter = ymet_MeterInfoCreate(nullptr, u"Platform check", nullptr, nullptr);
  // The meter is printed five times, at 0, 25, 50, 75 and 100.
  for (int i = 0; i <= 100; i += 25) ymet_MeterInfoPrint(meter, i, nullptr);
  ymet_MeterInfoDelete(meter);
  return chained;
});

}  // namespace
