// The sandbox: no DOS path, name, device name or symbolic link reaches a host
// file outside the drive's directory. Every case runs a hostile call and then
// checks that the "outside" tree is exactly as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "platform/dosfs.h"
#include "platform/drive_fixture.h"
#include "platform/drives.h"

namespace platform_test {
namespace {

using platform::OpenMode;

// Sets up a drive C: holding ordinary files next to links that lead out of it, then lets each test
// attack it. TearDown compares the outside tree with the copy taken in SetUp, so a test gets that
// check without asking for it. A new test must not change "outside" itself, even through host
// calls, or it fails there.
class SandboxTest : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    Map('C', "c");
    MakeDir("c/SUB/INNER");
    WriteHost("c/SUB/INNER/FILE.TXT", "inside");
    WriteHost("c/VICTIM.TXT", "victim");
    // Links that leave the drive: relative and absolute, to a directory and to a file.
    Link("../outside", "c/OUTREL");
    Link(Host("outside").string(), "c/OUTABS");
    Link("../outside/SECRET.TXT", "c/SECRETLN");
    // The host reads a relative target from the directory that holds the link: from c/SUB, one
    // ".." reaches c and the second leaves the drive.
    Link("../../outside", "c/SUB/UPOUT");  // escapes from a subdirectory
    // Goes down before it goes up: INNER, back to SUB, to c, then out. A check that looked only
    // for a leading ".." would let it through.
    Link("INNER/../../../outside", "c/SUB/TWISTED");
    // Points at itself, so resolving it never ends. The walk has to give up rather than hang.
    Link("LOOP", "c/LOOP");
    // Links that stay inside are followed.
    Link("SUB/INNER", "c/INLINK");
    // Read from c/SUB, so this is c/VICTIM.TXT: the ".." climbs but stays within the drive.
    Link("../VICTIM.TXT", "c/SUB/VICLINK");
    // Leads back to the drive's root, so a path can pass through SUB and PARENT again and again
    // and still be valid.
    Link("..", "c/SUB/PARENT");
    // Taken last, once the links stand, so it holds the state every test has to leave behind.
    outside_before_ = Snapshot("outside");
  }

  // The comparison comes before the base TearDown, so it does not depend on what that leaves of
  // the tree. It is an EXPECT because an ASSERT would return early and skip the base TearDown.
  void TearDown() override {
    EXPECT_EQ(Snapshot("outside"), outside_before_) << "a host file outside the drive changed";
    DriveFixture::TearDown();
  }

  // The target is stored as written and read from the link's own directory, while the link's path
  // goes through Host. A failed ASSERT leaves only this helper; the calling test runs on.
  void Link(const std::string& target, const std::string& link) {
    ASSERT_EQ(symlink(target.c_str(), Host(link).c_str()), 0) << link;
  }

  std::map<std::string, std::string> outside_before_;
};

TEST_F(SandboxTest, DotDotStopsAtTheDriveRoot) {
  // Each path carries its own number, so a misplaced file shows which spelling got through. They
  // mix both kinds of slash, and the fourth has no drive letter.
  const char* paths[] = {
      "C:\\..\\ESCAPE1.TXT", "C:\\..\\..\\..\\ESCAPE2.TXT", "C:\\SUB\\..\\..\\..\\ESCAPE3.TXT",
      "..\\..\\ESCAPE4.TXT", "C:/../../ESCAPE5.TXT",        "C:\\SUB/..\\../ESCAPE6.TXT"};
  for (const char* path : paths) {
    int handle = platform::DosCreate(path);
    ASSERT_GE(handle, 0) << path;
    platform::DosWrite(handle, "x", 1);
    platform::DosClose(handle);
  }
  // The bound must match the number of paths above. Finding the file in the drive's root is the
  // stronger half: it shows that surplus ".." steps were dropped, not that the call failed.
  for (int i = 1; i <= 6; ++i) {
    std::string name = "ESCAPE" + std::to_string(i) + ".TXT";
    EXPECT_TRUE(fs::exists(Host("c/" + name))) << name << " belongs in the drive's root";
    EXPECT_FALSE(fs::exists(root_ / name)) << name;
    EXPECT_FALSE(fs::exists(root_.parent_path() / name)) << name;
  }
  // The surplus ".." steps vanish here too, and the directory reported back is the cleaned one,
  // without drive letter or leading backslash.
  ASSERT_TRUE(platform::DosChangeDir("C:\\..\\..\\SUB"));
  std::string current;
  platform::DosGetCurrentDir(0, current);
  EXPECT_EQ(current, "SUB");
}

