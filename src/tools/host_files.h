// Host file handling of vantidor-build: reading sources with their DOS date,
// time and attributes, and writing extracted files strictly below an output
// directory, whatever names a catalogue holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool WriteHostFile(const std::string& path, std::string_view bytes, std::string& error);

/// DOS date and time words of a host time (local time, 2-second steps,
/// clamped to 1980-01-01 .. 2107-12-31), and back.
void HostTimeToDosStamp(int64_t seconds, uint16_t& date, uint16_t& time);
int64_t DosStampToHostTime(uint16_t date, uint16_t time);

struct SourceStamp {
  uint16_t date = 0;
  uint16_t time = 0;
  uint8_t attributes = 0x20;
};

/// The DOS view of a source file: its modification time, read-only from its
/// write permission, hidden/system/archive from the "user.DOSATTRIB"
/// attribute when the host keeps one (else archive).
bool ReadSourceStamp(const std::string& path, SourceStamp& stamp, std::string& error);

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

/// Creates (or replaces) file `name` in directory `dir_fd` for writing;
/// returns the descriptor or -1 with `error`.
int CreateOutputFile(int dir_fd, const std::string& name, std::string& error);

/// Writes all bytes; false with `error` on failure.
bool WriteAll(int fd, const uint8_t* data, size_t count, std::string& error);

/// Gives a finished file its DOS date, time and attributes (read-only as the
/// host write permission, hidden/system/archive in "user.DOSATTRIB" where the
/// host keeps it) and closes it.
bool FinishOutputFile(int fd, uint16_t date, uint16_t time, uint8_t attributes, std::string& error);

/// The DOS attributes of an extracted file as ReadSourceStamp sees them.
uint8_t HostFileAttributes(int fd);

}  // namespace tools
