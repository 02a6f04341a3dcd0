// Where the program's Windows paths land under the data root.
#include "platform/drive_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/fake_platform.h"

namespace labdesk {
namespace {

using testing::show;

// Each case pairs a Windows path with where mapWindowsPath puts it under "/root": a drive letter
// becomes a lower-case folder, both slash kinds and runs of them collapse to one "/", trailing
// separators go, and "." and ".." segments are dropped rather than resolved.
TEST(DrivePaths, MapsWindowsPathsUnderTheDataRoot) {
  struct Case {
    std::u16string windowsPath;
    std::string hostPath;
  };
  const Case cases[] = {
      {u"z:\\izerevad", "/root/z/izerevad"},
      {u"Z:\\izerevad\\masterFile_Ann_Lee.txt", "/root/z/izerevad/masterFile_Ann_Lee.txt"},
      {u"i:\\vod_000416\\My Documents\\distance students\\interactive problems\\lb1",
       "/root/i/vod_000416/My Documents/distance students/interactive problems/lb1"},
      {u"z:\\izerevad\\notes_Jos\u00E9_\u4E2D.txt",
       "/root/z/izerevad/notes_Jos\xC3\xA9_\xE4\xB8\xAD.txt"},
      {u"z:/a//b\\\\c\\", "/root/z/a/b/c"},
      {u"z:", "/root/z"},
      {u"z:\\", "/root/z"},
      {u"notes.txt", "/root/notes.txt"},
      {u"\\a\\b", "/root/a/b"},
      // Nothing leaves the root: "." and ".." are dropped.
      {u"z:\\izerevad\\..\\..\\..\\etc\\passwd", "/root/z/izerevad/etc/passwd"},
      {u"..\\..\\x", "/root/x"},
      {u"z:\\.\\a\\.", "/root/z/a"},
      {u"z:\\a..b\\...", "/root/z/a..b/..."},
      {u"z:\\Send_1207Ann_Lee .txt", "/root/z/Send_1207Ann_Lee .txt"},  // case and blanks kept
      {u"1:\\x", "/root/1:/x"},                                         // no drive letter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapWindowsPath(c.windowsPath, "/root"), c.hostPath) << show(c.windowsPath);
  }
  // A root given with a trailing slash still yields a single separator before the drive folder.
  EXPECT_EQ(mapWindowsPath(u"z:\\a", "/root/"), "/root/z/a");
}

// Saves HOME and XDG_DATA_HOME before each test and puts them back after, so a test's setenv and
// unsetenv calls do not reach the next test; a variable that was unset is unset again.
class DataRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved("HOME", home_);
    saved("XDG_DATA_HOME", dataHome_);
  }
  void TearDown() override {
    restore("HOME", home_);
    restore("XDG_DATA_HOME", dataHome_);
  }

 private:
  // Leaves value empty when the variable is unset, which restore takes as a reason to unset it.
  static void saved(const char* name, std::optional<std::string>& value) {
    if (const char* set = std::getenv(name)) value = set;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> home_, dataHome_;
};

// Each step changes one variable from the state the step before left; an unset, empty or relative
// XDG_DATA_HOME all fall back to HOME/.local/share.
TEST_F(DataRootTest, FollowsTheDataHomeAndFallsBackToHome) {
  setenv("HOME", "/home/ann", 1);
  setenv("XDG_DATA_HOME", "/data/ann", 1);
  EXPECT_EQ(defaultDataRoot(), "/data/ann/labdesk/drives");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(defaultDataRoot(), "/home/ann/.local/share/labdesk/drives");
  setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(defaultDataRoot(), "/home/ann/.local/share/labdesk/drives");
  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  EXPECT_EQ(defaultDataRoot(), "/home/ann/.local/share/labdesk/drives");
}

}  // namespace
}  // namespace labdesk
