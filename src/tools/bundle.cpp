/*
 * Joins a bare installer program, a scrambled script and, on request, a library into one file that
 * ends in a trailer with their positions. BundleInstaller checks the inputs, works out the
 * positions and sizes and has WriteInstallerFile write the parts in that same order. Each position
 * is the sum of the bytes before it, so the image must be complete and the script scrambled before
 * the library is built, and the trailer is encoded last. With a medium in the manifest, its
 * DISK.ID and marker files follow once the installer file is in place. Failures return false with
 * the reason in `error`.
 */
#include "tools/bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/cp437.h"
#include "common/text.h"
#include "format/script_section.h"
#include "tools/host_files.h"
#include "tools/library_builder.h"
#include "tools/manifest.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxScriptSectionLength = 0xFFFF;  // the loader's count is 16-bit
// A longer line only brings a warning from SplitScriptText; it does not stop the bundle.
constexpr size_t kMaxLineLength = 255;
// Compared with the count of LoadedScriptLines, which includes the EndScript line itself.
constexpr size_t kMaxScriptLines = 1500;
// No script text larger than this fits an attached script section.
constexpr int64_t kMaxScriptFile = int64_t{1} << 20;

bool EndsWithEmptyTrailer(const std::vector<uint8_t>& image) {
  // The size test comes first because the iterator arithmetic would leave a shorter image.
  return image.size() >= format::kEmptyTrailerSize &&
         std::all_of(image.end() - format::kEmptyTrailerSize, image.end(),
                     [](uint8_t b) { return b == 0; });
}

// A program file of the host (ELF, or Mach-O either way round): what a
// stripped installer is once strip has dropped its empty trailer.
bool IsProgramImage(const std::vector<uint8_t>& image) {
  if (image.size() < 4) return false;
  // Put together with the first byte highest, so the value does not depend on the byte order of
  // the host: 7F 45 4C 46 gives 0x7F454C46.
  const uint32_t magic = uint32_t{image[0]} << 24 | uint32_t{image[1]} << 16 |
                         uint32_t{image[2]} << 8 | uint32_t{image[3]};
  return magic == 0x7F454C46 || magic == 0xFEEDFACE || magic == 0xFEEDFACF || magic == 0xCEFAEDFE ||
         magic == 0xCFFAEDFE;
}

// Looks for the marker where a trailer would begin, kTrailerSize bytes before the end of the
// image.
bool CarriesTrailer(const std::vector<uint8_t>& image) {
  return image.size() >= format::kTrailerSize &&
         format::IsTrailerMarkerField(&image[image.size() - format::kTrailerSize]);
}

// As the loader sees it: leading blanks and control characters, a ";;"
// comment and the difference of tabs and blanks do not count.
bool IsEndScript(std::string_view line) {
  while (!line.empty() && static_cast<uint8_t>(line.front()) <= 32) line.remove_prefix(1);
  // Without a ";;" find gives npos and the whole line stays. "\t EndScript;; done" is down to
  // "EndScript" here.
  std::string text(line.substr(0, line.find(";;")));
  std::replace(text.begin(), text.end(), '\t', ' ');
  return common::SameText(text, "EndScript");
}

// Brings a host file name into the form in which names on the medium are compared: "disk.id"
// becomes "DISK.ID" and so clashes with the medium's own file.
std::string UpperHostName(const fs::path& path) {
  std::string name;
  HostTextToCp437(path.filename().string(), name);
  return common::UpperCase(name);
}

