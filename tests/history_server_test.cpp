// The server backend against a real PostgreSQL server (the test command
// starts one and names it in THERMAL_TEST_POSTGRES): values through bound
// parameters and back, transactions, and the connections a server refuses.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "history/backends.h"
#include "history/history.h"
#include "history/location.h"
#include "tests/history_fixtures.h"
#include "tests/tool_process.h"

namespace {

using history::Database;
using history::Location;
using history::Value;

// The server the test command started: postgresql://USER@HOST:PORT/NAME.
std::optional<Location> testServer() {
  const char* url = std::getenv("THERMAL_TEST_POSTGRES");
  if (!url || !*url) return std::nullopt;
  auto where = history::parseLocation(url);
  EXPECT_TRUE(where) << where.error();
  return where ? std::optional<Location>(*where) : std::nullopt;
}

#define REQUIRE_SERVER(where)                                             \
  auto where##_found = testServer();                                      \
  if (!where##_found) GTEST_SKIP() << "THERMAL_TEST_POSTGRES is not set"; \
  Location where = *where##_found

void setVariable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

// A TCP port on 127.0.0.1: listening without ever answering, or closed.
class Port {
 public:
  explicit Port(bool listen) {
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    number = ntohs(address.sin_port);
    if (listen)
      ::listen(socket_, 16);
    else
      close();
  }
  ~Port() {
    close();
  }
  int number = 0;

 private:
  void close() {
    if (closed_) return;
    closed_ = true;
#ifdef _WIN32
    closesocket(socket_);
#else
    ::close(socket_);
#endif
  }
#ifdef _WIN32
  SOCKET socket_;
#else
  int socket_;
#endif
  bool closed_ = false;
};

// The passwords of the test's password file (PGPASSFILE): text no message
// may hold.
std::vector<std::string> passwords() {
  std::vector<std::string> found;
  const char* file = std::getenv("PGPASSFILE");
  if (!file) return found;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    auto last = line.rfind(':');
    if (last != std::string::npos && last + 1 < line.size()) found.push_back(line.substr(last + 1));
  }
  return found;
}

TEST(HistoryServer, ValuesGoInAsParametersAndComeBackAsTheyWere) {
  REQUIRE_SERVER(where);
  auto db = history::openServer(where);
  ASSERT_TRUE(db) << db.error();
  EXPECT_EQ((*db)->dialect(), history::Dialect::postgresql);
  ASSERT_TRUE(
      (*db)->run("CREATE TEMPORARY TABLE t (n integer, b bigint, r double precision, "
                 "s text, x text)"));

  // Text: empty, quotes and a question mark that are not SQL, characters
  // beyond ASCII (two and three UTF-8 bytes, and one beyond 16 bits), and
  // text longer than any buffer of the driver's.
  std::string long_text(300000, 'y');
  long_text[123456] = 'Z';
  std::vector<std::vector<Value>> rows = {
      {1LL, 9007199254740993LL, 0.1, std::string(""), Value{}},
      {2LL, -1LL, -1e300, std::string("it's a ? -- not; SQL"), std::string("x")},
      {3LL, 0LL, 5e-324,
       std::string("35 \xC2\xB0"
                   "C \xE2\x80\x94 \xF0\x9F\x8C\xA1"),
       std::string("")},
      {4LL, 42LL, 1.0 / 3.0, long_text, Value{}},
  };
  for (const auto& row : rows) ASSERT_TRUE((*db)->run("INSERT INTO t VALUES (?, ?, ?, ?, ?)", row));

  std::vector<std::vector<Value>> back;
  ASSERT_TRUE((*db)->run("SELECT n, b, r, s, x FROM t WHERE n >= ? ORDER BY n",
                         std::vector<Value>{1LL}, [&](const history::Row& row) {
                           auto& values = back.emplace_back();
                           values.emplace_back(row.integer(0));
                           values.emplace_back(row.integer(1));
                           values.emplace_back(row.real(2));
                           values.emplace_back(row.text(3));
                           if (row.isNull(4))
                             values.emplace_back();
                           else
                             values.emplace_back(row.text(4));
                         }));
  EXPECT_EQ(back, rows);

  long long matches = -1;
  ASSERT_TRUE((*db)->run("SELECT count(*) FROM t WHERE s = ?",
                         std::vector<Value>{std::string("it's a ? -- not; SQL")},
                         [&](const history::Row& row) { matches = row.integer(0); }));
  EXPECT_EQ(matches, 1);

  // A statement run again from a row of its own result, then on its own.
  const std::string sql = "SELECT n FROM t WHERE n <= ? ORDER BY n";
  std::vector<long long> pairs;
  ASSERT_TRUE((*db)->run(sql, std::vector<Value>{2LL}, [&](const history::Row& outer) {
    const long long n = outer.integer(0);
    EXPECT_TRUE((*db)->run(sql, std::vector<Value>{n}, [&](const history::Row& inner) {
      pairs.push_back(n * 10 + inner.integer(0));
    }));
  }));
  EXPECT_EQ(pairs, (std::vector<long long>{11, 21, 22}));
  pairs.clear();
  ASSERT_TRUE((*db)->run(sql, std::vector<Value>{1LL},
                         [&](const history::Row& row) { pairs.push_back(row.integer(0)); }));
  EXPECT_EQ(pairs, (std::vector<long long>{1}));
}

TEST(HistoryServer, ATransactionIsKeptWholeOrNotAtAll) {
  REQUIRE_SERVER(where);
  auto db = history::openServer(where);
  ASSERT_TRUE(db) << db.error();
  auto& d = **db;
  ASSERT_TRUE(d.run("CREATE TEMPORARY TABLE t (n integer primary key)"));
  auto rows = [&] {
    long long count = 0;
    EXPECT_TRUE(d.run("SELECT count(*) FROM t", {},
                      [&](const history::Row& row) { count = row.integer(0); }));
    return count;
  };

  ASSERT_TRUE(d.begin());
  ASSERT_TRUE(d.run("INSERT INTO t VALUES (1)"));
  ASSERT_TRUE(d.rollback());
  EXPECT_EQ(rows(), 0);

  ASSERT_TRUE(d.begin());
  ASSERT_TRUE(d.run("INSERT INTO t VALUES (1)"));
  auto twice = d.run("INSERT INTO t VALUES (1)");
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().find(where.shown + ": "), std::string::npos) << twice.error();
  EXPECT_EQ(twice.error().find('\n'), std::string::npos) << twice.error();
  ASSERT_TRUE(d.rollback());
  EXPECT_EQ(rows(), 0);

