// The command processor of the virtual machine: a service of the machine,
// not code read from a file. It answers EXEC of the file that COMSPEC names
// (services.h), the shell operation (child.h), and shows that file on its
// drive.
#pragma once

#include <string>

namespace platform::child {

/// Shows the command processor's file, read-only, at the path that COMSPEC
/// names at the machine's start, unless the profile says the machine has
/// none (command_processor = no) or that path is no file name on a mapped
/// drive. Called once the drives and the profile are set up.
void PresentCommandProcessorFile();

/// Forgets where the file was shown (the machine's reset; the drives forget
/// the file itself).
void ForgetCommandProcessorFile();

/// The bytes of that file: a small program that only ends, since running it
/// runs the machine's command processor.
const std::string& CommandProcessorFileContent();

}  // namespace platform::child
