// One connection to a history database, SQLite or a server through ODBC: SQL
// in, rows out. Every value reaches the database as a bound parameter, never
// spliced into the SQL.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "history/location.h"

namespace history {

// The SQL the two kinds of database differ in (the schema's column types,
// where the schema's version is kept).
enum class Dialect { sqlite, postgresql };

// A parameter or a column's value: NULL, a whole number, a real or a text.
using Value = std::variant<std::monostate, long long, double, std::string>;

// One row of a result, valid during the call it is handed to. Columns count
// from 0.
class Row {
 public:
  virtual ~Row() = default;
  virtual bool isNull(int column) const = 0;
  virtual long long integer(int column) const = 0;
  virtual double real(int column) const = 0;
  // A real as text has the digits the database gives it (SQLite 15, the
  // server's driver fewer): read reals with real().
  virtual std::string text(int column) const = 0;
};
using EachRow = std::function<void(const Row&)>;

class Database {
 public:
  virtual ~Database() = default;
  virtual Dialect dialect() const = 0;
  // Where it is, as messages name it (no password).
  virtual const std::string& shown() const = 0;
  // Runs one statement, `params` bound to its `?` in order, and hands each
  // row it yields to `each`.
  virtual Result<> run(std::string_view sql, std::span<const Value> params = {},
                       const EachRow& each = {}) = 0;
  // A transaction: begin() takes the database for writing at once (SQLite's
  // BEGIN IMMEDIATE), so that two writers wait rather than fail.
  virtual Result<> begin() = 0;
  virtual Result<> commit() = 0;
  virtual Result<> rollback() = 0;
};

// Connects to `where`. A file that does not exist is created only by the
// first transaction that writes; a server that does not answer fails within
// the connection timeout, naming its host and port.
Result<std::unique_ptr<Database>> openDatabase(const Location& where);

}  // namespace history
