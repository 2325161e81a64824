#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qiro::common::fonts {

inline constexpr auto kFamily = "Vazirmatn";
inline constexpr auto kFamilyFarsiDigits = "Vazirmatn FD";

// Resource path of one embedded face, e.g. fontResource(false, "Bold").
QString fontResource(bool farsiDigits, const QString &weight);

// The bytes of one embedded face where the program holds them (no copy, as
// long as the resource is stored uncompressed); empty when missing.
QByteArray fontData(bool farsiDigits, const QString &weight);

// Loads the embedded faces into QFontDatabase once per process and returns the
// families loaded. Needs a QGuiApplication.
QStringList registerFonts();

} // namespace qiro::common::fonts
