#include "large_pages.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

namespace zor::posix {

std::size_t LargePageSpan(std::size_t bytes)
{
    if (bytes < kLargePage / 2)
        return 0;
    std::size_t pages = bytes / kLargePage + (bytes % kLargePage != 0 ? 1 : 0);
    return pages * kLargePage;
}

void *MapLargePages(std::size_t length)
{
    // One large page more than asked for, then the unaligned head and the
    // rest of the tail are given back.
    void *raw = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto start = reinterpret_cast<std::uintptr_t>(raw);
    std::uintptr_t aligned = (start + kLargePage - 1) & ~(std::uintptr_t{kLargePage} - 1);
    std::size_t head = aligned - start;
    std::size_t tail = kLargePage - head;
    if (head != 0)
        munmap(raw, head);
    if (tail != 0)
        munmap(reinterpret_cast<void *>(aligned + length), tail);
    madvise(reinterpret_cast<void *>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(aligned);
}

void UnmapLargePages(void *memory, std::size_t length)
{
    munmap(memory, length);
}

void *LargePageResource::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (std::size_t span = LargePageSpan(bytes); span != 0 && alignment <= kLargePage) {
        mapped_.reserve(mapped_.size() + 1);
        if (void *memory = MapLargePages(span)) {
            mapped_.push_back(memory);
            return memory;
        }
    }
    return std::pmr::get_default_resource()->allocate(bytes, alignment);
}

void LargePageResource::do_deallocate(void *memory, std::size_t bytes, std::size_t alignment)
{
    auto found = std::find(mapped_.begin(), mapped_.end(), memory);
    if (found != mapped_.end()) {
        mapped_.erase(found);
        UnmapLargePages(memory, LargePageSpan(bytes));
        return;
    }
    std::pmr::get_default_resource()->deallocate(memory, bytes, alignment);
}

bool LargePageResource::do_is_equal(const std::pmr::memory_resource &other) const noexcept
{
    return this == &other;
}

} // namespace zor::posix
