// Writing tables and shapefiles: the bytes are shapelib's own, numbers are
// printf's, and a write that fails (a full disk, a file size limit) or a
// shape that shapelib refuses is reported when the file is closed.
#include <gtest/gtest.h>
#include <shapefil.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/dbase.hpp"
#include "support/fixed_point.hpp"
#include "support/shapefile.hpp"
#include "support/shapelib_io.hpp"
#include "testutil/testutil.hpp"

using namespace kvl;
using kvltest::TempDir;

namespace {

std::string printf_fixed(double v, int d) {
  char b[512];
  std::snprintf(b, sizeof b, "%.*f", d, v);
  return b;
}

std::string fixed(double v, int d) {
  char b[400];
  char* end = print_fixed(b, b + sizeof b, v, d);
  return end ? std::string(b, end) : std::string("<none>");
}

// Fields of every kind the writers meet: integers, reals of several
// decimals, a narrow field that values overflow, a text field.
const DbfField kFields[] = {{"id", 'N', 8, 0},  {"q", 'N', 15, 4},  {"z", 'N', 15, 3},
                            {"small", 'N', 2, 0}, {"f", 'F', 16, 7}, {"name", 'C', 12, 0},
                            {"iq", 'N', 7, 2}};

}  // namespace

TEST(PrintFixed, SameTextAsPrintf) {
  const double cases[] = {0.0,       -0.0,        0.5,        1.5,         2.5,      0.125,
                          0.375,     -0.125,      -0.0004,    -0.0005,     1e-300,   4.9e-324,
                          5029449.0, 568331.25f,  1234.5678f, 99999.99995, 1e15,     1.7e308,
                          -3.0e9,    123456789.0, 0.1,        0.3f,        2.675,    1.005,
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::nan(""), -std::nan("")};
  for (double v : cases)
    for (int d : {0, 1, 2, 3, 4, 6, 7, 9, 12}) EXPECT_EQ(fixed(v, d), printf_fixed(v, d)) << v << " " << d;

  // Floats widened to double, as the tables hold them, over many scales.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> scale(-12, 12), dec(0, 9);
  for (int i = 0; i < 200000; ++i) {
    const float f = static_cast<float>(mant(gen) * std::pow(10.0, scale(gen)));
    const int d = dec(gen);
    ASSERT_EQ(fixed(f, d), printf_fixed(f, d)) << f << " " << d;
  }
  // Ties at the last decimal go to the even digit, as printf rounds them.
  EXPECT_EQ(fixed(0.125, 2), "0.12");
  EXPECT_EQ(fixed(0.375, 2), "0.38");
  EXPECT_EQ(fixed(-0.0004, 3), "-0.000");
  char tiny[4];
  EXPECT_EQ(print_fixed(tiny, tiny + sizeof tiny, 12345.0, 1), nullptr);
}

// Result files print "%#G": the exact six digits of a float widened to
// double, ties to even, in the fixed form from 1e-4 to below 1e6 and the
// exponent form around it, where rounding moves a value across those
// bounds, and for every kind of float (zeros, subnormals, inf, nan).
TEST(PrintSharpG, SameTextAsPrintf) {
  auto sharp_g = [](double v) {
    char b[32];
    char* end = print_sharp_g(b, b + sizeof b, v);
    return end ? std::string(b, end) : std::string("<none>");
  };
  auto printf_g = [](double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%#G", v);
    return std::string(b);
  };
  const double cases[] = {0.0, -0.0, 1.0, -3.25, 1e-4, 1e-4f, 9.99995e-5, 2e-5f, 100000.0,
                          999999.0, 999999.5, 999999.4, 1e6, 1234567.0, 0.123456789f, 1.5,
                          0.0001234565, 12345.65, 2.5e-7, 1e30f, 1.4e-45,
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::nan(""), -std::nan("")};
  for (double v : cases) EXPECT_EQ(sharp_g(v), printf_g(v)) << v;
  EXPECT_EQ(sharp_g(1e-4f), "0.000100000");
  EXPECT_EQ(sharp_g(100000.0), "100000.");
  // Every 4099th float of the whole range, and the floats around every
  // power of ten, where the rounding carries into the next decade.
  for (std::uint64_t u = 0; u < (std::uint64_t{1} << 32); u += 4099) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(u));
    ASSERT_EQ(sharp_g(f), printf_g(f)) << std::hexfloat << f;
  }
  for (int k = -45; k <= 38; ++k) {
    const auto p = std::bit_cast<std::uint32_t>(static_cast<float>(std::pow(10.0, k)));
    for (std::uint32_t u = p - 128; u <= p + 128; ++u)
      for (std::uint32_t sign : {0u, 0x80000000u}) {
        const float f = std::bit_cast<float>(u | sign);
        ASSERT_EQ(sharp_g(f), printf_g(f)) << std::hexfloat << f;
      }
  }
  char tiny[6];
  EXPECT_EQ(print_sharp_g(tiny, tiny + sizeof tiny, 12.5), nullptr);
  EXPECT_EQ(print_sharp_g(tiny, tiny + sizeof tiny, 2e-5), nullptr);
}

