#include "tools/manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/tool_fixture.h"

namespace tools {
namespace {

std::string DocumentedExample() {
  const std::string doc =
      tools_test::ReadFile(std::string(VANTIDOR_SOURCE_DIR) + "/docs/manifest.md");
  const size_t start = doc.find("```ini\n");
  const size_t end = doc.find("```", start + 7);
  return doc.substr(start + 7, end - start - 7);
}

TEST(ManifestTest, TheDocumentedExampleReadsAsDescribed) {
  Manifest m;
  std::string error;
  ASSERT_TRUE(ParseManifest(DocumentedExample(), "/vendor/star/star.man", m, error)) << error;
  EXPECT_EQ(m.product_name, "Star Pilot");
  EXPECT_EQ(m.version, "1.0");
  EXPECT_EQ(m.script_name, "SETUP.INF");
  EXPECT_TRUE(m.disk_id);
  EXPECT_EQ(m.drive_requirement, 2);
  EXPECT_FALSE(m.space_required.has_value());
  EXPECT_EQ(m.default_directory, "STARPILO");
  EXPECT_EQ(m.base_name, "STAR");
  ASSERT_EQ(m.directories.size(), 4u);
  EXPECT_EQ(m.directories[1].path, "DATA\\SOUND");
  ASSERT_EQ(m.media.size(), 3u);
  EXPECT_EQ(m.media[0].capacity, 362496u);
  EXPECT_EQ(m.media[0].cluster, 1024u);
  EXPECT_EQ(m.media[0].reserve, 70000u);
  EXPECT_EQ(m.media[0].label, "STARPILOT1");
  EXPECT_EQ(m.media[1].marker, "DISK2.TAG");
  ASSERT_EQ(m.files.size(), 7u);
  EXPECT_EQ(m.files[0].source, "/vendor/star/bin/STAR.EXE");
  EXPECT_EQ(m.files[0].directory, 0);
  EXPECT_EQ(m.files[1].method, format::PackMethod::Window);
  EXPECT_EQ(m.files[2].directory, 1);
  EXPECT_EQ(m.files[2].groups, (std::array<uint8_t, 3>{1, 2, 0}));
  EXPECT_EQ(m.files[3].dos_name, "MUSIC.SND");
  EXPECT_EQ(m.files[4].source, "/vendor/star/docs/read me.txt");
  EXPECT_EQ(m.files[4].dos_name, "README.TXT");
  EXPECT_EQ(m.files[4].handling, 0x81);
  EXPECT_EQ(m.files[5].handling, 0x01);
  EXPECT_EQ(m.files[6].method, format::PackMethod::Stored);
  EXPECT_EQ(m.files[6].attributes, std::optional<uint8_t>(0x21));
  EXPECT_EQ(m.files[0].handling, 0x02);
}

TEST(ManifestTest, DefaultsForAMinimalManifest) {
  Manifest m;
  std::string error;
  ASSERT_TRUE(ParseManifest("[files]\nreadme.txt\n", "dir/Game.man", m, error)) << error;
  EXPECT_EQ(m.base_name, "GAME");  // from the manifest's name
  EXPECT_EQ(m.files[0].dos_name, "README.TXT");
  EXPECT_EQ(m.files[0].method, format::PackMethod::Auto);
  EXPECT_TRUE(m.files[0].crc);
  EXPECT_TRUE(m.media.empty());
  ASSERT_TRUE(ParseManifest("[files]\nreadme.txt\n", "a-long-manifest-name.txt", m, error));
  EXPECT_EQ(m.base_name, "LIBRARY");
}

TEST(ManifestTest, CapacitiesByNameAndInBytes) {
  const std::vector<std::tuple<std::string, uint64_t, uint32_t>> cases = {
      {"360K", 362496, 1024},  {"720k", 730112, 1024},  {"1.2M", 1213952, 512},
      {"1.44M", 1457664, 512}, {"100000", 100000, 512}, {"unlimited", 0, 512}};
  for (const auto& [text, bytes, cluster] : cases) {
    Manifest m;
    std::string error;
    ASSERT_TRUE(ParseManifest("[medium]\nname = D\ncapacity = " + text + "\n[files]\nA.TXT\n",
                              "m.man", m, error))
        << text << ": " << error;
    EXPECT_EQ(m.media[0].capacity, bytes) << text;
    EXPECT_EQ(m.media[0].cluster, cluster) << text;
  }
  Manifest m;
  std::string error;
  ASSERT_TRUE(ParseManifest("[medium]\nname = D\ncluster = 2048\ncapacity = 1.44M\n[files]\nA\n",
                            "m.man", m, error));
  EXPECT_EQ(m.media[0].cluster, 2048u);  // given before the capacity, it still counts
}

struct BadManifest {
  const char* name;
  std::string text;
  std::string message;  // expected in the error, after "m.man:"
};

class ManifestErrorTest : public testing::TestWithParam<BadManifest> {};

TEST_P(ManifestErrorTest, NamesTheLineAndTheProblem) {
  Manifest m;
  std::string error;
  EXPECT_FALSE(ParseManifest(GetParam().text, "m.man", m, error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

std::string ManyMedia(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "[medium]\nname = Disk " + std::to_string(i) + "\n";
  return text + "[files]\nA.TXT\n";
}

std::string ManyDirectories(int count) {
  std::string text = "[directories]\n";
  for (int i = 1; i <= count; ++i)
    text += "d" + std::to_string(i) + " = D" + std::to_string(i) + "\n";
  return text + "[files]\nA.TXT\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestErrorTest,
    testing::Values(
        BadManifest{"name_not_8_3", "[files]\nsrc/longfilename.txt\n",
                    "m.man:2: 'longfilename.txt' does not fit a DOS 8.3 file name"},
        BadManifest{"extension_too_long", "[files]\nA.TEXT\n", "m.man:2: 'A.TEXT' does not fit"},
        BadManifest{"name_with_blank", "[files]\n\"my file.txt\"\n", "does not fit a DOS 8.3"},
        BadManifest{"device_name", "[files]\nx.txt name=CON.TXT\n", "'CON.TXT' does not fit"},
        BadManifest{"media_256", ManyMedia(256), "m.man:511: more than 255 media"},
        BadManifest{"directories_501", ManyDirectories(501),
                    "m.man:502: more than 500 directories"},
        BadManifest{"same_directory_path", "[directories]\na = DATA\nb = data \n[files]\nX\n",
                    "m.man:3: directory 'b' has the same path as 'a'"},
        BadManifest{"unknown_directory", "[files]\nX dir=nowhere\n",
                    "m.man:2: unknown directory 'nowhere'"},
        BadManifest{"same_name_same_directory", "[files]\na/X.DAT\nb/x.dat\n",
                    "m.man:3: X.DAT goes to the same directory as line 2"},
        BadManifest{"media_same_name",
                    "[medium]\nname = Disk 1\n[medium]\nname = DISK  1\n[files]\nX\n",
                    "m.man:3: medium 'DISK  1' is named twice"},
        BadManifest{"medium_without_name", "[medium]\ncapacity = 360K\n[files]\nX\n",
                    "m.man:1: a [medium] needs a name"},
        BadManifest{"bad_capacity", "[medium]\nname = D\ncapacity = 2.88M\n",
                    "m.man:3: capacity must"},
        BadManifest{"label_too_long", "[medium]\nname = D\nlabel = ABCDEFGHIJKL\n", "volume label"},
        BadManifest{"marker_not_8_3", "[medium]\nname = D\nmarker = toolong.text\n", "marker file"},
        BadManifest{"groups_zero", "[files]\nX groups=0\n", "m.man:2: groups must"},
        BadManifest{"groups_four", "[files]\nX groups=1,2,3,4\n", "groups must"},
        BadManifest{"bad_handling", "[files]\nX handling=sometimes\n", "handling must"},
        BadManifest{"bad_method", "[files]\nX method=zip\n", "method must"},
        BadManifest{"unknown_option", "[files]\nX colour=red\n", "unknown file option 'colour'"},
        BadManifest{"unknown_section", "[extras]\n", "m.man:1: unknown section [extras]"},
        BadManifest{"line_outside_section", "name = X\n", "m.man:1: a line outside any section"},
        BadManifest{"product_name_too_long", "[product]\nname = " + std::string(81, 'N') + "\n",
                    "the product name is longer than 80 characters"},
        BadManifest{"not_cp437", "[product]\nname = \xE6\x97\xA5\n", "outside code page 437"},
        BadManifest{"bad_base", "[product]\nbase = TOO.LONG\n", "base must"},
        BadManifest{"name_not_cp437", "[files]\nx.txt name=\xE6\x97\xA5.TXT\n",
                    "m.man:2: '\xE6\x97\xA5.TXT' does not fit a DOS 8.3 file name (it holds a "
                    "character outside code page 437)"},
        BadManifest{"source_name_not_cp437", "[files]\nsrc/\xC4\x9B.txt\n",
                    "outside code page 437"},
        BadManifest{"base_not_cp437", "[product]\nbase = \xE6\x97\xA5\n",
                    "m.man:2: base must be a DOS file name of up to 8 characters without "
                    "extension (it holds a character outside code page 437)"},
        BadManifest{"marker_not_cp437", "[medium]\nname = D\nmarker = \xE6\x97\xA5\n",
                    "m.man:3: the marker file must be a DOS 8.3 file name (it holds"},
        BadManifest{"label_not_cp437", "[medium]\nname = D\nlabel = \xE6\x97\xA5\n",
                    "m.man:3: the volume label holds a character outside code page 437"},
        BadManifest{"directory_wildcards", "[directories]\nd = C:\\???\n",
                    "m.man:2: directory 'd' cannot be made by DOS: '?\?\?' is no DOS 8.3 name"},
        BadManifest{"directory_device", "[directories]\nd = CON\\X\n",
                    "m.man:2: directory 'd' cannot be made by DOS: 'CON' is a device name"},
        BadManifest{"directory_long_name", "[directories]\nd = A VERY LONG NAME\n",
                    "'A VERY LONG NAME' is no DOS 8.3 name"},
        BadManifest{"directory_no_drive", "[directories]\nd = 1:\\X\n", "'1:' is no drive"},
        BadManifest{"default_directory_long", "[product]\ndirectory = LONGER NAME\n",
                    "m.man:2: the default directory cannot be made by DOS"},
        BadManifest{"no_files", "[product]\nname = X\n", "lists no files"}),
    [](const testing::TestParamInfo<BadManifest>& param_info) { return param_info.param.name; });

TEST(ManifestTest, FiveHundredDirectoriesAndTwoHundredFiftyFiveMediaAreAccepted) {
  Manifest m;
  std::string error;
  EXPECT_TRUE(ParseManifest(ManyDirectories(500), "m.man", m, error)) << error;
  EXPECT_TRUE(ParseManifest(ManyMedia(255), "m.man", m, error)) << error;
}

TEST(ManifestTest, HostTextBecomesCodePage437) {
  std::string cp437;
  ASSERT_TRUE(HostTextToCp437("Caf\xC3\xA9 \xE2\x96\x88", cp437));  // é and a full block
  EXPECT_EQ(cp437, "Caf\x82 \xDB");
}

// Names are converted to code page 437 and upper-cased as DOS does it.
TEST(ManifestTest, NamesAreStoredInCodePage437) {
  Manifest m;
  std::string error;
  ASSERT_TRUE(
      ParseManifest("[product]\nbase = \xC3\xA9t\xC3\xA9\n"  // "été"
                    "[directories]\n"
                    "a = donn\xC3\xA9"
                    "es\\[DIR1]\\..\\X\n"  // variables and dots pass
                    "b = C:\\TOOLS\n"
                    "[medium]\nname = D\nmarker = \xC3\xB1.tag\nlabel = \xC3\xA7"
                    "a\n"
                    "[files]\nsrc/caf\xC3\xA9.txt dir=a\nx.txt name=\xC3\xBC.dat\n",
                    "m.man", m, error))
      << error;
  EXPECT_EQ(m.base_name, "\x90T\x90");  // ÉTÉ
  EXPECT_EQ(m.directories[0].path,
            "donn\x82"
            "es\\[DIR1]\\..\\X");
  EXPECT_EQ(m.media[0].marker, "\xA5.TAG");  // Ñ.TAG
  EXPECT_EQ(m.media[0].label,
            "\x80"
            "A");  // ÇA
  EXPECT_EQ(m.files[0].dos_name, "CAF\x90.TXT");
  EXPECT_EQ(m.files[1].dos_name, "\x9A.DAT");  // Ü.DAT
}

TEST(ManifestTest, DosFileNames) {
  for (const char* good : {"A", "README.TXT", "12345678.123", "A-B_C.$$$", "X~1.{}"}) {
    EXPECT_TRUE(IsDosFileName(good)) << good;
  }
  for (const char* bad :
       {"", ".TXT", "A.", "123456789", "A.B.C", "A B", "A*.TXT", "A+B", "A.TEXT"}) {
    EXPECT_FALSE(IsDosFileName(bad)) << bad;
  }
}

}  // namespace
}  // namespace tools
