/*
 * Runs a pick-list menu over the items in the global Menu and returns the chosen set with the last
 * highlighted item. RunMenu prepares keys, colours and position, then hands control to the
 * platform's pick list, which calls back into RunningMenu for the items and after keys to update
 * marks and the description box. Item numbers count from 1, while Menu.Items is indexed from 0.
 * Check marks are written into the item texts themselves, so the shared list changes while a menu
 * runs. The key bindings made for one menu are taken out of the shared Menu.Keys before RunMenu
 * returns.
 */
#include "ui/menu.h"

#include <algorithm>

#include "common/text.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace ui {

MenuState Menu;

void MenuState::Reset() {
  *this = MenuState{};
}

namespace {

// The marking itself happens in AfterKey, which receives these two commands from the pick list.
constexpr platform::PickCommand kToggle = platform::PickCommand::kUser1;
constexpr platform::PickCommand kToggleAll = platform::PickCommand::kUser2;

// The row and column whose attribute the menu takes as the background that
// its description box is cleared away in.
constexpr int kBackgroundRow = 19;
constexpr int kBackgroundColumn = 29;
constexpr int kDescriptionRow = 18;

int HalfRounded(int n) {
  return n >= 0 ? (n + 1) / 2 : -((-n + 1) / 2);
}

// Exchanges foreground and background for the selection bar: 0x1F becomes 0xF1. The cast drops the
// bits that the shift moves above the byte.
uint8_t SwapNibbles(uint8_t attr) {
  return static_cast<uint8_t>((attr << 4) | (attr >> 4));
}

platform::PickColours MenuColours(uint8_t attribute) {
  const uint8_t a = Look.MonochromeMode ? Look.MonoAttr : attribute;
  platform::PickColours colours;
  colours.normal = colours.frame = colours.header = a;
  colours.bar = colours.alt_bar = SwapNibbles(a);
  // Clearing bit 3 takes the brightness off the foreground: 0x1F becomes 0x17.
  colours.alt_normal = static_cast<uint8_t>(a & ~0x08);
  return colours;
}

/// The installer's menu keys: the quit key ends the list with its own
/// command, and the digits of the numeric keypad with Num Lock on move.
platform::PickKeyTable InstallerMenuKeys() {
  platform::PickKeyTable keys = platform::DefaultPickKeys();
  // The quit key is read when the table is built, so a later change to it needs another
  // InstallMenuKeys call.
  keys.Bind(Prompts.QuitKey, platform::PickCommand::kQuit);
  keys.Bind('8', platform::PickCommand::kUp);
  keys.Bind('2', platform::PickCommand::kDown);
  keys.Bind('4', platform::PickCommand::kLeft);
  keys.Bind('6', platform::PickCommand::kRight);
  return keys;
}

bool HasDescription(const MenuItem& item) {
  return std::any_of(item.descriptions.begin(), item.descriptions.end(),
                     [](const std::string& line) { return !common::IsBlank(line); });
}

/// The menu while it runs: what the hook changes between keys.
struct RunningMenu {
  const MenuRequest& request;
  platform::PickColours colours;
  // Indexed by item number, so bit 0 stays clear.
  MenuChoice chosen;

  int Count() const { return static_cast<int>(Menu.Items.size()); }
  bool Marking() const { return request.selection == MenuSelection::kSeveral; }

  platform::PickItem Item(int n) const {
    const MenuItem& item = Menu.Items[static_cast<size_t>(n - 1)];
    // A chosen item is flagged as alternative too, so the choice is visible in the colours even
    // with check marks off.
    return {item.text, item.alternative || (Marking() && chosen.test(static_cast<size_t>(n)))};
  }

  // Judges by the first character of the text, not by `chosen`; both toggles take the answer as
  // the item's present state.
  bool ShowsMark(int n) const {
    const std::string& text = Menu.Items[static_cast<size_t>(n - 1)].text;
    return !text.empty() && text[0] == kMarkChar;
  }

  void Toggle(int n) {
    if (ShowsMark(n)) {
      chosen.reset(static_cast<size_t>(n));
    } else {
      chosen.set(static_cast<size_t>(n));
    }
  }

