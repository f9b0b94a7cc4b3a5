/*
 * Turns a typed target directory into the spelling Windows opens, and into a key that names the
 * directory itself, so that different spellings of one folder compare equal. Identities caches
 * each path's identity text from the system. placeOf walks up through parentOf to the deepest
 * existing directory and appends the nameKey of the names below it. sameOrInside compares these
 * keys. contentsOf gathers one side of the payload table, and refuseLongFilePaths checks the
 * longest resulting file path against the Windows limit before anything is made.
 */
#include "installer/targets.h"

#include <algorithm>

#include "installer/locations.h"
#include "installer/text.h"
#include "runtime/errors.h"

namespace setup {
namespace {

constexpr std::string_view kOrderListWord = "Bestellliste";
constexpr std::string_view kOrderListFrench = "Liste de commande";

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// The names after the drive or share, as typed.
std::vector<std::string_view> namesOf(std::string_view path) {
  std::vector<std::string_view> names;
  // Starting after the drive or share keeps its separators from being read as names; runs of
  // separators are skipped, so "C:\a\\b\" gives "a" and "b" and no empty name.
  for (std::size_t i = drivePrefixLength(path); i < path.size();) {
    while (i < path.size() && isSeparator(path[i])) ++i;
    const std::size_t start = i;
    while (i < path.size() && !isSeparator(path[i])) ++i;
    if (i > start) names.push_back(path.substr(start, i - start));
  }
  return names;
}

// For example "com3.txt " keeps "com3", upper-cases to "COM3" and is a device; "COM0" and "COM10"
// are not, since only one digit from 1 to 9 may follow.
bool isDeviceName(std::string_view name) {
  // Windows reads the part before the first dot, trailing spaces dropped.
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  // Only ASCII letters are raised, which is all the device names need.
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$") {
    return true;
  }
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string canonicalDirectory(std::string_view text) {
  const std::size_t drive = drivePrefixLength(text);
  // The drive or share prefix is kept as typed, only its slashes turned to backslashes.
  std::string result(text.substr(0, drive));
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  // "C:a" is not rooted, so no separator is put after the drive.
  const bool rooted = drive < text.size() && isSeparator(text[drive]);
  std::vector<std::string> names;
  for (const std::string_view typed : namesOf(text)) {
    if (typed == ".") continue;
    if (typed == "..") {
      // A ".." above the top is dropped rather than kept, so "C:\..\a" gives "C:\a".
      if (!names.empty()) names.pop_back();
      continue;
    }
    std::string name(typed);
    // Only one trailing dot goes from a name that is not last: "a..\b" gives "a.\b".
    if (!name.empty() && name.back() == '.') name.pop_back();
    names.push_back(std::move(name));
  }
  // The last name loses every trailing dot and space.
  while (!names.empty()) {
    std::string& last = names.back();
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
    if (!last.empty()) break;
    names.pop_back();
  }
  // "C:\" keeps its separator with no names after it; a prefix longer than two characters gets one
  // before any names even when not rooted.
  if (rooted || (drive > 2 && !names.empty())) result += '\\';
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) result += '\\';
    result += names[i];
  }
  return result;
}

bool cannotBeDirectory(std::string_view text) {
  for (const std::string_view name : namesOf(text)) {
    for (const char c : name) {
      // A ":" in any name is caught here too, since namesOf starts after the drive prefix.
      if (static_cast<unsigned char>(c) < 0x20 ||
          std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
        return true;
      }
    }
    if (isDeviceName(name)) return true;
  }
  return false;
}

std::string identityOf(const FileIds& ids) {
  std::string identity;
  // In hexadecimal digits by hand: the runtime's printf would make setup.exe
  // larger by far more than this.
  const auto hex = [&](std::uint64_t value, int digits) {
    // Nibbles are written from the highest down, so hex(0xAB, 2) appends "ab".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
      identity.push_back("0123456789abcdef"[(value >> shift) & 0xF]);
    }
  };
  bool known = false;
  hex(ids.volume, 16);
  identity.push_back(':');
  // The volume alone never makes an identity known: only a non-zero id byte or a non-zero index
  // does.
  if (ids.id) {
    for (const std::uint8_t byte : *ids.id) {
      known = known || byte != 0;
      hex(byte, 2);
    }
  } else {
    known = ids.index != 0;
    hex(ids.index, 16);
  }
  // An empty identity tells callers the directory must be told by its names.
  return known ? identity : std::string();
}

const std::string& Identities::of(std::string_view path) {
  // std::less<> lets a string_view look up the map without building a string on a hit.
  if (const auto known = known_.find(path); known != known_.end()) return known->second;
  FileIds ids;
  std::string identity;
  // A failing call or an unknown id caches "" as well, so each path is asked of the system at most
  // once.
  if (system_.directoryIds(path, &ids) == 0) identity = identityOf(ids);
  // The returned reference stays valid across later insertions, since std::map never moves its
  // nodes.
  return known_.emplace(std::string(path), std::move(identity)).first->second;
}

std::string_view parentOf(std::string_view path) {
  const std::size_t drive = drivePrefixLength(path);
  const std::size_t cut = path.find_last_of('\\');
  // Assuming a two-character drive: "C:\a\b" gives "C:\a", "C:\a" gives "C:\" (the root keeps its
  // separator), and "C:\" gives "".
  if (cut == std::string_view::npos || cut < drive || path.size() <= drive + 1) return {};
  return path.substr(0, cut == drive ? cut + 1 : cut);
}

