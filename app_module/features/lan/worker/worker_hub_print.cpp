#include "features/lan/worker/worker_hub_print.h"

#include "common/json/json.h"
#include "features/orders/data/order_payload_builder.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include <QDebug>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::lan {
namespace {

// The hub sends ids and destinations as any value; each reads in its text form.
constexpr lenient::TextRule kPrintTexts{.kinds = lenient::TextKinds::anyValue};

} // namespace

QString WorkerHubPrint::hubName() const {
    return worker_.connectedHub() ? worker_.connectedHub()->deviceName : QStringLiteral("هاب مرکزی");
}

printers::PrintResult WorkerHubPrint::readReply(int status, const QByteArray &bytes) {
    Json body = Json::object();
    try {
        const Json parsed = common::json::parseStrict(bytes);
        if (parsed.is_object()) body = parsed;
    } catch (const std::exception &) {
    }
    using printers::PrintOutcome;
    const std::optional<PrintOutcome> named = printers::printOutcomeFromName(lenient::textFormOr(body, "outcome"));
    const PrintOutcome outcome = named           ? *named
                                 : status == 200 ? PrintOutcome::complete
                                 : status == 207 ? PrintOutcome::partial
                                                 : PrintOutcome::failed;
    const auto isUncertain = body.find("is_uncertain");
    const bool uncertain = isUncertain != body.end() && isUncertain->is_boolean() && isUncertain->get<bool>();
    printers::PrintResult r;
    r.deliveryMode = printers::PrintDeliveryMode::localLan;
    if (status == 200) {
        // Done, whatever outcome it names: no destination counts as failed and nothing is uncertain.
        r.success = true;
        r.outcome = outcome;
        r.message = lenient::textForm(body, "message").value_or(QStringLiteral("دستور چاپ توسط هاب مرکزی پردازش شد."));
        r.jobIds = lenient::textList(body, "job_ids", kPrintTexts);
        r.acceptedDestinations = lenient::textList(body, "accepted_destinations", kPrintTexts);
        r.suppressedDestinations = lenient::textList(body, "suppressed_destinations", kPrintTexts);
    } else if (status == 207 || outcome == PrintOutcome::partial) {
        r.success = false;
        r.outcome = PrintOutcome::partial;
        r.error = lenient::textForm(body, "error")
                      .value_or(QStringLiteral(
                          "بخشی از فیش‌ها توسط هاب با خطا مواجه شدند."));
        r.jobIds = lenient::textList(body, "job_ids", kPrintTexts);
        r.acceptedDestinations = lenient::textList(body, "accepted_destinations", kPrintTexts);
        r.failedDestinations = lenient::textList(body, "failed_destinations", kPrintTexts);
        r.suppressedDestinations = lenient::textList(body, "suppressed_destinations", kPrintTexts);
    } else {
        // A refusal names what failed only: nothing printed nor was held back.
        r.outcome = uncertain ? PrintOutcome::uncertain : PrintOutcome::failed;
        r.error =
            lenient::textForm(body, "error")
                .value_or(QStringLiteral("هاب مرکزی موفق به اجرای دستور چاپ نشد (") + QString::number(status) + u')');
        r.failedDestinations = lenient::textList(body, "failed_destinations", kPrintTexts);
        r.isUncertain = uncertain;
    }
    return r;
}

QCoro::Task<printers::PrintResult> WorkerHubPrint::requestHubPrint(QString orderId, QString attemptId,
                                                                   std::optional<QStringList> eligiblePrinterIds,
                                                                   bool force, orders::Order order,
                                                                   std::optional<QString> preferredDeviceId) {
    printers::PrintResult failed;
    failed.deliveryMode = printers::PrintDeliveryMode::localLan;
    failed.outcome = printers::PrintOutcome::failed;
    if (!worker_.isConnected()) {
        failed.error = kNoHubText;
        co_return failed;
    }
    Json body = Json::object();
    body["device_id"] = worker_.identity().deviceId.toStdString();
    if (preferredDeviceId) body["preferred_device_id"] = preferredDeviceId->toStdString();
    if (eligiblePrinterIds) {
        Json ids = Json::array();
        for (const QString &id : *eligiblePrinterIds)
            ids.push_back(id.toStdString());
        body["eligible_printer_ids"] = ids;
    }
    body["order"] = orders::OrderPayloadBuilder::toJson(order);
    body["force"] = force;
    if (!attemptId.isEmpty()) body["attempt_id"] = attemptId.toStdString();
    try {
        const QString path =
            HubWorkerClient::idPath(QStringLiteral("/api/lan/orders/"), orderId, QStringLiteral("/print"));
        const HubWorkerClient::RawReply reply =
            co_await worker_.sendRaw("POST", path, body, std::chrono::seconds(10), attemptId);
        if (reply.status == 0) throw std::runtime_error(reply.error.toStdString());
        co_return readReply(reply.status, reply.body);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[LanWorkerClient] Exception requesting Hub print: " + QString::fromUtf8(e.what());
        failed.error = QStringLiteral("خطا در برقراری ارتباط با هاب مرکزی: ") + QString::fromUtf8(e.what());
        co_return failed;
    }
}

} // namespace qiro::app::lan
