/*
 * Builds the quick-options sheet for a table on the waiter floor and carries out the option picked
 * from it. openQuickOptions chooses the rows by table state; a press closes the panel and spawns
 * runQuickOption with a copy of the entry and the row's code, which then navigates, opens an order
 * or starts a write. Status changes, releases and unjoining go through quickWrite, which shows a
 * toast on failure and reloads the floor on success. The page may be destroyed during a wait, so
 * coroutines that touch it afterwards check a QPointer first.
 */
#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/tables_repository.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/widgets/app_button.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace qiro::app::waiter {

namespace {

// Digits are converted here, so callers can pass table numbers as stored. The muted colour is read
// from the parent's theme once, at creation, and set on the label's own palette.
QLabel *quickLabel(const QString &text, QWidget *parent, int px, bool bold, bool muted = false) {
    auto *l = new QLabel(common::toPersianDigits(text), parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    if (muted) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, AppTheme::of(parent).colors.onSurfaceVariant);
        l->setPalette(p);
    }
    return l;
}

// A sheet of the floor: a title over its subtitle, then its rows.
class QuickSheet : public QFrame {
public:
    // The sheet starts without a parent, while its labels and buttons are made its children and
    // are deleted with it. Both openers fill in the rows, call finish and then hand the sheet to
    // presentPanel.
    QuickSheet(const QString &name, const QString &title, const QString &subtitle) {
        setObjectName(name);
        column = new QVBoxLayout(this);
        column->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::ml));
        column->setSpacing(AppSpacing::xs);
        column->addWidget(quickLabel(title, this, 16, true));
        column->addWidget(quickLabel(subtitle, this, 12, false, true));
        column->addSpacing(8);
    }
    // Rows stack in call order. The name becomes the object name, which identifies a row
    // independently of its translated text. The sheet owns the returned button; the caller still
    // has to give it a press handler.
    AppButton *row(const QString &name, const QString &text, AppIcon icon) {
        auto *b = new AppButton(text, AppButtonType::text, icon, this);
        b->setObjectName(name);
        b->setHeight(44);
        b->setCursor(Qt::PointingHandCursor);
        column->addWidget(b);
        return b;
    }
    // Call this after the last row: it adds the close button and then a stretch that takes up the
    // spare height, so a later row would land beneath both. The close handler keeps a plain
    // reference to the page, so the page has to outlive the sheet.
    void finish(WaiterFloorPage &page) {
        auto *close = new AppButton(QStringLiteral("بستن"), AppButtonType::outline, AppIcon::none, this);
        close->setObjectName(QStringLiteral("waiter_quick_close"));
        close->setHeight(38);
        close->setOnPressed([&page] { page.closePanel(); });
        column->addSpacing(6);
        column->addWidget(close);
        column->addStretch(1);
    }
    QVBoxLayout *column;

protected:
    void paintEvent(QPaintEvent *) override { paintWaiterSheet(this); }
};

} // namespace

// Runs one repository write and reports the outcome. The callback is taken by value because a
// coroutine lambda keeps its captures in the lambda object, not in its own frame; the parameter
// keeps that object alive until the write has finished.
QCoro::Task<void> WaiterFloorPage::quickWrite(std::function<QCoro::Task<void>()> write, QString failureTitle,
                                              QString failureText) {
    QPointer<WaiterFloorPage> self(this);
    std::exception_ptr failure;
    try {
        co_await write();
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is not a failed write, so it passes on to the caller without a toast.
        // This handler has to stay ahead of the catch-all, which would otherwise swallow it.
        throw;
    } catch (...) {
        // The exception is kept rather than reported on the spot, so that the check for a living
        // page comes before any toast.
        failure = std::current_exception();
    }
    // With the page gone there is nowhere to show a result, so a failure is dropped here as well.
    if (!self) co_return;
    // A failed step leaves the floor as it was.
    if (failure) {
        toast(failureTitle, failureText + userMessage(failure), true);
        co_return;
    }
    co_await refreshFloor(false);
}

// Asks for confirmation, then detaches one table from its cluster. Both arguments are copies, so
// they stay valid while the confirmation sheet is open, whatever happens to the floor's data
// meanwhile.
QCoro::Task<void> WaiterFloorPage::askUnjoin(WaiterTableSession cluster, JoinedTableInfo table) {
    QPointer<WaiterFloorPage> self(this);
    const QString number = common::toPersianDigits(table.tableNumber);
    const bool yes = co_await QiroConfirmBottomSheet::show(
        this, QStringLiteral("تفکیک میز"),
        QStringLiteral("آیا از جدا کردن میز ") + number +
            QStringLiteral(
                " از این گروه اطمینان دارید؟ فاکتورها و سفارش‌های جاری بر روی میز "
                "اصلی باقی می‌مانند."),
        QStringLiteral("تفکیک میز ") + number, QStringLiteral("انصراف"), true);
    // The page is tested along with the answer because d_ is a member and is read right after
    // this.
    if (!self || !yes) co_return;
    // Recorded before the write, so it counts confirmed requests, including those that then fail.
    // The table number goes in as stored, not in the Persian digits shown on the sheet.
    d_.app.interactionTracker().trackAction(QStringLiteral("unjoin_table"), cluster.table.id, QStringLiteral("table"),
                                            Json::object({{"unjoined_table_id", table.id.toStdString()},
                                                          {"unjoined_table_number", table.tableNumber.toStdString()}}));
    tables::TablesRepository *repo = &d_.state.source().tables();
    const QString primary = cluster.table.id;
    const QString id = table.id;
    // Captures the repository and copies of the two ids instead of the page, so the write reads no
    // page member while it runs.
    const std::function<QCoro::Task<void>()> write = [repo, primary, id]() -> QCoro::Task<void> {
        co_await repo->unjoinTable(primary, id);
    };
    co_await quickWrite(write, QStringLiteral("خطا در تفکیک میز"), QStringLiteral("خطایی در تفکیک میز رخ داد: "));
}

