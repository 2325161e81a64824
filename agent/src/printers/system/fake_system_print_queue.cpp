#include "printers/system/fake_system_print_queue.h"

namespace qiro::agent {

void FakeSystemPrintQueue::addQueue(SystemQueueInfo info) {
    std::lock_guard lock(m_mutex);
    m_queues.push_back(std::move(info));
}

void FakeSystemPrintQueue::setState(const QString &name, SystemQueueInfo::State state) {
    std::lock_guard lock(m_mutex);
    for (auto &q : m_queues)
        if (q.name == name) q.state = state;
}

void FakeSystemPrintQueue::setEnumerateError(QString text) {
    std::lock_guard lock(m_mutex);
    m_enumerateError = std::move(text);
}

void FakeSystemPrintQueue::failRawDocument(int n, QString text) {
    std::lock_guard lock(m_mutex);
    m_failRawAt = n;
    m_failRawText = std::move(text);
}

void FakeSystemPrintQueue::setPdfError(QString text) {
    std::lock_guard lock(m_mutex);
    m_pdfError = std::move(text);
}

std::vector<FakeSystemPrintQueue::Document> FakeSystemPrintQueue::documents() const {
    std::lock_guard lock(m_mutex);
    return m_documents;
}

std::vector<SystemQueueInfo> FakeSystemPrintQueue::enumerate() {
    std::lock_guard lock(m_mutex);
    if (!m_enumerateError.isEmpty()) throw SystemQueueError(m_enumerateError.toStdString());
    return m_queues;
}

std::optional<SystemQueueInfo> FakeSystemPrintQueue::lookup(const QString &name) {
    std::lock_guard lock(m_mutex);
    for (const auto &q : m_queues)
        if (q.name == name) return q;
    return std::nullopt;
}

std::optional<QString> FakeSystemPrintQueue::defaultPrinter() {
    std::lock_guard lock(m_mutex);
    for (const auto &q : m_queues)
        if (q.is_default) return q.name;
    return std::nullopt;
}

qint64 FakeSystemPrintQueue::printRaw(const QString &queue, const QByteArray &bytes) {
    std::lock_guard lock(m_mutex);
    ++m_rawCount;
    if (m_rawCount == m_failRawAt) throw SystemQueueError(m_failRawText.toStdString());
    const qint64 id = m_nextJobId++;
    m_documents.push_back(Document{queue, bytes, {}, id});
    return id;
}

void FakeSystemPrintQueue::printPdf(const QString &queue, const QString &path) {
    std::lock_guard lock(m_mutex);
    if (!m_pdfError.isEmpty()) throw SystemQueueError(m_pdfError.toStdString());
    m_documents.push_back(Document{queue, {}, path, m_nextJobId++});
}

} // namespace qiro::agent
