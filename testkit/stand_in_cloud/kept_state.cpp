/*
 * Carries in-memory route stores across restarts as one JSON text per store in the cloud's SQLite
 * database. keepStateInDatabase reads the row and hands it to the restore callback, then leaves a
 * StateKeeper behind, which takes a snapshot after requests and writes it when the text differs
 * from the last one. saveKeptState forces the same write early, and the keeper's destructor does
 * it a final time. The printer snapshot and restore functions are a pair of such callbacks'
 * bodies, so their JSON keys must stay in step.
 */
#include "testkit/stand_in_cloud/kept_state.h"

#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QPointer>
#include <QTimer>

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// One row per store: the primary key on name is what lets the INSERT OR REPLACE in save overwrite
// the earlier snapshot instead of adding another.
const char *kKeptStateSchema =
    "CREATE TABLE IF NOT EXISTS kept_route_state (name TEXT PRIMARY KEY, data TEXT NOT NULL)";

// Writes the store when it changed. A request is recorded before its route
// answers, so the write waits a moment; the requests of that moment share one
// write. Each write serialises the whole store: after every request, a busy
// test's stores (hundreds of orders) cost a third of its run.
class StateKeeper : public QObject {
public:
    static constexpr int kSaveDelayMs = 100;

    // A child of the cloud, so saveKeptState finds it; the cloud's kept
    // holder deletes it before the cloud itself goes.
    StateKeeper(StandInCloud &cloud, QString name, std::function<Json()> snapshot, std::string saved)
        : QObject(&cloud),
          cloud_(cloud),
          name_(std::move(name)),
          snapshot_(std::move(snapshot)),
          written_(std::move(saved)) {
        timer_.setSingleShot(true);
        timer_.setInterval(kSaveDelayMs);
        connect(&timer_, &QTimer::timeout, this, [this] { save(); });
        // A running timer is left alone, not restarted, so a steady stream of requests cannot push
        // the write off. Requests at 0, 40 and 90 ms share the write at about 100 ms; one at 120
        // ms starts a new wait.
        connect(&cloud.fake(), &FakeCloud::requestRecorded, this, [this] {
            if (!timer_.isActive()) timer_.start();
        });
    }
    // The cloud's members still stand: its kept stores go before its database.
    // A stop (a signal ends the program through its event loop) writes too.
    ~StateKeeper() override { save(); }

    // Stopping the timer first lets a forced save take the place of the pending one. Both failure
    // paths are reported through say and not thrown, which matters because the destructor calls
    // this too.
    void save() {
        timer_.stop();
        std::string text;
        try {
            text = common::json::dumpOrdered(snapshot_());
        } catch (const std::exception &e) {
            cloud_.say(QStringLiteral("could not keep %1: %2").arg(name_, QString::fromUtf8(e.what())));
            return;
        }
        // Requests that only read end here: the snapshot is still taken and serialised, but the
        // database is not touched.
        if (text == written_) return;
        try {
            auto st = cloud_.db().prepare("INSERT OR REPLACE INTO kept_route_state (name, data) VALUES (?, ?)");
            st.bind(1, name_).bind(2, text);
            st.step();
            // Updated only after the step succeeded. If the write throws, the old text stays, so
            // the next save sees a difference and tries again.
            written_ = std::move(text);
        } catch (const std::exception &e) {
            cloud_.say(QStringLiteral("could not keep %1: %2").arg(name_, QString::fromUtf8(e.what())));
        }
    }

private:
    StandInCloud &cloud_;
    QString name_;
    // Called for the last time from the destructor, so whatever it captures has to outlive this
    // keeper.
    std::function<Json()> snapshot_;
    // The text last read from or written to the row, used as the baseline for detecting a change.
    std::string written_;
    QTimer timer_;
};

// Anything but a JSON string, null included, becomes a null QString instead of an exception.
QString q(const Json &j) { return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString(); }

} // namespace

