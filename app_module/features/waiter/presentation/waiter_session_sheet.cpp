/*
 * Holds the waiter's sheet for one table: it shows the seating, collects edits, and sends them.
 * entry_ is the table as loaded and is not changed here; status_, guests_, duration_, name_,
 * phone_ and notes_ are the edited copy. An edit changes the copy, sets changed_ and calls
 * rebuild, which makes the body anew from the fields. The writes take what they need into locals
 * and pass through writeFrame, which locks the footer, then reports a failure or closes the panel
 * and refreshes the floor. Code that waits checks through a QPointer that the sheet still exists
 * before touching it.
 */
#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/tables_repository.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "features/waiter/presentation/waiter_session_common.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include <set>

namespace qiro::app::waiter {

namespace {

// The chip kinds of the statuses, as the table tiles colour them.
AppStatusChipType sessionChipKind(WaiterTableStatus status) {
    switch (status) {
    case WaiterTableStatus::available: return AppStatusChipType::success;
    case WaiterTableStatus::occupied: return AppStatusChipType::warning;
    case WaiterTableStatus::billRequested: return AppStatusChipType::info;
    case WaiterTableStatus::needsCleaning: return AppStatusChipType::neutral;
    case WaiterTableStatus::reserved: return AppStatusChipType::info;
    }
    return AppStatusChipType::neutral;
}

} // namespace

// Copies the entry into the editable fields, builds the body, and starts loading the log if
// needed. page_ is kept by reference, so the page has to outlive the sheet's use of it.
WaiterSessionSheet::WaiterSessionSheet(WaiterFloorPage &page, WaiterTableSession entry, QWidget *parent)
    : QFrame(parent), page_(page), entry_(std::move(entry)) {
    setObjectName(QStringLiteral("waiter_session_sheet"));
    // A new seating starts as occupied with nobody counted yet; the waiter then picks the seats.
    // Otherwise the entry's own status stands.
    status_ = entry_.isNewSession() ? WaiterTableStatus::occupied : entry_.status;
    // Without a seat count, an occupied table is taken to hold one guest and a table in another
    // status none; a stored 4 stays 4.
    guests_ = entry_.occupiedSeats.value_or(entry_.status == WaiterTableStatus::occupied ? 1 : 0);
    if (entry_.isNewSession()) guests_ = 0;
    duration_ = entry_.durationMinutes;
    name_ = entry_.customerName.value_or(QString());
    phone_ = entry_.customerPhone.value_or(QString());
    notes_ = entry_.notes.value_or(QString());
    actions_ = entry_.actions;
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::ml));
    column_->setSpacing(AppSpacing::m);
    // Needs column_ and the fields set above: the builders read them, and the body goes into
    // column_. It comes before the load, which ends in a rebuild of its own.
    rebuild();
    page_.deps().app.interactionTracker().trackView(entry_.table.id, QStringLiteral("table_session"));
    // Asks the server only when there is a seating to ask about and the entry brought no log;
    // loadActions relies on this test when it dereferences sessionId.
    if (entry_.sessionId && actions_.empty()) common::spawn(loadActions(), QStringLiteral("waiter actions"));
}

// Turns typed text into an optional: spaces around it are cut and text of nothing but spaces
// becomes none, so the order and the session update get either real text or no value.
OptText WaiterSessionSheet::trimmedOrNone(const QString &text) const {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : OptText(t);
}

QCoro::Task<void> WaiterSessionSheet::loadActions() {
    // The sheet can be closed while the request runs. What the wait needs is taken into locals
    // first, and self tells afterwards whether members may still be touched.
    QPointer<WaiterSessionSheet> self(this);
    loadingActions_ = true;
    tables::TablesRepository *repo = &page_.deps().state.source().tables();
    const QString id = *entry_.sessionId;
    try {
        std::vector<TableSessionActionModel> loaded = co_await repo->getSessionActions(id);
        if (!self) co_return;
        actions_ = std::move(loaded);
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is passed on to whoever runs the task; another failure is swallowed
        // below and leaves actions_ as it was.
        throw;
    } catch (...) {
    }
    // Needed again, since a failed request also resumes here without having passed the check
    // above.
    if (!self) co_return;
    loadingActions_ = false;
    rebuild();
}

