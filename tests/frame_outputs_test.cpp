// What thermal-frame writes, and where: bad input refused with no output,
// outputs only where they are told, never through a planted link nor over a
// special file, failed writes as failures, and the page's text as text.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "formats/correction_table.h"
#include "formats/file_kind.h"
#include "tests/frame_fixtures.h"

namespace {

using namespace frame_fixtures;

TEST(ThermalFrame, BadInputIsRefusedWithoutOutput) {
  const fs::path work = workspace("refused");
  std::ofstream(work / "odd.bin", std::ios::binary) << "too short";
  // 3 GB that cost no disk: refused from its size, never read.
  std::ofstream(work / "huge.bin", std::ios::binary).close();
  fs::resize_file(work / "huge.bin", 3'000'000'000ULL);
  fs::create_hard_link(work / "temp.bin", work / "alias.bin");
  const std::set<std::string> laidOut = namesIn(work);
  const std::string noFile = std::strerror(ENOENT);
  const std::string neither =
      ", neither a temperature dump (76800) nor a filtered raw dump (38400)";
  const struct {
    std::vector<std::string> args;
    std::string message;
    bool posixOnly = false;
  } cases[] = {
      {{"missing.bin", "--png", "out.png"}, "cannot read missing.bin: " + noFile},
      {{"odd.bin", "--png", "out.png"}, "odd.bin is 9 bytes" + neither},
      {{"huge.bin", "--png", "out.png"}, "huge.bin is 3000000000 bytes" + neither},
      // Endless input is read only as far as it takes to refuse it.
      {{"/dev/zero", "--csv", "out.csv"}, "/dev/zero holds more than 76800 bytes" + neither, true},
      {{"temp.bin", "--kind", "fraw", "--png", "out.png"},
       "temp.bin is 76800 bytes; a fraw dump is 38400"},
      {{"temp.bin", "--width", "100", "--png", "out.png"},
       "width x height must be 19200, not 100x120"},
      {{"temp.bin", "--png", "no-such-folder/out.png"},
       "cannot write no-such-folder/out.png: " + noFile},
      {{"temp.bin", "--csv", "no-such-folder/out.csv"},
       "cannot write no-such-folder/out.csv: " + noFile},
      {{"temp.bin", "--zoom", "0", "--png", "out.png"},
       "--zoom takes a whole number from 1 to 32, not '0'"},
      {{"temp.bin", "--range", "40:15", "--png", "out.png"}, "--range needs LO below HI"},
      {{"--png", "out.png"}, "no FILE given (see --help)"},
      // The shared command-line rules, once through the program (the rest of
      // their refusals: tests/command_line_test.cpp).
      {{"temp.bin", "--png", "--zoom", "4"}, "--png needs a value, not the option '--zoom'"},
      // Values beyond what a double holds.
      {{"temp.bin", "--scale", "1e308", "--csv", "out.csv"},
       "--scale and --offset take samples of this frame beyond the numbers a value can hold"},
      {{"temp.bin", "--width", "19200", "--height", "1", "--zoom", "32", "--png", "out.png"},
       "a picture of 614400x32 pixels is over 16384 a side; lower --zoom"},
      // An output that is the input, or two outputs that are one file,
      // however they are spelled.
      {{"temp.bin", "--png", "./temp.bin"}, "--png ./temp.bin is the input file"},
      {{"alias.bin", "--csv", "temp.bin"}, "--csv temp.bin is the input file"},
      {{"temp.bin", "--png", "out.png", "--csv", "./out.png"},
       "--png and --csv name the same file, ./out.png"},
      {{"temp.bin", "--png", "-", "--csv", "-"},
       "--png and --csv can't both go to standard output"},
      {{"temp.bin", "--html", "./temp.bin"}, "--html ./temp.bin is the input file"},
      {{"temp.bin", "--csv", "page.html", "--html", "page.html"},
       "--csv and --html name the same file, page.html"},
      {{"temp.bin", "--html", "-"},
       "--html takes a file name; the page is not written to standard output"},
      {{"temp.bin", "--html", "page.html", "--html-frames", "0"},
       "--html-frames takes a whole number from 1 to 100000, not '0'"},
      // The defect rules' numbers, and the map as an output like the others.
      {{"temp.bin", "--defect-above", "0"}, "--defect-above takes a number above 0, not '0'"},
      {{"temp.bin", "--noisy-above", "-3"}, "--noisy-above takes a number above 0, not '-3'"},
      {{"temp.bin", "--noisy-above", "many"}, "--noisy-above takes a number above 0, not 'many'"},
      {{"temp.bin", "--defects", "./temp.bin"}, "--defects ./temp.bin is the input file"},
      {{"temp.bin", "--csv", "map.csv", "--defects", "map.csv"},
       "--csv and --defects name the same file, map.csv"},
      {{"temp.bin", "--csv", "-", "--defects", "-"},
       "only one of --png, --csv and --defects can go to standard output"},
      {{"temp.bin", "--html", "no-such-folder/page.html"},
       "cannot write no-such-folder/page.html: " + noFile},
      // The history a run is logged into is no output.
      {{"temp.bin", "--csv", "h.db", "--log", "./h.db", "--camera", "C1"},
       "--csv h.db is the history database"},
      // Names reach the terminal escaped.
      {{"bad\x1b[2J.bin"}, "cannot read bad\\x1b[2J.bin: " + noFile, true},
  };
  for (const auto& c : cases) {
    if (c.posixOnly && !kPosix) continue;
    const ToolRun run = thermalFrame(work, c.args, {.memoryLimit = 256LL << 20});
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, "thermal-frame: " + c.message + kLineEnd);
    // Nothing is reported either: an output with nowhere to go fails before the work.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(namesIn(work), laidOut) << c.message;
    EXPECT_EQ(readFile(work / "temp.bin"), dumpOf<std::int32_t>(knownSample));
  }
}

// Outputs go where they are told, and only there: standard output, a FIFO
// (written into, not replaced), long names, through no planted link, keeping
// the permissions of the file they replace.
TEST(ThermalFrame, OutputsGoWhereTheyAreTold) {
  const fs::path work = workspace("outputs");

  ToolRun run = thermalFrame(work, {"temp.bin", "--csv", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), kHeight);
  EXPECT_TRUE(run.out.starts_with("1000,1000,")) << run.out.substr(0, 40);
  EXPECT_TRUE(run.err.starts_with("file     temp.bin")) << run.err;

  // A reader that stops early (`| head -1`) is no failure.
  run = thermalFrame(work, {"temp.bin", "--csv", "-"}, {.firstLineOnly = true});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 6) << run.err;

