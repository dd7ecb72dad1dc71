// Control-flow instructions: procedures, jumps, block ends, DELAY, BEEP,
// ENDSCRIPT, number stepping, and the question after an unrecognised line.
#pragma once

#include "common/instruction.h"

#include <cstdint>

namespace engine {

/// Calls procedure n (1..ProcedureCount): saves the caller's state in its
/// entry and continues with its first body line.
void CallProcedure(uint8_t n);

/// Returns from the running procedure to the line after its DO; fatal
/// "unbalanced endprocedure" while the main script is running.
void ReturnFromProcedure();

// Keyword handlers (registered in the dispatcher's table).
void ProcedureInstruction(
    const common::Instruction& instruction);  // PROCEDURE reached by straight-line execution
void DoInstruction(const common::Instruction& instruction);            // DO name
void EndProcedureInstruction(const common::Instruction& instruction);  // ENDPROCEDURE
void ExitInstruction(const common::Instruction& instruction);          // EXIT
void GotoInstruction(const common::Instruction& instruction);          // GOTO [POINTn]
void EndifInstruction(const common::Instruction& instruction);         // ENDIF
void EndIncaseInstruction(
    const common::Instruction& instruction);  // ENDINCASE outside the INCASE handling
void DelayInstruction(const common::Instruction& instruction);      // DELAY ms
void BeepInstruction(const common::Instruction& instruction);       // BEEP
void EndScriptInstruction(const common::Instruction& instruction);  // ENDSCRIPT
void IncrementNumberInstruction(
    const common::Instruction& instruction);  // INCREMENTNUMBER [NUMBERn]
void DecrementNumberInstruction(
    const common::Instruction& instruction);  // DECREMENTNUMBER [NUMBERn]

/// The yes/no question after a line nothing recognised; any answer but "Y"
/// ends the installation without confirmation.
void AskAboutUnrecognisedInstruction();

}  // namespace engine
