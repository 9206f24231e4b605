// Reading an application manifest, and the entries that zor-setup.exe's
// manifest must hold.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zor::pe {

// An element of the manifest: its namespace and local name, its attributes
// (unqualified), its text (trimmed) and the local names of its ancestors from
// the root down ("assembly/trustInfo/security").
struct ManifestElement {
    std::string namespaceUri;
    std::string name;
    std::string path;
    std::map<std::string, std::string> attributes;
    std::string text;
};

struct ManifestError {
    std::string message; // one line, with the line and column
};

// Parses the manifest's XML. XML that is not well-formed (Windows refuses to
// start a program whose manifest it cannot parse) or that declares an
// encoding other than UTF-8 (the one the manifest is written in) is an error.
std::variant<std::vector<ManifestElement>, ManifestError> ParseManifest(std::string_view xml);

// One entry that a manifest must hold, and whether it does.
struct EntryCheck {
    std::string entry; // what is checked, e.g. "requestedExecutionLevel level"
    std::string expected;
    std::string found; // what the manifest holds ("(missing)" when absent)
    bool ok = false;
};

struct ManifestExpectations {
    std::string version;      // "1.0.0.0"
    std::string architecture; // "amd64" or "x86"
};

// Checks the entries of zor-setup.exe's manifest one by one. Each element is
// looked for under its documented namespace and parent elements: an element
// that Windows would not recognise there counts as missing.
std::vector<EntryCheck> CheckSetupManifest(const std::vector<ManifestElement> &elements,
                                           const ManifestExpectations &expected);

} // namespace zor::pe
