/*
 * Helpers for the test suites: temporary folders, raw little-endian band and BIF files, and runs
 * of the built programs as child processes. Every run_program* wrapper calls run. run makes the
 * pipes and calls start_program, which forks, redirects the standard streams, sets the sanitizer
 * options and limits, then execs. run then polls the pipes until they close or the deadline
 * passes, and reaps the child. build_dir is found once from /proc/self/exe, and program_path
 * builds on it. RunningProgram and VirtualDisplay keep a child alive for the object's life and
 * reap it in their destructors; VirtualDisplay also sets DISPLAY for this process and restores it
 * afterwards.
 */
#include "testsupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

// mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700, so it needs
// a writable, NUL-terminated copy of the pattern. A failure throws, so a constructed TempDir
// always has its folder.
TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "msikit-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary folder");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // Errors are swallowed because a destructor must not throw; a folder that cannot be removed is
  // simply left behind.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Plain concatenation: `name` is not checked, so one holding slashes or ".." reaches outside the
// folder.
std::string TempDir::file(const std::string &name) const {
  return path_ + "/" + name;
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed and the write does nothing, so this one check covers
  // both opening and writing.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  // A file that cannot be opened inserts no characters, so an unreadable file and an empty one
  // both give "".
  all << in.rdbuf();
  return all.str();
}

bool file_exists(const std::string &path) {
  return std::filesystem::exists(path);
}

void write_band8(const std::string &path, const std::vector<uint8_t> &samples) {
  write_file(path, std::string(samples.begin(), samples.end()));
}

void write_band16(const std::string &path,
                  const std::vector<uint16_t> &samples) {
  std::string bytes;
  bytes.reserve(samples.size() * 2);
  for (uint16_t s : samples) {
    // Low byte first: 0x1234 is written as 0x34 then 0x12, two bytes per sample.
    bytes.push_back(static_cast<char>(s & 0xFF));
    bytes.push_back(static_cast<char>(s >> 8));
  }
  write_file(path, bytes);
}

std::string bif_bytes(const std::vector<BifPoint> &points) {
  std::string bytes;
  auto put = [&bytes](int32_t v) {
    // The value is shifted as unsigned so that negative values give defined bytes: -1 becomes FF
    // FF FF FF. Each point gives 12 bytes, in the order row, col, cls.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<char>(u >> (8 * i)));
  };
  for (const BifPoint &p : points) {
    put(p.row);
    put(p.col);
    put(p.cls);
  }
  return bytes;
}

void write_bif(const std::string &path, const std::vector<BifPoint> &points) {
  write_file(path, bif_bytes(points));
}

// The static is computed once, on the first call. If that call throws, the next call tries again.
// For example, /x/build/tests/t gives /x/build.
std::string build_dir() {
  // <build>/tests/<test program>
  static const std::string dir = [] {
    std::error_code error;
    const std::filesystem::path self =
        std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw std::runtime_error("cannot find the running test program");
    return self.parent_path().parent_path().string();
  }();
  return dir;
}

std::string program_path(const std::string &name) {
  return build_dir() + "/bin/" + name;
}

namespace {

// Reads at most one chunk for each readiness, so the poll loop keeps serving both streams in turn.
// End of file, or any error other than EINTR or EAGAIN, marks the stream closed; an interrupted
// read leaves it open.
void drain(int fd, std::string &into, bool &open) {
  char chunk[4096];
  ssize_t n = read(fd, chunk, sizeof chunk);
  if (n > 0)
    into.append(chunk, static_cast<size_t>(n));
  else if (n == 0 || (errno != EINTR && errno != EAGAIN))
    open = false;
}

void sanitizer_exit_code(const char *variable, const char *setting) {
  // Appends to any options the caller already set, joined by ':', so they are kept. This runs only
  // in the forked child, so the test process's environment is never changed.
  const char *old = getenv(variable);
  std::string value = old != nullptr && *old != '\0'
                          ? std::string(old) + ":" + setting
                          : std::string(setting);
  setenv(variable, value.c_str(), 1);
}

}  // namespace

