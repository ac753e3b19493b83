// Running the batch program, end to end with tilemerge and seamdesk from a
// private VISTRA_HOME and a private temporary folder: the argument vectors,
// the parameter files, the batch-file copy, the recorder, the project runs
// and their end callbacks.  Every wait is bounded.
#include <cpl_json.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "batch_fixtures.hpp"
#include "ysmg.h"
#include "yvsl.h"

namespace sctest::batchtest {
namespace {

namespace fs = std::filesystem;

// Blank lines are dropped, so the size of the result is the number of records in a log, which the
// waits below compare against.
std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(readText(path));
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

std::string quoted(const std::string& s) {
  std::string out(1, '"');
  out += s;
  out += '"';
  return out;
}

// Keeps the order of the array, so the result can be compared directly with an expected argument
// vector.
std::vector<std::string> strings(const CPLJSONObject& o, const char* key) {
  std::vector<std::string> out;
  for (const CPLJSONObject& v : o.GetArray(key)) out.push_back(v.ToString());
  return out;
}

// The programs are steered through environment variables, which belong to the whole test process
// and are inherited by the children it starts. Whatever SetUp or a test sets therefore has to be
// unset in TearDown, or it would leak into the next test; a new variable belongs in those lists
// too.
class RunTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    fs::create_directories(file("home/bin"));
    fs::create_directories(file("tmp"));
    // Links instead of copies let a test remove or rename the installed program without touching
    // the built binary behind it.
    for (const char* p : {"tilemerge", "seamdesk"})
      fs::create_symlink(binaryDir() + "/vistra-home/bin/" + p, file(std::string("home/bin/") + p));
    setenv("VISTRA_HOME", file("home").c_str(), 1);
    setenv("TMPDIR", file("tmp").c_str(), 1);
    setenv("SEAMCRAFT_TILEMERGE_LOG", file("tilemerge.log").c_str(), 1);
    setenv("SEAMCRAFT_SEAMDESK_LOG", file("seamdesk.log").c_str(), 1);
    // Values inherited from the calling shell would hold a program back or change its status, so
    // the tests start without them.
    for (const char* v : {"SEAMCRAFT_TILEMERGE_GATE", "SEAMCRAFT_TILEMERGE_EXIT",
                          "SEAMCRAFT_TILEMERGE_NO_MOS", "YOVAR_TMPDIR"})
      unsetenv(v);
    // The recorder's state is not tied to a creator, so commands left by an earlier test would
    // upset the exact counts checked here.
    yvsl_SMBatchClear();
  }
  // The condition of the wait is never true, so it pumps for its full second, and every test of
  // this fixture pays that second. The variables that only some tests set are unset here as well,
  // which also covers a test that an ASSERT ended early.
  void TearDown() override {
    // Whatever is still running ends before the folders go.
    waitUntil([] { return false; }, 1);
    for (const char* v :
         {"VISTRA_HOME", "TMPDIR", "SEAMCRAFT_TILEMERGE_LOG", "SEAMCRAFT_SEAMDESK_LOG",
          "SEAMCRAFT_TILEMERGE_GATE", "SEAMCRAFT_TILEMERGE_EXIT", "SEAMCRAFT_TILEMERGE_NO_MOS"})
      unsetenv(v);
    // An injected failure that a test armed but did not use up must not hit the next test.
    yvsl_SMTestFail(0);
    ysmg_ProcessTestFail(0);
    yvsl_SMBatchClear();
    BatchTest::TearDown();
  }

