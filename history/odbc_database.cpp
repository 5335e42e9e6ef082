// The server backend: a PostgreSQL server through ODBC, one code for both
// systems. On Linux the calls go to unixODBC, on Windows to the system's
// odbc32.dll; either loads PostgreSQL's ODBC driver (psqlODBC), whose libpq
// finds the password where PostgreSQL's own clients do. The ODBC calls are
// the ones without a suffix (SQLDriverConnect, not SQLDriverConnectA): Wine's
// odbc32 has them all. Text crosses the interface as UTF-16 (SQL_C_WCHAR),
// which the driver converts to and from the server's encoding whatever the
// process's code page or locale.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "history/backends.h"

namespace history {
namespace {

// The driver a connection names unless THERMAL_ODBC_DRIVER names another: the
// name psqlODBC's Unicode driver is registered under by Debian's
// odbc-postgresql (/etc/odbcinst.ini) and by psqlODBC's 64-bit installer on
// Windows.
#ifdef _WIN32
constexpr const char* kDefaultDriver = "PostgreSQL Unicode(x64)";
#else
constexpr const char* kDefaultDriver = "PostgreSQL Unicode";
#endif
constexpr const char* kDriverVariable = "THERMAL_ODBC_DRIVER";

// How long a login may wait for the server: psqlODBC hands it to libpq as
// connect_timeout, which bounds each of the server's addresses.
constexpr SQLUINTEGER kLoginTimeoutSeconds = 4;

// Text as the driver takes it: UTF-16 code units. Input that is not UTF-8
// passes byte by byte, as Latin-1.
std::vector<SQLWCHAR> toWide(std::string_view text) {
  std::vector<SQLWCHAR> wide;
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char first = byte(i);
    std::uint32_t code = first;
    std::size_t length = 1;
    if (first >= 0xC0 && first < 0xF8) {
      length = first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
      code = first & (0x7F >> length);
      bool whole = i + length <= text.size();
      for (std::size_t k = 1; whole && k < length; ++k) {
        whole = (byte(i + k) & 0xC0) == 0x80;
        code = (code << 6) | (byte(i + k) & 0x3F);
      }
      if (!whole) {
        code = first;
        length = 1;
      }
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      wide.push_back(static_cast<SQLWCHAR>(0xD800 + (code >> 10)));
      wide.push_back(static_cast<SQLWCHAR>(0xDC00 + (code & 0x3FF)));
    } else {
      wide.push_back(static_cast<SQLWCHAR>(code));
    }
    i += length;
  }
  return wide;
}

std::string toUtf8(const SQLWCHAR* wide, std::size_t count) {
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t code = wide[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

bool succeeded(SQLRETURN status) {
  return status == SQL_SUCCESS || status == SQL_SUCCESS_WITH_INFO;
}

// The first diagnostic of `handle`: its SQLSTATE and its reason in one line,
// without the driver manager's and the driver's bracketed names.
struct Diagnostic {
  std::string state, text;
};
Diagnostic diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[1024] = {};
  SQLSMALLINT length = 0;
  if (!succeeded(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length)))
    return {"", "the ODBC driver gave no reason"};
  std::string raw(reinterpret_cast<const char*>(message));
  while (raw.size() > 1 && raw[0] == '[') {
    auto close = raw.find(']');
    if (close == std::string::npos) break;
    raw.erase(0, close + 1);
  }
  // The reason is its first line; libpq's hints and psqlODBC's "Error while
  // executing the query" follow on lines of their own.
  auto start = raw.find_first_not_of(" \t\r\n");
  raw = start == std::string::npos ? "" : raw.substr(start);
  raw = raw.substr(0, raw.find('\n'));
  std::string line;
  for (char c : raw) {
    bool space = c == '\r' || c == '\t' || c == ' ';
    if (space) {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
  if (line.empty()) line = "the ODBC driver gave no reason";
  return {reinterpret_cast<const char*>(state), line};
}

// A value of a connection string: as it is, or in braces where it holds what
// would end it (psqlODBC takes braces off only where they are needed).
std::string braced(const std::string& value) {
  if (value.find_first_of(";{}") == std::string::npos && value.find_first_of(' ') != 0)
    return value;
  std::string text = "{";
  for (char c : value) {
    text += c;
    if (c == '}') text += '}';
  }
  return text + "}";
}

class OdbcRow final : public Row {
 public:
  std::vector<Value> values;

  bool isNull(int column) const override {
    return std::holds_alternative<std::monostate>(at(column));
  }
  long long integer(int column) const override {
    const Value& value = at(column);
    if (auto* whole = std::get_if<long long>(&value)) return *whole;
    if (auto* real = std::get_if<double>(&value)) return static_cast<long long>(*real);
    if (auto* text = std::get_if<std::string>(&value))
      return std::strtoll(text->c_str(), nullptr, 10);
    return 0;
  }
  double real(int column) const override {
    const Value& value = at(column);
    if (auto* real = std::get_if<double>(&value)) return *real;
    if (auto* whole = std::get_if<long long>(&value)) return static_cast<double>(*whole);
    if (auto* text = std::get_if<std::string>(&value)) return std::strtod(text->c_str(), nullptr);
    return 0;
  }
  std::string text(int column) const override {
    const Value& value = at(column);
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    if (auto* whole = std::get_if<long long>(&value)) return std::to_string(*whole);
    if (auto* real = std::get_if<double>(&value)) return std::to_string(*real);
    return {};
  }

 private:
  const Value& at(int column) const {
    static const Value none;
    return column >= 0 && static_cast<std::size_t>(column) < values.size() ? values[column] : none;
  }
};

// A prepared statement, kept by the connection for the next run of its SQL.
struct Prepared {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  bool busy = false;  // running: a statement run from a row of its own result needs another
};

// A statement for the length of one run: a kept one readied for its next run
// on every way out (its cursor closed, its parameters unbound), or one of its
// own, freed.
class Lease {
 public:
  Lease(SQLHSTMT handle, Prepared* kept) : handle_(handle), kept_(kept) {
    if (kept_) kept_->busy = true;
  }
  ~Lease() {
    if (!kept_) {
      SQLFreeHandle(SQL_HANDLE_STMT, handle_);
      return;
    }
    SQLFreeStmt(handle_, SQL_CLOSE);
    SQLFreeStmt(handle_, SQL_RESET_PARAMS);
    kept_->busy = false;
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  SQLHSTMT get() const { return handle_; }

 private:
  SQLHSTMT handle_;
  Prepared* kept_;
};

class OdbcDatabase final : public Database {
 public:
  OdbcDatabase(std::string shown, SQLHENV environment, SQLHDBC connection)
      : shown_(std::move(shown)), environment_(environment), connection_(connection) {}
  ~OdbcDatabase() override {
    if (inTransaction_) {
      SQLEndTran(SQL_HANDLE_DBC, connection_, SQL_ROLLBACK);
    }
    for (auto& [sql, kept] : prepared_) SQLFreeHandle(SQL_HANDLE_STMT, kept.handle);
    SQLDisconnect(connection_);
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    SQLFreeHandle(SQL_HANDLE_ENV, environment_);
  }
  OdbcDatabase(const OdbcDatabase&) = delete;
  OdbcDatabase& operator=(const OdbcDatabase&) = delete;

  Dialect dialect() const override { return Dialect::postgresql; }
  const std::string& shown() const override { return shown_; }

  Result<> run(std::string_view sql, std::span<const Value> params, const EachRow& each) override {
    auto kept = prepared_.find(sql);
    bool reuse = kept != prepared_.end() && !kept->second.busy;
    auto made = reuse ? Result<SQLHSTMT>(kept->second.handle) : prepare(sql);
    if (!made) return Error{made.error()};
    // Kept where it is new and there is room: the history's statements are few.
    Prepared* keep = nullptr;
    if (reuse)
      keep = &kept->second;
    else if (kept == prepared_.end() && prepared_.size() < kPreparedStatements)
      keep = &prepared_.emplace(std::string(sql), Prepared{*made}).first->second;
    Lease lease(*made, keep);
    SQLHSTMT handle = lease.get();

    // The bound buffers must stay where they are until the statement has run.
    std::vector<std::vector<SQLWCHAR>> texts(params.size());
    std::vector<SQLLEN> lengths(params.size());
    std::vector<Value> numbers(params.begin(), params.end());
    for (std::size_t i = 0; i < params.size(); ++i) {
      SQLUSMALLINT number = static_cast<SQLUSMALLINT>(i + 1);
      SQLRETURN status = SQL_SUCCESS;
      if (auto* whole = std::get_if<long long>(&numbers[i])) {
        lengths[i] = 0;
        status = SQLBindParameter(handle, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                  whole, 0, &lengths[i]);
      } else if (auto* real = std::get_if<double>(&numbers[i])) {
        lengths[i] = 0;
        status = SQLBindParameter(handle, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                  real, 0, &lengths[i]);
      } else if (auto* string = std::get_if<std::string>(&numbers[i])) {
        texts[i] = toWide(*string);
        texts[i].push_back(0);
        SQLULEN units = texts[i].size() - 1;
        lengths[i] = static_cast<SQLLEN>(units * sizeof(SQLWCHAR));
        status =
            SQLBindParameter(handle, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR,
                             units > 0 ? units : 1, 0, texts[i].data(), lengths[i], &lengths[i]);
      } else {
        lengths[i] = SQL_NULL_DATA;
        status = SQLBindParameter(handle, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR, 1,
                                  0, nullptr, 0, &lengths[i]);
      }
      if (!succeeded(status)) return fail(SQL_HANDLE_STMT, handle);
    }

    SQLRETURN status = SQLExecute(handle);
    if (status == SQL_NO_DATA) return {};  // an UPDATE or DELETE that met no row
    if (!succeeded(status)) return fail(SQL_HANDLE_STMT, handle);

    SQLSMALLINT columns = 0;
    if (!succeeded(SQLNumResultCols(handle, &columns))) return fail(SQL_HANDLE_STMT, handle);
    if (columns == 0) return {};

    std::vector<SQLSMALLINT> types(columns);
    for (SQLSMALLINT c = 0; c < columns; ++c) {
      SQLLEN type = 0;
      if (!succeeded(SQLColAttribute(handle, static_cast<SQLUSMALLINT>(c + 1),
                                     SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type)))
        return fail(SQL_HANDLE_STMT, handle);
      types[c] = static_cast<SQLSMALLINT>(type);
    }

    OdbcRow row;
    row.values.resize(columns);
    while ((status = SQLFetch(handle)) != SQL_NO_DATA) {
      if (!succeeded(status)) return fail(SQL_HANDLE_STMT, handle);
      for (SQLSMALLINT c = 0; c < columns; ++c) {
        auto read = column(handle, static_cast<SQLUSMALLINT>(c + 1), types[c], row.values[c]);
        if (!read) return read;
      }
      if (each) each(row);
    }
    return {};
  }

  Result<> begin() override {
    if (!succeeded(SQLSetConnectAttr(connection_, SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                     SQL_IS_UINTEGER)))
      return fail(SQL_HANDLE_DBC, connection_);
    inTransaction_ = true;
    return {};
  }
  Result<> commit() override { return end(SQL_COMMIT); }
  Result<> rollback() override { return end(SQL_ROLLBACK); }

 private:
  Result<> end(SQLSMALLINT how) {
    inTransaction_ = false;
    bool ended = succeeded(SQLEndTran(SQL_HANDLE_DBC, connection_, how));
    Diagnostic why;
    if (!ended) why = diagnostic(SQL_HANDLE_DBC, connection_);
    bool restored = succeeded(SQLSetConnectAttr(connection_, SQL_ATTR_AUTOCOMMIT,
                                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                                                SQL_IS_UINTEGER));
    if (!ended) return Error{shown_ + ": " + why.text};
    if (!restored) return fail(SQL_HANDLE_DBC, connection_);
    return {};
  }

  // The value of one column of the fetched row, by the kind the server gave
  // it: whole numbers and reals as such, anything else as text.
  Result<> column(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT type, Value& into) {
    SQLLEN length = 0;
    switch (type) {
      case SQL_BIGINT:
      case SQL_INTEGER:
      case SQL_SMALLINT:
      case SQL_TINYINT:
      case SQL_BIT: {
        long long whole = 0;
        if (!succeeded(SQLGetData(handle, number, SQL_C_SBIGINT, &whole, 0, &length)))
          return fail(SQL_HANDLE_STMT, handle);
        if (length == SQL_NULL_DATA) {
          into = std::monostate{};
          return {};
        }
        into = whole;
        return {};
      }
      case SQL_DOUBLE:
      case SQL_FLOAT:
      case SQL_REAL: {
        double real = 0;
        if (!succeeded(SQLGetData(handle, number, SQL_C_DOUBLE, &real, 0, &length)))
          return fail(SQL_HANDLE_STMT, handle);
        if (length == SQL_NULL_DATA) {
          into = std::monostate{};
          return {};
        }
        into = real;
        return {};
      }
      default:
        break;
    }
    // Text comes in pieces: each call fills the buffer (and its terminating
    // zero) until the last, which says SQL_SUCCESS.
    std::vector<SQLWCHAR> text;
    SQLWCHAR piece[4096];
    for (;;) {
      SQLRETURN status = SQLGetData(handle, number, SQL_C_WCHAR, piece, sizeof piece, &length);
      if (status == SQL_NO_DATA) break;
      if (!succeeded(status)) return fail(SQL_HANDLE_STMT, handle);
      if (length == SQL_NULL_DATA) {
        into = std::monostate{};
        return {};
      }
      std::size_t room = sizeof piece / sizeof piece[0] - 1;
      std::size_t units =
          length == SQL_NO_TOTAL || static_cast<std::size_t>(length) / sizeof(SQLWCHAR) > room
              ? room
              : static_cast<std::size_t>(length) / sizeof(SQLWCHAR);
      text.insert(text.end(), piece, piece + units);
      if (status == SQL_SUCCESS) break;
    }
    into = toUtf8(text.data(), text.size());
    return {};
  }

  // A new statement prepared on the server for `sql`. Each is prepared once
  // and kept, so that logging a run's many figures costs one round trip
  // each.
  Result<SQLHSTMT> prepare(std::string_view sql) {
    SQLHSTMT handle = SQL_NULL_HSTMT;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_, &handle)))
      return fail(SQL_HANDLE_DBC, connection_);
    std::string text(sql);
    if (!succeeded(SQLPrepare(handle, reinterpret_cast<SQLCHAR*>(text.data()),
                              static_cast<SQLINTEGER>(text.size())))) {
      Error error = fail(SQL_HANDLE_STMT, handle);
      SQLFreeHandle(SQL_HANDLE_STMT, handle);
      return error;
    }
    return handle;
  }

  Error fail(SQLSMALLINT type, SQLHANDLE handle) const {
    return Error{shown_ + ": " + diagnostic(type, handle).text};
  }

  static constexpr std::size_t kPreparedStatements = 64;

  std::string shown_;
  std::map<std::string, Prepared, std::less<>> prepared_;
  SQLHENV environment_;
  SQLHDBC connection_;
  bool inTransaction_ = false;
};

}  // namespace

