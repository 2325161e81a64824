#pragma once

// The operating system's print queues as the printer page lists them, so the
// user can pick a queue for a system-queue printer. CUPS here; a fake for
// tests. Every call blocks.

#include "domain/printer.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace qiro::agent {

class SystemPrinterLister {
public:
    virtual ~SystemPrinterLister() = default;
    // In the system's order. Throws std::runtime_error with the system's text.
    virtual std::vector<DiscoveredSystemPrinter> enumerate() = 0;
};

// A CUPS scheduler: the configured one when host is empty.
class CupsPrinterLister final : public SystemPrinterLister {
public:
    explicit CupsPrinterLister(QString host = {}, int port = 0) : m_host(std::move(host)), m_port(port) {}
    std::vector<DiscoveredSystemPrinter> enumerate() override;

private:
    QString m_host;
    int m_port;
};

class FakePrinterLister final : public SystemPrinterLister {
public:
    std::vector<DiscoveredSystemPrinter> printers;
    QString failure; // thrown when not empty
    std::vector<DiscoveredSystemPrinter> enumerate() override {
        if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
        return printers;
    }
};

} // namespace qiro::agent