  // Pumps process ends until done() or `seconds` pass.
  template <class F>
  bool waitUntil(F done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tested before the deadline, so one that already holds returns true without
    // pumping, even with no time left.
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // Process ends are delivered through the pump, so a plain sleep here would leave conditions
      // that depend on an end callback unmet until the timeout.
      ysmg_ProcessPump(50);
    }
    return true;
  }
  // The n-th record of a program's log, waiting for it.
  CPLJSONObject record(const std::string& log, size_t n = 0) {
    // n counts from 0, so the first record needs one line in the log. The check is an EXPECT
    // because ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(waitUntil([&] { return lines(file(log)).size() > n; })) << "no record in " << log;
    CPLJSONDocument doc;
    const auto l = lines(file(log));
    // After a timeout the wait above has only noted a failure and execution goes on, so this guard
    // keeps l[n] within the vector.
    if (l.size() > n) {
      EXPECT_TRUE(doc.LoadMemory(l[n]));
    }
    return doc.GetRoot();
  }
  // Looks in the fixture's own tmp folder, whatever TMPDIR says at the moment, and picks names
  // that begin with the prefix of the parameter files.
  std::vector<std::string> parameterFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(file("tmp")))
      if (e.path().filename().string().rfind("mos_dir", 0) == 0) out.push_back(e.path().string());
    return out;
  }
  // A job of one image with a root name, ready to run.
  void makeJob(CommandLineCreator& c) {
    // This image has no projection, so a job that tilemerge really carries out ends with status 1.
    // Tests that need a clean end force one with SEAMCRAFT_TILEMERGE_EXIT.
    writeImage(file("a.tif"), 1);
    const std::u16string img = wfile("a.tif");
    // The array only points into img, which has to stay alive until AddImages returns.
    const Ytxt_Text* names[] = {img.c_str()};
    c.AddImages(1, names);
    c.SetOutputRootFile(wfile("out.tif").c_str());
  }
  // Each way of starting a job (a run, saving the project, opening it in the
  // interactive tool) refused with `message` and nothing left waiting.
  void expectEveryStartRefused(CommandLineCreator& c, const std::string& message) {
    // Each start gets a fresh Slot, so an error left by one cannot pass for the refusal of the
    // next. The text is searched in the whole chain because it need not be the outermost message.
    for (int op = 0; op < 3; ++op) {
      Slot err;
      if (op == 0) c.Run(true, &err);
      if (op == 1) c.SaveMosaic(wfile("job.mos").c_str(), &err);
      if (op == 2) c.OpenInSeamdesk(wfile("job.mos").c_str(), &err);
      EXPECT_NE(chain(err.get()).find(message), std::string::npos)
          << op << ": " << chain(err.get());
      EXPECT_FALSE(c.GetWaitingOnProcess());
    }
  }
};

TEST_F(RunTest, RunStartsTheInstalledProgramOnAParameterFileItRemoves) {
  CommandLineCreator c;
  makeJob(c);
  // No path has been set, so the program must be found through VISTRA_HOME, as argv[0] confirms
  // below.
  EXPECT_EQ(c.GetProcessPath(), nullptr);
  // The capture starts before the run so that the message about the program's end falls within it.
  LogCapture log;
  Slot err;
  c.Run(true, &err);
  ASSERT_FALSE(err) << chain(err.get());
  const CPLJSONObject r = record("tilemerge.log");
  const auto argv = strings(r, "argv");
  // An ASSERT, since the lines below index up to argv[5]: the program, two switches, the parameter
  // file, then the meter switch and its title.
  ASSERT_EQ(argv.size(), 6u) << joined(argv);
  EXPECT_EQ(argv[0], file("home") + "/bin/tilemerge");
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.begin() + 3),
            (std::vector<std::string>{"-deleteparamfiles", "-paramfile"}));
  EXPECT_EQ(argv[3].rfind(file("tmp") + "/mos_dir", 0), 0u) << argv[3];
  EXPECT_EQ(argv[4] + " " + argv[5], "-meter Mosaic");
  // The program read exactly the job's arguments and removed the file.
  std::vector<std::string> unquoted;
  // Arguments are quoted in the parameter file but reach the program bare: "/x/a.tif" in quotes
  // has 10 characters, and substr(1, 8) leaves /x/a.tif. The size check keeps a lone quote
  // character from being taken for a pair.
  for (std::string a : arguments(c)) {
    if (a.size() >= 2 && a.front() == '"') a = a.substr(1, a.size() - 2);
    unquoted.push_back(a);
  }
  EXPECT_EQ(strings(r, "tokens"), unquoted);
  EXPECT_EQ(strings(r, "removed"), std::vector<std::string>{argv[3]});
  EXPECT_FALSE(fs::exists(argv[3]));
  // The image has no projection: the job fails, and its end says so.
  EXPECT_EQ(r.GetInteger("status"), 1);
  // The program writes its record before its end is delivered, so the end message needs a wait of
  // its own.
  ASSERT_TRUE(
      waitUntil([&] { return log.joined().find("ended with status 1") != std::string::npos; }));
  EXPECT_NE(log.joined().find("missing files: " + file("out.tif")), std::string::npos)
      << log.joined();
  EXPECT_NE(log.joined().find(file("home") + "/bin/tilemerge"), std::string::npos);
}

