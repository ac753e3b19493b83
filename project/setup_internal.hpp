// Image set-up helpers shared inside the project sources.
#ifndef PROJECT_SETUP_INTERNAL_HPP
#define PROJECT_SETUP_INTERNAL_HPP

#include "yfga.h"
#include "yimg.h"

namespace sc::mso {

// 1 when every layer of the stack carries a contrast table that can be read,
// else 0 (a read that fails is no error: the image has none).
int32_t checkContrastTables(Yimg_LayerStack* stack);

// The template of an AOI file: its area in the pixel grid of the AOI's map
// information, or null with a report (origin "setTemplateAOI").
Yfga_CoordBlock* setTemplateAOI(const Ytxt_Text* fileName, Yerr_ErrorReport** err);

}  // namespace sc::mso

#endif
