#include "install/selection.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "dos/guarded.h"
#include "engine/execute.h"
#include "engine/probe.h"
#include "engine/script.h"
#include "engine/variables.h"
#include "install/catalogue.h"
#include "install/media.h"
#include "install/queue.h"
#include "platform/clock.h"
#include "ui/directory_name.h"
#include "ui/menu.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace install {

SelectionState Selection;

void ResetSelection() {
  Selection.Reset();
}

std::string FormatNumber(int32_t n) {
  return common::GroupThousands(n);
}

namespace {

constexpr int kInstructionBoxRow = 3;
constexpr int kDriveMenuRow = 13;
constexpr size_t kFreeBytesWidth = 13;
constexpr uint32_t kCreatingNoticeMs = 300;
/// The drive table's spare byte once the user agreed to install to that RAM
/// disk: the question is asked at most once a run.
constexpr uint8_t kRamDiskConfirmed = 1;

std::string Letter(char c) {
  return std::string(1, c);
}

/// Enough room always means more free bytes than the space needed.
bool HasEnoughSpace(int32_t free_bytes, int32_t space) {
  return free_bytes > space;
}

int32_t QueuedSpace() {
  return QueuedBytes(false, true, true);
}

int32_t SpaceOnEntry(int32_t space) {
  return space == kUseQueueSpace ? QueuedSpace() : space;
}

/// After a drive other than the one at the start was picked: the queue's
/// room on that drive's clusters, or the space as it was when the queue is
/// empty.
void RecomputeSpaceFor(int32_t& space) {
  const int32_t queued = QueuedSpace();
  if (queued != 0) space = queued;
}

char YesNo(const std::string& question) {
  return ui::ShowPrompt(question, ui::kPromptYesNo);
}

void Refuse(const std::string& message) {
  ui::ShowPrompt(message, ui::kPromptAcknowledge);
}

/// The RAM-disk question, once a run for each drive; false when the user
/// will not have it.
bool RamDiskAgreed(char letter) {
  engine::DriveEntry& entry = engine::DriveEntryOf(letter);
  if (entry.spare == kRamDiskConfirmed) return true;
  if (YesNo("Drive " + Letter(letter) + " is a RAM drive.  Shall we use it?") == 'N') return false;
  entry.spare = kRamDiskConfirmed;
  return true;
}

/// A removable drive that BERNOULLIASFIXED lets count as fixed: a Bernoulli
/// cartridge or a removable hard disk.
bool AcceptedAsFixed(char letter, const DriveOptions& options) {
  return options.bernoulli == BernoulliRule::kAsFixed && engine::DriveIsBernoulli(letter, true);
}

bool RemovableRefused(char letter, const DriveOptions& options) {
  return options.requirement == kFixedRequired && engine::DriveIsRemovable(letter) &&
         !AcceptedAsFixed(letter, options);
}

// ---- the drive menu ------------------------------------------------------------

struct DriveMenuEntry {
  char letter = 0;
  std::string text;
  bool short_of_space = false;
};

bool IsCandidate(char letter, const DriveOptions& options) {
  if (options.network == NetworkRule::kRequire || options.network == NetworkRule::kDisallow) {
    const bool remote = engine::DriveIsRemote(letter);
    if (remote == (options.network == NetworkRule::kDisallow)) return false;
  }
  // The RAM test is made for these two rules alone.
  if (options.ram == RamRule::kRequire || options.ram == RamRule::kDisallow) {
    const bool ram_disk = engine::DriveIsRamDisk(letter);
    if (ram_disk == (options.ram == RamRule::kDisallow)) return false;
  }
  return !RemovableRefused(letter, options);
}

std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

/// The entry of a fixed drive; none when the show mode leaves it out.
std::optional<DriveMenuEntry> FixedDriveEntry(char letter, int32_t space, ShowMode show_mode) {
  const int32_t free_bytes = engine::DriveFreeBytes(letter);
  if ((free_bytes == 0 || free_bytes == -1) && show_mode == ShowMode::kWithSpace) return {};
  // Free room equal to the space counts as enough in the menu.
  const bool short_of_space = free_bytes < space;
  if (short_of_space && show_mode == ShowMode::kAdequate) return {};
  const std::string where = engine::DriveIsRemote(letter) ? "remote " : "local ";
  std::string text = "  " + Letter(letter) + ":  a " + where + "fixed drive (" +
                     RightAligned(FormatNumber(free_bytes), kFreeBytesWidth) + " bytes available)";
  return DriveMenuEntry{letter, std::move(text), short_of_space};
}

std::vector<DriveMenuEntry> DriveMenuEntries(int32_t space, const DriveOptions& options,
                                             ShowMode show_mode) {
  std::vector<DriveMenuEntry> entries;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (engine::DriveIsAbsent(letter) || !IsCandidate(letter, options)) continue;
    if (engine::DriveIsFixed(letter)) {
      if (auto entry = FixedDriveEntry(letter, space, show_mode)) entries.push_back(*entry);
    } else if (engine::DriveIsRemovable(letter)) {
      entries.push_back({letter, "  " + Letter(letter) + ":  a removeable drive", false});
    }
  }
  return entries;
}

