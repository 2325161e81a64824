// The app closing inside a delete's undo window: the open delete is committed
// while the repository its commit calls still exists (the tables page's
// repository goes with its module, before the undo manager).

#include <QtTest>

#include "features/auth/state/vendor_context_controller.h"
#include "features/tables/data/table_models.h"
#include "features/tables/presentation/tables_page.h"
#include "harness/app_window_harness.h"

#include "core/undo/pending_delete_action.h"
#include "core/undo/undo_delete_manager.h"

#include <optional>

namespace tbl = qiro::app::tables;
using Json = qiro::common::json::Json;

class UndoDeleteTeardownTest : public QObject {
    Q_OBJECT
private slots:
    void closingInsideTheUndoWindow() {
        std::optional<apptest::PageHarness> h(std::in_place);
        h->signInWithCode();
        h->root().vendorContext().setBranchFilter(apptest::standin::kBranchCenterId, apptest::standin::kVenueId);
        h->router().go(QStringLiteral("/tables"));
        auto *page = h->waitFind<tbl::TablesPage>(QStringLiteral("tables_page"));
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->loadedTables() > 0; }, 10000));
        page->deleteGroup(tbl::TableGroupModel::fromJson(Json::object({{"id", "tgr-0002"}, {"name", "تراس"}})));
        QVERIFY(h->root().undoDeleteManager().pendingAction());
        h.reset();
    }
};

QTEST_MAIN(UndoDeleteTeardownTest)
#include "undo_delete_teardown_test.moc"
