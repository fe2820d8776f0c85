// plughost's progress line: what it shows of a chained stream, and that it
// never grows past the terminal's width, where the terminal would wrap it.
#include <gtest/gtest.h>

#include <string>

#include "tools/plughost/progress.h"

namespace {

ProgressSnapshot Snapshot(int channels, int links) {
  ProgressSnapshot s;
  s.position_ms = 2000;
  s.length_ms = 5000;
  s.stream_position_ms = 595000;
  s.links = links;
  s.peaks.assign(static_cast<size_t>(channels), 16384);
  return s;
}

TEST(ProgressLine, OneLinkShowsPositionLengthAndEveryPeak) {
  EXPECT_EQ(FormatProgressLine(Snapshot(2, 1)), "00:02 / 00:05  40%  peak  -6.0  -6.0 dB");
}

TEST(ProgressLine, ChainedStreamShowsTheLinkAndTheTimeInAll) {
  EXPECT_EQ(FormatProgressLine(Snapshot(1, 3)), "link 3  00:02 / 00:05  40%  (09:55 in all)  peak  -6.0 dB");
}

TEST(ProgressLine, UnknownLengthShowsNoPercentage) {
  ProgressSnapshot s = Snapshot(1, 1);
  s.length_ms = 0;
  EXPECT_EQ(FormatProgressLine(s), "00:02 / --:--  peak  -6.0 dB");
}

// The loudest channel stands for all when they do not fit.
TEST(ProgressLine, NarrowTerminalGetsTheLoudestPeakOnly) {
  ProgressSnapshot s = Snapshot(8, 1);
  s.peaks[5] = 32768;
  std::string wide = FormatProgressLine(s, 200);
  EXPECT_NE(wide.find("-6.0   0.0  -6.0"), std::string::npos) << wide;
  std::string narrow = FormatProgressLine(s, 50);
  EXPECT_EQ(narrow, "00:02 / 00:05  40%  peak   0.0 dB");
  EXPECT_LT(narrow.size(), 50u);
}

// Then no peaks at all, rather than a figure cut in two.
TEST(ProgressLine, NarrowerStillDropsThePeaks) {
  EXPECT_EQ(FormatProgressLine(Snapshot(2, 3), 50), "link 3  00:02 / 00:05  40%  (09:55 in all)");
  EXPECT_EQ(FormatProgressLine(Snapshot(2, 3), 20), "link 3  00:02 / 00:");
}

TEST(ProgressLine, NeverReachesTheLastColumn) {
  for (int columns = 2; columns <= 120; ++columns) {
    for (int links : {1, 12}) {
      std::string line = FormatProgressLine(Snapshot(8, links), columns);
      EXPECT_LE(line.size(), static_cast<size_t>(columns - 1)) << columns << " columns: " << line;
    }
  }
}

}  // namespace
