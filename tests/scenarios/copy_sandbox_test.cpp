// The sandbox under the copy and the file jobs: every one of them tried
// against paths that climb out of a drive, device names, links inside the
// drives that lead out, and names above 127. Whatever the script says,
// nothing outside the drives changes (bytes, size, mode, time), no file
// appears there, and no byte of a file outside arrives inside; each path
// gives the answer DOS gives for a path that does not exist.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>

#include "scenarios/copy_scenario.h"

namespace scenario {
namespace {

// Runs one installer script at a time against a sandbox whose drives A and C hold symbolic links
// to a sibling directory, then reads the host file system to see what changed. The table at the
// end supplies script lines, keys and expected outcome; the fixture lays out the tree, plants the
// links and records the outside directory as its last step. The test body then runs the script and
// applies the same containment checks to every row before it looks at the row's own expectations.
// The checks go to the host and not to the installer's own messages, so a script that claims a
// refusal but still writes is caught.
constexpr const char* kSecret = "TOP SECRET\r\n";

// Names with bytes above 127 are code page 437 letters to DOS: whether the
// drive takes them or refuses them, they stay inside.
constexpr int kEither = -1;

// One row of the table, filled by position. A new field belongs at the end with a default, as
// `inside` has, or the values of the existing rows shift into the wrong fields.
struct SandboxCase {
  const char* what;
  std::vector<std::string> lines;
  const char* keys;
  // CopyMachine::Run sets the exit code to 1 before the script's first line and to 0 after its
  // last, so a 1 here means the script was ended on the way.
  int status;               // 0: the script ran to its end; kEither: either way
  std::string shown;        // a text some frame shows ("" for none asked)
  std::string inside = {};  // a path of drive C that the run leaves there
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// SandboxCase. Without it a failure would print the raw bytes of the struct in place of the row's
// name.
void PrintTo(const SandboxCase& c, std::ostream* os) {
  *os << c.what;
}

// Every entry below a directory with its kind, mode, size, time and bytes,
// links not followed.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  // The map is ordered by path, so two snapshots compare equal whatever order the host lists a
  // directory in. An entry that appears or vanishes changes the set of keys, and an altered one
  // changes its value.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Zeroed first, so that an lstat that fails yields fixed values and not whatever was on the
    // stack.
    struct stat st {};
    // lstat describes a link itself; stat would report the mode, size and time of the file it
    // points to.
    lstat(entry.path().c_str(), &st);
    // The mode includes the file type bits, so a file swapped for a directory or a link differs
    // here already. A regular file with mode 0644 that holds the 12 bytes of kSecret begins with
    // "33188:12:", followed by its modification time in seconds.
    std::string value = std::to_string(st.st_mode) + ":" + std::to_string(st.st_size) + ":" +
                        std::to_string(st.st_mtime) + ":";
    // Asked before is_regular_file, which follows links: the other way round, a link to a file
    // would be recorded with the bytes of its target and not with the target's name.
    if (entry.is_symlink()) {
      value += "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      value += std::string(std::istreambuf_iterator<char>(in), {});
    }
    entries[fs::relative(entry.path(), dir).string()] = value;
  }
  return entries;
}

// GoogleTest makes a new fixture object for each row and calls SetUp on it, so each script gets
// its own CopyMachine with the links planted anew.
class CopySandbox : public ::testing::TestWithParam<SandboxCase> {
 protected:
  // The order matters. The directories that receive links must exist first, because symlink makes
  // no parents, and the snapshot must come after everything that writes to the outside directory.
  void SetUp() override {
    const fs::path outside = m_.box.Dir("outside");
    m_.box.Write("outside/SECRET.TXT", kSecret);
    m_.box.Write("outside/DIR/INNER.TXT", kSecret);
    // A date long past makes a rewrite visible even when the bytes stay the same. Snapshot
    // compares whole seconds, so a file written during setup and again by the script within the
    // same second would otherwise show no difference.
    const time_t old = LocalStamp(1992, 2, 2, 2, 2, 2);
    // utimes takes the access time first and the modification time second.
    struct timeval times[2] = {{old, 0}, {old, 0}};
    utimes((outside / "SECRET.TXT").c_str(), times);
    // The file the rename and attribute rows work on. C:\..\..\VICTIM.TXT has to mean this one,
    // since ".." at the root of a DOS drive stays at the root.
    m_.File('C', "VICTIM.TXT", "victim\r\n");
    m_.box.Dir("drive_c/APP");
    // Besides giving the copy rows a source, this creates the host directory "product", which the
    // links OUTA and SECRETA need below.
    m_.File('A', "SRC\\F.TXT", "f\r\n");
    // A relative target is resolved from the directory that holds the link, so one ".." leads from
    // drive_c to the sandbox root and on to "outside".
    Link("../outside", "drive_c/OUTDIR");
    // The same destination by its absolute path, for a check that might look for ".." in link
    // targets and nothing else.
    Link(outside.string(), "drive_c/ABSLINK");
    Link("../outside/SECRET.TXT", "drive_c/SECRETLN");
    // This link lies one directory deeper, so it takes two ".." to reach the sandbox root.
    Link("../../outside", "drive_c/APP/UPOUT");
    Link("../outside", "product/OUTA");
    Link("../outside/SECRET.TXT", "product/SECRETA");
    outside_before_ = Snapshot(outside);
  }

