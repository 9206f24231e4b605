// LZ32 on POSIX: expansion checked against libmspack, names, handles and
// every way a copy can fail.

#include "src/platform/win32.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <mspack.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace zor::testing;
namespace fs = std::filesystem;

// libmspack's expansion of a file, or nothing when it refuses it.
std::optional<Bytes> ExpandWithLibmspack(const std::string &source, const std::string &destination)
{
    // Creates a libmspack decompressor for the compressed format; a null result means the library
    // could not set one up, and the caller then gets no reference output.
    msszdd_decompressor *decompressor = mspack_create_szdd_decompressor(nullptr);
    if (decompressor == nullptr)
        return std::nullopt;
    // libmspack takes non-const char pointers, hence the casts; the decompressor is destroyed
    // before the error is checked, so it is freed on both paths.
    int error = decompressor->decompress(decompressor, const_cast<char *>(source.c_str()),
                                         const_cast<char *>(destination.c_str()));
    mspack_destroy_szdd_decompressor(decompressor);
    if (error != MSPACK_ERR_OK)
        return std::nullopt;
    // The result is the file libmspack wrote, read back whole, so comparisons run on its actual
    // output.
    return ReadFile(destination);
}

// Inputs shared by the round-trip tests: empty, one byte, a repeating pattern, random noise and
// larger mixed data, all from fixed seeds.
std::vector<std::pair<std::string, Bytes>> RoundTripInputs()
{
    std::vector<std::pair<std::string, Bytes>> inputs;
    inputs.emplace_back("empty", Bytes{});
    inputs.emplace_back("one byte", Bytes{0x4D});
    Bytes across(12000);
    // The pattern restarts every 4500 bytes because of i % 4500; with 12000 bytes, bytes 4500 to
    // 8999 and 9000 to 11999 repeat the start, so matches reach 4500 bytes back.
    for (std::size_t i = 0; i < across.size(); i++)
        across[i] = static_cast<std::uint8_t>((i % 4500) * 7);
    inputs.emplace_back("runs across the window", across);
    // A fixed seed keeps the noise, and so every failure, the same from run to run.
    std::mt19937 random(3);
    Bytes noise(200000);
    for (auto &b : noise)
        b = static_cast<std::uint8_t>(random());
    inputs.emplace_back("incompressible", noise);
    inputs.emplace_back("a few megabytes", MixedData(3'500'000, 11));
    return inputs;
}

TEST(LzRoundTrip, PackerThenLzCopyGivesTheBytesBack)
{
    TempFolder temp;
    for (const auto &[name, data] : RoundTripInputs()) {
        SCOPED_TRACE(name);
        // The name ZOR.ex_ and the recorded character 'e' go together; the copy must return
        // exactly the input's length and write the same bytes.
        WriteFile(temp / "ZOR.ex_", Pack(data, 'e'));
        EXPECT_EQ(Expand(temp / "ZOR.ex_", temp / "ZOR.exe"), static_cast<LONG>(data.size()));
        EXPECT_TRUE(ReadFile(temp / "ZOR.exe") == data);
    }
}

TEST(LzRoundTrip, LibmspackReadsWhatThePackerWrites)
{
    TempFolder temp;
    for (const auto &[name, data] : RoundTripInputs()) {
        SCOPED_TRACE(name);
        WriteFile(temp / "packed", Pack(data, 'e'));
        // The reverse direction of the test above: an independent decoder must accept the packer's
        // output and give back the same bytes.
        std::optional<Bytes> expanded = ExpandWithLibmspack(temp / "packed", temp / "out");
        ASSERT_TRUE(expanded);
        EXPECT_TRUE(*expanded == data);
    }
}

