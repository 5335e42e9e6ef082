// The backends behind openDatabase, one per kind of location.
#pragma once

#include <memory>

#include "base/result.h"
#include "history/database.h"
#include "history/location.h"

namespace history {

// A PostgreSQL server through ODBC (odbc_database.cpp).
Result<std::unique_ptr<Database>> openServer(const Location& where);

}  // namespace history
