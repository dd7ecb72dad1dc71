/*
 * Checks the machine profile: settings come in one by one, as profile text or from a file, and are
 * read back as canonical text or through values worked out from them, such as the environment
 * block, the equipment word and the start video mode. All of them go into one shared Profile, so
 * the fixture resets it around each test, and tables reset it between rows whose settings would
 * carry over. A refused setting or load must explain itself in the error string and leave the
 * Profile as it was.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace platform {
namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProfile(); }
  void TearDown() override { ResetProfile(); }
};

struct KeyText {
  const char* key;
  const char* text;
};

TEST_F(ProfileTest, EveryFixedKeyHasItsDefault) {
  const std::vector<KeyText> defaults = {
      {"cpu", "80386"},
      {"video", "VGA"},
      {"mono_monitor", "no"},
      {"video_mode", "3"},
      {"coprocessor", "yes"},
      {"floppies", "2"},
      {"keyboard", "enhanced"},
      {"dos_version", "6.22"},
      {"memory_kb", "640"},
      {"free_memory", "480000"},
      {"extended_kb", "3072"},
      {"machine_model", "FC"},
      {"ems_version", "0"},
      {"ems_pages", "0"},
      {"environment_size", "512"},
      {"microchannel", "no"},
      {"novell", "no"},
      {"ansi", "no"},
      {"env.COMSPEC", "C:\\COMMAND.COM"},
      {"env.PATH", "C:\\DOS"},
  };
  for (const auto& [key, text] : defaults) {
    // The stand-by text turns an unknown key into a readable mismatch instead of reading an empty
    // optional.
    EXPECT_EQ(ProfileValueText(key).value_or("<unknown>"), text) << key;
  }
}

TEST_F(ProfileTest, SettingsAreReadIntoTheirCanonicalForm) {
  // Names match without regard to case or blanks and come back in one fixed spelling. Hexadecimal
  // input is accepted for numbers, so 0x07 reads back as 7, while machine_model reads back as two
  // hex digits without a prefix.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cpu=808x", "808X"},
      {"video = hgc plus", "HGC Plus"},
      {"video=HERCULESINCOLOR", "Hercules InColor"},
      {"video=Hercules InColor", "Hercules InColor"},
      {"dos_version=3.3", "3.30"},  // DOS 3.3 reports minor version 30
      {"dos_version=3.10", "3.10"},
      {"dos_version=5", "5.0"},
      {"dos_version=2.11", "2.11"},
      {"machine_model=f8", "F8"},
      {"machine_model=0xFF", "FF"},
      {"ems_version=4.0", "4.0"},
      {"ems_version=3.2", "3.2"},
      {"keyboard=standard", "standard"},
      {"ansi=yes", "yes"},
      {"mono_monitor=true", "yes"},
      {"video_mode=0x07", "7"},
      {"display_code=0x0B", "11"},
      {"display_code=auto", "auto"},
      {"hercules_id=none", "none"},
      {"vdisk=64, 128", "64, 128"},
      {"ioctl.d=fails", "fails"},
      {"subst.e=c", "C"},
  };
  for (const auto& [setting, canonical] : cases) {
    // Each row starts from the defaults, so no earlier setting can make a later one pass.
    ResetProfile();
    std::string error;
    ASSERT_TRUE(SetProfileValue(setting, error)) << setting << ": " << error;
    const std::string key = setting.substr(0, setting.find('='));
    // "video = hgc plus" leaves "video " before the equals sign; the blank has to go before the
    // key is looked up.
    std::string trimmed = key;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    EXPECT_EQ(ProfileValueText(trimmed).value_or("<unknown>"), canonical) << setting;
  }
}

TEST_F(ProfileTest, BadSettingsNameTheKeyOrValueAndChangeNothing) {
  // Covers unknown keys, unknown names, numbers out of range and a line without an equals sign.
  // For ioctl.D and subst.E only the key is looked for in the message.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"speed=fast", "unknown machine profile key \"speed\""},
      {"cpu=80486", "invalid value \"80486\" for cpu"},
      {"video=SVGA", "invalid value \"SVGA\" for video"},
      {"floppies=5", "invalid value \"5\" for floppies"},
      {"dos_version=1.0", "invalid value \"1.0\" for dos_version"},
      {"dos_version=6.225", "invalid value \"6.225\" for dos_version"},
      {"memory_kb=-1", "invalid value \"-1\" for memory_kb"},
      {"extended_kb=70000", "invalid value \"70000\" for extended_kb"},
      {"machine_model=FG", "invalid value \"FG\" for machine_model"},
      {"ems_version=four", "invalid value \"four\" for ems_version"},
      {"ansi=maybe", "invalid value \"maybe\" for ansi"},
      {"ioctl.D=sometimes", "ioctl.D"},
      {"subst.E=CD", "subst.E"},
      {"cpu", "is not KEY=VALUE"},
  };
  for (const auto& [setting, message] : cases) {
    std::string error;
    EXPECT_FALSE(SetProfileValue(setting, error)) << setting;
    EXPECT_NE(error.find(message), std::string::npos) << setting << " gave: " << error;
  }
  // There was no reset between the rows, so the defaults here show that none of the refused
  // settings got through, cpu=80486 and floppies=5 among them.
  EXPECT_EQ(Profile.cpu, CpuClass::k80386);
  EXPECT_EQ(Profile.floppies, 2);
}

TEST_F(ProfileTest, EnvironmentFollowsTheRulesOfSet) {
  std::string error;
  // The variable's name is put in upper case, the value is kept as typed, and the default PATH is
  // replaced.
  ASSERT_TRUE(SetProfileValue("env.path=C:\\DOS;C:\\WINDOWS", error));
  ASSERT_TRUE(SetProfileValue("env.Temp=C:\\TEMP", error));
  ASSERT_TRUE(SetProfileValue("env.COMSPEC=", error));  // an empty value removes it
  // The length is given because the text holds zero bytes, at which a plain literal would end. 22
  // characters and a zero, 12 characters and a zero, then the zero that closes the block make 37.
  EXPECT_EQ(EnvironmentBlock(), std::string("PATH=C:\\DOS;C:\\WINDOWS\0TEMP=C:\\TEMP\0\0", 37));
  EXPECT_EQ(EnvironmentValue("temp").value_or("<none>"), "C:\\TEMP");
  EXPECT_FALSE(EnvironmentValue("COMSPEC").has_value());
}

TEST_F(ProfileTest, EnvironmentBlockIsAllocatedInParagraphs) {
  // A paragraph is 16 bytes and sizes round up: 161 needs 11 paragraphs, 176 bytes, while 160 fits
  // exactly and 0 stays 0.
  const std::vector<std::pair<std::string, uint32_t>> cases = {
      {"0", 0}, {"1", 16}, {"160", 160}, {"161", 176}, {"512", 512}};
  for (const auto& [size, block] : cases) {
    std::string error;
    ASSERT_TRUE(SetProfileValue("environment_size=" + size, error));
    EXPECT_EQ(EnvironmentBlockSize(), block) << size;
  }
}

TEST_F(ProfileTest, ProfileTextKeepsSemicolonsInValuesAndSkipsComments) {
  // A semicolon begins a comment at the start of a line but is plain text inside PATH. Blanks and
  // the carriage return after 80286 are dropped, and the last line counts without a newline.
  const std::string text =
      "# a machine of 1988\n"
      "; another comment\n"
      "\n"
      "  cpu = 80286  \r\n"
      "env.PATH = C:\\DOS;C:\\UTIL\n"
      "video=EGA";
  std::string error;
  ASSERT_TRUE(LoadProfileText(text, "old.ini", error)) << error;
  EXPECT_EQ(Profile.cpu, CpuClass::k80286);
  EXPECT_EQ(Profile.video, VideoAdapter::kEGA);
  EXPECT_EQ(EnvironmentValue("PATH").value_or(""), "C:\\DOS;C:\\UTIL");
}

TEST_F(ProfileTest, ProfileTextErrorsNameTheLineAndLeaveTheProfileAlone) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cpu = 80286\nturbo = yes\n", "old.ini:2: unknown machine profile key \"turbo\""},
      {"# comment\n\nfloppies = 9\n", "old.ini:3: invalid value \"9\" for floppies"},
      {"cpu = 80286\njust words\n", "old.ini:2: expected \"key = value\""},
  };
  for (const auto& [text, message] : cases) {
    ResetProfile();
    std::string error;
    EXPECT_FALSE(LoadProfileText(text, "old.ini", error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_EQ(Profile.cpu, CpuClass::k80386) << "a failed load changed the profile";
  }
}

// A profile may hold binary bytes or megabytes on a line: the message quotes
// a short excerpt of them, printable.
TEST_F(ProfileTest, MessagesQuoteAShortPrintableExcerpt) {
  const std::string many(100000, 'v');
  // Values, keys and whole lines are each cut to 40 characters and three dots, and bytes outside
  // printable ASCII are written as \xNN.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"video = \x01\x02\xFF\xFE\n", "invalid value \"\\x01\\x02\\xFF\\xFE\" for video"},
      {"cpu = " + many + "\n", "invalid value \"" + std::string(40, 'v') + "...\" for cpu"},
      {many + "\n", "expected \"key = value\", found \"" + std::string(40, 'v') + "...\""},
      {"\x7F\xC3 = 1\n", "unknown machine profile key \"\\x7F\\xC3\""},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(LoadProfileText(text, "m.ini", error));
    EXPECT_NE(error.find(message), std::string::npos) << error.substr(0, 200);
    EXPECT_LT(error.size(), 200u) << error.substr(0, 200);
    // Newlines fail this as well, so the message is a single line.
    for (char c : error) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << error.substr(0, 200);
  }
}

TEST_F(ProfileTest, ProfileFileIsReadFromDiskAndAMissingFileIsAnError) {
  const std::string path = ::testing::TempDir() + "profile_test_machine.ini";
  {
    // The inner block closes the stream, so the text is on disk before LoadProfileFile reads it.
    std::ofstream out(path);
    out << "dos_version = 3.30\nfloppies = 1\n";
  }
  std::string error;
  ASSERT_TRUE(LoadProfileFile(path, error)) << error;
  // Major version times 100 plus the minor one: 3.30 gives 330.
  EXPECT_EQ(DosVersionNumber(), 330);
  EXPECT_EQ(Profile.floppies, 1);
  // With the file removed, the same path now serves as the missing file.
  std::remove(path.c_str());

  EXPECT_FALSE(LoadProfileFile(path, error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST_F(ProfileTest, EquipmentWordCarriesFloppiesCoprocessorAndVideo) {
  struct Case {
    const char* floppies;
    const char* coprocessor;
    const char* video;
    uint16_t word;
  };
  // Bit 0 says there are floppies, bit 1 a coprocessor, bits 4 and 5 give the video mode and bits
  // 6 and 7 the floppies less one. Two floppies, a coprocessor and VGA make 0x01 + 0x02 + 0x20 +
  // 0x40 = 0x63. Four floppies put 3 in the top bits, 0xC0, which gives 0xE3. Monochrome is 0x30
  // instead of 0x20.
  const std::vector<Case> cases = {
      {"0", "no", "CGA", 0x0020},      {"1", "no", "CGA", 0x0021}, {"2", "yes", "VGA", 0x0063},
      {"4", "yes", "VGA", 0x00E3},     {"1", "no", "MDA", 0x0031},  // 80-column monochrome
      {"1", "no", "HGC Plus", 0x0031},
  };
  for (const Case& c : cases) {
    ResetProfile();
    std::string error;
    ASSERT_TRUE(SetProfileKey("floppies", c.floppies, error));
    ASSERT_TRUE(SetProfileKey("coprocessor", c.coprocessor, error));
    ASSERT_TRUE(SetProfileKey("video", c.video, error));
    EXPECT_EQ(BiosEquipmentWord(), c.word) << c.floppies << " " << c.coprocessor << " " << c.video;
  }
}

// A monochrome adapter has no colour text mode: unless video_mode says
// otherwise, the machine starts in mode 7 on it, whichever order the keys come in.
TEST_F(ProfileTest, StartVideoModeFollowsTheAdapterUnlessGiven) {
  // The two rows with MDA and video_mode=3 differ just in their order and must agree. A monochrome
  // monitor on a VGA keeps mode 3: the adapter decides, not the monitor.
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{}, 3},
      {{"video=MDA"}, 7},
      {{"video=HGC"}, 7},
      {{"video=HGC Plus"}, 7},
      {{"video=Hercules InColor"}, 7},
      {{"video=CGA"}, 3},
      {{"video=VGA", "mono_monitor=yes"}, 3},
      {{"video=MDA", "video_mode=3"}, 3},
      {{"video_mode=3", "video=MDA"}, 3},
      {{"video_mode=7", "video=VGA"}, 7},
  };
  for (const auto& [settings, mode] : cases) {
    ResetProfile();
    std::string error;
    std::string shown;
    for (const std::string& setting : settings) {
      ASSERT_TRUE(SetProfileValue(setting, error)) << setting << ": " << error;
      shown += setting + " ";
    }
    // Carries the profile over to the screen, so it comes after all settings of the row.
    StartMachineFromProfile();
    EXPECT_EQ(Screen.video_mode, mode) << shown;
    // The profile reports the mode in effect even when video_mode was never set.
    EXPECT_EQ(ProfileValueText("video_mode").value_or(""), std::to_string(mode)) << shown;
  }
}

TEST_F(ProfileTest, ExtendedMemoryImageHoldsTheRamDiskChain) {
  std::string error;
  // Two RAM disks, of 64 KB and of 0 KB. The first header lies at 1 MB, where extended memory
  // begins, and the second 64 KB above it.
  ASSERT_TRUE(SetProfileValue("vdisk=64,0", error));
  const std::string first = ReadExtendedMemory(0x100000, 24);
  EXPECT_EQ(first.substr(3, 5), "VDISK");
  // Low byte first: bytes 11 and 12 hold the sector size.
  EXPECT_EQ(static_cast<uint8_t>(first[11]) | static_cast<uint8_t>(first[12]) << 8, 512);
  // 128 sectors of 512 bytes make the 64 KB. The casts matter: 128 is 0x80, which would turn
  // negative where char is signed.
  EXPECT_EQ(static_cast<uint8_t>(first[19]) | static_cast<uint8_t>(first[20]) << 8, 128);
  const std::string second = ReadExtendedMemory(0x100000 + 64 * 1024, 24);
  EXPECT_EQ(second.substr(3, 5), "VDISK");
  // The entry of size 0 still has the VDISK mark, but its sector size and count are zero.
  EXPECT_EQ(second[11], 0);
  EXPECT_EQ(second[19], 0);
  // A read that straddles the start of a block sees its bytes in place.
  EXPECT_EQ(ReadExtendedMemory(0x100000 - 2, 10).substr(5, 5), "VDISK");
}

}  // namespace
}  // namespace platform
