// Files: UTF-8 text with character positions, end of input, the scanner,
// formatted output, temporary files and locating files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "sc_test.hpp"
#include "yfio.h"
#include "ymsc.h"

using sctest::utf8;
using sctest::wide;

namespace {

// Reads the raw bytes on disk, in binary mode, so that the tests check the encoding and line ends
// apart from yfio's own decoding. A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the whole file. The stream is a temporary, destroyed at the end of the statement, so
// the bytes are flushed and the file closed before a test opens it through yfio.
void spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(Files, WideTextIsWrittenAsUtf8AndReadBackInCharacters) {
  sctest::TempDir dir;
  std::u16string name = wide(dir.file("Bäume.txt"));
  Yerr_ErrorReport* err = nullptr;
  Yfio_File* f = yfio_Open(name.c_str(), u"wb", &err);
  ASSERT_NE(f, nullptr) << sctest::chain(err);
  const Ytxt_Text* header = u"VISTRA Rasterized AOI Access";
  // Counts are characters: 28 for the header, and 13 for the next text although its á takes two
  // bytes. With the newline that makes 42 characters but 43 bytes on disk.
  EXPECT_EQ(yfio_FileWriteSequential(f, header, ytxt_Text_strlen(header), 0, &err), 28);
  EXPECT_EQ(yfio_FileWriteSequential(f, u"/tmp/área.aoi", 13, 0, &err), 13);
  EXPECT_EQ(yfio_FileWriteSequential(f, u"\n", 1, 0, &err), 1);
  ASSERT_EQ(yfio_Close(f, &err), 0);
  // No byte-order mark, no terminator, UTF-8 on disk.
  EXPECT_EQ(slurp(dir.file("Bäume.txt")), "VISTRA Rasterized AOI Access/tmp/\xC3\xA1rea.aoi\n");

  f = yfio_Open(name.c_str(), u"r", &err);
  ASSERT_NE(f, nullptr);
  // Position 28 is the first character after the header. The header is plain ASCII, so bytes and
  // characters still agree here; they part at the á that follows.
  ASSERT_EQ(yfio_Seek(f, 28, YFIO_SEEK_SET, &err), 0);
  // The zero fill leaves a terminator behind the 13 characters read, which utf8() needs to find
  // the end of the text.
  Ytxt_Text buf[32] = {};
  EXPECT_EQ(yfio_ReadSeq(f, buf, 13, &err), 13);
  EXPECT_EQ(utf8(buf), "/tmp/área.aoi");
  EXPECT_EQ(yfio_Tell(f), 41);  // characters, not bytes
  EXPECT_EQ(yfio_Fgetc(f, &err), u'\n');
  EXPECT_EQ(yfio_Fgetc(f, &err), -1);
  EXPECT_EQ(err, nullptr);  // the end of input is not an error
  // The failed read at the end did not move the position: one step back from 42 lands on the
  // newline at 41, and reading works again after the end was met.
  ASSERT_EQ(yfio_Seek(f, -1, YFIO_SEEK_CUR, &err), 0);
  EXPECT_EQ(yfio_Fgetc(f, &err), u'\n');
  // The position is 42 again, so the target would be -58. A seek to before the start is refused
  // with a report, unlike the end of input above, which leaves none.
  EXPECT_EQ(yfio_Seek(f, -100, YFIO_SEEK_CUR, &err), -1);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  err = nullptr;
  yfio_Close(f, &err);
}

TEST(Files, ModesErrorsAndReadErrors) {
  sctest::TempDir dir;
  Yerr_ErrorReport* err = nullptr;
  std::u16string missing = wide(dir.file("missing.txt"));
  EXPECT_EQ(yfio_Open(missing.c_str(), u"r", &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  // An unknown mode letter is refused with a null file, just as a missing file is.
  EXPECT_EQ(yfio_Open(missing.c_str(), u"q", &err), nullptr);
  yerr_DeleteErrorReport(err);

  std::u16string name = wide(dir.file("log.txt"));
  Yfio_File* w = yfio_Open(name.c_str(), u"w", &err);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(yfio_Fgetc(w, &err), -1);  // not open for reading: -1 with a report
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  // The %s takes 16-bit text, as the format itself does. Sixteen significant digits of 1/3 give
  // 0.3333333333333333, the value expected on disk below.
  yfio_Fprintf(w, u"-cbparams%s %.16g\r\n", u" layer", 1.0 / 3.0);
  yfio_Close(w, &err);
  Yfio_File* a = yfio_Open(name.c_str(), u"a", &err);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(yfio_Seek(a, 0, YFIO_SEEK_END, &err), 0);
  // Appending puts the 7 straight after the \r\n of the first session, so the old content must
  // have survived the second open.
  yfio_Fprintf(a, u"%d", 7);
  yfio_Close(a, &err);
  // CR is kept: no newline translation.
  EXPECT_EQ(slurp(dir.file("log.txt")), "-cbparams layer 0.3333333333333333\r\n7");

  // r+b fails on a file that may not be written.
  chmod(dir.file("log.txt").c_str(), 0444);
  // Root passes the permission checks of the system, so the refusal can be expected only from an
  // ordinary user.
  if (geteuid() != 0) {
    EXPECT_EQ(yfio_Open(name.c_str(), u"r+b", &err), nullptr);
    yerr_DeleteErrorReport(err);
  }
  // Write permission has to come back before the file is opened for the rewrite below.
  chmod(dir.file("log.txt").c_str(), 0644);
  Yfio_File* rw = yfio_Open(name.c_str(), u"r+b", &err);
  ASSERT_NE(rw, nullptr);
  // Writing in the middle overwrites and does not insert: characters 1 and 2, "cb", become "XX"
  // and the rest of the line stays, so "-cbparams" turns into "-XXparams".
  yfio_Seek(rw, 1, YFIO_SEEK_SET, &err);
  yfio_Fprintf(rw, u"XX");
  ASSERT_EQ(yfio_Close(rw, &err), 0);
  EXPECT_EQ(slurp(dir.file("log.txt")).substr(0, 9), "-XXparams");
}

TEST(Files, Latin1BytesStillRead) {
  sctest::TempDir dir;
  // In UTF-8 the byte E9 would have to start a three-byte sequence, but a blank follows. The
  // reader then takes the byte by itself as the Latin-1 character é, so 7 bytes give 7 characters.
  spit(dir.file("legacy.txt"), "caf\xE9 ok");
  std::u16string name = wide(dir.file("legacy.txt"));
  Yfio_File* f = yfio_Open(name.c_str(), u"rt", nullptr);
  ASSERT_NE(f, nullptr);
  Ytxt_Text buf[8] = {};
  EXPECT_EQ(yfio_ReadSeq(f, buf, 7, nullptr), 7);
  EXPECT_EQ(utf8(buf), "café ok");
  yfio_Close(f, nullptr);
}

TEST(Files, ScannerFollowsFscanf) {
  sctest::TempDir dir;
  // Uneven blanks, a tab, and two pairs on the last line: the scanner has to go by white space and
  // not by lines.
  spit(dir.file("list.fls"), "  3 files\n 17 unused \n1    a.tif\n2 b.tif 3\tc.tif   \n");
  std::u16string name = wide(dir.file("list.fls"));
  Yfio_File* f = yfio_Open(name.c_str(), u"r", nullptr);
  ASSERT_NE(f, nullptr);
  // Here %ld stores into an int32_t, although a C long may be wider; the variables must keep this
  // size.
  int32_t n = 0, v = 0, idx = 0;
  char word[256];
  // The white space at the end of the format also eats the line end and the blanks after it, so
  // the next call starts at 17.
  EXPECT_EQ(yfio_Fscanf(f, " %ld %s \n", &n, word), 2);
  EXPECT_EQ(n, 3);
  EXPECT_STREQ(word, "files");
  EXPECT_EQ(yfio_Fscanf(f, " %ld %s \n", &v, word), 2);
  EXPECT_EQ(v, 17);
  std::vector<std::string> names;
  // Three pairs come from two lines, as "2 b.tif" and "3 c.tif" share one. The trailing blank in
  // the format uses up the rest of the file on the last round.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(yfio_Fscanf(f, " %ld    %s ", &idx, word), 2);
    names.push_back(word);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a.tif", "b.tif", "c.tif"}));
  EXPECT_EQ(yfio_Fscanf(f, " %ld    %s ", &idx, word), -1);  // end of input
  yfio_Close(f, nullptr);

  spit(dir.file("mixed.txt"), "x12 -3.5e2 7abc 0x1F  ;");
  name = wide(dir.file("mixed.txt"));
  f = yfio_Open(name.c_str(), u"r", nullptr);
  double d = 0;
  char c = 0;
  // Room for the three characters that %3s may take and the terminator.
  char small[4];
  int32_t h = 0;
  // Traced through the input: the literal x is matched, %d takes 12, %lf takes -3.5e2, %1d stops
  // after the 7 so that %3s gets "abc", and %i reads 0x1F as hexadecimal 31. The blank before %c
  // skips the two spaces, which %c by itself would have stored. Six values are stored; the literal
  // does not count.
  EXPECT_EQ(yfio_Fscanf(f, "x%d %lf %1d%3s %i %c", &n, &d, &v, small, &h, &c), 6);
  EXPECT_EQ(n, 12);
  EXPECT_DOUBLE_EQ(d, -350.0);
  EXPECT_EQ(v, 7);
  EXPECT_STREQ(small, "abc");  // the width bounds the stored bytes
  EXPECT_EQ(h, 31);
  EXPECT_EQ(c, ';');
  yfio_Close(f, nullptr);

  spit(dir.file("bad.txt"), "word");
  name = wide(dir.file("bad.txt"));
  f = yfio_Open(name.c_str(), u"r", nullptr);
  EXPECT_EQ(yfio_Fscanf(f, " %ld", &n), 0);  // a matching failure, not the end
  yfio_Close(f, nullptr);
}

TEST(Files, PrintfGoesToTheHook) {
  std::string captured;
  // The hook is a plain function pointer, so the lambda captures nothing and reaches the string
  // through the context pointer. It appends, so the result does not depend on how many pieces the
  // text arrives in.
  yfio_SetPrintfHook(
      [](void* ctx, const Ytxt_Text* t) { *static_cast<std::string*>(ctx) += utf8(t); }, &captured);
  yfio_Printf(u"Polygon %d: %s area %.3f\n", 2, u"img_1", 12.5);
  // The hook must be taken out before the test ends, because it points at a local string that
  // later output would write to.
  yfio_SetPrintfHook(nullptr, nullptr);
  EXPECT_EQ(captured, "Polygon 2: img_1 area 12.500\n");
}

TEST(TempFiles, CreatedExclusivelyWithPrivateModeAndUniqueNames) {
  sctest::TempDir dir;
  Yerr_ErrorReport* err = nullptr;
  std::u16string folder = wide(dir.path());
  std::set<std::string> names;
  // The files of earlier rounds are left in place, so the same prefix has to lead to a new name
  // each time.
  for (int i = 0; i < 20; ++i) {
    Ytxt_Text* t = yfio_TempName(folder.c_str(), u"brenn_qtx_vistra_mosaic_maoi", &err);
    ASSERT_NE(t, nullptr) << sctest::chain(err);
    std::string s = utf8(t);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(s.rfind(dir.path() + "/brenn_qtx_vistra_mosaic_maoi", 0), 0u);
    // The search starts behind the folder, whose own name might contain a dot.
    EXPECT_EQ(s.find('.', dir.path().size()), std::string::npos);  // no extension
    struct stat st;
    // The call has to create the file and not just make up a name: stat must find it, empty and
    // open to its owner alone.
    ASSERT_EQ(stat(s.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(st.st_size, 0);
    names.insert(s);
    // The name is heap text that the caller owns.
    ymsc_HeapFree(t);
  }
  EXPECT_EQ(names.size(), 20u);

  setenv("TMPDIR", dir.path().c_str(), 1);
  Ytxt_Text* t = yfio_TempNameInTmpdir(u"mos_dir", &err);
  Ytxt_Text* tf = yfio_TempFolder();
  // The variable belongs to the whole process, so it is removed before the first assertion that
  // could leave the test early.
  unsetenv("TMPDIR");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(utf8(t).rfind(dir.path() + "/mos_dir", 0), 0u);
  EXPECT_EQ(utf8(tf), dir.path());
  EXPECT_TRUE(yfio_FileExists(t));
  EXPECT_EQ(yfio_FileUnlink(t, &err), 0);
  EXPECT_FALSE(yfio_FileExists(t));
  // Deleting a file that is already gone is an error with a report, not a silent success.
  EXPECT_EQ(yfio_FileUnlink(t, &err), -1);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  ymsc_HeapFree(t);
  ymsc_HeapFree(tf);

  // A prefix may not lead out of the folder; a missing folder is a report.
  EXPECT_EQ(yfio_TempName(folder.c_str(), u"../escape", &err), nullptr);
  yerr_DeleteErrorReport(err);
  std::u16string nowhere = wide(dir.file("no/such/folder"));
  EXPECT_EQ(yfio_TempName(nowhere.c_str(), u"x", &err), nullptr);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
}

TEST(LocatingFiles, CorrectionSearchesRegisteredFoldersNewestFirst) {
  sctest::TempDir a, b;
  // The same name lies in both folders, so the path that comes back tells which folder was
  // searched first.
  spit(a.file("scene.tif"), "a");
  spit(b.file("scene.tif"), "b");
  spit(a.file("p1.plb"), "");
  spit(a.file("p0.plb"), "");
  spit(a.file("skip.txt"), "");
  spit(b.file("z.plb"), "");
  std::u16string fa = wide(a.path()), fb = wide(b.path());
  Yerr_ErrorReport* err = nullptr;

  // The name is passed by address because the call replaces the text. Its folder does not exist,
  // so a match has to come from the last part, scene.tif.
  Ytxt_Text* name = ytxt_Text_Utf8ToDText("/elsewhere/scene.tif");
  // No folder is registered yet, so there is nowhere to look and the call fails.
  EXPECT_EQ(yfio_FileNameCorrect(&name, nullptr, nullptr, 0, &err), -1);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  yfio_FileNameVerifyAddDefaultPath(fa.c_str());
  // Registered last and therefore searched first: the result below is the copy in b, not the one
  // in a.
  yfio_FileNameVerifyAddDefaultPath(fb.c_str());
  EXPECT_EQ(
      yfio_FileNameCorrect(&name, yfio_FileNameVerifyReadable, yfio_FileNameLocateDefault, 0, &err),
      0);
  EXPECT_EQ(utf8(name), b.file("scene.tif"));
  // An existing name is kept as it is.
  EXPECT_EQ(yfio_FileNameCorrect(&name, nullptr, nullptr, 0, &err), 0);
  EXPECT_EQ(utf8(name), b.file("scene.tif"));
  ymsc_HeapFree(name);
  // With b gone the same search falls back to a. Null callbacks still search the registered
  // folders.
  yfio_FileNameVerifyRemoveDefaultPath(fb.c_str());
  name = ytxt_Text_Utf8ToDText("scene.tif");
  EXPECT_EQ(yfio_FileNameCorrect(&name, nullptr, nullptr, 0, &err), 0);
  EXPECT_EQ(utf8(name), a.file("scene.tif"));
  ymsc_HeapFree(name);
  // The registered folders outlive this test unless they are removed, and would change what later
  // searches find.
  yfio_FileNameVerifyRemoveDefaultPath(fa.c_str());

  std::u16string pathList = fa + u":" + fb;
  Ystr_StringList* folders = yfio_SearchListFromPath(pathList.c_str());
  ASSERT_EQ(folders->count, 2);
  Ystr_StringList* found = yfio_SearchListGenerateAndIdentifyFiles(folders, u"*.plb");
  ASSERT_NE(found, nullptr);
  std::vector<std::string> got;
  for (int i = 0; i < found->count; ++i) got.push_back(utf8(found->strings[i]));
  // The folders keep the order of the path list and the names are sorted within a folder: p0 comes
  // before p1 although it was created second. skip.txt does not match the pattern.
  EXPECT_EQ(got, (std::vector<std::string>{a.file("p0.plb"), a.file("p1.plb"), b.file("z.plb")}));
  ystr_StringListDelete(found);
  ystr_StringListDelete(folders);
}

// A rewrite ("r+b") renames a new file over the old one; the new file takes
// the old one's mode, so a private file stays private.
TEST(Files, ARewriteKeepsTheModeOfTheFile) {
  sctest::TempDir dir;
  for (mode_t mode : {0600, 0640, 0664}) {
    SCOPED_TRACE(mode);
    // The number in the name is decimal, so mode 0600 gives params384.txt. A separate file for
    // each mode keeps the rounds apart.
    const std::string path = dir.file("params" + std::to_string(mode) + ".txt");
    spit(path, "-cbparams 1\n");
    // The mode is set explicitly because that of a newly written file depends on the umask.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    Yfio_File* f = yfio_Open(wide(path).c_str(), u"r+b", nullptr);
    ASSERT_NE(f, nullptr);
    yfio_Seek(f, 0, YFIO_SEEK_END, nullptr);
    yfio_Fprintf(f, u"-more\n");
    // The new file takes its place on closing, so content and mode are checked after this call.
    ASSERT_EQ(yfio_Close(f, nullptr), 0);
    EXPECT_EQ(slurp(path), "-cbparams 1\n-more\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST(Files, AFailedRewriteLeavesTheOldContent) {
  sctest::TempDir dir;
  spit(dir.file("params.txt"), "-cbparams 1 2 3\n");
  std::u16string name = wide(dir.file("params.txt"));
  Yfio_File* f = yfio_Open(name.c_str(), u"r+b", nullptr);
  ASSERT_NE(f, nullptr);
  yfio_Seek(f, 0, YFIO_SEEK_END, nullptr);
  // 200000 characters are far more than the limit of 65536 bytes set below. They are written
  // before the limit applies, so the failure has to show up in the close.
  yfio_Fprintf(f, u"%s", std::u16string(200000, u'x').c_str());

  // A file-size limit makes the rewrite fail part of the way.
  Yerr_ErrorReport* err = nullptr;
  // Declared outside the block so that the limit is lifted again before the results are checked
  // and reported.
  int32_t closed;
  {
    sctest::FileSizeLimit limit(65536);
    ASSERT_TRUE(limit.active());
    closed = yfio_Close(f, &err);
  }

  EXPECT_EQ(closed, -1);
  EXPECT_NE(err, nullptr);
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(slurp(dir.file("params.txt")), "-cbparams 1 2 3\n");
  // The one entry is params.txt itself: the failed close must remove its half-written temporary
  // file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}