/// The instructions above the menu: they stay on the screen while it runs.
void ShowDriveInstructions(ui::Window& window, int32_t space) {
  ui::ClearScreen();
  ui::ClearBoxText();
  auto& text = ui::Prompts.BoxText;
  text[1] = ".CSELECT A DRIVE FOR INSTALLATION ";
  size_t k = 3;
  if (space != 0) {
    text[3] = " You need " + FormatNumber(space) + " bytes of available space ";
    text[4] = " for fixed drive installation. ";
    k = 6;
  }
  text[k] = " Press the letter for the drive of your choice or use the ";
  text[k + 1] = " arrow keys, then press <Enter>. ";
  text[k + 2] = ".L";
  ui::BoxSpec spec;
  spec.y = kInstructionBoxRow;
  spec.mode = ui::BoxMode::kStays;
  ui::ShowBox(window, spec);
}

/// The menu of the entries; the letter of the one chosen. Drives short of
/// space are shown in the alternative colours and can be chosen all the same.
char RunDriveMenu(const std::vector<DriveMenuEntry>& entries) {
  ui::Menu.Items.clear();
  ui::Menu.HasDescriptions = false;
  ui::MenuRequest request;
  request.highlighted = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    ui::MenuItem& item = ui::Menu.Items.emplace_back();
    item.text = entries[i].text;
    item.alternative = entries[i].short_of_space;
    if (request.highlighted == 0 && !entries[i].short_of_space)
      request.highlighted = static_cast<int>(i) + 1;
  }
  if (request.highlighted == 0) request.highlighted = 1;
  request.attribute = ui::Look.PopupAttr;
  request.y = kDriveMenuRow;
  // The menu hands back its choice; the script's chosen items stay as the
  // last GETMENUCHOICE left them.
  const ui::MenuOutcome outcome = ui::RunMenu(request);
  ui::Menu.Items.clear();
  const int chosen = outcome.highlighted >= 1 ? outcome.highlighted : 1;
  return entries[static_cast<size_t>(chosen - 1)].letter;
}

/// The checks of the drive chosen; false sends the user back to the menu.
bool DriveAccepted(char letter, int32_t& space, const DriveOptions& options, char drive_on_entry) {
  dos::SelectClusterDrive(letter);
  if (engine::DriveIsAbsent(letter) &&
      YesNo("Drive " + Letter(letter) + " isn't present.  Try another?") == 'Y')
    return false;
  if (options.ram == RamRule::kConfirm && engine::DriveIsRamDisk(letter) && !RamDiskAgreed(letter))
    return false;
  if (letter != drive_on_entry) RecomputeSpaceFor(space);
  if (!engine::DriveIsFixed(letter) || HasEnoughSpace(engine::DriveFreeBytes(letter), space))
    return true;
  return YesNo("Drive " + Letter(letter) + " doesn't have sufficient space.  Continue anyway?") ==
         'Y';
}