// Maps keyed by device become JSON objects with the device as key. A key renamed here must be
// renamed in restorePrinterState as well, or that part silently falls back to its default on the
// next start.
Json snapshotPrinterState(const StandInPrinterState &state) {
    Json printers = Json::object();
    for (const auto &[device, list] : state.printers) {
        Json rows = Json::array();
        for (const auto &p : list)
            rows.push_back({{"id", s(p.id)},
                            {"name", s(p.name)},
                            {"endpoint_type", s(p.endpointType)},
                            {"enabled", p.enabled},
                            {"reachable", p.reachable}});
        printers[s(device)] = std::move(rows);
    }
    Json lastSeen = Json::object();
    for (const auto &[device, ms] : state.lastSeenMs)
        lastSeen[s(device)] = ms;
    Json versions = Json::object();
    for (const auto &[device, v] : state.appVersions)
        versions[s(device)] = s(v);
    Json names = Json::object();
    for (const auto &[device, n] : state.names)
        names[s(device)] = s(n);
    Json removed = Json::array();
    for (const QString &device : state.removed)
        removed.push_back(s(device));
    Json requests = Json::object();
    for (const auto &[key, answer] : state.printRequests)
        requests[s(key)] = answer;
    Json out = Json::object();
    out["printers"] = std::move(printers);
    out["last_seen_ms"] = std::move(lastSeen);
    out["app_versions"] = std::move(versions);
    out["names"] = std::move(names);
    out["removed"] = std::move(removed);
    out["rules"] = Json(state.rules);
    out["print_requests"] = std::move(requests);
    out["print_request_count"] = state.printRequestCount;
    out["next_rule"] = state.nextRule;
    return out;
}

// Fills a fresh state and moves it over the old one at the end. A value of the wrong type, such as
// a text under "enabled", makes the JSON library throw midway, and the caller's state is then
// still untouched.
void restorePrinterState(StandInPrinterState &state, const Json &saved) {
    if (!saved.is_object()) return;
    StandInPrinterState next;
    const Json printers = saved.value("printers", Json::object());
    for (const auto &[device, rows] : printers.items()) {
        // Creates the entry before looking at the rows, so a device with an empty printer list is
        // still known after a restart.
        auto &list = next.printers[QString::fromStdString(device)];
        for (const Json &row : rows) {
            StandInPrinterState::Printer p;
            p.id = q(row.value("id", Json()));
            p.name = q(row.value("name", Json()));
            p.endpointType = q(row.value("endpoint_type", Json()));
            p.enabled = row.value("enabled", true);
            p.reachable = row.value("reachable", true);
            list.push_back(std::move(p));
        }
    }
    const Json lastSeen = saved.value("last_seen_ms", Json::object());
    for (const auto &[device, ms] : lastSeen.items())
        if (ms.is_number_integer()) next.lastSeenMs[QString::fromStdString(device)] = ms.get<qint64>();
    const Json versions = saved.value("app_versions", Json::object());
    for (const auto &[device, v] : versions.items())
        next.appVersions[QString::fromStdString(device)] = q(v);
    const Json names = saved.value("names", Json::object());
    for (const auto &[device, n] : names.items())
        next.names[QString::fromStdString(device)] = q(n);
    const Json removed = saved.value("removed", Json::array());
    for (const Json &device : removed)
        next.removed.insert(q(device));
    const Json rules = saved.value("rules", Json::array());
    for (const Json &rule : rules)
        if (rule.is_object()) next.rules.push_back(rule);
    const Json requests = saved.value("print_requests", Json::object());
    for (const auto &[key, answer] : requests.items())
        next.printRequests[QString::fromStdString(key)] = answer;
    // A store saved without these two counters starts at 0 requests and at rule 1.
    next.printRequestCount = saved.value("print_request_count", 0);
    next.nextRule = saved.value("next_rule", 1);
    state = std::move(next);
}

void saveKeptState(StandInCloud &cloud) {
    // The keepers are found as children of the cloud. StateKeeper has no Q_OBJECT macro, so
    // qobject_cast could not pick it out and dynamic_cast does.
    for (QObject *child : cloud.children())
        if (auto *keeper = dynamic_cast<StateKeeper *>(child)) keeper->save();
}

void keepStateInDatabase(StandInCloud &cloud, const QString &name, std::function<Json()> snapshot,
                         const std::function<void(const Json &)> &restore) {
    // Must come before the SELECT below, which cannot be prepared while the table does not exist.
    cloud.db().exec(kKeptStateSchema);
    std::string saved;
    auto st = cloud.db().prepare("SELECT data FROM kept_route_state WHERE name = ?");
    st.bind(1, name);
    if (st.step()) {
        saved = st.textAt(0);
        try {
            restore(common::json::parseStrict(saved));
        } catch (const std::exception &e) {
            // A store that cannot be read starts empty; the file keeps it until the next change.
            cloud.say(QStringLiteral("could not read the kept %1: %2").arg(name, QString::fromUtf8(e.what())));
        }
    }
    // Created after the restore, with the text just read as its baseline. Without a saved row that
    // baseline matches no JSON text, so the first save writes a row even for an untouched store.
    cloud.keepAlive(std::make_shared<StateKeeper>(cloud, name, std::move(snapshot), std::move(saved)));
}

} // namespace qiro::testkit
