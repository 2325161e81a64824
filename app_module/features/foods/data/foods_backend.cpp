/*
 * Reads and writes foods, categories and dietary tags on the vendor routes through cached_, and
 * uploads images through api_. Reads share getPlain, and list reads pass their data through
 * listOf. Saving a food takes several requests: the payload goes first, then applyExtras sends
 * tags, modifier groups and branch overrides to routes of their own, which need the food's id. A
 * failed payload write throws, while a failed extra is only logged.
 */
#include "features/foods/data/foods_backend.h"

#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/networking/cached_api_client.h"
#include "core/networking/resumable_uploader.h"

#include <QLoggingCategory>

namespace qiro::app {

namespace {

Q_LOGGING_CATEGORY(lcFoods, "qiro.foods")

std::vector<common::json::Json> listOf(const common::json::Json &data) {
    // Data that is not an array gives an empty list, and entries that are not objects are dropped:
    // [{"id":"a"}, null, 3] yields one record. Callers therefore can't tell an empty answer from a
    // malformed one.
    std::vector<common::json::Json> out;
    if (data.is_array())
        for (const auto &item : data)
            if (item.is_object()) out.push_back(item);
    return out;
}

// Named options: a temporary default argument inside co_await is destroyed twice by GCC 12.
QCoro::Task<ApiResponse<>> getPlain(CachedApiClient &client, QString path) {
    CachedGetOptions options;
    ApiResponse<> r = co_await client.get(std::move(path), options);
    co_return r;
}

} // namespace

QCoro::Task<std::vector<FoodsBackend::Json>> CloudFoodsBackend::listFoods(QString categoryId) {
    // "all" is a marker and not a category id, so it must never reach the category route. An id
    // such as "c7" reads /v1/vendor/categories/c7/foods.
    const QString path = categoryId == QLatin1String("all")
                             ? QStringLiteral("/v1/vendor/foods")
                             : QStringLiteral("/v1/vendor/categories/%1/foods").arg(categoryId);
    const ApiResponse<> r = co_await getPlain(cached_, path);
    co_return listOf(r.data);
}

QCoro::Task<std::vector<FoodsBackend::Json>> CloudFoodsBackend::listCategories() {
    const ApiResponse<> r = co_await getPlain(cached_, QStringLiteral("/v1/vendor/categories"));
    co_return listOf(r.data);
}

QCoro::Task<FoodsBackend::Json> CloudFoodsBackend::getFood(QString foodId) {
    const ApiResponse<> r = co_await getPlain(cached_, QStringLiteral("/v1/vendor/foods/") + foodId);
    co_return r.data;
}

QCoro::Task<void> CloudFoodsBackend::applyExtras(QString foodId, Json result) {
    // Follow-up writes are each on their own: one failing leaves the others and the saved food.
    const QString base = QStringLiteral("/v1/vendor/foods/") + foodId;
    // Each pair holds the key in the form's result and the key the cloud expects in the body. A
    // new pair also needs its own route below, where a key other than modifierGroupIds falls to
    // /dietary-tags.
    const std::pair<const char *, const char *> lists[] = {{"modifierGroupIds", "modifier_group_ids"},
                                                           {"dietaryTagIds", "dietary_tag_ids"}};
    for (const auto &[key, wire] : lists) {
        // An absent key means the form did not touch that list, so nothing is sent. A present but
        // empty list is still put, unlike the branch overrides further down, which are skipped
        // when empty.
        if (!result.contains(key)) continue;
        Json body = Json::object();
        body[wire] = result[key];
        // key is a plain char pointer, so comparing it directly with the literal would compare
        // addresses; the string_view makes it compare the text.
        const QString path = base + (std::string_view(key) == "modifierGroupIds" ? QStringLiteral("/modifier-groups")
                                                                                 : QStringLiteral("/dietary-tags"));
        // The try sits inside the loop so that a failed modifier group write is logged and the
        // dietary tags are still sent.
        try {
            co_await cached_.put(path, body);
        } catch (const std::exception &e) {
            qCWarning(lcFoods) << "follow-up write failed" << path << e.what();
        }
    }
    // A missing, non-array or empty value sends no request, so an empty list from the form does
    // not clear the overrides stored for the food.
    if (result.contains("branchOverrides") && result["branchOverrides"].is_array() &&
        !result["branchOverrides"].empty()) {
        Json body = Json::object();
        body["branches"] = result["branchOverrides"];
        try {
            co_await cached_.put(base + QStringLiteral("/branch-overrides"), body);
        } catch (const std::exception &e) {
            qCWarning(lcFoods) << "branch overrides write failed" << e.what();
        }
    }
}

QCoro::Task<QString> CloudFoodsBackend::createFood(QString categoryId, Json result) {
    Q_UNUSED(categoryId);
    const ApiResponse<> r = co_await cached_.post(QStringLiteral("/v1/vendor/foods"), result["payload"]);
    // An answer without an id gives an empty string. The extras are then skipped, since their
    // paths are built from the id, and the caller receives the empty string instead of an
    // exception.
    const QString id = r.data.is_object() ? QString::fromStdString(r.data.value("id", std::string())) : QString();
    if (!id.isEmpty()) co_await applyExtras(id, result);
    co_return id;
}

QCoro::Task<void> CloudFoodsBackend::updateFood(QString categoryId, QString foodId, Json result) {
    Q_UNUSED(categoryId);
    // This write stands outside any try: if it throws, the extras are not attempted. A normal
    // return means the payload was accepted, not that each extra was stored.
    co_await cached_.put(QStringLiteral("/v1/vendor/foods/") + foodId, result["payload"]);
    co_await applyExtras(foodId, result);
}

QCoro::Task<void> CloudFoodsBackend::deleteFood(QString categoryId, QString foodId) {
    Q_UNUSED(categoryId);
    co_await cached_.del(QStringLiteral("/v1/vendor/foods/") + foodId);
}

QCoro::Task<std::vector<FoodsBackend::Json>> CloudFoodsBackend::listDietaryTags() {
    const ApiResponse<> r = co_await getPlain(cached_, QStringLiteral("/v1/vendor/dietary-tags"));
    co_return listOf(r.data);
}

QCoro::Task<FoodsBackend::Json> CloudFoodsBackend::getDietaryTag(QString tagId) {
    const ApiResponse<> r = co_await getPlain(cached_, QStringLiteral("/v1/vendor/dietary-tags/") + tagId);
    co_return r.data;
}

QCoro::Task<FoodsBackend::Json> CloudFoodsBackend::createDietaryTag(Json body) {
    const ApiResponse<> r = co_await cached_.post(QStringLiteral("/v1/vendor/dietary-tags"), body);
    co_return r.data;
}

QCoro::Task<FoodsBackend::Json> CloudFoodsBackend::updateDietaryTag(QString tagId, Json body) {
    const ApiResponse<> r = co_await cached_.put(QStringLiteral("/v1/vendor/dietary-tags/") + tagId, body);
    co_return r.data;
}

QCoro::Task<void> CloudFoodsBackend::deleteDietaryTag(QString tagId) {
    co_await cached_.del(QStringLiteral("/v1/vendor/dietary-tags/") + tagId);
}

QCoro::Task<QString> CloudFoodsBackend::uploadImage(QByteArray bytes, std::function<void(double)> progress) {
    // The uploader lives in the coroutine's frame, so it stays alive until the awaited upload has
    // finished.
    ResumableUploader uploader(api_);
    // Only the fraction is passed on; the two integers are dropped. The check matters because
    // calling an empty std::function throws.
    auto report = [progress](double fraction, int, int) {
        if (progress) progress(fraction);
    };
    const std::optional<QString> id = co_await uploader.uploadBytes(std::move(bytes), report);
    // No id from the uploader becomes a validation error with a message for the user, so a normal
    // return carries the id the uploader gave.
    if (!id) throw AppError(AppErrorCode::validation, QStringLiteral("فایل تصویر خالی است."));
    co_return *id;
}

} // namespace qiro::app
