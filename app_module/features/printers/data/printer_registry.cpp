#include "features/printers/data/printer_registry.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "core/errors/app_error.h"
#include "core/errors/state_error.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(printerRegistryLog, "PrinterRegistry")

namespace qiro::app::printers {

namespace {

// A stored preference key, not a request path: keys already written keep the
// URI-component safe set, so it stays apart from the path encoder.
QString encode(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id, "!~*'()")); }

QString reasonOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        if (e.statusCode()) return QString::number(*e.statusCode());
        return QString::number(static_cast<int>(e.code()));
    } catch (const std::exception &e) {
        return QString::fromLatin1(typeid(e).name());
    } catch (...) {
    }
    return QStringLiteral("unknown");
}

} // namespace

RegistryRefreshError::RegistryRefreshError(std::exception_ptr agents, std::exception_ptr printers)
    : std::runtime_error("Printer registry refresh failed"), agentError(agents), printerError(printers) {}

PrinterRegistry::PrinterRegistry(PrinterRegistryCloud cloud, SharedPreferences &preferences,
                                 SecureStorage &secureStorage, common::Clock *clock, QObject *parent)
    : QObject(parent),
      cloud_(std::move(cloud)),
      preferences_(preferences),
      secure_(secureStorage),
      clock_(clock ? *clock : common::systemClock()) {}

PrinterRegistry::~PrinterRegistry() { dispose(); }

QString PrinterRegistry::recordKey(const QString &vendorId, const QString &branchId) {
    return QLatin1String(kKeyPrefix) + encode(vendorId) + QLatin1Char('/') + encode(branchId);
}

PrinterRegistry::Inventory &PrinterRegistry::load(const QString &vendorId, const QString &branchId) {
    const auto key = std::make_pair(vendorId, branchId);
    auto it = inventories_.find(key);
    if (it != inventories_.end()) return it->second;
    Inventory inv;
    if (const auto text = preferences_.getString(recordKey(vendorId, branchId))) {
        // A record that does not decode fails every use of the branch until it is removed.
        const Json record = Json::parse(text->toStdString());
        const auto confirmed = record.find("confirmed");
        inv.confirmed = confirmed != record.end() && confirmed->is_boolean() && confirmed->get<bool>();
        for (const Json &a : record.value("agents", Json::array()))
            putAgent(inv, PrintAgentDeviceModel::fromJson(a));
        for (const Json &p : record.value("printers", Json::array()))
            inv.printers.push_back(PrintAgentPrinterModel::fromJson(p));
        const Json excluded = record.value("excluded", Json::object());
        for (const auto &[device, state] : excluded.items()) {
            const QString s = QString::fromStdString(state.get<std::string>());
            // A restorable hide does not survive a restart: the removal goes on.
            inv.excluded[QString::fromStdString(device)] = s == QLatin1String("undo") ? QStringLiteral("pending") : s;
        }
    }
    return inventories_.emplace(key, std::move(inv)).first->second;
}

void PrinterRegistry::putAgent(Inventory &inv, const PrintAgentDeviceModel &agent) {
    if (!inv.agents.count(agent.id)) inv.agentOrder.push_back(agent.id);
    inv.agents[agent.id] = agent;
}

void PrinterRegistry::dropAgent(Inventory &inv, const QString &deviceId) {
    inv.agents.erase(deviceId);
    inv.agentOrder.erase(std::remove(inv.agentOrder.begin(), inv.agentOrder.end(), deviceId), inv.agentOrder.end());
}

void PrinterRegistry::save(const QString &vendorId, const QString &branchId) {
    if (disposed_) return;
    Inventory &inv = load(vendorId, branchId);
    Json record = Json::object();
    record["confirmed"] = inv.confirmed;
    Json agents = Json::array();
    for (const QString &id : inv.agentOrder)
        agents.push_back(inv.agents.at(id).registryJson());
    record["agents"] = std::move(agents);
    Json printers = Json::array();
    for (const PrintAgentPrinterModel &p : inv.printers) {
        Json j = p.toJson();
        if (j.is_object()) j.erase("device_local_pairing_key");
        printers.push_back(std::move(j));
    }
    record["printers"] = std::move(printers);
    Json excluded = Json::object();
    for (const auto &[device, state] : inv.excluded)
        excluded[device.toStdString()] = state.toStdString();
    record["excluded"] = std::move(excluded);
    const bool written = preferences_.setString(recordKey(vendorId, branchId), QString::fromStdString(record.dump()));
    emit changes();
    if (!written) throw std::runtime_error("Printer registration could not be saved");
}