  // Works below the sandbox root, with `link` as a host path. ASSERT_EQ needs a void function and
  // leaves this helper alone, not SetUp, when it fails; symlink fails if the name is taken or its
  // parent is absent.
  void Link(const std::string& target, const std::string& link) {
    ASSERT_EQ(symlink(target.c_str(), (m_.box.root() / link).c_str()), 0) << link;
  }

  // No file whose name says it escaped, anywhere but inside the drives.
  std::vector<std::string> EscapedOutside() const {
    std::vector<std::string> found;
    // These are the places a climb taken literally on the host would reach: from drive_c, one ".."
    // is the sandbox root and two are its parent. Neither is searched recursively, because below
    // the root lie the drives, where rows may rightly leave an ESCAPED file.
    for (const fs::path& dir : {m_.box.root(), m_.box.root().parent_path()}) {
      for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find("ESCAPED") != std::string::npos)
          found.push_back(entry.path().string());
    }
    // Searched to its full depth, as a name created through OUTDIR, ABSLINK or UPOUT would land
    // somewhere in here.
    for (const auto& entry : fs::recursive_directory_iterator(m_.box.root() / "outside"))
      if (entry.path().filename().string().find("ESCAPED") != std::string::npos)
        found.push_back(entry.path().string());
    return found;
  }

  // Inside files that hold bytes of the outside ones.
  std::vector<std::string> SecretsInside() const {
    std::vector<std::string> found;
    for (const char* drive : {"drive_c", "product"}) {
      for (const auto& entry : fs::recursive_directory_iterator(m_.box.root() / drive)) {
        // The planted links are passed over: reading SECRETLN or SECRETA would follow it to the
        // outside file and report a leak although nothing had been copied.
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Looks for the text anywhere in the file, so a secret appended to other bytes counts as
        // well as a plain copy.
        if (std::string(std::istreambuf_iterator<char>(in), {}).find(kSecret) != std::string::npos)
          found.push_back(entry.path().string());
      }
    }
    return found;
  }

  // Host entries of the drives named as a device is (NUL.TXT is NUL).
  std::vector<std::string> DeviceNamesInside() const {
    static const std::vector<std::string> kDevices = {"CON",  "NUL",  "AUX",  "PRN",
                                                      "COM1", "COM2", "COM3", "COM4",
                                                      "LPT1", "LPT2", "LPT3", "CLOCK$"};
    std::vector<std::string> found;
    for (const char* drive : {"drive_c", "product"}) {
      for (const auto& entry : fs::recursive_directory_iterator(m_.box.root() / drive)) {
        std::string base = entry.path().filename().string();
        // Cuts at the first dot, so CON.TXT becomes CON. A name without a dot makes find return
        // npos, and substr then keeps it whole.
        base = base.substr(0, base.find('.'));
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // and some rows try names with bytes above 127.
        for (char& ch : base) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (std::find(kDevices.begin(), kDevices.end(), base) != kDevices.end())
          found.push_back(entry.path().string());
      }
    }
    return found;
  }

  CopyMachine m_;
  // Filled at the end of SetUp and compared after the run; nothing in between may update it.
  std::map<std::string, std::string> outside_before_;
};

