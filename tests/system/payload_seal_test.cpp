// A sealed program (its resources registered with a seal, as zor-pack --seal
// writes it into the Windows program) takes the payload it was sealed with
// and no other: a file that differs or is missing gets the copy box before
// anything is asked, created or started. While the folder question is up,
// the payload files are held open until they are expanded.

#include "system_fixture.h"

#include "src/common/payload_seal.h"
#include "src/common/sha256.h"
#include "src/platform/resources/module_resources.h"
#include "tests/e2e/child_process.h"
#include "tools/program_seal.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>

namespace zor::system_test {
namespace {

using e2e::ListFiles;

// The file's bytes, or "" when it cannot be read.
std::string Contents(const std::filesystem::path &path)
{
    return e2e::ReadFile(path).value_or("");
}

// Reads the whole file as raw bytes through a char buffer; a file that cannot be opened gives an
// empty vector, because the stream iterators then stop at once.
std::vector<std::byte> ReadBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
}

// Registered resources must outlive every registration.
void Register(std::vector<std::byte> bytes)
{
    // A deque is used because push_back on a deque leaves earlier elements where they are. Each
    // vector handed to RegisterProgramResources therefore stays valid for the rest of the process,
    // even after later registrations.
    static std::deque<std::vector<std::byte>> kept;
    kept.push_back(std::move(bytes));
    resources::RegisterProgramResources(kept.back());
}

// The seal of the payload files in the folder, as zor-pack --seal makes it.
seal::SealBytes SealOf(const std::filesystem::path &folder)
{
    // One entry per payload file, in the order of kPayloadNames, which is the order in which the
    // seal names the files.
    std::array<seal::SealEntry, 3> entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Through Contents, a missing or unreadable file is hashed as empty and recorded with size
        // 0.
        const std::string data = Contents(folder / seal::kPayloadNames[i]);
        entries[i].name = seal::kPayloadNames[i];
        entries[i].size = static_cast<std::uint32_t>(data.size());
        // The digest is computed over the whole file in a single Sha256Add call and written into
        // the entry's 32-byte field.
        SHA256_STATE sha;
        Sha256Start(&sha);
        Sha256Add(&sha, reinterpret_cast<const BYTE *>(data.data()), static_cast<DWORD>(data.size()));
        Sha256Finish(&sha, entries[i].sha256.data());
    }
    return seal::MakeSeal(entries);
}

// The payload files that the process holds open.
std::vector<std::string> HeldPayloadFiles()
{
    std::vector<std::string> held;
    // On Linux each entry of /proc/self/fd is a symlink to what that descriptor has open. A
    // descriptor whose link cannot be read sets error and is skipped.
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), error);
        const std::string name = target.filename().string();
        // Keeps seven-character names that start with "ZOR." and end in "_". These are the packed
        // names such as ZOR.ex_, never the expanded ZOR.exe.
        if (!error && name.size() == 7 && name.rfind("ZOR.", 0) == 0 && name.back() == '_')
            held.push_back(name);
    }
    // Sorted so that tests can compare with a fixed list whatever the descriptor order; a file
    // open twice appears twice.
    std::sort(held.begin(), held.end());
    return held;
}

// Patches the seal bytes inside a copy of the setup program's compiled resources and registers
// that copy as the program's resources.
class SealedProgram : public SystemTest {
  protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        original_ = ReadBytes(ZOR_SETUP_RES);
        // The seal must be the type 10 resource (kRcData in the tool tests) with id
        // IDR_PAYLOAD_SEAL, language 0, and exactly PAYLOAD_SEAL_SIZE bytes; otherwise SetUp
        // fails.
        auto parsed = resources::ParseResFile(original_);
        ASSERT_TRUE((std::holds_alternative<std::vector<resources::ResourceEntry>>(parsed)));
        const auto &entries = std::get<std::vector<resources::ResourceEntry>>(parsed);
        const resources::ResourceEntry *entry = resources::FindResource(
            entries, resources::NameOrId(std::uint16_t{10}), resources::NameOrId(std::uint16_t{IDR_PAYLOAD_SEAL}), 0);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->data.size(), std::size_t{PAYLOAD_SEAL_SIZE});
        // The offset is the pointer distance from the start of original_ to the entry's data.
        // RegisterSeal uses it to write a seal at the same place in a copy of those bytes.
        sealOffset_ = static_cast<std::size_t>(entry->data.data() - original_.data());
    }
    void TearDown() override
    {
        // Registers the unpatched bytes again, so the next test does not start with the seal this
        // one registered.
        Register(original_);
        SystemTest::TearDown();
    }
    void RegisterSeal(const seal::SealBytes &seal) const
    {
        // Starts from a fresh copy of original_ on each call, so the result differs from the
        // unpatched resources only in the seal bytes.
        std::vector<std::byte> bytes = original_;
        std::memcpy(bytes.data() + sealOffset_, seal.data(), seal.size());
        Register(std::move(bytes));
    }

  private:
    std::vector<std::byte> original_;
    std::size_t sealOffset_ = 0;
};

