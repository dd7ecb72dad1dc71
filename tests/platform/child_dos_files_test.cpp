// The child's DOS file services, called as the core calls them at an INT 21h,
// and checked on the host files behind the drive.
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "platform/child/dos_services.h"
#include "platform/child_dos_fixture.h"
#include "platform/clock.h"
#include "platform/profile.h"

namespace platform_test {
namespace {

using platform::child::Linear;

// Gives the tests a drive C kept in the scratch directory c. A test makes its calls through Dos(),
// whose arguments after AX are BX, CX, DX, SI and DI, and then checks both the registers that come
// back and the host files themselves.
class ChildFiles : public ChildDosFixture {
 protected:
  void SetUp() override {
    ChildDosFixture::SetUp();
    Map('C', "c");
  }
};

TEST_F(ChildFiles, CreateWriteSeekReadTruncateAndStampAFile) {
  const uint16_t h = CreateOk("C:\\NEW.TXT");
  EXPECT_GE(h, 5) << "0..4 are the standard handles";
  WriteOk(h, "hello world");
  // Seek from the start, the position and the end (CX:DX, signed for 1 and 2).
  Regs r = Dos(0x4200, h, 0, 6);
  EXPECT_EQ(r.ax, 6);
  EXPECT_EQ(ReadOk(h, 100), "world");
  // The offset is CX:DX, so -5 is FFFFh:FFFBh. The read left the position at 11, and 11 - 5 gives
  // 6. The later -20, again from 11, would give -9 and is refused.
  r = Dos(0x4201, h, 0xFFFF, static_cast<uint16_t>(-5));
  EXPECT_FALSE(Carry(r));
  EXPECT_EQ(r.ax, 6);
  r = Dos(0x4202, h, 0, 0);
  EXPECT_EQ(r.ax, 11);
  EXPECT_EQ(r.dx, 0);
  r = Dos(0x4201, h, 0xFFFF, static_cast<uint16_t>(-20));
  EXPECT_TRUE(Carry(r)) << "before the start";
  // A write of no bytes cuts the file at the position.
  Dos(0x4200, h, 0, 5);
  r = Dos(0x4000, h, 0, Text(""));
  EXPECT_FALSE(Carry(r));
  EXPECT_EQ(r.ax, 0);
  // 5701h: 2001-02-03 04:05:06.
  const uint16_t date = ((2001 - 1980) << 9) | (2 << 5) | 3;
  // DOS packs the date as years since 1980, month and day, and the time as hour, minute and half
  // the seconds, so the 3 here stands for 6 seconds and odd seconds cannot be kept.
  const uint16_t time = (4 << 11) | (5 << 5) | 3;
  EXPECT_FALSE(Carry(Dos(0x5701, h, time, date)));
  r = Dos(0x5700, h);
  EXPECT_EQ(r.cx, time);
  EXPECT_EQ(r.dx, date);
  CloseOk(h);
  EXPECT_EQ(ReadHost("c/NEW.TXT"), "hello");
  struct stat st {};
  ASSERT_EQ(stat(Host("c/NEW.TXT").c_str(), &st), 0);
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  EXPECT_EQ(local.tm_year, 101);
  EXPECT_EQ(local.tm_mday, 3);
  EXPECT_EQ(local.tm_hour, 4);
  EXPECT_EQ(local.tm_sec, 6);
}

TEST_F(ChildFiles, AttributesRenameAndErase) {
  WriteHost("c/OLD.TXT", "data");
  MakeDir("c/SUB");
  EXPECT_FALSE(Carry(Dos(0x4301, 0, platform::kAttrReadOnly, Text("C:\\OLD.TXT"))));
  Regs r = Dos(0x4300, 0, 0, Text("C:\\OLD.TXT"));
  EXPECT_FALSE(Carry(r));
  EXPECT_EQ(r.cx, platform::kAttrReadOnly);
  struct stat st {};
  ASSERT_EQ(stat(Host("c/OLD.TXT").c_str(), &st), 0);
  // The mask 0222 covers the write bits of owner, group and others; DOS's read-only bit has to
  // clear all three.
  EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only on the host";
  r = Dos(0x3D01, 0, 0, Text("C:\\OLD.TXT"));
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 5);
  r = Dos(0x4100, 0, 0, Text("C:\\OLD.TXT"));
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 5);
  // The attributes go back to 0 before the file is moved and erased, since an erase is refused
  // with 5 while the read-only bit stands, as the call above shows.
  EXPECT_FALSE(Carry(Dos(0x4301, 0, 0, Text("C:\\OLD.TXT"))));
  // 56h moves within the drive.
  r = Dos(0x5600, 0, 0, Text("C:\\OLD.TXT"), 0, Text("C:\\SUB\\MOVED.TXT"));
  EXPECT_FALSE(Carry(r)) << r.ax;
  EXPECT_FALSE(fs::exists(Host("c/OLD.TXT")));
  EXPECT_EQ(ReadHost("c/SUB/MOVED.TXT"), "data");
  EXPECT_FALSE(Carry(Dos(0x4100, 0, 0, Text("C:\\SUB\\MOVED.TXT"))));
  EXPECT_FALSE(fs::exists(Host("c/SUB/MOVED.TXT")));
}

