// KERNEL32 on POSIX: drive C, the current directory, attributes, folders,
// files, temporary names, files read by handle, the module handle and the
// program's resources.

#include "src/platform/posix/host_path.h"
#include "src/platform/resources/module_resources.h"
#include "src/platform/win32.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace zor::testing;
namespace fs = std::filesystem;

// Windows-style name of a file in drive C's test folder.
std::string OnDriveC(const std::string &relative)
{
    // Joins with a backslash, so callers pass relative names with backslash separators; the result
    // is resolved through whatever drive C the calls pick at that moment.
    return "C:\\" + relative;
}

// Checks the order in which drive C is picked: ZOR_SETUP_DRIVE_C first, even when a Wine prefix
// with drive_c exists, then WINEPREFIX/drive_c, then HOME/.wine/drive_c, then a folder of the
// program's own under the data folder.
TEST(DriveC, ComesFromTheVariableThenWineThenOwnFolder)
{
    TempFolder temp;
    // The prefix and the home Wine folder get drive_c while empty-prefix gets none, so the test
    // can tell a prefix that is used from one that is skipped.
    fs::create_directories(temp / "home/.wine/drive_c");
    fs::create_directories(temp / "prefix/drive_c");
    fs::create_directories(temp / "empty-prefix");

    // HOME and XDG_DATA_HOME point into the temporary folder for the whole test, so the fallback
    // folders are made there and not in the user's real home.
    EnvironmentScope home("HOME", temp / "home");
    EnvironmentScope data("XDG_DATA_HOME", temp / "data");
    {
        EnvironmentScope chosen("ZOR_SETUP_DRIVE_C", temp / "chosen");
        EnvironmentScope prefix("WINEPREFIX", temp / "prefix");
        // The chosen folder was never created and is still returned, so this choice needs no
        // existing folder.
        EXPECT_EQ(zor::posix::DriveCFolder(), temp / "chosen");
    }
    {
        // A relative choice is taken from the current directory.
        CurrentDirectoryScope here(temp.Path());
        EnvironmentScope chosen("ZOR_SETUP_DRIVE_C", "rel/c");
        // "rel/c" with the current directory set to temp gives temp/rel/c, an absolute path.
        EXPECT_EQ(zor::posix::DriveCFolder(), temp / "rel/c");
    }
    // Unset from here to the end of the test, so every later block reaches the Wine rules.
    EnvironmentScope chosen("ZOR_SETUP_DRIVE_C", std::nullopt);
    {
        EnvironmentScope prefix("WINEPREFIX", temp / "prefix");
        EXPECT_EQ(zor::posix::DriveCFolder(), temp / "prefix/drive_c");
    }
    {
        EnvironmentScope prefix("WINEPREFIX", std::nullopt);
        // Without WINEPREFIX, HOME/.wine/drive_c, made at the start, comes next.
        EXPECT_EQ(zor::posix::DriveCFolder(), temp / "home/.wine/drive_c");
    }
    {
        // A Wine prefix without drive_c: our own folder, made with
        // "Program Files" the first time.
        EnvironmentScope prefix("WINEPREFIX", temp / "empty-prefix");
        // XDG_DATA_HOME is temp/data, so the own folder is temp/data/zor-setup/drive_c; it must
        // not exist yet for the first-time creation to be seen.
        std::string own = temp / "data/zor-setup/drive_c";
        EXPECT_FALSE(fs::exists(own));
        EXPECT_EQ(zor::posix::DriveCFolder(), own);
        EXPECT_TRUE(fs::is_directory(own + "/Program Files"));
        EXPECT_EQ(GetFileAttributesA("C:\\Program Files\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
        fs::remove(own + "/Program Files");
        // The second call finds the drive folder already there and does not recreate the removed
        // subfolder.
        EXPECT_EQ(zor::posix::DriveCFolder(), own);
        EXPECT_FALSE(fs::exists(own + "/Program Files")) << "made only the first time";
    }
    {
        // Without XDG_DATA_HOME: under the home folder.
        fs::remove_all(temp / "home/.wine");
        // With .wine removed and WINEPREFIX unset no Wine folder qualifies, and with no
        // XDG_DATA_HOME the own folder goes under HOME/.local/share.
        EnvironmentScope prefix("WINEPREFIX", std::nullopt);
        EnvironmentScope noData("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(zor::posix::DriveCFolder(), temp / "home/.local/share/zor-setup/drive_c");
        EXPECT_TRUE(fs::is_directory(temp / "home/.local/share/zor-setup/drive_c/Program Files"));
    }
}

// The return value follows the Win32 pattern: the length without terminator on success, the size
// with terminator when it does not fit. For a 20-character path a 21-byte buffer gives 20, while
// 20, 1 or 0 bytes give 21.
TEST(GetCurrentDirectory, GivesTheHostPathOrTheSizeItNeeds)
{
    TempFolder temp;
    CurrentDirectoryScope here(temp.Path());
    const std::string cwd = fs::current_path().string();
    const auto length = static_cast<DWORD>(cwd.size());

    char buffer[MAX_PATH];
    // The path must fit in MAX_PATH, or the first call would take the too-small branch and the
    // test would check the wrong case.
    ASSERT_LT(length, sizeof buffer);
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), length);
    EXPECT_EQ(std::string(buffer), cwd);

    // Exactly large enough: the length without the terminator.
    EXPECT_EQ(GetCurrentDirectoryA(length + 1, buffer), length);
    // One byte short, or no buffer: the size needed, nothing written.
    for (DWORD size : {length, DWORD{1}, DWORD{0}}) {
        // Filling with '#' shows whether the too-small call wrote anything, even a terminator at
        // buffer[0].
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetCurrentDirectoryA(size, buffer), length + 1) << size;
        EXPECT_EQ(buffer[0], '#');
    }
    // A null buffer with size 0 is the usual way to ask for the size first.
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), length + 1);
}