// The files beside the installer file: nothing bundle writes may be one
// of its inputs, and the marker file takes no name of another of them.
bool CheckBundleOutputs(const BundleRequest& request, const Manifest* manifest,
                        std::string& error) {
  InputFiles inputs;
  inputs.Add(request.installer, "the bare installer");
  inputs.Add(request.script, "the script");
  if (manifest != nullptr) AddManifestInputs(*manifest, inputs);
  if (!CheckNotAnInput(inputs, request.output, "the installer file", error)) return false;
  // Without a medium BundleInstaller writes neither DISK.ID nor a marker file, so the check of the
  // installer file is enough.
  if (manifest == nullptr || manifest->media.empty()) return true;
  const fs::path dir = fs::path(request.output).parent_path();
  const std::string installer_name = UpperHostName(request.output);
  // Names already in use on the medium, each with the words an error message uses for it.
  std::vector<std::pair<std::string, std::string>> taken = {{installer_name, "the installer file"}};
  if (manifest->disk_id) {
    if (installer_name == "DISK.ID") {
      error = request.output + ": has the name of the medium's DISK.ID file";
      return false;
    }
    taken.emplace_back("DISK.ID", "the medium's DISK.ID file");
    if (!CheckNotAnInput(inputs, (dir / "DISK.ID").string(), "a DISK.ID file", error)) {
      return false;
    }
  }
  // Only the first medium matters, the same one whose files BundleInstaller writes.
  const std::string& marker = manifest->media[0].marker;
  if (marker.empty()) return true;
  // The name is checked in the manifest's CP437 form, the path in UTF-8, as the file will be named
  // on the host.
  return CheckMarkerName(*manifest, 0, taken, error) &&
         CheckNotAnInput(inputs, (dir / common::Cp437ToUtf8(marker)).string(), "a marker file",
                         error);
}

// The installer file, written whole under a temporary name beside OUT and
// renamed over it, with the bare installer's permissions.
bool WriteInstallerFile(const BundleRequest& request, const std::vector<uint8_t>& image,
                        const std::string& script_section, InternalLibrary& library,
                        bool with_library, const std::array<uint8_t, format::kTrailerSize>& trailer,
                        std::string& error) {
  const fs::path output(request.output);
  // A bare file name has an empty parent path, which open cannot take, so "." stands in.
  const fs::path dir = output.has_parent_path() ? output.parent_path() : fs::path(".");
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    error = dir.string() + ": cannot be opened (" + std::strerror(errno) + ")";
    return false;
  }
  PendingFile file;
  bool ok = CreatePendingFile(dir_fd, output.filename().string(), request.output, file, error);
  const auto text = [](const std::string& bytes) {
    return reinterpret_cast<const uint8_t*>(bytes.data());
  };
  // This order is the layout of the file, and the positions in the trailer were computed from it.
  // The first failing write skips the rest, and `error` keeps its reason.
  ok = ok && WriteAll(file.fd, image.data(), image.size(), error) &&
       WriteAll(file.fd, text(script_section), script_section.size(), error) &&
       (!with_library || WriteInternalLibrary(library, file.fd, error)) &&
       WriteAll(file.fd, trailer.data(), trailer.size(), error);
  struct stat st {};
  // Set before the commit, so the file already has these permissions when it appears under its
  // final name. If stat fails, the file keeps the mode it was created with.
  if (ok && stat(request.installer.c_str(), &st) == 0) fchmod(file.fd, st.st_mode & 07777);
  ok = ok && CommitPendingFile(file, request.output, error);
  // Puts the output path in front of a bare reason only: "disk full" becomes "OUT: disk full",
  // while a message that starts with the path or contains ": " stays as it is.
  if (!ok && error.rfind(request.output, 0) != 0 && error.find(": ") == std::string::npos) {
    error = request.output + ": " + error;
  }
  // Runs after success and failure alike, and before dir_fd, with which the file was created, is
  // closed.
  DiscardPendingFile(file);
  close(dir_fd);
  return ok;
}

}  // namespace

