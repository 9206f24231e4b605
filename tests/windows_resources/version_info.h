// Reading a version resource (VS_VERSIONINFO): the fixed file information and
// the texts of its StringFileInfo and VarFileInfo blocks.
#pragma once

#include "src/platform/resources/dialog_template.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zor::pe {

inline constexpr std::uint16_t kVersionType = 16; // RT_VERSION
inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

struct FixedFileInfo {
    std::uint32_t signature = 0;
    std::uint32_t structVersion = 0;
    std::uint32_t fileVersionMs = 0, fileVersionLs = 0;
    std::uint32_t productVersionMs = 0, productVersionLs = 0;
    std::uint32_t flagsMask = 0, flags = 0;
    std::uint32_t os = 0, type = 0, subtype = 0;
    std::uint32_t dateMs = 0, dateLs = 0;
};

struct VersionInfo {
    FixedFileInfo fixed;
    // The string tables by their key ("040904B0": language and code page in
    // hexadecimal), each holding its values by name.
    std::map<std::string, std::map<std::string, std::string>> strings;
    // The pairs of VarFileInfo's "Translation": language, code page.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
};

// Parses the resource data. Every length is checked against the data and
// against the block that holds it.
std::variant<VersionInfo, resources::ParseError> ParseVersionInfo(std::span<const std::byte> data);

// "1.2.3.4" from the two halves of a version.
std::string VersionText(std::uint32_t ms, std::uint32_t ls);

} // namespace zor::pe
