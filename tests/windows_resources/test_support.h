// The tests' fixture: res/setup-windows.rc as the Linux resource compiler
// compiles it (with the manifest generated for a 64-bit program), as resource
// entries and as program files built around them.
#pragma once

#include "pe_builder.h"

#include "src/platform/resources/res_file.h"
#include "tests/resources/resource_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zor::pe::testing {

inline constexpr std::uint16_t kManifestType = 24;

inline const std::vector<std::byte> &SetupWindowsResBytes()
{
    static const std::vector<std::byte> bytes = resources::testing::ReadBytes(ZOR_SETUP_WINDOWS_RES);
    return bytes;
}

// Every resource of the compiled script.
inline std::vector<BuiltResource> SetupWindowsResources()
{
    const auto parsed = resources::ParseResFile(SetupWindowsResBytes());
    if (const auto *error = std::get_if<resources::ParseError>(&parsed))
        throw std::runtime_error(error->message);
    std::vector<BuiltResource> result;
    for (const auto &entry : std::get<std::vector<resources::ResourceEntry>>(parsed))
        result.push_back(BuiltResource{entry.type, entry.name, entry.language,
                                       std::vector<std::byte>(entry.data.begin(), entry.data.end())});
    return result;
}

inline std::string AsText(const std::vector<std::byte> &data)
{
    return std::string(reinterpret_cast<const char *>(data.data()), data.size());
}

inline std::vector<std::byte> AsBytes(const std::string &text)
{
    const auto bytes = std::as_bytes(std::span<const char>(text));
    return std::vector<std::byte>(bytes.begin(), bytes.end());
}

// The compiled script's manifest text.
inline std::string SetupManifest()
{
    for (const auto &resource : SetupWindowsResources()) {
        if (resource.type == NameOrId{kManifestType})
            return AsText(resource.data);
    }
    throw std::runtime_error("the compiled script holds no manifest");
}

template <typename Result> std::string ErrorOf(const std::variant<Result, resources::ParseError> &parsed)
{
    if (const auto *error = std::get_if<resources::ParseError>(&parsed))
        return error->message;
    return {};
}

} // namespace zor::pe::testing
