/*
 * Finds the embedded font faces among the program's resources and registers them with Qt. The
 * resource path serves both to fetch a face's bytes and to remember that it was handled. Repeated
 * calls add the faces not yet tried, and a mutex guards the shared lists.
 */
#include "common/fonts/fonts.h"

#include <QFontDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QResource>
#include <QSet>

namespace qiro::common::fonts {

QString fontResource(bool farsiDigits, const QString &weight) {
    return QStringLiteral(":/qiro/fonts/%1-%2.ttf")
        .arg(farsiDigits ? QStringLiteral("Vazirmatn-FD") : QStringLiteral("Vazirmatn"), weight);
}

QByteArray fontData(bool farsiDigits, const QString &weight) {
    const QResource resource(fontResource(farsiDigits, weight));
    // An uncompressed resource is wrapped where it lies, so the result must not outlive the
    // resource; a compressed one is unpacked into a new array.
    if (!resource.isValid()) return {};
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
    return resource.uncompressedData();
}

QStringList registerFonts(Faces faces) {
    static QMutex mutex;
    static QStringList families;
    static QSet<QString> loaded;
    QMutexLocker lock(&mutex);
    for (bool fd : {false, true}) {
        for (const auto &weight : {QStringLiteral("Regular"), QStringLiteral("Medium"), QStringLiteral("SemiBold"),
                                   QStringLiteral("Bold")}) {
            // Receipt leaves two of the eight faces, Regular and Bold without Farsi digits; a
            // later call with All loads the other six.
            if (faces == Faces::Receipt && (fd || weight == u"Medium" || weight == u"SemiBold")) continue;
            const QString resource = fontResource(fd, weight);
            if (loaded.contains(resource)) continue;
            // Marked before loading, so a face that fails is warned about once and not tried
            // again.
            loaded.insert(resource);
            // Eight faces read into the heap were 1 MB the agent kept for
            // as long as it ran.
            const int id = QFontDatabase::addApplicationFontFromData(fontData(fd, weight));
            if (id < 0) {
                qWarning("[Fonts] could not load %s", qPrintable(resource));
                continue;
            }
            for (const auto &family : QFontDatabase::applicationFontFamilies(id))
                if (!families.contains(family)) families << family;
        }
    }
    return families;
}

} // namespace qiro::common::fonts
