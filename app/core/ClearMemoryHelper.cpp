#include "ClearMemoryHelper.h"

#include <cstdlib> // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Stage {

void ClearMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  // Nothing else: the trim runs from a timer, also inside the loops of long
  // actions that keep user input out, so it must never let input in.
}

void UseOneHeap() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace Stage