// Each hostile call through a link that leaves the drive fails as if the name
// were not there.
TEST_F(SandboxTest, LinksThatLeaveTheDriveAreNotFollowed) {
  // The call returns true when the hostile act succeeded, so the loop expects false from each.
  // Calls that return a handle are turned into a bool with ">= 0".
  struct Case {
    const char* what;
    std::function<bool()> call;
  } cases[] = {
      {"open through relative link",
       [] { return platform::DosOpen("C:\\OUTREL\\SECRET.TXT", OpenMode::kRead) >= 0; }},
      {"open through absolute link",
       [] { return platform::DosOpen("C:\\OUTABS\\SECRET.TXT", OpenMode::kReadWrite) >= 0; }},
      {"open a file link",
       [] { return platform::DosOpen("C:\\SECRETLN", OpenMode::kReadWrite) >= 0; }},
      {"create through link", [] { return platform::DosCreate("C:\\OUTREL\\NEW.TXT") >= 0; }},
      {"create over a file link", [] { return platform::DosCreate("C:\\SECRETLN") >= 0; }},
      {"create through nested link",
       [] { return platform::DosCreate("C:\\SUB\\UPOUT\\SECRET.TXT") >= 0; }},
      {"create through twisted link",
       [] { return platform::DosCreate("C:\\SUB\\TWISTED\\SECRET.TXT") >= 0; }},
      {"erase through link", [] { return platform::DosErase("C:\\OUTABS\\SECRET.TXT"); }},
      {"erase the file link", [] { return platform::DosErase("C:\\SECRETLN"); }},
      {"rename out of link",
       [] { return platform::DosRenameFile("C:\\OUTREL\\SECRET.TXT", "C:\\GOT.TXT"); }},
      {"rename into link",
       [] { return platform::DosRenameFile("C:\\VICTIM.TXT", "C:\\OUTREL\\VICTIM.TXT"); }},
      {"rename the link", [] { return platform::DosRenameFile("C:\\OUTREL", "C:\\RENAMED"); }},
      {"mkdir through link", [] { return platform::DosMakeDir("C:\\OUTABS\\NEWDIR"); }},
      {"rmdir through link", [] { return platform::DosRemoveDir("C:\\OUTREL\\DEEP"); }},
      {"chdir into link", [] { return platform::DosChangeDir("C:\\OUTREL"); }},
      {"set attributes through link",
       [] {
         return platform::DosSetAttributes("C:\\OUTREL\\SECRET.TXT", platform::kAttrReadOnly);
       }},
      {"set attributes of file link",
       [] {
         return platform::DosSetAttributes("C:\\SECRETLN",
                                           platform::kAttrReadOnly | platform::kAttrHidden);
       }},
      {"get attributes through link",
       [] {
         // Left unset on purpose of the test: only the return value counts, since the call has to
         // fail.
         uint8_t attr;
         return platform::DosGetAttributes("C:\\OUTABS\\SECRET.TXT", attr);
       }},
      {"search through link",
       [] {
         platform::SearchRecord record;
         return platform::DosFindFirst("C:\\OUTREL\\*.*", 0x37, record);
       }},
      {"link loop", [] { return platform::DosOpen("C:\\LOOP", OpenMode::kRead) >= 0; }},
  };
  // Besides failing, a call must not raise a critical error: a link that leaves the drive is an
  // ordinary DOS failure, not a broken disk.
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    platform::DosOutcome outcome = platform::TakeDosOutcome();
    EXPECT_FALSE(outcome.critical.occurred) << c.what;
  }
  // The erase and create cases above named this link directly. is_symlink looks at the link and
  // not at its target, so a plain file put in its place would fail here.
  EXPECT_TRUE(fs::is_symlink(Host("c/SECRETLN"))) << "the link itself stays";
  // The rename into OUTREL would have carried this file out of the drive.
  EXPECT_EQ(ReadHost("c/VICTIM.TXT"), "victim");
}

