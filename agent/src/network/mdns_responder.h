#pragma once

// A small multicast DNS responder for one DNS-SD service: answers PTR, SRV,
// TXT and A questions (and the service-type enumeration) on 224.0.0.251:5353,
// announces the records when a service is registered and says goodbye
// (TTL 0) when it is withdrawn. No probing: the instance name carries the
// installation id, so it is unique on the LAN.

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QUdpSocket;
class QNetworkInterface;

namespace qiro::agent {

struct MdnsServiceRecord {
    QString serviceType;  // "_qiroprint._tcp.local."
    QString instanceName; // "Qiro-Agent-3f2a9c01"
    QString hostName;     // "Qiro-Agent-3f2a9c01.local."
    QHostAddress address;
    quint16 port = 0;
    std::vector<std::pair<QString, QString>> txt;

    QString fullName() const { return instanceName + QLatin1Char('.') + serviceType; }
};

// Refuses a TXT key that is empty, not ASCII or holds "=".
std::optional<QString> validateTxt(const MdnsServiceRecord &record);

namespace mdns {
inline constexpr quint32 kHostTtl = 120;
inline constexpr quint32 kOtherTtl = 4500;
inline constexpr quint16 kTypeA = 1, kTypePtr = 12, kTypeTxt = 16, kTypeSrv = 33, kTypeAny = 255;
// A response message (id 0, authoritative) holding the service's records,
// all with `ttlOverride` when given (0: goodbye).
QByteArray buildAnnouncement(const MdnsServiceRecord &record, std::optional<quint32> ttlOverride = std::nullopt);
// The answer to a query message, or nothing when it asks about none of our
// names. `legacyUnicast` keeps the query's id and question (RFC 6762 6.7).
std::optional<QByteArray> answerQuery(const QByteArray &query, const MdnsServiceRecord &record, bool legacyUnicast);
} // namespace mdns

class MdnsResponder : public QObject {
    Q_OBJECT
public:
    // Joins the group on loopback only, or on every multicast-capable IPv4
    // interface that is up (loopback included, so local browsers see it).
    // Null (and `error` set) when no socket could be set up.
    static std::shared_ptr<MdnsResponder> start(bool loopbackOnly, QString *error = nullptr, quint16 port = 5353);
    ~MdnsResponder() override;

    // Replaces any registered service and announces it twice, one second apart.
    void registerService(const MdnsServiceRecord &record);
    // Sends the goodbye and forgets the service; false when nothing was registered.
    bool unregisterService();
    std::optional<MdnsServiceRecord> service() const { return m_record; }
    bool loopbackOnly() const { return m_loopbackOnly; }

private:
    MdnsResponder() = default;
    void onReadyRead();
    void sendToGroup(const QByteArray &message);

    QUdpSocket *m_socket = nullptr;
    quint16 m_port = 5353;
    bool m_loopbackOnly = false;
    std::vector<QNetworkInterface> m_interfaces;
    std::optional<MdnsServiceRecord> m_record;
};

} // namespace qiro::agent