// Throws the body away and builds it from entry_ and the edited fields. Widgets keep nothing
// across this, so state that must survive, such as the open tab or typed text, has to be in a
// member.
void WaiterSessionSheet::rebuild() {
    if (body_) {
        // Often called from a click inside the old body, so that is deleted later, once control is
        // back in the event loop; hiding it keeps both from showing meanwhile.
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto *v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    const int capacity = entry_.effectiveCapacity();
    QString title = entry_.isJoinedCluster ? QStringLiteral("میزهای ") + entry_.tableNumbers() : entry_.displayName();
    if (entry_.isNewSession()) title = QStringLiteral("پذیرش مهمان • ") + title;
    const QString section = entry_.table.tableGroupName.value_or(QStringLiteral("بدون سالن"));
    // The dots stand beside words here, never beside digits.
    QString subtitle = section + QStringLiteral(" • ظرفیت ") + QString::number(capacity) + QStringLiteral(" نفر");
    // A group's head shows the group's total; a member names its head and shows its own seats, 4
    // if its capacity is not set. A member whose head's number is unknown keeps the plain
    // subtitle.
    if (entry_.isJoinedCluster)
        subtitle =
            section + QStringLiteral(" • ظرفیت کل ") + QString::number(capacity) + QStringLiteral(" نفر (گروه بزرگ)");
    else if (entry_.isJoinedChild && entry_.joinedParentTableNumber)
        subtitle = QStringLiteral("پیوسته به میز ") + *entry_.joinedParentTableNumber + QStringLiteral("، ظرفیت ") +
                   QString::number(entry_.table.capacity.value_or(4)) + QStringLiteral(" نفر");
    QString chip = waiterStatusLabel(status_);
    AppStatusChipType kind = sessionChipKind(status_);
    AppIcon chipIcon = AppIcon::none;
    // Joining outranks the rest: a head shows the group chip and a member the joined chip,
    // whatever their status. Only then does a new seating replace the status, which would read
    // occupied before anyone is seated.
    if (entry_.isJoinedCluster) {
        chip = QStringLiteral("گروه بزرگ");
        kind = AppStatusChipType::info;
        chipIcon = AppIcon::groups;
    } else if (entry_.isJoinedChild) {
        chip = QStringLiteral("میز پیوسته");
        kind = AppStatusChipType::info;
        chipIcon = AppIcon::link;
    } else if (entry_.isNewSession()) {
        chip = QStringLiteral("آماده پذیرش");
        kind = AppStatusChipType::success;
    }
    // The header: title over its subtitle on the reading side, the status
    // chip at the far end, both held close together.
    auto *header = new QWidget(body_);
    header->setObjectName(QStringLiteral("waiter_session_header"));
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, AppSpacing::xxs);
    hl->setSpacing(AppSpacing::m);
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(AppSpacing::xxs);
    auto *titleLabel = sessionLabel(title, header, 17, true);
    titleLabel->setObjectName(QStringLiteral("waiter_session_title"));
    titles->addWidget(titleLabel);
    auto *subtitleLabel = sessionLabel(subtitle, header, 12);
    subtitleLabel->setObjectName(QStringLiteral("waiter_session_subtitle"));
    QPalette muted = subtitleLabel->palette();
    muted.setColor(QPalette::WindowText, AppTheme::of(this).colors.onSurfaceVariant);
    subtitleLabel->setPalette(muted);
    titles->addWidget(subtitleLabel);
    hl->addLayout(titles, 1);
    auto *chipLabel = new AppStatusChip(common::toPersianDigits(chip), kind, chipIcon, header);
    chipLabel->setObjectName(QStringLiteral("waiter_session_chip"));
    hl->addWidget(chipLabel, 0, Qt::AlignTop);
    // Maximum keeps the header from growing past its hint's height, so spare room goes to the
    // stretch at the end.
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    v->addWidget(header);
    v->addWidget(entry_.isNewSession() ? buildCreation() : buildServicing());

    // Footer.
    auto *footer = new QVBoxLayout;
    footer->setSpacing(AppSpacing::sm);
    const auto row = [footer](AppButton *first, AppButton *second) {
        // The first stands at the reading side; the two share the width.
        auto *h = new QHBoxLayout;
        h->setSpacing(AppSpacing::sm);
        h->addWidget(first, 1);
        h->addWidget(second, 1);
        footer->addLayout(h);
    };
    // Locks a button and shows it loading while a write runs. Call it after setOnPressed, which
    // enables the button: the other way round, the lock would be lost and a second write could
    // start.
    const auto busy = [this](AppButton *b) {
        b->setEnabled(!saving_);
        b->setLoading(saving_);
    };
    if (entry_.isNewSession()) {
        auto *withOrder = sessionButton(QStringLiteral("پذیرش و ثبت سفارش"), QStringLiteral("waiter_start_order"),
                                        AppButtonType::primary, body_, AppIcon::shoppingBag);
        withOrder->setOnPressed([this] { startSessionAndOrder(); });
        auto *only = sessionButton(QStringLiteral("شروع حضور بدون سفارش"), QStringLiteral("waiter_start_only"),
                                   AppButtonType::outline, body_);
        only->setOnPressed([this] { common::spawn(startSessionOnly(), QStringLiteral("waiter start")); });
        busy(withOrder);
        busy(only);
        footer->addWidget(withOrder);
        footer->addWidget(only);
    } else {
        const auto release = [this](const QString &label, AppButtonType type) {
            auto *b = sessionButton(label, QStringLiteral("waiter_release"), type, body_);
            b->setOnPressed([this] { common::spawn(freeAndCleanTable(), QStringLiteral("waiter release")); });
            return b;
        };
        // A free table without a seating offers its release only while orders still sit on it.
        const bool releaseBelongs =
            !(status_ == WaiterTableStatus::available && !entry_.sessionId) || !entry_.orders.empty();
        // Unsaved edits take over the footer: cancel and save replace the order button, and
        // release moves under them when it belongs.
        if (changed_) {
            auto *cancel = sessionButton(QStringLiteral("انصراف"), QStringLiteral("waiter_reset"),
                                         AppButtonType::secondary, body_, AppIcon::undo);
            cancel->setOnPressed([this] { resetChanges(); });
            auto *save = sessionButton(saving_ ? QStringLiteral("در حال ذخیره...") : QStringLiteral("ذخیره تغییرات"),
                                       QStringLiteral("waiter_save"), AppButtonType::primary, body_, AppIcon::check);
            // this-> is needed: the button declared just above is also called save and would hide
            // the method.
            save->setOnPressed([this] { common::spawn(this->save(), QStringLiteral("waiter save")); });
            cancel->setEnabled(!saving_);
            busy(save);
            row(cancel, save);
            if (releaseBelongs) {
                auto *b = release(releaseLabel(status_), AppButtonType::dangerOutline);
                b->setEnabled(!saving_);
                footer->addWidget(b);
            }
        } else if (status_ == WaiterTableStatus::needsCleaning) {
            // Cleaning is confirmed by the same release as the others; freeAndCleanTable skips its
            // question here when nothing is owed.
            auto *b = release(QStringLiteral("نظافت انجام شد (آزادسازی میز)"), AppButtonType::primary);
            busy(b);
            footer->addWidget(b);
        } else if (status_ == WaiterTableStatus::available && entry_.orders.empty()) {
            auto *add = sessionButton(QStringLiteral("شروع سفارش جدید"), QStringLiteral("waiter_add_order"),
                                      AppButtonType::primary, body_, AppIcon::shoppingBag);
            add->setOnPressed([this] { openOrderFlow(); });
            busy(add);
            footer->addWidget(add);
        } else {
            // What is left: seated, bill asked for, reserved, or free with orders still on it.
            // Release stands beside adding to the order, worded as settling once the bill is asked
            // for.
            auto *b = release(status_ == WaiterTableStatus::billRequested ? QStringLiteral("تسویه و بستن")
                                                                          : QStringLiteral("آزادسازی"),
                              AppButtonType::dangerOutline);
            auto *add = sessionButton(QStringLiteral("افزودن به سفارش"), QStringLiteral("waiter_add_order"),
                                      AppButtonType::primary, body_, AppIcon::shoppingBag);
            add->setOnPressed([this] { openOrderFlow(); });
            busy(b);
            busy(add);
            row(b, add);
        }
    }
    v->addLayout(footer);
    // Room the sheet has to spare stays below its footer, not between its rows.
    v->addStretch(1);
    // Above a question asked under the footer.
    column_->insertWidget(0, body_);
    // Shown now, so the panel measures it before it places itself.
    body_->show();
    // An edit that adds rows (the save row, the extension chips) grows the
    // open sheet, so its footer stays in sight.
    if (page_.openPanel() == this) page_.relayoutPanel();
}