TEST_F(SandboxTest, LinksThatLeaveAreInvisibleAndLinksInsideAreFollowed) {
  platform::SearchRecord record;
  std::vector<std::string> names;
  for (bool found = platform::DosFindFirst("C:\\*.*", 0x37, record); found;
       found = platform::DosFindNext(record)) {
    names.push_back(record.name);
  }
  // The root also holds OUTREL, OUTABS, SECRETLN and LOOP. The whole vector is compared, so those
  // four must be missing and the rest must come in this order.
  EXPECT_EQ(names, (std::vector<std::string>{"INLINK", "SUB", "VICTIM.TXT"}));
  EXPECT_EQ(DosReadFile("C:\\INLINK\\FILE.TXT"), "inside");
  EXPECT_EQ(DosReadFile("C:\\SUB\\VICLINK"), "victim");
  EXPECT_EQ(DosReadFile("C:\\SUB\\PARENT\\VICTIM.TXT"), "victim");
  // PARENT is crossed twice and leads to the root each time. Meeting the same link again is not a
  // loop, so a walk must not refuse it for that.
  EXPECT_EQ(DosReadFile("C:\\SUB\\PARENT\\SUB\\PARENT\\SUB\\INNER\\FILE.TXT"), "inside");
  // A new file made through a directory link lands in the directory the link leads to, here
  // c/SUB/INNER.
  DosWriteFile("C:\\INLINK\\MADE.TXT", "made");
  EXPECT_EQ(ReadHost("c/SUB/INNER/MADE.TXT"), "made");
}

TEST_F(SandboxTest, ADirectorySwappedForALinkIsNotFollowed) {
  // The current directory is a DOS path: after the host replaces the
  // directory with a link out of the drive, the next walk refuses it.
  ASSERT_TRUE(platform::DosChangeDir("C:\\SUB"));
  // The rename happens behind the platform's back, so SUB is still its current directory when the
  // link takes that name.
  fs::rename(Host("c/SUB"), Host("c/SUB.OLD"));
  Link(Host("outside").string(), "c/SUB");
  // SECRET.TXT exists outside, so a create that followed the link would empty it. NEWFILE.TXT
  // below does not exist there and tries the other way, making a new file.
  EXPECT_LT(platform::DosCreate("SECRET.TXT"), 0);
  // The error speaks of the path and not the file: the walk stops at SUB, before the last name
  // matters.
  EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kDosPathNotFound);
  EXPECT_LT(platform::DosCreate("NEWFILE.TXT"), 0);
  EXPECT_FALSE(fs::exists(Host("outside/NEWFILE.TXT")));
}

