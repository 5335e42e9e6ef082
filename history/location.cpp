#include "history/location.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace history {

namespace {

constexpr std::string_view kServerSchemes[] = {"postgresql://", "postgres://"};
constexpr std::string_view kServerForm = "postgresql://[USER@]HOST[:PORT]/NAME";

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
           return std::tolower(static_cast<unsigned char>(c)) == lower;
         });
}

Error badUrl(const std::string& text, std::string_view why) {
  return Error{"bad database URL " + text + ": " + std::string(why) + " (" +
               std::string(kServerForm) + ")"};
}

// A port as URLs write it: decimal digits only, 1 to 65535.
bool readPort(std::string_view digits, int& port) {
  // More than five digits are refused before accumulating, so value never exceeds 99999 and cannot
  // overflow an int.
  if (digits.empty() || digits.size() > 5) return false;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // Zero and 65536 to 99999 fail here; port is written only on success.
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

Result<Location> parseLocation(const std::string& text) {
  if (text.empty()) return Error{"no database named (a file, or " + std::string(kServerForm) + ")"};
  std::string_view rest;
  bool server = false;
  for (const auto scheme : kServerSchemes) {
    if (startsWithNoCase(text, scheme)) {
      rest = std::string_view(text).substr(scheme.size());
      server = true;
      break;
    }
  }
  Location where;
  if (!server) {
    where.kind = Location::Kind::file;
    where.path = text;
    where.shown = text;
    return where;
  }

  // The user part goes first: a password in it must be refused before the
  // URL is ever repeated in a message.
  const auto slash = rest.find('/');
  // With no slash, substr(0, npos) takes the whole rest as the authority.
  const std::string_view authority = rest.substr(0, slash);
  // The last '@' splits user from host, so any earlier '@' stays in the user name.
  const auto at = authority.rfind('@');
  std::string_view user, hostPort = authority;
  if (at != std::string_view::npos) {
    user = authority.substr(0, at);
    hostPort = authority.substr(at + 1);
    if (user.find(':') != std::string_view::npos) {
      return Error{
          "a database URL must not hold a password: PostgreSQL's clients take it from "
          "~/.pgpass, PGPASSFILE or PGPASSWORD"};
    }
    if (user.empty()) return badUrl(text, "an empty user name before '@'");
  }

  std::string_view host = hostPort, port;
  if (!hostPort.empty() && hostPort.front() == '[') {
    // An IPv6 address: [::1] or [::1]:5433.
    const auto close = hostPort.find(']');
    if (close == std::string_view::npos) return badUrl(text, "no ']' after the IPv6 address");
    // The brackets are dropped: "[::1]:5433" gives host "::1" and port "5433".
    host = hostPort.substr(1, close - 1);
    const auto after = hostPort.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return badUrl(text, "something other than ':PORT' after ']'");
      port = after.substr(1);
      if (port.empty()) return badUrl(text, "no port after ':'");
    }
  } else if (const auto colon = hostPort.rfind(':'); colon != std::string_view::npos) {
    // Without brackets the last ':' marks the port: "db:5433" gives host "db" and port "5433".
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
    if (port.empty()) return badUrl(text, "no port after ':'");
  }
  if (host.empty()) return badUrl(text, "no host");
  // where.port is left untouched when no port is given.
  if (!port.empty() && !readPort(port, where.port)) {
    return badUrl(text, "the port " + std::string(port) + " is not a number from 1 to 65535");
  }

  if (slash == std::string_view::npos) return badUrl(text, "no database name");
  const std::string_view name = rest.substr(slash + 1);
  if (name.empty()) return badUrl(text, "no database name after '/'");
  // The name must be the rest of the URL: a further '/', a query or a fragment is refused.
  if (const auto odd = name.find_first_of("/?#"); odd != std::string_view::npos) {
    return badUrl(text, "'" + std::string(1, name[odd]) + "' in the database name");
  }

  where.kind = Location::Kind::server;
  where.user = user;
  where.host = host;
  where.database = name;
  where.shown = text;
  return where;
}

}  // namespace history
