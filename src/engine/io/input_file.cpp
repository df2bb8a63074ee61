#include "engine/io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dh::engine {

namespace {

std::string mib(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Opens without blocking (a FIFO with no writer would wait forever in open) and keeps the
// descriptor only when it is a regular file.
int open_regular(const std::string& path, std::string* why, off_t* size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = errno == ENOENT ? std::string("no such file") : std::string(std::strerror(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "not a regular file (a device, FIFO or socket)";
    ::close(fd);
    return -1;
  }
  *size = st.st_size;
  return fd;
}

}  // namespace

bool read_input_file(const std::string& path, std::size_t max_bytes, std::string* out, std::string* why) {
  off_t size = 0;
  const int fd = open_regular(path, why, &size);
  if (fd < 0) return false;
  if (size < 0 || std::size_t(size) > max_bytes) {
    *why = "larger than " + mib(max_bytes);
    ::close(fd);
    return false;
  }
  out->clear();
  out->reserve(std::size_t(size));
  // The size can change under us (a file still being written): read until the end, but
  // never past the limit.
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (out->size() + std::size_t(n) > max_bytes) {
      *why = "larger than " + mib(max_bytes);
      ::close(fd);
      return false;
    }
    out->append(buf, std::size_t(n));
  }
  ::close(fd);
  return true;
}

std::string check_input_file(const std::string& path) {
  std::string why;
  off_t size = 0;
  const int fd = open_regular(path, &why, &size);
  if (fd >= 0) ::close(fd);
  return why;
}

}  // namespace dh::engine
