// The bundled program loads the Qt plugins of its folder, and no others.
//
// Qt looks for plugins first in the folders of QT_PLUGIN_PATH, and for a
// platform its folders lack in QT_QPA_PLATFORM_PLUGIN_PATH. A desktop session
// may set them for a Qt of its own, whose plugins would then be loaded into
// this program's Qt libraries, of another version. So, before main():
//
// - the plugin folders are set to one, the folder's `plugins` (the program
//   lies in the folder's lib/, where the launcher starts it; the folder
//   list given to QCoreApplication::setLibraryPaths replaces every folder
//   Qt would otherwise search, QT_PLUGIN_PATH's included);
// - QT_QPA_PLATFORM_PLUGIN_PATH is kept from Qt, and from the host's choice
//   of platform, which reads it too; the programs that setup starts still
//   get it as it was (zor::posix::KeepFromHost).
//
// The host's choice of platform, made before the application exists, asks
// Qt for the same plugin folders (QCoreApplication::libraryPaths): it finds
// the platforms here, where Qt's own folder (read from qt.conf only once the
// application exists) would not lead yet.

#include "src/platform/posix/child_environment.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace {

// The folder's plugins (../plugins from lib/, where the program lies); none when the program's own path is unknown,
// so that no folder at all is searched rather than another Qt's.
QStringList OwnPluginFolders()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return {};
    return {QFile::decodeName((program.parent_path().parent_path() / "plugins").c_str())};
}

struct OwnPlugins {
    OwnPlugins()
    {
        QCoreApplication::setLibraryPaths(OwnPluginFolders());
        zor::posix::KeepFromHost("QT_QPA_PLATFORM_PLUGIN_PATH");
    }
};

const OwnPlugins g_ownPlugins;

} // namespace