TEST_F(RunTest, RunCopiesTheCommandIntoTheBatchFileQuotingAPathThatNeedsIt) {
  fs::create_directories(file("my bin"));
  fs::create_directories(file("q\"bin"));
  for (const char* d : {"my bin", "q\"bin"})
    fs::create_symlink(binaryDir() + "/vistra-home/bin/tilemerge",
                       file(std::string(d) + "/tilemerge"));
  // A path with a space is copied in quotes, while one that itself contains a quote is refused.
  // The refused case has to stay first: its check that no parameter file exists holds only while
  // no earlier case has a program running that has yet to remove its own.
  struct Case {
    std::string path;  // "" for the installed program
    std::string head;  // what the copy starts with; "" when refused
  } cases[] = {
      {file("q\"bin") + "/tilemerge", ""},
      {"", file("home") + "/bin/tilemerge "},
      {file("my bin") + "/tilemerge", quoted(file("my bin") + "/tilemerge") + " "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    // Removes the copy of the case before, so that the file read below can only come from this
    // run.
    fs::remove(file("copy.bat"));
    CommandLineCreator c;
    makeJob(c);
    if (!k.path.empty()) c.SetProcessPath(wide(k.path).c_str());
    c.SetOutputBatchFile(wfile("copy.bat").c_str());
    Slot err;
    c.Run(true, &err);
    if (k.head.empty()) {
      EXPECT_EQ(message(err.get()), "Error creating output batch file!");
      EXPECT_FALSE(fs::exists(file("copy.bat")));
      EXPECT_TRUE(parameterFiles().empty());
      continue;
    }
    ASSERT_FALSE(err) << chain(err.get());
    // The copy is one line in which each argument, the last included, is followed by a space, with
    // no line end.
    std::string expected = k.head;
    for (const std::string& a : arguments(c)) expected += a + " ";
    EXPECT_EQ(readText(file("copy.bat")), expected);
  }
  // Two of the three cases start a program, so two records are due; the refused one must not add a
  // third.
  ASSERT_TRUE(waitUntil([&] { return lines(file("tilemerge.log")).size() == 2; }));
}

TEST_F(RunTest, AMissingProgramIsReportedBeforeAnyFileIsWritten) {
  struct Case {
    const char* what;
    std::string processPath;
    bool unsetHome;
    bool removeInstalled;
  } cases[] = {
      {"no installed program", "", false, true},
      {"VISTRA_HOME unset", "", true, false},
      {"a path to nothing", "/nonexistent/tilemerge", false, false},
      {"a bare name not installed", "other", false, false},
  };
  // Each case tries all three ways of starting and undoes its change to the home folder or the
  // environment at the end, so the cases do not depend on their order.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.removeInstalled) fs::remove(file("home/bin/tilemerge"));
    if (k.unsetHome) unsetenv("VISTRA_HOME");
    CommandLineCreator c;
    makeJob(c);
    if (!k.processPath.empty()) c.SetProcessPath(wide(k.processPath).c_str());
    c.SetOutputBatchFile(wfile("copy.bat").c_str());
    expectEveryStartRefused(c, "Error starting mosaic process!");
    EXPECT_FALSE(fs::exists(file("copy.bat")));
    EXPECT_TRUE(parameterFiles().empty());
    setenv("VISTRA_HOME", file("home").c_str(), 1);
    if (k.removeInstalled)
      fs::create_symlink(binaryDir() + "/vistra-home/bin/tilemerge", file("home/bin/tilemerge"));
  }
  // Twelve refused starts, four cases of three each, must not have run the program once.
  EXPECT_FALSE(fs::exists(file("tilemerge.log")));
}