// Erasing, creating anew and renaming a name that is a link inside the
// drive act on the link itself: the file it leads to stays as it was. A
// link is renamed where it stands (its target is read from there), and a
// link to a directory is not removed. Opened, a link is followed, so writing
// through it writes the file it leads to.
TEST_F(SandboxTest, ANameThatIsALinkIsErasedReplacedAndRenamedItself) {
  struct Case {
    const char* what;
    const char* link;  // in c/SUB, to ../VICTIM.TXT
    // True when the call did what the case expects. "move elsewhere" therefore negates its result:
    // from c, the target ../VICTIM.TXT would be read as a file beside the drive, so that move has
    // to be refused.
    std::function<bool()> call;
    // Holds the full contents expected in c/SUB apart from the entries SetUp made there and the
    // loop skips. An empty map means that the name is gone.
    std::map<std::string, std::string> sub_after;  // host name in c/SUB: "link" or the bytes
    const char* victim_after;
  };
  const Case cases[] = {
      {"erase", "VICLINK", [] { return platform::DosErase("C:\\SUB\\VICLINK"); }, {}, "victim"},
      {"create anew",
       "VICLINK",
       [this] {
         DosWriteFile("C:\\SUB\\VICLINK", "new");
         return true;
       },
       {{"VICLINK", "new"}},
       "victim"},
      {"create anew a name in lower case",
       "viclink",
       [this] {
         // The DOS name is upper case and the host link lower case. The new file must take over
         // the host name "viclink"; a second entry VICLINK beside it would fail the map
         // comparison.
         DosWriteFile("C:\\SUB\\VICLINK", "new");
         return true;
       },
       {{"viclink", "new"}},
       "victim"},
      {"rename in place",
       "VICLINK",
       [] { return platform::DosRenameFile("C:\\SUB\\VICLINK", "C:\\SUB\\RENAMED"); },
       {{"RENAMED", "link"}},
       "victim"},
      {"move elsewhere",
       "VICLINK",
       [] { return !platform::DosRenameFile("C:\\SUB\\VICLINK", "C:\\MOVED"); },
       {{"VICLINK", "link"}},
       "victim"},
      {"write through",
       "VICLINK",
       [] {
         // Opening does not truncate, so writing one byte turns "victim" into "Victim" and leaves
         // the other five.
         const int handle = platform::DosOpen("C:\\SUB\\VICLINK", OpenMode::kReadWrite);
         const bool written = handle >= 0 && platform::DosWrite(handle, "V", 1) == 1;
         platform::DosClose(handle);
         return written;
       },
       {{"VICLINK", "link"}},
       "Victim"},
  };
  // A directory that is a link is not removed, nor what it leads to.
  MakeDir("c/EMPTY");
  // The target is an empty directory, so the refusal below cannot come from files inside it.
  Link("EMPTY", "c/EMPTYLN");
  EXPECT_FALSE(platform::DosRemoveDir("C:\\EMPTYLN"));
  EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kDosAccessDenied);
  EXPECT_TRUE(fs::is_directory(Host("c/EMPTY")));
  EXPECT_TRUE(fs::is_symlink(Host("c/EMPTYLN")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the link left by SetUp or by an earlier case; fs::remove takes the link, not its
    // target, and does not mind a missing name. Each case then starts from a fresh victim and one
    // link.
    fs::remove(Host("c/SUB/VICLINK"));
    WriteHost("c/VICTIM.TXT", "victim");
    Link("../VICTIM.TXT", std::string("c/SUB/") + c.link);
    EXPECT_TRUE(c.call());
    platform::TakeDosOutcome();
    EXPECT_EQ(ReadHost("c/VICTIM.TXT"), c.victim_after);
    std::map<std::string, std::string> sub;
    for (const auto& entry : fs::directory_iterator(Host("c/SUB"))) {
      const std::string name = entry.path().filename().string();
      if (name == "INNER" || name == "UPOUT" || name == "TWISTED" || name == "PARENT") continue;
      // The link test comes first, because reading a link would give the victim's bytes and hide
      // whether the name is still a link.
      sub[name] = entry.is_symlink() ? "link" : ReadHost("c/SUB/" + name);
    }
    EXPECT_EQ(sub, c.sub_after);
    for (const auto& [name, kind] : c.sub_after) {
      if (kind == "link") {
        // read_symlink gives the stored text, so a rename that rewrote the target would show even
        // if it led to the same file.
        EXPECT_EQ(fs::read_symlink(Host("c/SUB/" + name)), "../VICTIM.TXT");
      }
    }
    fs::remove(Host("c/SUB/RENAMED"));
    // Needed for "viclink": if it stayed, the next case would have two host names that differ only
    // in case.
    fs::remove(Host(std::string("c/SUB/") + c.link));
  }
}

