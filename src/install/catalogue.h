// The catalogue of the run: the library's lists as the installer read them
// at start-up, kept for the whole run, and the names of its archives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/catalogue.h"
#include "format/script_section.h"

namespace install {

extern format::LibraryState Library;

/// The empty catalogue: no library (drive requirement 1, nothing required).
void ResetLibrary();

inline format::LibraryFile* FileByNumber(uint32_t number) {
  return format::FileByNumber(Library, number);
}
inline uint16_t DirectoryNumberByPath(std::string_view path) {
  return format::DirectoryNumberByPath(Library, path);
}
inline uint16_t AddDirectory(std::string_view path) {
  return format::AddDirectory(Library, path);
}
inline format::LibraryDirectory* DirectoryNode(uint32_t number) {
  return format::DirectoryNode(Library, number);
}
inline std::string DirectoryByNumber(uint32_t number, const format::Substituter& substitute) {
  return format::DirectoryByNumber(Library, number, substitute);
}
inline const format::LibraryMedium* MediumByNumber(uint32_t number) {
  return format::MediumByNumber(Library, number);
}

/// Archive n's file for the run: the installer's path and the catalogue's
/// base name; a later archive is read on the drive its diskette was found in.
std::string ArchiveFileName(int number);

/// The installer's reader: fills Library, or ends the run through
/// dos::ReportFatalError with the message of the fault.
void ReadCatalogue(format::CatalogueSource& source, const format::TrailerPositions& positions,
                   bool internal);

}  // namespace install
