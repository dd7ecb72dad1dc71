// The text operations of the script engine. Script texts are CP437 bytes held
// in std::string; every name and keyword comparison that is not exact goes
// through SameText, so case and surplus blanks never matter there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

/// Widths of the fixed texts (Text[n]): a longer value is cut to n silently.
constexpr std::size_t kLineWidth = 255;   // script lines
constexpr std::size_t kValueWidth = 80;   // words, text and directory values
constexpr std::size_t kNumberWidth = 12;  // number variables

/// One CP437 character upper-cased: a-z and the accented lower-case letters
/// of 81h..A7h (some become their capital, some a plain A/E/I/O/U/Y). For
/// script texts, typed answers and DOS names: DOS upper-cases names so too.
char UpperChar(char c);
std::string UpperCase(std::string_view text);

/// Only a-z upper-cased. For drive letters, host file names and the host's
/// keywords: text that is not code page 437, or that must stay a plain letter
/// (85h is no drive A, where the code page would make it a plain A).
char AsciiUpper(char c);
std::string AsciiUpperCase(std::string_view text);

/// True when the text is empty or holds only blanks (code 32; a tab is not one).
bool IsBlank(std::string_view text);
std::string RemoveBlanks(std::string_view text);
/// Leading and trailing blanks removed.
std::string TrimBlanks(std::string_view text);
/// Leading and trailing blanks removed, every inner run of blanks made one.
std::string NormalizeBlanks(std::string_view text);
/// Equal after NormalizeBlanks and UpperCase of both.
bool SameText(std::string_view a, std::string_view b);
/// Every pair of backslashes replaced by one, until none is left.
std::string CollapseBackslashes(std::string_view text);

/// The text cut to `width` characters, as assigning it to a Text[width] does.
std::string CutText(std::string_view text, std::size_t width);

/// 1-based position of the first occurrence of `needle` in `text`, 0 when it
/// does not occur (an empty needle does not occur).
std::size_t Position(std::string_view needle, std::string_view text);

/// The installer's one number rule: leading blanks skipped, an optional sign,
/// then decimal digits or "$" and hexadecimal digits; the value must fit a
/// signed 32-bit integer and nothing may follow. Empty text is no number.
std::optional<int32_t> ReadNumber(std::string_view text);
/// ReadNumber, with 0 for a text that is not a number (how a number
/// variable's value is read wherever it is used as a number).
int32_t NumberOrZero(std::string_view text);

/// The decimal digits with a comma before every group of three:
/// 1234567 gives "1,234,567", -1234 gives "-1,234".
std::string GroupThousands(int64_t value);

}  // namespace common
