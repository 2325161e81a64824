#include "network/mdns_responder.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>
#include <QtEndian>

namespace qiro::agent {

namespace {

const QHostAddress kGroup(QStringLiteral("224.0.0.251"));
constexpr quint16 kClassIn = 1;
constexpr quint16 kCacheFlush = 0x8000;

void put16(QByteArray &out, quint16 v) { out.append(char(v >> 8)).append(char(v & 0xff)); }
void put32(QByteArray &out, quint32 v) {
    put16(out, quint16(v >> 16));
    put16(out, quint16(v & 0xffff));
}

void putName(QByteArray &out, const QString &name) {
    for (const QString &label : name.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        const QByteArray bytes = label.toUtf8().left(63);
        out.append(char(bytes.size())).append(bytes);
    }
    out.append('\0');
}

QString normalName(QString name) {
    if (!name.endsWith(QLatin1Char('.'))) name += QLatin1Char('.');
    return name.toLower();
}

struct Rr {
    QString name;
    quint16 type;
    bool unique;
    quint32 ttl;
    QByteArray rdata;
};

void putRr(QByteArray &out, const Rr &rr) {
    putName(out, rr.name);
    put16(out, rr.type);
    put16(out, kClassIn | (rr.unique ? kCacheFlush : 0));
    put32(out, rr.ttl);
    put16(out, quint16(rr.rdata.size()));
    out.append(rr.rdata);
}

const QString kEnumeration = QStringLiteral("_services._dns-sd._udp.local.");

Rr ptrRecord(const MdnsServiceRecord &r) {
    QByteArray d;
    putName(d, r.fullName());
    return {r.serviceType, mdns::kTypePtr, false, mdns::kOtherTtl, d};
}
Rr srvRecord(const MdnsServiceRecord &r) {
    QByteArray d;
    put16(d, 0);
    put16(d, 0);
    put16(d, r.port);
    putName(d, r.hostName);
    return {r.fullName(), mdns::kTypeSrv, true, mdns::kOtherTtl, d};
}
Rr txtRecord(const MdnsServiceRecord &r) {
    QByteArray d;
    for (const auto &[key, value] : r.txt) {
        const QByteArray entry = (key + QLatin1Char('=') + value).toUtf8().left(255);
        d.append(char(entry.size())).append(entry);
    }
    if (d.isEmpty()) d.append('\0');
    return {r.fullName(), mdns::kTypeTxt, true, mdns::kOtherTtl, d};
}
Rr aRecord(const MdnsServiceRecord &r) {
    QByteArray d;
    put32(d, r.address.toIPv4Address());
    return {r.hostName, mdns::kTypeA, true, mdns::kHostTtl, d};
}
Rr enumerationRecord(const MdnsServiceRecord &r) {
    QByteArray d;
    putName(d, r.serviceType);
    return {kEnumeration, mdns::kTypePtr, false, mdns::kOtherTtl, d};
}

QByteArray message(quint16 id, const QByteArray &question, quint16 qdcount, const std::vector<Rr> &answers,
                   const std::vector<Rr> &additional) {
    QByteArray out;
    put16(out, id);
    put16(out, 0x8400); // response, authoritative
    put16(out, qdcount);
    put16(out, quint16(answers.size()));
    put16(out, 0);
    put16(out, quint16(additional.size()));
    out.append(question);
    for (const Rr &rr : answers)
        putRr(out, rr);
    for (const Rr &rr : additional)
        putRr(out, rr);
    return out;
}

// Reads a possibly compressed name at `pos`; advances `pos` past it.
std::optional<QString> readName(const QByteArray &msg, int &pos) {
    QStringList labels;
    int p = pos;
    bool jumped = false;
    for (int hops = 0; hops < 64; ++hops) {
        if (p >= msg.size()) return std::nullopt;
        const auto len = quint8(msg[p]);
        if (len == 0) {
            if (!jumped) pos = p + 1;
            return labels.join(QLatin1Char('.')) + QLatin1Char('.');
        }
        if ((len & 0xC0) == 0xC0) {
            if (p + 1 >= msg.size()) return std::nullopt;
            const int target = ((len & 0x3F) << 8) | quint8(msg[p + 1]);
            if (!jumped) pos = p + 2;
            jumped = true;
            p = target;
            continue;
        }
        if (p + 1 + len > msg.size()) return std::nullopt;
        labels << QString::fromUtf8(msg.mid(p + 1, len));
        p += 1 + len;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> validateTxt(const MdnsServiceRecord &record) {
    for (const auto &entry : record.txt) {
        const QString &key = entry.first;
        if (key.isEmpty() || key.contains(QLatin1Char('='))) return QStringLiteral("invalid TXT key \"%1\"").arg(key);
        for (QChar c : key)
            if (c.unicode() < 0x20 || c.unicode() > 0x7e) return QStringLiteral("TXT key \"%1\" is not ASCII").arg(key);
    }
    return std::nullopt;
}

namespace mdns {

QByteArray buildAnnouncement(const MdnsServiceRecord &record, std::optional<quint32> ttlOverride) {
    std::vector<Rr> answers{ptrRecord(record), srvRecord(record), txtRecord(record), aRecord(record),
                            enumerationRecord(record)};
    if (ttlOverride)
        for (Rr &rr : answers)
            rr.ttl = *ttlOverride;
    return message(0, {}, 0, answers, {});
}

std::optional<QByteArray> answerQuery(const QByteArray &query, const MdnsServiceRecord &record, bool legacyUnicast) {
    if (query.size() < 12) return std::nullopt;
    const quint16 id = qFromBigEndian<quint16>(query.constData());
    const quint16 flags = qFromBigEndian<quint16>(query.constData() + 2);
    if (flags & 0x8000) return std::nullopt; // a response, not a query
    const quint16 qdcount = qFromBigEndian<quint16>(query.constData() + 4);
    const QString type = normalName(record.serviceType);
    const QString full = normalName(record.fullName());
    const QString host = normalName(record.hostName);

    std::vector<Rr> answers;
    bool wantPtr = false, wantSrv = false, wantTxt = false, wantA = false, wantEnum = false;
    int pos = 12;
    const int questionStart = pos;
    for (int i = 0; i < qdcount; ++i) {
        auto name = readName(query, pos);
        if (!name || pos + 4 > query.size()) return std::nullopt;
        const quint16 qtype = qFromBigEndian<quint16>(query.constData() + pos);
        pos += 4;
        const QString n = name->toLower();
        const bool any = qtype == kTypeAny;
        if (n == type && (qtype == kTypePtr || any)) wantPtr = true;
        if (n == kEnumeration && (qtype == kTypePtr || any)) wantEnum = true;
        if (n == full && (qtype == kTypeSrv || any)) wantSrv = true;
        if (n == full && (qtype == kTypeTxt || any)) wantTxt = true;
        if (n == host && (qtype == kTypeA || any)) wantA = true;
    }
    if (!(wantPtr || wantSrv || wantTxt || wantA || wantEnum)) return std::nullopt;
    if (wantEnum) answers.push_back(enumerationRecord(record));
    if (wantPtr) answers.push_back(ptrRecord(record));
    if (wantSrv) answers.push_back(srvRecord(record));
    if (wantTxt) answers.push_back(txtRecord(record));
    if (wantA) answers.push_back(aRecord(record));
    // The records a browser needs next come along as additional records.
    std::vector<Rr> additional;
    if (wantPtr || wantSrv || wantTxt) {
        if (!wantSrv) additional.push_back(srvRecord(record));
        if (!wantTxt) additional.push_back(txtRecord(record));
        if (!wantA) additional.push_back(aRecord(record));
    }
    if (legacyUnicast) {
        for (Rr &rr : answers)
            rr.ttl = std::min<quint32>(rr.ttl, 10);
        for (Rr &rr : additional)
            rr.ttl = std::min<quint32>(rr.ttl, 10);
        return message(id, query.mid(questionStart, pos - questionStart), qdcount, answers, additional);
    }
    return message(0, {}, 0, answers, additional);
}

} // namespace mdns

std::shared_ptr<MdnsResponder> MdnsResponder::start(bool loopbackOnly, QString *error, quint16 port) {
    std::shared_ptr<MdnsResponder> r(new MdnsResponder);
    r->m_port = port;
    r->m_loopbackOnly = loopbackOnly;
    r->m_socket = new QUdpSocket(r.get());
    if (!r->m_socket->bind(QHostAddress(QHostAddress::AnyIPv4), port,
                           QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        if (error) *error = r->m_socket->errorString();
        return nullptr;
    }
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto f = iface.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::CanMulticast)) continue;
        const bool loop = f & QNetworkInterface::IsLoopBack;
        if (loopbackOnly && !loop) continue;
        bool hasIpv4 = false;
        for (const QNetworkAddressEntry &e : iface.addressEntries())
            hasIpv4 = hasIpv4 || e.ip().protocol() == QAbstractSocket::IPv4Protocol;
        if (hasIpv4 && r->m_socket->joinMulticastGroup(kGroup, iface)) r->m_interfaces.push_back(iface);
    }
    if (r->m_interfaces.empty()) {
        if (error)
            *error = QStringLiteral("no multicast-capable interface could join 224.0.0.251: %1")
                         .arg(r->m_socket->errorString());
        return nullptr;
    }
    r->m_socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, QVariant(1));
    r->m_socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(255));
    QObject::connect(r->m_socket, &QUdpSocket::readyRead, r.get(), &MdnsResponder::onReadyRead);
    return r;
}

