// The icon pack calls of the catalog's client and repository. Icon packs are
// cloud-only: nothing here is stored locally or queued for later.

#include "core/networking/cached_api_client.h"

#include "core/networking/api_path.h"
#include "features/catalog/data/catalog_api.h"
#include "features/catalog/data/catalog_repository.h"

namespace qiro::app::catalog {

namespace {

template <class T>
ApiResponse<T> wrapped(const ApiResponse<> &raw, T value) {
    return ApiResponse<T>{std::move(value), raw.message, raw.meta, false};
}

QString packPath(const QString &packId) { return QStringLiteral("/v1/vendor/icon-packs/") + apiPathSegment(packId); }

} // namespace

QCoro::Task<ApiResponse<std::vector<IconItem>>> CatalogApi::getIconPackIcons(QString packId) {
    const QString path = packPath(packId) + QStringLiteral("/icons");
    const auto raw = co_await client_.get(path);
    co_return wrapped(raw, decodeList<IconItem>(raw.data));
}

QCoro::Task<ApiResponse<IconPack>> CatalogApi::createIconPack(QString name, std::optional<QString> slug) {
    Json body = Json::object();
    body["name"] = name.toStdString();
    if (slug && !slug->trimmed().isEmpty()) body["slug"] = slug->trimmed().toStdString();
    const QString path = QStringLiteral("/v1/vendor/icon-packs");
    const auto raw = co_await client_.post(path, body);
    co_return wrapped(raw, decodeOne<IconPack>(raw.data));
}

QCoro::Task<ApiResponse<IconItem>> CatalogApi::uploadIcon(QString packId, QByteArray bytes, QString fileName,
                                                          QString name) {
    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("name"), name);
    const QString path = packPath(packId) + QStringLiteral("/icons");
    const auto raw = co_await client_.postMultipart(path, fields, bytes, fileName);
    co_return wrapped(raw, decodeOne<IconItem>(raw.data));
}

QCoro::Task<ApiResponse<Json>> CatalogApi::deleteIcon(QString packId, QString iconId) {
    const QString path = packPath(packId) + QStringLiteral("/icons/") + apiPathSegment(iconId);
    const auto raw = co_await client_.del(path);
    co_return wrapped(raw, Json());
}

QCoro::Task<ApiResponse<Json>> CatalogApi::deleteIconPack(QString packId) {
    const QString path = packPath(packId);
    const auto raw = co_await client_.del(path);
    co_return wrapped(raw, Json());
}

// ---- repository: the write, then every cached icon pack read dropped ----

QCoro::Task<ApiResponse<std::vector<IconItem>>> CatalogRepository::getIconPackIcons(QString packId) {
    co_return co_await api_.getIconPackIcons(packId);
}

QCoro::Task<ApiResponse<IconPack>> CatalogRepository::createIconPack(QString name, std::optional<QString> slug) {
    auto answer = co_await api_.createIconPack(name, slug);
    api_.invalidateCacheGroup(groups::kIconPacks);
    co_return answer;
}

QCoro::Task<ApiResponse<IconItem>> CatalogRepository::uploadIcon(QString packId, QByteArray bytes, QString fileName,
                                                                 QString name) {
    auto answer = co_await api_.uploadIcon(packId, bytes, fileName, name);
    api_.invalidateCacheGroup(groups::kIconPacks);
    co_return answer;
}

QCoro::Task<ApiResponse<Json>> CatalogRepository::deleteIcon(QString packId, QString iconId) {
    auto answer = co_await api_.deleteIcon(packId, iconId);
    api_.invalidateCacheGroup(groups::kIconPacks);
    co_return answer;
}

QCoro::Task<ApiResponse<Json>> CatalogRepository::deleteIconPack(QString packId) {
    auto answer = co_await api_.deleteIconPack(packId);
    api_.invalidateCacheGroup(groups::kIconPacks);
    co_return answer;
}

} // namespace qiro::app::catalog
