// Progress lines reach a pipe as they are printed: the shell reads them
// there while the tool runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport.h"

// grenik over 10^9 rows of 1000 samples, a sparse band file that takes no
// disk: it draws its one sample ("2%") at once, then labels rows for well
// over an hour of processor time. Its first line must come while it runs.
// A line left in the stream's buffer would come only at the end, and the
// end comes first: the limit of 60 s of processor time ends the run, and
// the buffer is lost.
TEST(ProgressLines, ReachAPipeWhileTheRunGoesOn) {
  testsupport::TempDir dir;
  const std::string band = dir.file("band");
  testsupport::write_file(band, "");
  std::filesystem::resize_file(band, 1000000000000);
  testsupport::RunningProgram grenik(
      "grenik",
      {band, "1", "TM", "1000000000", "1000", "0", "0", "1000000000", "1000",
       "1", "1", "1", "1", "/dev/null"},
      60);
  EXPECT_EQ(grenik.read_line(), "2%\n");
  EXPECT_TRUE(grenik.running());
}
