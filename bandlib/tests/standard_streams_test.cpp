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
#include "tooltest.h"

namespace {

using testsupport::Call;
using testsupport::CLOSED_ERROR;
using testsupport::CLOSED_INPUT;
using testsupport::CLOSED_OUTPUT;
using testsupport::outputs_of;
using testsupport::RunResult;

RunResult run(const Call &c, int closed) {
  for (const std::string &o : c.outputs) std::remove(o.c_str());
  return closed == 0 ? testsupport::run_program(c.program, c.args)
                     : testsupport::run_program_with_streams_closed(
                           c.program, c.args, closed);
}

TEST(StandardStreams, ClosedStreamsNeverReachAnOutput) {
  testsupport::TempDir dir;
  std::vector<uint8_t> band;
  for (int row = 0; row < 40; ++row)
    for (int col = 0; col < 48; ++col)
      band.push_back(static_cast<uint8_t>(row * 5 + col * 3 + col * row % 21));
  testsupport::write_band8(dir.file("b.raw"), band);
  band.resize(700);  // cut short in row 14
  testsupport::write_band8(dir.file("short.raw"), band);
  testsupport::write_bif(dir.file("p.bif"),
                         {{0, 0, 1}, {20, 30, 2}, {39, 47, 1}});
  testsupport::write_file(dir.file("q.qor"),
                          "Image:\nb\nPCI:\n\nScheme:\ns\nCounts:\n2\n1\n\n"
                          "Bands:\n1\n\nRanges:\n0 255\n\nControls:\nc\n"
                          "Palettes:\np\nInterpretations:\n"
                          "0 0 1 5\n20 30 2 160\n39 47 1 20\n");
  std::string ts;
  for (int i = 0; i < 8; ++i)
    ts += "1 " + std::to_string(10 + i * 7) + "\n2 " +
          std::to_string(150 + i * 9) + "\n";
  testsupport::write_file(dir.file("t.ts"), ts);

  // Each tool as it succeeds and as it fails part-way: on a band cut short,
  // or on a missing input where the tool reads no band.
  const std::string area = " 40 48 0 0 40 48 ";
  const struct {
    std::string line, input = "@b.raw", missing = "@short.raw";
  } cases[] = {
      {"tendor @b.raw 1 1" + area + ">t.pci"},
      {"dramen @b.raw 1 NO-PCI 1" + area +
       "1 1 #ffff00000000:1:0:100:1:0:100 >d.plot"},
      {"fossik @b.raw 1 NO-PCI 1" + area + "0:1:0:100:1:0:100 >f.raw"},
      {"nuvira >n.qor @b.raw 1 NO-PCI 1 @p.bif a b c d e f g h 40 48"},
      {"palvex >out.ts 10 spectral 1 1 1 7 @q.qor", "@q.qor", "@nosuch.qor"},
      {"celdon @p.bif 40 48 0 0 1 1", "@p.bif", "@nosuch.bif"},
      {"quenta @b.raw 1 TM" + area + "@t.ts >q.cof"},
      {"wimbel @b.raw 1 TM 8 40" + area + "@t.ts >w.cof"},
      {"sotrak @b.raw 1 TM 4 2 40" + area + "@t.ts >s.cof"},
      {"grenik @b.raw 1 TM" + area + "7 4 4 4 >g.cof"},
      {"harvin @b.raw 1 TM" + area + "8 8 >h.cof"},
  };
  const int closedSets[] = {CLOSED_ERROR, CLOSED_INPUT | CLOSED_OUTPUT,
                            CLOSED_INPUT | CLOSED_ERROR,
                            CLOSED_INPUT | CLOSED_OUTPUT | CLOSED_ERROR};
  for (const auto &k : cases) {
    std::string failing = k.line;
    failing.replace(failing.find(k.input), k.input.size(), k.missing);
    for (const std::string &line : {k.line, failing}) {
      const Call c = testsupport::parse_call(dir.path(), line);
      const RunResult normal = run(c, 0);
      const std::vector<std::string> expected = outputs_of(c);
      ASSERT_EQ(normal.status, line == k.line ? 0 : 1) << line << normal.err;
      for (int closed : closedSets) {
        SCOPED_TRACE(line + ", closed " + std::to_string(closed));
        const RunResult r = run(c, closed);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(outputs_of(c), expected);
        // celdon's result line, its one output, still fails on a closed
        // standard output.
        const bool lost = c.program == "celdon" && normal.status == 0 &&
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
