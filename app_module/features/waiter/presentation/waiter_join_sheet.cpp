/*
 * Lets a waiter merge two tables into one party, and holds the page's methods that open the
 * session, order and join sheets. The join sheet works on its own copies of both tables: a plan,
 * which may refuse the join, and starting values are taken from them once, at construction. After
 * that the choice between seating now and only preparing, the guest count and the busy flag are
 * the state, and each change to them throws the body away and builds it anew from those fields.
 * Confirming sends the join to the tables repository, then closes the panel and reads the floor
 * again, or shows the error and leaves the sheet open for another try.
 */
#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/tables_repository.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace qiro::app::waiter {

namespace {

// Digits are turned into Persian ones here, so callers can pass a plain QString::number. Word wrap
// is on by default, and a label that must stay on one line has to switch it off, as the guest
// count does.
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
    // Read from the members, because the parameters have already been moved from. The plan is made
    // only here, so a refusal stands for as long as the sheet lives.
    plan_ = planJoin(primary_, secondary_);
    const WaiterJoinStart start = joinStartValues(primary_, secondary_);
    seatNow_ = start.seatImmediately;
    guests_ = start.guestCount;
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::ml));
    // Comes last: the body is built from the plan, the start values and the column set up above.
    // This first build runs before openJoin hands the sheet to the panel.
    rebuild();
}

// One table that is occupied or waiting for its bill is enough to rule out a join that leaves the
// tables free. The local check looks at table status and has nothing to do with busy_, which marks
// a join being sent.
bool WaiterJoinSheet::prepareLocked() const {
    const auto busy = [](const WaiterTableSession &e) {
        return e.status == WaiterTableStatus::occupied || e.status == WaiterTableStatus::billRequested;
    };
    return busy(primary_) || busy(secondary_);
}

void WaiterJoinSheet::setSeatImmediately(bool on) {
    // A seated table cannot be joined as only prepared.
    if (!on && prepareLocked()) return;
    // An unchanged value still rebuilds. A click on the option already chosen makes that checkable
    // button uncheck itself, and building it again from the state restores the mark.
    seatNow_ = on;
    rebuild();
}

// Keeps the count between 1 and the seats of both tables together: with 4 and 2 seats, 9 becomes 6
// and 0 becomes 1. The inner max guards tables whose capacities add up to 0, since std::clamp is
// undefined when its upper bound lies below its lower one.
void WaiterJoinSheet::setGuestCount(int guests) {
    guests_ = std::clamp(guests, 1, std::max(1, primary_.effectiveCapacity() + secondary_.effectiveCapacity()));
    rebuild();
}

// Converts the digits itself, as this text goes to an AppButton and not through joinLabel. It is
// read at each rebuild, so the button names the current guest count.
QString WaiterJoinSheet::confirmLabel() const {
    return seatNow_
               ? QStringLiteral("ادغام و استقرار ") +
                     MoneyFormatter::convertEnglishToPersianNumbers(QString::number(guests_)) + QStringLiteral(" مهمان")
               : QStringLiteral("ادغام و آماده‌سازی میزها (آزاد)");
}

