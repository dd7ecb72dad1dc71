// The DOS file services as a DOS program sees them: names, paths, handles,
// errors, attributes, stamps, searches, directories and a full disk.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/drive_fixture.h"
#include "platform/drives.h"

namespace platform_test {
namespace {

using platform::OpenMode;

// Gives each test two drives, C and D, on the host directories c and d, with C current. A test can
// then act through the DOS calls and check the result on the host, or the other way round. Tests
// that need drive options or a fresh run call ResetDrives and map again.
class DosFsTest : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    Map('C', "c");
    Map('D', "d");
    ASSERT_TRUE(platform::DosSetCurrentDrive('C'));
  }

  /// All names a search finds, in order.
  std::vector<std::string> Find(const std::string& pattern, uint8_t mask,
                                uint16_t* first_error = nullptr) {
    // The search error is copied straight after DosFindFirst, because the DosFindNext calls that
    // follow use the same record and end with an error of their own. When nothing matches, the
    // list is empty and first_error tells why.
    std::vector<std::string> names;
    platform::SearchRecord record;
    bool found = platform::DosFindFirst(pattern, mask, record);
    if (first_error != nullptr) *first_error = record.dos_error;
    while (found) {
      names.push_back(record.name);
      found = platform::DosFindNext(record);
    }
    return names;
  }

  // Taking the outcome also clears it, so a second call in a row gives 0. As the first error is
  // kept until taken, call this after each failure whose code matters, or a later check sees the
  // older error.
  uint16_t IoResult() { return platform::TakeDosOutcome().io_result; }

  // Tries a real setxattr in the directory behind C, since support depends on the file system the
  // tests run on. The probe file is removed again so that no later search finds it.
  bool HostKeepsXattrs() {
    WriteHost("c/XATTR.TST", "");
    bool ok = setxattr(Host("c/XATTR.TST").c_str(), "user.test", "1", 1, 0) == 0;
    fs::remove(Host("c/XATTR.TST"));
    return ok;
  }
};

