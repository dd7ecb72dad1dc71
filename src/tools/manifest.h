// The manifest of vantidor-build: the text a vendor writes to describe a
// product's library (product information, target directories, media and
// files). docs/manifest.md describes the format for vendors.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/encode.h"

namespace tools {

struct ManifestDirectory {
  std::string id;    // the name files use in dir=
  std::string path;  // DOS path as stored in the catalogue (CP437)
  int line = 0;
};

struct ManifestMedium {
  std::string name;        // disk name (CP437)
  uint64_t capacity = 0;   // usable bytes; 0 = unlimited
  uint32_t cluster = 512;  // allocation unit: every file takes whole clusters
  bool cluster_given = false;
  uint64_t reserve = 0;  // bytes kept free for other files (the installer, say)
  std::string label;     // volume label, upper case; empty = none
  std::string marker;    // marker file name (8.3, upper case); empty = none
  int line = 0;          // of its [medium] header
  int marker_line = 0;
  int label_line = 0;
};

/// `count =` of a single [medium]: as many media as the files need, or a
/// number of them, each named after the one section with its number.
enum class MediaCount : uint8_t { kListed, kFixed, kAuto };

struct ManifestFile {
  std::string source;      // host path, resolved against the manifest's directory
  std::string dos_name;    // 8.3, upper case
  uint16_t directory = 0;  // 0 = the installation directory, else 1-based
  std::array<uint8_t, 3> groups{};
  uint8_t handling = 0x02;  // replace
  format::PackMethod method = format::PackMethod::Auto;
  bool crc = true;
  std::optional<uint8_t> attributes;  // overrides the source file's
  int line = 0;
};

/// A DOS name that pack made for a host name that does not fit 8.3.
struct MadeName {
  int line = 0;
  std::string source;    // the host path below the manifest's directory, as written
  std::string dos_path;  // where it goes: the catalogue directory path and name (CP437)
};

struct Manifest {
  std::string path;  // the manifest file as named
  std::string product_name;
  std::string version;
  std::string script_name;
  bool disk_id = true;
  uint8_t drive_requirement = 1;
  std::optional<int32_t> space_required;  // empty = computed from the files
  std::string default_directory;
  std::string base_name = "LIBRARY";
  std::vector<ManifestDirectory> directories;
  std::vector<ManifestMedium> media;
  MediaCount media_count = MediaCount::kListed;
  ManifestMedium medium_pattern;  // the one [medium] that `count =` numbers
  std::vector<ManifestFile> files;
  std::vector<MadeName> made_names;
};

/// Standard diskette formats: usable bytes of a freshly formatted diskette
/// and its cluster size.
struct DisketteFormat {
  std::string_view name;
  uint64_t bytes;
  uint32_t cluster;
};
const std::vector<DisketteFormat>& DisketteFormats();

/// Parses manifest text. `manifest_path` names the file in messages and
/// anchors relative source paths. On a fault returns false with the message
/// ("PATH:LINE: what is wrong").
bool ParseManifest(std::string_view text, const std::string& manifest_path, Manifest& manifest,
                   std::string& error);

/// The media of a manifest with `count =`: `count` of its one [medium],
/// each with its number in place of the '#' of its name, label and marker
/// (or, for a name without '#', after it), and the reserve on the first
/// only. False with `error` when a label or marker gets too long.
bool NumberedMedia(const Manifest& manifest, size_t count, std::vector<ManifestMedium>& media,
                   std::string& error);

/// Reads and parses a manifest file.
bool LoadManifest(const std::string& manifest_path, Manifest& manifest, std::string& error);

/// True for a valid DOS 8.3 file name (upper case is not required).
bool IsDosFileName(std::string_view name);

/// UTF-8 host text as CP437; false when a character has no CP437 form.
bool HostTextToCp437(std::string_view text, std::string& cp437);

}  // namespace tools
