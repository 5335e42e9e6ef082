// How a reader of a file format refuses a file: one line that names it.
#pragma once

#include <string>

#include "base/result.h"

// "PATH: WHY", the file's name first, as every reader's refusal reads.
inline Error fileError(const std::string& path, const std::string& why) {
  return Error{path + ": " + why};
}
