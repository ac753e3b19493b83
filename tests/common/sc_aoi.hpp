// Building AOIs by hand, for the tests, the fuzz seed program, the demo and
// the benchmarks: ring matrices, the unit map information of an image,
// polygon elements, objects, and the AOI and raster-AOI files of a mask
// layer.  Header only and free of the test framework.
#ifndef SC_AOI_HPP
#define SC_AOI_HPP

#include <initializer_list>
#include <string>
#include <utility>

#include "yant.h"
#include "yaoi.h"
#include "yfga.h"
#include "yfio.h"
#include "yfnp.h"
#include "ygda.h"
#include "yhfs.h"
#include "yint.h"
#include "ymsc.h"
#include "yprj.h"
#include "ytxt.h"

namespace sctest {

using Points = std::initializer_list<std::pair<double, double>>;

// A 2 x n f64 coordinate matrix of the points.
inline Ygda_BaseData* coordMatrix(Points pts) {
  Ygda_BaseData* m = ygda_BaseDataCreate(2, static_cast<int32_t>(pts.size()), YGDA_F64,
                                         YGDA_OBJECT_COORDS, 0, nullptr);
  int32_t i = 0;
  for (auto [x, y] : pts) {
    ygda_BaseDataSetElement(m, 0, i, x);
    ygda_BaseDataSetElement(m, 1, i++, y);
  }
  return m;
}

// A block of one matrix per ring (the first the outer ring).
inline Yfga_CoordBlock* ringBlock(std::initializer_list<Points> rings) {
  Yfga_CoordBlock* b = yfga_CoordBlockPtrCreate(static_cast<int32_t>(rings.size()), nullptr);
  int32_t i = 0;
  for (const Points& r : rings) b->matrices[i++] = coordMatrix(r);
  return b;
}

// The unit map information of an image of w x h pixels (file coordinates:
// column, minus row).
inline Yprj_MapInfo* unitMapInfo(int w, int h) {
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  mi->proName = yprj_CharStrCreate(u"Unknown");
  mi->units = yprj_CharStrCreate(u"other");
  mi->lowerRightCenter = {static_cast<double>(w - 1), static_cast<double>(1 - h)};
  mi->pixelSize = {1, 1};
  return mi;
}

// Makes the info's element the polygon of the rings in the units, through
// the conversion (null for none); 0, or -1 with a report.
inline int32_t setPolygonElement(Yant_AnnotationInfo* info, const Yfga_CoordBlock* rings,
                                 const Ytxt_Text* units, const Yant_CoordSysConversion* conversion,
                                 Yerr_ErrorReport** err) {
  return yant_PolygonElementSetValues(info, 0, conversion, err, 5, 3, units, 6, 3, units, 8, 0, 19,
                                      0, rings, 0);
}

// Adds an object holding a copy of info to the AOI; 0, or -1.
inline int32_t addAnnotationObject(Yaoi_AreaOfInterest* aoi, const Yant_AnnotationInfo* info) {
  Yaoi_AoiObject* o = yaoi_AntAoiObjectCreate(0, 0, info);
  const int32_t status = o ? yaoi_AddAoiObject(aoi, o) : -1;
  yaoi_AoiObjectDelete(o);
  return status;
}

// Writes the AOI under parent into the hierarchical file aoiFile, and the
// raster-AOI file rasterFile that names it, the way the library's loader
// does; true when every step succeeded.  The mask layer is then
// rasterFile + "(:BitMask)".
inline bool writeMaskFiles(const Yaoi_AreaOfInterest* aoi, const Ytxt_Text* parent,
                           const std::u16string& aoiFile, const std::u16string& rasterFile) {
  Yhfs_File* f = yhfs_FileCreate(aoiFile.c_str(), yint_GetInit(), nullptr, 0);
  bool ok = f && yaoi_WriteAoiToHfsFile(f, parent, nullptr, aoi, nullptr) == 0;
  ok = f && yhfs_FileClose(f, nullptr) == 0 && ok;
  Yfio_File* out = ok ? yfio_Open(rasterFile.c_str(), u"wb", nullptr) : nullptr;
  Ytxt_Text* external = yfnp_FileNameInternalToExternal(aoiFile.c_str());
  for (const Ytxt_Text* part :
       {static_cast<const Ytxt_Text*>(u"VISTRA Rasterized AOI Access"),
        static_cast<const Ytxt_Text*>(external), static_cast<const Ytxt_Text*>(u"\n")})
    ok = out && ok && yfio_FileWriteSequential(out, part, ytxt_Text_strlen(part), 0, nullptr) > 0;
  if (out) ok = yfio_Close(out, nullptr) == 0 && ok;
  ymsc_HeapFree(external);
  return ok;
}

}  // namespace sctest

#endif
