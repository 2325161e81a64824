#include "receipts/order_status.h"

#include "receipts/receipt_text.h"

#include <QString>

namespace qiro::agent::receipts {
namespace {

const Json *find_member(const Json &object, const char *key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json *first_status(const Json &payload) {
    if (const Json *v = find_member(payload, "order_status")) return v;
    if (const Json *v = find_member(payload, "status")) return v;
    if (const Json *order = find_member(payload, "order")) {
        if (const Json *v = find_member(*order, "order_status")) return v;
        if (const Json *v = find_member(*order, "status")) return v;
    }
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
