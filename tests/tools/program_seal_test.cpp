// The payload seal in program files: found through the resource directory of
// 32- and 64-bit programs built here, refused where it cannot be written, the
// PE checksum as the linker computes it, and zor-pack --seal and --show-seal
// on files.

#include "src/common/payload_seal.h"
#include "tests/windows_resources/pe_builder.h"
#include "tools/program_seal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace zor::seal {
namespace {

using pe::kMachineAmd64;
using pe::kMachineI386;
using pe::testing::BuiltPe;
using pe::testing::BuiltResource;
using pe::testing::PeBuilder;

// Windows resource type number for RCDATA, used both for the seal and for the builder's other data
// resource.
constexpr std::uint16_t kRcData = 10;

std::vector<std::byte> Filled(std::size_t size, std::uint8_t value)
{
    return std::vector<std::byte>(size, std::byte{value});
}

// A program with a dialog, a manifest, another RCDATA and the seal's resource
// of the given size and languages.
BuiltPe BuildProgram(std::uint16_t machine, std::size_t sealSize = PAYLOAD_SEAL_SIZE,
                std::vector<std::uint16_t> languages = {0x0409})
{
    // A dialog (type 5), an RCDATA with id 200 and a manifest (type 24) come first. The seal is
    // then not the only RCDATA entry, so it must be told apart by its id.
    std::vector<BuiltResource> resources = {
        {std::uint16_t{5}, std::uint16_t{101}, 0x0409, Filled(40, 0x11)},
        {std::uint16_t{kRcData}, std::uint16_t{200}, 0x0409, Filled(8, 0x22)},
        {std::uint16_t{24}, std::uint16_t{1}, 0x0409, Filled(30, 0x33)},
    };
    // One zero-filled seal entry of sealSize bytes per language. Two languages produce a program
    // that FindSealSite refuses.
    for (std::uint16_t language : languages)
        resources.push_back({std::uint16_t{kRcData}, std::uint16_t{IDR_PAYLOAD_SEAL}, language, Filled(sealSize, 0)});
    return PeBuilder().Build(machine, resources);
}

std::span<const std::uint8_t> Bytes(const BuiltPe &pe)
{
    // Views the built bytes as uint8_t, the element type FindSealSite takes, without copying them.
    return {reinterpret_cast<const std::uint8_t *>(pe.bytes.data()), pe.bytes.size()};
}

TEST(SealSite, IsTheSealResourcesDataInBothKindsOfProgram)
{
    // Covers both 32-bit (PE32) and 64-bit (PE32+) optional headers.
    for (std::uint16_t machine : {kMachineI386, kMachineAmd64}) {
        const BuiltPe pe = BuildProgram(machine);
        auto site = FindSealSite(Bytes(pe));
        // On failure, prints the error string that FindSealSite returned.
        ASSERT_TRUE(std::holds_alternative<SealSite>(site)) << std::get<std::string>(site);
        const SealSite &found = std::get<SealSite>(site);
        // The seal is the data of the last data entry (the builder writes
        // them in the order given); the checksum follows the header's fields.
        const std::size_t sealEntry = pe.dataEntries.back();
        // Builds the RVA from the low three bytes of the data entry's first dword; the top byte is
        // left out.
        const std::uint32_t rva = static_cast<std::uint32_t>(pe.bytes[sealEntry]) |
                                  static_cast<std::uint32_t>(pe.bytes[sealEntry + 1]) << 8 |
                                  static_cast<std::uint32_t>(pe.bytes[sealEntry + 2]) << 16;
        // The file offset is the section's file offset plus the RVA's distance from the section's
        // RVA.
        EXPECT_EQ(found.offset, pe.section + (rva - PeBuilder::kSectionRva));
        EXPECT_EQ(found.size, std::size_t{PAYLOAD_SEAL_SIZE});
        // The CheckSum field lies 64 bytes into the optional header in both PE32 and PE32+.
        EXPECT_EQ(found.checksumOffset, pe.optionalHeader + 64);
        // The builder writes no certificate, so the file is not reported as signed.
        EXPECT_FALSE(found.signedFile);
    }
}

TEST(SealSite, ProgramsThatCannotTakeASeal)
{
    struct Case {
        const char *name;
        BuiltPe pe;
        const char *error;
    };
    // Only a dialog, with no RCDATA resource at all.
    BuiltPe noSeal = PeBuilder().Build(kMachineAmd64, {{std::uint16_t{5}, std::uint16_t{101}, 0x0409, Filled(4, 1)}});
    BuiltPe outside = BuildProgram(kMachineAmd64);
    // Points the seal's data entry at RVA 0x7FFF0000, far beyond any byte the file holds.
    outside.PutDword(outside.dataEntries.back(), 0x7FFF0000);
    BuiltPe loop = BuildProgram(kMachineI386);
    // In a PE resource directory, the high bit of an entry's offset marks a subdirectory. The
    // RCDATA type entry now points to a subdirectory at 0x7FFF, outside the section, which must be
    // reported as damaged.
    for (std::size_t entry : loop.typeEntries) {
        if (loop.bytes[entry] == std::byte{kRcData})
            loop.PutDword(entry + 4, 0x80000000u | 0x7FFF);
    }
    BuiltPe notPe = BuildProgram(kMachineI386);
    // Overwrites the four-byte signature at the PE header's offset with a different value.
    notPe.PutDword(notPe.peHeader, 0x00004551);
    std::vector<Case> cases;
    cases.push_back({"no seal resource", std::move(noSeal), "reserves no payload seal"});
    cases.push_back({"a seal of the wrong size", BuildProgram(kMachineAmd64, 100), "holds 100 bytes"});
    cases.push_back({"two languages of it", BuildProgram(kMachineI386, PAYLOAD_SEAL_SIZE, {0x0409, 0x0407}),
                     "2 languages"});
    cases.push_back({"data outside the file", std::move(outside), "outside the file"});
    cases.push_back({"a directory outside the section", std::move(loop), "damaged"});
    cases.push_back({"not a PE file", std::move(notPe), "no PE header"});
    // Each case must yield an error string that contains its phrase, never a site.
    for (const Case &c : cases) {
        auto site = FindSealSite(Bytes(c.pe));
        ASSERT_TRUE(std::holds_alternative<std::string>(site)) << c.name;
        EXPECT_NE(std::get<std::string>(site).find(c.error), std::string::npos)
            << c.name << ": " << std::get<std::string>(site);
    }
    // Cut anywhere in its headers or resources, a program is refused, never
    // read past its end.
    const BuiltPe whole = BuildProgram(kMachineAmd64);
    // Prefixes of length 0, 7, 14 and so on, up to just below the full size, each land at a
    // different point in the headers or resources. Every one must be refused.
    for (std::size_t size = 0; size < whole.bytes.size(); size += 7)
        EXPECT_TRUE(std::holds_alternative<std::string>(FindSealSite(Bytes(whole).first(size)))) << size;
}

TEST(SealSite, SaysWhenTheProgramIsSigned)
{
    BuiltPe pe = BuildProgram(kMachineAmd64);
    // The certificate entry gets an offset at the file's end and a size of 0x400 that the file
    // does not hold. The site is still found and marked as signed.
    pe.PutDword(pe.certificateEntry, static_cast<std::uint32_t>(pe.bytes.size()));
    pe.PutDword(pe.certificateEntry + 4, 0x400);
    auto site = FindSealSite(Bytes(pe));
    ASSERT_TRUE(std::holds_alternative<SealSite>(site));
    EXPECT_TRUE(std::get<SealSite>(site).signedFile);
}

TEST(PeChecksum, FoldsTheCarryAndSkipsItsOwnField)
{
    // 0x0001 + 0xFFFF folds to 0x0001, + 0x0002 = 3, + the length 8 = 11; the
    // field at 4 does not count.
    const std::uint8_t image[] = {0x01, 0x00, 0xFF, 0xFF, 0x99, 0x99, 0x99, 0x99, 0x02};
    EXPECT_EQ(PeChecksum(std::span(image).first(8), 4), 0x0001u + 8);
    // With the ninth byte, the odd trailing byte counts as the word 0x0002 and the length becomes
    // 9, so the sum is 1 + 2 + 9 = 12.
    EXPECT_EQ(PeChecksum(image, 4), 0x0001u + 0x0002 + 9);
}

// The linker writes the checksum of the Windows programs: ours agrees.
TEST(PeChecksum, AgreesWithTheLinkerOnTheWindowsPrograms)
{
    int checked = 0;
    // Either Windows build may be absent; a missing one is skipped.
    for (const char *path : {ZOR_WINDOWS_PROGRAM_x64, ZOR_WINDOWS_PROGRAM_x86}) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            continue;
        std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto site = FindSealSite(image);
        ASSERT_TRUE(std::holds_alternative<SealSite>(site)) << path << ": " << std::get<std::string>(site);
        const std::size_t at = std::get<SealSite>(site).checksumOffset;
        // Assembled little-endian. The top byte is cast to uint32_t because a uint8_t promotes to
        // int, and a byte of 0x80 or more shifted by 24 would not fit in an int.
        const std::uint32_t stored = image[at] | image[at + 1] << 8 | image[at + 2] << 16 |
                                     static_cast<std::uint32_t>(image[at + 3]) << 24;
        // A stored zero would mean the linker wrote no checksum, leaving nothing to agree with.
        EXPECT_NE(stored, 0u) << path;
        EXPECT_EQ(PeChecksum(image, at), stored) << path;
        checked++;
    }
    // The test is skipped only when neither program exists.
    if (checked == 0)
        GTEST_SKIP() << "no Windows build (packaging/windows/build.sh)";
}

