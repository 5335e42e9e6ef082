// The history in an SQLite file: the embedded default.
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "history/backends.h"
#include "platform/files.h"

namespace history {

namespace {

// How long a statement waits for other processes' transactions to end
// before it fails: several stations' programs log into one file, and one
// that waits is not served in turn.
constexpr int kBusyTimeoutMs = 10000;

class SqliteRow final : public Row {
 public:
  explicit SqliteRow(sqlite3_stmt* statement) : statement_(statement) {}
  bool isNull(int column) const override {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
  }
  long long integer(int column) const override { return sqlite3_column_int64(statement_, column); }
  double real(int column) const override { return sqlite3_column_double(statement_, column); }
  std::string text(int column) const override {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
  }

 private:
  sqlite3_stmt* statement_;
};

// Leaves a cached statement ready for its next use, however its run ended.
struct StatementReset {
  sqlite3_stmt* statement;
  ~StatementReset() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(std::string path, std::string shown, Access access)
      : path_(std::move(path)), shown_(std::move(shown)), access_(access) {}
  ~SqliteDatabase() override {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(connection_);
  }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  Dialect dialect() const override { return Dialect::sqlite; }
  const std::string& shown() const override { return shown_; }

  // Opens the file; a missing one is created (for writing only).
  Result<> connect() {
    if (connection_) return {};
    if (access_ == Access::write && entryKind(path_.c_str()) == EntryKind::none) {
      if (auto created = create(); !created) return created;
    }
    const int flags = access_ == Access::read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (auto opened = open(path_, flags, connection_); !opened) return opened;
    sqlite3_extended_result_codes(connection_, 1);
    sqlite3_busy_timeout(connection_, kBusyTimeoutMs);
    Result<> ready = Error{shown_ + " is read-only"};
    if (access_ == Access::read || sqlite3_db_readonly(connection_, "main") != 1) {
      ready = run("PRAGMA foreign_keys = ON");
    }
    if (!ready) {
      sqlite3_close(connection_);
      connection_ = nullptr;
    }
    return ready;
  }

  Result<> run(std::string_view sql, std::span<const Value> params = {},
               const EachRow& each = {}) override {
    if (auto connected = connect(); !connected) return connected;
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
      sqlite3_stmt* statement = nullptr;
      const int rc = sqlite3_prepare_v3(connection_, sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
      if (rc != SQLITE_OK) return failure(rc);
      found = statements_.emplace(std::string(sql), statement).first;
    }
    sqlite3_stmt* statement = found->second;
    StatementReset reset{statement};
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      int rc = SQLITE_OK;
      if (const auto* whole = std::get_if<long long>(&params[i])) {
        rc = sqlite3_bind_int64(statement, at, *whole);
      } else if (const auto* real = std::get_if<double>(&params[i])) {
        rc = sqlite3_bind_double(statement, at, *real);
      } else if (const auto* text = std::get_if<std::string>(&params[i])) {
        rc = sqlite3_bind_text64(statement, at, text->data(), text->size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
      } else {
        rc = sqlite3_bind_null(statement, at);
      }
      if (rc != SQLITE_OK) return failure(rc);
    }
    for (;;) {
      const int rc = sqlite3_step(statement);
      if (rc == SQLITE_DONE) return {};
      if (rc != SQLITE_ROW) return failure(rc);
      if (each) each(SqliteRow(statement));
    }
  }

  Result<> begin() override {
    if (auto connected = connect(); !connected) return connected;
    // Readers go on while a station writes; the mode stays with the file.
    // Set here, at the first write, so that a file only opened and found
    // not to be ours is left as it was.
    if (!walSet_) {
      if (auto wal = setWal(); !wal) return wal;
      walSet_ = true;
    }
    return run("BEGIN IMMEDIATE");
  }
  Result<> commit() override { return run("COMMIT"); }
  Result<> rollback() override {
    if (!connection_ || sqlite3_get_autocommit(connection_)) return {};
    return run("ROLLBACK");
  }

