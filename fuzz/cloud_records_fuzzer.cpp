// Cloud answers: every record the app reads from a REST answer, read and
// written back, as a whole document, as its "data" and as each list element.

#include "core/errors/pagination_meta.h"
#include "core/errors/validation_errors.h"
#include "core/sync/lan_worker_client.h"
#include "features/auth/domain/auth_session.h"
#include "features/auth/domain/lookup_items.h"
#include "features/catalog/domain/catalog_models.h"
#include "features/orders/data/orders_analytics_models.h"
#include "features/orders/data/orders_models.h"
#include "features/printers/data/print_models.h"
#include "features/venues/domain/branch_menu.h"
#include "features/venues/domain/venue.h"
#include "fuzz_support.h"

#include <vector>

using namespace qiro::app;
using qiro::common::json::Json;
using qiro::fuzz::refusalAllowed;
using qiro::fuzz::writeBack;

namespace {

template <class Record>
void readRecord(const Json &value) {
    refusalAllowed([&] { writeBack(Record::fromJson(value)); });
}

void readAll(const Json &v) {
    refusalAllowed([&] {
        const auto order = orders::Order::fromJson(v, QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
        writeBack(order);
        (void)order.displayNumber();
        (void)order.effectiveBusinessDate();
    });
    readRecord<orders::OrderItem>(v);
    readRecord<orders::OrderPayment>(v);
    readRecord<orders::JoinedTableInfo>(v);
    readRecord<orders::OrdersAnalytics>(v);
    readRecord<catalog::Menu>(v);
    readRecord<catalog::Category>(v);
    readRecord<catalog::Food>(v);
    readRecord<catalog::MenuCategoryDto>(v);
    readRecord<catalog::IconPack>(v);
    readRecord<catalog::DietaryTag>(v);
    readRecord<Venue>(v);
    readRecord<Branch>(v);
    readRecord<BranchMenu>(v);
    readRecord<printers::PrintRoutingRuleModel>(v);
    readRecord<printers::PrintAgentPrinterModel>(v);
    readRecord<printers::PrintAgentDeviceModel>(v);
    readRecord<BranchLookupItem>(v);
    readRecord<TableLookupItem>(v);
    readRecord<AuthSession>(v);
    readRecord<OtpRequestResponse>(v);
    readRecord<PaginationMeta>(v);
    readRecord<ValidationErrors>(v);
    readRecord<HubOrder>(v);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qiro::fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Json doc;
    try {
        doc = qiro::common::json::parseStrict(qiro::fuzz::textOf(data, size));
    } catch (const qiro::common::json::JsonError &) {
        return 0;
    }
    std::vector<const Json *> records{&doc};
    const auto addList = [&records](const Json &list) {
        if (list.is_array())
            for (const Json &e : list)
                records.push_back(&e);
    };
    addList(doc);
    if (doc.is_object()) {
        if (const auto it = doc.find("data"); it != doc.end()) {
            records.push_back(&*it);
            addList(*it);
        }
    }
    for (const Json *record : records)
        readAll(*record);
    return 0;
}
