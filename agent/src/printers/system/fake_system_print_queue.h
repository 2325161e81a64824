#pragma once
// An in-memory print system for tests: queues with states, recorded
// documents, and failures on demand. Thread-safe.

#include "printers/system/system_print_queue.h"

#include <mutex>

namespace qiro::agent {

class FakeSystemPrintQueue final : public SystemPrintQueue {
public:
    struct Document {
        QString queue;
        QByteArray bytes; // raw documents
        QString pdfPath;  // PDF documents
        qint64 jobId = 0;
    };

    void addQueue(SystemQueueInfo info);
    void setState(const QString &name, SystemQueueInfo::State state);
    // The next calls fail with this text (empty: succeed again).
    void setEnumerateError(QString text);
    // Fails the raw document numbered `n` (1-based, counting all raw documents).
    void failRawDocument(int n, QString text);
    void setPdfError(QString text);

    std::vector<Document> documents() const;

    std::vector<SystemQueueInfo> enumerate() override;
    std::optional<SystemQueueInfo> lookup(const QString &name) override;
    std::optional<QString> defaultPrinter() override;
    qint64 printRaw(const QString &queue, const QByteArray &bytes) override;
    void printPdf(const QString &queue, const QString &path) override;

private:
    mutable std::mutex m_mutex;
    std::vector<SystemQueueInfo> m_queues;
    std::vector<Document> m_documents;
    QString m_enumerateError;
    QString m_pdfError;
    int m_failRawAt = 0;
    QString m_failRawText;
    int m_rawCount = 0;
    qint64 m_nextJobId = 100;
};

} // namespace qiro::agent
