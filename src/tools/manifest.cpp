#include "tools/manifest.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "common/cp437.h"
#include "common/dos_names.h"
#include "common/text.h"
#include "format/catalogue.h"
#include "tools/host_files.h"

namespace tools {

namespace {

// A manifest is a short text: 65535 file lines of a long path each fit.
constexpr int64_t kMaxManifestSize = int64_t{64} << 20;
constexpr size_t kMaxManifestLine = 8192;

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsDosNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  if (std::isalnum(u)) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

using common::IsDeviceName;

// A file name of the manifest (UTF-8) as DOS keeps it: code page 437, upper
// case as DOS makes it; false when it is no DOS 8.3 name.
bool DosNameOf(std::string_view text, std::string& name) {
  std::string cp437;
  if (!HostTextToCp437(text, cp437)) return false;
  name = common::UpperCase(cp437);
  return IsDosFileName(name) && !IsDeviceName(name);
}

// Said after a refused name whose text code page 437 cannot hold.
std::string CodePageNote(std::string_view text) {
  std::string cp437;
  return HostTextToCp437(text, cp437) ? "" : " (it holds a character outside code page 437)";
}

std::string Shown(std::string_view cp437) {
  return common::Cp437ToUtf8(cp437);
}

// Why a directory path (code page 437) cannot be made by DOS, or empty.
// Parts holding a script variable are only known when the installer runs.
std::string DirectoryPathProblem(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(path[0])) && path[0] != '[') {
      return "'" + std::string(path.substr(0, 2)) + "' is no drive";
    }
    path.remove_prefix(2);
  }
  while (!path.empty()) {
    const size_t slash = path.find_first_of("\\/");
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == "." || part == ".." || part.find('[') != std::string_view::npos) {
      continue;
    }
    const std::string upper = common::UpperCase(part);
    if (!IsDosFileName(upper)) return "'" + std::string(part) + "' is no DOS 8.3 name";
    if (IsDeviceName(upper)) return "'" + std::string(part) + "' is a device name";
  }
  return {};
}

bool ParseUnsigned(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc{} && end == text.data() + text.size();
}

bool ParseYesNo(std::string_view text, bool& value) {
  const std::string v = Lower(text);
  if (v == "yes" || v == "on" || v == "true" || v == "1") {
    value = true;
    return true;
  }
  if (v == "no" || v == "off" || v == "false" || v == "0") {
    value = false;
    return true;
  }
  return false;
}

bool ParseMethod(std::string_view text, format::PackMethod& method) {
  const std::string v = Lower(text);
  if (v == "stored")
    method = format::PackMethod::Stored;
  else if (v == "dictionary")
    method = format::PackMethod::Dictionary;
  else if (v == "window")
    method = format::PackMethod::Window;
  else if (v == "auto")
    method = format::PackMethod::Auto;
  else
    return false;
  return true;
}

// "replace", "newer" or "never", optionally with ",ask"; or a number 0..255.
bool ParseHandling(std::string_view text, uint8_t& code) {
  uint64_t number = 0;
  if (ParseUnsigned(text, number)) {
    if (number > 255) return false;
    code = static_cast<uint8_t>(number);
    return true;
  }
  uint8_t replacement = 0;
  uint8_t inquiry = 0;
  std::string rest = Lower(text);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string word = Trim(rest.substr(0, comma));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    if (word == "ask")
      inquiry = format::kAskBeforeReplacing;
    else if (replacement != 0)
      return false;
    else if (word == "replace")
      replacement = format::kReplaceAlways;
    else if (word == "newer")
      replacement = format::kReplaceIfNewer;
    else if (word == "never")
      replacement = format::kNeverReplace;
    else
      return false;
  }
  if (replacement == 0) return false;
  code = replacement | inquiry;
  return true;
}

// Letters R, H, S, A in any order, or "none".
bool ParseAttributes(std::string_view text, uint8_t& attributes) {
  attributes = 0;
  if (Lower(text) == "none") return true;
  if (text.empty()) return false;
  for (char c : common::AsciiUpperCase(text)) {
    switch (c) {
      case 'R':
        attributes |= 0x01;
        break;
      case 'H':
        attributes |= 0x02;
        break;
      case 'S':
        attributes |= 0x04;
        break;
      case 'A':
        attributes |= 0x20;
        break;
      default:
        return false;
    }
  }
  return true;
}

bool ParseGroups(std::string_view text, std::array<uint8_t, 3>& groups) {
  groups = {};
  size_t count = 0;
  std::string rest(text);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string word = Trim(rest.substr(0, comma));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    uint64_t number = 0;
    if (count == 3 || !ParseUnsigned(word, number) || number < 1 || number > 255) return false;
    groups[count++] = static_cast<uint8_t>(number);
  }
  return count > 0;
}

