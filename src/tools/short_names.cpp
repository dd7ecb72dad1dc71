/*
 * Turns a UTF-8 host name into an upper-case 8.3 name in code page 437 with a numeric tail. The
 * name is converted first and split at its last dot, then each half is filtered and cut to length.
 * One lossy flag is handed through these steps; they set it but never clear it. MakeShortName
 * works out the basis once and varies only the tail until the caller's predicate reports a free
 * name.
 */
#include "tools/short_names.h"

#include "common/cp437.h"
#include "common/text.h"

namespace tools {

namespace {

// The characters DOS takes in a name besides letters, digits and code page
// 437 characters above 127.
bool IsShortNameChar(unsigned char c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Upper case code page 437, '_' for a character the code page lacks.
std::string Cp437Upper(std::string_view utf8, bool& lossy) {
  std::string cp437;
  size_t at = 0;
  while (at < utf8.size()) {
    const char32_t c = common::NextUtf8(utf8, at);
    // Code points below 0x80 are the same in both encodings, so only the others need the table; a
    // negative result means there is no such character.
    const int byte = c < 0x80 ? static_cast<int>(c) : common::UnicodeToCp437(c);
    if (byte < 0) {
      cp437 += '_';
      lossy = true;
    } else {
      cp437 += static_cast<char>(byte);
    }
  }
  return common::UpperCase(cp437);
}

// Filters before it cuts, so dropped blanks and dots do not use up the limit: "MY LONG.NAME" with
// limit 8 becomes "MYLONGNAME", then "MYLONGNA".
std::string Part(std::string_view text, size_t limit, bool& lossy) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '.') {
      lossy = true;  // blanks go, and the dots before the extension's
      continue;
    }
    if (!IsShortNameChar(static_cast<unsigned char>(c))) {
      c = '_';
      lossy = true;
    }
    out += c;
  }
  if (out.size() > limit) {
    out.resize(limit);
    lossy = true;
  }
  return out;
}

}  // namespace

ShortNameBasis ShortNameBasisOf(std::string_view host_name) {
  ShortNameBasis basis;
  std::string name = Cp437Upper(host_name, basis.lossy);
  // Leading dots go before the split, so ".profile" gives the base PROFILE rather than an empty
  // base with an extension. An empty name, or one of dots only, finds npos here, is erased whole
  // and ends up as "_".
  const size_t leading = name.find_first_not_of('.');
  if (leading != 0) basis.lossy = true;
  name.erase(0, leading == std::string::npos ? name.size() : leading);
  const size_t dot = name.rfind('.');
  basis.base = Part(std::string_view(name).substr(0, dot), 8, basis.lossy);
  if (dot != std::string::npos)
    basis.extension = Part(std::string_view(name).substr(dot + 1), 3, basis.lossy);
  if (basis.base.empty()) {
    basis.base = "_";
    basis.lossy = true;
  }
  return basis;
}

std::string ShortNameWithTail(const ShortNameBasis& basis, int number) {
  const std::string tail = "~" + std::to_string(number);
  // The base gives way to the tail: LONGNAME with 12 becomes LONGN~12. The subtraction is
  // unsigned, so the tail must stay within 8 characters; MakeShortName's limit of 999999 keeps it
  // to 7.
  std::string name = basis.base.substr(0, 8 - tail.size()) + tail;
  if (!basis.extension.empty()) name += "." + basis.extension;
  return name;
}

std::string MakeShortName(std::string_view host_name,
                          const std::function<bool(const std::string&)>& taken) {
  const ShortNameBasis basis = ShortNameBasisOf(host_name);
  for (int number = 1; number <= 999999; ++number) {
    std::string name = ShortNameWithTail(basis, number);
    if (!taken(name)) return name;
  }
  return {};
}

}  // namespace tools