TEST_F(RunTest, AnUnwritableParameterFileStartsNothingAndLeavesNoCopy) {
  // Only the temporary folder is missing; the program itself is installed, so the refusal comes
  // from the parameter file and not from the search for the program.
  setenv("TMPDIR", file("no-such-folder").c_str(), 1);
  CommandLineCreator c;
  makeJob(c);
  c.SetOutputBatchFile(wfile("copy.bat").c_str());
  expectEveryStartRefused(c, "Error creating parameter file!");
  EXPECT_FALSE(fs::exists(file("copy.bat")));
  // This wait is meant to run out: a full second without a log shows that no program was started.
  EXPECT_FALSE(waitUntil([&] { return fs::exists(file("tilemerge.log")); }, 1));
}

TEST_F(RunTest, BatchRecordsTheCommandAndItsReplayRunsTheProgram) {
  CommandLineCreator c;
  makeJob(c);
  c.SetProcessPath(wide(file("home/bin/tilemerge")).c_str());
  const std::string program = file("home/bin/tilemerge");
  Slot err;
  // With a file name the job's arguments go into that file and the command only refers to it; with
  // null, as in the next call, they are recorded in the command itself.
  c.Batch(true, wfile("params").c_str(), &err);
  ASSERT_FALSE(err) << chain(err.get());
  c.Batch(true, nullptr, &err);
  ASSERT_FALSE(err) << chain(err.get());
  ASSERT_EQ(yvsl_SMBatchCommandCount(), 2);
  std::vector<std::string> words[2];
  for (int k = 0; k < 2; ++k)
    for (int32_t i = 0; i < yvsl_SMBatchWordCount(k); ++i)
      words[k].push_back(utf8(yvsl_SMBatchWord(k, i)));
  // The title is a single word that carries its own quotes, since the recorded command is cut into
  // words again when it is replayed.
  EXPECT_EQ(words[0], (std::vector<std::string>{program, "-meter", "\"Quick Join\"", "-paramfile",
                                                file("params")}));
  std::vector<std::string> expected = {program};
  for (const std::string& a : arguments(c)) expected.push_back(a);
  expected.push_back("-meter");
  expected.push_back("\"Quick Join\"");
  EXPECT_EQ(words[1], expected);
  std::string params;
  for (const std::string& a : arguments(c)) params += a + " ";
  EXPECT_EQ(readText(file("params")), params);
  EXPECT_EQ(yvsl_SMBatchIsOpen(), 0);

  // Both replays are vectors the program takes, and give it the same job.
  for (int k = 0; k < 2; ++k) ASSERT_GT(yvsl_SMBatchReplay(k, &err), 0) << chain(err.get());
  ASSERT_TRUE(waitUntil([&] { return lines(file("tilemerge.log")).size() == 2; }));
  // The two runs may log in either order; the re-cut title is one argument.
  CPLJSONObject a = record("tilemerge.log", 0), b = record("tilemerge.log", 1);
  // The command that refers to a parameter file has exactly five words, program, meter switch,
  // title, file switch and path, which tells the two records apart.
  if (strings(a, "argv").size() != 5) std::swap(a, b);
  EXPECT_EQ(strings(a, "argv"), (std::vector<std::string>{program, "-meter", "Quick Join",
                                                          "-paramfile", file("params")}));
  EXPECT_EQ(strings(b, "argv").back(), "Quick Join");
  EXPECT_EQ(strings(a, "tokens"), strings(b, "tokens"));
  EXPECT_FALSE(strings(a, "tokens").empty());
  for (const CPLJSONObject& r : {a, b}) EXPECT_EQ(r.GetInteger("status"), 1);
  EXPECT_TRUE(fs::exists(file("params")));  // only Run asks for its removal
}

