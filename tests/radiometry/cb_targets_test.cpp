// Colour-balancing targets and target lists: the flags and their refusals,
// numbers outside the arrays, adding and reopening images, and "-cbparams"
// records written byte for byte and read back.
#include <fstream>
#include <sstream>

#include "cb_fixtures.hpp"
#include "colour_balance_internal.hpp"
#include "radiometry_records_internal.hpp"

namespace sctest::radtest {
namespace {

// The owner aliases below take a destroy function of the pointer alone, while the library's also
// has a report slot; these wrappers pass null for it.
void destroyTarget(Ymos_CBTarget* t) { ymos_CBTargetDestroy(t, nullptr); }
void destroyList(Ymos_CBTargetList* l) { ymos_CBTargetListDestroy(l, nullptr); }
using CBTarget = sctest::Owner<Ymos_CBTarget, destroyTarget>;
using CBList = sctest::Owner<Ymos_CBTargetList, destroyList>;

// A target with the given number of layers and no layer stack, so the tests need no image. The
// report slot is null, so a failed creation shows only as a null target.
CBTarget bare(int layers) {
  return CBTarget(ymos_CBTargetCreate(nullptr, 0, 0, layers, yint_GetInit(), nullptr, nullptr));
}

// Reads in binary mode, so that the comparisons with the written records are byte for byte. A file
// that can't be opened gives "".
std::string text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Refusals and warnings are told apart here: a refusal leaves the flag or the target as it was, a
// warning comes with the flag set all the same.
TEST(ColourBalanceTargets, FlagsAndRefusals) {
  Yerr_ErrorReport* err = nullptr;
  CBTarget four = bare(4), three = bare(3), one = bare(1);
  // Intensity space needs three layers; the flag stays as it was.
  ymos_CBTargetUseIHS(four.get(), 1, &err);
  EXPECT_EQ(chainOf(err),
            "ymos_CBTargetUseIHS: Only three band images may be balanced in intensity space!");
  EXPECT_EQ(four->useIntensitySpace, 0);
  ymos_CBTargetUseCommonCenter(three.get(), 1, &err);
  EXPECT_EQ(chainOf(err), "");
  // The common centre is already on for this target. Asking for intensity space as well gives a
  // report of the warning class, and the flag must still read 1 afterwards.
  ymos_CBTargetUseIHS(three.get(), 1, &err);
  Report warning(err);
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->errorClass, YERR_CLASS_WARNING);
  EXPECT_EQ(ymos_CBTargetUsingIHS(three.get(), nullptr), 1);
  // One layer has no other to share a centre with; the call warns but sets the flag.
  ymos_CBTargetUseCommonCenter(one.get(), 1, &err);
  Report again(err);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->errorClass, YERR_CLASS_WARNING);
  EXPECT_EQ(ymos_CBTargetUsingCC(one.get(), nullptr), 1);

  // Without a stack any count stands; a two-layer stack refuses intensity
  // space.
  CBTarget two(ymos_CBTargetCreate(nullptr, 0, 1, 2, yint_GetInit(), nullptr, &err));
  EXPECT_NE(two, nullptr);
  EXPECT_EQ(chainOf(err), "");
  // A count of 0 is refused at creation: the caller gets null and a report, so there is nothing to
  // free.
  EXPECT_EQ(ymos_CBTargetCreate(nullptr, 0, 0, 0, yint_GetInit(), nullptr, &err), nullptr);
  EXPECT_EQ(chainOf(err), "ymos_CBTargetCreate: Invalid number of layers!");

  // Layer numbers outside the target are refused, not read.
  for (int layer : {-1, 4, 1000}) {
    // The four layers are numbered 0 to 3, so -1 and 4 are the nearest numbers outside on either
    // side.
    EXPECT_EQ(ymos_CBTargetGetCBInfo(four.get(), layer, &err), nullptr);
    EXPECT_EQ(chainOf(err), "ymos_CBTargetGetCBInfo: Invalid layer number!");
    // The info given is null, so a refused call leaves no object whose owner would be in doubt.
    ymos_CBTargetSetCBInfo(four.get(), layer, nullptr, &err);
    EXPECT_EQ(chainOf(err), "ymos_CBTargetSetCBInfo: Invalid layer number!");
  }
  // The info handed over is the target's from then on (the sanitizer build
  // sees a double free or a leak otherwise).
  Ymos_CBInfo* linear = ymos_SetSurfaceMethod(nullptr, YMOS_SURFACE_LINEAR, 0, 0, nullptr);
  // The getter must return this very pointer, not a copy. The test must not destroy it after this
  // call, since the target does so with its other infos.
  ymos_CBTargetSetCBInfo(four.get(), 2, linear, &err);
  EXPECT_EQ(ymos_CBTargetGetCBInfo(four.get(), 2, nullptr), linear);