TEST(Seal, ReadsBackWhatIsMade)
{
    std::array<SealEntry, 3> entries;
    for (std::size_t i = 0; i < 3; ++i) {
        entries[i].name = kPayloadNames[i];
        // Each entry gets a distinct size and hash byte, so a mixed-up entry would show. Entry
        // two's size is 0x01020304 × 2 = 0x02040608.
        entries[i].size = 0x01020304u * static_cast<std::uint32_t>(i + 1);
        entries[i].sha256.fill(static_cast<std::uint8_t>(0xA0 + i));
    }
    const SealBytes seal = MakeSeal(entries);
    // The header is the characters ZORSEAL followed by version byte 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(seal.data()), 8), std::string("ZORSEAL\x01", 8));
    // The second entry's size, little-endian, at 8 + 52 + 16.
    EXPECT_EQ(seal[76], 0x08);
    // 0x02040608 is stored as 08 06 04 02 in bytes 76 to 79.
    EXPECT_EQ(seal[79], 0x02);
    auto read = ReadSeal(seal);
    ASSERT_TRUE((std::holds_alternative<std::array<SealEntry, 3>>(read)));
    const auto &back = std::get<std::array<SealEntry, 3>>(read);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].name, entries[i].name);
        EXPECT_EQ(back[i].size, entries[i].size);
        EXPECT_EQ(back[i].sha256, entries[i].sha256);
    }
    // An all-zero seal, like the zero-filled one a fresh build carries, reads as monostate. A
    // single non-zero byte turns it into an error string.
    SealBytes zeros{};
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ReadSeal(zeros)));
    zeros[100] = 1;
    EXPECT_TRUE(std::holds_alternative<std::string>(ReadSeal(zeros)));
}

