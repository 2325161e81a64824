/*
 * Builds the order sheet's details step: the table and guests, the chosen items with their total,
 * and the optional texts. A sheet opened for a table shows that table as a fixed card, while
 * otherwise a picker and a row of seat chips let the waiter choose. The widgets are drawn once
 * from the sheet's members and are not updated in place. Typed text goes straight into those
 * members, whereas a new table goes through setTable() and a new guest count through setGuests()
 * and a rebuild. The item cards come from buildCartCard(), so they behave as in the cart panel.
 */
#include "common/text/persian_digits.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/orders/data/orders_models.h"
#include "features/waiter/presentation/waiter_order_common.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/app_back_button.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/search_select.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/flow_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_status_chip.h"

#include "common/async/clock.h"
#include "core/analytics/interaction_tracker.h"
#include "features/auth/state/auth_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/tables_repository.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qiro::app::waiter {

// Returns a new child of body_ on each call. Whatever must survive a rebuild has to live in the
// sheet's members, because the widgets made here keep nothing of their own.
QWidget *WaiterOrderSheet::buildDetailsStep() {
    auto *w = new QWidget(body_);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::sm);
    const ThemeData &t = AppTheme::of(this);
    const bool openedForTable = start_.table.has_value();
    // The status is looked up in the floor state by table id instead of being read from table_. It
    // is empty when no table is chosen or the floor has no such entry; then the fixed card has no
    // status chip and the seats use the colour of an available table.
    const std::optional<WaiterTableSession> onFloor =
        table_ ? page_.deps().state.entry(table_->table.id) : std::nullopt;
    // Falls back to the main hall's label when there is no table, no group name or an empty one.
    const QString sectionName = [&] {
        const OptText name = table_ ? table_->table.tableGroupName : std::nullopt;
        return name && !name->isEmpty() ? *name : QStringLiteral("سالن اصلی");
    }();
    // Both conditions matter: the card reads table_, so without it the picker is shown even if the
    // sheet was opened for a table. The text fields at the end depend on openedForTable alone.
    if (openedForTable && table_) {
        // The table the sheet was opened for: shown, never changed here.
        auto *card = new QFrame(w);
        card->setObjectName(QStringLiteral("waiter_order_fixed_table"));
        // The alpha values run to 255, so 20 is a tint of about 8 % and 64 a border of about 25 %.
        // The name in the selector keeps both off the child widgets.
        card->setStyleSheet(
            QStringLiteral("QFrame#waiter_order_fixed_table{background:rgba(46,156,140,20);border:1px solid "
                           "rgba(46,156,140,64);border-radius:12px;}"));
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(AppSpacing::card());
        auto *row = new QHBoxLayout;
        auto *name = orderLabel(QStringLiteral("میز پذیرایی: ") + table_->displayName(), card, 14, true);
        name->setObjectName(QStringLiteral("waiter_order_table_name"));
        name->setStyleSheet(QStringLiteral("QLabel{color:%1;border:none;background:transparent;}")
                                .arg(AppTheme::of(this).status.active.name()));
        row->addWidget(name, 1);
        if (onFloor) {
            auto *chip = orderLabel(waiterStatusLabel(onFloor->status), card, 11, true);
            chip->setWordWrap(false);
            // Two looks cover every status: available takes the success colours, anything else the
            // warning ones.
            const bool free = onFloor->status == WaiterTableStatus::available;
            chip->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:8px;padding:2px 8px;}")
                                    .arg(free ? t.status.onSuccessSoft.name() : t.status.onWarningSoft.name(),
                                         free ? t.status.successSoft.name() : t.status.warningSoft.name()));
            row->addWidget(chip);
        }
        cv->addLayout(row);
        // Before a digit the Persian comma separates (a dot there reads as zero); between words the dot.
        QString line = sectionName + QStringLiteral("، ") + QString::number(guests_) + QStringLiteral(" نفر حاضر");
        // A name made of spaces counts as none. Trimming is for display here; name_ keeps what was
        // typed.
        if (!name_.trimmed().isEmpty()) line += QStringLiteral(" • مهمان: ") + name_.trimmed();
        auto *details = orderLabel(line, card, 12);
        details->setObjectName(QStringLiteral("waiter_order_table_line"));
        details->setStyleSheet(QStringLiteral("QLabel{border:none;background:transparent;}"));
        cv->addWidget(details);
        v->addWidget(card);
    } else {
        // A searchable picker of the floor's tables (a joined table orders through its head).
        auto *tableBox = new AppSelectInputField(w);
        tableBox->setObjectName(QStringLiteral("waiter_order_table"));
        tableBox->setLabel(QStringLiteral("میز پذیرایی"));
        tableBox->setPlaceholder(QStringLiteral("میز پذیرایی: انتخاب میز..."));
        tableBox->setTitle(QStringLiteral("انتخاب میز پذیرایی"));
        tableBox->setSearchHint(QStringLiteral("جستجوی نام یا شماره میز..."));
        tableBox->setShowSearch(true);
        QList<SearchSelectItem> items;
        // Read once before the loop, so the times of all rows are measured against the same
        // moment.
        const QDateTime now = page_.deps().app.clock().now();
        for (const WaiterTableSession &e : page_.deps().state.filtered()) {
            const OptText group = e.table.tableGroupName;
            // A table without a capacity is listed with 4 seats. The seat chips below use the same
            // fallback, so the two must change together.
            QString subtitle = (group && !group->isEmpty() ? *group : QStringLiteral("بدون سالن")) +
                               QStringLiteral(" • ظرفیت ") + QString::number(e.table.capacity.value_or(4)) +
                               QStringLiteral(" نفر • ") + waiterStatusLabel(e.status);
            // The time part is added for a table with an active session; other rows end at the
            // status.
            if (e.hasActiveSession())
                subtitle +=
                    QStringLiteral(" (") +
                    AppDateFormatter::formatSessionRemainingDuration(true, e.durationMinutes, e.elapsedMinutes(now)) +
                    u')';
            // The table glyph, green for a free table and amber for a seated one.
            const QColor mark = e.status == WaiterTableStatus::available ? t.status.active : t.status.warning;
            // The subtitle's digits are converted here in one go, after all its parts are joined.
            // The glyph is made by a function that may run after this loop, so it captures the
            // colour by value. Its label has no parent: whoever calls the function has to take it
            // over.
            items.append({e.table.id, e.displayName(), common::toPersianDigits(subtitle), AppIcon::category, [mark] {
                              auto *glyph = new QLabel;
                              glyph->setPixmap(waiterTableGlyph(22, mark, false));
                              return static_cast<QWidget *>(glyph);
                          }});
        }
        tableBox->setItems(items);
        // Set before the handler is attached, so showing the current table is not mistaken for a
        // new choice that would call setTable().
        if (table_) tableBox->setValue(table_->table.id);
        tableBox->setOnChanged([this](const std::optional<QString> &id) {
            // A cleared selection is ignored and table_ stays as it was.
            if (!id) return;
            // Copied because the queued call runs after this handler has returned, when the id
            // passed in may no longer exist. With the sheet as its context, the call is dropped if
            // the sheet is destroyed first.
            const QString chosen = *id;
            // Not from inside the picker's own report: the sheet redraws.
            QMetaObject::invokeMethod(
                this, [this, chosen] { setTable(chosen); }, Qt::QueuedConnection);
        });
        v->addWidget(tableBox);
        // The guest count and seats need a table for their capacity, so they are left out until
        // one is chosen.
        if (table_) {
            auto *guestsRow = new QHBoxLayout;
            guestsRow->addWidget(orderLabel(QStringLiteral("تعداد مهمانان حاضر"), w, 13, true), 1);
            auto *count = orderLabel(QString::number(guests_) + QStringLiteral(" نفر"), w, 13, true);
            count->setObjectName(QStringLiteral("waiter_order_guests"));
            count->setWordWrap(false);
            count->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(AppTheme::of(this).status.active.name()));
            guestsRow->addWidget(count);
            v->addLayout(guestsRow);
            // One chip a seat; a tap seats that many.
            auto *seats = new FlowLayout(nullptr, AppSpacing::s);
            // At least one chip is drawn, even for a capacity of zero. The row also grows to the
            // guest count: capacity 4 with 6 guests gives six chips, all filled, so a party larger
            // than the table is still shown in full.
            const int capacity = std::max(1, table_->table.capacity.value_or(4));
            for (int n = 1; n <= std::max(capacity, guests_); ++n) {
                auto *seat = new QPushButton(common::toPersianDigits(QString::number(n)), w);
                seat->setObjectName(QStringLiteral("waiter_order_seat_%1").arg(n));
                // Half of this size is the 18 px radius in the style below, which makes the chip a
                // circle; change them together.
                seat->setFixedSize(36, 36);
                seat->setCursor(Qt::PointingHandCursor);
                // Chips fill from the first up to the count: with 3 guests at a table for 4, chips
                // 1 to 3 are filled and 4 is outlined.
                const bool taken = n <= guests_;
                // Taken seats in the colour of the table's status on the floor.
                const QString seated =
                    waiterStatusColour(onFloor ? onFloor->status : WaiterTableStatus::available, AppTheme::of(this))
                        .name();
                seat->setStyleSheet(
                    QStringLiteral("QPushButton{border:1px solid %1;border-radius:18px;background:%2;color:%3;}")
                        .arg(taken ? seated : t.colors.outlineVariant.name(), taken ? seated : t.colors.surface.name(),
                             taken ? QStringLiteral("white") : t.colors.onSurface.name()));
                // The chip's number is captured by value, as the loop variable is gone by the time
                // of a tap. guests_ is read only while the step is built, so the rebuild is what
                // brings the new count to the label and the chips.
                connect(seat, &QPushButton::clicked, this, [this, n] {
                    setGuests(n);
                    rebuild();
                });
                seats->addWidget(seat);
            }
            // The flow layout was created without a parent and is taken over here.
            v->addLayout(seats);
            v->addWidget(orderLabel(QStringLiteral("برای انتخاب تعداد مهمانان، روی شماره صندلی ضربه بزنید."), w, 11));
        }
    }
    // The items: a heading with the clear, the lines, and the total.
    auto *items = new QFrame(w);
    items->setObjectName(QStringLiteral("waiter_order_items"));
    auto *iv = new QVBoxLayout(items);
    iv->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    iv->setSpacing(AppSpacing::sm);
    auto *itemsHead = new QHBoxLayout;
    auto *itemsTitle =
        orderLabel(QStringLiteral("اقلام انتخابی سفارش (") + QString::number(itemCount()) + QStringLiteral(" عدد)"),
                   items, 13, true);
    itemsTitle->setObjectName(QStringLiteral("waiter_order_items_title"));
    itemsHead->addWidget(itemsTitle, 1);
    auto *clear = orderButton(QStringLiteral("پاک کردن"), QStringLiteral("waiter_order_clear"),
                              AppButtonType::dangerText, items, AppIcon::deleteOutline);
    // The same clearCart() as the cart panel's button, so both places clear in the same way.
    clear->setOnPressed([this] { clearCart(); });
    itemsHead->addWidget(clear);
    iv->addLayout(itemsHead);
    // Reads cart_ directly, without the snapshot the cart panel falls back on: an empty cart gives
    // a heading with zero and no cards.
    for (int i = 0; i < static_cast<int>(cart_.size()); ++i)
        iv->addWidget(buildCartCard(i, items));
    auto *totalBox = new QFrame(items);
    totalBox->setObjectName(QStringLiteral("waiter_order_total_box"));
    totalBox->setStyleSheet(QStringLiteral("QFrame#waiter_order_total_box{background:%1;border:1px solid %2;"
                                           "border-radius:12px;}")
                                .arg(t.primarySoft.name(), t.primarySoftBorder.name()));
    auto *th = new QHBoxLayout(totalBox);
    th->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
    auto *totalTitle = orderLabel(QStringLiteral("جمع کل اقلام سفارش"), totalBox, 13);
    totalTitle->setStyleSheet(QStringLiteral("QLabel{border:none;background:transparent;}"));
    th->addWidget(totalTitle, 1);
    // Computed while building, like the item count above, so a change to the cart shows here after
    // the step is built again.
    auto *total = orderLabel(orderMoney(cartTotal()), totalBox, 14, true);
    total->setObjectName(QStringLiteral("waiter_cart_total"));
    total->setWordWrap(false);
    total->setStyleSheet(QStringLiteral("QLabel{color:%1;border:none;background:transparent;}")
                             .arg(AppTheme::of(this).status.active.name()));
    th->addWidget(total);
    iv->addWidget(totalBox);
    v->addWidget(items);

    // Adds one text field, with a label above it unless the label is empty. The lambda refers to
    // this function's locals and must not be kept beyond it.
    const auto field = [&](const QString &value, const QString &label, const QString &hint, const QString &name,
                           QString *target) {
        if (!label.isEmpty()) v->addWidget(orderLabel(label, w, 12));
        auto *e = new QLineEdit(value, w);
        e->setObjectName(name);
        e->setPlaceholderText(hint);
        // The target is captured as a plain pointer, so it must point to a member of the sheet and
        // never to a local. textEdited reports the user's typing and not text set by code. As the
        // typed text is stored at once, a rebuild passes it back in as the starting value.
        connect(e, &QLineEdit::textEdited, this, [target](const QString &t) { *target = t; });
        v->addWidget(e);
    };
    if (openedForTable) {
        // The guest's name and phone came with the seating; only the kitchen's note is asked.
        v->addWidget(orderLabel(QStringLiteral("یادداشت سفارش برای آشپزخانه (اختیاری)"), w, 13, true));
        // No label is passed, because the heading just above already names the field.
        field(notes_, QString(),
              QStringLiteral("مثال: بدون ادویه، سرو همزمان با پیش‌غذا..."),
              QStringLiteral("waiter_order_notes"), &notes_);
    } else {
        v->addWidget(orderLabel(QStringLiteral("مشخصات مهمان و یادداشت (اختیاری)"), w, 13, true));
        field(name_, QStringLiteral("نام مهمان"), QStringLiteral("مثال: آقای رضایی"),
              QStringLiteral("waiter_order_name"), &name_);
        field(phone_, QStringLiteral("شماره تماس"), QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"), QStringLiteral("waiter_order_phone"),
              &phone_);
        // Shares its object name and notes_ with the field of the other branch; one of the two
        // exists at a time, so the note is kept in one place either way.
        field(notes_, QStringLiteral("یادداشت کلی آشپزخانه"), QStringLiteral("مثال: بدون ادویه، عجله دارند..."),
              QStringLiteral("waiter_order_notes"), &notes_);
    }
    return w;
}

} // namespace qiro::app::waiter
