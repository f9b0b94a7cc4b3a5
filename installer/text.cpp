/*
 * Maps Unicode letter case over UTF-8 text through sorted tables of code point runs, and provides
 * replacement and quoting helpers. mapped finds a code point's run by binary search; mappedText
 * decodes each code point, maps it and encodes it again, passing ill-formed bytes through. nameKey
 * upper-cases to give one key for every letter case. replaceWhere drives both replaceAll and
 * replaceWholeWords, which differ only in which matches they accept.
 */
#include "installer/text.h"

#include <algorithm>
#include <iterator>
#include <span>

namespace setup {
namespace {

// Code points from first to last, every stride-th of them counted from first, map by adding delta.
struct CaseRun {
  char32_t first;
  char32_t last;
  char32_t stride;
  std::int32_t delta;
};

#include "installer/lower_case_table.inc"
#include "installer/upper_case_table.inc"

// lower_bound needs the runs sorted by last and not overlapping.
char32_t mapped(std::span<const CaseRun> runs, char32_t c) {
  const auto run = std::lower_bound(runs.begin(), runs.end(), c,
                                    [](const CaseRun& r, char32_t v) { return r.last < v; });
  // A run with first 0x100, last 0x12F, stride 2 and delta 1 maps 0x102 to 0x103 and leaves 0x101
  // as it is.
  if (run == runs.end() || c < run->first || (c - run->first) % run->stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta);
}

// Each well-formed code point of text through map; ill-formed bytes stay as
// they are.
template <typename Map>
std::string mappedText(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Sequence sequence = decodeUtf8(text.substr(i));
    if (sequence.valid) {
      appendUtf8(out, map(sequence.codePoint));
    } else {
      // The ill-formed bytes are copied as decodeUtf8 measured them, so text that is not UTF-8
      // keeps its length.
      out.append(text.substr(i, sequence.length));
    }
    i += sequence.length;
  }
  return out;
}

bool isWordByte(unsigned char b) {
  // Every byte from 0x80 up counts as a word byte, so a multi-byte character beside a match keeps
  // it from being a whole word.
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
         b >= 0x80;
}

template <typename Accept>
std::string replaceWhere(std::string_view text, std::string_view from, std::string_view to,
                         Accept accept) {
  // An empty pattern would match everywhere, so the text comes back unchanged.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t search = 0;
  while (true) {
    const std::size_t at = text.find(from, search);
    if (at == std::string_view::npos) break;
    if (accept(at)) {
      out.append(text, copied, at - copied);
      out.append(to);
      // The search resumes after the replaced match, so matches never overlap; a rejected match
      // moves on by one byte only.
      copied = search = at + from.size();
    } else {
      search = at + 1;
    }
  }
  out.append(text, copied);
  return out;
}

}  // namespace

char32_t lowerCodePoint(char32_t c) {
  return mapped(kLowerCaseRuns, c);
}

char32_t upperCodePoint(char32_t c) {
  return mapped(kUpperCaseRuns, c);
}

std::string toLowerUnicode(std::string_view text) {
  return mappedText(text, lowerCodePoint);
}

std::string nameKey(std::string_view text) {
  // NTFS's table has a unit for each UTF-16 unit: a character beyond the
  // BMP, two surrogates, is compared as it stands.
  return mappedText(text, [](char32_t c) { return c > 0xFFFF ? c : upperCodePoint(c); });
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  return replaceWhere(text, from, to, [](std::size_t) { return true; });
}

std::string replaceWholeWords(std::string_view text, std::string_view from, std::string_view to) {
  // In "cat concat cat", the match at 7 is refused because "n" precedes it; those at 0 and 11 are
  // replaced.
  return replaceWhere(text, from, to, [&](std::size_t at) {
    const std::size_t after = at + from.size();
    return (at == 0 || !isWordByte(static_cast<unsigned char>(text[at - 1]))) &&
           (after == text.size() || !isWordByte(static_cast<unsigned char>(text[after])));
  });
}

// Backslash, double and single quotes get a backslash; tab, newline and carriage return get their
// letter escapes; other control bytes and 0x7F become two upper-case hex digits after "\x"; bytes
// from 0x80 up are kept as they are.
std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\':
      case '"':
      case '\'':
        out += '\\';
        out += ch;
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out += "\\x";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace setup