/// REQUIREFIXED on a machine with one fixed drive: that drive, without a
/// menu; false when no drive is fixed after all.
bool TakeTheOnlyFixedDrive(int32_t space, const DriveOptions& options) {
  if (options.requirement != kFixedRequired || engine::ProbeResults.FixedDriveCount != 1 ||
      options.bernoulli != BernoulliRule::kRemovable)
    return false;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!engine::DriveIsFixed(letter)) continue;
    engine::Variables.InstallationDrive = letter;
    dos::SelectClusterDrive(letter);
    if (HasEnoughSpace(engine::DriveFreeBytes(letter), space)) return true;
    ui::ClearBoxText();
    auto& text = ui::Prompts.BoxText;
    text[1] = " This installation requires a fixed drive. ";
    text[2] = " However, drive " + Letter(letter) + " appears to have inadequate";
    text[3] = " space. ";
    text[5] = " Do you wish to continue? ";
    ui::BoxSpec spec;
    spec.y = kInstructionBoxRow;
    spec.mode = ui::BoxMode::kYesNo;
    spec.field_width = 1;
    ui::Window window = 0;
    if (ui::ShowBox(window, spec).answer == "N") ui::QuitInstallation(false);
    return true;
  }
  return false;
}

void ChooseFromMenu(int32_t space, const DriveOptions& options, ShowMode show_mode) {
  const char drive_on_entry = engine::Variables.InstallationDrive;
  ui::Window instructions = 0;
  ShowDriveInstructions(instructions, space);
  ui::ShowPleaseWait();
  const std::vector<DriveMenuEntry> entries = DriveMenuEntries(space, options, show_mode);
  ui::ClosePleaseWait();
  if (entries.empty()) {
    ui::ShowPrompt("Sorry, no suitable installation drive is present.", ui::kPromptAcknowledge);
    if (engine::DriveIsAbsent('C')) ui::QuitInstallation(false);
    engine::Variables.InstallationDrive = 'C';
    // Drive C stands in for the menu; with no menu to go back to, a drive
    // the user turns down ends the installation as no drive at all does.
    if (!DriveAccepted('C', space, options, drive_on_entry)) ui::QuitInstallation(false);
  } else {
    for (;;) {
      const char letter = RunDriveMenu(entries);
      engine::Variables.InstallationDrive = letter;
      if (DriveAccepted(letter, space, options, drive_on_entry)) break;
    }
  }
  ui::CloseBox(instructions);
}

/// The installation directory that follows a new drive: its root, with the
/// catalogue's directory name on a fixed drive, on the drive chosen.
void ProposeDirectoryOnDrive() {
  const char drive = engine::Variables.InstallationDrive;
  std::string directory = engine::Variables.InstallationDirectory;
  if (directory.empty()) directory = Letter(drive) + ":\\";
  const std::string& name = Library.Product.DefaultDirectoryName;
  if (engine::DriveIsFixed(drive) && !common::IsBlank(name) && directory.size() < 4)
    directory += "\\" + name;
  directory = common::CollapseBackslashes(directory);
  if (directory.find(":\\") != std::string::npos) directory[0] = drive;
  if (!directory.empty()) engine::SetInstallationDirectory(directory);
}

// ---- the directory field ---------------------------------------------------------

