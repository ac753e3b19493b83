// libFuzzer target of the hierarchical-file reader.  Any input must either
// be refused or give a tree that writes back canonically and whose every
// object, attachment and AOI decodes (or is refused) without a fault.  The
// checksum is not verified, so that mutations reach the parser.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "aoi_raster.hpp"
#include "hfs_stores.hpp"
#include "yaoi.h"
#include "yerr.hpp"
#include "ymsc.h"

namespace {

void decodeObject(const sc::hfs::Object& o) {
  std::u16string why;
  const Ymif_Design* d =
      sc::hfs::designFromLayout(o.typeName.empty() ? u"x" : o.typeName, *o.layout, why);
  if (!d) return;
  std::vector<uint64_t> record((static_cast<size_t>(d->recordSize) + 7) / 8 + 1);
  if (sc::hfs::decodeRecord(o, d, record.data(), why)) ymif_RecordClear(d, record.data());
  ymif_DesignDestroy(d);
}

void decodeAttachments(const sc::hfs::Node& n) {
  for (const auto& [kind, o] : n.attachments) {
    sc::hfs::ObjectView v(o);
    std::u16string why;
    if (kind == sc::hfs::kAttachMapInfo) yprj_MapInfoFree(sc::hfs::getMapInfo(v, u"", why));
    if (kind == sc::hfs::kAttachProParameters)
      yprj_ProParametersFree(sc::hfs::getProParameters(v, u"", why));
    if (kind == sc::hfs::kAttachTransform) {
      Yxfr_XForm* t = sc::hfs::getTransform(v, u"", nullptr);
      yxfr_XFormFree(&t, nullptr);
    }
    decodeObject(o);
  }
}

void rasterise(const Yaoi_AreaOfInterest* a) {
  sc::aoi::Raster r;
  auto identity = [](double*, double* y, size_t n, Yerr_ErrorReport**) {
    for (size_t i = 0; i < n; ++i) y[i] = -y[i];
    return true;
  };
  if (!r.prepare(a, identity, nullptr)) return;
  uint8_t mask[16 * 16];
  r.fill(-4, -4, 16, 16, mask, 16);
}

void walk(Yhfs_File* file, const sc::hfs::Node& n, const std::u16string& path) {
  if (n.object) {
    decodeObject(*n.object);
    if (n.object->typeName == u"Yaoi_AreaOfInterest") {
      Yaoi_AreaOfInterest* a = yaoi_ReadAoiFromHfsFile(file, path.c_str(), nullptr, nullptr);
      if (a) {
        Ygda_BaseData* box = yaoi_AreaOfInterestMapBBoxCompute(a);
        ygda_BaseDataDelete(box);
        rasterise(a);
        yaoi_AreaOfInterestDelete(a);
      }
    }
  }
  decodeAttachments(n);
  for (const auto& c : n.children) walk(file, *c, path + u":" + c->name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sc::hfs::Tree tree;
  std::u16string why;
  sc::hfs::ParseOptions lenient;
  lenient.verifyChecksum = false;
  if (!sc::hfs::parseFile(data, size, tree, why, lenient)) return 0;

  // What was read writes back, and that form is a fixed point.
  std::vector<uint8_t> once = sc::hfs::serializeFile(tree);
  sc::hfs::Tree again;
  if (!sc::hfs::parseFile(once.data(), once.size(), again, why)) __builtin_trap();
  if (sc::hfs::serializeFile(again) != once) __builtin_trap();

  Yhfs_File file;
  file.tree = std::move(tree);
  file.dictionary = sc::hfs::dictionaryCreate();
  walk(&file, *file.tree.root, u"");
  sc::hfs::dictionaryDestroy(file.dictionary);
  return 0;
}
