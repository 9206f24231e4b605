// zor-pack: compresses a file into the SZDD format of the payload.
//
//     zor-pack INPUT [OUTPUT]
//     zor-pack --seal PROGRAM ZOR.ex_ ZOR.hl_ ZOR.cn_
//     zor-pack --show-seal PROGRAM
//     zor-pack --help
//
// The last character of the output's name is replaced by an underscore, and
// the header records the character it replaced, so that expansion gives the
// file back its name: ZOR.exe is packed into ZOR.ex_ recording 'e'. Without
// OUTPUT the name is derived from INPUT that way.
//
// The input is read and the output written a piece at a time, so memory does
// not grow with the file.
//
// --seal writes the names, sizes and SHA-256 of the three payload files into
// the payload seal that a built Windows program reserves (program_seal.h),
// in place, and updates the program's PE checksum; a signed program is
// refused, as sealing would break its signature. --show-seal prints a
// program's seal.

#include "program_seal.h"
#include "src/common/sha256.h"
#include "src/platform/logic/szdd_encoder.h"
#include "src/platform/posix/file_io.h"
#include "src/platform/posix/large_pages.h"
#include "src/platform/posix/unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <algorithm>
#include <array>
#include <memory_resource>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

// The name of the file, after its folder.
std::string BaseName(const std::string &path)
{
    std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

int Fail(const std::string &message)
{
    std::fprintf(stderr, "zor-pack: %s\n", message.c_str());
    return 1;
}

constexpr const char kUsage[] = "usage: zor-pack INPUT [OUTPUT]\n"
                                "       zor-pack --seal PROGRAM ZOR.ex_ ZOR.hl_ ZOR.cn_\n"
                                "       zor-pack --show-seal PROGRAM\n"
                                "\n"
                                "Packs INPUT into the compressed format of the setup payload. The packed file\n"
                                "records the last character of INPUT's name, which its own name replaces with\n"
                                "an underscore: setup expands it under the original name again.\n"
                                "\n"
                                "  zor-pack ZOR.exe            writes ZOR.ex_, recording 'e'\n"
                                "  zor-pack ZOR.hlp out/ZOR.hl_  writes out/ZOR.hl_, recording 'p'\n"
                                "\n"
                                "A payload is ZOR.ex_, ZOR.hl_ and ZOR.cn_, packed from ZOR.exe, ZOR.hlp and\n"
                                "ZOR.cnt. A name that begins with '-' is given after '--'.\n"
                                "\n"
                                "--seal writes the names, sizes and SHA-256 of the three payload files into\n"
                                "the Windows program zor-setup.exe, which then installs no other payload.\n"
                                "Seal before signing: a signed program is refused, as sealing would break\n"
                                "its signature. --show-seal prints what a program's seal holds.\n";

// Reads the whole input when its length is not known beforehand (a pipe).
bool ReadAll(int fd, std::vector<std::uint8_t> &data)
{
    for (;;) {
        std::size_t size = data.size();
        data.resize(size + kPiece);
        ssize_t got = zor::posix::ReadFull(fd, data.data() + size, kPiece);
        if (got < 0)
            return false;
        data.resize(size + static_cast<std::size_t>(got));
        if (got == 0)
            return true;
    }
}


// Reads the whole file; false with errno set.
bool ReadFile(const std::string &path, std::vector<std::uint8_t> &data)
{
    zor::posix::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    data.clear();
    return ReadAll(fd.Get(), data);
}

// The seal's entry for a payload file: its name, size and SHA-256.
std::optional<zor::seal::SealEntry> EntryOf(const std::string &path, std::string &error)
{
    std::vector<std::uint8_t> data;
    if (!ReadFile(path, data)) {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return std::nullopt;
    }
    if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
        error = "'" + path + "' is too large (4 GiB at most)";
        return std::nullopt;
    }
    zor::seal::SealEntry entry;
    entry.name = BaseName(path);
    entry.size = static_cast<std::uint32_t>(data.size());
    SHA256_STATE sha;
    Sha256Start(&sha);
    Sha256Add(&sha, data.data(), static_cast<DWORD>(data.size()));
    Sha256Finish(&sha, entry.sha256.data());
    return entry;
}