  // Null objects are reports, each in its operation's words.
  struct Null {
    // The operations differ in parameters and results; wrapping each in a lambda that drops its
    // result lets one loop run them.
    std::function<void(Yerr_ErrorReport**)> call;
    std::string report;
  };
  // The texts are compared whole, spelling included, so a change to one of the library's messages
  // has to be made here too.
  const Null nulls[] = {
      {[](Yerr_ErrorReport** e) { ymos_CBTargetGetCBInfo(nullptr, 0, e); },
       "ymos_CBTargetGetCBInfo: Inavlid object!"},
      {[](Yerr_ErrorReport** e) { ymos_CBTargetGetLayerCount(nullptr, e); },
       "ymos_CBTargetGetLayerCount: Invalid cb data!"},
      {[](Yerr_ErrorReport** e) { ymos_CBTargetHasData(nullptr, e); },
       "ymos_CBTargetHasData: Invalid object!"},
      {[](Yerr_ErrorReport** e) { ymos_CBTargetSetScale(nullptr, 2, e); },
       "ymos_CBTargetSetScale: Invalid object!"},
      {[](Yerr_ErrorReport** e) { ymos_CalculateImageParams(nullptr, e); },
       "ymos_CalculateImageParams: Inavlid object!"},
      {[](Yerr_ErrorReport** e) { ymos_BalanceImage(nullptr, nullptr, e); },
       "ymos_BalanceImage: Inavlid object!"},
      {[](Yerr_ErrorReport** e) { ymos_CBTargetSaveASCII(nullptr, u"x", u"y", 0, e); },
       "ymos_CBTargetSaveASCII: Invalid object!"},
      {[](Yerr_ErrorReport** e) { ymos_CBInfoSaveASCII(nullptr, nullptr, e); },
       "ymos_CBInfoSaveASCII: Invalid object!"},
      {[](Yerr_ErrorReport** e) { ymos_CBInfoLoadASCII(nullptr, nullptr, nullptr, 0, nullptr, e); },
       "ymos_CBInfoLoadASCII: Invalid object!"},
      {[](Yerr_ErrorReport** e) { ymos_CBTargetListGetCount(nullptr, e); },
       "ymos_CBTargetListGetCount: Invalid list!"},
      {[](Yerr_ErrorReport** e) { ymos_LayerStackToRGB(nullptr, nullptr, e); },
       "ymos_LayerStackToRGB: Invalid layer stack!"},
  };
  for (const Null& n : nulls) {
    // One slot serves all the calls. Since the chain must equal the single expected text, a report
    // left from the call before would show up as a difference.
    n.call(&err);
    EXPECT_EQ(chainOf(err), n.report);
  }
}

// A reopen callback scripted by the test.
struct Reopen {
  // The callback returns a pointer into this string, which holds only until the name is changed or
  // the script is destroyed.
  std::u16string name;
  bool fail = false;
  // Static, so that it can be passed as a plain function pointer; the script itself arrives
  // through the data pointer given when the list was created. Calls made by these tests must carry
  // 0 and 1 as the last two numbers.
  static const Ytxt_Text* call(void* data, int32_t, int32_t a, int32_t b, Yerr_ErrorReport** err) {
    auto* self = static_cast<Reopen*>(data);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    if (self->fail) return nullptr;  // no name, and no report either
    (void)err;
    return self->name.c_str();
  }
};