bool ParseCapacity(std::string_view text, ManifestMedium& medium) {
  const std::string v = Lower(text);
  if (v == "unlimited") {
    medium.capacity = 0;
    return true;
  }
  for (const auto& format : DisketteFormats()) {
    if (v == Lower(format.name)) {
      medium.capacity = format.bytes;
      if (!medium.cluster_given) medium.cluster = format.cluster;
      return true;
    }
  }
  uint64_t bytes = 0;
  if (!ParseUnsigned(v, bytes) || bytes == 0) return false;
  medium.capacity = bytes;
  return true;
}

bool IsIdentifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

// Splits a [files] line into the source path (maybe double-quoted) and the
// key=value options after it.
bool SplitFileLine(std::string_view line, std::string& source, std::vector<std::string>& options) {
  size_t at = 0;
  if (line[0] == '"') {
    const size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return false;
    source = std::string(line.substr(1, close - 1));
    at = close + 1;
    if (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) return false;
  } else {
    while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    source = std::string(line.substr(0, at));
  }
  std::istringstream rest{std::string(line.substr(at))};
  std::string word;
  while (rest >> word) options.push_back(word);
  return !source.empty();
}

class Parser {
 public:
  Parser(const std::string& path, Manifest& manifest, std::string& error)
      : path_(path), manifest_(manifest), error_(error) {}

  bool Run(std::string_view text) {
    manifest_ = Manifest{};
    manifest_.path = path_;
    std::string stem;
    if (DosNameOf(std::filesystem::path(path_).stem().string(), stem) &&
        stem.find('.') == std::string::npos) {
      manifest_.base_name = stem;
    }
    std::istringstream lines{std::string(text)};
    std::string raw;
    while (std::getline(lines, raw)) {
      ++line_;
      if (raw.size() > kMaxManifestLine) {
        return Fail("the line is longer than " + std::to_string(kMaxManifestLine) + " characters");
      }
      const std::string line = Trim(raw);
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      if (!HandleLine(line)) return false;
    }
    return Finish();
  }

 private:
  enum class Section { None, Product, Directories, Medium, Files };

  bool Fail(const std::string& what, int line = -1) {
    error_ = path_ + ":" + std::to_string(line < 0 ? line_ : line) + ": " + what;
    return false;
  }

  bool HandleLine(const std::string& line) {
    if (line.front() == '[') {
      if (line.back() != ']') return Fail("a section header must end with ']'");
      const std::string name = Lower(Trim(line.substr(1, line.size() - 2)));
      if (name == "product")
        section_ = Section::Product;
      else if (name == "directories")
        section_ = Section::Directories;
      else if (name == "files")
        section_ = Section::Files;
      else if (name == "medium") {
        section_ = Section::Medium;
        if (manifest_.media.size() == format::kMaxMedia) {
          return Fail("more than 255 media (the catalogue holds at most 255)");
        }
        manifest_.media.emplace_back();
        manifest_.media.back().line = line_;
      } else {
        return Fail("unknown section [" + name + "]");
      }
      return true;
    }
    if (section_ == Section::Files) return HandleFile(line);
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return Fail("expected KEY = VALUE");
    const std::string key = Lower(Trim(line.substr(0, equals)));
    const std::string value = Trim(line.substr(equals + 1));
    switch (section_) {
      case Section::Product:
        return HandleProduct(key, value);
      case Section::Directories:
        return HandleDirectory(key, value);
      case Section::Medium:
        return HandleMedium(key, value);
      default:
        return Fail("a line outside any section");
    }
  }

  bool DosText(const std::string& value, size_t width, const std::string& what, std::string& out) {
    if (!HostTextToCp437(value, out))
      return Fail(what + " holds a character outside code page 437");
    if (out.size() > width) {
      return Fail(what + " is longer than " + std::to_string(width) + " characters");
    }
    return true;
  }

