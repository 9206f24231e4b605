/*
 * Turns an XML manifest into a flat list of ManifestElement records, then checks that list against
 * the entries a setup program's manifest must carry. ParseManifest records each element with its
 * namespace, local name, slash-joined ancestor path, attributes without a namespace and trimmed
 * text. CheckSetupManifest drives a Checker whose Element and Set calls each append EntryCheck
 * results in call order; Result hands them back. The Checker keeps a reference to the parsed list,
 * so that list must outlive it.
 */
#include "manifest.h"

#include <QString>
#include <QXmlStreamReader>

#include <algorithm>

namespace zor::pe {
namespace {

constexpr char kAsmV1[] = "urn:schemas-microsoft-com:asm.v1";
constexpr char kAsmV3[] = "urn:schemas-microsoft-com:asm.v3";
constexpr char kCompatibilityV1[] = "urn:schemas-microsoft-com:compatibility.v1";
constexpr char kWindowsSettings2005[] = "http://schemas.microsoft.com/SMI/2005/WindowsSettings";
constexpr char kWindowsSettings2016[] = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";
constexpr char kWindowsSettings2019[] = "http://schemas.microsoft.com/SMI/2019/WindowsSettings";

// Stands in for an absent element or attribute in the found text. Set's join also returns it for
// an empty list.
constexpr char kMissing[] = "(missing)";

std::string Utf8(QStringView text)
{
    return text.toString().toStdString();
}

// The elements with the given namespace, name and ancestor path.
std::vector<const ManifestElement *> Find(const std::vector<ManifestElement> &elements, std::string_view ns,
                                          std::string_view path, std::string_view name)
{
    // The path is compared exactly, so an element one level deeper or higher never matches. The
    // pointers stay valid only while the vector is left unchanged.
    std::vector<const ManifestElement *> found;
    for (const ManifestElement &element : elements) {
        if (element.namespaceUri == ns && element.path == path && element.name == name)
            found.push_back(&element);
    }
    return found;
}

class Checker {
  public:
    explicit Checker(const std::vector<ManifestElement> &elements) : elements_(elements) {}

    // The one element of that name under that path: checks its attributes
    // (and its text, when `text` is given).
    // `label` names the entry in the checks (the element's name by default).
    void Element(std::string_view ns, std::string_view path, std::string_view elementName,
                 const std::vector<std::pair<std::string, std::string>> &attributes, const char *text = nullptr,
                 const char *label = nullptr)
    {
        const std::string name = label ? label : std::string(elementName);
        const auto found = Find(elements_, ns, path, elementName);
        // Zero or several matches give a single failing entry and skip the attribute checks. For
        // example, two dpiAware elements report "2 of them".
        if (found.size() != 1) {
            Add(name, "exactly one, in " + std::string(ns),
                found.empty() ? kMissing : std::to_string(found.size()) + " of them", false);
            return;
        }
        const ManifestElement &element = *found.front();
        // With nothing to compare, presence itself is recorded as passing, so every call yields at
        // least one entry.
        if (attributes.empty() && !text)
            Add(name, "exactly one, in " + std::string(ns), "present", true);
        for (const auto &[attribute, value] : attributes) {
            const auto it = element.attributes.find(attribute);
            // An absent attribute is reported as "(missing)" and compared against the expected
            // value.
            const std::string seen = it == element.attributes.end() ? kMissing : it->second;
            Add(name + " " + attribute, value, seen, seen == value);
        }
        // The text was trimmed in ParseManifest, so surrounding whitespace in the manifest does
        // not fail this comparison.
        if (text)
            Add(name, text, element.text, element.text == text);
    }

    // Every element of that name under that path, by the value of one
    // attribute: exactly the values given, each once.
    void Set(std::string_view ns, std::string_view path, std::string_view name, const std::string &attribute,
             std::vector<std::string> values)
    {
        // Elements lacking the attribute still count, as "(missing)", so they show up in the found
        // list.
        std::vector<std::string> seen;
        for (const ManifestElement *element : Find(elements_, ns, path, name)) {
            const auto it = element->attributes.find(attribute);
            seen.push_back(it == element->attributes.end() ? kMissing : it->second);
        }
        // Sorting makes order irrelevant, but duplicates still count. Expected {a, b} against seen
        // {b, a, a} compares "a b" with "a a b" and fails.
        auto join = [](std::vector<std::string> list) {
            std::sort(list.begin(), list.end());
            std::string text;
            for (const auto &item : list)
                text += (text.empty() ? "" : " ") + item;
            return text.empty() ? std::string(kMissing) : text;
        };
        const std::string expected = join(values);
        const std::string found = join(seen);
        Add(std::string(name) + " " + attribute, expected, found, expected == found);
    }

    // Moves the collected checks out, so call it once, after every check.
    std::vector<EntryCheck> Result() { return std::move(checks_); }

  private:
    void Add(std::string entry, std::string expected, std::string found, bool ok)
    {
        checks_.push_back(EntryCheck{std::move(entry), std::move(expected), std::move(found), ok});
    }

