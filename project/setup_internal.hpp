// Image set-up helpers shared inside the project sources.
#ifndef PROJECT_SETUP_INTERNAL_HPP
#define PROJECT_SETUP_INTERNAL_HPP

#include "yimg.h"

namespace sc::mso {

// 1 when every layer of the stack carries a contrast table that can be read,
// else 0 (a read that fails is no error: the image has none).
int32_t checkContrastTables(Yimg_LayerStack* stack);

}  // namespace sc::mso

#endif
