#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/tool_process.h"

const char* const kLineEnd = "\n";
const bool kFileSizeLimitSupported = true;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kMemoryLimitSupported = false;
#else
const bool kMemoryLimitSupported = true;
#endif
const int kRenameOverDirectoryError = EISDIR;

namespace {

// Reads to the end, or only the first line when `firstLineOnly`.
std::string readAll(int fd, bool firstLineOnly) {
  std::string text;
  char c = 0;
  char chunk[4096];
  for (;;) {
    const ssize_t n = firstLineOnly ? read(fd, &c, 1) : read(fd, chunk, sizeof chunk);
    if (n > 0) {
      if (firstLineOnly) {
        text += c;
        if (c == '\n') return text;
      } else {
        text.append(chunk, static_cast<size_t>(n));
      }
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}

}  // namespace

ToolRun runTool(const fs::path& program, const fs::path& workingDirectory,
                const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Beside the working directory, so the program does not see it there.
  fs::path errFile = workingDirectory;
  errFile += "-stderr.txt";
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || chdir(workingDirectory.c_str()) != 0) _exit(126);
    if (options.standardOutput.empty()) {
      dup2(out[1], STDOUT_FILENO);
    } else {
      const int file = open(options.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (file < 0) _exit(126);
      dup2(file, STDOUT_FILENO);
    }
    dup2(err, STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    if (options.fileSizeLimit > 0) {
      // A full disk, as far as the program can tell: writes past the limit fail
      // with EFBIG once the signal that would kill it is ignored.
      const auto size = static_cast<rlim_t>(options.fileSizeLimit);
      const rlimit limit{size, size};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // As a shell leaves it: a program that wants SIGXFSZ ignored does so itself.
    signal(SIGXFSZ, SIG_DFL);
    if (options.memoryLimit > 0 && kMemoryLimitSupported) {
      const auto size = static_cast<rlim_t>(options.memoryLimit);
      const rlimit limit{size, size};
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  std::atomic<bool> ended{false};
  std::thread interrupter;
  if (options.interruption != RunOptions::Interruption::none) {
    interrupter = std::thread([&] {
      if (!interruptionDue(options, ended)) return;
      using Interruption = RunOptions::Interruption;
      kill(pid, options.interruption == Interruption::kill     ? SIGKILL
                : options.interruption == Interruption::hangup ? SIGHUP
                : options.interruption == Interruption::signal ? options.signal
                                                               : SIGINT);
    });
  }
  ToolRun run{};
  run.out = readAll(out[0], options.firstLineOnly);
  close(out[0]);
  // A program writing elsewhere is waited for here; the interrupter is done
  // before the process is reaped, so that it never signals a reused pid.
  if (!options.standardOutput.empty()) {
    while (waitid(P_PID, static_cast<id_t>(pid), nullptr, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
  }
  ended = true;
  if (interrupter.joinable()) interrupter.join();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = readFile(errFile);
  return run;
}

void setEnvironment(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

fs::path testProgramDirectory() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

Placement placeTool(const fs::path& run, bool besideProgram, Program program) {
  // The sealed build searches only its own directory, so the scenario alone
  // decides what it finds. Libraries meant to come before the SDK directory
  // need the real build, whose SDK directory holds the simulator.
  const fs::path bin = run / "bin";
  fs::create_directories(bin);
  const fs::path tests = testProgramDirectory();
  const bool capture = program == Program::capture;
  const fs::path name = capture ? "thermal-capture" : "thermal-record";
  if (besideProgram) {
    fs::copy_file(tests / (capture ? TOOL_PROGRAM : RECORD_PROGRAM), bin / name);
    return {bin / name, THERMAL_SDK_DIR, bin};
  }
  fs::copy_file(tests / (capture ? SEALED_PROGRAM : SEALED_RECORD_PROGRAM), bin / name);
  return {bin / name, bin, bin};
}
