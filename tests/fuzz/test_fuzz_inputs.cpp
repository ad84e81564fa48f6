// The fuzzing harnesses' seeds and kept findings, run through the same
// entries as under libFuzzer but in this (sanitizer) build, where a reader's
// fatal stop ends the process: each input runs in a child of its own and
// must end by a reader's return or one of the readers' stop statuses, with
// no sanitizer report. A finding's input, once fixed at its reader, goes to
// fuzz/regressions/<harness>/ and is checked here from then on. A single
// allocation beyond the fuzzing runs' limit fails as it does there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/fork_run.hpp"
#include "fuzz/fuzz_entry.hpp"
#include "testutil/testutil.hpp"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));
#endif

namespace fs = std::filesystem;

namespace {

const fs::path kFuzzDir = KVL_FUZZ_DIR;

std::vector<fs::path> inputs_in(const fs::path& dir) {
  std::vector<fs::path> files;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> harness_names() {
  std::vector<std::string> names;
  for (const kvl::fuzz::Entry& e : kvl::fuzz::entries()) names.emplace_back(e.name);
  return names;
}

// A sanitizer's report, or the model arrays' index check.
bool has_fault_report(const std::string& text) {
  for (const char* mark : {"Sanitizer", "runtime error:", "array index"})
    if (text.find(mark) != std::string::npos) return true;
  return false;
}

// The fuzzing runs refuse any single allocation above 2048 MB
// (-malloc_limit_mb in run_fuzz.sh): an input whose count alone asks for
// that much is a finding there, and fails here too. The sanitizer runtime
// calls the hook after every allocation.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kMallocLimit = std::size_t{2048} << 20;

void check_malloc(const volatile void*, std::size_t size) {
  if (size > kMallocLimit) {
    std::fprintf(stderr, "malloc limit: %zu bytes asked for at once\n", size);
    std::fflush(stderr);
    _exit(86);
  }
}

void no_free_check(const volatile void*) {}

// The runtime takes the hooks only as a pair.
void limit_malloc() { __sanitizer_install_malloc_and_free_hooks(check_malloc, no_free_check); }
#else
void limit_malloc() {}
#endif

class FuzzInputs : public ::testing::TestWithParam<std::string> {};

// Runs one input through the harness in a child process.
kvltest::RunResult run_input(const kvl::fuzz::Entry& entry, const fs::path& file) {
  const std::string data = kvltest::read_file(file.string());
  kvltest::TempDir dir;
  return kvltest::run_function(
      [&] {
        limit_malloc();
        entry.run(kvl::fuzz::Bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
      },
      dir.path);
}

// Seeds are valid inputs: each is read to its end, so that the fuzzing
// starts from the readers' whole paths.
TEST_P(FuzzInputs, SeedsAreReadWhole) {
  const kvl::fuzz::Entry* entry = kvl::fuzz::find_entry(GetParam());
  ASSERT_NE(entry, nullptr);
  const std::vector<fs::path> files = inputs_in(kFuzzDir / "corpus" / GetParam());
  EXPECT_FALSE(files.empty()) << "no seeds in fuzz/corpus/" << GetParam();
  for (const fs::path& f : files) {
    const kvltest::RunResult r = run_input(*entry, f);
    EXPECT_EQ(r.status, 0) << f << "\n" << r.out << r.err;
    EXPECT_FALSE(has_fault_report(r.out + r.err)) << f << "\n" << r.out << r.err;
  }
}

// The harnesses keep what they fill from input to input and set back what
// an input touched: the seeds, read one after another in one process, in
// order and then in the reverse order, are each read whole as they are
// alone.
TEST_P(FuzzInputs, SeedsReadOneAfterAnother) {
  const kvl::fuzz::Entry* entry = kvl::fuzz::find_entry(GetParam());
  ASSERT_NE(entry, nullptr);
  std::vector<fs::path> files = inputs_in(kFuzzDir / "corpus" / GetParam());
  std::vector<fs::path> order = files;
  order.insert(order.end(), files.rbegin(), files.rend());
  std::vector<std::string> data;
  for (const fs::path& f : order) data.push_back(kvltest::read_file(f.string()));
  kvltest::TempDir dir;
  const kvltest::RunResult r = kvltest::run_function(
      [&] {
        for (const std::string& d : data)
          entry->run(kvl::fuzz::Bytes(reinterpret_cast<const std::uint8_t*>(d.data()), d.size()));
      },
      dir.path);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(has_fault_report(r.out + r.err)) << r.out << r.err;
}

// Kept findings end by a reader's return or one of its stops: 1, 2 or 255
// (-1), with no sanitizer report.
TEST_P(FuzzInputs, FindingsEndCleanly) {
  const kvl::fuzz::Entry* entry = kvl::fuzz::find_entry(GetParam());
  ASSERT_NE(entry, nullptr);
  for (const fs::path& f : inputs_in(kFuzzDir / "regressions" / GetParam())) {
    const kvltest::RunResult r = run_input(*entry, f);
    EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2 || r.status == 255)
        << f << ": status " << r.status << "\n" << r.out << r.err;
    EXPECT_FALSE(has_fault_report(r.out + r.err)) << f << "\n" << r.out << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzInputs, ::testing::ValuesIn(harness_names()),
                         [](const auto& info) { return info.param; });

TEST(FuzzInputs, EveryKeptInputBelongsToAHarness) {
  const std::vector<std::string> names = harness_names();
  for (const char* kind : {"corpus", "regressions"}) {
    if (!fs::is_directory(kFuzzDir / kind)) continue;
    for (const auto& e : fs::directory_iterator(kFuzzDir / kind))
      EXPECT_NE(std::find(names.begin(), names.end(), e.path().filename().string()), names.end())
          << e.path();
  }
}

}  // namespace
