/*
 * Writes blocks either directly or through one worker thread that holds at most one pending block.
 * Write waits for the block before (Settle) and hands the next span to the worker. Finish waits
 * for the last block, and the destructor sets stop_ and joins the worker. pending_, busy_, stop_,
 * written_ and error_ are shared through mutex_ and changed_. Only the first failure's errno is
 * kept, and every later call reports it.
 */
#include "copy_writer.h"

#include "win32_error.h"

#include <cerrno>
#include <system_error>

namespace zor::posix {

CopyWriter::CopyWriter(int fd, bool background) : fd_(fd)
{
    if (!background)
        return;
    // If the thread cannot start, thread_ stays unjoinable and every Write takes the direct path.
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        // No thread to be had: everything is written on the caller's.
    }
}

CopyWriter::~CopyWriter()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CopyWriter::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stop_; });
        // Once stop_ is set, a block still in flight is written before the loop ends.
        if (!busy_)
            return;
        std::span<const std::uint8_t> data = pending_;
        // The lock is released during the write, so the caller can prepare the next block and wait
        // in Settle.
        lock.unlock();
        bool ok = WriteAll(fd_, data.data(), data.size());
        int error = errno;
        lock.lock();
        if (ok)
            written_ += data.size();
        else if (error_ == 0)
            error_ = error;
        busy_ = false;
        changed_.notify_all();
    }
}

void CopyWriter::Settle(std::unique_lock<std::mutex> &lock)
{
    changed_.wait(lock, [this] { return !busy_; });
}

bool CopyWriter::Failed()
{
    if (error_ == EFBIG)
        guard_.NoteFileTooLarge();
    errno = error_;
    SetLastErrorFromErrno();
    return false;
}

bool CopyWriter::Write(std::span<const std::uint8_t> data)
{
    if (!thread_.joinable()) {
        if (error_ != 0)
            return Failed();
        if (!data.empty() && !WriteAll(fd_, data.data(), data.size())) {
            error_ = errno;
            return Failed();
        }
        written_ += data.size();
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    Settle(lock);
    if (error_ != 0)
        return Failed();
    if (data.empty())
        return true;
    pending_ = data;
    busy_ = true;
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool CopyWriter::Finish()
{
    if (thread_.joinable()) {
        std::unique_lock<std::mutex> lock(mutex_);
        Settle(lock);
    }
    return error_ == 0 || Failed();
}

} // namespace zor::posix
