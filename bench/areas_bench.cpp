// Benchmarks of the persistence and area services: saving and loading a
// project-sized hierarchical file, and reading the mask layer of an AOI with
// many vertices in 256 x 256 blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "sc_aoi.hpp"
#include "yaoi.h"
#include "yfio.h"
#include "yfnp.h"
#include "yimg.h"
#include "ymsc.h"
#include "ytxt.hpp"
#include "yxfr.h"

namespace {

// The folder is made on the first call and kept in a function-local static, so both benchmarks
// write into the same one. mkdtemp overwrites the X characters in place, which is why the pattern
// is a local array and not a string literal.
std::string tempFolder() {
  static std::string dir = [] {
    char pattern[] = "/tmp/sc-bench-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

// Passed to the object calls by address along with the design from imageDesign, so the fields here
// and the entries there have to stay in the same order and of matching types.
struct ImageNode {
  int32_t id;
  Ymif_String name;
  double color[3];
  Ymif_BlockParts boundary;
};

// Entries are a type followed by a field name, with the element count in between for the fixed
// array of 3 doubles; the 0 ends the list. The design is built on the dictionary of f, so each
// opened file needs its own.
const Ymif_Design* imageDesign(Yhfs_File* f) {
  return ymif_DesignCreate(yhfs_FileDesignDictionary(f), u"Ymso_ImageNode", nullptr, YMIF_LONG,
                           u"image_ID", YMIF_STRING, u"imagename", YMIF_DOUBLE_FIXED, 3, u"color",
                           YMIF_BLOCK_PARTS, u"boundary", 0);
}

// 500 image nodes, each with a 200-point boundary, a map information and a
// transform.
void BM_ProjectSaveLoad(benchmark::State& state) {
  std::u16string name = sc::ytxt::fromUtf8(tempFolder() + "/bench.mos");
  Ygda_BaseData* ring = ygda_BaseDataCreate(2, 200, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  for (int i = 0; i < 200; ++i) {
    // 200 steps of 0.0314 rad add up to 6.28, so the points go almost once round a circle of
    // radius 1000.
    ygda_BaseDataSetElement(ring, 0, i, 500000 + 1000 * std::cos(i * 0.0314));
    ygda_BaseDataSetElement(ring, 1, i, 4200000 + 1000 * std::sin(i * 0.0314));
  }
  Yprj_MapInfo* mi = yprj_MapInfoCreate();
  mi->proName = yprj_CharStrCreate(u"UTM");
  mi->units = yprj_CharStrCreate(u"meters");
  mi->lowerRightCenter = {1000, -1000};
  mi->pixelSize = {1, 1};
  Yxfr_XForm* t = yxfr_XFormCreateAffine(0.5, 0, 10, 0, -0.5, 20, nullptr);
  int64_t bytes = 0;
  for (auto _ : state) {
    Yhfs_File* f = yhfs_FileCreate(name.c_str(), nullptr, nullptr, 0);
    const Ymif_Design* d = imageDesign(f);
    for (int i = 1; i <= 500; ++i) {
      std::u16string node = u"Image_" + sc::ytxt::fromUtf8(std::to_string(i));
      // The boundary is one part that points at the shared ring, so all 500 records use the same
      // points and ring is deleted only after the loop.
      ImageNode r{i, {9, const_cast<Ytxt_Text*>(u"img.tif")}, {1, 0, 0}, {1, &ring}};
      yhfs_ObjectWrite(f, u":", node.c_str(), nullptr, YHFS_WRITE_CREATE, &r, d, nullptr);
      std::u16string path = u":" + node;
      // The map information and transform go under the path of the node just written, for example
      // ":Image_1".
      yprj_MapInfoWrite(f, path.c_str(), mi, nullptr);
      yxfr_XFormWrite(f, path.c_str(), t, nullptr);
    }
    yhfs_FileClose(f, nullptr);
    f = yhfs_FileOpen(name.c_str(), u"rb", nullptr, nullptr);
    // The earlier design belonged to the dictionary of the file closed above.
    d = imageDesign(f);
    for (int i = 1; i <= 500; ++i) {
      std::u16string node = u"Image_" + sc::ytxt::fromUtf8(std::to_string(i));
      ImageNode r{};
      yhfs_ObjectRead(f, u":", node.c_str(), YHFS_BY_NAME, &r, d, nullptr);
      ymif_RecordClear(d, &r);
    }
    yhfs_FileClose(f, nullptr);
    // A nominal 500 * (3200 + 200) = 1,700,000 bytes an iteration: 200 points of two 8-byte
    // doubles plus a flat 200 a node, counted once although the nodes are both written and read.
    bytes += 500 * (200 * 16 + 200);
  }
  state.SetBytesProcessed(bytes);
  yxfr_XFormFree(&t, nullptr);
  yprj_MapInfoFree(mi);
  ygda_BaseDataDelete(ring);
}
BENCHMARK(BM_ProjectSaveLoad)->Unit(benchmark::kMillisecond);

// A 4096 x 4096 mask of a star-shaped polygon of 2000 vertices with a hole.
void BM_MaskLayerRead(benchmark::State& state) {
  const std::string dir = tempFolder();
  std::u16string aoiFile = sc::ytxt::fromUtf8(dir + "/bench.aoi");
  std::u16string rasterFile = sc::ytxt::fromUtf8(dir + "/bench.raoi");
  Yprj_MapInfo* unit = sctest::unitMapInfo(4096, 4096);
  Yfga_CoordBlock* rings = yfga_CoordBlockPtrCreate(2, nullptr);
  const int n = 2000;
  rings->matrices[0] = ygda_BaseDataCreate(2, n, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  rings->matrices[1] = ygda_BaseDataCreate(2, 4, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  for (int i = 0; i < n; ++i) {
    // The radius swings between 1600 and 2000 in 17 lobes, so around the centre (2048, -2048) the
    // star stays within the 4096 square.
    double a = 2 * M_PI * i / n, r = 1800 + 200 * std::sin(17 * a);
    ygda_BaseDataSetElement(rings->matrices[0], 0, i, 2048 + r * std::cos(a));
    ygda_BaseDataSetElement(rings->matrices[0], 1, i, -2048 - r * std::sin(a));
  }
  // The corners lie at most about 356 from the centre, well inside the smallest radius of 1600.
  const double hole[4][2] = {{1800, -1800}, {2300, -1800}, {2300, -2300}, {1800, -2300}};
  for (int i = 0; i < 4; ++i) {
    ygda_BaseDataSetElement(rings->matrices[1], 0, i, hole[i][0]);
    ygda_BaseDataSetElement(rings->matrices[1], 1, i, hole[i][1]);
  }
  Yant_AnnotationInfo* info = yant_AnnotationInfoCreate(nullptr);
  info->mapInfo = yprj_MapInfoCopy(unit, 0, nullptr);
  yant_PolygonElementSetValues(info, 0, nullptr, nullptr, 19, 0, rings, 0);
  Yaoi_AreaOfInterest* aoi = yaoi_AreaOfInterestCreate(0);
  sctest::addAnnotationObject(aoi, info);
  // The files are written once, before the loop, so only the block reads are timed.
  sctest::writeMaskFiles(aoi, u":", aoiFile, rasterFile);
  Yimg_Layer* mask =
      yimg_LayerOpen((rasterFile + u"(:BitMask)").c_str(), yint_GetInit(), nullptr, 0);
  Yimg_PixelRect* rect = yimg_PixelRectCreate(256, 256, YGDA_U8, nullptr);
  for (auto _ : state) {
    // 16 x 16 = 256 reads an iteration, all into the same rect.
    for (int r = 0; r < 4096; r += 256)
      for (int c = 0; c < 4096; c += 256) yimg_LayerRead(mask, c, r, 256, 256, rect, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 4096LL * 4096LL);
  yimg_PixelRectDelete(rect);
  yimg_LayerClose(mask, nullptr);
  yaoi_AreaOfInterestDelete(aoi);
  yant_AnnotationInfoFree(info);
  yfga_CoordBlockDelete(rings, nullptr);
  yprj_MapInfoFree(unit);
}
BENCHMARK(BM_MaskLayerRead)->Unit(benchmark::kMillisecond);

}  // namespace
