// Demo step: colour balancing of a generated tile that is brighter towards
// one spot.  The tile's statistics grid is sampled, a parabolic surface is
// fitted per band and added to the whole image, written as a new GeoTIFF;
// then the same in intensity space (only the intensity balanced, back to red,
// green and blue, and into a byte file again).  Prints each band's surface,
// the "-cbparams" record and the spread of the sampled cell values before and
// after.
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "colour_balance_internal.hpp"
#include "demo.hpp"
#include "radiometry_records_internal.hpp"
#include "scenegen.hpp"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

// Shared by the tile and the files created for its balanced copies, which must have the same size.
constexpr int kSize = 512;

// Returns null when the names cannot be read or the stack cannot be opened; otherwise the caller
// closes the stack. The name list is needed only for the opening.
Yimg_LayerStack* open(const std::u16string& file) {
  Ystr_StringList* names = yimg_LayerGetNames(file.c_str(), yint_GetInit(), nullptr);
  Yimg_LayerStack* s = names ? yimg_LayerStackOpen(names, yint_GetInit(), nullptr, 0) : nullptr;
  ystr_StringListDelete(names);
  return s;
}

// Creates a three-band file by naming its layers "(:Layer_1)" to "(:Layer_3)". The digit is made
// by adding b to '0', which works for one-digit band numbers only.
Yimg_LayerStack* create(const std::u16string& file, int pixelType) {
  Ystr_StringList* names = ystr_StringListCreate(0);
  for (int b = 1; b <= 3; ++b)
    ystr_StringListAppend(names, (file + u"(:Layer_" + char16_t(u'0' + b) + u")").c_str());
  Yimg_LayerStack* s = yimg_LayerStackCreate(names, YIMG_LAYER_ATHEMATIC, pixelType, kSize, kSize,
                                             yint_GetInit(), nullptr, 0);
  ystr_StringListDelete(names);
  return s;
}

// The spread of the 4 x 4 cell values of every band of a file.
std::string spreads(const std::u16string& file) {
  Yimg_LayerStack* s = open(file);
  if (!s) return "(unreadable)";
  std::string out;
  for (int b = 0; b < s->count; ++b) {
    // Passing null makes a new info, destroyed at the end of each turn; the run below passes the
    // target's existing infos instead.
    Ymos_CBInfo* info = ymos_SetSurfaceMethod(nullptr, YMOS_SURFACE_PARABOLIC, 0, 0, nullptr);
    ymos_CalcStats(info, s->layers[b], &info->layerStats, nullptr, nullptr, nullptr, nullptr);
    const Ymos_CBStats& st = info->layerStats;
    double sum = 0, sq = 0;
    for (int i = 0; i < st.npts; ++i) sum += st.z[i], sq += st.z[i] * st.z[i];
    // The standard deviation as the root of the mean square less the squared mean: for the values
    // 1 and 3, sqrt(5 - 4) = 1. Without any points it is given as 0.
    const double mean = st.npts ? sum / st.npts : 0;
    char buf[64];
    // Rounding can bring the difference slightly below zero for nearly equal cells; the max keeps
    // the root from becoming NaN.
    std::snprintf(buf, sizeof buf, "%s%.2f", b ? ", " : "",
                  st.npts ? std::sqrt(std::max(0.0, sq / st.npts - mean * mean)) : 0.0);
    out += buf;
    ymos_CBInfoDestroy(info);
  }
  yimg_LayerStackClose(s, nullptr);
  return out;
}

// The parameters are stored as centre x, centre y, offset, scale, ratio, mean; the line prints the
// scale before the offset, hence p[3] ahead of p[2]. The array belongs to the info and is not
// freed here.
void printSurface(const char* what, const Ymos_CBInfo* info) {
  const double* p = ymos_CBInfoGetParams(info, nullptr);
  demo::say("  %s: centre (%.1f, %.1f), scale %.6f, offset %.2f, ratio %.3f, mean %.2f", what, p[0],
            p[1], p[3], p[2], p[4], p[5]);
}

