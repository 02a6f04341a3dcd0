#include "platform/process_memory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace labdesk {

void giveLargeBuffersBackWhenFreed() {
#if defined(M_MMAP_THRESHOLD)
  // Setting the bound also stops the library from raising it.
  constexpr int kOwnMemoryFrom = 256 * 1024;
  mallopt(M_MMAP_THRESHOLD, kOwnMemoryFrom);
#endif
}

}  // namespace labdesk