Result<std::unique_ptr<Database>> openServer(const Location& where) {
  const char* chosen = std::getenv(kDriverVariable);
  std::string driver = chosen && *chosen ? chosen : kDefaultDriver;
  std::string address = where.host + ":" + std::to_string(where.port);

  SQLHENV environment = SQL_NULL_HENV;
  if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)))
    return Error{where.shown + ": the ODBC driver manager cannot start"};
  SQLHDBC connection = SQL_NULL_HDBC;
  if (!succeeded(SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION,
                               reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
      !succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
    auto why = diagnostic(SQL_HANDLE_ENV, environment);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return Error{where.shown + ": the ODBC driver manager cannot start: " + why.text};
  }
  SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kLoginTimeoutSeconds)),
                    SQL_IS_UINTEGER);

  // No password here: libpq reads it from PGPASSWORD or the password file.
  std::string text = "Driver={" + driver + "}" + ";Server=" + braced(where.host) +
                     ";Port=" + std::to_string(where.port) + ";Database=" + braced(where.database);
  if (!where.user.empty()) text += ";UID=" + braced(where.user);
  // Protocol 7.4-1: a failed statement fails its transaction, which the
  // caller rolls back, rather than psqlODBC putting a savepoint around each
  // statement (a round trip more each).
  text += ";Protocol=7.4-1";

  SQLRETURN status = SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                      static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                      SQL_DRIVER_NOPROMPT);
  if (!succeeded(status)) {
    auto why = diagnostic(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    // No such driver: Windows says IM002, unixODBC that it cannot open it.
    if (why.state.rfind("IM", 0) == 0 || why.text.find("'" + driver + "'") != std::string::npos)
      return Error{where.shown + ": no ODBC driver named \"" + driver + "\" (" + kDriverVariable +
                   " names another)"};
    // libpq names the address itself, as this line already does.
    std::string reason = why.text;
    if (reason.rfind("connection to server ", 0) == 0 &&
        reason.find("failed: ") != std::string::npos)
      reason.erase(0, reason.find("failed: ") + 8);
    if (reason.rfind("FATAL: ", 0) == 0) reason.erase(0, 7);
    if (reason == "timeout expired")
      reason = "no answer within " + std::to_string(kLoginTimeoutSeconds) + " s";
    return Error{where.shown + ": cannot connect to " + address + ": " + reason};
  }
  return std::unique_ptr<Database>(new OdbcDatabase(where.shown, environment, connection));
}

}  // namespace history