  run = thermalFrame(work, {"temp.bin", "--png", "-", "--zoom", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ofstream(work / "piped.png", std::ios::binary) << run.out;
  EXPECT_EQ(decodePng(work / "piped.png").width, kWidth);

  // The longest name a directory takes.
  const std::string longName = std::string(251, 'n') + ".csv";
  run = thermalFrame(work, {"temp.bin", "--csv", longName});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string table = readFile(work / longName);
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), kHeight);
  fs::remove(work / longName);
  fs::remove(work / "piped.png");

#ifdef _WIN32
  // The null device is written into, not replaced by a file of that name.
  run = thermalFrame(work, {"temp.bin", "--csv", "NUL"});
  EXPECT_EQ(run.status, 0) << run.err;
#endif

  // An earlier output is replaced, and a user's own file named as the old
  // temporary name survives.
  std::ofstream(work / "frame.csv") << "1,2\n3,4\n";
  std::ofstream(work / "frame.csv.part") << "the user's own";
  run = thermalFrame(work, {"temp.bin", "--csv", "frame.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(readFile(work / "frame.csv").starts_with("1000,")) << readFile(work / "frame.csv");
  EXPECT_EQ(readFile(work / "frame.csv.part"), "the user's own");
  EXPECT_EQ(namesIn(work), (std::set<std::string>{"temp.bin", "fraw.bin", "wide.bin", "flat.bin",
                                                  "frame.csv", "frame.csv.part"}));
}

#ifndef _WIN32
TEST(ThermalFrame, OutputsNeverFollowPlantedLinksNorReplaceSpecialFiles) {
  const fs::path work = workspace("posix-outputs");
  const fs::path victim = work.parent_path() / "posix-outputs-victim";
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, work / "frame.png.part");
  fs::create_symlink(work.parent_path() / "posix-outputs-nowhere", work / "frame.csv.part");
  ToolRun run = thermalFrame(work, {"temp.bin", "--png", "frame.png", "--csv", "frame.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(victim), "precious");
  EXPECT_FALSE(fs::exists(work.parent_path() / "posix-outputs-nowhere"));
  EXPECT_EQ(decodePng(work / "frame.png").width, kWidth * 4);

  // Permissions: those of the replaced file, else 0666 less the umask.
  fs::permissions(work / "frame.csv", fs::perms::owner_read | fs::perms::owner_write);
  run = thermalFrame(work, {"temp.bin", "--csv", "frame.csv", "--png", "new.png"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::status(work / "frame.csv").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(fs::status(work / "new.png").permissions(), fs::perms(0666 & ~mask));

  // A FIFO is written into, and stays a FIFO.
  ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readFile(work / "fifo"); });
  run = thermalFrame(work, {"temp.bin", "--csv", "fifo"});
  reader.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_fifo(work / "fifo"));
  EXPECT_EQ(std::count(received.begin(), received.end(), '\n'), kHeight);

  // A link to a regular file stays a link; its target takes the output (as
  // /dev/stdout does when standard output is redirected to a file).
  std::ofstream(work / "target.csv") << "1,2\n3,4\n";
  fs::create_symlink("target.csv", work / "link.csv");
  run = thermalFrame(work, {"temp.bin", "--csv", "link.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(work / "link.csv"));
  EXPECT_TRUE(readFile(work / "target.csv").starts_with("1000,")) << readFile(work / "target.csv");

  // A dump read from a FIFO: opened once, read from its start.
  ASSERT_EQ(mkfifo((work / "in-fifo").c_str(), 0600), 0);
  std::thread writer(
      [&] { std::ofstream(work / "in-fifo", std::ios::binary) << readFile(work / "temp.bin"); });
  run = thermalFrame(work, {"in-fifo"});
  writer.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("minimum  400 at (7, 3), 2 samples"), std::string::npos) << run.out;

  // Paths beyond the old 1024-byte buffer.
  fs::path deep = work;
  for (int i = 0; i < 6; ++i) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  const std::string deepName = (deep / "frame.csv").string().substr(work.string().size() + 1);
  run = thermalFrame(work, {"temp.bin", "--csv", deepName});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(deep / "frame.csv"));
}

// A run ended by a signal while it writes leaves nothing it staged: here the
// picture is staged and the table waits for a reader of its FIFO, which never
// comes, when the signal arrives.
TEST(ThermalFrame, SignalThatEndsARunLeavesNoStagedFile) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGABRT}) {
    const fs::path work = workspace("signal-" + std::to_string(signal));
    ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0600), 0);
    const auto staged = [work] {
      for (const auto& entry : fs::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("frame.png.") && name.ends_with(".part")) return true;
      }
      return false;
    };
    const ToolRun run = thermalFrame(work, {"temp.bin", "--png", "frame.png", "--csv", "fifo"},
                                     {.interruption = RunOptions::Interruption::signal,
                                      .signal = signal,
                                      .interruptWhen = staged});
    EXPECT_EQ(run.status, 128 + signal) << strsignal(signal) << ": " << run.err;
    EXPECT_FALSE(staged()) << strsignal(signal);
    EXPECT_FALSE(fs::exists(work / "frame.png")) << strsignal(signal);
    EXPECT_TRUE(fs::is_fifo(work / "fifo")) << strsignal(signal);
  }
}
#endif

