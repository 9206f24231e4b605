// The toolkit's words in the language of the locale variables: a helper
// (translation_helper.cpp) shows the setup dialog, the edit's context menu,
// the two questions, a box with one button and the folder picker in a
// process with its own environment, in three applications one after the
// other, and prints what it saw. The boxes' buttons and the picker speak the
// language the variables name, English where there is no translation; the
// program's own texts stay as they are; the mnemonics the translations carry
// answer the boxes; a screen reader reads the words without their marks; a
// language written right to left leaves the windows left to right.
#include "tests/e2e/child_process.h"
#include "tests/e2e/e2e_support.h"

#include <QFileInfo>
#include <QLibraryInfo>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The toolkit's words of one language, as its translation gives them (with
// their mnemonic marks).
struct Words {
    std::string yes, no, ok, cancel, lookIn, directory, undo, selectAll;
};

const Words kEnglish{"&Yes", "&No", "OK", "Cancel", "Look in:", "Directory:", "&Undo", "Select All"};
const Words kGerman{"&Ja", "&Nein", "OK", "Abbrechen", "Suchen in:", "Verzeichnis:", "&Rückgängig", "Alles auswählen"};
const Words kFrench{"&Oui", "&Non", "OK", "Annuler", "Voir dans :", "Dossier :", "&Annuler", "Tout sélectionner"};
const Words kSpanish{"&Sí", "&No", "Aceptar", "Cancelar", "Ver en:", "Directorio:", "&Deshacer", "Seleccionar todo"};
// A language written right to left: the windows stay left to right.
const Words kArabic{"&نعم", "&لا", "حسنًا", "ألغِ", "اعثر في:", "الدّليل:", "&تراجع", "حدّد الكلّ"};

std::string WithoutMark(std::string text)
{
    std::size_t mark = text.find('&');
    return mark == std::string::npos ? text : text.erase(mark, 1);
}

// What the helper prints for one application in that language.
std::string Expected(const Words &words)
{
    const std::string dialog =
        "Welcome to ZOR! This program will copy the ZOR executable files into a directory of your choice. It will "
        "then start ZOR itself, which will complete setup. (Welcome to ZOR! This program will copy the ZOR "
        "executable files into a directory of your choice. It will then start ZOR itself, which will complete "
        "setup.)|Enter the directory to which you would like to install. (Enter the directory to which you would "
        "like to install.)|Continue (Continue)|Cancel (Cancel)|Browse... (Browse...)";
    const std::string buttons = words.yes + "|" + words.no + " / " + WithoutMark(words.yes) + "|" +
                                WithoutMark(words.no);
    std::ostringstream out;
    out << "dialog: " << dialog << "\n"
        << "edit menu: " << words.undo << "|" << words.selectAll << "\n"
        << "create question: " << buttons
        << " / Specified directory does not exist! Would you like to create it? / ZOR Setup / yes\n"
        << "cancel question: " << buttons << " / Are you sure you wish to cancel ZOR Setup? / ZOR Setup / no\n"
        << "ok box: " << words.ok << " / " << words.ok << " / Cancel / OK / ok\n"
        << "picker: Find Directory / " << words.cancel << " / " << words.cancel << " / " << words.lookIn << " / "
        << words.directory << " / cancelled\n"
        << "direction: left to right, box left to right\n";
    return out.str();
}

struct Case {
    const char *name;
    std::map<std::string, std::optional<std::string>> variables; // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    const Words *words;
};

TEST(Translations, TheToolkitsWordsInTheLanguageOfTheLocaleVariables)
{
    const std::optional<std::string> unset;
    const Case cases[] = {
        {"German", {{"LANGUAGE", unset}, {"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", "de_DE.UTF-8"}},
         &kGerman},
        {"French", {{"LANGUAGE", unset}, {"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", "fr_FR.UTF-8"}},
         &kFrench},
        {"Spanish", {{"LANGUAGE", unset}, {"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", "es_ES.UTF-8"}},
         &kSpanish},
        {"Arabic", {{"LANGUAGE", unset}, {"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", "ar_EG.UTF-8"}},
         &kArabic},
        {"C", {{"LANGUAGE", unset}, {"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", "C"}}, &kEnglish},
        {"nothing set", {{"LANGUAGE", unset}, {"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", unset}},
         &kEnglish},
        {"a language without a translation",
         {{"LANGUAGE", unset}, {"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", "xx_YY.UTF-8"}}, &kEnglish},
        {"LANGUAGE not read in the C locale",
         {{"LANGUAGE", "de"}, {"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", "C.UTF-8"}}, &kEnglish},
        {"LANGUAGE: the first with a translation",
         {{"LANGUAGE", "xx:fr_CA:de"}, {"LC_ALL", unset}, {"LC_MESSAGES", unset}, {"LANG", "es_ES.UTF-8"}},
         &kFrench},
        {"LC_ALL over LC_MESSAGES over LANG",
         {{"LANGUAGE", unset}, {"LC_ALL", "es_ES.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}},
         &kSpanish},
        {"LC_MESSAGES over LANG",
         {{"LANGUAGE", unset}, {"LC_ALL", unset}, {"LC_MESSAGES", "de_AT.UTF-8"}, {"LANG", "fr_FR.UTF-8"}},
         &kGerman},
    };
    const QString german = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm");
    ASSERT_TRUE(QFileInfo::exists(german)) << german.toStdString()
                                           << " is missing: Qt's translations are not installed (Debian package "
                                              "qt6-translations-l10n, which scripts/deps.sh installs)";
    zor::e2e::TempFolder scratch("zor-translations");
    zor::e2e::TempFolder runtime("zor-translations-runtime");
    for (const Case &c : cases) {
        zor::e2e::ChildOptions options;
        options.argv = {ZOR_TRANSLATION_HELPER};
        options.environment = c.variables;
        options.environment["QT_QPA_PLATFORM"] = "offscreen";
        options.environment["XDG_RUNTIME_DIR"] = runtime.path().string();
        options.stdoutFile = scratch.path() / "out.txt";
        options.stderrFile = scratch.path() / "err.txt";
        std::optional<int> status;
        {
            zor::e2e::ChildProcess helper(options);
            status = helper.Wait(60s);
        }
        ASSERT_TRUE(status.has_value()) << c.name << ": the helper did not end";
        std::string out = zor::e2e::ReadFile(options.stdoutFile).value_or("");
        std::string err = zor::e2e::ReadFile(options.stderrFile).value_or("");
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << c.name << ": status " << *status << "\n"
                                                                     << err;
        const std::string expected = Expected(*c.words);
        EXPECT_EQ(out, "round 1\n" + expected + "round 2\n" + expected + "round 3\n" + expected) << c.name;
        // Silently: a missing translation is no warning.
        EXPECT_EQ(err, "") << c.name;
    }
}

} // namespace
