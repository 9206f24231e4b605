// Builds small program files (PE32 or PE32+) whose only section holds a
// resource directory, for the reader's tests. The offsets of the parts are
// kept, so that a test can corrupt one of them.
#pragma once

#include "pe_file.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zor::pe::testing {

struct BuiltResource {
    NameOrId type;
    NameOrId name;
    std::uint16_t language = 0;
    std::vector<std::byte> data;
};

struct BuiltPe {
    std::vector<std::byte> bytes;
    std::size_t peHeader = 0;       // "PE\0\0"
    std::size_t optionalHeader = 0; // the optional header's magic
    std::size_t resourceEntry = 0;  // the resource data directory entry (RVA, size)
    std::size_t sectionHeader = 0;  // the one section header
    std::size_t section = 0;        // the resource section's file data
    std::uint32_t sectionRva = 0;
    std::vector<std::size_t> typeEntries;     // root directory entries (name field)
    std::vector<std::size_t> languageEntries; // language directory entries (name field)
    std::vector<std::size_t> dataEntries;     // data entries (RVA field)
    std::vector<std::size_t> nameStrings;     // counted name strings (length field)

    void PutWord(std::size_t at, std::uint16_t value)
    {
        bytes.at(at) = std::byte(value & 0xFF);
        bytes.at(at + 1) = std::byte(value >> 8);
    }
    void PutDword(std::size_t at, std::uint32_t value)
    {
        PutWord(at, static_cast<std::uint16_t>(value & 0xFFFF));
        PutWord(at + 2, static_cast<std::uint16_t>(value >> 16));
    }
};

class PeBuilder {
  public:
    static constexpr std::uint32_t kSectionRva = 0x1000;
    static constexpr std::size_t kSectionOffset = 0x200;

    BuiltPe Build(std::uint16_t machine, const std::vector<BuiltResource> &resources) const
    {
        const bool plus = machine == kMachineAmd64;
        BuiltPe pe;
        auto &out = pe.bytes;
        out.assign(kSectionOffset, std::byte{0});
        pe.PutWord(0, 0x5A4D);
        pe.peHeader = 0x40;
        pe.PutDword(0x3C, static_cast<std::uint32_t>(pe.peHeader));
        pe.PutDword(pe.peHeader, 0x00004550);
        const std::size_t file = pe.peHeader + 4;
        const std::uint16_t optionalSize = plus ? 240 : 224;
        pe.PutWord(file, machine);
        pe.PutWord(file + 2, 1);
        pe.PutWord(file + 16, optionalSize);
        pe.PutWord(file + 18, 0x0102);
        pe.optionalHeader = file + 20;
        pe.PutWord(pe.optionalHeader, plus ? 0x20B : 0x10B);
        pe.PutWord(pe.optionalHeader + 68, kSubsystemWindowsGui);
        const std::size_t countAt = pe.optionalHeader + (plus ? 108 : 92);
        pe.PutDword(countAt, 16);
        pe.resourceEntry = countAt + 4 + 8 * 2;
        pe.sectionHeader = pe.optionalHeader + optionalSize;
        pe.section = kSectionOffset;
        pe.sectionRva = kSectionRva;

        const std::vector<std::byte> section = ResourceSection(resources, pe);
        out.insert(out.end(), section.begin(), section.end());
        const auto size = static_cast<std::uint32_t>(section.size());
        pe.PutDword(pe.resourceEntry, kSectionRva);
        pe.PutDword(pe.resourceEntry + 4, size);
        const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
        for (std::size_t i = 0; i < 8; ++i)
            out[pe.sectionHeader + i] = std::byte(name[i]);
        pe.PutDword(pe.sectionHeader + 8, size);
        pe.PutDword(pe.sectionHeader + 12, kSectionRva);
        pe.PutDword(pe.sectionHeader + 16, size);
        pe.PutDword(pe.sectionHeader + 20, static_cast<std::uint32_t>(kSectionOffset));
        return pe;
    }

