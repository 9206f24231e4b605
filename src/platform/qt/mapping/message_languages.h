// The languages the toolkit's own words are looked for in, from the locale
// variables of the environment, as GNU programs choose the language of their
// messages:
//
//   - the locale of messages is the first of LC_ALL, LC_MESSAGES and LANG
//     that is set and not empty; with none, it is C;
//   - in the C locale (C, POSIX, C.UTF-8, ...) messages stay English and
//     LANGUAGE is not read;
//   - otherwise LANGUAGE, when set, is the list of languages in order of
//     preference (de_AT:fr), else the locale of messages is the one.
//
// Each language is named by its language and territory (de_AT), the codeset
// and modifier dropped (de_AT.UTF-8@euro), and is followed by its language
// alone (de_AT, then de). The list ends at English or at C: the toolkit's
// words are written in English. Names that are no locale names are skipped.
// The locale need not be generated on the machine: only the names count.
#pragma once

#include <string>
#include <vector>

namespace zor::host {

struct LocaleVariables {
    std::string language;   // LANGUAGE
    std::string lcAll;      // LC_ALL
    std::string lcMessages; // LC_MESSAGES
    std::string lang;       // LANG
};

// The languages to look for a translation in, best first ("de_AT", "de",
// "fr"); empty when the toolkit's words stay English.
std::vector<std::string> MessageLanguages(const LocaleVariables &variables);

} // namespace zor::host
