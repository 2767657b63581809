// Failure exit of the console tools. Only the console side includes this,
// and only it ends the process: each library's console target, the one file
// of the steps its tools share (bandlib_run in bandlib/bandrun.cpp,
// arealib_tool in arealib/areatool.cpp, clusterlib_tool in
// clusterlib/clustertool.cpp, pnnlib_tool in pnnlib/pnntool.cpp), and each
// console tool's own code in its directory, its own libraries included (the
// <name>_core targets, tendor's tendor_eigen). The shared libraries,
// bandlib, numlib, arealib, clusterlib and pnnlib, never end the process:
// they return status codes and print nothing (bandlib's progress lines
// aside). The one exception is kept on purpose, because the numeric code's
// allocators are defined to end the run: numlib's fatal_error, by which they
// print their message and end the run on exhausted memory.
// The shell's procedures report failures through the interpreter and never
// end the process. Header-only, so that a tool that links no library
// (celdon) ends its failures the same way as every other tool.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Prints the formatted message on standard error as it stands (no line end
// is added) and ends the process with exit status 1. Files already written
// keep what they hold.
[[noreturn]] inline void fail_with(const char *format, ...)
    __attribute__((format(printf, 1, 2)));

inline void fail_with(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  exit(1);
}

// Prints a tool's usage lines on standard error as they stand and ends the
// process with exit status 1 (a tool called without any argument).
[[noreturn]] inline void fail_with_usage(const char *const *lines, int count) {
  for (int i = 0; i < count; ++i) fputs(lines[i], stderr);
  exit(1);
}

// The system's text for the last error (errno), for the " (%s)" of messages.
inline const char *error_text() { return strerror(errno); }

// The console tools' message for memory that cannot be had. Most tools end
// it with a line end (fail_allocating); dramen's and fossik's area buffers
// and tendor's matrices (through numlib's fatal_error) have always printed
// it without one, and users' scripts match both as they are.
constexpr char NO_MEMORY_MESSAGE[] = "Error allocating memory.";

// Prints NO_MEMORY_MESSAGE and a line end on standard error and ends the
// process with exit status 1.
[[noreturn]] inline void fail_allocating() {
  fail_with("%s\n", NO_MEMORY_MESSAGE);
}

// Standard output carries progress lines that nobody has to read: a reader
// that closes its end of the pipe early (`tool ... | head -1`) must not end
// the run and lose its output files. With SIGPIPE ignored, a write to such a
// pipe fails with EPIPE like a write to a full or closed stream; progress
// lines pass over it and a result line reports it.
inline void ignore_broken_pipe() { signal(SIGPIPE, SIG_IGN); }

// A program started with standard input, output or error closed (`<&-`,
// `>&-`, `2>&-`, as cron jobs and daemons may start it) would open its
// files on the lowest free descriptors, and its progress lines or its own
// message would then be written into an output. Opens /dev/null on each of
// descriptors 0, 1 and 2 that is closed, in the mode that makes its use
// fail as the closed one does: standard input write-only, standard output
// and error read-only, so that a write to a closed standard output still
// fails (EBADF). Ends the process with status 1, writing nothing, when
// /dev/null cannot be opened.
inline void take_standard_descriptors() {
  const int modes[3] = {O_WRONLY, O_RDONLY, O_RDONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are taken, so this open lands on `fd`.
    if (open("/dev/null", modes[fd]) != fd) exit(1);
  }
}

// What every program does first in main: whoever started it and however,
// no output shares a descriptor with a standard stream and a reader gone
// from a pipe costs only progress lines.
inline void make_program_safe() {
  take_standard_descriptors();
  ignore_broken_pipe();
}
