// The tests' scratch folder: every test that writes a file writes it under the temporary
// folder, and this points that folder into the build tree before any test runs, so two build
// trees tested at the same time never write the same file.

#include <cstdlib>

namespace {

const bool kScratchSet = [] {
  ::setenv("TMPDIR", DH_TEST_SCRATCH, 1);
  ::setenv("TEST_TMPDIR", DH_TEST_SCRATCH "/", 1);
  return true;
}();

}  // namespace
