// libFuzzer target of the project-file reader.  The seeds are valid project
// files of one to three images, written at the start by the library itself
// over GeoTIFFs made here; each input is a script of edits applied to one
// of them through the hierarchical-file interface (nodes and attached
// objects removed, counts and values of typed nodes changed), after which
// the file is read plainly and with the extension.  Whatever the edits, a
// read gives a project or null with a report, and leaves the platform heap
// as it found it.
#include <gdal.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_util.hpp"
#include "node_table.hpp"
#include "project_file_internal.hpp"
#include "sc_gtiff.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymso.h"

namespace {

using scfuzz::wide;

// The bytes of the input, taken one at a time (0 once they run out).
struct Script {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
  int32_t word() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | next();
    return static_cast<int32_t>(v);
  }
};

std::string tiff(const std::string& path, double x) {
  const double gt[6] = {x, 10, 0, 5300080, 0, -10};
  if (!sctest::writeBlankTiff(path, 16, 8, 3, GDT_Byte, gt, 32632)) std::abort();
  return path;
}

template <typename T>
void add(Ydlm_List* list, T* item) {
  if (ydlm_Add(list, &item, nullptr) != 0) std::abort();
}

Ymos_CoordinateBlockArray* line(double x0, double y0, double x1, double y1) {
  Ymos_CoordinateBlockArray* a = ymos_CoordinateBlockArrayCreate(1, nullptr);
  Yfga_CoordBlock* b = yfga_CoordBlockPtrCreate(1, nullptr);
  Ygda_BaseData* m = ygda_BaseDataCreate(2, 2, YGDA_F64, YGDA_OBJECT_COORDS, 0, nullptr);
  ygda_BaseDataSetElement(m, 0, 0, x0);
  ygda_BaseDataSetElement(m, 1, 0, y0);
  ygda_BaseDataSetElement(m, 0, 1, x1);
  ygda_BaseDataSetElement(m, 1, 1, y1);
  b->matrices[0] = m;
  a->blocks[0] = b;
  return a;
}

// A project of n overlapping images with what the file can hold: cutlines,
// an output with a rotation, colour balancing, exclusion ranges, dodging,
// terrain and output parameters.
void writeSeed(const std::string& path, int n) {
  Ymso_MosaicInfo* p = ymso_MosaicInfoCreate(nullptr);
  p->proParameters = yprj_ProParametersCreateByName(u"EPSG:32632");
  p->projection = yprj_ProjectionInit(p->proParameters, nullptr, nullptr);
  p->mapInfo = yprj_MapInfoCreate();
  p->mapInfo->proName = yprj_CharStrCreate(u"UTM");
  p->mapInfo->units = yprj_CharStrCreate(u"meters");
  p->mapInfo->upperLeftCenter = {700005, 5300075};
  p->mapInfo->lowerRightCenter = {700395, 5299925};
  p->mapInfo->pixelSize = {10, 10};
  p->units = ystr_Duplicate(u"meters");
  p->outputType = YGDA_U8;
  for (int k = 0; k < n; ++k) {
    const std::string file =
        tiff(scfuzz::folder() + "/tile" + std::to_string(k) + ".tif", 700000 + 80.0 * k);
    Ymso_Image* im = ymso_ImageCreate(wide(file).c_str(), nullptr);
    add(p->images, im);
    ymso_SetImageParameters(p, im, yint_GetInit(), nullptr);
    ymso_SetImageAreaCrop(im, 0, nullptr);
    ymso_ReprojectImagePoints(p, im, yint_GetInit(), nullptr);
    im->image_ID = k;
    im->cbInfos = static_cast<Ymos_CBInfo**>(ymsc_HeapCalloc(3, sizeof(Ymos_CBInfo*)));
    for (int32_t b = 0; b < 3; ++b)
      im->cbInfos[b] = ymos_SetSurfaceMethod(nullptr, (k + b) % 4, 8, 4, nullptr);
    im->idInfo = ymos_IDInfoCreate(3, YGDA_U8, 1, 0);
    im->blk_file = ystr_Duplicate(u"/blocks/b.blk");
    im->spectralExcludeArea = ymso_SpectralExcludeAreaCreate(3, 1, nullptr);
    im->spectralExcludeArea->bSpectralExcludeArea = k == 1;
  }
  if (!sc::mso::deriveOverlaps(p, nullptr, 0, 0, u"seed", nullptr)) std::abort();
  for (int32_t i = 0; i < ydlm_CountList(p->intersects); ++i) {
    Ymso_Intersect* in = *static_cast<Ymso_Intersect**>(ydlm_GetAddr(p->intersects, i, nullptr));
    in->stitchtype = 4;
    in->cutline_type = YMSO_CUTLINE_DEFAULT;
    in->cutline_side = YMSO_CUTLINE_SIDE_LEFT;
    in->cutline_index = i;
    Ymso_Cutline* c = ymso_CutlineCreate(nullptr);
    const double x = 700120 + 80.0 * i;
    c->object->native = line(x, 5299990, x, 5300090);
    add(p->cutlines, c);
  }
  Ymso_Output* o = ymso_OutputCreate(nullptr);
  o->filename = ystr_Duplicate(u"/out/mosaic.img");
  o->object->native = line(700000, 5300000, 700100, 5300000);
  o->rotation = yxfr_XFormCreateRotation(0.1, nullptr);
  add(p->outputs, o);
  p->autoBalance = 0;
  p->dodge_images = 1;
  p->outputArea = YMSO_AREA_VECTOR;
  p->vecOutputFile = ystr_Duplicate(u"/vec/tiles.shp");
  p->collarUnits = ystr_Duplicate(u"meters");
  Yerr_ErrorReport* err = nullptr;
  ymso_MosaicWrite(wide(path).c_str(), p, yint_GetInit(), &err);
  if (err) std::abort();
  ymso_MosaicInfoDelete(p, nullptr);
}

