// Manual pages made from the project's own text at build time: a program's
// --help output and Markdown documents (the README's sections, the manifest
// and script references) turned into man(7) source that man -l shows.
#pragma once

#include <string>
#include <string_view>

namespace tools {

/// Text for a roff line: backslashes, minus signs and characters outside
/// ASCII as groff escapes, and a leading '.' or '\'' kept from being read
/// as a request.
std::string RoffText(std::string_view text);

/// Markdown inline text as roff: `code` and **strong** in bold, links as
/// their text, images left out, backslash escapes taken as the character.
std::string RoffInline(std::string_view markdown);

/// A Markdown document as man(7) source. Headings of level `top` become
/// sections (.SH), the next level subsections (.SS), deeper ones bold
/// paragraphs; headings above `top` are left out. Paragraphs, lists,
/// fenced and indented code, quotes and tables (for tbl) are kept.
std::string MarkdownToMan(std::string_view markdown, int top);

/// The part of a Markdown document under the heading `title` (of any
/// level), with the heading, up to the next heading of the same level or
/// above; empty when there is none.
std::string MarkdownSection(std::string_view markdown, std::string_view title);

/// A --help text as man(7) source. The "Usage:" line becomes the SYNOPSIS,
/// the paragraphs before the first list the DESCRIPTION, a list under a
/// line like "Host options:" a section of tagged paragraphs of that name,
/// and a paragraph that begins "Exit status:" or another such label a
/// section of its own. With `subsection` set, all of it goes under .SS
/// `subsection` instead, the lists as tagged paragraphs.
std::string HelpToMan(std::string_view help, std::string_view subsection = {});

/// The page's first lines: the preprocessor line for tbl, .TH and NAME.
std::string ManHeader(std::string_view name, std::string_view section, std::string_view summary,
                      std::string_view date, std::string_view source, std::string_view manual);

}  // namespace tools