int ShowSeal(const std::string &program)
{
    std::vector<std::uint8_t> image;
    if (!ReadFile(program, image))
        return Fail("cannot read '" + program + "': " + std::strerror(errno));
    auto site = zor::seal::FindSealSite(image);
    if (const auto *error = std::get_if<std::string>(&site))
        return Fail(program + ": " + *error);
    const auto &found = std::get<zor::seal::SealSite>(site);
    auto seal = zor::seal::ReadSeal(std::span(image).subspan(found.offset, found.size));
    if (const auto *error = std::get_if<std::string>(&seal))
        return Fail(program + ": " + *error);
    if (std::holds_alternative<std::monostate>(seal)) {
        std::printf("%s: not sealed\n", program.c_str());
    } else {
        std::printf("%s: sealed%s\n", program.c_str(), found.signedFile ? ", signed" : "");
        for (const zor::seal::SealEntry &entry : std::get<std::array<zor::seal::SealEntry, 3>>(seal))
            std::printf("  %-8s %10u bytes  sha256 %s\n", entry.name.c_str(), static_cast<unsigned>(entry.size),
                        zor::seal::Hex(entry.sha256).c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Seal(const std::string &program, const std::vector<std::string> &payload)
{
    std::array<zor::seal::SealEntry, 3> entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (BaseName(payload[i]) != zor::seal::kPayloadNames[i])
            return Fail("the payload files are given in the order ZOR.ex_ ZOR.hl_ ZOR.cn_, under those names: '" +
                        payload[i] + "' is not " + zor::seal::kPayloadNames[i]);
        std::string error;
        std::optional<zor::seal::SealEntry> entry = EntryOf(payload[i], error);
        if (!entry)
            return Fail(error);
        entries[i] = *entry;
    }

    zor::posix::UniqueFd fd(open(program.c_str(), O_RDWR | O_CLOEXEC));
    std::vector<std::uint8_t> image;
    if (fd.Get() < 0 || !ReadAll(fd.Get(), image))
        return Fail("cannot open '" + program + "' for writing: " + std::strerror(errno));
    auto site = zor::seal::FindSealSite(image);
    if (const auto *error = std::get_if<std::string>(&site))
        return Fail(program + ": " + *error);
    const auto &found = std::get<zor::seal::SealSite>(site);
    if (found.signedFile)
        return Fail(program + " is signed: sealing would break its signature. Seal the unsigned program, then "
                              "sign it (or remove the signature first: osslsigncode remove-signature)");
    const zor::seal::SealBytes seal = zor::seal::MakeSeal(entries);
    std::copy(seal.begin(), seal.end(), image.begin() + static_cast<std::ptrdiff_t>(found.offset));
    const std::uint32_t checksum = zor::seal::PeChecksum(image, found.checksumOffset);
    std::uint8_t checksumBytes[4];
    for (int b = 0; b < 4; ++b)
        checksumBytes[b] = static_cast<std::uint8_t>(checksum >> (8 * b));
    if (pwrite(fd.Get(), seal.data(), seal.size(), static_cast<off_t>(found.offset)) !=
            static_cast<ssize_t>(seal.size()) ||
        pwrite(fd.Get(), checksumBytes, 4, static_cast<off_t>(found.checksumOffset)) != 4 || fd.Close() != 0)
        return Fail("cannot write '" + program + "': " + std::strerror(errno));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!arguments.empty() && arguments[0] == "--seal") {
        if (arguments.size() != 5)
            return Fail("usage: zor-pack --seal PROGRAM ZOR.ex_ ZOR.hl_ ZOR.cn_");
        return Seal(arguments[1], {arguments.begin() + 2, arguments.end()});
    }
    if (!arguments.empty() && arguments[0] == "--show-seal") {
        if (arguments.size() != 2)
            return Fail("usage: zor-pack --show-seal PROGRAM");
        return ShowSeal(arguments[1]);
    }
    if (!arguments.empty() && arguments[0] == "--") {
        arguments.erase(arguments.begin());
    } else {
        for (const std::string &argument : arguments) {
            if (argument.size() > 1 && argument[0] == '-')
                return Fail("unknown option '" + argument + "' (zor-pack --help shows the usage)");
        }
    }
    if (arguments.empty() || arguments.size() > 2)
        return Fail("usage: zor-pack INPUT [OUTPUT] (zor-pack --help says more)");
    std::string input = arguments[0];
    std::string name = BaseName(input);
    if (name.empty())
        return Fail("no file name in '" + input + "'");

    std::string output;
    if (arguments.size() == 2) {
        output = arguments[1];
    } else {
        output = input;
        output.back() = '_';
        if (output == input)
            return Fail("cannot derive an output name from '" + input + "': it already ends in '_'");
    }

    // The character that the name of the packed file loses: the last of the
    // input's name, unless that is an underscore already.
    auto missing = static_cast<std::uint8_t>(name.back() == '_' ? 0 : name.back());

    zor::posix::UniqueFd in(open(input.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (in.Get() < 0 || fstat(in.Get(), &info) != 0)
        return Fail("cannot open '" + input + "': " + std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        return Fail("cannot read '" + input + "': " + std::strerror(EISDIR));

    // The header holds the length, so it must be known before the first
    // byte is written: from the file, or by reading all of a pipe first.
    std::vector<std::uint8_t> whole;
    std::uint64_t length = static_cast<std::uint64_t>(info.st_size);
    const bool regular = S_ISREG(info.st_mode);
    if (!regular) {
        if (!ReadAll(in.Get(), whole))
            return Fail("cannot read '" + input + "': " + std::strerror(errno));
        length = whole.size();
    }
    if (length > std::numeric_limits<std::uint32_t>::max())
        return Fail("'" + input + "' is too large (4 GiB at most)");

    // Truncated only once it is known not to be the input.
    zor::posix::UniqueFd out(open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    struct stat outInfo {};
    if (out.Get() < 0 || fstat(out.Get(), &outInfo) != 0)
        return Fail("cannot create '" + output + "': " + std::strerror(errno));
    if (outInfo.st_dev == info.st_dev && outInfo.st_ino == info.st_ino)
        return Fail("'" + output + "' is the input itself");
    if (ftruncate(out.Get(), 0) != 0)
        return Fail("cannot create '" + output + "': " + std::strerror(errno));
    auto failWriting = [&](const std::string &message) {
        unlink(output.c_str());
        return Fail(message);
    };

    // A bounded search: the longest matches would make the files about 0.3%
    // smaller and take about 20% longer. The buffers are filled at once:
    // large pages spare hundreds of page faults.
    zor::posix::LargePageResource pages;
    zor::szdd::Encoder encoder(static_cast<std::uint32_t>(length), missing, 0, zor::szdd::Search::Bounded, &pages);
    auto writeOutput = [&] {
        std::span<const std::uint8_t> packed = encoder.Output();
        bool written = zor::posix::WriteAll(out.Get(), packed.data(), packed.size());
        encoder.TakeOutput();
        return written;
    };
    if (regular) {
        std::pmr::vector<std::uint8_t> piece(kPiece, &pages);
        for (;;) {
            ssize_t got = zor::posix::ReadFull(in.Get(), piece.data(), kPiece);
            if (got < 0)
                return failWriting("cannot read '" + input + "': " + std::strerror(errno));
            if (got == 0)
                break;
            encoder.Feed({piece.data(), static_cast<std::size_t>(got)});
            if (!writeOutput())
                return failWriting("cannot write '" + output + "'");
        }
    } else {
        encoder.Feed(whole);
    }
    if (!encoder.Finish())
        return failWriting("'" + input + "' changed while it was read");
    if (!writeOutput() || out.Close() != 0)
        return failWriting("cannot write '" + output + "'");
    return 0;
}