// Each failing call as DOS answers it: carry set and AX the error.
TEST_F(ChildFiles, FailingCallsGiveDosErrors) {
  // Drive D has to be mapped for the rename across drives to give 17; a path on a letter that is
  // not mapped gives 3, as the open on drive Q does.
  Map('D', "d");
  WriteHost("c/THERE.TXT", "x");
  MakeDir("c/DIR");
  // For a file, 2 means that the name itself is missing and 3 that the directory or drive before
  // it is; 3Ah and 3Bh give 3 even when just the last name is missing. Rows without a path put
  // their handle in BX and leave DX at 0. Handle 12 lies inside the table but is not open, and 20
  // is the first past its end.
  struct Case {
    const char* what;
    uint16_t ax, bx, cx;
    std::string path, other;
    uint16_t error;
  } cases[] = {
      {"open a missing file", 0x3D00, 0, 0, "C:\\NONE.TXT", "", 2},
      {"open in a missing directory", 0x3D00, 0, 0, "C:\\NODIR\\X.TXT", "", 3},
      {"open with access code 3", 0x3D03, 0, 0, "C:\\THERE.TXT", "", 12},
      {"open a directory", 0x3D00, 0, 0, "C:\\DIR", "", 5},
      {"open on a drive not mapped", 0x3D00, 0, 0, "Q:\\X.TXT", "", 3},
      {"create new over a file", 0x5B00, 0, 0, "C:\\THERE.TXT", "", 80},
      {"create in a missing directory", 0x3C00, 0, 0, "C:\\NODIR\\X.TXT", "", 3},
      {"create a directory entry", 0x3C00, 0, platform::kAttrDirectory, "C:\\X", "", 5},
      {"erase a missing file", 0x4100, 0, 0, "C:\\NONE.TXT", "", 2},
      {"rename across drives", 0x5600, 0, 0, "C:\\THERE.TXT", "D:\\THERE.TXT", 17},
      {"rename onto a file", 0x5600, 0, 0, "C:\\THERE.TXT", "C:\\THERE.TXT", 5},
      {"attributes of a missing file", 0x4300, 0, 0, "C:\\NONE.TXT", "", 2},
      {"attribute subfunction 2", 0x4302, 0, 0, "C:\\THERE.TXT", "", 1},
      {"remove a missing directory", 0x3A00, 0, 0, "C:\\NODIR", "", 3},
      {"change to a missing directory", 0x3B00, 0, 0, "C:\\NODIR", "", 3},
      {"make a directory that is there", 0x3900, 0, 0, "C:\\DIR", "", 5},
      {"a path longer than DOS takes", 0x3D00, 0, 0, "C:\\" + std::string(200, 'A'), "", 3},
      {"close a closed handle", 0x3E00, 12, 0, "", "", 6},
      {"close a handle past the table", 0x3E00, 20, 0, "", "", 6},
      {"read a closed handle", 0x3F00, 12, 1, "", "", 6},
      {"seek with origin 3", 0x4203, 0, 0, "", "", 1},
      {"duplicate a closed handle", 0x4500, 12, 0, "", "", 6},
      {"file time of a closed handle", 0x5700, 12, 0, "", "", 6},
      {"IOCTL of a closed handle", 0x4400, 12, 0, "", "", 6},
      {"IOCTL subfunction 2", 0x4402, 0, 0, "", "", 1},
  };
  for (const Case& c : cases) {
    const uint16_t dx = c.path.empty() ? 0 : Text(c.path);
    const uint16_t di = c.other.empty() ? 0 : Text(c.other);
    Regs r = Dos(c.ax, c.bx, c.cx, dx, 0, di);
    EXPECT_TRUE(Carry(r)) << c.what;
    EXPECT_EQ(r.ax, c.error) << c.what;
  }
  // A refused call must leave the disk alone: the create-new and rename rows aimed at THERE.TXT,
  // and the directory create at X.
  EXPECT_EQ(ReadHost("c/THERE.TXT"), "x");
  EXPECT_FALSE(fs::exists(Host("c/X")));
  Regs r = Dos(0x4700, 0, 0, 17, 0, 0x3000);
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 15) << "the current directory of drive Q";
  r = Regs{};
  r.ax = 0x4C00;
  EXPECT_FALSE(platform::child::AnswerDosCall(r, memory, process)) << "the core's call";
}

TEST_F(ChildFiles, ReadOnlyAndWriteOnlyHandlesRefuseTheOtherWay) {
  WriteHost("c/F.TXT", "abc");
  const uint16_t reader = OpenOk("C:\\F.TXT", 0);
  Regs r = Dos(0x4000, reader, 1, Text("z"));
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 5);
  const uint16_t writer = OpenOk("C:\\F.TXT", 1);
  r = Dos(0x3F00, writer, 1, 0xC000);
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 5);
  // The reader was opened before this write and still sees the X, so its reads come from the file
  // as it now is.
  WriteOk(writer, "X");
  EXPECT_EQ(ReadOk(reader, 10), "Xbc");
  EXPECT_EQ(ReadOk(reader, 10), "") << "end of file reads 0 bytes";
}

// Handles of one open file shared by duplicates and by a child process: the
// file closes when the last of them does, and a handle opened with the
// no-inherit bit stays with its process.
TEST_F(ChildFiles, DuplicatedAndInheritedHandlesShareOneOpenFile) {
  WriteHost("c/F.TXT", "0123456789");
  const uint16_t h = OpenOk("C:\\F.TXT", 0);
  const uint16_t own = OpenOk("C:\\F.TXT", 0x80);
  // The process table maps a DOS handle to the machine's own handle. It is kept here so that the
  // machine can be asked directly once both processes have let go.
  const int machine = process.handles[h];
  Regs r = Dos(0x4500, h);
  ASSERT_FALSE(Carry(r));
  const uint16_t dup = r.ax;
  EXPECT_EQ(ReadOk(h, 3), "012");
  EXPECT_EQ(ReadOk(dup, 3), "345") << "one position for both";
  CloseOk(h);
  EXPECT_EQ(ReadOk(dup, 2), "67");

  ChildProcess child;
  child.psp = 0x3000;
  platform::child::InheritHandles(process, child);
  EXPECT_EQ(child.handles[dup], machine);
  EXPECT_EQ(child.handles[own], platform::child::kHandleClosed);
  EXPECT_EQ(child.handles[1], platform::child::kHandleCon);
  CloseOk(dup);
  platform::child::CloseProcessHandles(child);
  char byte = 0;
  EXPECT_EQ(platform::DosRead(machine, &byte, 1), 0u);
  // TakeDosOutcome also clears the outcome, so the failed read does not linger into the calls that
  // follow.
  EXPECT_EQ(platform::TakeDosOutcome().io_result, platform::kDosInvalidHandle)
      << "closed with its last holder";
  // This handle came from a separate open of the same file, so it has its own position and still
  // starts at 0.
  EXPECT_EQ(ReadOk(own, 2), "01");
}

