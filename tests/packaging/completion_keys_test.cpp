// The bash completion offers every machine profile key for --set: the list
// in packaging/bash-completion/vantidor follows the profile's own table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/profile.h"

namespace {

TEST(BashCompletionTest, EveryMachineProfileKeyIsOfferedForSet) {
  std::ifstream in(std::string(VANTIDOR_SOURCE_DIR) + "/packaging/bash-completion/vantidor");
  std::stringstream text;
  text << in.rdbuf();
  const std::string script = text.str();
  const size_t start = script.find("_vantidor_profile_keys=\"");
  ASSERT_NE(start, std::string::npos);
  const std::string keys =
      " " + script.substr(start + 24, script.find('"', start + 24) - start - 24) + " ";
  std::string normalized = keys;
  for (char& c : normalized)
    if (c == '\n') c = ' ';
  for (const std::string& key : platform::ProfileKeyNames())
    EXPECT_NE(normalized.find(" " + key + " "), std::string::npos) << key;
  EXPECT_NE(normalized.find(" env. "), std::string::npos) << "the environment's env.NAME keys";
}

}  // namespace
