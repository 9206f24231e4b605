#include "translations.h"

#include "mapping/message_languages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QString>
#include <QTranslator>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>

namespace zor::host {
namespace {

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

LocaleVariables ReadLocaleVariables()
{
    return {Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

// The application the translation was looked for in. A test may make one
// application after another: each gets its own, and the translator, a child
// of the application, goes with it.
QPointer<QCoreApplication> g_translated;

// Loads the translation before the widget's context menu is made; lets the
// event through.
class ContextMenuTranslation : public QObject {
  public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ContextMenu)
            EnsureToolkitTranslation();
        return false;
    }
};

} // namespace

void EnsureToolkitTranslation()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr || g_translated == application)
        return;
    g_translated = application;

    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const std::string &language : MessageLanguages(ReadLocaleVariables())) {
        const QString file = folder + QStringLiteral("/qtbase_") + QString::fromStdString(language) +
                             QStringLiteral(".qm");
        if (!QFileInfo(file).isFile())
            continue;
        auto translator = std::make_unique<QTranslator>(application);
        if (!translator->load(file))
            continue; // unreadable: the next language
        // A translation may carry a right-to-left direction
        // (QT_LAYOUT_DIRECTION), which the toolkit may apply to every window
        // once it is installed. The program's windows and texts are left to
        // right in every language: the direction is pinned as it is.
        QGuiApplication::setLayoutDirection(QGuiApplication::layoutDirection());
        QCoreApplication::installTranslator(translator.release());
        return;
    }
}

void TranslateContextMenuOf(QWidget *widget)
{
    static auto *filter = new ContextMenuTranslation; // lives until the process ends
    widget->installEventFilter(filter);
}

} // namespace zor::host