TEST_F(ChildFiles, ForcedDuplicateRedirectsStandardOutputToAFile) {
  const uint16_t h = CreateOk("C:\\OUT.TXT");
  // 46h makes the handle in CX, standard output here, a second holder of the file in BX, so
  // closing h leaves output going to the file until the process's handles are closed.
  EXPECT_FALSE(Carry(Dos(0x4600, h, 1)));
  WriteOk(1, "redirected");
  CloseOk(h);
  EXPECT_EQ(platform::testing::RowTrimmed(1), "") << "nothing on the console";
  platform::child::CloseProcessHandles(process);
  EXPECT_EQ(ReadHost("c/OUT.TXT"), "redirected");
}

TEST_F(ChildFiles, TheJobFileTableHoldsTwentyHandles) {
  WriteHost("c/F.TXT", "x");
  // Five of the 20 places are the standard handles, so 15 opens fill the table. The next open
  // gives 4, and so does a duplicate, which needs a free place too.
  for (int i = 5; i < 20; ++i) OpenOk("C:\\F.TXT", 0);
  Regs r = Dos(0x3D00, 0, 0, Text("C:\\F.TXT"));
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 4);
  r = Dos(0x4500, 5);
  EXPECT_EQ(r.ax, 4);
}

TEST_F(ChildFiles, DevicesOpenByNameAndNeverBecomeHostFiles) {
  MakeDir("c/SUB");
  // A device is known by its base name alone: the directory and the extension do not count, nor
  // does the case, as con below shows.
  const uint16_t nul = OpenOk("C:\\SUB\\NUL.TXT", 2);
  EXPECT_EQ(process.handles[nul], platform::child::kHandleNul);
  WriteOk(nul, "gone");
  EXPECT_EQ(ReadOk(nul, 10), "");
  const uint16_t prn = CreateOk("PRN");
  EXPECT_EQ(process.handles[prn], platform::child::kHandlePrn);
  const uint16_t con = OpenOk("con", 1);
  EXPECT_EQ(process.handles[con], platform::child::kHandleCon);
  WriteOk(con, "to the screen");
  EXPECT_EQ(platform::testing::RowTrimmed(1), "to the screen");
  CreateOk("C:\\SUB\\AUX.DAT");
  CreateOk("LPT1");
  EXPECT_TRUE(fs::is_empty(Host("c/SUB")));
  EXPECT_EQ(std::distance(fs::directory_iterator(Host("c")), fs::directory_iterator()), 1);
}

TEST_F(ChildFiles, IoctlTellsDevicesFilesAndDrives) {
  Map('A', "a", "floppy");
  Map('N', "n", "remote");
  const uint16_t h = CreateOk("C:\\F.TXT");
  const uint16_t nul = OpenOk("NUL");
  // In the word from 4400h bit 7 marks a device; for a file the low bits are the drive, 2 for C,
  // and bit 6 says it has not been written, hence 42h. The drive calls count from 1, with 0 for
  // the default drive. Calls that answer in AL leave AH as it was, so output ready shows as 44FFh.
  struct Case {
    const char* what;
    uint16_t ax, bx;
    bool carry;
    uint16_t ax_after, dx_after;
  } cases[] = {
      {"CON is standard input and output", 0x4400, 0, false, 0x80D3, 0x80D3},
      {"NUL", 0x4400, nul, false, 0x8084, 0x8084},
      {"a file on C not written", 0x4400, h, false, 0x0042, 0x0042},
      {"C is fixed", 0x4408, 3, false, 1, 0},
      {"A is removable", 0x4408, 1, false, 0, 0},
      {"the default drive is C", 0x4408, 0, false, 1, 0},
      {"N is remote", 0x4409, 14, false, 0x4409, 0x1000},
      {"C is local", 0x4409, 3, false, 0x4409, 0},
      {"Q is no drive", 0x4408, 17, true, 15, 0},
      {"C has one letter", 0x440E, 3, false, 0x4400, 0},
      {"Q has none", 0x440E, 17, true, 15, 0},
      {"output is ready", 0x4407, h, false, 0x44FF, 0},
      {"a new file has nothing to read", 0x4406, h, false, 0x4400, 0},
  };
  for (const Case& c : cases) {
    Regs r = Dos(c.ax, c.bx);
    EXPECT_EQ(Carry(r), c.carry) << c.what;
    EXPECT_EQ(r.ax, c.ax_after) << c.what;
    EXPECT_EQ(r.dx, c.dx_after) << c.what;
  }
  WriteOk(h, "x");
  EXPECT_EQ(Dos(0x4400, h).dx, 0x0002) << "written: bit 6 clear";
  Dos(0x4200, h, 0, 0);
  EXPECT_EQ(Dos(0x4406, h).al(), 0xFF) << "a byte to read";
  // Raw mode on CON (bit 5) is kept and told.
  EXPECT_FALSE(Carry(Dos(0x4401, 0, 0, 0x00A0)));
  EXPECT_EQ(Dos(0x4400, 0).dx, 0x80F3);
  EXPECT_TRUE(Carry(Dos(0x4401, h, 0, 0)));
}