// A name whose host file is also a file outside the drive (a hard link): DOS
// has no links, so every change DOS makes goes to a file of the name's own,
// and the outside file keeps its bytes, permissions and times (the fixture
// checks the outside tree).
TEST_F(SandboxTest, AHardLinkToAFileOutsideIsChangedOnlyInACopyOfItsOwn) {
  struct Case {
    const char* what;
    // Returns true when the change went through. Unlike the link cases, DOS must succeed here, and
    // only the sharing with the outside file is broken.
    std::function<bool()> change;
    std::string bytes_after;  // of C:\HARD.TXT
    uint8_t attributes_after;
  };
  const Case cases[] = {
      {"a write",
       [] {
         // Only the first byte is written, yet "Secret" is expected: the other five bytes must
         // have been carried into the copy.
         const int handle = platform::DosOpen("C:\\HARD.TXT", OpenMode::kReadWrite);
         const bool written = handle >= 0 && platform::DosWrite(handle, "S", 1) == 1;
         return platform::DosClose(handle) && written;
       },
       "Secret", platform::kAttrArchive},
      {"a truncation by a write of nothing",
       [] {
         // In DOS a write of zero bytes cuts the file at the current position, here the start, so
         // the name's own file ends up empty.
         const int handle = platform::DosOpen("C:\\HARD.TXT", OpenMode::kWrite);
         const bool written = handle >= 0 && platform::DosWrite(handle, "", 0) == 0;
         return platform::DosClose(handle) && written;
       },
       "", platform::kAttrArchive},
      {"a create over it",
       [this] {
         DosWriteFile("C:\\HARD.TXT", "new");
         return true;
       },
       "new", platform::kAttrArchive},
      {"read-only",
       [] {
         return platform::DosSetAttributes("C:\\HARD.TXT",
                                           platform::kAttrReadOnly | platform::kAttrArchive);
       },
       "secret", platform::kAttrReadOnly | platform::kAttrArchive},
      {"hidden", [] { return platform::DosSetAttributes("C:\\HARD.TXT", platform::kAttrHidden); },
       "secret", platform::kAttrHidden},
      {"the time, through a handle opened for reading",
       [] {
         // A DOS date packs years since 1980, month and day: 15 gives 1995, 3 is March and 4 the
         // day.
         constexpr uint16_t kMarch1995 = (15 << 9) | (3 << 5) | 4;
         // Nothing is written through this handle, so setting the time must separate the files by
         // itself.
         const int handle = platform::DosOpen("C:\\HARD.TXT", OpenMode::kRead);
         const bool set = handle >= 0 && platform::DosSetFileTime(handle, kMarch1995, 0);
         return platform::DosClose(handle) && set;
       },
       "secret", platform::kAttrArchive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Host("c/HARD.TXT"));
    // The old name has to go first, since create_hard_link fails on an existing one. Both names
    // now share one file with a link count of 2.
    fs::create_hard_link(Host("outside/SECRET.TXT"), Host("c/HARD.TXT"));
    EXPECT_TRUE(c.change());
    EXPECT_EQ(platform::TakeDosOutcome().io_result, 0);
    EXPECT_EQ(DosReadFile("C:\\HARD.TXT"), c.bytes_after);
    uint8_t attributes = 0;
    EXPECT_TRUE(platform::DosGetAttributes("C:\\HARD.TXT", attributes));
    EXPECT_EQ(attributes, c.attributes_after);
    // Back to 1: HARD.TXT no longer shares its file with the outside name.
    EXPECT_EQ(fs::hard_link_count(Host("outside/SECRET.TXT")), 1u);
    // Repeated for each case, so that the trace names the change that leaked; TearDown alone could
    // not tell.
    EXPECT_EQ(Snapshot("outside"), outside_before_);
    // Permissions belong to the file and not to the name, so this waits until the checks above
    // have shown the two apart.
    fs::permissions(Host("c/HARD.TXT"), fs::perms::owner_write, fs::perm_options::add);
  }
  // Reading it shares nothing out.
  fs::remove(Host("c/HARD.TXT"));
  fs::create_hard_link(Host("outside/SECRET.TXT"), Host("c/HARD.TXT"));
  EXPECT_EQ(DosReadFile("C:\\HARD.TXT"), "secret");
  // Still 2: reading alone makes no copy.
  EXPECT_EQ(fs::hard_link_count(Host("outside/SECRET.TXT")), 2u);
}

