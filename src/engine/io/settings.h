#pragma once
// The settings file (config/settings.json): one table of every setting with its kind, range
// and default. The parser, the defaults and the error messages all read the table, so a new
// setting is one row.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace dh::engine {

/// Settings read from a settings file, with defaults for what is absent.
struct Settings {
  nlohmann::json values;  ///< the whole file after defaults are filled in
  bool from_file = false;
};

/// Reads and checks a settings file (throws LoadError naming the file and the field). A
/// missing file gives the defaults unless required; any other file that can't be read (a
/// folder, a FIFO, too large) is an error.
Settings load_settings(const std::string& path, bool required = false);
/// Checks settings text already in memory (throws LoadError naming file and the field).
Settings parse_settings(const std::string& text, const std::string& file);
/// Settings given as text pairs ("ads.delay", "0.5"), as a web page's address carries them: each
/// value is read as its setting's kind asks (a number for numbers, the text itself for texts),
/// then checked exactly as a settings file is (throws LoadError naming `source` and the field).
/// A key given twice keeps the last value.
Settings settings_from_pairs(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& source);
/// The settings used when no file is there.
nlohmann::json default_settings();

}  // namespace dh::engine
