// The setup dialog's template, compiled from res/setup.rc, reads back exactly
// as the dialog is meant to be: from the .res file and from the copy embedded
// in the program.
#include "resource_bytes.h"
#include "src/platform/resources/module_resources.h"

#include <gtest/gtest.h>

namespace zor::resources {
namespace {

using testing::ReadBytes;

// The dialog ID is looked up both in the compiled .res file and in the program's embedded
// resources.
constexpr std::uint16_t kSetupDialogId = 101;
constexpr std::uint16_t kEnglishUs = 1033;

// One row per control, compared field by field with the parsed items. classAtom is wrapped as an
// ordinal NameOrId, and text as a string title.
struct ExpectedItem {
    std::uint16_t id;
    std::uint16_t classAtom;
    std::int16_t x, y, cx, cy;
    std::uint32_t style;
    const char *text;
};

// Order matters: row i is checked against dialog.items[i], so rows must follow the template's
// control order, not the ID order.
const ExpectedItem kSetupItems[] = {
    {1005, kStaticAtom, 7, 7, 157, 50, 0x50020000,
     "Welcome to ZOR! This program will copy the ZOR executable files into a directory of your choice. It will "
     "then start ZOR itself, which will complete setup."},
    {1001, kEditAtom, 7, 80, 112, 12, 0x50810080, ""},
    {1003, kStaticAtom, 7, 60, 150, 17, 0x50020000, "Enter the directory to which you would like to install."},
    {1004, kButtonAtom, 32, 100, 52, 15, 0x50010001, "Continue"},
    {1006, kButtonAtom, 87, 100, 52, 15, 0x50010000, "Cancel"},
    {1002, kButtonAtom, 121, 80, 43, 12, 0x50010000, "Browse..."},
};

// Shared by the compiled-file, embedded and re-registered checks, so all three must yield the same
// template.
void ExpectSetupDialog(const ResourceEntry &entry)
{
    EXPECT_EQ(entry.language, kEnglishUs);
    auto parsed = ParseDialogTemplate(entry.data);
    // FAIL() returns only from this helper. That keeps std::get below from running on a
    // ParseError, while the calling test goes on marked failed.
    if (auto *error = std::get_if<ParseError>(&parsed))
        FAIL() << error->message;
    const DialogTemplate &dialog = std::get<DialogTemplate>(parsed);

    EXPECT_EQ(dialog.style, 0x90C00AC0u);
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
    EXPECT_EQ(dialog.cx, 171);
    EXPECT_EQ(dialog.cy, 122);
    // Menu and window class must parse as ordinal 0, not as an empty name.
    EXPECT_EQ(dialog.menu, NameOrId(std::uint16_t{0}));
    EXPECT_EQ(dialog.windowClass, NameOrId(std::uint16_t{0}));
    EXPECT_EQ(dialog.caption, "ZOR Setup");
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.faceName, "MS Sans Serif");

