// bundle: one installer file made of the bare installer (which ends with its
// empty trailer), the scrambled script section, optionally the library, and
// the trailer that gives their positions.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct BundleRequest {
  std::string installer;  // the bare installer
  std::string script;     // the .INF script
  std::string manifest;   // empty: the script only
  std::string output;
};

/// Writes the installer file; a summary goes to `out`, warnings to `err`.
bool BundleInstaller(const BundleRequest& request, std::ostream& out, std::ostream& err,
                     std::string& error);

/// Splits a DOS script text into lines as the installer's external script
/// reader sees them: lines end with CR LF, CR or LF, a Ctrl-Z ends the text.
/// `warnings` gets what the installer would treat differently than the
/// author may expect (lines over 255 characters).
std::vector<std::string> SplitScriptText(std::string_view text, std::vector<std::string>& warnings);

/// The lines the installer loads from an attached script: up to and with the
/// first EndScript line; without one all of them and, for a script attached
/// without a library, the empty line that the trailer's marker reads as.
size_t LoadedScriptLines(const std::vector<std::string>& lines, bool with_library);

}  // namespace tools
