#include "receipts/order_status.h"

#include "receipts/receipt_text.h"

#include <QString>

namespace qiro::agent::receipts {
namespace {

// The same rule over either JSON form: the intake reads its ordered
// payload without a copy into the receipts' form.
template <class J>
const J *first_status_key(const J &object) {
    if (!object.is_object()) return nullptr;
    for (const char *key : {"order_status", "status"})
        if (const auto it = object.find(key); it != object.end()) return &*it;
    return nullptr;
}

template <class J>
std::optional<std::string> status_of(const J &payload) {
    const J *status = first_status_key(payload);
    if (status == nullptr && payload.is_object())
        if (const auto order = payload.find("order"); order != payload.end()) status = first_status_key(*order);
    if (status == nullptr || !status->is_string()) return std::nullopt;
    const std::string trimmed = trim_unicode(status->template get_ref<const std::string &>());
    return QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size())).toLower().toStdString();
}

} // namespace

std::optional<std::string> extract_order_status(const Json &payload) { return status_of(payload); }

std::optional<std::string> extract_order_status(const common::json::Json &payload) { return status_of(payload); }

} // namespace qiro::agent::receipts
