// seamdesk: the stand-in of the interactive mosaicking tool that a batch job
// opens its project in.  It takes exactly "seamdesk -m PROJECT", records
// whether the project is there and what reading it gives, and ends;
// anything else exits 2.
#include <string>
#include <vector>

#include "run_log.hpp"
#include "yfio.h"
#include "yint.h"
#include "ymsc.h"
#include "ymso_project_file.h"
#include "ystr.h"

int main(int argc, char** argv) {
  sc::tools::RunRecord record;
  std::vector<std::string> raw(argv, argv + argc);
  record.list("argv", raw);
  if (argc != 3 || raw[0] != "seamdesk" || raw[1] != "-m") {
    record.number("status", 2);
    record.append("SEAMCRAFT_SEAMDESK_LOG");
    std::fprintf(stderr, "usage: seamdesk -m PROJECT\n");
    return 2;
  }
  Ytxt_Text* project = ystr_FromUtf8(raw[2].c_str());
  record.text("project", raw[2]);
  record.flag("exists", project && yfio_FileExists(project) == 1);
  // What the project reader gives: the image count, or its report.
  Yerr_ErrorReport* err = nullptr;
  Ymso_MosaicInfo* info =
      project ? ymso_MosaicRead(project, yint_GetInit(), nullptr, &err) : nullptr;
  if (info) {
    record.number("images", info->images ? ydlm_CountList(info->images) : 0);
    record.number("intersects", info->intersects ? ydlm_CountList(info->intersects) : 0);
  } else {
    char* why = err && err->message ? ystr_ToUtf8(err->message) : nullptr;
    record.text("readError", why ? why : "no project");
    ymsc_HeapFree(why);
  }
  ymso_MosaicInfoDelete(info, nullptr);
  yerr_DeleteErrorReport(err);
  ymsc_HeapFree(project);
  record.number("status", 0);
  record.append("SEAMCRAFT_SEAMDESK_LOG");
  return 0;
}
