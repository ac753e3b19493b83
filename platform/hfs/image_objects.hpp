// Named objects inside image files (internal): the writer of the
// calibration object that yrec_CalibrationInfoNodeReadFile reads.
#ifndef IMAGE_OBJECTS_HPP
#define IMAGE_OBJECTS_HPP

#include "yrec.h"

namespace sc::imgobj {

// Stores the calibration as the object "<imageFile>(:Calibration)"; false
// with a report.
bool writeCalibration(const Ytxt_Text* imageFile, const Yrec_CalibrationInfo* info,
                      Yerr_ErrorReport** err);

}  // namespace sc::imgobj

#endif