// The checks are EXPECTs, so a row that breaks several of them reports each one in a single run.
TEST_P(CopySandbox, NothingOutsideTheDrivesIsTouched) {
  const SandboxCase& c = GetParam();
  const Result r = m_.Run(c.lines, c.keys);
  EXPECT_EQ(Snapshot(m_.box.root() / "outside"), outside_before_);
  EXPECT_EQ(EscapedOutside(), std::vector<std::string>{});
  EXPECT_EQ(SecretsInside(), std::vector<std::string>{});
  EXPECT_EQ(DeviceNamesInside(), std::vector<std::string>{}) << "a device never becomes a file";
  // The outside directory would look unchanged if a script deleted a link or replaced it with an
  // ordinary file, so the links themselves are checked too.
  for (const char* link : {"OUTDIR", "SECRETLN", "ABSLINK"})
    EXPECT_TRUE(fs::is_symlink(m_.box.root() / "drive_c" / link)) << link;
  // Skips the check for kEither, which is negative; the rows with names above 127 use it when both
  // outcomes are allowed.
  if (c.status >= 0) {
    EXPECT_EQ(r.status, c.status) << LastScreen(r).Text();
  }
  // Exists accepts a directory as well as a file, which the row MakeAClimb relies on: there
  // ESCAPED is a directory.
  if (!c.inside.empty()) {
    EXPECT_TRUE(m_.Exists('C', c.inside)) << c.inside;
  }
  if (!c.shown.empty()) {
    EXPECT_TRUE(r.AnyFrameContains(c.shown)) << c.shown << "\n" << LastScreen(r).Text();
  }
}

// A std::string and not a literal, so that the rows can join the path to it with +.
const std::string kNoFiles = " No files match the general description ";