// The steps build on one another: target 0 is added, reopened and closed, then a second, faulty
// add raises the count to 2. Moving a step changes the numbers that the later ones expect.
TEST(ColourBalanceTargets, ListsAddAndReopen) {
  TempDir dir;
  const std::string path =
      writeImage(dir.file("tile.tif"), 41, 30, 3, [](int b, int x, int) { return 10 * b + x; });
  const std::u16string name = sctest::wide(path);
  // Declared before the list, so that it is destroyed after it: the list keeps its address for the
  // callback.
  Reopen script;
  Yerr_ErrorReport* err = nullptr;
  CBList list(ymos_CBTargetListCreate(Reopen::call, &script, yint_GetInit(), &err));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ymos_CBTargetListGetCount(list.get(), nullptr), 0);

  // The callback names the file in capitals: the same name but for letter
  // case, so the stored name stays and is the one opened.
  std::u16string upper = name;
  for (auto& c : upper) c = static_cast<char16_t>(std::toupper(c));
  script.name = upper;
  // The count 0 leaves the number of layers to the file, which has 3. Where file names are
  // case-sensitive, the name in capitals would not open, so an add without a report shows that the
  // stored name was used.
  Ymos_CBTarget* t = ymos_CBTargetListAdd(list.get(), name.c_str(), 0, u"out.tif", &err);
  ASSERT_EQ(chainOf(err), "");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->layerCount, 3);
  EXPECT_EQ(t->layerStack, nullptr) << "closed again after the add";
  for (int i = 0; i < 3; ++i) {
    const double* p = ymos_CBInfoGetParams(t->infos[i], nullptr);
    // The add sets the centre from the image size: 41 / 2 = 20.5 becomes 20 with the fraction
    // dropped, and 30 / 2 = 15. The odd width makes the dropped fraction visible.
    EXPECT_EQ(p[0], 20);
    EXPECT_EQ(p[1], 15);
  }
  EXPECT_EQ(sctest::utf8(ymos_CBTargetListGetFile(list.get(), 0, nullptr)), path);

  // A callback that names no file fails the reopen.
  script.fail = true;
  // The callback returns null without a report of its own, so the list has to supply the only one
  // in the chain.
  EXPECT_EQ(ymos_CBTargetListReOpenTarget(list.get(), 0, &err), -1);
  EXPECT_EQ(chainOf(err), "ymos_CBTargetListReOpenTarget: Couldn't reopen file!");
  script.fail = false;
  EXPECT_EQ(ymos_CBTargetListReOpenTarget(list.get(), 0, &err), 0);
  // The pointer from the add is still the list's target after the reopen; the stack is attached to
  // the same object.
  ASSERT_NE(t->layerStack, nullptr);
  EXPECT_NE(t->infos[1]->layerName, nullptr);

  // Numbers outside the list are its reports.
  ymos_CBTargetListCloseTarget(list.get(), 5, &err);
  // Only target 0 exists. The text is searched for rather than compared whole, so other reports in
  // the chain don't matter.
  EXPECT_NE(chainOf(err).find("ymos_CBTargetListCloseTarget: Failed to find target 5 in list!"),
            std::string::npos);
  ymos_CBTargetListCloseTarget(list.get(), 0, &err);
  EXPECT_EQ(chainOf(err), "");
  EXPECT_EQ(t->layerStack, nullptr);
  EXPECT_EQ(ymos_CBTargetListGetTarget(list.get(), -1, &err), nullptr);
  EXPECT_NE(chainOf(err).find("Failed to get target -1 from list!"), std::string::npos);

  // A layer count other than the file's: the target stays in the list,
  // closed, and comes back with the report.
  Ymos_CBTarget* wrong = ymos_CBTargetListAdd(list.get(), name.c_str(), 2, nullptr, &err);
  ASSERT_NE(wrong, nullptr);
  // Kept in a string because three reports are looked for in the same chain.
  const std::string chain = chainOf(err);
  EXPECT_NE(chain.find("ymos_CBTargetListAdd: Couldn't get image size!"), std::string::npos);
  EXPECT_NE(chain.find("Failed to set target layer stack!"), std::string::npos);
  EXPECT_NE(chain.find("Layer count for new target does not match original count!"),
            std::string::npos);
  EXPECT_EQ(wrong->layerStack, nullptr);
  // The faulty target counts too and belongs to the list, so it is not destroyed here.
  EXPECT_EQ(ymos_CBTargetListGetCount(list.get(), nullptr), 2);

  // A file without layers adds nothing.
  EXPECT_EQ(ymos_CBTargetListAdd(list.get(), u"/nonexistent/none.tif", 0, nullptr, &err), nullptr);
  EXPECT_NE(chainOf(err).find("Unable to open image"), std::string::npos);
  EXPECT_EQ(ymos_CBTargetListGetCount(list.get(), nullptr), 2);
}

