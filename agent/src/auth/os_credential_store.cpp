#include "auth/os_credential_store.h"

#include "common/json/json.h"

#include <QFile>
#include <QSaveFile>

namespace qiro::agent {

FakeOsCredentialStore::FakeOsCredentialStore(QString backingFile) : m_backingFile(std::move(backingFile)) {
    loadBacking();
}

std::optional<QString> FakeOsCredentialStore::failure(Op op) {
    m_calls[op] += 1;
    auto it = m_failTimes.find(op);
    if (it == m_failTimes.end() || it.value() == 0) return std::nullopt;
    if (it.value() > 0) it.value() -= 1;
    return m_failMessage.value(op);
}

std::optional<QString> FakeOsCredentialStore::openEntry(const QString &, const QString &) { return failure(Op::Open); }

OsCredentialResult FakeOsCredentialStore::readSecret(const QString &, const QString &account) {
    if (auto message = failure(Op::Read)) return OsCredentialResult::failed(*message);
    auto it = m_secrets.constFind(account);
    if (it == m_secrets.constEnd()) return OsCredentialResult::noEntry();
    return OsCredentialResult::ok(it.value());
}

OsCredentialResult FakeOsCredentialStore::writeSecret(const QString &, const QString &account, const QString &secret) {
    if (auto message = failure(Op::Write)) return OsCredentialResult::failed(*message);
    putSecret(account, secret);
    return OsCredentialResult::ok();
}

OsCredentialResult FakeOsCredentialStore::deleteSecret(const QString &, const QString &account) {
    if (auto message = failure(Op::Delete)) return OsCredentialResult::failed(*message);
    if (!m_secrets.contains(account)) return OsCredentialResult::noEntry();
    removeSecret(account);
    return OsCredentialResult::ok();
}

void FakeOsCredentialStore::failNext(Op op, int times, QString message) {
    m_failTimes[op] = times;
    m_failMessage[op] = std::move(message);
}

void FakeOsCredentialStore::clearFailures() {
    m_failTimes.clear();
    m_failMessage.clear();
}

std::optional<QString> FakeOsCredentialStore::secret(const QString &account) const {
    auto it = m_secrets.constFind(account);
    if (it == m_secrets.constEnd()) return std::nullopt;
    return it.value();
}

void FakeOsCredentialStore::putSecret(const QString &account, const QString &value) {
    m_secrets.insert(account, value);
    saveBacking();
}

void FakeOsCredentialStore::removeSecret(const QString &account) {
    m_secrets.remove(account);
    saveBacking();
}

void FakeOsCredentialStore::loadBacking() {
    if (m_backingFile.isEmpty()) return;
    QFile file(m_backingFile);
    if (!file.open(QIODevice::ReadOnly)) return;
    const auto doc = common::json::parseStrict(file.readAll());
    for (auto it = doc.begin(); it != doc.end(); ++it)
        m_secrets.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
}

void FakeOsCredentialStore::saveBacking() const {
    if (m_backingFile.isEmpty()) return;
    common::json::Json doc = common::json::Json::object();
    for (auto it = m_secrets.constBegin(); it != m_secrets.constEnd(); ++it)
        doc[it.key().toStdString()] = it.value().toStdString();
    QSaveFile file(m_backingFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(common::json::dumpOrdered(doc)));
        file.commit();
    }
}

} // namespace qiro::agent
