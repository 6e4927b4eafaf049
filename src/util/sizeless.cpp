/*
 * Matches a file system's type number against a fixed list, and asks fstatfs for that number only
 * when a regular file's size reads 0.
 */
#include "util/sizeless.h"

#include <linux/magic.h>
#include <sys/vfs.h>

namespace ftindex::io {

const char* fileSystemWithoutSizes(uint32_t type) {
  switch (type) {
    case PROC_SUPER_MAGIC: return "proc";
    case SYSFS_MAGIC: return "sysfs";
    case DEBUGFS_MAGIC: return "debugfs";
    case TRACEFS_MAGIC: return "tracefs";
    case SECURITYFS_MAGIC: return "securityfs";
    case SELINUX_MAGIC: return "selinuxfs";
    case CGROUP_SUPER_MAGIC: return "cgroup";
    case CGROUP2_SUPER_MAGIC: return "cgroup2";
    case BPF_FS_MAGIC: return "bpf";
    case BINFMTFS_MAGIC: return "binfmt_misc";
    default: return nullptr;
  }
}

const char* sizeNotReportedOn(const File& file, const FileFacts& facts) {
  if (!facts.regular || facts.size != 0) return nullptr;
  struct statfs fileSystem;
  if (::fstatfs(file.fd(), &fileSystem) != 0) return nullptr;
  // The cast keeps the low 32 bits: where f_type is a wider signed type, a magic number with its
  // top bit set, such as BPF_FS_MAGIC, still matches its case.
  return fileSystemWithoutSizes(static_cast<uint32_t>(fileSystem.f_type));
}

const char* sizeNotReportedOn(const File& file) {
  const std::optional<FileFacts> facts = file.examine();
  return facts ? sizeNotReportedOn(file, *facts) : nullptr;
}

}  // namespace ftindex::io