TEST(GetCurrentDirectory, AtTheRootAndWhenTheDirectoryIsGone)
{
    char buffer[MAX_PATH];
    {
        CurrentDirectoryScope root("/");
        // The root keeps its single "/" and the count is 1.
        EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), 1u);
        EXPECT_STREQ(buffer, "/");
    }
    TempFolder temp;
    fs::create_directory(temp / "gone");
    CurrentDirectoryScope here(temp / "gone");
    fs::remove(temp / "gone");
    // Clearing the last error first shows that the call itself set ERROR_FILE_NOT_FOUND for a
    // working directory that no longer exists.
    SetLastError(0);
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Covers host paths and C: paths: a trailing separator is allowed on a folder but fails on a file,
// a path below a file fails, the drive letter may be lower case with forward or doubled slashes,
// and other drives, empty and null names fail.
TEST(GetFileAttributes, FoldersFilesAndWhatCannotBeExamined)
{
    TempFolder temp;
    fs::create_directory(temp / "folder");
    WriteFile(temp / "file", {1, 2, 3});
    WriteFile(temp / "read-only", {1});
    // Mode 0444 takes away write permission, which is reported as FILE_ATTRIBUTE_READONLY instead
    // of FILE_ATTRIBUTE_NORMAL.
    chmod((temp / "read-only").c_str(), 0444);
    // attr/sub is made under the drive-C folder so the C: forms in the table have a real folder to
    // find.
    fs::create_directories(DriveCFolder() + "/attr/sub");

    struct Case {
        std::string path;
        DWORD expected;
    };
    const Case cases[] = {
        {temp / "folder", FILE_ATTRIBUTE_DIRECTORY},
        {temp.Path() + "\\folder\\", FILE_ATTRIBUTE_DIRECTORY},
        {temp / "file", FILE_ATTRIBUTE_NORMAL},
        {temp / "read-only", FILE_ATTRIBUTE_READONLY},
        {temp / "missing", INVALID_FILE_ATTRIBUTES},
        {temp / "file\\", INVALID_FILE_ATTRIBUTES},
        {temp / "file\\below", INVALID_FILE_ATTRIBUTES},
        {OnDriveC("attr\\sub"), FILE_ATTRIBUTE_DIRECTORY},
        {"c:/attr//sub/", FILE_ATTRIBUTE_DIRECTORY},
        {"D:\\", INVALID_FILE_ATTRIBUTES},
        {"", INVALID_FILE_ATTRIBUTES},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.expected) << c.path;
    EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);

    // The missing file's error is read right after a call known to fail on it.
    GetFileAttributesA((temp / "missing").c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Only the last level is created: a missing parent fails with ERROR_PATH_NOT_FOUND and leaves no
// partial folders, an existing folder gives ERROR_ALREADY_EXISTS, and a file in the way, a file as
// parent or another drive all fail.
TEST(CreateDirectory, CreatesTheLastLevelOnly)
{
    // Removing leftovers from an earlier run keeps the later create of C:\New from failing as
    // already there.
    fs::remove_all(DriveCFolder() + "/New");
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryA("C:\\New\\Deeper\\", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(fs::exists(DriveCFolder() + "/New")) << "no intermediate folder";

    EXPECT_TRUE(CreateDirectoryA("C:\\New", nullptr));
    // The trailing backslash on the new name is accepted.
    EXPECT_TRUE(CreateDirectoryA("C:\\New\\Deeper\\", nullptr));
    EXPECT_TRUE(fs::is_directory(DriveCFolder() + "/New/Deeper"));

    EXPECT_FALSE(CreateDirectoryA("C:\\New\\Deeper", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    WriteFile(DriveCFolder() + "/New/file", {});
    EXPECT_FALSE(CreateDirectoryA("C:\\New\\file", nullptr));
    EXPECT_FALSE(CreateDirectoryA("D:\\New", nullptr));
    EXPECT_FALSE(CreateDirectoryA("C:\\New\\file\\sub", nullptr));
    fs::remove_all(DriveCFolder() + "/New");
}

// Moves refuse an existing target unless MOVEFILE_REPLACE_EXISTING is given, accept a
// Windows-style target name, report a missing source as ERROR_FILE_NOT_FOUND, and treat a folder
// as neither replaceable nor deletable as a file.
TEST(DeleteAndMoveFiles, FollowTheWindowsRules)
{
    TempFolder temp;
    std::string a = temp / "a.txt";
    std::string b = temp / "b.txt";
    WriteFile(a, {'a'});
    WriteFile(b, {'b'});

    // Without MOVEFILE_REPLACE_EXISTING an existing target stays.
    EXPECT_FALSE(MoveFileExA(a.c_str(), b.c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ReadFile(a), Bytes{'a'});
    EXPECT_EQ(ReadFile(b), Bytes{'b'});

    EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(ReadFile(b), Bytes{'a'});

    // The host folder joined with a backslash still names temp/c.txt, as the read after the move
    // shows.
    std::string windowsStyle = temp.Path() + "\\c.txt";
    EXPECT_TRUE(MoveFileExA(b.c_str(), windowsStyle.c_str(), 0));
    EXPECT_EQ(ReadFile(temp / "c.txt"), Bytes{'a'});
    // b was moved away just before, so this fails on the source even with the replace flag.
    EXPECT_FALSE(MoveFileExA(b.c_str(), windowsStyle.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // A folder is never replaced by a file, nor deleted as one.
    fs::create_directory(temp / "folder");
    EXPECT_FALSE(MoveFileExA(windowsStyle.c_str(), (temp / "folder").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(fs::is_directory(temp / "folder"));
    EXPECT_FALSE(DeleteFileA((temp / "folder").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    EXPECT_TRUE(DeleteFileA(windowsStyle.c_str()));
    EXPECT_FALSE(fs::exists(temp / "c.txt"));
    // A second delete of the same name finds nothing and reports ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(DeleteFileA(windowsStyle.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// MoveFileExA replaces neither a folder nor a read-only file, even for root,
// who could on this host. A symlink in the way is replaced itself, its target
// untouched. With MOVEFILE_WRITE_THROUGH it moves as without.
TEST(DeleteAndMoveFiles, ReadOnlyFilesStaySymlinksAreReplacedThemselves)
{
    TempFolder temp;
    WriteFile(temp / "new", {'n'});
    WriteFile(temp / "kept", {'k'});
    // Read-only for everyone, so the file is read-only even for its owner; the attribute check in
    // the loop confirms it is seen as FILE_ATTRIBUTE_READONLY before each move.
    fs::permissions(temp / "kept", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteFile(temp / "target", {'t'});
    // The link's target is read-only too; if the replace rule looked through the link, the move
    // onto it would be refused like the one onto kept.
    fs::permissions(temp / "target", fs::perms::owner_read);
    fs::create_symlink(temp / "target", temp / "link");
    // Both flag sets must refuse in the same way, and the source must stay in place after each
    // refused move.
    for (DWORD flags : {DWORD{MOVEFILE_REPLACE_EXISTING}, DWORD{MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH}}) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(GetFileAttributesA((temp / "kept").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        EXPECT_FALSE(MoveFileExA((temp / "new").c_str(), (temp / "kept").c_str(), flags));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(ReadFile(temp / "kept"), Bytes{'k'});
        EXPECT_EQ(ReadFile(temp / "new"), Bytes{'n'});
    }
    EXPECT_TRUE(MoveFileExA((temp / "new").c_str(), (temp / "link").c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    // The link name now holds a regular file with the source's byte, and the target it pointed to
    // keeps 't'.
    EXPECT_FALSE(fs::is_symlink(temp / "link"));
    EXPECT_EQ(ReadFile(temp / "link"), Bytes{'n'});
    EXPECT_EQ(ReadFile(temp / "target"), Bytes{'t'});
    EXPECT_FALSE(fs::exists(temp / "new"));
}

TEST(GetTempFileName, CreatesAUniqueEmptyFileWithAWindowsStyleName)
{
    fs::create_directories(DriveCFolder() + "/Temp");
    char first[MAX_PATH];
    char second[MAX_PATH];
    UINT a = GetTempFileNameA("C:\\Temp\\", "zorro", 0, first);
    UINT b = GetTempFileNameA("C:\\Temp", "zor", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(std::string(first), std::string(second));

    std::regex pattern(R"(C:\\Temp\\zor([0-9A-F]{1,4})\.TMP)");
    std::cmatch match;
    ASSERT_TRUE(std::regex_match(first, match, pattern)) << first;
    // The hex digits in the name are the number the call returned.
    EXPECT_EQ(std::stoul(match[1].str(), nullptr, 16), a);
    ASSERT_TRUE(std::regex_match(second, pattern)) << second;

    // The file exists and is empty; the name works with the other calls.
    std::string host = DriveCFolder() + "/Temp/" + std::string(first).substr(8);
    // The host path above drops the 8 characters of "C:\Temp\" to keep only the file name; the
    // made file must exist there with size 0.
    EXPECT_TRUE(fs::is_regular_file(host));
    EXPECT_EQ(fs::file_size(host), 0u);
    EXPECT_EQ(GetFileAttributesA(first), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA(first));
    EXPECT_TRUE(DeleteFileA(second));
    // After both deletes the folder is empty, so each call made exactly one file.
    EXPECT_TRUE(fs::is_empty(DriveCFolder() + "/Temp"));
    fs::remove(DriveCFolder() + "/Temp");
}

TEST(GetTempFileName, GivenNumbersHostPathsAndFailures)
{
    TempFolder temp;
    char name[MAX_PATH];
    // A given number names the file without creating it.
    EXPECT_EQ(GetTempFileNameA(temp.Path().c_str(), "ab", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(std::string(name), temp / "ab1A2B.TMP");
    EXPECT_TRUE(fs::is_empty(temp.Path()));

    // Made files never collide.
    std::set<std::string> names;
    for (int i = 0; i < 50; i++) {
        // An empty prefix is accepted; each of the 50 calls must make its own file, as the set and
        // the folder listing both count 50.
        ASSERT_NE(GetTempFileNameA(temp.Path().c_str(), "", 0, name), 0u);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u);
    EXPECT_EQ(ListFolder(temp.Path()).size(), 50u);

    // A missing folder or a name that would not fit: 0, and nothing overflows.
    EXPECT_EQ(GetTempFileNameA((temp / "missing").c_str(), "zor", 0, name), 0u);
    // A folder on another drive fails like a missing one.
    EXPECT_EQ(GetTempFileNameA("D:\\", "zor", 0, name), 0u);
    std::string deep = temp.Path();
    // The folder string grows in "/x" steps to at least MAX_PATH - 8 characters, so with a
    // separator, prefix, hex digits and ".TMP" the name cannot fit in MAX_PATH.
    while (deep.size() < MAX_PATH - 8)
        deep += "/x";
    EXPECT_EQ(GetTempFileNameA(deep.c_str(), "zor", 0, name), 0u);
    // The folder does not exist, yet the error is ERROR_BUFFER_OVERFLOW, so the length is what
    // decides this failure.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
}

// A temporary file is written and moved only as the file GetTempFileNameA
// made. Someone who can write in its folder may put something else under its
// name between the calls: a symlink or a hard link to another file, another
// file, a FIFO. Then the open for writing fails before anything is truncated
// or written, the move fails, and the other file keeps its content.
TEST(GetTempFileName, TheFileIsWrittenAndMovedOnlyAsTheFileMade)
{
    // Each is made under another name, then renamed over the temporary
    // file, as someone would to leave no gap.
    using Make = void (*)(const std::string &victim, const std::string &path);
    // The two links reach the victim file through the temporary name, the third entry is a lone
    // regular file, and the fourth is not a regular file at all.
    const std::pair<const char *, Make> swaps[] = {
        {"a symlink to another file",
         [](const std::string &victim, const std::string &path) { fs::create_symlink(victim, path); }},
        {"a hard link to another file",
         [](const std::string &victim, const std::string &path) { fs::create_hard_link(victim, path); }},
        {"another file", [](const std::string &, const std::string &path) { WriteFile(path, {'o'}); }},
        {"a FIFO", [](const std::string &, const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }},
    };
    TempFolder temp;
    TempFolder elsewhere;
    const std::string victim = elsewhere / "victim";
    const Bytes victimData = {'v', 'i', 'c', 't', 'i', 'm'};
    WriteFile(temp / "source", {'s', 'r', 'c'});
    // Victim and installed are rewritten each round, so every round starts from the same contents
    // whatever the last one did.
    for (const auto &[name, make] : swaps) {
        SCOPED_TRACE(name);
        WriteFile(victim, victimData);
        WriteFile(temp / "installed", {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
        char temporary[MAX_PATH];
        ASSERT_NE(GetTempFileNameA(temp.Path().c_str(), "zor", 0, temporary), 0u);
        make(victim, temp / "staged");
        // rename replaces the temporary name in one step, so the name is never missing between the
        // two objects.
        fs::rename(temp / "staged", temporary);

        OFSTRUCT info;
        // The open for create and write returns LZERROR_BADINHANDLE and puts ERROR_ACCESS_DENIED
        // in info.nErrCode; victim still holding its six bytes afterwards shows nothing was
        // truncated through a link.
        EXPECT_EQ(LZOpenFileA(temporary, &info, OF_CREATE | OF_WRITE | OF_SHARE_DENY_WRITE), LZERROR_BADINHANDLE);
        EXPECT_EQ(info.nErrCode, ERROR_ACCESS_DENIED);
        // Replacing installed with the swapped object is refused too, and installed keeps its own
        // bytes and stays a regular file.
        EXPECT_FALSE(
            MoveFileExA(temporary, (temp / "installed").c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(ReadFile(victim), victimData);
        EXPECT_FALSE(fs::is_symlink(temp / "installed"));
        EXPECT_EQ(ReadFile(temp / "installed"), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
        // Deleting removes the object under the temporary name, not what a link points to, so the
        // next round can make a new temporary file.
        EXPECT_TRUE(DeleteFileA(temporary));
    }
    // Left alone, the same calls write and move it.
    char temporary[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(temp.Path().c_str(), "zor", 0, temporary), 0u);
    // Nothing changed the file that was made, so the write of source's 3 bytes and the move both
    // succeed.
    EXPECT_EQ(Expand(temp / "source", temporary), 3);
    EXPECT_TRUE(
        MoveFileExA(temporary, (temp / "installed").c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(ReadFile(temp / "installed"), (Bytes{'s', 'r', 'c'}));
    // Only the two regular files remain: the move consumed the temporary name and every swapped
    // object was deleted.
    EXPECT_EQ(ListFolder(temp.Path()), (std::vector<std::string>{"installed", "source"}));
}

// The temporary files of a process are recorded in a table of fixed size:
// when it is full of files that still exist, no more are made; files deleted
// or gone make room again.
TEST(GetTempFileName, MakesNoMoreThanItCanRemoveOnASignal)
{
    // The 1000 bound only stops the loop if no limit is met; the test needs the calls to stop
    // earlier with ERROR_TOO_MANY_OPEN_FILES, after at least 32 files, each of them on disk.
    TempFolder temp;
    std::vector<std::string> names;
    char name[MAX_PATH];
    while (names.size() < 1000 && GetTempFileNameA(temp.Path().c_str(), "zor", 0, name) != 0)
        names.push_back(name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_OPEN_FILES));
    EXPECT_GE(names.size(), 32u);
    EXPECT_LT(names.size(), 1000u);
    EXPECT_EQ(ListFolder(temp.Path()).size(), names.size());

    // Deleting one made file through DeleteFileA frees a slot at once, so the next call succeeds;
    // its name takes the deleted one's place in the list.
    EXPECT_TRUE(DeleteFileA(names.back().c_str()));
    EXPECT_NE(GetTempFileNameA(temp.Path().c_str(), "zor", 0, name), 0u);
    names.back() = name;
    // These files vanish from disk without the table being told; the next call succeeding shows
    // that files gone from disk no longer count.
    for (std::size_t i = 0; i < names.size() / 2; i++)
        fs::remove(names[i]); // not through DeleteFileA
    EXPECT_NE(GetTempFileNameA(temp.Path().c_str(), "zor", 0, name), 0u);
    EXPECT_TRUE(DeleteFileA(name));
    // The second half was never removed, so each delete must succeed, leaving the folder empty.
    for (std::size_t i = names.size() / 2; i < names.size(); i++)
        EXPECT_TRUE(DeleteFileA(names[i].c_str()));
}

TEST(GetModuleHandle, NamesTheProgramOnly)
{
    // The null name gives the program's handle, the same on every call.
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), program);
    std::string name = program_invocation_short_name;
    // program_invocation_short_name is the glibc name of the running program; it matches with or
    // without ".EXE", while any other module name gives null with ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetModuleHandleA(name.c_str()), program);
    EXPECT_EQ(GetModuleHandleA((name + ".EXE").c_str()), program);
    EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(FileHandles, ReadAFileToItsEndAndCloseOnce)
{
    TempFolder folder;
    const Bytes data = MixedData(70000, 7);
    WriteFile(folder / "ZOR.ex_", data);
    HANDLE file = CreateFileA((folder / "ZOR.ex_").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // high starts at 99 so the check shows the call wrote the upper half of the size, 0 for 70000
    // bytes.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(file, &high), 70000u);
    EXPECT_EQ(high, 0u);

    Bytes read;
    BYTE buffer[16384];
    DWORD got = 0;
    // With a 16384-byte buffer the 70000 bytes come in four full reads, 65536 bytes, then 4464,
    // then a successful read of 0 that ends the loop.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        read.insert(read.end(), buffer, buffer + got);
    EXPECT_EQ(got, 0u); // the end: success with nothing read
    EXPECT_EQ(read, data);

    EXPECT_TRUE(CloseHandle(file));
    // Once the handle is closed every call on it fails: closing again gives ERROR_INVALID_HANDLE,
    // reading fails and the size is INVALID_FILE_SIZE.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
    // A handle closed is never given again to another file.
    HANDLE other = CreateFileA((folder / "ZOR.ex_").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    // A new handle for the same file must differ from the closed value, so a stale handle cannot
    // reach the new open.
    EXPECT_NE(other, file);
    EXPECT_TRUE(CloseHandle(other));
}

TEST(FileHandles, WhatCannotBeOpened)
{
    TempFolder folder;
    WriteFile(folder / "file", {1, 2, 3});
    // Opens an existing file for reading unless told otherwise; the other arguments stay fixed so
    // each case changes one thing.
    auto open = [](const std::string &path, DWORD access = GENERIC_READ, DWORD disposition = OPEN_EXISTING) {
        return CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    };
    EXPECT_EQ(open(folder / "missing"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Only reading is supported: write access and CREATE_ALWAYS are refused with
    // ERROR_INVALID_PARAMETER even on a file that exists.
    EXPECT_EQ(open(folder / "file", 0x40000000 /* GENERIC_WRITE */), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(open(folder / "file", GENERIC_READ, 2 /* CREATE_ALWAYS */), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Only regular files, refused at once.
    int made = 0;
    // Each kind from kHostileFiles is made under its own numbered name, and Describe labels a
    // failure with the kind.
    for (HostileFile kind : kHostileFiles) {
        const std::string path = folder / ("hostile" + std::to_string(made++));
        MakeHostileFile(kind, path);
        EXPECT_EQ(open(path), INVALID_HANDLE_VALUE) << Describe(kind);
    }
}

// The program's resources as the build embeds them: the setup dialog and
// the payload seal, all zeros.
TEST(Resources, FindLoadAndSizeTheProgramsOwn)
{
    HMODULE program = GetModuleHandleA(nullptr);
    // Resource 201 of type RT_RCDATA must be found in the program's own module.
    HRSRC seal = FindResourceA(program, MAKEINTRESOURCEA(201), RT_RCDATA);
    ASSERT_NE(seal, nullptr);
    // A null module, the string form "#201" and the bare number 10 as type find the same entry, so
    // "#n" names equal numeric ids and 10 matches RT_RCDATA here.
    EXPECT_EQ(FindResourceA(nullptr, "#201", MAKEINTRESOURCEA(10)), seal);
    // The seal is 164 bytes; counting zero bytes over its whole length checks that every byte is
    // zero.
    EXPECT_EQ(SizeofResource(program, seal), 164u);
    const auto *bytes = static_cast<const BYTE *>(LockResource(LoadResource(program, seal)));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::count(bytes, bytes + 164, 0), 164);

    // Dialog 101 is found under the numeric type 5 in the null module; only its size being nonzero
    // is checked.
    HRSRC dialog = FindResourceA(nullptr, MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(5));
    ASSERT_NE(dialog, nullptr);
    EXPECT_GT(SizeofResource(nullptr, dialog), 0u);

    // A missing id fails with ERROR_RESOURCE_NAME_NOT_FOUND, a known id under the wrong type
    // fails, and a handle that is not the program's, here the address of a local variable, finds
    // nothing.
    EXPECT_EQ(FindResourceA(program, MAKEINTRESOURCEA(202), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceA(program, MAKEINTRESOURCEA(101), RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(&program), MAKEINTRESOURCEA(201), RT_RCDATA), nullptr);
}

TEST(LastError, IsKeptPerThread)
{
    // The value set here must be invisible to a new thread, which starts with 0, and must survive
    // that thread's run.
    SetLastError(1234);
    EXPECT_EQ(GetLastError(), 1234u);
    DWORD seenByOther = 0;
    std::thread([&] { seenByOther = GetLastError(); }).join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(GetLastError(), 1234u);
}

} // namespace
