// The simple case mappings as Debian's UnicodeData.txt states them, read
// independently of the tables that the build generates from the same file.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace setup {

// Indexed by code point (all of them); empty when the file cannot be read.
// *mappings counts the code points that the file maps. field: 13 for the
// lower-case mapping, 12 for the upper-case one.
inline std::vector<char32_t> readSimpleCase(const char* path, std::size_t field,
                                            std::size_t* mappings) {
  std::ifstream file(path);
  if (!file) return {};
  std::vector<char32_t> mapped(0x110000);
  for (char32_t c = 0; c < mapped.size(); ++c) mapped[c] = c;
  *mappings = 0;
  for (std::string line; std::getline(file, line);) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string part; std::getline(stream, part, ';');) fields.push_back(part);
    if (fields.size() > field && !fields[field].empty()) {
      mapped[std::stoul(fields[0], nullptr, 16)] = std::stoul(fields[field], nullptr, 16);
      ++*mappings;
    }
  }
  return mapped;
}

inline std::vector<char32_t> readSimpleLowerCase(const char* path, std::size_t* mappings) {
  return readSimpleCase(path, 13, mappings);
}

}  // namespace setup