    // This is fatal here, so the loop never indexes past either array when the counts differ.
    ASSERT_EQ(dialog.items.size(), std::size(kSetupItems));
    for (std::size_t i = 0; i < dialog.items.size(); ++i) {
        // Failures are labelled by 1-based position; for example, index 2 reports "control 3", the
        // static text 1003.
        SCOPED_TRACE("control " + std::to_string(i + 1));
        const DialogItem &item = dialog.items[i];
        const ExpectedItem &expected = kSetupItems[i];
        EXPECT_EQ(item.id, expected.id);
        EXPECT_EQ(item.windowClass, NameOrId(expected.classAtom));
        EXPECT_EQ(item.x, expected.x);
        EXPECT_EQ(item.y, expected.y);
        EXPECT_EQ(item.cx, expected.cx);
        EXPECT_EQ(item.cy, expected.cy);
        EXPECT_EQ(item.style, expected.style);
        EXPECT_EQ(item.exStyle, 0u);
        // Even the edit box's empty text must come back as a string title, never as an ordinal.
        EXPECT_EQ(item.title, NameOrId(std::string(expected.text)));
        EXPECT_TRUE(item.creationData.empty());
    }
}

TEST(SetupResource, CompiledFileHoldsTheSetupDialogAndAnEmptySeal)
{
    const auto bytes = ReadBytes(ZOR_SETUP_RES);
    auto parsed = ParseResFile(bytes);
    // The streamed message is evaluated only when the assertion fails, that is, when the variant
    // holds a ParseError.
    ASSERT_TRUE(std::holds_alternative<std::vector<ResourceEntry>>(parsed)) << std::get<ParseError>(parsed).message;
    const auto &entries = std::get<std::vector<ResourceEntry>>(parsed);
    ASSERT_EQ(entries.size(), 2u);
    // Entry order is fixed: the dialog comes first and RCDATA second. The pointer check below
    // shows that entry data points into bytes rather than a copy.
    EXPECT_EQ(entries[0].type, NameOrId(kDialogType));
    EXPECT_EQ(entries[0].name, NameOrId(kSetupDialogId));
    // The template follows the two headers.
    EXPECT_EQ(entries[0].data.data(), bytes.data() + 64);
    // The payload seal: RCDATA 201, 164 bytes, all zeros (not sealed).
    EXPECT_EQ(entries[1].type, NameOrId(std::uint16_t{10}));
    EXPECT_EQ(entries[1].name, NameOrId(std::uint16_t{201}));
    EXPECT_EQ(entries[1].language, kEnglishUs);
    ASSERT_EQ(entries[1].data.size(), 164u);
    for (std::byte b : entries[1].data)
        EXPECT_EQ(b, std::byte{0});
}

TEST(SetupResource, CompiledDialogMatchesTheTemplateTable)
{
    const auto bytes = ReadBytes(ZOR_SETUP_RES);
    auto parsed = ParseResFile(bytes);
    ASSERT_TRUE(std::holds_alternative<std::vector<ResourceEntry>>(parsed)) << std::get<ParseError>(parsed).message;
    // A match needs type, ID and language all equal; the result is nullptr otherwise.
    const ResourceEntry *entry = FindResource(std::get<std::vector<ResourceEntry>>(parsed), kDialogType,
                                              kSetupDialogId, kEnglishUs);
    ASSERT_NE(entry, nullptr);
    ExpectSetupDialog(*entry);
}

TEST(SetupResource, EmbeddedDialogMatchesTheTemplateTable)
{
    // This is null when nothing usable is registered, as the registry test below shows for
    // malformed input.
    const std::vector<ResourceEntry> *entries = ProgramResources();
    ASSERT_NE(entries, nullptr);
    const ResourceEntry *entry = FindResource(*entries, kDialogType, kSetupDialogId, kEnglishUs);
    ASSERT_NE(entry, nullptr);
    ExpectSetupDialog(*entry);

    // The embedded bytes are the compiled file's.
    const auto bytes = ReadBytes(ZOR_SETUP_RES);
    auto parsed = ParseResFile(bytes);
    ASSERT_TRUE(std::holds_alternative<std::vector<ResourceEntry>>(parsed));
    const ResourceEntry *compiledEntry =
        FindResource(std::get<std::vector<ResourceEntry>>(parsed), kDialogType, kSetupDialogId, kEnglishUs);
    ASSERT_NE(compiledEntry, nullptr);
    // Both sides are copied into vectors so EXPECT_EQ compares contents, not views, and prints any
    // difference.
    const std::vector<std::byte> embedded(entry->data.begin(), entry->data.end());
    const std::vector<std::byte> compiled(compiledEntry->data.begin(), compiledEntry->data.end());
    EXPECT_EQ(embedded, compiled);
}

TEST(ProgramResourcesRegistry, MalformedResourcesAreReportedOnceAndReplaceable)
{
    // Static, so both buffers outlive this test while the registry stays process-wide.
    static const auto good = ReadBytes(ZOR_SETUP_RES);
    // At 40 bytes the file stops short of the 64-byte offset where the dialog's data begins, so
    // parsing must fail.
    static const std::vector<std::byte> bad(good.begin(), good.begin() + 40);

    ::testing::internal::CaptureStderr();
    RegisterProgramResources(bad);
    EXPECT_EQ(ProgramResources(), nullptr);
    // A second query must not repeat the report: the captured stderr below must hold exactly one
    // line.
    EXPECT_EQ(ProgramResources(), nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("resource"), std::string::npos) << said;

    // Registering good bytes afterwards replaces the failed registration.
    RegisterProgramResources(good);
    const std::vector<ResourceEntry> *entries = ProgramResources();
    ASSERT_NE(entries, nullptr);
    const ResourceEntry *entry = FindResource(*entries, kDialogType, kSetupDialogId, kEnglishUs);
    ASSERT_NE(entry, nullptr);
    ExpectSetupDialog(*entry);
}

}  // namespace
}  // namespace zor::resources
