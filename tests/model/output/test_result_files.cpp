// Held result files: time-series lines held back as values and written in
// batches, each file's run of lines in one write that ends on a chunk
// boundary, the rest held until the next batch or the close.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/output/result_files.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;
using kvltest::read_file;

namespace {

std::vector<std::pair<int, int>> warned;  // node and event of each warning
void collect(ResultKind kind, int node, int event) {
  if (kind == ResultKind::ts) warned.push_back({node, event});
}

std::string sharp_g_text(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%#G", static_cast<double>(v));
  return b;
}

}  // namespace

// Nine files with lines at every step, every second and every third step,
// each starting after a header of its own length; leading fields of many
// lengths; values that stay for a few steps and change, small ones among
// them. The batches are written at uneven steps, so that a file's lines
// cross many chunk boundaries in one batch or none, and the texts kept
// from the step before are met across batches. Every file reads its own
// lines, in step order, as they were given; the writes to a tenth file,
// on a full device, fail and are reported for it alone.
TEST(ResultFiles, SeriesBatchesWriteEveryFileItsLinesInStepOrder) {
  TempDir d;
  const std::string prefix = d.file("run");
  NodeResultFiles files = node_result_files(ResultKind::ts, prefix);
  constexpr int kFiles = 9, kFull = 10, kEvent = 3, kCols = 4;
  std::map<int, std::string> want;
  for (int n = 1; n <= kFiles; ++n) {
    want[n] = "# header of node " + std::string(static_cast<std::size_t>(n * 7), '=') + "\n";
    kvltest::write_file(d.file("run_ts-" + std::to_string(n)), want[n]);
    ASSERT_TRUE(files.at(n).open(d.file("run_ts-" + std::to_string(n))));
  }
  ASSERT_EQ(symlink("/dev/full", d.file("run_ts-10").c_str()), 0);
  ASSERT_TRUE(files.at(kFull).open(d.file("run_ts-10")));
  warned.clear();
  bool all_written = true;
  for (int step = 1; step <= 1000; ++step) {
    const std::string lead = std::to_string(kEvent) + "\t" + std::to_string(step) + "\t" +
                             std::string(static_cast<std::size_t>(step % 41), 'x');
    series_step(lead, kCols, kEvent, collect);
    for (int n = 1; n <= kFull; ++n) {
      if (step % (n % 3 + 1) != 0) continue;
      float v[kCols];
      std::string line = lead;
      for (int c = 0; c < kCols; ++c) {
        v[c] = static_cast<float>(step / 5) * 0.37f * static_cast<float>(c - 1) + static_cast<float>(n);
        if (c == 3) v[c] = 1e-5f * static_cast<float>(step / 3);
        line += "\t" + sharp_g_text(v[c]);
      }
      series_line(n, v);
      want[n] += line + "\n";
    }
    if (step % 97 == 0 || step % 13 == 5) all_written &= write_series(collect);
  }
  all_written &= close_result_files(collect, kEvent);
  EXPECT_FALSE(all_written);
  for (int n = 1; n <= kFiles; ++n) {
    SCOPED_TRACE(n);
    EXPECT_GT(want[n].size(), 20000u);
    EXPECT_EQ(read_file(d.file("run_ts-" + std::to_string(n))), want[n]);
  }
  ASSERT_FALSE(warned.empty());
  EXPECT_EQ(warned[0], std::make_pair(kFull, kEvent));
  for (const auto& w : warned) EXPECT_EQ(w.first, kFull);
}

// Lines held back for the files of one prefix are written before the
// files of another take their place.
TEST(ResultFiles, HeldLinesAreWrittenBeforeThePrefixChanges) {
  TempDir d, e;
  NodeResultFiles first = node_result_files(ResultKind::ts, d.file("a"));
  ASSERT_TRUE(first.at(4).open(d.file("a_ts-4")));
  const float v[2] = {1.5f, -2.25f};
  series_step("1\t1", 2, 1, collect);
  series_line(4, v);
  node_result_files(ResultKind::ts, e.file("b"));
  EXPECT_EQ(read_file(d.file("a_ts-4")), "1\t1\t1.50000\t-2.25000\n");
}

// Lines put one at a time into a held file (profiles, cross sections, size
// classes), of many lengths, one longer than a line's room among them:
// the file reads them all in order, across the chunk boundaries its
// writes end on.
TEST(ResultFiles, LinesPutOneByOneCrossChunkBoundaries) {
  TempDir d;
  const std::string path = d.file("run_prf-1-9.txt");
  kvltest::write_file(path, "# head\n");
  ResultFile& f = profile_result_file(path);
  ASSERT_TRUE(f.open(path));
  std::string want = "# head\n";
  for (int i = 0; i < 900; ++i) {
    const std::string line =
        std::to_string(i) + std::string(static_cast<std::size_t>(i == 450 ? 3000 : i % 61), '.') + "\n";
    ASSERT_TRUE(f.put(line));
    want += line;
  }
  EXPECT_TRUE(close_result_files(collect, 1));
  EXPECT_EQ(read_file(path), want);
}
