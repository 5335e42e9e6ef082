// Where a station's history is kept: an SQLite file (the embedded default)
// or a PostgreSQL server that a fleet of stations shares.
#pragma once

#include <string>

#include "base/result.h"

namespace history {

struct Location {
  enum class Kind { file, server };
  Kind kind = Kind::file;
  std::string path;  // the SQLite file
  // The server: postgresql://[USER@]HOST[:PORT]/NAME. The password is never
  // part of it; the driver finds it where PostgreSQL's clients look (a
  // password file, PGPASSWORD).
  std::string user, host, database;
  int port = 5432;
  // As messages, outputs and stored rows show it: the file's name, or the URL.
  std::string shown;
};

// Reads --log's or --history's DB: a URL that starts postgresql:// or
// postgres:// names a server, anything else a file. A URL holding a password
// is refused, with a line that does not repeat it.
Result<Location> parseLocation(const std::string& text);

}  // namespace history