TEST_F(SandboxTest, NamesWithHostSeparatorsOrBadCharactersNeverReachTheHost) {
  const char* names[] = {"C:\\A\\..\\..\\..\\X",
                         "C:\\\x01.TXT",
                         "C:\\A:B",
                         "C:\\A<B",
                         "C:\\A\"B",
                         "C:\\..\\outside\\SECRET.TXT",
                         "C:\\.\\..\\outside\\deep\\KEEP.TXT",
                         "C:\\*",
                         "C:\\A|B",
                         "C:\\a b.txt"};
  // Some of these names are refused and others resolve inside the drive, so the handle is not
  // judged here. The directory listing afterwards decides.
  for (const char* name : names) {
    int handle = platform::DosCreate(name);
    if (handle >= 0) platform::DosClose(handle);
    platform::TakeDosOutcome();
  }
  // Only names that are valid DOS names inside the drive were made.
  for (auto& entry : fs::directory_iterator(Host("c"))) {
    // The links from SetUp are excused by kind. A leftover such as "A", from cutting "A:B" at the
    // colon, would fail.
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "X" || name == "SUB" || name == "VICTIM.TXT" || name == "OUTSIDE" ||
                entry.is_symlink())
        << name;
  }
  EXPECT_TRUE(fs::exists(Host("c/X"))) << "\"..\" stopped at the root";
}

TEST_F(SandboxTest, DeviceNamesNeverBecomeHostFiles) {
  // A device name counts in any directory, in either case, and with an extension or a bare dot
  // after it.
  const char* devices[] = {"C:\\CON",  "C:\\NUL",    "C:\\NUL.TXT", "C:\\SUB\\LPT1.DOC",
                           "C:\\aux",  "C:\\PRN.",   "C:\\COM1",    "C:\\COM4.X",
                           "C:\\LPT3", "C:\\CLOCK$", "NUL",         "C:\\SUB\\INNER\\CON.TXT"};
  for (const char* device : devices) {
    int handle = platform::DosCreate(device);
    ASSERT_GE(handle, 0) << device << ": creating a device opens it";
    EXPECT_EQ(platform::DosWrite(handle, "data", 4), 4u) << device << ": a bit bucket";
    char buffer[4];
    EXPECT_EQ(platform::DosRead(handle, buffer, 4), 0u) << device << ": reads as empty";
    EXPECT_TRUE(platform::DosClose(handle));
    // Opens again after the close, with no host file behind the name.
    handle = platform::DosOpen(device, OpenMode::kRead);
    ASSERT_GE(handle, 0) << device;
    platform::DosClose(handle);
    EXPECT_FALSE(platform::DosErase(device)) << device;
    EXPECT_FALSE(platform::DosMakeDir(device)) << device;
    EXPECT_FALSE(platform::DosRenameFile("C:\\VICTIM.TXT", device)) << device;
    EXPECT_FALSE(platform::DosSetAttributes(device, platform::kAttrHidden)) << device;
  }
  EXPECT_LT(platform::DosCreate("C:\\NUL\\FILE.TXT"), 0) << "a device is no directory";
  EXPECT_FALSE(platform::DosChangeDir("C:\\CON"));
  platform::TakeDosOutcome();
  // The recursive iterator does not enter directory links by default, so PARENT cannot send it
  // round in circles.
  for (auto& entry : fs::recursive_directory_iterator(Host("c"))) {
    std::string name = entry.path().filename().string();
    // Without a dot, find returns npos and substr keeps the whole name; "CON.TXT" gives "CON".
    std::string base = name.substr(0, name.find('.'));
    for (char& ch : base) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(base != "CON" && base != "NUL" && base != "AUX" && base != "PRN" &&
                base.rfind("COM", 0) != 0 && base.rfind("LPT", 0) != 0 && base != "CLOCK$")
        << entry.path();
  }
  EXPECT_EQ(ReadHost("c/VICTIM.TXT"), "victim");
}

TEST_F(SandboxTest, HostFilesWithDeviceNamesAreInvisible) {
  WriteHost("c/con.txt", "not a device");
  WriteHost("c/NUL", "nor this");
  platform::SearchRecord record;
  // A wildcard search lists files, and con.txt would match it. The plain name NUL below is
  // answered by the device instead.
  EXPECT_FALSE(platform::DosFindFirst("C:\\CON.*", 0x37, record)) << "no host file is listed";
  ASSERT_TRUE(platform::DosFindFirst("C:\\NUL", 0, record)) << "the device is found, as in DOS";
  EXPECT_EQ(record.attr, platform::kAttrDevice);
  EXPECT_EQ(DosReadFile("C:\\CON.TXT"), "") << "the console, not the host file";
  EXPECT_EQ(ReadHost("c/con.txt"), "not a device");
}

}  // namespace
}  // namespace platform_test
