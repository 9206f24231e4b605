// The manifest checks: the generated manifest passes entry by entry; each
// entry that Windows would read differently (or not at all) fails on its own;
// XML that Windows cannot read is an error before any entry is looked at, and
// fails the program's checks.
#include "manifest.h"
#include "program_check.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace zor::pe {
namespace {

using testing::AsBytes;
using testing::PeBuilder;
using testing::SetupManifest;

const ManifestExpectations kExpected{std::string(ZOR_PROJECT_VERSION) + ".0", "amd64"};

std::vector<ManifestElement> Parsed(const std::string &xml)
{
    auto parsed = ParseManifest(xml);
    if (const auto *error = std::get_if<ManifestError>(&parsed))
        throw std::runtime_error(error->message);
    return std::get<std::vector<ManifestElement>>(std::move(parsed));
}

std::vector<std::string> FailedEntries(const std::string &xml, const ManifestExpectations &expected = kExpected)
{
    std::vector<std::string> failed;
    for (const EntryCheck &check : CheckSetupManifest(Parsed(xml), expected)) {
        if (!check.ok)
            failed.push_back(check.entry);
    }
    return failed;
}

// The manifest with the one occurrence of `from` replaced by `to`.
std::string Edited(std::string xml, const std::string &from, const std::string &to)
{
    const auto at = xml.find(from);
    if (at == std::string::npos || xml.find(from, at + 1) != std::string::npos)
        throw std::runtime_error("\"" + from + "\" is not in the manifest exactly once");
    return xml.replace(at, from.size(), to);
}

TEST(Manifest, TheGeneratedManifestHoldsEveryEntry)
{
    const auto checks = CheckSetupManifest(Parsed(SetupManifest()), kExpected);
    std::vector<std::string> entries;
    for (const EntryCheck &check : checks) {
        EXPECT_TRUE(check.ok) << check.entry << ": expected " << check.expected << ", found " << check.found;
        entries.push_back(check.entry);
    }
    for (const char *entry : {"requestedExecutionLevel level", "requestedExecutionLevel uiAccess", "supportedOS Id",
                              "dpiAware", "dpiAwareness", "activeCodePage", "common controls publicKeyToken"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), entry), entries.end()) << entry;
}

struct Edit {
    const char *label;
    std::string from;
    std::string to;
    std::vector<std::string> failed;
};

class ManifestEdit : public ::testing::TestWithParam<Edit> {};

TEST_P(ManifestEdit, FailsExactlyTheEntryItBreaks)
{
    EXPECT_EQ(FailedEntries(Edited(SetupManifest(), GetParam().from, GetParam().to)), GetParam().failed);
}

const char kDpiAwareOpen[] = "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">";
const char kActiveCodePage[] =
    "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>";
const char kWindows10[] = "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>";

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestEdit,
    ::testing::Values(
        Edit{"AsInvoker", "level=\"requireAdministrator\"", "level=\"asInvoker\"", {"requestedExecutionLevel level"}},
        Edit{"UiAccess", "uiAccess=\"false\"", "uiAccess=\"true\"", {"requestedExecutionLevel uiAccess"}},
        // Without its namespace the element is in the asm.v3 default one,
        // where Windows does not look for it.
        Edit{"DpiAwareWithoutItsNamespace", kDpiAwareOpen, "<dpiAware>", {"dpiAware"}},
        Edit{"PerMonitorV1Fallback", "PerMonitorV2, System", "PerMonitorV2, PerMonitor", {"dpiAwareness"}},
        Edit{"DpiAwarePerMonitor", ">true</dpiAware>", ">true/pm</dpiAware>", {"dpiAware"}},
        // The system's code page: best fit turns names outside it into
        // look-alikes.
        Edit{"NoActiveCodePage", kActiveCodePage, "", {"activeCodePage"}},
        Edit{"ActiveCodePageOfTheSystem", ">UTF-8</activeCodePage>", ">Legacy</activeCodePage>", {"activeCodePage"}},
        Edit{"ActiveCodePageInThe2016Namespace", "SMI/2019/WindowsSettings", "SMI/2016/WindowsSettings",
             {"activeCodePage"}},
        Edit{"NoWindows10", kWindows10, "", {"supportedOS Id"}},
        Edit{"Windows10Twice", kWindows10, std::string(kWindows10) + kWindows10, {"supportedOS Id"}},
        Edit{"OldCommonControls", "version=\"6.0.0.0\"", "version=\"5.82.0.0\"", {"common controls version"}},
        Edit{"WrongPublicKeyToken", "6595b64144ccf1df", "6595b64144ccf1d0", {"common controls publicKeyToken"}},
        Edit{"TrustInfoInAsmV1",
             "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">",
             "<trustInfo>",
             {"requestedExecutionLevel", "trustInfo"}},
        Edit{"NoManifestVersion", " manifestVersion=\"1.0\"", "", {"assembly manifestVersion"}}),
    [](const auto &testCase) { return std::string(testCase.param.label); });

TEST(Manifest, TheIdentityMustMatchTheBuildsVersionAndArchitecture)
{
    EXPECT_EQ(FailedEntries(SetupManifest(), {"9.9.9.9", "amd64"}),
              std::vector<std::string>{"assemblyIdentity version"});
    EXPECT_EQ(FailedEntries(SetupManifest(), {kExpected.version, "x86"}),
              std::vector<std::string>{"assemblyIdentity processorArchitecture"});
}

TEST(Manifest, XmlThatWindowsCannotReadIsAnError)
{
    const std::string good = SetupManifest();
    const struct {
        const char *label;
        std::string xml;
        const char *message;
    } cases[] = {
        {"unclosed element", Edited(good, "</assembly>", ""), "not well-formed"},
        {"mismatched end tag", Edited(good, "</dependency>", "</dependencies>"), "not well-formed"},
        {"unescaped ampersand", Edited(good, "<description>ZOR Setup", "<description>ZOR & Setup"), "not well-formed"},
        {"undeclared prefix", Edited(good, "<description>", "<asmv3:description>"), "not well-formed"},
        {"text before the declaration", " " + good, "not well-formed"},
        {"a second root element", good + "<assembly/>", "not well-formed"},
        {"another encoding", Edited(good, "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\""), "ISO-8859-1"},
        {"empty", "", "not well-formed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const auto parsed = ParseManifest(c.xml);
        ASSERT_TRUE(std::holds_alternative<ManifestError>(parsed));
        const std::string &message = std::get<ManifestError>(parsed).message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(Manifest, AProgramWithAMalformedManifestFailsItsChecks)
{
    auto resources = testing::SetupWindowsResources();
    for (auto &resource : resources) {
        if (resource.type == NameOrId{testing::kManifestType})
            resource.data = AsBytes(Edited(testing::AsText(resource.data), "</trustInfo>", "</trustinfo>"));
    }
    const auto pe = PeBuilder().Build(kMachineAmd64, resources);
    std::vector<std::string> failed;
    for (const EntryCheck &check :
         CheckProgram(std::get<PeFile>(ReadPeFile(pe.bytes)), {Architecture::X64, ZOR_PROJECT_VERSION})) {
        if (!check.ok)
            failed.push_back(check.entry + ": " + check.found.substr(0, 35));
    }
    EXPECT_EQ(failed, std::vector<std::string>{"manifest XML: the manifest is not well-formed XML"});
}

} // namespace
} // namespace zor::pe
