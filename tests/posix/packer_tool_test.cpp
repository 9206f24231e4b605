// The zor-pack command.

#include "src/platform/logic/szdd_format.h"
#include "src/platform/win32.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

using namespace zor::testing;
namespace fs = std::filesystem;

// What one packer run left: its exit status, and the text it wrote to standard error and standard
// output.
struct ToolRun {
    int exitCode;
    std::string errors;
    std::string output;
};

// Runs the packer with `arguments` (already quoted for the shell) from `temp`.
ToolRun RunPacker(const TempFolder &temp, const std::string &arguments)
{
    // Standard output and error go to files in `temp` that are read back and removed, so the
    // folder keeps only what the tool wrote.
    std::string command = "cd '" + temp.Path() + "' && '" + ZOR_PACK_PROGRAM + "' " + arguments + " >'" +
                          (temp / "stdout") + "' 2>'" + (temp / "stderr") + "'";
    int status = std::system(command.c_str());
    std::optional<Bytes> errors = ReadFile(temp / "stderr");
    std::optional<Bytes> output = ReadFile(temp / "stdout");
    fs::remove(temp / "stderr");
    fs::remove(temp / "stdout");
    // -1 marks a run that did not exit normally, such as one ended by a signal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(errors->begin(), errors->end()),
            std::string(output->begin(), output->end())};
}

// Parses the packed file's header and returns the character the underscore replaced; a header that
// fails to parse counts as a test failure.
std::uint8_t RecordedCharacter(const std::string &path)
{
    Bytes packed = *ReadFile(path);
    zor::szdd::Header header;
    EXPECT_EQ(zor::szdd::ParseHeader(packed, header), zor::szdd::HeaderStatus::Ok);
    return header.missingChar;
}

TEST(PackerTool, PacksRecordingTheReplacedCharacter)
{
    TempFolder temp;
    Bytes data = MixedData(200'000, 6);
    WriteFile(temp / "ZOR.exe", data);

    // Without OUTPUT: the last character becomes the underscore.
    ToolRun derived = RunPacker(temp, "'" + (temp / "ZOR.exe") + "'");
    EXPECT_EQ(derived.exitCode, 0) << derived.errors;
    EXPECT_EQ(derived.errors, "");
    // The header records 'e', the character the underscore replaced.
    EXPECT_EQ(RecordedCharacter(temp / "ZOR.ex_"), 'e');

    // With OUTPUT: that name, still recording the input's last character.
    ToolRun named = RunPacker(temp, "'" + (temp / "ZOR.exe") + "' '" + (temp / "payload.bin") + "'");
    EXPECT_EQ(named.exitCode, 0) << named.errors;
    EXPECT_EQ(RecordedCharacter(temp / "payload.bin"), 'e');

    // What it wrote expands to the input under the recorded name.
    std::string source = temp.Path() + "\\ZOR.ex_";
    char expanded[MAX_PATH];
    ASSERT_EQ(GetExpandedNameA(source.data(), expanded), TRUE);
    EXPECT_EQ(std::string(expanded), temp.Path() + "\\ZOR.exe");
    std::string out = temp / "copy";
    EXPECT_EQ(Expand(source, out), static_cast<long>(data.size()));
    EXPECT_TRUE(ReadFile(out) == data);
}

TEST(PackerTool, FailuresSayWhyInOneLine)
{
    TempFolder temp;
    WriteFile(temp / "ZOR.hlp", {1, 2, 3});
    // Missing input, input equal to output, a folder as input, an output in a missing folder, a
    // folder as output, no arguments, an unknown option and an extra argument.
    const std::string cases[] = {
        "'" + (temp / "missing.exe") + "'",
        "'" + (temp / "ZOR.hlp") + "' '" + (temp / "ZOR.hlp") + "'",
        "'" + temp.Path() + "' '" + (temp / "folder.pk_") + "'",
        "'" + (temp / "ZOR.hlp") + "' '" + (temp / "no/such/folder/ZOR.hl_") + "'",
        "'" + (temp / "ZOR.hlp") + "' '" + temp.Path() + "'",
        "",
        "--verbose ZOR.hlp",
        "ZOR.hlp ZOR.hl_ extra",
    };
    for (const std::string &arguments : cases) {
        ToolRun run = RunPacker(temp, arguments);
        EXPECT_NE(run.exitCode, 0) << arguments;
        // Each failure must print exactly one line, starting with the tool's name.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_EQ(run.errors.rfind("zor-pack: ", 0), 0u) << run.errors;
    }
    EXPECT_FALSE(fs::exists(temp / "missing.ex_"));
    EXPECT_FALSE(fs::exists(temp / "ZOR.hl_"));
    // Naming the input as its own output must leave its three bytes intact.
    EXPECT_TRUE(ReadFile(temp / "ZOR.hlp") == (Bytes{1, 2, 3})) << "packing a file onto itself must not truncate it";
}

TEST(PackerTool, HelpPrintsTheUsageAndPacksNothing)
{
    for (const char *option : {"--help", "-h"}) {
        TempFolder temp;
        ToolRun run = RunPacker(temp, option);
        EXPECT_EQ(run.exitCode, 0) << option;
        EXPECT_EQ(run.errors, "") << option;
        EXPECT_EQ(run.output.rfind("usage: zor-pack INPUT [OUTPUT]\n", 0), 0u) << run.output;
        EXPECT_NE(run.output.find("ZOR.ex_, ZOR.hl_ and ZOR.cn_"), std::string::npos) << run.output;
        // Help must not create any file in the folder it runs from.
        EXPECT_TRUE(fs::is_empty(temp.Path())) << option;
    }
}

TEST(PackerTool, NamesThatLookLikeOptionsComeAfterDoubleDash)
{
    TempFolder temp;
    Bytes data = MixedData(5'000, 2);
    WriteFile(temp / "--help", data);
    // After --, the name --help is a file; the derived output is --hel_, recording 'p'.
    ToolRun run = RunPacker(temp, "-- --help");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(RecordedCharacter(temp / "--hel_"), 'p');
}

TEST(PackerTool, PacksWhatComesThroughAPipe)
{
    TempFolder temp;
    Bytes data = MixedData(1'500'000, 8);
    WriteFile(temp / "data", data);
    // The input arrives through a pipe as /dev/stdin, and the output is named explicitly.
    std::string command =
        "cat '" + (temp / "data") + "' | '" + ZOR_PACK_PROGRAM + "' /dev/stdin '" + (temp / "ZOR.cn_") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The recorded character is the last one of /dev/stdin, 'n'.
    EXPECT_EQ(RecordedCharacter(temp / "ZOR.cn_"), 'n');
    EXPECT_EQ(Expand(temp / "ZOR.cn_", temp / "ZOR.cnt"), static_cast<long>(data.size()));
    EXPECT_TRUE(ReadFile(temp / "ZOR.cnt") == data);
}

} // namespace
