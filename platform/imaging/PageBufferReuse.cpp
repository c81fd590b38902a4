#include "PageBufferReuse.h"

#include <malloc.h>

namespace imaging {

void KeepPageBuffersBetweenPages() {
    constexpr int kHeapBufferLimit = 4 << 20;
    constexpr int kKeptFreeHeap = 8 << 20;
    // Failures leave glibc's own choice, which is only slower.
    ::mallopt(M_MMAP_THRESHOLD, kHeapBufferLimit);
    ::mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap);
}

}  // namespace imaging
