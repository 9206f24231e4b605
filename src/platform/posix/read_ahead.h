// Reads a file piece by piece, the next piece on a thread of its own while
// the caller works on the one before.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <mutex>
#include <span>
#include <thread>

namespace zor::posix {

class ReadAhead {
  public:
    // Reads `fd` from where it stands, in pieces of `piece` bytes (the last
    // may be shorter), into two buffers taken from `memory`; on a thread of
    // its own when `inBackground` and a thread can be had.
    ReadAhead(int fd, std::size_t piece, bool inBackground, std::pmr::memory_resource *memory);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The next piece, empty at the end of the file; its bytes stay as they
    // are until the next call. False on a read error, with errno set (and
    // from then on).
    bool Next(std::span<const std::uint8_t> &piece);

  private:
    enum class State { Empty, Full, Out };
    struct Buffer {
        std::uint8_t *data = nullptr;
        std::size_t size = 0; // bytes read into it
        State state = State::Empty;
    };

    // Reads the next piece into buffers_[index] on the calling thread, when
    // there is no thread of its own: false on an error (error_ set).
    bool Fill(std::size_t index);
    void Run();

    int fd_;
    std::size_t piece_;
    std::pmr::memory_resource *memory_;
    Buffer buffers_[2];
    std::size_t next_ = 0; // the buffer Next hands out next
    // With a thread of its own, read and written under the lock.
    int error_ = 0;      // errno of the read that failed
    bool ended_ = false; // the last piece was read
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace zor::posix
