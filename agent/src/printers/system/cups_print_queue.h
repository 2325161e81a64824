#pragma once
// System print queues on Linux: a CUPS scheduler, by default the one the
// system names, or one given by host and port.

#include "printers/system/system_print_queue.h"

#include <chrono>

namespace qiro::agent {

class CupsPrintQueue final : public SystemPrintQueue {
public:
    // An empty host means the scheduler libcups is configured for.
    explicit CupsPrintQueue(QString host = {}, int port = 0,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));

    std::vector<SystemQueueInfo> enumerate() override;
    std::optional<SystemQueueInfo> lookup(const QString &name) override;
    std::optional<QString> defaultPrinter() override;
    qint64 printRaw(const QString &queue, const QByteArray &bytes) override;
    void printPdf(const QString &queue, const QString &path) override;

private:
    qint64 printDocument(const QString &queue, const QByteArray &bytes, const char *format);

    QString m_host;
    int m_port;
    std::chrono::milliseconds m_timeout;
};

} // namespace qiro::agent
