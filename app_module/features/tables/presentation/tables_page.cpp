#include "features/tables/presentation/tables_page.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/toast_service.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/tables_repository.h"
#include "shared/widgets/app_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace qiro::app::tables {

namespace {

const QString kUngrouped = QStringLiteral("__ungrouped__");

QString persianDigits(QString text) {
    for (QChar &ch : text)
        if (ch >= u'0' && ch <= u'9') ch = QChar(0x06F0 + (ch.unicode() - u'0'));
    return text;
}

QString displayNameOf(const TableModel &t) {
    if (t.name && !t.name->isEmpty()) return *t.name;
    return QStringLiteral("میز ") + t.tableNumber;
}

int occupiedSeatsOf(const TableModel &t) {
    if (!t.activeSession || t.activeSession->status == WaiterTableStatus::available) return 0;
    return t.activeSession->occupiedSeats;
}

QString fieldErrorOf(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        return e.errors().firstMessage().value_or(e.message());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

AppButton *tablesButton(const QString &text, const QString &name, QWidget *parent,
                        AppButtonType type = AppButtonType::outline) {
    auto *b = new AppButton(text, type, AppIcon::none, parent);
    b->setObjectName(name);
    b->setHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A rounded card in the theme's surface colour.
class TablesCard : public QFrame {
public:
    explicit TablesCard(QWidget *parent = nullptr) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.dividerColor, 1));
        p.setBrush(t.colors.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

// ---- seat indicators ----

TableSeatIndicators::TableSeatIndicators(int capacity, int occupied, WaiterTableStatus status, QWidget *parent)
    : QWidget(parent), capacity_(std::max(1, capacity)), occupied_(occupied), status_(status) {
    setObjectName(QStringLiteral("table_seats"));
}

QColor TableSeatIndicators::statusColour(WaiterTableStatus status) {
    switch (status) {
    case WaiterTableStatus::available: return QColor(0x5E, 0xBB, 0x9D);
    case WaiterTableStatus::occupied: return QColor(0xF5, 0x9E, 0x0B);
    case WaiterTableStatus::billRequested: return QColor(0x93, 0x33, 0xEA);
    case WaiterTableStatus::needsCleaning: return QColor(0x64, 0x74, 0x8B);
    case WaiterTableStatus::reserved: return QColor(0x02, 0x84, 0xC7);
    }
    return QColor(0x5E, 0xBB, 0x9D);
}

QSize TableSeatIndicators::sizeHint() const {
    const int shown = std::min(capacity_, 8);
    const bool chip = capacity_ > 8 || occupied_ > capacity_;
    return QSize(shown * 10 + (chip ? 26 : 0), 12);
}

void TableSeatIndicators::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    const QColor c = statusColour(status_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int shown = std::min(capacity_, 8);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int k = 1; k <= shown; ++k) {
        const double x = rtl ? width() - k * 10 + 1.5 : (k - 1) * 10 + 1.5;
        const QRectF dot(x, 2.5, 7, 7);
        if (k <= occupied_) {
            p.setPen(QPen(c, 1.2));
            p.setBrush(c);
        } else {
            QColor empty = t.colors.surfaceContainerHighest;
            empty.setAlphaF(0.7);
            p.setPen(QPen(t.colors.outlineVariant, 1.2));
            p.setBrush(empty);
        }
        p.drawEllipse(dot);
    }
    const int extra = occupied_ > capacity_ ? occupied_ - capacity_ : capacity_ - shown;
    if (extra > 0) {
        QColor bg = c;
        bg.setAlphaF(0.15);
        const QRectF chip(rtl ? 0 : shown * 10 + 2, 0, 24, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(chip, 4, 4);
        p.setPen(c);
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.drawText(chip, Qt::AlignCenter, persianDigits(QStringLiteral("+%1").arg(extra)));
    }
}

// ---- timer badge ----

QString TableTimerBadge::remainingText(int duration, int elapsed) {
    const int remaining = duration - elapsed;
    const int amount = std::abs(remaining);
    QString text;
    if (amount < 60)
        text = QStringLiteral("%1 دقیقه").arg(amount);
    else if (amount < 1440)
        text = QStringLiteral("%1 ساعت").arg(amount / 60);
    else if (amount < 43200)
        text = QStringLiteral("%1 روز").arg(amount / 1440);
    else
        text = QStringLiteral("%1 ماه").arg(amount / 43200);
    if (remaining < 0) text = QStringLiteral("+") + text;
    return persianDigits(text);
}

TableTimerBadge::State TableTimerBadge::stateFor(int remaining) {
    if (remaining < 0) return State::overdue;
    if (remaining <= 15) return State::warning;
    return State::normal;
}

TableTimerBadge::TableTimerBadge(std::optional<QDateTime> seatedAt, int duration, QDateTime now, QWidget *parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("table_timer"));
    const int elapsed = seatedAt ? static_cast<int>(seatedAt->secsTo(now) / 60) : 0;
    setText(remainingText(duration, elapsed));
    const State state = stateFor(duration - elapsed);
    const QString colour = state == State::overdue   ? QStringLiteral("#EF4444")
                           : state == State::warning ? QStringLiteral("#F59E0B")
                                                     : QStringLiteral("#64748B");
    const QString fill = state == State::overdue   ? QStringLiteral("rgba(239,68,68,36)")
                         : state == State::warning ? QStringLiteral("rgba(245,158,11,41)")
                                                   : QStringLiteral("rgba(100,116,139,30)");
    setStyleSheet(
        QStringLiteral("QLabel{color:%1;background:%2;border-radius:8px;padding:2px 6px;font-size:11px;"
                       "font-weight:700;%3}")
            .arg(colour, fill,
                 state == State::overdue ? QStringLiteral("border:1px solid rgba(239,68,68,128);") : QString()));
}

// ---- page ----

TablesPage::TablesPage(TablesPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("tables_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("مدیریت میزها و بخشها"), this);
    title->setObjectName(QStringLiteral("tables_title"));
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    outer->addWidget(title);
    auto *bar = new QHBoxLayout;
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("tables_search"));
    search_->setPlaceholderText(QStringLiteral("جستجو در نام گروه یا شماره میز..."));
    search_->setMinimumHeight(36);
    bar->addWidget(search_, 1);
    auto *addGroup = tablesButton(QStringLiteral("گروه جدید"), QStringLiteral("tables_add_group"), this);
    auto *addTable =
        tablesButton(QStringLiteral("میز جدید"), QStringLiteral("tables_add_table"), this, AppButtonType::primary);
    bar->addWidget(addGroup);
    bar->addWidget(addTable);
    outer->addLayout(bar);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("tables_count"));
    outer->addWidget(count_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("tables_status"));
    status_->setWordWrap(true);
    status_->hide();
    outer->addWidget(status_);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    sections_ = new QWidget(scroll);
    sectionsLayout_ = new QVBoxLayout(sections_);
    sectionsLayout_->setContentsMargins(0, 0, 0, 0);
    sectionsLayout_->setSpacing(12);
    scroll->setWidget(sections_);
    outer->addWidget(scroll, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] { common::spawn(reload(), QStringLiteral("tables")); });
    connect(addGroup, &QAbstractButton::clicked, this, [this] { openGroupForm(std::nullopt); });
    connect(addTable, &QAbstractButton::clicked, this, [this] { openTableForm(std::nullopt); });
    common::spawn(reload(), QStringLiteral("tables"));
}