TEST_F(RunTest, BatchReportsEachRecorderFailureAndClosesTheBatch) {
  // The number picks the recorder call that fails: 1 the start of the batch, 2 the adding of
  // commands, 3 its end.
  struct Case {
    int call;
    const char* message;
  } cases[] = {{1, "Error starting batch!"},
               {2, "Error adding commands to batch!"},
               {3, "Error ending batch!"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    yvsl_SMBatchClear();
    CommandLineCreator c;
    makeJob(c);
    yvsl_SMTestFail(k.call);
    Slot err;
    c.Batch(true, nullptr, &err);
    EXPECT_EQ(message(err.get()), k.message);
    // The origin names Run although the call was to Batch; the test pins this down.
    EXPECT_EQ(utf8(err.get() ? err.get()->origin : nullptr), "CommandLineCreator::Run");
    // Only a failed stop leaves the batch open.
    EXPECT_EQ(yvsl_SMBatchIsOpen(), k.call == 3 ? 1 : 0);
  }
  CommandLineCreator c;
  Slot err;
  // Stops at the check of the job, so the error is about the command line and not the recorder.
  // The same creator then gets an image and comes as far as the parameter file, whose folder does
  // not exist.
  c.Batch(true, nullptr, &err);  // no image: the check refuses
  EXPECT_EQ(message(err.get()), "Error creating command line!");
  makeJob(c);
  c.Batch(true, wfile("no-folder/params").c_str(), &err);
  EXPECT_EQ(message(err.get()), "Error creating parameter file!");
}

TEST_F(RunTest, SaveMosaicByExtension) {
  CommandLineCreator c;
  makeJob(c);
  // Both names, like the root name from makeJob, must be left out of the saved project's command
  // line and yet still be set on the creator afterwards.
  c.SetOutputCutlineFile(wfile("c.shp").c_str());
  c.SetOutputMOSFile(wfile("old.mos").c_str());
  // tilemerge waits until the gate file exists, which leaves time to look at the parameter file
  // before the program ends and the file is removed.
  setenv("SEAMCRAFT_TILEMERGE_GATE", file("gate").c_str(), 1);
  Slot err;
  c.SaveMosaic(wfile("job.MOS").c_str(), &err);
  ASSERT_FALSE(err) << chain(err.get());
  // The names are the job's again at once.
  EXPECT_EQ(utf8(c.GetOutputRootFile()), file("out.tif"));
  EXPECT_EQ(utf8(c.GetOutputCutlineFile()), file("c.shp"));
  EXPECT_EQ(utf8(c.GetOutputMOSFile()), file("old.mos"));
  // While the program waits, its parameter file is there, private, and holds
  // the project-only command line.
  auto files = parameterFiles();
  ASSERT_EQ(files.size(), 1u);
  struct stat st;
  ASSERT_EQ(stat(files[0].c_str(), &st), 0);
  // The mask drops the file type bits; 0600 is read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = readText(files[0]);
  EXPECT_NE(text.find("-createmos \"" + file("job.MOS") + "\" "), std::string::npos) << text;
  EXPECT_EQ(text.find("out.tif"), std::string::npos);
  EXPECT_EQ(text.find("c.shp"), std::string::npos);
  writeText(file("gate"), "");
  const CPLJSONObject r = record("tilemerge.log");
  const auto argv = strings(r, "argv");
  // Unlike Run, this start passes no -deleteparamfiles, so the program must leave the file to the
  // library. The title keeps its quotes here because no replay strips them.
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()),
            (std::vector<std::string>{"-paramfile", files[0], "-meter", "\"Quick Join\""}));
  EXPECT_TRUE(strings(r, "removed").empty());
  // The library removes the file once the program has ended.
  EXPECT_TRUE(waitUntil([&] { return parameterFiles().empty(); }));

  // The extension is matched without regard to case: BaT writes a batch file, as MOS above made a
  // project. An unknown extension is refused with the full path in the message.
  c.SaveMosaic(wfile("job.BaT").c_str(), &err);
  EXPECT_FALSE(err) << chain(err.get());
  EXPECT_EQ(readText(file("job.BaT")).rfind("set VISTRA_BATCH_RUN=1 \n", 0), 0u);
  c.SaveMosaic(wfile("job.txt").c_str(), &err);
  EXPECT_EQ(message(err.get()), "Unknown file type for " + file("job.txt") + "!");
}

