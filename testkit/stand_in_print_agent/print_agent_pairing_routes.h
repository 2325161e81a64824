#pragma once

// The cloud side of pairing a print agent, kept in memory:
//   POST /v1/print-agent/register            the agent opens a session and gets a six-character code
//   GET  /v1/print-agent/token?pairing_identifier=CODE
//                                            the agent polls: pending, then its credentials once
//   POST /v1/vendor/print-agents/pairings/{code}/confirm
//                                            the vendor's app submits the code shown by the agent
//   POST /v1/print-agent/auth/refresh        a new access token for a paired device
//   DELETE /v1/print-agent/device            the agent forgets its pairing
// The confirmation is a vendor route: it needs the vendor the caller signed in as.

#include "common/json/json.h"
#include "testkit/cloud/fake_cloud.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qiro::testkit {

struct PrintAgentPairingOptions {
    // The vendor a request is signed in as; nullopt answers 401. Default: a
    // bearer token "vendor-<vendor id>" (the stand-in cloud's test tokens).
    std::function<std::optional<QString>(const HttpRequest &)> vendorOf;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    int sessionSeconds = 600;
    int accessTokenSeconds = 3600;
    // The realtime details handed to a paired agent (absent when empty).
    QString wsUrl;
    QString reverbAppKey;
};

// The pairing sessions and paired devices the routes keep.
class PrintAgentPairingStore {
public:
    enum class Status { Pending, Confirmed, Consumed };
    struct Session {
        QString code; // the pairing identifier the agent shows
        QString installationId;
        QString deviceName;
        QString localIp;
        int localPort = 0;
        QString localPairingKey;
        QDateTime expiresAt;
        Status status = Status::Pending;
        // Set by the vendor's confirmation.
        QString vendorId;
        QString locationId;
        QString deviceId;
    };
    struct Device {
        QString deviceId;
        QString vendorId;
        QString locationId;
        QString installationId;
        QString name;
        QString localIp;
        int localPort = 0;
        QString localPairingKey;
        QString accessToken;
        QString refreshToken;
        bool deleted = false;
    };

    explicit PrintAgentPairingStore(PrintAgentPairingOptions options) : m_options(std::move(options)) {}

    const PrintAgentPairingOptions &options() const { return m_options; }
    // Moves the store's clock (expiry tests).
    void setNow(std::function<QDateTime()> now) { m_options.now = std::move(now); }
    std::optional<Session> session(const QString &code) const;
    std::optional<Device> device(const QString &deviceId) const;
    QList<Device> devices() const { return m_devices.values(); }
    // Every session opened so far (a test reads the code an agent was given).
    QList<Session> sessions() const { return m_sessions.values(); }

    // The vendor's confirmation without HTTP (tests that play the app's part):
    // the HTTP status the route would answer.
    int confirmCode(const QString &code, const QString &vendorId, const QString &locationId);

    // Everything the store holds, to keep it across a restart, and back.
    common::json::Json snapshot() const;
    void restore(const common::json::Json &saved);

    // The route bodies, also callable without HTTP.
    HttpResponse registerAgent(const HttpRequest &request);
    HttpResponse pollToken(const HttpRequest &request);
    HttpResponse confirm(const HttpRequest &request);
    HttpResponse refresh(const HttpRequest &request);
    HttpResponse deleteDevice(const HttpRequest &request);

private:
    QString newCode() const;
    HttpResponse confirmAs(const QString &vendorId, const QString &code, const common::json::Json &body);
    PrintAgentPairingOptions m_options;
    QHash<QString, Session> m_sessions;
    QHash<QString, Device> m_devices;
    QHash<QString, QString> m_accessTokens; // token -> device id
};

// Installs the routes on `cloud` and answers the store behind them.
std::shared_ptr<PrintAgentPairingStore> installPrintAgentPairingRoutes(FakeCloud &cloud,
                                                                       PrintAgentPairingOptions options = {});

inline constexpr const char *kPrintAgentConfirmRoute = "/v1/vendor/print-agents/pairings/{code}/confirm";

} // namespace qiro::testkit
