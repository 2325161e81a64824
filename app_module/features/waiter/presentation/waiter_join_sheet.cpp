#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/tables_repository.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qiro::app::waiter {

namespace {

QLabel *joinLabel(const QString &text, QWidget *parent, int px = 13, bool bold = false) {
    auto *l = new QLabel(MoneyFormatter::convertEnglishToPersianNumbers(text), parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

} // namespace

WaiterJoinSheet::WaiterJoinSheet(WaiterFloorPage &page, WaiterTableSession primary, WaiterTableSession secondary,
                                 QWidget *parent)
    : QFrame(parent), page_(page), primary_(std::move(primary)), secondary_(std::move(secondary)) {
    setObjectName(QStringLiteral("waiter_join_sheet"));
    plan_ = planJoin(primary_, secondary_);
    const WaiterJoinStart start = joinStartValues(primary_, secondary_);
    seatNow_ = start.seatImmediately;
    guests_ = start.guestCount;
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 14, 16, 14);
    rebuild();
}

void WaiterJoinSheet::setSeatImmediately(bool on) {
    seatNow_ = on;
    rebuild();
}

void WaiterJoinSheet::setGuestCount(int guests) {
    guests_ = std::clamp(guests, 1, std::max(1, primary_.effectiveCapacity() + secondary_.effectiveCapacity()));
    rebuild();
}

void WaiterJoinSheet::rebuild() {
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto *v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto *title = joinLabel(QStringLiteral("ادغام میزها"), body_, 17, true);
    title->setObjectName(QStringLiteral("waiter_join_title"));
    v->addWidget(title);
    const QString target =
        primary_.isJoinedCluster ? QStringLiteral("میزهای ") + primary_.tableNumbers() : primary_.displayName();
    v->addWidget(joinLabel(secondary_.displayName() + QStringLiteral(" به ") + target +
                               QStringLiteral(" افزوده می‌شود."),
                           body_));
    if (plan_.refused()) {
        auto *refusal = joinLabel(plan_.refusal, body_);
        refusal->setObjectName(QStringLiteral("waiter_join_refusal"));
        refusal->setStyleSheet(QStringLiteral("QLabel{color:#B91C1C;}"));
        v->addWidget(refusal);
    } else {
        const int capacity = primary_.effectiveCapacity() + secondary_.effectiveCapacity();
        v->addWidget(
            joinLabel(QStringLiteral("ظرفیت کل گروه: ") + QString::number(capacity) + QStringLiteral(" نفر"), body_));
        auto *seat = new QCheckBox(QStringLiteral("استقرار فوری مهمانان"), body_);
        seat->setObjectName(QStringLiteral("waiter_join_seat_now"));
        seat->setChecked(seatNow_);
        connect(seat, &QCheckBox::toggled, this, [this](bool on) { seatNow_ = on; });
        v->addWidget(seat);
        auto *row = new QHBoxLayout;
        row->addWidget(joinLabel(QStringLiteral("تعداد مهمانان"), body_));
        auto *guests = new QSpinBox(body_);
        guests->setObjectName(QStringLiteral("waiter_join_guests"));
        guests->setRange(1, std::max(1, capacity));
        guests->setMinimumWidth(80);
        guests->setValue(guests_);
        connect(guests, &QSpinBox::valueChanged, this, [this](int n) { guests_ = n; });
        row->addWidget(guests);
        row->addStretch(1);
        v->addLayout(row);
    }
    auto *footer = new WaiterFlowLayout(nullptr, 8);
    auto *confirmButton = new AppButton(QStringLiteral("ادغام میزها"), AppButtonType::primary, AppIcon::none, body_);
    confirmButton->setObjectName(QStringLiteral("waiter_join_confirm"));
    confirmButton->setEnabled(!plan_.refused() && !busy_);
    confirmButton->setLoading(busy_);
    confirmButton->setOnPressed([this] {
        common::spawn(
            [](QPointer<WaiterJoinSheet> s) -> QCoro::Task<void> {
                if (s) co_await s->confirm();
            }(this),
            QStringLiteral("waiter join"));
    });
    auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::text, AppIcon::none, body_);
    cancel->setObjectName(QStringLiteral("waiter_join_cancel"));
    cancel->setOnPressed([this] { page_.closePanel(); });
    footer->addWidget(confirmButton);
    footer->addWidget(cancel);
    v->addLayout(footer);
    // Room the sheet has to spare stays below its footer, not between its rows.
    v->addStretch(1);
    column_->addWidget(body_);
    // Shown now, so the panel measures it before it places itself.
    body_->show();
    page_.relayoutPanel();
}

QCoro::Task<bool> WaiterJoinSheet::confirm() {
    if (plan_.refused() || busy_) co_return false;
    QPointer<WaiterJoinSheet> self(this);
    QPointer<WaiterFloorPage> page(&page_);
    busy_ = true;
    rebuild();
    tables::TablesRepository *repo = &page_.deps().state.source().tables();
    const QString primary = primary_.table.id;
    const QStringList ids = plan_.secondaryIds;
    const int guests = seatNow_ ? guests_ : 0;
    const QString status = seatNow_ ? QStringLiteral("occupied") : QStringLiteral("available");
    QString error;
    try {
        co_await repo->joinTables(primary, ids, guests, status);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const AppError &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = userMessage(e);
    }
    if (!error.isEmpty()) {
        if (page)
            page->toast(QStringLiteral("خطا در ادغام میزها"), QStringLiteral("خطایی در ادغام میزها رخ داد: ") + error,
                        true);
        if (self) {
            busy_ = false;
            rebuild();
        }
        co_return false;
    }
    if (page) {
        page->closePanel();
        co_await page->refreshFloor(false);
    }
    co_return true;
}

// ---- the page's sheet openers ----

WaiterSessionSheet *WaiterFloorPage::openSession(const QString &tableId) {
    const std::optional<WaiterTableSession> entry = d_.state.entry(tableId);
    if (!entry) return nullptr;
    auto *sheet = new WaiterSessionSheet(*this, *entry);
    presentPanel(sheet);
    return sheet;
}

WaiterOrderSheet *WaiterFloorPage::openOrder(WaiterOrderStart start) {
    auto *sheet = new WaiterOrderSheet(*this, std::move(start));
    presentPanel(sheet);
    return sheet;
}

WaiterJoinSheet *WaiterFloorPage::openJoin(const WaiterTableSession &primary, const WaiterTableSession &secondary) {
    auto *sheet = new WaiterJoinSheet(*this, primary, secondary);
    presentPanel(sheet);
    return sheet;
}

void WaiterJoinSheet::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // Chips carry the theme's colours in their style: a new theme builds them again.
    if (event->type() == QEvent::PaletteChange && body_)
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
}

} // namespace qiro::app::waiter