 private:
  Result<> open(const std::string& path, int flags, sqlite3*& connection) const {
    // A name that starts "file:" is an ordinary file's here, not a URI.
    const std::string name = path.rfind("file:", 0) == 0 ? "./" + path : path;
    if (sqlite3_open_v2(name.c_str(), &connection, flags, nullptr) == SQLITE_OK) return {};
    Error error{shown_ + ": " +
                (connection ? sqlite3_errmsg(connection) : "out of memory for SQLite")};
    sqlite3_close(connection);
    connection = nullptr;
    return error;
  }

  // A new file takes its name only once it is an SQLite database in WAL
  // mode: several stations that find it missing each make one beside it,
  // and the first to name its own wins; the others open that one. None of
  // them ever opens a file another is still making.
  Result<> create() {
    char temporary[kPathCapacity];
    GrowingFile file;
    if (const int error =
            createGrowingFileBeside(path_.c_str(), temporary, sizeof temporary, file)) {
      return Error{shown_ + " cannot be created: " + std::strerror(error)};
    }
    (void)closeFile(file);
    sqlite3* fresh = nullptr;
    auto made = open(temporary, SQLITE_OPEN_READWRITE, fresh);
    if (made) {
      const int rc = sqlite3_exec(fresh, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) made = Error{shown_ + ": " + sqlite3_errmsg(fresh)};
    }
    sqlite3_close(fresh);
    if (made) {
      const int error = nameGrowingFile(temporary, path_.c_str(), false);
      if (error == 0) return {};
      if (error != EEXIST) made = Error{shown_ + " cannot be created: " + std::strerror(error)};
    }
    (void)removeFile(temporary);
    return made;
  }

  // A file made elsewhere (an empty one, one the sqlite3 shell loaded from
  // SQL text) may be in another journal mode until its first write here.
  // Two stations switching one at once each hold a read lock the other waits
  // on, and SQLite fails one of them at once rather than wait: that one tries
  // again, and then finds the file switched.
  Result<> setWal() {
    std::string mode;
    auto read = run("PRAGMA journal_mode", {}, [&](const Row& row) { mode = row.text(0); });
    if (!read) return read;
    if (mode == "wal") return {};
    constexpr int kAttempts = 100;
    for (int attempt = 1;; ++attempt) {
      const int rc =
          sqlite3_exec(connection_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) return {};
      if ((rc & 0xff) != SQLITE_BUSY || attempt == kAttempts) return failure(rc);
    }
  }

  Error failure(int rc) const {
    if ((rc & 0xff) == SQLITE_NOTADB) return Error{shown_ + " is not an SQLite database"};
    return Error{shown_ + ": " + sqlite3_errmsg(connection_)};
  }

  std::string path_, shown_;
  Access access_;
  sqlite3* connection_ = nullptr;
  bool walSet_ = false;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

}  // namespace

Result<std::unique_ptr<Database>> openSqlite(const Location& where, Access access) {
  const char* path = where.path.c_str();
  const EntryKind kind = entryKind(path);
  if (kind == EntryKind::directory) return Error{where.shown + " is a folder, not a database"};
  if (kind == EntryKind::other) return Error{where.shown + " is not a regular file"};
  if (access == Access::read && kind == EntryKind::none) {
    return Error{where.shown + " does not exist"};
  }
  if (access == Access::write) {
    // SQLite keeps its journal beside the database, in new files.
    if (const int error = probeRoomBeside(path)) {
      if (kind == EntryKind::none) {
        return Error{
            where.shown + " cannot be created: " +
            (error == ENOENT ? std::string("its folder does not exist") : std::strerror(error))};
      }
      return Error{where.shown + " cannot be written: its folder takes no new files (" +
                   std::strerror(error) + ")"};
    }
  }
  auto db = std::make_unique<SqliteDatabase>(where.path, where.shown, access);
  // A missing file is left missing until the first transaction writes.
  if (kind != EntryKind::none) {
    if (auto connected = db->connect(); !connected) return Error{connected.error()};
  }
  return std::unique_ptr<Database>(std::move(db));
}

}  // namespace history
