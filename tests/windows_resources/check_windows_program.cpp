// Checks a built zor-setup.exe before anything runs it: reads its headers and
// resource directory and prints every entry of its hardening, manifest and
// version resource that is checked, with what was found.
//
//   check-windows-program FILE --architecture=x64|x86 --version=1.0.0 [--signed] [--sealed]
//
// With --signed the program must carry a signature (a certificate table);
// without, it must carry none. With --sealed its payload seal must be written
// (zor-pack --seal); without, it must be the zeros of a program not sealed.
//
// Exit code: 0 when every check passes, 1 when one fails or the file cannot
// be read as a program, 77 (skipped) when the file does not exist, 2 for a
// wrong command line.
#include "program_check.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kSkipped = 77;

int Usage()
{
    std::fprintf(stderr, "usage: check-windows-program FILE --architecture=x64|x86 --version=VERSION [--signed] [--sealed]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace zor::pe;
    std::string path;
    std::string architecture;
    ProgramExpectations expected;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--architecture="))
            architecture = argument.substr(15);
        else if (argument.starts_with("--version="))
            expected.version = argument.substr(10);
        else if (argument == "--signed")
            expected.signedProgram = true;
        else if (argument == "--sealed")
            expected.sealedProgram = true;
        else if (!argument.starts_with("--") && path.empty())
            path = argument;
        else
            return Usage();
    }
    if (path.empty() || expected.version.empty())
        return Usage();
    if (architecture == "x64")
        expected.architecture = Architecture::X64;
    else if (architecture == "x86")
        expected.architecture = Architecture::X86;
    else
        return Usage();

    if (!std::filesystem::exists(path)) {
        std::printf("SKIPPED: %s does not exist: build it first (packaging/windows/build.sh)\n", path.c_str());
        return kSkipped;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::printf("FAIL: cannot read %s\n", path.c_str());
        return 1;
    }
    const auto bytes = std::as_bytes(std::span<const char>(chars));
    const auto parsed = ReadPeFile(bytes);
    if (const auto *error = std::get_if<ParseError>(&parsed)) {
        std::printf("FAIL: %s: %s\n", path.c_str(), error->message.c_str());
        return 1;
    }
    std::printf("%s (%zu bytes, %s)\n", path.c_str(), chars.size(), architecture.c_str());
    int failures = 0;
    for (const EntryCheck &check : CheckProgram(std::get<PeFile>(parsed), expected)) {
        if (check.ok) {
            std::printf("  ok    %s: %s\n", check.entry.c_str(), check.found.c_str());
        } else {
            std::printf("  FAIL  %s: expected %s, found %s\n", check.entry.c_str(), check.expected.c_str(),
                        check.found.c_str());
            ++failures;
        }
    }
    if (failures) {
        std::printf("%d check(s) failed\n", failures);
        return 1;
    }
    std::printf("all checks passed\n");
    return 0;
}
