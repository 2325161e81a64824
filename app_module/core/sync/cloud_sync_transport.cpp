#include "core/sync/cloud_sync_transport.h"

#include "common/json/lenient.h"
#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/networking/network_service.h"
#include "core/sync/sync_log.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSet>

#include <stdexcept>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace {

bool isRetryableCode(const QString &code) {
    return code == u"DEPENDENCY_MISSING" || code == u"LOCK_TIMEOUT" || code == u"CONCURRENCY_ERROR" ||
           code == u"RATE_LIMITED";
}

QString errorText(const AppError &e) {
    if (e.errors().isEmpty()) return e.message();
    return e.message() + QStringLiteral(": ") + e.errors().messages().join(QStringLiteral("; "));
}

} // namespace

NetworkServiceReachability::NetworkServiceReachability(NetworkService &network, QObject *parent)
    : CloudReachability(parent), network_(network) {
    connect(&network_, &NetworkService::connectivityChanged, this, &CloudReachability::connectivityChanged);
}

bool NetworkServiceReachability::cloudAvailable() const { return network_.cloudAvailable(); }

CloudSyncTransport::CloudSyncTransport(ApiClient &client, CloudReachability &reachability)
    : client_(client), reachability_(reachability) {}

bool CloudSyncTransport::isAvailable() const { return reachability_.cloudAvailable(); }

Json CloudSyncTransport::buildBody(const std::vector<SyncMutationEnvelope> &batch) {
    Json items = Json::array();
    for (const SyncMutationEnvelope &e : batch) {
        Json item = e.toServerPushPayload();
        // A worker's order sent to the cloud directly is an online order there.
        if (e.entity == u"order" && e.action == u"create" && e.strategy == SyncStrategy::hubFirst &&
            item["data"].value("order_source", Json()) == Json("pos_app"))
            item["data"]["order_source"] = "online_app";
        items.push_back(std::move(item));
    }
    Json body = Json::object();
    body["mutations"] = std::move(items);
    return body;
}

SyncBatchResult CloudSyncTransport::readAnswer(const Json &given, const QStringList &batchIds) {
    const Json data = given.is_null() ? Json::object() : given;
    if (!data.is_object()) throw std::runtime_error("sync answer: data is not a map");
    const Json errors = data.value("errors", Json::array());
    const Json successes = data.value("successful_mutations", Json::array());
    if (!errors.is_array() && !errors.is_null()) throw std::runtime_error("sync answer: errors is not a list");
    if (!successes.is_array() && !successes.is_null())
        throw std::runtime_error("sync answer: successful_mutations is not a list");
    const QSet<QString> inBatch(batchIds.cbegin(), batchIds.cend());

    SyncBatchResult r;
    if (errors.is_array()) {
        for (const Json &entry : errors) {
            if (!entry.is_object()) continue;
            const QString id = lenient::textFormOr(entry, "local_id");
            if (id.isEmpty() || !inBatch.contains(id)) continue;
            QString reason = lenient::textFormOr(entry, "error_message");
            if (!entry.contains("error_message") || entry["error_message"].is_null())
                reason = QStringLiteral("خطای ناشناخته");
            const QString code = lenient::textFormOr(entry, "code");
            const auto retryable = entry.find("retryable");
            const bool isRetryable = (retryable != entry.end() && retryable->is_boolean() && retryable->get<bool>()) ||
                                     isRetryableCode(code);
            if (isRetryable) {
                if (!r.retryableIds.contains(id)) r.retryableIds << id;
                if (code == u"DEPENDENCY_MISSING") r.missingRecord.insert(id, reason);
                sync_log::step(order_loggers::cloudTransport,
                               QStringLiteral("Mutation failed with retryable server error"),
                               {{"reason", reason}, {"code", code}});
            } else {
                r.addFailure(id, reason);
                sync_log::warn(order_loggers::cloudTransport, QStringLiteral("Server rejected mutation permanently"),
                               {{"reason", reason}, {"code", code}});
            }
        }
    }
    if (successes.is_array()) {
        for (const Json &entry : successes) {
            if (!entry.is_object()) continue;
            const QString id = lenient::textFormOr(entry, "local_id");
            if (id.isEmpty() || !inBatch.contains(id) || r.succeededIds.contains(id) || r.hasFailure(id) ||
                r.retryableIds.contains(id))
                continue;
            r.succeededIds << id;
            const QString serverId = lenient::textFormOr(entry, "server_id");
            if (!serverId.isEmpty()) r.serverIds.insert(id, serverId);
            const auto number = entry.find("order_number");
            if (number != entry.end() && !number->is_null()) {
                std::optional<int> n;
                if (number->is_number_integer()) {
                    n = common::json::checkedNumber<int>(*number);
                } else if (number->is_string()) {
                    bool ok = false;
                    const int parsed = QString::fromStdString(number->get<std::string>()).trimmed().toInt(&ok);
                    if (ok) n = parsed;
                }
                if (n) r.orderNumbers.insert(id, n);
            }
        }
    }
    const bool noErrors = !errors.is_array() || errors.empty();
    const bool noSuccesses = !successes.is_array() || successes.empty();
    if (noErrors && noSuccesses) {
        sync_log::warn(order_loggers::cloudTransport,
                       QStringLiteral("Server returned empty batch response without explicit acknowledgements"));
        return SyncBatchResult::failed(QStringLiteral("پاسخ نامعتبر از سرور دریافت شد (فقدان تاییدیه مشخص)."), batchIds,
                                       true);
    }
    return r;
}