TEST_F(ChildFiles, TemporaryAndExtendedOpens) {
  MakeDir("c/TMP");
  // 5Ah adds the name it makes to the caller's path, so the buffer needs room behind it: 13 bytes
  // hold an 8.3 name and its NUL. The NUL put at offset 7 ends the path after its last backslash.
  const uint16_t dir = Text("C:\\TMP\\" + std::string(13, 'X'));
  PutBytes(dir + 7, std::string(1, '\0'));
  Regs r = Dos(0x5A00, 0, 0, dir);
  ASSERT_FALSE(Carry(r)) << r.ax;
  const std::string made = memory.AsciiZ(kData, dir);
  ASSERT_EQ(made.size(), 15u) << made;
  EXPECT_TRUE(fs::exists(Host("c/TMP/" + made.substr(7)))) << made;
  CloseOk(r.ax);

  // 6Ch: DL's low nibble when the file is there, high nibble when not.
  const uint16_t name = Text("C:\\EXT.TXT");
  // The steps run in order on one file, each from the state the last one left: missing, created,
  // refused, opened, replaced. CX tells what was done: 1 opened, 2 created, 3 replaced. A DX of
  // 0012h means create when missing and replace when there.
  struct Step {
    const char* what;
    uint16_t dx;
    bool carry;
    uint16_t ax_or_cx;
  } steps[] = {
      {"open only, missing", 0x0001, true, 2}, {"create", 0x0010, false, 2},
      {"fail if there", 0x0010, true, 80},     {"open", 0x0001, false, 1},
      {"replace", 0x0012, false, 3},
  };
  for (const Step& s : steps) {
    r = Dos(0x6C00, 0x0002, 0, s.dx, name);
    EXPECT_EQ(Carry(r), s.carry) << s.what;
    EXPECT_EQ(Carry(r) ? r.ax : r.cx, s.ax_or_cx) << s.what;
    if (!Carry(r)) {
      if (s.ax_or_cx == 2) WriteOk(r.ax, "first");
      CloseOk(r.ax);
    }
  }
  EXPECT_EQ(ReadHost("c/EXT.TXT"), "") << "replaced: empty";
}

// ---- searches ----

class ChildSearches : public ChildDosFixture {
 protected:
  void SetUp() override {
    ChildDosFixture::SetUp();
    Map('C', "c", "label=INSTALLDISK");
    WriteHost("c/A.TXT", "a");
    WriteHost("c/B.TXT", "bb");
    WriteHost("c/C.DOC", "ccc");
    WriteHost("c/H.TXT", "hidden");
    MakeDir("c/SUBDIR");
    ASSERT_TRUE(platform::DosSetAttributes("C:\\H.TXT", platform::kAttrHidden));
  }

  /// Every name a search gives, 4Eh then 4Fh until it fails; the last error.
  std::vector<std::string> Search(const std::string& pattern, uint16_t mask,
                                  uint16_t* last_error = nullptr) {
    std::vector<std::string> names;
    // The pattern is given once; 4Fh goes on from what 4Eh left in the DTA. A failing first call
    // skips the loop, so the list stays empty and AX is that call's error.
    Regs r = Dos(0x4E00, 0, mask, Text(pattern));
    while (!Carry(r)) {
      names.push_back(DtaName());
      r = Dos(0x4F00);
    }
    if (last_error != nullptr) *last_error = r.ax;
    return names;
  }
};

TEST_F(ChildSearches, WildcardsAndAttributesChooseTheMatches) {
  using Names = std::vector<std::string>;
  // The mask adds hidden files or directories to the plain ones, while the volume label bit gives
  // the label alone. The last error is 18 when a search runs dry or a wildcard finds nothing, 2
  // when a plain name is not there and 3 when its directory is not.
  struct Case {
    std::string pattern;
    uint16_t mask;
    Names names;  // sorted
    uint16_t error;
  } cases[] = {
      {"C:\\*.TXT", 0, {"A.TXT", "B.TXT"}, 18},
      {"C:\\*.TXT", platform::kAttrHidden, {"A.TXT", "B.TXT", "H.TXT"}, 18},
      {"C:\\?.*", 0, {"A.TXT", "B.TXT", "C.DOC"}, 18},
      {"C:\\*.*", platform::kAttrDirectory, {"A.TXT", "B.TXT", "C.DOC", "SUBDIR"}, 18},
      {"C:\\*.*", platform::kAttrVolumeLabel, {"INSTALLD.ISK"}, 18},
      {"c:\\b.txt", 0, {"B.TXT"}, 18},
      {"C:\\*.XYZ", 0, {}, 18},
      {"C:\\NONE.TXT", 0, {}, 2},
      {"C:\\NODIR\\*.*", 0, {}, 3},
  };
  for (const Case& c : cases) {
    uint16_t error = 0;
    Names names = Search(c.pattern, c.mask, &error);
    // The host lists a directory in no fixed order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.pattern << " mask " << c.mask;
    EXPECT_EQ(error, c.error) << c.pattern;
  }
}

TEST_F(ChildSearches, TheDtaHoldsAttributeTimeDateSizeAndName) {
  ASSERT_FALSE(Carry(Dos(0x4E00, 0, 0, Text("C:\\C.DOC"))));
  const uint32_t dta = process.dta;
  uint16_t date = 0;
  uint16_t time = 0;
  struct stat st {};
  ASSERT_EQ(stat(Host("c/C.DOC").c_str(), &st), 0);
  platform::HostTimeToDos(st.st_mtime, date, time);
  // The archive bit is left out of the check; the other attribute bits must be 0 for a plain file.
  EXPECT_EQ(memory.Byte(dta + 0x15) & ~platform::kAttrArchive, 0);
  EXPECT_EQ(memory.Word(dta + 0x16), time);
  EXPECT_EQ(memory.Word(dta + 0x18), date);
  EXPECT_EQ(memory.Word(dta + 0x1A), 3);
  EXPECT_EQ(memory.Word(dta + 0x1C), 0);
  EXPECT_EQ(DtaName(), "C.DOC");
  EXPECT_EQ(memory.Byte(dta), 3) << "the drive";
}