// For a joined table only. A member gets a note pointing to its head and one button to leave; a
// head gets the list of members, each a chip that detaches it, and a button to add another.
QWidget *WaiterSessionSheet::buildBanner() {
    auto *banner = new QFrame(body_);
    banner->setObjectName(QStringLiteral("waiter_join_banner"));
    banner->setStyleSheet(
        QStringLiteral("QFrame#waiter_join_banner{background:rgba(94,187,157,0.14);border-radius:10px;}"));
    auto *v = new QVBoxLayout(banner);
    if (entry_.isJoinedChild) {
        const QString number = entry_.joinedParentTableNumber.value_or(QStringLiteral("اصلی"));
        v->addWidget(
            sessionLabel(QStringLiteral("پیوسته به میز ") + number + QStringLiteral(" (گروه بزرگ)"), banner, 13, true));
        v->addWidget(sessionLabel(
            QStringLiteral("این میز به صورت موقت با میز ") + number +
                QStringLiteral(
                    " ادغام شده است. کلیه سفارش‌ها و صورتحساب بر روی میز اصلی مدیریت می‌شوند."),
            banner));
        auto *self =
            sessionButton(QStringLiteral("تفکیک و آزادسازی این میز از گروه"), QStringLiteral("waiter_unjoin_self"),
                          AppButtonType::outline, banner, AppIcon::linkOff);
        self->setLoading(saving_);
        self->setOnPressed([this] { common::spawn(askUnjoin(entry_.table.id), QStringLiteral("waiter unjoin")); });
        // After the handler, which enables it.
        self->setEnabled(!saving_ && entry_.joinedParentTableId.has_value());
        v->addWidget(self);
        return banner;
    }
    auto *head = new QHBoxLayout;
    head->addWidget(
        sessionLabel(QStringLiteral("میزهای ادغام‌شده در این گروه"), banner, 13, true));
    head->addWidget(sessionLabel(QStringLiteral("ظرفیت کل: ") + QString::number(entry_.effectiveCapacity()) +
                                     QStringLiteral(" نفر"),
                                 banner),
                    0, Qt::AlignLeft);
    v->addLayout(head);
    auto *chips = new FlowLayout(nullptr, AppSpacing::xs);
    chips->addWidget(sessionLabel(QStringLiteral("★ ") + entry_.displayName() + QStringLiteral(" (میز اصلی - ") +
                                      QString::number(entry_.table.capacity.value_or(4)) + QStringLiteral(" نفر)"),
                                  banner));
    for (const JoinedTableInfo &j : entry_.joinedTables) {
        auto *chip = waiterChip(QStringLiteral("میز ") + j.tableNumber + QStringLiteral(" (") +
                                    QString::number(j.capacity.value_or(4)) + QStringLiteral(" نفر) ✕"),
                                QStringLiteral("waiter_unjoin_") + j.id, false, banner);
        chip->setToolTip(QStringLiteral("تفکیک میز ") + j.tableNumber);
        chip->setEnabled(!saving_);
        const QString id = j.id;
        connect(chip, &QPushButton::clicked, this,
                [this, id] { common::spawn(askUnjoin(id), QStringLiteral("waiter unjoin")); });
        chips->addWidget(chip);
    }
    v->addLayout(chips);
    auto *add = sessionButton(QStringLiteral("افزودن میز دیگر به این گروه"), QStringLiteral("waiter_cluster_add"),
                              AppButtonType::outline, banner, AppIcon::addLink);
    add->setOnPressed(
        [this] { common::spawn(openAddTableToClusterPicker(), QStringLiteral("waiter cluster picker")); });
    add->setEnabled(!saving_); // after the handler, which enables it
    v->addWidget(add);
    return banner;
}

