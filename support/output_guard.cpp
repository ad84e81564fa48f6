// Outputs checked against inputs.
#include "support/output_guard.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>

#include "support/fatal_exit.hpp"

namespace kvl {

namespace {

// The device and inode pair identifies one file, whatever path or link leads to it.
bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The clashing path is passed separately because, for a family, it is the matching member's path
// rather than the family prefix.
std::string clash(const RunFile& out, const std::string& out_path, const RunFile& in) {
  return "The " + out.what + " " + out_path + " is the " + in.what + " " + in.path +
         ": it would be overwritten";
}

// The first file of a family that is an input, by name or as an existing
// file (a link in the family's folder that leads to an input).
std::string family_over_input(const RunFile& out, const std::vector<RunFile>& inputs) {
  // This is a match by name alone, so a family "res" clashes with an input "res_01.asc" even
  // before any result file exists.
  for (const RunFile& in : inputs)
    if (in.path.starts_with(out.path)) return clash(out, in.path, in);
  const std::size_t slash = out.path.find_last_of('/');
  // dir keeps its trailing slash so that dir + name forms a path. Without a slash the current
  // folder is searched and bare names are used.
  const std::string dir = slash == std::string::npos ? "." : out.path.substr(0, slash + 1);
  const std::string start = slash == std::string::npos ? out.path : out.path.substr(slash + 1);
  std::vector<struct stat> in_stat(inputs.size());
  std::vector<bool> exists(inputs.size());
  // Each input is stat'ed once, not once per folder entry. Inputs that cannot be stat'ed are
  // skipped through `exists`.
  for (std::size_t k = 0; k < inputs.size(); ++k)
    exists[k] = stat(inputs[k].path.c_str(), &in_stat[k]) == 0;
  DIR* d = opendir(dir.c_str());
  // An unreadable folder reports no clash.
  if (!d) return {};
  std::string found;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (!name.starts_with(start)) continue;
    const std::string path = slash == std::string::npos ? name : dir + name;
    struct stat st;
    // stat follows links, so a link in the folder that leads to an input reports that input's
    // inode.
    if (stat(path.c_str(), &st) != 0) continue;
    for (std::size_t k = 0; k < inputs.size() && found.empty(); ++k)
      if (exists[k] && same_inode(st, in_stat[k])) found = clash(out, path, inputs[k]);
    if (!found.empty()) break;
  }
  closedir(d);
  return found;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  // Equal names count as one file even when it does not exist yet. Otherwise both names must exist
  // and share an inode.
  if (a == b) return true;
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && same_inode(sa, sb);
}

std::string output_over_input(const std::vector<RunFile>& outputs, const std::vector<RunFile>& inputs) {
  for (const RunFile& out : outputs) {
    if (out.family) {
      std::string found = family_over_input(out, inputs);
      if (!found.empty()) return found;
      continue;
    }
    // The first output in order, and for it the first input in order, decides the message.
    for (const RunFile& in : inputs)
      if (same_file(out.path, in.path)) return clash(out, out.path, in);
  }
  return {};
}

void refuse_output_over_input(const char* program, const std::vector<RunFile>& outputs,
                              const std::vector<RunFile>& inputs) {
  const std::string found = output_over_input(outputs, inputs);
  if (!found.empty()) fatal_exitf(stderr, 1, "%s: Error: %s\n", program, found.c_str());
}

void let_writes_fail_at_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace kvl