TEST_F(DosFsTest, FilesAreWrittenReadSeekedAndSized) {
  int handle = platform::DosCreate("C:\\DATA.BIN");
  ASSERT_GE(handle, 5) << "handles 0 to 4 are the standard ones";
  EXPECT_EQ(platform::DosWrite(handle, "0123456789", 10), 10u);
  // Starts at a value no seek here gives, so the check below shows that DosSeek filled it in.
  uint32_t position = 99;
  ASSERT_TRUE(platform::DosSeek(handle, 2, platform::SeekOrigin::kStart, &position));
  EXPECT_EQ(position, 2u);
  char buffer[8] = {};
  EXPECT_EQ(platform::DosRead(handle, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "234");
  // Offsets from the end are signed: with 10 bytes in the file, -2 lands on 8, which leaves two
  // bytes for the 8-byte read that follows.
  ASSERT_TRUE(platform::DosSeek(handle, -2, platform::SeekOrigin::kEnd, &position));
  EXPECT_EQ(position, 8u);
  EXPECT_EQ(platform::DosRead(handle, buffer, 8), 2u) << "a read at the end gets what is left";
  EXPECT_EQ(platform::DosRead(handle, buffer, 8), 0u);
  EXPECT_EQ(IoResult(), 0) << "end of file is no error";
  uint32_t size = 0;
  ASSERT_TRUE(platform::DosFileSize(handle, size));
  EXPECT_EQ(size, 10u);
  // Position 4 is where the empty write cuts, so the size goes from 10 to 4 and the host file ends
  // as "0123".
  ASSERT_TRUE(platform::DosSeek(handle, 4, platform::SeekOrigin::kStart, nullptr));
  EXPECT_EQ(platform::DosWrite(handle, "", 0), 0u) << "a write of no bytes cuts the file";
  ASSERT_TRUE(platform::DosFileSize(handle, size));
  EXPECT_EQ(size, 4u);
  // From position 4, a move by -5 would land on -1, before the start of the file, which is refused
  // with a seek error.
  EXPECT_FALSE(platform::DosSeek(handle, -5, platform::SeekOrigin::kCurrent, nullptr));
  EXPECT_EQ(IoResult(), platform::kDosSeekError);
  EXPECT_TRUE(platform::DosClose(handle));
  EXPECT_EQ(ReadHost("c/DATA.BIN"), "0123");
  // The handle was closed just above, so a second close must report an invalid handle.
  EXPECT_FALSE(platform::DosClose(handle));
  EXPECT_EQ(IoResult(), platform::kDosInvalidHandle);
}

TEST_F(DosFsTest, OpenModesDecideWhatAHandleMayDo) {
  WriteHost("c/FILE.TXT", "abc");
  // The last argument is a record size, which the handle remembers and DosRecordSize gives back;
  // it has no effect on the byte counts of the reads and writes below.
  int reader = platform::DosOpen("C:\\FILE.TXT", OpenMode::kRead, 128);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(platform::DosRecordSize(reader), 128);
  // IoResult must follow at once: the writer's refused read gives the same code, and an outcome
  // left pending would hide whether that read set one.
  EXPECT_EQ(platform::DosWrite(reader, "x", 1), 0u);
  EXPECT_EQ(IoResult(), platform::kDosAccessDenied);
  int writer = platform::DosOpen("C:\\FILE.TXT", OpenMode::kWrite);
  ASSERT_GE(writer, 0);
  char c;
  EXPECT_EQ(platform::DosRead(writer, &c, 1), 0u);
  EXPECT_EQ(IoResult(), platform::kDosAccessDenied);
  EXPECT_EQ(platform::DosWrite(writer, "X", 1), 1u);
  platform::DosClose(writer);
  // The reader was opened before the change and has read nothing yet, so it must fetch the byte
  // from the file now and see the X.
  EXPECT_EQ(platform::DosRead(reader, &c, 1), 1u);
  EXPECT_EQ(c, 'X') << "two handles share the file";
  platform::DosClose(reader);
  EXPECT_EQ(ReadHost("c/FILE.TXT"), "Xbc");
}

TEST_F(DosFsTest, NamesMatchHostNamesWithoutCaseAndNewNamesAreUpperCase) {
  WriteHost("c/readme.txt", "lower");
  WriteHost("c/Mixed.Doc", "mixed");
  MakeDir("c/sub/deeper");
  WriteHost("c/sub/deeper/x.dat", "deep");
  // The names are spelt in another case than on the host, in directories as well as in the last
  // part, so each part of a path has to be matched without regard to case.
  EXPECT_EQ(DosReadFile("C:\\README.TXT"), "lower");
  EXPECT_EQ(DosReadFile("c:\\readme.TXT"), "lower");
  EXPECT_EQ(DosReadFile("C:\\MIXED.DOC"), "mixed");
  EXPECT_EQ(DosReadFile("C:\\SUB\\DEEPER\\X.DAT"), "deep");
  DosWriteFile("C:\\sub\\new.txt", "new");
  // Both spellings are checked, because a host file system that tells case apart could hold the
  // two side by side.
  EXPECT_TRUE(fs::exists(Host("c/sub/NEW.TXT")));
  EXPECT_FALSE(fs::exists(Host("c/sub/new.txt")));
  // Writing an existing lower-case file keeps its host name.
  DosWriteFile("C:\\README.TXT", "replaced");
  EXPECT_EQ(ReadHost("c/readme.txt"), "replaced");
  EXPECT_FALSE(fs::exists(Host("c/README.TXT")));
  // Like DOS, a longer name is cut to 8.3.
  DosWriteFile("C:\\LONGFILENAME.TEXT", "cut");
  // The name part keeps 8 characters and the extension 3, so LONGFILENAME.TEXT is created as
  // LONGFILE.TEX.
  EXPECT_EQ(ReadHost("c/LONGFILE.TEX"), "cut");
}

TEST_F(DosFsTest, HostNamesThatDoNotFit83AreInvisible) {
  // Each name breaks one rule: a space, a part that is too long, two dots, an empty name part, an
  // empty extension after the dot, a character outside the allowed set, or bytes that have no code
  // page 437 form. The last one is nine letters in 18 bytes, so length must be counted in
  // characters, though here both counts exceed 8.
  const char* invisible[] = {
      "a long name.txt",
      "toolongname.txt",
      "name.text",
      "two.dots.txt",
      ".profile",
      "trailing.",
      "plus+sign.txt",
      "caf\xE9.txt",       // a Latin-1 byte, no UTF-8
      "caf\xC4\x9B.txt",   // U+011B, which code page 437 lacks
      "cafe\xCC\x81.txt",  // a combining accent
      "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.txt"};  // nine
                                                                                        // letters
  for (const char* name : invisible) WriteHost(std::string("c/") + name, "x");
  WriteHost("c/OK.TXT", "ok");
  // Mask 0x37 admits hidden and system files and directories, so a name is missing from the result
  // because of its spelling and not because of its attributes.
  EXPECT_EQ(Find("C:\\*.*", 0x37), std::vector<std::string>{"OK.TXT"});
  // TOOLONGN.TXT is what DOS would cut toolongname.txt to. The cut applies to names a program
  // gives, not to host names, so the long host file stays out of reach.
  EXPECT_EQ(DosReadFile("C:\\TOOLONGN.TXT"), "<io 2>");
  EXPECT_EQ(DosReadFile("C:\\NAME.TEX"), "<io 2>");
}

// DOS takes code page 437 characters above 127 in names; on the host such a
// name is its Unicode form, so host tools show what DOS shows.
TEST_F(DosFsTest, CodePage437LettersInNamesAreTheirUnicodeFormOnTheHost) {
  // The two bytes C3 A9 are one letter in UTF-8. DOS sees the single byte 0x90, the capital form,
  // because names are shown in upper case.
  WriteHost("c/caf\xC3\xA9.txt", "host");                                     // "café.txt"
  EXPECT_EQ(Find("C:\\*.*", 0x37), std::vector<std::string>{"CAF\x90.TXT"});  // CAFÉ.TXT
  EXPECT_EQ(DosReadFile("C:\\CAF\x90.TXT"), "host");
  EXPECT_EQ(DosReadFile("C:\\caf\x82.txt"), "host");  // é is upper-cased to É as DOS does
  DosWriteFile("C:\\\x8E\x99.DAT", "new");            // ÄÖ.DAT
  EXPECT_EQ(ReadHost("c/\xC3\x84\xC3\x96.DAT"), "new");
  // The string is split because a hexadecimal escape takes every hex digit that follows it:
  // written in one piece, the E of "ES" would become part of \x90.
  ASSERT_TRUE(
      platform::DosMakeDir("C:\\DONN\x90"
                           "ES"));  // DONNÉES
  EXPECT_TRUE(
      fs::is_directory(Host("c/DONN\xC3\x89"
                            "ES")));
  // The directory is given in lower case, 0x82, and must match the one made with 0x90. The file's
  // 0xA4 becomes the capital 0xA5 before it turns into C3 91 on the host.
  DosWriteFile(
      "C:\\donn\x82"
      "es\\\xA4.TXT",
      "deep");  // ñ.TXT below it, as Ñ.TXT
  EXPECT_EQ(ReadHost("c/DONN\xC3\x89"
                     "ES/\xC3\x91.TXT"),
            "deep");
  // Byte E9 is é in Latin-1 but a Greek theta in code page 437. Finding nothing here shows that
  // the name bytes are read by the code page and not as Latin-1.
  EXPECT_EQ(DosReadFile("C:\\CAF\xE9.TXT"), "<io 2>");  // CAFΘ.TXT is another name
}

TEST_F(DosFsTest, PathsFollowDosRules) {
  MakeDir("c/APPS/TOOLS");
  WriteHost("c/APPS/TOOLS/T.TXT", "t");
  WriteHost("c/ROOT.TXT", "root");
  WriteHost("d/ON_D.TXT", "d");
  // The relative paths in the table below start from this directory, so it must be set before the
  // loop runs.
  ASSERT_TRUE(platform::DosChangeDir("C:\\APPS"));
  std::string current;
  // Drive number 0 stands for the current drive, 1 for A and so on; 4 below is D, and 17 is Q,
  // which is not mapped. The result has neither drive letter nor leading backslash, so the root is
  // an empty string.
  ASSERT_TRUE(platform::DosGetCurrentDir(0, current));
  EXPECT_EQ(current, "APPS");
  struct Case {
    const char* path;
    const char* content;
  } cases[] = {
      {"TOOLS\\T.TXT", "t"},        // relative to the current directory
      {"C:TOOLS\\T.TXT", "t"},      // drive and relative path
      {"\\ROOT.TXT", "root"},       // root of the current drive
      {"..\\ROOT.TXT", "root"},     // parent
      {".\\TOOLS\\.\\T.TXT", "t"},  // dots
      {"TOOLS/T.TXT", "t"},         // DOS takes "/" as a separator too
      {"C:\\APPS\\\\TOOLS\\T.TXT", "t"},
      {"D:ON_D.TXT", "d"},               // another drive's current directory (its root)
      {"..\\..\\..\\ROOT.TXT", "root"},  // ".." stops at the root
  };
  // Every target holds its own text, so comparing the content shows which file a path reached and
  // not merely that it opened one. A failed read would show up as text such as "<io 2>".
  for (const Case& c : cases) EXPECT_EQ(DosReadFile(c.path), c.content) << c.path;
  ASSERT_TRUE(platform::DosChangeDir("D:\\"));
  EXPECT_EQ(platform::DosGetCurrentDrive(), 'C')
      << "changing D's directory leaves the default drive";
  ASSERT_TRUE(platform::DosGetCurrentDir(4, current));
  EXPECT_EQ(current, "");
  EXPECT_FALSE(platform::DosGetCurrentDir(17, current));
  EXPECT_EQ(IoResult(), platform::kDosInvalidDrive);
  // A refused change must leave the former drive current; otherwise later paths without a drive
  // letter would go astray.
  EXPECT_FALSE(platform::DosSetCurrentDrive('Q'));
  EXPECT_EQ(platform::DosGetCurrentDrive(), 'C');
}

TEST_F(DosFsTest, FailuresGiveTheDosErrorCodes) {
  MakeDir("c/DIR/FULL");
  WriteHost("c/DIR/FULL/F.TXT", "f");
  WriteHost("c/FILE.TXT", "file");
  WriteHost("c/LOCKED.TXT", "locked");
  // Taking the host's write permission away is what makes the file read-only for DOS; the cases on
  // LOCKED.TXT depend on it.
  fs::permissions(Host("c/LOCKED.TXT"), fs::perms::owner_read | fs::perms::group_read);
  WriteHost("d/OTHER.TXT", "o");
  WriteHost("c/lower.txt", "lower");
  // The target does not exist, so DOS sees no file of this name, yet the host name is taken.
  // Creating a new file there must fail rather than write through the link.
  fs::create_symlink("NOWHERE.TXT", Host("c/DANGLING.TXT"));
  // Each call returns true on success, so handle calls are turned into a test for 0 or more.
  // Captureless lambdas suffice, because all the paths are fixed.
  struct Case {
    const char* what;
    std::function<bool()> call;
    uint16_t io_result;
  } cases[] = {
      {"open missing file", [] { return platform::DosOpen("C:\\NONE.TXT", OpenMode::kRead) >= 0; },
       platform::kDosFileNotFound},
      {"open in missing dir",
       [] { return platform::DosOpen("C:\\NODIR\\X.TXT", OpenMode::kRead) >= 0; },
       platform::kDosPathNotFound},
      {"open through a file",
       [] { return platform::DosOpen("C:\\FILE.TXT\\X", OpenMode::kRead) >= 0; },
       platform::kDosPathNotFound},
      {"open a directory", [] { return platform::DosOpen("C:\\DIR", OpenMode::kRead) >= 0; },
       platform::kDosAccessDenied},
      {"open unmapped drive", [] { return platform::DosOpen("Q:\\X.TXT", OpenMode::kRead) >= 0; },
       platform::kDosPathNotFound},
      {"open read-only for writing",
       [] { return platform::DosOpen("C:\\LOCKED.TXT", OpenMode::kWrite) >= 0; },
       platform::kDosAccessDenied},
      {"create over read-only", [] { return platform::DosCreate("C:\\LOCKED.TXT") >= 0; },
       platform::kDosAccessDenied},
      {"create with wildcard", [] { return platform::DosCreate("C:\\A*.TXT") >= 0; },
       platform::kDosPathNotFound},
      {"create over a directory", [] { return platform::DosCreate("C:\\DIR") >= 0; },
       platform::kDosAccessDenied},
      {"create new over a file", [] { return platform::DosCreateNew("C:\\FILE.TXT") >= 0; },
       platform::kDosFileExists},
      {"create new over a name in lower case",
       [] { return platform::DosCreateNew("C:\\LOWER.TXT") >= 0; }, platform::kDosFileExists},
      {"create new over a directory", [] { return platform::DosCreateNew("C:\\DIR") >= 0; },
       platform::kDosFileExists},
      {"create new over a link DOS does not see",
       [] { return platform::DosCreateNew("C:\\DANGLING.TXT") >= 0; }, platform::kDosFileExists},
      {"erase missing", [] { return platform::DosErase("C:\\NONE.TXT"); },
       platform::kDosFileNotFound},
      {"erase read-only", [] { return platform::DosErase("C:\\LOCKED.TXT"); },
       platform::kDosAccessDenied},
      {"erase a directory", [] { return platform::DosErase("C:\\DIR"); },
       platform::kDosAccessDenied},
      {"rename onto existing",
       [] { return platform::DosRenameFile("C:\\FILE.TXT", "C:\\LOCKED.TXT"); },
       platform::kDosAccessDenied},
      {"rename across drives",
       [] { return platform::DosRenameFile("C:\\FILE.TXT", "D:\\FILE.TXT"); },
       platform::kDosNotSameDevice},
      {"rename missing", [] { return platform::DosRenameFile("C:\\NONE.TXT", "C:\\X.TXT"); },
       platform::kDosFileNotFound},
      {"rename into missing dir",
       [] { return platform::DosRenameFile("C:\\FILE.TXT", "C:\\NODIR\\X.TXT"); },
       platform::kDosPathNotFound},
      {"move a directory", [] { return platform::DosRenameFile("C:\\DIR\\FULL", "C:\\FULL"); },
       platform::kDosAccessDenied},
      {"mkdir existing", [] { return platform::DosMakeDir("C:\\DIR"); },
       platform::kDosAccessDenied},
      {"mkdir over a file", [] { return platform::DosMakeDir("C:\\FILE.TXT"); },
       platform::kDosAccessDenied},
      {"mkdir in missing dir", [] { return platform::DosMakeDir("C:\\NODIR\\NEW"); },
       platform::kDosPathNotFound},
      {"rmdir not empty", [] { return platform::DosRemoveDir("C:\\DIR\\FULL"); },
       platform::kDosAccessDenied},
      {"rmdir missing", [] { return platform::DosRemoveDir("C:\\NODIR"); },
       platform::kDosPathNotFound},
      {"rmdir a file", [] { return platform::DosRemoveDir("C:\\FILE.TXT"); },
       platform::kDosPathNotFound},
      {"rmdir the root", [] { return platform::DosRemoveDir("C:\\"); },
       platform::kDosRemoveCurrentDir},
      {"chdir missing", [] { return platform::DosChangeDir("C:\\NODIR"); },
       platform::kDosPathNotFound},
      {"chdir to a file", [] { return platform::DosChangeDir("C:\\FILE.TXT"); },
       platform::kDosPathNotFound},
      {"attributes of missing",
       [] {
         uint8_t attr;
         return platform::DosGetAttributes("C:\\NONE.TXT", attr);
       },
       platform::kDosFileNotFound},
      {"set the directory bit on a file",
       [] { return platform::DosSetAttributes("C:\\FILE.TXT", platform::kAttrDirectory); },
       platform::kDosAccessDenied},
  };
  for (const Case& c : cases) {
    // Clears what the setup or an earlier case may have left. The first error is the one kept, so
    // a leftover would be compared in place of this case's own.
    platform::TakeDosOutcome();
    EXPECT_FALSE(c.call()) << c.what;
    platform::DosOutcome outcome = platform::TakeDosOutcome();
    EXPECT_EQ(outcome.io_result, c.io_result) << c.what;
    // These are ordinary refusals by DOS. A critical error belongs to a faulty device, and a
    // caller may react to it differently.
    EXPECT_FALSE(outcome.critical.occurred) << c.what;
  }
  // A refused create, rename or erase must not have touched its files: a create that cut the file
  // before checking its attributes would fail here.
  EXPECT_EQ(ReadHost("c/LOCKED.TXT"), "locked");
  EXPECT_EQ(ReadHost("c/FILE.TXT"), "file");
  EXPECT_EQ(ReadHost("c/lower.txt"), "lower");
  EXPECT_TRUE(fs::is_symlink(Host("c/DANGLING.TXT")));
}

TEST_F(DosFsTest, TheOutcomeKeepsTheFirstErrorUntilItIsTaken) {
  // The missing directory gives "path not found" and the next call "file not found". Neither the
  // second error nor the successful write after them may replace the first.
  EXPECT_LT(platform::DosOpen("C:\\NODIR\\X", OpenMode::kRead), 0);
  EXPECT_LT(platform::DosOpen("C:\\NONE", OpenMode::kRead), 0);
  DosWriteFile("C:\\OK.TXT", "fine");
  // Peeking leaves the outcome in place, which is why the same code can still be taken on the next
  // line.
  EXPECT_EQ(platform::PeekDosOutcome().io_result, platform::kDosPathNotFound);
  EXPECT_EQ(IoResult(), platform::kDosPathNotFound);
  EXPECT_EQ(IoResult(), 0) << "taking clears";
}

TEST_F(DosFsTest, FilesAndDirectoriesAreErasedRenamedMadeAndRemoved) {
  ASSERT_TRUE(platform::DosMakeDir("C:\\NEWDIR"));
  EXPECT_TRUE(fs::is_directory(Host("c/NEWDIR")));
  DosWriteFile("C:\\NEWDIR\\A.TXT", "a");
  // A file may change its directory in a rename within one drive, whereas the table of failures
  // above shows that a directory may not.
  ASSERT_TRUE(platform::DosRenameFile("C:\\NEWDIR\\A.TXT", "C:\\B.TXT")) << "files may move";
  EXPECT_EQ(ReadHost("c/B.TXT"), "a");
  ASSERT_TRUE(platform::DosChangeDir("C:\\NEWDIR"));
  // NEWDIR is empty by now, so being the current directory is the one reason for refusal, and it
  // has its own error code.
  EXPECT_FALSE(platform::DosRemoveDir("C:\\NEWDIR"));
  EXPECT_EQ(IoResult(), platform::kDosRemoveCurrentDir);
  // The directory keeps its parent, so this is a plain rename and allowed even though it is
  // current. The stored current directory has to be updated too, or relative paths would point at
  // a name that is gone.
  ASSERT_TRUE(platform::DosRenameFile("C:\\NEWDIR", "C:\\RENAMED"));
  std::string current;
  platform::DosGetCurrentDir(3, current);
  EXPECT_EQ(current, "RENAMED") << "the current directory follows its rename";
  // Going back to the root comes first, since the directory cannot be removed while it is current.
  ASSERT_TRUE(platform::DosChangeDir("\\"));
  ASSERT_TRUE(platform::DosRemoveDir("C:\\RENAMED"));
  EXPECT_FALSE(fs::exists(Host("c/RENAMED")));
  ASSERT_TRUE(platform::DosErase("C:\\B.TXT"));
  EXPECT_FALSE(fs::exists(Host("c/B.TXT")));
  // DOS would list this directory as empty, so a removal that relied on the DOS view alone would
  // lose or strand the host file.
  MakeDir("c/hostonly");
  WriteHost("c/hostonly/a long name.txt", "invisible to DOS");
  EXPECT_FALSE(platform::DosRemoveDir("C:\\HOSTONLY")) << "files DOS cannot see still count";
  EXPECT_EQ(IoResult(), platform::kDosAccessDenied);
}

TEST_F(DosFsTest, ReadOnlyFollowsTheHostWritePermission) {
  WriteHost("c/FILE.TXT", "x");
  uint8_t attr = 0;
  ASSERT_TRUE(platform::DosGetAttributes("C:\\FILE.TXT", attr));
  EXPECT_EQ(attr & platform::kAttrReadOnly, 0);
  // All three write bits of the host go, not just the owner's.
  ASSERT_TRUE(platform::DosSetAttributes("C:\\FILE.TXT", platform::kAttrReadOnly));
  EXPECT_EQ(fs::status(Host("c/FILE.TXT")).permissions() &
                (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
            fs::perms::none);
  ASSERT_TRUE(platform::DosGetAttributes("C:\\FILE.TXT", attr));
  // Exact equality matters: setting attributes replaces the whole set, so the archive bit that a
  // plain host file shows is gone.
  EXPECT_EQ(attr, platform::kAttrReadOnly);
  EXPECT_FALSE(platform::DosErase("C:\\FILE.TXT"));
  // Leaving the read-only bit out gives the owner write permission again, and that is what lets
  // the erase below succeed.
  ASSERT_TRUE(platform::DosSetAttributes("C:\\FILE.TXT", platform::kAttrArchive));
  EXPECT_NE(fs::status(Host("c/FILE.TXT")).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_TRUE(platform::DosErase("C:\\FILE.TXT"));
}

TEST_F(DosFsTest, HiddenSystemAndArchiveAreKeptInTheExtendedAttribute) {
  // The stored form is read straight from the host further down, so the test means nothing where
  // the host cannot hold it. The fallback has a test of its own below.
  if (!HostKeepsXattrs()) GTEST_SKIP() << "the host file system keeps no extended attributes";
  WriteHost("c/FILE.TXT", "x");
  MakeDir("c/DIR");
  uint8_t attr = 0;
  ASSERT_TRUE(platform::DosGetAttributes("C:\\FILE.TXT", attr));
  EXPECT_EQ(attr, platform::kAttrArchive) << "a host file with nothing stored is archived";
  // Hidden is 0x02 and system 0x04, which together give the text "0x6" checked on the host.
  ASSERT_TRUE(
      platform::DosSetAttributes("C:\\FILE.TXT", platform::kAttrHidden | platform::kAttrSystem));
  ASSERT_TRUE(
      platform::DosSetAttributes("C:\\DIR", platform::kAttrDirectory | platform::kAttrHidden));
  char value[16] = {};
  ssize_t length = getxattr(Host("c/FILE.TXT").c_str(), "user.DOSATTRIB", value, sizeof value);
  // getxattr returns -1 on failure; limiting it to 0 yields an empty string and a readable
  // mismatch instead of an enormous length.
  EXPECT_EQ(std::string(value, static_cast<size_t>(std::max<ssize_t>(length, 0))), "0x6");
  // A new run of the machine sees the same attributes.
  platform::ResetDrives();
  // Mapping again after the reset drops what the run held in memory, so the bits read next must
  // come from the host's extended attribute.
  Map('C', "c");
  ASSERT_TRUE(platform::DosGetAttributes("C:\\FILE.TXT", attr));
  EXPECT_EQ(attr, platform::kAttrHidden | platform::kAttrSystem);
  ASSERT_TRUE(platform::DosGetAttributes("C:\\DIR", attr));
  EXPECT_EQ(attr, platform::kAttrDirectory | platform::kAttrHidden);
  // Samba's value also begins with the hexadecimal text.
  ASSERT_EQ(setxattr(Host("c/FILE.TXT").c_str(), "user.DOSATTRIB", "0x21\0\3\0", 7, 0), 0);
  // The value's 0x21 is archive plus read-only, yet just archive comes back: read-only is taken
  // from the host's write permission, and this file is writable. The length 7 was passed by hand
  // because the value contains zero bytes.
  ASSERT_TRUE(platform::DosGetAttributes("C:\\FILE.TXT", attr));
  EXPECT_EQ(attr, platform::kAttrArchive);
}

TEST_F(DosFsTest, WithoutExtendedAttributesTheBitsLastForTheRun) {
  // Sets what the drive has learnt about its host, so the fallback runs even where extended
  // attributes would work.
  HostDirOf('C').learnt.no_xattrs = true;
  WriteHost("c/FILE.TXT", "x");
  ASSERT_TRUE(platform::DosSetAttributes("C:\\FILE.TXT", platform::kAttrHidden));
  uint8_t attr = 0;
  ASSERT_TRUE(platform::DosGetAttributes("C:\\FILE.TXT", attr));
  EXPECT_EQ(attr, platform::kAttrHidden);
  EXPECT_EQ(Find("C:\\*.*", 0), std::vector<std::string>{}) << "hidden from a plain search";
  // A negative result means that nothing was written to the host, so the bit is held in memory
  // alone and goes with the reset below.
  EXPECT_LT(getxattr(Host("c/FILE.TXT").c_str(), "user.DOSATTRIB", nullptr, 0), 0);
  platform::ResetDrives();
  Map('C', "c");
  ASSERT_TRUE(platform::DosGetAttributes("C:\\FILE.TXT", attr));
  EXPECT_EQ(attr, platform::kAttrArchive) << "a new run starts without them";
}

TEST_F(DosFsTest, CreateGivesTheNewFileItsAttributes) {
  int handle =
      platform::DosCreate("C:\\HIDDEN.SYS", platform::kAttrHidden | platform::kAttrReadOnly);
  ASSERT_GE(handle, 0);
  // Read-only applies to later opens. The handle that created the file must still be able to fill
  // it, or no file could be created read-only with content.
  EXPECT_EQ(platform::DosWrite(handle, "boot", 4), 4u) << "the creating handle may write";
  platform::DosClose(handle);
  uint8_t attr = 0;
  ASSERT_TRUE(platform::DosGetAttributes("C:\\HIDDEN.SYS", attr));
  // Archive was not asked for; create adds it to the attributes given.
  EXPECT_EQ(attr, platform::kAttrHidden | platform::kAttrReadOnly | platform::kAttrArchive);
  // Read-only has to be cleared first, because creating over a read-only file is refused. Hidden
  // stays set, so the next create can show that it drops the old bits.
  ASSERT_TRUE(platform::DosSetAttributes("C:\\HIDDEN.SYS", platform::kAttrHidden));
  // Creating over it again starts from plain attributes.
  DosWriteFile("C:\\HIDDEN.SYS", "again");
  ASSERT_TRUE(platform::DosGetAttributes("C:\\HIDDEN.SYS", attr));
  EXPECT_EQ(attr, platform::kAttrArchive);
}

TEST_F(DosFsTest, SearchMasksFollowDosRules) {
  WriteHost("c/NORMAL.TXT", "n");
  WriteHost("c/RO.TXT", "r");
  WriteHost("c/HIDDEN.TXT", "h");
  WriteHost("c/SYSTEM.TXT", "s");
  MakeDir("c/SUBDIR");
  ASSERT_TRUE(platform::DosSetAttributes("C:\\RO.TXT", platform::kAttrReadOnly));
  ASSERT_TRUE(platform::DosSetAttributes("C:\\HIDDEN.TXT", platform::kAttrHidden));
  ASSERT_TRUE(platform::DosSetAttributes("C:\\SYSTEM.TXT", platform::kAttrSystem));
  using Names = std::vector<std::string>;
  // The hidden, system and directory bits each add such entries to the plain files, which are
  // listed under every mask here. Read-only files need no bit. For example 0xE3 has the hidden bit
  // 0x02 but neither 0x04 nor 0x10, so SYSTEM.TXT and SUBDIR stay out.
  struct Case {
    uint8_t mask;
    Names names;
  } cases[] = {
      {0x00, {"NORMAL.TXT", "RO.TXT"}},
      {0x01, {"NORMAL.TXT", "RO.TXT"}},
      {0x02, {"HIDDEN.TXT", "NORMAL.TXT", "RO.TXT"}},
      {0x04, {"NORMAL.TXT", "RO.TXT", "SYSTEM.TXT"}},
      {0x10, {"NORMAL.TXT", "RO.TXT", "SUBDIR"}},
      {0x2F, {"HIDDEN.TXT", "NORMAL.TXT", "RO.TXT", "SYSTEM.TXT"}},  // FileExists: no directories
      {0xE3, {"HIDDEN.TXT", "NORMAL.TXT", "RO.TXT"}},                // DELETEFILES
      {0x37, {"HIDDEN.TXT", "NORMAL.TXT", "RO.TXT", "SUBDIR", "SYSTEM.TXT"}},
  };
  // The mask is widened to int so that a failure message prints a number instead of a character.
  for (const Case& c : cases) EXPECT_EQ(Find("C:\\*.*", c.mask), c.names) << int{c.mask};
}

TEST_F(DosFsTest, WildcardsMatchAsDosMatchesThem) {
  // LONGNAME.EXE is created last but expected ahead of README, so the search must give names in
  // sorted order and not in the order the host lists them.
  for (const char* name :
       {"A.TXT", "AB.TXT", "ABC.DOC", "README", "README.TXT", "X.T", "LONGNAME.EXE"}) {
    WriteHost(std::string("c/") + name, "");
  }
  using Names = std::vector<std::string>;
  struct Case {
    const char* pattern;
    Names names;
  } cases[] = {
      {"*.*", {"A.TXT", "AB.TXT", "ABC.DOC", "LONGNAME.EXE", "README", "README.TXT", "X.T"}},
      {"*", {"README"}},  // no extension in the pattern: names without one
      {"*.TXT", {"A.TXT", "AB.TXT", "README.TXT"}},
      {"?.TXT", {"A.TXT"}},
      {"A?.TXT", {"A.TXT", "AB.TXT"}},  // "?" also matches the end of a shorter name
      {"A*.*", {"A.TXT", "AB.TXT", "ABC.DOC"}},
      {"A*Z.*", {"A.TXT", "AB.TXT", "ABC.DOC"}},  // after "*" the rest of the part is ignored
      {"*.T*", {"A.TXT", "AB.TXT", "README.TXT", "X.T"}},
      {"*.T", {"X.T"}},
      {"readme.*", {"README", "README.TXT"}},
      {"LONGNAMEXYZ.EXE", {"LONGNAME.EXE"}},  // cut to 8.3 like any name
      {"README.TXT", {"README.TXT"}},
      {"????????.???",
       {"A.TXT", "AB.TXT", "ABC.DOC", "LONGNAME.EXE", "README", "README.TXT", "X.T"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Find(std::string("C:\\") + c.pattern, 0), c.names) << c.pattern;
}

TEST_F(DosFsTest, SearchesWithoutAMatchReportInTheRecordOnly) {
  MakeDir("c/EMPTY");
  // In an existing directory the code depends on the pattern: with a wildcard it is "no more
  // files", without one "file not found". A missing directory or drive gives "path not found"
  // either way.
  struct Case {
    const char* pattern;
    uint16_t dos_error;
  } cases[] = {
      {"C:\\EMPTY\\*.*", platform::kDosNoMoreFiles},
      {"C:\\EMPTY\\NONE.TXT", platform::kDosFileNotFound},
      {"C:\\NODIR\\*.*", platform::kDosPathNotFound},
      {"Q:\\*.*", platform::kDosPathNotFound},
      {"C:\\EMPTY\\A|B", platform::kDosFileNotFound},
  };
  for (const Case& c : cases) {
    uint16_t error = 0;
    EXPECT_TRUE(Find(c.pattern, 0x27, &error).empty()) << c.pattern;
    EXPECT_EQ(error, c.dos_error) << c.pattern;
    // Callers search to learn whether something exists, so a miss must not stay pending and be
    // mistaken for the error of a later call.
    EXPECT_EQ(IoResult(), 0) << c.pattern << ": a search without a match is no I/O error";
  }
  WriteHost("c/ONE.TXT", "");
  platform::SearchRecord record;
  ASSERT_TRUE(platform::DosFindFirst("C:\\*.TXT", 0, record));
  EXPECT_FALSE(platform::DosFindNext(record));
  // A search that runs out after a match ends with the same code as a wildcard search that never
  // had one.
  EXPECT_EQ(record.dos_error, platform::kDosNoMoreFiles);
}

TEST_F(DosFsTest, SubdirectoriesListDotEntriesForDirectorySearches) {
  MakeDir("c/SUB/INNER");
  WriteHost("c/SUB/F.TXT", "");
  // The dot entries count as directories, so they appear with bit 0x10 and are missing from the
  // plain search below.
  EXPECT_EQ(Find("C:\\SUB\\*.*", 0x10), (std::vector<std::string>{".", "..", "F.TXT", "INNER"}));
  EXPECT_EQ(Find("C:\\SUB\\*.*", 0), (std::vector<std::string>{"F.TXT"}));
  EXPECT_EQ(Find("C:\\*.*", 0x10), (std::vector<std::string>{"SUB"}))
      << "the root has no dot entries";
}

TEST_F(DosFsTest, TheVolumeLabelIsFoundOnlyWithItsBitAndInTheRoot) {
  // The label is an option of the mapping, so the drives from SetUp are dropped and mapped anew.
  platform::ResetDrives();
  Map('A', "a", "label=INSTALLDSK1");
  Map('B', "b", "label=SHORT");
  Map('C', "c");
  WriteHost("a/FILE.TXT", "");
  MakeDir("a/SUB");
  // The 11 characters split into 8 and 3 as a file name does. Mask 0x08 alone gives the label and
  // no files, although FILE.TXT is in the same root.
  EXPECT_EQ(Find("A:\\*.*", 0x08), std::vector<std::string>{"INSTALLD.SK1"})
      << "a label of more than 8 characters shows a dot after the eighth";
  // With the label bit among others, the label comes ahead of the files, outside their sorted
  // order.
  EXPECT_EQ(Find("A:\\*.*", 0x2F), (std::vector<std::string>{"INSTALLD.SK1", "FILE.TXT"}));
  EXPECT_EQ(Find("A:\\*.*", 0x00), std::vector<std::string>{"FILE.TXT"});
  EXPECT_TRUE(Find("A:\\SUB\\*.*", 0x08).empty());
  std::string label;
  ASSERT_TRUE(platform::DosGetVolumeLabel('B', label));
  EXPECT_EQ(label, "SHORT");
  ASSERT_TRUE(platform::DosGetVolumeLabel('C', label));
  EXPECT_EQ(label, "") << "a drive without a label";
  platform::SearchRecord record;
  ASSERT_TRUE(platform::DosFindFirst("B:\\*.*", 0x08, record));
  // The entry carries the label bit and no other, so a caller can tell it from a file by its
  // attribute.
  EXPECT_EQ(record.attr, platform::kAttrVolumeLabel);
}

TEST_F(DosFsTest, FileStampsAreDosDateAndTimeInTwoSecondSteps) {
  // 15 January 1994, 13:45:31 local time: the odd second becomes 30.
  uint16_t date = static_cast<uint16_t>(((1994 - 1980) << 9) | (1 << 5) | 15);
  // Seconds are stored halved: 31 / 2 gives 15, which reads back as 30. Hours start at bit 11 and
  // minutes at bit 5.
  uint16_t time = static_cast<uint16_t>((13 << 11) | (45 << 5) | (31 / 2));
  int handle = platform::DosCreate("C:\\STAMP.TXT");
  ASSERT_GE(handle, 0);
  ASSERT_TRUE(platform::DosSetFileTime(handle, date, time));
  // A write moves the host file's own modification time to now, so the stamp has to be put on
  // again after it, at the latest by the close.
  EXPECT_EQ(platform::DosWrite(handle, "later", 5), 5u) << "a write after the stamp";
  platform::DosClose(handle);
  platform::SearchRecord record;
  ASSERT_TRUE(platform::DosFindFirst("C:\\STAMP.TXT", 0, record));
  EXPECT_EQ(record.date, date);
  EXPECT_EQ(record.time, time) << "the stamp survives writes made before the close";
  EXPECT_EQ(record.size, 5u);
  handle = platform::DosOpen("C:\\STAMP.TXT", OpenMode::kRead);
  uint16_t read_date = 0, read_time = 0;
  ASSERT_TRUE(platform::DosGetFileTime(handle, read_date, read_time));
  EXPECT_EQ(read_date, date);
  EXPECT_EQ(read_time, time);
  platform::DosClose(handle);

  const std::optional<int64_t> seconds = platform::DosTimeToHost(date, time);
  ASSERT_TRUE(seconds);
  uint16_t back_date = 0, back_time = 0;
  // One second more is 13:45:31, which must fall back to the same stored step of 15.
  platform::HostTimeToDos(*seconds + 1, back_date, back_time);
  EXPECT_EQ(back_date, date);
  EXPECT_EQ(back_time, time) << "an odd second rounds down to the 2-second step";
  // Host time 0 lies around the start of 1970. The year field counts from 1980 and cannot hold a
  // negative number, so the date is held at its lowest value, year 0, month 1, day 1.
  platform::HostTimeToDos(0, back_date, back_time);
  EXPECT_EQ(back_date, (1 << 5) | 1) << "before 1980 shows as 1 January 1980";
}

// A stamp is local time in the host's zone, as mktime reads it, where the
// clock skips an hour or shows one twice too (then the earlier moment).
TEST(DosTimeTest, StampsBecomeHostTimesAsMktimeMakesThem) {
  const char* const saved = std::getenv("TZ");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::optional<std::string> old_zone =
      saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  // Summer time north and south, half-hour steps and offsets, summer time
  // that is the standard one (Dublin), none at all.
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                           "America/St_Johns", "Europe/Dublin", "Asia/Kolkata", "UTC"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    // Makes the C library read the zone again, so that the conversions below work in the zone just
    // set.
    tzset();
    int mismatches = 0;
    // 2024 is a leap year, so 366 days of 96 quarter hours cover each one of its days. Quarter
    // hours also meet the half-hour change of Lord Howe. A zone is given up after 5 mismatches to
    // keep the output short.
    for (int quarter = 0; quarter < 366 * 96 && mismatches < 5; ++quarter) {
      std::tm fields{};
      fields.tm_year = 2024 - 1900;
      fields.tm_mday = 1 + quarter / 96;
      fields.tm_min = (quarter % 96) * 15;
      // The day may run past the end of January, and timegm brings it into range in place: quarter
      // 3000 gives day 32 and minute 360, which becomes 1 February 06:00. It works in UTC, so no
      // time is skipped or moved here.
      timegm(&fields);  // into calendar form
      const auto date = static_cast<uint16_t>(((fields.tm_year + 1900 - 1980) << 9) |
                                              ((fields.tm_mon + 1) << 5) | fields.tm_mday);
      const auto time = static_cast<uint16_t>((fields.tm_hour << 11) | (fields.tm_min << 5));
      std::tm asked = fields;
      // -1 leaves it to mktime to decide whether summer time applies. It works on a copy, since
      // mktime rewrites its argument and would shift a skipped hour in the original.
      asked.tm_isdst = -1;
      const time_t expected = mktime(&asked);
      const std::optional<int64_t> got = platform::DosTimeToHost(date, time);
      ASSERT_TRUE(got);
      if (*got == expected) continue;
      // Shown twice: mktime may take either moment; the earlier one is ours.
      uint16_t got_date = 0, got_time = 0, expected_date = 0, expected_time = 0;
      platform::HostTimeToDos(*got, got_date, got_time);
      platform::HostTimeToDos(expected, expected_date, expected_time);
      // A difference is accepted if both moments show the asked date and time on the clock and
      // ours is the earlier. In Berlin, 02:30 on 27 October 2024 comes twice, an hour apart. A
      // skipped hour fails this test, as no moment shows it, so there the result must equal
      // mktime's.
      const bool twice = got_date == date && got_time == time && expected_date == date &&
                         expected_time == time && *got < expected;
      if (!twice) {
        ++mismatches;
        ADD_FAILURE() << std::hex << date << " " << time << std::dec << ": " << *got
                      << " where mktime gives " << expected;
      }
    }
  }
  // The zone belongs to the whole process, so it is put back for the tests that follow. A variable
  // that was not set is removed, as an empty one is not the same thing.
  if (old_zone) {
    setenv("TZ", old_zone->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// DOS takes any stamp; one that names no time of day changes nothing, where
// the host's calendar would roll month 13 into the next year.
TEST_F(DosFsTest, AStampWithNoTimeOfDayLeavesTheFileAsItWas) {
  const uint16_t date = static_cast<uint16_t>(((1994 - 1980) << 9) | (1 << 5) | 15);
  const uint16_t time = static_cast<uint16_t>((13 << 11) | (45 << 5) | 15);
  // The bit fields have room for more than a calendar does: 4 bits hold month 13, 5 bits hold hour
  // 24, and a stored 30 means second 60. Each entry spoils one field and keeps the others valid.
  const std::pair<uint16_t, uint16_t> rejected[] = {
      {static_cast<uint16_t>(((1994 - 1980) << 9) | (13 << 5) | 15), time},  // month 13
      {static_cast<uint16_t>(((1994 - 1980) << 9) | (2 << 5) | 30), time},   // 30 February
      {date, static_cast<uint16_t>((24 << 11) | (0 << 5) | 0)},              // hour 24
      {date, static_cast<uint16_t>((12 << 11) | (60 << 5) | 0)},             // minute 60
      {date, static_cast<uint16_t>((12 << 11) | (0 << 5) | 30)},             // second 60
  };
  for (const auto& [bad_date, bad_time] : rejected) {
    SCOPED_TRACE(testing::Message() << std::hex << bad_date << " " << bad_time);
    const int handle = platform::DosCreate("C:\\STAMP.TXT");
    ASSERT_GE(handle, 0);
    // A valid stamp goes first, so there is a known value that the rejected one must leave alone.
    ASSERT_TRUE(platform::DosSetFileTime(handle, date, time));
    EXPECT_TRUE(platform::DosSetFileTime(handle, bad_date, bad_time)) << "DOS takes any stamp";
    uint16_t read_date = 0, read_time = 0;
    ASSERT_TRUE(platform::DosGetFileTime(handle, read_date, read_time));
    EXPECT_EQ(read_date, date);
    EXPECT_EQ(read_time, time);
    platform::DosClose(handle);
    platform::SearchRecord record;
    // Checked again after the close, because a stamp is put on the file at that point too and the
    // rejected one must not have been kept for it.
    ASSERT_TRUE(platform::DosFindFirst("C:\\STAMP.TXT", 0, record));
    EXPECT_EQ(record.date, date);
    EXPECT_EQ(record.time, time);
    // The conversion reports such a stamp by returning no value, while DosSetFileTime above still
    // returns success.
    EXPECT_FALSE(platform::DosTimeToHost(bad_date, bad_time));
  }
}

TEST_F(DosFsTest, AConfiguredFreeSizeFillsUpLikeADisk) {
  platform::ResetDrives();
  // 8K of free space in clusters of 1024 bytes makes 8 clusters, the figure that the checks below
  // count down and up.
  Map('C', "c", "free=8K,cluster=1024");
  std::string data(10000, 'x');
  int handle = platform::DosCreate("C:\\BIG.BIN");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(platform::DosWrite(handle, data.data(), 5000), 5000u);
  // After the first 5000 bytes, 3192 of the 8192 are left. The write returns that shorter count
  // and sets an error as well, so a caller can notice either one.
  EXPECT_EQ(platform::DosWrite(handle, data.data(), 5000), 8192u - 5000u) << "what fits is written";
  platform::DosOutcome outcome = platform::TakeDosOutcome();
  EXPECT_EQ(outcome.io_result, platform::kRtDiskWriteError);
  EXPECT_FALSE(outcome.critical.occurred) << "a full disk is no device error";
  // With no room at all the count is 0 and the error is set anew, although the one before was
  // already taken.
  EXPECT_EQ(platform::DosWrite(handle, data.data(), 10), 0u);
  EXPECT_EQ(IoResult(), platform::kRtDiskWriteError);
  platform::DosClose(handle);
  platform::DriveSpace space;
  ASSERT_TRUE(platform::DosGetFreeSpace(3, space));
  EXPECT_EQ(space.free_clusters, 0u);
  // A directory needs room of its own, so it cannot be made on a full disk. The error is "access
  // denied" here, not the disk write error that a file write gives.
  EXPECT_FALSE(platform::DosMakeDir("C:\\NOROOM"));
  EXPECT_EQ(IoResult(), platform::kDosAccessDenied);
  // Erasing gives the room back.
  ASSERT_TRUE(platform::DosErase("C:\\BIG.BIN"));
  ASSERT_TRUE(platform::DosGetFreeSpace(3, space));
  EXPECT_EQ(space.free_clusters, 8u);
  handle = platform::DosCreate("C:\\SMALL.BIN");
  EXPECT_EQ(platform::DosWrite(handle, data.data(), 1), 1u);
  platform::DosClose(handle);
  ASSERT_TRUE(platform::DosGetFreeSpace(3, space));
  EXPECT_EQ(space.free_clusters, 7u) << "one byte takes a whole cluster";
  // Creating over the file cuts it to nothing, and an empty file takes no cluster, so the count
  // returns to 8.
  DosWriteFile("C:\\SMALL.BIN", "");
  ASSERT_TRUE(platform::DosGetFreeSpace(3, space));
  EXPECT_EQ(space.free_clusters, 8u) << "truncating by create gives the cluster back";
}

TEST_F(DosFsTest, OnlyOpenHandlesOnTheDriveAreClosedWithIt) {
  WriteHost("c/C.TXT", "c");
  WriteHost("d/D.TXT", "d");
  int on_c = platform::DosOpen("C:\\C.TXT", OpenMode::kRead);
  int on_d = platform::DosOpen("D:\\D.TXT", OpenMode::kRead);
  ASSERT_GE(on_c, 0);
  ASSERT_GE(on_d, 0);
  // Closes by drive letter, so the handle on D must go on working while the one on C becomes
  // invalid.
  platform::CloseDosFilesOnDrive('C');
  uint32_t size = 0;
  EXPECT_FALSE(platform::DosFileSize(on_c, size));
  EXPECT_TRUE(platform::DosFileSize(on_d, size));
  EXPECT_EQ(size, 1u);
}

TEST_F(DosFsTest, HandlesRunOutAtTheLimitAndComeBackOnClose) {
  WriteHost("c/F.TXT", "f");
  std::vector<int> handles;
  for (;;) {
    int handle = platform::DosOpen("C:\\F.TXT", OpenMode::kRead);
    if (handle < 0) break;
    handles.push_back(handle);
    // Stops the loop if the limit on handles were ever missing; otherwise it would run on until
    // the host had none left.
    ASSERT_LT(handles.size(), 1000u);
  }
  EXPECT_EQ(IoResult(), platform::kDosTooManyOpenFiles);
  // Asks for a minimum rather than an exact number, so the limit can be raised without touching
  // the test.
  EXPECT_GE(handles.size(), 15u);
  // Closing a single handle has to be enough to make the next open succeed.
  platform::DosClose(handles.back());
  EXPECT_GE(platform::DosOpen("C:\\F.TXT", OpenMode::kRead), 0);
}

}  // namespace
}  // namespace platform_test

namespace platform_test {
namespace {

TEST_F(DosFsTest, AMappedHostFileIsReadableAtItsDosPathAndNeverChanged) {
  WriteHost("outside/vantidor-binary", "MZ installer");
  WriteHost("c/OTHER.TXT", "o");
  std::string error;
  // Lays one host file from outside the drive's directory over a DOS path on C. The later checks
  // show that searches list it next to real files, while the host directory of C gets no such
  // entry.
  ASSERT_TRUE(platform::MapReadOnlyHostFile("C:\\SETUP.EXE",
                                            Host("outside/vantidor-binary").string(), error))
      << error;
  EXPECT_EQ(DosReadFile("C:\\setup.exe"), "MZ installer");
  auto stamp_before = fs::last_write_time(Host("outside/vantidor-binary"));
  int handle = platform::DosOpen("C:\\SETUP.EXE", OpenMode::kRead);
  ASSERT_GE(handle, 0);
  // Even a handle that is open may not stamp the file. The host's modification time is compared
  // after the close as well, because a pending stamp would be applied there.
  EXPECT_FALSE(platform::DosSetFileTime(handle, 0x1C21, 0));
  platform::DosClose(handle);
  EXPECT_EQ(fs::last_write_time(Host("outside/vantidor-binary")), stamp_before);
  EXPECT_EQ(Find("C:\\*.*", 0), (std::vector<std::string>{"OTHER.TXT", "SETUP.EXE"}));
  uint8_t attr = 0;
  ASSERT_TRUE(platform::DosGetAttributes("C:\\SETUP.EXE", attr));
  EXPECT_EQ(attr, platform::kAttrReadOnly | platform::kAttrArchive);
  // From here each way to change the file is tried: opening for writing, creating, erasing,
  // renaming it away, renaming another file onto it and setting attributes.
  EXPECT_LT(platform::DosOpen("C:\\SETUP.EXE", OpenMode::kReadWrite), 0);
  EXPECT_LT(platform::DosCreate("C:\\SETUP.EXE"), 0);
  EXPECT_FALSE(platform::DosErase("C:\\SETUP.EXE"));
  EXPECT_FALSE(platform::DosRenameFile("C:\\SETUP.EXE", "C:\\X.EXE"));
  EXPECT_FALSE(platform::DosRenameFile("C:\\OTHER.TXT", "C:\\SETUP.EXE"));
  EXPECT_FALSE(platform::DosSetAttributes("C:\\SETUP.EXE", 0));
  // The first error is the one kept, so this checks the earliest refusal that set an outcome, not
  // the last call above.
  EXPECT_EQ(IoResult(), platform::kDosAccessDenied);
  EXPECT_EQ(ReadHost("outside/vantidor-binary"), "MZ installer");
  EXPECT_EQ(ReadHost("c/OTHER.TXT"), "o");
  EXPECT_FALSE(fs::exists(Host("c/SETUP.EXE")));
  // Mapping itself fails if the DOS drive is not mapped or the host file does not exist.
  EXPECT_FALSE(
      platform::MapReadOnlyHostFile("Q:\\X.EXE", Host("outside/vantidor-binary").string(), error));
  EXPECT_FALSE(platform::MapReadOnlyHostFile("C:\\X.EXE", Host("outside/none").string(), error));
}

// Whether two paths name one host file, which a copy onto itself must know
// however the paths are spelt.
// A raw call run through WithOutcome hands back its own outcome and leaves
// nothing pending: neither what an earlier unguarded call left nor its own.
TEST_F(DosFsTest, ACallWithItsOutcomeLeavesNothingPending) {
  WriteHost("c/HERE.TXT", "x");
  struct Case {
    const char* name;
    std::function<bool()> call;
    uint16_t io_result;
    bool critical;
  };
  const std::vector<Case> cases = {
      {"success", [] { return platform::DosErase("C:\\HERE.TXT"); }, 0, false},
      {"plain error", [] { return platform::DosErase("C:\\NONE.TXT"); }, platform::kDosFileNotFound,
       false},
      {"device error",
       [] {
         // The fault is set inside the call, on D, so the open on C at the top of the loop still
         // gives its ordinary error.
         platform::SetDriveFault('D', platform::DriveFault::kNotReady);
         uint8_t attributes = 0;
         return platform::DosGetAttributes("D:\\X.TXT", attributes);
       },
       platform::kDosFailOnInt24, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This leaves "path not found" pending. As the first error is kept, WithOutcome has to clear
    // it before the call, or each case would report this code instead of its own.
    EXPECT_LT(platform::DosOpen("C:\\NOWHERE\\X.TXT", OpenMode::kRead), 0);  // left pending
    const platform::DosResult<bool> result = platform::WithOutcome(c.call);
    EXPECT_EQ(result.value, c.io_result == 0);
    EXPECT_EQ(result.outcome.io_result, c.io_result);
    EXPECT_EQ(result.outcome.critical.occurred, c.critical);
    EXPECT_EQ(result.Failed(), c.io_result != 0);
    EXPECT_EQ(platform::PeekDosOutcome().io_result, 0);
    EXPECT_FALSE(platform::PeekDosOutcome().critical.occurred);
    // Ends the fault that the last case sets, so D answers again after the loop.
    platform::SetDriveFault('D', platform::DriveFault::kNone);
  }
  // The short form for callers that need just the outcome: it takes the function and its arguments
  // and drops the value returned.
  const platform::DosOutcome erased = platform::OutcomeOf(platform::DosErase, "C:\\NONE.TXT");
  EXPECT_EQ(erased.io_result, platform::kDosFileNotFound);
  EXPECT_EQ(platform::PeekDosOutcome().io_result, 0);
}

TEST_F(DosFsTest, SameFileIsKnownHoweverThePathsAreSpelt) {
  WriteHost("c/APP/DATA.TXT", "data");
  // Holds the same text as DATA.TXT, so comparing contents would wrongly call the two one file.
  WriteHost("c/APP/OTHER.TXT", "data");
  MakeDir("c/APP/SUB");
  ASSERT_EQ(symlink("../DATA.TXT", Host("c/APP/SUB/LINK.TXT").c_str()), 0);
  ASSERT_EQ(link(Host("c/APP/DATA.TXT").c_str(), Host("c/APP/HARD.TXT").c_str()), 0);
  Map('E', "c");  // another drive on the same host directory
  WriteHost("outside/DATA.TXT", "data");
  // This link leads out of the drive's directory. The file behind it is reached through C in name
  // but does not belong to the drive, so it must not count as the same.
  ASSERT_EQ(symlink(Host("outside").c_str(), Host("c/OUT").c_str()), 0);
  struct Case {
    const char* other;
    bool same;
  } cases[] = {
      {"C:\\APP\\DATA.TXT", true},
      {"c:\\app\\data.txt", true},
      {"C:\\APP\\SUB\\..\\DATA.TXT", true},
      {"C:/APP/./DATA.TXT", true},
      {"C:\\APP\\DATA.TXTX", true},      // cut to 8.3 as DOS cuts it
      {"C:\\APP\\SUB\\LINK.TXT", true},  // a link within the drive
      {"E:\\APP\\DATA.TXT", true},
      {"C:\\APP\\HARD.TXT", true},  // another host name of the file
      {"C:\\APP\\OTHER.TXT", false},
      {"C:\\APP", false},
      {"C:\\APP\\NONE.TXT", false},
      {"C:\\APP\\NUL", false},
      {"C:\\OUT\\DATA.TXT", false},  // a link that leaves the drive
      {"D:\\APP\\DATA.TXT", false},
      {"C:\\APP\\*.TXT", false},
  };
  for (const Case& c : cases) {
    // Both orders are tried, since the answer may not depend on which path comes first.
    EXPECT_EQ(platform::DosIsSameFile("C:\\APP\\DATA.TXT", c.other), c.same) << c.other;
    EXPECT_EQ(platform::DosIsSameFile(c.other, "C:\\APP\\DATA.TXT"), c.same) << c.other;
  }
  EXPECT_EQ(platform::PeekDosOutcome().io_result, 0) << "no outcome is set";
  platform::SetDriveFault('C', platform::DriveFault::kNotReady);
  // Even identical paths give false while the drive is not ready. The question is answered without
  // raising a device error, so a caller cannot take false as proof that two files differ.
  EXPECT_FALSE(platform::DosIsSameFile("C:\\APP\\DATA.TXT", "C:\\APP\\DATA.TXT"));
  EXPECT_FALSE(platform::PeekDosOutcome().critical.occurred) << "the drive is not touched";
}

TEST_F(DosFsTest, DeviceNamesAreKnownWithAnyExtensionInAnyDirectory) {
  // The directory need not exist, case does not matter, and an extension or a bare trailing dot is
  // ignored.
  for (const char* path :
       {"C:\\NUL", "C:\\APP\\CON.TXT", "prn", "C:\\NOWHERE\\LPT1.DOC", "C:\\CLOCK$", "AUX."})
    EXPECT_TRUE(platform::DosIsDeviceName(path)) << path;
  // The whole last part has to match: NULL is longer, and CON as a directory does not count. COM5
  // is not among the known devices, a name on an unmapped drive is none, and neither is a pattern
  // that could match NUL.
  for (const char* path : {"C:\\NULL", "C:\\CON\\X.TXT", "C:\\COM5", "C:\\", "Q:\\NUL", "C:\\N*"})
    EXPECT_FALSE(platform::DosIsDeviceName(path)) << path;
}

// The host copies between two files as a read and a write would, and leaves
// to them whatever only they can give.
TEST_F(DosFsTest, CopyDataCopiesInTheHostAsAReadAndAWriteWould) {
  platform::ResetDrives();
  Map('C', "c");
  Map('D', "d", "free=8K,cluster=1024");
  std::string data;
  // The repeating alphabet makes a copy from the wrong place visible: starting at 100 instead of 0
  // shifts the text by 22 letters.
  for (int i = 0; i < 10000; ++i) data += static_cast<char>('a' + i % 26);
  WriteHost("c/SOURCE.DAT", data);
  const int from = platform::DosOpen("C:\\SOURCE.DAT", OpenMode::kRead);
  const int to = platform::DosCreate("C:\\COPY.DAT");
  ASSERT_GE(from, 0);
  ASSERT_GE(to, 0);
  ASSERT_TRUE(platform::DosSeek(from, 100, platform::SeekOrigin::kStart, nullptr));
  EXPECT_EQ(platform::DosCopyData(from, to, 3000), 3000u);
  // The first copy ended at 100 + 3000 = 3100, so 6900 of the 10000 bytes remain, fewer than the
  // 9000 asked for.
  EXPECT_EQ(platform::DosCopyData(from, to, 9000), 6900u) << "the source ends";
  EXPECT_EQ(platform::TakeDosOutcome().io_result, 0) << "the end is left to a read";
  uint32_t position = 0;
  ASSERT_TRUE(platform::DosFilePosition(from, position));
  EXPECT_EQ(position, 10000u);
  ASSERT_TRUE(platform::DosFilePosition(to, position));
  // Both handles move on by what was copied: 3000 + 6900 = 9900 in the new file, and 100 more in
  // the source because of the seek. Later reads and writes depend on these positions.
  EXPECT_EQ(position, 9900u);
  platform::DosClose(to);
  EXPECT_EQ(ReadHost("c/COPY.DAT"), data.substr(100));

  // A full disk copies what fits, as a write does.
  ASSERT_TRUE(platform::DosSeek(from, 0, platform::SeekOrigin::kStart, nullptr));
  // D was mapped with 8K free, so 8192 of the 10000 bytes fit, and the error is the same one that
  // a write sets.
  const int full = platform::DosCreate("D:\\FULL.DAT");
  EXPECT_EQ(platform::DosCopyData(from, full, 10000), 8192u);
  EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kRtDiskWriteError);
  platform::DosClose(full);
  EXPECT_EQ(ReadHost("d/FULL.DAT"), data.substr(0, 8192));

  // Read errors to give, a protected medium, a device: nothing is copied
  // and no outcome is set, so that a read and a write meet them.
  const int other = platform::DosCreate("C:\\OTHER.DAT");
  const int device = platform::DosOpen("C:\\NUL", OpenMode::kRead);
  platform::SetReadErrors('C', 1);
  EXPECT_EQ(platform::DosCopyData(from, other, 10), 0u);
  // The pending read error is withdrawn before the next case, so that each zero below has a single
  // cause.
  platform::SetReadErrors('C', 0);
  platform::SetDriveFault('C', platform::DriveFault::kWriteProtect);
  EXPECT_EQ(platform::DosCopyData(from, other, 10), 0u);
  platform::SetDriveFault('C', platform::DriveFault::kNone);
  EXPECT_EQ(platform::DosCopyData(device, other, 10), 0u);
  // The target must be open for writing. The refusal is silent here too; the write that the caller
  // then tries reports it.
  EXPECT_EQ(platform::DosCopyData(from, from, 10), 0u) << "a handle open for reading";
  // One check covers the four refused copies: the first error would still be pending, so 0 means
  // that none of them set one.
  const platform::DosOutcome outcome = platform::TakeDosOutcome();
  EXPECT_EQ(outcome.io_result, 0);
  EXPECT_FALSE(outcome.critical.occurred);
  platform::DosClose(other);
  EXPECT_EQ(ReadHost("c/OTHER.DAT"), "");
  platform::DosClose(device);
  platform::DosClose(from);
}

}  // namespace
}  // namespace platform_test
