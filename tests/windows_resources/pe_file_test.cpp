// The PE reader: the resources, sections and imports of a program file come
// back as they were put in, for both kinds of program file; a corrupt file is
// a one-line error. The checks of the setup program fail on exactly what a
// program lacks.
#include "pe_file.h"
#include "program_check.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace zor::pe {
namespace {

using testing::BuiltPe;
using testing::BuiltResource;
using testing::ErrorOf;
using testing::PeBuilder;
using testing::SetupWindowsResources;

struct MachineCase {
    const char *label;
    std::uint16_t machine;
    bool pe32Plus;
};

class PeRoundTrip : public ::testing::TestWithParam<MachineCase> {};

TEST_P(PeRoundTrip, EveryResourceComesBackWithItsTypeNameLanguageAndBytes)
{
    auto resources = SetupWindowsResources();
    // Names as strings as well as ids, and two languages of one resource.
    resources.push_back(BuiltResource{std::string("ZORDATA"), std::string("README"), 0x409, {std::byte{1}}});
    resources.push_back(BuiltResource{std::string("ZORDATA"), std::uint16_t{7}, 0x407, {std::byte{2}, std::byte{3}}});
    resources.push_back(BuiltResource{std::string("ZORDATA"), std::uint16_t{7}, 0x409, {}});
    const BuiltPe pe = PeBuilder().Build(GetParam().machine, resources);

    const auto parsed = ReadPeFile(pe.bytes);
    ASSERT_TRUE(std::holds_alternative<PeFile>(parsed)) << ErrorOf(parsed);
    const PeFile &file = std::get<PeFile>(parsed);
    EXPECT_EQ(file.machine, GetParam().machine);
    EXPECT_EQ(file.pe32Plus, GetParam().pe32Plus);
    EXPECT_EQ(file.subsystem, kSubsystemWindowsGui);
    ASSERT_EQ(file.resources.size(), resources.size());
    for (const BuiltResource &expected : resources) {
        bool found = false;
        for (const PeResource *resource : FindResources(file, expected.type, expected.name)) {
            if (resource->language != expected.language)
                continue;
            found = true;
            EXPECT_TRUE(
                std::equal(resource->data.begin(), resource->data.end(), expected.data.begin(), expected.data.end()));
        }
        EXPECT_TRUE(found) << "language " << expected.language;
    }
    EXPECT_EQ(FindResources(file, NameOrId{std::string("zordata")}, NameOrId{std::uint16_t{7}}).size(), 0u)
        << "names are compared exactly";
    EXPECT_EQ(FindResources(file, NameOrId{std::string("ZORDATA")}, NameOrId{std::uint16_t{7}}).size(), 2u);

    // What the hardening checks read.
    const std::uint16_t dll = kDynamicBase | kNxCompatible | (GetParam().pe32Plus ? kHighEntropyVa : 0);
    EXPECT_EQ(file.dllCharacteristics, dll);
    EXPECT_EQ(file.characteristics & kRelocationsStripped, 0);
    EXPECT_EQ(file.relocationsSize, 12u);
    EXPECT_EQ(file.certificatesSize, 0u);
    ASSERT_EQ(file.sections.size(), 4u);
    const std::vector<std::pair<std::string, std::uint32_t>> sections = {
        {".text", PeBuilder::kCodeCharacteristics},
        {".idata", PeBuilder::kDataCharacteristics},
        {".reloc", PeBuilder::kRelocationCharacteristics},
        {".rsrc", PeBuilder::kResourceCharacteristics},
    };
    for (std::size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(file.sections[i].name, sections[i].first);
        EXPECT_EQ(file.sections[i].characteristics, sections[i].second);
    }
    EXPECT_EQ(file.imports, (std::vector<std::string>{"KERNEL32.dll", "USER32.dll"}));
}

INSTANTIATE_TEST_SUITE_P(Machines, PeRoundTrip,
                         ::testing::Values(MachineCase{"x64", kMachineAmd64, true},
                                           MachineCase{"x86", kMachineI386, false}),
                         [](const auto &testCase) { return std::string(testCase.param.label); });

TEST(PeCheck, TheCompiledScriptPassesEveryCheckInAProgramOfEitherArchitecture)
{
    // The script compiled here carries the manifest generated for x64; its x86
    // twin differs in the manifest's architecture only, which must then fail.
    const BuiltPe x64 = PeBuilder().Build(kMachineAmd64, SetupWindowsResources());
    const auto parsed = ReadPeFile(x64.bytes);
    ASSERT_TRUE(std::holds_alternative<PeFile>(parsed)) << ErrorOf(parsed);
    const auto checks = CheckProgram(std::get<PeFile>(parsed), {Architecture::X64, ZOR_PROJECT_VERSION});
    EXPECT_GT(checks.size(), 30u);
    for (const EntryCheck &check : checks)
        EXPECT_TRUE(check.ok) << check.entry << ": expected " << check.expected << ", found " << check.found;

    const BuiltPe x86 = PeBuilder().Build(kMachineI386, SetupWindowsResources());
    std::vector<std::string> failed;
    for (const EntryCheck &check :
         CheckProgram(std::get<PeFile>(ReadPeFile(x86.bytes)), {Architecture::X86, ZOR_PROJECT_VERSION})) {
        if (!check.ok)
            failed.push_back(check.entry + ": " + check.found);
    }
    EXPECT_EQ(failed, std::vector<std::string>{"assemblyIdentity processorArchitecture: amd64"});
}

TEST(PeCheck, AProgramFileOfTheWrongKindFailsItsFirstChecks)
{
    const BuiltPe x86 = PeBuilder().Build(kMachineI386, SetupWindowsResources());
    const auto checks = CheckProgram(std::get<PeFile>(ReadPeFile(x86.bytes)), {Architecture::X64, "1.0.0"});
    ASSERT_GE(checks.size(), 2u);
    EXPECT_EQ(checks[0].entry, "machine");
    EXPECT_FALSE(checks[0].ok);
    EXPECT_EQ(checks[1].entry, "optional header");
    EXPECT_FALSE(checks[1].ok);
}

TEST(PeCheck, AProgramWithoutResourcesFailsTheDialogSealManifestAndVersionChecks)
{
    const BuiltPe pe = PeBuilder().Build(kMachineAmd64, {});
    std::vector<std::string> failed;
    for (const EntryCheck &check : CheckProgram(std::get<PeFile>(ReadPeFile(pe.bytes)), {Architecture::X64, "1.0.0"}))
        if (!check.ok)
            failed.push_back(check.entry);
    EXPECT_EQ(failed,
              (std::vector<std::string>{"setup dialog resource (type 5, id 101)",
                                        "payload seal resource (type 10, id 201)", "manifest resource ids",
                                        "manifest resource (type 24, id 1)", "version resource (type 16, id 1)"}));
}

// A change that weakens a built program, and the one check that must then
// fail with what it finds.
struct Weakening {
    const char *label;
    void (*apply)(BuiltPe &pe);
    const char *entry;
    const char *found;
};

void ClearDllCharacteristic(BuiltPe &pe, std::uint16_t flag)
{
    const auto value =
        static_cast<std::uint16_t>(std::to_integer<unsigned>(pe.bytes[pe.dllCharacteristics]) |
                                   (std::to_integer<unsigned>(pe.bytes[pe.dllCharacteristics + 1]) << 8));
    pe.PutWord(pe.dllCharacteristics, static_cast<std::uint16_t>(value & ~flag));
}

void PutText(BuiltPe &pe, std::size_t at, const char *text)
{
    for (; *text != '\0'; ++text, ++at)
        pe.bytes.at(at) = std::byte(static_cast<unsigned char>(*text));
    pe.bytes.at(at) = std::byte{0};
}

class WeakenedPe : public ::testing::TestWithParam<Weakening> {};

TEST_P(WeakenedPe, FailsExactlyTheCheckOfWhatItLacks)
{
    BuiltPe pe = PeBuilder().Build(kMachineAmd64, SetupWindowsResources());
    GetParam().apply(pe);
    const auto parsed = ReadPeFile(pe.bytes);
    ASSERT_TRUE(std::holds_alternative<PeFile>(parsed)) << ErrorOf(parsed);
    std::vector<std::string> failed;
    for (const EntryCheck &check : CheckProgram(std::get<PeFile>(parsed), {Architecture::X64, ZOR_PROJECT_VERSION}))
        if (!check.ok)
            failed.push_back(check.entry + ": " + check.found);
    EXPECT_EQ(failed, std::vector<std::string>{std::string(GetParam().entry) + ": " + GetParam().found});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WeakenedPe,
    ::testing::Values(
        Weakening{"NoAslr", [](BuiltPe &pe) { ClearDllCharacteristic(pe, kDynamicBase); }, "ASLR (dynamic base)",
                  "off"},
        Weakening{"NoHighEntropyAslr", [](BuiltPe &pe) { ClearDllCharacteristic(pe, kHighEntropyVa); },
                  "high-entropy ASLR", "off"},
        Weakening{"NoDep", [](BuiltPe &pe) { ClearDllCharacteristic(pe, kNxCompatible); }, "DEP (NX compatible)",
                  "off"},
        Weakening{"RelocationsStripped", [](BuiltPe &pe) { pe.PutWord(pe.fileCharacteristics, 0x0023); },
                  "base relocations", "stripped"},
        Weakening{"NoRelocations", [](BuiltPe &pe) { pe.PutDword(pe.relocationEntry + 4, 0); }, "base relocations",
                  "none"},
        Weakening{"WritableCode",
                  [](BuiltPe &pe) {
                      pe.PutDword(pe.sectionHeaders[0] + 36, PeBuilder::kCodeCharacteristics | kSectionWrite);
                  },
                  "sections both writable and executable", ".text"},
        Weakening{"ExecutableData",
                  [](BuiltPe &pe) {
                      pe.PutDword(pe.sectionHeaders[1] + 36, PeBuilder::kDataCharacteristics | kSectionExecute);
                  },
                  "sections both writable and executable", ".idata"},
        Weakening{"ExpansionLibraryBoundAtLoadTime", [](BuiltPe &pe) { PutText(pe, pe.importNames[1], "LZ32.dll"); },
                  "DLLs bound at load time that are not known DLLs", "LZ32.dll"},
        Weakening{"VisualStylesBoundAtLoadTime", [](BuiltPe &pe) { PutText(pe, pe.importNames[1], "uxtheme.DLL"); },
                  "DLLs bound at load time that are not known DLLs", "uxtheme.DLL"},
        Weakening{"AnUnexpectedSignature", [](BuiltPe &pe) { pe.PutDword(pe.certificateEntry + 4, 0x400); },
                  "certificate table (signature)", "present"}),
    [](const auto &testCase) { return std::string(testCase.param.label); });

TEST(PeCheck, ASignedProgramMustCarryItsSignature)
{
    BuiltPe pe = PeBuilder().Build(kMachineAmd64, SetupWindowsResources());
    ProgramExpectations expected{Architecture::X64, ZOR_PROJECT_VERSION, true};
    auto failedChecks = [&] {
        std::vector<std::string> failed;
        for (const EntryCheck &check : CheckProgram(std::get<PeFile>(ReadPeFile(pe.bytes)), expected))
            if (!check.ok)
                failed.push_back(check.entry + ": " + check.found);
        return failed;
    };
    EXPECT_EQ(failedChecks(), std::vector<std::string>{"certificate table (signature): absent"});
    pe.PutDword(pe.certificateEntry, static_cast<std::uint32_t>(pe.bytes.size()));
    pe.PutDword(pe.certificateEntry + 4, 0x400);
    EXPECT_EQ(failedChecks(), std::vector<std::string>{});
}

// A corruption of a built program file and the start of the error it must
// cause.
struct Corruption {
    const char *label;
    void (*apply)(BuiltPe &pe);
    const char *message;
};

class CorruptPe : public ::testing::TestWithParam<Corruption> {};

TEST_P(CorruptPe, IsAOneLineError)
{
    BuiltPe pe = PeBuilder().Build(kMachineAmd64, SetupWindowsResources());
    GetParam().apply(pe);
    const std::string message = ErrorOf(ReadPeFile(pe.bytes));
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CorruptPe,
    ::testing::Values(
        Corruption{"NoMz", [](BuiltPe &pe) { pe.PutWord(0, 0x4D5A); }, "no MZ signature"},
        Corruption{"PeHeaderPastTheEnd", [](BuiltPe &pe) { pe.PutDword(0x3C, 0x7FFFFFF0); }, "past the end"},
        Corruption{"NoPeSignature", [](BuiltPe &pe) { pe.PutDword(pe.peHeader, 0x00004551); }, "no PE signature"},
        Corruption{"UnknownOptionalHeader", [](BuiltPe &pe) { pe.PutWord(pe.optionalHeader, 0x107); },
                   "neither PE32 nor PE32+"},
        Corruption{"TooManySections", [](BuiltPe &pe) { pe.PutWord(pe.peHeader + 6, 0xFFFF); }, "section header"},
        Corruption{"ResourcesInNoSection", [](BuiltPe &pe) { pe.PutDword(pe.resourceEntry, 0x9000); },
                   "lies in no section"},
        Corruption{"ResourcesLongerThanTheirSection", [](BuiltPe &pe) { pe.PutDword(pe.resourceEntry + 4, 0x100000); },
                   "runs past the end"},
        Corruption{"SectionDataPastTheFileEnd", [](BuiltPe &pe) { pe.PutDword(pe.sectionHeader + 20, 0x100000); },
                   "past the end of the file"},
        Corruption{"TypeEntryThatIsData",
                   [](BuiltPe &pe) {
                       const std::size_t target = pe.typeEntries[0] + 4;
                       pe.PutDword(target, 0x7FFFFFFF & (std::to_integer<std::uint32_t>(pe.bytes[target]) |
                                                         (std::to_integer<std::uint32_t>(pe.bytes[target + 1]) << 8)));
                   },
                   "is data where a name directory belongs"},
        Corruption{"TypeEntryThatPointsBackAtTheRoot",
                   [](BuiltPe &pe) { pe.PutDword(pe.typeEntries[0] + 4, 0x80000000u); }, "below the language level"},
        Corruption{"LanguageEntryThatIsADirectory",
                   [](BuiltPe &pe) { pe.PutDword(pe.languageEntries[0] + 4, 0x80000000u); },
                   "below the language level"},
        Corruption{"LanguageThatIsAName", [](BuiltPe &pe) { pe.PutDword(pe.languageEntries[0], 0x80000000u); },
                   "has a name where a language id belongs"},
        Corruption{"DataOutsideTheSection", [](BuiltPe &pe) { pe.PutDword(pe.dataEntries[0], 0x0FFFFFF0); },
                   "lies in no section"},
        Corruption{"DataLongerThanTheSection", [](BuiltPe &pe) { pe.PutDword(pe.dataEntries[0] + 4, 0x10000000); },
                   "runs past the end"},
        Corruption{"NameStringPastTheSection", [](BuiltPe &pe) { pe.PutDword(pe.typeEntries[0], 0x8000FFF0u); },
                   "past the end"},
        Corruption{"ImportsInNoSection", [](BuiltPe &pe) { pe.PutDword(pe.importEntry, 0x9000); },
                   "lies in no section"},
        Corruption{"ImportNameInNoSection", [](BuiltPe &pe) { pe.PutDword(pe.importSection + 12, 0x9000); },
                   "lies in no section"},
        Corruption{"ImportDescriptorsWithoutTheEndOfZeros",
                   [](BuiltPe &pe) {
                       // The first descriptor starts 10 bytes before the end of the section.
                       const auto size = static_cast<std::uint32_t>(pe.importSectionEnd - pe.importSection);
                       pe.PutDword(pe.importEntry, PeBuilder::kImportRva + size - 10);
                   },
                   "runs past the end"},
        Corruption{"ImportNameWithoutEnd",
                   [](BuiltPe &pe) {
                       // The last name runs to the end of its section.
                       for (std::size_t at = pe.importNames[1]; at < pe.importSectionEnd; ++at)
                           pe.bytes[at] = std::byte{'x'};
                   },
                   "has no end"}),
    [](const auto &testCase) { return std::string(testCase.param.label); });

TEST(CorruptPe, EveryPrefixOfAProgramFileIsAnError)
{
    const BuiltPe pe = PeBuilder().Build(kMachineI386, SetupWindowsResources());
    for (std::size_t length = 0; length < pe.bytes.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        // A copy of exactly that length, so that the sanitizer sees any read
        // beyond it.
        const std::vector<std::byte> prefix(pe.bytes.begin(), pe.bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const auto parsed = ReadPeFile(prefix);
        ASSERT_FALSE(std::holds_alternative<PeFile>(parsed)) << "the resources lie at the end: none can be whole";
        EXPECT_EQ(ErrorOf(parsed).find('\n'), std::string::npos);
    }
}

TEST(CorruptPe, ADirectoryOfManyEntriesThatShareOneSubdirectoryIsBounded)
{
    // 200 types that all lead to one name directory of 200 names that all lead
    // to one language directory: 40000 resources from a few kilobytes, and
    // far more directory reads than the reader allows.
    constexpr std::uint16_t kCount = 200;
    BuiltPe pe = PeBuilder().Build(kMachineAmd64, {});
    BuiltPe section;
    const std::size_t names = 16 + 8 * kCount;
    const std::size_t languages = names + 16 + 8 * kCount;
    const std::size_t data = languages + 16 + 8;
    section.bytes.assign(data + 16 + 4, std::byte{0});
    section.PutWord(14, kCount);
    section.PutWord(names + 14, kCount);
    for (std::uint16_t i = 0; i < kCount; ++i) {
        section.PutDword(16 + 8 * i, i + 1u);
        section.PutDword(16 + 8 * i + 4, 0x80000000u | static_cast<std::uint32_t>(names));
        section.PutDword(names + 16 + 8 * i, i + 1u);
        section.PutDword(names + 16 + 8 * i + 4, 0x80000000u | static_cast<std::uint32_t>(languages));
    }
    section.PutWord(languages + 14, 1);
    section.PutDword(languages + 16, 0x409);
    section.PutDword(languages + 20, static_cast<std::uint32_t>(data));
    section.PutDword(data, PeBuilder::kSectionRva + static_cast<std::uint32_t>(data + 16));
    section.PutDword(data + 4, 4);

    pe.bytes.resize(pe.section);
    pe.bytes.insert(pe.bytes.end(), section.bytes.begin(), section.bytes.end());
    const auto size = static_cast<std::uint32_t>(section.bytes.size());
    pe.PutDword(pe.resourceEntry + 4, size);
    pe.PutDword(pe.sectionHeader + 8, size);
    pe.PutDword(pe.sectionHeader + 16, size);
    const std::string message = ErrorOf(ReadPeFile(pe.bytes));
    EXPECT_NE(message.find("more than 4096 directories"), std::string::npos) << message;
}

} // namespace
} // namespace zor::pe
