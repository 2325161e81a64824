#pragma once

#include <QString>

#include <functional>

namespace qiro::app {

// How the reset page was reached; its name goes into the page's key and the
// usage event.
enum class ResetPasswordEntrySource {
    direct,       // the URL alone, or any other way in
    forgotSubmit, // right after a recovery request on the forgot page
    existingCode, // the forgot page's "کد بازیابی دارم"
};

inline QString entrySourceName(ResetPasswordEntrySource source) {
    switch (source) {
    case ResetPasswordEntrySource::forgotSubmit: return QStringLiteral("forgotSubmit");
    case ResetPasswordEntrySource::existingCode: return QStringLiteral("existingCode");
    case ResetPasswordEntrySource::direct: break;
    }
    return QStringLiteral("direct");
}

// What the forgot page hands to the router beside the URL.
struct ResetPasswordRouteExtra {
    QString phoneNumber;
    ResetPasswordEntrySource source = ResetPasswordEntrySource::direct;
};

// Keeps the extra for the next navigation; the route of the reset page takes it.
using ResetPasswordExtraSink = std::function<void(const ResetPasswordRouteExtra &)>;

} // namespace qiro::app
