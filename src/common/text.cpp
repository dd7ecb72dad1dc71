/*
 * Provides the case, blank, search and number handling for text held as single-byte characters. A
 * blank here is the space alone, so tabs count as ordinary text. UpperChar also covers the
 * accented CP437 letters, whereas AsciiUpper leaves them unchanged. SameText builds on
 * NormalizeBlanks and UpperCase, and NumberOrZero on ReadNumber.
 */
#include "common/text.h"

#include <array>

namespace common {

namespace {

// Capitals of the CP437 letters 81h..A7h. Letters without a capital of their
// own in the code page (a grave, e circumflex, ...) become the plain letter;
// codes that are not lower-case letters map to themselves.
constexpr std::array<unsigned char, 0xA8 - 0x81> kAccentedCapitals = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45,  // 81..88
    0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F, 0x90,  // 89..90
    0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59,  // 91..98
    0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41,  // 99..A0
    0x49, 0x4F, 0x55, 0xA5, 0xA5, 0x41, 0x4F,        // A1..A7
};

constexpr char kBlank = ' ';

}  // namespace

char UpperChar(char c) {
  // Where char is signed, codes from 80h up are negative and would miss the accented range without
  // this cast.
  const auto code = static_cast<unsigned char>(c);
  if (code >= 'a' && code <= 'z') return static_cast<char>(code - ('a' - 'A'));
  if (code >= 0x81 && code <= 0xA7) return static_cast<char>(kAccentedCapitals[code - 0x81]);
  return c;
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperChar(c);
  return result;
}

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

std::string AsciiUpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = AsciiUpper(c);
  return result;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(kBlank) == text.npos;
}

std::string RemoveBlanks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (c != kBlank) result += c;
  return result;
}

std::string TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(kBlank);
  if (first == text.npos) return {};
  const auto last = text.find_last_not_of(kBlank);
  return std::string(text.substr(first, last - first + 1));
}

std::string NormalizeBlanks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  bool pending_blank = false;
  for (char c : text) {
    if (c == kBlank) {
      // The blank is held back until another character follows, so leading and trailing runs
      // vanish and inner runs shrink to one: "  a   b " becomes "a b".
      pending_blank = !result.empty();
      continue;
    }
    if (pending_blank) result += kBlank;
    pending_blank = false;
    result += c;
  }
  return result;
}

bool SameText(std::string_view a, std::string_view b) {
  return UpperCase(NormalizeBlanks(a)) == UpperCase(NormalizeBlanks(b));
}

std::string CollapseBackslashes(std::string_view text) {
  // One left-to-right pass that never lets two backslashes stand together is
  // the fixed point of "replace every pair by one, repeatedly".
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    // Compares with the last character written, not the last one read, so a run of any length
    // leaves one backslash.
    if (c == '\\' && !result.empty() && result.back() == '\\') continue;
    result += c;
  }
  return result;
}

std::string CutText(std::string_view text, std::size_t width) {
  return std::string(text.substr(0, width));
}

std::size_t Position(std::string_view needle, std::string_view text) {
  // Positions count from 1 and 0 means not found; without this line an empty needle would be found
  // at 1.
  if (needle.empty()) return 0;
  const auto found = text.find(needle);
  return found == text.npos ? 0 : found + 1;
}

// Takes leading blanks, one optional sign, an optional $ for hexadecimal, then digits up to the
// very end: "-$10" gives -16. A sign or $ without digits, or a trailing blank, gives no value.
std::optional<int32_t> ReadNumber(std::string_view text) {
  std::size_t i = text.find_first_not_of(kBlank);
  if (i == text.npos) return std::nullopt;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  // The magnitude may reach 2^31 for the most negative value.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    if (digit >= base) return std::nullopt;
    magnitude = magnitude * base + digit;
    // Checking after every digit keeps the magnitude within 2^31 before the next multiplication,
    // so the 64-bit arithmetic cannot overflow however long the text is.
    if (magnitude > limit) return std::nullopt;
  }
  // Negated while still 64 bits wide, because 2^31 itself does not fit in int32_t.
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

int32_t NumberOrZero(std::string_view text) {
  return ReadNumber(text).value_or(0);
}

std::string GroupThousands(int64_t value) {
  // The magnitude as unsigned, so that the most negative value has one too.
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  // Works from the right so that an insertion never shifts the positions still to come: 1234567
  // gets commas at 4 and then 1, giving 1,234,567.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<size_t>(at), 1, ',');
  }
  return value < 0 ? "-" + digits : digits;
}

}  // namespace common
