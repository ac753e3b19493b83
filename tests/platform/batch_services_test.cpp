// The services of batch jobs: the batch recorder and its replay, the
// writing open of parameter files, and projection libraries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sc_owners.hpp"
#include "sc_test.hpp"
#include "sctest_owners.hpp"
#include "yfio.h"
#include "yprj.h"
#include "ysmg.h"
#include "yvsl.h"

namespace sctest {
namespace {

// Reads in binary mode, so line ends arrive unchanged. A file that cannot be opened gives an empty
// string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The recorder's state is shared by the whole process, so it is cleared on both sides of each
// test; injected failures are switched off first.
class Recorder : public ::testing::Test {
 protected:
  void SetUp() override { yvsl_SMBatchClear(); }
  void TearDown() override {
    yvsl_SMTestFail(0);
    yvsl_SMBatchClear();
  }
};

TEST_F(Recorder, RecordsCopiesOfCommandsInOrder) {
  std::u16string word = u"prog";
  const Ytxt_Text* a[] = {word.c_str(), u"-x", u"\"Quick Join\""};
  const Ytxt_Text* b[] = {u"other"};
  ASSERT_EQ(yvsl_SMStartBatch(2, nullptr), 0);
  EXPECT_EQ(yvsl_SMBatchIsOpen(), 1);
  ASSERT_EQ(yvsl_SMRecordBatchCommand(3, a, nullptr), 0);
  ASSERT_EQ(yvsl_SMRecordBatchCommand(1, b, nullptr), 0);
  ASSERT_EQ(yvsl_SMStopBatch(nullptr), 0);
  // Changes the string behind the first recorded word, so a recorder that kept pointers instead of
  // copies would fail the check for "prog".
  word = u"changed";
  ASSERT_EQ(yvsl_SMBatchCommandCount(), 2);
  EXPECT_EQ(yvsl_SMBatchWordCount(0), 3);
  EXPECT_EQ(utf8(yvsl_SMBatchWord(0, 0)), "prog");
  EXPECT_EQ(utf8(yvsl_SMBatchWord(0, 2)), "\"Quick Join\"");
  EXPECT_EQ(utf8(yvsl_SMBatchWord(1, 0)), "other");
  // A word past the end of a command and a command past the end of the batch both read as null.
  EXPECT_EQ(yvsl_SMBatchWord(1, 1), nullptr);
  EXPECT_EQ(yvsl_SMBatchWord(2, 0), nullptr);
}

TEST_F(Recorder, RefusesCallsOutOfTurnAndInjectedFailures) {
  const Ytxt_Text* a[] = {u"prog"};
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yvsl_SMRecordBatchCommand(1, a, &err), -1);  // no batch open
  yerr_DeleteErrorReport(err);
  EXPECT_EQ(yvsl_SMStopBatch(&err), -1);
  yerr_DeleteErrorReport(err);
  // The injected failure strikes the start, the record or the stop call in turn. A failed start
  // ends the pass. A failed record leaves no command, but the batch can still be closed. A failed
  // stop keeps the command and leaves the batch open.
  for (int call = 1; call <= 3; ++call) {
    SCOPED_TRACE(call);
    yvsl_SMBatchClear();
    yvsl_SMTestFail(call);
    const int32_t started = yvsl_SMStartBatch(2, &err);
    EXPECT_EQ(started, call == 1 ? -1 : 0);
    // The report is deleted after successful calls too, which relies on each call setting err to
    // null when it succeeds.
    yerr_DeleteErrorReport(err);
    if (started != 0) continue;
    const int32_t recorded = yvsl_SMRecordBatchCommand(1, a, &err);
    EXPECT_EQ(recorded, call == 2 ? -1 : 0);
    yerr_DeleteErrorReport(err);
    EXPECT_EQ(yvsl_SMStopBatch(&err), call == 3 ? -1 : 0);
    yerr_DeleteErrorReport(err);
    EXPECT_EQ(yvsl_SMBatchCommandCount(), call == 2 ? 0 : 1);
    EXPECT_EQ(yvsl_SMBatchIsOpen(), call == 3 ? 1 : 0);
  }
}

// Passes the exit status to the waiting test through the context pointer.
int32_t onEnd(int32_t status, void* context) {
  *static_cast<int32_t*>(context) = status;
  return 1;
}

TEST_F(Recorder, ReplayKeepsTheFirstWordAndCutsTheRestByTheTokenRules) {
  TempDir dir;
  const std::string out = dir.file("args");
  // No double quote in the script: the whole of it is one quoted token.
  const std::u16string script = wide("IFS=; printf '%s\\n' $@ > '" + out + "'");
  // The recorded words: the program, then words that join and cut again.
  const Ytxt_Text* cmd[] = {u"/bin/sh",    u"-c",      u"\"",     script.c_str(),
                            u"\"",         u"sh",      u"-meter", u"\"Quick Join\"",
                            u"-paramfile", u"/tmp/p q"};
  // The words after the program are joined with spaces and cut again. The two lone quote words
  // therefore enclose the script and make it one argument for -c. The word sh becomes $0, so $@
  // starts at -meter, and the empty IFS keeps the shell from splitting the arguments again.
  ASSERT_EQ(yvsl_SMStartBatch(2, nullptr), 0);
  ASSERT_EQ(yvsl_SMRecordBatchCommand(10, cmd, nullptr), 0);
  ASSERT_EQ(yvsl_SMStopBatch(nullptr), 0);
  Yerr_ErrorReport* err = nullptr;
  const int64_t id = yvsl_SMBatchReplay(0, &err);
  ASSERT_GT(id, 0) << chain(err);
  // An exit status lies between 0 and 255, so 1000 means that the process has not ended yet.
  int32_t status = 1000;
  ASSERT_EQ(ysmg_ProcessAddTermCallback(id, onEnd, &status, nullptr), 0);
  // The callback runs while the loop below pumps; the deadline keeps a process that hangs from
  // blocking the test for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (status == 1000 && std::chrono::steady_clock::now() < deadline) ysmg_ProcessPump(100);
  EXPECT_EQ(status, 0);
  // The quoted "Quick Join" arrives as one argument without its quotes, while the unquoted /tmp/p
  // q is cut in two.
  EXPECT_EQ(slurp(out), "-meter\nQuick Join\n-paramfile\n/tmp/p\nq\n");
  // One command was recorded, so index 1 is out of range.
  EXPECT_EQ(yvsl_SMBatchReplay(1, &err), -1);
  yerr_DeleteErrorReport(err);
}

TEST(ParameterFileOpen, WritesOnlyTheFileThatWasMade) {
  TempDir dir;
  // Makes the temporary name fall inside the test's own folder.
  setenv("TMPDIR", dir.path().c_str(), 1);
  Yerr_ErrorReport* err = nullptr;
  sc::own::Heap<Ytxt_Text> name(yfio_TempNameInTmpdir(u"mos_dir", &err));
  ASSERT_TRUE(name) << chain(err);
  const std::string path = utf8(name.get());
  // The unnamed stream closes at the end of the statement. The old text is longer than the new
  // one, so leftovers would show if the open did not truncate the file.
  std::ofstream(path) << "stale contents that are longer";
  Yfio_File* f = yfio_OpenExistingForWrite(name.get(), &err);
  ASSERT_NE(f, nullptr) << chain(err);
  yfio_Fprintf(f, u"%s ", u"-a");
  ASSERT_EQ(yfio_Close(f, nullptr), 0);
  EXPECT_EQ(slurp(path), "-a ");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only the owner may read and write: neither refilling the file nor reopening it may widen its
  // mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link in its place, a missing file, a folder: refused, nothing written.
  const std::string target = dir.file("target");
  std::ofstream(target) << "kept";
  std::filesystem::remove(path);
  std::filesystem::create_symlink(target, path);
  for (const std::string& n : {path, dir.file("missing"), dir.path()}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(yfio_OpenExistingForWrite(wide(n).c_str(), &err), nullptr);
    EXPECT_NE(err, nullptr);
    yerr_DeleteErrorReport(err);
    err = nullptr;
  }
  // Following the link would have truncated the target, so its text shows that the refusal came
  // before any change.
  EXPECT_EQ(slurp(target), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  unsetenv("TMPDIR");
}

// Comment lines and blank lines are skipped, so the four lines of the file give two items,
// numbered in file order from 0.
TEST(ProjectionLibrary, ReadsItemsInOrderAndRefusesDamage) {
  TempDir dir;
  const std::string good = dir.file("utm.plb");
  std::ofstream(good) << "# UTM zones\n\nUTM Zone 32 North | EPSG:32632\n"
                         "Web | +proj=merc +a=6378137 +b=6378137 +units=m +no_defs\n";
  Yerr_ErrorReport* err = nullptr;
  sc::own::ProjectionLibrary lib(yprj_ProjectionLibraryRead(wide(good).c_str(), &err));
  ASSERT_TRUE(lib) << chain(err);
  ASSERT_EQ(yprj_ProjectionLibraryItemCount(lib.get()), 2);
  const Yprj_ProjectionItem* first = yprj_ProjectionLibraryGetItemByIndex(lib.get(), 0);
  EXPECT_EQ(utf8(yprj_ProjectionItemGetName(first)), "UTM Zone 32 North");
  sc::own::ProParams utm(yprj_ProParametersCreateFromDefinition(u"EPSG:32632", nullptr));
  // The parameters are compared with a set built separately from the same definition, not by their
  // text.
  EXPECT_EQ(yprj_ProParametersEqual(yprj_ProjectionItemProParametersGet(first), utm.get()), 1);
  EXPECT_EQ(yprj_ProjectionLibraryGetItemByIndex(lib.get(), 2), nullptr);
  EXPECT_EQ(yprj_ProjectionLibraryGetItemByIndex(lib.get(), -1), nullptr);

  struct Damaged {
    const char* text;
    const char* line;
  } damaged[] = {
      {"A | EPSG:32632\nno bar here\n", "line 2"},
      {" | EPSG:32632\n", "line 1"},
      {"A | not a crs at all\n", "line 1"},
  };
  for (const Damaged& d : damaged) {
    SCOPED_TRACE(d.text);
    const std::string bad = dir.file("bad.plb");
    std::ofstream(bad) << d.text;
    EXPECT_EQ(yprj_ProjectionLibraryRead(wide(bad).c_str(), &err), nullptr);
    // The whole chain of reports is searched, since the line number may stand in any of its
    // messages.
    EXPECT_NE(chain(err).find(d.line), std::string::npos) << chain(err);
    yerr_DeleteErrorReport(err);
    err = nullptr;
  }
  EXPECT_EQ(yprj_ProjectionLibraryRead(wide(dir.file("none.plb")).c_str(), &err), nullptr);
  yerr_DeleteErrorReport(err);
}

}  // namespace
}  // namespace sctest
