/*
 * Checks how manifest text becomes a Manifest, and which error comes back when it cannot. Most
 * tests pass a short text and a manifest path to ParseManifest, then read the fields of the
 * result; the path supplies the default base name, the directory that sources are resolved against
 * and the prefix of error messages. Files that are only named need not exist for this, but
 * patterns do read the disk, so their fixture first builds a scratch tree. The remaining tests
 * call the conversion to code page 437, the numbering of media and the check of DOS names
 * directly.
 */
#include "tools/manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/tool_fixture.h"

namespace tools {
namespace {

// Cuts the text between the first ini fence and the next closing fence; 7 is the length of the
// opening fence with its newline. The example must therefore stay the first ini block of the
// document.
std::string DocumentedExample() {
  const std::string doc =
      tools_test::ReadFile(std::string(VANTIDOR_SOURCE_DIR) + "/docs/manifest.md");
  const size_t start = doc.find("```ini\n");
  const size_t end = doc.find("```", start + 7);
  return doc.substr(start + 7, end - start - 7);
}

// The values below are those of the example in docs/manifest.md, so a change to that example needs
// the same change here.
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
  // ASSERT rather than EXPECT for the sizes, since the lines after them index into the vectors and
  // must not run on a shorter one.
  ASSERT_EQ(m.directories.size(), 4u);
  EXPECT_EQ(m.directories[1].path, "DATA\\SOUND");
  ASSERT_EQ(m.media.size(), 3u);
  // 360K stands for the bytes left for files, not the raw size of the diskette: 354 clusters of
  // 1024 bytes are 362496.
  EXPECT_EQ(m.media[0].capacity, 362496u);
  EXPECT_EQ(m.media[0].cluster, 1024u);
  EXPECT_EQ(m.media[0].reserve, 70000u);
  EXPECT_EQ(m.media[0].label, "STARPILOT1");
  EXPECT_EQ(m.media[1].marker, "DISK2.TAG");
  ASSERT_EQ(m.files.size(), 7u);
  // Sources are joined to the manifest's directory, here /vendor/star, and keep the host's
  // spelling; dos_name is what the name becomes under DOS.
  EXPECT_EQ(m.files[0].source, "/vendor/star/bin/STAR.EXE");
  // A file's directory is 0 when it has none of the declared ones, and otherwise counts from 1.
  // The value 1 below thus means directories[0].
  EXPECT_EQ(m.files[0].directory, 0);
  EXPECT_EQ(m.files[1].method, format::PackMethod::Window);
  EXPECT_EQ(m.files[2].directory, 1);
  // Groups fill the array from the front, and 0 marks the places not used. That is why a manifest
  // may not ask for group 0.
  EXPECT_EQ(m.files[2].groups, (std::array<uint8_t, 3>{1, 2, 0}));
  EXPECT_EQ(m.files[3].dos_name, "MUSIC.SND");
  EXPECT_EQ(m.files[4].source, "/vendor/star/docs/read me.txt");
  EXPECT_EQ(m.files[4].dos_name, "README.TXT");
  EXPECT_EQ(m.files[4].handling, 0x81);
  EXPECT_EQ(m.files[5].handling, 0x01);
  EXPECT_EQ(m.files[6].method, format::PackMethod::Stored);
  // Compared as an optional, so an attribute that was never set fails here instead of passing for
  // some value.
  EXPECT_EQ(m.files[6].attributes, std::optional<uint8_t>(0x21));
  EXPECT_EQ(m.files[0].handling, 0x02);
}

// The smallest manifest that parses is one file in [files]. Everything else has a default, and
// having no medium at all is allowed.
TEST(ManifestTest, DefaultsForAMinimalManifest) {
  Manifest m;
  std::string error;
  ASSERT_TRUE(ParseManifest("[files]\nreadme.txt\n", "dir/Game.man", m, error)) << error;
  EXPECT_EQ(m.base_name, "GAME");  // from the manifest's name
  EXPECT_EQ(m.files[0].dos_name, "README.TXT");
  EXPECT_EQ(m.files[0].method, format::PackMethod::Auto);
  EXPECT_TRUE(m.files[0].crc);
  EXPECT_TRUE(m.media.empty());
  // The name without its extension is too long for the eight characters of a base name, so the
  // fixed LIBRARY is used instead of a shortened form. The same Manifest is parsed into again, so
  // the earlier GAME must not remain.
  ASSERT_TRUE(ParseManifest("[files]\nreadme.txt\n", "a-long-manifest-name.txt", m, error));
  EXPECT_EQ(m.base_name, "LIBRARY");
}

TEST(ManifestTest, CapacitiesByNameAndInBytes) {
  // Each row holds the text, the capacity in bytes and the cluster size that comes with it. The
  // names of formats match in either case and bring their own cluster size, while a plain number
  // of bytes gets 512. A capacity of 0 means no limit.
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
  // The cluster size a named format brings is only a default. Were it written as soon as the
  // capacity line is read, the 2048 from the line before would be lost to 512.
  ASSERT_TRUE(ParseManifest("[medium]\nname = D\ncluster = 2048\ncapacity = 1.44M\n[files]\nA\n",
                            "m.man", m, error));
  EXPECT_EQ(m.media[0].cluster, 2048u);  // given before the capacity, it still counts
}

// One manifest that must be refused, with the text its error must contain.
struct BadManifest {
  // Becomes part of the test's name, where GoogleTest takes letters, digits and underscores only,
  // and must differ from case to case.
  const char* name;
  std::string text;
  std::string message;  // expected in the error, after "m.man:"
};

class ManifestErrorTest : public testing::TestWithParam<BadManifest> {};

// The message is searched for as a part of the error. Cases that begin with m.man: and a number
// therefore check the line reported too, while the shorter ones check just the wording.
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

// Each case breaks one rule, and the line in its message is that of the entry at fault. Numbered
// labels and markers are checked at the highest number: ABCDEFGHIJ# fits eleven characters up to
// medium 9, but medium 10 makes twelve, and DISKETT10 is one over eight. Names are compared as DOS
// would, so X.DAT and x.dat clash, "data " equals DATA, and "DISK  1" repeats "Disk 1". The
// '?\?\?' is written so that C++ sees no trigraph in it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestErrorTest,
    testing::Values(
        BadManifest{"name_given_not_8_3", "[files]\nx.txt name=longfilename.txt\n",
                    "m.man:2: 'longfilename.txt' does not fit a DOS 8.3 file name"},
        BadManifest{"device_name", "[files]\nx.txt name=CON.TXT\n", "'CON.TXT' does not fit"},
        BadManifest{"name_for_a_pattern", "[files]\ndocs/* name=A.TXT\n",
                    "m.man:2: name= names one file; 'docs/*' is a pattern"},
        BadManifest{"count_of_two_media",
                    "[medium]\nname = A\ncount = auto\n[medium]\nname = B\n[files]\nX\n",
                    "m.man:3: count is for a manifest with a single [medium], which it numbers; "
                    "this one has 2"},
        BadManifest{"count_not_a_number", "[medium]\nname = A\ncount = many\n[files]\nX\n",
                    "m.man:3: count must be auto or a number of media from 1 to 255"},
        BadManifest{"count_too_large", "[medium]\nname = A\ncount = 256\n[files]\nX\n",
                    "count must be"},
        BadManifest{"numbered_label_too_long",
                    "[medium]\nname = A\nlabel = ABCDEFGHIJ#\ncount = 10\n[files]\nX\n",
                    "m.man:3: a volume label has at most 11 characters (a '.' only after the "
                    "eighth): medium 10 gets ABCDEFGHIJ10"},
        BadManifest{"numbered_marker_too_long",
                    "[medium]\nname = A\nmarker = DISKETT#.TAG\ncount = 10\n[files]\nX\n",
                    "m.man:3: the marker file of medium 10, DISKETT10.TAG, is no DOS 8.3 name"},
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

// The other side of the two limits: these counts are the largest that parse, and one more of
// either is refused by the cases above.
TEST(ManifestTest, FiveHundredDirectoriesAndTwoHundredFiftyFiveMediaAreAccepted) {
  Manifest m;
  std::string error;
  EXPECT_TRUE(ParseManifest(ManyDirectories(500), "m.man", m, error)) << error;
  EXPECT_TRUE(ParseManifest(ManyMedia(255), "m.man", m, error)) << error;
}

// UTF-8 goes in and one byte for each character comes out: the two bytes of é become 0x82 and the
// three of the full block 0xDB.
TEST(ManifestTest, HostTextBecomesCodePage437) {
  std::string cp437;
  ASSERT_TRUE(HostTextToCp437("Caf\xC3\xA9 \xE2\x96\x88", cp437));  // é and a full block
  EXPECT_EQ(cp437, "Caf\x82 \xDB");
}

// Names are converted to code page 437 and upper-cased as DOS does it.
TEST(ManifestTest, NamesAreStoredInCodePage437) {
  // The literals below are split after some hex escapes, because C++ reads as many hex digits as
  // follow. Unsplit, "\xA9es" would take the 'e' as a digit of the escape.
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
  // A directory path is converted but keeps its case, so é stays 0x82 here, while in the base
  // name, the marker, the label and the file names it is upper-cased, where é becomes 0x90.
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

// A name that does not fit 8.3 gets one as DOS tools make short names; a
// name that fits keeps it, and made names keep apart from it.
TEST(ManifestTest, NamesThatDoNotFitGetShortNames) {
  // The lines to put under [files], and the DOS names expected for them in the same order.
  struct Case {
    const char* files;
    std::vector<std::string> names;
  };
  // A made name drops spaces and inner or leading dots, turns characters DOS refuses into '_', and
  // cuts the base so that it fits eight characters with its tail and the extension to three.
  // "a+b=c;d" becomes A_B_C_D, is cut to A_B_C_ and gets ~1. A device name such as con fits by
  // length but still needs a tail. The number rises only when the name is taken in the same
  // directory.
  const std::vector<Case> cases = {
      {"src/longfilename.txt\n", {"LONGFI~1.TXT"}},
      {"A.TEXT\n", {"A~1.TEX"}},
      {"\"my file.txt\"\n", {"MYFILE~1.TXT"}},
      {"a.b.c\n", {"AB~1.C"}},
      {"a+b=c;d.txt\n", {"A_B_C_~1.TXT"}},
      {"con.txt\n", {"CON~1.TXT"}},
      {".profile\n", {"PROFIL~1"}},
      {"src/\xC4\x9B.txt\n", {"_~1.TXT"}},                 // ě is not in code page 437
      {"caf\xC3\xA9-au-lait.txt\n", {"CAF\x90-A~1.TXT"}},  // É is
      {"\"Getting Started.txt\"\n\"Getting Stuff.txt\"\n", {"GETTIN~1.TXT", "GETTIN~2.TXT"}},
      // The name that fits is kept, wherever it is listed.
      {"\"Getting Started.txt\"\nGETTIN~1.TXT\n", {"GETTIN~2.TXT", "GETTIN~1.TXT"}},
      // Other directories are other names.
      {"\"Getting Started.txt\"\n\"Getting Stuff.txt\" dir=d\n", {"GETTIN~1.TXT", "GETTIN~1.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    Manifest m;
    std::string error;
    // The directory d is declared for every case, though only the last one uses it.
    ASSERT_TRUE(
        ParseManifest(std::string("[directories]\nd = D\n[files]\n") + c.files, "m.man", m, error))
        << error;
    ASSERT_EQ(m.files.size(), c.names.size());
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(m.files[i].dos_name, c.names[i]) << i;
    // Each case makes at least one name, and made names have to be recorded so that they can be
    // reported.
    EXPECT_FALSE(m.made_names.empty());
  }
  // The tails grow as they must: the base gives way to a longer number.
  Manifest m;
  std::string error;
  // Eleven names that all shorten to LONGNA. The first nine take ~1 to ~9 after six letters; the
  // tenth needs three characters for ~10, so its base drops to LONGN to stay within eight.
  std::string files = "[files]\n";
  for (int i = 0; i < 11; ++i) files += "\"Long Name " + std::to_string(i) + ".txt\"\n";
  ASSERT_TRUE(ParseManifest(files, "m.man", m, error)) << error;
  EXPECT_EQ(m.files[8].dos_name, "LONGNA~9.TXT");
  EXPECT_EQ(m.files[9].dos_name, "LONGN~10.TXT");
  // All eleven names were made, so here made_names has the same indexes as files. The path is the
  // bare name, as the file goes to no declared directory.
  EXPECT_EQ(m.made_names[9].source, "Long Name 9.txt");
  EXPECT_EQ(m.made_names[9].dos_path, "LONGN~10.TXT");
}

// Gives each test a scratch directory with a small tree of files, and parses manifests as if they
// stood at its top.
class ManifestPatternTest : public tools_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // Each file holds its own path as its content. The set has names with spaces, names with a
    // leading dot, a directory to be skipped and a pair, odd[1].txt and odd1.txt, that tells a
    // literal bracket from a pattern.
    for (const char* file :
         {"docs/README.TXT", "docs/Getting Started.txt", "docs/.hidden", "docs/guide/INTRO.TXT",
          "docs/guide/Advanced Topics.txt", "docs/Release Notes/v1.txt", "docs/.git/config",
          "bin/A.EXE", "bin/B.EXE", "bin/C.DLL", "outside/SECRET.TXT", "odd[1].txt", "odd1.txt"}) {
      tools_test::WriteFile(Path(file), file);
    }
    // The target of a symbolic link is resolved from the directory holding the link, so from docs
    // this leads to outside at the top of the scratch directory.
    std::filesystem::create_directory_symlink("../outside", Path("docs/link"));
  }
  // The text is passed in directly, and m.man is not written to disk. Its path matters because
  // patterns are searched for from its directory.
  bool Parse(const std::string& text) { return ParseManifest(text, P("m.man"), m_, error_); }
  // Sources come back with the scratch directory in front, which differs between runs. Cutting its
  // length and one separator leaves paths that can be compared.
  std::vector<std::string> Sources() const {
    std::vector<std::string> sources;
    for (const auto& file : m_.files)
      sources.push_back(file.source.substr(dir_.string().size() + 1));
    return sources;
  }
  Manifest m_;
  std::string error_;
};

// docs/** takes the files of the tree below docs, its own before those of
// its directories, and maps the tree to directories below the line's one;
// names beginning with '.' and links to directories are left out.
TEST_F(ManifestPatternTest, ATreeMapsToDirectoriesAndGlobsPickFiles) {
  // The manifest gets odd\[1].txt, where the backslash makes the bracket literal. Without it, [1]
  // would be a set of one character and pick odd1.txt. Getting Started.txt is listed twice on
  // purpose: once through the tree into DOC and once by name into no directory, so the two do not
  // clash.
  ASSERT_TRUE(
      Parse("[directories]\ndoc = DOC\nguide = DOC\\GUIDE\n[files]\n"
            "docs/** dir=doc groups=2\nbin/*.EXE\n\"docs/Getting Started.txt\" name=START.TXT\n"
            "odd\\[1].txt\n"))
      << error_;
  // Files follow the order of the manifest's lines, and within a pattern they are sorted by bytes,
  // capitals first. Release Notes therefore comes before guide.
  EXPECT_EQ(Sources(),
            (std::vector<std::string>{"docs/Getting Started.txt", "docs/README.TXT",
                                      "docs/Release Notes/v1.txt", "docs/guide/Advanced Topics.txt",
                                      "docs/guide/INTRO.TXT", "bin/A.EXE", "bin/B.EXE",
                                      "docs/Getting Started.txt", "odd[1].txt"}));
  std::vector<std::string> targets;
  for (const auto& file : m_.files) {
    // Directory numbers count from 1, with 0 for none, hence the - 1 for the index.
    const std::string dir =
        file.directory == 0 ? "" : m_.directories[file.directory - 1].path + "\\";
    targets.push_back(dir + file.dos_name);
  }
  EXPECT_EQ(targets, (std::vector<std::string>{"DOC\\GETTIN~1.TXT", "DOC\\README.TXT",
                                               "DOC\\RELEAS~1\\V1.TXT", "DOC\\GUIDE\\ADVANC~1.TXT",
                                               "DOC\\GUIDE\\INTRO.TXT", "A.EXE", "B.EXE",
                                               "START.TXT", "ODD_1_~1.TXT"}));
  EXPECT_EQ(m_.files[3].directory, 2) << "the directory of that path is the one declared";
  EXPECT_EQ(m_.files[4].groups, (std::array<uint8_t, 3>{2, 0, 0})) << "the line's options hold";
  // Two are declared, and the tree adds one for Release Notes, which had no entry of its own.
  EXPECT_EQ(m_.directories.size(), 3u);
  // The four are Getting Started.txt, the directory Release Notes, Advanced Topics.txt and
  // odd[1].txt. START.TXT was given with name=, and v1.txt fits once upper-cased, so neither
  // counts as made.
  ASSERT_EQ(m_.made_names.size(), 4u);
  EXPECT_EQ(m_.made_names[0].source, "docs/Getting Started.txt");
  EXPECT_EQ(m_.made_names[0].dos_path, "DOC\\GETTIN~1.TXT");
  // A trailing separator on both paths marks the entry as a directory, and it comes once for the
  // directory, not again for the files in it.
  EXPECT_EQ(m_.made_names[1].source, "docs/Release Notes/");
  EXPECT_EQ(m_.made_names[1].dos_path, "DOC\\RELEAS~1\\");
  EXPECT_EQ(m_.made_names[2].source, "docs/guide/Advanced Topics.txt");
}

TEST_F(ManifestPatternTest, PatternsThatTakeNothingAndDirectoriesAreRefused) {
  // The messages start after the manifest's path, since that holds the scratch directory.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"docs/*.XYZ", ":2: 'docs/*.XYZ' matches no file"},
      {"nowhere/**", ":2: 'nowhere/**' matches no file (" + P("nowhere") + " is no directory)"},
      {"docs/*/config", ":2: 'docs/*/config' matches no file"},  // '*' takes no '.' name
      {"docs",
       ": cannot be read (a directory, not a regular file); write docs/** for the files "
       "below it"},
      {"docs/*/SECRET.TXT", "matches no file"},  // nor a link to a directory
  };
  for (const auto& [source, message] : cases) {
    SCOPED_TRACE(source);
    EXPECT_FALSE(Parse("[files]\n" + source + "\n"));
    EXPECT_NE(error_.find(message), std::string::npos) << error_;
  }
  // Named with their dot, or on the way to a pattern, they are taken.
  EXPECT_TRUE(Parse("[files]\ndocs/.*\ndocs/.git/*\ndocs/link/*\n")) << error_;
  // A pattern for .* takes the file .hidden but not the directory .git. The link is followed here
  // because the line names it, whereas '*' in its place did not reach SECRET.TXT.
  EXPECT_EQ(Sources(),
            (std::vector<std::string>{"docs/.hidden", "docs/.git/config", "docs/link/SECRET.TXT"}));
}

// A '#' in the name, label or marker is replaced by the medium's number, and a name without one
// gets the number after a space. Numbering starts at 1, so media[2] is disk 3.
TEST(ManifestTest, CountNumbersTheOneMedium) {
  Manifest m;
  std::string error;
  ASSERT_TRUE(
      ParseManifest("[medium]\nname = Star Disk\nlabel = STAR#\nmarker = DISK#.TAG\n"
                    "reserve = 5000\ncount = 3\n[files]\nA.TXT\n",
                    "m.man", m, error))
      << error;
  ASSERT_EQ(m.media.size(), 3u);
  EXPECT_EQ(m.media_count, MediaCount::kFixed);
  EXPECT_EQ(m.media[0].name, "Star Disk 1");
  EXPECT_EQ(m.media[2].name, "Star Disk 3");
  EXPECT_EQ(m.media[1].label, "STAR2");
  EXPECT_EQ(m.media[2].marker, "DISK3.TAG");
  EXPECT_EQ(m.media[0].reserve, 5000u);  // the first diskette's, for the installer
  EXPECT_EQ(m.media[1].reserve, 0u);
  ASSERT_TRUE(
      ParseManifest("[medium]\nname = Disk # of the set\nlabel = SAME\ncount = auto\n"
                    "[files]\nA.TXT\n",
                    "m.man", m, error))
      << error;
  EXPECT_EQ(m.media_count, MediaCount::kAuto);
  ASSERT_EQ(m.media.size(), 1u);  // until pack counts them
  EXPECT_EQ(m.media[0].name, "Disk 1 of the set");
  // media[0].name already reads "Disk 1 of the set", yet the twelfth must be "Disk 12 of the set",
  // so the numbering works from the text with its '#' and not from the name already numbered.
  std::vector<ManifestMedium> media;
  ASSERT_TRUE(NumberedMedia(m, 12, media, error)) << error;
  EXPECT_EQ(media[11].name, "Disk 12 of the set");
  EXPECT_EQ(media[11].label, "SAME");  // a label without '#' is the same on every medium
}

// A DOS name has one to eight characters, then optionally a dot and one to three more. A dot with
// nothing before or after it is refused, as are a second dot, spaces, wildcards and '+'.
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
