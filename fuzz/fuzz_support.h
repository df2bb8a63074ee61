#pragma once
// Shared by the libFuzzer targets: one headless run of the real game, made once per process,
// and the rule every target checks: hostile input may be refused only with our own error
// types. Anything else thrown, a crash, a hang or a sanitizer report is a finding.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "engine/runtime.h"
#include "game/catalogue.h"
#include "state/registry.h"

namespace fuzz {

inline dh::engine::Runtime& runtime() {
  static std::unique_ptr<dh::engine::Runtime> rt = [] {
    game::register_all_components();
    dh::engine::RunOptions o;
    o.headless = true;
    o.root = DH_SOURCE_DIR;
    o.screen_given = true;
    return std::make_unique<dh::engine::Runtime>(o);
  }();
  return *rt;
}

[[noreturn]] inline void finding(const char* what, const std::exception* e) {
  std::fprintf(stderr, "FINDING: %s%s%s\n", what, e ? ": " : "", e ? e->what() : "");
  std::abort();
}

}  // namespace fuzz
