// Every DOS critical error as the user meets it, raised by the key script's
// fault events: the fatal reports, the silent retries and the question after
// them, the notes that only a later question tells, and the messages of the
// media check and of a text file read on a diskette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenarios/engine_scenario.h"
#include "scenarios/product.h"
#include "scenarios/sample_bytes.h"

namespace scenario {
namespace {

int FramesShowing(const Result& r, const std::string& text) {
  int count = 0;
  for (const Frame& frame : r.frames) count += frame.Contains(text) ? 1 : 0;
  return count;
}

// ---- a file test on a diskette that fails every access ----------------------

struct FileTestCase {
  const char* fault;
  const char* keys;   // after the key that sets the fault
  std::string shown;  // a line of the box the user meets
  int status;
};

TEST(CriticalErrorScenario, AFileTestMeetsEachLastingFaultAsItsCodeSays) {
  const std::string question = "We had a problem checking for file existence.  Try again?";
  const std::vector<FileTestCase> cases = {
      // Codes that cannot be retried or noted end with the fatal report.
      {"unknownunit", "Enter Enter", FatalMessage("Code is 0153 while UTILITY2.4"), 1},
      {"unknowncommand", "Enter Enter", FatalMessage("Code is 0353 while UTILITY2.4"), 1},
      {"badrequest", "Enter Enter", FatalMessage("file is read-only"), 1},
      // The retryable codes: fifteen silent tries, then the question.
      {"seekerror", "N Enter", question, 0},
      {"unknownmedia", "N Enter", question, 0},
      {"sectornotfound", "N Enter", question, 0},
      {"readfault", "N Enter", question, 0},
  };
  for (const FileTestCase& c : cases) {
    SCOPED_TRACE(c.fault);
    Sandbox box;
    const Result r = RunScript(
        box,
        {"[VANTIDOREXITCODE] := 1", "PRESSANYKEY", "IF FILEEXISTS A:\\SETUP.INF", ".LThere", "ELSE",
         ".LNot there", "ENDIF", "[VANTIDOREXITCODE] := 0", "PRESSANYKEY"},
        std::string("{fault A ") + c.fault + "} Enter " + c.keys);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(FramesShowing(r, c.shown), 1) << LastScreen(r).Text();
    if (c.status == 0) {
      EXPECT_TRUE(LastScreen(r).Contains("Not there")) << LastScreen(r).Text();
      EXPECT_TRUE(r.beeps.empty()) << "retries are silent";
    }
  }
}

// The faults of writing leave reading alone: the file is found.
TEST(CriticalErrorScenario, FaultsOfWritingLeaveAFileTestAlone) {
  for (const char* fault : {"nopaper", "writefault", "writeprotect"}) {
    SCOPED_TRACE(fault);
    Sandbox box;
    const Result r = RunScript(
        box, {"PRESSANYKEY", "IF FILEEXISTS A:\\SETUP.INF", ".LThere", "ENDIF", "PRESSANYKEY"},
        std::string("{fault A ") + fault + "} Enter Enter");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(LastScreen(r).Contains("There")) << LastScreen(r).Text();
  }
}

// ---- the media check ------------------------------------------------------------

// A seek error and a sector not found are what an unformatted diskette gives.
TEST(CriticalErrorScenario, TheMediaCheckCallsSeekAndSectorErrorsUnformatted) {
  for (const char* fault : {"seekerror", "sectornotfound", "unformatted"}) {
    SCOPED_TRACE(fault);
    Sandbox box;
    // Enter at the message tests again; {fault A none} then lets it pass.
    const Result r = RunScript(
        box, {"PRESSANYKEY", "VERIFYCORRECTMEDIA A Program Disk", ".LVerified", "PRESSANYKEY"},
        std::string("{fault A ") + fault + "} Enter {fault A none} Enter Enter");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FramesShowing(r, "Media is unformatted.  Please insert a formatted media."), 1);
    EXPECT_TRUE(LastScreen(r).Contains("Verified")) << LastScreen(r).Text();
  }
}

// ---- a product on two diskettes: the second one's DISK.ID, the target -------

// BIG.BIN runs from diskette 1 into 2; drive C holds an older file.
void MakeProduct(Product& product) {
  product.Source("BIG.BIN", Noise(150000, 3));
  product.Source("SMALL.TXT", "small\r\n");
  ASSERT_TRUE(
      product.Pack("[product]\nname = Crit\nversion = 1\nbase = CRIT\ndisk-id = yes\n"
                   "[medium]\nname = Crit One\ncapacity = 100000\n"
                   "[medium]\nname = Crit Two\ncapacity = 200000\n"
                   "[files]\nsrc/BIG.BIN method=stored\nsrc/SMALL.TXT\n"));
  product.Script({"[VANTIDOREXITCODE] := 1", "[InstallationDirectory] := C:\\CRIT", "PRESSANYKEY",
                  "QUEALLFILES", "GETQUEDFILES", "[VANTIDOREXITCODE] := 0", "EndScript"});
  product.OnDriveC("CRIT/OLD.TXT", "old\r\n", SourceStamp());
}

bool Installed(const Product& product) {
  return product.OnC("CRIT/BIG.BIN") == product.SourceBytes("BIG.BIN") &&
         product.OnC("CRIT/SMALL.TXT") == "small\r\n";
}

struct DiskIdCase {
  const char* fault;  // met by the reads of the second diskette's DISK.ID
  const char* keys;   // after the Enter that answers the prompt for it
  std::string shown;
  int beeps;  // error beeps
  int status;
};

TEST(CriticalErrorScenario, ReadingTheDiskIdMeetsEachFaultAsItsCodeSays) {
  const std::vector<DiskIdCase> cases = {
      // The message, then one more key before the line is read again.
      {"unknownmedia 1", "Enter Enter", "Unrecognized disk format.", 1, 0},
      // The message comes with a second error beep.
      {"sectornotfound 1", "Enter", "Sorry, but there isn't sufficient memory available.", 2, 0},
      {"readfault 1", "Enter Enter", FatalMessage("Code is 0B53 while reading file"), 1, 1},
      // Only noted at each try: after three the user is asked.
      {"unformatted 4", "Y", "We had a problem reading file.  Try again?", 4, 0},
  };
  for (const DiskIdCase& c : cases) {
    SCOPED_TRACE(c.fault);
    Product product;
    MakeProduct(product);
    const Result r =
        product.Install(std::string("Enter {swap A 2} {fault A ") + c.fault + "} Enter " + c.keys,
                        product.DriveC(""));
    EXPECT_EQ(r.status, c.status) << r.err << LastScreen(r).Text();
    EXPECT_EQ(FramesShowing(r, c.shown), 1) << LastScreen(r).Text();
    // The prompt for the diskette gives a beep of its own.
    EXPECT_EQ(static_cast<int>(r.beeps.size()), 1 + c.beeps);
    EXPECT_EQ(Installed(product), c.status == 0);
    EXPECT_FALSE(r.AnyFrameContains("Incorrect media")) << "the DISK.ID was read whole";
  }
}

struct TargetCase {
  const char* fault;  // on drive C from the first key on
  const char* keys;
  const char* question;  // "" for none
  int status;
};

TEST(CriticalErrorScenario, WritingMeetsEachFaultOfWritingAsItsCodeSays) {
  const std::vector<TargetCase> cases = {
      // Out of paper is noted only: after three tries the user is asked.
      {"nopaper", "N Enter Enter", "We had a problem creating a file (1).  Try again?", 1},
      // A write fault is retried silently fifteen times, then asked about.
      {"writefault", "N Enter Enter", "We had a problem creating a file (1).  Try again?", 1},
      // Three failing writes are retried silently and the files arrive.
      {"writefault 3", "{swap A 2} Enter", "", 0},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.fault);
    Product product;
    MakeProduct(product);
    const Result r = product.Install(std::string("{fault C ") + c.fault + "} Enter " + c.keys,
                                     product.DriveC(""));
    EXPECT_EQ(r.status, c.status) << r.err << LastScreen(r).Text();
    if (*c.question != '\0') {
      EXPECT_EQ(FramesShowing(r, c.question), 1) << LastScreen(r).Text();
    } else {
      EXPECT_FALSE(r.AnyFrameContains("Try again?"));
    }
    EXPECT_EQ(Installed(product), c.status == 0);
    EXPECT_EQ(product.OnC("CRIT/OLD.TXT"), "old\r\n");
  }
}

}  // namespace
}  // namespace scenario
