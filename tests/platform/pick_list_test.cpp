// The pick list on a plain screen: the window it opens, the colours of its
// items and bar, and tables of keys with the bar position and the item on
// the first row they lead to.
#include "platform/pick_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/run_end.h"
#include "platform/screen_support.h"

namespace platform {
namespace {

// Four different values, so that a cell's attribute tells both which kind of item it belongs to
// and whether the bar is on it.
constexpr uint8_t kNormal = 0x3F, kBar = 0xF3, kAltNormal = 0x37, kAltBar = 0xE3;

/// Where the bar and the first row were when a key was asked for.
struct Seen {
  // Items count from 1; an empty list has 0 here.
  int highlighted;
  int top;
};

// Tests fill in spec_ through Items or NumberedItems and call Run. The list then fetches each text
// through spec_.item and reports each handled key to after_key, which notes the command and passes
// it to hook_. Since the window is closed when Run returns, what it shows must be looked at from
// hook_.
class PickListTest : public testing::ScreenTest {
 protected:
  void SetUp() override {
    testing::ScreenTest::SetUp();
    spec_.col1 = 10;
    spec_.row1 = 3;
    spec_.col2 = 25;
    spec_.lowest_row = 8;  // four rows of items at most
    spec_.header = "Pick";
    spec_.colours = {kNormal, 0x30, 0x31, kBar, kAltNormal, kAltBar};
    // Item numbers start at 1, the vector at 0. Texts are read from items_ at each call, so a hook
    // can change them and redraw; at() throws on a number outside the list.
    spec_.item = [this](int n) {
      return PickItem{items_.at(static_cast<size_t>(n - 1)), alternative_.count(n) > 0};
    };
    spec_.after_key = [this](PickList& list, PickCommand command) {
      commands_.push_back(command);
      if (hook_) hook_(list, command);
    };
  }

  void Items(std::vector<std::string> items) {
    items_ = std::move(items);
    // The count must follow items_, or the list would ask for items that aren't there or leave
    // some out.
    spec_.item_count = static_cast<int>(items_.size());
  }
  // Each text begins with a blank, so the words stand one cell away from the frame.
  void NumberedItems(int count) {
    std::vector<std::string> items;
    for (int n = 1; n <= count; ++n) items.push_back(" Item " + std::to_string(n));
    Items(items);
  }

  /// Runs the list with the keys; notes the bar and the first row at every wait.
  PickResult Run(std::string_view keys) {
    std::string error;
    EXPECT_TRUE(LoadKeyScript(keys, error)) << error;
    // Null until the first key has been handled, so the wait for the first key adds nothing to
    // seen_. "Down Down Enter" leaves two entries, one after each Down.
    PickList* running = nullptr;
    spec_.read_key = [this, &running] {
      if (running != nullptr) seen_.push_back({running->highlighted, running->top});
      return ReadKeyOrRestart();
    };
    // The hook hands out the running list; the first wait comes before it.
    auto hook = spec_.after_key;
    // Wraps the fixture's hook to catch the list's address, which is of use only while RunPickList
    // is running.
    spec_.after_key = [&running, hook](PickList& list, PickCommand command) {
      running = &list;
      hook(list, command);
    };
    const PickResult result = RunPickList(spec_);
    // Puts the plain hook back. Otherwise a second Run in the same test would wrap this wrapper,
    // which refers to a local of the finished call.
    spec_.after_key = hook;
    return result;
  }

