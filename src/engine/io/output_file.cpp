/*
 * Checks an output path ahead of a run, and writes outputs so that a regular target is swapped in
 * whole by a rename. A caller opens, writes to the stream, then commits; reopening, failed commits
 * and the destructor all go through discard, so that must do nothing when nothing is pending.
 * temp_ carries the mode: with a name in it commit renames and discard unlinks, while empty means
 * the bytes go straight to the target.
 */
#include "engine/io/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace dh::engine {

namespace fs = std::filesystem;

std::string check_output_path(const std::string& path) {
  if (path.empty()) return "no file name given";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
    if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
    return "";
  }
  // ENOENT also covers a missing parent folder, which the checks below tell apart from a merely
  // new name.
  if (errno != ENOENT) return std::strerror(errno);
  const fs::path parent = fs::path(path).parent_path();
  // A bare name such as "out.log" has an empty parent, which stat would refuse.
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  if (::stat(folder.c_str(), &st) != 0) return "the folder " + folder + " does not exist";
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "cannot write in " + folder + ": " + std::strerror(errno);
  return "";
}

namespace {

// Bytes of a new file get the usual permissions (what the umask allows), those that replace a
// file keep its own.
mode_t new_file_mode() {
  // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

StagedOutput::~StagedOutput() { discard(); }

bool StagedOutput::open(const std::string& path, std::string* why) {
  discard();
  std::error_code ec;
  // Through a symlink the file it names is replaced, and the link kept.
  const fs::path real = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : fs::path(path);
  struct stat st {};
  const bool exists = ::stat(real.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      *why = "is a folder, not a file";
      return false;
    }
    // temp_ is still empty after discard(), so commit() will skip the rename.
    out_.open(real, std::ios::binary);
    if (!out_) {
      *why = std::strerror(errno);
      return false;
    }
    target_ = real.string();
    return true;
  }
  const fs::path folder = real.parent_path().empty() ? fs::path(".") : real.parent_path();
  // Same folder as the target, because rename cannot cross file systems. mkstemp fills in the X's
  // of ".out.log.XXXXXX" in place.
  std::string name = (folder / ("." + real.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    *why = "cannot write in " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd, exists ? (st.st_mode & 07777) : new_file_mode());
  ::close(fd);
  temp_ = name;
  target_ = real.string();
  out_.open(temp_, std::ios::binary | std::ios::trunc);
  if (!out_) {
    *why = std::strerror(errno);
    discard();
    return false;
  }
  return true;
}

bool StagedOutput::commit(std::string* why) {
  if (!out_.is_open()) {
    *why = "not open";
    return false;
  }
  out_.flush();
  const bool wrote = bool(out_);
  const int write_errno = errno;
  out_.close();
  if (!wrote || out_.fail()) {
    *why = std::strerror(write_errno ? write_errno : EIO);
    discard();
    return false;
  }
  if (!temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) {
    *why = std::strerror(errno);
    discard();
    return false;
  }
  // The name is gone after the rename; clearing it keeps the destructor from unlinking it.
  temp_.clear();
  return true;
}

void StagedOutput::discard() {
  if (out_.is_open()) out_.close();
  if (!temp_.empty()) ::unlink(temp_.c_str());  // ours: made by mkstemp above
  temp_.clear();
}

bool write_output_file(const std::string& path, const void* data, std::size_t size, std::string* why) {
  StagedOutput out;
  if (!out.open(path, why)) return false;
  out.stream().write(static_cast<const char*>(data), std::streamsize(size));
  // A failed write stays recorded in the stream's state, which commit() checks.
  return out.commit(why);
}

bool replace_output_file(const std::string& path, const void* data, std::size_t size, std::string* why) {
  return write_output_file(path, data, size, why);
}

}  // namespace dh::engine