std::vector<PrintAgentDeviceModel> PrinterRegistry::agents(const QString &vendorId, const QString &branchId) {
    Inventory &inv = load(vendorId, branchId);
    std::vector<PrintAgentDeviceModel> out;
    for (const QString &id : inv.agentOrder) {
        const auto &a = inv.agents.at(id);
        if (a.isActive && !inv.excluded.count(id)) out.push_back(a);
    }
    return out;
}

std::vector<PrintAgentPrinterModel> PrinterRegistry::printers(const QString &vendorId, const QString &branchId) {
    const auto visibleAgents = agents(vendorId, branchId);
    Inventory &inv = load(vendorId, branchId);
    std::vector<PrintAgentPrinterModel> out;
    for (const auto &p : inv.printers) {
        if (!p.isActive || p.branchId.value_or(QString()) != branchId) continue;
        const bool known = std::any_of(visibleAgents.begin(), visibleAgents.end(),
                                       [&p](const PrintAgentDeviceModel &a) { return a.id == p.deviceId; });
        if (known) out.push_back(p);
    }
    return out;
}

bool PrinterRegistry::confirmed(const QString &vendorId, const QString &branchId) {
    return load(vendorId, branchId).confirmed;
}

bool PrinterRegistry::visible(const QString &vendorId, const QString &branchId, const QString &deviceId) {
    return !load(vendorId, branchId).excluded.count(deviceId);
}

std::optional<QString> PrinterRegistry::exclusion(const QString &vendorId, const QString &branchId,
                                                  const QString &deviceId) {
    Inventory &inv = load(vendorId, branchId);
    const auto it = inv.excluded.find(deviceId);
    if (it == inv.excluded.end()) return std::nullopt;
    return it->second;
}

QStringList PrinterRegistry::pending(const QString &vendorId, const QString &branchId) {
    QStringList out;
    for (const auto &[device, state] : load(vendorId, branchId).excluded)
        if (state == QLatin1String("pending")) out << device;
    return out;
}

QStringList PrinterRegistry::savedBranches(const QString &vendorId) const {
    const QString prefix = QLatin1String(kKeyPrefix) + encode(vendorId) + QLatin1Char('/');
    QStringList out;
    for (const QString &key : preferences_.getKeys())
        if (key.startsWith(prefix)) out << QUrl::fromPercentEncoding(key.mid(prefix.size()).toUtf8());
    return out;
}

int PrinterRegistry::pendingCount(const QString &vendorId, const std::optional<QString> &branchFilter) {
    if (branchFilter && !branchFilter->isEmpty() && *branchFilter != QLatin1String("all"))
        return int(pending(vendorId, *branchFilter).size());
    int count = 0;
    for (const QString &branch : savedBranches(vendorId))
        count += int(pending(vendorId, branch).size());
    return count;
}

std::vector<PrintAgentDeviceModel> PrinterRegistry::vendorAgents(const QString &vendorId) {
    std::vector<PrintAgentDeviceModel> out;
    for (const QString &branch : savedBranches(vendorId))
        for (auto &a : agents(vendorId, branch))
            out.push_back(std::move(a));
    return out;
}

bool PrinterRegistry::permits(const QString &vendorId, const QString &branchId, const QString &deviceId,
                              const QString &printerId) {
    const auto list = printers(vendorId, branchId);
    return std::any_of(list.begin(), list.end(),
                       [&](const PrintAgentPrinterModel &p) { return p.id == printerId && p.deviceId == deviceId; });
}

