// The catalogue reader on arbitrary bytes: it must end every input with a
// catalogue or a message, never read outside the input, never hang. The
// first byte chooses how the input is taken:
//   0: a whole file whose last 16 bytes are the trailer positions (as the
//      installer reads it), internal when the PVL position is not 0;
//   1: the next 16 bytes are the positions, the rest is the file;
//   2: the rest is written as a file and run through vantidor-build's
//      verify, which also finds the trailer, descrambles an attached script
//      and decodes every file the catalogue names.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "format/script_section.h"
#include "install/catalogue.h"
#include "tools/library_commands.h"

namespace {

void ExerciseLookups(format::LibraryState& library) {
  const auto identity = [](const std::string& text) { return text + "\\\\X"; };
  for (uint32_t n = 0; n <= library.Directories.size() + 1; ++n) {
    format::DirectoryByNumber(library, n, identity);
  }
  for (uint32_t n = 0; n <= library.Files.size() + 1 && n < 2000; ++n) {
    format::FileByNumber(library, n);
  }
  format::AddDirectory(library, "C:\\FUZZ");
  format::MediumByNumber(library, 1);
}

void ParseWith(std::string_view file, const format::TrailerPositions& positions) {
  format::LibraryState library;
  format::CatalogueSource source = format::MemoryCatalogueSource(file);
  const bool internal = positions.PvlPosition != 0;
  const std::string problem = format::ParseCatalogue(source, positions, internal, library);
  if (problem.empty()) {
    ExerciseLookups(library);
    // What was read writes back to the same lists.
    const std::string again = format::EncodeCatalogue(library);
    (void)again;
  }
}

const std::string& ScratchFile() {
  static const std::string path = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "catalogue-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::filesystem::create_directory(pattern + "/set");
    return pattern + "/set/FUZZ.EXE";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      if (rest.size() < format::kEmptyTrailerSize) return 0;
      const auto* tail = reinterpret_cast<const uint8_t*>(rest.data() + rest.size() - 16);
      ParseWith(rest, format::DecodeTrailerPositions(tail));
      break;
    }
    case 1: {
      if (rest.size() < format::kEmptyTrailerSize) return 0;
      const auto positions =
          format::DecodeTrailerPositions(reinterpret_cast<const uint8_t*>(rest.data()));
      ParseWith(rest.substr(16), positions);
      break;
    }
    default: {
      {
        std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
        out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
      }
      std::ostringstream out;
      std::ostringstream err;
      tools::VerifyLibrary(ScratchFile(), out, err);
      break;
    }
  }
  return 0;
}