// Every file a run writes is said on standard error; a correction table is
// never replaced unasked; and a run that fails leaves every file as it was,
// those it could have written included.
TEST(ThermalFrame, OutputsReplaceTheirFilesTogetherOrNotAtAll) {
  const fs::path work = recordingWorkspace("all-or-nothing");
  std::vector<std::vector<std::int32_t>> hot = knownRecording();
  for (auto& frame : hot) {
    for (std::int32_t& sample : frame) sample += 400;
  }
  writeNpy(work / "hot.npy", hot, 4, "<i4");
  // Last week's outputs, each of its own kind.
  const CorrectionTable lastWeek{2, 1, {1, 1}, {0, 0}, {0, 1}, SampleKind::temperature};
  const std::string lastTable = correctionTableFile(lastWeek), lastMap = "x,y,why\n1,2,hot\n",
                    lastFrame = "1,2\n3,4\n";
  std::ofstream(work / "table.npz", std::ios::binary) << lastTable;
  std::ofstream(work / "map.csv", std::ios::binary) << lastMap;
  std::ofstream(work / "frame.csv", std::ios::binary) << lastFrame;
  const std::set<std::string> laidOut = namesIn(work);
  const std::vector<std::string> pair = {"rec.npy",   "--hot",     "hot.npy",
                                         "--targets", "20:30",     "--nuc-out",
                                         "table.npz", "--defects", "map.csv"};

  ToolRun run = thermalFrame(work, pair);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(lf(run.err), "thermal-frame: table.npz exists; --force replaces it\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(readFile(work / "table.npz"), lastTable);

  if (kPosix) {
    // The page is past the file-size limit; the two tables before it are not.
    run = thermalFrame(
        work, {"rec.npy", "--csv", "frame.csv", "--defects", "map.csv", "--html", "page.html"},
        {.fileSizeLimit = 300000});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "thermal-frame: cannot write page.html: " + std::string(std::strerror(EFBIG)) + "\n");
    EXPECT_EQ(readFile(work / "frame.csv"), lastFrame);
    EXPECT_EQ(readFile(work / "map.csv"), lastMap);
    EXPECT_EQ(namesIn(work), laidOut);

    // A report that can't reach standard output fails the run before any
    // file is replaced.
    run = thermalFrame(work, {"rec.npy", "--csv", "frame.csv"}, {.standardOutput = "/dev/full"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(readFile(work / "frame.csv"), lastFrame);
    EXPECT_EQ(namesIn(work), laidOut);

    // Nor does an output take the place of the file the report goes to,
    // by its name or as /dev/stdout.
    for (const char* output : {"report.txt", "/dev/stdout"}) {
      run = thermalFrame(work, {"rec.npy", "--csv", output},
                         {.standardOutput = (work / "report.txt").string()});
      EXPECT_EQ(run.status, 2) << output;
      EXPECT_EQ(run.err, "thermal-frame: --csv " + std::string(output) +
                             " is the file standard output or standard error goes to; - writes "
                             "to standard output\n");
      fs::remove(work / "report.txt");
    }
  }

  std::vector<std::string> forced = pair;
  forced.push_back("--force");
  run = thermalFrame(work, forced);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lf(run.err), "saved table.npz\nsaved map.csv\n");
  EXPECT_TRUE(readFile(work / "table.npz").starts_with("PK")) << "a NumPy archive";
  EXPECT_EQ(readFile(work / "map.csv"), "x,y,why\n10,20,stuck\n30,40,hot\n");
  EXPECT_NE(run.out.find("targets  cold 20"), std::string::npos) << run.out;
}

// Files of every kind a user keeps beside a recording, each named for
// another kind where that makes the slip likely: what an output replaces is
// told by the file's content, never by its name.
fs::path kindsWorkspace(const std::string& name) {
  const fs::path work = recordingWorkspace(name);
  std::vector<std::vector<std::int32_t>> hot = knownRecording();
  for (auto& frame : hot) {
    for (std::int32_t& sample : frame) sample += 400;
  }
  writeNpy(work / "hot.npy", hot, 4, "<i4");
  writeNpy(work / "other.npy", knownRecording(), 4, "<i4");
  std::ofstream(work / "other.csv", std::ios::binary) << kKnownTiming;
  writeNpy(work / "other.npz", knownRecording(), 4, "<i4");
  const CorrectionTable table{2, 1, {1, 1}, {0, 0}, {0, 1}, SampleKind::temperature};
  std::ofstream(work / "table.npz", std::ios::binary) << correctionTableFile(table);
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  std::ofstream(work / "picture.png", std::ios::binary) << png;
  std::ofstream(work / "photo.npz", std::ios::binary) << png;
  std::ofstream(work / "page.html", std::ios::binary)
      << std::string(kPageStart) << "<title>thermal-frame: rec.npy</title>\n</html>\n";
  std::ofstream(work / "pixels.csv", std::ios::binary) << "1,2\n3,4\n";
  std::ofstream(work / "map.csv", std::ios::binary) << "x,y,why\n1,2,hot\n";
  std::ofstream(work / "timing.npz", std::ios::binary) << kKnownTiming;
  std::ofstream(work / "limits.json", std::ios::binary) << "{\"noise.median\": {\"max\": 2}}\n";
  std::ofstream(work / "notes.txt", std::ios::binary) << "my notes\n";
  std::ofstream(work / "empty.png", std::ios::binary).close();
  return work;
}

// An output replaces only a file it could have written itself, or an empty
// one; any other file, --force or not, is refused by what it is before any
// work, and every file stays as it was.
TEST(ThermalFrame, OutputsReplaceOnlyFilesOfTheirOwnKind) {
  const fs::path work = kindsWorkspace("own-kind");
  const std::vector<std::string> pair = {"--hot", "hot.npy", "--targets", "20:30", "--force"};
  const std::string other = "; choose another name or remove it";
  const struct {
    std::string option, file;
    std::string refusal;  // empty: replaced
  } cases[] = {
      {"--csv", "other.csv", "the timing table of other.npy"},
      {"--png", "other.csv", "the timing table of other.npy"},
      {"--html", "other.npy", "a recording"},
      {"--defects", "table.npz", "a correction table"},
      {"--csv", "limits.json", "a limits file"},
      {"--png", "pixels.csv", "a table of pixel values"},
      {"--csv", "map.csv", "a bad-pixel map"},
      {"--defects", "pixels.csv", "a table of pixel values"},
      {"--html", "picture.png", "a PNG picture"},
      {"--png", "page.html", "a thermal-frame page"},
      {"--csv", "notes.txt", "not a table of pixel values"},
      {"--png", "notes.txt", "not a PNG picture"},
      {"--nuc-out", "other.npz", "a recording"},
      {"--nuc-out", "photo.npz", "a PNG picture"},
      {"--nuc-out", "timing.npz", "a recording's timing table"},
      {"--png", "picture.png", ""},
      {"--csv", "pixels.csv", ""},
      {"--defects", "map.csv", ""},
      {"--html", "page.html", ""},
      {"--nuc-out", "table.npz", ""},
      {"--png", "empty.png", ""},
  };
  for (const auto& c : cases) {
    const std::set<std::string> laidOut = namesIn(work);
    const std::string before = readFile(work / c.file);
    std::vector<std::string> args = {"rec.npy", c.option, c.file};
    if (c.option == "--nuc-out") args.insert(args.end(), pair.begin(), pair.end());
    const ToolRun run = thermalFrame(work, args);
    const std::string label = c.option + " " + c.file;
    EXPECT_EQ(namesIn(work), laidOut) << label;
    if (c.refusal.empty()) {
      EXPECT_EQ(run.status, 0) << label << ": " << run.err;
      EXPECT_EQ(lf(run.err), "saved " + c.file + "\n") << label;
      EXPECT_NE(readFile(work / c.file), before) << label;
      continue;
    }
    EXPECT_EQ(run.status, 2) << label;
    EXPECT_EQ(lf(run.err), "thermal-frame: " + label + " is " + c.refusal + other + "\n");
    EXPECT_EQ(run.out, "") << label;
    EXPECT_EQ(readFile(work / c.file), before) << label;
  }
}

// A correction table is named .npz, as NumPy names an archive: any other
// name is refused before any work, with the name it would have.
TEST(ThermalFrame, CorrectionTableIsNamedNpz) {
  const fs::path work = kindsWorkspace("npz-name");
  const std::set<std::string> laidOut = namesIn(work);
  for (const auto& [name, suggested] :
       {std::pair{"t.npy", "t.npz"}, std::pair{"table", "table.npz"},
        std::pair{"t.npz.npy", "t.npz.npz"}}) {
    const ToolRun run = thermalFrame(work, {"rec.npy", "--hot", "hot.npy", "--targets", "20:30",
                                            "--nuc-out", name, "--png", "new.png"});
    EXPECT_EQ(run.status, 2) << name;
    EXPECT_EQ(lf(run.err), "thermal-frame: --nuc-out " + std::string(name) +
                               ": a correction table is a NumPy archive, its name ending in "
                               ".npz; give " +
                               suggested + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(namesIn(work), laidOut) << name;
  }
}

// A file given where another kind is read is said for what it is, and where
// it goes; a reader's own reason stands for a file of the kind it reads.
TEST(ThermalFrame, FilesInTheWrongPlaceAreNamedForWhatTheyAre) {
  const fs::path work = kindsWorkspace("wrong-place");
  const std::set<std::string> laidOut = namesIn(work);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"other.csv"},
       "other.csv is the timing table of other.npy, not a recording or a dump; give other.npy as "
       "the input"},
      {{"table.npz"},
       "table.npz is a correction table, not a recording or a dump; give it to --nuc"},
      {{"picture.png"}, "picture.png is a PNG picture, not a recording or a dump"},
      {{"limits.json"},
       "limits.json is a limits file, not a recording or a dump; give it to --limits"},
      {{"rec.npy", "--nuc", "other.npy"},
       "--nuc other.npy is a recording, not a correction table; give it as the input or to --hot"},
      {{"rec.npy", "--nuc", "other.csv"},
       "--nuc other.csv is the timing table of other.npy, not a correction table; give other.npy "
       "as the input"},
      {{"rec.npy", "--nuc", "map.csv"}, "--nuc map.csv is a bad-pixel map, not a correction table"},
      {{"rec.npy", "--hot", "table.npz", "--targets", "20:30"},
       "--hot table.npz is a correction table, not a recording; give it to --nuc"},
      {{"rec.npy", "--hot", "other.csv", "--targets", "20:30"},
       "--hot other.csv is the timing table of other.npy, not a recording; give other.npy to "
       "--hot"},
      // Files of the kind read keep their reader's reason.
      {{"notes.txt"},
       "notes.txt is 9 bytes, neither a temperature dump (76800) nor a filtered "
       "raw dump (38400)"},
      {{"rec.npy", "--nuc", "notes.txt"},
       "notes.txt: not a correction table: neither a NumPy archive (.npz) nor a NumPy file (.npy)"},
  };
  for (const auto& c : cases) {
    const ToolRun run = thermalFrame(work, c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(lf(run.err), "thermal-frame: " + c.message + "\n");
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_EQ(namesIn(work), laidOut) << c.message;
  }
}

