#pragma once

#include <QString>

namespace qiro::common {

// ASCII digits to Persian ones (U+06F0..U+06F9); everything else unchanged.
QString toPersianDigits(QString text);
QString toPersianDigits(qint64 number);
// Persian and Arabic-Indic digits to ASCII, as typed numbers are read back;
// everything else unchanged.
QString toAsciiDigits(QString text);

} // namespace qiro::common
