// libFuzzer target of the "-dodgeparams" loader.  Each input is a settings
// file read into a list of two targets over one small image (listed twice,
// so that a name matches two targets); whatever the records hold, the load
// either succeeds or reports, and every target's info can be written back
// as a record.  The image's statistics are computed once, at the start, and
// every input starts from that info.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "yerr.hpp"
#include "yfio.h"
#include "yimg.h"
#include "ymos_dodging.h"
#include "ymsc.h"
#include "ystr.h"

namespace {

struct Fixture {
  std::string folder;
  std::u16string image, settings, saved;
  Ymos_IDTargetList* list = nullptr;
  Ymos_IDInfo* pristine = nullptr;  // with valid statistics

  static std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

  Fixture() {
    char tmpl[] = "/tmp/seamcraft_dodgeparams_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    folder = tmpl;
    image = wide(folder + "/a.tif");
    settings = wide(folder + "/settings.txt");
    saved = wide(folder + "/saved.txt");
    writeImage();
    list = ymos_IDTargetListCreate(nullptr, nullptr, yint_GetInit(), nullptr);
    for (int k = 0; k < 2; ++k)
      if (!ymos_IDTargetListAdd(list, image.c_str(), 0, 0, u"a", nullptr)) std::abort();
    Ymos_IDTarget* t = ymos_IDTargetListGetTarget(list, 0, nullptr);
    if (ymos_IDTargetListReOpenTarget(list, 0, nullptr) != 0 ||
        ymos_IDTargetComputeStats(t, nullptr) != 0)
      std::abort();
    ymos_IDTargetListCloseTarget(list, 0, nullptr);
    pristine = ymos_IDInfoCopy(t->idInfo, nullptr, nullptr);
  }

  // A 24 x 20 image of three byte bands with some spread.
  void writeImage() const {
    Ystr_StringList* names = ystr_StringListCreate(0);
    for (int b = 1; b <= 3; ++b) {
      const std::u16string n = image + u"(:Layer_" + char16_t(u'0' + b) + u")";
      ystr_StringListAppend(names, n.c_str());
    }
    Yimg_LayerStack* s = yimg_LayerStackCreate(names, YIMG_LAYER_ATHEMATIC, YGDA_U8, 24, 20,
                                               yint_GetInit(), nullptr, 0);
    ystr_StringListDelete(names);
    if (!s) std::abort();
    Yimg_PixelRectStack* rects = yimg_PixelRectStackCreate(3, 24, 20, YGDA_U8, nullptr);
    for (int b = 0; b < 3; ++b)
      for (int i = 0; i < 24 * 20; ++i)
        static_cast<uint8_t*>(rects->rects[b]->data)[i] =
            static_cast<uint8_t>(40 + (i * 7 + b * 30) % 150);
    if (yimg_LayerStackWrite(s, 0, 0, 24, 20, rects, nullptr) != 0) std::abort();
    yimg_PixelRectStackDelete(rects);
    yimg_LayerStackClose(s, nullptr);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = fixture();
  for (int k = 0; k < 2; ++k) {
    Ymos_IDTarget* t = ymos_IDTargetListGetTarget(f.list, k, nullptr);
    ymos_IDInfoCopy(f.pristine, t->idInfo, nullptr);
  }
  {
    Yfio_File* out = yfio_Open(f.settings.c_str(), u"wb", nullptr);
    if (!out) std::abort();
    // The bytes as they are, one character each (the reader takes text).
    std::u16string text;
    for (size_t i = 0; i < size; ++i) text += static_cast<char16_t>(data[i]);
    if (!text.empty())
      yfio_FileWriteSequential(out, text.c_str(), static_cast<int32_t>(text.size()), 0, nullptr);
    yfio_Close(out, nullptr);
  }
  Yerr_ErrorReport* err = nullptr;
  const int32_t result = ymos_IDTargetListLoadASCII(f.list, f.settings.c_str(), 0, nullptr, &err);
  if (result != 0 && result != 1) std::abort();
  yerr_DeleteErrorReport(err);
  for (int k = 0; k < 2; ++k) {
    ymos_IDTargetListCloseTarget(f.list, k, nullptr);
    Ymos_IDTarget* t = ymos_IDTargetListGetTarget(f.list, k, nullptr);
    // A target left with valid parameters has every grid they live in.
    const Ymos_IDInfo* info = t->idInfo;
    if (info->correctionParam_valid == 1 &&
        (!info->newMeanGrid || !info->botGainGrid || !info->minGrey))
      std::abort();
    ymos_IDInfoSaveASCII(info, f.saved.c_str(), u"a.tif", 0, &err);
    yerr_DeleteErrorReport(err);
    err = nullptr;
  }
  return 0;
}
