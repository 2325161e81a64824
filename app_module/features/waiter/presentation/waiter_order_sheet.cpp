#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_theme.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/tables_repository.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/search_select.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"

#include "common/json/lenient.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QUuid>
#include <QVBoxLayout>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::waiter {

namespace {

QString orderMoney(double amount) { return MoneyFormatter::formatPriceWithCurrency(amount); }

double orderFoodPrice(const Json &food) {
    for (const char *key : {"price", "effective_price", "base_price", "unit_price"}) {
        if (!food.is_object() || !food.contains(key)) continue;
        const Json &v = food[key];
        if (v.is_number()) return v.get<double>();
        if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toDouble();
    }
    return 0;
}

bool orderFoodHasGroups(const Json &food) {
    return food.is_object() && food.contains("modifier_groups") && food["modifier_groups"].is_array() &&
           !food["modifier_groups"].empty();
}

QLabel *orderLabel(const QString &text, QWidget *parent, int px = 13, bool bold = false) {
    auto *l = new QLabel(common::toPersianDigits(text), parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

AppButton *orderButton(const QString &text, const QString &name, AppButtonType type, QWidget *parent) {
    auto *b = new AppButton(text, type, AppIcon::none, parent);
    b->setObjectName(name);
    b->setHeight(38);
    return b;
}

} // namespace

WaiterOrderSheet::WaiterOrderSheet(WaiterFloorPage &page, WaiterOrderStart start, QWidget *parent)
    : QFrame(parent), page_(page), start_(std::move(start)) {
    setObjectName(QStringLiteral("waiter_order_sheet"));
    branchId_ = page_.deps().state.branchId();
    table_ = start_.table;
    guests_ = start_.guestCount.value_or(table_ ? std::max(1, table_->table.capacity.value_or(1)) : 1);
    name_ = start_.customerName.value_or(QString());
    phone_ = start_.customerPhone.value_or(QString());
    notes_ = start_.notes.value_or(QString());
    // One id for every attempt of this sheet: a retry after a time-out is
    // the same order to every store, never a second one.
    clientOrderId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 14, 16, 14);
    rebuild();
    common::spawn(loadMenu(), QStringLiteral("waiter menu"));
}

QCoro::Task<void> WaiterOrderSheet::loadMenu() {
    QPointer<WaiterOrderSheet> self(this);
    WaiterOrdering *ordering = &page_.deps().ordering;
    const QString branch = branchId_;
    std::vector<Json> categories;
    QString error;
    try {
        if (ordering->menuTree) categories = co_await ordering->menuTree(branch);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        error = userMessage(std::current_exception());
    }
    if (!self) co_return;
    foods_.clear();
    QStringList seen;
    for (const Json &category : categories) {
        if (!category.is_object() || !category.contains("foods") || !category["foods"].is_array()) continue;
        for (const Json &food : category["foods"]) {
            const QString id = lenient::idOr(food, "id");
            if (id.isEmpty() || seen.contains(id)) continue;
            seen << id;
            foods_.push_back(food);
        }
    }
    menuError_ = error;
    loading_ = false;
    rebuild();
}

void WaiterOrderSheet::rebuild() {
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto *v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    QString title = step_ == 0 ? QStringLiteral("ثبت سفارش حضوری جدید")
                               : QStringLiteral("مشخصات و نهایی‌سازی سفارش");
    if (step_ == 0 && table_) title = QStringLiteral("سفارش سر میز — ") + table_->displayName();
    auto *titleLabel = orderLabel(title, body_, 17, true);
    titleLabel->setObjectName(QStringLiteral("waiter_order_title"));
    v->addWidget(titleLabel);
    const QString stepText = step_ == 0 ? QStringLiteral("مرحله ۱ از ۲: انتخاب اقلام")
                             : table_   ? table_->displayName()
                                      : QStringLiteral("بررسی اقلام، اطلاعات مهمان و یادداشت");
    auto *steps = orderLabel(stepText, body_, 12);
    steps->setObjectName(QStringLiteral("waiter_order_step"));
    v->addWidget(steps);
    v->addWidget(step_ == 0 ? buildMenuStep() : buildDetailsStep());
    v->addWidget(buildCart());
    if (!refusal_.isEmpty()) {
        auto *refused = orderLabel(refusal_, body_, 12);
        refused->setObjectName(QStringLiteral("waiter_order_refusal"));
        refused->setStyleSheet(QStringLiteral("QLabel{color:#B91C1C;}"));
        v->addWidget(refused);
    }
    auto *footer = new FlowLayout(nullptr, AppSpacing::sm);
    auto *close = orderButton(QStringLiteral("بستن"), QStringLiteral("waiter_order_close"), AppButtonType::text, body_);
    close->setOnPressed([this] { page_.closePanel(); });
    if (step_ == 0) {
        auto *next =
            orderButton(QStringLiteral("ادامه"), QStringLiteral("waiter_order_next"), AppButtonType::primary, body_);
        next->setEnabled(!cart_.empty());
        next->setOnPressed([this] { setStep(1); });
        footer->addWidget(next);
    } else {
        auto *back = orderButton(QStringLiteral("بازگشت به منو"), QStringLiteral("waiter_order_back"),
                                 AppButtonType::outline, body_);
        back->setOnPressed([this] { setStep(0); });
        auto *amount = orderLabel(QStringLiteral("مبلغ نهایی فاکتور\n") + orderMoney(cartTotal()), body_, 12, true);
        amount->setObjectName(QStringLiteral("waiter_order_amount"));
        amount->setWordWrap(false);
        amount->setStyleSheet(QStringLiteral("QLabel{color:#2E9C8C;}"));
        footer->addWidget(amount);
        auto *submitButton = orderButton(QStringLiteral("ثبت و ارسال به آشپزخانه"),
                                         QStringLiteral("waiter_order_submit"), AppButtonType::primary, body_);
        submitButton->setEnabled(!submitting_ && !cart_.empty());
        submitButton->setLoading(submitting_);
        submitButton->setOnPressed([this] {
            common::spawn(
                [](QPointer<WaiterOrderSheet> s) -> QCoro::Task<void> {
                    if (s) co_await s->submit();
                }(this),
                QStringLiteral("waiter submit"));
        });
        footer->addWidget(submitButton);
        footer->addWidget(back);
    }
    footer->addWidget(close);
    v->addLayout(footer);
    // Room the sheet has to spare stays below its footer, not between its rows.
    v->addStretch(1);
    column_->addWidget(body_);
    // Shown now, so the panel measures it before it places itself.
    body_->show();
    page_.relayoutPanel();
}

QWidget *WaiterOrderSheet::buildMenuStep() {
    auto *w = new QWidget(body_);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    if (loading_) {
        v->addWidget(orderLabel(QStringLiteral("در حال بارگذاری منو..."), w));
        return w;
    }
    if (foods_.empty()) {
        v->addWidget(orderLabel(menuError_.isEmpty() ? QStringLiteral("منویی برای این شعبه در دسترس نیست.")
                                                     : QStringLiteral("خطا در بارگذاری منو: ") + menuError_,
                                w));
        return w;
    }
    for (const Json &food : foods_) {
        const QString id = lenient::idOr(food, "id");
        auto *b =
            new QPushButton(common::toPersianDigits(
                                lenient::idOr(food, "name") + QStringLiteral("، ") + orderMoney(orderFoodPrice(food)) +
                                (orderFoodHasGroups(food) ? QStringLiteral("، افزودنی دارد") : QString())),
                            w);
        b->setObjectName(QStringLiteral("waiter_food_") + id);
        // Mirrored in the right-to-left layout: the text stands at the reading side.
        const ThemeData &t = AppTheme::of(this);
        b->setStyleSheet(
            QStringLiteral("QPushButton{text-align:left;padding:8px 10px;border:1px solid %1;border-radius:10px;"
                           "background:%2;color:%3;}")
                .arg(t.colors.outlineVariant.name(), t.colors.surfaceContainerLow.name(), t.colors.onSurface.name()));
        connect(b, &QPushButton::clicked, this, [this, id] { addFood(id); });
        v->addWidget(b);
    }
    return w;
}

QWidget *WaiterOrderSheet::buildDetailsStep() {
    auto *w = new QWidget(body_);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    const ThemeData &t = AppTheme::of(this);
    const bool openedForTable = start_.table.has_value();
    const std::optional<WaiterTableSession> onFloor =
        table_ ? page_.deps().state.entry(table_->table.id) : std::nullopt;
    const QString sectionName = [&] {
        const OptText name = table_ ? table_->table.tableGroupName : std::nullopt;
        return name && !name->isEmpty() ? *name : QStringLiteral("سالن اصلی");
    }();
    if (openedForTable && table_) {
        // The table the sheet was opened for: shown, never changed here.
        auto *card = new QFrame(w);
        card->setObjectName(QStringLiteral("waiter_order_fixed_table"));
        card->setStyleSheet(
            QStringLiteral("QFrame#waiter_order_fixed_table{background:rgba(46,156,140,20);border:1px solid "
                           "rgba(46,156,140,64);border-radius:12px;}"));
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(12, 10, 12, 10);
        auto *row = new QHBoxLayout;
        auto *name = orderLabel(QStringLiteral("میز پذیرایی: ") + table_->displayName(), card, 14, true);
        name->setObjectName(QStringLiteral("waiter_order_table_name"));
        name->setStyleSheet(QStringLiteral("QLabel{color:#2E9C8C;border:none;background:transparent;}"));
        row->addWidget(name, 1);
        if (onFloor) {
            auto *chip = orderLabel(waiterStatusLabel(onFloor->status), card, 11, true);
            chip->setWordWrap(false);
            const bool free = onFloor->status == WaiterTableStatus::available;
            chip->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:8px;padding:2px 8px;}")
                                    .arg(free ? t.status.onSuccessSoft.name() : t.status.onWarningSoft.name(),
                                         free ? t.status.successSoft.name() : t.status.warningSoft.name()));
            row->addWidget(chip);
        }
        cv->addLayout(row);
        // Before a digit the Persian comma separates (a dot there reads as zero); between words the dot.
        QString line = sectionName + QStringLiteral("، ") + QString::number(guests_) + QStringLiteral(" نفر حاضر");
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
        const QDateTime now = page_.deps().app.clock().now();
        for (const WaiterTableSession &e : page_.deps().state.filtered()) {
            if (e.isJoinedChild) continue;
            const OptText group = e.table.tableGroupName;
            QString subtitle = (group && !group->isEmpty() ? *group : QStringLiteral("بدون سالن")) +
                               QStringLiteral(" • ظرفیت ") + QString::number(e.table.capacity.value_or(4)) +
                               QStringLiteral(" نفر • ") + waiterStatusLabel(e.status);
            if (e.hasActiveSession()) {
                const int left = e.durationMinutes - e.elapsedMinutes(now);
                subtitle += QStringLiteral(" (") +
                            (left >= 0 ? QString::number(left) + QStringLiteral(" دقیقه")
                                       : QStringLiteral("+") + QString::number(-left) + QStringLiteral(" دقیقه")) +
                            u')';
            }
            items.append({e.table.id, e.displayName(), common::toPersianDigits(subtitle), AppIcon::category, {}});
        }
        tableBox->setItems(items);
        if (table_) tableBox->setValue(table_->table.id);
        tableBox->setOnChanged([this](const std::optional<QString> &id) {
            if (!id) return;
            const QString chosen = *id;
            // Not from inside the picker's own report: the sheet redraws.
            QMetaObject::invokeMethod(
                this, [this, chosen] { setTable(chosen); }, Qt::QueuedConnection);
        });
        v->addWidget(tableBox);
        if (table_) {
            auto *guestsRow = new QHBoxLayout;
            guestsRow->addWidget(orderLabel(QStringLiteral("تعداد مهمانان حاضر"), w, 13, true), 1);
            auto *count = orderLabel(QString::number(guests_) + QStringLiteral(" نفر"), w, 13, true);
            count->setObjectName(QStringLiteral("waiter_order_guests"));
            count->setWordWrap(false);
            count->setStyleSheet(QStringLiteral("QLabel{color:#2E9C8C;}"));
            guestsRow->addWidget(count);
            v->addLayout(guestsRow);
            // One chip a seat; a tap seats that many.
            auto *seats = new FlowLayout(nullptr, AppSpacing::s);
            const int capacity = std::max(1, table_->table.capacity.value_or(4));
            for (int n = 1; n <= std::max(capacity, guests_); ++n) {
                auto *seat = new QPushButton(common::toPersianDigits(QString::number(n)), w);
                seat->setObjectName(QStringLiteral("waiter_order_seat_%1").arg(n));
                seat->setFixedSize(36, 36);
                seat->setCursor(Qt::PointingHandCursor);
                const bool taken = n <= guests_;
                seat->setStyleSheet(
                    QStringLiteral("QPushButton{border:1px solid %1;border-radius:18px;background:%2;color:%3;}")
                        .arg(taken ? QStringLiteral("#2E9C8C") : t.colors.outlineVariant.name(),
                             taken ? QStringLiteral("#2E9C8C") : t.colors.surface.name(),
                             taken ? QStringLiteral("white") : t.colors.onSurface.name()));
                connect(seat, &QPushButton::clicked, this, [this, n] {
                    setGuests(n);
                    rebuild();
                });
                seats->addWidget(seat);
            }
            v->addLayout(seats);
            v->addWidget(orderLabel(QStringLiteral("برای انتخاب تعداد مهمانان، روی شماره صندلی ضربه بزنید."), w, 11));
        }
    }
    const auto field = [&](const QString &value, const QString &label, const QString &hint, const QString &name,
                           QString *target) {
        if (!label.isEmpty()) v->addWidget(orderLabel(label, w, 12));
        auto *e = new QLineEdit(value, w);
        e->setObjectName(name);
        e->setPlaceholderText(hint);
        connect(e, &QLineEdit::textEdited, this, [target](const QString &t) { *target = t; });
        v->addWidget(e);
    };
    if (openedForTable) {
        // The guest's name and phone came with the seating; only the kitchen's note is asked.
        v->addWidget(orderLabel(QStringLiteral("یادداشت سفارش برای آشپزخانه (اختیاری)"), w, 13, true));
        field(notes_, QString(),
              QStringLiteral("مثال: بدون ادویه، سرو همزمان با پیش‌غذا..."),
              QStringLiteral("waiter_order_notes"), &notes_);
    } else {
        v->addWidget(orderLabel(QStringLiteral("مشخصات مهمان و یادداشت (اختیاری)"), w, 13, true));
        field(name_, QStringLiteral("نام مهمان"), QStringLiteral("مثال: آقای رضایی"),
              QStringLiteral("waiter_order_name"), &name_);
        field(phone_, QStringLiteral("شماره تماس"), QStringLiteral("۰۹۱۲۳۴۵۶۷۸۹"), QStringLiteral("waiter_order_phone"),
              &phone_);
        field(notes_, QStringLiteral("یادداشت کلی آشپزخانه"), QStringLiteral("مثال: بدون ادویه، عجله دارند..."),
              QStringLiteral("waiter_order_notes"), &notes_);
    }
    return w;
}

