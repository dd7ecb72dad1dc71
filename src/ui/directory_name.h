// The rules a directory name must follow wherever the installer takes one:
// the directory input field, the installation directory and the directories
// of a copy.
#pragma once

#include <string>
#include <string_view>

namespace ui {

/// The message for a path that breaks a rule, empty when the path is
/// acceptable. The path (cut to 80 characters) must be a full path
/// ("C:\..."), of the characters DOS allows in names, with no empty
/// component and components of at most 12 characters, 8 before the dot.
/// When several rules are broken, the message of the last rule counts.
std::string ValidateDirectoryName(std::string_view path);

}  // namespace ui