void FillDirectoryInstructions(int32_t space, uint8_t requirement) {
  ui::ClearBoxText();
  auto& text = ui::Prompts.BoxText;
  text[1] = ".c PLEASE CHOOSE YOUR INSTALLATION DIRECTORY ";
  size_t k = 0;
  if (requirement == kFixedRequired) {
    text[2] = ".cON A FIXED DRIVE";
    k = 4;
    if (space != 0) {
      text[4] = " You'll need " + FormatNumber(space) + " bytes of available space. ";
      k = 6;
    }
  } else if (requirement < kFixedRequired) {
    text[2] = ".cON A FIXED OR REMOVEABLE DRIVE ";
    k = 4;
    if (requirement == kFixedRecommended) {
      text[4] = " We recommend a fixed drive. ";
      k = 5;
    }
    if (space != 0) {
      text[k] = " You'll need an estimated " + FormatNumber(space) + " bytes of available ";
      text[k + 1] = " fixed drive space. ";
      k += 3;
    }
  }
  if (k != 0) text[k] = " Make your choice and press <Enter>. ";
}

/// The checks of a directory typed; false asks again (each refusal said).
bool DirectoryAccepted(const std::string& directory, int32_t& space, const DriveOptions& options,
                       char drive_on_entry) {
  if (const std::string message = ui::ValidateDirectoryName(directory); !message.empty()) {
    Refuse(message);
    return false;
  }
  const char letter = directory[0];
  if (engine::DriveIsAbsent(letter)) {
    Refuse("Drive " + Letter(letter) + " is not present.");
    return false;
  }
  if ((options.ram == RamRule::kConfirm || options.ram == RamRule::kDisallow) &&
      engine::DriveIsRamDisk(letter)) {
    if (options.ram == RamRule::kDisallow) {
      Refuse("RAM drive installation not allowed.");
      return false;
    }
    if (!RamDiskAgreed(letter)) return false;
  }
  if (options.ram == RamRule::kRequire && !engine::DriveIsRamDisk(letter)) {
    Refuse("RAM drive installation is required.  Try again.");
    return false;
  }
  if (options.network == NetworkRule::kDisallow && engine::DriveIsRemote(letter)) {
    Refuse("You cannot install to a network drive.  Please select another.");
    return false;
  }
  if (RemovableRefused(letter, options)) {
    Refuse("You must install to a fixed drive.  Please select another.");
    return false;
  }
  if (options.network == NetworkRule::kRequire && !engine::DriveIsRemote(letter)) {
    Refuse("You must install to a network drive.  Please select another.");
    return false;
  }
  // Another drive than the one at the start has clusters of its own: the
  // room is the queue's on them, as the drive menu counts it. (The same
  // drive keeps the space it came with, an explicit amount included.)
  if (letter != drive_on_entry) {
    dos::SelectClusterDrive(letter);
    RecomputeSpaceFor(space);
  }
  if (!engine::DriveIsFixed(letter) || HasEnoughSpace(engine::DriveFreeBytes(letter), space))
    return true;
  return YesNo("Drive " + Letter(letter) + " might not have sufficient space.  Try another?") ==
         'N';
}

/// A network drive on which no file can be created: the user is told to
/// make sure of the rights before going on.
void NetworkRightsNotice(char letter, const std::string& directory) {
  if (!engine::DriveIsRemote(letter) || DirectoryIsWritable(directory)) return;
  ui::ClearBoxText();
  ui::Prompts.BoxText[1] = " Drive " + Letter(letter) + " is a network drive. Please be sure";
  ui::Prompts.BoxText[2] = " that you have adequate network rights before continuing.";
  ui::BoxSpec spec;
  spec.attribute = ui::Look.AttentionAttr;
  spec.mode = ui::BoxMode::kPressKey;
  ui::Window window = 0;
  ui::ShowBox(window, spec);
}

void CreateDirectory(const std::string& directory) {
  ui::ShowPrompt("Checking/creating directory " + directory, ui::kPromptNotice);
  platform::Delay(kCreatingNoticeMs);
  MakePath(directory, PathMode::kMake);
  ui::ClosePrompt();
}

// ---- the instruction lines -----------------------------------------------------------

/// Words 1..20 of the instruction, for the option readers to blank.
std::vector<std::string> InstructionWords(const common::Instruction& instruction) {
  std::vector<std::string> words(static_cast<size_t>(engine::kMaxWords) + 1);
  for (int n = 1; n <= engine::kMaxWords; ++n) words[static_cast<size_t>(n)] = instruction.Word(n);
  return words;
}