QString TablesPage::branchId() const {
    const auto &state = d_.app.vendorContext().state();
    return state.selectedBranchId.value_or(QString());
}

QCoro::Task<void> TablesPage::reload() {
    const quint64 token = ++loadToken_;
    QPointer<TablesPage> self(this);
    loading_ = true;
    error_.clear();
    const QString search = search_->text();
    const QString branch = branchId();
    const std::optional<QString> branchArg = branch.isEmpty() ? std::nullopt : std::optional<QString>(branch);
    std::vector<TableGroupModel> groups = co_await d_.groups.list(branchArg, search);
    if (!self || token != loadToken_) co_return;
    // Every page of tables, so each section holds all of its tables.
    std::vector<TableModel> all;
    int total = 0;
    for (int page = 1; page <= 100; ++page) {
        const TablesPageResult result = co_await d_.tables.list(branchArg, page, std::nullopt, search);
        if (!self || token != loadToken_) co_return;
        all.insert(all.end(), result.tables.begin(), result.tables.end());
        total = static_cast<int>(result.meta.total.value_or(static_cast<qint64>(all.size())));
        const qint64 last = result.meta.lastPage.value_or(page);
        if (page >= last) break;
        if (result.tables.empty()) {
            // A later page the cloud did not give: the count says so.
            error_ = QStringLiteral("فقط بخشی از میزها دریافت شد؛ دوباره تلاش کنید.");
            break;
        }
    }
    groups_ = std::move(groups);
    tables_ = std::move(all);
    total_ = std::max(total, static_cast<int>(tables_.size()));
    loading_ = false;
    rebuild();
    emit loaded();
}