// Where the room is less than 16 characters the text is written to its
// end and no further; with less room than the text, nothing is written.
// (With 16 or more the characters after the text may be written too.)
TEST(PrintSharpG, WritesNoFurtherThanItsRoom) {
  for (double v : {12.5, -0.00012345, 2e-5, -3.25e30, 100000.0}) {
    char want[32];
    const int len = std::snprintf(want, sizeof want, "%#G", v);
    for (int room : {len - 1, len, 15}) {
      if (room < 0 || room > 15) continue;
      SCOPED_TRACE(std::to_string(v) + " in " + std::to_string(room));
      char b[32];
      std::fill(b, b + sizeof b, '#');
      char* end = print_sharp_g(b, b + room, v);
      if (room < len) {
        EXPECT_EQ(end, nullptr);
        EXPECT_EQ(std::string(b, 16), std::string(16, '#'));
        continue;
      }
      ASSERT_EQ(end, b + len);
      EXPECT_EQ(std::string(b, end), want);
      EXPECT_EQ(std::string(b + len, sizeof b - len), std::string(sizeof b - len, '#'));
    }
  }
}

// The result text files print floats as "%f" (times, hours, distances)
// and as "%#G" (values). Both, for every 4099th float of the whole range
// (large ones, subnormals, zeros of both signs, inf and nan among them)
// and for every float that lies exactly halfway between two texts, where
// the rounding must go to the even digit as printf's does.
TEST(ResultNumbers, SameTextAsPrintfForFloats) {
  auto ours = [](double v, bool g) {
    char b[64];
    char* end = g ? print_sharp_g(b, b + sizeof b, v) : print_fixed(b, b + sizeof b, v, 6);
    return end ? std::string(b, end) : std::string("<none>");
  };
  auto theirs = [](double v, bool g) {
    char b[64];
    std::snprintf(b, sizeof b, g ? "%#G" : "%f", v);
    return std::string(b);
  };
  for (std::uint64_t u = 0; u < (std::uint64_t{1} << 32); u += 4099) {
    const double f = std::bit_cast<float>(static_cast<std::uint32_t>(u));
    for (bool g : {false, true}) ASSERT_EQ(ours(f, g), theirs(f, g)) << std::hexfloat << f;
  }
  for (double f : {0.0, -0.0, 0.5e-6, -0.5e-6, 1.5e-6, 2.5e-6})
    EXPECT_EQ(ours(float(f), false), theirs(float(f), false)) << f;
  // "%f" halfway: the odd multiples of 2^-7 (j / 128 x 10^6 = j x 7812.5).
  // All below 2^17, where six decimals hold every float, then a stride.
  for (std::uint32_t j = 1; j < (1u << 24); j += j < (1u << 17) ? 2 : 194) {
    const double f = static_cast<float>((j & 2 ? -1.0 : 1.0) * j / 128.0);
    ASSERT_EQ(ours(f, false), theirs(f, false)) << std::hexfloat << f;
  }
  // "%#G" halfway: with six digits the value of decade X (10^X to 10^(X+1))
  // has 5 - X decimals, and it lies halfway exactly at the odd multiples of
  // 2^(X - 6) in the decade, every one of them here (1.1 million).
  for (int x = -4; x <= 5; ++x) {
    const double unit = std::ldexp(1.0, x - 6);
    const auto j0 = static_cast<std::uint64_t>(std::ceil(std::pow(10.0, x) / unit)) | 1;
    for (std::uint64_t j = j0; j * unit < std::pow(10.0, x + 1); j += 2) {
      const double f = static_cast<float>((j & 2 ? -1.0 : 1.0) * static_cast<double>(j) * unit);
      ASSERT_EQ(ours(f, true), theirs(f, true)) << std::hexfloat << f;
    }
  }
}

