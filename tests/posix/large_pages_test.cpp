// Memory in large pages: large requests get mappings of their own, aligned to
// large pages and given back to the kernel; small ones come from the heap.

#include "src/platform/posix/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace zor::posix {
namespace {

// Whether a mapping of the process starts at `address`.
bool MappingStartsAt(const void *address)
{
    std::ifstream maps("/proc/self/maps");
    std::ostringstream wanted;
    wanted << std::hex << reinterpret_cast<std::uintptr_t>(address) << '-';
    std::string line;
    while (std::getline(maps, line)) {
        if (line.rfind(wanted.str(), 0) == 0)
            return true;
    }
    return false;
}

TEST(LargePages, LargeRequestsGetAlignedMappingsOfTheirOwnAndGiveThemBack)
{
    struct Case {
        std::size_t bytes;
        bool mapped;
    } cases[] = {
        {100, false}, {kLargePage / 2 - 1, false}, {kLargePage / 2, true}, {kLargePage + 1, true}, // two large pages
    };
    LargePageResource resource;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        void *memory = resource.allocate(c.bytes, 64);
        ASSERT_NE(memory, nullptr);
        const bool aligned = reinterpret_cast<std::uintptr_t>(memory) % kLargePage == 0;
        EXPECT_EQ(aligned && MappingStartsAt(memory), c.mapped);
        // All of it can be written and read back.
        std::memset(memory, 0x5A, c.bytes);
        const auto *bytes = static_cast<const unsigned char *>(memory);
        EXPECT_EQ(bytes[0], 0x5A);
        EXPECT_EQ(bytes[c.bytes - 1], 0x5A);
        resource.deallocate(memory, c.bytes, 64);
        if (c.mapped)
            EXPECT_FALSE(MappingStartsAt(memory)) << "not given back";
    }
}

} // namespace
} // namespace zor::posix
