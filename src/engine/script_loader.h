// Loading the installation script: the installer file and its trailer, the
// attached scrambled script or an external .INF file, the library catalogue,
// line normalisation and the settings that act while the script is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/guarded.h"

namespace engine {

/// Loads every line into Script, reads the catalogue and records the
/// load-time settings. Ends the run through the fatal report on any failure.
void LoadScript();

/// Searches the open installer backwards for the trailer marker; returns the
/// new trailer distance. Fatal "invalid position information" when the
/// marker is not found above the first 2000 bytes.
int32_t FindTrailer(dos::DosFile& file, int32_t file_size);

/// Normalises one loaded line: leading characters up to blank removed, the
/// ";;" comment cut, tabs turned into blanks.
std::string NormaliseScriptLine(std::string_view raw);

/// The load-time settings that one line carries (system file flags and the
/// appearance settings that act at load).
void ApplyLoadTimeSettings(const std::string& line);

/// The base name of a DOS path: after the last backslash, up to the first
/// dot, at most 13 characters.
std::string InstallerBaseName(std::string_view path);

}  // namespace engine
