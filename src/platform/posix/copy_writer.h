// Writes what LZCopy makes into the destination file.
#pragma once

#include "file_io.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

namespace zor::posix {

// Writes blocks to a file descriptor: on the calling thread, or, when asked
// for, on a thread of its own, so that the caller can make the next block
// while one is being written (one block at a time is in flight). A failure
// sets the last error on the calling thread; a write past the file-size
// limit fails with EFBIG instead of raising SIGXFSZ.
class CopyWriter {
  public:
    CopyWriter(int fd, bool background);
    ~CopyWriter();
    CopyWriter(const CopyWriter &) = delete;
    CopyWriter &operator=(const CopyWriter &) = delete;

    // Writes `data`, or, in the background, waits for the block before and
    // starts writing this one; the data must then stay as it is until the
    // next Write or Finish. False when this or an earlier write failed.
    bool Write(std::span<const std::uint8_t> data);
    // Waits until all is written. False when a write failed.
    bool Finish();
    // Bytes written so far (once Finish returned: all of them).
    std::uint64_t Written() const { return written_; }

  private:
    void Run();
    bool Failed();
    // Waits until no block is in flight; the caller holds the lock.
    void Settle(std::unique_lock<std::mutex> &lock);

    // First, so that the thread starts with SIGXFSZ blocked.
    FileSizeSignalGuard guard_;
    int fd_;
    std::uint64_t written_ = 0;
    int error_ = 0; // errno of the first failed write
    std::mutex mutex_;
    std::condition_variable changed_;
    std::span<const std::uint8_t> pending_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace zor::posix
