#include "state/state.h"

#include <cstdio>
#include <cstdlib>

namespace state {

void bad_slot(int n, const char* record) {
  std::fprintf(stderr, "state: zombie slot %s[%d] does not exist (slots are %d..%d)\n", record, n, kFirstSlot,
               kLastSlot);
  std::fflush(stderr);
  std::abort();
}

}  // namespace state
