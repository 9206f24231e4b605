/*
 * Finds where a Windows program file holds the RCDATA resource reserved for the payload seal; also
 * builds, reads and hex-prints seals and computes the PE checksum. FindSealSite walks the MZ and
 * PE headers, the optional header's data directories and the section table. It then descends the
 * resource tree by type, name and language to one data entry, turning RVAs into file offsets
 * through the sections' raw data. Its SealSite carries that offset and size, the checksum field's
 * offset (which PeChecksum skips), and whether a certificate table is present. MakeSeal and
 * ReadSeal share one layout: the magic, then three entries, each a name, a little-endian size and
 * a digest.
 */
#include "program_seal.h"

#include "src/common/payload_seal.h"

#include <algorithm>
#include <cstring>

namespace zor::seal {
namespace {

constexpr std::uint16_t kRcDataType = 10;
// Indexes into the optional header's data directory table: 2 is the resource table and 4 the
// certificate table.
constexpr std::size_t kResourceDirectoryIndex = 2;
constexpr std::size_t kCertificateDirectoryIndex = 4;
// Directories nest three deep: type, name, language. A deeper chain is a
// loop or a damaged file.
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;

// The seal is the magic followed directly by the fixed-size entries, with nothing after them, and
// SealBytes has exactly that size.
static_assert(PAYLOAD_SEAL_SIZE == std::tuple_size_v<SealBytes>);
static_assert(PAYLOAD_SEAL_MAGIC_SIZE + PAYLOAD_SEAL_ENTRY_COUNT * PAYLOAD_SEAL_ENTRY_SIZE == PAYLOAD_SEAL_SIZE);

class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Has tests at first and then size <= size - at, so at + size never overflows. Word and Dword
    // check nothing themselves, so every read must follow a Has that covers it.
    bool Has(std::size_t at, std::size_t size) const { return at <= bytes_.size() && size <= bytes_.size() - at; }
    std::uint16_t Word(std::size_t at) const { return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8); }
    std::uint32_t Dword(std::size_t at) const
    {
        return static_cast<std::uint32_t>(Word(at)) | static_cast<std::uint32_t>(Word(at + 2)) << 16;
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

// Only raw file data is kept: an RVA maps to a file offset only where the section's bytes are
// stored in the file.
struct Section {
    std::uint32_t rva;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// The file offset of `size` bytes at `rva`, within one section's raw data.
std::optional<std::size_t> FileOffset(const std::vector<Section> &sections, std::uint32_t rva, std::uint32_t size)
{
    // The whole range must fit in one section. With rva 0x2000, raw size 0x400 and raw offset
    // 0x600, rva 0x2010 with size 0x10 gives 0x610, while the same rva with size 0x400 fails.
    for (const Section &section : sections) {
        if (rva >= section.rva && rva - section.rva < section.rawSize && size <= section.rawSize - (rva - section.rva))
            return static_cast<std::size_t>(section.rawOffset) + (rva - section.rva);
    }
    return std::nullopt;
}

} // namespace

std::variant<SealSite, std::string> FindSealSite(std::span<const std::uint8_t> image)
{
    Reader in(image);
    // 0x40 bytes cover the DOS header up to the PE header offset read at 0x3C.
    if (!in.Has(0, 0x40) || in.Word(0) != 0x5A4D)
        return std::string("not a Windows program (no MZ header)");
    const std::size_t pe = in.Dword(0x3C);
    // 24 bytes cover the signature and the 20-byte file header. From it, the section count (at +6)
    // and the optional header size (at +20) are read next.
    if (!in.Has(pe, 24) || in.Dword(pe) != 0x00004550)
        return std::string("not a Windows program (no PE header)");
    const std::size_t sectionCount = in.Word(pe + 6);
    const std::size_t optionalSize = in.Word(pe + 20);
    const std::size_t optional = pe + 24;
    if (!in.Has(optional, optionalSize) || optionalSize < 2)
        return std::string("the optional header lies outside the file");
    const std::uint16_t magic = in.Word(optional);
    if (magic != 0x10B && magic != 0x20B)
        return std::string("unknown optional header (magic ") + std::to_string(magic) + ")";
    const bool plus = magic == 0x20B;
    // The data directory count sits at 92 in a PE32 header and at 108 in PE32+, where several
    // fields before it are 64-bit.
    const std::size_t countAt = optional + (plus ? 108 : 92);
    if (countAt + 4 > optional + optionalSize)
        return std::string("the optional header is too short");
    // Only the 8-byte entries that fit in the declared header size are used. A PE32+ header of 240
    // bytes leaves (240 - 108 - 4) / 8 = 16.
    const std::size_t directoryCount =
        std::min<std::size_t>(in.Dword(countAt), (optional + optionalSize - countAt - 4) / 8);
    // A directory past that count reads as absent, {0, 0}.
    auto directory = [&](std::size_t index) -> std::pair<std::uint32_t, std::uint32_t> {
        if (index >= directoryCount)
            return {0, 0};
        return {in.Dword(countAt + 4 + 8 * index), in.Dword(countAt + 8 + 8 * index)};
    };

    SealSite site;
    site.checksumOffset = optional + 64;
    const auto [certificateOffset, certificateSize] = directory(kCertificateDirectoryIndex);
    // A non-zero certificate entry marks the file as signed.
    site.signedFile = certificateOffset != 0 || certificateSize != 0;

    const std::size_t sectionTable = optional + optionalSize;
    if (!in.Has(sectionTable, 40 * sectionCount))
        return std::string("the section table lies outside the file");
    std::vector<Section> sections;
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::size_t header = sectionTable + 40 * i;
        // Each section header is 40 bytes, with the virtual address at +12, the raw size at +16
        // and the raw offset at +20.
        Section section{in.Dword(header + 12), in.Dword(header + 16), in.Dword(header + 20)};
        // Checking every section here makes any offset FileOffset returns readable from image.
        if (!in.Has(section.rawOffset, section.rawSize))
            return std::string("a section lies outside the file");
        sections.push_back(section);
    }

    const auto [resourceRva, resourceSize] = directory(kResourceDirectoryIndex);
    if (resourceRva == 0 || resourceSize == 0)
        return std::string("the program has no resources");
    const std::optional<std::size_t> root = FileOffset(sections, resourceRva, resourceSize);
    if (!root)
        return std::string("the resource directory lies outside the file");
    // The reader is cut to the resource table's size, so directory offsets are relative to its
    // root and cannot reach past it.
    Reader resources(image.subspan(*root, resourceSize));

    // The entries of a directory at `at` (relative to the root) with that id:
    // the field after the id of each, relative to the root.
    auto entriesWithId = [&](std::uint32_t at, std::optional<std::uint16_t> id) -> std::optional<std::vector<std::uint32_t>> {
        // A directory has a 16-byte header whose last two words count its named and id entries.
        // Its 8-byte entries follow, named ones first.
        if (!resources.Has(at, 16))
            return std::nullopt;
        const std::size_t named = resources.Word(at + 12);
        const std::size_t ids = resources.Word(at + 14);
        if (!resources.Has(at + 16, 8 * (named + ids)))
            return std::nullopt;
        std::vector<std::uint32_t> found;
        // Named entries are skipped. An absent id matches every id entry, which the language level
        // uses.
        for (std::size_t i = named; i < named + ids; ++i) {
            const std::size_t entry = at + 16 + 8 * i;
            if (!id || resources.Dword(entry) == *id)
                found.push_back(resources.Dword(entry + 4));
        }
        // nullopt means the directory does not fit; an empty vector means it fits but holds no
        // such id.
        return found;
    };
    const std::string what = "resource RCDATA " + std::to_string(IDR_PAYLOAD_SEAL);
    auto types = entriesWithId(0, kRcDataType);
    if (!types)
        return std::string("the resource directory is damaged");
    // A missing RCDATA type or a missing seal id means the program reserves no seal, which is
    // reported apart from damage.
    if (types->empty())
        return "the program has no " + what + ": it reserves no payload seal";
    // The type and name levels must each give a single entry with the subdirectory flag. Without
    // the flag, its value is the next directory's offset.
    if (types->size() != 1 || ((*types)[0] & kSubdirectoryFlag) == 0)
        return std::string("the resource directory is damaged");
    auto names = entriesWithId((*types)[0] & ~kSubdirectoryFlag, IDR_PAYLOAD_SEAL);
    if (!names)
        return std::string("the resource directory is damaged");
    if (names->empty())
        return "the program has no " + what + ": it reserves no payload seal";
    if (names->size() != 1 || ((*names)[0] & kSubdirectoryFlag) == 0)
        return std::string("the resource directory is damaged");
    auto languages = entriesWithId((*names)[0] & ~kSubdirectoryFlag, std::nullopt);
    // The language level must point at a data entry, so its flag must be clear.
    if (!languages || languages->empty() || ((*languages)[0] & kSubdirectoryFlag) != 0)
        return std::string("the resource directory is damaged");
    if (languages->size() != 1)
        return "the program has " + std::to_string(languages->size()) + " languages of " + what + ": one is expected";
    const std::uint32_t dataEntry = (*languages)[0];
    // A data entry is 16 bytes: RVA, size, code page and a reserved field.
    if (!resources.Has(dataEntry, 16))
        return std::string("the resource directory is damaged");
    // This RVA is an image address, not relative to the resource root, so it is mapped through the
    // sections again.
    const std::uint32_t dataRva = resources.Dword(dataEntry);
    const std::uint32_t dataSize = resources.Dword(dataEntry + 4);
    if (dataSize != PAYLOAD_SEAL_SIZE)
        return what + " holds " + std::to_string(dataSize) + " bytes, not the " + std::to_string(PAYLOAD_SEAL_SIZE) +
               " of a payload seal";
    const std::optional<std::size_t> data = FileOffset(sections, dataRva, dataSize);
    if (!data)
        return what + " lies outside the file";
    site.offset = *data;
    site.size = dataSize;
    return site;
}

// Adds the file as little-endian 16-bit words, skipping the two words of the checksum field, and
// folds the carry back in after each add. Finally it adds the file length. An odd last byte counts
// with a high byte of 0: bytes 01 02 03, with the checksum field beyond them, give 0x0201 + 0x0003
// + 3 = 0x0207.
std::uint32_t PeChecksum(std::span<const std::uint8_t> image, std::size_t checksumOffset)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < image.size(); i += 2) {
        if (i == checksumOffset || i == checksumOffset + 2)
            continue;
        const std::uint32_t word = image[i] | (i + 1 < image.size() ? image[i + 1] << 8 : 0);
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    // A sum of 0x10000 left by the loop folds to 1 here, so it fits 16 bits before the length is
    // added.
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + image.size());
}

