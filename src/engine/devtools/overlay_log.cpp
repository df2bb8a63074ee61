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
  if (collapse_ && have_last_ && text == last_text_) {
    if (last_shown_ && !runs_.empty()) ++runs_.back().count;
    return;
  }
  have_last_ = true;
  last_text_ = text;
  last_shown_ = contains_ignoring_case(text, filter_lower_);
  if (last_shown_) runs_.push_back({text, line, 1});
}

bool LogView::update(const std::deque<std::string>& lines, uint64_t first_line, std::string_view filter,
                     bool collapse) {
  const std::string f = lower(filter);
  const uint64_t end = first_line + lines.size();
  // Start over when the view changes, or when lines went by unseen (dropped by the cap before
  // we looked), or the log went back (a new run of the game in the same process).
  if (!started_ || f != filter_lower_ || collapse != collapse_ || first_line > next_line_ || end < next_line_) {
    runs_.clear();
    filter_lower_ = f;
    collapse_ = collapse;
    next_line_ = first_line;
    first_line_ = first_line;
    last_text_.clear();
    last_shown_ = false;
    have_last_ = false;
    started_ = true;
    for (uint64_t n = first_line; n < end; ++n) {
      add(lines[n - first_line], n);
      next_line_ = n + 1;
    }
    return true;
  }
  bool changed = false;
  // Runs that fell off the front with the log's cap go (or shrink), as a fresh view would show.
  if (first_line > first_line_) {
    size_t drop = 0;
    while (drop < runs_.size() && runs_[drop].first + runs_[drop].count <= first_line) ++drop;
    if (drop) runs_.erase(runs_.begin(), runs_.begin() + ptrdiff_t(drop));
    if (!runs_.empty() && runs_.front().first < first_line) {
      runs_.front().count -= first_line - runs_.front().first;
      runs_.front().first = first_line;
    }
    first_line_ = first_line;
    changed = true;
  }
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