TEST(IntegerText, SameTextAsToChars) {
  std::vector<long long> values = {0, 7, -7, std::numeric_limits<long long>::max(),
                                   std::numeric_limits<long long>::min(), 2147483647,
                                   -2147483647 - 1};
  for (long long p = 1;; p *= 10) {  // 1 to 10^18 and their neighbours
    for (long long v : {p - 1, p, p + 1}) values.insert(values.end(), {v, -v});
    if (p > std::numeric_limits<long long>::max() / 10) break;
  }
  for (long long v : values) {
    char want[32];
    const auto r = std::to_chars(want, want + sizeof want, v);
    const int n = int_text_length(v);
    ASSERT_EQ(n, r.ptr - want) << v;
    char got[40] = {};
    print_int_before(got + 4 + n, v);  // written before its end, nothing before its start
    EXPECT_EQ(std::string(got + 4, static_cast<std::size_t>(n)), std::string(want, r.ptr)) << v;
    EXPECT_EQ(got[3], '\0') << v;
  }
}

TEST(DbfTable, NumbersAreTheBytesShapelibWrites) {
  // The same values written through shapelib's attribute calls and through
  // the table helper (whole records, its own number text and file hooks);
  // more than one buffer of records, so that flushes fall between records.
  TempDir d;
  const std::string ours = d.file("ours.dbf"), theirs = d.file("theirs.dbf");
  DbfTable t;
  ASSERT_TRUE(dbf_create(t, ours, kFields));
  DBFHandle h = DBFCreate(theirs.c_str());
  ASSERT_NE(h, nullptr);
  for (const DbfField& f : kFields)
    ASSERT_GE(DBFAddNativeFieldType(h, f.name.c_str(), f.type, f.width, f.decimals), 0);

  const double reals[] = {0.0,  -0.0,     3.14159265, -2.5e-5,  1.0e12,   -987654.3219,
                          0.5,  0.125,    1e300,      -1e-300,  12.34567, std::nan("")};
  int rejected = 0;
  for (int rec = 0; rec < 5000; ++rec) {
    const double v = reals[rec % 12] * (1 + rec / 12);
    const int n = (rec % 7 == 0 ? -1 : 1) * rec * 977;
    const bool a = t.write_int(rec, 0, n);
    EXPECT_EQ(a, DBFWriteIntegerAttribute(h, rec, 0, n) != 0) << rec;
    EXPECT_EQ(t.write_double(rec, 1, v), DBFWriteDoubleAttribute(h, rec, 1, v) != 0) << rec;
    // Field 2 left out of every third record: blank in both.
    if (rec % 3 != 0) {
      EXPECT_EQ(t.write_double(rec, 2, -v), DBFWriteDoubleAttribute(h, rec, 2, -v) != 0) << rec;
    }
    // Too wide for its field: cut, and reported, the same way.
    const bool fits = t.write_int(rec, 3, rec);
    EXPECT_EQ(fits, DBFWriteIntegerAttribute(h, rec, 3, rec) != 0) << rec;
    rejected += fits ? 0 : 1;
    EXPECT_EQ(t.write_double(rec, 4, v / 7), DBFWriteDoubleAttribute(h, rec, 4, v / 7) != 0);
    // An integer in a field with decimals: its zeros follow, and from
    // 10000 on the text is cut to the field.
    const int m = (rec % 2 ? -1 : 1) * (rec * 7 % 20011);
    EXPECT_EQ(t.write_int(rec, 6, m), DBFWriteIntegerAttribute(h, rec, 6, m) != 0) << rec;
    t.write_string(rec, 5, "n" + std::to_string(rec));
    DBFWriteStringAttribute(h, rec, 5, ("n" + std::to_string(rec)).c_str());
  }
  // A record written again after others keeps what it held.
  t.write_double(10, 1, 42.0);
  DBFWriteDoubleAttribute(h, 10, 1, 42.0);
  EXPECT_EQ(t.read_double(10, 1), 42.0);
  EXPECT_EQ(t.read_int(11, 0), 11 * 977);
  EXPECT_GT(rejected, 0);
  EXPECT_TRUE(t.close());
  DBFClose(h);
  const std::string a = kvltest::read_file(ours), b = kvltest::read_file(theirs);
  ASSERT_GT(a.size(), 256u * 1024u);
  EXPECT_TRUE(a == b);
}

