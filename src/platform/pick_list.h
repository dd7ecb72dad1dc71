// The pick list of the window toolkit: a framed window listing items, one per
// row, with a highlight bar the user moves and a command that ends it. The
// program gives the items through a provider, binds keys to commands in a key
// table (its own commands beside the list's), and may change and redraw
// items from a hook that runs after every key.
//
//   Up, Down, PgUp, PgDn, Home, End   move the bar (the list scrolls)
//   Ctrl-Q R, Ctrl-Q C                 first and last item
//   a typed character that no binding takes   the next item beginning with it
//   Enter                              accept;  Esc  exit
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows.h"

namespace platform {

enum class PickCommand : uint8_t {
  kNone,  // no command: the key does nothing (a typed character still searches)
  kUp,
  kDown,
  kPageUp,
  kPageDown,
  kLeft,  // one column: nothing to move to
  kRight,
  kHome,
  kEnd,
  kHelp,  // nothing to show
  // Commands that end the list.
  kAccept,
  kExit,
  kQuit,
  // The program's own commands: they leave the list running and are for the
  // after-key hook to act on.
  kUser1,
  kUser2,
  kUser3,
  kUser4,
};

/// True for the commands that end the list.
constexpr bool EndsPickList(PickCommand command) {
  return command == PickCommand::kAccept || command == PickCommand::kExit ||
         command == PickCommand::kQuit;
}

/// Keys and the commands they give. A key bound to kNone has no command.
struct PickKeyTable {
  std::vector<std::pair<uint16_t, PickCommand>> bindings;

  /// Binds a key, replacing what it gave before.
  void Bind(uint16_t key, PickCommand command);
  /// Takes a key's binding away (it then has no command).
  void Unbind(uint16_t key);
  PickCommand Find(uint16_t key) const;  // kNone when unbound
};

/// The toolkit's usual bindings: Up/Ctrl-E/Ctrl-W, Down/Ctrl-Z/Ctrl-X,
/// PgUp/Ctrl-R, PgDn/Ctrl-C, Left/Ctrl-S, Right/Ctrl-D, Home, End, Enter,
/// Esc and F1.
PickKeyTable DefaultPickKeys();

/// The six colours of a list.
struct PickColours {
  uint8_t normal = kDefaultAttr;  // items
  uint8_t frame = kDefaultAttr;
  uint8_t header = kDefaultAttr;
  uint8_t bar = kDefaultAttr;         // the highlighted item
  uint8_t alt_normal = kDefaultAttr;  // items the provider calls alternative
  uint8_t alt_bar = kDefaultAttr;     // the highlighted item when it is one
};

/// What the provider gives for one item.
struct PickItem {
  std::string text;          // CP437; cut or padded to the interior width
  bool alternative = false;  // shown in the alternative colours (marked items)
};

struct PickList;

struct PickListSpec {
  /// The window: left and right column of its frame, its top row, and the
  /// lowest row it may reach; it is no taller than the items need.
  int col1 = 1, row1 = 1, col2 = kScreenCols, lowest_row = kScreenRows;
  std::string header;
  FrameChars frame = kFrameSingle;
  bool shadow = false;
  uint8_t shadow_attr = kDefaultAttr;
  PickColours colours;
  int item_count = 0;
  int initial = 1;                         // the item highlighted first; outside 1..item_count: 1
  std::function<PickItem(int item)> item;  // items are numbered 1..item_count
  const PickKeyTable* keys = nullptr;      // nullptr: DefaultPickKeys()
  /// Called after every key with the command it gave (kNone for a key with
  /// none), before a command that ends the list takes effect.
  std::function<void(PickList& list, PickCommand command)> after_key;
  /// Where the keys come from; empty: ReadKeyOrRestart.
  std::function<uint16_t()> read_key;
};

/// A list while it runs; the after-key hook receives it.
struct PickList {
  const PickListSpec& spec;
  WindowId window = 0;
  TextWindow interior;
  int highlighted = 1;
  int top = 1;  // the item on the first row
};

/// Draws one item again (what the provider gives for it now); nothing when
/// it is scrolled out of view.
void RedrawPickItem(PickList& list, int item);
/// Draws every visible item again.
void RedrawPickList(PickList& list);

struct PickResult {
  bool opened = false;  // false: the window could not be opened, nothing shown
  int highlighted = 0;
  PickCommand command = PickCommand::kNone;
};

/// Opens the list window, runs the list until a command ends it and closes
/// the window again (what it covered comes back). The cursor is hidden while
/// it runs and put back afterwards.
PickResult RunPickList(const PickListSpec& spec);

}  // namespace platform
