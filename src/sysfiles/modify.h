// The instructions that change CONFIG.SYS, AUTOEXEC.BAT, WIN.INI and other
// text files: the MODIFY blocks with their inner lines, the question how to
// handle the system files (asked once per run), the boot drive question, and
// the instructions that examine a file for the queries, forget it, choose
// the backup names, turn the confirmations off and warn of active drivers.
#pragma once

#include <optional>

#include "common/instruction.h"

namespace sysfiles {

/// What the user chose in the handling question.
enum class Handling : uint8_t { kModify, kExampleFiles, kBypass };

struct ModifyState {
  bool Asked = false;               // the handling question was asked in this run
  bool BypassChosen = false;        // every later system file block is skipped
  bool ExampleFilesChosen = false;  // the changes go to the .EXM files
};

extern ModifyState Modifying;

void ResetModify();

void HandleMODIFYCONFIGSYS(const common::Instruction& instruction);
void HandleMODIFYAUTOEXECBAT(const common::Instruction& instruction);
void HandleMODIFYTEXTFILE(const common::Instruction& instruction);
void HandleEXAMINETEXTFILE(const common::Instruction& instruction);
void HandleFORGETTEXTFILE(const common::Instruction& instruction);
void HandleSETBACKUPMODETO(const common::Instruction& instruction);
void HandleNOSYSFILECONFIRMATION(const common::Instruction& instruction);
void HandleREJECTACTIVEDEVICES(const common::Instruction& instruction);

/// The handling question: the box listing the files the script changes and
/// the menu of the three choices; none when the menu was left without one.
std::optional<Handling> AskHandlingQuestion();
/// The boot drive question; the answer becomes [BootDrive].
void AskForBootDrive();

}  // namespace sysfiles