TEST(LzRoundTrip, ExpandsWhatMscompressWritesAsLibmspackDoes)
{
    // The test needs the external mscompress tool and is skipped when the shell cannot find it.
    if (std::system("command -v mscompress >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mscompress is not installed (Debian package mscompress)";
    TempFolder temp;
    struct Input {
        std::string name;
        Bytes data;
        bool keptWhole; // mscompress loses the first bytes of very short files
    };
    const Input inputs[] = {
        {"mixed", MixedData(700'000, 21), true},
        {"spaces", Bytes(9000, ' '), true},
        {"short", Bytes{'Z', 'O', 'R'}, false},
    };
    for (const auto &[name, data, keptWhole] : inputs) {
        SCOPED_TRACE(name);
        WriteFile(temp / "input", data);
        // mscompress runs inside the temporary folder and writes input_ next to input; a nonzero
        // status stops this input.
        ASSERT_EQ(std::system(("cd '" + temp.Path() + "' && mscompress input >/dev/null 2>&1").c_str()), 0);
        std::optional<Bytes> reference = ExpandWithLibmspack(temp / "input_", temp / "reference");
        ASSERT_TRUE(reference);
        // libmspack's output is the reference: LZCopy must return its length and write the same
        // bytes, even for the short input whose reference differs from the original data.
        ASSERT_EQ(Expand(temp / "input_", temp / "ours"), static_cast<LONG>(reference->size()));
        EXPECT_TRUE(ReadFile(temp / "ours") == *reference);
        if (keptWhole)
            EXPECT_TRUE(*reference == data);
        // input_ is removed so the next input is compressed with no earlier output left in the
        // folder.
        fs::remove(temp / "input_");
    }
}

TEST(LzOpen, CopiesAFileThatIsNotCompressedAsItIs)
{
    TempFolder temp;
    // An empty file, a two-byte file, bytes that begin much like a compressed header, and a large
    // mixed file must all be copied unchanged.
    const Bytes cases[] = {{}, {'M', 'Z'}, {'S', 'Z', 'D', 'X', 1, 2, 3}, MixedData(300'000, 4)};
    for (const Bytes &data : cases) {
        WriteFile(temp / "plain", data);
        EXPECT_EQ(Expand(temp / "plain", temp / "copy"), static_cast<LONG>(data.size()));
        EXPECT_TRUE(ReadFile(temp / "copy") == data);
    }
}

TEST(LzOpen, HandlesAreSmallNumbersAndBadOnesAreRefused)
{
    TempFolder temp;
    WriteFile(temp / "a_", Pack({1, 2, 3}, 'a'));
    OFSTRUCT info;
    std::string source = temp / "a_";
    std::string destination = temp / "a";
    // Each open fills `info`; after the second one it holds the destination path and no error
    // code.
    INT in = LZOpenFileA(source.data(), &info, OF_READ);
    INT out = LZOpenFileA(destination.data(), &info, OF_CREATE | OF_WRITE);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    EXPECT_NE(in, out);
    EXPECT_EQ(info.nErrCode, 0);
    EXPECT_STREQ(info.szPathName, destination.c_str());

    // Negative, unused and write-only handles are all refused as bad input handles; the source is
    // checked before the destination.
    EXPECT_EQ(LZCopy(-1, out), LZERROR_BADINHANDLE);
    EXPECT_EQ(LZCopy(1000, out), LZERROR_BADINHANDLE);
    EXPECT_EQ(LZCopy(out, out), LZERROR_BADINHANDLE) << "a file opened for writing is no source";
    EXPECT_EQ(LZCopy(in, -5), LZERROR_BADOUTHANDLE);
    EXPECT_EQ(LZCopy(in, in), LZERROR_BADOUTHANDLE) << "a file opened for reading is no destination";
    // With both handles valid, the copy returns the three expanded bytes.
    EXPECT_EQ(LZCopy(in, out), 3);
    LZClose(in);
    LZClose(out);
    // Once closed, the handle number refers to nothing, so the same call now fails on the source.
    EXPECT_EQ(LZCopy(in, out), LZERROR_BADINHANDLE) << "closed";
    LZClose(in); // closing twice does no harm
    LZClose(-3);

    // A full table refuses more, and takes them again after a close.
    std::vector<INT> handles;
    INT handle;
    // Opens the same file until an open fails; the cap of 1000 keeps the loop finite, and the
    // expectations below need the table to run out first.
    while ((handle = LZOpenFileA(source.data(), &info, OF_READ)) >= 0 && handles.size() < 1000)
        handles.push_back(handle);
    EXPECT_EQ(handle, LZERROR_GLOBALLOC);
    EXPECT_GE(handles.size(), 16u);
    // Closing one handle frees one slot, and the next open takes it; the new handle replaces the
    // closed one in the list, so the loop below closes each open handle once.
    LZClose(handles.back());
    handle = LZOpenFileA(source.data(), &info, OF_READ);
    EXPECT_GE(handle, 0);
    handles.back() = handle;
    for (INT h : handles)
        LZClose(h);
}

TEST(LzOpen, FailsForMissingFoldersUnmappedDrivesAndOddStyles)
{
    TempFolder temp;
    OFSTRUCT info;
    std::string missing = temp / "missing_";
    // A missing source gives a bad input handle and records ERROR_FILE_NOT_FOUND in `info`.
    EXPECT_EQ(LZOpenFileA(missing.data(), &info, OF_READ), LZERROR_BADINHANDLE);
    EXPECT_EQ(info.nErrCode, ERROR_FILE_NOT_FOUND);
    std::string noFolder = temp / "no/such/file";
    EXPECT_EQ(LZOpenFileA(noFolder.data(), &info, OF_CREATE | OF_WRITE), LZERROR_BADINHANDLE);
    std::string drive = "Q:\\x";
    // Q: is a drive letter that maps to no folder here, so the open fails.
    EXPECT_EQ(LZOpenFileA(drive.data(), &info, OF_READ), LZERROR_BADINHANDLE);
    std::string folder = temp.Path();
    EXPECT_EQ(LZOpenFileA(folder.data(), &info, OF_READ), LZERROR_BADINHANDLE);
    EXPECT_EQ(LZOpenFileA(folder.data(), &info, OF_CREATE | OF_WRITE), LZERROR_BADINHANDLE);
    // OF_DELETE is a style LZOpenFileA does not take, reported as a bad value rather than a bad
    // handle.
    EXPECT_EQ(LZOpenFileA(missing.data(), &info, OF_DELETE), LZERROR_BADVALUE);
    // None of the failed opens may leave a file behind.
    EXPECT_TRUE(ListFolder(temp.Path()).empty());
}

// Every read path takes a regular file only: anything else fails at once,
// where a FIFO would wait forever for a writer and a device would be copied
// without end. A symlink to a regular file is read as the file. The child's
// alarm only guards against a hang.
TEST(LzOpen, ReadsOnlyRegularFilesAndNeverWaits)
{
    TempFolder temp;
    WriteFile(temp / "real_", Pack({1, 2, 3}, 'l'));
    fs::create_symlink(temp / "real_", temp / "link_");
    for (HostileFile kind : kHostileFiles) {
        SCOPED_TRACE(Describe(kind));
        const std::string path = temp / "ZOR.ex_";
        MakeHostileFile(kind, path);
        // Both calls run in a child with a 30-second alarm; exit codes 1 and 2 tell which call
        // misbehaved, and a hang ends as death by a signal.
        ChildResult child = RunInChild(
            [&] {
                OFSTRUCT info;
                std::string name = path;
                char buffer[MAX_PATH];
                if (GetExpandedNameA(name.data(), buffer) != LZERROR_BADVALUE)
                    return 1;
                if (LZOpenFileA(name.data(), &info, OF_READ | OF_SHARE_DENY_WRITE) != LZERROR_BADINHANDLE)
                    return 2;
                return 0;
            },
            30);
        ASSERT_TRUE(child.exitCode) << "died of signal " << child.signal;
        EXPECT_EQ(*child.exitCode, 0);
        // Removing the hostile file lets the next kind be made under the same name.
        fs::remove(path);
    }
    std::string link = temp / "link_";
    char buffer[MAX_PATH];
    EXPECT_EQ(GetExpandedNameA(link.data(), buffer), TRUE);
    // The link is named link_ and the packed file records 'l', so the expanded name is linkl in
    // the same folder.
    EXPECT_EQ(std::string(buffer), temp / "linkl");
    EXPECT_EQ(Expand(link, temp / "out"), 3);

    // Nor does writing wait for a FIFO's reader.
    ASSERT_EQ(mkfifo((temp / "pipe").c_str(), 0666), 0);
    // The FIFO has no reader; opening it as the destination must fail at once with
    // LZERROR_BADINHANDLE, and the child keeps a hang from stalling the test run.
    ChildResult writer =
        RunInChild([&] { return Expand(temp / "real_", temp / "pipe") == LZERROR_BADINHANDLE ? 0 : 1; }, 30);
    ASSERT_TRUE(writer.exitCode) << "died of signal " << writer.signal;
    EXPECT_EQ(*writer.exitCode, 0);
}

TEST(GetExpandedName, ReplacesTheUnderscoreWithTheRecordedCharacter)
{
    TempFolder temp;
    WriteFile(temp / "ZOR.ex_", Pack({1}, 'e'));
    WriteFile(temp / "ZOR.HL_", Pack({1}, 'p'));
    // A recorded character of 0 leaves the name as given; so does a file that is not compressed.
    WriteFile(temp / "none.ex_", Pack({1}, 0));
    WriteFile(temp / "plain.ex_", {'M', 'Z'});
    WriteFile(temp / "bad.ex_", Pack({1}, '|'));
    // Cut to 9 bytes, the header ends before the length field written at offsets 10 to 13, and the
    // name is refused.
    Bytes shortHeader = Pack({1}, 'e');
    shortHeader.resize(9);
    WriteFile(temp / "short.ex_", shortHeader);

    struct Case {
        std::string source;
        INT result;
        std::string expanded;
    };
    // The current directory at the temporary folder, as setup composes it.
    std::string cwd = temp.Path();
    const Case cases[] = {
        {cwd + "\\ZOR.ex_", TRUE, cwd + "\\ZOR.exe"},   {cwd + "/ZOR.HL_", TRUE, cwd + "/ZOR.HLP"},
        {cwd + "\\none.ex_", TRUE, cwd + "\\none.ex_"}, {cwd + "\\plain.ex_", TRUE, cwd + "\\plain.ex_"},
        {cwd + "\\bad.ex_", LZERROR_BADVALUE, ""},      {cwd + "\\short.ex_", LZERROR_BADVALUE, ""},
        {cwd + "\\missing.ex_", LZERROR_BADVALUE, ""},  {"Q:\\ZOR.ex_", LZERROR_BADVALUE, ""},
    };
    for (const Case &c : cases) {
        std::string source = c.source;
        // Prefilled so a wrong call leaves visible text; the buffer is compared only when the call
        // returns TRUE.
        char buffer[MAX_PATH] = "untouched";
        EXPECT_EQ(GetExpandedNameA(source.data(), buffer), c.result) << c.source;
        if (c.result == TRUE)
            EXPECT_EQ(std::string(buffer), c.expanded);
    }
    // Relative to the current directory.
    CurrentDirectoryScope here(temp.Path());
    // The scope above restores the previous working directory when the test ends.
    char relative[] = "ZOR.ex_";
    char buffer[MAX_PATH];
    EXPECT_EQ(GetExpandedNameA(relative, buffer), TRUE);
    EXPECT_STREQ(buffer, "ZOR.exe");
}

// Every way the compressed file can be damaged gives an LZ error, never a
// success, whatever LZCopy may have written.
TEST(LzFaults, EveryPrefixOfAValidFileFails)
{
    TempFolder temp;
    Bytes data = MixedData(3000, 8);
    Bytes packed = Pack(data, 'e');
    // The comma operator writes the whole file first and then passes its path, so the intact file
    // is shown to expand before any prefix is tried.
    ASSERT_EQ(Expand((WriteFile(temp / "whole", packed), temp / "whole"), temp / "out"),
              static_cast<LONG>(data.size()));
    // Every length from 1 byte to one short of the whole, including cuts inside the header, must
    // give LZERROR_READ.
    for (std::size_t size = 1; size < packed.size(); size++) {
        WriteFile(temp / "cut", Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size)));
        LONG result = Expand(temp / "cut", temp / "out");
        EXPECT_EQ(result, LZERROR_READ) << "prefix of " << size << " bytes";
    }
}

// A stream of several blocks that breaks off, or runs on, after some of them
// were written: a read error, with no block left unwritten before it.
TEST(LzFaults, AStreamOfManyBlocksThatBreaksOffLate)
{
    TempFolder temp;
    Bytes data = MixedData(3'000'000, 12);
    Bytes packed = Pack(data, 'e');
    // Cutting at three quarters of the packed size leaves several blocks whole before the break.
    WriteFile(temp / "cut_",
              Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() * 3 / 4)));
    EXPECT_EQ(Expand(temp / "cut_", temp / "out"), LZERROR_READ);
    std::optional<Bytes> written = ReadFile(temp / "out");
    ASSERT_TRUE(written);
    // At least half the data must be written, and what was written must match the start of the
    // input byte for byte.
    EXPECT_GE(written->size(), data.size() / 2);
    EXPECT_TRUE(std::equal(written->begin(), written->end(), data.begin()));

    Bytes longer = packed;
    // The length is stored little-endian from offset 10, as the loop below writes it; 3,000,000
    // has low byte 0xC0, so lowering that byte records 2,999,999.
    longer[10] = static_cast<std::uint8_t>(longer[10] - 1); // one byte shorter than the stream
    WriteFile(temp / "long_", longer);
    EXPECT_EQ(Expand(temp / "long_", temp / "out"), LZERROR_READ);
}

TEST(LzFaults, StreamsThatRunPastTheirLengthOrUseAnUnknownMode)
{
    TempFolder temp;
    Bytes data = MixedData(5000, 9);
    Bytes packed = Pack(data, 'e');
    // Record a shorter length than the stream holds.
    for (std::uint32_t length : {0u, 1u, 4999u}) {
        Bytes shorter = packed;
        // Writes `length` little-endian into offsets 10 to 13; for 4999 these are 0x87, 0x13, 0
        // and 0.
        for (int i = 0; i < 4; i++)
            shorter[static_cast<std::size_t>(10 + i)] = static_cast<std::uint8_t>(length >> (8 * i));
        WriteFile(temp / "long_", shorter);
        EXPECT_EQ(Expand(temp / "long_", temp / "out"), LZERROR_READ) << length;
    }
    // Extra items after the end.
    Bytes extra = packed;
    // Bytes after the last item the stream needs must also fail, not be ignored.
    extra.insert(extra.end(), {0xFF, 'x', 'y'});
    WriteFile(temp / "extra_", extra);
    EXPECT_EQ(Expand(temp / "extra_", temp / "out"), LZERROR_READ);

    Bytes mode = packed;
    // Offset 8 holds the mode; a mode other than the one the packer writes gives
    // LZERROR_UNKNOWNALG.
    mode[8] = 'B';
    WriteFile(temp / "mode_", mode);
    EXPECT_EQ(Expand(temp / "mode_", temp / "out"), LZERROR_UNKNOWNALG);
}

TEST(LzFaults, AFullDeviceIsAWriteError)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this host";
    TempFolder temp;
    // One block, and several: then blocks are written while the next is
    // expanded, and the failure shows at a later block.
    for (std::size_t size : {std::size_t{100'000}, std::size_t{2'500'000}}) {
        SCOPED_TRACE(size);
        WriteFile(temp / "ZOR.ex_", Pack(MixedData(size, 1), 'e'));
        // Cleared first so the error code checked below comes from this copy.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(Expand(temp / "ZOR.ex_", "/dev/full"), LZERROR_WRITE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    }
    WriteFile(temp / "plain", MixedData(100'000, 1));
    // A plain file, copied as it is, fails the same way.
    EXPECT_EQ(Expand(temp / "plain", "/dev/full"), LZERROR_WRITE);
}

// A file-size limit makes the write fail: LZCopy says so, and the process
// lives on whether SIGXFSZ is ignored or left to its default (ending it).
TEST(LzFaults, AFileSizeLimitIsAWriteErrorNotADeath)
{
    TempFolder temp;
    Bytes data = MixedData(2'000'000, 2);
    WriteFile(temp / "ZOR.ex_", Pack(data, 'e'));
    // The limit in the first block, and in a later one.
    for (std::uintmax_t limit : {256u * 1024u, 1300u * 1024u}) {
        // Each limit, 262144 and 1331200 bytes, is tried with SIGXFSZ left to its default and with
        // it ignored.
        for (bool ignore : {false, true}) {
            SCOPED_TRACE(std::string(ignore ? "SIGXFSZ ignored" : "SIGXFSZ default") + ", limit " +
                         std::to_string(limit));
            ChildResult child = RunWithFileSizeLimit(limit, ignore, [&] {
                LONG result = Expand(temp / "ZOR.ex_", temp / "ZOR.exe");
                // Exit 0 only when the copy reports a write error with ERROR_FILE_TOO_LARGE, 101
                // otherwise.
                return result == LZERROR_WRITE && GetLastError() == ERROR_FILE_TOO_LARGE ? 0 : 101;
            });
            ASSERT_TRUE(child.exitCode) << "died of signal " << child.signal;
            EXPECT_EQ(*child.exitCode, 0);
            // The output must not grow past the limit.
            EXPECT_LE(fs::file_size(temp / "ZOR.exe"), limit);
        }
    }
}

TEST(LzFaults, AnUnreadableFileCannotBeOpened)
{
    TempFolder temp;
    // The folder is opened to everyone so the unprivileged child can reach the file, whose own
    // permissions are then removed.
    fs::permissions(temp.Path(), fs::perms::all);
    WriteFile(temp / "ZOR.ex_", Pack({1, 2, 3}, 'e'));
    fs::permissions(temp / "ZOR.ex_", fs::perms::none);
    auto attempt = [&] {
        OFSTRUCT info;
        std::string source = temp / "ZOR.ex_";
        char buffer[MAX_PATH];
        if (LZOpenFileA(source.data(), &info, OF_READ) != LZERROR_BADINHANDLE)
            return 1;
        if (info.nErrCode != ERROR_ACCESS_DENIED)
            return 2;
        if (GetExpandedNameA(source.data(), buffer) != LZERROR_BADVALUE)
            return 3;
        return 0;
    };
    // As root, the attempt runs in a child as uid 65534, since root could read the file anyway;
    // otherwise it runs in this process. No result means privileges could not be dropped.
    std::optional<ChildResult> result = RunUnprivileged(attempt);
    if (!result)
        GTEST_SKIP() << "cannot drop privileges to nobody (65534) in a child";
    ASSERT_TRUE(result->exitCode) << "died of signal " << result->signal;
    EXPECT_EQ(*result->exitCode, 0);
}

} // namespace
