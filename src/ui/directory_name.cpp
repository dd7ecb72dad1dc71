/*
 * Checks a directory path against the DOS naming rules and returns the message to show. The checks
 * run in a fixed order and each overwrites the message of an earlier one, so moving a check
 * changes which fault is reported. Only the empty path returns early. The components are views
 * into the local cut copy of the path, which must outlive them.
 */
#include "ui/directory_name.h"

#include <cstring>
#include <vector>

#include "common/text.h"

namespace ui {

namespace {

bool AllowedInDirectoryName(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // strchr also finds the terminating null, so a null character has to be excluded first.
  return c != '\0' && std::strchr("!#$%&'()-.:@\\^_`{}~", c) != nullptr;
}

// The names between backslashes, the drive part included.
std::vector<std::string_view> Components(std::string_view path) {
  // There is at least one component, and a trailing backslash adds an empty one: "C:\A\" gives
  // "C:", "A" and "".
  std::vector<std::string_view> components;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('\\', start);
    components.push_back(
        path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return components;
    start = slash + 1;
  }
}

bool TooLong(std::string_view component) {
  return component.size() > 12;
}

// The dot may stand at index 8 at most: "ABCDEFGH.TXT" passes, while "ABCDEFGHI.T" has it at index
// 9 and fails (10 > 9). Without a dot the whole name may have 8 characters.
bool TooLongBeforeDot(std::string_view component) {
  const std::string_view cut = component.substr(0, 12);
  const size_t dot = cut.find('.');
  return dot == std::string_view::npos ? cut.size() > 8 : dot + 1 > 9;
}

}  // namespace

std::string ValidateDirectoryName(std::string_view requested) {
  const std::string path = common::CutText(requested, common::kValueWidth);
  std::string message;
  for (const char c : path) {
    if (!AllowedInDirectoryName(c))
      message = "\"" + std::string(1, c) + "\" not allowed in directory names.";
  }
  const bool colon_second = path.size() >= 2 && path[1] == ':';
  if (!(colon_second && path.size() >= 3 && path[2] == '\\'))
    message = "Please choose a full path (include \":\\\")";
  // The search starts behind the drive's own colon.
  if (colon_second && path.find(':', 2) != std::string::npos)
    message = "More than one \":\" not allowed in directory name.";
  // Only a doubled backslash is caught here; the empty last component of "C:\" passes the length
  // checks below.
  if (path.find("\\\\") != std::string::npos)
    message = "Zero length directory name (\"\\\\\") is not possible.";
  // An empty path has already failed the full-path check, so this return replaces that message
  // with a more fitting one.
  if (path.empty()) return "Please choose a directory name.";
  const std::vector<std::string_view> components = Components(path);
  for (const std::string_view component : components) {
    if (TooLong(component)) message = "Directory names cannot exceed twelve characters.       ";
  }
  for (const std::string_view component : components) {
    if (TooLongBeforeDot(component))
      message = "Maximum of eight characters allowed before extension. ";
  }
  return message;
}

}  // namespace ui