Place placeOf(Identities& identities, std::string_view path) {
  Place place;
  place.path = path;
  // The deepest directory on the path that exists, and the names below it.
  for (std::string_view candidate = path; !candidate.empty(); candidate = parentOf(candidate)) {
    const std::string& identity = identities.of(candidate);
    if (identity.empty()) continue;
    // With "C:\x" existing and "new\sub" below it, the key is the identity of "C:\x" followed by
    // "\NEW\SUB"; the separator is inserted when the candidate is a root that ends in one.
    std::string rest = nameKey(path.substr(candidate.size()));
    if (!rest.empty() && rest[0] != '\\') rest.insert(0, "\\");
    place.key = identity + rest;
    if (candidate.size() == path.size()) place.self = identity;
    return place;
  }
  // When not even the root answers, the key is the spelling alone, through nameKey.
  place.key = nameKey(path);
  return place;
}

std::string nameKeyOf(Identities& identities, std::string_view path) {
  const std::string_view parent = parentOf(path);
  if (parent.empty()) return nameKey(path);
  // The holding directory is placed, and the last name is appended by its spelling, never opened.
  return placeOf(identities, parent).key + "\\" + nameKey(path.substr(path.find_last_of('\\') + 1));
}

bool sameOrInside(Identities& identities, const Place& inner, const Place& outer) {
  // The appended "\" keeps "ID\AB" from counting as inside "ID\A".
  if (inner.key == outer.key || inner.key.starts_with(outer.key + "\\")) return true;
  if (outer.self.empty()) return false;
  // Keys can differ when inner was placed through another existing ancestor; comparing each of
  // inner's ancestors with outer's own identity still finds it.
  for (std::string_view above = parentOf(inner.path); !above.empty(); above = parentOf(above)) {
    if (identities.of(above) == outer.self) return true;
  }
  return false;
}

std::string pathKey(std::string_view path) {
  return nameKey(replaceAll(path, "/", "\\"));
}

bool isPlainAbsolute(std::string_view path) {
  const std::size_t prefix = drivePrefixLength(path);
  // A drive or share must be followed by a separator, so "C:" and "C:a" are refused.
  if (prefix == 0 || prefix >= path.size() || !isSeparator(path[prefix])) return false;
  // Running to start == size makes a trailing separator yield an empty last name, so "C:\a\" and
  // "C:\" are refused.
  for (std::size_t start = prefix + 1; start <= path.size();) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string_view name = path.substr(start, end - start);
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
      return false;
    start = end + 1;
  }
  return true;
}

std::string relativePathOf(const PayloadEntry& entry) {
  // Every occurrence is replaced, not only whole words.
  const std::string name = entry.isPalette
                               ? replaceAll(entry.name, kOrderListWord, kOrderListFrench)
                               : std::string(entry.name);
  // The result always starts with "\", which contentsOf relies on when it searches for separators
  // from position 1.
  return "\\" + std::string(entry.subDir) + name;
}

std::size_t utf16Length(std::string_view text) {
  return utf8ToUtf16(text).size();
}

Contents contentsOf(std::span<const PayloadEntry> table, bool palette) {
  Contents contents;
  const auto addDirectory = [&](const std::string& relative) {
    // A directory is listed once by its key, and spelled keeps the first spelling met, in the
    // order added.
    if (contents.directories.insert(pathKey(relative)).second) {
      contents.spelled.push_back(replaceAll(relative, "/", "\\"));
    }
    contents.longestDirectory = std::max(contents.longestDirectory, utf16Length(relative));
  };
  if (!palette) {
    // The script side always gets its three sub-directories, even when no file goes into them.
    for (const std::string_view dir : kScriptSubDirectories) addDirectory(std::string(dir));
  }
  for (const PayloadEntry& entry : table) {
    if (entry.isPalette != palette) continue;
    const std::string relative = relativePathOf(entry);
    contents.files.insert(pathKey(relative));
    // Each separator after the first character ends a parent: "\fonts\static\a.ttf" adds "\fonts",
    // then "\fonts\static".
    for (std::size_t cut = relative.find_first_of("\\/", 1); cut != std::string::npos;
         cut = relative.find_first_of("\\/", cut + 1)) {
      addDirectory(relative.substr(0, cut));
    }
    // With the strict comparison, the first of equally long paths keeps its name.
    if (const std::size_t length = utf16Length(relative); length > contents.longestFile) {
      contents.longestFile = length;
      contents.longestFileName = relative;
    }
  }
  return contents;
}

Target targetOf(std::string_view text) {
  // The place is left empty, and writeTo equals path, so staged() is false until staging sets it.
  return Target{text, canonicalDirectory(text), {}, std::string(text)};
}

void refuseLongFilePaths(const Target& target, const Contents& contents) {
  // A staged target too: every later installation writes into it in place,
  // with its temporary names, and must find it within the limit.
  if (contents.longestFileName.empty()) return;
  // All lengths are in UTF-16 units: a canonical target of 100, a longest file of 140 and the
  // suffix of 20 make 260, over 259, so the target is refused.
  if (utf16Length(target.canonical) + contents.longestFile + kLongestOwnSuffix <= kMaxFilePath) {
    return;
  }
  throw IOError("the path " + std::string(target.path) + contents.longestFileName +
                    " is too long for Windows, which takes 259 characters with the "
                    "installation's own names beside it; choose a shorter folder",
                "installPayload");
}

}  // namespace setup