TEST(ShpFile, ShapesAreTheBytesShapelibWrites) {
  TempDir d;
  for (int type : {SHPT_POINT, SHPT_ARC}) {
    SCOPED_TRACE(type);
    const std::string ours = d.file("ours" + std::to_string(type));
    const std::string theirs = d.file("theirs" + std::to_string(type));
    ShpFile f;
    ASSERT_TRUE(shp_create(f, ours + ".shp", type));
    SHPHandle h = SHPCreate((theirs + ".shp").c_str(), type);
    ASSERT_NE(h, nullptr);
    std::vector<double> x, y;
    for (int k = 0; k < 20000; ++k) {
      // Runs of shapes of one vertex count, then another count.
      const int n = type == SHPT_POINT ? 1 : 2 + (k / 50) % 4;
      x.assign(static_cast<std::size_t>(n), 0.0);
      y.assign(static_cast<std::size_t>(n), 0.0);
      for (int i = 0; i < n; ++i) {
        x[static_cast<std::size_t>(i)] = 500000.0 + 30.0 * k + i;
        y[static_cast<std::size_t>(i)] = 4000000.0 - 7.5 * k * i;
      }
      ASSERT_TRUE(f.write(x, y));
      SHPObject* o = SHPCreateSimpleObject(type, n, x.data(), y.data(), nullptr);
      SHPWriteObject(h, -1, o);
      SHPDestroyObject(o);
    }
    EXPECT_TRUE(f.close());
    SHPClose(h);
    for (const char* ext : {".shp", ".shx"})
      EXPECT_TRUE(kvltest::read_file(ours + ext) == kvltest::read_file(theirs + ext)) << ext;
  }
}

// A shape that shapelib refuses without a failed write (one that would take
// the .shp file past the largest size its header can state) still counts
// as one: write() and close() say so.
TEST(ShpFile, ARefusedShapeMakesTheCloseFail) {
  TempDir d;
  ShpFile f;
  ASSERT_TRUE(shp_create(f, d.file("big.shp"), SHPT_POINT));
  const std::vector<double> x = {1.0}, y = {2.0};
  ASSERT_TRUE(f.write(x, y));
  f.h->nFileSize = std::numeric_limits<unsigned int>::max() - 16;  // a point record takes 28
  testing::internal::CaptureStderr();  // shapelib's own message
  EXPECT_FALSE(f.write(x, y));
  testing::internal::GetCapturedStderr();
  f.h->nFileSize = 100 + 28;  // the file as written, for the header the close writes
  EXPECT_FALSE(f.close());
}

