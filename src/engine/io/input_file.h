#pragma once
// Reading the files a user hands us (scenes, templates, settings, scenarios, bakes). Only
// regular files are read, and only up to a stated size: a FIFO would block the open forever,
// and a device or an endless file would be read until memory runs out.

#include <cstddef>
#include <string>

namespace dh::engine {

/// Bytes: the largest scene, template, settings, animation set or scenario file we read.
/// Our biggest scene is a few tens of kilobytes.
constexpr std::size_t kMaxTextFileBytes = std::size_t(8) << 20;
/// Bytes: the largest navmesh bake we read (a bake of a large tiled level is a few megabytes).
constexpr std::size_t kMaxBakeFileBytes = std::size_t(64) << 20;

/// Reads the whole file at path into *out. False with the reason in *why ("not a regular
/// file", "larger than 8 MiB", the system's message) when it can't; never blocks on a FIFO.
bool read_input_file(const std::string& path, std::size_t max_bytes, std::string* out, std::string* why);

/// "" when path names a regular file we could read, else the reason (as read_input_file
/// gives it). For checking a command line before anything runs.
std::string check_input_file(const std::string& path);

}  // namespace dh::engine
