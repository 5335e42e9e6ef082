#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/process.h"

void* symbolOfLoadedLibrary(const char* fileName, const char* name) {
  // Libraries loaded with RTLD_LOCAL are asked for their symbols through a
  // handle of their own: the object is found among those loaded by its
  // file name, and opened again without loading it.
  struct Wanted {
    const char* fileName;
    std::string path;
  } wanted{fileName, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& w = *static_cast<Wanted*>(data);
        const char* path = info->dlpi_name;
        const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
        if (slash != nullptr && std::strcmp(slash + 1, w.fileName) == 0) {
          w.path = path;
          return 1;
        }
        return 0;
      },
      &wanted);
  if (wanted.path.empty()) return nullptr;
  void* library = dlopen(wanted.path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  return library != nullptr ? dlsym(library, name) : nullptr;
}

void writeRawToStandardOutput(const char* text) {
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, text, std::strlen(text));
}
