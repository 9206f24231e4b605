// The payload seal in a Windows program file: where the program reserves it
// (resource RCDATA IDR_PAYLOAD_SEAL), what it says, and the PE checksum that
// changes with it. Pure logic on the file's bytes, for zor-pack --seal and
// --show-seal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace zor::seal {

// The payload files that a seal names, in the order that the program checks
// them.
inline constexpr std::array<const char *, 3> kPayloadNames = {"ZOR.ex_", "ZOR.hl_", "ZOR.cn_"};

// Where the seal and the checksum lie in the file.
struct SealSite {
    std::size_t offset = 0;         // the seal's bytes
    std::size_t size = 0;
    std::size_t checksumOffset = 0; // the optional header's CheckSum field
    bool signedFile = false;        // the certificate table is not empty
};

// Finds the seal's resource through the resource directory. An error text
// when the file is no PE image, has no such resource or more than one
// language of it, or when a part of it lies outside the file.
std::variant<SealSite, std::string> FindSealSite(std::span<const std::uint8_t> image);

// The PE checksum of the image, as the loader and signing tools compute it:
// the 16-bit one's-complement-style sum of the file with the checksum field
// taken as zero, plus the file's length.
std::uint32_t PeChecksum(std::span<const std::uint8_t> image, std::size_t checksumOffset);

struct SealEntry {
    std::string name;
    std::uint32_t size = 0;
    std::array<std::uint8_t, 32> sha256{};
};

using SealBytes = std::array<std::uint8_t, 164>;

// The seal's bytes for three entries, in kPayloadNames' order.
SealBytes MakeSeal(const std::array<SealEntry, 3> &entries);

// What the seal's bytes say: nothing when they are all zeros (not sealed),
// the entries, or an error text when they are no seal.
std::variant<std::monostate, std::array<SealEntry, 3>, std::string> ReadSeal(std::span<const std::uint8_t> bytes);

// The digest in lower-case hexadecimal.
std::string Hex(std::span<const std::uint8_t> bytes);

} // namespace zor::seal