// Splits at CR, LF or CR LF. A line end at the very end adds no empty line: "a\r\nb\r\n" gives two
// lines, and empty text gives none.
std::vector<std::string> SplitScriptText(std::string_view text,
                                         std::vector<std::string>& warnings) {
  // Ctrl-Z ends a DOS text file; it and everything after it are dropped.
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
    // CR LF counts as one line end; taken singly, the pair would put an empty line after each line
    // and spoil the line count.
    const bool crlf = text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
    at = stop + (crlf ? 2 : 1);
  }
  // Only lines the loader reaches are worth a warning. `true` leaves out the extra empty line,
  // which has no entry in `lines`.
  const size_t loaded = std::min(LoadedScriptLines(lines, true), lines.size());
  for (size_t i = 0; i < loaded; ++i) {
    if (lines[i].size() > kMaxLineLength) {
      warnings.push_back("line " + std::to_string(i + 1) + " is longer than 255 characters; " +
                         "the installer keeps the first 255");
    }
  }
  return lines;
}

// Counts up to and including the first EndScript line. Without one, all lines count, plus the
// empty line a script gains when no library follows: 1500 such lines give 1500 with a library but
// 1501 without.
size_t LoadedScriptLines(const std::vector<std::string>& lines, bool with_library) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsEndScript(lines[i])) return i + 1;
  }
  return lines.size() + (with_library ? 0 : 1);
}

