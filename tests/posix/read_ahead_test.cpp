// Reading a file a piece ahead: every byte once, in order, with the end and
// a failed read reported, on a thread of its own or without one.

#include "src/platform/posix/read_ahead.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory_resource>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zor::posix {
namespace {

// A file with `size` bytes of a known pattern, removed at the end.
class PatternFile {
  public:
    explicit PatternFile(std::size_t size)
    {
        char name[] = "/tmp/zor-read-ahead-XXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        for (std::size_t i = 0; i < size; i++)
            bytes_.push_back(static_cast<std::uint8_t>(i * 7 + i / 251));
        EXPECT_EQ(write(fd, bytes_.data(), bytes_.size()), static_cast<ssize_t>(bytes_.size()));
        close(fd);
    }
    ~PatternFile() { unlink(path_.c_str()); }
    const std::string &path() const { return path_; }
    const std::vector<std::uint8_t> &bytes() const { return bytes_; }

  private:
    std::string path_;
    std::vector<std::uint8_t> bytes_;
};

TEST(ReadAhead, GivesEveryPieceInOrderThenTheEnd)
{
    constexpr std::size_t kPiece = 4096;
    for (bool inBackground : {false, true}) {
        for (std::size_t size : {std::size_t{0}, kPiece - 1, kPiece, 3 * kPiece, 5 * kPiece + 17}) {
            SCOPED_TRACE(std::to_string(size) + (inBackground ? " bytes, on a thread" : " bytes"));
            PatternFile file(size);
            int fd = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            std::vector<std::uint8_t> read;
            {
                ReadAhead reader(fd, kPiece, inBackground, std::pmr::get_default_resource());
                std::span<const std::uint8_t> piece;
                int pieces = 0;
                do {
                    ASSERT_TRUE(reader.Next(piece));
                    ASSERT_LE(piece.size(), kPiece);
                    read.insert(read.end(), piece.begin(), piece.end());
                    ASSERT_LT(++pieces, 100);
                } while (!piece.empty());
                // The end stays the end.
                ASSERT_TRUE(reader.Next(piece));
                EXPECT_TRUE(piece.empty());
            }
            close(fd);
            EXPECT_TRUE(read == file.bytes());
        }
    }
}

TEST(ReadAhead, AFailedReadIsReportedWithItsError)
{
    PatternFile file(10000);
    for (bool inBackground : {false, true}) {
        SCOPED_TRACE(inBackground ? "on a thread" : "on the caller's");
        int fd = open(file.path().c_str(), O_WRONLY | O_CLOEXEC); // cannot be read
        ASSERT_GE(fd, 0);
        {
            ReadAhead reader(fd, 4096, inBackground, std::pmr::get_default_resource());
            std::span<const std::uint8_t> piece;
            errno = 0;
            EXPECT_FALSE(reader.Next(piece));
            EXPECT_EQ(errno, EBADF);
            EXPECT_FALSE(reader.Next(piece)); // and from then on
        }
        close(fd);
    }
}

} // namespace
} // namespace zor::posix