int32_t NumberOrZero(const std::string& word) {
  bool error = false;
  return ui::ParseNumber(word, error);
}

bool HasDriveRoot(const std::string& directory) {
  return directory.find(":\\") != std::string::npos;
}

}  // namespace

DriveOptions ReadDriveOptions(std::span<std::string> words) {
  DriveOptions options;
  options.requirement = Library.Product.DriveRequirement;
  const size_t last = std::min<size_t>(words.size(), static_cast<size_t>(engine::kMaxWords) + 1);
  for (size_t n = 2; n < last; ++n) {
    std::string& word = words[n];
    if (common::SameText(word, "NORIGHTSCHECK")) {
      options.rights_check = RightsCheck::kOff;
    } else if (common::SameText(word, "REQUIREFIXED")) {
      options.requirement = kFixedRequired;
    } else if (common::SameText(word, "RECOMMENDED")) {
      options.requirement = kFixedRecommended;
    } else if (common::SameText(word, "REQUIRERAM")) {
      options.ram = RamRule::kRequire;
    } else if (common::SameText(word, "ALLOWRAM")) {
      options.ram = RamRule::kAllow;
    } else if (common::SameText(word, "DISALLOWRAM")) {
      options.ram = RamRule::kDisallow;
    } else if (common::SameText(word, "CONFIRMRAM")) {
      options.ram = RamRule::kConfirm;
    } else if (common::SameText(word, "BERNOULLIASFIXED")) {
      options.bernoulli = BernoulliRule::kAsFixed;
    } else if (common::SameText(word, "REQUIRENETWORK")) {
      options.network = NetworkRule::kRequire;
    } else if (common::SameText(word, "DISALLOWNETWORK")) {
      options.network = NetworkRule::kDisallow;
    } else {
      continue;
    }
    word.clear();
  }
  return options;
}

void ChooseDrive(int32_t space_given, const DriveOptions& options, ShowMode show_mode) {
  const int32_t space = SpaceOnEntry(space_given);
  if (engine::Process.CommandLineDrive != '0') {
    // ON DRIVE x: no menu, and the screen stays as it is.
    engine::Variables.InstallationDrive = engine::Process.CommandLineDrive;
  } else {
    if (!TakeTheOnlyFixedDrive(space, options)) ChooseFromMenu(space, options, show_mode);
    ui::ClearScreen();
  }
  ProposeDirectoryOnDrive();
}

void ChooseDirectory(int32_t space_given, const DriveOptions& options, std::string& directory,
                     bool no_create) {
  int32_t space = SpaceOnEntry(space_given);
  const char drive_on_entry = engine::Variables.InstallationDrive;
  // A directory on drive "0" was proposed while no drive was chosen.
  if (!directory.empty() && directory[0] == '0') directory.clear();
  for (;;) {
    FillDirectoryInstructions(space, options.requirement);
    ui::BoxSpec spec;
    spec.mode = ui::BoxMode::kDirectory;
    spec.answer = directory;
    ui::Window window = 0;
    directory = common::TrimBlanks(ui::ShowBox(window, spec).answer);
    if (!directory.empty()) directory[0] = common::UpperChar(directory[0]);
    if (DirectoryAccepted(directory, space, options, drive_on_entry)) break;
  }
  const char letter = directory[0];
  if (options.rights_check == RightsCheck::kOn) NetworkRightsNotice(letter, directory);
  if (engine::DriveIsFixed(letter) && !no_create) CreateDirectory(directory);
  engine::Variables.InstallationDrive = letter;
  dos::SelectClusterDrive(letter);
  ui::ClearScreen();
}