// The two files differ in width, 10 and 12, so the width of the open layer tells which was opened.
// Both have one layer, so the reopen can't fail over a differing layer count.
TEST(ColourBalanceTargets, ReopenUnderAnotherName) {
  TempDir dir;
  const std::string a = writeImage(dir.file("a.tif"), 10, 10, 1, [](int, int, int) { return 1; });
  const std::string b = writeImage(dir.file("b.tif"), 12, 10, 1, [](int, int, int) { return 2; });
  Reopen script;
  script.name = sctest::wide(a);
  CBList list(ymos_CBTargetListCreate(Reopen::call, &script, yint_GetInit(), nullptr));
  Yerr_ErrorReport* err = nullptr;
  ymos_CBTargetListAdd(list.get(), sctest::wide(a).c_str(), 0, nullptr, &err);
  ASSERT_EQ(chainOf(err), "");
  // The callback now names another file: the stored name is replaced.
  script.name = sctest::wide(b);
  ASSERT_EQ(ymos_CBTargetListReOpenTarget(list.get(), 0, &err), 0) << chainOf(err);
  EXPECT_EQ(sctest::utf8(ymos_CBTargetListGetFile(list.get(), 0, nullptr)), b);
  Ymos_CBTarget* t = ymos_CBTargetListGetTarget(list.get(), 0, nullptr);
  // The stored name alone would not prove that the new file was opened; its width of 12 does.
  EXPECT_EQ(t->layerStack->layers[0]->width, 12);
}

// ---- Records ----

CBTarget linearTarget() {
  CBTarget t = bare(2);
  // One row per layer: the offset, then the x and y scales. The value 1.0 / 3 has no finite
  // decimal form and so tests the digits written.
  const double values[2][3] = {{1, 0.5, -0.25}, {100, 1.0 / 3, 0}};
  for (int i = 0; i < 2; ++i) {
    // The existing info is passed in and its model changed, so the target goes on owning it.
    Ymos_CBInfo* info = ymos_SetSurfaceMethod(t->infos[i], YMOS_SURFACE_LINEAR, 0, 0, nullptr);
    // Only the three values that a linear record holds are set; the fourth, where a fit stores the
    // mean, is left alone.
    std::copy(values[i], values[i] + 3, ymos_CBInfoGetParams(info, nullptr));
  }
  return t;
}

