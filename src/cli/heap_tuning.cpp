#include "heap_tuning.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#endif

// A command on a 65,535-row project makes some 130,000 row blocks and a few large buffers, 50 to 70 MB
// in all, one after the other, and ends. With the C library's defaults the heap grows 128 KB at a time
// and every new 4 KB page is a fault of its own: on a virtual machine, where a fault is dear, they took
// half of `korvexctl check` at 65,535 rows. Here the heap grows 64 MB at a time and keeps what it took,
// and the room it takes at start (some 96 MB) is marked for transparent huge pages: a fault per 2 MB, where the system lets a
// program ask for them (transparent_hugepage set to "madvise" or "always"; elsewhere the advice is
// ignored). Untouched room costs no memory; a touched huge page holds 2 MB, so the peak may grow by a
// page or two. Only korvexctl: a window stays open, and gives its memory back.
void prepareHeap()
{
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    constexpr int kStep = 64 << 20;
    constexpr std::uintptr_t kHugePage = 2 << 20;
    // Buffers up to a step come from the heap too (a large block mapped on its own would be faulted in
    // page by page again), and the heap shrinks only once two steps are free at its top.
    if (mallopt(M_MMAP_THRESHOLD, kStep) == 0 || mallopt(M_TOP_PAD, kStep) == 0
        || mallopt(M_TRIM_THRESHOLD, 2 * kStep) == 0)
        return; // an allocator that does not take these (a sanitizer's): left as it is
    // The room taken now: a block of half a step, freed, leaves the heap's top a step and a half long
    // from where the block began, the place the next blocks come from.
    // (Its address read through a volatile: the compiler may not drop the pair as unused.)
    void *const block = std::malloc(kStep / 2);
    const volatile std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(block);
    std::free(block);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t from = (begin + kHugePage - 1) & ~(kHugePage - 1);
    if (begin == 0 || end == std::uintptr_t(-1) || from >= end)
        return;
    madvise(reinterpret_cast<void *>(from), end - from, MADV_HUGEPAGE); // advice only: a refusal changes nothing
#endif
}
