/*
 * readInputFile returns a file's bytes only when the path, with links followed, names a regular
 * file within the byte limit; otherwise it returns nothing and puts the reason in its last
 * argument.
 */
#include "course/input_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

TEST(InputFiles, OnlyRegularFilesAreReadAndNothingBlocks) {
  const fs::path folder = fs::temp_directory_path() / ("input-files-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "bank.txt", std::ios::binary) << "001.  Part A\n";
  // Opening a FIFO that has no writer would wait for one, so refusing it is what keeps this test
  // from hanging.
  ASSERT_EQ(::mkfifo((folder / "fifo.txt").c_str(), 0600), 0);
  fs::create_symlink("bank.txt", folder / "link.txt");

  struct Case {
    const char* name;
    std::size_t limit;
    std::optional<std::string> bytes;
    std::string why;
  };
  // The bank file is 13 bytes with its line feed, so a limit of 12 refuses it.
  const Case cases[] = {
      {"bank.txt", 1 << 20, "001.  Part A\n", ""},
      {"link.txt", 1 << 20, "001.  Part A\n", ""},  // a link to a regular file is that file
      {"bank.txt", 12, std::nullopt, "it is larger than 12 bytes"},
      {"fifo.txt", 1 << 20, std::nullopt, "it is not a regular file"},
      {".", 1 << 20, std::nullopt, "it is a folder"},
      {"missing.txt", 1 << 20, std::nullopt, "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(readInputFile((folder / c.name).string(), c.limit, why), c.bytes) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
  std::string why;
  EXPECT_FALSE(readInputFile("/dev/zero", 1 << 20, why));
  EXPECT_EQ(why, "it is not a regular file");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace labdesk::course
