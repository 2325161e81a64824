/*
 * Builds the guest count card and the form for seating a new party. The card is shared:
 * buildCreation and buildGuestTab both place it, and its seats, stepper and presets go through
 * selectSeatCount, so the rule linking guests_ and status_ sits in one place. A change of count
 * rebuilds the whole sheet, and the widgets here are filled from the members again. Nothing is
 * written to the server from here; the sheet's footer buttons do that.
 */
#include "common/text/persian_digits.h"
#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/tables/views/table_seat_slots.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "features/waiter/presentation/waiter_session_common.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

namespace qiro::app::waiter {

QWidget *WaiterSessionSheet::buildGuestCount() {
    const int capacity = entry_.effectiveCapacity();
    auto *card = new QFrame(body_);
    card->setObjectName(QStringLiteral("waiter_guest_card"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    head->addWidget(sessionLabel(QStringLiteral("تعداد مهمانان حاضر"), card, 13, true));
    auto *count =
        sessionLabel(guests_ < 1 ? QStringLiteral("خالی (۰ نفر)") : QString::number(guests_) + QStringLiteral(" نفر"),
                     card, 13, true);
    count->setObjectName(QStringLiteral("waiter_guest_count"));
    head->addWidget(count, 0, Qt::AlignLeft);
    // Shown only with guests to clear. The handler sets the same pair selectSeatCount would on
    // zero, so a save then takes the release path.
    if (guests_ > 0) {
        auto *empty = waiterChip(QStringLiteral("تخلیه"), QStringLiteral("waiter_guests_empty"), false, card);
        connect(empty, &QPushButton::clicked, this, [this] {
            guests_ = 0;
            status_ = WaiterTableStatus::available;
            changed_ = true;
            // This replaces the body holding the tapped chip; rebuild deletes it later, not now,
            // so the chip outlives its own signal.
            rebuild();
        });
        empty->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        head->addWidget(empty);
    }
    v->addLayout(head);
    // The seats in a framed box, numbered large seatSlots: a tap seats that many guests.
    const ThemeData &theme = AppTheme::of(card);
    auto *seatBox = new QFrame(card);
    seatBox->setObjectName(QStringLiteral("waiter_seat_box"));
    // The two-string arg call fills %1 and %2 together; the next one fills the lowest mark left,
    // %3, the radius.
    seatBox->setStyleSheet(
        QStringLiteral("QFrame#waiter_seat_box{border:1px solid %1;border-radius:%3px;background:%2;}")
            .arg(theme.colors.outlineVariant.name(), theme.colors.surfaceContainerLow.name())
            .arg(AppRadius::md));
    auto *seatBoxLayout = new QVBoxLayout(seatBox);
    seatBoxLayout->setContentsMargins(AppSpacing::all(AppSpacing::m));
    tables::TableSeatSlotIndicators::Params seatSlots;
    seatSlots.capacity = capacity;
    seatSlots.occupiedSeats = guests_;
    // Choosing available in the orders tab leaves guests_ as it was, so 3 guests on a free status
    // can occur; their seats are then drawn as occupied.
    seatSlots.status = guests_ > 0 && status_ == WaiterTableStatus::available ? WaiterTableStatus::occupied : status_;
    seatSlots.size = tables::TableSeatSlotSize::large;
    seatSlots.interactive = true;
    seatSlots.wrap = true;
    // Tapping seat 3 seats three guests; tapping 3 again, while three are seated, clears the
    // table.
    seatSlots.onSeatTap = [this](int seat) { selectSeatCount(seat); };
    auto *seats = new tables::TableSeatSlotIndicators(std::move(seatSlots), seatBox);
    seats->setObjectName(QStringLiteral("waiter_seat_slots"));
    seatBoxLayout->addWidget(seats);
    v->addWidget(seatBox);
    v->addWidget(sessionLabel(QStringLiteral("برای انتخاب تعداد مهمانان، روی شماره صندلی ضربه بزنید."), card, 11));
    auto *steps = new FlowLayout(nullptr, AppSpacing::s);
    auto *minus = waiterChip(QStringLiteral("−"), QStringLiteral("waiter_guests_minus"), false, card);
    // Goes down to 0, which frees the table. One less or one more never equals guests_, so the
    // stepper cannot trigger selectSeatCount's clearing on a repeated count.
    minus->setEnabled(guests_ >= 1);
    connect(minus, &QPushButton::clicked, this, [this] { selectSeatCount(guests_ - 1); });
    auto *plus = waiterChip(QStringLiteral("+"), QStringLiteral("waiter_guests_plus"), false, card);
    // Stops at the capacity; a count already above it leaves plus disabled too.
    plus->setEnabled(guests_ < capacity);
    connect(plus, &QPushButton::clicked, this, [this] { selectSeatCount(guests_ + 1); });
    auto *number = sessionLabel(QString::number(guests_), card, 14, true);
    number->setObjectName(QStringLiteral("waiter_guests_number"));
    number->setWordWrap(false);
    number->setAlignment(Qt::AlignCenter);
    number->setMinimumWidth(34);
    steps->addWidget(minus);
    steps->addWidget(number);
    steps->addWidget(plus);
    // The stepper and the presets stand apart.
    auto *gap = new QWidget(card);
    gap->setFixedSize(12, 30);
    steps->addWidget(gap);
    // The set drops repeats and sorts: capacity 4 gives 1, 2, 4; capacity 5 gives 1, 2, 4, 5;
    // capacity 8 gives 1, 2, 4, 6, 8, the last marked as the maximum.
    std::set<int> presets;
    for (int p : {1, 2, 4, 6, capacity})
        if (p >= 1 && p <= capacity) presets.insert(p);
    for (int p : presets) {
        const QString text =
            p == capacity && capacity > 6 ? QStringLiteral("حداکثر (") + QString::number(p) + u')' : QString::number(p);
        auto *chip = waiterChip(text, QStringLiteral("waiter_preset_%1").arg(p), p == guests_, card);
        connect(chip, &QPushButton::clicked, this, [this, p] {
            // selectSeatCount reads a repeated count as a wish to clear, which suits a seat but
            // not a preset; without this test a second tap would empty the table.
            if (p != guests_) selectSeatCount(p);
        });
        steps->addWidget(chip);
    }
    v->addLayout(steps);
    return card;
}

// The body for a table with no seating yet. Its guest fields carry the same object names as the
// guest tab's; the two do not share a body, since rebuild picks one or the other.
QWidget *WaiterSessionSheet::buildCreation() {
    auto *w = new QWidget(body_);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    auto *intro = sessionLabel(QStringLiteral("پذیرش و استقرار مهمان جدید\nظرفیت میز: ") +
                                   QString::number(entry_.effectiveCapacity()) +
                                   QStringLiteral(" نفر • مدت پیش‌فرض: ") +
                                   QString::number(entry_.table.seatingDurationMinutes) + QStringLiteral(" دقیقه"),
                               w, 13, true);
    intro->setStyleSheet(QStringLiteral("QLabel{background:rgba(46,156,140,0.12);border-radius:10px;padding:10px;}"));
    v->addWidget(intro);
    v->addWidget(buildGuestCount());
    v->addWidget(sessionLabel(QStringLiteral("مدت زمان اقامت مهمان"), w, 13, true));
    auto *durations = new FlowLayout(nullptr, AppSpacing::s);
    // A duration outside this list, such as 75 from the entry, leaves no chip selected and still
    // stands until one is tapped.
    for (int m : {30, 45, 60, 90, 120}) {
        auto *chip = waiterChip(QString::number(m) + QStringLiteral(" دقیقه"),
                                QStringLiteral("waiter_duration_%1").arg(m), m == duration_, w);
        connect(chip, &QPushButton::clicked, this, [this, m] { setDuration(m); });
        durations->addWidget(chip);
    }
    v->addLayout(durations);
    v->addWidget(sessionLabel(QStringLiteral("مشخصات مهمان (اختیاری)"), w, 13, true));
    auto *name = sessionField(name_, QStringLiteral("مثال: آقای رضایی"), QStringLiteral("waiter_guest_name"), w);
    auto *phone = sessionField(phone_, QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"), QStringLiteral("waiter_guest_phone"), w);
    auto *notes = sessionField(notes_, QStringLiteral("مثال: تولد، صندلی کودک، ترجیح پنجره..."),
                               QStringLiteral("waiter_guest_notes"), w);
    // Storing the text is enough here: unlike the guest tab, this form's footer does not depend on
    // changed_, so typing needs no rebuild.
    connect(name, &QLineEdit::textEdited, this, [this](const QString &t) { name_ = t; });
    connect(phone, &QLineEdit::textEdited, this, [this](const QString &t) { phone_ = t; });
    connect(notes, &QLineEdit::textEdited, this, [this](const QString &t) { notes_ = t; });
    v->addWidget(sessionLabel(QStringLiteral("نام مهمان"), w, 12));
    v->addWidget(name);
    v->addWidget(sessionLabel(QStringLiteral("شماره تماس"), w, 12));
    v->addWidget(phone);
    v->addWidget(sessionLabel(QStringLiteral("یادداشت یا مناسبت خاص"), w, 12));
    v->addWidget(notes);
    return w;
}

} // namespace qiro::app::waiter
