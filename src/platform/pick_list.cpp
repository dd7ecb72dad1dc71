/*
 * Runs a framed list in which keys move a highlight bar, until a command ends it. RunPickList
 * opens the window and loops: NextCommand turns a key into a command, Move applies it to
 * highlighted and top, and the screen is then brought up to date from what changed. Items are
 * numbered from 1, and highlighted is 0 only at the start of an empty list. Item texts are fetched
 * from the provider whenever they are drawn or searched, so they may change while the list runs.
 */
#include "platform/pick_list.h"

#include <algorithm>

#include "common/text.h"
#include "platform/keyboard.h"

namespace platform {

void PickKeyTable::Bind(uint16_t key, PickCommand command) {
  // Removing the old entry first keeps one binding per key, which matters because lookups stop at
  // the first match.
  Unbind(key);
  bindings.emplace_back(key, command);
}

void PickKeyTable::Unbind(uint16_t key) {
  std::erase_if(bindings, [key](const auto& binding) { return binding.first == key; });
}

PickCommand PickKeyTable::Find(uint16_t key) const {
  for (const auto& [bound, command] : bindings) {
    if (bound == key) return command;
  }
  return PickCommand::kNone;
}

PickKeyTable DefaultPickKeys() {
  PickKeyTable keys;
  const std::pair<uint16_t, PickCommand> usual[] = {
      {kKeyUp, PickCommand::kUp},         {CtrlKey('e'), PickCommand::kUp},
      {CtrlKey('w'), PickCommand::kUp},   {kKeyDown, PickCommand::kDown},
      {CtrlKey('z'), PickCommand::kDown}, {CtrlKey('x'), PickCommand::kDown},
      {kKeyPgUp, PickCommand::kPageUp},   {CtrlKey('r'), PickCommand::kPageUp},
      {kKeyPgDn, PickCommand::kPageDown}, {CtrlKey('c'), PickCommand::kPageDown},
      {kKeyLeft, PickCommand::kLeft},     {CtrlKey('s'), PickCommand::kLeft},
      {kKeyRight, PickCommand::kRight},   {CtrlKey('d'), PickCommand::kRight},
      {kKeyHome, PickCommand::kHome},     {kKeyEnd, PickCommand::kEnd},
      {kKeyEnter, PickCommand::kAccept},  {kKeyEsc, PickCommand::kExit},
      {kKeyF1, PickCommand::kHelp},
  };
  for (const auto& [key, command] : usual) keys.Bind(key, command);
  return keys;
}

namespace {

int VisibleRows(const PickList& list) {
  return list.interior.height();
}

int ItemCount(const PickList& list) {
  return list.spec.item_count;
}

/// Keeps the highlighted item on a visible row, scrolling as little as
/// possible.
void ScrollToBar(PickList& list) {
  const int rows = VisibleRows(list);
  if (list.highlighted < list.top) list.top = list.highlighted;
  if (list.highlighted >= list.top + rows) list.top = list.highlighted - rows + 1;
  // Keeps the last page full: 20 items on 5 rows allow top 1..16. The inner max holds top at 1
  // when the items do not fill the window, or when there are none.
  list.top = std::clamp(list.top, 1, std::max(1, ItemCount(list) - rows + 1));
}

char FirstShownChar(const std::string& text) {
  const size_t at = text.find_first_not_of(' ');
  return at == std::string::npos ? '\0' : common::UpperChar(text[at]);
}

/// The next item after the bar (from the top again after the last) whose
/// text begins with the character, blanks before it passed over; 0 for none.
int ItemBeginningWith(const PickList& list, char typed) {
  const char wanted = common::UpperChar(typed);
  const int count = ItemCount(list);
  for (int step = 1; step <= count; ++step) {
    // Turns the 1-based number to 0-based for the wrap and back again. With 5 items and the bar on
    // 4, the steps visit 5, 1, 2, 3 and finally 4 itself.
    const int item = (list.highlighted - 1 + step) % count + 1;
    if (FirstShownChar(list.spec.item(item).text) == wanted) return item;
  }
  return 0;
}

void Move(PickList& list, PickCommand command) {
  const int count = ItemCount(list);
  // An empty list has nothing to move to, and the clamps below would put the bar on an item that
  // does not exist.
  if (count == 0) return;
  const int rows = VisibleRows(list);
  int& bar = list.highlighted;
  switch (command) {
    case PickCommand::kUp:
      bar = std::max(1, bar - 1);
      break;
    case PickCommand::kDown:
      bar = std::min(count, bar + 1);
      break;
    case PickCommand::kPageUp:
      bar = std::max(1, bar - rows);
      list.top = std::max(1, list.top - rows);
      break;
    case PickCommand::kPageDown:
      bar = std::min(count, bar + rows);
      // Top moves with the bar so that the bar keeps its row: with 5 rows, bar 3 and top 1 become
      // 8 and 6. Near the end top may overshoot here; ScrollToBar brings it back.
      list.top += rows;
      break;
    case PickCommand::kHome:
      bar = 1;
      break;
    case PickCommand::kEnd:
      bar = count;
      break;
    default:
      return;
  }
  ScrollToBar(list);
}

// The second key of a Ctrl-Q pair: R the first item, C the last.
PickCommand CtrlQCommand(uint16_t key) {
  if (IsExtendedKey(key)) return PickCommand::kNone;
  // Setting bit 6 turns a control code into its letter, so Ctrl-R (12h) becomes 52h, 'R'. The
  // second key thus works as r, R or Ctrl-R.
  switch (common::UpperChar(static_cast<char>(key & 0xFF)) | 0x40) {
    case 'R':
      return PickCommand::kHome;
    case 'C':
      return PickCommand::kEnd;
    default:
      return PickCommand::kNone;
  }
}

// Reads one key (two for a Ctrl-Q pair) and gives its command; a typed
// character without a binding moves the bar to the next item beginning with it.
uint16_t NextKey(const PickList& list) {
  return list.spec.read_key ? list.spec.read_key() : ReadKeyOrRestart();
}

PickCommand NextCommand(PickList& list, const PickKeyTable& keys) {
  // Searches the table itself instead of calling Find, whose kNone does not tell an unbound key
  // from one bound to kNone. Only an unbound key may go on to the Ctrl-Q pair or the search by
  // letter.
  const uint16_t key = NextKey(list);
  const auto bound = std::find_if(keys.bindings.begin(), keys.bindings.end(),
                                  [key](const auto& binding) { return binding.first == key; });
  if (bound != keys.bindings.end()) return bound->second;
  if (key == CtrlKey('q')) return CtrlQCommand(NextKey(list));
  if (!IsExtendedKey(key) && (key & 0xFF) > 0x20 && ItemCount(list) > 0) {
    const int item = ItemBeginningWith(list, static_cast<char>(key & 0xFF));
    if (item != 0) {
      list.highlighted = item;
      ScrollToBar(list);
    }
  }
  return PickCommand::kNone;
}

}  // namespace

void RedrawPickItem(PickList& list, int item) {
  // The test against the item count also keeps the provider from being asked for items that do not
  // exist, when the window has more rows than the list.
  if (item < list.top || item >= list.top + VisibleRows(list) || item > ItemCount(list)) return;
  const PickItem shown = list.spec.item(item);
  const PickColours& colours = list.spec.colours;
  const bool bar = item == list.highlighted;
  const uint8_t attr = shown.alternative ? (bar ? colours.alt_bar : colours.alt_normal)
                                         : (bar ? colours.bar : colours.normal);
  std::string cells = common::CutText(shown.text, static_cast<size_t>(list.interior.width()));
  // Padding carries the bar across the full width and wipes what a longer text left behind.
  cells.resize(static_cast<size_t>(list.interior.width()), ' ');
  WriteText(list.interior.row1 + item - list.top, list.interior.col1, attr, cells);
}

void RedrawPickList(PickList& list) {
  FillRect(list.interior.row1, list.interior.col1, list.interior.row2, list.interior.col2, ' ',
           list.spec.colours.normal);
  for (int item = list.top; item < list.top + VisibleRows(list); ++item) RedrawPickItem(list, item);
}

PickResult RunPickList(const PickListSpec& spec) {
  WindowSpec window;
  window.x1 = spec.col1;
  window.x2 = spec.col2;
  window.y1 = spec.row1;
  // The frame takes two rows: 3 items from row1 5 give y2 9, with the items on rows 6 to 8. An
  // empty list still gets one blank row.
  window.y2 = std::min(spec.lowest_row, spec.row1 + std::max(spec.item_count, 1) + 1);
  window.frame = spec.frame;
  window.body_attr = spec.colours.normal;
  window.frame_attr = spec.colours.frame;
  window.header_attr = spec.colours.header;
  window.header = spec.header;
  window.shadow = spec.shadow;
  window.shadow_attr = spec.shadow_attr;

  PickResult result;
  PickList list{spec, 0, {}, 1, 1};
  const CursorState cursor = GetCursor();
  if (!OpenWindow(window, list.window)) return result;
  result.opened = true;
  list.interior = WindowInterior(list.window);
  const bool in_range = spec.initial >= 1 && spec.initial <= spec.item_count;
  list.highlighted = spec.item_count == 0 ? 0 : in_range ? spec.initial : 1;
  ScrollToBar(list);
  SetCursorHidden(true);
  RedrawPickList(list);

  // Declared outside the loop because keys may refer to it for as long as the list runs.
  const PickKeyTable defaults = spec.keys == nullptr ? DefaultPickKeys() : PickKeyTable{};
  const PickKeyTable& keys = spec.keys == nullptr ? defaults : *spec.keys;
  for (;;) {
    const int before = list.highlighted;
    const int top_before = list.top;
    const PickCommand command = NextCommand(list, keys);
    Move(list, command);
    if (list.top != top_before) {
      RedrawPickList(list);
    } else if (list.highlighted != before) {
      // The bar has already moved, so this draws the old item in its ordinary colours.
      RedrawPickItem(list, before);
      RedrawPickItem(list, list.highlighted);
    }
    // Runs after the screen shows the new position and also for a command that ends the list. A
    // hook that changes list.highlighted on that last call changes the result too.
    if (spec.after_key) spec.after_key(list, command);
    if (EndsPickList(command)) {
      result.command = command;
      break;
    }
  }
  result.highlighted = list.highlighted;
  CloseWindow(list.window);
  RestoreCursor(cursor);
  return result;
}

}  // namespace platform