void TablesPage::rebuild() {
    while (QLayoutItem *item = sectionsLayout_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    std::vector<TableGroupModel> groups;
    for (const TableGroupModel &g : groups_)
        if (!hiddenGroups_.contains(g.id)) groups.push_back(g);
    std::map<QString, std::vector<TableModel>> byGroup;
    std::vector<TableModel> ungrouped;
    int shownTables = 0;
    for (const TableModel &t : tables_) {
        if (hiddenTables_.contains(t.id)) continue;
        ++shownTables;
        const bool known = t.tableGroupId && !t.tableGroupId->isEmpty() &&
                           std::any_of(groups.begin(), groups.end(),
                                       [&](const TableGroupModel &g) { return g.id == *t.tableGroupId; });
        if (known)
            byGroup[*t.tableGroupId].push_back(t);
        else
            ungrouped.push_back(t);
    }
    const int total = total_ - (static_cast<int>(tables_.size()) - shownTables);
    count_->setText(persianDigits(QStringLiteral("%1 گروه • %2 میز").arg(groups.size()).arg(total)));
    status_->setVisible(!error_.isEmpty());
    status_->setText(error_);
    if (groups.empty() && ungrouped.empty()) {
        auto *empty = new QLabel(
            QStringLiteral(
                "گروه میزی یافت نشد\nبرای دسته‌بندی و تعریف میزها، ابتدا اولین گروه "
                "میز خود (مانند سالن اصلی، تراس، VIP) را ایجاد کنید."),
            sections_);
        empty->setObjectName(QStringLiteral("tables_empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        sectionsLayout_->addWidget(empty);
    }
    for (const TableGroupModel &g : groups)
        sectionsLayout_->addWidget(sectionFor(g.id, g.name, byGroup[g.id], &g));
    if (!ungrouped.empty())
        sectionsLayout_->addWidget(sectionFor(kUngrouped, QStringLiteral("میزهای بدون گروه"), ungrouped, nullptr));
    sectionsLayout_->addStretch(1);
}

QWidget *TablesPage::sectionFor(const QString &key, const QString &title, const std::vector<TableModel> &tables,
                                const TableGroupModel *group) {
    auto *card = new TablesCard(sections_);
    card->setObjectName(QStringLiteral("tables_section_") + key);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(14, 12, 14, 12);
    auto *head = new QHBoxLayout;
    auto *name = new QLabel(title, card);
    name->setObjectName(QStringLiteral("section_title"));
    QFont nf = name->font();
    nf.setBold(true);
    nf.setPixelSize(14);
    name->setFont(nf);
    head->addWidget(name);
    auto *chip = new QLabel(persianDigits(QStringLiteral("%1 میز").arg(tables.size())), card);
    chip->setObjectName(QStringLiteral("section_count"));
    chip->setStyleSheet(QStringLiteral("QLabel{color:#2563EB;background:rgba(37,99,235,25);border-radius:8px;"
                                       "padding:2px 8px;font-size:11px;}"));
    head->addWidget(chip);
    if (group && !group->branchMenus.empty()) {
        auto *menus = new QLabel(QStringLiteral("منوی اختصاصی"), card);
        menus->setObjectName(QStringLiteral("section_menus"));
        menus->setStyleSheet(QStringLiteral("QLabel{background:rgba(94,187,157,40);border-radius:8px;padding:2px "
                                            "8px;font-size:11px;}"));
        head->addWidget(menus);
    }
    head->addStretch(1);
    QHBoxLayout *sectionActions = nullptr;
    if (group) {
        const TableGroupModel g = *group;
        auto *edit = tablesButton(QStringLiteral("ویرایش گروه"), QStringLiteral("section_edit"), card);
        auto *del =
            tablesButton(QStringLiteral("حذف گروه"), QStringLiteral("section_delete"), card, AppButtonType::dangerText);
        auto *add = tablesButton(QStringLiteral("افزودن میز"), QStringLiteral("section_add_table"), card);
        connect(edit, &QAbstractButton::clicked, this, [this, g] { openGroupForm(g); });
        connect(del, &QAbstractButton::clicked, this, [this, g] { deleteGroup(g); });
        connect(add, &QAbstractButton::clicked, this, [this, g] { openTableForm(std::nullopt, g.id); });
        auto *actions = new QHBoxLayout;
        actions->addStretch(1);
        actions->addWidget(add);
        actions->addWidget(edit);
        actions->addWidget(del);
        sectionActions = actions;
    }
    auto *toggle = tablesButton(collapsed_.contains(key) ? QStringLiteral("▾") : QStringLiteral("▴"),
                                QStringLiteral("section_toggle"), card);
    connect(toggle, &QAbstractButton::clicked, this, [this, key] {
        if (collapsed_.contains(key))
            collapsed_.remove(key);
        else
            collapsed_.insert(key);
        rebuild();
    });
    toggle->setFixedWidth(44);
    head->addWidget(toggle);
    v->addLayout(head);
    if (sectionActions) v->addLayout(sectionActions);
    if (!collapsed_.contains(key)) {
        auto *grid = new QGridLayout;
        grid->setSpacing(8);
        const int columns = columnsForWidth();
        columns_ = columns;
        int i = 0;
        for (const TableModel &t : tables) {
            grid->addWidget(tableCard(t), i / columns, i % columns);
            ++i;
        }
        if (tables.empty()) {
            auto *none = new QLabel(group ? QStringLiteral("هنوز میزی به این گروه اضافه نشده است.")
                                          : QStringLiteral("میز بدون گروهی وجود ندارد."),
                                    card);
            grid->addWidget(none, 0, 0, 1, columns);
        }
        v->addLayout(grid);
    }
    return card;
}

QWidget *TablesPage::tableCard(const TableModel &t) {
    auto *card = new TablesCard(sections_);
    card->setObjectName(QStringLiteral("table_card_") + t.id);
    card->setMinimumSize(130, 84);
    card->setCursor(Qt::PointingHandCursor);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(10, 8, 10, 8);
    v->setSpacing(4);
    auto *top = new QHBoxLayout;
    auto *dot = new QLabel(card);
    dot->setFixedSize(6, 6);
    dot->setStyleSheet(t.isActive ? QStringLiteral("background:#2E9C8C;border-radius:3px;")
                                  : QStringLiteral("background:#94A3B8;border-radius:3px;"));
    auto *name = new QLabel(persianDigits(displayNameOf(t)), card);
    name->setObjectName(QStringLiteral("table_name"));
    QFont nf = name->font();
    nf.setBold(true);
    nf.setPixelSize(13);
    name->setFont(nf);
    top->addWidget(name);
    top->addWidget(dot);
    top->addStretch(1);
    const TableModel copy = t;
    auto *edit = tablesButton(QStringLiteral("ویرایش"), QStringLiteral("table_edit"), card);
    auto *del = tablesButton(QStringLiteral("حذف"), QStringLiteral("table_delete"), card);
    edit->setType(AppButtonType::text);
    del->setType(AppButtonType::dangerText);
    edit->setHeight(28);
    del->setHeight(28);
    connect(edit, &QAbstractButton::clicked, this, [this, copy] { openTableForm(copy); });
    connect(del, &QAbstractButton::clicked, this, [this, copy] { deleteTable(copy); });
    v->addLayout(top);
    auto *actions = new QHBoxLayout;
    actions->addWidget(edit);
    actions->addWidget(del);
    actions->addStretch(1);
    v->addLayout(actions);
    auto *bottom = new QHBoxLayout;
    const WaiterTableStatus status = t.activeSession ? t.activeSession->status : WaiterTableStatus::available;
    if (t.capacity) bottom->addWidget(new TableSeatIndicators(*t.capacity, occupiedSeatsOf(t), status, card));
    bottom->addStretch(1);
    if (t.activeSession && t.activeSession->status != WaiterTableStatus::available)
        bottom->addWidget(new TableTimerBadge(t.activeSession->seatedAt, t.activeSession->sessionDurationMinutes,
                                              d_.app.clock().now(), card));
    v->addLayout(bottom);
    return card;
}

void TablesPage::closeForm() {
    if (scrim_) {
        scrim_->hide();
        scrim_->deleteLater();
    }
}

QFrame *TablesPage::presentForm(const QString &name) {
    closeForm();
    auto *scrim = new QWidget(this);
    scrim->setObjectName(QStringLiteral("tables_scrim"));
    scrim->setAttribute(Qt::WA_StyledBackground);
    scrim->setStyleSheet(QStringLiteral("#tables_scrim{background:rgba(15,23,42,110);}"));
    scrim_ = scrim;
    auto *scroll = new QScrollArea(scrim);
    scroll->setObjectName(QStringLiteral("tables_form_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *form = new TablesCard;
    form->setObjectName(name);
    scroll->setWidget(form);
    scroll->viewport()->setAutoFillBackground(false);
    form_ = form;
    return form;
}

void TablesPage::placeForm() {
    if (!scrim_ || !form_) return;
    scrim_->setGeometry(rect());
    auto *scroll = scrim_->findChild<QScrollArea *>(QStringLiteral("tables_form_scroll"));
    const int w = std::min(440, width() - 24);
    form_->layout()->activate();
    const int h = std::min(form_->layout()->sizeHint().height() + 4, height() - 40);
    scroll->setGeometry((width() - w) / 2, std::max(20, (height() - h) / 2), w, h);
    scrim_->show();
    scrim_->raise();
}

int TablesPage::columnsForWidth() const { return std::max(2, (width() - 60) / 150); }

void TablesPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeForm();
    if (columns_ != 0 && columns_ != columnsForWidth()) rebuild();
}

void TablesPage::openTableForm(std::optional<TableModel> table, std::optional<QString> groupId) {
    const bool manage = d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"));
    QFrame *form = presentForm(QStringLiteral("table_form"));
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(16, 14, 16, 14);
    auto *title = new QLabel(table ? QStringLiteral("ویرایش میز") : QStringLiteral("میز جدید"), form);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    title->setFont(tf);
    v->addWidget(title);
    const auto field = [&](const QString &label, QWidget *input) {
        auto *l = new QLabel(label, form);
        v->addWidget(l);
        v->addWidget(input);
        input->setEnabled(manage);
    };
    auto *number = new QLineEdit(table ? table->tableNumber : QString(), form);
    number->setObjectName(QStringLiteral("table_form_number"));
    field(QStringLiteral("شماره میز *"), number);
    auto *name = new QLineEdit(table ? table->name.value_or(QString()) : QString(), form);
    name->setObjectName(QStringLiteral("table_form_name"));
    field(QStringLiteral("نام میز"), name);
    auto *capacity = new QSpinBox(form);
    capacity->setObjectName(QStringLiteral("table_form_capacity"));
    capacity->setRange(1, 50);
    capacity->setValue(table ? table->capacity.value_or(4) : 4);
    field(QStringLiteral("ظرفیت (نفر)"), capacity);
    auto *duration = new QSpinBox(form);
    duration->setObjectName(QStringLiteral("table_form_duration"));
    duration->setRange(15, 600);
    duration->setSingleStep(15);
    duration->setValue(table ? table->seatingDurationMinutes : 90);
    field(QStringLiteral("مدت نشستن (دقیقه)"), duration);
    auto *group = new QComboBox(form);
    group->setObjectName(QStringLiteral("table_form_group"));
    group->addItem(QStringLiteral("بدون گروه"), QString());
    for (const TableGroupModel &g : groups_)
        group->addItem(g.name, g.id);
    const QString chosen = table ? table->tableGroupId.value_or(QString()) : groupId.value_or(QString());
    group->setCurrentIndex(std::max(0, group->findData(chosen)));
    field(QStringLiteral("گروه میز"), group);
    auto *active = new QCheckBox(QStringLiteral("فعال"), form);
    active->setObjectName(QStringLiteral("table_form_active"));
    active->setChecked(table ? table->isActive : true);
    active->setEnabled(manage);
    v->addWidget(active);
    auto *error = new QLabel(form);
    error->setObjectName(QStringLiteral("table_form_error"));
    error->setStyleSheet(QStringLiteral("color:#DC2626;"));
    error->hide();
    v->addWidget(error);
    auto *buttons = new QHBoxLayout;
    auto *save = tablesButton(QStringLiteral("ثبت"), QStringLiteral("table_form_save"), form, AppButtonType::primary);
    save->setEnabled(manage);
    auto *cancel = tablesButton(QStringLiteral("انصراف"), QStringLiteral("table_form_cancel"), form);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    const std::optional<QString> id = table ? std::optional<QString>(table->id) : std::nullopt;
    connect(save, &QAbstractButton::clicked, this,
            [this, id] { common::spawn(saveTable(id), QStringLiteral("table")); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { closeForm(); });
    placeForm();
}

QCoro::Task<void> TablesPage::saveTable(std::optional<QString> id) {
    QPointer<QFrame> form = form_;
    if (!form) co_return;
    TablePayload payload;
    payload.tableNumber = form->findChild<QLineEdit *>(QStringLiteral("table_form_number"))->text().trimmed();
    const QString name = form->findChild<QLineEdit *>(QStringLiteral("table_form_name"))->text();
    if (!name.trimmed().isEmpty()) payload.name = name.trimmed();
    payload.capacity = form->findChild<QSpinBox *>(QStringLiteral("table_form_capacity"))->value();
    payload.seatingDurationMinutes = form->findChild<QSpinBox *>(QStringLiteral("table_form_duration"))->value();
    const QString group = form->findChild<QComboBox *>(QStringLiteral("table_form_group"))->currentData().toString();
    if (!group.isEmpty()) payload.tableGroupId = group;
    payload.isActive = form->findChild<QCheckBox *>(QStringLiteral("table_form_active"))->isChecked();
    payload.branchId = branchId();
    for (const TableGroupModel &g : groups_)
        if (g.id == group && !g.branchId.isEmpty()) payload.branchId = g.branchId;
    payload.venueId = d_.app.vendorContext().state().selectedVenueId;
    QPointer<TablesPage> self(this);
    std::exception_ptr failure;
    try {
        if (id)
            co_await d_.tables.update(*id, payload);
        else
            co_await d_.tables.create(payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        if (form) {
            auto *error = form->findChild<QLabel *>(QStringLiteral("table_form_error"));
            error->setText(fieldErrorOf(failure));
            error->show();
            placeForm();
        }
        co_return;
    }
    closeForm();
    co_await reload();
}

void TablesPage::openGroupForm(std::optional<TableGroupModel> group) {
    const bool manage = d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"));
    QFrame *form = presentForm(QStringLiteral("group_form"));
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(16, 14, 16, 14);
    auto *title = new QLabel(group ? QStringLiteral("ویرایش گروه") : QStringLiteral("گروه جدید"), form);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    title->setFont(tf);
    v->addWidget(title);
    auto *name = new QLineEdit(group ? group->name : QString(), form);
    name->setObjectName(QStringLiteral("group_form_name"));
    name->setEnabled(manage);
    v->addWidget(new QLabel(QStringLiteral("نام گروه *"), form));
    v->addWidget(name);
    auto *description = new QLineEdit(group ? group->description.value_or(QString()) : QString(), form);
    description->setObjectName(QStringLiteral("group_form_description"));
    description->setEnabled(manage);
    v->addWidget(new QLabel(QStringLiteral("توضیحات"), form));
    v->addWidget(description);
    auto *order = new QSpinBox(form);
    order->setObjectName(QStringLiteral("group_form_order"));
    order->setRange(0, 999);
    order->setValue(group ? group->sortOrder : static_cast<int>(groups_.size()) + 1);
    order->setEnabled(manage);
    v->addWidget(new QLabel(QStringLiteral("ترتیب نمایش"), form));
    v->addWidget(order);
    v->addWidget(new QLabel(QStringLiteral("منوهای این بخش"), form));
    auto *menus = new QWidget(form);
    menus->setObjectName(QStringLiteral("group_form_menus"));
    auto *menusLayout = new QVBoxLayout(menus);
    menusLayout->setContentsMargins(0, 0, 0, 0);
    v->addWidget(menus);
    auto *active = new QCheckBox(QStringLiteral("فعال"), form);
    active->setObjectName(QStringLiteral("group_form_active"));
    active->setChecked(group ? group->isActive : true);
    active->setEnabled(manage);
    v->addWidget(active);
    auto *error = new QLabel(form);
    error->setObjectName(QStringLiteral("group_form_error"));
    error->setStyleSheet(QStringLiteral("color:#DC2626;"));
    error->hide();
    v->addWidget(error);
    auto *buttons = new QHBoxLayout;
    auto *save = tablesButton(QStringLiteral("ثبت"), QStringLiteral("group_form_save"), form, AppButtonType::primary);
    save->setEnabled(manage);
    auto *cancel = tablesButton(QStringLiteral("انصراف"), QStringLiteral("group_form_cancel"), form);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    const std::optional<QString> id = group ? std::optional<QString>(group->id) : std::nullopt;
    connect(save, &QAbstractButton::clicked, this,
            [this, id] { common::spawn(saveGroup(id), QStringLiteral("group")); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { closeForm(); });
    placeForm();

    // The branch's menus to choose from.
    QSet<QString> linked;
    if (group)
        for (const TableGroupMenuModel &m : group->branchMenus)
            linked.insert(m.id);
    QPointer<QWidget> box(menus);
    QPointer<QFrame> formRef(form);
    const auto loadMenus = [this, box, formRef, linked, manage]() -> QCoro::Task<void> {
        try {
            const QString path = QStringLiteral("/v1/vendor/menus");
            const ApiResponse<> answer = co_await d_.app.cloud().apiClient().get(path);
            if (!box || !answer.data.is_array()) co_return;
            for (const Json &m : answer.data) {
                const QString menuId = QString::fromStdString(m.value("id", std::string()));
                auto *check = new QCheckBox(QString::fromStdString(m.value("name", std::string())), box);
                check->setObjectName(QStringLiteral("group_menu_") + menuId);
                check->setProperty("menuId", menuId);
                check->setChecked(linked.contains(menuId));
                check->setEnabled(manage);
                box->layout()->addWidget(check);
            }
            if (formRef) placeForm();
        } catch (...) {
        }
    };
    common::spawn(loadMenus, QStringLiteral("section menus"));
}

QCoro::Task<void> TablesPage::saveGroup(std::optional<QString> id) {
    QPointer<QFrame> form = form_;
    if (!form) co_return;
    TableGroupPayload payload;
    payload.name = form->findChild<QLineEdit *>(QStringLiteral("group_form_name"))->text().trimmed();
    const QString description = form->findChild<QLineEdit *>(QStringLiteral("group_form_description"))->text();
    if (!description.trimmed().isEmpty()) payload.description = description.trimmed();
    payload.sortOrder = form->findChild<QSpinBox *>(QStringLiteral("group_form_order"))->value();
    payload.isActive = form->findChild<QCheckBox *>(QStringLiteral("group_form_active"))->isChecked();
    for (QCheckBox *check : form->findChild<QWidget *>(QStringLiteral("group_form_menus"))->findChildren<QCheckBox *>())
        if (check->isChecked()) {
            TableGroupMenuModel m;
            m.id = check->property("menuId").toString();
            m.showOnline = true;
            payload.branchMenus.push_back(m);
        }
    payload.branchId = branchId();
    for (const TableGroupModel &g : groups_)
        if (id && g.id == *id && !g.branchId.isEmpty()) payload.branchId = g.branchId;
    payload.venueId = d_.app.vendorContext().state().selectedVenueId;
    QPointer<TablesPage> self(this);
    std::exception_ptr failure;
    try {
        if (id)
            co_await d_.groups.update(*id, payload);
        else
            co_await d_.groups.create(payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        if (form) {
            auto *error = form->findChild<QLabel *>(QStringLiteral("group_form_error"));
            error->setText(fieldErrorOf(failure));
            error->show();
            placeForm();
        }
        co_return;
    }
    closeForm();
    co_await reload();
}

void TablesPage::deleteTable(const TableModel &table) {
    if (!d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"))) return;
    QPointer<TablesPage> self(this);
    TablesRepository *repo = &d_.tables;
    const QString id = table.id;
    UndoDeleteManager::Request request;
    request.entityId = id;
    request.entityName = displayNameOf(table);
    request.entityType = QStringLiteral("table");
    request.onRemove = [self, id] {
        if (!self) return;
        self->hiddenTables_.insert(id);
        self->rebuild();
    };
    request.onRestore = [self, id] {
        if (!self) return;
        self->hiddenTables_.remove(id);
        self->rebuild();
    };
    request.onCommit = [self, repo, id]() -> QCoro::Task<void> {
        co_await repo->remove(id);
        if (self) co_await self->reload();
    };
    d_.app.undoDeleteManager().scheduleDelete(this, std::move(request));
}

void TablesPage::deleteGroup(const TableGroupModel &group) {
    if (!d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"))) return;
    QPointer<TablesPage> self(this);
    TableGroupsRepository *repo = &d_.groups;
    const QString id = group.id;
    UndoDeleteManager::Request request;
    request.entityId = id;
    request.entityName = group.name;
    request.entityType = QStringLiteral("table_group");
    request.onRemove = [self, id] {
        if (!self) return;
        self->hiddenGroups_.insert(id);
        self->rebuild();
    };
    request.onRestore = [self, id] {
        if (!self) return;
        self->hiddenGroups_.remove(id);
        self->rebuild();
    };
    request.onCommit = [self, repo, id]() -> QCoro::Task<void> {
        co_await repo->remove(id);
        if (self) co_await self->reload();
    };
    d_.app.undoDeleteManager().scheduleDelete(this, std::move(request));
}

} // namespace qiro::app::tables
