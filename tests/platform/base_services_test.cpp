// Strings, string lists, file-name parsing, lists, preferences, meters and
// run-time libraries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "sc_test.hpp"
#include "ydll.h"
#include "ydlm.h"
#include "yfnp.h"
#include "yint.h"
#include "ymet.h"
#include "ymsc.h"
#include "ypmg.h"
#include "ystr.h"

using sctest::utf8;

namespace {

// Owns a heap string for the length of a test line.
struct H {
  // May be null, as several calls under test answer with null on purpose.
  Ytxt_Text* p;
  explicit H(Ytxt_Text* q) : p(q) {}
  ~H() { ymsc_HeapFree(p); }
  // Null prints as a text of its own, so a comparison can tell a null result from an empty string.
  std::string s() const { return p ? utf8(p) : "<null>"; }
};

// Sets a variable, or removes it when the value is null, and puts the earlier state back at the
// end of the scope. Two guards on one name unwind correctly because locals are destroyed in
// reverse order: the inner one restores the outer one's value, then the outer one restores the
// original.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // The text is copied before the variable is changed, since the pointer from getenv may become
    // invalid with the next setenv or unsetenv.
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  // Keeps a variable that was unset apart from one that was set to an empty string.
  bool had_ = false;
};

}  // namespace

// A bare name ends at the first character that cannot belong to it, while braces allow text to
// follow directly: ${SC_HOME}x gives /opt/scx. An unset variable expands to nothing. A dollar sign
// that starts no name, as in $5, and a brace that is not closed stay as they are.
TEST(Strings, PathExpansion) {
  EnvVar home("SC_HOME", "/opt/sc");
  EnvVar arch("SC_ARCH", "x64");
  // Removes the variable for this test, whatever the environment of the test run holds.
  EnvVar unset("SC_UNSET", nullptr);
  struct {
    const char16_t* in;
    const char* out;
  } cases[] = {
      {u"$SC_HOME/bin/$SC_ARCH/tilemerge.exe", "/opt/sc/bin/x64/tilemerge.exe"},
      {u"${SC_HOME}x/${SC_ARCH}", "/opt/scx/x64"},
      {u"$SC_UNSET/scripts", "/scripts"},
      {u"cost $5 and $ alone and ${", "cost $5 and $ alone and ${"},
      {u"${not closed", "${not closed"},
      {u"no variables", "no variables"},
  };
  for (const auto& c : cases) EXPECT_EQ(H(ystr_PathExpand(c.in)).s(), c.out) << utf8(c.in);
  EXPECT_EQ(ystr_PathExpand(nullptr), nullptr);
  EXPECT_EQ(H(ystr_GetEnv(u"SC_HOME")).s(), "/opt/sc");
  // An unset variable gives null here, although it expands to an empty text inside a path.
  EXPECT_EQ(ystr_GetEnv(u"SC_UNSET"), nullptr);
}

