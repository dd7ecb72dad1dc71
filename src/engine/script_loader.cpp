/*
 * Finds the script, either attached to the installer or in an external .INF file, and stores it
 * line by line in Script.Lines, handing over the library catalogue on the way. LoadScript leads:
 * the trailer of the installer tells whether a script and a library are attached, then the library
 * is read, and the script lines come last. Both script sources meet in StoreLine, which cleans a
 * line, stores it and applies the settings that take effect during loading. Results go to the
 * shared Script, Loading and ui::Look records.
 */
#include "engine/script_loader.h"

#include <array>
#include <vector>

#include "common/text.h"
#include "engine/execute.h"
#include "engine/pending_queries.h"
#include "engine/script.h"
#include "format/script_section.h"
#include "platform/console.h"
#include "platform/profile.h"
#include "platform/run_end.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace engine {
namespace {

constexpr int32_t kSearchWindow = 2000;
// The step is shorter than the window so that a marker of up to 13 bytes cut by the edge of one
// window lies whole in the next.
constexpr int32_t kSearchStep = 1987;  // windows overlap by 13 bytes
constexpr size_t kMaxLoadedLineLength = 255;
constexpr const char* kBareInstallerName = "VANTIDOR.EXE";

// The file size travels with the positions because the length of an attached script without a
// library is worked out from it.
struct TrailerRead {
  format::TrailerPositions positions;
  int32_t file_size = 0;
};

void Fatal(std::string_view message) {
  platform::ReportFatalError(message);
}

void OpenOrFatal(dos::DosFile& file, std::string_view path, std::string_view message) {
  file = dos::DosFile{};
  file.name = std::string(path);
  if (!dos::DosFileOp(file, dos::kOpenRecord1)) Fatal(message);
}

void CloseOrFatal(dos::DosFile& file, std::string_view message) {
  if (!dos::DosFileOp(file, dos::kClose)) Fatal(message);
}

// A short read counts as a failure, so true means that the whole buffer was filled.
bool ReadExactly(dos::DosFile& file, void* buffer, uint32_t count) {
  uint32_t got = 0;
  return dos::DosBlockRead(file, buffer, count, got) && got == count;
}

// Reads the marker field and the four positions that end the open file,
// trailer_distance bytes before its end.
TrailerRead ReadTrailerFrom(dos::DosFile& file, int32_t trailer_distance,
                            std::string_view seek_message) {
  TrailerRead read;
  read.file_size = dos::DosFileSize(file);
  // In a file of 100000 bytes with a distance of 16, the positions start at 99984. A distance
  // larger than the file gives a negative value and is fatal.
  const int32_t fields = read.file_size - trailer_distance;
  if (fields < 0 || !dos::DosSeek(file, fields)) Fatal(seek_message);
  // The marker field sits just before the positions; a file too short to
  // hold it has only its positions read.
  if (fields >= static_cast<int32_t>(format::kTrailerMarkerSize)) {
    // Reading the whole marker leaves the file position back at `fields`, where the four positions
    // start. The reads below do not seek again, so they depend on it.
    std::array<uint8_t, format::kTrailerMarkerSize> marker{};
    if (!dos::DosSeek(file, fields - static_cast<int32_t>(format::kTrailerMarkerSize)) ||
        !ReadExactly(file, marker.data(), marker.size()))
      Fatal("reading script information");
  }
  std::array<uint8_t, format::kEmptyTrailerSize> positions{};
  for (size_t i = 0; i < 4; ++i)
    if (!ReadExactly(file, positions.data() + 4 * i, 4)) Fatal("reading script information");
  read.positions = format::DecodeTrailerPositions(positions.data());
  return read;
}

std::string ChooseInstallerPath() {
  // DOS tells a program its own path only from version 3 on. Before that the bare name is used,
  // which is looked up in the current directory.
  if (platform::Profile.dos_major < 3) return kBareInstallerName;
  std::string path = common::UpperCase(platform::Profile.program_path);
  if (path != kBareInstallerName && !dos::FileExists(path)) path = kBareInstallerName;
  return path;
}

// Steps of opening the installer and reading its trailer; returns the
// positions and leaves the installer closed.
TrailerRead ReadInstallerTrailer() {
  // LoadScript calls this a second time after it has searched for the trailer, so the flags and
  // line counters are set afresh on each call.
  Loading.ScriptAttached = false;
  Script.CurrentLine = 0;
  Script.LineCount = 0;
  Loading.InstallerPath = ChooseInstallerPath();
  dos::DosFile installer;
  OpenOrFatal(installer, Loading.InstallerPath, "unable to open installer");
  TrailerRead read =
      ReadTrailerFrom(installer, Loading.TrailerDistance, "unable to seek end of installer");
  // A position of 0 means that the part is not attached.
  Loading.ScriptAttached = read.positions.ScriptPosition != 0;
  Loading.LibraryInInstaller = read.positions.PvlPosition != 0;
  // The title is for the banner of an external script; ReadAttachedSection clears it again when
  // the script is attached.
  ui::Look.InstallerTitle = InstallerBaseName(Loading.InstallerPath);
  CloseOrFatal(installer, "unable to close source");
  return read;
}

struct LibraryChoice {
  bool external = false;
  std::string archive_path;
};

// Looks for an external library set (*.001) beside the installer.
LibraryChoice SearchExternalLibrary() {
  LibraryChoice choice;
  std::vector<std::string> names;
  dos::SearchRecord record;
  const std::string pattern = format::LibrarySearchPattern(Loading.InstallerPath);
  if (dos::DosFindFirst(pattern, 0x2F, record) && record.dos_error == 0) {
    // At most two names are collected, so whether there are multiple sets is decided from the
    // first two matches.
    names.push_back(record.name);
    if (dos::DosFindNext(record) && record.dos_error == 0) names.push_back(record.name);
  }
  const format::LibrarySearchResult found = format::ChooseLibrarySet(names);
  if (!found.Found) return choice;
  // Several sets are not fatal: after the user has acknowledged the prompt, the set chosen as
  // FirstName is used.
  if (found.Multiple)
    ui::ShowPrompt("Directory contains multiple library sets!", ui::kPromptAcknowledge);
  choice.external = true;
  choice.archive_path = common::CollapseBackslashes(
      format::InstallerDirectory(Loading.InstallerPath) + found.FirstName);
  return choice;
}

// The callbacks hold `file` by reference and `path` by copy, so the DosFile must outlive the
// returned source. They report failure through their result instead of ending the run, which
// leaves the message to ParseCatalogue.
format::CatalogueSource GuardedSource(dos::DosFile& file, const std::string& path) {
  format::CatalogueSource source;
  source.Open = [&file, path] {
    file = dos::DosFile{};
    file.name = path;
    return dos::DosFileOp(file, dos::kOpenRecord1);
  };
  source.Read = [&file](uint8_t* buffer, size_t count, size_t& got) {
    uint32_t read = 0;
    const bool ok = dos::DosBlockRead(file, buffer, static_cast<uint32_t>(count), read);
    got = read;
    return ok;
  };
  source.Seek = [&file](int64_t position) {
    // DosSeek takes a 32-bit position. The range is tested before the cast, since a larger value
    // would be changed by it and lead to a wrong place.
    return position <= INT32_MAX && dos::DosSeek(file, static_cast<int32_t>(position));
  };
  source.Size = [&file](int64_t& size) {
    size = dos::DosFileSize(file);
    return size >= 0;
  };
  source.Close = [&file] { return dos::DosFileOp(file, dos::kClose); };
  return source;
}

void HandOverCatalogue(format::LibraryState&& library) {
  // The library is moved to the receiver; with no receiver registered, it is simply dropped.
  if (Library.catalogue_read != nullptr) Library.catalogue_read(std::move(library));
}

// Reads the catalogue and hands it to the library; a fault is fatal.
void ReadCatalogue(format::CatalogueSource& source, const format::TrailerPositions& positions,
                   bool internal) {
  format::LibraryState library;
  // An empty text means success; anything else is the message for the fatal error.
  const std::string problem = format::ParseCatalogue(source, positions, internal, library);
  if (!problem.empty()) platform::ReportFatalError(problem);
  HandOverCatalogue(std::move(library));
}

void ReadLibrary(const TrailerRead& installer_trailer, const LibraryChoice& choice) {
  // An empty catalogue goes out first, so the return without a library below leaves the receiver
  // with a fresh, empty one.
  HandOverCatalogue(format::LibraryState{});
  dos::DosFile file;
  if (Loading.LibraryInInstaller) {
    format::CatalogueSource source = GuardedSource(file, Loading.InstallerPath);
    ReadCatalogue(source, installer_trailer.positions, true);
    return;
  }
  if (!choice.external) return;  // no library: the catalogue stays empty
  dos::DosFile archive;
  OpenOrFatal(archive, choice.archive_path, "unable to open library");
  // An external archive has a trailer of its own at its very end. Loading.TrailerDistance belongs
  // to the installer and may have been changed by the search, so it is not used here.
  const TrailerRead archive_trailer =
      ReadTrailerFrom(archive, format::kEmptyTrailerSize, "unable to seek end of installer");
  CloseOrFatal(archive, "unable to close installer");
  format::CatalogueSource source = GuardedSource(file, choice.archive_path);
  ReadCatalogue(source, archive_trailer.positions, false);
}

// Reads the attached section; false when its header does not match.
bool ReadAttachedSection(const TrailerRead& trailer, std::string& text) {
  // An attached script rules out one named on the command line: any parameter that put a name in
  // ExternalScriptName ends here.
  if (!Process.ExternalScriptName.empty()) Fatal("can't use requested external script");
  dos::DosFile installer;
  OpenOrFatal(installer, Loading.InstallerPath, "unable to open script");
  const int32_t script_position = trailer.positions.ScriptPosition;
  if (script_position < trailer.file_size && !dos::DosSeek(installer, script_position))
    Fatal("Unable to seek script position");
  std::array<uint8_t, format::kScriptHeaderSize> header{};
  uint32_t got = 0;
  if (!dos::DosBlockRead(installer, header.data(), header.size(), got))
    Fatal("reading script header");
  // The first header byte is the length of the text that follows. It is capped at the bytes left
  // in the array, so a damaged length cannot lead to a read past the end.
  const std::string header_text(reinterpret_cast<const char*>(header.data()) + 1,
                                std::min<size_t>(header[0], format::kScriptHeaderSize - 1));
  // A mismatch is not fatal here: the file is closed and false lets LoadScript look for the
  // trailer elsewhere.
  if (got < format::kScriptHeaderSize ||
      !common::SameText(header_text, format::kScriptHeaderText)) {
    CloseOrFatal(installer, "unable to close script");
    return false;
  }
  // The section ends where the library begins, or else 16 bytes before the end of the file. With
  // the script at 50000 and the library at 58000 that is 8000 bytes, from which the header is
  // taken off next. The 64-bit arithmetic keeps damaged positions from overflowing before the
  // range tests.
  int64_t length = Loading.LibraryInInstaller
                       ? int64_t{trailer.positions.PvlPosition} - script_position
                       : int64_t{trailer.file_size} - script_position - 16;
  length -= static_cast<int64_t>(format::kScriptHeaderSize);
  if (length < 0) Fatal("reading internal script");
  // The section length is a 16-bit count: a section of 64 KB or more cannot
  // be read whole.
  if (length > 0xFFFF) Fatal("reading internal script");
  text.assign(static_cast<size_t>(length), '\0');
  got = 0;
  if (!dos::DosBlockRead(installer, text.data(), static_cast<uint32_t>(length), got))
    Fatal("reading script");
  if (got < length) Fatal("reading internal script");
  CloseOrFatal(installer, "unable to close script");
  ui::Look.InstallerTitle.clear();
  return true;
}

void ShowBanner() {
  // ReadCommandLine has already written "Version 2.02" for -V without ending the line; this joins
  // the title to it, as in "Version 2.02 of VANTIDOR".
  for (size_t i = 1; i < Process.Parameters.size(); ++i)
    if (Process.Parameters[i] == "-V" || Process.Parameters[i] == "-v")
      platform::ConsoleWrite(" of ");
  platform::ConsoleWriteLine(ui::Look.InstallerTitle);
  platform::ConsoleWriteLine("Script-driven installer for DOS software.");
  // The cursor is read after the banner, so the stored starting position lies below it.
  const platform::CursorState cursor = platform::GetCursor();
  Process.InitialCursorRow = cursor.row;
  Process.InitialCursorColumn = cursor.col;
}

std::string ReduceDoubledBackslashes(const std::string& text) {
  return common::CollapseBackslashes(text);
}

// Finds the external script and opens it as a text file.
void OpenExternalScript(dos::DosFile& script) {
  const std::string directory = format::InstallerDirectory(Loading.InstallerPath);
  // Joining can double the backslash: "A:\SETUP\" and "\*.INF" need collapsing to
  // "A:\SETUP\*.INF".
  const std::string pattern = ReduceDoubledBackslashes(
      Process.ExternalScriptName.empty() ? directory + "\\*.INF" : Process.ExternalScriptName);
  dos::SearchRecord record;
  dos::DosFindFirst(pattern, 0x2F, record);
  if (record.dos_error == 2 || record.dos_error == 3 || record.dos_error == 18 ||
      record.dos_error != 0)
    Fatal("unable to find script " + pattern);
  const std::string path = ReduceDoubledBackslashes(directory + "\\" + record.name);
  dos::SearchRecord next = record;
  // A second match makes the choice ambiguous, so the installation quits after the prompt and does
  // not take the first script.
  if (dos::DosFindNext(next) && next.dos_error == 0) {
    ui::ShowPrompt("Please choose an available script on the command line.",
                   ui::kPromptAcknowledge);
    platform::QuitInstallationNow();
  }
  script = dos::DosFile{};
  script.name = path;
  if (!dos::DosTextFileOp(script, dos::kOpenRecord128)) Fatal("unable to open script");
}

bool IsEndScriptLine(const std::string& line) {
  return common::SameText(common::NormalizeBlanks(line), "EndScript");
}

// Stores one line; true when loading ends after it.
bool StoreLine(const std::string& raw) {
  // Lines begins with the unused entry 0, so counting first and appending afterwards puts the new
  // line at index LineCount. Both must change together.
  ++Script.LineCount;
  Script.CurrentLine = Script.LineCount;
  if (Script.LineCount > kMaxScriptLines) Fatal("too many script lines");
  std::string line = NormaliseScriptLine(raw);
  Script.Lines.push_back(line);
  ApplyLoadTimeSettings(line);
  // The EndScript line itself is stored and counted; only what follows it is left out.
  return IsEndScriptLine(line);
}

void ReadAttachedLines(const std::string& text) {
  size_t position = 0;
  bool end = text.empty();
  while (!end) {
    dos::DiscardOutcome();
    // DescrambleLine moves `position` on and sets `end`. The line it returns is stored before
    // `end` is tested, so the last one is not lost.
    const std::string line = format::DescrambleLine(text, position, end);
    if (StoreLine(line)) return;
  }
}

void ReadExternalLines(dos::DosFile& script) {
  for (;;) {
    // The end of the file and an EndScript line both leave through the close below.
    if (dos::DosTextAtEnd(script)) break;
    if (StoreLine(dos::DosReadLine(script, kMaxLoadedLineLength))) break;
  }
  if (!dos::DosTextFileOp(script, dos::kClose)) Fatal("unable to close script");
}

bool BeginsWith(const std::string& normal, std::string_view keyword) {
  // A text shorter than the keyword compares as unequal, so no length test is needed.
  return normal.compare(0, keyword.size(), keyword) == 0;
}

bool Holds(const std::string& normal, std::string_view name) {
  return normal.find(name) != std::string::npos;
}

}  // namespace

