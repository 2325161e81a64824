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

// Which embedded faces to load: all of them (the windows), or only the two
// a receipt draws with (the print agent before it shows any window).
enum class Faces { All, Receipt };

// Loads the embedded faces into QFontDatabase once per process (each face at
// most once) and returns the families loaded so far. Needs a QGuiApplication.
QStringList registerFonts(Faces faces = Faces::All);

} // namespace qiro::common::fonts
