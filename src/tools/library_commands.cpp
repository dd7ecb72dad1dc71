/*
 * Lists, checks and unpacks the files of a library on behalf of three commands that share one
 * start: Open fills a LibraryFileSet, or prints the reason and makes the command return 1. Listing
 * prints only the parsed records, while verifying and extracting run each file through
 * DecodeLibraryFile, the first without a sink and the second with one that writes to a pending
 * file. Extraction first plans the targets of the whole catalogue, so name clashes are known
 * before any file is created. A bad file is counted and reported, and the loop goes on to the next
 * one.
 */
#include "tools/library_commands.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>

#include "common/cp437.h"
#include "common/dos_time.h"
#include "common/text.h"
#include "tools/host_files.h"
#include "tools/library_file.h"

namespace tools {

namespace {

constexpr const char* kTool = "vantidor-build: ";

// Names in the catalogue are code page 437 bytes; they pass through here before they are printed.
// Comparisons and map keys use the raw bytes instead.
std::string Shown(const std::string& cp437) {
  return common::Cp437ToUtf8(cp437);
}

// Unpacks a DOS stamp without checking it, so an impossible one still prints, such as month 0 or
// hour 31. ExtractLibrary relies on this to quote a stamp that it could not use.
std::string DateText(uint16_t date, uint16_t time) {
  char text[32];
  // The date holds the years since 1980 from bit 9, the month from bit 5 and the day below; the
  // time holds hours from bit 11, minutes from bit 5 and half seconds. Date 0x1CA5 with time
  // 0x6B2F gives 1994-05-05 13:25:30.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9),
                (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
  return text;
}

// One fixed column per flag, so 0x21 gives "R--A". The volume label and directory bits (0x08 and
// 0x10) are not shown.
std::string AttributeText(uint8_t attributes) {
  std::string text;
  text += (attributes & 0x01) ? 'R' : '-';
  text += (attributes & 0x02) ? 'H' : '-';
  text += (attributes & 0x04) ? 'S' : '-';
  text += (attributes & 0x20) ? 'A' : '-';
  return text;
}

// Zero marks an unused slot and may stand before a used one: {0, 3, 7} gives "3,7", and three
// zeros give "-".
std::string GroupsText(const std::array<uint8_t, 3>& groups) {
  std::string text;
  for (uint8_t g : groups) {
    if (g == 0) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(g);
  }
  return text.empty() ? "-" : text;
}

// The number keeps two records of the same name apart in messages.
std::string FileLabel(const format::LibraryFile& file) {
  return Shown(format::RecordFileName(file.Record)) + " (file " + std::to_string(file.Number) + ")";
}

// Every value other than 2 and 3 reads as "any drive", including ones with no meaning of their own
// here.
std::string DriveRequirementText(uint8_t requirement) {
  if (requirement == 3) return "a fixed disk is required";
  if (requirement == 2) return "a fixed disk is recommended";
  return "any drive";
}

// Works without a catalogue too: OpenLibrary succeeds for an installer that has only a script, so
// Present is tested before the set's name is used.
void PrintSummary(const LibraryFileSet& library, std::ostream& out) {
  const format::LibraryState& c = library.catalogue;
  out << library.path << ": ";
  if (!c.Present) {
    out << "an installer with an attached script and no library\n";
  } else if (library.internal) {
    out << "an installer with its library inside\n";
  } else {
    out << "archive 1 of the set " << Shown(c.Archive.BaseName) << " (" << c.Media.size()
        << " media)\n";
  }
  if (library.bytes_after_trailer > 0) {
    out << "  " << library.bytes_after_trailer << " bytes follow the trailer\n";
  }
  // A script that cannot be read is part of the report and not an error: the list command still
  // returns 0.
  if (library.script_attached) {
    if (library.script_problem.empty()) {
      out << "  attached script: " << library.script_lines.size() << " lines\n";
    } else {
      out << "  attached script: " << library.script_problem << "\n";
    }
  }
}

// Needs a parsed catalogue; ListLibrary calls it only when Present is set. Records are printed as
// they stand, even ones that DecodeLibraryFile would refuse.
void PrintCatalogue(const LibraryFileSet& library, std::ostream& out) {
  const format::LibraryState& c = library.catalogue;
  const format::ProductInformation& p = c.Product;
  out << "Product:           " << Shown(p.ProductName) << "\n"
      << "Version:           " << Shown(p.Version) << "\n"
      << "Script:            " << Shown(p.ScriptName) << "\n"
      << "Media check:       "
      << (p.MediaCheckByDiskId ? "DISK.ID" : "volume label and marker file") << "\n"
      << "Drive:             " << DriveRequirementText(p.DriveRequirement) << "\n"
      << "Space required:    " << common::GroupThousands(p.SpaceRequired) << " bytes\n"
      << "Default directory: " << Shown(p.DefaultDirectoryName) << "\n"
      << "Archive base name: " << Shown(c.Archive.BaseName) << "\n";
  out << "Directories: " << c.Directories.size() << "\n";
  for (const auto& d : c.Directories) {
    char number[16];
    std::snprintf(number, sizeof number, "%5u  ", d.Number);
    out << number << Shown(d.Path) << "\n";
  }
  out << "Media: " << c.Media.size() << "\n";
  for (const auto& m : c.Media) {
    char number[16];
    std::snprintf(number, sizeof number, "%5u  ", m.Number);
    out << number << Shown(m.Record.DiskName);
    if (!m.Record.VolumeLabel.empty()) out << "  label " << Shown(m.Record.VolumeLabel);
    if (!m.Record.MarkerFile.empty()) out << "  marker " << Shown(m.Record.MarkerFile);
    out << "\n";
  }
  out << "Files: " << c.Files.size() << "\n";
  out << "   No  Name          Method         Stored     Unpacked  CRC    Date       Time      "
         "Attr  Arc  Med   Dir  Groups       Code\n";
  for (const auto& f : c.Files) {
    const format::FileRecord& r = f.Record;
    char line[256];
    // snprintf cuts a row that would outgrow the buffer, so odd field values cannot write past it.
    // Method names go through PackingTypeName, which shows an unknown type as hex.
    std::snprintf(line, sizeof line,
                  "%5u  %-12s  %-10s  %11s  %11s  %04X%s %s  %s  %3u  %3u  %4u  %-11s  %02X\n",
                  f.Number, Shown(format::RecordFileName(r)).c_str(),
                  PackingTypeName(format::RecordPackingType(r)).c_str(),
                  common::GroupThousands(r.StoredSize).c_str(),
                  common::GroupThousands(r.UnpackedSize).c_str(), r.Crc,
                  (r.StorageFlags & format::kStorageCrcFlag) ? " " : "?",
                  DateText(r.Date, r.Time).c_str(), AttributeText(r.Attributes).c_str(),
                  r.ArchiveNumber, r.MediaNumber, r.DirectoryNumber, GroupsText(r.Groups).c_str(),
                  r.DefaultHandlingCode);
    out << line;
  }
  out << "(a '?' after the CRC: the record asks for no CRC check)\n";
}

bool Open(const std::string& path, LibraryFileSet& library, std::ostream& err) {
  std::string error;
  if (!OpenLibrary(path, library, error)) {
    err << kTool << error << "\n";
    return false;
  }
  return true;
}

// No parts means the output directory itself, shown as "." so that the note does not quote an
// empty name.
std::string JoinParts(const std::vector<std::string>& parts) {
  if (parts.empty()) return ".";
  std::string joined;
  for (const auto& part : parts) joined += (joined.empty() ? "" : "/") + part;
  return joined;
}

// Where a file goes below the output directory: its directory's path made
// safe, and its safe name. Each change to a name is said once.
struct TargetNames {
  // Safe path parts by directory number, filled at the first file that uses the directory; a hit
  // here is also what keeps its note from being printed again.
  std::map<uint16_t, std::vector<std::string>> directories;
  // Keyed by the raw record name, so the same name in a second directory gives no second note.
  std::set<std::string> noted;
};

// Works out the path parts and the host name for one record. Returns false with `problem` set only
// for a directory number outside the list; changed names merely give a note on `err`.
bool TargetFor(const LibraryFileSet& library, const format::LibraryFile& file, TargetNames& names,
               std::vector<std::string>& components, std::string& name, std::ostream& err,
               std::string& problem) {
  const uint16_t number = file.Record.DirectoryNumber;
  auto found = names.directories.find(number);
  if (found == names.directories.end()) {
    std::vector<std::string> parts;
    if (number != 0) {
      // Directory numbers count from 1 and 0 is the output directory itself, so with 4 directories
      // the numbers 0 to 4 pass and 5 is refused. A refused number is not cached, so each file
      // that uses it gets its own problem text.
      if (number > library.catalogue.Directories.size()) {
        problem = "directory number " + std::to_string(number) + " is not in the directory list";
        return false;
      }
      const std::string& path = library.catalogue.Directories[number - 1u].Path;
      std::string notes;
      parts = SafeHostComponents(path, notes);
      if (!notes.empty()) {
        err << kTool << "note: directory " << number << " \"" << Shown(path)
            << "\" is written as \"" << JoinParts(parts)
            << "\" below the output directory: " << notes.substr(0, notes.size() - 2) << "\n";
      }
    }
    found = names.directories.emplace(number, parts).first;
  }
  components = found->second;
  std::string notes;
  const std::string record_name = format::RecordFileName(file.Record);
  name = SafeHostName(record_name, notes);
  // The insert runs only when the name was changed, and its result is true just for the first such
  // record.
  if (!notes.empty() && names.noted.insert(record_name).second) {
    err << kTool << "note: " << FileLabel(file) << ": " << notes.substr(0, notes.size() - 2)
        << "\n";
  }
  return true;
}

}  // namespace

// Reads no file data, so success says that the catalogue could be parsed and not that the files
// are intact.
int ListLibrary(const std::string& path, std::ostream& out, std::ostream& err) {
  LibraryFileSet library;
  if (!Open(path, library, err)) return 1;
  PrintSummary(library, out);
  if (library.catalogue.Present) PrintCatalogue(library, out);
  return 0;
}

int VerifyLibrary(const std::string& path, std::ostream& out, std::ostream& err) {
  LibraryFileSet library;
  if (!Open(path, library, err)) return 1;
  if (!library.catalogue.Present) {
    err << kTool << path << ": holds no library to verify\n";
    return 1;
  }
  size_t failed = 0;
  for (const auto& file : library.catalogue.Files) {
    // With a null sink the data is decoded, counted and checked, then dropped.
    const FileDecodeResult result = DecodeLibraryFile(library, file, nullptr);
    if (result.ok) {
      out << "ok    " << FileLabel(file) << "  " << common::GroupThousands(result.written)
          << " bytes";
      // Without a CRC in the record, "ok" rests on the sizes and on a proper end of the packed
      // data alone.
      out << (result.crc_checked ? "  CRC ok" : "  (no CRC in the record)") << "\n";
    } else {
      ++failed;
      out << "FAIL  " << FileLabel(file) << "\n";
      err << kTool << path << ": " << FileLabel(file) << ": " << result.problem << "\n";
    }
  }
  out << library.catalogue.Files.size() << " files checked, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}

namespace {

// Where each file of a catalogue goes, worked out before anything is
// written. Two files that would land on one host path (DATA and \DATA, or
// names that differ in what the host cannot hold) are both refused: neither
// may silently replace the other.
struct Target {
  std::vector<std::string> components;
  // Like the components, already made safe for the host; the name in the record may differ.
  std::string name;
  std::string shown;    // below the output directory
  std::string problem;  // why the file is not extracted
};

// Returns one target per catalogue file, at the same index, which ExtractLibrary counts on. An
// entry with a non-empty `problem` must not be extracted.
std::vector<Target> PlanTargets(const LibraryFileSet& library, std::ostream& err) {
  const auto& files = library.catalogue.Files;
  std::vector<Target> targets(files.size());
  TargetNames names;
  std::map<std::string, size_t> first_at;
  for (size_t i = 0; i < files.size(); ++i) {
    Target& t = targets[i];
    // A file without a usable directory never enters the map, so it cannot clash with another.
    if (!TargetFor(library, files[i], names, t.components, t.name, err, t.problem)) continue;
    for (const auto& part : t.components) t.shown += part + "/";
    t.shown += t.name;
    // On a clash emplace keeps the earlier entry, so later files are compared with the first one.
    // If files 1, 3 and 6 share a path, 3 is refused together with 1 and 6 together with 1.
    const auto [at, fresh] = first_at.emplace(t.shown, i);
    if (fresh) continue;
    const std::string both = FileLabel(files[at->second]) + " and " + FileLabel(files[i]) +
                             " would both be written as " + t.shown + "; neither is extracted";
    // The first file keeps the message of its first clash; a third file on the same path does not
    // replace it.
    if (targets[at->second].problem.empty()) targets[at->second].problem = both;
    t.problem = both;
  }
  return targets;
}

// Decodes one file into a temporary file beside its target, renamed over
// the target only once its size and CRC have been checked.
bool ExtractOne(LibraryFileSet& library, const format::LibraryFile& file, const OutputTree& tree,
                const Target& target, int64_t& written, std::string& problem) {
  const int dir_fd = OpenOutputDirectory(tree, target.components, problem);
  if (dir_fd < 0) return false;
  const std::string shown = tree.root + "/" + target.shown;
  PendingFile pending;
  bool ok = CreatePendingFile(dir_fd, target.name, shown, pending, problem);
  if (ok) {
    const int fd = pending.fd;
    // The sink writes each piece as it is decoded, before the CRC of the whole is known, which is
    // why the bytes go to the pending file and not to the target.
    const FileDecodeResult result = DecodeLibraryFile(
        library, file, [fd](const uint8_t* data, size_t count, std::string& write_error) {
          return WriteAll(fd, data, count, write_error);
        });
    const format::FileRecord& r = file.Record;
    ok = result.ok;
    if (!ok) problem = result.problem;
    // The chain stops at the first failure, so `problem` keeps that reason. Stamp and attributes
    // are set before the rename, so the target name never shows a file that lacks them.
    ok = ok && FinishOutputFile(fd, r.Date, r.Time, r.Attributes, problem) &&
         CommitPendingFile(pending, shown, problem);
    written = result.written;
  }
  // Reached after success and failure alike, while the directory is still open.
  DiscardPendingFile(pending);
  close(dir_fd);
  return ok;
}

}  // namespace

int ExtractLibrary(const std::string& path, const std::string& out_dir, std::ostream& out,
                   std::ostream& err) {
  LibraryFileSet library;
  if (!Open(path, library, err)) return 1;
  if (!library.catalogue.Present) {
    err << kTool << path << ": holds no library to extract\n";
    return 1;
  }
  // Opened only after the library has proved readable, so a wrong input path leaves the output
  // place untouched.
  OutputTree tree;
  std::string error;
  if (!OpenOutputTree(out_dir, tree, error)) {
    err << kTool << error << "\n";
    return 1;
  }
  const std::vector<Target> targets = PlanTargets(library, err);
  const auto& files = library.catalogue.Files;
  size_t failed = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    // A planned problem skips ExtractOne and falls through to the same failure report as an error
    // during extraction.
    std::string problem = targets[i].problem;
    int64_t written = 0;
    if (problem.empty() && ExtractOne(library, files[i], tree, targets[i], written, problem)) {
      out << "  " << targets[i].shown << "  " << common::GroupThousands(written) << " bytes\n";
      const format::FileRecord& r = files[i].Record;
      // A stamp that is no real time does not fail the file: its contents were checked, so it
      // stays and counts as extracted.
      if (!common::DosStampToCalendar(r.Date, r.Time)) {
        err << kTool << "note: " << FileLabel(files[i]) << ": the stamp "
            << DateText(r.Date, r.Time)
            << " names no time of day; the file keeps the time of its extraction\n";
      }
      continue;
    }
    ++failed;
    err << kTool << path << ": " << FileLabel(files[i]) << ": " << problem << "\n";
  }
  out << files.size() - failed << " of " << files.size() << " files extracted to " << out_dir
      << "\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace tools
