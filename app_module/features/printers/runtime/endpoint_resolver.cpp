/*
 * Finds a print agent endpoint for a branch and proves its identity before handing it out. A
 * resolve first consults a process-wide table of verified answers, then tries saved and configured
 * addresses, LAN beacons, loopback ports and a DNS-SD browse, stopping at the first phase that
 * yields a proven agent. Each attempt goes through testCandidate, which checks that the endpoint
 * is alive, authenticates with the available keys and compares vendor, branch and device.
 * Successes and failures go into two static tables that outlive a single resolver, so one call's
 * outcome shapes the next until the entry expires or is invalidated.
 */
#include "features/printers/runtime/endpoint_resolver.h"

#include "features/printers/data/print_agent_source.h"
#include "features/printers/data/printer_registry.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(resolverLog, "PrintAgentEndpointResolver")

namespace qiro::app::printers {

namespace {

// One proven answer. The credential is the first key of the request that found it, and a later
// lookup must present the same one to get a hit. verifiedAt starts the lifetime and also serves as
// a stamp for recognising this exact proof again.
struct VerifiedEntry {
    std::optional<QString> credential;
    QString endpoint;
    PrintAgentIdentity identity;
    QDateTime verifiedAt;
};

// Function-local static, so every resolver in the process reads and writes the same table. Keys
// come from cacheKey, and one proof may be filed under two of them.
std::map<QString, VerifiedEntry> &verifiedCache() {
    static std::map<QString, VerifiedEntry> cache;
    return cache;
}

// Time of the last failure per normalized endpoint. The key holds no branch or vendor, so a
// failure seen while resolving one branch also holds the address back for the others.
std::map<QString, QDateTime> &unreachableCache() {
    static std::map<QString, QDateTime> cache;
    return cache;
}

// Builds "branch:vendor:device". A missing vendor leaves its part blank and a missing device
// becomes "*", so branch b1 with vendor v1 and no device gives "b1:v1:*". The branch must stay
// first, because invalidation matches on the "branch:" prefix.
QString cacheKey(const QString &branchId, const std::optional<QString> &vendorId,
                 const std::optional<QString> &deviceId) {
    const QString device = deviceId && !deviceId->isEmpty() ? *deviceId : QStringLiteral("*");
    return branchId + QLatin1Char(':') + vendorId.value_or(QString()) + QLatin1Char(':') + device;
}

// No expected id matches anything, but once an id is expected, an agent that reports none is
// refused.
bool deviceMatches(const std::optional<QString> &expected, const std::optional<QString> &actual) {
    if (!expected || expected->isEmpty()) return true;
    return actual && !actual->isEmpty() && *actual == *expected;
}

bool nonEmpty(const std::optional<QString> &t) { return t && !t->trimmed().isEmpty(); }

QString hostOf(QString value) {
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    value = value.trimmed().remove(scheme);
    return value.section(QLatin1Char(':'), 0, 0);
}

} // namespace

// A null mdns is replaced by a default service, so the browse phase always has one to call. A null
// lanDiscovery is kept as it is and switches the beacon phase off.
PrintAgentEndpointResolver::PrintAgentEndpointResolver(QiroPrintAgentClient client, PrintAgentSource &source,
                                                       std::shared_ptr<MdnsDiscoveryService> mdns,
                                                       LanProbeDiscovery *lanDiscovery, bool desktopPlatform)
    : client_(std::move(client)),
      source_(source),
      mdns_(mdns ? std::move(mdns) : std::make_shared<MdnsDiscoveryService>()),
      lan_(lanDiscovery),
      desktop_(desktopPlatform) {}

QString PrintAgentEndpointResolver::normalizeEndpoint(const QString &value, int defaultPort) {
    QString text = value.trimmed();
    if (text.startsWith(QLatin1String("http://"))) text.remove(0, 7);
    if (text.startsWith(QLatin1String("https://"))) text.remove(0, 8);
    // The slash has to go before the port is read: "9600/" would not parse as a number and the
    // default port would be used instead.
    if (text.endsWith(QLatin1Char('/'))) text.chop(1);
    QString host = text;
    int port = defaultPort;
    if (text.contains(QLatin1Char(':'))) {
        const QStringList parts = text.split(QLatin1Char(':'));
        host = parts.value(0);
        bool ok = false;
        const int read = parts.value(1).toInt(&ok);
        if (ok) port = read;
    }
    if (host == QLatin1String("localhost")) host = QStringLiteral("127.0.0.1");
    return host + QLatin1Char(':') + QString::number(port);
}

bool PrintAgentEndpointResolver::isLoopback(const QString &endpoint) {
    const QString n = normalizeEndpoint(endpoint);
    return n.startsWith(QLatin1String("127.0.0.1:")) || n.startsWith(QLatin1String("localhost:"));
}

// Drops every proof for the branch. With an endpoint given, it also drops proofs that other
// branches hold for that address and lifts its unreachable mark, so the next resolve may try it at
// once.
void PrintAgentEndpointResolver::invalidateVerifiedEndpoint(const QString &branchId,
                                                            const std::optional<QString> &endpoint) {
    auto &cache = verifiedCache();
    // The colon is part of the prefix so that branch b1 does not also match the entries of b10.
    const QString prefix = branchId + QLatin1Char(':');
    const QString target = endpoint ? normalizeEndpoint(*endpoint) : QString();
    for (auto it = cache.begin(); it != cache.end();) {
        const bool drop =
            it->first.startsWith(prefix) || (endpoint && normalizeEndpoint(it->second.endpoint) == target);
        // erase returns the iterator after the removed entry. Advancing the erased one would be
        // undefined behaviour.
        it = drop ? cache.erase(it) : std::next(it);
    }
    if (endpoint) unreachableCache().erase(target);
}

// Checks a cached proof against the agent again and extends its lifetime if the agent still gives
// the same identity. Returns false when nothing is cached, when the check throws, or when the
// answer differs. The old entry is left in place in those cases, so dropping it is up to the
// caller.
QCoro::Task<bool> PrintAgentEndpointResolver::reproveVerifiedEndpoint(QiroPrintAgentClient client, QString branchId,
                                                                      std::optional<QString> vendorId,
                                                                      std::optional<QString> expectedDeviceId) {
    const QString requestKey = cacheKey(branchId, vendorId, expectedDeviceId);
    const auto it = verifiedCache().find(requestKey);
    if (it == verifiedCache().end()) co_return false;
    // Copied rather than referenced, because other code may erase or replace the entry while the
    // check below is suspended.
    const VerifiedEntry kept = it->second;
    std::optional<PrintAgentIdentity> answer;
    try {
        answer = co_await client.verifyIdentity(kept.endpoint, kept.credential, std::chrono::milliseconds(2000));
    } catch (const std::exception &) {
        co_return false;
    }
    // All three ids must equal the kept ones. They are optionals, so an id absent on both sides
    // counts as equal, while one that appeared or vanished since then does not.
    const bool same = answer && answer->authenticated && answer->deviceId == kept.identity.deviceId &&
                      answer->vendorId == kept.identity.vendorId && answer->branchId == kept.identity.branchId;
    if (!same) co_return false;
    // Renewed only where the same answer is still kept: a drop or a newer
    // proof while the check ran wins.
    const QDateTime now = QDateTime::currentDateTime();
    bool renewed = false;
    // Walks the whole table because the same proof can sit under both the requested key and the
    // device's own key, and both copies should age together. Endpoint, credential and timestamp
    // together identify the copies.
    for (auto &[key, entry] : verifiedCache())
        if (entry.endpoint == kept.endpoint && entry.credential == kept.credential &&
            entry.verifiedAt == kept.verifiedAt) {
            entry.verifiedAt = now;
            renewed = true;
        }
    co_return renewed;
}

void PrintAgentEndpointResolver::clearCache() {
    verifiedCache().clear();
    unreachableCache().clear();
}

// Asks the endpoint to describe itself, without passing a key, and compares the device id it
// reports. With no expected device there is nothing to compare and the answer is true. No
// description, or a device_id that is missing or not a string, gives false.
QCoro::Task<bool> PrintAgentEndpointResolver::advertisesExpectedDevice(QString endpoint,
                                                                       std::optional<QString> expectedDevice) {
    if (!expectedDevice || expectedDevice->isEmpty()) co_return true;
    const auto self = co_await client_.describe(endpoint, std::chrono::milliseconds(1000));
    if (!self) co_return false;
    const auto it = self->find("device_id");
    co_return it != self->end() && it->is_string() && QString::fromStdString(it->get<std::string>()) == *expectedDevice;
}

// Runs the full proof for one endpoint and returns its identity, or nullopt for any failure.
// Standard exceptions are caught inside, so callers can treat nullopt as the one failure result.
// Parameters are taken by value because the coroutine outlives the call expression, and several of
// these may be in flight at once.
QCoro::Task<std::optional<PrintAgentIdentity>>
PrintAgentEndpointResolver::testCandidate(QString endpoint, std::optional<QString> fallbackKey, QString branchId,
                                          QStringList keyList, std::chrono::milliseconds timeout,
                                          std::optional<QString> expectedDevice, std::optional<QString> vendorId,
                                          bool checkAdvertised) {
    try {
        const bool alive = co_await client_.isAlive(endpoint, timeout);
        if (!alive) {
            // Loopback endpoints are never entered in the unreachable table, so an agent started
            // on this machine a moment later is found by the next resolve.
            if (!isLoopback(endpoint)) unreachableCache()[normalizeEndpoint(endpoint)] = QDateTime::currentDateTime();
            co_return std::nullopt;
        }
        // Being alive clears the mark even if the identity is refused further down. A caller that
        // then calls markFailed sets it again for a non-loopback address.
        unreachableCache().erase(normalizeEndpoint(endpoint));
        // An endpoint nobody configured shows who it is before it sees a key.
        if (checkAdvertised && !co_await advertisesExpectedDevice(endpoint, expectedDevice)) co_return std::nullopt;
        // Trims and deduplicates while keeping order, so each key is presented at most once: "
        // k1", "k1" and "" lead to a single try with k1.
        QStringList keys;
        for (const QString &k : keyList) {
            const QString t = k.trimmed();
            if (!t.isEmpty() && !keys.contains(t)) keys << t;
        }
        std::vector<std::optional<QString>> tries;
        for (const QString &k : keys)
            tries.emplace_back(k);
        // With no usable key there is still exactly one try, using the trimmed fallback key or, if
        // that is blank too, no key at all.
        if (tries.empty())
            tries.emplace_back(nonEmpty(fallbackKey) ? std::optional<QString>(fallbackKey->trimmed()) : std::nullopt);
        std::optional<PrintAgentIdentity> identity;
        // The first key the agent accepts ends the loop. A PrintAgentAuthException only moves on
        // to the next key, whereas any other exception leaves the loop and fails the whole
        // candidate.
        for (const auto &key : tries) {
            try {
                auto answer = co_await client_.verifyIdentity(endpoint, key, std::chrono::milliseconds(2000));
                if (answer && answer->authenticated) {
                    identity = answer;
                    break;
                }
            } catch (const PrintAgentAuthException &) {
            }
        }
        if (!identity) co_return std::nullopt;
        // In registry mode the agent must state exactly the requested vendor and branch. The
        // checks after this one are looser and let an agent through that reports no vendor or no
        // branch.
        if (const auto vendor = source_.registryVendor()) {
            if (identity->vendorId != vendorId || identity->branchId != std::optional<QString>(branchId))
                co_return std::nullopt;
        }
        const QString agentBranch = identity->branchId.value_or(QString());
        if (!agentBranch.isEmpty() && agentBranch != branchId) {
            qCDebug(resolverLog).noquote()
                << QStringLiteral("Candidate %1 belongs to foreign branch (%2 != %3); rejected")
                       .arg(endpoint, agentBranch, branchId);
            co_return std::nullopt;
        }
        const QString agentVendor = identity->vendorId.value_or(QString());
        if (nonEmpty(vendorId) && !agentVendor.isEmpty() && agentVendor != *vendorId) {
            qCDebug(resolverLog).noquote()
                << QStringLiteral("Candidate %1 belongs to foreign vendor (%2 != %3); rejected")
                       .arg(endpoint, agentVendor, *vendorId);
            co_return std::nullopt;
        }
        // Unlike branch and vendor, a missing device id is not excused here: if the request names
        // a device, the agent has to report that same id.
        if (nonEmpty(expectedDevice) && !deviceMatches(expectedDevice, identity->deviceId)) {
            qCDebug(resolverLog).noquote()
                << QStringLiteral("Candidate %1 device ID (%2) does not match target (%3); rejected")
                       .arg(endpoint, identity->deviceId.value_or(QString()), *expectedDevice);
            co_return std::nullopt;
        }
        co_return identity;
    } catch (const PrintAgentAuthException &e) {
        qCDebug(resolverLog).noquote() << QStringLiteral("Candidate %1 auth failed: %2").arg(endpoint, e.message());
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

// Tries the sources in a fixed order and returns the first proven endpoint. Nullopt covers both a
// refused request and an exhausted search, and the caller can't tell them apart. Waiting happens
// at each co_await, so table iterators must not be held across one.
QCoro::Task<std::optional<ResolvedAgentEndpoint>> PrintAgentEndpointResolver::resolveVerifiedEndpoint(
    std::optional<QString> localPairingKey, QString branchId, std::optional<QString> configuredEndpoint,
    std::optional<int> configuredPort, std::optional<QString> expectedDeviceId, std::optional<QString> vendorId,
    ResolveOptions options) {
    const auto registryVendor = source_.registryVendor();
    const bool registryMode = registryVendor.has_value();
    // Registry mode needs a pairing key, the registry's own vendor and a device id that the
    // registry lists for this branch. If any is missing the call ends here, before the cache or
    // the network is used.
    if (registryMode) {
        if (!nonEmpty(localPairingKey) || vendorId != registryVendor || !nonEmpty(expectedDeviceId) ||
            !source_.registry())
            co_return std::nullopt;
        const auto agents = source_.registry()->agents(*registryVendor, branchId);
        const bool listed = std::any_of(agents.begin(), agents.end(),
                                        [&](const PrintAgentDeviceModel &a) { return a.id == *expectedDeviceId; });
        if (!listed) co_return std::nullopt;
    }

    // Keys.
    QStringList keys;
    auto addKey = [&keys](const std::optional<QString> &k) {
        if (!k) return;
        const QString t = k->trimmed();
        if (!t.isEmpty() && !keys.contains(t)) keys << t;
    };
    addKey(localPairingKey);
    // In registry mode the pairing key is the only one offered. Otherwise the caller's candidate
    // keys and then the stored branch key follow it, and that order is also the order of the
    // tries.
    if (!registryMode) {
        if (options.candidateKeys)
            for (const QString &k : *options.candidateKeys)
                addKey(k);
        if (nonEmpty(vendorId)) {
            const auto stored = co_await source_.getLocalAgentKey(branchId, vendorId);
            addKey(stored);
        }
    }
    const std::optional<QString> lookupKey = keys.isEmpty() ? localPairingKey : std::optional<QString>(keys.first());

    // Cache.
    const QString requestKey = cacheKey(branchId, vendorId, expectedDeviceId);
    const QDateTime now = QDateTime::currentDateTime();
    if (auto it = verifiedCache().find(requestKey); it != verifiedCache().end()) {
        const VerifiedEntry &e = it->second;
        // A hit needs an unexpired entry, the same first key and a matching device. Changing the
        // pairing key therefore forces a new proof even while the old one is still fresh.
        if (e.verifiedAt.msecsTo(now) < kVerifiedTtlMs && e.credential == lookupKey &&
            deviceMatches(expectedDeviceId, e.identity.deviceId))
            co_return ResolvedAgentEndpoint{e.endpoint, e.identity};
    }

    QStringList tried;
    // Expired marks are removed as they are met, so an address gets another chance once
    // kUnreachableTtlMs has passed.
    auto isUnreachable = [](const QString &candidate) {
        if (isLoopback(candidate)) return false;
        auto &cache = unreachableCache();
        const auto it = cache.find(normalizeEndpoint(candidate));
        if (it == cache.end()) return false;
        if (it->second.msecsTo(QDateTime::currentDateTime()) < kUnreachableTtlMs) return true;
        cache.erase(it);
        return false;
    };
    // Called for any failed proof, not just a silent host. An agent on another machine that
    // answers but is refused is also held back for the unreachable period. The tried list keeps
    // later phases of this same call from repeating the address.
    auto markFailed = [&tried](const QString &candidate) {
        tried << candidate;
        if (!isLoopback(candidate)) unreachableCache()[normalizeEndpoint(candidate)] = QDateTime::currentDateTime();
    };
    std::optional<ResolvedAgentEndpoint> found;
    // Records a success everywhere it matters: the saved address outside registry mode, the
    // unreachable table, the verified table and the result.
    auto succeed = [&](const QString &candidate, const PrintAgentIdentity &identity) {
        if (!registryMode) source_.setLocalAgentIp(candidate, branchId);
        unreachableCache().erase(normalizeEndpoint(candidate));
        const VerifiedEntry entry{lookupKey, candidate, identity, QDateTime::currentDateTime()};
        verifiedCache()[requestKey] = entry;
        // Filed a second time under the id the agent reported. A request for b1 and v1 without a
        // device that finds d7 fills "b1:v1:*" and "b1:v1:d7", so a later request naming d7 hits
        // the cache as well.
        if (nonEmpty(identity.deviceId)) verifiedCache()[cacheKey(branchId, vendorId, identity.deviceId)] = entry;
        found = ResolvedAgentEndpoint{candidate, identity};
    };

    // Known addresses.
    const int defaultPort = configuredPort.value_or(9500);
    QStringList candidates;
    auto addCandidate = [&candidates](const QString &c) {
        if (!candidates.contains(c)) candidates << c;
    };
    if (!registryMode) {
        const auto saved = source_.getLocalAgentIp(branchId);
        if (nonEmpty(saved)) {
            addCandidate(normalizeEndpoint(*saved, defaultPort));
            if (configuredPort)
                addCandidate(normalizeEndpoint(hostOf(*saved) + QLatin1Char(':') + QString::number(*configuredPort)));
        }
    }
    if (nonEmpty(configuredEndpoint)) {
        addCandidate(normalizeEndpoint(*configuredEndpoint, defaultPort));
        if (configuredPort)
            addCandidate(
                normalizeEndpoint(hostOf(*configuredEndpoint) + QLatin1Char(':') + QString::number(*configuredPort)));
    }
    for (const QString &candidate : candidates) {
        if (tried.contains(candidate) || isUnreachable(candidate)) continue;
        const auto identity = co_await testCandidate(candidate, localPairingKey, branchId, keys,
                                                     options.configuredTimeout, expectedDeviceId, vendorId);
        if (identity) {
            succeed(candidate, *identity);
            co_return found;
        }
        markFailed(candidate);
        qCDebug(resolverLog).noquote()
            << QStringLiteral("Configured branch print agent candidate failed validation: %1").arg(candidate);
        // Only a failing loopback candidate clears the saved address. A failing LAN address is
        // just held back by the unreachable table.
        if (!registryMode &&
            (candidate.startsWith(QLatin1String("127.0.0.1")) || candidate.startsWith(QLatin1String("localhost"))))
            source_.clearLocalAgentIp(branchId);
    }

    // The clock starts after the known addresses, so their timeouts do not use up the recovery
    // budget. It is read between steps and does not interrupt a running one: with a budget of 3000
    // ms, a test begun at 2900 ms still runs to its end.
    QElapsedTimer stopwatch;
    stopwatch.start();
    const qint64 budget = options.maxRecoveryBudget.count();
    // Discovered endpoints get a key only when they name the registered agent.
    const bool knowsAgent = nonEmpty(expectedDeviceId) || nonEmpty(options.expectedInstallationId);

    // LAN beacons.
    if (lan_ && knowsAgent) {
        try {
            // The table arrives as a copy, so a change to it while a test is suspended does not
            // disturb this loop.
            const std::vector<LanDeviceInfo> beacons = lan_->discoveredPrinters();
            for (const LanDeviceInfo &device : beacons) {
                if (stopwatch.elapsed() > budget) break;
                const QString candidate = device.ipAddress + QLatin1Char(':') + QString::number(device.port);
                if (tried.contains(candidate) || isUnreachable(candidate)) continue;
                // Only a beacon that names a different branch is skipped. One without a branch
                // goes on to the device check.
                if (device.branchId && !device.branchId->isEmpty() && *device.branchId != branchId) continue;
                // A beacon carries the device id once paired; before that, nothing
                // ties it to the registered agent.
                if (!nonEmpty(expectedDeviceId) || device.deviceId != *expectedDeviceId) continue;
                const auto identity =
                    co_await testCandidate(candidate, localPairingKey, branchId, keys, std::chrono::milliseconds(1000),
                                           expectedDeviceId, vendorId);
                if (identity) {
                    succeed(candidate, *identity);
                    co_return found;
                }
                markFailed(candidate);
            }
        } catch (const std::exception &e) {
            // The table of beacons failing ends this phase only; the other phases still run.
            qCDebug(resolverLog).noquote() << QStringLiteral("LAN beacon recovery error: %1").arg(e.what());
        }
    }

    // Ports on this machine.
    if (desktop_ && stopwatch.elapsed() <= budget) {
        std::vector<int> ports;
        // The configured port goes first and is not repeated if loopbackPorts_ also holds it. The
        // order matters, since it decides which agent wins below. Zero or negative ports are
        // ignored.
        if (configuredPort && *configuredPort > 0) ports.push_back(*configuredPort);
        for (int p : loopbackPorts_)
            if (std::find(ports.begin(), ports.end(), p) == ports.end()) ports.push_back(p);
        std::vector<QString> probes;
        for (int p : ports) {
            const QString candidate = QStringLiteral("127.0.0.1:") + QString::number(p);
            if (!tried.contains(candidate)) probes.push_back(candidate);
        }
        // QCoro tasks start running when they are created, so these probes overlap and the phase
        // takes about as long as the slowest one, not the sum of all.
        std::vector<QCoro::Task<std::optional<PrintAgentIdentity>>> running;
        for (const QString &candidate : probes)
            running.push_back(testCandidate(candidate, localPairingKey, branchId, keys, options.loopbackTimeout,
                                            expectedDeviceId, vendorId, true));
        std::optional<std::pair<QString, PrintAgentIdentity>> winner;
        // Every task is awaited, even after a winner is known. Results are read in port order, so
        // the earliest port in the list wins rather than the quickest reply. Other agents that
        // also passed are left unmarked.
        for (std::size_t i = 0; i < running.size(); ++i) {
            auto identity = co_await std::move(running[i]);
            if (identity && !winner)
                winner = std::make_pair(probes[i], *identity);
            else if (!identity)
                markFailed(probes[i]);
        }
        if (winner) {
            succeed(winner->first, winner->second);
            co_return found;
        }
    }

    // DNS-SD browse.
    if (options.allowActiveDiscovery && knowsAgent && stopwatch.elapsed() < budget) {
        try {
            const auto agents = co_await mdns_->discoverAgents();
            for (const DiscoveredPrintAgent &agent : agents) {
                if (stopwatch.elapsed() > budget) break;
                const QString candidate = agent.ip + QLatin1Char(':') + QString::number(agent.port);
                if (tried.contains(candidate) || isUnreachable(candidate)) continue;
                // The advertisement must name the registered agent: its device id
                // once paired, and its installation id when both sides know it.
                if (nonEmpty(expectedDeviceId) && agent.deviceId != expectedDeviceId) continue;
                // An advertisement without an installation id is let through when the device id
                // already matched. Expecting d7 and i3, an agent showing d7 alone passes this line
                // and one showing d7 with i9 is skipped.
                if (nonEmpty(options.expectedInstallationId) && nonEmpty(agent.installationId) &&
                    agent.installationId != options.expectedInstallationId)
                    continue;
                // With no device id to go by, the installation id is the only link to the agent,
                // so here a missing one is a mismatch.
                if (!nonEmpty(expectedDeviceId) && agent.installationId != options.expectedInstallationId) continue;
                const auto identity =
                    co_await testCandidate(candidate, localPairingKey, branchId, keys, std::chrono::milliseconds(1000),
                                           expectedDeviceId, vendorId);
                if (identity) {
                    succeed(candidate, *identity);
                    co_return found;
                }
                markFailed(candidate);
            }
        } catch (const std::exception &e) {
            qCDebug(resolverLog).noquote() << QStringLiteral("mDNS active discovery recovery error: %1").arg(e.what());
        }
    }
    co_return std::nullopt;
}

} // namespace qiro::app::printers