TEST(Strings, NamePartsAndCopies) {
  Ytxt_Text buf[256];
  // The dot in the folder name a.b must not count: only the last path part is searched, so noext
  // has an empty extension.
  EXPECT_EQ(H(ystr_GetExtPart(u"/data/a.b/scene.TIF")).s(), "TIF");
  EXPECT_EQ(H(ystr_GetExtPart(u"/data/a.b/noext")).s(), "");
  // The layer part keeps its leading colon but loses the parentheses; a name without such a suffix
  // gives null.
  EXPECT_EQ(utf8(ystr_GetLayerPart(u"/d/img.tif(:Layer_2)", buf, 256)), ":Layer_2");
  EXPECT_EQ(ystr_GetLayerPart(u"/d/img.tif", buf, 256), nullptr);
  EXPECT_EQ(utf8(ystr_GetNamePart(u"/d/sub/img.tif(:Layer_2)", buf, 256)), "img.tif");
  EXPECT_EQ(utf8(ystr_GetNamePart(u"img.tif", buf, 256)), "img.tif");
  EXPECT_EQ(utf8(ystr_GetNamePart(u"C:\\maps\\img.tif(:Layer_1)", buf, 256)), "img.tif");
  // Five units hold four characters and the terminator, so the name is cut to "very".
  EXPECT_EQ(utf8(ystr_GetNamePart(u"/d/very_long_name.tif", buf, 5)), "very");
  // The two copying calls differ on empty input: ystr_StringCopy gives null, ystr_Duplicate an
  // empty string. Callers that test for null cannot swap one for the other.
  EXPECT_EQ(H(ystr_StringCopy(u"")).p, nullptr);
  EXPECT_EQ(H(ystr_Duplicate(nullptr)).p, nullptr);
  EXPECT_EQ(H(ystr_Duplicate(u"")).s(), "");
  EXPECT_EQ(H(ystr_StringCat(u"a", nullptr)).s(), "a");
  EXPECT_EQ(H(ystr_GetSubString(u"abcdef", 2, 3)).s(), "cde");
  // A length beyond the end is cut to what is there, and a start beyond the end gives an empty
  // string rather than null.
  EXPECT_EQ(H(ystr_GetSubString(u"abc", 2, 30)).s(), "c");
  EXPECT_EQ(H(ystr_GetSubString(u"abc", 9, 3)).s(), "");
  // The result runs from the match to the end of the searched text, so the closing quote is still
  // there.
  EXPECT_EQ(utf8(ystr_SubString(u"\"C:/x/tilemerge.exe\"", u"tilemerge.exe")), "tilemerge.exe\"");
  EXPECT_TRUE(ystr_Eqic(u"Nearest Neighbor", u"NEAREST neighbor"));
  EXPECT_FALSE(ystr_Eqic(u"Nearest", u"Nearest Neighbor"));
  EXPECT_TRUE(ystr_Eqic(nullptr, nullptr));
  // Null equals null, but not the empty string.
  EXPECT_FALSE(ystr_Eqic(u"", nullptr));
  Yerr_ErrorReport* err = nullptr;
  // The report pointer stands between the format and the words that fill it, so the first %s takes
  // "set X=1" and not err.
  EXPECT_EQ(H(ystr_Sprintf(nullptr, u"%s \n\"%s\" ", &err, u"set X=1", u"/bin/tilemerge")).s(),
            "set X=1 \n\"/bin/tilemerge\" ");
  EXPECT_EQ(err, nullptr);
}

// After the appends the list is null, "b", "c", null. Searching for null therefore finds position
// 0, the first match, and "C" is not found because the search respects case.
TEST(StringLists, AppendFindCopyAndUniq) {
  // The argument is a number of entries, not a reserve: the list starts with two null strings, and
  // appending begins at position 2.
  Ystr_StringList* l = ystr_StringListCreate(2);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(ystr_StringListCount(l), 2);
  EXPECT_EQ(ystr_StringListGet(l, 0), nullptr);
  EXPECT_EQ(ystr_StringListSet(l, 1, u"b"), 0);
  EXPECT_EQ(ystr_StringListAppend(l, u"c"), 0);
  EXPECT_EQ(ystr_StringListAppend(l, nullptr), 0);
  EXPECT_EQ(ystr_StringListCount(l), 4);
  EXPECT_EQ(ystr_StringListFind(l, u"c"), 2);
  EXPECT_EQ(ystr_StringListFind(l, nullptr), 0);
  EXPECT_EQ(ystr_StringListFind(l, u"C"), -1);
  // A position past the end reads as null, the same answer as an empty entry, so only the count
  // tells them apart.
  EXPECT_EQ(ystr_StringListGet(l, 4), nullptr);

  Ystr_StringList* c = ystr_StringListCopy(l);
  ASSERT_NE(c, nullptr);
  // The copy holds its own strings, which lets both lists be deleted below.
  EXPECT_NE(c->strings[1], l->strings[1]);
  EXPECT_EQ(utf8(c->strings[1]), "b");
  ystr_StringListDelete(l);
  ystr_StringListDelete(c);

  Yerr_ErrorReport* err = nullptr;
  // A null list makes the call create one, so the returned pointer has to be kept. The repeated
  // img1 adds nothing and the count stays at 2.
  Ystr_StringList* u = ystr_StringListAppendUniq(nullptr, u"img1", &err);
  u = ystr_StringListAppendUniq(u, u"img2", &err);
  u = ystr_StringListAppendUniq(u, u"img1", &err);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->count, 2);
  // A failed append keeps the caller's list and reports.
  ymsc_TestFailAfter(1);
  // The result goes into a variable of its own: assigning the null to u would lose the list, which
  // is still needed and deleted below.
  Ystr_StringList* failed = ystr_StringListAppendUniq(u, u"img3", &err);
  EXPECT_EQ(failed, nullptr);
  EXPECT_NE(err, nullptr);
  EXPECT_EQ(u->count, 2);
  yerr_DeleteErrorReport(err);
  ystr_StringListDelete(u);
  ystr_StringListDelete(nullptr);
}

