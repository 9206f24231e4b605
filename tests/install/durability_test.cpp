// What an expansion leaves on the disk when the power is cut, a flush or a
// close fails, or a signal ends setup. The calls that reach the system are
// seen and steered through the seam of system_call_seam.h.

#include "src/install/install.h"
#include "support/test_support.h"
#include "system_call_seam.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace zor::testing;
namespace fs = std::filesystem;

bool IsTemporaryName(const std::string &name)
{
    return name.rfind("zor", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".TMP";
}

// A payload folder as the current directory, and an install folder holding
// an earlier ZOR.exe.
class Durability : public ::testing::Test {
  protected:
    void SetUp() override
    {
        WriteFile(source / "ZOR.ex_", Pack(exe, 'e'));
        WriteFile(install / "ZOR.exe", earlier);
        here.emplace(source.Path());
    }
    void TearDown() override { seam::ClearFailure(); }

    std::string InstallDir() const { return install.Path() + "\\"; }

    // A path in the install folder by its name there ("." for the folder).
    std::string Relative(const std::string &path) const
    {
        if (path == install.Path())
            return ".";
        if (path.rfind(install.Path() + "/", 0) == 0)
            return path.substr(install.Path().size() + 1);
        return {};
    }

    // Names of temporary files left in the install folder.
    std::vector<std::string> TemporaryFilesLeft() const
    {
        std::vector<std::string> left;
        for (const std::string &name : ListFolder(install.Path())) {
            if (IsTemporaryName(name))
                left.push_back(name);
        }
        return left;
    }

    TempFolder source;
    TempFolder install;
    std::optional<CurrentDirectoryScope> here;
    Bytes exe = MixedData(3'000'000, 31);
    Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
};

// The new content is flushed before its name replaces the old file, and the
// folder after: a power cut at any moment leaves the old file or the new one,
// whole.
TEST_F(Durability, TheNewFileIsOnTheDiskBeforeItReplacesTheOldOne)
{
    seam::StartRecording();
    ASSERT_EQ(ExpandPayloadFile(InstallDir().c_str(), "ZOR.ex_"), 1);
    std::vector<seam::Call> calls = seam::StopRecording();
    EXPECT_TRUE(ReadFile(install / "ZOR.exe") == exe);

    // The flushes and renames in the install folder, and the last write there.
    std::vector<std::string> order;
    std::string temporary;
    std::size_t lastWrite = 0;
    for (const seam::Call &call : calls) {
        std::string name = Relative(call.path);
        if (name.empty())
            continue;
        if (call.what == "write")
            lastWrite = order.size();
        if (call.what == "fsync")
            order.push_back("fsync " + name);
        if (call.what == "rename") {
            order.push_back("rename " + name + " " + Relative(call.to));
            temporary = name;
        }
    }
    ASSERT_TRUE(IsTemporaryName(temporary)) << temporary;
    EXPECT_EQ(order, (std::vector<std::string>{"fsync " + temporary, "rename " + temporary + " ZOR.exe", "fsync ."}));
    EXPECT_EQ(lastWrite, 0u) << "written after its flush";
}

// A flush, close or rename that fails is a failed copy: the earlier file
// stays and no temporary file is left. A failed flush of the folder comes
// after the rename: the new file is in place but may not survive a power cut,
// and setup says that it failed.
struct Fault {
    const char *name;
    const char *call;
    bool onFolder; // else on the temporary file
    bool newFileInPlace;
};

void PrintTo(const Fault &fault, std::ostream *out)
{
    *out << fault.name;
}

class DurabilityFaults : public Durability, public ::testing::WithParamInterface<Fault> {};

TEST_P(DurabilityFaults, AFailureIsAFailedCopy)
{
    const Fault &fault = GetParam();
    const std::string folder = install.Path();
    seam::FailNext(
        fault.call,
        [&](const std::string &path, int fd) {
            if (fault.onFolder)
                return path == folder;
            struct stat info {};
            // A close of the copy, not the one that made the empty file.
            bool written = fd < 0 || (fstat(fd, &info) == 0 && info.st_size > 0);
            return IsTemporaryName(fs::path(path).filename().string()) && fs::path(path).parent_path() == folder &&
                   written;
        },
        EIO);
    EXPECT_EQ(ExpandPayloadFile(InstallDir().c_str(), "ZOR.ex_"), 0);
    if (fault.newFileInPlace)
        EXPECT_TRUE(ReadFile(install / "ZOR.exe") == exe);
    else
        EXPECT_EQ(ReadFile(install / "ZOR.exe"), earlier);
    EXPECT_EQ(TemporaryFilesLeft(), std::vector<std::string>{});

    // Nothing is remembered against the next run.
    seam::ClearFailure();
    EXPECT_EQ(ExpandPayloadFile(InstallDir().c_str(), "ZOR.ex_"), 1);
    EXPECT_TRUE(ReadFile(install / "ZOR.exe") == exe);
}

INSTANTIATE_TEST_SUITE_P(Faults, DurabilityFaults,
                         ::testing::Values(Fault{"FlushOfTheFile", "fsync", false, false},
                                           Fault{"CloseAfterTheCopy", "close", false, false},
                                           Fault{"Rename", "rename", false, false},
                                           Fault{"FlushOfTheFolder", "fsync", true, true}),
                         [](const ::testing::TestParamInfo<Fault> &info) { return std::string(info.param.name); });

// A signal that ends setup in the middle of a copy (the child stops after its
// first write into the temporary file) leaves no temporary file and the
// earlier file as it was, and the process ends as the signal asks. A handler
// the program had runs as well; an ignored signal stays ignored.
struct Interruption {
    const char *name;
    int signal;
    const char *before; // what the program did with the signal: none, handler, ignore
    int endedBySignal;  // or 0
    int exitCode;       // when not ended by a signal
};

void PrintTo(const Interruption &c, std::ostream *out)
{
    *out << c.name;
}

class Interrupted : public Durability, public ::testing::WithParamInterface<Interruption> {};

// Waits up to a generous time for a byte on `fd`.
char AwaitByte(int fd)
{
    pollfd wanted{fd, POLLIN, 0};
    char byte = 0;
    if (poll(&wanted, 1, 30'000) == 1 && read(fd, &byte, 1) == 1)
        return byte;
    return 0;
}

TEST_P(Interrupted, NoTemporaryFileIsLeft)
{
    const Interruption &c = GetParam();
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (dup2(ready[1], 3) < 0 || dup2(release[0], 4) < 0)
            _exit(127);
        execl(ZOR_PAYLOAD_CHILD, ZOR_PAYLOAD_CHILD, source.Path().c_str(), install.Path().c_str(), c.before, "3", "4",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    close(release[0]);

    char byte = AwaitByte(ready[0]);
    EXPECT_EQ(byte, 'w') << "the child did not reach its copy";
    if (byte == 'w') {
        std::vector<std::string> temporary = TemporaryFilesLeft();
        ASSERT_EQ(temporary.size(), 1u);
        EXPECT_GT(fs::file_size(install / temporary[0]), 0u) << "not in the middle of the copy";
        kill(child, c.signal);
        if (std::string(c.before) == "handler")
            EXPECT_EQ(AwaitByte(ready[0]), 'h') << "the program's own handler did not run";
    }
    if (std::string(c.before) != "none" || byte != 'w') {
        char go = 'g';
        EXPECT_EQ(write(release[1], &go, 1), 1);
    }

    int status = 0;
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; waited++) {
        if (waited == 3000) {
            ADD_FAILURE() << "the child did not end";
            kill(child, SIGKILL);
        }
        usleep(10'000);
    }
    close(ready[0]);
    close(release[1]);

    if (c.endedBySignal != 0) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.endedBySignal);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    }
    EXPECT_EQ(TemporaryFilesLeft(), std::vector<std::string>{});
    if (c.exitCode == 0 && c.endedBySignal == 0)
        EXPECT_TRUE(ReadFile(install / "ZOR.exe") == exe);
    else
        EXPECT_EQ(ReadFile(install / "ZOR.exe"), earlier);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(Interruption{"Terminate", SIGTERM, "none", SIGTERM, 0},
                                           Interruption{"Interrupt", SIGINT, "none", SIGINT, 0},
                                           Interruption{"HangUp", SIGHUP, "none", SIGHUP, 0},
                                           // The program's handler lets the install go on: the
                                           // temporary file is gone, so it fails.
                                           Interruption{"TerminateWithTheProgramsHandler", SIGTERM, "handler", 0, 1},
                                           Interruption{"IgnoredHangUp", SIGHUP, "ignore", 0, 0}),
                         [](const ::testing::TestParamInfo<Interruption> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
