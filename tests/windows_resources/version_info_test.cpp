// The version resource reader: the compiled script's version resource read
// field by field, a hand-made one with more than one table, and corrupt ones.
#include "version_info.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace zor::pe {
namespace {

using resources::testing::Bytes;
using testing::ErrorOf;

// Returns the first resource of version type in the compiled script, or an empty vector when there
// is none. The tests that use it then stop on ASSERT_FALSE(data.empty()) instead of failing on a
// parser message.
std::vector<std::byte> CompiledVersionResource()
{
    for (const auto &resource : testing::SetupWindowsResources()) {
        if (resource.type == NameOrId{kVersionType})
            return resource.data;
    }
    return {};
}

TEST(VersionInfo, TheCompiledScriptHoldsTheProjectVersionAndTheProductTexts)
{
    const auto data = CompiledVersionResource();
    ASSERT_FALSE(data.empty());
    const auto parsed = ParseVersionInfo(data);
    ASSERT_TRUE(std::holds_alternative<VersionInfo>(parsed)) << ErrorOf(parsed);
    const VersionInfo &info = std::get<VersionInfo>(parsed);
    const std::string version = std::string(ZOR_PROJECT_VERSION) + ".0";
    EXPECT_EQ(info.fixed.signature, kFixedFileInfoSignature);
    EXPECT_EQ(VersionText(info.fixed.fileVersionMs, info.fixed.fileVersionLs), version);
    EXPECT_EQ(VersionText(info.fixed.productVersionMs, info.fixed.productVersionLs), version);
    EXPECT_EQ(info.fixed.os, 0x40004u);
    EXPECT_EQ(info.fixed.type, 1u);
    const std::map<std::string, std::string> expected = {
        {"CompanyName", "The ZOR Team"},         {"FileDescription", "ZOR Setup"},      {"FileVersion", version},
        {"InternalName", "zor-setup"},           {"OriginalFilename", "zor-setup.exe"}, {"ProductName", "ZOR Setup"},
        {"ProductVersion", ZOR_PROJECT_VERSION},
    };
    // Exactly one string table is expected. Its key "040904B0" matches the translation pair
    // checked below, {0x409, 1200}, since 0x04B0 is 1200.
    ASSERT_EQ(info.strings.size(), 1u);
    EXPECT_EQ(info.strings.begin()->first, "040904B0");
    EXPECT_EQ(info.strings.begin()->second, expected);
    EXPECT_EQ(info.translations, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x409, 1200}}));
}

// A block written by hand: length, value length, type, key, padding, value,
// padding, children.
Bytes Block(std::u16string_view key, std::uint16_t type, const std::vector<std::byte> &value, std::uint16_t valueLength,
            const std::vector<Bytes> &children)
{
    // The length word is first written as 0 and patched once the body is complete, so it counts
    // the header, key, value and children but no padding after the last child. Alignment is
    // measured from this block's start. That matches the resource's own alignment because the root
    // starts at 0 and each child is placed on a DWORD boundary of its parent.
    Bytes body;
    // valueLength is passed apart from value, so a case can claim a length that the bytes do not
    // hold.
    body.Word(0).Word(valueLength).Word(type).Sz(key).AlignToDword();
    body.Raw(value);
    for (const Bytes &child : children) {
        body.AlignToDword();
        body.Raw(child.data);
    }
    body.data[0] = std::byte(body.data.size() & 0xFF);
    body.data[1] = std::byte(body.data.size() >> 8);
    return body;
}

Bytes String(std::u16string_view key, std::u16string_view text)
{
    Bytes value;
    value.Sz(text);
    // A text value's length counts UTF-16 units including the terminator. For example, "ZOR" gives
    // 4, stored as 8 bytes, and the empty text gives 1.
    return Block(key, 1, value.data, static_cast<std::uint16_t>(text.size() + 1), {});
}

std::vector<std::byte> FixedInfo(std::uint32_t fileMs, std::uint32_t fileLs)
{
    Bytes fixed;
    // Thirteen DWORDs, 52 bytes: the signature, the structure version, the file version pair, the
    // same pair again as the product version, then seven zeros.
    fixed.Dword(kFixedFileInfoSignature).Dword(0x10000).Dword(fileMs).Dword(fileLs).Dword(fileMs).Dword(fileLs);
    for (int i = 0; i < 7; ++i)
        fixed.Dword(0);
    return fixed.data;
}