  PickListSpec spec_;
  std::vector<std::string> items_;
  std::set<int> alternative_;
  std::vector<PickCommand> commands_;
  std::vector<Seen> seen_;
  std::function<void(PickList&, PickCommand)> hook_;
};

TEST_F(PickListTest, WindowIsNoTallerThanTheItemsNeed) {
  Items({" One", " Two"});
  std::vector<std::string> rows;
  // Runs after every key and appends six rows each time. The first six entries, from Down, are the
  // ones checked.
  hook_ = [&rows](PickList&, PickCommand) {
    for (int row = 3; row <= 8; ++row) rows.push_back(testing::RowTrimmed(row));
  };
  Run("Down Enter");
  ASSERT_GE(rows.size(), 6u);
  // Screen columns count from 1, so column 10 is index 9. Columns 10 to 25 leave 14 cells between
  // the corners: "Pick" takes 4, with 5 line characters on each side.
  EXPECT_EQ(rows[0].substr(9), "\xDA\xC4\xC4\xC4\xC4\xC4Pick\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(rows[1].substr(9), "\xB3 One          \xB3");
  EXPECT_EQ(rows[2].substr(9), "\xB3 Two          \xB3");
  EXPECT_EQ(rows[3].substr(9), "\xC0" + std::string(14, '\xC4') + "\xD9");
  EXPECT_EQ(rows[4], "") << "the window ends after the items";
  EXPECT_EQ(testing::RowTrimmed(4), "") << "closed, what it covered is back";
}

TEST_F(PickListTest, ItemsAndBarInTheirColours) {
  Items({" One", " Two", " Three"});
  alternative_ = {2, 3};
  std::vector<std::vector<uint8_t>> attrs;
  hook_ = [&attrs](PickList&, PickCommand) {
    // Reads the first inner cell of the three items, the last inner cell of the first item, the
    // frame's corner and the P of the header, which starts in column 16.
    attrs.push_back({ReadCell(4, 11).attr, ReadCell(5, 11).attr, ReadCell(6, 11).attr,
                     ReadCell(4, 24).attr, ReadCell(3, 10).attr, ReadCell(3, 16).attr});
  };
  Run("Down Down Enter");
  ASSERT_EQ(attrs.size(), 3u);
  // The bar spans the interior, frame and header have their own colours.
  EXPECT_EQ(attrs[0], (std::vector<uint8_t>{kNormal, kAltBar, kAltNormal, kNormal, 0x30, 0x31}));
  // The second Down moves the bar to item 3, and item 2 gets its alternative colour back, not the
  // normal one.
  EXPECT_EQ(attrs[1], (std::vector<uint8_t>{kNormal, kAltNormal, kAltBar, kNormal, 0x30, 0x31}));
}

TEST_F(PickListTest, FirstBarIsTheInitialItemOrTheFirst) {
  NumberedItems(3);
  // 0 and 4 lie outside the items 1 to 3, so the bar falls back to the first item.
  for (const auto& [initial, bar] : std::vector<std::pair<int, int>>{{3, 3}, {0, 1}, {4, 1}}) {
    spec_.initial = initial;
    EXPECT_EQ(Run("Enter").highlighted, bar) << initial;
  }
}

struct MoveCase {
  const char* keys;
  int count;
  int highlighted;  // where the bar ends
  int top;          // the item on the first row before the last key
};

TEST_F(PickListTest, KeysMoveTheBarAndTheListScrolls) {
  // Four rows show. Four Downs put the bar on 5, one past the last row, so the top becomes 2. End
  // gives 10 with top 10 - 3 = 7. PgDn moves bar and top by four, from 1 to 5, and further pages
  // stop at 10 and 7. From the end, PgUp gives 6 and 3, while four Ups reach 6, one above the top
  // row, and scroll by one.
  const std::vector<MoveCase> cases = {
      {"Down Down Enter", 10, 3, 1},
      {"Up Enter", 10, 1, 1},
      {"Down Down Down Down Enter", 10, 5, 2},
      {"End Enter", 10, 10, 7},
      {"End Up Up Up Up Enter", 10, 6, 6},
      {"PgDn Enter", 10, 5, 5},
      {"PgDn PgDn PgDn Enter", 10, 10, 7},
      {"End PgUp Enter", 10, 6, 3},
      {"End Home Enter", 10, 1, 1},
      {"Ctrl-Q c Enter", 10, 10, 7},
      {"End Ctrl-Q Ctrl-R Enter", 10, 1, 1},
      {"Ctrl-Z Ctrl-X Ctrl-E Enter", 10, 2, 1},
      {"Ctrl-C Ctrl-W Enter", 10, 4, 4},
      {"Left Right F1 Enter", 10, 1, 1},
      {"Down Down Enter", 2, 2, 1},
      {"End Enter", 254, 254, 251},
  };
  for (const MoveCase& c : cases) {
    NumberedItems(c.count);
    // Run only appends to seen_, so entries of the previous row would otherwise stay.
    seen_.clear();
    const PickResult result = Run(c.keys);
    EXPECT_EQ(result.highlighted, c.highlighted) << c.keys;
    EXPECT_EQ(result.command, PickCommand::kAccept) << c.keys;
    ASSERT_FALSE(seen_.empty()) << c.keys;
    // Enter moves nothing, so the last wait already shows the final bar.
    EXPECT_EQ(seen_.back().highlighted, c.highlighted) << c.keys;
    EXPECT_EQ(seen_.back().top, c.top) << c.keys;
  }
}

TEST_F(PickListTest, ScrolledRowsShowTheirItems) {
  NumberedItems(254);
  std::vector<std::string> rows;
  hook_ = [&rows](PickList&, PickCommand) {
    // Overwritten at each key, so the rows as Enter left them remain. Rows 4 and 7 are the first
    // and last rows of items.
    rows = {testing::RowTrimmed(4), testing::RowTrimmed(7)};
  };
  Run("End Enter");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(10), " Item 251     \xB3");
  EXPECT_EQ(rows[1].substr(10), " Item 254     \xB3");
  // This cell lay inside the window; the attribute it had before is back.
  EXPECT_EQ(ReadCell(7, 12).attr, 0x07) << "closed again";
}

TEST_F(PickListTest, TypedCharacterGoesToTheNextItemBeginningWithIt) {
  Items({"  apple", "  Banana", "  avocado", "  cherry", "  Apricot"});
  // The search starts below the bar, skips leading blanks, ignores case and wraps round. From
  // "apple" the first a finds "avocado" (3), the second "Apricot" (5), the third "apple" again
  // (1). With no match, as for z, the bar stays.
  for (const auto& [keys, bar] : std::vector<std::pair<std::string, int>>{{"a Enter", 3},
                                                                          {"a a Enter", 5},
                                                                          {"a a a Enter", 1},
                                                                          {"B Enter", 2},
                                                                          {"z Enter", 1},
                                                                          {"c Enter", 4}}) {
    EXPECT_EQ(Run(keys).highlighted, bar) << keys;
  }
}

TEST_F(PickListTest, EndingCommandsAndTheirKeys) {
  NumberedItems(3);
  PickKeyTable keys = DefaultPickKeys();
  keys.Bind(CtrlKey('x'), PickCommand::kQuit);
  // The spec keeps a pointer: the table must outlive the runs, and the Unbind further down takes
  // effect in the next Run without setting it again.
  spec_.keys = &keys;
  EXPECT_EQ(Run("Down Esc").command, PickCommand::kExit);
  EXPECT_EQ(Run("Ctrl-X").command, PickCommand::kQuit);
  keys.Unbind(kKeyEsc);
  const PickResult result = Run("Esc Down Enter");
  EXPECT_EQ(result.command, PickCommand::kAccept) << "Esc without a command does nothing";
  EXPECT_EQ(result.highlighted, 2);
}

TEST_F(PickListTest, HookSeesEveryKeyAndRedrawsWhatItChanged) {
  Items({"  One", "  Two", "  Three"});
  PickKeyTable keys = DefaultPickKeys();
  keys.Bind(kKeySpace, PickCommand::kUser1);
  keys.Bind(kKeyF10, PickCommand::kUser2);
  spec_.keys = &keys;
  hook_ = [this](PickList& list, PickCommand command) {
    if (command == PickCommand::kUser1) {
      items_[static_cast<size_t>(list.highlighted - 1)][0] = '*';
      // The redraw fetches the text through spec_.item, so items_ has to be changed before this
      // call.
      RedrawPickItem(list, list.highlighted);
    }
    if (command == PickCommand::kUser2) {
      for (std::string& item : items_) item[0] = '+';
      RedrawPickList(list);
    }
  };
  std::vector<std::string> shown;
  auto record = hook_;
  hook_ = [&shown, record](PickList& list, PickCommand command) {
    // The recorded hook comes first, so the rows are read after its redraw.
    record(list, command);
    shown.push_back(testing::RowTrimmed(4).substr(10, 6) + "|" +
                    testing::RowTrimmed(5).substr(10, 6));
  };
  Run("Space Down x F10 Enter");
  // x matches no item and has no command, yet the hook is still called for it, with kNone.
  EXPECT_EQ(commands_,
            (std::vector<PickCommand>{PickCommand::kUser1, PickCommand::kDown, PickCommand::kNone,
                                      PickCommand::kUser2, PickCommand::kAccept}));
  ASSERT_EQ(shown.size(), 5u);
  // Index 10 is the first cell inside the frame, so the mark replaces the item's first blank.
  // Entry 0 follows Space, which redrew one item, and entry 3 follows F10, which redrew them all.
  EXPECT_EQ(shown[0], "* One |  Two ");
  EXPECT_EQ(shown[3], "+ One |+ Two ");
}

TEST_F(PickListTest, AWindowOffTheScreenOpensNothing) {
  NumberedItems(3);
  // One column past the right edge of an 80-column screen. The call returns unopened and no key
  // reaches the hook.
  spec_.col2 = 81;
  const PickResult result = Run("Enter");
  EXPECT_FALSE(result.opened);
  EXPECT_TRUE(commands_.empty());
}

TEST_F(PickListTest, NoItemsShowAnEmptyRowAndHighlightNothing) {
  Items({});
  // Neither Down nor a typed letter may look for an item here, since at() would throw on the empty
  // vector. Enter still ends the list.
  const PickResult result = Run("Down a Enter");
  EXPECT_TRUE(result.opened);
  EXPECT_EQ(result.highlighted, 0);
}

// A key has at most one command: Bind on a bound key replaces it, and Find gives kNone for a key
// without one. The table needs no screen, so this is a plain TEST.
TEST(PickKeyTable, BindReplacesAndUnbindRemoves) {
  PickKeyTable keys = DefaultPickKeys();
  EXPECT_EQ(keys.Find(CtrlKey('x')), PickCommand::kDown) << "the toolkit's own binding";
  keys.Bind(CtrlKey('x'), PickCommand::kQuit);
  EXPECT_EQ(keys.Find(CtrlKey('x')), PickCommand::kQuit);
  keys.Unbind(kKeyEsc);
  EXPECT_EQ(keys.Find(kKeyEsc), PickCommand::kNone);
  EXPECT_EQ(keys.Find('q'), PickCommand::kNone);
}

}  // namespace
}  // namespace platform
