#include "receipts/order_status.h"

#include "receipts/receipt_text.h"

#include <QString>

namespace qiro::agent::receipts {
namespace {

const Json *first_status(const Json &payload) {
    if (const Json *v = first_present(payload, {"order_status", "status"})) return v;
    if (const Json *order = present(payload, "order")) return first_present(*order, {"order_status", "status"});
    return nullptr;
}

} // namespace

std::optional<std::string> extract_order_status(const Json &payload) {
    const Json *status = first_status(payload);
    if (status == nullptr || !status->is_string()) return std::nullopt;
    const std::string trimmed = trim_unicode(status->get_ref<const std::string &>());
    return QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size())).toLower().toStdString();
}

} // namespace qiro::agent::receipts
