// Files that appear whole or not at all.
#pragma once

#include <cstddef>

// Writes `count` items of `size` bytes to `name` through a temporary name
// beside it ("NAME.part"), which takes `name` only once every byte was written
// and the file closed without error. Yields 0, or the errno value of the
// failure; then no file is left behind and an earlier `name` stays as it was.
int writeWholeFile(const char* name, const void* data, std::size_t size, std::size_t count);