QWidget *WaiterOrderSheet::buildCart() {
    auto *card = new QFrame(body_);
    card->setObjectName(QStringLiteral("waiter_cart"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(0, 4, 0, 4);
    if (cart_.empty()) {
        v->addWidget(orderLabel(QStringLiteral("سبد سفارش خالی است."), card, 12));
        return card;
    }
    for (int i = 0; i < static_cast<int>(cart_.size()); ++i) {
        const WaiterCartLine &line = cart_[size_t(i)];
        auto *row = new QHBoxLayout;
        QString text = QString::number(line.quantity) + QStringLiteral("× ") + line.name;
        for (const auto &m : line.modifiers)
            text += QStringLiteral(" + ") + m.modifierName +
                    (m.quantity > 1 ? QStringLiteral(" ×") + QString::number(m.quantity) : QString());
        auto *label = orderLabel(text + QStringLiteral("\n") + lineAmounts(i), card, 12);
        label->setObjectName(QStringLiteral("waiter_line_%1").arg(i));
        row->addWidget(label, 1);
        auto *minus = new QPushButton(QStringLiteral("−"), card);
        minus->setObjectName(QStringLiteral("waiter_line_minus_%1").arg(i));
        connect(minus, &QPushButton::clicked, this, [this, i] { changeLine(i, -1); });
        auto *plus = new QPushButton(QStringLiteral("+"), card);
        plus->setObjectName(QStringLiteral("waiter_line_plus_%1").arg(i));
        connect(plus, &QPushButton::clicked, this, [this, i] { changeLine(i, 1); });
        // Round steppers in the theme's outline colour.
        const ThemeData &t = AppTheme::of(card);
        for (QPushButton *b : {minus, plus}) {
            b->setFixedSize(32, 32);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(
                QStringLiteral("QPushButton{border:1px solid %1;border-radius:16px;background:%2;color:%3;"
                               "font-weight:bold;}")
                    .arg(t.colors.outlineVariant.name(), t.colors.surface.name(), t.colors.primary.name()));
        }
        row->addWidget(minus);
        row->addWidget(plus);
        v->addLayout(row);
    }
    auto *total = orderLabel(QStringLiteral("جمع کل: ") + orderMoney(cartTotal()), card, 14, true);
    total->setObjectName(QStringLiteral("waiter_cart_total"));
    v->addWidget(total);
    return card;
}

QString WaiterOrderSheet::lineAmounts(int index) const {
    const WaiterCartLine &line = cart_[size_t(index)];
    return common::toPersianDigits(QStringLiteral("فی ") + orderMoney(line.unitPrice()) + QStringLiteral("، جمع ") +
                                   orderMoney(line.total()));
}

double WaiterOrderSheet::cartTotal() const {
    double sum = 0;
    for (const WaiterCartLine &l : cart_)
        sum += l.total();
    return sum;
}

void WaiterOrderSheet::setStep(int step) {
    step_ = std::clamp(step, 0, 1);
    rebuild();
}

bool WaiterOrderSheet::addFood(const QString &foodId) {
    const auto it =
        std::find_if(foods_.begin(), foods_.end(), [&](const Json &f) { return lenient::idOr(f, "id") == foodId; });
    if (it == foods_.end()) return false;
    const Json food = *it;
    if (foodHasChildGroups(food)) {
        refusal_ =
            QStringLiteral("«") + lenient::idOr(food, "name") +
            QStringLiteral(
                "» گزینه‌های تودرتو دارد که در نمای سالن‌دار ارائه نمی‌شود؛ این غذا را از صفحه ثبت سفارش صندوق ثبت کنید.");
        page_.toast(QStringLiteral("افزودنی‌های تودرتو"), refusal_, true);
        rebuild();
        return false;
    }
    refusal_.clear();
    WaiterCartLine line;
    line.foodId = foodId;
    line.name = lenient::idOr(food, "name");
    line.basePrice = orderFoodPrice(food);
    if (orderFoodHasGroups(food) && page_.deps().ordering.pickModifiers) {
        QPointer<WaiterOrderSheet> self(this);
        const WaiterOrdering::Picked picked = [self, line](std::vector<orders::PlaceOrderItemModifierRequest> modifiers,
                                                           OptText note) mutable {
            if (!self) return;
            line.modifiers = std::move(modifiers);
            line.notes = std::move(note);
            self->addLine(line);
        };
        page_.deps().ordering.pickModifiers(this, food, picked);
        return true;
    }
    addLine(line);
    return true;
}

void WaiterOrderSheet::addLine(WaiterCartLine line) {
    if (line.modifiers.empty() && !line.notes) {
        for (WaiterCartLine &l : cart_)
            if (l.foodId == line.foodId && l.modifiers.empty() && !l.notes) {
                l.quantity += line.quantity;
                rebuild();
                return;
            }
    }
    cart_.push_back(std::move(line));
    rebuild();
}

void WaiterOrderSheet::changeLine(int index, int delta) {
    if (index < 0 || index >= static_cast<int>(cart_.size())) return;
    cart_[size_t(index)].quantity += delta;
    if (cart_[size_t(index)].quantity <= 0) cart_.erase(cart_.begin() + index);
    rebuild();
}

void WaiterOrderSheet::setTable(const QString &tableId) {
    table_ = tableId.isEmpty() ? std::nullopt : page_.deps().state.entry(tableId);
    if (table_ && table_->occupiedSeats && *table_->occupiedSeats > 0) guests_ = *table_->occupiedSeats;
    // A table chosen here that has no seating gets one with the order.
    if (table_ && !table_->hasActiveSession()) start_.createSessionOnSubmit = true;
    rebuild();
}

void WaiterOrderSheet::setGuests(int guests) { guests_ = std::max(1, guests); }

void WaiterOrderSheet::setCustomer(const QString &name, const QString &phone, const QString &notes) {
    name_ = name;
    phone_ = phone;
    notes_ = notes;
}

orders::PlaceOrderRequest WaiterOrderSheet::request() const {
    orders::PlaceOrderRequest r;
    r.clientOrderId = clientOrderId_;
    r.branchId = branchId_;
    for (const BranchLookupItem &b : page_.deps().state.branches())
        if (b.id == branchId_) {
            r.branchName = b.name;
            r.venueId = b.venueId;
            r.venueName = b.venueName;
        }
    r.fulfillmentType = QStringLiteral("dine_in");
    r.status = QStringLiteral("pending");
    if (!name_.trimmed().isEmpty()) r.customerName = name_.trimmed();
    if (!phone_.trimmed().isEmpty()) r.customerPhone = phone_.trimmed();
    if (!notes_.trimmed().isEmpty()) r.customerNotes = notes_.trimmed();
    if (table_) {
        r.tableId = table_->table.id;
        r.tableName = table_->displayName();
    }
    double total = 0;
    for (const WaiterCartLine &l : cart_) {
        r.items.push_back(l.toRequest());
        total += l.total();
    }
    r.subtotal = total;
    r.total = total;
    return r;
}

QCoro::Task<bool> WaiterOrderSheet::submit() {
    if (submitting_) co_return false;
    if (cart_.empty()) {
        refusal_ = QStringLiteral("سبد سفارش خالی است. لطفاً اقلام را انتخاب کنید.");
        page_.toast(QStringLiteral("سبد خالی"), refusal_, true);
        rebuild();
        co_return false;
    }
    if (!table_) {
        refusal_ = QStringLiteral("لطفاً میز مورد نظر را برای ثبت سفارش انتخاب نمایید.");
        page_.toast(QStringLiteral("میز انتخاب نشده"), refusal_, true);
        rebuild();
        co_return false;
    }
    QPointer<WaiterOrderSheet> self(this);
    QPointer<WaiterFloorPage> page(&page_);
    submitting_ = true;
    refusal_.clear();
    rebuild();
    // The seating starts once; a later attempt goes on with the one started.
    if (start_.createSessionOnSubmit && !startedSession_) {
        tables::TablesRepository *repo = &page_.deps().state.source().tables();
        tables::StartTableSessionPayload payload;
        payload.occupiedSeats = guests_;
        payload.sessionDurationMinutes = start_.durationMinutes.value_or(90);
        payload.customerName = name_.trimmed();
        payload.customerPhone = phone_.trimmed();
        payload.tableNotes = notes_.trimmed();
        const QString tableId = table_->table.id;
        std::exception_ptr failure;
        try {
            const ApiResponse<tables::TableSessionModel> started = co_await repo->startSession(tableId, payload);
            if (self) startedSession_ = started.data.id;
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return false;
        if (failure) {
            submitting_ = false;
            refusal_ = QStringLiteral("خطا در پذیرش مهمان: ") + userMessage(failure);
            rebuild();
            co_return false;
        }
    }
    const orders::PlaceOrderRequest placeRequest = request();
    WaiterOrdering *ordering = &page_.deps().ordering;
    std::optional<Order> result;
    QString error;
    try {
        result = co_await ordering->place(placeRequest);
        if (!result) error = ordering->placeError ? ordering->placeError() : QString();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        error = userMessage(std::current_exception());
    }
    if (!self) co_return result.has_value();
    submitting_ = false;
    if (!result) {
        refusal_ = QStringLiteral("سفارش ثبت نشد: ") + error;
        if (page) page->toast(QStringLiteral("خطا در ثبت سفارش:"), refusal_, true);
        rebuild();
        co_return false;
    }
    emit placed(*result);
    if (page) {
        page->closePanel();
        page->toast(QStringLiteral("سفارش ثبت شد"),
                    waiterPlacedText(*result, placeRequest.tableName.value_or(QString())));
        co_await page->refreshFloor(false);
    }
    co_return true;
}

QString waiterPlacedText(const Order &order, const QString &tableName) {
    const QString what = QStringLiteral("سفارش ") + (tableName.isEmpty() ? QString() : tableName + u' ');
    if (order.id.startsWith(QLatin1String("offline_")))
        return what +
               QStringLiteral(
                   "روی این دستگاه نگه داشته شد و پس از اتصال ارسال می‌شود.");
    if (order.status == u"pending")
        return what +
               QStringLiteral(
                   "در انتظار تأیید صندوق است؛ پس از تأیید برای آشپزخانه چاپ می‌شود.");
    if (order.status == u"cancelled") return what + QStringLiteral("لغو شده است.");
    return what + QStringLiteral("برای آشپزخانه فرستاده شد.");
}

void WaiterOrderSheet::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // Chips carry the theme's colours in their style: a new theme builds them again.
    if (event->type() == QEvent::PaletteChange && body_)
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
}

} // namespace qiro::app::waiter
