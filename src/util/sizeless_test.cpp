/*
 * Checks the table of type numbers by itself, then the whole question on real files, which needs a
 * mounted /proc.
 */
#include "util/sizeless.h"

#include <linux/magic.h>

#include <gtest/gtest.h>

#include <string>

#include "support/tempdir.h"

namespace ftindex::io {
namespace {

TEST(FileSystemWithoutSizes, NamesTheFileSystemsThatMakeTheirFilesAsTheyAreRead) {
  const std::pair<uint32_t, const char*> cases[] = {
      {PROC_SUPER_MAGIC, "proc"},       {SYSFS_MAGIC, "sysfs"},   {DEBUGFS_MAGIC, "debugfs"},
      {TRACEFS_MAGIC, "tracefs"},       {CGROUP2_SUPER_MAGIC, "cgroup2"},
      {EXT4_SUPER_MAGIC, nullptr},      {TMPFS_MAGIC, nullptr},   {BTRFS_SUPER_MAGIC, nullptr},
      {0, nullptr},
  };
  for (const auto& [type, name] : cases) {
    const char* found = fileSystemWithoutSizes(type);
    // A null pointer becomes "(none)" on both sides, since a std::string can't be built from null
    // and comparing the pointers would not compare the text.
    EXPECT_EQ(found ? std::string(found) : "(none)", name ? std::string(name) : "(none)") << std::hex << type;
  }
}

// Told by the file system, not by the size alone: an empty file elsewhere reports its size.
TEST(SizeNotReportedOn, AFileOfProcButNotAnEmptyFileElsewhereNorADirectory) {
  testing::TempDir dir;
  dir.write("empty", "");
  // "/proc" is itself on proc, but as a directory it is not regular, so the answer is nullptr
  // before its file system is asked; the empty file gets as far as fstatfs.
  const std::pair<std::string, const char*> cases[] = {
      {"/proc/self/status", "proc"}, {"/proc/self/mem", "proc"}, {dir.file("empty"), nullptr}, {"/proc", nullptr}};
  for (const auto& [path, name] : cases) {
    const std::optional<File> file = File::open(path, File::Mode::ReadOnly);
    ASSERT_TRUE(file) << path;
    const char* found = sizeNotReportedOn(*file);
    EXPECT_EQ(found ? std::string(found) : "(none)", name ? std::string(name) : "(none)") << path;
  }
}

}  // namespace
}  // namespace ftindex::io