TEST(ColourBalanceRecords, WrittenByteForByte) {
  TempDir dir;
  const std::u16string file = sctest::wide(dir.file("cb.txt"));
  CBTarget t = linearTarget();
  Yerr_ErrorReport* err = nullptr;
  ASSERT_EQ(ymos_CBTargetSaveASCII(t.get(), file.c_str(), u"scene.img", 0, &err), 0)
      << chainOf(err);
  // The model's name stands once, before the first layer's values, and three numbers follow for
  // each layer. The record starts with a blank and ends without a line break, so that another can
  // be appended directly.
  EXPECT_EQ(text(dir.file("cb.txt")),
            " -cbparams scene.img 2 linear 1 0.5 -0.25 100 0.3333333333333333 0");

  // Appended, with a name holding blanks (quoted) and a parabolic target.
  CBTarget p = bare(1);
  double* block = ymos_CBInfoGetParams(p->infos[0], nullptr);
  // In the block's order: centre x, centre y, offset, scale, ratio. The record puts offset and
  // scale first, so 10 20 -200 2 1.5 is written as -200 2 10 20 1.5. No model is set beforehand: a
  // new info is already parabolic.
  const double values[5] = {10, 20, -200, 2, 1.5};
  std::copy(values, values + 5, block);
  ASSERT_EQ(ymos_CBTargetSaveASCII(p.get(), file.c_str(), u"my scene.img", 1, &err), 0);
  EXPECT_EQ(text(dir.file("cb.txt")),
            " -cbparams scene.img 2 linear 1 0.5 -0.25 100 0.3333333333333333 0"
            " -cbparams \"my scene.img\" 1 parabolic -200 2 10 20 1.5");

  // Layers that mix models, or lack an info, are refused before the file
  // is opened: nothing is written.
  CBTarget mixed = linearTarget();
  ymos_SetSurfaceMethod(mixed->infos[1], YMOS_SURFACE_CONIC, 0, 0, nullptr);
  const std::u16string other = sctest::wide(dir.file("mixed.txt"));
  // Reports number the layers from 1, so infos[1] is "Layer 2" here and infos[0] is "Layer 1"
  // below.
  EXPECT_EQ(ymos_CBTargetSaveASCII(mixed.get(), other.c_str(), u"m.img", 0, &err), -1);
  EXPECT_EQ(chainOf(err),
            "ymos_CBTargetSaveASCII: Layer 2 has another surface method than the first layer!");
  ymos_CBInfoDestroy(mixed->infos[0]);
  // The pointer must be cleared after the destroy, or the target would free the info a second time
  // when it goes; null is also what the save reports as a missing info.
  mixed->infos[0] = nullptr;
  EXPECT_EQ(ymos_CBTargetSaveASCII(mixed.get(), other.c_str(), u"m.img", 0, &err), -1);
  EXPECT_EQ(chainOf(err), "ymos_CBTargetSaveASCII: Layer 1 has no info!");
  EXPECT_FALSE(std::ifstream(dir.file("mixed.txt")).good());
}

TEST(ColourBalanceRecords, ReadBack) {
  TempDir dir;
  const std::string path = dir.file("cb.txt");
  {
    // The inner scope closes the stream, so that the text is on disk before the list loads it.
    std::ofstream out(path, std::ios::binary);
    // The records lie among other options, which the loader must pass over, and the model names
    // vary in case, which it must ignore.
    out << "-o out.img -meter -cbparams scene.img 2 LINEAR 1 0.5 -0.25 100 0.3333333333333333 0"
           " -dodgeparams x -cbparams \"my scene.img\" 1 Conic -200 2 10 20 1.5 -last";
  }
  Yerr_ErrorReport* err = nullptr;
  const std::u16string file = sctest::wide(path);
  CBList list(ymos_CBTargetListLoadASCII(file.c_str(), 0, nullptr, &err));
  ASSERT_EQ(chainOf(err), "");
  ASSERT_EQ(ymos_CBTargetListGetCount(list.get(), nullptr), 2);
  EXPECT_EQ(sctest::utf8(ymos_CBTargetListGetFile(list.get(), 0, nullptr)), "scene.img");
  EXPECT_EQ(sctest::utf8(ymos_CBTargetListGetFile(list.get(), 1, nullptr)), "my scene.img");
  Ymos_CBTarget* a = ymos_CBTargetListGetTarget(list.get(), 0, nullptr);
  ASSERT_EQ(a->layerCount, 2);
  EXPECT_EQ(a->infos[1]->surfaceMethod, YMOS_SURFACE_LINEAR);
  const double* p = ymos_CBInfoGetParams(a->infos[1], nullptr);
  EXPECT_EQ(p[0], 100);
  // Compared exactly: the 16 digits in the record must read back as the same double as 1.0 / 3.
  EXPECT_EQ(p[1], 1.0 / 3);
  Ymos_CBTarget* b = ymos_CBTargetListGetTarget(list.get(), 1, nullptr);
  EXPECT_EQ(b->infos[0]->surfaceMethod, YMOS_SURFACE_CONIC);
  const double* c = ymos_CBInfoGetParams(b->infos[0], nullptr);
  const double want[5] = {10, 20, -200, 2, 1.5};  // centre x, y, offset, scale, ratio
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c[i], want[i]) << i;

  // Written and read again give the same record.
  const std::u16string again = sctest::wide(dir.file("again.txt"));
  // The name to write is an argument of its own, not taken from the list. The "LINEAR" read above
  // comes out in lower case.
  ASSERT_EQ(ymos_CBTargetSaveASCII(a, again.c_str(), u"scene.img", 0, &err), 0);
  EXPECT_EQ(text(dir.file("again.txt")),
            " -cbparams scene.img 2 linear 1 0.5 -0.25 100 0.3333333333333333 0");

  // From an argument vector.
  std::vector<std::u16string> words = {
      u"-x", u"-CBPARAMS", u"v.img", u"1", u"exponential", u"1", u"2", u"3", u"4", u"5", u"6"};
  // The vector takes pointers to writable text, so the words are held as strings that must outlive
  // the call and not be resized.
  std::vector<Ytxt_Text*> argv;
  for (auto& w : words) argv.push_back(w.data());
  // With a null file name the words come from the vector instead.
  CBList fromArgs(
      ymos_CBTargetListLoadASCII(nullptr, static_cast<int32_t>(argv.size()), argv.data(), &err));
  ASSERT_EQ(chainOf(err), "");
  ASSERT_EQ(ymos_CBTargetListGetCount(fromArgs.get(), nullptr), 1);
  // The record holds 1 to 6 in order, so each value names its own position: the fifth lands in
  // slot 6 and the sixth in slot 4. Slot 5, where a fit stores the mean, is not in the record.
  const double* e = ymos_CBInfoGetParams(
      ymos_CBTargetListGetTarget(fromArgs.get(), 0, nullptr)->infos[0], nullptr);
  // offset, scale, centre x, centre y, ratio, constant in the record.
  EXPECT_EQ(e[2], 1);
  EXPECT_EQ(e[3], 2);
  EXPECT_EQ(e[0], 3);
  EXPECT_EQ(e[1], 4);
  EXPECT_EQ(e[6], 5);
  EXPECT_EQ(e[4], 6);
}