TEST_F(RunTest, OpenInSeamdeskWaitsForACleanEndAndOpensTheProject) {
  setenv("SEAMCRAFT_TILEMERGE_GATE", file("gate").c_str(), 1);
  setenv("SEAMCRAFT_TILEMERGE_EXIT", "0", 1);  // the project is made here
  writeText(file("job.mos"), "project");
  CommandLineCreator c;
  makeJob(c);
  Slot err;
  c.OpenInSeamdesk(wfile("job.mos").c_str(), &err);
  ASSERT_FALSE(err) << chain(err.get());
  EXPECT_TRUE(c.GetWaitingOnProcess());
  // The gate is still closed, so the first program cannot have ended and this second call must be
  // refused.
  c.OpenInSeamdesk(wfile("job.mos").c_str(), &err);
  EXPECT_EQ(message(err.get()), "Please wait for process to complete!");
  EXPECT_EQ(utf8(err.get()->origin), "CommandLineCreator::OpenInSeamdesk");
  writeText(file("gate"), "");
  // While this waits, the pump delivers the end of tilemerge, and that end is what starts
  // seamdesk.
  const CPLJSONObject s = record("seamdesk.log");
  EXPECT_EQ(strings(s, "argv"), (std::vector<std::string>{"seamdesk", "-m", file("job.mos")}));
  EXPECT_TRUE(s.GetBool("exists"));
  EXPECT_FALSE(c.GetWaitingOnProcess());
  // One record shows that the refused second call started no program.
  EXPECT_EQ(lines(file("tilemerge.log")).size(), 1u);
}

TEST_F(RunTest, OpenInSeamdeskDoesNotOpenAfterAFailedOrMissingProject) {
  struct Case {
    const char* exit;  // forced status, or null to let the job run
    bool projectThere;
    const char* logged;
  } cases[] = {
      {"3", true, "ended with status 3"},
      {"0", false, "missing files: "},
      {nullptr, false, "ended with status 1"},  // an image without projection: a failed job
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.logged);
    // A project or log left by the case before would hide a missing file or a missing run.
    // Removing a file that is not there is no error.
    fs::remove(file("job.mos"));
    fs::remove(file("tilemerge.log"));
    if (k.exit)
      setenv("SEAMCRAFT_TILEMERGE_EXIT", k.exit, 1);
    else
      unsetenv("SEAMCRAFT_TILEMERGE_EXIT");
    if (k.projectThere) writeText(file("job.mos"), "project");
    CommandLineCreator c;
    makeJob(c);
    LogCapture log;
    Slot err;
    c.OpenInSeamdesk(wfile("job.mos").c_str(), &err);
    ASSERT_FALSE(err) << chain(err.get());
    // The waiting flag must clear after a failed job too, or the creator would refuse each later
    // call.
    ASSERT_TRUE(waitUntil([&] { return !c.GetWaitingOnProcess(); }));
    EXPECT_NE(log.joined().find(k.logged), std::string::npos) << log.joined();
    EXPECT_FALSE(fs::exists(file("seamdesk.log")));
  }
}

TEST_F(RunTest, OpenInSeamdeskRecoversFromAFailedStartOrRegistration) {
  CommandLineCreator c;
  makeJob(c);
  // Moving the link away makes the start itself fail; moving it back below restores the
  // installation for the second kind of failure.
  fs::rename(file("home/bin/tilemerge"), file("home/bin/away"));
  Slot err;
  c.OpenInSeamdesk(wfile("job.mos").c_str(), &err);
  EXPECT_EQ(message(err.get()), "Error starting mosaic process!");
  EXPECT_FALSE(c.GetWaitingOnProcess());
  fs::rename(file("home/bin/away"), file("home/bin/tilemerge"));

  ysmg_ProcessTestFail(2);  // the program starts, its end cannot be watched
  c.OpenInSeamdesk(wfile("job.mos").c_str(), &err);
  EXPECT_EQ(message(err.get()), "Error starting mosaic process!");
  EXPECT_FALSE(c.GetWaitingOnProcess());
  // The program whose end could not be watched still ran and logged. It is the only record, since
  // the first attempt started nothing.
  ASSERT_TRUE(waitUntil([&] { return lines(file("tilemerge.log")).size() == 1; }));

  // Ready for the next call.
  c.OpenInSeamdesk(wfile("job.mos").c_str(), &err);
  EXPECT_FALSE(err) << chain(err.get());
  EXPECT_TRUE(waitUntil([&] { return !c.GetWaitingOnProcess(); }));
}