    const std::vector<ManifestElement> &elements_;
    std::vector<EntryCheck> checks_;
};

} // namespace

std::variant<std::vector<ManifestElement>, ManifestError> ParseManifest(std::string_view xml)
{
    QXmlStreamReader reader(QByteArray(xml.data(), static_cast<qsizetype>(xml.size())));
    std::vector<ManifestElement> elements;
    // Two parallel stacks: names of the open elements build each path, and their indices say which
    // record receives character data.
    std::vector<std::string> open; // local names of the open elements
    std::vector<std::size_t> openIndex;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // A document with no encoding declaration is accepted. Only an explicit encoding other
            // than UTF-8 is rejected, case-insensitively.
            if (!reader.documentEncoding().isEmpty() &&
                reader.documentEncoding().compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) != 0)
                return ManifestError{"the manifest declares the encoding " + Utf8(reader.documentEncoding()) +
                                     ", not UTF-8"};
            break;
        case QXmlStreamReader::StartElement: {
            ManifestElement element;
            element.namespaceUri = Utf8(reader.namespaceUri());
            element.name = Utf8(reader.name());
            // Only ancestor local names form the path, not their namespaces. For example,
            // requestedExecutionLevel gets "assembly/trustInfo/security/requestedPrivileges".
            for (const std::string &ancestor : open)
                element.path += (element.path.empty() ? "" : "/") + ancestor;
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                // Only attributes without a namespace are kept, keyed by local name. A repeated
                // name would keep the last value.
                if (attribute.namespaceUri().isEmpty())
                    element.attributes[Utf8(attribute.name())] = Utf8(attribute.value());
            }
            open.push_back(element.name);
            // An index rather than a pointer, because later push_back calls may reallocate
            // elements.
            openIndex.push_back(elements.size());
            elements.push_back(std::move(element));
            break;
        }
        case QXmlStreamReader::Characters:
            // Character data outside the root element has no open record and is dropped. Text on
            // both sides of a child element is concatenated into the parent.
            if (!openIndex.empty())
                elements[openIndex.back()].text += Utf8(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            open.pop_back();
            openIndex.pop_back();
            break;
        default:
            break;
        }
    }
    // atEnd also becomes true on an error, so the loop ends there and the error is reported with
    // its position instead of returning a partial list.
    if (reader.hasError())
        return ManifestError{"the manifest is not well-formed XML: line " + std::to_string(reader.lineNumber()) +
                             ", column " + std::to_string(reader.columnNumber()) + ": " + Utf8(reader.errorString())};
    // Trimming runs once after parsing, so text split across several Characters events is joined
    // before its ends are trimmed.
    for (ManifestElement &element : elements)
        element.text = QString::fromStdString(element.text).trimmed().toStdString();
    return elements;
}

std::vector<EntryCheck> CheckSetupManifest(const std::vector<ManifestElement> &elements,
                                           const ManifestExpectations &expected)
{
    Checker check(elements);
    // The root element is the only one with an empty path.
    check.Element(kAsmV1, "", "assembly", {{"manifestVersion", "1.0"}});
    check.Element(kAsmV1, "assembly", "assemblyIdentity",
                  {{"type", "win32"},
                   {"name", "TheZORTeam.ZORSetup"},
                   {"version", expected.version},
                   {"processorArchitecture", expected.architecture}});
    // The namespace must be asm.v3 even though this element sits inside the asm.v1 assembly. The
    // same element name declared in asm.v1 fails here as "(missing)".
    check.Element(kAsmV3, "assembly/trustInfo/security/requestedPrivileges", "requestedExecutionLevel",
                  {{"level", "requireAdministrator"}, {"uiAccess", "false"}});
    // Windows 7, 8, 8.1, and 10 and 11.
    check.Set(kCompatibilityV1, "assembly/compatibility/application", "supportedOS", "Id",
              {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
               "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"});
    check.Element(kWindowsSettings2005, "assembly/application/windowsSettings", "dpiAware", {}, "true");
    check.Element(kWindowsSettings2016, "assembly/application/windowsSettings", "dpiAwareness", {},
                  "PerMonitorV2, System");
    check.Element(kWindowsSettings2019, "assembly/application/windowsSettings", "activeCodePage", {}, "UTF-8");
    // The label keeps this entry apart from the program's own assemblyIdentity check, which has
    // the same element name.
    check.Element(kAsmV1, "assembly/dependency/dependentAssembly", "assemblyIdentity",
                  {{"type", "win32"},
                   {"name", "Microsoft.Windows.Common-Controls"},
                   {"version", "6.0.0.0"},
                   {"processorArchitecture", "*"},
                   {"publicKeyToken", "6595b64144ccf1df"},
                   {"language", "*"}},
                  nullptr, "common controls");
    // The parents of those entries must be in their own namespaces too.
    check.Element(kAsmV3, "assembly", "trustInfo", {});
    // These parent checks pass only when trustInfo, application and compatibility are each present
    // exactly once under assembly in their own namespaces.
    check.Element(kAsmV3, "assembly", "application", {});
    check.Element(kCompatibilityV1, "assembly", "compatibility", {});
    // The checks come back in the order of the calls above, which is the order a caller would
    // print them.
    return check.Result();
}

} // namespace zor::pe