TEST(FileNames, PartsAndNodeLists) {
  // The folder part keeps its final slash, so folder and file name can be joined directly; a name
  // without a folder gives an empty string, not null.
  EXPECT_EQ(H(yfnp_FileNameGet(u"tools/tilemerge.exe", YFNP_FOLDER, -1)).s(), "tools/");
  EXPECT_EQ(H(yfnp_FileNameGet(u"tilemerge.exe", YFNP_FOLDER, -1)).s(), "");
  EXPECT_EQ(H(yfnp_FileNameGet(u"/a/b.c/model.DAT", YFNP_EXTENSION, -1)).s(), "DAT");
  EXPECT_EQ(H(yfnp_FileNameGet(u"/a/b.c/model", YFNP_EXTENSION, -1)).s(), "");
  EXPECT_EQ(H(yfnp_FileNameGet(u"/a/model.dat", YFNP_ROOTNAME, -1)).s(), "model");
  // An unknown part code gives null.
  EXPECT_EQ(yfnp_FileNameGet(u"/a/model.dat", 99, -1), nullptr);

  // Node names are taken from a "(:...)" group only when it ends the name, and are split at the
  // colons. In the third case the inner (:b) therefore stays in the file name, and in the last one
  // the y after the parenthesis keeps the whole text in one piece.
  struct {
    const char16_t* name;
    std::vector<std::string> parts;
  } cases[] = {
      {u"/p/x.mos(:Mosaic_Info:Image_1)", {"/p/x.mos", "Mosaic_Info", "Image_1"}},
      {u"scene.tif(:Corners)", {"scene.tif", "Corners"}},
      {u"C:/Data (old)/a(:b).tif(:Layer_3)", {"C:/Data (old)/a(:b).tif", "Layer_3"}},
      {u"plain.tif", {"plain.tif"}},
      {u"odd(:x)y", {"odd(:x)y"}},
  };
  for (const auto& c : cases) {
    Yerr_ErrorReport* err = nullptr;
    Ystr_StringList* l = yfnp_FileNodeListParse(c.name, &err);
    ASSERT_NE(l, nullptr);
    // Converted to plain strings, so that one comparison checks number, order and text, and a
    // failure prints both lists.
    std::vector<std::string> got;
    for (int i = 0; i < l->count; ++i) got.push_back(utf8(l->strings[i]));
    EXPECT_EQ(got, c.parts) << utf8(c.name);
    ystr_StringListDelete(l);
  }
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yfnp_FileNodeListParse(nullptr, &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);

  // A relative name becomes absolute and its ".." is resolved: sub/.. cancels out, leaving x.aoi
  // directly in the base folder.
  H abs(yfnp_FileNameInternalToExternal(u"sub/../x.aoi"));
  ASSERT_NE(abs.p, nullptr);
  EXPECT_EQ(abs.s().front(), '/');
  EXPECT_EQ(abs.s().substr(abs.s().size() - 6), "/x.aoi");
  EXPECT_EQ(abs.s().find(".."), std::string::npos);
}

namespace {
// Receives the pointers stored in the list, not the addresses of their slots as qsort would pass
// them. Dividing by 10 makes 31, 32 and 33 compare equal, which lets the test see whether sorting
// keeps their order.
int32_t byValue(const void* a, const void* b) {
  int ka = *static_cast<const int*>(a) / 10, kb = *static_cast<const int*>(b) / 10;
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}
// The first comparison also covers two nulls; the text is compared only when neither side is null.
int32_t sameText(const void* key, const void* entry) {
  return key == entry || (key && entry &&
                          ytxt_Text_strcmp(static_cast<const Ytxt_Text*>(key),
                                           static_cast<const Ytxt_Text*>(entry)) == 0);
}
}  // namespace

