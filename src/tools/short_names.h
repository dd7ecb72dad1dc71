// DOS names for host names that do not fit 8.3, made the way DOS tools make
// short names: upper case, blanks and surplus dots dropped, characters DOS
// does not take replaced by '_', the name cut to 8.3 with a numeric tail
// ("~1", "~2", ...) that keeps it apart from the other names of its
// directory.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tools {

/// A host name (UTF-8) as the two parts of a short name, in code page 437,
/// before any tail: the base (up to 8 characters) and the extension (up to
/// 3). `lossy` is set when something had to change beyond the case.
struct ShortNameBasis {
  std::string base;
  std::string extension;
  bool lossy = false;
};
ShortNameBasis ShortNameBasisOf(std::string_view host_name);

/// The basis with the tail "~N": the base cut so that base and tail take at
/// most 8 characters.
std::string ShortNameWithTail(const ShortNameBasis& basis, int number);

/// The first short name of `host_name` that `taken` says is free: "~1",
/// then "~2", ... Empty when every tail up to ~999999 is taken.
std::string MakeShortName(std::string_view host_name,
                          const std::function<bool(const std::string&)>& taken);

}  // namespace tools