void SelectAutomatically() {
  const format::ProductInformation& product = Library.Product;
  DriveOptions options;
  options.requirement = product.DriveRequirement;
  options.ram = RamRule::kNone;
  options.network = NetworkRule::kNone;
  options.bernoulli = BernoulliRule::kRemovable;
  options.rights_check = RightsCheck::kOff;
  int32_t space = 0;
  if (options.requirement == 1) {
    space = product.SpaceRequired;
  } else if (options.requirement <= kFixedRequired) {
    space = QueuedSpace();
    if (space == 0) space = product.SpaceRequired;
  }
  ChooseDrive(space, options, ShowMode::kAll);
  const std::string drive_root = Letter(engine::Variables.InstallationDrive) + ":\\";
  std::string directory = engine::Variables.InstallationDirectory;
  if (directory.empty()) directory = drive_root;
  if (engine::DriveIsFixed(engine::Variables.InstallationDrive) && !HasDriveRoot(directory))
    directory.insert(0, drive_root);
  ChooseDirectory(space, options, directory, true);
  engine::Variables.InstallationDirectory = common::CutText(directory, common::kValueWidth);
}

void ChooseInstallationDirectoryWhenAsked() {
  if (!Selection.DirectoryInquiry) return;
  SelectAutomatically();
  engine::SetInstallationDirectory(engine::Variables.InstallationDirectory);
}

void HandleDETERMINEINSTALLATIONDRIVE(const common::Instruction& instruction) {
  std::vector<std::string> words = InstructionWords(instruction);
  ShowMode show_mode = ShowMode::kAll;
  for (int n = 2; n <= engine::kMaxWords; ++n) {
    const std::string& word = words[static_cast<size_t>(n)];
    if (common::SameText(word, "SHOWADEQUATEDRIVES")) show_mode = ShowMode::kAdequate;
    if (common::SameText(word, "SHOWDRIVESWITHSPACE")) show_mode = ShowMode::kWithSpace;
  }
  const DriveOptions options = ReadDriveOptions(words);
  int32_t space = NumberOrZero(words[2]);
  if (space == 0) space = NumberOrZero(words[3]);
  if (space == 0) space = kUseQueueSpace;
  ChooseDrive(space, options, show_mode);
}

void HandleDETERMINEINSTALLATIONDIRECTORY(const common::Instruction& instruction) {
  std::vector<std::string> words = InstructionWords(instruction);
  const DriveOptions options = ReadDriveOptions(words);
  std::string directory;
  for (int n = 2; n <= engine::kMaxWords; ++n) {
    std::string& word = words[static_cast<size_t>(n)];
    if (common::IsBlank(word) || !ui::ValidateDirectoryName(word).empty()) continue;
    directory = word;
    word.clear();
    break;
  }
  bool no_create = false;
  int32_t space = 0;
  for (int n = 2; n <= engine::kMaxWords; ++n) {
    const std::string& word = words[static_cast<size_t>(n)];
    if (common::IsBlank(word)) continue;
    if (common::SameText(word, "NOCREATE")) {
      no_create = true;
    } else {
      space = NumberOrZero(word);
    }
  }
  if (space == 0) space = kUseQueueSpace;
  if (directory.empty()) directory = engine::Variables.InstallationDirectory;
  if (!common::IsBlank(directory) && !HasDriveRoot(directory)) {
    if (engine::Variables.InstallationDrive == '0') ChooseDrive(space, options, ShowMode::kAll);
    const char drive = engine::Variables.InstallationDrive;
    const std::string root = Letter(drive) + ":\\";
    directory = engine::DriveIsFixed(drive) ? common::CollapseBackslashes(root + directory) : root;
  }
  // The proposal is always on the installation drive ("0" while none is chosen).
  if (HasDriveRoot(directory))
    directory[0] = common::UpperChar(engine::Variables.InstallationDrive);
  ChooseDirectory(space, options, directory, no_create);
  engine::SetInstallationDirectory(directory);
}

void HandleDIRECTORYINQUIRY(const common::Instruction& instruction) {
  Selection.DirectoryInquiry = ui::ReadSwitch(instruction.Word(2), "DirectoryInquiry");
}

}  // namespace install