  ASSERT_TRUE(d.begin());
  ASSERT_TRUE(d.run("INSERT INTO t VALUES (1)"));
  ASSERT_TRUE(d.run("INSERT INTO t VALUES (2)"));
  ASSERT_TRUE(d.commit());
  EXPECT_EQ(rows(), 2);

  // Outside a transaction each statement stands alone again.
  ASSERT_TRUE(d.run("INSERT INTO t VALUES (3)"));
  EXPECT_EQ(rows(), 3);
}

// A role with a password: the password file the test command made holds its
// right password for the tests' database and a wrong one for any other.
TEST(HistoryServer, APasswordComesFromThePasswordFile) {
  REQUIRE_SERVER(where);
  where.user = "thermal_password";
  auto db = history::openServer(where);
  ASSERT_TRUE(db) << db.error();
  ASSERT_TRUE((*db)->run("SELECT 1"));
}

struct Refusal {
  const char* name;
  // Changes the test server's location into the refused one; gives the
  // "HOST:PORT" the line must name, and the text it must hold.
  void (*change)(Location& where, const Port& silent, const Port& closed);
  const char* says;
  const char* driver = nullptr;  // THERMAL_ODBC_DRIVER while connecting
};

const Refusal kRefusals[] = {
    {"a closed port",
     [](Location& where, const Port&, const Port& closed) {
       where.host = "127.0.0.1";
       where.port = closed.number;
     },
     "cannot connect to"},
    {"a server that never answers",
     [](Location& where, const Port& silent, const Port&) {
       where.host = "127.0.0.1";
       where.port = silent.number;
     },
     "cannot connect to"},
    {"a wrong password",
     [](Location& where, const Port&, const Port&) {
       where.user = "thermal_password";
       where.database = "postgres";
     },
     "password authentication failed"},
    {"a database that does not exist",
     [](Location& where, const Port&, const Port&) { where.database = "no_such_database"; },
     "no_such_database"},
    {"a driver that is not installed", [](Location&, const Port&, const Port&) {},
     "THERMAL_ODBC_DRIVER", "No Such Driver"},
};

TEST(HistoryServer, RefusedConnectionsSayWhyInOneLineWithinTenSeconds) {
  REQUIRE_SERVER(server);
  Port silent(true), closed(false);
  const char* chosen = std::getenv("THERMAL_ODBC_DRIVER");
  std::string driver = chosen ? chosen : "";
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    Location where = server;
    refusal.change(where, silent, closed);
    where.shown = "postgresql://" + where.user + "@" + where.host + ":" +
                  std::to_string(where.port) + "/" + where.database;
    if (refusal.driver) setVariable("THERMAL_ODBC_DRIVER", refusal.driver);
    auto start = std::chrono::steady_clock::now();
    auto db = history::openServer(where);
    auto took = std::chrono::steady_clock::now() - start;
    if (refusal.driver) setVariable("THERMAL_ODBC_DRIVER", chosen ? driver.c_str() : nullptr);

    ASSERT_FALSE(db);
    const std::string& line = db.error();
    std::cout << refusal.name << ": " << line << " ("
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms)\n";
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(line.rfind(where.shown + ": ", 0), 0u) << line;
    if (!refusal.driver) {
      EXPECT_NE(line.find(where.host + ":" + std::to_string(where.port)), std::string::npos)
          << line;
    }
    EXPECT_NE(line.find(refusal.says), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    for (const auto& password : passwords()) {
      EXPECT_EQ(line.find(password), std::string::npos) << line;
    }
  }
}