TEST(VersionInfo, AHandMadeResourceWithTwoTablesAndOddLengthTexts)
{
    Bytes translation;
    translation.Word(0x407).Word(1252).Word(0x409).Word(1200);
    // The root's value is binary (type 0, 52 bytes). The grouping blocks have type 1 and an empty
    // value, which the parser accepts.
    const Bytes root = Block(
        u"VS_VERSION_INFO", 0, FixedInfo(0x00020003, 0x00040005), 52,
        {Block(u"StringFileInfo", 1, {}, 0,
               {Block(u"040704E4", 1, {}, 0, {String(u"ProductName", u"ZOR"), String(u"Comments", u"")}),
                Block(u"040904B0", 1, {}, 0, {String(u"ProductName", u"ZOR Setup \u00e9")})}),
         Block(u"VarFileInfo", 1, {}, 0,
               {Block(u"Translation", 0, translation.data, static_cast<std::uint16_t>(translation.data.size()), {})})});
    const auto parsed = ParseVersionInfo(root.data);
    ASSERT_TRUE(std::holds_alternative<VersionInfo>(parsed)) << ErrorOf(parsed);
    const VersionInfo &info = std::get<VersionInfo>(parsed);
    // 0x00020003 and 0x00040005 split into their high and low 16 bits: 2, 3, 4, 5.
    EXPECT_EQ(VersionText(info.fixed.fileVersionMs, info.fixed.fileVersionLs), "2.3.4.5");
    ASSERT_EQ(info.strings.size(), 2u);
    // "Comments" holds only a terminator, which reads back as an empty text. The two tables stay
    // apart because each is keyed by its own block key.
    EXPECT_EQ(info.strings.at("040704E4"),
              (std::map<std::string, std::string>{{"Comments", ""}, {"ProductName", "ZOR"}}));
    EXPECT_EQ(info.strings.at("040904B0").at("ProductName"), "ZOR Setup \u00e9");
    EXPECT_EQ(info.translations, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x407, 1252}, {0x409, 1200}}));
}

TEST(VersionInfo, EveryPrefixOfTheCompiledResourceIsAnError)
{
    const auto data = CompiledVersionResource();
    ASSERT_FALSE(data.empty());
    // Every truncation must fail, from 0 bytes up to one byte short. Below 2 bytes the root length
    // cannot be read; from 2 bytes on, the root claims more bytes than remain. Each message must
    // also stay on one line.
    for (std::size_t length = 0; length < data.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        const std::vector<std::byte> prefix(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string message = ErrorOf(ParseVersionInfo(prefix));
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(VersionInfo, LyingBlocksAreErrors)
{
    // Each case expects part of the message. For example, the deepest case puts "c" at depth 5
    // (root 1, StringFileInfo 2, "a" 3, "b" 4), one past the limit of 4. "ProductName" with value
    // length 40 claims 80 bytes in a block that holds none.
    const struct {
        const char *label;
        Bytes data;
        const char *message;
    } cases[] = {
        {"child longer than its parent",
         [] {
             Bytes root = Block(u"VS_VERSION_INFO", 0, FixedInfo(1, 0), 52,
                                {Block(u"StringFileInfo", 1, {}, 0, {Block(u"040904B0", 1, {}, 0, {})})});
             // The StringFileInfo block claims the whole resource and more.
             const std::size_t child = 6 + 32 + 2 + 52; // header, key, padding, value
             // The child's length word begins at byte 92, and its high byte is 0. Setting the low
             // byte to 0xF0 makes it claim 240 bytes, while only the 60 bytes of StringFileInfo
             // and its table follow.
             root.data[child] = std::byte{0xF0};
             return root;
         }(),
         "claims"},
        {"fixed information of the wrong size",
         Block(u"VS_VERSION_INFO", 0,
               [] {
                   auto fixed = FixedInfo(1, 0);
                   // Dropping the last DWORD leaves 48 bytes, also declared as the value length.
                   // Reading the block succeeds, and only the size check fails.
                   fixed.resize(48);
                   return fixed;
               }(),
               48, {}),
         "has 48 bytes, not 52"},
        {"wrong root key", Block(u"VS_VERSION", 0, FixedInfo(1, 0), 52, {}), "not \"VS_VERSION_INFO\""},
        {"unknown block", Block(u"VS_VERSION_INFO", 0, FixedInfo(1, 0), 52, {Block(u"Other", 1, {}, 0, {})}),
         "unknown block \"Other\""},
        {"value longer than its block",
         Block(u"VS_VERSION_INFO", 0, FixedInfo(1, 0), 52,
               {Block(u"StringFileInfo", 1, {}, 0,
                      {Block(u"040904B0", 1, {}, 0, {Block(u"ProductName", 1, {}, 40, {})})})}),
         "value of \"ProductName\""},
        {"binary string value",
         Block(u"VS_VERSION_INFO", 0, FixedInfo(1, 0), 52,
               {Block(u"StringFileInfo", 1, {}, 0,
                      {Block(u"040904B0", 1, {}, 0, {Block(u"ProductName", 0, {}, 0, {})})})}),
         "is not text"},
        {"nested too deep",
         Block(u"VS_VERSION_INFO", 0, FixedInfo(1, 0), 52,
               {Block(u"StringFileInfo", 1, {}, 0,
                      {Block(u"a", 1, {}, 0, {Block(u"b", 1, {}, 0, {Block(u"c", 1, {}, 0, {})})})})}),
         "nested deeper"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A substring match, so offsets and numbers around the expected words may change.
        const std::string message = ErrorOf(ParseVersionInfo(c.data.data));
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

} // namespace
} // namespace zor::pe
