// Host file handling of vantidor-build: reading sources with their DOS date,
// time and attributes, and writing extracted files strictly below an output
// directory, whatever names a catalogue holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_time.h"

namespace tools {

/// A regular file open for reading, closed with the object.
struct InputFile {
  int fd = -1;
  int64_t size = 0;
  std::string path;
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();
};

/// What a file of that st_mode is, when not regular: "a directory", "a FIFO",
/// "a device", ...
const char* NonRegularKind(unsigned mode);

/// Opens `path` for reading when it is a regular file. A FIFO, device,
/// socket or directory is refused with a message naming it, and the open
/// itself never waits for a writer.
bool OpenInputFile(const std::string& path, InputFile& file, std::string& error);

/// Reads a whole regular file of at most `limit` bytes; a larger one is
/// refused before it is read ("PATH: is 71,680 KB; `what` is at most 65,536 KB").
bool ReadHostFile(const std::string& path, int64_t limit, const std::string& what,
                  std::vector<uint8_t>& bytes, std::string& error);

/// A size for messages: bytes below 10 KB, else whole KB.
std::string SizeText(int64_t bytes);

/// Reads up to `count` bytes at `position`; `got` is less only at the end.
bool ReadAt(int fd, int64_t position, uint8_t* buffer, size_t count, size_t& got);

/// The (device, inode) of an existing file, to tell whether two names are one file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
bool IdentityOf(const std::string& path, FileIdentity& identity);

/// A file written under a temporary name in the directory of its final name
/// and renamed over that name only when it is whole, so that the old file
/// stands until then and a run that stops midway leaves no partial file
/// under the final name.
struct PendingFile {
  int dir_fd = -1;        // not owned
  std::string name;       // the final name in dir_fd
  std::string temp_name;  // where it is written meanwhile
  int fd = -1;
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  PendingFile(PendingFile&& other) noexcept;
  ~PendingFile();  // discards it unless committed
};

/// Creates the temporary file for `name` in `dir_fd`; `shown` names the
/// final file in messages.
bool CreatePendingFile(int dir_fd, const std::string& name, const std::string& shown,
                       PendingFile& file, std::string& error);
/// Closes the file and renames it over its final name.
bool CommitPendingFile(PendingFile& file, const std::string& shown, std::string& error);
/// Closes and removes the temporary file.
void DiscardPendingFile(PendingFile& file);

/// Writes `bytes` as file `path` through a pending file.
bool WriteHostFile(const std::string& path, std::string_view bytes, std::string& error);

/// Makes the empty marker file `path` when no file has that name; an existing
/// file is left as it is (only its presence counts).
bool MakeMarkerFile(const std::string& path, std::string& error);

/// DOS date and time words of a host time (local time, 2-second steps,
/// clamped to 1980-01-01 .. 2107-12-31), and back: empty for a stamp that
/// names no time of day (month 13, hour 24, ...).
common::DosStamp HostTimeToDosStamp(int64_t seconds);
std::optional<int64_t> DosStampToHostTime(uint16_t date, uint16_t time);

struct SourceStamp {
  uint16_t date = 0;
  uint16_t time = 0;
  uint8_t attributes = 0x20;
};

/// The DOS view of an open source file: its modification time, read-only
/// from its write permission, hidden/system/archive from the "user.DOSATTRIB"
/// attribute when the host keeps one (else archive).
SourceStamp SourceStampOf(int fd);

/// A catalogue path made safe for the host: drive letters and leading
/// backslashes dropped (everything lands below the output directory), "."
/// and ".." parts dropped, device names prefixed with '_', characters a host
/// name cannot hold replaced, CP437 shown as UTF-8. `notes` says what changed.
std::vector<std::string> SafeHostComponents(std::string_view dos_path, std::string& notes);
/// One file name from a catalogue made safe the same way (never a path).
std::string SafeHostName(std::string_view dos_name, std::string& notes);

/// The output directory of an extraction, opened once; every directory and
/// file below it is reached through descriptors without following links, so
/// nothing a catalogue names can lead outside it.
struct OutputTree {
  int root_fd = -1;
  std::string root;  // as given, for messages
  OutputTree() = default;
  OutputTree(const OutputTree&) = delete;
  OutputTree& operator=(const OutputTree&) = delete;
  ~OutputTree();
};

/// Creates `directory` (and its parents) when missing and opens it.
bool OpenOutputTree(const std::string& directory, OutputTree& tree, std::string& error);

/// Creates the directories `components` below the root; returns an open
/// descriptor of the last (the caller closes it) or -1 with `error`.
int OpenOutputDirectory(const OutputTree& tree, const std::vector<std::string>& components,
                        std::string& error);

/// Writes all bytes; false with `error` on failure.
bool WriteAll(int fd, const uint8_t* data, size_t count, std::string& error);

/// Gives a finished file its DOS date, time and attributes (read-only as the
/// host write permission, hidden/system/archive in "user.DOSATTRIB" where the
/// host keeps it). A stamp that names no time of day leaves the file the
/// time of its writing (the caller says so).
bool FinishOutputFile(int fd, uint16_t date, uint16_t time, uint8_t attributes, std::string& error);

/// The DOS attributes of an extracted file as ReadSourceStamp sees them.
uint8_t HostFileAttributes(int fd);

}  // namespace tools
