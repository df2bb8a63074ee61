#pragma once
// Writing the files a run is asked for (--dump, --log, --screenshot, bakes). Every write is
// checked, through the final close: a full disk or /dev/full fails the run's output instead
// of passing silently.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace dh {

/// An output that could not be written (its own exit status on the command line).
struct WriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// "" when path can be written without running anything first: an existing file we may
/// write, or a new name in a folder that exists and we may write in. Else the reason. Nothing
/// is created.
std::string check_output_path(const std::string& path);

/// Writes the whole of data to path (replacing it). False with the reason in *why.
bool write_output_file(const std::string& path, const void* data, std::size_t size, std::string* why);

/// Like write_output_file, but a reader never sees half a file: the bytes go to a temporary
/// file beside it that then replaces it.
bool replace_output_file(const std::string& path, const void* data, std::size_t size, std::string* why);

}  // namespace dh