  bool HandleProduct(const std::string& key, const std::string& value) {
    if (key == "name") return DosText(value, 80, "the product name", manifest_.product_name);
    if (key == "version") return DosText(value, 80, "the version", manifest_.version);
    if (key == "script") return DosText(value, 80, "the script name", manifest_.script_name);
    if (key == "directory") {
      if (!DosText(value, 13, "the default directory", manifest_.default_directory)) return false;
      const std::string problem = DirectoryPathProblem(manifest_.default_directory);
      if (!problem.empty()) {
        return Fail("the default directory cannot be made by DOS: " + Shown(problem));
      }
      return true;
    }
    if (key == "disk-id") {
      if (!ParseYesNo(value, manifest_.disk_id)) return Fail("disk-id must be yes or no");
      return true;
    }
    if (key == "drive") {
      const std::string v = Lower(value);
      if (v == "any")
        manifest_.drive_requirement = 1;
      else if (v == "recommend-fixed")
        manifest_.drive_requirement = 2;
      else if (v == "require-fixed")
        manifest_.drive_requirement = 3;
      else
        return Fail("drive must be any, recommend-fixed or require-fixed");
      return true;
    }
    if (key == "space") {
      if (Lower(value) == "auto") {
        manifest_.space_required.reset();
        return true;
      }
      uint64_t bytes = 0;
      if (!ParseUnsigned(value, bytes) || bytes > INT32_MAX) {
        return Fail("space must be auto or a number of bytes below 2 GB");
      }
      manifest_.space_required = static_cast<int32_t>(bytes);
      return true;
    }
    if (key == "base") {
      std::string base;
      if (!DosNameOf(value, base) || base.find('.') != std::string::npos) {
        return Fail("base must be a DOS file name of up to 8 characters without extension" +
                    CodePageNote(value));
      }
      manifest_.base_name = base;
      return true;
    }
    if (key == "method") {
      if (!ParseMethod(value, default_method_)) {
        return Fail("method must be stored, dictionary, window or auto");
      }
      return true;
    }
    return Fail("unknown product key '" + key + "'");
  }

  bool HandleDirectory(const std::string& id, const std::string& value) {
    if (!IsIdentifier(id) || id == "installation") {
      return Fail("a directory name must be letters, digits, '_' or '-' (not 'installation')");
    }
    for (const auto& d : manifest_.directories) {
      if (d.id == id) return Fail("directory '" + id + "' is named twice");
    }
    if (manifest_.directories.size() == format::kMaxDirectories) {
      return Fail("more than 500 directories (the catalogue holds at most 500)");
    }
    ManifestDirectory directory;
    directory.id = id;
    directory.line = line_;
    if (!DosText(value, 80, "the directory path", directory.path)) return false;
    if (directory.path.empty()) return Fail("directory '" + id + "' has no path");
    const std::string problem = DirectoryPathProblem(directory.path);
    if (!problem.empty()) {
      return Fail("directory '" + id + "' cannot be made by DOS: " + Shown(problem));
    }
    for (const auto& d : manifest_.directories) {
      // The installer merges equal paths, which would renumber the rest.
      if (common::SameText(d.path, directory.path)) {
        return Fail("directory '" + id + "' has the same path as '" + d.id + "'");
      }
    }
    manifest_.directories.push_back(std::move(directory));
    return true;
  }

  bool HandleMedium(const std::string& key, const std::string& value) {
    ManifestMedium& medium = manifest_.media.back();
    if (key == "name") return DosText(value, 80, "the disk name", medium.name);
    if (key == "capacity") {
      if (!ParseCapacity(value, medium)) {
        return Fail("capacity must be 360K, 720K, 1.2M, 1.44M, unlimited or a number of bytes");
      }
      return true;
    }
    if (key == "cluster") {
      uint64_t bytes = 0;
      if (!ParseUnsigned(value, bytes) || bytes == 0 || bytes > 65536) {
        return Fail("cluster must be a number of bytes from 1 to 65536");
      }
      medium.cluster = static_cast<uint32_t>(bytes);
      medium.cluster_given = true;
      return true;
    }
    if (key == "reserve") {
      if (!ParseUnsigned(value, medium.reserve)) return Fail("reserve must be a number of bytes");
      return true;
    }
    if (key == "label") {
      if (!HostTextToCp437(value, medium.label)) {
        return Fail("the volume label holds a character outside code page 437");
      }
      medium.label = common::UpperCase(medium.label);
      const size_t dot = medium.label.find('.');
      const size_t letters = medium.label.size() - (dot == std::string::npos ? 0 : 1);
      const bool dot_ok = dot == std::string::npos || (dot == 8 && medium.label.size() > 9);
      if (letters > 11 || !dot_ok ||
          medium.label.find_first_of("*?/\\|<>:\",;=+[]") != std::string::npos) {
        return Fail("a volume label has at most 11 characters (a '.' only after the eighth)");
      }
      return true;
    }
    if (key == "marker") {
      if (!DosNameOf(value, medium.marker)) {
        return Fail("the marker file must be a DOS 8.3 file name" + CodePageNote(value));
      }
      medium.marker_line = line_;
      return true;
    }
    return Fail("unknown medium key '" + key + "'");
  }