TEST_F(SealedProgram, InstallsItsOwnPayloadHoldingItUntilExpanded)
{
    // The seal is made from the work folder as it stands, so every file matches.
    RegisterSeal(SealOf(WorkFolder()));
    ASSERT_NE(CreateBackdrop(), nullptr);
    std::vector<std::string> heldAtQuestion;
    // Runs while the folder question is up. It records which packed files are open at that moment
    // and answers yes, so the install goes ahead.
    script_.onMessageBox = [&](const host::MessageBoxCall &) {
        heldAtQuestion = HeldPayloadFiles();
        return IDYES;
    };

    EXPECT_EQ(Press(IDC_CONTINUE), 0);

    // The folder question is the only box shown, so no copy box came before it.
    EXPECT_EQ(BoxesOf(script_), (std::vector<Box>{{kFolderQuestion, SETUP_TITLE, 0x24}}));
    // All three packed files are held during the question. The next check shows that none are held
    // once they are expanded.
    EXPECT_EQ(heldAtQuestion, (std::vector<std::string>{"ZOR.cn_", "ZOR.ex_", "ZOR.hl_"}));
    EXPECT_TRUE(HeldPayloadFiles().empty());
    const std::filesystem::path folder = OnDriveC("Program Files/ZOR");
    EXPECT_EQ(ListFiles(folder), "ZOR.cnt\nZOR.exe\nZOR.hlp\n");
    // The expanded program is byte for byte the demo program.
    EXPECT_EQ(Contents(folder / "ZOR.exe"), Contents(e2e::DemoProgram()));
    ASSERT_EQ(script_.launches.size(), 1u);
    EXPECT_EQ(script_.launches[0].file, "C:\\Program Files\\ZOR\\ZOR.exe");
}

// One way of breaking either the payload folder or its seal. The name is also the suffix of the
// test's name (see the generator at the end), so it uses only letters, digits and underscores, as
// gtest requires.
struct RefusedCase {
    const char *name;
    // Changes the payload folder or the seal made from it, before Continue.
    std::function<void(const std::filesystem::path &payload, seal::SealBytes &seal)> change;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const RefusedCase &c, std::ostream *out)
{
    *out << c.name;
}

class RefusedPayload : public SealedProgram, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPayload, GetsTheCopyBoxWithNothingAskedCreatedOrStarted)
{
    seal::SealBytes seal = SealOf(WorkFolder());
    // Each case alters only one of the two, the folder or the seal, after a matching seal has been
    // made.
    GetParam().change(WorkFolder(), seal);
    RegisterSeal(seal);
    ASSERT_NE(CreateBackdrop(), nullptr);
    // The snapshots are taken after the backdrop is created, so only what Continue does is
    // compared below.
    const std::string driveBefore = ListFiles(DriveC());
    const std::string payloadBefore = ListFiles(WorkFolder());
    // The single OK dismisses the copy box.
    script_.messageBoxAnswers = {IDOK};

    EXPECT_EQ(Press(IDC_CONTINUE), 0);

    // The copy failure box is the only one, so the folder question never appeared.
    EXPECT_EQ(BoxesOf(script_), (std::vector<Box>{{kCopyFailure, SETUP_ERROR_TITLE, 0x10}}));
    EXPECT_TRUE(script_.launches.empty());
    EXPECT_EQ(ListFiles(DriveC()), driveBefore);
    // No install folder was made, the payload folder is unchanged, no packed file stays open, and
    // the dialog is closed.
    EXPECT_FALSE(std::filesystem::exists(OnDriveC("Program Files/ZOR")));
    EXPECT_EQ(ListFiles(WorkFolder()), payloadBefore);
    EXPECT_TRUE(HeldPayloadFiles().empty());
    EXPECT_FALSE(DialogVisible());
}

