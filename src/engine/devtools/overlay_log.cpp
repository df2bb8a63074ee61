// The overlay's log: lines collapsed when they repeat, filtered by a search text.

#include "engine/devtools/overlay.h"
#include "engine/devtools/overlay_text.h"

namespace dh::engine {

using overlay_text::lower;

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  auto eq = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(text.begin(), text.end(), part.begin(), part.end(), eq) != text.end();
}

void LogView::add(const std::string& text, uint64_t line) {
  if (collapse_) {
    for (Recent& r : recent_) {
      if (r.text != text) continue;
      if (r.run >= 0) {
        LogRun& run = runs_[size_t(r.run)];
        ++run.count;
        run.last = line;
      }
      return;
    }
  }
  const bool shown = contains_ignoring_case(text, filter_lower_);
  if (shown) runs_.push_back({text, line, line, 1});
  if (!collapse_) return;
  if (recent_.size() == kLogFoldWindow) recent_.erase(recent_.begin());
  recent_.push_back({text, shown ? ptrdiff_t(runs_.size()) - 1 : -1});
}

bool LogView::update(const std::deque<std::string>& lines, uint64_t first_line, std::string_view filter,
                     bool collapse) {
  const std::string f = lower(filter);
  const uint64_t end = first_line + lines.size();
  // Start over when the view changes, when the log's cap dropped lines from the front (a row's
  // count may hold some of them, and which is not known without looking again), or when lines
  // went by unseen or the log went back (a new run of the game in the same process). Dropping
  // happens only once 20 000 lines are kept, and then costs one pass a frame.
  if (!started_ || f != filter_lower_ || collapse != collapse_ || first_line != first_line_ ||
      first_line > next_line_ || end < next_line_) {
    runs_.clear();
    recent_.clear();
    filter_lower_ = f;
    collapse_ = collapse;
    next_line_ = first_line;
    first_line_ = first_line;
    started_ = true;
    for (uint64_t n = first_line; n < end; ++n) {
      add(lines[n - first_line], n);
      next_line_ = n + 1;
    }
    return true;
  }
  bool changed = false;
  for (uint64_t n = next_line_; n < end; ++n) {
    add(lines[n - first_line], n);
    next_line_ = n + 1;
    changed = true;
  }
  return changed;
}

std::vector<LogRun> collapse_log(const std::deque<std::string>& lines, uint64_t first_line, std::string_view filter,
                                 bool collapse) {
  LogView view;
  view.update(lines, first_line, filter, collapse);
  return {view.runs().begin(), view.runs().end()};
}

}  // namespace dh::engine
