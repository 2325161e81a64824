/*
 * Reads the pick-lists from the cloud and falls back step by step when that fails. Branches and
 * tables may come from a connected hub and then from the copy in the preferences, delivery zones
 * from that copy only, and menus and receipt templates have no fallback. Good cloud answers
 * refresh the kept copies, which is what later offline reads live on. The fetch methods for menus
 * and templates hide failures as an empty list, while their load and read partners let them
 * through.
 */
#include "features/auth/data/lookups_repository.h"

#include "common/async/abandoned.h"

#include "core/networking/cached_api_client.h"
#include "core/networking/network_service.h"
#include "core/storage/preferences_storage.h"

#include <QDebug>

namespace qiro::app {

namespace {

// A missing text, broken JSON and JSON that is no array all come back as nothing, so callers have
// a single case for "no usable copy".
std::optional<Json> parseList(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    try {
        Json j = common::json::parseStrict(text->toStdString());
        if (j.is_array()) return j;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

QString dump(const Json &j) { return QString::fromStdString(j.dump()); }

} // namespace

LookupsRepository::LookupsRepository(CachedApiClient &client, NetworkService &network, PreferencesStorage &prefs,
                                     LanWorkerLookupSource *lanWorker)
    : client_(client), network_(network), prefs_(prefs), lanWorker_(lanWorker) {}

// One entry without an id rejects the whole answer, so fetchBranches neither stores nor returns a
// partly usable list.
QCoro::Task<std::vector<BranchLookupItem>> LookupsRepository::fetchBranchesFromServer() {
    const auto r = co_await client_.getFromServer(QStringLiteral("/v1/vendor/lookups/branches"));
    if (!r.data.is_array()) throw LookupFormatError("Invalid branch lookup");
    auto items = readLookupList<BranchLookupItem>(r.data);
    for (const auto &b : items)
        if (b.id.isEmpty()) throw LookupFormatError("Invalid branch identifier");
    co_return items;
}

// Applies the same rule as the server read: a single entry without an id makes the whole copy
// count as missing.
std::optional<std::vector<BranchLookupItem>> LookupsRepository::keptBranches() const {
    const auto list = parseList(prefs_.getBranchesCache());
    if (!list) return std::nullopt;
    try {
        auto items = readLookupList<BranchLookupItem>(*list);
        for (const auto &b : items)
            if (b.id.isEmpty()) return std::nullopt;
        return items;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QCoro::Task<std::vector<BranchLookupItem>> LookupsRepository::fetchBranches() {
    // Taken before the wait. If the number has changed once the call ends, the account data was
    // replaced meanwhile, and an answer for the earlier data must be neither stored nor shown.
    const int generation = prefs_.accountDataGeneration();
    std::exception_ptr failure;
    try {
        auto items = co_await fetchBranchesFromServer();
        if (prefs_.accountDataGeneration() != generation) co_return std::vector<BranchLookupItem>{};
        Json kept = Json::array();
        for (const auto &b : items)
            kept.push_back(b.toJson());
        prefs_.setBranchesCache(dump(kept));
        co_return items;
    } catch (const common::WaitAbandoned &) {
        throw; // shutting down: no fallback against a departed owner
    } catch (...) {
        // Held back so that the fallbacks can be tried first; it is thrown at the end if none of
        // them has a list.
        failure = std::current_exception();
    }
    // The failure path needs the check as well, or a call begun for the earlier account data would
    // go on to answer from the hub or from the present copy.
    if (prefs_.accountDataGeneration() != generation) co_return std::vector<BranchLookupItem>{};
    if (lanWorker_ && lanWorker_->isConnected()) {
        // The hub knows just its own branch, so the list has one entry. It is not stored, which
        // leaves a fuller kept list intact.
        if (const auto hubBranch = lanWorker_->hubBranchId(); hubBranch && !hubBranch->isEmpty()) {
            BranchLookupItem b;
            b.id = *hubBranch;
            b.name = lanWorker_->hubDeviceName();
            co_return std::vector<BranchLookupItem>{b};
        }
    }
    if (auto kept = keptBranches()) co_return *kept;
    std::rethrow_exception(failure);
}

// Without a branch id only the cloud is asked: the hub and the kept copies both work per branch,
// so the result offline is an empty list.
QCoro::Task<std::vector<TableLookupItem>> LookupsRepository::fetchTables(std::optional<QString> branchId) {
    const QString id = branchId.value_or(QString());
    if (network_.cloudAvailable()) {
        try {
            CachedApiClient::GetOptions options;
            if (!id.isEmpty()) options.query["branch_id"] = id.toStdString();
            const auto r = co_await client_.get(QStringLiteral("/v1/vendor/lookups/tables"), options);
            const Json list = r.data.is_array() ? r.data : Json::array();
            // Stored even when empty, unlike the delivery zones, so a branch without tables
            // replaces its older copy.
            if (!id.isEmpty()) prefs_.setBranchTablesCache(id, dump(list));
            co_return readLookupList<TableLookupItem>(list);
        } catch (const std::exception &e) {
            qDebug().noquote() << "[LookupsRepository] tables from the cloud failed:" << e.what();
        }
    }
    if (lanWorker_ && lanWorker_->isConnected() && !id.isEmpty()) {
        try {
            const auto rows = co_await lanWorker_->fetchTables(id);
            if (rows && rows->is_array()) {
                // The hub's rows are kept too, and serve later when neither cloud nor hub can be
                // reached.
                prefs_.setBranchTablesCache(id, dump(*rows));
                co_return readLookupList<TableLookupItem>(*rows);
            }
        } catch (const std::exception &) {
        }
    }
    if (!id.isEmpty()) {
        // A kept copy that parses but holds unreadable entries is passed over, and the method ends
        // with an empty list.
        if (auto kept = parseList(prefs_.getBranchTablesCache(id))) {
            try {
                co_return readLookupList<TableLookupItem>(*kept);
            } catch (const std::exception &) {
            }
        }
    }
    co_return std::vector<TableLookupItem>{};
}

QCoro::Task<std::vector<BranchMenuLookupItem>> LookupsRepository::fetchBranchMenus(QString branchId) {
    if (branchId.isEmpty() || !network_.cloudAvailable()) co_return std::vector<BranchMenuLookupItem>{};
    try {
        // Awaited inside the try, so a failure of the call or of the reading ends as an empty list
        // here.
        co_return co_await loadBranchMenus(branchId);
    } catch (const std::exception &) {
        co_return std::vector<BranchMenuLookupItem>{};
    }
}

// Does not look at cloudAvailable(): the call is made and its failure reaches the caller. An empty
// id gives an empty list without a call.
QCoro::Task<std::vector<BranchMenuLookupItem>> LookupsRepository::loadBranchMenus(QString branchId) {
    if (branchId.isEmpty()) co_return std::vector<BranchMenuLookupItem>{};
    const auto r = co_await client_.get(QStringLiteral("/v1/vendor/branches/%1/lookups/menus").arg(branchId));
    co_return readLookupList<BranchMenuLookupItem>(r.data);
}

QCoro::Task<std::vector<DeliveryZoneLookupItem>> LookupsRepository::fetchDeliveryZones(QString branchId) {
    if (branchId.isEmpty()) co_return std::vector<DeliveryZoneLookupItem>{};
    if (network_.cloudAvailable()) {
        try {
            const auto r =
                co_await client_.get(QStringLiteral("/v1/vendor/branches/%1/lookups/delivery-zones").arg(branchId));
            const Json list = r.data.is_array() ? r.data : Json::array();
            // An empty answer never replaces a kept non-empty list.
            if (!list.empty()) prefs_.setBranchDeliveryZonesCache(branchId, dump(list));
            // The caller still gets the empty list the cloud sent; only the kept copy is spared,
            // and it is used when the call fails.
            co_return readLookupList<DeliveryZoneLookupItem>(list);
        } catch (const std::exception &) {
        }
    }
    if (auto kept = parseList(prefs_.getBranchDeliveryZonesCache(branchId))) {
        try {
            co_return readLookupList<DeliveryZoneLookupItem>(*kept);
        } catch (const std::exception &) {
        }
    }
    co_return std::vector<DeliveryZoneLookupItem>{};
}

QCoro::Task<std::vector<ReceiptTemplateLookupItem>> LookupsRepository::fetchReceiptTemplates() {
    if (!network_.cloudAvailable()) co_return std::vector<ReceiptTemplateLookupItem>{};
    try {
        co_return co_await readReceiptTemplates();
    } catch (const std::exception &) {
        co_return std::vector<ReceiptTemplateLookupItem>{};
    }
}

QCoro::Task<std::vector<ReceiptTemplateLookupItem>> LookupsRepository::readReceiptTemplates() {
    const auto r = co_await client_.get(QStringLiteral("/v1/vendor/lookups/receipt-templates"));
    co_return readLookupList<ReceiptTemplateLookupItem>(r.data);
}

} // namespace qiro::app
