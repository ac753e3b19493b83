// The project file's internal services shared with the batch program.
#ifndef PROJECT_PROJECT_FILE_INTERNAL_HPP
#define PROJECT_PROJECT_FILE_INTERNAL_HPP

#include <cstdint>
#include <string>
#include <string_view>

#include "ymet.h"
#include "ymso_project.h"

namespace sc::mso {

// Derives the overlaps (intersects) of the project from its images' active
// areas in list order, replacing the intersects it held: image k's
// overlapRegion is the union of its activeRegion with the outline of the
// images before it (tolerance 0), and every polygon of it covered by more
// than one image, image k among them, is an intersect of image k.  The
// first image has no overlapRegion.  An image without an activeRegion gets
// none and no intersects, and the outline passes it by.  With a meter, the
// progress runs from `from` to `to` per cent and a cancel ends the
// derivation ("Reading mosaic file process interrupted").  false with a
// report under origin.
bool deriveOverlaps(Ymso_MosaicInfo* project, Ymet_MeterInfo* meter, double from, double to,
                    const char16_t* origin, Yerr_ErrorReport** err);

// The number N of a node name prefix N suffix as the writer makes it
// (decimal, no leading zero, at most nine digits), or 0 for another name.
int64_t numberedChild(std::u16string_view name, std::u16string_view prefix,
                      std::u16string_view suffix);
// The name prefix N suffix.
std::u16string numbered(const char16_t* prefix, int64_t n, const char16_t* suffix);

}  // namespace sc::mso

#endif
