// A version resource is a tree of blocks. Each block: its length in bytes
// (itself and its children), the length of its value, its type (1: text, whose
// value length counts UTF-16 units; 0: binary, counted in bytes), its key (a
// zero-terminated UTF-16 string), padding to a DWORD, the value, padding to a
// DWORD, then its children, each starting on a DWORD boundary.
#include "version_info.h"

#include "src/platform/resources/byte_reader.h"
#include "src/platform/resources/utf16.h"

namespace zor::pe {
namespace {

using resources::detail::ByteReader;
using resources::detail::Fail;
using resources::detail::Hex;

constexpr int kMaxDepth = 4; // VS_VERSIONINFO, StringFileInfo, a table, a string

struct Block {
    std::string key;
    std::uint16_t type = 0;
    std::span<const std::byte> value;
    std::vector<Block> children;
};

// Reads the block at the reader's offset, which must lie within `data`.
Block ReadBlock(std::span<const std::byte> data, std::size_t offset, int depth)
{
    if (depth > kMaxDepth)
        Fail("version resource: blocks nested deeper than " + std::to_string(kMaxDepth) + " at offset " + Hex(offset));
    ByteReader lengthReader(data, "version resource");
    lengthReader.Seek(offset, "block");
    const std::uint16_t length = lengthReader.Word("block length");
    if (length > data.size() - offset)
        Fail("version resource: block at offset " + Hex(offset) + " claims " + std::to_string(length) +
             " bytes but only " + std::to_string(data.size() - offset) + " remain");
    // The block is read within the bytes it claims, so that nothing in it can
    // run on into the next one. Offsets stay relative to the resource, whose
    // DWORD alignment is what the padding follows.
    ByteReader in(data.first(offset + length), "version resource");
    in.Seek(offset + 2, "block");
    const std::uint16_t valueLength = in.Word("value length");
    Block block;
    block.type = in.Word("block type");
    if (block.type > 1)
        Fail("version resource: block at offset " + Hex(offset) + " has type " + std::to_string(block.type) +
             " (0 or 1 expected)");
    block.key = in.String("block key");
    in.AlignToDword("block value");
    const std::size_t valueBytes = block.type == 1 ? std::size_t{valueLength} * 2 : valueLength;
    block.value = in.Bytes(valueBytes, "value of \"" + block.key + "\"");
    while (true) {
        const std::size_t aligned = in.Offset() + ((4 - in.Offset() % 4) % 4);
        if (aligned >= offset + length)
            break;
        in.Seek(aligned, "child block");
        Block child = ReadBlock(data.first(offset + length), aligned, depth + 1);
        const std::size_t childLength =
            std::to_integer<std::size_t>(data[aligned]) | (std::to_integer<std::size_t>(data[aligned + 1]) << 8);
        if (childLength == 0)
            Fail("version resource: block at offset " + Hex(aligned) + " has length 0");
        in.Seek(aligned + childLength, "next block");
        block.children.push_back(std::move(child));
    }
    return block;
}

std::string Text(std::span<const std::byte> value)
{
    std::u16string units;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        const auto unit =
            static_cast<char16_t>(std::to_integer<unsigned>(value[i]) | (std::to_integer<unsigned>(value[i + 1]) << 8));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return resources::Utf16ToUtf8(units);
}

VersionInfo Interpret(const Block &root)
{
    if (root.key != "VS_VERSION_INFO")
        Fail("version resource: the root block is \"" + root.key + "\", not \"VS_VERSION_INFO\"");
    VersionInfo info;
    if (root.value.size() != 52)
        Fail("version resource: the fixed file information has " + std::to_string(root.value.size()) +
             " bytes, not 52");
    ByteReader fixed(root.value, "fixed file information");
    FixedFileInfo &f = info.fixed;
    for (std::uint32_t *field :
         {&f.signature, &f.structVersion, &f.fileVersionMs, &f.fileVersionLs, &f.productVersionMs, &f.productVersionLs,
          &f.flagsMask, &f.flags, &f.os, &f.type, &f.subtype, &f.dateMs, &f.dateLs})
        *field = fixed.Dword("field");

    for (const Block &child : root.children) {
        if (child.key == "StringFileInfo") {
            for (const Block &table : child.children) {
                auto &values = info.strings[table.key];
                for (const Block &string : table.children) {
                    if (string.type != 1)
                        Fail("version resource: the value \"" + string.key + "\" is not text");
                    if (!values.emplace(string.key, Text(string.value)).second)
                        Fail("version resource: the value \"" + string.key + "\" appears twice in " + table.key);
                }
            }
        } else if (child.key == "VarFileInfo") {
            for (const Block &var : child.children) {
                if (var.key != "Translation")
                    continue;
                ByteReader pairs(var.value, "Translation");
                while (!pairs.AtEnd()) {
                    const std::uint16_t language = pairs.Word("language");
                    info.translations.emplace_back(language, pairs.Word("code page"));
                }
            }
        } else {
            Fail("version resource: unknown block \"" + child.key + "\"");
        }
    }
    return info;
}

} // namespace

std::variant<VersionInfo, resources::ParseError> ParseVersionInfo(std::span<const std::byte> data)
{
    return resources::detail::Guarded<VersionInfo>([data] { return Interpret(ReadBlock(data, 0, 1)); });
}

std::string VersionText(std::uint32_t ms, std::uint32_t ls)
{
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
}

} // namespace zor::pe
