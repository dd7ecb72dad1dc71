#include "tools/bundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "common/text.h"
#include "format/script_section.h"
#include "tools/host_files.h"
#include "tools/library_builder.h"
#include "tools/manifest.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxScriptSectionLength = 0xFFFF;  // the loader's count is 16-bit
constexpr size_t kMaxLineLength = 255;
constexpr size_t kMaxScriptLines = 1500;

bool EndsWithEmptyTrailer(const std::vector<uint8_t>& image) {
  return image.size() >= format::kEmptyTrailerSize &&
         std::all_of(image.end() - format::kEmptyTrailerSize, image.end(),
                     [](uint8_t b) { return b == 0; });
}

bool CarriesTrailer(const std::vector<uint8_t>& image) {
  return image.size() >= format::kTrailerSize &&
         format::IsTrailerMarkerField(&image[image.size() - format::kTrailerSize]);
}

bool IsEndScript(const std::string& line) {
  return common::SameText(line, "EndScript");
}

}  // namespace

std::vector<std::string> SplitScriptText(std::string_view text,
                                         std::vector<std::string>& warnings) {
  const size_t end_of_file = text.find('\x1A');
  if (end_of_file != std::string_view::npos) text = text.substr(0, end_of_file);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t stop = text.find_first_of("\r\n", at);
    if (stop == std::string_view::npos) {
      lines.emplace_back(text.substr(at));
      break;
    }
    lines.emplace_back(text.substr(at, stop - at));
    const bool crlf = text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
    at = stop + (crlf ? 2 : 1);
  }
  bool ended = false;
  for (size_t i = 0; i < lines.size() && !ended; ++i) {
    if (lines[i].size() > kMaxLineLength) {
      warnings.push_back("line " + std::to_string(i + 1) + " is longer than 255 characters; " +
                         "the installer keeps the first 255");
    }
    ended = IsEndScript(lines[i]);
    if (!ended && i + 1 == kMaxScriptLines + 1) {
      warnings.push_back(
          "the script has more than 1500 lines before an EndScript line; "
          "the installer stops with \"too many script lines\"");
    }
  }
  return lines;
}

bool BundleInstaller(const BundleRequest& request, std::ostream& out, std::ostream& err,
                     std::string& error) {
  std::vector<uint8_t> image;
  if (!ReadHostFile(request.installer, image, error)) return false;
  if (CarriesTrailer(image)) {
    error = request.installer + ": already carries an attached script or library; " +
            "bundle a bare installer";
    return false;
  }
  if (!EndsWithEmptyTrailer(image)) {
    error = request.installer + ": does not end with the 16 zero bytes of an empty trailer; " +
            "it is not a bare installer";
    return false;
  }
  std::vector<uint8_t> script_bytes;
  if (!ReadHostFile(request.script, script_bytes, error)) return false;
  std::vector<std::string> warnings;
  const std::vector<std::string> lines = SplitScriptText(
      std::string_view(reinterpret_cast<const char*>(script_bytes.data()), script_bytes.size()),
      warnings);
  for (const auto& warning : warnings)
    err << "vantidor-build: warning: " << request.script << ": " << warning << "\n";

  const std::string body = format::ScrambleScript(lines);
  format::TrailerPositions positions;
  positions.ScriptPosition = static_cast<int32_t>(image.size());
  std::string library;
  Manifest manifest;
  if (!request.manifest.empty()) {
    if (!LoadManifest(request.manifest, manifest, error)) return false;
    if (manifest.script_name.empty()) {
      std::string name;
      HostTextToCp437(fs::path(request.script).filename().string(), name);
      manifest.script_name = common::CutText(common::UpperCase(name), 80);
    }
    const int64_t pvl =
        static_cast<int64_t>(image.size() + format::kScriptHeaderSize + body.size());
    if (!BuildInternalLibrary(manifest, pvl, library, positions, error)) return false;
  }
  // Without a library the installer takes the section to run up to the
  // positions of the trailer, so its marker counts towards the length.
  const size_t section_length = body.size() + (library.empty() ? format::kTrailerMarkerSize : 0);
  if (section_length > kMaxScriptSectionLength) {
    error = request.script + ": the scrambled script takes " + std::to_string(section_length) +
            " bytes; an attached script holds at most 65535";
    return false;
  }

  std::string file(reinterpret_cast<const char*>(image.data()), image.size());
  file += format::ScriptSectionHeader();
  file += body;
  file += library;
  const auto trailer = format::EncodeTrailer(positions);
  file.append(trailer.begin(), trailer.end());
  if (file.size() > static_cast<size_t>(INT32_MAX)) {
    error = request.output + ": would be larger than 2 GB";
    return false;
  }
  if (!WriteHostFile(request.output, file, error)) return false;
  struct stat st {};
  if (stat(request.installer.c_str(), &st) == 0) chmod(request.output.c_str(), st.st_mode & 07777);

  out << "Wrote " << request.output << ": installer " << image.size() << " bytes, script "
      << lines.size() << " lines";
  if (!library.empty()) out << ", library of " << manifest.files.size() << " files";
  out << ", " << file.size() << " bytes in all\n";

  if (!manifest.media.empty()) {
    // The medium the installer file goes on carries these too.
    const ManifestMedium& medium = manifest.media[0];
    const fs::path dir = fs::path(request.output).parent_path();
    if (manifest.disk_id) {
      const std::string path = (dir / "DISK.ID").string();
      if (!WriteHostFile(path, DiskIdText(manifest, medium), error)) return false;
      out << "Wrote " << path << "\n";
    }
    if (!medium.marker.empty()) {
      const std::string path = (dir / medium.marker).string();
      if (!WriteHostFile(path, "", error)) return false;
      out << "Wrote " << path << "\n";
    }
    if (!medium.label.empty()) {
      std::string label = medium.label;
      label.erase(std::remove(label.begin(), label.end(), '.'), label.end());
      out << "The medium's volume label is " << label
          << ": give vantidor --drive A=" << (dir.empty() ? "." : dir.string())
          << ",floppy,label=" << label << "\n";
    }
  }
  return true;
}

}  // namespace tools