void Rewrite(const std::filesystem::path &file, const std::function<void(std::string &)> &change)
{
    std::string data = Contents(file);
    change(data);
    // Truncates before writing, so a shorter result leaves no old tail behind.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << data;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPayload,
    ::testing::Values(
        RefusedCase{"OneByteFlippedInTheHelpFile",
                    [](const std::filesystem::path &p, seal::SealBytes &) {
                        // Flips the low bit of the middle byte. The size is unchanged, so only the
                        // hash differs.
                        Rewrite(p / "ZOR.hl_", [](std::string &d) { d[d.size() / 2] ^= 0x01; });
                    }},
        RefusedCase{"ProgramReplacedByAnotherPayloadFile",
                    [](const std::filesystem::path &p, seal::SealBytes &) {
                        // ZOR.ex_ now holds the help file's bytes: a real payload file under the
                        // wrong name.
                        std::filesystem::copy_file(p / "ZOR.hl_", p / "ZOR.ex_",
                                                   std::filesystem::copy_options::overwrite_existing);
                    }},
        RefusedCase{"SameSizeOtherBytes",
                    [](const std::filesystem::path &p, seal::SealBytes &) {
                        // Flips the top bit of the last byte; the size stays the same.
                        Rewrite(p / "ZOR.cn_", [](std::string &d) { d.back() ^= 0x80; });
                    }},
        RefusedCase{"OneByteLonger",
                    [](const std::filesystem::path &p, seal::SealBytes &) {
                        // Appends a zero byte, so the size is one more than the sealed size.
                        Rewrite(p / "ZOR.ex_", [](std::string &d) { d.push_back('\0'); });
                    }},
        RefusedCase{"ContentsFileMissing",
                    [](const std::filesystem::path &p, seal::SealBytes &) {
                        // The file is removed after the seal was made, so the seal names a file
                        // that is absent.
                        std::filesystem::remove(p / "ZOR.cn_");
                    }},
        RefusedCase{"PayloadFileIsAFolder",
                    [](const std::filesystem::path &p, seal::SealBytes &) {
                        std::filesystem::remove(p / "ZOR.hl_");
                        // A directory now stands where the sealed file was.
                        std::filesystem::create_directory(p / "ZOR.hl_");
                    }},
        RefusedCase{"SealOfAnotherVersion",
                    [](const std::filesystem::path &, seal::SealBytes &s) { s[7] = 2; }},
        RefusedCase{"SealNamingTheFilesInAnotherOrder",
                    [](const std::filesystem::path &, seal::SealBytes &s) {
                        // Swaps the first two 52-byte entries, bytes 8 to 59 and 60 to 111. The
                        // seal then names ZOR.hl_ before ZOR.ex_, each with its own size and hash
                        // intact.
                        std::swap_ranges(s.begin() + 8, s.begin() + 60, s.begin() + 60);
                    }},
        RefusedCase{"SealWithANameLongerThanItsField",
                    [](const std::filesystem::path &, seal::SealBytes &s) {
                        // Fills bytes 7 to 15 of the first entry's 16-byte name field with 'x',
                        // right after the seven characters of ZOR.ex_. The field then holds
                        // sixteen non-zero characters.
                        std::fill(s.begin() + 8 + 7, s.begin() + 8 + 16, std::uint8_t{'x'});
                    }}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

// A program that is not sealed installs the payload as it finds it.
TEST_F(SealedProgram, AnUnsealedProgramInstallsAChangedPayload)
{
    // This test registers no seal. ZOR.cn_ is overwritten with the help file's packed bytes.
    std::filesystem::copy_file(WorkFolder() / "ZOR.hl_", WorkFolder() / "ZOR.cn_",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_NE(CreateBackdrop(), nullptr);
    // Yes to the folder question.
    script_.messageBoxAnswers = {IDYES};

    EXPECT_EQ(Press(IDC_CONTINUE), 0);

    EXPECT_EQ(BoxesOf(script_), (std::vector<Box>{{kFolderQuestion, SETUP_TITLE, 0x24}}));
    // ZOR.cn_ now holds the help file, which records its last character:
    // expanded as ZOR.cnp.
    const std::filesystem::path folder = OnDriveC("Program Files/ZOR");
    EXPECT_EQ(ListFiles(folder), "ZOR.cnp\nZOR.exe\nZOR.hlp\n");
    // The expanded ZOR.cnp is the demo's help source.
    EXPECT_EQ(Contents(folder / "ZOR.cnp"), Contents(e2e::DemoSourceFolder() / "ZOR.hlp"));
    // The changed payload is still installed and started once.
    EXPECT_EQ(script_.launches.size(), 1u);
}

} // namespace
} // namespace zor::system_test
