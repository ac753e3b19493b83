// The job of the batch program: a batch job's settings carried out with the
// library.  The inputs are set up as project images with their areas, the
// output space is chosen, the overlaps are derived, the cutlines are made,
// and the engine writes the mosaic (a GeoTIFF), then the cutline shape
// files and the project file are written.  Every output is written under a
// temporary name beside its final one and renamed when complete: a failed
// job leaves no half-written file and never replaces an earlier output.
#ifndef TOOLS_TILEMERGE_MERGE_JOB_HPP
#define TOOLS_TILEMERGE_MERGE_JOB_HPP

#include <string>
#include <vector>

#include "ymos_batch.h"

namespace sc::tilemerge {

struct JobOptions {
  bool writeProject = true;  // the "-createmos" project (tests skip it)
};

struct JobResult {
  std::vector<std::string> written;  // final names, in the order written
  std::vector<std::string> removed;  // temporary names removed after a failure
  std::string message;               // the failure, with the library's report
};

// 0, or 1 with result.message set.
int runJob(const YovarMosaic::CommandLineCreator& job, const JobOptions& options,
           JobResult& result);

}  // namespace sc::tilemerge

#endif