QCoro::Task<std::optional<QString>> PrinterRegistry::credential(QString vendorId, QString branchId, QString deviceId) {
    for (const auto &a : agents(vendorId, branchId)) {
        if (a.id != deviceId) continue;
        if (a.localPairingKey && !a.localPairingKey->isEmpty()) co_return a.localPairingKey;
        const QString name = recordKey(vendorId, branchId) + QLatin1Char('/') + deviceId;
        auto stored = co_await secure_.read(name);
        co_return stored;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> PrinterRegistry::refresh(QString vendorId, QString branchId, bool force) {
    if (disposed_) co_return false;
    Inventory &inv = load(vendorId, branchId);
    if (!force) {
        if (inv.inFlight && inv.inFlight->isRunning()) {
            auto running = inv.inFlight;
            common::SharedTask<bool>::Factory unused;
            const bool joined = co_await running->run(unused);
            co_return joined;
        }
        if (inv.refreshedAt && inv.refreshedAt->msecsTo(clock_.now()) < kRefreshSpacingMs) co_return false;
    }
    const quint64 generation = ++inv.generation;
    auto task = std::make_shared<common::SharedTask<bool>>();
    inv.inFlight = task;
    common::SharedTask<bool>::Factory factory = [this, vendorId, branchId, generation]() {
        return fetch(vendorId, branchId, generation);
    };
    const bool applied = co_await task->run(factory);
    co_return applied;
}

QCoro::Task<bool> PrinterRegistry::fetch(QString vendorId, QString branchId, quint64 generation) {
    auto logFailure = [this](const char *path, std::exception_ptr error) {
        if (!disposed_)
            qCDebug(printerRegistryLog).noquote()
                << QStringLiteral("Printer registry GET %1%2 failed (%3)")
                       .arg(cloud_.diagnosticOrigin, QLatin1String(path), reasonOf(error));
    };
    // Both loads run together; a failure of either fails the refresh once both ended.
    QCoro::Task<std::vector<PrintAgentDeviceModel>> agentsTask = cloud_.listDevices(branchId);
    QCoro::Task<std::vector<PrintAgentPrinterModel>> printersTask = cloud_.fetchPrinters(branchId);
    std::vector<PrintAgentDeviceModel> fetchedAgents;
    std::vector<PrintAgentPrinterModel> fetchedPrinters;
    std::exception_ptr agentError, printerError;
    try {
        fetchedAgents = co_await std::move(agentsTask);
    } catch (const common::WaitAbandoned &) {
        throw; // the program is going away: no fallback runs
    } catch (...) {
        agentError = std::current_exception();
        logFailure("/v1/vendor/print-agents", agentError);
    }
    try {
        fetchedPrinters = co_await std::move(printersTask);
    } catch (const common::WaitAbandoned &) {
        throw; // the program is going away: no fallback runs
    } catch (...) {
        printerError = std::current_exception();
        logFailure("/v1/vendor/lookups/printers", printerError);
    }
    if (agentError || printerError) throw RegistryRefreshError(agentError, printerError);
    if (disposed_) co_return false;
    Inventory &inv = load(vendorId, branchId);
    if (inv.generation != generation) co_return false;

    std::vector<PrintAgentDeviceModel> fresh;
    for (const auto &a : fetchedAgents)
        if (a.isActive && !a.id.isEmpty() && a.vendorId == vendorId && a.branchId == branchId) fresh.push_back(a);
    auto isFresh = [&fresh](const QString &id) {
        return std::any_of(fresh.begin(), fresh.end(), [&id](const auto &a) { return a.id == id; });
    };
    QStringList revoked;
    for (const QString &id : inv.agentOrder)
        if (!isFresh(id)) {
            inv.excluded[id] = QStringLiteral("revoked");
            revoked << id;
        }
    inv.agents.clear();
    inv.agentOrder.clear();
    for (const auto &a : fresh)
        putAgent(inv, a);
    inv.printers.clear();
    for (auto p : fetchedPrinters) {
        if (p.id.isEmpty() || !p.isActive || p.branchId.value_or(QString()) != branchId || !isFresh(p.deviceId))
            continue;
        p.deviceLocalPairingKey.reset();
        inv.printers.push_back(std::move(p));
    }
    inv.confirmed = true;
    inv.refreshedAt = clock_.now();
    save(vendorId, branchId);
    const QString base = recordKey(vendorId, branchId) + QLatin1Char('/');
    for (const QString &id : revoked) {
        if (load(vendorId, branchId).generation != generation) co_return false;
        const QString name = base + id;
        co_await secure_.remove(name);
    }
    for (const auto &a : fresh) {
        Inventory &now = load(vendorId, branchId);
        if (disposed_ || now.generation != generation) co_return false;
        if (now.excluded.count(a.id) || !a.localPairingKey || a.localPairingKey->isEmpty()) continue;
        const QString name = base + a.id;
        const QString value = *a.localPairingKey;
        co_await writeSecret(name, value);
    }
    co_return true;
}

QCoro::Task<void> PrinterRegistry::pair(PrintAgentDeviceModel agent) {
    Inventory &inv = load(agent.vendorId, agent.branchId);
    if (inv.removing.contains(agent.id))
        throw StateError(QStringLiteral("Wait for printer agent removal to finish before pairing again"));
    ++inv.generation;
    inv.refreshedAt.reset();
    inv.excluded.erase(agent.id);
    putAgent(inv, agent);
    save(agent.vendorId, agent.branchId);
    if (agent.localPairingKey && !agent.localPairingKey->isEmpty()) {
        const QString name = recordKey(agent.vendorId, agent.branchId) + QLatin1Char('/') + agent.id;
        const QString value = *agent.localPairingKey;
        co_await writeSecret(name, value);
    }
}

void PrinterRegistry::suppress(const QString &vendorId, const QString &branchId, const QString &deviceId) {
    if (disposed_) return;
    Inventory &inv = load(vendorId, branchId);
    if (inv.excluded.count(deviceId)) return;
    ++inv.generation;
    inv.excluded[deviceId] = QStringLiteral("undo");
    save(vendorId, branchId);
}

void PrinterRegistry::undo(const QString &vendorId, const QString &branchId, const QString &deviceId) {
    if (disposed_) return;
    Inventory &inv = load(vendorId, branchId);
    const auto it = inv.excluded.find(deviceId);
    if (it == inv.excluded.end() || it->second != QLatin1String("undo")) return;
    ++inv.generation;
    inv.excluded.erase(it);
    save(vendorId, branchId);
}

QCoro::Task<void> PrinterRegistry::revoke(QString vendorId, QString branchId, QString deviceId) {
    if (disposed_) co_return;
    Inventory &inv = load(vendorId, branchId);
    const auto state = inv.excluded.find(deviceId);
    if ((state != inv.excluded.end() && state->second == QLatin1String("revoked")) || inv.removing.contains(deviceId))
        co_return;
    inv.removing.insert(deviceId);
    auto leave = [this, vendorId, branchId, deviceId] {
        if (!disposed_) load(vendorId, branchId).removing.remove(deviceId);
    };
    try {
        ++inv.generation;
        inv.excluded[deviceId] = QStringLiteral("pending");
        save(vendorId, branchId);
        if (disposed_) {
            leave();
            co_return;
        }
        co_await cloud_.deleteDevice(deviceId);
        co_await markRevoked(vendorId, branchId, deviceId);
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

QCoro::Task<void> PrinterRegistry::markRevoked(QString vendorId, QString branchId, QString deviceId) {
    if (disposed_) co_return;
    Inventory &inv = load(vendorId, branchId);
    ++inv.generation;
    inv.excluded[deviceId] = QStringLiteral("revoked");
    dropAgent(inv, deviceId);
    inv.printers.erase(std::remove_if(inv.printers.begin(), inv.printers.end(),
                                      [&deviceId](const auto &p) { return p.deviceId == deviceId; }),
                       inv.printers.end());
    save(vendorId, branchId);
    const QString name = recordKey(vendorId, branchId) + QLatin1Char('/') + deviceId;
    co_await secure_.remove(name);
}

void PrinterRegistry::invalidateBranch(const QString &vendorId, const QString &branchId) {
    if (disposed_) return;
    Inventory &inv = load(vendorId, branchId);
    ++inv.generation;
    inv.confirmed = false;
    inv.refreshedAt.reset();
    inv.printers.clear();
    save(vendorId, branchId);
}

void PrinterRegistry::dispose() {
    if (disposed_) return;
    disposed_ = true;
    for (auto &[key, inv] : inventories_)
        ++inv.generation;
}

QCoro::Task<void> PrinterRegistry::writeSecret(QString name, QString value) {
    writing_ << name;
    std::exception_ptr failure;
    try {
        co_await secure_.write(name, value);
    } catch (...) {
        failure = std::current_exception();
    }
    writing_.removeOne(name);
    if (writing_.isEmpty()) writesSettled_.notifyAll();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> PrinterRegistry::clearAccountData() {
    dispose();
    // A key still being written would land after the reset and outlive it.
    QStringList secrets = writing_;
    while (!writing_.isEmpty())
        co_await writesSettled_.wait();
    QStringList keys;
    for (const QString &key : preferences_.getKeys())
        if (key.startsWith(QLatin1String(kKeyPrefix))) keys << key;
    for (const QString &key : keys) {
        // The secrets of every saved agent sit under its record's key.
        try {
            const Json record = Json::parse(preferences_.getString(key).value_or(QStringLiteral("{}")).toStdString());
            for (const Json &a : record.value("agents", Json::array()))
                secrets << key + QLatin1Char('/') + QString::fromStdString(a.value("id", std::string()));
            const Json excluded = record.value("excluded", Json::object());
            for (const auto &[device, state] : excluded.items())
                secrets << key + QLatin1Char('/') + QString::fromStdString(device);
        } catch (const std::exception &) {
        }
    }
    secrets.removeDuplicates();
    for (const QString &secret : secrets)
        co_await secure_.remove(secret);
    bool failed = false;
    for (const QString &key : keys)
        failed = !preferences_.remove(key) || failed;
    inventories_.clear();
    if (failed) throw std::runtime_error("Could not clear the printer registry");
}

} // namespace qiro::app::printers