TEST(Lists, GrowthInsertDeleteSortAndFind) {
  // Elements are pointers, and the capacity grows in steps of 3, so seven elements need room for
  // at least nine.
  Ydlm_List* l = ydlm_InitList(sizeof(void*), 3);
  ASSERT_NE(l, nullptr);
  // Pointers to ints whose tens digit is the sort key; equal keys keep order.
  static int values[] = {31, 10, 32, 11, 20, 33, 12};
  for (int& v : values) {
    int* p = &v;
    // The list copies the element's bytes from the given address. It has to, because p ends with
    // each pass of the loop.
    ASSERT_EQ(ydlm_Add(l, &p, nullptr), 0);
  }
  EXPECT_EQ(ydlm_CountList(l), 7);
  EXPECT_GE(l->capacity, 7);
  EXPECT_EQ(l->capacity % 3, 0);
  ASSERT_EQ(ydlm_SortList(l, byValue), 0);
  std::vector<int> order;
  for (int i = 0; i < ydlm_CountList(l); ++i)
    order.push_back(**static_cast<int**>(ydlm_GetAddr(l, i, nullptr)));
  // With stable sorting the keys 1, 2 and 3 give 10, 11, 12, then 20, then 31, 32, 33, each group
  // in the order it was added.
  EXPECT_EQ(order, (std::vector<int>{10, 11, 12, 20, 31, 32, 33}));

  int extra = 99;
  int* pe = &extra;
  // Inserting at 0 moves the other elements up, and deleting position 0 brings 10 back to the
  // front.
  ASSERT_EQ(ydlm_Insert(l, 0, &pe, nullptr), 0);
  EXPECT_EQ(**static_cast<int**>(ydlm_GetAddr(l, 0, nullptr)), 99);
  ASSERT_EQ(ydlm_Delete(l, 0, nullptr), 0);
  EXPECT_EQ(**static_cast<int**>(ydlm_GetAddr(l, 0, nullptr)), 10);
  int* got = nullptr;
  // ydlm_Get copies the element into the caller's variable, whereas ydlm_GetAddr returns the
  // address of the slot, hence the double pointer above.
  ASSERT_EQ(ydlm_Get(l, 6, &got, nullptr), 0);
  EXPECT_EQ(*got, 33);

  Yerr_ErrorReport* err = nullptr;
  // The list is back to seven elements, so position 7 is the first one out of range.
  EXPECT_EQ(ydlm_GetAddr(l, 7, &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ydlm_Delete(l, -1, &err), -1);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ydlm_Insert(l, 9, &pe, &err), -1);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(ydlm_CountList(nullptr), 0);
  // The list held pointers to static and local ints, so freeing it must leave what they point to
  // alone.
  ydlm_FreeList(l);

  // The predicate receives the stored pointers.
  Ydlm_List* names = ydlm_InitList(sizeof(void*), 8);
  const Ytxt_Text* a = u"dem_a.dat";
  const Ytxt_Text* b = u"dem_b.dat";
  ydlm_Add(names, &a, nullptr);
  ydlm_Add(names, &b, nullptr);
  // The key is passed as the text itself, not as the address of a pointer to it. The result is the
  // position, or -1 when nothing matches.
  EXPECT_EQ(ydlm_FindOnList(names, u"dem_b.dat", sameText), 1);
  EXPECT_EQ(ydlm_FindOnList(names, u"dem_c.dat", sameText), -1);
  ydlm_FreeList(names);
}

