#include <windows.h>

#include <vector>

#include "platform/system.h"

void sleepMilliseconds(unsigned milliseconds) {
  Sleep(milliseconds);
}

// Writes to a closed pipe or a full disk already fail here without ending the
// process.
void ignoreWriteSignals() {}

namespace {

void (*g_stopHandler)() = nullptr;
HANDLE g_handled = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (g_stopHandler == nullptr) return FALSE;
  g_stopHandler();
  // After these the process ends as soon as the handler returns: hold it
  // until the program has finished (Windows allows about 5 seconds).
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(g_handled, 4500);
  }
  return TRUE;
}

}  // namespace

void onStopRequest(void (*handler)()) {
  g_stopHandler = handler;
  g_handled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void stopRequestHandled() {
  if (g_handled != nullptr) SetEvent(g_handled);
}

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void prepareHeapForLargeFrames() {}

std::size_t secondLevelCacheBytes() {
  DWORD bytes = 0;
  GetLogicalProcessorInformation(nullptr, &bytes);
  if (bytes == 0) return 0;
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> entries(bytes / sizeof entries[0]);
  if (!GetLogicalProcessorInformation(entries.data(), &bytes)) return 0;
  for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& entry : entries) {
    if (entry.Relationship == RelationCache && entry.Cache.Level == 2) return entry.Cache.Size;
  }
  return 0;
}

std::string hostName() {
  wchar_t name[256] = {};
  DWORD size = sizeof name / sizeof name[0];
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
  char utf8[1024] = {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(size), utf8, sizeof utf8,
                                        nullptr, nullptr);
  return std::string(utf8, bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
}