// Picks one direct action from the state of the entry. The joined check comes first, so a joined
// table that needs cleaning goes to the grid's tap handler and is not released here. An unjoined
// table that needs cleaning is released without a confirmation; any other status opens an order.
QCoro::Task<void> WaiterFloorPage::quickAction(WaiterTableSession entry) {
    if (entry.isJoinedChild || entry.isJoinedCluster) {
        if (grid_->onTap) grid_->onTap(entry);
        co_return;
    }
    if (entry.status == WaiterTableStatus::needsCleaning) {
        tables::TablesRepository *repo = &d_.state.source().tables();
        const QString id = entry.table.id;
        const std::function<QCoro::Task<void>()> write = [repo, id]() -> QCoro::Task<void> {
            co_await repo->releaseTable(id);
        };
        co_await quickWrite(write, QStringLiteral("خطا"), QStringLiteral("خطا در آزادسازی میز: "));
        co_return;
    }
    // The order starts from what the entry already holds: with three occupied seats, guestCount
    // starts at 3.
    WaiterOrderStart start;
    start.table = entry;
    start.customerName = entry.customerName;
    start.customerPhone = entry.customerPhone;
    start.notes = entry.notes;
    start.guestCount = entry.occupiedSeats;
    openOrder(start);
}

// Returns null, with no click recorded and no panel opened, when the id matches no entry.
QFrame *WaiterFloorPage::openQuickOptions(const QString &tableId) {
    const std::optional<WaiterTableSession> found = d_.state.entry(tableId);
    if (!found) return nullptr;
    // Row handlers work on this copy, so an option acts on the state seen when the sheet opened,
    // even if the floor has been refreshed since.
    const WaiterTableSession entry = *found;
    const bool cluster = entry.isJoinedCluster;
    d_.app.interactionTracker().trackClick(
        entry.table.id, cluster ? QStringLiteral("table_cluster") : QStringLiteral("table"),
        Json::object({{"action", cluster ? "cluster_card_quick_options" : "table_card_quick_options"}}));
    auto *sheet = cluster ? new QuickSheet(QStringLiteral("waiter_quick_options"),
                                           QStringLiteral("گروه میزهای ") + entry.tableNumbers(),
                                           QStringLiteral("عملیات سریع گروه میزها"))
                          : new QuickSheet(QStringLiteral("waiter_quick_options"), entry.displayName(),
                                           QStringLiteral("عملیات سریع میز"));
    QPointer<WaiterFloorPage> self(this);
    // Captures by reference, which is fine because it is called only while this function runs. The
    // press handler inside outlives the function and therefore captures by value.
    const auto option = [&](const QString &code, const QString &text, AppIcon icon) {
        AppButton *b = sheet->row(QStringLiteral("waiter_quick_") + code, text, icon);
        // The code passed here has to match a branch of runQuickOption; it also ends the row's
        // object name, so "order" gives "waiter_quick_order".
        b->setOnPressed([self, entry, code] {
            if (!self) return;
            self->closePanel();
            common::spawn(self->runQuickOption(entry, code), QStringLiteral("waiter quick option"));
        });
    };
    if (cluster) {
        option(QStringLiteral("order"), QStringLiteral("افزودن به سفارش / فاکتور"), AppIcon::shoppingBag);
        option(QStringLiteral("free_table"), QStringLiteral("آزادسازی و نظافت گروه میزها"),
               AppIcon::checkCircleOutline);
        option(QStringLiteral("add_table"), QStringLiteral("افزودن میز جدید به این گروه"), AppIcon::add);
        option(QStringLiteral("details"), QStringLiteral("مشاهده جزئیات کامل گروه"), AppIcon::infoOutline);
    } else {
        // An available table gets order, mark_cleaning and details. One with status billRequested
        // gets order, free_table and details, since asking for the bill again would change
        // nothing.
        if (entry.status == WaiterTableStatus::available) {
            option(QStringLiteral("order"), QStringLiteral("شروع سفارش و استقرار مهمان"), AppIcon::shoppingBag);
            option(QStringLiteral("mark_cleaning"), QStringLiteral("نیاز به نظافت"), AppIcon::cleaning);
        } else {
            option(QStringLiteral("order"), QStringLiteral("افزودن به سفارش / فاکتور"), AppIcon::shoppingBag);
            option(QStringLiteral("free_table"), QStringLiteral("آزادسازی و نظافت میز"), AppIcon::checkCircleOutline);
            if (entry.status != WaiterTableStatus::billRequested)
                option(QStringLiteral("bill_requested"), QStringLiteral("درخواست صورتحساب"), AppIcon::receiptLong);
        }
        option(QStringLiteral("details"), QStringLiteral("مشاهده جزئیات کامل جلسه"), AppIcon::infoOutline);
    }
    sheet->finish(*this);
    presentPanel(sheet);
    return sheet;
}

