// Sorts a set of names the way Qt's folder picker does (QCollator, numbers by
// value) for a few languages whose orders differ, and prints each order, after
// the path of the ICU data library it uses. Run once on the system's ICU and
// once on the self-contained folder's, whose data is trimmed, the orders must
// be the same. Qt's messages (a collator it cannot make) are printed too.

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

void PrintMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::printf("message: %s\n", message.toUtf8().constData());
}

std::string MappedIcuData()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::size_t path = line.find('/');
        if (path != std::string::npos && line.find("/libicudata.so", path) != std::string::npos)
            return line.substr(path);
    }
    return "none";
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(PrintMessage);
    QCoreApplication application(argc, argv);
    std::printf("ICU data: %s\n", MappedIcuData().c_str());
    const QStringList names = QString::fromUtf8("zebra Zebra Äpfel apple öl ñandú nube ılık ilk 中文 日本 file10 file9 "
                                                "ångström čaj cukr ĉapelo Ølstue ostrov")
                                  .split(QLatin1Char(' '));
    for (const char *locale : {"en_US", "de_DE", "sv_SE", "da_DK", "es_ES", "tr_TR", "cs_CZ", "zh_CN", "ja_JP"}) {
        QCollator collator{QLocale(QString::fromLatin1(locale))};
        collator.setNumericMode(true);
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(), collator);
        std::printf("%s: %s\n", locale, sorted.join(QLatin1Char(' ')).toUtf8().constData());
    }
    return 0;
}
