// Reading a Windows program file (PE, 32- or 64-bit) far enough to list its
// resources: the headers, the section table and the resource directory.
#pragma once

#include "src/platform/resources/dialog_template.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace zor::pe {

using resources::NameOrId;
using resources::ParseError;

inline constexpr std::uint16_t kMachineI386 = 0x014C;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
inline constexpr std::uint16_t kSubsystemWindowsGui = 2;

// One resource: the three levels of the resource directory (type, name,
// language) and the bytes of its data.
struct PeResource {
    NameOrId type;
    NameOrId name;
    std::uint16_t language = 0;
    std::span<const std::byte> data; // points into the file's bytes
};

struct PeFile {
    std::uint16_t machine = 0;
    bool pe32Plus = false; // the 64-bit optional header
    std::uint16_t subsystem = 0;
    std::vector<PeResource> resources; // in directory order
};

// Parses the file. Every offset, size and count is checked against the bytes;
// a malformed file is a ParseError (one line), never a read out of bounds.
std::variant<PeFile, ParseError> ReadPeFile(std::span<const std::byte> bytes);

// The resources of the given type and name, in every language.
std::vector<const PeResource *> FindResources(const PeFile &file, const NameOrId &type, const NameOrId &name);

} // namespace zor::pe