std::string NormaliseScriptLine(std::string_view raw) {
  // Leading blanks and control characters go first, then everything from ";;" on; a single
  // semicolon stays. The cast keeps CP437 characters above 127 from counting as negative and being
  // stripped. Because the length limit comes last, a long comment does not use up the 255
  // characters.
  size_t start = 0;
  while (start < raw.size() && static_cast<uint8_t>(raw[start]) <= 32) ++start;
  std::string line(raw.substr(start));
  const size_t comment = line.find(";;");
  if (comment != std::string::npos) line.resize(comment);
  for (char& c : line)
    if (c == '\t') c = ' ';
  if (line.size() > kMaxLoadedLineLength) line.resize(kMaxLoadedLineLength);
  return line;
}

void ApplyLoadTimeSettings(const std::string& line) {
  // The upper-cased copy serves only for matching. The settings below split the line itself, so
  // their arguments keep their case.
  const std::string normal = common::UpperCase(common::NormalizeBlanks(line));
  if (BeginsWith(normal, "MODIFYAUTOEXECBAT")) Loading.ModifiesAutoexecBat = true;
  if (BeginsWith(normal, "MODIFYCONFIGSYS")) Loading.ModifiesConfigSys = true;
  if (BeginsWith(normal, "MODIFYTEXTFILE")) {
    if (Holds(normal, "WIN.INI")) Loading.ModifiesWinIni = true;
    if (Holds(normal, "CONFIG.SYS")) Loading.ModifiesConfigSys = true;
    if (Holds(normal, "AUTOEXEC.BAT")) Loading.ModifiesAutoexecBat = true;
  }
  struct Setting {
    std::string_view keyword;
    void (*apply)(std::span<const std::string>);
  };
  static constexpr Setting kSettings[] = {
      {"SETSCREENATTRTO", ui::LoadSetScreenAttr},
      {"SETMONOMENUATTRTO", ui::LoadSetMonoMenuAttr},
      {"SETBACKGROUNDCHARTO", ui::LoadSetBackgroundChar},
      {"SETMAINBORDERTO", ui::LoadSetMainBorder},
      {"SETPOPUPBORDERTO", ui::LoadSetPopupBorder},
      {"SETDIRECTVIDEO", ui::LoadSetDirectVideo},
  };
  for (const Setting& setting : kSettings) {
    if (!BeginsWith(normal, setting.keyword)) continue;
    // This overwrites the shared Execution.Words. The span passed on has WordCount + 1 entries, so
    // that index WordCount is still inside it.
    SplitWords(line);
    setting.apply(std::span<const std::string>(Execution.Words.data(),
                                               static_cast<size_t>(Execution.WordCount) + 1));
  }
}

