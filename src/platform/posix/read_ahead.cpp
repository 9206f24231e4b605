#include "read_ahead.h"

#include "file_io.h"

#include <cerrno>
#include <system_error>

namespace zor::posix {

ReadAhead::ReadAhead(int fd, std::size_t piece, bool inBackground, std::pmr::memory_resource *memory)
    : fd_(fd), piece_(piece), memory_(memory)
{
    for (Buffer &buffer : buffers_)
        buffer.data = static_cast<std::uint8_t *>(memory_->allocate(piece_));
    if (!inBackground)
        return;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        // No thread to be had: every piece is read when it is asked for.
    }
}

ReadAhead::~ReadAhead()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    for (Buffer &buffer : buffers_)
        memory_->deallocate(buffer.data, piece_);
}

bool ReadAhead::Fill(std::size_t index)
{
    ssize_t got = ReadFull(fd_, buffers_[index].data, piece_);
    if (got < 0) {
        error_ = errno;
        return false;
    }
    buffers_[index].size = static_cast<std::size_t>(got);
    ended_ = static_cast<std::size_t>(got) < piece_;
    return true;
}

// Fills the buffers in turn, each once it is empty, until the last piece, an
// error, or the destructor.
void ReadAhead::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::size_t index = 0; !ended_ && error_ == 0; index ^= 1) {
        changed_.wait(lock, [&] { return stop_ || buffers_[index].state == State::Empty; });
        if (stop_)
            return;
        std::uint8_t *data = buffers_[index].data;
        lock.unlock();
        ssize_t got = ReadFull(fd_, data, piece_);
        int error = errno;
        lock.lock();
        if (got < 0) {
            error_ = error;
        } else {
            buffers_[index].size = static_cast<std::size_t>(got);
            buffers_[index].state = State::Full;
            ended_ = static_cast<std::size_t>(got) < piece_;
        }
        changed_.notify_all();
    }
}

bool ReadAhead::Next(std::span<const std::uint8_t> &piece)
{
    if (!thread_.joinable()) {
        if (error_ != 0 || !Fill(0)) {
            errno = error_;
            return false;
        }
        piece = {buffers_[0].data, buffers_[0].size};
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The piece handed out before is free again.
    for (Buffer &buffer : buffers_) {
        if (buffer.state == State::Out)
            buffer.state = State::Empty;
    }
    changed_.notify_all();
    Buffer &buffer = buffers_[next_];
    changed_.wait(lock, [&] { return buffer.state == State::Full || ended_ || error_ != 0; });
    if (buffer.state == State::Full) {
        buffer.state = State::Out;
        piece = {buffer.data, buffer.size};
        next_ ^= 1;
        return true;
    }
    if (error_ != 0) {
        errno = error_;
        return false;
    }
    piece = {};
    return true;
}

} // namespace zor::posix