  // The highlighted item decides for the whole list: if it shows a mark all are cleared, otherwise
  // all are set, whatever the others were.
  void ToggleAll(int n) {
    if (ShowsMark(n)) {
      chosen.reset();
      return;
    }
    for (int item = 1; item <= Count(); ++item) chosen.set(static_cast<size_t>(item));
  }

  void ShowMarks() {
    if (!Look.CheckMarksOn || !Marking()) return;
    for (int item = 1; item <= Count(); ++item) {
      std::string& text = Menu.Items[static_cast<size_t>(item - 1)].text;
      // The mark overwrites the first character, so texts of a marking menu need a spare first
      // column. Their length, and with it the list width, stays the same.
      if (!text.empty()) text[0] = chosen.test(static_cast<size_t>(item)) ? kMarkChar : ' ';
    }
  }

  /// The description box of the highlighted item, drawn in place below the
  /// list; an item without one clears the previous box away.
  void ShowDescription(int n) {
    if (n < 1 || n > Count()) return;
    const MenuItem& item = Menu.Items[static_cast<size_t>(n - 1)];
    ClearBoxText();
    // Box lines count from 1, so description k goes to slot k + 1.
    for (size_t k = 0; k < item.descriptions.size(); ++k)
      Prompts.BoxText[k + 1] = item.descriptions[k];
    if (!HasDescription(item)) {
      ClearInPlaceBox();
      return;
    }
    // ShowBox takes a handle, but none is needed afterwards: ClearInPlaceBox removes the box
    // without one.
    Window unused = 0;
    BoxSpec spec;
    spec.x = kCentred;
    spec.y = kDescriptionRow;
    spec.attribute = colours.normal;
    spec.header = "Description";
    spec.mode = BoxMode::kInPlace;
    ShowBox(unused, spec);
  }

  void AfterKey(platform::PickList& list, platform::PickCommand command) {
    const int n = list.highlighted;
    if ((command == kToggle || command == kToggleAll) && n >= 1 && n <= Count()) {
      if (command == kToggle) {
        Toggle(n);
      } else {
        ToggleAll(n);
      }
      // The texts must be updated before the redraw, because the list fetches them again through
      // Item.
      ShowMarks();
      // Toggling all can change every row, a single toggle only the highlighted one.
      if (command == kToggleAll) {
        platform::RedrawPickList(list);
      } else {
        platform::RedrawPickItem(list, n);
      }
    }
    if (Menu.HasDescriptions) ShowDescription(n);
    BoxBrightBackground();
  }

  /// Whether an empty choice of a multiple-choice menu stands; false shows
  /// the menu again.
  bool EmptyChoiceAccepted() const {
    // The two questions read opposite ways: under kDisallow 'N' declines to try again and so lets
    // the empty choice stand, while under kConfirm it takes a 'Y'.
    switch (request.if_none) {
      case IfNoneChosen::kAllow:
        return true;
      case IfNoneChosen::kDisallow:
        return ShowPrompt("You must select at least one of the listed items.  Try again?",
                          kPromptYesNo) == 'N';
      case IfNoneChosen::kConfirm:
        return ShowPrompt("Did you wish to select none of the listed items?", kPromptYesNo) == 'Y';
    }
    return true;
  }
};

int LongestItem() {
  size_t width = 0;
  for (const MenuItem& item : Menu.Items) width = std::max(width, item.text.size());
  return static_cast<int>(width);
}

}  // namespace

void ResetMenus() {
  Menu.Reset();
  // The reset has wiped the key table along with the rest, so the keys must be installed after it.
  InstallMenuKeys();
}

void InstallMenuKeys() {
  Menu.Keys = InstallerMenuKeys();
}

