/*
 * Joins the subsystems at run time through an instruction table and function pointers, so that
 * lower layers can put questions to higher ones without depending on them. ResetRunState clears
 * the subsystems and the machine, then makes the same connections anew.
 */
#include "program/run_state.h"

#include "dos/guarded.h"
#include "dos/subsystem.h"
#include "engine/dispatch.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/subsystem.h"
#include "install/extract.h"
#include "install/media.h"
#include "install/run_program.h"
#include "install/selection.h"
#include "install/subsystem.h"
#include "platform/machine_reset.h"
#include "sysfiles/subsystem.h"
#include "ui/subsystem.h"

namespace program {

void ConnectSubsystems() {
  // Comes before the additions, which it would otherwise undo.
  engine::ResetDispatch();
  engine::AddInstructions(ui::Instructions());
  engine::AddInstructions(install::Instructions());
  engine::AddInstructions(sysfiles::Instructions());
  dos::ConnectToPrompts();
  dos::DriveTable.drive_is_absent = &engine::DriveIsAbsent;
  dos::DriveTable.drive_is_removable = &engine::DriveIsRemovable;
  // Read at each call, not copied now: at program start this runs before the command line is read.
  dos::DriveTable.command_line_drive = [] { return engine::Process.CommandLineDrive; };
  install::RegisterLibraryQueries();
  install::RegisterProgramQueries();
  install::ExtractHooks.ChooseInstallationDirectory =
      &install::ChooseInstallationDirectoryWhenAsked;
  sysfiles::ConnectSubsystem();
}

void ResetRunState() {
  engine::ResetSubsystem();
  install::ResetSubsystem();
  dos::ResetSubsystem();
  ui::ResetSubsystem();
  sysfiles::ResetSubsystem();
  platform::ResetMachine();
  // Last, so that no reset above can clear a connection made here.
  ConnectSubsystems();
}

}  // namespace program