#ifndef _WIN32
// A report that can't be written, or a page past the file-size limit, is a
// failure: one line and status 2, no file left half written.
TEST(ThermalFrameRecording, FailedWritesAreFailures) {
  const fs::path work = recordingWorkspace("failed-writes");
  ToolRun run = thermalFrame(work, {"rec.npy", "--json"}, {.standardOutput = "/dev/full"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "thermal-frame: cannot write standard output: " +
                         std::string(std::strerror(ENOSPC)) + "\n");
  const std::set<std::string> laidOut = namesIn(work);
  run = thermalFrame(work, {"rec.npy", "--html", "page.html"}, {.fileSizeLimit = 100000});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "thermal-frame: cannot write page.html: " + std::string(std::strerror(EFBIG)) + "\n");
  EXPECT_EQ(namesIn(work), laidOut);
}
#endif

#ifndef _WIN32
// A long recording's page: one a browser could not open is refused before
// anything is written, with the most frames that fit; a large one is said
// on standard error and written whole, a frame at a time. The recordings are
// sparse files (of no disk; Windows would write them out) of 2048x2048 temperatures spanning more
// than 16 bits (one sample of 100000 among zeros, so 4 bytes a sample in the page).
TEST(ThermalFrameRecording, LongPagesAreBoundedAndAnnounced) {
  const fs::path work = recordingWorkspace("long-pages");
  const auto sparse = [&](const std::string& name, int side, int frames) {
    const std::int32_t high = 100000;
    writeNpyText(work / name,
                 "{'descr': '<i4', 'fortran_order': False, 'shape': (" + std::to_string(frames) +
                     ", " + std::to_string(side) + ", " + std::to_string(side) + "), }",
                 std::string(reinterpret_cast<const char*>(&high), sizeof high));
    fs::resize_file(work / name, fs::file_size(work / name) - sizeof high +
                                     std::uintmax_t{4} * side * side * frames);
  };
  sparse("big.npy", 2048, 23);
  sparse("long.npy", 1024, 16);
  const std::set<std::string> laidOut = namesIn(work);

  ToolRun run = thermalFrame(work, {"big.npy", "--html", "page.html"});
  EXPECT_EQ(run.status, 2);
  const std::string start = "thermal-frame: --html: a page of 23 frames of 2048x2048 would be ";
  const std::string over =
      " MB, over the 500 MB a browser is sure to open (Chromium runs no script in a page much "
      "over 512 MiB); ";
  ASSERT_TRUE(run.err.starts_with(start)) << run.err;
  const std::size_t mb = std::stoul(run.err.substr(start.size()));
  EXPECT_GT(mb, 500u);
  const std::size_t fitAt = run.err.find(over);
  ASSERT_NE(fitAt, std::string::npos) << run.err;
  const int fit = std::stoi(run.err.substr(fitAt + over.size()));
  EXPECT_EQ(run.err.substr(fitAt + over.size()),
            std::to_string(fit) + " fit: --html-frames " + std::to_string(fit) + kLineEnd);
  EXPECT_GT(fit, 10);
  EXPECT_LT(fit, 23);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(namesIn(work), laidOut);
  // One frame more than it says is refused too.
  run = thermalFrame(work,
                     {"big.npy", "--html", "page.html", "--html-frames", std::to_string(fit + 1)});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(std::to_string(fit) + " fit"), std::string::npos) << run.err;
  EXPECT_EQ(namesIn(work), laidOut);

  // Past 100 MB the run says what it writes, then writes it all.
  run = thermalFrame(work, {"long.npy", "--html", "page.html"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = readFile(work / "page.html");
  EXPECT_GT(page.size(), 100'000'000u);
  EXPECT_EQ(lf(run.err), "writing page.html: 16 frames, about " +
                             std::to_string((page.size() + 500'000) / 1'000'000) +
                             " MB\nsaved page.html\n");
  EXPECT_NE(page.find("This page is " + std::to_string(page.size()) + " bytes."),
            std::string::npos);
  EXPECT_TRUE(page.ends_with("</html>\n"));
  std::size_t frames = 0;
  for (std::size_t at = page.find("class=\"frame\">"); at != std::string::npos;
       at = page.find("class=\"frame\">", at + 1)) {
    ++frames;
  }
  EXPECT_EQ(frames, 16u);
  EXPECT_NE(page.find("\"dtype\":\"\\u003ci4\""), std::string::npos);
}
#endif

// Text of the user's that lands in the page's script can't break it, nor
// pass through the page's own making.
TEST(ThermalFrameRecording, PageTakesAnyTextAsText) {
  const fs::path work = recordingWorkspace("page-text");
  fs::copy_file(work / "rec.npy", work / "@SIZE@.npy");
  const ToolRun run =
      thermalFrame(work, {"@SIZE@.npy", "--unit", "<!--<script></script>", "--html", "page.html"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = readFile(work / "page.html");
  const auto data = page.find("const DATA = ");
  ASSERT_NE(data, std::string::npos);
  const std::string literal = page.substr(data, page.find(";\n", data) - data);
  EXPECT_EQ(literal.find('<'), std::string::npos) << literal.substr(0, 200);
  EXPECT_NE(literal.find("\"unit\":\"\\u003c!--\\u003cscript>"), std::string::npos);
  EXPECT_NE(page.find("<title>thermal-frame: @SIZE@.npy</title>"), std::string::npos);
  EXPECT_NE(page.find("This page is " + std::to_string(page.size()) + " bytes."),
            std::string::npos);
}

}  // namespace
