// The bundled program loads the Qt plugins that lie beside it, and no others.
//
// Qt looks for plugins first in the folders of QT_PLUGIN_PATH, and loads the
// platform plugin from QT_QPA_PLATFORM_PLUGIN_PATH before any folder. A
// desktop session may set them for a Qt of its own, whose plugins would then
// be loaded into this program's Qt libraries, of another version. So, before
// main():
//
// - the plugin folders are set to one, `plugins` beside the program (the
//   folder list given to QCoreApplication::setLibraryPaths replaces every
//   folder Qt would otherwise search, QT_PLUGIN_PATH's included);
// - QT_QPA_PLATFORM_PLUGIN_PATH is taken out of the environment, and put back
//   once the application has loaded its platform (a startup function of
//   QCoreApplication runs right after that), so that the programs setup
//   starts get the environment it was started with.
//
// The environment is not otherwise touched. The host's choice of platform,
// made before the application exists, asks Qt for the same plugin folders
// (QCoreApplication::libraryPaths): it finds the platforms here, where Qt's
// own folder (read from qt.conf only once the application exists) would not
// lead yet.

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

constexpr char kPlatformPluginPath[] = "QT_QPA_PLATFORM_PLUGIN_PATH";

std::optional<std::string> g_takenPlatformPluginPath;

// The bundle's plugin folder; none when the program's own path is unknown,
// so that no folder at all is searched rather than another Qt's.
QStringList OwnPluginFolders()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return {};
    return {QFile::decodeName((program.parent_path() / "plugins").c_str())};
}

struct OwnPlugins {
    OwnPlugins()
    {
        QCoreApplication::setLibraryPaths(OwnPluginFolders());
        if (const char *value = std::getenv(kPlatformPluginPath)) {
            g_takenPlatformPluginPath = value;
            ::unsetenv(kPlatformPluginPath);
        }
    }
};

const OwnPlugins g_ownPlugins;

void PutBackPlatformPluginPath()
{
    if (g_takenPlatformPluginPath) {
        ::setenv(kPlatformPluginPath, g_takenPlatformPluginPath->c_str(), 1);
        g_takenPlatformPluginPath.reset();
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(PutBackPlatformPluginPath)
