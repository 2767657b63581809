// Every console tool started without some of its standard streams (`<&-`,
// `>&-`, `2>&-`) keeps its files apart from them: on a one-band scene its
// first files would otherwise take descriptors 0 to 2 and receive its
// progress lines or its own message. Each run must end as a normal run of
// the same call does, with the same bytes in every output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

using testsupport::RunResult;

// One call of a tool: its arguments (`@` stands for the scene's folder),
// its output files, and whether its result is the line on standard output.
struct Call {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> outputs;
  bool resultOnStdout = false;
};

const char ABSENT[] = "<absent>";

// The interpretation of the scene's points and the training set drawn from
// it, which the classifiers read.
Call nuvira(const std::string &band, const std::string &qor) {
  return {
      "nuvira",
      {"@" + qor, "@" + band, "1", "NO-PCI", "1", "@p.bif", "s\n", "\n", "c\n",
       "12\n12\n\n", "1\n\n", "0 255\n\n", "none\n", "none\n", "40", "48"},
      {qor}};
}
Call palvex(const std::string &qor, const std::string &ts) {
  return {"palvex",
          {"@" + ts, "10", "spectral", "1", "1", "1", "7", "@" + qor},
          {ts}};
}

class StandardStreams : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    std::vector<uint8_t> band;
    for (int row = 0; row < 40; ++row)
      for (int col = 0; col < 48; ++col)
        band.push_back(
            static_cast<uint8_t>(row * 5 + col * 3 + (col * row) % 21));
    testsupport::write_band8(path("b.raw"), band);
    band.resize(700);
    testsupport::write_band8(path("short.raw"), band);
    std::vector<testsupport::BifPoint> points;
    for (int i = 0; i < 24; ++i)
      points.push_back({i * 7 % 40, i * 11 % 48, 1 + i % 2});
    testsupport::write_bif(path("p.bif"), points);
    ASSERT_EQ(run(nuvira("b.raw", "q.qor")).status, 0);
    ASSERT_EQ(run(palvex("q.qor", "t.ts")).status, 0);
  }
  static void TearDownTestSuite() { delete dir_; }

  static std::string path(const std::string &name) { return dir_->file(name); }

  static std::vector<std::string> in_dir(std::vector<std::string> args) {
    for (std::string &a : args)
      if (!a.empty() && a[0] == '@') a = path(a.substr(1));
    return args;
  }

  static RunResult run(const Call &c, int closed = 0) {
    for (const std::string &o : c.outputs) std::remove(path(o).c_str());
    return closed == 0 ? testsupport::run_program(c.program, in_dir(c.args))
                       : testsupport::run_program_with_streams_closed(
                             c.program, in_dir(c.args), closed);
  }

  static std::vector<std::string> outputs(const Call &c) {
    std::vector<std::string> bytes;
    for (const std::string &o : c.outputs)
      bytes.push_back(testsupport::file_exists(path(o))
                          ? testsupport::read_file(path(o))
                          : ABSENT);
    return bytes;
  }

  static testsupport::TempDir *dir_;
};

testsupport::TempDir *StandardStreams::dir_ = nullptr;

// A run of every tool that succeeds and one that fails part-way (a band cut
// short; a missing input for palvex and celdon, which read no band).
std::vector<std::pair<Call, Call>> calls() {
  const auto tool = [](const std::string &program,
                       const std::vector<std::string> &args,
                       const std::string &output) {
    std::vector<std::string> good, bad;
    for (const std::string &a : args) {
      good.push_back(a == "BAND" ? "@b.raw" : a == "OUT" ? "@" + output : a);
      bad.push_back(a == "BAND" ? "@short.raw" : good.back());
    }
    return std::make_pair(Call{program, good, {output}},
                          Call{program, bad, {output}});
  };
  const std::vector<std::string> area = {"40", "48", "0", "0", "40", "48"};
  const auto with_area = [&](std::vector<std::string> head,
                             const std::vector<std::string> &tail) {
    head.insert(head.end(), area.begin(), area.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  std::vector<std::pair<Call, Call>> all = {
      tool("tendor", with_area({"BAND", "1", "1"}, {"OUT"}), "t.pci"),
      tool("dramen",
           with_area({"BAND", "1", "NO-PCI", "1"},
                     {"1", "1", "#ffff00000000:1:0:100:1:0:100", "OUT"}),
           "d.plot"),
      tool(
          "fossik",
          with_area({"BAND", "1", "NO-PCI", "1"}, {"0:1:0:100:1:0:100", "OUT"}),
          "f.raw"),
      tool("quenta", with_area({"BAND", "1", "TM"}, {"@t.ts", "OUT"}), "q.cof"),
      tool("wimbel",
           with_area({"BAND", "1", "TM", "8", "40"}, {"@t.ts", "OUT"}),
           "w.cof"),
      tool("sotrak",
           with_area({"BAND", "1", "TM", "4", "2", "40"}, {"@t.ts", "OUT"}),
           "s.cof"),
      tool("grenik",
           with_area({"BAND", "1", "TM"}, {"7", "4", "4", "4", "OUT"}),
           "g.cof"),
      tool("harvin", with_area({"BAND", "1", "TM"}, {"8", "8", "OUT"}),
           "h.cof"),
  };
  all.push_back({nuvira("b.raw", "n.qor"), nuvira("short.raw", "n.qor")});
  all.push_back({palvex("q.qor", "out.ts"), palvex("nosuch.qor", "out.ts")});
  const std::vector<std::string> celdon = {"@p.bif", "40", "48", "0",
                                           "0",      "1",  "1"};
  Call found{"celdon", celdon, {}, true};
  Call missing = found;
  missing.args[0] = "@nosuch.bif";
  all.push_back({found, missing});
  return all;
}

TEST_F(StandardStreams, ClosedStreamsNeverReachAnOutput) {
  using testsupport::CLOSED_ERROR;
  using testsupport::CLOSED_INPUT;
  using testsupport::CLOSED_OUTPUT;
  const int closedSets[] = {CLOSED_INPUT | CLOSED_OUTPUT,
                            CLOSED_INPUT | CLOSED_ERROR,
                            CLOSED_INPUT | CLOSED_OUTPUT | CLOSED_ERROR};
  for (const auto &pair : calls()) {
    for (const Call *c : {&pair.first, &pair.second}) {
      const RunResult normal = run(*c);
      const std::vector<std::string> expected = outputs(*c);
      ASSERT_EQ(normal.status, c == &pair.first ? 0 : 1)
          << c->program << ": " << normal.err;
      for (int closed : closedSets) {
        SCOPED_TRACE(c->program + " " + c->args[0] + ", closed streams " +
                     std::to_string(closed));
        const RunResult r = run(*c, closed);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(outputs(*c), expected);
        // A result line that cannot be written is a failure; it is
        // reported as on any standard output that refuses it.
        const bool lost = c->resultOnStdout && normal.status == 0 &&
                          (closed & CLOSED_OUTPUT) != 0;
        EXPECT_EQ(r.status, lost ? 1 : normal.status);
        if ((closed & CLOSED_OUTPUT) == 0) {
          EXPECT_EQ(r.out, normal.out);
        }
        if ((closed & CLOSED_ERROR) == 0) {
          EXPECT_EQ(r.err, lost ? "Error writing to standard output (Bad file "
                                  "descriptor).\n"
                                : normal.err);
        }
      }
    }
  }
}

}  // namespace