SealBytes MakeSeal(const std::array<SealEntry, 3> &entries)
{
    // The seal starts zeroed, so a name cut to PAYLOAD_SEAL_NAME_SIZE - 1 bytes still ends in a
    // zero, and unused bytes stay zero.
    SealBytes seal{};
    std::memcpy(seal.data(), PAYLOAD_SEAL_MAGIC, PAYLOAD_SEAL_MAGIC_SIZE);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t *entry = seal.data() + PAYLOAD_SEAL_MAGIC_SIZE + i * PAYLOAD_SEAL_ENTRY_SIZE;
        std::memcpy(entry, entries[i].name.data(), std::min<std::size_t>(entries[i].name.size(), PAYLOAD_SEAL_NAME_SIZE - 1));
        // The size is stored little-endian in 4 bytes, so 0x01020304 becomes 04 03 02 01.
        for (int b = 0; b < 4; ++b)
            entry[PAYLOAD_SEAL_SIZE_OFFSET + b] = static_cast<std::uint8_t>(entries[i].size >> (8 * b));
        std::copy(entries[i].sha256.begin(), entries[i].sha256.end(), entry + PAYLOAD_SEAL_DIGEST_OFFSET);
    }
    return seal;
}

std::variant<std::monostate, std::array<SealEntry, 3>, std::string> ReadSeal(std::span<const std::uint8_t> bytes)
{
    // The size is checked first, so every entry read below stays inside the span.
    if (bytes.size() != PAYLOAD_SEAL_SIZE)
        return "the seal holds " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(PAYLOAD_SEAL_SIZE);
    // All zeros is the reserved but unsealed resource, reported as monostate instead of an error.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }))
        return std::monostate{};
    if (std::memcmp(bytes.data(), PAYLOAD_SEAL_MAGIC, PAYLOAD_SEAL_MAGIC_SIZE) != 0)
        return std::string("the seal's bytes are neither zeros nor a seal of this version");
    std::array<SealEntry, 3> entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint8_t *entry = bytes.data() + PAYLOAD_SEAL_MAGIC_SIZE + i * PAYLOAD_SEAL_ENTRY_SIZE;
        const auto *name = reinterpret_cast<const char *>(entry);
        // Reads at most PAYLOAD_SEAL_NAME_SIZE bytes, stopping at the first zero.
        entries[i].name.assign(name, strnlen(name, PAYLOAD_SEAL_NAME_SIZE));
        for (int b = 0; b < 4; ++b)
            entries[i].size |= static_cast<std::uint32_t>(entry[PAYLOAD_SEAL_SIZE_OFFSET + b]) << (8 * b);
        std::copy_n(entry + PAYLOAD_SEAL_DIGEST_OFFSET, 32, entries[i].sha256.begin());
    }
    return entries;
}

// Lowercase, two digits per byte, high nibble first: {0xAB, 0x01} gives "ab01".
std::string Hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0xF]);
    }
    return text;
}

} // namespace zor::seal