// The file is written first, then the variable is pointed at it, and then the preferences are
// reloaded; the lookups depend on that order.
TEST(Preferences, DefaultsCaseInsensitiveKeysAndFile) {
  sctest::TempDir dir;
  {
    // The inner block closes the stream, so the text is on disk before the preferences are read.
    std::ofstream f(dir.file("prefs"));
    // The lines vary what the reader must cope with: key case, spaces around the slash, a word as
    // a boolean, a comment after a value, a line without an equals sign and a number that does not
    // parse.
    f << "# user preferences\n"
         "Seamcraft/ac_sx = 6.5\n"
         "seamcraft / Detail_Stats = yes\n"
         "tiff/tfw_access = Write   # trailing comment\n"
         "broken line\n"
         "seamcraft/min_pixel_perc = not-a-number\n";
  }
  EnvVar env("YOVAR_PREFERENCES", dir.file("prefs").c_str());
  ypmg_Reload();
  Yerr_ErrorReport* err = nullptr;
  EXPECT_DOUBLE_EQ(ypmg_GetNumberPreference(u"seamcraft", u"AC_SX", 4.0, &err), 6.5);
  // This key is not in the file, so the default comes back.
  EXPECT_DOUBLE_EQ(ypmg_GetNumberPreference(u"Seamcraft", u"ac_sy", 4.0, &err), 4.0);
  EXPECT_EQ(ypmg_GetBooleanPreference(u"SEAMCRAFT", u"detail_stats", 0, &err), 1);
  // The value ends before the comment, without the spaces in between.
  EXPECT_EQ(H(ypmg_GetEnumPreference(u"TIFF", u"tfw_access", u"Read", &err)).s(), "Write");
  EXPECT_EQ(
      H(ypmg_GetEnumPreference(u"seamcraft", u"resample_method", u"Nearest Neighbor", &err)).s(),
      "Nearest Neighbor");
  // A malformed value gives the default and a report.
  EXPECT_DOUBLE_EQ(ypmg_GetNumberPreference(u"seamcraft", u"min_pixel_perc", 10.0, &err), 10.0);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  err = nullptr;
  // Put changes memory only, and reads back under any spelling.
  EXPECT_EQ(ypmg_PutBooleanPreference(u"filepref", u"null_value_filter", 0, &err), 0);
  // The default passed here is the opposite of the stored value, so a lookup that missed the key
  // would return 1.
  EXPECT_EQ(ypmg_GetBooleanPreference(u"FilePref", u"NULL_VALUE_FILTER", 1, &err), 0);
  EXPECT_EQ(ypmg_PutNumberPreference(u"tiff", u"tile_width", 256, &err), 0);
  EXPECT_DOUBLE_EQ(ypmg_GetNumberPreference(u"tiff", u"tile_width", 64, &err), 256);
  EXPECT_EQ(ypmg_PutEnumPreference(u"tiff", u"tfw_access", u"Ignore", &err), 0);
  EXPECT_EQ(H(ypmg_GetEnumPreference(u"tiff", u"tfw_access", u"Read", &err)).s(), "Ignore");

  // A missing file means defaults.
  EnvVar none("YOVAR_PREFERENCES", dir.file("missing").c_str());
  // Reloading discards the values put into memory as well as those from the first file, so
  // null_value_filter falls back to its default 1.
  ypmg_Reload();
  EXPECT_DOUBLE_EQ(ypmg_GetNumberPreference(u"Seamcraft", u"ac_sx", 4.0, &err), 4.0);
  EXPECT_EQ(ypmg_GetBooleanPreference(u"filepref", u"null_value_filter", 1, &err), 1);
  // The variable still names the missing file here, which leaves defaults in memory for the tests
  // that follow.
  ypmg_Reload();
}

// A number preference is a finite number: what reads as infinity or NaN gives
// the default and a report, like any other value that is no number.
TEST(Preferences, NonFiniteNumbersAreReports) {
  sctest::TempDir dir;
  struct Case {
    const char* value;
    double got;        // the value returned (the default is 4)
    const char* says;  // part of the report, or "" for none
  } cases[] = {
      {"1e999", 4.0, "is not a finite number"},
      {"-1e999", 4.0, "is not a finite number"},
      {"nan", 4.0, "is not a finite number"},
      {"NaN", 4.0, "is not a finite number"},
      {"inf", 4.0, "is not a finite number"},
      {"-Infinity", 4.0, "is not a finite number"},
      {"1e308", 1e308, ""},
      {"1e-999", 0.0, ""},
  };
  // 1e999 overflows to infinity and is refused, while 1e-999 underflows to 0, which is finite and
  // accepted without a report.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    {
      std::ofstream f(dir.file("prefs"));
      f << "seamcraft/ac_sx = " << c.value << "\n";
    }
    // The guard lives for one pass, so the variable is restored before the next value is written.
    EnvVar env("YOVAR_PREFERENCES", dir.file("prefs").c_str());
    ypmg_Reload();
    Yerr_ErrorReport* err = nullptr;
    EXPECT_EQ(ypmg_GetNumberPreference(u"seamcraft", u"ac_sx", 4.0, &err), c.got);
    // Searching for an empty text succeeds at once, so for the accepted values the next check is
    // the one that counts: it requires a report exactly when one is expected.
    EXPECT_NE(sctest::message(err).find(c.says), std::string::npos) << sctest::message(err);
    EXPECT_EQ(err == nullptr, *c.says == '\0');
    yerr_DeleteErrorReport(err);
  }
  // All guards have ended by now, so this reads the preferences that the surrounding environment
  // names.
  ypmg_Reload();
}