// Replaces the whole body instead of updating single widgets, so no control can drift from the
// state. Anything kept only in a widget is lost here; what must survive belongs in a member.
void WaiterJoinSheet::rebuild() {
    if (body_) {
        // Most rebuilds start from a click on a button inside this body, so deleting it at once
        // would destroy the sender while its signal is still running. Hiding it takes it out of
        // sight and out of the layout's space until the event loop deletes it.
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    const ThemeData &t = AppTheme::of(this);
    const QColor accent = t.colors.primary;
    auto *v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    auto *title = joinLabel(QStringLiteral("ادغام موقت میزها برای گروه بزرگ"), body_, 17, true);
    title->setObjectName(QStringLiteral("waiter_join_title"));
    v->addWidget(title);
    auto *subtitle = joinLabel(QStringLiteral("پیوستن ") + secondary_.displayName() + QStringLiteral(" به ") +
                                   primary_.displayName(),
                               body_, 12);
    subtitle->setObjectName(QStringLiteral("waiter_join_subtitle"));
    v->addWidget(subtitle);
    // Shared by the seats, the presets and the plus and minus buttons. Height and minimum width
    // are both 30 with a radius of 15, so a single digit gives a circle and longer text a pill.
    // The checked colour falls back to the accent when none is given.
    const auto chip = [&](const QString &text, const QString &name, bool on, QWidget *parent,
                          std::optional<QColor> checkedColour = std::nullopt) {
        const QColor checked = checkedColour.value_or(accent);
        auto *b = new QPushButton(MoneyFormatter::convertEnglishToPersianNumbers(text), parent);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setChecked(on);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(30);
        b->setMinimumWidth(30);
        b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:15px;padding:0px 10px;"
                                        "background:%2;color:%3;}"
                                        "QPushButton:checked{background:%4;color:%5;border-color:%4;}")
                             .arg(t.colors.outlineVariant.name(), t.colors.surface.name(), t.colors.onSurface.name(),
                                  checked.name(), t.colors.onPrimary.name()));
        return b;
    };
    // A refused plan shows only its reason in place of the cards and options. The footer is built
    // all the same, with confirm disabled, so the waiter can still leave through cancel.
    if (plan_.refused()) {
        auto *refusal = joinLabel(plan_.refusal, body_);
        refusal->setObjectName(QStringLiteral("waiter_join_refusal"));
        refusal->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(t.status.onDangerSoft.name()));
        v->addWidget(refusal);
    } else {
        // The same capacities feed the pills, the sum, the seat chips and the limit of the plus
        // button. Tables of 4 and 2 read as 6 (4 + 2) and get six chips.
        const int a = primary_.effectiveCapacity();
        const int b = secondary_.effectiveCapacity();
        const int total = a + b;
        // The two tables, the head first, then the merged seats.
        auto *card = new QFrame(body_);
        card->setObjectName(QStringLiteral("waiter_join_card"));
        // The rule is bound to the object name because QLabel derives from QFrame: a bare QFrame
        // selector would draw this border round each label in the card too.
        card->setStyleSheet(QStringLiteral("QFrame#waiter_join_card{border:1px solid %1;border-radius:12px;}")
                                .arg(t.colors.outlineVariant.name()));
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(AppSpacing::card());
        auto *pills = new QHBoxLayout;
        // The head table, which the other one joins, gets a thicker accent border and a tinted
        // background. Its object name differs as well, and the style rule below is built from that
        // name, so the name has to be set first.
        const auto pill = [&](const WaiterTableSession &e, int capacity, bool head) {
            auto *box = new QFrame(card);
            box->setObjectName(head ? QStringLiteral("waiter_join_target") : QStringLiteral("waiter_join_source"));
            box->setStyleSheet(
                QStringLiteral("QFrame#%1{border:%2px solid %3;border-radius:10px;background:%4;}")
                    .arg(box->objectName(), head ? QStringLiteral("2") : QStringLiteral("1"),
                         (head ? accent : t.colors.outlineVariant).name(),
                         head ? withOpacity(accent, 0.12).name(QColor::HexArgb) : t.colors.surface.name()));
            auto *bv = new QVBoxLayout(box);
            bv->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::s));
            bv->setSpacing(AppSpacing::xxs);
            auto *name = joinLabel(e.displayName(), box, 13, true);
            name->setAlignment(Qt::AlignCenter);
            bv->addWidget(name);
            auto *seats = joinLabel(QString::number(capacity) + QStringLiteral(" صندلی"), box, 11);
            seats->setAlignment(Qt::AlignCenter);
            bv->addWidget(seats);
            auto *status = joinLabel(waiterStatusLabel(e.status), box, 11, true);
            status->setAlignment(Qt::AlignCenter);
            QPalette sp = status->palette();
            sp.setColor(QPalette::WindowText, waiterStatusColour(e.status, AppTheme::of(this)));
            status->setPalette(sp);
            bv->addWidget(status);
            return box;
        };
        pills->addStretch(1);
        pills->addWidget(pill(primary_, a, true));
        // The link mark in a tinted circle between the two tables.
        auto *link = new QLabel(card);
        link->setPixmap(AppIcons::icon(AppIcon::link, 18, accent.darker(130)).pixmap(18, 18));
        link->setAlignment(Qt::AlignCenter);
        link->setFixedSize(30, 30);
        // HexArgb keeps the alpha in the colour's text. A plain name() would drop it and paint the
        // circle in the full accent.
        link->setStyleSheet(QStringLiteral("QLabel{border-radius:15px;background:%1;color:%2;}")
                                .arg(withOpacity(accent, 0.18).name(QColor::HexArgb), accent.darker(130).name()));
        pills->addWidget(link);
        pills->addWidget(pill(secondary_, b, false));
        pills->addStretch(1);
        cv->addLayout(pills);
        auto *line = new QFrame(card);
        line->setFrameShape(QFrame::HLine);
        cv->addWidget(line);
        auto *sum = new QHBoxLayout;
        sum->addWidget(joinLabel(QStringLiteral("مجموع ظرفیت ادغام‌شده:"), card, 12));
        auto *sumValue = joinLabel(QString::number(total) + QStringLiteral(" صندلی (") + QString::number(a) +
                                       QStringLiteral(" + ") + QString::number(b) + u')',
                                   card, 12, true);
        sumValue->setObjectName(QStringLiteral("waiter_join_total"));
        sum->addWidget(sumValue, 0, Qt::AlignLeft);
        cv->addLayout(sum);
        // Seats: taken while seating now, and a tap on one sets the count.
        auto *seats = new FlowLayout(nullptr, AppSpacing::xs);
        // Seats are counted, not assigned: with 3 guests at 6 seats, chips 1 to 3 are checked.
        // When the tables are only prepared none is checked and none can be tapped.
        for (int n = 1; n <= total; ++n) {
            // Seated guests in the seated colour; only prepared, the seats read free.
            auto *seat =
                chip(QString::number(n), QStringLiteral("waiter_join_seat_%1").arg(n), seatNow_ && n <= guests_, card,
                     waiterStatusColour(seatNow_ ? WaiterTableStatus::occupied : WaiterTableStatus::available,
                                        AppTheme::of(this)));
            seat->setEnabled(seatNow_);
            // Sets the count to this seat's number, so with 3 guests a tap on 5 raises it to 5 and
            // a tap on 2 lowers it to 2. Tapping the last checked seat leaves the count as it was.
            connect(seat, &QPushButton::clicked, this, [this, n] { setGuestCount(n); });
            seats->addWidget(seat);
        }
        cv->addLayout(seats);
        cv->addWidget(
            joinLabel(seatNow_ ? QStringLiteral("برای تغییر تعداد مهمانان، مستقیماً روی شماره صندلی ضربه بزنید.")
                               : QStringLiteral("نمای ماتریس صندلی‌های ادغام‌شده (") +
                                     QString::number(total) + QStringLiteral(" صندلی)"),
                      card, 11));
        v->addWidget(card);

        v->addWidget(joinLabel(QStringLiteral("وضعیت پذیرایی پس از ادغام"), body_, 13, true));
        // A radio choice drawn by hand, with the mark as part of the button's text. No button
        // group links the two options; they exclude each other because one is given seatNow_ and
        // the other its opposite at each rebuild.
        const auto option = [&](const QString &name, const QString &head, const QString &text, bool on, bool enabled) {
            auto *b = new QPushButton(body_);
            b->setObjectName(name);
            b->setCheckable(true);
            b->setChecked(on);
            b->setEnabled(enabled);
            b->setCursor(Qt::PointingHandCursor);
            b->setText((on ? QStringLiteral("◉  ") : QStringLiteral("○  ")) + head + u'\n' +
                       MoneyFormatter::convertEnglishToPersianNumbers(text));
            b->setStyleSheet(QStringLiteral("QPushButton{text-align:right;padding:10px 12px;border:1px solid %1;"
                                            "border-radius:12px;background:%2;color:%3;}"
                                            "QPushButton:checked{border:2px solid %4;}"
                                            "QPushButton:disabled{color:%5;}")
                                 .arg(t.colors.outlineVariant.name(), t.colors.surface.name(),
                                      t.colors.onSurface.name(), accent.name(), t.colors.onSurfaceVariant.name()));
            v->addWidget(b);
            return b;
        };
        // Disabled when a table is already in use, the same condition under which
        // setSeatImmediately refuses to switch off. The two must stay in step.
        auto *prepare = option(
            QStringLiteral("waiter_join_prepare"), QStringLiteral("آماده‌سازی میزها (آزاد)"),
            QStringLiteral(
                "میزها متصل شده و سالن آماده حضور مهمانان باقی می‌ماند (۰ صندلی اشغال)."),
            !seatNow_, !prepareLocked());
        connect(prepare, &QPushButton::clicked, this, [this] { setSeatImmediately(false); });
        auto *seatNow = option(QStringLiteral("waiter_join_seat_now"),
                               QStringLiteral("استقرار مهمان هم‌اکنون (مشغول)"),
                               QStringLiteral("تعداد مهمانان مستقر شده را مشخص کنید."), seatNow_, true);
        connect(seatNow, &QPushButton::clicked, this, [this] { setSeatImmediately(true); });
        // The guest controls exist only while seating now. guests_ itself is kept when the waiter
        // switches to preparing, so switching back shows the earlier count.
        if (seatNow_) {
            auto *row = new QHBoxLayout;
            row->addWidget(joinLabel(QStringLiteral("تعداد مهمانان حاضر:"), body_, 12, true));
            row->addStretch(1);
            auto *minus = chip(QStringLiteral("−"), QStringLiteral("waiter_join_minus"), false, body_);
            // Plus and minus are steps, not states, so the checkable behaviour that chip gives
            // them is taken off again. They stop at 1 and at the total, within the range
            // setGuestCount clamps to.
            minus->setCheckable(false);
            minus->setEnabled(guests_ >= 2);
            connect(minus, &QPushButton::clicked, this, [this] { setGuestCount(guests_ - 1); });
            auto *count = joinLabel(QString::number(guests_) + QStringLiteral(" نفر"), body_, 13, true);
            count->setObjectName(QStringLiteral("waiter_join_guests"));
            count->setWordWrap(false);
            auto *plus = chip(QStringLiteral("+"), QStringLiteral("waiter_join_plus"), false, body_);
            plus->setCheckable(false);
            plus->setEnabled(guests_ < total);
            connect(plus, &QPushButton::clicked, this, [this] { setGuestCount(guests_ + 1); });
            row->addWidget(minus);
            row->addWidget(count);
            row->addWidget(plus);
            v->addLayout(row);
            auto *presets = new FlowLayout(nullptr, AppSpacing::s);
            for (int n : joinPresets(total)) {
                // The preset equal to the total is labelled as the maximum with its number in
                // brackets. For 6 seats the row reads 2, 4 and maximum (6).
                auto *p = chip(n == total ? QStringLiteral("حداکثر (") + QString::number(total) + u')'
                                          : QString::number(n) + QStringLiteral(" نفر"),
                               QStringLiteral("waiter_join_preset_%1").arg(n), n == guests_, body_);
                connect(p, &QPushButton::clicked, this, [this, n] { setGuestCount(n); });
                presets->addWidget(p);
            }
            v->addLayout(presets);
        }
        auto *info = joinLabel(
            QStringLiteral(
                "میزهای ادغام‌شده در سالن به شکل یکپارچه مدیریت می‌شوند و هر زمان با "
                "یک لمس قابل تفکیک هستند."),
            body_, 12);
        info->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:10px;padding:8px 10px;}")
                                .arg(withOpacity(accent, 0.12).name(QColor::HexArgb)));
        v->addWidget(info);
    }
    auto *confirmButton = new AppButton(confirmLabel(), AppButtonType::primary, AppIcon::none, body_);
    confirmButton->setObjectName(QStringLiteral("waiter_join_confirm"));
    confirmButton->setLoading(busy_);
    confirmButton->setOnPressed([this] {
        // The sheet goes in as a parameter, not a capture: a coroutine copies its parameters into
        // its own frame, while captures would die with this temporary lambda. The QPointer lets
        // the task do nothing if the sheet is gone before it starts.
        common::spawn(
            [](QPointer<WaiterJoinSheet> s) -> QCoro::Task<void> {
                if (s) co_await s->confirm();
            }(this),
            QStringLiteral("waiter join"));
    });
    // After the handler, which enables it.
    confirmButton->setEnabled(!plan_.refused() && !busy_);
    auto *cancel = new AppButton(QStringLiteral("انصراف"), AppButtonType::secondary, AppIcon::none, body_);
    cancel->setObjectName(QStringLiteral("waiter_join_cancel"));
    cancel->setOnPressed([this] {
        // Opened over a table's sheet: that sheet comes back with its edits.
        std::function<void()> back = onCancelled;
        // The callback was copied out first because it is a member of this sheet, and dismissing
        // the panel may end the sheet's life. Nothing after this call may touch the sheet's own
        // fields.
        page_.dismissPanel();
        if (back) back();
    });
    cancel->setEnabled(!busy_);
    v->addWidget(confirmButton);
    v->addWidget(cancel);
    // Room the sheet has to spare stays below its footer, not between its rows.
    v->addStretch(1);
    column_->addWidget(body_);
    // Shown now, so the panel measures it before it places itself.
    body_->show();
    // The new body may differ in height, for instance when the guest controls appear, so the panel
    // is laid out again after each rebuild.
    page_.relayoutPanel();
}

