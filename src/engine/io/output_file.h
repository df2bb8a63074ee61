#pragma once
// Writing the files a run is asked for (--dump, --log, --screenshot, --record, bakes). Every
// write is checked, through the final close: a full disk or /dev/full fails the run's output
// instead of passing silently. An output never destroys what was there before it is complete:
// the bytes go to a new temporary file beside the target, which replaces the target only once
// everything is written; a run that fails removes its temporary file and nothing else.

#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <string>

namespace dh::engine {

/// An output that could not be written (its own exit status on the command line).
struct WriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// "" when path can be written without running anything first: an existing file we may
/// write, or a new name in a folder that exists and we may write in. Else the reason. Nothing
/// is created.
std::string check_output_path(const std::string& path);

/// An output written bit by bit (a log, a recording) that replaces its target only when
/// committed. A target that exists and is not a regular file (a device such as /dev/full or
/// /dev/stdout, a pipe) cannot be replaced and is written in place.
class StagedOutput {
 public:
  StagedOutput() = default;
  ~StagedOutput();  ///< an output never committed leaves no file behind
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  /// Starts the output; false with the reason in *why. Creates only the temporary file.
  bool open(const std::string& path, std::string* why);
  bool is_open() const { return out_.is_open(); }
  /// Where the bytes go until commit().
  std::ostream& stream() { return out_; }
  /// Closes and puts the output in place of the target; false with the reason in *why (the
  /// target is then as it was).
  bool commit(std::string* why);
  /// Drops what was written; the target is as it was.
  void discard();

 private:
  std::string target_, temp_;  // temp_ empty: written in place
  std::ofstream out_;
};

/// Writes the whole of data to path, through a StagedOutput. False with the reason in *why.
bool write_output_file(const std::string& path, const void* data, std::size_t size, std::string* why);

/// write_output_file: a reader never sees half a file.
bool replace_output_file(const std::string& path, const void* data, std::size_t size, std::string* why);

}  // namespace dh::engine
