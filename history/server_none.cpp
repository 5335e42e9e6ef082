// A build without a database server's driver: only SQLite files.
#include "history/backends.h"

namespace history {

Result<std::unique_ptr<Database>> openServer(const Location&) {
  return Error{"this build has no database server support"};
}

}  // namespace history
