// A project mosaicked along its cutlines, for the demo's cutline steps: the
// project's mosaic request run by the engine, then a quick-look of the
// mosaic with its cutlines dotted over it and a check that the seams follow
// them.
#ifndef DEMO_MOSAIC_VIEW_HPP
#define DEMO_MOSAIC_VIEW_HPP

#include <string>

#include "ymso_project.h"

namespace demo {

// Mosaics the project into its first output (named mosaic) along the
// cutlines of its intersects, writes the quick-look (a PNG) and says how
// many pixels beside the cutlines come from the image on their side; false
// with the reason said when a step fails or the seams stray from the
// cutlines.  Without the engine's entry points in this build it says that
// the mosaic waits for them and succeeds.
bool mosaicAlongCutlines(const Ymso_MosaicInfo* project, const std::string& mosaic,
                         const std::string& quicklook);

}  // namespace demo

#endif