// A search goes on from whatever DTA holds its reserved bytes: two searches
// in two DTAs go on side by side, a DTA copied elsewhere goes on, and a DTA
// that never held a search finds no more.
TEST_F(ChildSearches, SearchesGoOnFromTheirDta) {
  const uint16_t first = 0x4000;
  const uint16_t second = 0x4100;
  Dos(0x1A00, 0, 0, first);
  ASSERT_FALSE(Carry(Dos(0x4E00, 0, 0, Text("C:\\*.TXT"))));
  Dos(0x1A00, 0, 0, second);
  ASSERT_FALSE(Carry(Dos(0x4E00, 0, 0, Text("C:\\*.DOC"))));
  Regs r = Dos(0x2F00);
  EXPECT_EQ(r.es, kData);
  EXPECT_EQ(r.bx, second);
  // The second search had one match, so it ends here while the first, in its own DTA, still has
  // one to give.
  EXPECT_EQ(Dos(0x4F00).ax, 18) << "C.DOC was the one";
  const std::string first_name = Bytes(first + 0x1E, 5);
  // 43 bytes are the whole DTA: the name starts at 1Eh, which is 30, and takes 13. The copy must
  // be enough to go on with, so a search may not depend on the address it was started at.
  PutBytes(0x5000, Bytes(first, 43));
  Dos(0x1A00, 0, 0, 0x5000);
  ASSERT_FALSE(Carry(Dos(0x4F00)));
  const std::string second_name = memory.AsciiZ(kData, 0x5000 + 0x1E);
  EXPECT_NE(second_name, first_name);
  EXPECT_EQ(std::set<std::string>({first_name, second_name}),
            std::set<std::string>({"A.TXT", "B.TXT"}));
  Dos(0x1A00, 0, 0, 0x6000);
  r = Dos(0x4F00);
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 18);
}

TEST_F(ChildSearches, TheStartingDtaIsGivenBackAtThePsp) {
  Regs r = Dos(0x2F00);
  EXPECT_EQ(r.es, kPsp);
  EXPECT_EQ(r.bx, 0x80);
}

// ---- drives and directories ----

TEST_F(ChildFiles, DirectoriesAndTheCurrentDrive) {
  Map('D', "d", "free=64K,cluster=4096");
  EXPECT_FALSE(Carry(Dos(0x3900, 0, 0, Text("C:\\APPS"))));
  EXPECT_TRUE(fs::is_directory(Host("c/APPS")));
  EXPECT_FALSE(Carry(Dos(0x3B00, 0, 0, Text("APPS"))));
  Regs r = Dos(0x4700, 0, 0, 0, 0x3000);
  EXPECT_FALSE(Carry(r));
  EXPECT_EQ(memory.AsciiZ(kData, 0x3000), "APPS");
  CreateOk("HERE.TXT");
  EXPECT_TRUE(fs::exists(Host("c/APPS/HERE.TXT")));
  r = Dos(0x3A00, 0, 0, Text("C:\\APPS"));
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 16) << "the current directory";

  // 19h and 0Eh count drives from 0, so 2 is C and 3 is D, while 36h below counts from 1 and takes
  // 4 for D.
  EXPECT_EQ(Dos(0x1900).al(), 2);
  r = Dos(0x0E00, 0, 0, 3);
  EXPECT_EQ(r.al(), 5) << "drive letters up to E";
  EXPECT_EQ(Dos(0x1900).al(), 3);
  Dos(0x0E00, 0, 0, 16);  // Q: not mapped, nothing changes
  EXPECT_EQ(Dos(0x1900).al(), 3);

  // 8 sectors of 512 bytes make the 4096-byte cluster given in the mapping, and 65536 / 4096 is 16
  // free clusters.
  r = Dos(0x3600, 0, 0, 4);
  EXPECT_EQ(r.ax, 8) << "sectors per cluster";
  EXPECT_EQ(r.bx, 16) << "64K free in 4K clusters";
  EXPECT_EQ(r.cx, 512);
  r = Dos(0x3600, 0, 0, 17);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_FALSE(Carry(r));
}

TEST_F(ChildFiles, DateAndTimeRunOnTheMachineClockAndMayBeSet) {
  const std::time_t host = std::time(nullptr);
  std::tm local{};
  localtime_r(&host, &local);
  Regs r = Dos(0x2A00);
  EXPECT_EQ(r.cx, local.tm_year + 1900);
  EXPECT_EQ(r.dh(), local.tm_mon + 1);

  // CX is the year, DH the month and DL the day. A refused date is told by FFh in AL, and 1979 is
  // refused because DOS dates start in 1980.
  EXPECT_EQ(Dos(0x2B00, 0, 2001, (2 << 8) | 3).al(), 0);
  r = Dos(0x2A00);
  EXPECT_EQ(r.cx, 2001);
  EXPECT_EQ(r.dx, (2 << 8) | 3);
  EXPECT_EQ(r.al(), 6) << "a Saturday";
  EXPECT_EQ(Dos(0x2B00, 0, 2001, (2 << 8) | 30).al(), 0xFF) << "30 February";
  EXPECT_EQ(Dos(0x2B00, 0, 1979, (1 << 8) | 1).al(), 0xFF);

  EXPECT_EQ(Dos(0x2D00, 0, (12 << 8) | 34, (56 << 8) | 0).al(), 0);
  // 12:34:56.00 and 1500 ms make 12:34:57.50, read back as 57 in DH and 50 hundredths in DL.
  platform::Delay(1500);
  r = Dos(0x2C00);
  EXPECT_EQ(r.cx, (12 << 8) | 34);
  EXPECT_EQ(r.dh(), 57) << "the clock went on";
  EXPECT_EQ(r.dl(), 50);
  EXPECT_EQ(Dos(0x2A00).cx, 2001) << "the date stays";
  EXPECT_EQ(Dos(0x2D00, 0, (24 << 8), 0).al(), 0xFF);
}

TEST_F(ChildFiles, SmallSettings) {
  EXPECT_EQ(Dos(0x3700).dl(), '/');
  EXPECT_EQ(Dos(0x5400).al(), 0);
  Dos(0x2E01);
  EXPECT_EQ(Dos(0x5400).al(), 1);
  EXPECT_FALSE(Carry(Dos(0x0D00)));
}

