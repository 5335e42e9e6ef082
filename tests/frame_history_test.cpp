// thermal-frame --history over small histories logged in process into real
// SQLite files: each camera's last run, the figures over the cameras worked
// out by hand, limits judged again, the filters, the outputs, and what is
// refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "formats/file_kind.h"
#include "history/history.h"
#include "tests/frame_fixtures.h"

namespace {

using namespace frame_fixtures;

// A logged run: its camera, station, time, verdict and failed figures, and
// its figures.
struct Logged {
  std::string camera, station, time;
  std::optional<std::string> verdict;
  std::vector<std::string> failed;
  std::vector<std::pair<std::string, double>> figures;
};

// Five cameras, A to E, whose last runs hold noise.median 1 to 5,
// suspect_pixels.count 0, 10, 2, 2, 4 and, for A and C alone, a NETD of 50
// and 70. A's two earlier runs, and B's, hold figures the last runs leave
// behind. C was logged without limits.
const std::vector<Logged> kFleet = {
    {"A",
     "bench-1",
     "2026-12-01T08:00:00.000Z",
     "FAIL",
     {"noise.median"},
     {{"noise.median", 9}, {"suspect_pixels.count", 90}}},
    {"B",
     "bench-2",
     "2026-12-01T09:00:00.000Z",
     "PASS",
     {},
     {{"noise.median", 8}, {"suspect_pixels.count", 80}}},
    {"A",
     "bench-1",
     "2026-12-02T08:00:00.000Z",
     "FAIL",
     {"noise.median"},
     {{"noise.median", 7}, {"suspect_pixels.count", 70}}},
    {"A",
     "bench-1",
     "2026-12-10T08:00:00.000Z",
     "PASS",
     {},
     {{"noise.median", 1}, {"suspect_pixels.count", 0}, {"response.netd.median", 50}}},
    {"B",
     "bench-2",
     "2026-12-10T09:00:00.000Z",
     "FAIL",
     {"suspect_pixels.count"},
     {{"noise.median", 2}, {"suspect_pixels.count", 10}}},
    {"C",
     "bench-1",
     "2026-12-11T08:00:00.000Z",
     std::nullopt,
     {},
     {{"noise.median", 3}, {"suspect_pixels.count", 2}, {"response.netd.median", 70}}},
    {"D",
     "bench-2",
     "2026-12-11T09:30:00.125Z",
     "FAIL",
     {"noise.median"},
     {{"noise.median", 4}, {"suspect_pixels.count", 2}}},
    {"E",
     "bench-2",
     "2026-12-12T10:00:00.000Z",
     "PASS",
     {},
     {{"noise.median", 5}, {"suspect_pixels.count", 4}}},
};

// A history holding `runs`, logged as thermal-frame logs them: a file made
// anew, or a database of a server.
void logRuns(const std::string& db, const std::vector<Logged>& runs) {
  const Result<history::Location> where = history::parseLocation(db);
  ASSERT_TRUE(where) << where.error();
  if (where->kind == history::Location::Kind::file) fs::remove(db);
  Result<std::unique_ptr<history::Database>> opened = history::openForLogging(*where);
  ASSERT_TRUE(opened) << opened.error();
  for (const Logged& l : runs) {
    history::RunRecord run;
    run.time = l.time;
    run.camera = l.camera;
    run.station = l.station;
    run.version = "1.1.0";
    run.command = R"(["thermal-frame","cold.npy","--log","results.db"])";
    run.verdict = l.verdict;
    run.failed = l.failed;
    if (l.verdict) run.limits = R"({"noise.median": {"max": 3.5}})";
    run.report = "{}";
    run.figures = l.figures;
    const Result<long long> id = history::logRun(**opened, run);
    ASSERT_TRUE(id) << id.error();
  }
}

fs::path historyWorkspace(const std::string& name) {
  const fs::path work = testProgramDirectory() / "runs" / "history" / name;
  fs::remove_all(work);
  fs::create_directories(work);
  logRuns((work / "results.db").string(), kFleet);
  std::ofstream(work / "limits.json")
      << R"({"noise.median": {"max": 3.5}, "suspect_pixels.count": {"max": 5}})";
  return work;
}

const std::string kCameras =
    "history  results.db: 5 cameras, 8 runs\n"
    "camera   A  3 runs; last: run 4, 2026-12-10T08:00:00.000Z, station bench-1, PASS\n"
    "camera   B  2 runs; last: run 5, 2026-12-10T09:00:00.000Z, station bench-2, FAIL "
    "suspect_pixels.count\n"
    "camera   C  1 run; last: run 6, 2026-12-11T08:00:00.000Z, station bench-1, no verdict\n"
    "camera   D  1 run; last: run 7, 2026-12-11T09:30:00.125Z, station bench-2, FAIL "
    "noise.median\n"
    "camera   E  1 run; last: run 8, 2026-12-12T10:00:00.000Z, station bench-2, PASS\n";

// Over the last runs: noise.median 1 to 5 has its 5th percentile at 0.2 of
// the way from 1 to 2, its 95th at 0.8 from 4 to 5; the counts 0, 2, 2, 4, 10
// at 0.2 from 0 to 2 and 0.8 from 4 to 10; the two NETDs 50 and 70 at 0.05
// and 0.95 of the way. The older runs' figures count for nothing.
TEST(History, ReportsEachCamerasLastRunAndTheFiguresOverThem) {
  const fs::path work = historyWorkspace("text");
  ToolRun run = thermalFrame(work, {"--history", "results.db"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(lf(run.out),
            kCameras +
                "figures  over each camera's last run; failed as logged\n"
                "  figure                        cameras  median   p5  p95   min   max  failed\n"
                "  noise.median                        5       3  1.2  4.8   1 A   5 E       1\n"
                "  response.netd.median                2      60   51   69  50 A  70 C       0\n"
                "  response.responsivity.median        0       -    -    -     -     -       0\n"
                "  response.prnu_percent               0       -    -    -     -     -       0\n"
                "  suspect_pixels.count                5       2  0.4  8.8   0 A  10 B       1\n"
                "  uniformity.total                    0       -    -    -     -     -       0\n");

  // Judged again by other limits: the figures are theirs, and so are the
  // failures, whatever the runs were logged with. Still a report: status 0.
  run = thermalFrame(work, {"--history", "results.db", "--limits", "limits.json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lf(run.out),
            kCameras +
                "figures  over each camera's last run; failed against the limits\n"
                "  figure                cameras  median   p5  p95  min   max  failed\n"
                "  noise.median                5       3  1.2  4.8  1 A   5 E       2\n"
                "  suspect_pixels.count        5       2  0.4  8.8  0 A  10 B       1\n"
                "limits   5 cameras: 2 would pass, 3 would fail (noise.median 2, "
                "suspect_pixels.count 1)\n"
                "         B run 5: suspect_pixels.count 10 above 5\n"
                "         D run 7: noise.median 4 above 3.5\n"
                "         E run 8: noise.median 5 above 3.5\n");
}

TEST(History, JsonHoldsTheSameFigures) {
  const fs::path work = historyWorkspace("json");
  ToolRun run = thermalFrame(work, {"--history", "results.db", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["rejudged"], nullptr);
  EXPECT_EQ(json["database"], "results.db");
  EXPECT_EQ(
      json["filter"],
      nlohmann::json::parse(R"({"camera": null, "station": null, "since": null, "until": null})"));
  ASSERT_EQ(json["cameras"].size(), 5u);
  EXPECT_EQ(json["cameras"][1], nlohmann::json::parse(R"({"camera": "B", "runs": 2,
      "last": {"id": 5, "time": "2026-12-10T09:00:00.000Z", "station": "bench-2",
               "verdict": "FAIL", "failed": ["suspect_pixels.count"]}})"));
  // Logged without limits: neither a verdict nor failed figures.
  EXPECT_EQ(json["cameras"][2]["last"]["verdict"], nullptr);
  EXPECT_EQ(json["cameras"][2]["last"]["failed"], nullptr);
  EXPECT_EQ(json["cameras"][0]["last"]["failed"], nlohmann::json::array());
  EXPECT_EQ(json["figures"]["suspect_pixels.count"], nlohmann::json::parse(R"({"cameras": 5,
      "median": 2, "p5": 0.4, "p95": 8.8, "min": 0, "max": 10, "min_camera": "A",
      "max_camera": "B", "failed": 1})"));
  EXPECT_EQ(json["figures"]["response.netd.median"]["p5"], 51.0);
  EXPECT_EQ(json["figures"]["response.netd.median"]["p95"], 69.0);
  // A figure no last run holds.
  EXPECT_EQ(json["figures"]["uniformity.total"], nlohmann::json::parse(R"({"cameras": 0,
      "median": null, "p5": null, "p95": null, "min": null, "max": null,
      "min_camera": null, "max_camera": null, "failed": 0})"));

  run = thermalFrame(work, {"--history", "results.db", "--json", "--limits", "limits.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["figures"].size(), 2u);
  EXPECT_EQ(json["rejudged"], nlohmann::json::parse(R"({"cameras": 5, "pass": 2, "fail": 3,
      "by_figure": {"noise.median": 2, "suspect_pixels.count": 1},
      "failing": [{"camera": "B", "run": 5, "failed": ["suspect_pixels.count"]},
                  {"camera": "D", "run": 7, "failed": ["noise.median"]},
                  {"camera": "E", "run": 8, "failed": ["noise.median"]}]})"));
}

// The table: a row per camera's last run and figure it holds, to a file
// (staged, named once written) or to standard output, the report then on
// standard error.
TEST(History, TableOfTheLastRunsFigures) {
  const fs::path work = historyWorkspace("csv");
  const std::string table =
      "camera,run,time,station,verdict,figure,value\n"
      "A,4,2026-12-10T08:00:00.000Z,bench-1,PASS,noise.median,1\n"
      "A,4,2026-12-10T08:00:00.000Z,bench-1,PASS,suspect_pixels.count,0\n"
      "B,5,2026-12-10T09:00:00.000Z,bench-2,FAIL,noise.median,2\n"
      "B,5,2026-12-10T09:00:00.000Z,bench-2,FAIL,suspect_pixels.count,10\n"
      "C,6,2026-12-11T08:00:00.000Z,bench-1,,noise.median,3\n"
      "C,6,2026-12-11T08:00:00.000Z,bench-1,,suspect_pixels.count,2\n"
      "D,7,2026-12-11T09:30:00.125Z,bench-2,FAIL,noise.median,4\n"
      "D,7,2026-12-11T09:30:00.125Z,bench-2,FAIL,suspect_pixels.count,2\n"
      "E,8,2026-12-12T10:00:00.000Z,bench-2,PASS,noise.median,5\n"
      "E,8,2026-12-12T10:00:00.000Z,bench-2,PASS,suspect_pixels.count,4\n";
  ToolRun run = thermalFrame(
      work, {"--history", "results.db", "--limits", "limits.json", "--csv", "figures.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "saved figures.csv" + std::string(kLineEnd));
  EXPECT_TRUE(run.out.starts_with("history  results.db: 5 cameras, 8 runs")) << run.out;
  EXPECT_EQ(readFile(work / "figures.csv"), table);
  // A table it wrote is replaced; it is a table of the history's figures.
  run = thermalFrame(work, {"--history", "results.db", "--camera", "A", "--csv", "figures.csv",
                            "--limits", "limits.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(work / "figures.csv"), table.substr(0, table.find("B,5")));

  run = thermalFrame(
      work, {"--history", "results.db", "--limits", "limits.json", "--csv", "-", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lf(run.out), table);
  EXPECT_EQ(nlohmann::json::parse(run.err)["rejudged"]["fail"], 3);
}

// The page: the --json object, every run picked and each figure's values
// by run, and the limits, in one file staged as the other outputs are; a
// page it wrote is replaced.
TEST(History, PageHoldsEveryRunPicked) {
  const fs::path work = historyWorkspace("page");
  for (int round = 0; round < 2; ++round) {
    const ToolRun run = thermalFrame(work, {"--history", "results.db", "--limits", "limits.json",
                                            "--html", "history.html", "--csv", "figures.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lf(run.err), "saved figures.csv\nsaved history.html\n");
  }
  const std::string page = readFile(work / "history.html");
  EXPECT_TRUE(page.starts_with(kPageStart)) << page.substr(0, 100);
  EXPECT_EQ(fileKindOf((work / "history.html").string()).kind, FileKind::page);
  // The data as a script's literal: each run (the older ones too), and the
  // values of each figure by run.
  for (const char* piece : {R"("runs":[{"id":1,"time":"2026-12-01T08:00:00.000Z")",
                            R"("values":{"noise.median":[[1,9.0],[2,8.0],[3,7.0],[4,1.0],)",
                            R"("limits":{"noise.median":{"min":null,"max":3.5},)",
                            R"("rejudged":{"cameras":5,"pass":2,"fail":3,)"}) {
    EXPECT_NE(page.find(piece), std::string::npos) << piece;
  }
}

// --camera, --station, --since and --until pick the runs; each camera's last
// run is its last of them. A history without such a run says so, status 0.
TEST(History, FiltersPickTheRuns) {
  const fs::path work = historyWorkspace("filters");
  const struct {
    std::vector<std::string> args;
    std::string cameras;  // CAMERA:RUNS:LAST ...
  } cases[] = {
      {{"--camera", "A"}, "A:3:4"},
      {{"--station", "bench-2"}, "B:2:5 D:1:7 E:1:8"},
      {{"--since", "2026-12-11"}, "C:1:6 D:1:7 E:1:8"},
      // A day given to --until is included whole.
      {{"--until", "2026-12-02"}, "A:2:3 B:1:2"},
      {{"--since", "2026-12-11T09:30:00.125Z", "--until", "2026-12-11T09:30:00.125"}, "D:1:7"},
      {{"--since", "2026-12-11T09:30", "--until", "2026-12-11T09:30Z"}, "D:1:7"},
      {{"--station", "bench-1", "--since", "2026-12-02", "--until", "2026-12-10T08:00"}, "A:2:4"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--history", "results.db", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = thermalFrame(work, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    std::string cameras;
    for (const auto& camera : json["cameras"]) {
      cameras += (cameras.empty() ? "" : " ") + camera["camera"].get<std::string>() + ":" +
                 std::to_string(camera["runs"].get<int>()) + ":" +
                 std::to_string(camera["last"]["id"].get<int>());
    }
    EXPECT_EQ(cameras, c.cameras) << c.args[0] << " " << c.args[1];
  }
  // A's last run up to 2 December is its second, noise 7.
  const ToolRun upTo = thermalFrame(
      work, {"--history", "results.db", "--json", "--camera", "A", "--until", "2026-12-02"});
  const nlohmann::json json = nlohmann::json::parse(upTo.out);
  EXPECT_EQ(json["figures"]["noise.median"]["median"], 7.0);
  // The filter as it was applied: a day's times whole.
  EXPECT_EQ(json["filter"], nlohmann::json::parse(R"({"camera": "A", "station": null,
      "since": null, "until": "2026-12-02T23:59:59.999Z"})"));

  // No output is written for a history without a run picked.
  for (const char* camera : {"Z", "a"}) {
    const ToolRun run =
        thermalFrame(work, {"--history", "results.db", "--camera", camera, "--csv", "z.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "no run in results.db matches --camera " + std::string(camera) + kLineEnd);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(fs::exists(work / "z.csv"));
  }
}

// Names as the database holds them, whatever they hold: escaped on the
// terminal, quoted in the table, verbatim in JSON.
TEST(History, NamesReachEachOutputSafely) {
  const fs::path work = testProgramDirectory() / "runs" / "history" / "names";
  fs::remove_all(work);
  fs::create_directories(work);
  const std::string camera = "he said \"hi\", twice";
  const std::string station = "bench\x1b[2J";
  logRuns((work / "results.db").string(),
          {{camera, station, "2026-12-10T08:00:00.000Z", "PASS", {}, {{"noise.median", 1.5}}}});
  ToolRun run = thermalFrame(work, {"--history", "results.db", "--csv", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lf(run.out),
            "camera,run,time,station,verdict,figure,value\n"
            "\"he said \"\"hi\"\", twice\",1,2026-12-10T08:00:00.000Z,bench\x1b[2J,PASS,"
            "noise.median,1.5\n");
  EXPECT_NE(run.err.find("camera   he said \"hi\", twice  1 run; last: run 1, "
                         "2026-12-10T08:00:00.000Z, station bench\\x1b[2J, PASS"),
            std::string::npos)
      << run.err;
  run = thermalFrame(work, {"--history", "results.db", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["cameras"][0]["camera"], camera);
  EXPECT_EQ(json["cameras"][0]["last"]["station"], station);
  EXPECT_EQ(json["figures"]["noise.median"]["max_camera"], camera);
}

// The same history on the tests' PostgreSQL server, in a database of its
// own, reads back as from the file: the cameras, the figures, the cameras
// judged again and the filters.
TEST(History, AServerReportsAsTheFileDoes) {
  const char* server = std::getenv("THERMAL_TEST_POSTGRES");
  if (server == nullptr || *server == '\0')
    GTEST_SKIP() << "no test server (THERMAL_TEST_POSTGRES)";
  const std::string url = server;
  const std::string name = "thermal_history_report";
  {
    const Result<history::Location> where = history::parseLocation(url);
    ASSERT_TRUE(where) << where.error();
    Result<std::unique_ptr<history::Database>> db = history::openDatabase(*where);
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE((*db)->run("drop database if exists " + name));
    ASSERT_TRUE((*db)->run("create database " + name));
  }
  const std::string own = url.substr(0, url.rfind('/') + 1) + name;
  logRuns(own, kFleet);
  const fs::path work = historyWorkspace("server");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {},
           {"--limits", "limits.json"},
           {"--camera", "A", "--until", "2026-12-02"},
           {"--station", "bench-2", "--since", "2026-12-11T09:30"}}) {
    std::vector<std::string> fromFile = {"--history", "results.db", "--json"};
    fromFile.insert(fromFile.end(), args.begin(), args.end());
    std::vector<std::string> fromServer = fromFile;
    fromServer[1] = own;
    const ToolRun file = thermalFrame(work, fromFile);
    const ToolRun served = thermalFrame(work, fromServer);
    ASSERT_EQ(file.status, 0) << file.err;
    ASSERT_EQ(served.status, 0) << served.err;
    nlohmann::json expected = nlohmann::json::parse(file.out);
    expected["database"] = own;
    EXPECT_EQ(nlohmann::json::parse(served.out), expected) << served.out;
  }
}

// A history that can't be read, and outputs that would lose a file, are
// refused with one line and status 2, nothing written.
TEST(History, RefusedWithoutOutput) {
  const fs::path work = historyWorkspace("refused");
  std::ofstream(work / "notes.txt") << "not a database\n";
  std::ofstream(work / "mine.csv") << "a,b\nmy,own\n";
  std::ofstream(work / "bad.json") << R"({"noise.median": {"most": 2}})";
  const std::set<std::string> laidOut = namesIn(work);
  const std::string noFile = std::strerror(ENOENT);
  const struct {
    std::vector<std::string> args;
    std::string message;  // empty: only its status and the names are checked
  } cases[] = {
      {{"--history", "missing.db"}, ""},
      {{"--history", "notes.txt"}, ""},
      {{"--history", "results.db", "--csv", "results.db"},
       "--csv results.db is the history database"},
      {{"--history", "results.db", "--csv", "./limits.json", "--limits", "limits.json"},
       "--csv ./limits.json is the limits file"},
      {{"--history", "results.db", "--csv", "mine.csv"},
       "--csv mine.csv is not a table of a history's figures; choose another name or remove it"},
      {{"--history", "results.db", "--csv", "no-such-folder/f.csv"},
       "cannot write no-such-folder/f.csv: " + noFile},
      {{"--history", "results.db", "--limits", "bad.json"},
       "bad.json: \"noise.median\": \"most\" is neither \"min\" nor \"max\""},
      {{"--history", "results.db", "--png", "out.png"},
       "--png draws a frame; --history reports runs"},
  };
  for (const auto& c : cases) {
    const ToolRun run = thermalFrame(work, c.args);
    EXPECT_EQ(run.status, 2) << c.args[1];
    EXPECT_EQ(run.out, "") << c.args[1];
    const std::string err = lf(run.err);
    EXPECT_TRUE(err.starts_with("thermal-frame: ") && err.ends_with("\n") &&
                std::count(err.begin(), err.end(), '\n') == 1)
        << err;
    if (!c.message.empty()) {
      EXPECT_EQ(err, "thermal-frame: " + c.message + "\n");
    }
    EXPECT_EQ(namesIn(work), laidOut) << c.args[1];
  }
}

}  // namespace