// zor-pack as a vendor runs it, on a program file built here.
class SealCommand : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the Xs in place with a unique name.
        char folder[] = "/tmp/zor-seal.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        // ZOR.ex_ holds 26 bytes, ZOR.hl_ 4 and ZOR.cn_ none. These are the sizes that --show-seal
        // prints later.
        Write("ZOR.ex_", "the program's packed bytes");
        Write("ZOR.hl_", "help");
        Write("ZOR.cn_", "");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void Write(const std::string &name, const std::string &text) const
    {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    void WriteProgram(const BuiltPe &pe) const
    {
        // Overwrites zor-setup.exe on each call.
        std::ofstream(folder_ / "zor-setup.exe", std::ios::binary)
            .write(reinterpret_cast<const char *>(pe.bytes.data()), static_cast<std::streamsize>(pe.bytes.size()));
    }
    std::vector<std::uint8_t> ProgramFile() const
    {
        std::ifstream in(folder_ / "zor-setup.exe", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs zor-pack with the arguments in the folder: its exit code, and its
    // output and errors in `output`.
    int Run(const std::string &arguments, std::string &output) const
    {
        // Runs in the temporary folder, with 2>&1 folding zor-pack's errors into the same pipe as
        // its output.
        const std::string command = "cd '" + folder_.string() + "' && '" + ZOR_PACK_PROGRAM + "' " + arguments + " 2>&1";
        FILE *pipe = popen(command.c_str(), "r");
        output.clear();
        char buffer[512];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        int status = pipe != nullptr ? pclose(pipe) : -1;
        // A failed popen gives status -1, which is not a normal exit, so the result is -1. Death
        // by a signal also gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path folder_;
};

TEST_F(SealCommand, SealsInPlaceWithTheChecksumAndShowsTheSeal)
{
    const BuiltPe pe = BuildProgram(kMachineAmd64);
    WriteProgram(pe);
    std::string output;
    // A fresh build's zero-filled seal is reported as not sealed.
    ASSERT_EQ(Run("--show-seal zor-setup.exe", output), 0) << output;
    EXPECT_EQ(output, "zor-setup.exe: not sealed\n");

    // The files are given in the order the seal requires: ex, hl, cn.
    ASSERT_EQ(Run("--seal zor-setup.exe ZOR.ex_ ZOR.hl_ ZOR.cn_", output), 0) << output;
    const std::vector<std::uint8_t> sealed = ProgramFile();
    // Sealing is done in place, so the file keeps its size.
    ASSERT_EQ(sealed.size(), pe.bytes.size());
    const SealSite site = std::get<SealSite>(FindSealSite(sealed));
    // Only the seal and the checksum changed.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        // Bytes inside the seal resource or the four checksum bytes are allowed to differ; every
        // other byte must match the build.
        const bool inSeal = i >= site.offset && i < site.offset + site.size;
        const bool inChecksum = i >= site.checksumOffset && i < site.checksumOffset + 4;
        if (!inSeal && !inChecksum) {
            ASSERT_EQ(sealed[i], static_cast<std::uint8_t>(pe.bytes[i])) << "byte " << i;
        }
    }
    const std::uint32_t stored = sealed[site.checksumOffset] | sealed[site.checksumOffset + 1] << 8 |
                                 sealed[site.checksumOffset + 2] << 16 |
                                 static_cast<std::uint32_t>(sealed[site.checksumOffset + 3]) << 24;
    // The stored checksum matches one recomputed over the sealed file, so zor-pack rewrote it
    // after writing the seal.
    EXPECT_EQ(stored, PeChecksum(sealed, site.checksumOffset));

    ASSERT_EQ(Run("--show-seal zor-setup.exe", output), 0) << output;
    // The sizes 26, 4 and 0 are the byte counts of the texts written in SetUp, each followed by
    // its SHA-256 digest in hex.
    EXPECT_EQ(output, "zor-setup.exe: sealed\n"
                      "  ZOR.ex_          26 bytes  sha256 "
                      "7ff57004544bc5b2fbd9bbd6b8253d18351d5c7a94cc309f4f15a3e51946a654\n"
                      "  ZOR.hl_           4 bytes  sha256 "
                      "106a5842fc5fce6f663176285ed1516dbb1e3d15c05abab12fdca46d60b539b7\n"
                      "  ZOR.cn_           0 bytes  sha256 "
                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n");
}

TEST_F(SealCommand, RefusesWhatItCannotSeal)
{
    struct Case {
        const char *name;
        BuiltPe pe;
        std::string arguments;
        const char *message;
    };
    BuiltPe signedProgram = BuildProgram(kMachineI386);
    // The certificate entry points at the old end of the file with a size of 8. The file then
    // grows by 8, so the certificate lies inside it.
    signedProgram.PutDword(signedProgram.certificateEntry, static_cast<std::uint32_t>(signedProgram.bytes.size()));
    signedProgram.PutDword(signedProgram.certificateEntry + 4, 8);
    signedProgram.bytes.resize(signedProgram.bytes.size() + 8);
    std::vector<Case> cases;
    cases.push_back({"signed", std::move(signedProgram), "zor-setup.exe ZOR.ex_ ZOR.hl_ ZOR.cn_",
                     "is signed: sealing would break its signature"});
    cases.push_back({"a seal resource of another size", BuildProgram(kMachineAmd64, 160),
                     "zor-setup.exe ZOR.ex_ ZOR.hl_ ZOR.cn_", "holds 160 bytes"});
    // The same files, but with ZOR.hl_ first.
    cases.push_back({"the files in another order", BuildProgram(kMachineAmd64), "zor-setup.exe ZOR.hl_ ZOR.ex_ ZOR.cn_",
                     "in the order ZOR.ex_ ZOR.hl_ ZOR.cn_"});
    // The message quotes the unreadable argument exactly as it was given.
    cases.push_back({"a payload file missing", BuildProgram(kMachineAmd64), "zor-setup.exe ZOR.ex_ ZOR.hl_ missing/ZOR.cn_",
                     "cannot read 'missing/ZOR.cn_'"});
    for (const Case &c : cases) {
        // Each case writes its own program over the last one, so every comparison below starts
        // from that case's bytes.
        WriteProgram(c.pe);
        std::string output;
        EXPECT_NE(Run("--seal " + c.arguments, output), 0) << c.name;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.name << ": " << output;
        const std::vector<std::uint8_t> after = ProgramFile();
        // A refused seal must leave the program byte for byte as it was written.
        EXPECT_TRUE(std::equal(after.begin(), after.end(), Bytes(c.pe).begin(), Bytes(c.pe).end()))
            << c.name << ": the program was changed";
    }
}

} // namespace
} // namespace zor::seal
