// Menus: a framed list of items with a highlight bar, from which the user
// chooses one item, or marks several with Space (F10 marks or clears them
// all). Each item may carry up to four lines of description, shown in a box
// below the list while the item is highlighted. The script's GETMENUCHOICE
// fills the item table from its lines; the drive menus fill it with drives.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pick_list.h"

namespace ui {

/// Item numbers 1..255 (bit 0 unused): the chosen items of a menu.
using MenuChoice = std::bitset<256>;

/// The most items a menu holds; reading one more is "menu overflow".
constexpr int kMaxMenuItems = 254;
constexpr int kMaxDescriptionLines = 4;
/// The mark shown in the first column of a chosen item (CP437 251).
constexpr char kMarkChar = static_cast<char>(0xFB);

struct MenuItem {
  std::string text;  // up to 80 characters, the mark column first
  std::array<std::string, kMaxDescriptionLines> descriptions;
  bool alternative = false;  // drawn in the alternative colours (a drive short of space)
};

struct MenuState {
  std::vector<MenuItem> Items;  // item n is Items[n - 1]
  bool HasDescriptions = false;
  /// The menu list's keys: the toolkit's bindings with the quit key and the
  /// numeric keypad's digits as the start-up probe sets them up.
  platform::PickKeyTable Keys;

  void Reset();
};

extern MenuState Menu;

/// Empties the item table and sets the menu keys up as at start-up.
void ResetMenus();
/// The menu keys of the start-up probe: the toolkit's bindings, with the
/// quit key giving the quit command and the keypad digits 8, 2, 4 and 6
/// (Num Lock on) moving up, down, left and right.
void InstallMenuKeys();

/// Whether several items can be marked.
enum class MenuSelection : bool { kOne = false, kSeveral = true };
/// What a multiple-choice menu does when nothing is marked.
enum class IfNoneChosen : uint8_t { kConfirm, kAllow, kDisallow };

struct MenuRequest {
  int highlighted = 1;  // 0 or beyond the items: 1
  uint8_t attribute = 0;
  MenuSelection selection = MenuSelection::kOne;
  IfNoneChosen if_none = IfNoneChosen::kConfirm;
  std::string header;
  int x = 255;  // 255 centred, 254 the cursor column, otherwise the column less 2
  int y = 255;  // 255 centred, 254 the cursor row, otherwise the top row
};

struct MenuOutcome {
  MenuChoice chosen;
  int highlighted = 0;  // the item the bar was on
};

/// Shows the items of Menu.Items and returns when the user has chosen. Esc
/// does nothing here; the quit key asks for confirmation. Ends the run with
/// "Can't display menu properly." when the list would start too low.
MenuOutcome RunMenu(const MenuRequest& request);

}  // namespace ui
