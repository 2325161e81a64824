#pragma once

// The saved local agent address and key of the branch the printer screens
// show. Both read the store again on rebuild(): a change of branch, vendor or
// repository, or invalidated printer caches. Saves from every screen go
// through them, so what one screen saves the others show.

#include "core/state/state_base.h"

#include <QString>

#include <functional>
#include <optional>

namespace qiro::app::printers {

class PrintAgentRepository;

struct LocalAgentScope {
    std::function<PrintAgentRepository &()> repository;
    std::function<QString()> branchId;
    std::function<QString()> vendorId;
};

class LocalAgentIpNotifier : public StateBase {
    Q_OBJECT
public:
    explicit LocalAgentIpNotifier(LocalAgentScope scope, QObject *parent = nullptr);

    const std::optional<QString> &value() const { return value_; }
    void rebuild();
    // Saved for the branch and as the default; an empty address stays empty text.
    void setIp(const QString &address);

private:
    void publish(std::optional<QString> next);

    LocalAgentScope scope_;
    std::optional<QString> value_;
};

class LocalAgentKeyNotifier : public StateBase {
    Q_OBJECT
public:
    explicit LocalAgentKeyNotifier(LocalAgentScope scope, QObject *parent = nullptr);

    const std::optional<QString> &value() const { return value_; }
    void rebuild();
    // Becomes the branch's key and the vendor's default key.
    void setKey(const QString &key);
    // The branch's own key goes; the default stays (without a branch, the default goes).
    void clearKey();

private:
    void publish(std::optional<QString> next);

    LocalAgentScope scope_;
    std::optional<QString> value_;
};

} // namespace qiro::app::printers
