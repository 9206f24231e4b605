// Truncated and lying resource files and templates: every one is a ParseError
// with a one-line message, never a read out of bounds (the sanitizer build
// checks the latter).
#include "resource_bytes.h"
#include "src/platform/resources/res_file.h"

#include <gtest/gtest.h>

namespace zor::resources {
namespace {

using testing::Bytes;
using testing::ReadBytes;

// The message of a ParseError, or an empty string when parsing succeeded. ExpectOneLineError
// relies on that empty string to detect a parse that should have failed.
template <typename Result>
std::string ErrorOf(const std::variant<Result, ParseError> &parsed)
{
    if (const auto *error = std::get_if<ParseError>(&parsed))
        return error->message;
    return {};
}

// The context prefix names the parser that failed: "resource file" or "dialog template".
void ExpectOneLineError(const std::string &message, std::string_view context)
{
    EXPECT_FALSE(message.empty()) << "parsed without an error";
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_TRUE(message.starts_with(context)) << message;
}

// The setup resources' entries: the dialog, then the payload seal.
std::vector<ResourceEntry> SetupEntries(const std::vector<std::byte> &bytes)
{
    // A parse error gives an empty vector, so the callers' size assertions catch a setup file that
    // does not parse.
    auto parsed = ParseResFile(bytes);
    return std::holds_alternative<std::vector<ResourceEntry>>(parsed) ? std::get<std::vector<ResourceEntry>>(parsed)
                                                                      : std::vector<ResourceEntry>{};
}

TEST(MalformedResFile, EveryPrefixOfTheSetupResourcesButWholeEntriesIsAnError)
{
    const auto bytes = ReadBytes(ZOR_SETUP_RES);
    const std::vector<ResourceEntry> entries = SetupEntries(bytes);
    ASSERT_EQ(entries.size(), 2u);
    // The dialog's data, padded to a DWORD, ends where the seal's entry begins.
    const auto dialogEnd = static_cast<std::size_t>(entries[0].data.data() + entries[0].data.size() - bytes.data());
    // This rounds up to a multiple of 4. For example, a dialogEnd of 197 becomes 200, and 200
    // stays 200.
    const std::size_t firstEntryEnd = (dialogEnd + 3) & ~std::size_t{3};
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        // A copy of exactly that length, so that the sanitizer sees any read
        // beyond it.
        const std::vector<std::byte> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        auto parsed = ParseResFile(prefix);
        // The only prefixes that parse are 32 bytes, the leading empty entry, and the end of the
        // dialog's padded entry. Every other prefix shorter than the file must fail.
        if (length == 32 || length == firstEntryEnd) {
            // The leading empty entry alone is a resource file without
            // resources; with the dialog's entry, one with the dialog alone.
            ASSERT_TRUE(std::holds_alternative<std::vector<ResourceEntry>>(parsed)) << ErrorOf(parsed);
            EXPECT_EQ(std::get<std::vector<ResourceEntry>>(parsed).size(), length == 32 ? 0u : 1u);
            continue;
        }
        ExpectOneLineError(ErrorOf(parsed), "resource file");
    }
}

TEST(MalformedDialogTemplate, EveryPrefixOfTheSetupTemplateIsAnError)
{
    const auto bytes = ReadBytes(ZOR_SETUP_RES);
    const std::vector<ResourceEntry> entries = SetupEntries(bytes);
    ASSERT_FALSE(entries.empty());
    // The template is copied into a vector of its own, so that a read past its end leaves the
    // allocation and the sanitizer sees it.
    const std::vector<std::byte> dialog(entries[0].data.begin(), entries[0].data.end());
    // The whole template must parse first, so that the prefixes fail only because they are cut.
    ASSERT_EQ(std::holds_alternative<DialogTemplate>(ParseDialogTemplate(dialog)), true);
    for (std::size_t length = 0; length < dialog.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        const std::vector<std::byte> prefix(dialog.begin(), dialog.begin() + static_cast<std::ptrdiff_t>(length));
        ExpectOneLineError(ErrorOf(ParseDialogTemplate(prefix)), "dialog template");
    }
}

// said is a substring the error message must contain. It identifies which field the parser stopped
// at.
struct Case {
    const char *name;
    Bytes bytes;
    const char *said;  // part of the message
};

// A template header: style, no extended style, `count` items, 0,0 10x10.
Bytes Header(std::uint16_t count, std::uint32_t style = 0x80000000)
{
    Bytes t;
    t.Dword(style).Dword(0).Word(count).Word(0).Word(0).Word(10).Word(10);
    return t;
}

// An item header with the given id, before its class.
Bytes &Item(Bytes &t, std::uint16_t id)
{
    // DWORD alignment comes first because each item starts on a DWORD boundary; then come style,
    // extended style, x 1, y 1, 5x5 and the id.
    return t.AlignToDword().Dword(0x50000000).Dword(0).Word(1).Word(1).Word(5).Word(5).Word(id);
}

std::vector<Case> LyingTemplates()
{
    std::vector<Case> cases;
    {
        Bytes t = Header(0);
        t.Word(0xFFFF);
        cases.push_back({"menu ordinal without its id", t, "menu"});
    }
    {
        Bytes t = Header(0);
        t.Word(0).Word(0).Word('Z').Word('O').Word('R');
        cases.push_back({"caption without terminator", t, "caption"});
    }
    {
        // The added 0x40 in the style makes the parser read font fields after the caption, as this
        // case and the next expect.
        Bytes t = Header(0, 0x80000040);
        t.Word(0).Word(0).Word(0);
        cases.push_back({"font without its point size", t, "font point size"});
    }
    {
        Bytes t = Header(0, 0x80000040);
        t.Word(0).Word(0).Word(0).Word(8).Word('M').Word('S');
        cases.push_back({"face name without terminator", t, "font face name"});
    }
    {
        Bytes t = Header(2);
        t.Word(0).Word(0).Word(0);
        Item(t, 1).Ordinal(kButtonAtom).Sz(u"OK").Word(0);
        cases.push_back({"count larger than the items", t, "item 2 of 2"});
    }
    {
        // With a count of 65535 the parser must stop at the second item, the first one missing,
        // and report that item instead of walking the whole count.
        Bytes t = Header(0xFFFF);
        t.Word(0).Word(0).Word(0);
        Item(t, 1).Ordinal(kButtonAtom).Sz(u"OK").Word(0).Word(0);
        cases.push_back({"count of 65535 with one item", t, "item 2 of 65535"});
    }
    {
        Bytes t = Header(1);
        t.Word(0).Word(0).Word(0);
        // The creation data size 0xFFFF announces 65535 bytes, but only two words follow.
        Item(t, 1).Ordinal(kButtonAtom).Sz(u"OK").Word(0xFFFF).Word(1).Word(2);
        cases.push_back({"creation data longer than the data", t, "creation data"});
    }
    {
        Bytes t = Header(1);
        t.Word(0).Word(0).Word(0);
        Item(t, 1).Word(0xFFFF);
        cases.push_back({"class ordinal without its atom", t, "class"});
    }
    {
        Bytes t = Header(1);
        t.Word(0).Word(0).Word(0);
        Item(t, 1).Word('B').Word('U');
        cases.push_back({"class name without terminator", t, "class"});
    }
    {
        Bytes t = Header(1);
        t.Word(0).Word(0).Word(0);
        Item(t, 1).Ordinal(kButtonAtom).Word('O');
        cases.push_back({"title without terminator", t, "title"});
    }
    {
        Bytes t = Header(1);
        t.Word(0).Word(0).Word(0);
        Item(t, 1).Ordinal(kButtonAtom).Sz(u"OK");
        cases.push_back({"no creation data size", t, "creation data size"});
    }
    {
        // The header ends two bytes short of a DWORD boundary, where the data
        // ends too: the item's start lies beyond the end.
        Bytes t = Header(1);
        t.Word(0).Word(0).Sz(u"A");
        cases.push_back({"item start past the end", t, "item 1 of 1 start"});
    }
    {
        Bytes t;
        // A template that opens with 1 then 0xFFFF is reported as extended and refused, not read.
        t.Word(1).Word(0xFFFF).Dword(0).Dword(0).Dword(0);
        cases.push_back({"extended template", t, "extended"});
    }
    return cases;
}

TEST(MalformedDialogTemplate, LyingCountsAndLengthsAreErrors)
{
    for (const Case &c : LyingTemplates()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::byte> exact = c.bytes.data;
        const std::string message = ErrorOf(ParseDialogTemplate(exact));
        ExpectOneLineError(message, "dialog template");
        EXPECT_NE(message.find(c.said), std::string::npos) << message;
    }
}

std::vector<Case> LyingResFiles()
{
    using testing::ResFileStart;
    std::vector<Case> cases;
    {
        Bytes f;
        // The entry layout: data size, header size, type and name ordinals of 4 bytes each, then
        // four DWORDs, so 8 + 4 + 4 + 16 = 32. Only the type ordinal 1 differs from the empty
        // leading entry the parser requires.
        f.Dword(0).Dword(32).Ordinal(1).Ordinal(0).Dword(0).Dword(0).Dword(0).Dword(0);
        cases.push_back({"leading entry of another type", f, "empty 32-byte entry"});
    }
    {
        Bytes f;
        // Four bytes are too few even for the 32-byte leading entry.
        f.Word(0x05FF).Word(0x65FF);
        cases.push_back({"a 16-bit resource file", f, "too few"});
    }
    {
        Bytes f = ResFileStart();
        // The header claims 4096 bytes while only 16 follow; the message prints the claimed size.
        f.Dword(4).Dword(0x1000).Ordinal(5).Ordinal(101);
        cases.push_back({"header size past the end", f, "header size of 4096"});
    }
    {
        Bytes f = ResFileStart();
        // Entries after the leading one are numbered from 1, as "entry 2" below also shows.
        f.Dword(0).Dword(0).Dword(0).Dword(0).Dword(0).Dword(0).Dword(0).Dword(0);
        cases.push_back({"header size of zero", f, "entry 1"});
    }
    {
        // The names fit the data, not the header size.
        Bytes f = ResFileStart();
        // The header size of 20 covers the two sizes and both ordinals, but not the four trailing
        // DWORDs a 32-byte header holds.
        f.Dword(0).Dword(20).Ordinal(5).Ordinal(101).Dword(0).Dword(0).Dword(0).Dword(0);
        cases.push_back({"header size too small for its fields", f, "header"});
    }
    {
        Bytes f = ResFileStart();
        // The 16-byte header ends right after the type ordinal and the two characters, so the name
        // finds no terminator inside it.
        f.Dword(0).Dword(16).Ordinal(5).Word('N').Word('A').Dword(0).Dword(0).Dword(0).Dword(0);
        cases.push_back({"name running past the header", f, "name"});
    }
    {
        Bytes f = ResFileStart();
        // The message prints the size in decimal, and this file is only 64 bytes long.
        f.Dword(0xFFFFFFFF).Dword(32).Ordinal(5).Ordinal(101).Dword(0).Dword(0).Dword(0).Dword(0);
        cases.push_back({"data size of 4 GiB", f, "data size of 4294967295"});
    }
    {
        Bytes f = ResFileStart();
        // The header announces 8 bytes of data, but only one DWORD follows it.
        f.Dword(8).Dword(32).Ordinal(5).Ordinal(101).Dword(0).Dword(0).Dword(0).Dword(0).Dword(0);
        cases.push_back({"data one DWORD short", f, "data size of 8"});
    }
    {
        // A good entry, then a second whose header is cut short.
        Bytes f = ResFileStart();
        f.Dword(0).Dword(32).Ordinal(5).Ordinal(101).Dword(0).Dword(0).Dword(0).Dword(0);
        // The second entry's header stops after its type ordinal, 12 bytes into it.
        f.Dword(0).Dword(32).Ordinal(5);
        cases.push_back({"second entry cut", f, "entry 2"});
    }
    return cases;
}

TEST(MalformedResFile, LyingSizesAndNamesAreErrors)
{
    for (const Case &c : LyingResFiles()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::byte> exact = c.bytes.data;
        const std::string message = ErrorOf(ParseResFile(exact));
        ExpectOneLineError(message, "resource file");
        EXPECT_NE(message.find(c.said), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace zor::resources