struct Seeds {
  std::vector<std::string> files;
  Seeds() {
    scfuzz::quietGdal();
    GDALAllRegister();
    for (int n = 1; n <= 3; ++n) {
      const std::string path = scfuzz::folder() + "/seed" + std::to_string(n) + ".mos";
      writeSeed(path, n);
      std::ifstream in(path, std::ios::binary);
      files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
};

struct Node {
  std::u16string parent, name;
  int design;  // the node's design in the table, or -1
};

// Every node under the root, parents before their children.
std::vector<Node> nodes(Yhfs_File* f) {
  std::vector<Node> out;
  std::vector<std::u16string> paths{u":"};
  for (size_t k = 0; k < paths.size() && out.size() < 4096; ++k) {
    sc::yerr::Owned dropped;
    const Yhfs_Entry* e = yhfs_EntrySeek(f, YHFS_SEEK_PATH, paths[k].c_str(), &dropped);
    for (int32_t i = 0; e && i < yhfs_EntryChildCount(e); ++i) {
      const std::u16string name = yhfs_EntryChildName(e, i);
      const std::u16string path = paths[k] == u":" ? u":" + name : paths[k] + u":" + name;
      const Yhfs_Entry* c = yhfs_EntrySeek(f, YHFS_SEEK_PATH, path.c_str(), &dropped);
      const Ytxt_Text* type = c ? yhfs_EntryTypeName(c) : nullptr;
      int design = -1;
      for (int d = 0; type && d < sc::mso::kDesignCount; ++d)
        if (std::u16string(sc::mso::nodeType(sc::mso::Design(d)).desc->typeName) == type &&
            d != sc::mso::kExtReference)
          design = d;
      out.push_back({paths[k], name, design});
      paths.push_back(path);
    }
  }
  return out;
}

constexpr int32_t kWords[] = {-1,
                              0,
                              1,
                              2,
                              3,
                              4,
                              5,
                              6,
                              7,
                              100,
                              65536,
                              std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max()};
const double kValues[] = {0.0, -1.0, 0.5, 1e300, -1e300, std::nan(""), HUGE_VAL, 5e-324};

// Changes one number field of a typed node: a long or enumeration takes a
// word, a double a value.
void changeField(Yhfs_File* f, const Node& n, Script& s) {
  const sc::mso::Design d = sc::mso::Design(n.design);
  const sc::mso::DesignDesc& desc = *sc::mso::nodeType(d).desc;
  if (desc.fields.empty()) return;
  const sc::mso::FieldDesc& field = desc.fields[s.next() % desc.fields.size()];
  if (field.code != 12 && field.code != 3 && field.code != 14) return;
  sc::yerr::Slot e(nullptr);
  const Ytxt_Text* parent = n.parent.c_str();
  void* record = sc::mso::readRecord(f, d, parent, n.name.c_str(), u"fuzz", e);
  if (!record) return;
  char* at = static_cast<char*>(record) + field.node;
  const uint8_t how = s.next();
  if (field.code == 14) {
    const double v = how & 1 ? kValues[(how >> 1) % std::size(kValues)] : s.word() * 0.25;
    std::memcpy(at, &v, sizeof v);
  } else {
    const int32_t v = how & 1 ? kWords[(how >> 1) % std::size(kWords)] : s.word();
    std::memcpy(at, &v, sizeof v);
  }
  sc::mso::writeRecord(f, d, parent, n.name.c_str(), record, u"fuzz", e);
  sc::mso::freeRecord(d, record);
}

void removeAttachment(Yhfs_File* f, const Node& n, uint8_t kind) {
  const std::u16string path = n.parent == u":" ? u":" + n.name : n.parent + u":" + n.name;
  sc::yerr::Owned dropped;
  switch (kind % 3) {
    case 0:
      yprj_MapInfoWrite(f, path.c_str(), nullptr, &dropped);
      break;
    case 1:
      yprj_ProParametersWrite(f, path.c_str(), nullptr, &dropped);
      break;
    default:
      yxfr_XFormWrite(f, path.c_str(), nullptr, &dropped);
      break;
  }
}

// Applies the script to the open file: each step an operation and the node
// it works on, by its position in the tree as the file stands then.
void edit(Yhfs_File* f, Script& s) {
  for (int steps = 0; s.more() && steps < 64; ++steps) {
    const uint8_t op = s.next();
    const std::vector<Node> all = nodes(f);
    if (all.empty()) return;
    const size_t high = s.next();
    const Node& n = all[(high << 8 | s.next()) % all.size()];
    sc::yerr::Owned dropped;
    switch (op % 4) {
      case 0:
        yhfs_ObjectDelete(f, n.parent.c_str(), n.name.c_str(), YHFS_BY_NAME, &dropped);
        break;
      case 1:
      case 2:
        if (n.design >= 0) changeField(f, n, s);
        break;
      default:
        removeAttachment(f, n, s.next());
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Seeds seeds;
  if (size < 1) return 0;
  const std::string& seed = seeds.files[data[0] % seeds.files.size()];
  const std::string path =
      scfuzz::writeInput("project.mos", reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
  Script s{data + 1, size - 1};
  {
    scfuzz::HeapBalance balance;
    Yhfs_File* f = yhfs_FileOpen(wide(path).c_str(), u"r+b", yint_GetInit(), nullptr);
    if (!f) std::abort();
    edit(f, s);
    if (yhfs_FileClose(f, nullptr) != 0) return 0;
    for (int32_t extend = 0; extend < 2; ++extend) {
      Yerr_ErrorReport* err = nullptr;
      int32_t readOnly = 0;
      Ymso_MosaicInfo* p =
          extend ? ymso_MosaicReadX(wide(path).c_str(), yint_GetInit(), &readOnly, 1, &err)
                 : ymso_MosaicRead(wide(path).c_str(), yint_GetInit(), &readOnly, &err);
      // A project, or null with a report: never both nor neither.
      if ((p == nullptr) == (err == nullptr)) __builtin_trap();
      yerr_DeleteErrorReport(err);
      ymso_MosaicInfoDelete(p, nullptr);
    }
  }
  return 0;
}