  private:
    // The directory tree, then the data entries, the name strings and the
    // data; offsets within the section.
    static std::vector<std::byte> ResourceSection(const std::vector<BuiltResource> &resources, BuiltPe &pe)
    {
        // type -> name -> language -> index, each level in its own order
        std::vector<NameOrId> types;
        std::map<std::size_t, std::vector<NameOrId>> names;
        std::map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>> languages;
        auto indexOf = [](std::vector<NameOrId> &list, const NameOrId &value) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (list[i] == value)
                    return i;
            }
            list.push_back(value);
            return list.size() - 1;
        };
        for (std::size_t r = 0; r < resources.size(); ++r) {
            const std::size_t t = indexOf(types, resources[r].type);
            const std::size_t n = indexOf(names[t], resources[r].name);
            languages[{t, n}].push_back(r);
        }

        auto directorySize = [](std::size_t entries) { return 16 + 8 * entries; };
        std::size_t end = directorySize(types.size());
        std::vector<std::size_t> typeDirs(types.size());
        std::map<std::pair<std::size_t, std::size_t>, std::size_t> nameDirs;
        for (std::size_t t = 0; t < types.size(); ++t) {
            typeDirs[t] = end;
            end += directorySize(names[t].size());
        }
        for (std::size_t t = 0; t < types.size(); ++t) {
            for (std::size_t n = 0; n < names[t].size(); ++n) {
                nameDirs[{t, n}] = end;
                end += directorySize(languages[{t, n}].size());
            }
        }
        std::vector<std::size_t> dataEntry(resources.size());
        for (std::size_t r = 0; r < resources.size(); ++r) {
            dataEntry[r] = end;
            end += 16;
        }

        BuiltPe section; // a writer over the section's bytes
        section.bytes.assign(end, std::byte{0});
        std::vector<std::byte> strings;
        const std::size_t base = pe.section;
        // A name field: an id, or the offset of a counted string.
        auto nameField = [&](const NameOrId &name) -> std::uint32_t {
            if (const auto *id = std::get_if<std::uint16_t>(&name))
                return *id;
            const std::size_t at = end + strings.size();
            pe.nameStrings.push_back(base + at);
            const auto &text = std::get<std::string>(name); // ASCII in these tests
            strings.push_back(std::byte(text.size() & 0xFF));
            strings.push_back(std::byte(text.size() >> 8));
            for (char c : text) {
                strings.push_back(std::byte(static_cast<unsigned char>(c)));
                strings.push_back(std::byte{0});
            }
            return 0x80000000u | static_cast<std::uint32_t>(at);
        };
        auto directory = [&](std::size_t at, std::size_t count) {
            section.PutWord(at + 14, static_cast<std::uint16_t>(count)); // all counted as ids
            return at + 16;
        };

        std::size_t entry = directory(0, types.size());
        for (std::size_t t = 0; t < types.size(); ++t, entry += 8) {
            pe.typeEntries.push_back(base + entry);
            section.PutDword(entry, nameField(types[t]));
            section.PutDword(entry + 4, 0x80000000u | static_cast<std::uint32_t>(typeDirs[t]));
        }
        for (std::size_t t = 0; t < types.size(); ++t) {
            std::size_t nameEntry = directory(typeDirs[t], names[t].size());
            for (std::size_t n = 0; n < names[t].size(); ++n, nameEntry += 8) {
                section.PutDword(nameEntry, nameField(names[t][n]));
                section.PutDword(nameEntry + 4, 0x80000000u | static_cast<std::uint32_t>(nameDirs[{t, n}]));
                const auto &list = languages[{t, n}];
                std::size_t languageEntry = directory(nameDirs[{t, n}], list.size());
                for (std::size_t r : list) {
                    pe.languageEntries.push_back(base + languageEntry);
                    section.PutDword(languageEntry, resources[r].language);
                    section.PutDword(languageEntry + 4, static_cast<std::uint32_t>(dataEntry[r]));
                    languageEntry += 8;
                }
            }
        }
        section.bytes.insert(section.bytes.end(), strings.begin(), strings.end());
        for (std::size_t r = 0; r < resources.size(); ++r) {
            while (section.bytes.size() % 4)
                section.bytes.push_back(std::byte{0});
            pe.dataEntries.push_back(base + dataEntry[r]);
            section.PutDword(dataEntry[r], kSectionRva + static_cast<std::uint32_t>(section.bytes.size()));
            section.PutDword(dataEntry[r] + 4, static_cast<std::uint32_t>(resources[r].data.size()));
            section.bytes.insert(section.bytes.end(), resources[r].data.begin(), resources[r].data.end());
        }
        return section.bytes;
    }
};

} // namespace zor::pe::testing
