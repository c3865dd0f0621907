#include "core/large_buffers.h"

#include <cstdlib> // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnLargeBuffersToTheSystem()
{
#if defined(__GLIBC__)
    // The library's own starting threshold; setting it keeps it fixed there.
    constexpr int kLargeBufferBytes = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBufferBytes);
#endif
}
