#include "common/text/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace qiro::common {

namespace {
QPointer<QTranslator> installedTranslator;
} // namespace

bool installQtTranslations(const QLocale &locale) {
    if (installedTranslator) return true;
    if (!QCoreApplication::instance()) return false;
    auto *translator = new QTranslator(QCoreApplication::instance());
    // "qt_<lang>" is Qt's catalogue of catalogues: it pulls in qtbase and the other modules' files.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installedTranslator = translator;
    return true;
}

} // namespace qiro::common