namespace {
struct MeterLog {
  std::vector<double> shown;
  std::vector<std::string> tasks;
  // The number of the query that answers with a cancel. Queries count from 1, so -1 matches none.
  int cancelAfter = -1;
  int asked = 0;
  bool done = false;
};
void logShow(void* ctx, const Ytxt_Text*, const Ytxt_Text* task, double shown) {
  auto* m = static_cast<MeterLog*>(ctx);
  m->shown.push_back(shown);
  m->tasks.push_back(utf8(task));
}
int32_t logCancel(void* ctx) {
  auto* m = static_cast<MeterLog*>(ctx);
  // True for that one query and false again afterwards, so a cancel that lasts must be remembered
  // by the meter.
  return ++m->asked == m->cancelAfter;
}
void logDone(void* ctx) { static_cast<MeterLog*>(ctx)->done = true; }
}  // namespace

TEST(Meters, RangesPercentagesAndCancel) {
  MeterLog log;
  log.cancelAfter = 3;
  // The first field is handed back to each callback as its context, so log has to outlive the
  // meter.
  Ymet_MeterCallbacks cb{&log, logShow, logCancel, logDone};
  Yerr_ErrorReport* err = nullptr;
  Ymet_MeterInfo* m = ymet_MeterInfoCreateWithCallbacks(u"Computing Active Area", &cb, &err);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(utf8(m->title), "Computing Active Area");
  ymet_MeterInfoChangeTaskName(m, u"Computing active area for a.tif", &err);
  ymet_MeterInfoChangeTaskName(m, nullptr, &err);  // shown as empty
  // Changing the task name calls the show callback at once; no percentage has been printed yet.
  EXPECT_EQ(log.tasks.back(), "");
  ymet_MeterInfoPrint(m, 50, &err);
  EXPECT_DOUBLE_EQ(m->shown, 50);
  // A narrowed range maps 0..100 into it.
  ymet_MeterInfoSet(m, 25, 50);
  ymet_MeterInfoPrint(m, 50, &err);
  // 50 percent of the range 25 to 50 is 25 + 0.5 * 25 = 37.5. The meter keeps the unmapped 50 for
  // ymet_MeterInfoGetPercent.
  EXPECT_DOUBLE_EQ(m->shown, 37.5);
  EXPECT_DOUBLE_EQ(ymet_MeterInfoGetPercent(m), 50);
  double from = 0, to = 0;
  ymet_MeterInfoGetRange(m, &from, &to);
  EXPECT_DOUBLE_EQ(from, 25);
  EXPECT_DOUBLE_EQ(to, 50);
  // The limits are absolute, not relative to the current range: 100 percent of 25 to 37.5 shows
  // 37.5. Nested in 25 to 50 it would show 34.375.
  ymet_MeterInfoSet(m, from, (from + to) / 2);
  ymet_MeterInfoPrint(m, 100, &err);
  EXPECT_DOUBLE_EQ(m->shown, 37.5);
  // Only the three prints count, not the changes of task name, although those reach the show
  // callback too.
  EXPECT_EQ(m->printCount, 3);

  EXPECT_EQ(ymet_MeterCancelQuery(m, &err), 0);
  EXPECT_EQ(ymet_MeterCancelQuery(m, &err), 0);
  EXPECT_EQ(ymet_MeterCancelQuery(m, &err), 1);  // the callback asked on the third query
  EXPECT_EQ(ymet_MeterCancelQuery(m, &err), 1);  // and it stays cancelled
  // Takes the address of the pointer so that it can clear it, and runs the done callback.
  ymet_MeterInfoDestroy(&m);
  EXPECT_EQ(m, nullptr);
  EXPECT_TRUE(log.done);

  // A scripted cancel and the process-wide flag.
  Ymet_MeterInfo* s = ymet_MeterInfoCreate(nullptr, u"Opening Mosaic File", nullptr, &err);
  // The meter itself cancels at its second query; no callbacks are needed for that.
  s->cancelAtQuery = 2;
  EXPECT_EQ(ymet_MeterCancelQuery(s, &err), 0);
  EXPECT_EQ(ymet_MeterCancelQuery(s, &err), 1);
  ymet_MeterInfoDelete(s);
  EXPECT_EQ(ymet_MeterCancelQuery(nullptr, &err), 0);
  ymet_SetGlobalCancel(1);
  EXPECT_EQ(ymet_MeterCancelQuery(nullptr, &err), 1);
  // The flag belongs to the whole process, so leaving it set would cancel the queries of later
  // tests.
  ymet_SetGlobalCancel(0);
  EXPECT_EQ(ymet_MeterCancelQuery(nullptr, &err), 0);
  // Null meters are accepted everywhere.
  EXPECT_EQ(ymet_MeterInfoPrint(nullptr, 10, &err), 0);
  EXPECT_EQ(ymet_MeterInfoChangeTaskName(nullptr, u"x", &err), 0);
  EXPECT_EQ(ymet_MeterInfoSet(nullptr, 0, 1), 0);
  EXPECT_DOUBLE_EQ(ymet_MeterInfoGetPercent(nullptr), 0);
  ymet_MeterInfoDelete(nullptr);
  // A cancel is an answer, not an error: no call in this test may leave a report.
  EXPECT_EQ(err, nullptr);
}

