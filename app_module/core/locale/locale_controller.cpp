#include "core/locale/locale_controller.h"

namespace qiro::app {

LocaleController::LocaleController(QObject *parent) : StateBase(parent) {}

QLocale LocaleController::locale() const { return QLocale(QLocale::Persian, QLocale::Iran); }

QString LocaleController::languageCode() const { return QStringLiteral("fa"); }

} // namespace qiro::app
