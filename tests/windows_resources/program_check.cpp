#include "program_check.h"

#include "version_info.h"

#include "res/resource.h"
#include "src/platform/resources/dialog_template.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>

namespace zor::pe {
namespace {

constexpr std::uint16_t kDialogType = 5;    // RT_DIALOG
constexpr std::uint16_t kManifestType = 24; // RT_MANIFEST
constexpr std::uint16_t kProgramManifestId = 1;
constexpr std::uint16_t kVersionId = 1;
constexpr std::uint32_t kOsNtWindows32 = 0x40004;
constexpr std::uint32_t kFileTypeApp = 1;
constexpr char kStringTable[] = "040904B0"; // US English, Unicode

// The DLLs that Windows maps from its system folder whatever lies beside a
// program (the known DLLs), in lower case. A program started from a Downloads
// folder binds no other DLL at load time: the loader would look for it in
// that folder first, before any of the program's code could prevent it.
constexpr const char *kKnownDlls[] = {
    "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",   "difxapi.dll", "gdi32.dll",
    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",    "kernel32.dll", "msctf.dll",   "msvcrt.dll",  "normaliz.dll",
    "nsi.dll",      "ole32.dll",    "oleaut32.dll", "psapi.dll",    "rpcrt4.dll",  "sechost.dll", "setupapi.dll",
    "shcore.dll",   "shell32.dll",  "shlwapi.dll",  "user32.dll",   "wldap32.dll", "ws2_32.dll",
};

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string NameText(const NameOrId &name)
{
    if (const auto *id = std::get_if<std::uint16_t>(&name))
        return std::to_string(*id);
    return "\"" + std::get<std::string>(name) + "\"";
}

class Checks {
  public:
    void Add(std::string entry, std::string expected, std::string found)
    {
        const bool ok = expected == found;
        checks_.push_back(EntryCheck{std::move(entry), std::move(expected), std::move(found), ok});
    }
    void Append(std::vector<EntryCheck> more)
    {
        checks_.insert(checks_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    std::vector<EntryCheck> Result() { return std::move(checks_); }

  private:
    std::vector<EntryCheck> checks_;
};

// The data of the one resource of that type and name, or nullptr (with a
// failed check saying how many there were).
const PeResource *TheOne(const PeFile &file, std::uint16_t type, std::uint16_t name, const std::string &what,
                         Checks &checks)
{
    const auto found = FindResources(file, type, name);
    checks.Add(what + " resource (type " + std::to_string(type) + ", id " + std::to_string(name) + ")", "1",
               std::to_string(found.size()));
    return found.size() == 1 ? found.front() : nullptr;
}

std::string Lower(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string ListOrNone(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : " ") + name;
    return text.empty() ? "(none)" : text;
}

// What makes the program hard to exploit once it runs elevated: a random
// base address (which needs the relocations to move it), data that cannot
// be run, no section that is both written and run, and no DLL bound at load
// time that the loader may take from the program's folder.
void CheckHardening(const PeFile &file, const ProgramExpectations &expected, Checks &checks)
{
    auto onOff = [&](std::uint16_t flag) { return (file.dllCharacteristics & flag) ? "on" : "off"; };
    checks.Add("ASLR (dynamic base)", "on", onOff(kDynamicBase));
    if (expected.architecture == Architecture::X64)
        checks.Add("high-entropy ASLR", "on", onOff(kHighEntropyVa));
    checks.Add("DEP (NX compatible)", "on", onOff(kNxCompatible));
    std::string relocations = "present";
    if (file.characteristics & kRelocationsStripped)
        relocations = "stripped";
    else if (file.relocationsSize == 0)
        relocations = "none";
    checks.Add("base relocations", "present", relocations);
    std::vector<std::string> writableCode;
    for (const PeSection &section : file.sections) {
        if ((section.characteristics & kSectionWrite) && (section.characteristics & kSectionExecute))
            writableCode.push_back(section.name);
    }
    checks.Add("sections both writable and executable", "(none)", ListOrNone(writableCode));
    std::vector<std::string> unknown;
    for (const std::string &name : file.imports) {
        const std::string lower = Lower(name);
        if (std::none_of(std::begin(kKnownDlls), std::end(kKnownDlls),
                         [&](const char *known) { return lower == known; }))
            unknown.push_back(name);
    }
    checks.Add("DLLs bound at load time that are not known DLLs", "(none)", ListOrNone(unknown));
    checks.Add("certificate table (signature)", expected.signedProgram ? "present" : "absent",
               file.certificatesSize != 0 ? "present" : "absent");
}

void CheckDialog(const PeFile &file, Checks &checks)
{
    const PeResource *resource = TheOne(file, kDialogType, IDD_SETUP, "setup dialog", checks);
    if (!resource)
        return;
    const auto parsed = resources::ParseDialogTemplate(resource->data);
    if (const auto *error = std::get_if<resources::ParseError>(&parsed)) {
        checks.Add("setup dialog template", "a valid template", error->message);
        return;
    }
    const auto &dialog = std::get<resources::DialogTemplate>(parsed);
    checks.Add("setup dialog caption", "ZOR Setup", dialog.caption);
    std::set<int> ids;
    for (const auto &item : dialog.items)
        ids.insert(item.id);
    std::string idText;
    for (int id : ids)
        idText += (idText.empty() ? "" : " ") + std::to_string(id);
    checks.Add("setup dialog control ids", "1001 1002 1003 1004 1005 1006", idText);
}

// The payload seal's resource: 164 bytes, all zeros until zor-pack --seal
// writes the seal ("ZORSEAL" and its version first).
constexpr std::uint16_t kRcDataType = 10;

void CheckPayloadSeal(const PeFile &file, const ProgramExpectations &expected, Checks &checks)
{
    const PeResource *resource = TheOne(file, kRcDataType, IDR_PAYLOAD_SEAL, "payload seal", checks);
    if (!resource)
        return;
    checks.Add("payload seal size", "164", std::to_string(resource->data.size()));
    std::string state = "damaged";
    if (std::all_of(resource->data.begin(), resource->data.end(), [](std::byte b) { return b == std::byte{0}; }))
        state = "not sealed (zeros)";
    else if (resource->data.size() >= 8 &&
             std::memcmp(resource->data.data(), "ZORSEAL\x01", 8) == 0)
        state = "sealed";
    checks.Add("payload seal", expected.sealedProgram ? "sealed" : "not sealed (zeros)", state);
}

void CheckManifest(const PeFile &file, const ProgramExpectations &expected, Checks &checks)
{
    // A program's own manifest is id 1; any other manifest id would be read
    // differently (2 and 3 are for libraries).
    std::string manifestIds;
    for (const PeResource &resource : file.resources) {
        if (resource.type == NameOrId{kManifestType})
            manifestIds += (manifestIds.empty() ? "" : " ") + NameText(resource.name);
    }
    checks.Add("manifest resource ids", "1", manifestIds.empty() ? "(none)" : manifestIds);
    const PeResource *resource = TheOne(file, kManifestType, kProgramManifestId, "manifest", checks);
    if (!resource)
        return;
    const std::string xml(reinterpret_cast<const char *>(resource->data.data()), resource->data.size());
    const auto parsed = ParseManifest(xml);
    if (const auto *error = std::get_if<ManifestError>(&parsed)) {
        checks.Add("manifest XML", "well-formed", error->message);
        return;
    }
    checks.Add("manifest XML", "well-formed", "well-formed");
    checks.Append(
        CheckSetupManifest(std::get<std::vector<ManifestElement>>(parsed),
                           ManifestExpectations{FourPartVersion(expected.version),
                                                expected.architecture == Architecture::X64 ? "amd64" : "x86"}));
}

void CheckVersion(const PeFile &file, const ProgramExpectations &expected, Checks &checks)
{
    const PeResource *resource = TheOne(file, kVersionType, kVersionId, "version", checks);
    if (!resource)
        return;
    const auto parsed = ParseVersionInfo(resource->data);
    if (const auto *error = std::get_if<resources::ParseError>(&parsed)) {
        checks.Add("version resource", "a valid version resource", error->message);
        return;
    }
    const VersionInfo &info = std::get<VersionInfo>(parsed);
    const FixedFileInfo &fixed = info.fixed;
    const std::string version = FourPartVersion(expected.version);
    checks.Add("version signature", Hex(kFixedFileInfoSignature), Hex(fixed.signature));
    checks.Add("version FILEVERSION", version, VersionText(fixed.fileVersionMs, fixed.fileVersionLs));
    checks.Add("version PRODUCTVERSION", version, VersionText(fixed.productVersionMs, fixed.productVersionLs));
    checks.Add("version FILEFLAGS", Hex(0), Hex(fixed.flags & fixed.flagsMask));
    checks.Add("version FILEOS", Hex(kOsNtWindows32), Hex(fixed.os));
    checks.Add("version FILETYPE", Hex(kFileTypeApp), Hex(fixed.type));

    std::string tables;
    for (const auto &[key, values] : info.strings)
        tables += (tables.empty() ? "" : " ") + key;
    checks.Add("version string tables", kStringTable, tables);
    const auto table = info.strings.find(kStringTable);
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"CompanyName", "The ZOR Team"},      {"FileDescription", "ZOR Setup"},      {"FileVersion", version},
        {"InternalName", "zor-setup"},        {"OriginalFilename", "zor-setup.exe"}, {"ProductName", "ZOR Setup"},
        {"ProductVersion", expected.version},
    };
    for (const auto &[name, value] : strings) {
        std::string found = "(missing)";
        if (table != info.strings.end()) {
            if (const auto it = table->second.find(name); it != table->second.end())
                found = it->second;
        }
        checks.Add("version " + name, value, found);
    }
    std::string translations;
    for (const auto &[language, codePage] : info.translations)
        translations += (translations.empty() ? "" : " ") + Hex(language) + "/" + std::to_string(codePage);
    checks.Add("version Translation", "0x409/1200", translations.empty() ? "(missing)" : translations);
}

} // namespace

std::string FourPartVersion(const std::string &version)
{
    const auto parts = std::count(version.begin(), version.end(), '.') + 1;
    std::string result = version;
    for (auto i = parts; i < 4; ++i)
        result += ".0";
    return result;
}

std::vector<EntryCheck> CheckProgram(const PeFile &file, const ProgramExpectations &expected)
{
    Checks checks;
    const bool x64 = expected.architecture == Architecture::X64;
    checks.Add("machine", Hex(x64 ? kMachineAmd64 : kMachineI386), Hex(file.machine));
    checks.Add("optional header", x64 ? "PE32+" : "PE32", file.pe32Plus ? "PE32+" : "PE32");
    checks.Add("subsystem", std::to_string(kSubsystemWindowsGui), std::to_string(file.subsystem));
    CheckHardening(file, expected, checks);
    CheckDialog(file, checks);
    CheckPayloadSeal(file, expected, checks);
    CheckManifest(file, expected, checks);
    CheckVersion(file, expected, checks);
    return checks.Result();
}

} // namespace zor::pe