bool run(demo::Context& c) {
  const std::string tilePath = c.outDir + "/balance_tile.tif";
  std::string error;
  // The dome is 70 at (180, 300) and falls to 0 about 241 pixels away; the last term adds a fine
  // texture of 0 to 8. For b = 2 the peak is at most 80 + 40 + 70 + 8 = 198, which fits a byte.
  auto value = [](int b, int x, int y) {
    const double dome = 70 - 0.0012 * ((x - 180) * (x - 180) + (y - 300) * (y - 300));
    return 80 + 20 * b + dome + ((x * 7 + y * 13) % 9);
  };
  if (!scenegen::writeImage(tilePath, kSize, kSize, 3, scenegen::PixelType::U8, std::nullopt, 0,
                            value, std::nullopt, error))
    return demo::say("tile: %s", error.c_str()), false;
  const std::u16string tile = sc::ytxt::fromUtf8(tilePath);
  demo::say("tile %s: %d x %d, 3 bands, brighter around (180, 300)", tilePath.c_str(), kSize,
            kSize);
  demo::say("spread of the cell values before: %s", spreads(tile).c_str());
  // Set before the first target list is made and left set afterwards; the 1 replaces a value that
  // is already there.
  setenv("YOVAR_TMPDIR", c.outDir.c_str(), 1);

  // Each pass starts from the unchanged tile with a target list of its own, so the intensity
  // result does not build on the layer result.
  for (bool intensity : {false, true}) {
    Yerr_ErrorReport* err = nullptr;
    Ymos_CBTargetList* list = ymos_CBTargetListCreate(nullptr, nullptr, yint_GetInit(), &err);
    Ymos_CBTarget* t = ymos_CBTargetListAdd(list, tile.c_str(), 0, nullptr, &err);
    // The comma expression prints the message, which also frees the report, then destroys the list
    // and yields false.
    if (err)
      return demo::say("target: %s", demo::why(err, "").c_str()),
             ymos_CBTargetListDestroy(list, nullptr), false;
    // Has to come before the parameters are calculated, since it decides whether they describe the
    // bands or the intensity.
    if (intensity) ymos_CBTargetUseIHS(t, 1, nullptr);
    for (int b = 0; b < 3; ++b)
      ymos_SetSurfaceMethod(t->infos[b], YMOS_SURFACE_PARABOLIC, 0, 0, nullptr);
    // The target is reopened only after its parameters could be calculated; the balancing further
    // down needs both.
    bool ok = ymos_CBTargetListCalculateParams(list, &err) == 0 &&
              ymos_CBTargetListReOpenTarget(list, 0, &err) == 0;
    const std::string outPath =
        c.outDir + (intensity ? "/balance_intensity.tif" : "/balance_layers.tif");
    const std::u16string out = sc::ytxt::fromUtf8(outPath);
    if (ok) {
      demo::say("%s:", intensity ? "in intensity space" : "layer by layer");
      if (intensity)
        printSurface("intensity", t->infos[0]);
      else
        for (int b = 0; b < 3; ++b)
          printSurface(b == 0 ? "band 1" : b == 1 ? "band 2" : "band 3", t->infos[b]);
      const std::string recordPath = c.outDir + "/balance.cbparams";
      if (!intensity && ymos_CBTargetSaveASCII(t, sc::ytxt::fromUtf8(recordPath).c_str(),
                                               u"balance_tile.tif", 0, &err) == 0) {
        // The record is read back from its file, so the text shown is what was really saved.
        std::ifstream in(recordPath);
        std::stringstream s;
        s << in.rdbuf();
        demo::say("  record:%s", s.str().c_str());
      }
    }
    if (ok && !intensity) {
      Yimg_LayerStack* dest = create(out, YGDA_U8);
      ok = dest && ymos_BalanceImage(t, dest, &err) == 0;
      // Closed before the spread is measured below, which opens the same file by name.
      yimg_LayerStackClose(dest, nullptr);
    } else if (ok) {
      // Intensity space needs fractions that bytes would lose, so the balanced layers go into a
      // file of doubles first. They are turned back to red, green and blue in place, and only then
      // written as bytes to the final file.
      const std::u16string f64 = sc::ytxt::fromUtf8(c.outDir + "/balance_ihs_f64.tif");
      Yimg_LayerStack* dest = create(f64, YGDA_F64);
      // The last call takes the addresses of the name and of the stack and may replace both, so
      // the name has to be a heap copy, and the cleanup works on whatever the two variables hold
      // afterwards.
      Ytxt_Text* holder = ystr_Duplicate(f64.c_str());
      Ystr_StringList* names = yimg_LayerGetNames(tile.c_str(), yint_GetInit(), nullptr);
      ok = dest && ymos_BalanceImage(t, dest, &err) == 0 &&
           ymos_LayerStackToRGB(dest, nullptr, &err) == 0 &&
           ymos_RestorePixelType(&holder, &dest, names, out.c_str(), YGDA_U8, nullptr,
                                 yint_GetInit(), &err) == 0;
      ystr_StringListDelete(names);
      yimg_LayerStackClose(dest, nullptr);
      ymsc_HeapFree(holder);
    }
    // Destroyed before the result is tested, so that both outcomes release it; t goes with the
    // list and must not be used after this.
    ymos_CBTargetListDestroy(list, nullptr);
    if (!ok) return demo::say("balancing: %s", demo::why(err, "").c_str()), false;
    // Measured in the same way as before the balancing, so the two sets of numbers can be compared
    // directly.
    demo::say("  written %s; spread after: %s", outPath.c_str(), spreads(out).c_str());
  }
  return true;
}

demo::Step step(60, "Colour balancing of a tile with a brightness surface", run);

}  // namespace
