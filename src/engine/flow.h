// Control-flow instructions: procedures, jumps, block ends, DELAY, BEEP,
// ENDSCRIPT, number stepping, and the question after an unrecognised line.
#pragma once

#include <cstdint>

namespace engine {

/// Calls procedure n (1..ProcedureCount): saves the caller's state in its
/// entry and continues with its first body line.
void CallProcedure(uint8_t n);

/// Returns from the running procedure to the line after its DO; fatal
/// "unbalanced endprocedure" while the main script is running.
void ReturnFromProcedure();

// Keyword handlers (registered in the dispatcher's table).
void ProcedureInstruction();        // PROCEDURE reached by straight-line execution
void DoInstruction();               // DO name
void EndProcedureInstruction();     // ENDPROCEDURE
void ExitInstruction();             // EXIT
void GotoInstruction();             // GOTO [POINTn]
void EndifInstruction();            // ENDIF
void EndIncaseInstruction();        // ENDINCASE outside the INCASE handling
void DelayInstruction();            // DELAY ms
void BeepInstruction();             // BEEP
void EndScriptInstruction();        // ENDSCRIPT
void SoLongInstruction();           // SOLONG: hands over to the completion notice
void IncrementNumberInstruction();  // INCREMENTNUMBER [NUMBERn]
void DecrementNumberInstruction();  // DECREMENTNUMBER [NUMBERn]

/// The yes/no question after a line nothing recognised; any answer but "Y"
/// ends the installation without confirmation.
void AskAboutUnrecognisedInstruction();

}  // namespace engine