// Entry and code are taken by value because the task is spawned and can run on after the button
// that started it is gone. A code without a branch does nothing.
QCoro::Task<void> WaiterFloorPage::runQuickOption(WaiterTableSession entry, QString code) {
    tables::TablesRepository *repo = &d_.state.source().tables();
    const QString tableId = entry.table.id;
    const OptText sessionId = entry.sessionId;
    if (code == QLatin1String("details")) {
        if (grid_->onTap) grid_->onTap(entry);
    } else if (code == QLatin1String("free_table")) {
        // Nothing is written in this branch; the table id is handed on to openSession.
        openSession(tableId);
    } else if (code == QLatin1String("add_table")) {
        openAddTablePicker(entry);
    } else if (code == QLatin1String("order")) {
        // A cluster cannot go through quickAction, which would pass it to the grid's tap handler
        // instead of opening an order.
        if (entry.isJoinedCluster) {
            // Every status of a cluster takes an order on its head table.
            WaiterOrderStart start;
            start.table = entry;
            start.customerName = entry.customerName;
            start.customerPhone = entry.customerPhone;
            start.notes = entry.notes;
            start.guestCount = entry.occupiedSeats;
            openOrder(start);
        } else {
            co_await quickAction(entry);
        }
    } else if (code == QLatin1String("mark_cleaning")) {
        const std::function<QCoro::Task<void>()> write = [repo, tableId, sessionId]() -> QCoro::Task<void> {
            // The status is stored on a session, so a table without one first gets a session with
            // zero seats taken, already marked as needing cleaning. A table with a session has
            // just its status updated.
            if (!sessionId) {
                tables::StartTableSessionPayload start;
                start.status = WaiterTableStatus::needsCleaning;
                start.occupiedSeats = 0;
                start.sessionDurationMinutes = 90;
                co_await repo->startSession(tableId, start);
            } else {
                tables::UpdateTableSessionPayload update;
                update.status = WaiterTableStatus::needsCleaning;
                co_await repo->updateSession(*sessionId, update);
            }
        };
        co_await quickWrite(write, QStringLiteral("خطا"), QStringLiteral("خطا در ثبت تغییر وضعیت: "));
    } else if (code == QLatin1String("bill_requested")) {
        // Without a seating there is nothing to mark; the floor is read again all the same.
        const std::function<QCoro::Task<void>()> write = [repo, sessionId]() -> QCoro::Task<void> {
            if (!sessionId) co_return;
            tables::UpdateTableSessionPayload update;
            update.status = WaiterTableStatus::billRequested;
            co_await repo->updateSession(*sessionId, update);
        };
        co_await quickWrite(write, QStringLiteral("خطا"), QStringLiteral("خطا در ثبت درخواست صورتحساب: "));
    }
}

// Returns null after a toast when no table can join, so an empty picker is not shown.
QFrame *WaiterFloorPage::openAddTablePicker(const WaiterTableSession &cluster) {
    const std::vector<WaiterTableSession> candidates = joinCandidates(cluster);
    if (candidates.empty()) {
        toast(QStringLiteral("میزی موجود نیست"), QStringLiteral("هیچ میز دیگری در این سالن برای ادغام در دسترس نیست."));
        return nullptr;
    }
    auto *sheet = new QuickSheet(QStringLiteral("waiter_add_table_picker"), QStringLiteral("انتخاب میز جهت ادغام"),
                                 QStringLiteral("میز مورد نظر را برای اضافه شدن به میزهای ") + cluster.tableNumbers() +
                                     QStringLiteral(" انتخاب کنید."));
    QPointer<WaiterFloorPage> self(this);
    for (const WaiterTableSession &c : candidates) {
        // The object name uses the raw id, while the whole visible text is converted, so a
        // capacity of 12 reads ۱۲.
        AppButton *b =
            sheet->row(QStringLiteral("waiter_pick_") + c.table.id,
                       common::toPersianDigits(c.displayName() + QStringLiteral("، ظرفیت: ") +
                                               QString::number(c.effectiveCapacity()) +
                                               QStringLiteral(" نفر • وضعیت: ") + waiterStatusLabel(c.status)),
                       AppIcon::add);
        // The loop variable refers into a local vector that is gone once this function returns, so
        // the handler needs its own copy.
        const WaiterTableSession picked = c;
        b->setOnPressed([self, cluster, picked] {
            if (self) self->openJoin(cluster, picked);
        });
    }
    sheet->finish(*this);
    presentPanel(sheet);
    return sheet;
}

} // namespace qiro::app::waiter
