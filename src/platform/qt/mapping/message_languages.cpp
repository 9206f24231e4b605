#include "message_languages.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace zor::host {
namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiLetterOrDigit(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// C, POSIX, and C with a codeset or modifier (C.UTF-8).
bool IsTheCLocale(const std::string &name)
{
    std::string base = name.substr(0, name.find_first_of(".@"));
    return base == "C" || base == "POSIX";
}

struct LocaleName {
    std::string language;  // lower case, two or three letters
    std::string territory; // upper case; empty when there is none
};

// language[_territory][.codeset][@modifier]; nothing for anything else.
std::optional<LocaleName> ParseLocaleName(const std::string &name)
{
    std::string base = name.substr(0, name.find_first_of(".@"));
    std::size_t underscore = base.find('_');
    std::string language = base.substr(0, underscore);
    std::string territory = underscore == std::string::npos ? std::string() : base.substr(underscore + 1);
    if (language.size() < 2 || language.size() > 3 || !std::all_of(language.begin(), language.end(), IsAsciiLetter))
        return std::nullopt;
    if (underscore != std::string::npos &&
        (territory.empty() || territory.size() > 3 ||
         !std::all_of(territory.begin(), territory.end(), IsAsciiLetterOrDigit)))
        return std::nullopt;
    LocaleName result;
    std::transform(language.begin(), language.end(), std::back_inserter(result.language), Lower);
    std::transform(territory.begin(), territory.end(), std::back_inserter(result.territory), Upper);
    return result;
}

std::vector<std::string> SplitColons(const std::string &text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

void AddOnce(std::vector<std::string> &list, const std::string &name)
{
    if (std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}

} // namespace

std::vector<std::string> MessageLanguages(const LocaleVariables &variables)
{
    std::string locale = !variables.lcAll.empty()        ? variables.lcAll
                         : !variables.lcMessages.empty() ? variables.lcMessages
                                                         : variables.lang;
    if (locale.empty() || IsTheCLocale(locale))
        return {};

    std::vector<std::string> preferred =
        variables.language.empty() ? std::vector<std::string>{locale} : SplitColons(variables.language);
    std::vector<std::string> languages;
    for (const std::string &name : preferred) {
        if (IsTheCLocale(name))
            break;
        std::optional<LocaleName> parsed = ParseLocaleName(name);
        if (!parsed)
            continue;
        if (parsed->language == "en")
            break;
        if (!parsed->territory.empty())
            AddOnce(languages, parsed->language + "_" + parsed->territory);
        AddOnce(languages, parsed->language);
    }
    return languages;
}

} // namespace zor::host
