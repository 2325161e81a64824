// The agent's job route: a request body as POST /v1/jobs reads it (the JSON
// body reader, the envelope, the order-status gate), the job it becomes, and
// the duplicate check that keys on its payload.

#include "db/intake_sources.h"
#include "fuzz_support.h"
#include "jobs/job_deduplicator.h"
#include "receipts/order_status.h"
#include "server/local_server.h"

using namespace qiro::agent;
using qiro::common::json::Json;
using qiro::fuzz::refusalAllowed;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qiro::fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    qiro::common::http::HttpRequest request;
    request.method = QStringLiteral("POST");
    request.target = request.rawPath = "/v1/jobs";
    request.path = QStringLiteral("/v1/jobs");
    request.headers.set("Content-Type", "application/json");
    request.body = QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const detail::JsonBody body = detail::readJsonBody(request);
    if (!body.value) return 0;
    detail::LocalJobEnvelope envelope;
    try {
        envelope = detail::LocalJobEnvelope::fromJson(*body.value);
    } catch (const qiro::common::json::JsonError &) {
        return 0;
    }
    refusalAllowed([&] { (void)receipts::extract_order_status(receipts::Json(envelope.payload)); });
    refusalAllowed([&] {
        LocalJobFields fields = envelope;
        if (!fields.id) fields.id = QStringLiteral("7d0f6c2e-5a43-4b8e-9f0a-3c1d2e4f5a6b");
        const ServerPrintJob job =
            localJobToServerJob(fields, QStringLiteral("loc-1"), QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
        static JobDeduplicator deduplicator;
        const QString target = job.target_printer_id.value_or(job.printer_role.value_or(QStringLiteral("default")));
        if (!deduplicator.check(job.kind, *fields.id, target, job.payload, false))
            deduplicator.record(job.kind, *fields.id, target, job.payload);
    });
    return 0;
}