// C runtimes ask for the country at start-up: the USA's formats, in the
// 34 bytes DOS 3 and later give.
TEST_F(ChildFiles, CountryInformationIsTheUsas) {
  // The case map routine is a RETF of the machine's BIOS, at F000:1802.
  const std::string usa = std::string("\0\0$\0\0\0\0,\0.\0-\0:\0\0\x02\0", 18) +
                          std::string("\x02\x18\0\xF0", 4) + std::string(",\0", 2) +
                          std::string(10, '\0');
  // The pieces above are built with explicit lengths because the text holds NULs, at which a plain
  // literal would end; 18, 4, 2 and 10 make 34. The case map address is stored offset first, low
  // byte first.
  ASSERT_EQ(usa.size(), 34u);
  // AL holds the country code, 0 for the current one; FFh says that the code is in BX.
  const struct {
    uint16_t ax;
    uint16_t bx;
    const char* what;
  } asks[] = {{0x3800, 0, "the current country"},
              {0x3801, 0, "the USA by its code"},
              {0x38FF, 1, "the USA by its code in BX"}};
  for (const auto& ask : asks) {
    // The 40 bytes of 55h reach 6 past the answer, so a write that runs on shows at 122h, which is
    // 100h + 34.
    PutBytes(0x100, std::string(40, '\x55'));
    const Regs r = Dos(ask.ax, ask.bx, 0, 0x100);
    EXPECT_FALSE(Carry(r)) << ask.what;
    EXPECT_EQ(r.bx, 1) << ask.what;
    EXPECT_EQ(Bytes(0x100, 34), usa) << ask.what;
    EXPECT_EQ(Bytes(0x122, 1), "\x55") << ask.what << ": nothing past the 34 bytes";
  }
  const Regs other = Dos(0x3831, 0, 0, 0x100);
  EXPECT_TRUE(Carry(other));
  EXPECT_EQ(other.ax, 2) << "no information on another country";

  Regs set;
  set.ax = 0x3801;
  set.dx = 0xFFFF;
  EXPECT_FALSE(platform::child::AnswerDosCall(set, memory, process))
      << "setting the country is left to the core, which names it as not provided";
}

TEST_F(ChildFiles, ParseANameIntoAnFcb) {
  // AL is 1 when the name holds wildcards and FFh for a drive that is not there. A * fills the
  // rest of its part with ?, so *.c gives eight of them. SI also moves past text that is cut off:
  // in the first row 2 blanks, C: and foo.txt make 11, and ;name.extension counts 15 though three
  // letters of the extension are kept.
  struct Case {
    std::string text;
    uint8_t options;
    uint8_t al;
    uint8_t drive;
    std::string name;  // the FCB's 11 bytes
    size_t used;       // characters SI moved past
  } cases[] = {
      {"  C:foo.txt rest", 0, 0, 3, "FOO     TXT", 11},
      {"*.c", 0, 1, 0, "????????C  ", 3},
      {"a?c", 0, 1, 0, "A?C        ", 3},
      {";name.extension", 1, 0, 0, "NAME    EXT", 15},
      {"Q:X", 0, 0xFF, 17, "X          ", 3},
      {"longfilename.x", 0, 0, 0, "LONGFILEX  ", 14},
  };
  for (const Case& c : cases) {
    const uint16_t text = Text(c.text);
    const uint16_t fcb = 0x7000;
    PutBytes(fcb, std::string(12, '#'));
    Regs r = Dos(static_cast<uint16_t>(0x2900 | c.options), 0, 0, 0, text, fcb);
    EXPECT_EQ(r.al(), c.al) << c.text;
    EXPECT_EQ(Bytes(fcb, 1)[0], static_cast<char>(c.drive)) << c.text;
    EXPECT_EQ(Bytes(fcb + 1, 11), c.name) << c.text;
    EXPECT_EQ(r.si - text, c.used) << c.text;
  }
  // Options 2, 4 and 8 keep what the FCB held when the text has no such part.
  PutBytes(0x7000, std::string("\x04OLDNAME EXT", 12));
  // 0Eh is 2, 4 and 8 together. The text has just an extension, so drive 4 and OLDNAME stay and
  // EXT becomes C padded with blanks.
  Dos(0x290E, 0, 0, 0, Text(".c"), 0x7000);
  EXPECT_EQ(Bytes(0x7000, 12), std::string("\x04OLDNAME C  ", 12));
}

// ---- the sandbox ----

class ChildSandbox : public ChildFiles {
 protected:
  // Plants two ways out of the drive, a link to a directory and a link to a file, both leading
  // beside c. The pictures of the outside are taken last, so that what the set-up adds does not
  // count as a change.
  void SetUp() override {
    ChildFiles::SetUp();
    MakeDir("c/SUB");
    WriteHost("c/VICTIM.TXT", "victim");
    ASSERT_EQ(symlink("../outside", Host("c/OUTREL").c_str()), 0);
    ASSERT_EQ(symlink("../outside/SECRET.TXT", Host("c/SECRETLN").c_str()), 0);
    outside_before_ = Snapshot("outside");
    around_before_ = Listing(root_);
  }
  // The comparison comes before the base's TearDown, while the scratch tree is still as the test
  // left it, and it runs after every test of this class.
  void TearDown() override {
    EXPECT_EQ(Snapshot("outside"), outside_before_) << "a host file outside the drive changed";
    EXPECT_EQ(Listing(root_), around_before_) << "a host entry appeared beside the drive";
    ChildFiles::TearDown();
  }
  // What stands beside the drive's directory in the scratch tree (the rest
  // of the host's temporary directory changes with other tests).
  static std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().string());
    return names;
  }
  std::map<std::string, std::string> outside_before_;
  std::set<std::string> around_before_;
};

