// Choosing the installation drive and directory: the drive menu of the
// drives that suit the product (fixed or removable, local or network, RAM
// disk or not, enough room), the directory field with its checks of name,
// drive and room, the network-rights notice, and the choice made by itself
// when files are about to be installed while no directory is chosen.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/instruction.h"

namespace install {

/// A space that stands for "what the queued files need": replaced on entry
/// to the drive menu and the directory field by QueuedBytes(false, true, true).
constexpr int32_t kUseQueueSpace = 0x7FFFFFFF;

/// The drive requirement codes of the catalogue and the option words.
constexpr uint8_t kFixedRecommended = 2;
constexpr uint8_t kFixedRequired = 3;

enum class RamRule : uint8_t { kConfirm = 0, kRequire = 1, kAllow = 2, kDisallow = 3, kNone = 4 };
enum class NetworkRule : uint8_t { kRequire = 1, kAny = 2, kDisallow = 3, kNone = 4 };
/// Whether a removable drive that is a Bernoulli or hard disk counts as fixed.
enum class BernoulliRule : uint8_t { kAsFixed = 0, kRemovable = 1 };
enum class RightsCheck : uint8_t { kOff = 0, kOn = 1 };

/// The options of a drive or directory instruction.
struct DriveOptions {
  uint8_t requirement = 1;  // the catalogue's; 2 a fixed drive recommended, 3 required
  RamRule ram = RamRule::kAllow;
  NetworkRule network = NetworkRule::kAny;
  BernoulliRule bernoulli = BernoulliRule::kRemovable;
  RightsCheck rights_check = RightsCheck::kOn;
};

/// Which fixed drives the drive menu lists.
enum class ShowMode : uint8_t {
  kAdequate = 0,   // only those with enough room
  kWithSpace = 1,  // those with any free room, the short ones marked
  kAll = 2,        // all of them, the short ones marked
};

struct SelectionState {
  /// Whether a fetch or copy without an installation directory asks for one.
  bool DirectoryInquiry = true;

  void Reset() { *this = SelectionState{}; }
};

extern SelectionState Selection;

void ResetSelection();

/// 1234567 gives "1,234,567".
std::string FormatNumber(int32_t n);

/// The defaults (the catalogue's requirement) changed by the option words
/// among words[2..20] (1-based, words[1] the keyword); each option word read
/// is blanked.
DriveOptions ReadDriveOptions(std::span<std::string> words);

/// The drive menu; sets the installation drive and, from it and the
/// catalogue's directory name, proposes [InstallationDirectory]. With ON
/// DRIVE on the command line that drive is taken without a menu.
void ChooseDrive(int32_t space, const DriveOptions& options, ShowMode show_mode);

/// The directory field: `directory` is proposed and receives the choice,
/// which is checked against the options and the room it needs, and created
/// on a fixed drive unless `no_create`.
void ChooseDirectory(int32_t space, const DriveOptions& options, std::string& directory,
                     bool no_create);

/// The drive menu and the directory field with the catalogue's requirement
/// and room and no RAM-disk or network rule; [InstallationDirectory] is the
/// directory proposed and chosen. Nothing is created.
void SelectAutomatically();

/// What a fetch or a copy without an installation directory runs: while
/// DirectoryInquiry is on, SelectAutomatically and SetInstallationDirectory.
void ChooseInstallationDirectoryWhenAsked();

void HandleDETERMINEINSTALLATIONDRIVE(const common::Instruction& instruction);
void HandleDETERMINEINSTALLATIONDIRECTORY(const common::Instruction& instruction);
void HandleDIRECTORYINQUIRY(const common::Instruction& instruction);

}  // namespace install
