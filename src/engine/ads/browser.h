#pragma once
// Handing a web address to the desktop's browser.

#include <string>

namespace dh::engine {

class LogStore;

/// The full path of an executable called `name` on the search path `path_list` (a PATH value,
/// folders separated by ':'), or "" when there is none.
std::string find_on_path(const std::string& name, const std::string& path_list);

/// Opens an address (already checked to be http or https) in the desktop's browser through
/// SDL, which starts the desktop's opener with the address as one argument, never through a
/// shell. When the desktop has no opener, or SDL reports a failure, one log line says so:
/// SDL itself does not notice a missing opener on Linux.
void open_in_browser(const std::string& url, LogStore& log);

}  // namespace dh::engine
