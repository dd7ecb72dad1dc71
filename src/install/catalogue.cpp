#include "install/catalogue.h"

#include "engine/script.h"
#include "engine/variables.h"
#include "platform/run_end.h"

namespace install {

format::LibraryState Library;

void ResetLibrary() {
  Library.Reset();
}

std::string ArchiveFileName(int number) {
  std::string name =
      format::ArchiveFileName(engine::Loading.InstallerPath, Library.Archive.BaseName, number);
  // A diskette the user found in another drive at the media prompt is read
  // there: the archives follow the source drive, the installer stays put.
  const char source = engine::InstallFromDriveLetter();
  if (number > 0 && name.size() >= 2 && name[1] == ':' && source >= 'A' && source <= 'Z')
    name[0] = source;
  return name;
}

void ReadCatalogue(format::CatalogueSource& source, const format::TrailerPositions& positions,
                   bool internal) {
  const std::string problem = format::ParseCatalogue(source, positions, internal, Library);
  if (!problem.empty()) platform::ReportFatalError(problem);
}

}  // namespace install