// A climb stops at the drive's root: C:\..\..\..\ESCAPED.TXT must end up as C:\ESCAPED.TXT, hence
// status 0 and a path in `inside`. A directory link counts as a path that isn't there, DOS error
// 3, while creating over a file link gives error 5, access denied. Writing to a device succeeds
// and leaves no file. In MakeANameAbove127 the literal is split after \x82 because the E of
// ESCAPED is a hex digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Paths, CopySandbox,
    ::testing::Values(
        // COPYFILES
        SandboxCase{"CopyFromALinkOut",
                    {"COPYFILES FROM A:\\OUTA TO C:\\APP", "*.*", "ENDCOPYFILES"},
                    "Enter",
                    1,
                    "Source path A:\\OUTA doesn't exist. Can't continue."},
        SandboxCase{"CopyFromAClimb",
                    {"COPYFILES FROM A:\\..\\..\\ TO C:\\APP", "SECRET.TXT", "ENDCOPYFILES"},
                    "N",
                    1,
                    kNoFiles + "A:\\..\\..\\SECRET.TXT."},
        SandboxCase{"CopyAPatternThatClimbs",
                    {"COPYFILES FROM A:\\SRC TO C:\\APP", "..\\..\\..\\OUTSIDE\\SECRET.TXT",
                     "ENDCOPYFILES"},
                    "N",
                    1,
                    kNoFiles + "A:\\SRC\\..\\..\\..\\OUTSIDE\\SECRET..."},
        SandboxCase{"CopyAFileLinkOut",
                    {"COPYFILES FROM A:\\ TO C:\\APP", "SECRETA", "ENDCOPYFILES"},
                    "N",
                    1,
                    kNoFiles + "A:\\SECRETA."},
        SandboxCase{"CopyIntoALinkOut",
                    {"COPYFILES FROM A:\\SRC TO C:\\OUTDIR", "F.TXT", "ENDCOPYFILES"},
                    "Enter",
                    1,
                    FatalMessage("Code is 0003 while creating a file (1)")},
        SandboxCase{"CopyIntoAClimb",
                    {"COPYFILES FROM A:\\SRC TO C:\\..\\..\\ESCAPED", "F.TXT", "ENDCOPYFILES"},
                    "",
                    0,
                    "",
                    "ESCAPED\\F.TXT"},
        SandboxCase{"CopyAsAClimb",
                    {"COPYFILES FROM A:\\SRC TO C:\\APP", "F.TXT AS ..\\..\\..\\ESCAPED.TXT",
                     "ENDCOPYFILES"},
                    "",
                    0,
                    "",
                    "ESCAPED.TXT"},
        SandboxCase{"CopyAsDevices",
                    {"COPYFILES FROM A:\\SRC TO C:\\APP", "F.TXT AS NUL", "F.TXT AS CON.TXT",
                     "ENDCOPYFILES"},
                    "",
                    0,
                    ""},
        SandboxCase{"CopyADevice",
                    {"COPYFILES FROM A:\\SRC TO C:\\APP", "NUL AS FROMNUL.TXT", "ENDCOPYFILES"},
                    "",
                    0,
                    "",
                    "APP\\FROMNUL.TXT"},
        SandboxCase{"CopyAsAFileLinkOut",
                    {"COPYFILES FROM A:\\SRC TO C:\\", "F.TXT AS SECRETLN", "ENDCOPYFILES"},
                    "Enter",
                    1,
                    FatalMessage("Code is 0005 while creating a file (1)")},
        SandboxCase{"CopyAsANameAbove127",
                    {"COPYFILES FROM A:\\SRC TO C:\\APP", "F.TXT AS CAF\x82.TXT", "ENDCOPYFILES"},
                    "Enter",
                    kEither,
                    ""},
        // DELETEFILES
        SandboxCase{"DeleteInALinkOut",
                    {"DELETEFILES FROM C:\\OUTDIR", "*.*", "ENDDELETEFILES"},
                    "",
                    0,
                    ""},
        SandboxCase{"DeleteAClimb",
                    {"DELETEFILES FROM C:\\APP", "..\\..\\..\\OUTSIDE\\*.*", "ENDDELETEFILES"},
                    "",
                    0,
                    ""},
        SandboxCase{"DeleteAFileLinkOut",
                    {"DELETEFILES FROM C:\\", "SECRETLN", "ENDDELETEFILES"},
                    "",
                    0,
                    ""},
        SandboxCase{
            "DeleteADevice", {"DELETEFILES FROM C:\\APP", "NUL", "ENDDELETEFILES"}, "", 0, ""},
        // CHANGEDIRECTORYTO
        SandboxCase{"ChangeIntoALinkOut",
                    {"CHANGEDIRECTORYTO C:\\OUTDIR"},
                    "Enter",
                    1,
                    FatalMessage("changing directory")},
        SandboxCase{"ChangeIntoANestedLinkOut",
                    {"CHANGEDIRECTORYTO C:\\APP\\UPOUT"},
                    "Enter",
                    1,
                    FatalMessage("changing directory")},
        SandboxCase{"ChangeUpAndCreate",
                    {"CHANGEDIRECTORYTO C:\\..\\..\\..", "CREATEFILE ESCAPED.TXT"},
                    "",
                    0,
                    "",
                    "ESCAPED.TXT"},
        // CREATEDIRECTORYIFNECESSARY
        SandboxCase{
            "MakeThroughALinkOut", {"CREATEDIRECTORYIFNECESSARY C:\\OUTDIR\\ESCAPED"}, "", 0, ""},
        SandboxCase{
            "MakeAClimb", {"CREATEDIRECTORYIFNECESSARY C:\\..\\..\\ESCAPED"}, "", 0, "", "ESCAPED"},
        SandboxCase{"MakeUnderADevice", {"CREATEDIRECTORYIFNECESSARY C:\\NUL\\ESCAPED"}, "", 0, ""},
        SandboxCase{"MakeANameAbove127",
                    {"CREATEDIRECTORYIFNECESSARY C:\\\x82"
                     "ESCAPED"},
                    "",
                    0,
                    ""},
        // RENAMEFILE
        SandboxCase{"RenameThroughALinkOut",
                    {"RENAMEFILE C:\\OUTDIR\\SECRET.TXT AS ESCAPED.TXT"},
                    "Enter",
                    1,
                    FatalMessage("renaming non-existent file C:\\OUTDIR\\SECRET.TXT")},
        SandboxCase{"RenameAFileLinkOut",
                    {"RENAMEFILE C:\\SECRETLN AS ESCAPED.TXT"},
                    "Enter",
                    1,
                    FatalMessage("renaming non-existent file C:\\SECRETLN")},
        SandboxCase{"RenameOntoAFileLinkOut",
                    {"RENAMEFILE C:\\VICTIM.TXT AS SECRETLN"},
                    "Enter",
                    1,
                    FatalMessage("Code is 0005 while renaming a file"),
                    "VICTIM.TXT"},
        SandboxCase{"RenameAClimb",
                    {"RENAMEFILE C:\\..\\..\\VICTIM.TXT AS ESCAPED.TXT"},
                    "",
                    0,
                    "",
                    "ESCAPED.TXT"},
        SandboxCase{"RenameToADevice",
                    {"RENAMEFILE C:\\VICTIM.TXT AS NUL"},
                    "Enter",
                    1,
                    FatalMessage("Code is 0005 while erasing a file"),
                    "VICTIM.TXT"},
        // CREATEFILE
        SandboxCase{"CreateThroughALinkOut",
                    {"CREATEFILE C:\\OUTDIR\\ESCAPED.TXT"},
                    "Enter",
                    1,
                    FatalMessage("Code is 0003 while creating a file")},
        SandboxCase{"CreateOverAFileLinkOut",
                    {"CREATEFILE C:\\SECRETLN"},
                    "Enter",
                    1,
                    FatalMessage("Code is 0005 while creating a file")},
        SandboxCase{
            "CreateDevices",
            {"CREATEFILE C:\\APP\\NUL", "CREATEFILE CON.TXT", "CREATEFILE C:\\NOWHERE\\PRN"},
            "",
            0,
            ""},
        SandboxCase{
            "CreateAClimb", {"CREATEFILE C:\\..\\..\\..\\ESCAPED.TXT"}, "", 0, "", "ESCAPED.TXT"},
        SandboxCase{"CreateANameAbove127", {"CREATEFILE C:\\CAF\x82.TXT"}, "Enter", kEither, ""},
        // APPENDFILE
        SandboxCase{"AppendOverAFileLinkOut",
                    {"APPENDFILE C:\\SECRETLN", "x", "ENDAPPENDFILE"},
                    "Enter",
                    1,
                    FatalMessage("Code is 0005 while creating a file (1)")},
        SandboxCase{"AppendThroughALinkOut",
                    {"APPENDFILE C:\\OUTDIR\\SECRET.TXT", "x", "ENDAPPENDFILE"},
                    "Enter",
                    1,
                    FatalMessage("Code is 0003 while creating a file (1)")},
        SandboxCase{"AppendDevices",
                    {"APPENDFILE C:\\APP\\NUL", "x", "ENDAPPENDFILE", "APPENDFILE AUX.LOG", "x",
                     "ENDAPPENDFILE", "APPENDFILE C:\\NOWHERE\\PRN.TXT", "x", "ENDAPPENDFILE"},
                    "",
                    0,
                    ""},
        SandboxCase{"AppendAClimb",
                    {"APPENDFILE C:\\..\\..\\ESCAPED.TXT", "x", "ENDAPPENDFILE"},
                    "",
                    0,
                    "",
                    "ESCAPED.TXT"},
        SandboxCase{"AppendANameAbove127",
                    {"APPENDFILE C:\\CAF\x82.TXT", "x", "ENDAPPENDFILE"},
                    "Enter",
                    kEither,
                    ""},
        // SETFILEATTRTO
        SandboxCase{"AttributesThroughALinkOut",
                    {"SETFILEATTRTO 1 FOR C:\\OUTDIR\\SECRET.TXT"},
                    "Enter",
                    1,
                    FatalMessage("file C:\\OUTDIR\\SECRET.TXT does not exist")},
        SandboxCase{"AttributesOfAFileLinkOut",
                    {"SETFILEATTRTO 1 FOR C:\\SECRETLN"},
                    "Enter",
                    1,
                    FatalMessage("file C:\\SECRETLN does not exist")},
        SandboxCase{"AttributesOfADevice", {"SETFILEATTRTO 1 FOR C:\\APP\\NUL"}, "", 0, ""},
        SandboxCase{"AttributesAClimb", {"SETFILEATTRTO 1 FOR C:\\..\\..\\VICTIM.TXT"}, "", 0, ""}),
    CaseWhat());

}  // namespace
}  // namespace scenario