bool BundleInstaller(const BundleRequest& request, std::ostream& out, std::ostream& err,
                     std::string& error) {
  std::vector<uint8_t> image;
  // The limit fits the trailer, whose script position is a 32-bit signed number.
  if (!ReadHostFile(request.installer, INT32_MAX, "an installer", image, error)) return false;
  // Asked before the empty trailer is looked for or added, since the trailer test reads the last
  // bytes of the image as they came from disk.
  if (CarriesTrailer(image)) {
    error = request.installer + ": already carries an attached script or library; " +
            "bundle a bare installer";
    return false;
  }
  // strip drops the bytes after a program's last section, and with them
  // the empty trailer: it goes on again.
  const bool trailer_added = !EndsWithEmptyTrailer(image);
  // Only a program image gets the zeros back; any other file without them is refused, as nothing
  // shows that it is an installer.
  if (trailer_added) {
    if (!IsProgramImage(image)) {
      error = request.installer + ": does not end with the 16 zero bytes of an empty trailer " +
              "and is no program; it is not a bare installer";
      return false;
    }
    const auto empty = format::EmptyTrailer();
    image.insert(image.end(), empty.begin(), empty.end());
  }
  std::vector<uint8_t> script_bytes;
  if (!ReadHostFile(request.script, kMaxScriptFile, "a script", script_bytes, error)) return false;
  std::vector<std::string> warnings;
  const std::vector<std::string> lines = SplitScriptText(
      std::string_view(reinterpret_cast<const char*>(script_bytes.data()), script_bytes.size()),
      warnings);
  for (const auto& warning : warnings)
    err << "vantidor-build: warning: " << request.script << ": " << warning << "\n";

  const bool with_library = !request.manifest.empty();
  // A bundle never carries a script that the loader gives up on.
  const size_t loaded = LoadedScriptLines(lines, with_library);
  // 1500 lines pass, 1501 do not. The message explains the extra line only when the count exceeds
  // the script's own lines.
  if (loaded > kMaxScriptLines) {
    error = request.script + ": the installer would read " + std::to_string(loaded) +
            " lines without an EndScript line" +
            (loaded > lines.size() ? " (" + std::to_string(lines.size()) +
                                         " of the script and the empty line that a script "
                                         "attached without a library gains)"
                                   : std::string()) +
            " and stop with \"too many script lines\"; it reads at most 1500: end the script "
            "with EndScript by line 1500";
    return false;
  }

  const std::string body = format::ScrambleScript(lines);
  format::TrailerPositions positions;
  // Taken after the empty trailer may have been appended, because the script section starts right
  // behind the complete image.
  positions.ScriptPosition = static_cast<int32_t>(image.size());
  // Stays as constructed when there is no library; the test for media near the end then skips the
  // medium's files.
  Manifest manifest;
  if (with_library) {
    if (!LoadManifest(request.manifest, manifest, error)) return false;
    // A name given in the manifest wins; otherwise the script's file name is used, in upper case
    // and at most 80 characters long.
    if (manifest.script_name.empty()) {
      std::string name;
      HostTextToCp437(fs::path(request.script).filename().string(), name);
      manifest.script_name = common::CutText(common::UpperCase(name), 80);
    }
  }
  // Comes before the first write and before the output directory is made, so a clash leaves the
  // disk as it was.
  if (!CheckBundleOutputs(request, with_library ? &manifest : nullptr, error)) return false;
  // Without a library the installer takes the section to run up to the
  // positions of the trailer, so its marker counts towards the length.
  const size_t section_length = body.size() + (with_library ? 0 : format::kTrailerMarkerSize);
  // With a library the body may take all 65535 bytes; without one, the trailer's marker uses up
  // part of them. The section header is not counted.
  if (section_length > kMaxScriptSectionLength) {
    error = request.script + ": the scrambled script takes " + std::to_string(section_length) +
            " bytes; an attached script holds at most 65535";
    return false;
  }
  const fs::path output(request.output);
  const std::string out_dir = output.has_parent_path() ? output.parent_path().string() : ".";
  std::error_code ec;
  // An existing directory is no error here. It has to exist before BuildInternalLibrary, which is
  // given the same directory.
  fs::create_directories(out_dir, ec);
  if (ec) {
    error = out_dir + ": cannot be created (" + ec.message() + ")";
    return false;
  }
  InternalLibrary library;
  if (with_library) {
    // The offset at which the library starts in the finished file. It holds only as long as
    // WriteInstallerFile puts exactly the image, the script header and the body in front.
    const int64_t pvl =
        static_cast<int64_t>(image.size() + format::kScriptHeaderSize + body.size());
    if (!BuildInternalLibrary(manifest, pvl, out_dir, library, positions, error)) return false;
  }
  const std::string header = format::ScriptSectionHeader();
  // Encoded only now, since BuildInternalLibrary is handed the positions too.
  const auto trailer = format::EncodeTrailer(positions);
  const int64_t file_size =
      static_cast<int64_t>(image.size() + header.size() + body.size() + trailer.size()) +
      library.size;
  // Summed in 64 bits, so a total above 2 GB is seen here instead of wrapping, and before anything
  // is written to OUT.
  if (file_size > INT32_MAX) {
    error = request.output + ": would be larger than 2 GB";
    return false;
  }
  if (!WriteInstallerFile(request, image, header + body, library, with_library, trailer, error)) {
    return false;
  }

  // The image size includes a restored empty trailer, and the line count takes in lines after
  // EndScript.
  out << "Wrote " << request.output << ": installer " << image.size() << " bytes"
      << (trailer_added ? " (with its empty trailer, which it lacked)" : "") << ", script "
      << lines.size() << " lines";
  if (with_library) out << ", library of " << manifest.files.size() << " files";
  out << ", " << file_size << " bytes in all\n";

  // The installer file is already in place by now; a failure below returns false but does not
  // remove it.
  if (!manifest.media.empty()) {
    // The medium the installer file goes on carries these too.
    const ManifestMedium& medium = manifest.media[0];
    // Empty when OUT is a bare name, and the paths below are then plain file names in the current
    // directory.
    const fs::path dir = output.parent_path();
    if (manifest.disk_id) {
      const std::string path = (dir / "DISK.ID").string();
      if (!WriteHostFile(path, DiskIdText(manifest, medium), error)) return false;
      out << "Wrote " << path << "\n";
    }
    if (!medium.marker.empty()) {
      const std::string path = (dir / common::Cp437ToUtf8(medium.marker)).string();
      if (!MakeMarkerFile(path, error)) return false;
      out << "Wrote " << path << "\n";
    }
    if (!medium.label.empty()) {
      // The label is shown without its dot: "ABCDEFGH.001" becomes "ABCDEFGH001".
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