// ------------------------------------------------- stations at once, a kill

// A database of the test's own on the server, made afresh, as a URL.
std::string freshDatabase(const Location& server, const std::string& name) {
  auto admin = history::openServer(server);
  EXPECT_TRUE(admin) << admin.error();
  if (!admin) return {};
  EXPECT_TRUE((*admin)->run("DROP DATABASE IF EXISTS " + name));
  EXPECT_TRUE((*admin)->run("CREATE DATABASE " + name));
  return "postgresql://" + server.user + "@" + server.host + ":" + std::to_string(server.port) +
         "/" + name;
}

// A working folder of its own for a writer (on Windows its standard error
// goes to a file beside it).
fs::path workingFolder(const std::string& name) {
  const auto folder = testProgramDirectory() / "runs" / "history_server" / name;
  fs::create_directories(folder);
  return folder;
}

long long count(Database& db, const std::string& sql, std::vector<Value> params = {}) {
  long long n = -1;
  auto done = db.run(sql, params, [&](const history::Row& row) { n = row.integer(0); });
  EXPECT_TRUE(done) << done.error();
  return n;
}

std::unique_ptr<Database> logging(const std::string& url) {
  auto db = history::openForLogging(*history::parseLocation(url));
  EXPECT_TRUE(db) << db.error();
  return db ? std::move(*db) : nullptr;
}

// Runs that lack an input or a figure of the writer's 200.
long long brokenRuns(Database& db) {
  return count(db,
               "SELECT count(*) FROM runs r WHERE (SELECT count(*) FROM inputs i WHERE i.run = "
               "r.id) != 3 OR (SELECT count(*) FROM figures f WHERE f.run = r.id) != 200");
}

// Four stations' first runs into a database without the tables: each finds
// them missing, one creates them while the others wait.
TEST(HistoryServer, FourStationsLogIntoOneDatabaseAtOnce) {
  REQUIRE_SERVER(server);
  const auto url = freshDatabase(server, "four_stations");
  const fs::path writer = testProgramDirectory() / WRITER_PROGRAM;
  ToolRun runs[4];
  std::vector<std::thread> stations;
  for (int i = 0; i < 4; ++i) {
    stations.emplace_back([&, i] {
      const auto camera = "CAM-" + std::to_string(i);
      runs[i] = runTool(writer, workingFolder(camera), {url, camera, "25"});
    });
  }
  for (auto& station : stations) station.join();
  std::set<std::string> lines;
  for (const auto& run : runs) {
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) lines.insert(line);
  }
  EXPECT_EQ(lines.size(), 100u);  // each run its own id
  auto db = logging(url);
  ASSERT_TRUE(db);
  EXPECT_EQ(count(*db, "SELECT count(*) FROM schema_version"), 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(
        count(*db, "SELECT count(*) FROM runs WHERE camera = ?", {"CAM-" + std::to_string(i)}), 25);
  }
  EXPECT_EQ(brokenRuns(*db), 0);
}

// The server drops the transaction of a connection that is gone.
TEST(HistoryServer, AWriterKilledWhileItLogsLeavesWholeRunsOnly) {
  REQUIRE_SERVER(server);
  const auto url = freshDatabase(server, "killed_writer");
  const fs::path writer = testProgramDirectory() / WRITER_PROGRAM;
  auto watch = logging(url);
  ASSERT_TRUE(watch);
  // The tables first, so that watching never runs a statement that fails.
  ASSERT_TRUE(history::logRun(*watch, sampleRun("FIRST", "s", "2026-12-14T08:00:00.000Z", 1, 200)));
  long long before = 1;
  for (int round = 0; round < 3; ++round) {
    RunOptions options;
    options.interruption = RunOptions::Interruption::kill;
    // Killed once it has stored three more runs: likely inside the next.
    options.interruptWhen = [&] {
      long long stored = 0;
      return watch->run("SELECT count(*) FROM runs", {}, [&](const history::Row& row) {
        stored = row.integer(0);
      }) && stored >= before + 3;
    };
    const auto run = runTool(writer, workingFolder("killed"), {url, "CAM", "0"}, options);
    ASSERT_EQ(run.status, 137) << run.err;
    const long long stored = count(*watch, "SELECT count(*) FROM runs");
    EXPECT_GE(stored, before + 3);
    EXPECT_EQ(brokenRuns(*watch), 0);
    before = stored;
  }
}

}  // namespace
