// vantidor-man: makes a manual page at build time from the project's own
// text. Not installed.
//
//   vantidor-man OUT NAME SECTION SUMMARY DATE SOURCE MANUAL PART...
//
// PART, in the order of the page:
//   --help FILE                  a program's --help output (SYNOPSIS, DESCRIPTION, lists)
//   --command NAME FILE          a command's --help output, as a subsection
//   --section TITLE              a section heading of the page's own
//   --paragraph TEXT             a paragraph of the page's own
//   --markdown FILE              a Markdown document, its "##" headings as sections
//   --markdown-under FILE        a document as one section named by its "#" title,
//                                its "##" headings as subsections
//   --markdown-section FILE TITLE  one "##" section of a document
//   --missing TEXT               right after a document: what to say when it is missing
//                                (without it, a missing document is an error)
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/man_page.h"

namespace {

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  return true;
}

int Fail(const std::string& message) {
  std::cerr << "vantidor-man: " << message << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 7)
    return Fail("usage: vantidor-man OUT NAME SECTION SUMMARY DATE SOURCE MANUAL PART...");
  std::string page = tools::ManHeader(args[1], args[2], args[3], args[4], args[5], args[6]);
  bool last_missing = false;
  for (size_t i = 7; i < args.size(); ++i) {
    const std::string& part = args[i];
    const auto value = [&](size_t offset) -> const std::string& {
      static const std::string none;
      return i + offset < args.size() ? args[i + offset] : none;
    };
    std::string text;
    if (part == "--help" || part == "--command") {
      const bool command = part == "--command";
      const std::string& file = value(command ? 2 : 1);
      if (!ReadText(file, text)) return Fail("cannot read " + file);
      page += tools::HelpToMan(text, command ? value(1) : std::string());
      i += command ? 2 : 1;
    } else if (part == "--section") {
      page += ".SH \"" + tools::RoffText(value(1)) + "\"\n";
      i += 1;
    } else if (part == "--paragraph") {
      page += ".PP\n" + tools::RoffText(value(1)) + "\n";
      i += 1;
    } else if (part == "--markdown" || part == "--markdown-under" || part == "--markdown-section") {
      const std::string& file = value(1);
      const size_t used = part == "--markdown-section" ? 2 : 1;
      last_missing = !ReadText(file, text);
      if (last_missing && value(used + 1) != "--missing") return Fail("cannot read " + file);
      if (!last_missing) {
        if (part == "--markdown-section") {
          // A heading renamed in the document leaves its text out of the
          // page, said here, rather than stopping the build.
          text = tools::MarkdownSection(text, value(2));
          if (text.empty())
            std::cerr << "vantidor-man: warning: " << file << " has no section \"" << value(2)
                      << "\"\n";
        }
        page += tools::MarkdownToMan(text, part == "--markdown-under" ? 1 : 2);
      }
      i += used;
    } else if (part == "--missing") {
      if (last_missing) page += ".PP\n" + tools::RoffText(value(1)) + "\n";
      i += 1;
    } else {
      return Fail("unknown part " + part);
    }
  }
  std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
  out << page;
  out.close();
  if (!out) return Fail("cannot write " + args[0]);
  return 0;
}