  bool HandleFile(const std::string& line) {
    std::string source;
    std::vector<std::string> options;
    if (!SplitFileLine(line, source, options)) return Fail("a file line needs a source path");
    ManifestFile file;
    file.line = line_;
    file.method = default_method_;
    const std::filesystem::path base = std::filesystem::path(path_).parent_path();
    file.source = (base / source).lexically_normal().string();
    std::string name = std::filesystem::path(source).filename().string();
    std::string dir_id = "installation";
    for (const auto& option : options) {
      const size_t equals = option.find('=');
      if (equals == std::string::npos) return Fail("expected KEY=VALUE, got '" + option + "'");
      const std::string key = Lower(option.substr(0, equals));
      const std::string value = option.substr(equals + 1);
      if (key == "name")
        name = value;
      else if (key == "dir")
        dir_id = value;
      else if (key == "groups" || key == "group") {
        if (!ParseGroups(value, file.groups)) {
          return Fail("groups must be one to three numbers from 1 to 255, separated by commas");
        }
      } else if (key == "handling") {
        if (!ParseHandling(value, file.handling)) {
          return Fail("handling must be replace, newer or never (with ,ask), or a number");
        }
      } else if (key == "method") {
        if (!ParseMethod(value, file.method)) {
          return Fail("method must be stored, dictionary, window or auto");
        }
      } else if (key == "crc") {
        if (!ParseYesNo(value, file.crc)) return Fail("crc must be yes or no");
      } else if (key == "attributes") {
        uint8_t attributes = 0;
        if (!ParseAttributes(value, attributes)) {
          return Fail("attributes must be letters R, H, S, A or none");
        }
        file.attributes = attributes;
      } else {
        return Fail("unknown file option '" + key + "'");
      }
    }
    if (!DosNameOf(name, file.dos_name)) {
      return Fail("'" + name + "' does not fit a DOS 8.3 file name" + CodePageNote(name) +
                  " (give one with name=)");
    }
    pending_dirs_.push_back(dir_id);
    if (manifest_.files.size() == format::kMaxFiles) return Fail("more than 65535 files");
    manifest_.files.push_back(std::move(file));
    return true;
  }

  bool Finish() {
    for (size_t i = 0; i < manifest_.files.size(); ++i) {
      ManifestFile& file = manifest_.files[i];
      const std::string& id = pending_dirs_[i];
      if (id != "installation") {
        const auto it = std::find_if(manifest_.directories.begin(), manifest_.directories.end(),
                                     [&](const ManifestDirectory& d) { return d.id == id; });
        if (it == manifest_.directories.end()) {
          return Fail("unknown directory '" + id + "'", file.line);
        }
        file.directory = static_cast<uint16_t>(it - manifest_.directories.begin() + 1);
      }
      for (size_t j = 0; j < i; ++j) {
        const ManifestFile& other = manifest_.files[j];
        if (other.directory == file.directory && other.dos_name == file.dos_name) {
          return Fail(
              file.dos_name + " goes to the same directory as line " + std::to_string(other.line),
              file.line);
        }
      }
    }
    for (size_t i = 0; i < manifest_.media.size(); ++i) {
      const ManifestMedium& medium = manifest_.media[i];
      if (medium.name.empty()) return Fail("a [medium] needs a name", medium.line);
      for (size_t j = 0; j < i; ++j) {
        // The installer keeps one medium per name; an equal name would shift numbers.
        if (common::SameText(manifest_.media[j].name, medium.name)) {
          return Fail("medium '" + medium.name + "' is named twice", medium.line);
        }
      }
    }
    if (manifest_.files.empty()) return Fail("the manifest lists no files", line_);
    return true;
  }

  const std::string& path_;
  Manifest& manifest_;
  std::string& error_;
  int line_ = 0;
  Section section_ = Section::None;
  format::PackMethod default_method_ = format::PackMethod::Auto;
  std::vector<std::string> pending_dirs_;
};

}  // namespace

const std::vector<DisketteFormat>& DisketteFormats() {
  // Data area of a fresh FAT12 diskette: total sectors less boot sector,
  // both FATs and the root directory.
  static const std::vector<DisketteFormat> formats = {
      {"360K", 708u * 512, 1024},
      {"720K", 1426u * 512, 1024},
      {"1.2M", 2371u * 512, 512},
      {"1.44M", 2847u * 512, 512},
  };
  return formats;
}

bool IsDosFileName(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  return std::all_of(base.begin(), base.end(), IsDosNameChar) &&
         std::all_of(ext.begin(), ext.end(), IsDosNameChar);
}

bool HostTextToCp437(std::string_view text, std::string& cp437) {
  cp437.clear();
  size_t at = 0;
  while (at < text.size()) {
    const char32_t c = common::NextUtf8(text, at);
    const int byte = c < 0x80 ? static_cast<int>(c) : common::UnicodeToCp437(c);
    if (byte < 0) return false;
    cp437 += static_cast<char>(byte);
  }
  return true;
}

bool ParseManifest(std::string_view text, const std::string& manifest_path, Manifest& manifest,
                   std::string& error) {
  return Parser(manifest_path, manifest, error).Run(text);
}

bool LoadManifest(const std::string& manifest_path, Manifest& manifest, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadHostFile(manifest_path, kMaxManifestSize, "a manifest", bytes, error)) return false;
  return ParseManifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       manifest_path, manifest, error);
}

}  // namespace tools
