/*
 * Keeps parsed SVG renderers in one process-wide table keyed by string, where they stay until
 * replaced or cleared.
 */
#include "core/ui_presentation/vector_image_cache.h"

#include <QSvgRenderer>

namespace qiro::app {
namespace {
QHash<QString, std::shared_ptr<QSvgRenderer>> &entries() {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    return cache;
}
} // namespace

QString VectorImageCache::assetKey(const QString &assetPath) {
    return QStringLiteral("asset:%1|bundle=default|color=#000000|fontSize=14|xHeight=7").arg(assetPath);
}

bool VectorImageCache::contains(const QString &key) { return entries().contains(key); }

bool VectorImageCache::insert(const QString &key, const QByteArray &svg) {
    auto renderer = std::make_shared<QSvgRenderer>(svg);
    // Bad bytes leave an earlier picture under this key in place. Good ones replace it, and
    // holders of the old renderer keep it alive through their shared_ptr.
    if (!renderer->isValid()) return false;
    entries().insert(key, std::move(renderer));
    return true;
}

// An unknown key gives a null pointer.
std::shared_ptr<QSvgRenderer> VectorImageCache::get(const QString &key) { return entries().value(key); }

void VectorImageCache::clear() { entries().clear(); }

} // namespace qiro::app
