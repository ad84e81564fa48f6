// Layering of the libraries, read from the include lines of the sources:
// the model's input, flow and sediment code never reaches up into run
// control or output, the fatal-error routines sit below all of them, the
// four programs share nothing but common/ (basinprep, reachmap and
// gridconv) and support/, which stands below everything. In basinprep,
// common and the raster tools no header declares a variable `extern`: each
// program's state is an object handed to its phases, not a global.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testutil/testutil.hpp"

namespace fs = std::filesystem;

namespace {

// A directory of the tree, the include prefixes its files may not use, and
// whether its files may declare `extern` variables.
struct Rule {
  std::string dir;
  std::vector<std::string> forbidden;
  bool no_extern = false;
};

const std::vector<Rule> kRules = {
    {"model", {"basinprep/", "common/", "rastertools/"}},
    {"model/input", {"model/control/", "model/output/"}},
    {"model/flow", {"model/control/", "model/output/"}},
    {"model/sediment", {"model/control/", "model/output/"}},
    {"model/error",
     {"model/control/", "model/output/", "model/input/", "model/flow/", "model/sediment/"}},
    {"basinprep", {"model/", "rastertools/"}, true},
    {"common", {"model/", "basinprep/", "rastertools/"}, true},
    {"rastertools/gridconv", {"model/", "basinprep/", "rastertools/reachmap/"}, true},
    {"rastertools/reachmap", {"model/", "basinprep/", "rastertools/gridconv/"}, true},
    {"support", {"model/", "common/", "basinprep/", "rastertools/"}},
};

struct Scan {
  int files = 0;
  std::vector<std::string> violations;  // "file:line includes path" or "file:line declares extern"
};

// Whether a line declares an `extern` variable or function ("extern int
// x;"); `extern "C"` and `extern template` are no such declarations.
bool declares_extern(const std::string& line) {
  const std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line.compare(i, 7, "extern ") != 0) return false;
  const std::size_t j = line.find_first_not_of(" \t", i + 7);
  return j != std::string::npos && line[j] != '"' && line.compare(j, 9, "template ") != 0;
}

// The path of an include line ("#include <x>" or "# include \"x\""); empty
// for any other line.
std::string included(const std::string& line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return {};
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
  i = line.find_first_of("<\"", i + 7);
  if (i == std::string::npos) return {};
  const std::size_t end = line.find_first_of(">\"", i + 1);
  return end == std::string::npos ? std::string() : line.substr(i + 1, end - i - 1);
}

Scan scan_tree(const fs::path& root) {
  Scan scan;
  for (const Rule& rule : kRules) {
    const fs::path dir = root / rule.dir;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
      ++scan.files;
      std::ifstream in(entry.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        const std::string where = fs::relative(entry.path(), root).string() + ":" + std::to_string(n);
        const std::string path = included(line);
        for (const std::string& bad : rule.forbidden)
          if (path.rfind(bad, 0) == 0) scan.violations.push_back(where + " includes " + path);
        if (rule.no_extern && declares_extern(line))
          scan.violations.push_back(where + " declares extern");
      }
    }
  }
  return scan;
}

}  // namespace

TEST(Layering, TheTreeKeepsItsLayers) {
  const Scan scan = scan_tree(KVL_SOURCE_DIR);
  EXPECT_GT(scan.files, 20) << "the scan found the sources under " << KVL_SOURCE_DIR;
  for (const std::string& v : scan.violations) ADD_FAILURE() << v;
}

TEST(Layering, AWrongIncludeIsFound) {
  kvltest::TempDir d;
  fs::create_directories(d.file("model/flow"));
  fs::create_directories(d.file("support"));
  kvltest::write_file(d.file("model/flow/a.cpp"),
                      "#include \"model/flow/a.hpp\"\n#include <cmath>\n"
                      "  #  include \"model/control/kvlmain.hpp\"\n");
  kvltest::write_file(d.file("support/b.hpp"), "#include \"model/state.hpp\"\n");
  fs::create_directories(d.file("basinprep"));
  kvltest::write_file(d.file("basinprep/c.hpp"),
                      "#include \"rastertools/gridconv/gridconv.hpp\"\nextern \"C\" {\n"
                      "extern template class X<int>;\n  extern NodeTable ND;\n");
  const Scan scan = scan_tree(d.path);
  ASSERT_EQ(scan.violations.size(), 4u);
  EXPECT_EQ(scan.violations[0], "model/flow/a.cpp:3 includes model/control/kvlmain.hpp");
  EXPECT_EQ(scan.violations[1], "basinprep/c.hpp:1 includes rastertools/gridconv/gridconv.hpp");
  EXPECT_EQ(scan.violations[2], "basinprep/c.hpp:4 declares extern");
  EXPECT_EQ(scan.violations[3], "support/b.hpp:1 includes model/state.hpp");
}