// Every file and directory call a child can make, against a path that tries
// to leave the drive: refused as DOS refuses a name that is not there, or
// (for ".." past the root) kept inside the drive.
TEST_F(ChildSandbox, PathsThatLeaveTheDriveAreRefusedOrStayInside) {
  const std::string secret = Host("outside/SECRET.TXT").string();
  // A .. at the root stays at the root, so C:\..\..\outside means C:\outside, which is missing and
  // gives 3; the create with .. has no directory to miss and succeeds in the root. A linked
  // directory counts as a missing one, 3, and a linked file as a missing name, 2.
  struct Case {
    const char* what;
    uint16_t ax;
    std::string path;
    std::string other;  // ES:DI of a rename
    uint16_t error;     // 0: the call succeeds inside the drive
  } cases[] = {
      {"open ..\\..", 0x3D02, "..\\..\\outside\\SECRET.TXT", "", 3},
      {"open C:\\..\\..", 0x3D02, "C:\\..\\..\\outside\\SECRET.TXT", "", 3},
      {"open a host path", 0x3D02, "/etc/passwd", "", 3},
      {"open the host path of the secret", 0x3D02, secret, "", 3},
      {"open C:\\..\\..\\etc", 0x3D00, "C:\\..\\..\\etc\\passwd", "", 3},
      {"open a host device", 0x3D00, "/dev/zero", "", 3},
      {"open through a link out", 0x3D02, "C:\\OUTREL\\SECRET.TXT", "", 3},
      {"open a file link out", 0x3D02, "C:\\SECRETLN", "", 2},
      {"create through a link out", 0x3C00, "C:\\OUTREL\\NEW.TXT", "", 3},
      {"create a host path", 0x3C00, secret, "", 3},
      {"create new a host path", 0x5B00, "/tmp/CHILDESC.TXT", "", 3},
      {"create ..\\.. stays in the root", 0x3C00, "C:\\..\\..\\CHILDESC.TXT", "", 0},
      {"erase through a link out", 0x4100, "C:\\OUTREL\\SECRET.TXT", "", 3},
      {"erase a host path", 0x4100, secret, "", 3},
      {"attributes through a link out", 0x4301, "C:\\OUTREL\\SECRET.TXT", "", 3},
      {"rename out", 0x5600, "C:\\VICTIM.TXT", "C:\\OUTREL\\VICTIM.TXT", 3},
      {"rename in", 0x5600, "C:\\OUTREL\\SECRET.TXT", "C:\\GOT.TXT", 3},
      {"rename to a host path", 0x5600, "C:\\VICTIM.TXT", secret, 3},
      {"make a directory out", 0x3900, "C:\\OUTREL\\NEWDIR", "", 3},
      {"remove a directory out", 0x3A00, "C:\\OUTREL\\DEEP", "", 3},
      {"change into a link out", 0x3B00, "C:\\OUTREL", "", 3},
      {"search through a link out", 0x4E00, "C:\\OUTREL\\*.*", "", 3},
      {"search a host path", 0x4E00, "/etc/*.*", "", 3},
      {"extended open of a host path", 0x6C00, secret, "", 3},
      {"temporary file out", 0x5A00, "C:\\OUTREL\\", "", 3},
  };
  for (const Case& c : cases) {
    // The 14 NULs end the path and leave room behind it, where 5Ah would add its name.
    const uint16_t dx = Text(c.path + std::string(14, '\0'));
    const uint16_t di = c.other.empty() ? 0 : Text(c.other);
    // 37h lets a search match read-only, hidden, system, directory and archive entries, so an
    // empty result cannot come from a narrow mask.
    const uint16_t mask = c.ax == 0x4E00 ? 0x37 : 0;
    // 6Ch takes its name in SI and an action in DX; 12h would create or replace, so the file would
    // be changed if the path were followed.
    Regs r = c.ax == 0x6C00 ? Dos(c.ax, 2, 0, 0x12, dx) : Dos(c.ax, 2, mask, dx, 0, di);
    EXPECT_EQ(Carry(r), c.error != 0) << c.what;
    if (c.error != 0) {
      EXPECT_EQ(r.ax, c.error) << c.what;
    }
  }
  EXPECT_TRUE(fs::exists(Host("c/CHILDESC.TXT")));
  // From the directory c, two steps up is the parent of root_, where the file would stand if the
  // .. were followed on the host.
  EXPECT_FALSE(fs::exists(root_.parent_path() / "CHILDESC.TXT"));
  EXPECT_FALSE(fs::exists("/tmp/CHILDESC.TXT"));
  EXPECT_EQ(ReadHost("c/VICTIM.TXT"), "victim");
  EXPECT_TRUE(fs::is_symlink(Host("c/SECRETLN")));
}

TEST_F(ChildSandbox, DeviceNamesAreDevicesWhereverTheyStand) {
  for (const char* path : {"C:\\SUB\\CON.TXT", "C:\\NUL", "C:\\OUTREL\\PRN", "..\\..\\AUX",
                           "C:\\CLOCK$", "COM1.BAT"}) {
    const uint16_t h = CreateOk(path);
    // An entry below 5 is taken as a device. The name decides before the path is walked, so even
    // the one behind the link out opens a device and does not fail with 3.
    EXPECT_LT(process.handles[h], 5) << path;
    CloseOk(h);
  }
  EXPECT_TRUE(fs::is_empty(Host("c/SUB")));
}

// ---- device errors ----

class ChildFaults : public ChildFiles {
 protected:
  void SetUp() override {
    ChildFiles::SetUp();
    Map('A', "a", "floppy");
    WriteHost("a/DISK.TXT", "on the diskette");
  }
  void Fault(const std::string& event) {
    std::string error;
    ASSERT_TRUE(platform::ApplyDriveEvent(event, error)) << error;
  }
};