// Offers 2, 4, 6, 8 and the full table, leaving out what exceeds the total and any repeat. A total
// of 5 gives 2, 4, 5; a total of 6 gives 2, 4, 6 with the second 6 dropped; a total of 0 gives
// nothing.
std::vector<int> WaiterJoinSheet::joinPresets(int total) {
    std::vector<int> out;
    for (int n : {2, 4, 6, 8, total})
        if (n >= 1 && n <= total && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    std::sort(out.begin(), out.end());
    return out;
}

// Answers true only once the tables are joined; a refused plan, a join already under way or a
// failed request gives false. An abandoned wait is passed on as an exception, not reported as an
// error.
QCoro::Task<bool> WaiterJoinSheet::confirm() {
    if (plan_.refused() || busy_) co_return false;
    // Sheet and page can each be gone by the time the request answers, so they are watched
    // separately and checked before use after the wait.
    QPointer<WaiterJoinSheet> self(this);
    QPointer<WaiterFloorPage> page(&page_);
    // Set before the first suspension, so a second tap finds it and returns. The rebuild then
    // shows the confirm button loading and disables cancel.
    busy_ = true;
    rebuild();
    // Recorded before the request is sent, so attempts that fail are counted as well. The guest
    // count is given as 0 when the tables are only prepared.
    page_.deps().app.interactionTracker().trackAction(
        QStringLiteral("join_tables"), primary_.table.id, QStringLiteral("table"),
        Json::object({{"secondary_table_id", secondary_.table.id.toStdString()},
                      {"secondary_table_number", secondary_.table.tableNumber.toStdString()},
                      {"seat_immediately", seatNow_},
                      {"guest_count", seatNow_ ? guests_ : 0}}));
    tables::TablesRepository *repo = &page_.deps().state.source().tables();
    // Everything the request needs is copied into locals, which live in the coroutine's frame and
    // stay valid if the sheet goes away during the wait. The joined ids come from the plan, not
    // straight from the second table.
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
        // The sheet stays open with its choices unchanged, and clearing busy_ before the rebuild
        // makes confirm and cancel usable again. The toast above belongs to the page, so the
        // failure is shown even if the sheet has gone.
        if (self) {
            busy_ = false;
            rebuild();
        }
        co_return false;
    }
    if (page) {
        // Closing may destroy this sheet, so from here on only the local page pointer is used. The
        // refresh comes after the join has succeeded, so the floor is read with the merged tables.
        page->closePanel();
        co_await page->refreshFloor(false);
    }
    co_return true;
}

// ---- the page's sheet openers ----

WaiterSessionSheet *WaiterFloorPage::openSession(const QString &tableId) {
    // Looks the table up in the floor as it was last read. A table not on it gives a null result
    // and leaves the panel untouched, so callers must check what they get back.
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

// The sheet is laid over the open one only when the caller asks for it and a panel is really open;
// otherwise it is presented as an ordinary panel.
WaiterJoinSheet *WaiterFloorPage::openJoin(const WaiterTableSession &primary, const WaiterTableSession &secondary,
                                           bool overOpenSheet) {
    auto *sheet = new WaiterJoinSheet(*this, primary, secondary);
    if (overOpenSheet && panel_)
        presentPanelOver(sheet);
    else
        presentPanel(sheet);
    return sheet;
}

// The rebuild is queued so that children are not replaced while the palette change is still being
// delivered. With the sheet as its context, the queued call is dropped if the sheet is destroyed
// first.
void WaiterJoinSheet::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // Chips carry the theme's colours in their style: a new theme builds them again.
    if (event->type() == QEvent::PaletteChange && body_)
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
}

} // namespace qiro::app::waiter