MdnsResponder::~MdnsResponder() {
    if (m_record) unregisterService();
}

void MdnsResponder::registerService(const MdnsServiceRecord &record) {
    m_record = record;
    sendToGroup(mdns::buildAnnouncement(record));
    QTimer::singleShot(1000, this, [this, name = record.fullName()] {
        if (m_record && m_record->fullName() == name) sendToGroup(mdns::buildAnnouncement(*m_record));
    });
}

bool MdnsResponder::unregisterService() {
    if (!m_record) return false;
    sendToGroup(mdns::buildAnnouncement(*m_record, 0));
    m_record.reset();
    return true;
}

void MdnsResponder::sendToGroup(const QByteArray &message) {
    for (const QNetworkInterface &iface : m_interfaces) {
        m_socket->setMulticastInterface(iface);
        m_socket->writeDatagram(message, kGroup, m_port);
    }
}

void MdnsResponder::onReadyRead() {
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram(9000);
        if (!m_record) continue;
        const bool legacy = d.senderPort() != m_port;
        const auto reply = mdns::answerQuery(d.data(), *m_record, legacy);
        if (!reply) continue;
        if (legacy)
            m_socket->writeDatagram(*reply, d.senderAddress(), quint16(d.senderPort()));
        else
            sendToGroup(*reply);
    }
}

} // namespace qiro::agent
