// libFuzzer target of the named objects of image files: the input's lines
// are the KEY=VALUE items of the metadata domains "YMOS_OBJ:Corners" and
// "YMOS_OBJ:Calibration" of an in-memory dataset, read back as a design and
// record, as image corners and as a calibration whose transform is then
// applied both ways.  What is read must write back, and the written form is a
// fixed point: written, read and written again it gives the same items.
#include <gdal.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_util.hpp"
#include "gdal_util.hpp"
#include "image_objects.hpp"
#include "raster_internal.hpp"
#include "yimg.h"
#include "ymif.h"
#include "ymos_corners.h"
#include "yrec.h"

namespace {

using Items = std::vector<std::string>;

std::shared_ptr<sc::rst::Dataset>* kept = nullptr;

const std::string& imagePath() {
  // The dataset stays registered for the life of the process (held by a
  // pointer that is never freed, so that no static destructor runs after the
  // registry's own).
  static const std::string path = [] {
    sc::gdalu::ensureRegistered();
    scfuzz::quietGdal();
    std::string p = scfuzz::folder() + "/objects.img";
    GDALDatasetH h = GDALCreate(GDALGetDriverByName("MEM"), "", 1, 1, 1, GDT_Byte, nullptr);
    if (!h) __builtin_trap();
    kept = new std::shared_ptr<sc::rst::Dataset>(sc::rst::adoptCreated(h, p));
    return p;
  }();
  return path;
}

GDALDatasetH handle() { return sc::rst::findOpen(imagePath())->handle; }

std::string domain(const char* node) { return std::string("YMOS_OBJ:") + node; }

void setItems(const char* node, const Items& lines) {
  std::vector<char*> list;
  for (const std::string& l : lines) list.push_back(const_cast<char*>(l.c_str()));
  list.push_back(nullptr);
  GDALSetMetadata(handle(), lines.empty() ? nullptr : list.data(), domain(node).c_str());
}

Items items(const char* node) {
  Items out;
  for (char** p = GDALGetMetadata(handle(), domain(node).c_str()); p && *p; ++p)
    out.emplace_back(*p);
  return out;
}

std::u16string nodeName(const char* node) {
  return scfuzz::wide(imagePath()) + u"(:" + scfuzz::wide(node) + u")";
}

bool sameDesign(const Ymif_Design* a, const Ymif_Design* b) {
  if (std::u16string_view(a->name) != std::u16string_view(b->name) ||
      a->fieldCount != b->fieldCount || a->recordSize != b->recordSize)
    return false;
  for (int32_t i = 0; i < a->fieldCount; ++i) {
    const Ymif_Field& f = a->fields[i];
    const Ymif_Field& g = b->fields[i];
    if (std::u16string_view(f.name) != std::u16string_view(g.name) || f.code != g.code ||
        f.count != g.count || f.wordCount != g.wordCount || f.offset != g.offset ||
        f.size != g.size)
      return false;
    for (int32_t w = 0; w < f.wordCount; ++w)
      if (std::u16string_view(f.words[w]) != std::u16string_view(g.words[w])) return false;
  }
  return true;
}

struct Record {
  Ymif_Design* design = nullptr;
  void* data = nullptr;
  ~Record() {
    if (data) ymif_RecordClear(design, data);
    ymsc_HeapFree(data);
    ymif_DesignDestroy(design);
  }
};

// The generic reader: what it reads is written to another node and read from
// there; the two designs agree and the second write stores the same items.
void generic() {
  Record first;
  Yerr_ErrorReport* err = nullptr;
  if (yimg_FileDataRead(nodeName("Corners").c_str(), &first.design, &first.data, &err) != 0) {
    if (!err || first.design || first.data) __builtin_trap();  // a failure is reported
    yerr_DeleteErrorReport(err);
    return;
  }
  if (yimg_FileDataWrite(nodeName("Again").c_str(), first.design, first.data, &err) != 0)
    __builtin_trap();
  const Items once = items("Again");
  Record second;
  if (yimg_FileDataRead(nodeName("Again").c_str(), &second.design, &second.data, &err) != 0 ||
      !sameDesign(first.design, second.design))
    __builtin_trap();
  if (yimg_FileDataWrite(nodeName("Again").c_str(), second.design, second.data, &err) != 0 ||
      items("Again") != once)
    __builtin_trap();
  setItems("Again", {});
}

// The corner reader over the same object.
void corners() {
  std::u16string file = scfuzz::wide(imagePath());
  Yerr_ErrorReport* err = nullptr;
  Ygda_BaseData* c = ymos_ReadCornersFromImage(file.c_str(), nullptr, nullptr, &err);
  if (!c && !err) __builtin_trap();
  yerr_DeleteErrorReport(err);
  ygda_BaseDataDelete(c);
}

// The calibration: its transform applied both ways, and its stored form a
// fixed point.
void calibration() {
  std::u16string file = scfuzz::wide(imagePath());
  Yerr_ErrorReport* err = nullptr;
  Yrec_CalibrationInfo* info = yrec_CalibrationInfoNodeReadFile(file.c_str(), &err);
  if (!info) {
    if (!err) __builtin_trap();
    yerr_DeleteErrorReport(err);
    return;
  }
  if (info->transform) {
    double cx = 0, cy = 0, spread = 1;
    if (const Yprj_MapInfo* mi = info->mapInfo) {
      cx = 0.5 * (mi->upperLeftCenter.x + mi->lowerRightCenter.x);
      cy = 0.5 * (mi->upperLeftCenter.y + mi->lowerRightCenter.y);
      spread = std::fabs(mi->upperLeftCenter.x - mi->lowerRightCenter.x) + 1;
    }
    scfuzz::exercise(info->transform, cx, cy, spread);
  }
  if (!sc::imgobj::writeCalibration(file.c_str(), info, &err)) __builtin_trap();
  yrec_CalibrationInfoDelete(info);
  const Items once = items("Calibration");
  info = yrec_CalibrationInfoNodeReadFile(file.c_str(), &err);
  if (!info || !sc::imgobj::writeCalibration(file.c_str(), info, &err) ||
      items("Calibration") != once)
    __builtin_trap();
  yrec_CalibrationInfoDelete(info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One item a line; the reader skips a line without "=".
  Items lines;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!nl) nl = end;
    lines.emplace_back(p, static_cast<size_t>(nl - p));
    p = nl + 1;
  }
  setItems("Corners", lines);
  setItems("Calibration", lines);
  {
    scfuzz::HeapBalance balance;
    generic();
    corners();
    calibration();
  }
  return 0;
}