TEST_F(RunTest, ACreatorDestroyedBeforeTheEndIsNotRead) {
  // The gate keeps the program running until the creator is gone, so the end is certain to arrive
  // after the destruction. With status 0 forced and the project in place, nothing else stands in
  // the way of opening it.
  setenv("SEAMCRAFT_TILEMERGE_GATE", file("gate").c_str(), 1);
  setenv("SEAMCRAFT_TILEMERGE_EXIT", "0", 1);
  writeText(file("job.mos"), "project");
  auto c = std::make_unique<CommandLineCreator>();
  makeJob(*c);
  Slot err;
  c->OpenInSeamdesk(wfile("job.mos").c_str(), &err);
  ASSERT_FALSE(err) << chain(err.get());
  c.reset();
  // The capture begins before the gate opens, so the message about the end cannot be missed.
  LogCapture log;
  writeText(file("gate"), "");
  ASSERT_TRUE(waitUntil([&] { return log.joined().find("is not opened") != std::string::npos; }))
      << log.joined();
  EXPECT_FALSE(fs::exists(file("seamdesk.log")));
}

TEST_F(RunTest, TheProgramRefusesOtherVectorsAndOptionsItCannotCarryOut) {
  const std::string tm = binaryDir() + "/vistra-home/bin/tilemerge";
  writeText(file("p-arc"), "-addimg a.tif -arc -o out.tif ");
  writeText(file("p-bad"), "-addimg \"a.tif");
  writeText(file("p-opt"), "-datatype bogus ");
  // The expected statuses fall into groups: 2 for a vector of a shape the program does not take, 3
  // for a parameter file that is missing or has an unclosed quote, 4 for a bad option value, 5 for
  // an option it knows but cannot carry out. The title Mosaic goes with -deleteparamfiles and
  // Quick Join goes without, so the mixed pairs give 2.
  struct Case {
    std::vector<std::string> argv;
    int status;
  } cases[] = {
      {{tm}, 2},
      {{tm, "-paramfile", file("p-arc"), "-meter", "Mosaic"}, 2},
      {{tm, "-deleteparamfiles", "-paramfile", file("p-arc"), "-meter", "\"Quick Join\""}, 2},
      {{tm, "-paramfile", file("p-arc"), "-meter", "Quick Join"}, 5},
      {{tm, "-meter", "\"Quick Join\"", "-paramfile", file("p-bad")}, 3},
      {{tm, "-meter", "\"Quick Join\"", "-paramfile", file("none")}, 3},
      {{tm, "-paramfile", file("p-opt"), "-meter", "Quick Join"}, 4},
      {{tm, "-outputdef", "x", "-meter", "Quick Join"}, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(joined(k.argv));
    std::vector<std::u16string> w;
    // All strings are stored before any pointer is taken, because growth of the vector moves them
    // and would leave earlier pointers dangling.
    for (const auto& a : k.argv) w.push_back(wide(a));
    std::vector<const Ytxt_Text*> p;
    for (const auto& a : w) p.push_back(a.c_str());
    // A value outside the expected statuses 2 to 5, so the wait can tell that no end has been
    // delivered yet.
    int32_t status = -1000;
    const int64_t id = ysmg_ProcessStart(1, static_cast<int32_t>(p.size()), p.data(), nullptr);
    ASSERT_GT(id, 0);
    // The callback has to convert to a plain function pointer, so the lambda captures nothing and
    // reaches status through the context pointer.
    ASSERT_EQ(ysmg_ProcessAddTermCallback(
                  id, [](int32_t s, void* ctx) { return *static_cast<int32_t*>(ctx) = s, 1; },
                  &status, nullptr),
              0);
    ASSERT_TRUE(waitUntil([&] { return status != -1000; }));
    EXPECT_EQ(status, k.status);
  }
  // One refused vector asked for the removal of this file; a refusal must leave it in place.
  EXPECT_TRUE(fs::exists(file("p-arc")));
}

}  // namespace
}  // namespace sctest::batchtest
