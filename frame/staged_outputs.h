// The files a run writes, held back until every one is ready: thermal-frame's
// outputs of a FILE and of --history alike.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/files.h"

namespace thermal_frame {

// What a run writes, held back until every output is ready: each file is
// staged whole beside its name, and only once all are do they replace their
// files, together; a failure on the way leaves every file as it was. What
// goes to standard output is written when the files are given their names.
class Outputs {
 public:
  Outputs() = default;
  Outputs(const Outputs&) = delete;
  Outputs& operator=(const Outputs&) = delete;
  ~Outputs();

  // `bytes` as the file `path`, or standard output for "-".
  Result<> add(const std::string& path, const std::string& bytes);

  // A file too large to hold whole, staged as `write` hands it its pieces.
  Result<> addInPieces(
      const std::string& path,
      const std::function<Result<>(const std::function<Result<>(std::string_view)>&)>& write);

  // Standard output first, then each file is given its name; each saved
  // file is named on standard error.
  Result<> commit();

 private:
  struct Staged {
    std::string path;
    std::unique_ptr<StagedFile> file;  // two paths' room: kept off the vector's moves
  };
  std::vector<Staged> staged_;
  std::optional<std::string> toStandardOutput_;
};

}  // namespace thermal_frame