QCoro::Task<SyncBatchResult> CloudSyncTransport::pushBatch(std::vector<SyncMutationEnvelope> batch) {
    if (batch.empty()) co_return SyncBatchResult{};
    QStringList ids;
    QStringList actions;
    for (const auto &e : batch) {
        ids << e.localId;
        if (!actions.contains(e.action)) actions << e.action;
    }
    // Not reachable: the rows only wait; an attempt that could not be made is
    // no failure of theirs.
    if (!isAvailable()) {
        sync_log::warn(order_loggers::cloudTransport, QStringLiteral("pushBatch called while offline — rows wait"),
                       {{"count", QString::number(ids.size())}});
        co_return SyncBatchResult::offline(ids);
    }
    sync_log::step(order_loggers::cloudTransport, QStringLiteral("pushBatch → cloud"),
                   {{"count", QString::number(ids.size())}, {"actions", actions.join(u',')}});
    QElapsedTimer stopwatch;
    try {
        const Json body = buildBody(batch);
        stopwatch.start();
        const ApiResponse<> answer = co_await client_.post(QString::fromLatin1(kPath), body, true, kTimeout);
        SyncBatchResult r = readAnswer(answer.data, ids);
        sync_log::step(order_loggers::cloudTransport, QStringLiteral("pushBatch ← cloud"),
                       {{"success", QString::number(r.succeededIds.size())},
                        {"permanentFailed", QString::number(r.failedReasons.size())},
                        {"retryableFailed", QString::number(r.retryableIds.size())},
                        {"latencyMs", QString::number(stopwatch.elapsed())},
                        {"idSwaps", QString::number(r.serverIds.size())}});
        co_return r;
    } catch (const AppError &e) {
        sync_log::error(order_loggers::cloudTransport, QStringLiteral("pushBatch failed"), e.message());
        const auto status = e.statusCode().value_or(0);
        if (e.code() == AppErrorCode::networkError && status == 0 && e.message() != AppError::requestTimeoutMessage())
            co_return SyncBatchResult::offline(ids);
        // A lapsed session is no fault of the changes: they wait for the next sign-in or refresh.
        const bool retryable = e.code() == AppErrorCode::rateLimited || status == 429 || status >= 500 ||
                               status == 401 || e.code() == AppErrorCode::unauthenticated || status == 0 ||
                               e.code() == AppErrorCode::networkError || e.code() == AppErrorCode::serverError;
        SyncBatchResult r = SyncBatchResult::failed(errorText(e), ids, retryable);
        r.requestRejected = !retryable;
        co_return r;
    } catch (const std::exception &e) {
        sync_log::error(order_loggers::cloudTransport, QStringLiteral("pushBatch failed"), QString::fromUtf8(e.what()));
        co_return SyncBatchResult::failed(QString::fromUtf8(e.what()), ids, true);
    }
}

} // namespace qiro::app
