// LZ32 on POSIX: opening, naming and expanding SZDD files.

#include "../logic/expanded_name.h"
#include "../logic/szdd_decoder.h"
#include "../win32.h"
#include "copy_writer.h"
#include "failed_closes.h"
#include "file_io.h"
#include "host_path.h"
#include "large_pages.h"
#include "read_ahead.h"
#include "lz_files.h"
#include "regular_file.h"
#include "temp_files.h"
#include "win32_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <memory_resource>
#include <new>
#include <span>
#include <string>
#include <sys/stat.h>

namespace {

using zor::posix::LzFile;
using zor::posix::LzFileTable;
using zor::posix::UniqueFd;
namespace szdd = zor::szdd;

constexpr std::size_t kReadBlock = 128 * 1024;
constexpr WORD kUnsupportedStyles = OF_PARSE | OF_DELETE | OF_VERIFY | OF_CANCEL | OF_PROMPT | OF_EXIST | OF_REOPEN;

void FillOpenInfo(LPOFSTRUCT info, const char *path, DWORD error)
{
    if (info == nullptr)
        return;
    std::memset(info, 0, sizeof *info);
    info->cBytes = static_cast<BYTE>(sizeof *info);
    info->fFixedDisk = 1;
    info->nErrCode = static_cast<WORD>(error);
    if (path != nullptr) {
        std::size_t length = std::strlen(path);
        if (length >= OFS_MAXPATHNAME) {
            length = OFS_MAXPATHNAME - 1;
            while (length > 0 && (static_cast<unsigned char>(path[length]) & 0xC0) == 0x80)
                length--;
        }
        std::memcpy(info->szPathName, path, length);
    }
}

// Opens a file for reading and reads what may be its header. Only a regular
// file is read: anything else is refused at once, without waiting.
INT OpenForReading(const std::string &path, LzFile &file)
{
    file.fd = zor::posix::OpenRegularFileForReading(path);
    if (!file.fd.Valid()) {
        zor::posix::SetLastErrorFromErrno();
        return LZERROR_BADINHANDLE;
    }
    ssize_t got = zor::posix::ReadFull(file.fd.Get(), file.start.data(), file.start.size());
    if (got < 0) {
        zor::posix::SetLastErrorFromErrno();
        return LZERROR_READ;
    }
    file.readable = true;
    switch (szdd::ParseHeader({file.start.data(), static_cast<std::size_t>(got)}, file.header)) {
    case szdd::HeaderStatus::Ok:
        file.compressed = true;
        return 0;
    case szdd::HeaderStatus::NotCompressed:
        file.startSize = static_cast<std::size_t>(got);
        return 0;
    case szdd::HeaderStatus::Truncated:
        SetLastError(ERROR_READ_FAULT);
        return LZERROR_READ;
    case szdd::HeaderStatus::UnknownMode:
        SetLastError(ERROR_INVALID_PARAMETER);
        return LZERROR_UNKNOWNALG;
    }
    return LZERROR_READ;
}

// A temporary file that GetTempFileNameA made is written only as that very
// file; any other file is opened as asked, without waiting on a FIFO.
INT OpenForWriting(const std::string &path, WORD style, LzFile &file)
{
    bool both = (style & 0x3) == OF_READWRITE;
    bool create = (style & OF_CREATE) != 0;
    int access = both ? O_RDWR : O_WRONLY;
    if (std::optional<zor::posix::FileIdentity> made = zor::posix::FindTemporaryFile(path))
        file.fd = zor::posix::ReopenTemporaryFile(path, *made, access, create);
    else
        file.fd = zor::posix::OpenForWritingWithoutWaiting(path, access | (create ? O_CREAT | O_TRUNC : 0), 0666);
    if (!file.fd.Valid()) {
        zor::posix::SetLastErrorFromErrno();
        return LZERROR_BADINHANDLE;
    }
    struct stat info {};
    if (create && fstat(file.fd.Get(), &info) == 0)
        zor::posix::ForgetFailedClose(info); // written afresh from here
    file.writable = true;
    file.readable = both;
    return 0;
}

LONG CopyResult(std::uint64_t written)
{
    return static_cast<LONG>(std::min<std::uint64_t>(written, std::numeric_limits<LONG>::max()));
}

// Buffers no larger than the file needs: a short file touches little memory.
std::size_t ReadBlockFor(const LzFile &file)
{
    struct stat info {};
    if (fstat(file.fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return kReadBlock;
    return std::clamp<std::size_t>(static_cast<std::size_t>(info.st_size), 1, kReadBlock);
}

// The most that a stream of `size` bytes can expand to: a control byte and
// eight matches of 18 bytes in every 17 bytes.
std::size_t ExpansionBound(const LzFile &file)
{
    struct stat info {};
    if (fstat(file.fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return szdd::Decoder::kBlockSize;
    auto size = static_cast<std::uint64_t>(info.st_size);
    return static_cast<std::size_t>(
        std::min<std::uint64_t>({size / 17 * 144 + 144, file.header.length, szdd::Decoder::kBlockSize}));
}

LONG CopyPlain(LzFile &source, int destination)
{
    const std::size_t block = ReadBlockFor(source);
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[block]);
    zor::posix::CopyWriter writer(destination, false);
    if (!writer.Write({source.start.data(), source.startSize}))
        return LZERROR_WRITE;
    source.startSize = 0;
    for (;;) {
        ssize_t got = zor::posix::ReadFull(source.fd.Get(), buffer.get(), block);
        if (got < 0) {
            zor::posix::SetLastErrorFromErrno();
            return LZERROR_READ;
        }
        if (got == 0)
            break;
        if (!writer.Write({buffer.get(), static_cast<std::size_t>(got)}))
            return LZERROR_WRITE;
    }
    return CopyResult(writer.Written());
}

// Expands block by block. When the output takes more than one block, each
// block is written out on a thread of its own while the next is decoded, and
// the input is read on another, a piece ahead. The buffers lie together, in
// large pages when they are large (they are filled at once: a page fault each
// 4 KB would cost more than a tenth of the time).
LONG CopyExpanded(LzFile &source, int destination)
{
    const std::size_t block = ReadBlockFor(source);
    const std::size_t outputBlock = ExpansionBound(source);
    const bool inBackground = source.header.length > outputBlock;
    zor::posix::LargePageResource pages;
    std::pmr::monotonic_buffer_resource memory(2 * block + szdd::Decoder::MemoryFor(outputBlock, inBackground), &pages);
    zor::posix::ReadAhead reader(source.fd.Get(), block, inBackground, &memory);
    szdd::Decoder decoder(source.header.length, outputBlock, &memory);
    // After the decoder: it holds what is being written until the writer is gone.
    zor::posix::CopyWriter writer(destination, inBackground);
    for (;;) {
        std::span<const std::uint8_t> input;
        if (!reader.Next(input)) {
            zor::posix::SetLastErrorFromErrno();
            return LZERROR_READ;
        }
        if (input.empty())
            break;
        while (!input.empty()) {
            input = input.subspan(decoder.Feed(input));
            if (decoder.Overrun()) {
                SetLastError(ERROR_READ_FAULT);
                return LZERROR_READ;
            }
            if (decoder.OutputFull()) {
                if (!writer.Write(decoder.Output()))
                    return LZERROR_WRITE;
                decoder.HandOver();
            }
        }
    }
    if (!writer.Write(decoder.Output()) || !writer.Finish())
        return LZERROR_WRITE;
    if (decoder.Finish() != szdd::DecodeStatus::Ok) {
        SetLastError(ERROR_READ_FAULT);
        return LZERROR_READ;
    }
    return CopyResult(writer.Written());
}

} // namespace

extern "C" INT WINAPI LZOpenFileA(LPSTR lpFileName, LPOFSTRUCT lpReOpenBuf, WORD wStyle)
{
    if ((wStyle & kUnsupportedStyles) != 0 || lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        FillOpenInfo(lpReOpenBuf, lpFileName, ERROR_INVALID_PARAMETER);
        return LZERROR_BADVALUE;
    }
    std::optional<std::string> path = zor::posix::HostPath(lpFileName);
    if (!path) {
        FillOpenInfo(lpReOpenBuf, lpFileName, GetLastError());
        return LZERROR_BADINHANDLE;
    }

    LzFile file;
    bool reading = (wStyle & OF_CREATE) == 0 && (wStyle & 0x3) == OF_READ;
    INT result = reading ? OpenForReading(*path, file) : OpenForWriting(*path, wStyle, file);
    if (result < 0) {
        FillOpenInfo(lpReOpenBuf, lpFileName, GetLastError());
        return result;
    }
    int handle = LzFileTable::Instance().Add(std::move(file));
    if (handle < 0) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        FillOpenInfo(lpReOpenBuf, lpFileName, ERROR_TOO_MANY_OPEN_FILES);
        return LZERROR_GLOBALLOC;
    }
    FillOpenInfo(lpReOpenBuf, lpFileName, ERROR_SUCCESS);
    return handle;
}

extern "C" INT WINAPI GetExpandedNameA(LPSTR lpszSource, LPSTR lpszBuffer)
{
    if (lpszSource == nullptr || lpszBuffer == nullptr)
        return LZERROR_BADVALUE;
    std::optional<std::string> path = zor::posix::HostPath(lpszSource);
    if (!path)
        return LZERROR_BADVALUE;
    LzFile file;
    if (OpenForReading(*path, file) < 0)
        return LZERROR_BADVALUE;

    std::optional<std::string> expanded = file.compressed
                                              ? zor::logic::ExpandedPath(lpszSource, file.header.missingChar)
                                              : std::optional<std::string>(lpszSource);
    if (!expanded) {
        SetLastError(ERROR_INVALID_NAME);
        return LZERROR_BADVALUE;
    }
    std::memmove(lpszBuffer, expanded->c_str(), expanded->size() + 1);
    return TRUE;
}

extern "C" LONG WINAPI LZCopy(INT hfSource, INT hfDest)
{
    LzFileTable &table = LzFileTable::Instance();
    LzFile *source = table.Find(hfSource);
    if (source == nullptr || !source->readable) {
        SetLastError(ERROR_INVALID_HANDLE);
        return LZERROR_BADINHANDLE;
    }
    LzFile *destination = table.Find(hfDest);
    if (destination == nullptr || !destination->writable) {
        SetLastError(ERROR_INVALID_HANDLE);
        return LZERROR_BADOUTHANDLE;
    }
    try {
        return source->compressed ? CopyExpanded(*source, destination->fd.Get())
                                  : CopyPlain(*source, destination->fd.Get());
    } catch (const std::bad_alloc &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return LZERROR_GLOBALLOC;
    }
}

// A failed close of a file that was written is remembered, so that the file
// is not moved into place (failed_closes.h).
extern "C" void WINAPI LZClose(INT hFile)
{
    std::optional<LzFile> file = LzFileTable::Instance().Take(hFile);
    if (file && file->writable && !zor::posix::CloseWrittenFile(file->fd))
        zor::posix::SetLastErrorFromErrno();
}