namespace {

// Where a run's standard output goes.
enum Output {
  OUTPUT_CAPTURED,   // a pipe read into `out`
  OUTPUT_NO_READER,  // a pipe whose reading end is closed
  OUTPUT_FULL,       // /dev/full
};

// Lowers a limit of the calling process to `value` (0: leaves it as it
// is), never above its hard limit. The hard limit of processor time is a
// second beyond, so that the program ends by SIGXCPU first.
void lower_limit(int resource, rlim_t value) {
  rlimit limit{};
  if (value == 0 || getrlimit(resource, &limit) != 0) return;
  const bool capped = limit.rlim_max != RLIM_INFINITY;
  // Worked cases: an unlimited hard limit with value 5 gives a hard limit of 6 and a soft limit of
  // 5. A hard limit of 4 with value 10 keeps the hard limit at 4, and the soft limit becomes 4. A
  // failed setrlimit is ignored.
  if (resource == RLIMIT_CPU && (!capped || value + 1 < limit.rlim_max))
    limit.rlim_max = value + 1;
  limit.rlim_cur = capped && limit.rlim_max < value ? limit.rlim_max : value;
  setrlimit(resource, &limit);
}

// Forks and starts the built program `name` with `args`: standard input
// from /dev/null, standard output and error on `out` and `err` (where -1,
// this process's), then the standard streams in `closed` closed, in `dir`
// ("": this one), under the limits of lower_limit. A `wrapper` command
// (searched in PATH) runs the program as its last words. Returns its
// process id.
pid_t start_program(const std::string &name,
                    const std::vector<std::string> &args, int out, int err,
                    int closed, const std::string &dir, size_t addressLimit,
                    unsigned cpuSeconds,
                    const std::vector<std::string> &wrapper = {}) {
  // The argv pointers point into the strings held by `wrapper`, `program` and `args`, which the
  // child keeps until execvp.
  const std::string program = program_path(name);
  std::vector<char *> argv;
  for (const std::string &w : wrapper)
    argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  // Flushed before the fork so that buffered stdio text is not written twice, once by each
  // process.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return pid;
  // The CLOEXEC copy of /dev/null closes at exec. dup2 clears that flag on descriptors 0, 1 and 2,
  // so the program keeps those even though the pipe ends were opened close-on-exec.
  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  dup2(null_in, 0);
  if (out >= 0) dup2(out, 1);
  if (err >= 0) dup2(err, 2);
  // Last, so that nothing opened above takes a standard descriptor.
  for (int fd = 0; fd < 3; ++fd)
    if ((closed & (1 << fd)) != 0) close(fd);
  // A failed chdir ends the child with 127, the same status as a failed exec, so the run reports
  // 127.
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
  // A sanitizer report must never pass for an ordinary failure (status 1).
  sanitizer_exit_code("ASAN_OPTIONS", "exitcode=86");
  sanitizer_exit_code("UBSAN_OPTIONS", "exitcode=87:print_stacktrace=1");
  // LeakSanitizer stops the program's threads by tracing them, which a
  // program that is traced already does not allow.
  if (!wrapper.empty()) sanitizer_exit_code("ASAN_OPTIONS", "detect_leaks=0");
  // The limits are set in the child just before exec, so they bind the program, or the wrapper
  // when there is one, and never the test process.
  lower_limit(RLIMIT_AS, addressLimit);
  lower_limit(RLIMIT_CPU, cpuSeconds);
  execvp(argv[0], argv.data());
  _exit(127);
}

RunResult run(const std::string &dir, const std::string &name,
              const std::vector<std::string> &args, int timeout_seconds,
              Output output, size_t addressLimit = 0, unsigned cpuSeconds = 0,
              int closed = 0, const std::vector<std::string> &wrapper = {}) {
  RunResult result;
  const bool captured =
      output == OUTPUT_CAPTURED && (closed & CLOSED_OUTPUT) == 0;
  const bool errCaptured = (closed & CLOSED_ERROR) == 0;
  // Close-on-exec, so that the program holds only the descriptors it is
  // given.
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // Closed before the fork, so that no process holds the reading end.
  if (!captured) close(out_pipe[0]);
  if (!errCaptured) close(err_pipe[0]);
  // For OUTPUT_FULL the pipe's write end is not passed on; close-on-exec drops the child's copy,
  // so the program holds only /dev/full.
  int out = out_pipe[1];
  if (output == OUTPUT_FULL) {
    out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (out < 0) throw std::runtime_error("no /dev/full");
  }

  const pid_t pid = start_program(name, args, out, err_pipe[1], closed, dir,
                                  addressLimit, cpuSeconds, wrapper);
  // The parent must close its write ends, or reading would never reach end of file, even after the
  // program exits.
  if (out != out_pipe[1]) close(out);
  close(out_pipe[1]);
  close(err_pipe[1]);

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  // When neither stream is read, the loop is skipped and waitpid below waits with no deadline.
  bool out_open = captured, err_open = errCaptured;
  while (out_open || err_open) {
    // A drained pipe leaves the set (a negative descriptor is ignored);
    // polling it again would report its hang-up at once, over and over.
    pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                     {err_open ? err_pipe[0] : -1, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // On the deadline, SIGKILL is sent and the loop stops. The waitpid below still reaps the
    // child, so timed_out comes with signal set to SIGKILL.
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    // The timeout is in milliseconds: the 600-second default gives 600000.
    int ready = poll(fds, 2, static_cast<int>(left.count()));
    // After an interrupted poll the loop retries. Any other poll error stops reading, keeping
    // whatever output was gathered so far.
    if (ready < 0 && errno != EINTR) break;
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
      drain(out_pipe[0], result.out, out_open);
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
      drain(err_pipe[0], result.err, err_open);
  }
  if (captured) close(out_pipe[0]);
  if (errCaptured) close(err_pipe[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Only one of status and signal is filled; the other keeps its default, -1 or 0.
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  return result;
}

}  // namespace

RunResult run_program_in(const std::string &dir, const std::string &name,
                         const std::vector<std::string> &args,
                         int timeout_seconds) {
  return run(dir, name, args, timeout_seconds, OUTPUT_CAPTURED);
}

RunResult run_program(const std::string &name,
                      const std::vector<std::string> &args,
                      int timeout_seconds) {
  return run("", name, args, timeout_seconds, OUTPUT_CAPTURED);
}

RunResult run_program_without_reader(const std::string &name,
                                     const std::vector<std::string> &args) {
  // The fixed 600 seconds match the default deadline of run_program.
  return run("", name, args, 600, OUTPUT_NO_READER);
}

RunResult run_program_with_address_limit(const std::string &name,
                                         const std::vector<std::string> &args,
                                         size_t bytes, unsigned cpu_seconds) {
  return run("", name, args, 600, OUTPUT_CAPTURED, bytes, cpu_seconds);
}

RunResult run_program_to_full_device(const std::string &name,
                                     const std::vector<std::string> &args) {
  return run("", name, args, 600, OUTPUT_FULL);
}

RunResult run_program_with_output_closed(const std::string &name,
                                         const std::vector<std::string> &args) {
  return run_program_with_streams_closed(name, args, CLOSED_OUTPUT);
}

RunResult run_program_with_streams_closed(const std::string &name,
                                          const std::vector<std::string> &args,
                                          int closed) {
  // Limits of 0 leave the address space and processor time as they are.
  return run("", name, args, 600, OUTPUT_CAPTURED, 0, 0, closed);
}

RunResult run_program_wrapped(const std::vector<std::string> &wrapper,
                              const std::string &name,
                              const std::vector<std::string> &args) {
  return run("", name, args, 600, OUTPUT_CAPTURED, 0, 0, 0, wrapper);
}

std::string missing_program_line(const std::string &program,
                                 const std::string &package) {
  return "This test needs " + program + " (Debian's package " + package +
         "), which cannot run here.";
}

// posix_spawnp searches PATH for the probe's first word. The file actions open /dev/null as
// descriptors 0, 1 and 2 in the child, read-write so that both directions are covered.
std::string missing_program(const std::string &program,
                            const std::string &package,
                            const std::vector<std::string> &probe) {
  std::vector<char *> argv;
  for (const std::string &w : probe)
    argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  for (int fd = 0; fd < 3; ++fd)
    posix_spawn_file_actions_addopen(&quiet, fd, "/dev/null", O_RDWR, 0);
  pid_t pid;
  int status = -1;
  const bool started =
      posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&quiet);
  // status is read only when the spawn succeeded. A probe that is missing, ends non-zero or dies
  // by a signal gives the missing-program line.
  if (started)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  if (started && WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return missing_program_line(program, package);
}

RunningProgram::RunningProgram(const std::string &name,
                               const std::vector<std::string> &args,
                               unsigned cpu_seconds) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  out_ = fds[0];
  try {
    // An error of -1 keeps this process's standard error, and an address limit of 0 leaves it as
    // it is. On a throw both pipe ends are closed, since no destructor runs for a half-built
    // object.
    pid_ = start_program(name, args, fds[1], -1, 0, "", 0, cpu_seconds);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // Only the child holds the write end after this, so read_line sees end of file once the program
  // ends.
  close(fds[1]);
}

RunningProgram::~RunningProgram() {
  // After running() has reaped the program, pid_ is -1. kill is then skipped, so a reused process
  // id is never signalled.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(out_);
}

// One byte per read, so that nothing past the newline is taken from the pipe and lost between
// calls. read_line blocks until a byte arrives, and an empty result means the output has ended.
std::string RunningProgram::read_line() {
  std::string line;
  char c;
  for (;;) {
    const ssize_t n = read(out_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line;
    line.push_back(c);
    if (c == '\n') return line;
  }
}

bool RunningProgram::running() {
  if (pid_ <= 0) return false;
  int status;
  pid_t ended;
  // With WNOHANG, 0 means still running. Any other result, an error such as ECHILD included,
  // counts as ended.
  while ((ended = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (ended == 0) return true;
  pid_ = -1;  // reaped
  return false;
}

VirtualDisplay::VirtualDisplay(int depth) {
  const char *old = getenv("DISPLAY");
  had_display_ = old != nullptr;
  if (had_display_) old_display_ = old;
  int fds[2];
  // A plain pipe, not close-on-exec: its write end must outlive exec in Xvfb, which writes its
  // display number there. If the pipe or the fork fails, name_ stays empty, so ok() is false.
  if (pipe(fds) != 0) return;
  fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid_ == 0) {
    close(fds[0]);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = "1280x1024x" + std::to_string(depth);
    // -displayfd: the server picks a free display number and writes it.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
           screen.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char *>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, an Xvfb that fails to start gives end of file, and the
  // loop ends at once.
  close(fds[1]);
  std::string number;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p = {fds[0], POLLIN, 0};
    // The 200 ms poll lets the loop recheck its 20-second deadline. Digits are gathered up to a
    // newline: for example, "1\n" gives ":1".
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) return;
  name_ = ":" + number;
  setenv("DISPLAY", name_.c_str(), 1);
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // DISPLAY is restored even when the server never started; it was not changed then, so this only
  // writes back the same value.
  if (had_display_)
    setenv("DISPLAY", old_display_.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

long peak_of_runs_kb() {
  rusage usage = {};
  // RUSAGE_CHILDREN counts only children that have ended and been waited for, so a program still
  // running is not included. Xvfb and missing_program's probes count too once reaped. On Linux
  // ru_maxrss is in kilobytes.
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

}  // namespace testsupport
