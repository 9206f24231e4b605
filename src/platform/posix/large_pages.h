// Memory in large pages, for big buffers that are filled soon after they are
// made: on a virtual machine each page fault is dear, and a large page is
// faulted in once instead of 512 small ones.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace zor::posix {

// The size of a large page (a transparent huge page on x86-64).
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// How much memory `bytes` take when they are put in large pages: `bytes`
// rounded up to whole large pages, or 0 when that would not pay (under half a
// large page would be used).
std::size_t LargePageSpan(std::size_t bytes);

// Maps `length` bytes (a multiple of kLargePage) of zeroed memory at an
// address aligned to kLargePage, advised to the kernel as large pages; only
// advice: a kernel that declines maps small pages. Nothing when the mapping
// fails. UnmapLargePages gives it back.
void *MapLargePages(std::size_t length);
void UnmapLargePages(void *memory, std::size_t length);

// A memory resource that gives each request of half a large page or more a
// mapping of its own in large pages (LargePageSpan bytes), and takes smaller
// ones, and any that cannot be mapped, from the default resource.
class LargePageResource : public std::pmr::memory_resource {
  public:
    LargePageResource() = default;
    LargePageResource(const LargePageResource &) = delete;
    LargePageResource &operator=(const LargePageResource &) = delete;

  private:
    void *do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void *memory, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override;

    std::vector<void *> mapped_; // the mappings of its own given out
};

} // namespace zor::posix