TEST(RuntimeLibraries, AbsolutePathsBareNamesAndPlugins) {
  Yerr_ErrorReport* err = nullptr;
  std::string dir = SC_TEST_PLUGIN_DIR;
  std::u16string path = sctest::wide(dir + "/lib/libtest_plugin.so");
  Ydll_Library* lib = ydll_Open(path.c_str(), &err);
  ASSERT_NE(lib, nullptr) << sctest::chain(err);
  // The lookup returns an untyped address, so the caller must cast it to the function's real
  // signature.
  auto fn = reinterpret_cast<int (*)()>(ydll_Find(lib, u"test_plugin_answer", &err));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  EXPECT_EQ(ydll_Find(lib, u"no_such_symbol", &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);

  // A bare name is never searched on the library path...
  {
    // Without this variable there is no product folder in which a bare name could be looked up.
    EnvVar home("VISTRA_HOME", nullptr);
    EnvVar ldpath("LD_LIBRARY_PATH", (dir + "/lib").c_str());
    EXPECT_EQ(ydll_Open(u"test_plugin", &err), nullptr);
    EXPECT_NE(err, nullptr);
    yerr_DeleteErrorReport(err);
    // A relative name that contains folders is refused as well.
    EXPECT_EQ(ydll_Open(u"../etc/evil", &err), nullptr);
    yerr_DeleteErrorReport(err);
  }
  // ...but stands for the product's library folder.
  {
    // With the folder known, the bare name test_plugin stands for lib/libtest_plugin.so inside it.
    EnvVar home("VISTRA_HOME", dir.c_str());
    Ydll_Library* viaHome = ydll_Open(u"test_plugin", &err);
    ASSERT_NE(viaHome, nullptr) << sctest::chain(err);
    EXPECT_NE(ydll_Find(viaHome, u"test_plugin_answer", &err), nullptr);
  }
  // An in-process plugin registered under a name.
  ydll_RegisterPlugin(u"YovarATM", [](const char* sym) -> void* {
    // The resolver knows a single symbol. The address it returns is compared below but not called,
    // so its type does not matter.
    return std::string(sym) == "yatm_DtmFileInfoGet" ? reinterpret_cast<void*>(&ydll_Open)
                                                     : nullptr;
  });
  Ydll_Library* plugin = ydll_Open(u"YovarATM", &err);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(ydll_Find(plugin, u"yatm_DtmFileInfoGet", &err), reinterpret_cast<void*>(&ydll_Open));
  // A null from the resolver becomes a failed lookup with a report, as for a library on disk.
  EXPECT_EQ(ydll_Find(plugin, u"yatm_DtmFileToDEM", &err), nullptr);
  yerr_DeleteErrorReport(err);
  // Registering null replaces the resolver, so it does not stay behind for later tests.
  ydll_RegisterPlugin(u"YovarATM", nullptr);
  // Repeated calls have to give the same value.
  EXPECT_EQ(yint_GetInit(), yint_GetInit());
}
