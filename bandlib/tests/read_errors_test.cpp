// A disk that fails one read of a text input, or every read from some point
// on, must never pass for a shorter file or for bad content. Each run below
// has the K-th read(2), or the K-th seek, of one input file failed with EIO
// (once, and from the K-th call on) for every K up to the calls a plain run
// makes: it must end exactly as the plain run does, or with status 1 and the
// tool's read-error message for that file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport.h"
#include "tooltest.h"

namespace {

using testsupport::Call;
using testsupport::outputs_of;
using testsupport::RunResult;

// Runs `c` with the calls `syscall` on `file` given `fault` (strace's
// "error=EIO", or "retval=0" for a read that finds the end) as `when` says
// ("K" or "K+"); `*injected` tells whether any call was failed.
RunResult run_failing(const Call &c, const std::string &file,
                      const std::string &syscall, const std::string &fault,
                      const std::string &when, const std::string &log,
                      bool *injected = nullptr) {
  const RunResult r = testsupport::run_program_wrapped(
      {"strace", "-o", log, "-P", file, "-e", "trace=" + syscall, "-e",
       "inject=" + syscall + ":" + fault + ":when=" + when},
      c.program, c.args);
  if (injected != nullptr)
    *injected =
        testsupport::read_file(log).find("(INJECTED)") != std::string::npos;
  return r;
}

TEST(ReadErrors, AFailedReadOrSeekOfATextInputIsReported) {
  const std::string missing = testsupport::missing_program(
      "strace", "strace", {"strace", "-o", "/dev/null", "true"});
  if (!missing.empty()) FAIL() << missing;
  testsupport::TempDir dir;
  std::vector<uint8_t> band;
  for (int i = 0; i < 40 * 48; ++i)
    band.push_back(
        static_cast<uint8_t>(i % 48 < 24 ? 20 + i % 37 : 180 + i % 41));
  testsupport::write_band8(dir.file("b.raw"), band);
  // Each text input spans several blocks of the stream's buffer.
  std::string ts, interpretations;
  for (int i = 0; i < 1500; ++i) {
    const int cls = 1 + i % 2;
    const int value = cls == 1 ? 20 + i % 37 : 180 + i % 41;
    ts += std::to_string(cls) + " " + std::to_string(value) + "\n";
    interpretations += std::to_string(i / 48 % 40) + " " +
                       std::to_string(i % 48) + " " + std::to_string(cls) +
                       " " + std::to_string(value) + "\n";
  }
  testsupport::write_file(dir.file("t.ts"), ts);
  testsupport::write_file(dir.file("q.qor"),
                          "Image:\nb\nPCI:\n\nScheme:\ns\nCounts:\n750\n750\n\n"
                          "Bands:\n1\n\nRanges:\n0 255\n\nControls:\nc\n"
                          "Palettes:\np\nInterpretations:\n" +
                              interpretations);

  const std::string area = " 40 48 0 0 40 48 ";
  const std::string eio = " (Input/output error).\n";
  const struct {
    std::string line, file, message;
  } cases[] = {
      {"quenta @b.raw 1 TM" + area + "@t.ts >q.cof", "t.ts",
       "Error reading TS file \"" + dir.file("t.ts") + "\"" + eio},
      {"wimbel @b.raw 1 TM 8 40" + area + "@t.ts >w.cof", "t.ts",
       "Error reading training set" + eio},
      {"palvex >p.ts 100 spectral 1 1 1 7 @q.qor", "q.qor",
       "Error reading QOR file \"" + dir.file("q.qor") + "\"" + eio},
  };
  const std::string log = dir.file("strace.log");
  for (const auto &k : cases) {
    const Call c = testsupport::parse_call(dir.path(), k.line);
    const RunResult plain = testsupport::run_program(c.program, c.args);
    ASSERT_EQ(plain.status, 0) << k.line << plain.err;
    const std::vector<std::string> expected = outputs_of(c);
    int reads = 0;
    for (const char *syscall : {"read", "lseek"}) {
      for (int n = 1;; ++n) {
        bool injected = false;
        for (const std::string &when :
             {std::to_string(n), std::to_string(n) + "+"}) {
          SCOPED_TRACE(k.line + ", " + syscall + " " + when);
          const RunResult r = run_failing(c, dir.file(k.file), syscall,
                                          "error=EIO", when, log, &injected);
          if (!injected) break;
          EXPECT_EQ(r.signal, 0);
          if (r.status == 0) {
            EXPECT_TRUE(outputs_of(c) == expected);
            EXPECT_EQ(r.out, plain.out);
            EXPECT_EQ(r.err, plain.err);
          } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, k.message);
          }
        }
        if (!injected) break;
        if (std::string(syscall) == "read") reads = n;
      }
    }
    // Several reads of the file, so that an error can fall inside it.
    EXPECT_GE(reads, 4) << k.line;
  }

  // quenta reads its training set three times: a file that another read
  // finds longer or shorter than the first did is refused, whatever the
  // statistics gathered so far. The file seems empty to the first read, and
  // to the second; the third finds it ending after one block of 4096 bytes.
  const Call quenta = testsupport::parse_call(dir.path(), cases[0].line);
  const std::string tsError =
      "Error reading TS file \"" + dir.file("t.ts") + "\" (";
  const struct {
    const char *when;
    std::string err;
  } changes[] = {{"1", tsError + "Invalid argument).\n"},
                 {"5", tsError + "No data available).\n"},
                 {"10", tsError + "No data available).\n"}};
  for (const auto &k : changes) {
    const RunResult r =
        run_failing(quenta, dir.file("t.ts"), "read", "retval=0", k.when, log);
    EXPECT_EQ(r.status, 1) << k.when;
    EXPECT_EQ(r.err, k.err);
  }
}

}  // namespace
