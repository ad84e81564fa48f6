// Downstream stage series and rating curve: reading, evaluation and the
// readers' messages.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "model/input/stage_files.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {

// Builds the exact console line a reader prints before it stops: the prefix "korvel: [", the
// routine's name, "]: ", the message and a newline, so cases can state only routine and text.
std::string console(const std::string& routine, const std::string& message) {
  return "korvel: [" + routine + "]: " + message + "\n";
}

// Fills the rating curve's two parallel arrays in the order given, discharge into BY_RC_Q and
// stage into BY_RC_Z, so index k of both is point k.
BoundaryValues curve(std::initializer_list<std::pair<float, float>> pts) {
  BoundaryValues bc;
  for (auto [q, z] : pts) {
    bc.BY_RC_Q.push_back(q);
    bc.BY_RC_Z.push_back(z);
  }
  return bc;
}

}  // namespace

TEST(StageFiles, RatingCurveStage) {
  const BoundaryValues bc = curve({{10, 100}, {20, 101}, {40, 102}});
  struct Case {
    const char* what;
    float Q, z;
  };
  // Outside the curve the end segments are extended: below, the slope is (101-100)/(20-10) = 0.1,
  // so Q = 0 gives 100 - 10*0.1 = 99; above, it is (102-101)/(40-20) = 0.05, so Q = 60 gives 102 +
  // 20*0.05 = 103.
  const Case cases[] = {
      {"below the first point: along the first segment", 0.0f, 99.0f},
      {"at the first point", 10.0f, 100.0f},
      {"between points 1 and 2", 15.0f, 100.5f},
      {"at an inner point", 20.0f, 101.0f},
      {"between points 2 and 3", 30.0f, 101.5f},
      {"at the last point", 40.0f, 102.0f},
      {"above the last point: along the last segment", 60.0f, 103.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(by_rc_stage(bc, c.Q), c.z);
  }
  // A one-point curve has no segment to follow, so every discharge gives that point's stage.
  const BoundaryValues one = curve({{10, 100}});
  EXPECT_EQ(by_rc_stage(one, 0.0f), 100.0f);
  EXPECT_EQ(by_rc_stage(one, 500.0f), 100.0f);
}

TEST(StageFiles, RatingCurveFileWithComments) {
  TempDir d;
  // The file mixes '#' comment lines, a blank line, trailing comments, a comma as separator and
  // extra values after a point; only the count and the three pairs must be taken.
  kvltest::write_file(d.file("rc.txt"),
                      "# rating curve at the outlet\n\n3  # points\n10 100\n# next\n20,101\n"
                      "40 102 extra values ignored\n");
  BoundaryValues bc;
  // Trailing spaces on the path must not stop the open, and a first stage equal to the bed level
  // of 100 is accepted; only a stage below the bed is refused.
  by_rc_in(d.file("rc.txt") + "   ", bc, 100.0f);  // a stage on the bed is no fault
  EXPECT_EQ(bc.BY_RC_Q, (std::vector<float>{10, 20, 40}));
  EXPECT_EQ(bc.BY_RC_Z, (std::vector<float>{100, 101, 102}));
  // 30 lies halfway between 20 and 40, so the stage is halfway between 101 and 102.
  EXPECT_FLOAT_EQ(by_rc_stage(bc, 30.0f), 101.5f);
}

TEST(StageFiles, StageSeriesInterpolatedAndHeldPastItsEnd) {
  TempDir d;
  // The end time 600 comes after the leading integer and a comment; the record at 900 s lies past
  // it.
  kvltest::write_file(d.file("st.txt"),
                      "7\n# end time\n600.\n0 10.0\n300 11.0  # rising\n\n600 10.5\n900 99\n");
  auto s = std::make_unique<StageStream>();
  BoundaryValues bc;
  by_open(d.file("st.txt"), *s, bc.BY_TEND);
  EXPECT_EQ(bc.BY_TEND, 600.0f);
  // Event start: the first two records.
  by_ts_in(*s, bc.BY_TPREV, bc.BY_ZPREV);
  by_ts_in(*s, bc.BY_TNEXT, bc.BY_ZNEXT);
  struct Step {
    float t, stage;
  };
  // 150 s is halfway from (0, 10.0) to (300, 11.0), giving 10.5; 450 s is halfway from (300, 11.0)
  // to (600, 10.5), giving 10.75; from 600 s on the stage stays at 10.5.
  const Step steps[] = {{150, 10.5f}, {300, 11.0f}, {450, 10.75f}, {600, 10.5f},
                        {750, 10.5f}, {1200, 10.5f}};
  for (const auto& st : steps) {
    SCOPED_TRACE(st.t);
    // Times are passed in increasing order, as a run would pass them, so the stream moves forward
    // through its records.
    by_ts_stage(*s, bc, st.t);
    EXPECT_FLOAT_EQ(bc.BY_STAGE, st.stage);
  }
  // Past the end time nothing more was read: the record at 900 s is next.
  float t = 0, z = 0;
  by_ts_in(*s, t, z);
  EXPECT_EQ(t, 900.0f);
  EXPECT_EQ(z, 99.0f);

  // An end time between two records: at the end the stage is interpolated
  // towards the record after it, not held at the last one read.
  kvltest::write_file(d.file("mid.txt"), "1\n15\n0 1\n10 2\n20 3\n");
  auto m = std::make_unique<StageStream>();
  BoundaryValues b2;
  by_open(d.file("mid.txt"), *m, b2.BY_TEND);
  by_ts_in(*m, b2.BY_TPREV, b2.BY_ZPREV);
  by_ts_in(*m, b2.BY_TNEXT, b2.BY_ZNEXT);
  // 5 s lies halfway between the records at 0 and 10, giving 1.5.
  by_ts_stage(*m, b2, 5.0f);
  EXPECT_FLOAT_EQ(b2.BY_STAGE, 1.5f);
  // 15 s is the end time, yet the stage is taken halfway between the records at 10 (2) and 20 (3),
  // giving 2.5.
  by_ts_stage(*m, b2, 15.0f);
  EXPECT_FLOAT_EQ(b2.BY_STAGE, 2.5f);
}

// Each case runs a reader in a child process, which must exit with status 1. The console must show
// the expected line, and kvl_err.txt must begin with the same message.
TEST(StageFiles, ReaderMessages) {
  struct Case {
    const char* what;
    std::string file;  // "" for a file that does not exist
    std::function<void(const std::string&)> read;
    std::string out;
  };
  // The outlet's bed lies at 0.5 m (series) and 5 m (rating curve).
  auto series = [](int records) {
    // Opens the series with its bed level at 0.5, then reads the given number of records;
    // series(0) reads only the header.
    return [records](const std::string& path) {
      StageStream s;
      s.bed_level = 0.5f;
      float tend = 0, t = 0, z = 0;
      by_open(path, s, tend);
      for (int i = 0; i < records; ++i) by_ts_in(s, t, z);
    };
  };
  auto rating = [](const std::string& path) {
    BoundaryValues bc;
    by_rc_in(path, bc, 5.0f);
  };
  const std::string eof = "Error reading Downstream Stage file. End of file encountered.";
  const Case cases[] = {
      {"series cannot be opened", "", series(0),
       console("by_open", "Error opening Downstream Stage file,missing.txt")},
      {"rating curve cannot be opened", "", rating,
       console("by_rc_in", "Error opening Downstream Stage file,missing.txt")},
      {"series header unreadable: lines counted with comments", "# c\n\n1\n# c\nsoon\n", series(0),
       console("by_open", "Error reading Downstream Stage file, at line    5")},
      {"series ends in its header", "1\n# only the integer\n", series(0), console("by_open", eof)},
      {"series runs out of records", "1\n600\n0 1\n300 2\n", series(3), console("by_ts_in", eof)},
      {"series record with one number", "1\n600\n0 1\n# c\n300\n", series(2),
       console("by_ts_in", "Error reading Downstream Stage file, at line    5")},
      {"series record not a number", "1\n600\n0 x\n", series(1),
       console("by_ts_in", "Error reading Downstream Stage file, at line    3")},
      {"two stage records at one time", "1\n600\n0 1\n\n0 2\n", series(2),
       console("by_ts_in",
               "Stage series time repeats the record before, at line    5 of Downstream Stage "
               "file st.txt")},
      {"rating curve count unreadable", "# c\nn\n", rating,
       console("by_rc_in", "Error reading Downstream Stage file, at line    2")},
      {"rating curve with no points", "# c\n0\n", rating,
       console("by_rc_in",
               "Rating curve with fewer than one point, at line    2 of Downstream Stage file "
               "st.txt")},
      {"rating curve discharges not increasing", "3\n1 10\n# c\n2 11\n2 12\n", rating,
       console("by_rc_in",
               "Rating curve discharges do not increase, at line    5 of Downstream Stage file "
               "st.txt")},
      {"rating curve repeating its first discharge", "2\n1 10\n1 11\n", rating,
       console("by_rc_in",
               "Rating curve discharges do not increase, at line    3 of Downstream Stage file "
               "st.txt")},
      {"rating curve point with one number", "2\n1 10\n2\n", rating,
       console("by_rc_in", "Error reading Downstream Stage file, at line    3")},
      {"rating curve shorter than its count", "3\n1 10\n2 11\n", rating, console("by_rc_in", eof)},
      // Depths written where stages belong.
      {"series stage below the outlet's bed", "1\n600\n0 1\n# depth\n300 0.4\n", series(2),
       console("by_ts_in",
               "Stage 0.4 below the outlet's bed level 0.5, at line    5 of Downstream Stage file "
               "st.txt")},
      {"rating curve stage below the outlet's bed", "2\n0 5\n10 4.25\n", rating,
       console("by_rc_in",
               "Stage 4.25 below the outlet's bed level 5, at line    3 of Downstream Stage file "
               "st.txt")},
      {"series stage beyond single precision", "1\n600\n0 1e39\n", series(1),
       console("by_ts_in",
               "Error reading Downstream Stage file, at line    3: 1e39 beyond single precision")},
      {"rating curve discharge beyond single precision", "1\n-4e+40 10\n", rating,
       console("by_rc_in",
               "Error reading Downstream Stage file, at line    2: -4e+40 beyond single precision")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    // The reader gets a name relative to the child's working directory d.path, so the messages
    // show "missing.txt" or "st.txt" as given.
    std::string name = "missing.txt";
    if (!c.file.empty()) {
      name = "st.txt";
      kvltest::write_file(d.file(name), c.file);
    }
    auto r = kvltest::run_function([&] { c.read(name); }, d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    // The trailing newline is left out of the comparison, so only the message text in the error
    // file has to match.
    EXPECT_EQ(kvltest::read_file(d.file("kvl_err.txt")).substr(0, c.out.size() - 1),
              c.out.substr(0, c.out.size() - 1));
  }
}
