// The directory-name rules, each broken alone and several together (the
// message of the last rule broken counts).
#include <gtest/gtest.h>

#include <string>

#include "ui/directory_name.h"

namespace ui {
namespace {

constexpr const char* kFullPath = "Please choose a full path (include \":\\\")";
constexpr const char* kTwoColons = "More than one \":\" not allowed in directory name.";
constexpr const char* kZeroLength = "Zero length directory name (\"\\\\\") is not possible.";
constexpr const char* kEmpty = "Please choose a directory name.";
constexpr const char* kTwelve = "Directory names cannot exceed twelve characters.       ";
constexpr const char* kEight = "Maximum of eight characters allowed before extension. ";

struct NameCase {
  const char* path;
  std::string message;
};

TEST(ValidateDirectoryName, EachRuleInItsOrder) {
  const NameCase cases[] = {
      {"C:\\", ""},
      {"C:\\APP", ""},
      {"C:\\PROD.V2\\DATA.SET\\12345678.ABC", ""},
      {"d:\\lower\\{x}~!#$%\\&'()-@\\^_`", ""},
      {"C:\\MY PROG", "\" \" not allowed in directory names."},
      {"C:\\A+B\\C*D", "\"*\" not allowed in directory names."},  // the last one counts
      {"C:\\CAF\x82", "\"\x82\" not allowed in directory names."},
      {"A:", kFullPath},
      {"APP", kFullPath},
      {"\\APP", kFullPath},
      {"C:APP", kFullPath},
      {"C:\\A:B", kTwoColons},
      {"C::\\APP", kTwoColons},  // ":\" is not at 2 and 3 either, and comes before
      {"C:\\A\\\\B", kZeroLength},
      {"C:\\APP\\", ""},
      {"", kEmpty},
      {"C:\\ABCDEFGH.IJKLM", kTwelve},
      {"C:\\ABC.DEFGHIJKL\\X", kTwelve},
      {"C:\\VERYLONGNAME", kEight},
      {"C:\\ABCDEFGHI", kEight},
      {"C:\\ABCDEFGHI.TXT", kEight},
      {"C:\\ABCDEFGH.TXT", ""},
      {"C:\\MY PROGRAM", kEight},  // the component rule comes after the blank's
      {"C:\\ABCDEFGHIJKLMNOP\\ABC.DEFGHIJKLM", kEight},  // the dot rule after the length rule
      {"C:\\A\\\\ABCDEFGHIJ", kEight},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(ValidateDirectoryName(c.path), c.message) << "path: " << c.path;
}

TEST(ValidateDirectoryName, OnlyTheFirstEightyCharactersCount) {
  std::string path = "C:";
  while (path.size() < 80) path += "\\ABCDEFGH";
  path.resize(80);
  ASSERT_EQ(ValidateDirectoryName(path), "");
  EXPECT_EQ(ValidateDirectoryName(path + " *"), "");
}

}  // namespace
}  // namespace ui
