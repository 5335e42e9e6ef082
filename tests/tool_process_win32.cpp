#include <errno.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/tool_process.h"

const char* const kLineEnd = "\r\n";
const bool kFileSizeLimitSupported = false;
const bool kMemoryLimitSupported = false;
const int kRenameOverDirectoryError = EACCES;

namespace {

// The directory the tool hands to SetDllDirectoryA.
const char* const kSdkDirectory =
    "C:\\Project\\ZAR160U\\IR_Camera_SDK-1.0.1\\windows\\windows\\app";

struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

ToolRun runTool(const fs::path& program, const fs::path& workingDirectory,
                const std::vector<std::string>& args, const RunOptions& options) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle readOut, writeOut, err;
  if (!CreatePipe(&readOut.h, &writeOut.h, &inherit, 0)) throw std::runtime_error("CreatePipe");
  SetHandleInformation(readOut.h, HANDLE_FLAG_INHERIT, 0);
  // Beside the working directory, so the program does not see it there.
  fs::path errFile = workingDirectory;
  errFile += "-stderr.txt";
  err.h = CreateFileW(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (err.h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + errFile.string());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeOut.h;
  startup.hStdError = err.h;
  // Each argument in quotes, as the C runtime reads them back: a quote of its
  // own and the backslashes before it (or before the closing quote) escaped.
  std::wstring commandLine = L"\"" + program.wstring() + L"\"";
  for (const auto& arg : args) {
    commandLine += L" \"";
    std::size_t backslashes = 0;
    for (wchar_t c : fs::path(arg).wstring()) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      commandLine.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      backslashes = 0;
      commandLine += c;
    }
    commandLine.append(2 * backslashes, L'\\');
    commandLine += L'"';
  }
  PROCESS_INFORMATION process{};
  // Under load, Wine now and then loses a new process before its first
  // instruction (one test in about a thousand met it here) and says so with
  // ERROR_INTERNAL_ERROR. Nothing of the program has run then, so starting it
  // again is safe; any other failure is the test's to report.
  for (int attempt = 1;; ++attempt) {
    // A group of its own, so that a Ctrl+Break can be sent to it alone.
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NEW_PROCESS_GROUP, nullptr, workingDirectory.c_str(), &startup,
                       &process)) {
      break;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_INTERNAL_ERROR && attempt < 5) {
      std::fprintf(stderr, "starting %s again: Wine lost it (error %lu)\n",
                   program.string().c_str(), error);
      SetFilePointer(err.h, 0, nullptr, FILE_BEGIN);
      SetEndOfFile(err.h);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    throw std::runtime_error("cannot start " + program.string() + ": error " +
                             std::to_string(error));
  }
  CloseHandle(process.hThread);
  std::atomic<bool> ended{false};
  std::thread interrupter;
  if (options.interruption != RunOptions::Interruption::none) {
    interrupter = std::thread([&] {
      if (!interruptionDue(options, ended)) return;
      if (options.interruption == RunOptions::Interruption::kill) {
        TerminateProcess(process.hProcess, 137);
      } else {
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId);
      }
    });
  }
  CloseHandle(writeOut.h);
  writeOut.h = nullptr;

  ToolRun run{};
  char chunk[4096];
  DWORD n = 0;
  if (options.firstLineOnly) {
    // As `| head -1`: the first line, then the pipe is closed under the program.
    while (ReadFile(readOut.h, chunk, 1, &n, nullptr) && n > 0) {
      run.out += chunk[0];
      if (chunk[0] == '\n') break;
    }
    CloseHandle(readOut.h);
    readOut.h = nullptr;
  } else {
    while (ReadFile(readOut.h, chunk, sizeof chunk, &n, nullptr) && n > 0) run.out.append(chunk, n);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  ended = true;
  if (interrupter.joinable()) interrupter.join();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  run.status = static_cast<int>(code);

  CloseHandle(err.h);
  err.h = nullptr;
  run.err = readFile(errFile);
  return run;
}

void setEnvironment(const char* name, const std::string& value) {
  SetEnvironmentVariableA(name, value.c_str());
}

fs::path testProgramDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, n)).parent_path();
}

Placement placeTool(const fs::path& run, bool besideProgram, Program program) {
  // The real exe, searching the real fixed directory; scenarios share that
  // directory, so they never run at the same time.
  fs::remove_all(kSdkDirectory);
  fs::create_directories(kSdkDirectory);
  const fs::path built =
      testProgramDirectory() / (program == Program::capture ? TOOL_PROGRAM : RECORD_PROGRAM);
  if (!besideProgram) return {built, kSdkDirectory, built.parent_path()};
  const fs::path bin = run / "bin";
  fs::create_directories(bin);
  fs::copy_file(built, bin / built.filename());
  return {bin / built.filename(), kSdkDirectory, bin};
}
