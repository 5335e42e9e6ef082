/*
 * Existing files compare by identity; names not yet created compare by their directory's identity
 * and by name.
 */
#include "platform/files.h"
#include "platform/files_system.h"

bool sameFile(const char* a, const char* b) {
  const FileIdentity fileA = fileIdentity(a), fileB = fileIdentity(b);
  if (fileA.exists || fileB.exists) return fileA == fileB;
  const char* baseA = nullptr;
  const char* baseB = nullptr;
  // "out.png" and ".\\OUT.PNG" match on Windows: both directories resolve to the working
  // directory, and sameName ignores case.
  const FileIdentity directoryA = directoryOf(a, &baseA), directoryB = directoryOf(b, &baseB);
  return directoryA.exists && directoryA == directoryB && sameName(baseA, baseB);
}
