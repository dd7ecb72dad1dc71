// The small file and directory jobs a script asks for without running a
// program: changing the current directory, making a directory path,
// renaming, creating and appending to a file, and setting a file's
// attributes. Each reaches the drives only through the DOS file services,
// so no path a script writes touches a host file outside the drives.
#pragma once

#include "common/instruction.h"

#include <string>
#include <string_view>

namespace install {

/// The path of CHANGEDIRECTORYTO and CREATEDIRECTORYIFNECESSARY: variables
/// substituted, a path beginning with "\" put on the installation drive, one
/// without a drive below the installation directory, doubled backslashes
/// reduced.
std::string ResolveJobPath(std::string_view path);

/// CHANGEDIRECTORYTO path: the current drive and directory.
void HandleCHANGEDIRECTORYTO(const common::Instruction& instruction);
/// CREATEDIRECTORYIFNECESSARY path: every missing directory of the path.
void HandleCREATEDIRECTORYIFNECESSARY(const common::Instruction& instruction);
/// RENAMEFILE fullpath TO name (or AS name): a new name in the same
/// directory, replacing a file of that name.
void HandleRENAMEFILE(const common::Instruction& instruction);
/// CREATEFILE path: an empty file (an existing one is emptied).
void HandleCREATEFILE(const common::Instruction& instruction);
/// APPENDFILE path, lines, ENDAPPENDFILE: the lines, variables substituted,
/// added to the end of the text file (made when missing).
void HandleAPPENDFILE(const common::Instruction& instruction);
/// SETFILEATTRTO attribute FOR fullpath: the DOS attribute byte (0 to 255).
void HandleSETFILEATTRTO(const common::Instruction& instruction);

}  // namespace install
