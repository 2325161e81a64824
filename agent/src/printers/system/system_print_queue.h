#pragma once
// The operating system's print queues as the system-queue backend needs
// them. Every call blocks; errors are SystemQueueError with the system's text.

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace qiro::agent {

class SystemQueueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SystemQueueInfo {
    enum class State { Ready, Offline, Paused, Printing, Other };
    QString name;
    QString system_name;
    State state = State::Other;
    bool is_default = false;
};

class SystemPrintQueue {
public:
    virtual ~SystemPrintQueue() = default;
    virtual std::vector<SystemQueueInfo> enumerate() = 0;
    // Exact name only.
    virtual std::optional<SystemQueueInfo> lookup(const QString &name) = 0;
    virtual std::optional<QString> defaultPrinter() = 0;
    // One raw document; answers the system's job id.
    virtual qint64 printRaw(const QString &queue, const QByteArray &bytes) = 0;
    // Prints the whole file once with default options.
    virtual void printPdf(const QString &queue, const QString &path) = 0;
};

} // namespace qiro::agent