std::string InstallerBaseName(std::string_view path) {
  // "A:\SETUP\VANTIDOR.EXE" gives "VANTIDOR". The name ends at its first dot and is cut to 13
  // characters.
  const size_t slash = path.rfind('\\');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name.substr(0, 13));
}

int32_t FindTrailer(dos::DosFile& file, int32_t file_size) {
  std::vector<uint8_t> window(kSearchWindow);
  // Searches backwards from the end. For a file of 10000 bytes the windows start at 8000, 6013,
  // 4026 and 2039; the next start, 52, is within the limit and fatal. A file of 4000 bytes or less
  // fails at once.
  for (int32_t start = file_size - kSearchWindow;; start -= kSearchStep) {
    if (start <= kSearchWindow) Fatal("invalid position information");
    std::fill(window.begin(), window.end(), 0);
    // When the seek fails, `got` stays 0 and the window is passed over.
    uint32_t got = 0;
    if (dos::DosSeek(file, start)) dos::DosBlockRead(file, window.data(), kSearchWindow, got);
    for (uint32_t i = 0; i + format::kTrailerMarker.size() <= got; ++i) {
      // A quick test of the first two characters spares most places the full comparison; it must
      // agree with the start of kTrailerMarker.
      if (window[i] != '9' || window[i + 1] != '3') continue;
      // The result is the distance from the positions, 12 bytes after the marker's start, to the
      // end of the file. A marker at 9500 in a file of 10000 bytes gives 488, and ReadTrailerFrom
      // gets back to 9512 from it.
      if (std::string_view(reinterpret_cast<const char*>(&window[i]),
                           format::kTrailerMarker.size()) == format::kTrailerMarker)
        return file_size - (start + static_cast<int32_t>(i) + 12);
    }
  }
}

