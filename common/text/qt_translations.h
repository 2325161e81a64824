#pragma once

#include <QLocale>

namespace qiro::common {

// Installs Qt's own translations for `locale` (the words of its file dialog,
// a text field's context menu, message boxes) from Qt's translations folder
// (Debian: qt6-translations-l10n). False when that folder has none; Qt's
// widgets then keep their English words. Once per process; later calls only
// answer whether they are in.
bool installQtTranslations(const QLocale &locale = QLocale(QLocale::Persian, QLocale::Iran));

} // namespace qiro::common
