// SPDX-License-Identifier: GPL-3.0-or-later
#include "classic/name_pattern.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "files/file_util.h"

namespace bioslogo::classic {
namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool MatchesNamePattern(const std::string& pattern, const std::string& name) {
  // Iterative match with one backtracking point for the last '*'.
  size_t p = 0, n = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> FindMatchingFiles(const std::string& pattern) {
  std::string prefix = files::DirectoryPrefix(pattern);
  std::string name_part = pattern.substr(prefix.size());
  std::vector<std::string> found;
  DIR* dir = opendir(prefix.empty() ? "." : prefix.c_str());
  if (dir == nullptr) return found;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (!MatchesNamePattern(name_part, name)) continue;
    // Directories are skipped, and so are pipes, sockets and devices, which are no images
    // and could block the run when opened. An entry that cannot be looked at (a dangling
    // link) is kept: opening it fails with a message, as for any file that cannot be read.
    struct stat st;
    if (stat((prefix + name).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) continue;
    found.push_back(name);
  }
  closedir(dir);
  // Name order without regard to ASCII case; names that differ only in case keep byte order.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    const auto lower_less = [](char x, char y) {
      return static_cast<unsigned char>(Lower(x)) < static_cast<unsigned char>(Lower(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lower_less)) {
      return true;
    }
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lower_less)) {
      return false;
    }
    return a < b;
  });
  return found;
}

}  // namespace bioslogo::classic
