#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

class QSvgRenderer;

namespace qiro::app {

// Parsed vector images, shared by every view that draws the same picture.
class VectorImageCache {
public:
    // The key of an app asset as the app's vector images use it: the asset path
    // in the default bundle with the default theme (current colour black, font
    // size 14, x-height 7).
    static QString assetKey(const QString &assetPath);

    static bool contains(const QString &key);
    // Parses the bytes and keeps the picture; false when they are no valid SVG.
    static bool insert(const QString &key, const QByteArray &svg);
    static std::shared_ptr<QSvgRenderer> get(const QString &key);
    static void clear();
};

} // namespace qiro::app