void LoadScript() {
  bool searched = false;
  Loading.TrailerDistance = static_cast<int32_t>(format::kEmptyTrailerSize);
  // Runs at most twice. The first pass takes the trailer to be at the very end of the file; if the
  // script header does not match, the marker is searched for and everything is read again with the
  // new distance.
  for (;;) {
    const TrailerRead trailer = ReadInstallerTrailer();
    LibraryChoice choice;
    if (!Loading.LibraryInInstaller) choice = SearchExternalLibrary();
    std::string attached;
    if (Loading.ScriptAttached) {
      if (!ReadAttachedSection(trailer, attached)) {
        // A mismatch after the search is fatal, which keeps the loop from repeating without end.
        if (Loading.TrailerDistance != static_cast<int32_t>(format::kEmptyTrailerSize) || searched)
          Fatal("invalid script header");
        searched = true;
        dos::DosFile installer;
        OpenOrFatal(installer, Loading.InstallerPath, "unable to open installer");
        Loading.TrailerDistance = FindTrailer(installer, dos::DosFileSize(installer));
        CloseOrFatal(installer, "unable to close source");
        continue;
      }
    }
    // For an installer with an attached script, the section header has confirmed the trailer
    // before the catalogue is read from its positions.
    ReadLibrary(trailer, choice);
    // An attached script is used as it is, with or without a library: an
    // installer that carries its script never goes looking for an .INF file.
    if (Loading.ScriptAttached) {
      ReadAttachedLines(attached);
      return;
    }
    ShowBanner();
    dos::DosFile script;
    OpenExternalScript(script);
    ReadExternalLines(script);
    return;
  }
}

}  // namespace engine