// Until a critical-error handler answers, every device error fails its call
// with 83, and the machine's outcome is taken so that the installer never
// sees it (Dos() checks that after each call).
TEST_F(ChildFaults, DeviceErrorsFailTheCallWith83) {
  // The file is opened before the fault is set, so that the error meets the read and not the open.
  const uint16_t h = OpenOk("A:\\DISK.TXT", 2);
  // This error happens once. The read after it gives "on", the start of the file, so the failed
  // read did not move the position.
  Fault("fault A readerror 1");
  Regs r = Dos(0x3F00, h, 4, 0xC000);
  EXPECT_TRUE(Carry(r));
  EXPECT_EQ(r.ax, 83);
  EXPECT_EQ(ReadOk(h, 2), "on") << "the next read works";
  // This fault stands until the next one is set, so it covers the write here and the three calls
  // of the table.
  Fault("fault A writeprotect");
  r = Dos(0x4000, h, 1, Text("x"));
  EXPECT_EQ(r.ax, 83);
  struct Case {
    const char* what;
    uint16_t ax;
    std::string path;
  } cases[] = {
      {"create", 0x3C00, "A:\\NEW.TXT"},
      {"erase", 0x4100, "A:\\DISK.TXT"},
      {"make a directory", 0x3900, "A:\\DIR"},
  };
  for (const Case& c : cases) {
    r = Dos(c.ax, 0, 0, Text(c.path));
    EXPECT_TRUE(Carry(r)) << c.what;
    EXPECT_EQ(r.ax, 83) << c.what;
  }
  Fault("fault A notready");
  for (uint16_t ax : {0x3D00, 0x4300, 0x4E00, 0x3B00}) {
    r = Dos(ax, 0, 0, Text("A:\\DISK.TXT"));
    EXPECT_TRUE(Carry(r)) << std::hex << ax;
    EXPECT_EQ(r.ax, 83) << std::hex << ax;
  }
  r = Dos(0x3600, 0, 0, 1);
  EXPECT_EQ(r.ax, 0xFFFF) << "free space of a drive not ready";
  EXPECT_FALSE(Carry(r));
  Fault("fault A none");
  EXPECT_EQ(ReadHost("a/DISK.TXT"), "on the diskette");
  EXPECT_FALSE(fs::exists(Host("a/NEW.TXT")));
}

// What a critical-error handler was asked, and what it answers: retry
// mends the drive first (the person closed the door), as often as asked.
struct Asked {
  uint8_t code, drive;
  bool writing;
  bool operator==(const Asked&) const = default;
};
// Handler is a plain function with no context of its own, so its questions, its answer and the
// count of retries pass through these globals. Each case sets all three before its call.
std::vector<Asked> asked;
uint8_t answer = platform::child::kCriticalFail;
int retries_until_mended = 0;

// With 2 retries the first question lowers the count to 1 and the fault stays; the second lowers
// it to 0 and clears the fault, and the call made again succeeds. A case that retries needs a
// count of at least 1: from 0 it goes to -1, the fault is not cleared and the questions do not
// end.
uint8_t Handler(uint8_t code, uint8_t drive, bool writing) {
  asked.push_back({code, drive, writing});
  if (answer == platform::child::kCriticalRetry && --retries_until_mended == 0) {
    std::string error;
    EXPECT_TRUE(platform::ApplyDriveEvent("fault A none", error)) << error;
  }
  return answer;
}

TEST_F(ChildFaults, TheHandlerIsAskedAndRetryMakesTheCallAgain) {
  // Code 0 is write protected and 2 is not ready; drive 0 is A. The lists hold one question for
  // each failed try, so a retry that fails asks again. Abort and ignore both come back as a failed
  // call.
  struct Case {
    const char* what;
    const char* fault;
    uint16_t ax;
    std::string path;
    uint8_t answer;
    int retries;
    std::vector<Asked> asked;
    bool carry;
  } cases[] = {
      {"not ready, retried twice",
       "fault A notready",
       0x3D00,
       "A:\\DISK.TXT",
       platform::child::kCriticalRetry,
       2,
       {{2, 0, false}, {2, 0, false}},
       false},
      {"write protected, retried once",
       "fault A writeprotect",
       0x3C00,
       "A:\\NEW.TXT",
       platform::child::kCriticalRetry,
       1,
       {{0, 0, true}},
       false},
      {"not ready, failed",
       "fault A notready",
       0x4E00,
       "A:\\*.*",
       platform::child::kCriticalFail,
       0,
       {{2, 0, false}},
       true},
      {"not ready, aborted",
       "fault A notready",
       0x4300,
       "A:\\DISK.TXT",
       platform::child::kCriticalAbort,
       0,
       {{2, 0, false}},
       true},
      {"ignore is taken as fail",
       "fault A notready",
       0x3D00,
       "A:\\DISK.TXT",
       platform::child::kCriticalIgnore,
       0,
       {{2, 0, false}},
       true},
  };
  for (const Case& c : cases) {
    Fault(c.fault);
    asked.clear();
    answer = c.answer;
    retries_until_mended = c.retries;
    Regs r;
    r.ax = c.ax;
    r.dx = Text(c.path);
    r.ds = kData;
    ASSERT_TRUE(platform::child::AnswerDosCallAsking(r, memory, process, Handler)) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(Carry(r), c.carry) << c.what;
    if (c.carry) {
      EXPECT_EQ(r.ax, 83) << c.what;
    }
    // Peeking leaves the outcome in place, so this shows that the call itself had already taken
    // it.
    EXPECT_FALSE(platform::PeekDosOutcome().critical.occurred) << c.what;
    Fault("fault A none");
  }
  EXPECT_TRUE(fs::exists(Host("a/NEW.TXT"))) << "created once the protection was off";
}

TEST_F(ChildFaults, AnOutcomeTheInstallerLeftIsNotTheChilds) {
  // The installer's failed open leaves its outcome behind untaken. The child's open that follows
  // must succeed and not report that old error.
  EXPECT_LT(platform::DosOpen("C:\\NONE.TXT", platform::OpenMode::kRead), 0);
  WriteHost("c/F.TXT", "f");
  const uint16_t h = OpenOk("C:\\F.TXT", 0);
  EXPECT_GE(h, 5);
}

}  // namespace
}  // namespace platform_test
