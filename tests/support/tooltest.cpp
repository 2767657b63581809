/*
 * Helpers for console-tool tests: `changed` and `count_failures` build argument lists,
 * `expect_failure(s)` run a program and check status 1 with exact messages, `parse_call` and
 * `outputs_of` turn a table line into a call and read back its outputs,
 * `expect_same_result_without_reader` runs a program twice, and `digest` hashes recorded bytes.
 */
#include "tooltest.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testsupport.h"

namespace testsupport {

std::vector<std::string> changed(std::vector<std::string> args,
                                 const std::map<int, std::string> &changes) {
  // Positions are 1-based, so position 1 is index 0; a position of 0 or past the end makes `at`
  // throw.
  for (const auto &c : changes)
    args.at(static_cast<size_t>(c.first - 1)) = c.second;
  return args;
}

std::vector<Failure> count_failures(const std::vector<std::string> &whole,
                                    const std::string &none,
                                    const std::string &fewer,
                                    const std::string &more) {
  std::vector<std::string> longer = whole;
  longer.push_back("x");
  // `whole` must not be empty, since the "fewer" case drops its last element.
  return {{{}, none},
          {std::vector<std::string>(whole.begin(), whole.end() - 1), fewer},
          {longer, more}};
}

Call parse_call(const std::string &dir, const std::string &line) {
  std::istringstream words(line);
  Call c;
  words >> c.program;
  for (std::string w; words >> w;) {
    // Words read by `>>` are never empty, so `w[0]` exists.
    const bool output = w[0] == '>';
    // For dir "d", ">o" becomes "d/o" and goes into both `outputs` and `args`, while "@i" becomes
    // "d/i" in `args` only.
    if (output || w[0] == '@') w = dir + "/" + w.substr(1);
    if (output) c.outputs.push_back(w);
    c.args.push_back(w);
  }
  return c;
}

std::vector<std::string> outputs_of(const Call &c) {
  std::vector<std::string> bytes;
  for (const std::string &o : c.outputs)
    bytes.push_back(file_exists(o) ? read_file(o) : "<absent>");
  return bytes;
}

void expect_failure(const std::string &program, const Failure &f) {
  const RunResult r = run_program(program, f.args);
  EXPECT_EQ(r.status, 1) << f.err;
  EXPECT_EQ(r.err, f.err);
  EXPECT_EQ(r.out, f.out) << f.err;
}

void expect_failures(const std::string &program,
                     const std::vector<Failure> &cases) {
  for (const Failure &f : cases) expect_failure(program, f);
}

RunResult expect_same_result_without_reader(
    const std::string &program, const std::vector<std::string> &args,
    const std::vector<std::string> &outputs) {
  const RunResult read = run_program(program, args);
  EXPECT_EQ(read.status, 0) << read.err;
  std::vector<std::string> written;
  for (const std::string &path : outputs) {
    written.push_back(read_file(path));
    // Emptying each output means the second run must write it again to match the recorded bytes.
    write_file(path, "");
  }
  const RunResult r = run_program_without_reader(program, args);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (size_t i = 0; i < outputs.size(); ++i)
    EXPECT_EQ(read_file(outputs[i]), written[i]) << outputs[i];
  return read;
}

uint64_t digest(const std::string &bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    // Each byte is XORed in before the multiply, which is the FNV-1a order.
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace testsupport
