// Where drive C defaults to: never a directory relative to wherever the
// program happens to be started.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/host_options.h"

namespace platform_test {
namespace {

// Sets or removes an environment variable for one test and puts it back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string AccountHome() {
  const passwd* account = getpwuid(getuid());
  return account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
}

TEST(DefaultDriveC, LiesUnderAnAbsoluteDataOrHomeDirectory) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;
  };
  const std::string account = AccountHome();
  ASSERT_FALSE(account.empty());
  const std::vector<Case> cases = {
      {"/data", "/home/u", "/data/vantidor/drive_c"},
      {std::nullopt, "/home/u", "/home/u/.local/share/vantidor/drive_c"},
      {"", "/home/u", "/home/u/.local/share/vantidor/drive_c"},
      // A relative data directory is ignored, as the base directory rules say.
      {"relative/data", "/home/u", "/home/u/.local/share/vantidor/drive_c"},
      // Without a usable HOME, the account's home directory.
      {std::nullopt, std::nullopt, account + "/.local/share/vantidor/drive_c"},
      {std::nullopt, "relative", account + "/.local/share/vantidor/drive_c"},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform::DefaultDriveCDirectory(), c.expected)
        << c.xdg.value_or("(unset)") << " / " << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace platform_test