MenuOutcome RunMenu(const MenuRequest& request) {
  RunningMenu menu{request, {}, {}};
  const int count = menu.Count();
  int width = LongestItem();
  int highlighted = request.highlighted;
  // Nobody leaves a menu of this installer with Esc.
  const platform::PickCommand esc_command = Menu.Keys.Find(platform::kKeyEsc);
  Menu.Keys.Unbind(platform::kKeyEsc);
  const platform::CursorState cursor = platform::GetCursor();
  // Read before the menu draws anything, while the cell still shows the screen's own background.
  Look.MenuBackgroundAttr = platform::ReadCell(kBackgroundRow, kBackgroundColumn).attr;
  if (menu.Marking()) {
    Menu.Keys.Bind(platform::kKeySpace, kToggle);
    Menu.Keys.Bind(platform::kKeyF10, kToggleAll);
  }

  // Each pass shows the menu afresh. It repeats when an empty choice is refused or when the list
  // ended with a command other than accept or exit, and keeps the marks and the highlight.
  for (;;) {
    BoxBrightBackground();
    const int header_length = static_cast<int>(request.header.size());
    // With a longest item of 10 and a header of 14 the width becomes 16; a repeated pass then
    // leaves it alone, since 14 is no longer greater.
    if (header_length > width) width = header_length + 2;
    menu.colours = MenuColours(request.attribute);
    Look.PersistentBox = BoxRect{};

    // With descriptions the list must end above the box that starts at row 18; a shadow takes one
    // more row.
    int lowest = Menu.HasDescriptions ? 16 : 23;
    if (Look.ShadowsOn) --lowest;
    int column = request.x + 2;
    if (request.x == kCentred) {
      // With col2 at 80 and a width of 20 this gives HalfRounded(59) = 30, and the list spans
      // columns 30 to 52.
      column = HalfRounded(platform::GetTextWindow().col2 - 1 - width);
    } else if (request.x == kWhereNow) {
      column = platform::WhereX();
    }
    int row = request.y;
    if (request.y == kCentred) {
      // With lowest at 23, five items start at row 9 and 18 items at row 3; longer lists stay at
      // row 3.
      row = count + 5 > lowest ? 3 : HalfRounded(lowest - count);
    } else if (request.y == kWhereNow) {
      row = platform::WhereY();
    }
    // The list needs at least four rows below its first: with lowest at 23, row 19 is the last one
    // accepted.
    if (row > lowest - 4) {
      ShowPrompt("Can't display menu properly.", kPromptAcknowledge);
      QuitInstallation(false);
    }

    platform::PickListSpec list;
    list.col1 = column;
    list.row1 = row;
    list.col2 = column + width + 2;
    list.lowest_row = lowest;
    list.header = request.header;
    list.frame = Look.PopupBorder;
    list.shadow = Look.ShadowsOn;
    list.shadow_attr = Look.ShadowAttr;
    list.colours = menu.colours;
    list.item_count = count;
    list.initial = highlighted;
    list.item = [&menu](int n) { return menu.Item(n); };
    list.keys = &Menu.Keys;
    list.after_key = [&menu](platform::PickList& running, platform::PickCommand command) {
      menu.AfterKey(running, command);
    };
    // The highlighted item's description shows from the start, not only
    // after the first key.
    if (Menu.HasDescriptions)
      menu.ShowDescription(highlighted >= 1 && highlighted <= count ? highlighted : 1);
    const platform::PickResult result = platform::RunPickList(list);
    if (!result.opened) WindowFailure();
    highlighted = result.highlighted;

    if (!menu.Marking()) {
      // A single choice is exactly the highlighted item, so whatever an earlier pass left is
      // cleared first.
      menu.chosen.reset();
      if (highlighted >= 1) menu.chosen.set(static_cast<size_t>(highlighted));
    } else if (menu.chosen.none() && !menu.EmptyChoiceAccepted()) {
      // This comes before the command is looked at, so a quit with nothing marked passes through
      // the same check.
      continue;
    }
    if (result.command == platform::PickCommand::kAccept ||
        result.command == platform::PickCommand::kExit) {
      break;
    }
    // If this returns, the loop shows the menu again.
    if (result.command == platform::PickCommand::kQuit) QuitInstallation(true);
  }

  ClearInPlaceBox();
  Menu.Keys.Unbind(platform::kKeySpace);
  Menu.Keys.Unbind(platform::kKeyF10);
  // kNone means Esc had no binding on entry, so there is nothing to put back.
  if (esc_command != platform::PickCommand::kNone) Menu.Keys.Bind(platform::kKeyEsc, esc_command);
  BoxBrightBackground();
  platform::RestoreCursor(cursor);
  return {menu.chosen, highlighted};
}

}  // namespace ui