// The card follows the edited status_, so a tap on a status chip recolours and rewords it before
// saving. Free and needs-cleaning tables return early with two lines; the rest go on to the total,
// the timer and the waiter.
QWidget *WaiterSessionSheet::buildHero() {
    const int capacity = entry_.effectiveCapacity();
    // The sheet's card shows a reservation in the seated colour.
    const QColor tone = waiterStatusColour(
        status_ == WaiterTableStatus::reserved ? WaiterTableStatus::occupied : status_, AppTheme::of(this));
    auto *hero = new QFrame(body_);
    hero->setObjectName(QStringLiteral("waiter_hero"));
    QColor tint = tone;
    // 28 of 255 is about 11 percent. The fill is written with HexArgb because the plain name drops
    // the alpha and would give a solid block of colour.
    tint.setAlpha(28);
    hero->setStyleSheet(QStringLiteral("QFrame#waiter_hero{border:1px solid %1;border-radius:12px;background:%2;}")
                            .arg(tone.name(), tint.name(QColor::HexArgb)));
    auto *hv = new QVBoxLayout(hero);
    hv->setContentsMargins(AppSpacing::card());
    hv->setSpacing(AppSpacing::xs);
    const auto named = [](QLabel *l, const char *name) {
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    if (status_ == WaiterTableStatus::available) {
        hv->addWidget(
            named(sessionLabel(QStringLiteral("میز آزاد و آماده پذیرش مهمان"), hero, 14, true), "waiter_hero_title"));
        hv->addWidget(
            named(sessionLabel(QStringLiteral("ظرفیت: ") + QString::number(capacity) +
                                   QStringLiteral(" صندلی • مدت استاندارد: ") +
                                   QString::number(entry_.table.seatingDurationMinutes) + QStringLiteral(" دقیقه"),
                               hero, 12),
                  "waiter_hero_line"));
        return hero;
    }
    if (status_ == WaiterTableStatus::needsCleaning) {
        hv->addWidget(
            named(sessionLabel(QStringLiteral("میز نیاز به نظافت و آماده‌سازی دارد"),
                               hero, 14, true),
                  "waiter_hero_title"));
        hv->addWidget(named(
            sessionLabel(QStringLiteral(
                             "پس از جمع‌آوری ظروف، روی دکمه نظافت ضربه بزنید."),
                         hero, 12),
            "waiter_hero_line"));
        return hero;
    }
    const bool bill = status_ == WaiterTableStatus::billRequested;
    auto *top = new QHBoxLayout;
    auto *money = new QVBoxLayout;
    money->setSpacing(AppSpacing::xxs);
    money->addWidget(named(
        sessionLabel(bill ? QStringLiteral("صورتحساب در انتظار پرداخت") : QStringLiteral("فاکتور جاری میز"), hero, 12),
        "waiter_hero_title"));
    auto *amount = named(sessionLabel(MoneyFormatter::formatPriceWithCurrency(entry_.runningTotal()), hero, 17, true),
                         "waiter_hero_total");
    QPalette ap = amount->palette();
    ap.setColor(QPalette::WindowText, bill ? waiterStatusColour(WaiterTableStatus::billRequested, AppTheme::of(this))
                                           : AppTheme::of(this).colors.primary);
    amount->setPalette(ap);
    money->addWidget(amount);
    top->addLayout(money, 1);
    // The seating clock against the duration as edited, so an extension shows at once.
    const QDateTime now = page_.deps().app.clock().now();
    // No seating time yet means no time has passed, so the whole duration is left.
    const int elapsed = entry_.seatedAt ? entry_.elapsedMinutes(now) : 0;
    // With 90 minutes and 70 passed, 20 are left; an extension by 15 makes it 35. At 100 passed it
    // is -10 and the border turns to the danger colour; exactly 0 still keeps the tone.
    const int left = duration_ - elapsed;
    auto *timer =
        named(sessionLabel(AppDateFormatter::formatSessionRemainingDuration(false, duration_, elapsed), hero, 12, true),
              "waiter_hero_timer");
    timer->setStyleSheet(QStringLiteral("QLabel{border:1px solid %1;border-radius:10px;padding:3px 8px;}")
                             .arg((left >= 0 ? tone : AppTheme::of(this).status.danger).name()));
    timer->setWordWrap(false);
    top->addWidget(timer, 0, Qt::AlignTop);
    hv->addLayout(top);
    if (entry_.waiterName && !entry_.waiterName->trimmed().isEmpty()) {
        auto *line = new QFrame(hero);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color:%1;").arg(tone.name()));
        hv->addWidget(line);
        hv->addWidget(named(sessionLabel(QStringLiteral("گارسن مسئول: ") + entry_.waiterName->trimmed(), hero, 12),
                            "waiter_hero_waiter"));
    }
    return hero;
}

// The body when no new seating is being opened: a banner for a joined table, the status card, the
// tab row and the open tab. Only that one tab is built, so switching goes through rebuild.
QWidget *WaiterSessionSheet::buildServicing() {
    auto *w = new QWidget(body_);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    if (entry_.isJoinedChild || entry_.isJoinedCluster) {
        v->addWidget(buildBanner());
        // The banner keeps a wider gap to the card below than the body's rows.
        v->addSpacing(AppSpacing::md - AppSpacing::m);
    }
    v->addWidget(buildHero());
    auto *tabs = new QHBoxLayout;
    // Counts are added only when there is something to count: three orders give (3), none gives
    // the bare word.
    const std::pair<Tab, QString> tabList[] = {
        {Tab::orders, QStringLiteral("سفارش‌ها") +
                          (entry_.orders.empty() ? QString() : QStringLiteral(" (%1)").arg(entry_.orders.size()))},
        {Tab::guest, QStringLiteral("مهمان")},
        {Tab::history,
         QStringLiteral("سوابق") + (actions_.empty() ? QString() : QStringLiteral(" (%1)").arg(actions_.size()))}};
    // Read by position in the loop below, so it has to keep tabList's order.
    const char *names[] = {"waiter_tab_orders", "waiter_tab_guest", "waiter_tab_history"};
    int i = 0;
    for (const auto &[tab, label] : tabList) {
        auto *b = waiterChip(label, QString::fromLatin1(names[i++]), tab == tab_, w);
        const AppIcon mark = tab == Tab::orders  ? AppIcon::receiptLong
                             : tab == Tab::guest ? AppIcon::person
                                                 : AppIcon::history;
        b->setIcon(AppIcons::icon(
            mark, 16, tab == tab_ ? AppTheme::of(w).colors.onPrimary : AppTheme::of(w).colors.onSurfaceVariant));
        const Tab t = tab;
        connect(b, &QPushButton::clicked, this, [this, t] { selectTab(t); });
        tabs->addWidget(b, 1);
    }
    v->addLayout(tabs);
    v->addWidget(tab_ == Tab::orders ? buildOrdersTab() : tab_ == Tab::guest ? buildGuestTab() : buildHistoryTab());
    return w;
}

// ---- edits ----

void WaiterSessionSheet::selectTab(Tab tab) {
    // Indexed by the enum's numeric value: Tab must keep the order orders, guest, history from 0,
    // or clicks are recorded under the wrong name.
    static const char *kNames[] = {"orders", "guest", "history"};
    page_.deps().app.interactionTracker().trackClick(
        QStringLiteral("waiter_session_") + QString::fromLatin1(kNames[static_cast<int>(tab)]), QStringLiteral("tab"));
    // Switching tabs is not an edit, so changed_ is left alone and edits in hand survive the
    // rebuild.
    tab_ = tab;
    rebuild();
}

// Sets the guest count and keeps status_ in step. A repeated count clears: with 3 seated, 3 gives
// 0 and available, while 2 gives 2 and leaves an occupied table occupied. Negative counts end at
// 0.
void WaiterSessionSheet::selectSeatCount(int count) {
    if (count == guests_) {
        guests_ = 0;
        status_ = WaiterTableStatus::available;
    } else {
        guests_ = std::max(0, count);
        // Guests turn only a free table into an occupied one; a reserved table, or one with its
        // bill asked for, keeps its status.
        if (guests_ == 0)
            status_ = WaiterTableStatus::available;
        else if (status_ == WaiterTableStatus::available)
            status_ = WaiterTableStatus::occupied;
    }
    changed_ = true;
    rebuild();
}

void WaiterSessionSheet::updateStatus(WaiterTableStatus status) {
    // Tapping the present status is no edit: without this return it would bring up the save row
    // for nothing.
    if (status == status_) return;
    status_ = status;
    changed_ = true;
    rebuild();
}

void WaiterSessionSheet::extendTime(int minutes) {
    // Adds to the edited duration, so taps pile up: 90 with 15 and 30 becomes 135. Nothing reaches
    // the server until save compares it with the loaded value.
    duration_ += minutes;
    changed_ = true;
    page_.toast(
        QStringLiteral("تمدید زمان"),
        common::toPersianDigits(QStringLiteral("+") + QString::number(minutes) +
                                QStringLiteral(" دقیقه افزوده شد (برای اعمال، روی دکمه ذخیره تغییرات بزنید).")));
    rebuild();
}

void WaiterSessionSheet::setDuration(int minutes) {
    duration_ = minutes;
    changed_ = true;
    rebuild();
}

void WaiterSessionSheet::setCustomer(const QString &name, const QString &phone, const QString &notes) {
    name_ = name;
    phone_ = phone;
    notes_ = notes;
    changed_ = true;
    rebuild();
}

// Puts back what the constructor read from entry_, by the same fallbacks, so the two have to
// change together. Only the servicing footer has the button for it, so the constructor's special
// start for a new seating is not repeated.
void WaiterSessionSheet::resetChanges() {
    status_ = entry_.status;
    guests_ = entry_.occupiedSeats.value_or(entry_.status == WaiterTableStatus::occupied ? 1 : 0);
    duration_ = entry_.durationMinutes;
    name_ = entry_.customerName.value_or(QString());
    phone_ = entry_.customerPhone.value_or(QString());
    notes_ = entry_.notes.value_or(QString());
    changed_ = false;
    page_.toast(QStringLiteral("لغو تغییرات"), QStringLiteral("تغییرات اعمال‌نشده لغو شدند."));
    rebuild();
}

QString WaiterSessionSheet::releaseLabel(WaiterTableStatus status) {
    if (status == WaiterTableStatus::needsCleaning) return QStringLiteral("نظافت انجام شد (آزادسازی میز)");
    if (status == WaiterTableStatus::billRequested) return QStringLiteral("تسویه و بستن میز");
    return QStringLiteral("آزادسازی و نظافت میز");
}

QCoro::Task<void> WaiterSessionSheet::freeAndCleanTable() {
    const bool owes = entry_.runningTotal() > 0;
    // Nothing owed on a free or dirty table: release without a question. A dirty table with an
    // open total of 500 still asks, as does a seated table with nothing ordered.
    if (!owes && (status_ == WaiterTableStatus::needsCleaning || status_ == WaiterTableStatus::available)) {
        co_await release(true);
        co_return;
    }
    QPointer<WaiterSessionSheet> self(this);
    // An open bill is asked about as a danger; a seated table plainly.
    const QString title =
        owes ? QStringLiteral("آزادسازی میز دارای سفارش") : QStringLiteral("آزادسازی ") + entry_.displayName();
    const QString message =
        owes
            ? QStringLiteral("این میز دارای فاکتور باز به مبلغ ") +
                  MoneyFormatter::formatPriceWithCurrency(entry_.runningTotal()) +
                  QStringLiteral(" است. آیا از تسویه و آزادسازی میز اطمینان دارید؟")
            : QStringLiteral(
                  "آیا از آزادسازی این میز و آماده‌سازی آن برای مهمان بعدی اطمینان دارید؟");
    const QString confirm = owes ? QStringLiteral("تسویه و آزادسازی") : QStringLiteral("آزادسازی میز");
    const QString cancel = QStringLiteral("انصراف");
    const bool yes = co_await QiroConfirmBottomSheet::show(this, confirm, common::toPersianDigits(message),
                                                           common::toPersianDigits(title), cancel, owes);
    // The answer may come after the sheet is gone; then, as on a no, nothing is released.
    if (!self || !yes) co_return;
    co_await release(true);
}

// The id is taken by value: the coroutine keeps its own copy through the question, while the
// caller's string may be gone by then.
QCoro::Task<void> WaiterSessionSheet::askUnjoin(QString tableId) {
    // True when this table leaves the group itself; false when a head detaches one of its members,
    // whose number is then looked up for the wording.
    const bool self = tableId == entry_.table.id;
    QString number;
    for (const JoinedTableInfo &j : entry_.joinedTables)
        if (j.id == tableId) number = j.tableNumber;
    const QString parentNumber =
        entry_.joinedParentTableNumber.value_or(entry_.table.joinedParentTableNumber.value_or(QString()));
    const QString title = self ? QStringLiteral("تفکیک از گروه میز") : QStringLiteral("تفکیک میز ") + number;
    const QString message =
        self
            ? QStringLiteral("آیا از جدا کردن این میز از میز ") + parentNumber + QStringLiteral(" اطمینان دارید؟")
            : QStringLiteral("آیا از جدا کردن میز ") + number +
                  QStringLiteral(
                      " از این گروه اطمینان دارید؟ فاکتورها و سفارش‌های جاری بر روی میز "
                      "اصلی باقی می‌مانند.");
    const QString confirm = QStringLiteral("تفکیک میز");
    const QString cancel = QStringLiteral("انصراف");
    QPointer<WaiterSessionSheet> sheet(this);
    const bool yes = co_await QiroConfirmBottomSheet::show(this, confirm, common::toPersianDigits(message),
                                                           common::toPersianDigits(title), cancel, true);
    if (!sheet || !yes) co_return;
    co_await unjoin(tableId);
}

// ---- writes ----

QCoro::Task<bool> WaiterSessionSheet::writeFrame(QString event, std::function<QCoro::Task<void>()> write,
                                                 QString errorTitle, QString errorMessage) {
    // Runs one write with the same steps around it for each caller and tells whether it succeeded.
    // The write, event and texts are by-value parameters, so they live in this coroutine until it
    // ends. Sheet and page are guarded separately, since either may be gone when the write
    // returns.
    QPointer<WaiterSessionSheet> self(this);
    QPointer<WaiterFloorPage> page(&page_);
    // Set before the rebuild, which reads it: the footer's buttons come up locked while the write
    // runs.
    saving_ = true;
    rebuild();
    // The session's writes are recorded on the session; a detach on the table, with what it detached.
    if (event == u"unjoin_table" || event == u"unjoin_self")
        page_.deps().app.interactionTracker().trackAction(event, entry_.table.id, QStringLiteral("table"),
                                                          unjoinMetadata_);
    else
        page_.deps().app.interactionTracker().trackAction(event, entry_.table.id, QStringLiteral("table_session"));
    std::exception_ptr failure;
    try {
        co_await write();
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is no server error: it goes up without a toast and without touching
        // the sheet.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The page can still tell of the failure when the sheet has been closed meanwhile.
        if (page) page->toast(errorTitle, errorMessage + userMessage(failure), true);
        // The sheet stays open and is unlocked, with changed_ and the edits as they were, so the
        // waiter can try again.
        if (self) {
            saving_ = false;
            rebuild();
        }
        co_return false;
    }
    if (self) changed_ = false;
    if (page) {
        // From here on only page is used, since closing the panel may take this sheet away with
        // it. The floor is read again after the close so it shows what was written.
        page->closePanel();
        co_await page->refreshFloor(false);
    }
    co_return true;
}

// Seats the party without an order, sending the fields as edited. Texts are trimmed, and a blank
// one goes as an empty string, not as none.
QCoro::Task<void> WaiterSessionSheet::startSessionOnly() {
    tables::TablesRepository *repo = &page_.deps().state.source().tables();
    tables::StartTableSessionPayload payload;
    payload.status = WaiterTableStatus::occupied;
    payload.occupiedSeats = guests_;
    payload.sessionDurationMinutes = duration_;
    payload.customerName = name_.trimmed();
    payload.customerPhone = phone_.trimmed();
    payload.tableNotes = notes_.trimmed();
    const QString tableId = entry_.table.id;
    // Holds copies and no this, so the request does not depend on the sheet. The captures live in
    // the closure, which writeFrame keeps as its parameter for as long as it waits.
    const std::function<QCoro::Task<void>()> write = [repo, tableId, payload]() -> QCoro::Task<void> {
        co_await repo->startSession(tableId, payload);
    };
    co_await writeFrame(QStringLiteral("start_session"), write, QStringLiteral("خطا در پذیرش مهمان"),
                        QStringLiteral("خطایی در ثبت جلسه میز در سرور رخ داد: "));
}

// Writes nothing itself: the edits travel to the order page in start, and createSessionOnSubmit is
// set when the table has no active session, so that one is opened with the order.
void WaiterSessionSheet::startSessionAndOrder() {
    WaiterOrderStart start;
    start.table = entry_;
    start.customerName = trimmedOrNone(name_);
    start.customerPhone = trimmedOrNone(phone_);
    start.notes = trimmedOrNone(notes_);
    // An order start carries at least one guest: 0 becomes 1, 3 stays 3.
    start.guestCount = guests_ > 0 ? guests_ : 1;
    start.durationMinutes = duration_;
    start.createSessionOnSubmit = !entry_.hasActiveSession();
    page_.closePanel();
    page_.openOrder(start);
}

// Unlike startSessionAndOrder, leaves the duration and createSessionOnSubmit at WaiterOrderStart's
// defaults.
void WaiterSessionSheet::openOrderFlow() {
    WaiterOrderStart start;
    start.table = entry_;
    start.customerName = trimmedOrNone(name_);
    start.customerPhone = trimmedOrNone(phone_);
    start.notes = trimmedOrNone(notes_);
    start.guestCount = guests_ > 0 ? guests_ : 1;
    page_.closePanel();
    page_.openOrder(start);
}

// Turns the edits into one of three writes: release for a free table, a new session where there
// was none, or an update of the running one. Everything is copied out first, so later taps cannot
// change what is sent.
QCoro::Task<void> WaiterSessionSheet::save() {
    tables::TablesRepository *repo = &page_.deps().state.source().tables();
    const QString tableId = entry_.table.id;
    const OptText sessionId = entry_.sessionId;
    const WaiterTableStatus status = status_;
    const int guests = guests_;
    const int duration = duration_;
    const int loadedDuration = entry_.durationMinutes;
    const OptText name = trimmedOrNone(name_), phone = trimmedOrNone(phone_), notes = trimmedOrNone(notes_);
    const std::function<QCoro::Task<void>()> write = [=]() -> QCoro::Task<void> {
        // Available goes first and overrides the rest: the table is released and changes to names,
        // guests or time are not sent.
        if (status == WaiterTableStatus::available) {
            co_await repo->releaseTable(tableId);
            co_return;
        }
        if (!sessionId) {
            // A session needs guests: with none counted there is nothing to start, and the write
            // ends without a call.
            if (guests <= 0) co_return;
            tables::StartTableSessionPayload start;
            start.status = status;
            start.occupiedSeats = guests;
            start.sessionDurationMinutes = duration;
            start.customerName = name.value_or(QString());
            start.customerPhone = phone.value_or(QString());
            start.tableNotes = notes.value_or(QString());
            co_await repo->startSession(tableId, start);
            co_return;
        }
        tables::UpdateTableSessionPayload update;
        update.status = status;
        update.occupiedSeats = guests;
        update.customerName = name;
        update.customerPhone = phone;
        update.tableNotes = notes;
        co_await repo->updateSession(*sessionId, update);
        // Sends the new total, not the minutes added: 90 loaded plus 15 sends 105. An unchanged
        // duration makes no call, and a failed update throws before this line is reached.
        if (duration != loadedDuration) co_await repo->extendTime(*sessionId, duration);
    };
    co_await writeFrame(QStringLiteral("save_session"), write, QStringLiteral("خطا در ثبت اطلاعات"),
                        QStringLiteral("خطایی در ثبت اطلاعات در سرور رخ داد: "));
}

// confirmed has to be true for anything to happen, so the question belongs to the caller;
// freeAndCleanTable passes true after asking or when no question is needed.
QCoro::Task<void> WaiterSessionSheet::release(bool confirmed) {
    if (!confirmed) co_return;
    tables::TablesRepository *repo = &page_.deps().state.source().tables();
    const QString tableId = entry_.table.id;
    // Freeing the table is one write: the bill is settled at the till, with
    // the method the guest paid by, never recorded here.
    const std::function<QCoro::Task<void>()> write = [repo, tableId]() -> QCoro::Task<void> {
        co_await repo->releaseTable(tableId);
    };
    co_await writeFrame(QStringLiteral("release_table"), write, QStringLiteral("خطا در آزادسازی میز"),
                        QStringLiteral("خطایی در آزادسازی میز در سرور رخ داد: "));
}

QCoro::Task<void> WaiterSessionSheet::unjoin(QString tableId) {
    tables::TablesRepository *repo = &page_.deps().state.source().tables();
    // Detaching this table asks its head; detaching a member asks this head.
    const QString primary = entry_.isJoinedChild ? entry_.joinedParentTableId.value_or(QString()) : entry_.table.id;
    // A member whose head's id is unknown has nobody to ask, so nothing is sent.
    if (primary.isEmpty()) co_return;
    // Started afresh so no key of an earlier detach stays in it, and filled before writeFrame,
    // which reads it for its two unjoin events.
    unjoinMetadata_ = Json::object();
    if (entry_.isJoinedChild) {
        unjoinMetadata_["parent_table_id"] = primary.toStdString();
    } else {
        unjoinMetadata_["unjoined_table_id"] = tableId.toStdString();
        for (const JoinedTableInfo &j : entry_.joinedTables)
            if (j.id == tableId) unjoinMetadata_["unjoined_table_number"] = j.tableNumber.toStdString();
    }
    const std::function<QCoro::Task<void>()> write = [repo, primary, tableId]() -> QCoro::Task<void> {
        co_await repo->unjoinTable(primary, tableId);
    };
    // writeFrame compares these two event names to choose how to record the action; renaming one
    // means changing both places.
    co_await writeFrame(entry_.isJoinedChild ? QStringLiteral("unjoin_self") : QStringLiteral("unjoin_table"), write,
                        QStringLiteral("خطا در تفکیک میز"), QStringLiteral("خطایی در تفکیک میز رخ داد: "));
}

// Lets the waiter pick another table for this group, then hands it to addTable, which opens the
// join sheet. Picking alone joins nothing.
QCoro::Task<void> WaiterSessionSheet::openAddTableToClusterPicker() {
    const std::vector<WaiterTableSession> candidates = page_.joinCandidates(entry_);
    if (candidates.empty()) {
        page_.toast(QStringLiteral("میزی موجود نیست"),
                    QStringLiteral("هیچ میز دیگری در این سالن برای ادغام در دسترس نیست."));
        co_return;
    }
    // A sheet over this one: closed without a choice, this sheet stays as it was.
    const std::function<QWidget *()> builder = [candidates]() -> QWidget * {
        auto *body = new QWidget;
        auto *list = new QVBoxLayout(body);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(AppSpacing::xs);
        // The rows are made before the sheet that their clicks must close, so buttons and ids are
        // gathered here and connected once it exists.
        std::vector<std::pair<QPushButton *, QString>> rows;
        const ThemeData &t = AppTheme::of(body);
        for (const WaiterTableSession &c : candidates) {
            // A table mark, its name over its seats and status, and an add mark at the end.
            auto *row = new QPushButton(body);
            row->setObjectName(QStringLiteral("waiter_pick_") + c.table.id);
            row->setCursor(Qt::PointingHandCursor);
            row->setMinimumHeight(56);
            row->setStyleSheet(
                QStringLiteral("QPushButton{border:1px solid %1;border-radius:12px;background:%2;}"
                               "QPushButton:hover{background:%3;}")
                    .arg(t.dividerColor.name(), t.colors.surface.name(), t.colors.surfaceContainerLow.name()));
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::s));
            h->setSpacing(AppSpacing::m);
            auto *mark = new QLabel(row);
            mark->setPixmap(waiterTableGlyph(22, t.colors.onSurfaceVariant, false));
            h->addWidget(mark);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(AppSpacing::xxs);
            texts->addWidget(sessionLabel(c.displayName(), row, 14, true));
            texts->addWidget(sessionLabel(QStringLiteral("ظرفیت: ") + QString::number(c.effectiveCapacity()) +
                                              QStringLiteral(" نفر • وضعیت: ") + waiterStatusLabel(c.status),
                                          row, 12));
            h->addLayout(texts, 1);
            auto *add = new QLabel(row);
            add->setPixmap(AppIcons::icon(AppIcon::add, 20, t.colors.primary).pixmap(20, 20));
            h->addWidget(add);
            // The labels lie over the button; letting the mouse through makes a tap anywhere on
            // the row press it.
            for (QLabel *l : row->findChildren<QLabel *>())
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
            list->addWidget(row);
            rows.emplace_back(row, c.table.id);
        }
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("انتخاب میز جهت ادغام");
        p.subtitle = QStringLiteral("میز مورد نظر را برای اضافه شدن به این گروه انتخاب کنید.");
        p.body = body;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("waiter_cluster_picker"));
        QPointer<QiroBottomSheet> guard(sheet);
        for (const auto &[row, id] : rows) {
            const QString picked = id;
            QObject::connect(row, &QPushButton::clicked, sheet, [guard, picked] {
                if (guard) guard->closeWith(QVariant(picked));
            });
        }
        return sheet;
    };
    QPointer<WaiterSessionSheet> self(this);
    const std::optional<QVariant> chosen = co_await QiroBottomSheet::show(this, builder);
    // No value means closed without a choice; the sheet under it may also have gone while the
    // picker was open.
    if (!self || !chosen || chosen->toString().isEmpty()) co_return;
    addTable(chosen->toString());
}

// Looks the table up again by its id, since the floor may have been refreshed while the picker was
// open. Returns null when it is no longer there, otherwise what the page's openJoin returns.
WaiterJoinSheet *WaiterSessionSheet::addTable(const QString &tableId) {
    const std::optional<WaiterTableSession> picked = page_.deps().state.entry(tableId);
    if (!picked) return nullptr;
    // Over this sheet: dismissed, the join leaves it as it was; joined, both close.
    return page_.openJoin(entry_, *picked, true);
}

// The rebuild is queued, so children are not replaced while Qt is still handling the change.
// Without a body there is nothing to redo.
void WaiterSessionSheet::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // Chips carry the theme's colours in their style: a new theme builds them again.
    if (event->type() == QEvent::PaletteChange && body_)
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
}

} // namespace qiro::app::waiter
