// Helpers shared by the test suites: temporary folders, band files, BIFs,
// whole-file reads and running the built programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary directory, removed with all
// it holds when the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  // Path of `name` inside the folder.
  std::string file(const std::string &name) const;

 private:
  std::string path_;
};

void write_file(const std::string &path, const std::string &bytes);
// The whole file; an empty string when it cannot be read.
std::string read_file(const std::string &path);
bool file_exists(const std::string &path);

// Raw rasters: 8-bit samples as they are, 16-bit samples little-endian.
void write_band8(const std::string &path, const std::vector<uint8_t> &samples);
void write_band16(const std::string &path,
                  const std::vector<uint16_t> &samples);

// One BIF record: three little-endian 32-bit integers.
struct BifPoint {
  int32_t row;
  int32_t col;
  int32_t cls;
};
std::string bif_bytes(const std::vector<BifPoint> &points);
void write_bif(const std::string &path, const std::vector<BifPoint> &points);

// What a finished program left: exit status (or the signal that ended it),
// standard output and standard error.
struct RunResult {
  int status = -1;  // exit status, -1 when it did not exit normally
  int signal = 0;   // the signal that ended it, 0 if none
  bool timed_out = false;
  std::string out;
  std::string err;
};

// The build folder that holds this test program: test programs live in its
// tests/ folder and the built programs in its bin/ folder. Found from the
// running executable, so that a build folder moved or copied elsewhere
// still runs its own programs.
std::string build_dir();

// Path of a built program in the build's bin/ folder.
std::string program_path(const std::string &name);

// Runs a built program with the given arguments (argv[1..]), standard input
// from /dev/null, capturing both output streams. A run longer than
// `timeout_seconds` is killed and reported as timed out: a guard against a
// hung program only, far above any run's time on a loaded machine, never a
// measure of speed.
RunResult run_program(const std::string &name,
                      const std::vector<std::string> &args,
                      int timeout_seconds = 600);

// Same, from a working directory.
RunResult run_program_in(const std::string &dir, const std::string &name,
                         const std::vector<std::string> &args,
                         int timeout_seconds = 600);

// Same, with standard output a pipe whose reader is gone before the program
// starts (as after `program | head -1` once head has ended): every write to
// it fails with EPIPE, or raises SIGPIPE where the program does not ignore
// it. `out` stays empty.
RunResult run_program_without_reader(const std::string &name,
                                     const std::vector<std::string> &args);

// Same as run_program, with the program's address space limited to
// `bytes` (RLIMIT_AS) and, unless `cpu_seconds` is 0, its processor time to
// that many seconds (RLIMIT_CPU: the system ends it by a signal beyond
// them); both set in the program only, never in this process, and never
// above its hard limits. `bytes` 0 leaves the address space as it is. An
// allocation sized by the arguments or the input then fails on any
// machine, however much memory it has, and a run that must be cheap is
// bounded in what it uses, never in the time of the clock. A limit too low
// for the program to be loaded at all ends the run with status 127. An
// address limit is not for sanitizer builds, whose allocator ends the run
// at a failed allocation (`#if !defined(MSI_SANITIZED)` around such
// tests).
RunResult run_program_with_address_limit(const std::string &name,
                                         const std::vector<std::string> &args,
                                         size_t bytes,
                                         unsigned cpu_seconds = 0);

// Same, with standard output on /dev/full (`program >/dev/full`): every
// write that reaches it fails with ENOSPC. `out` stays empty.
RunResult run_program_to_full_device(const std::string &name,
                                     const std::vector<std::string> &args);

// Same, with standard output closed (`program >&-`): every write to it
// fails with EBADF, unless the program opens a file of its own there.
// `out` stays empty.
RunResult run_program_with_output_closed(const std::string &name,
                                         const std::vector<std::string> &args);

// Standard streams that a run starts without, one bit per descriptor.
enum ClosedStream { CLOSED_INPUT = 1, CLOSED_OUTPUT = 2, CLOSED_ERROR = 4 };

// Same, with the standard streams in `closed` (CLOSED_INPUT | ...) closed,
// as `program <&- >&- 2>&-` starts it: a closed stream's text is lost.
RunResult run_program_with_streams_closed(const std::string &name,
                                          const std::vector<std::string> &args,
                                          int closed);

// Same as run_program, with the program run by a `wrapper` command (its
// words, the first searched in PATH), which takes the program's path and
// arguments as its last words: `strace -o log -e inject=... <program> ...`
// fails chosen system calls of the run. The wrapper's own exit status is
// the result's, as strace gives the program's. Under AddressSanitizer the
// program runs without leak detection, which cannot trace a traced
// program.
RunResult run_program_wrapped(const std::vector<std::string> &wrapper,
                              const std::string &name,
                              const std::vector<std::string> &args);

// The line that a test reports, and nothing else, when it cannot run an
// outside program that it needs: `program`, and the Debian `package` that
// provides it.
std::string missing_program_line(const std::string &program,
                                 const std::string &package);

// Empty when `probe` (its words, the first searched in PATH, its output
// discarded) ends with status 0; otherwise missing_program_line for
// `program` and `package`: absent from PATH, or unable to do its work here.
std::string missing_program(const std::string &program,
                            const std::string &package,
                            const std::vector<std::string> &probe);

// A built program left running, its standard output a pipe that the test
// reads meanwhile, as the shell reads a tool's progress lines; standard
// input from /dev/null, standard error this process's. Its processor time
// is limited as by run_program_with_address_limit, a guard that ends a run
// nobody stops. Still running when the object goes, it is killed; it is
// reaped in any case.
class RunningProgram {
 public:
  RunningProgram(const std::string &name, const std::vector<std::string> &args,
                 unsigned cpu_seconds);
  ~RunningProgram();
  RunningProgram(const RunningProgram &) = delete;
  RunningProgram &operator=(const RunningProgram &) = delete;
  // The output up to the next end of line, included; when the output ends
  // first, as it does once the program has ended, what came before that.
  std::string read_line();
  // Whether the program has not ended yet.
  bool running();

 private:
  int pid_ = -1;
  int out_ = -1;
};

// A virtual X server (Xvfb) on a free display number, with one screen of
// the given depth, for the shell's tests. While it lives, DISPLAY names it,
// so programs run then show their windows there; the previous DISPLAY comes
// back when it is stopped.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int depth = 24);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay &) = delete;
  VirtualDisplay &operator=(const VirtualDisplay &) = delete;
  bool ok() const { return !name_.empty(); }
  const std::string &name() const { return name_; }

 private:
  int pid_ = -1;
  std::string name_;
  bool had_display_ = false;
  std::string old_display_;
};

// The largest resident size of the programs run so far by this process
// (their peak, not their sum), in kilobytes.
long peak_of_runs_kb();

}  // namespace testsupport