// The hooks' buffer holds a run of the file: a write inside the run (a
// header rewritten at the close) replaces those bytes and keeps the rest,
// a read sees what was written, and a write away from the run starts a
// new one.
TEST(TableWrites, HooksKeepTheFileBytesAroundRewrites) {
  TempDir d;
  bool failed = false;
  SAHooks hooks;
  const SAFile f = create_watched(&failed, [&](SAHooks* h) {
    hooks = *h;
    return h->FOpen(d.file("f.bin").c_str(), "wb+");
  });
  ASSERT_NE(f, nullptr);
  std::string want(300, 'a');
  hooks.FWrite(want.data(), 1, want.size(), f);
  hooks.FSeek(f, 10, SEEK_SET);
  hooks.FWrite(const_cast<char*>("HEAD"), 1, 4, f);
  want.replace(10, 4, "HEAD");
  char back[4] = {};
  hooks.FSeek(f, 12, SEEK_SET);
  EXPECT_EQ(hooks.FRead(back, 1, 4, f), 4u);
  EXPECT_EQ(std::string(back, 4), "ADaa");
  hooks.FSeek(f, 0, SEEK_END);
  EXPECT_EQ(hooks.FTell(f), 300u);
  hooks.FWrite(const_cast<char*>("zz"), 1, 2, f);
  hooks.FSeek(f, 1, SEEK_SET);
  hooks.FWrite(const_cast<char*>("b"), 1, 1, f);
  want = want.substr(0, 1) + "b" + want.substr(2) + "zz";
  EXPECT_EQ(hooks.FClose(f), 0);
  EXPECT_FALSE(failed);
  EXPECT_EQ(kvltest::read_file(d.file("f.bin")), want);
}

TEST(TableWrites, AFailedWriteIsReportedAtTheClose) {
  // In a child whose files may not grow past a limit (the signal that the
  // limit raises is ignored, so the writes fail as on a full disk), and on
  // /dev/full itself, which refuses every write.
  struct Case {
    const char* what;
    long limit;        // bytes a file may hold; 0: the file is /dev/full
    bool dbf;          // a table, else a shapefile of lines
    int records;
  } cases[] = {
      {"table past the limit", 64 * 1024, true, 5000},
      {"table on a full device", 0, true, 3},
      {"table header alone on a full device", 0, true, 0},
      {"shapefile past the limit", 64 * 1024, false, 5000},
      {"shapefile past the limit by its last shape", 100 + 8 + 132 * 10 - 1, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string base = d.file("t");
    if (c.limit == 0) {
      ASSERT_EQ(symlink("/dev/full", (base + ".dbf").c_str()), 0);
    }
    auto r = kvltest::run_function(
        [&] {
          if (c.limit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
            setrlimit(RLIMIT_FSIZE, &lim);
          }
          bool closed = false;
          if (c.dbf) {
            DbfTable t;
            if (!dbf_create(t, base + ".dbf", kFields)) std::_Exit(3);
            for (int k = 0; k < c.records; ++k) t.write_double(k, 1, k * 0.5);
            closed = t.close();
          } else {
            ShpFile f;
            if (!shp_create(f, base + ".shp", SHPT_ARC)) std::_Exit(3);
            const std::vector<double> x = {1, 2, 3, 4, 5}, y = {5, 4, 3, 2, 1};
            for (int k = 0; k < c.records; ++k) f.write(x, y);
            closed = f.close();
          }
          std::_Exit(closed ? 0 : 4);
        },
        d.path);
    EXPECT_EQ(r.status, 4) << r.err;
  }
  // The same writes without a limit close cleanly.
  TempDir d;
  DbfTable t;
  ASSERT_TRUE(dbf_create(t, d.file("ok.dbf"), kFields));
  for (int k = 0; k < 5000; ++k) t.write_double(k, 1, k * 0.5);
  EXPECT_TRUE(t.close());
  ShpFile f;
  ASSERT_TRUE(shp_create(f, d.file("ok.shp"), SHPT_ARC));
  const std::vector<double> x = {1, 2}, y = {2, 1};
  for (int k = 0; k < 5000; ++k) EXPECT_TRUE(f.write(x, y));
  EXPECT_TRUE(f.close());
}