TEST(ColourBalanceRecords, FailuresKeepTheRecordsBefore) {
  TempDir dir;
  struct Case {
    std::string text;
    std::string chain;
  };
  // A complete record before each faulty one: the load must return a list with this target in it
  // along with the report, so the count is 1 in every case.
  const std::string good = " -cbparams a.img 1 linear 1 2 3";
  // The chains run from the outermost operation to the cause. A count of 0 is refused only by the
  // creation of the target, whereas 2147483647 is stopped earlier by the loader's limit of 4096.
  const Case cases[] = {
      {good + " -cbparams b.img 0 linear",
       "ymos_CBTargetListLoadASCII: Error loading settings! <- ymos_CBTargetLoadASCII: Error "
       "creating color balancing data! <- ymos_CBTargetCreate: Invalid number of layers!"},
      {good + " -cbparams b.img",
       "ymos_CBTargetListLoadASCII: Error loading settings! <- ymos_CBTargetLoadASCII: Expected "
       "layer count after image name!"},
      {good + " -cbparams b.img 2147483647 linear",
       "ymos_CBTargetListLoadASCII: Error loading settings! <- ymos_CBTargetLoadASCII: Invalid "
       "layer count 2147483647 (at most 4096 layers)!"},
      {good + " -cbparams b.img 1 cubic 1 2 3",
       "ymos_CBTargetListLoadASCII: Error loading settings! <- ymos_CBTargetLoadASCII: Unknown "
       "surface method cubic!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    {
      std::ofstream out(dir.file("f.txt"), std::ios::binary);
      out << c.text;
    }
    Yerr_ErrorReport* err = nullptr;
    CBList list(
        ymos_CBTargetListLoadASCII(sctest::wide(dir.file("f.txt")).c_str(), 0, nullptr, &err));
    EXPECT_EQ(chainOf(err), c.chain);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ymos_CBTargetListGetCount(list.get(), nullptr), 1);
  }
  Yerr_ErrorReport* err = nullptr;
  // A settings file that can't be opened gives no list at all, unlike a faulty record, which
  // leaves the caller a list to destroy.
  EXPECT_EQ(ymos_CBTargetListLoadASCII(u"/nonexistent/cb.txt", 0, nullptr, &err), nullptr);
  EXPECT_NE(chainOf(err).find("Error opening settings file!"), std::string::npos);
}

}  // namespace
}  // namespace sctest::radtest
