#include "features/tables/presentation/tables_page.h"

#include "features/tables/presentation/table_group_extras.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/ui_presentation/toast_service.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/tables_repository.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace qiro::app::tables {

namespace {

const QString kUngrouped = QStringLiteral("__ungrouped__");

QString displayNameOf(const TableModel &t) {
    if (t.name && !t.name->isEmpty()) return *t.name;
    return QStringLiteral("میز ") + t.tableNumber;
}

int occupiedSeatsOf(const TableModel &t) {
    if (!t.activeSession || t.activeSession->status == WaiterTableStatus::available) return 0;
    return t.activeSession->occupiedSeats;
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

// The dimmed page behind a form.
class TablesScrim : public QWidget {
public:
    explicit TablesScrim(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(15, 23, 42, 110));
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

int TableSeatIndicators::rowWidth(int capacity, int occupied) {
    capacity = std::max(1, capacity);
    const int shown = std::min(capacity, 8);
    const bool chip = capacity > 8 || occupied > capacity;
    return shown * 10 + (chip ? 26 : 0);
}

QSize TableSeatIndicators::sizeHint() const { return QSize(rowWidth(capacity_, occupied_), 12); }

void TableSeatIndicators::paint(QPainter &p, const QRectF &area, int capacity, int occupied, WaiterTableStatus status,
                                const QColor &emptyFill, const QColor &emptyBorder, bool rtl, QFont font) {
    capacity = std::max(1, capacity);
    const QColor c = statusColour(status);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const int shown = std::min(capacity, 8);
    for (int k = 1; k <= shown; ++k) {
        const double x = rtl ? area.right() - k * 10 + 1.5 : area.left() + (k - 1) * 10 + 1.5;
        const QRectF dot(x, area.top() + 2.5, 7, 7);
        if (k <= occupied) {
            p.setPen(QPen(c, 1.2));
            p.setBrush(c);
        } else {
            p.setPen(QPen(emptyBorder, 1.2));
            p.setBrush(emptyFill);
        }
        p.drawEllipse(dot);
    }
    const int extra = occupied > capacity ? occupied - capacity : capacity - shown;
    if (extra > 0) {
        QColor bg = c;
        bg.setAlphaF(0.15);
        const QRectF chip(rtl ? area.right() - shown * 10 - 26 : area.left() + shown * 10 + 2, area.top(), 24, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(chip, 4, 4);
        p.setPen(c);
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.drawText(chip, Qt::AlignCenter, common::toPersianDigits(QStringLiteral("+%1").arg(extra)));
    }
    p.restore();
}

void TableSeatIndicators::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QColor empty = t.colors.surfaceContainerHighest;
    empty.setAlphaF(0.7);
    QPainter p(this);
    paint(p, QRectF(rect()), capacity_, occupied_, status_, empty, t.colors.outlineVariant,
          layoutDirection() == Qt::RightToLeft, font());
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
    return common::toPersianDigits(text);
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

// ---- grid of table cards ----

namespace {
constexpr int kCardHeight = 84;
constexpr int kCardMinWidth = 140;
constexpr int kCardGap = 8;
} // namespace

TableGridView::TableGridView(std::vector<TableModel> tables, QDateTime now, QWidget *parent)
    : QWidget(parent), tables_(std::move(tables)), now_(std::move(now)) {
    setObjectName(QStringLiteral("tables_grid"));
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int TableGridView::columnsFor(int width) const { return std::max(2, (width + kCardGap) / (kCardMinWidth + kCardGap)); }

int TableGridView::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    const int rows = (static_cast<int>(tables_.size()) + columns - 1) / columns;
    return std::max(0, rows * kCardHeight + (rows - 1) * kCardGap);
}

QSize TableGridView::sizeHint() const { return QSize(600, heightForWidth(600)); }

QRect TableGridView::cardAt(int index, int width) const {
    const int columns = columnsFor(width);
    const int cardWidth = (width - (columns - 1) * kCardGap) / columns;
    const int row = index / columns, col = index % columns;
    const int x = layoutDirection() == Qt::RightToLeft ? width - (col + 1) * cardWidth - col * kCardGap
                                                       : col * (cardWidth + kCardGap);
    return QRect(x, row * (kCardHeight + kCardGap), cardWidth, kCardHeight);
}

QRect TableGridView::optionsIn(const QRect &card) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return QRect(rtl ? card.left() + 6 : card.right() - 28, card.top() + 6, 22, 22);
}

int TableGridView::indexAt(const QPoint &pos) const {
    for (int i = 0; i < static_cast<int>(tables_.size()); ++i)
        if (cardAt(i, width()).contains(pos)) return i;
    return -1;
}

bool TableGridView::hasTable(const QString &id) const {
    return std::any_of(tables_.begin(), tables_.end(), [&](const TableModel &t) { return t.id == id; });
}

QRect TableGridView::cardRect(const QString &id) const {
    for (int i = 0; i < static_cast<int>(tables_.size()); ++i)
        if (tables_[size_t(i)].id == id) return cardAt(i, width());
    return {};
}

QRect TableGridView::optionsRect(const QString &id) const {
    const QRect card = cardRect(id);
    return card.isNull() ? QRect() : optionsIn(card);
}

QString TableGridView::timerText(const QString &id) const {
    for (const TableModel &t : tables_) {
        if (t.id != id || !t.activeSession || t.activeSession->status == WaiterTableStatus::available) continue;
        const int elapsed = t.activeSession->seatedAt ? int(t.activeSession->seatedAt->secsTo(now_) / 60) : 0;
        return TableTimerBadge::remainingText(t.activeSession->sessionDurationMinutes, elapsed);
    }
    return {};
}

void TableGridView::paintEvent(QPaintEvent *event) {
    const ThemeData &theme = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont title = font();
    title.setPixelSize(13);
    title.setBold(true);
    QFont small = font();
    small.setPixelSize(11);
    QColor emptyFill = theme.colors.surfaceContainerHighest;
    emptyFill.setAlphaF(0.7);
    QColor muted = theme.colors.onSurfaceVariant;
    for (int i = 0; i < static_cast<int>(tables_.size()); ++i) {
        const QRect card = cardAt(i, width());
        if (!event->rect().intersects(card)) continue;
        const TableModel &t = tables_[size_t(i)];
        p.setPen(QPen(theme.dividerColor, 1));
        p.setBrush(theme.colors.surface);
        p.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QRect inner = card.adjusted(10, 8, -10, -8);
        // Title and the active dot.
        p.setFont(title);
        p.setPen(theme.colors.onSurface);
        const QString name = common::toPersianDigits(displayNameOf(t));
        const QRect options = optionsIn(card);
        QRect titleBox = inner;
        titleBox.setHeight(20);
        if (rtl)
            titleBox.setLeft(options.right() + 14);
        else
            titleBox.setRight(options.left() - 14);
        const QString shown = QFontMetrics(title).elidedText(name, Qt::ElideRight, titleBox.width());
        QRect drawnName;
        p.drawText(titleBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown, &drawnName);
        const QRectF dot(rtl ? drawnName.left() - 10 : drawnName.right() + 4, titleBox.center().y() - 3, 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(t.isActive ? QColor(0x2E, 0x9C, 0x8C) : theme.colors.outline);
        p.drawEllipse(dot);
        // The options corner.
        QColor tint = theme.colors.primary;
        tint.setAlphaF(0.08);
        p.setBrush(tint);
        p.drawRoundedRect(options, 6, 6);
        p.setPen(muted);
        p.setFont(title);
        p.drawText(options, Qt::AlignCenter, QStringLiteral("⋮"));
        // The number, when a name hides it.
        if (t.name && !t.name->isEmpty() && *t.name != QStringLiteral("میز ") + t.tableNumber) {
            p.setFont(small);
            p.setPen(muted);
            p.drawText(QRect(inner.left(), inner.top() + 22, inner.width(), 16),
                       Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                       common::toPersianDigits(QStringLiteral("شماره: ") + t.tableNumber));
        }
        // Seats and the seating timer.
        const QRect bottom(inner.left(), inner.bottom() - 16, inner.width(), 16);
        const WaiterTableStatus status = t.activeSession ? t.activeSession->status : WaiterTableStatus::available;
        if (t.capacity) {
            const int w = TableSeatIndicators::rowWidth(*t.capacity, occupiedSeatsOf(t));
            const QRectF seats(rtl ? bottom.right() - w : bottom.left(), bottom.top() + 2, w, 12);
            TableSeatIndicators::paint(p, seats, *t.capacity, occupiedSeatsOf(t), status, emptyFill,
                                       theme.colors.outlineVariant, rtl, font());
        }
        const QString timer = timerText(t.id);
        if (!timer.isEmpty()) {
            const int elapsed = t.activeSession->seatedAt ? int(t.activeSession->seatedAt->secsTo(now_) / 60) : 0;
            const auto state = TableTimerBadge::stateFor(t.activeSession->sessionDurationMinutes - elapsed);
            const QColor colour = state == TableTimerBadge::State::overdue   ? AppTheme::light().status.danger
                                  : state == TableTimerBadge::State::warning ? AppTheme::light().status.warning
                                                                             : muted;
            QFont badgeFont = small;
            badgeFont.setBold(true);
            const int w = QFontMetrics(badgeFont).horizontalAdvance(timer) + 12;
            const QRectF badge(rtl ? bottom.left() : bottom.right() - w, bottom.top(), w, 17);
            QColor fill = colour;
            fill.setAlphaF(state == TableTimerBadge::State::normal ? 0.12 : 0.15);
            p.setPen(state == TableTimerBadge::State::overdue ? QPen(QColor(239, 68, 68, 128), 1.1) : Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(badge, 8, 8);
            p.setFont(badgeFont);
            p.setPen(colour);
            p.drawText(badge, Qt::AlignCenter, timer);
        }
    }
}

void TableGridView::mouseMoveEvent(QMouseEvent *event) {
    setCursor(indexAt(event->pos()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TableGridView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const int index = indexAt(event->pos());
    if (index < 0) return;
    const TableModel table = tables_[size_t(index)];
    const QRect card = cardAt(index, width());
    if (optionsIn(card).contains(event->pos())) {
        if (onOptions) onOptions(table, QRect(mapToGlobal(card.topLeft()), card.size()));
        return;
    }
    if (onTap) onTap(table);
}

// ---- page ----

TablesPage::TablesPage(TablesPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("tables_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("مدیریت میزها و بخش‌ها"), this);
    title->setObjectName(QStringLiteral("tables_title"));
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    auto *titleRow = new QHBoxLayout;
    // Narrow: the locations section's pages, this one marked.
    titleRow->addWidget(locationSidebarButton(
        QStringLiteral("/tables"), [this] { return d_.app.router(); }, this));
    titleRow->addWidget(title, 1);
    outer->addLayout(titleRow);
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
    // Waiter mode, for those who may take orders at the tables; shown while no search runs.
    if (d_.app.vendorContext().state().canAccessWaiterMode()) {
        auto *banner = new TablesCard(this);
        banner->setObjectName(QStringLiteral("tables_waiter_banner"));
        auto *bh = new QBoxLayout(QBoxLayout::LeftToRight, banner);
        waiterBannerLayout_ = bh;
        bh->setContentsMargins(14, 10, 14, 10);
        auto *texts = new QVBoxLayout;
        auto *bt = new QLabel(QStringLiteral("حالت سفارشگیری"), banner);
        QFont bf = bt->font();
        bf.setBold(true);
        bf.setPixelSize(14);
        bt->setFont(bf);
        texts->addWidget(bt);
        auto *bd = new QLabel(QStringLiteral("وضعیت میزها را ببینید، مهمان بنشانید و پای میز سفارش بگیرید."), banner);
        bd->setWordWrap(true);
        texts->addWidget(bd);
        bh->addLayout(texts, 1);
        auto *open = tablesButton(QStringLiteral("ورود به حالت گارسون"), QStringLiteral("tables_waiter_open"), banner,
                                  AppButtonType::primary);
        bh->addWidget(open);
        connect(open, &QAbstractButton::clicked, this, [this] {
            const std::vector<BranchLookupItem> *branches = d_.app.branchesLookup().valueOrNull();
            const int count = branches ? static_cast<int>(branches->size()) : 2;
            d_.app.interactionTracker().trackClick(QStringLiteral("waiter_mode_launch"), QStringLiteral("navigation"));
            if (Router *router = d_.app.router()) router->go(waiterPathFor(count));
        });
        banner->setMaximumWidth(1408);
        outer->addWidget(banner);
        waiterBanner_ = banner;
    }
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

    connect(search_, &QLineEdit::textChanged, this, [this] {
        if (waiterBanner_) waiterBanner_->setVisible(search_->text().isEmpty());
        common::spawn(reload(), QStringLiteral("tables"));
    });
    connect(addGroup, &QAbstractButton::clicked, this, [this] { openGroupForm(std::nullopt); });
    connect(addTable, &QAbstractButton::clicked, this, [this] { openTableForm(std::nullopt); });
    common::spawn(reload(), QStringLiteral("tables"));
}

QString TablesPage::waiterPathFor(int branchCount) {
    return branchCount < 2 ? QStringLiteral("/waiter") : QStringLiteral("/waiter/select-branch");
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
    clearLayout(sectionsLayout_);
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
    // Waiter mode's card leads the list while nothing is searched.
    if (d_.launchCard && search_->text().isEmpty())
        if (QWidget *card = d_.launchCard(sections_)) sectionsLayout_->addWidget(card, 0, Qt::AlignLeading);
    const int total = total_ - (static_cast<int>(tables_.size()) - shownTables);
    count_->setText(common::toPersianDigits(QStringLiteral("%1 گروه، %2 میز").arg(groups.size()).arg(total)));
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
    auto *chip = new QLabel(common::toPersianDigits(QStringLiteral("%1 میز").arg(tables.size())), card);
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
        auto *edit = tablesButton(QStringLiteral("ویرایش"), QStringLiteral("section_edit"), card);
        auto *del =
            tablesButton(QStringLiteral("حذف"), QStringLiteral("section_delete"), card, AppButtonType::dangerText);
        auto *add = tablesButton(QStringLiteral("افزودن میز"), QStringLiteral("section_add_table"), card);
        connect(edit, &QAbstractButton::clicked, this, [this, g] { openGroupForm(g); });
        connect(del, &QAbstractButton::clicked, this, [this, g] { deleteGroup(g); });
        connect(add, &QAbstractButton::clicked, this, [this, g] { openTableForm(std::nullopt, g.id); });
        QFont small = add->font();
        small.setPixelSize(12);
        small.setBold(true);
        for (AppButton *b : {add, edit, del}) {
            b->setLabelFont(small);
            b->setHeight(30);
        }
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
        if (tables.empty()) {
            auto *none = new QLabel(group ? QStringLiteral("هنوز میزی به این گروه اضافه نشده است.")
                                          : QStringLiteral("میز بدون گروهی وجود ندارد."),
                                    card);
            v->addWidget(none);
        } else {
            auto *grid = new TableGridView(tables, d_.app.clock().now(), card);
            grid->onTap = [this](const TableModel &t) { openTableForm(t); };
            grid->onOptions = [this](const TableModel &t, const QRect &at) { showTableOptions(t, at); };
            v->addWidget(grid);
        }
    }
    return card;
}

void TablesPage::showTableOptions(const TableModel &table, const QRect &globalCard) {
    closeForm();
    // A clear layer that closes the menu on a tap outside it.
    auto *scrim = new QWidget(this);
    scrim->setObjectName(QStringLiteral("tables_options_layer"));
    scrim->setGeometry(rect());
    scrim_ = scrim;
    auto *menu = new TablesCard(scrim);
    menu->setObjectName(QStringLiteral("table_options"));
    auto *v = new QVBoxLayout(menu);
    v->setContentsMargins(8, 8, 8, 8);
    auto *edit =
        tablesButton(QStringLiteral("ویرایش میز"), QStringLiteral("table_option_edit"), menu, AppButtonType::text);
    auto *del =
        tablesButton(QStringLiteral("حذف میز"), QStringLiteral("table_option_delete"), menu, AppButtonType::dangerText);
    v->addWidget(edit);
    v->addWidget(del);
    const TableModel copy = table;
    connect(edit, &QAbstractButton::clicked, this, [this, copy] {
        closeForm();
        openTableForm(copy);
    });
    connect(del, &QAbstractButton::clicked, this, [this, copy] {
        closeForm();
        deleteTable(copy);
    });
    menu->setFixedWidth(170);
    menu->adjustSize();
    const QRect card(mapFromGlobal(globalCard.topLeft()), globalCard.size());
    const int x = std::clamp(card.center().x() - menu->width() / 2, 8, std::max(8, width() - menu->width() - 8));
    const int y = card.bottom() + 4 + menu->height() < height() ? card.bottom() + 4 : card.top() - menu->height() - 4;
    menu->move(x, std::max(8, y));
    scrim->installEventFilter(this);
    scrim->show();
    scrim->raise();
}

bool TablesPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == scrim_ && scrim_->objectName() == QLatin1String("tables_options_layer") &&
        event->type() == QEvent::MouseButtonPress) {
        closeForm();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TablesPage::closeForm() {
    if (scrim_) {
        scrim_->hide();
        scrim_->deleteLater();
    }
}

QFrame *TablesPage::presentForm(const QString &name) {
    closeForm();
    auto *scrim = new TablesScrim(this);
    scrim->setObjectName(QStringLiteral("tables_scrim"));
    scrim_ = scrim;
    auto *scroll = new QScrollArea(scrim);
    scroll->setObjectName(QStringLiteral("tables_form_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    auto *form = new TablesCard;
    form->setObjectName(name);
    scroll->setWidget(form);
    // The scroll area fills its widget with the window colour: the card's
    // rounded corners would show it.
    form->setAutoFillBackground(false);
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
    // The form's menu dialog stays above it.
    for (QWidget *dialog : findChildren<QWidget *>(QStringLiteral("section_menu_dialog"), Qt::FindDirectChildrenOnly))
        dialog->raise();
}

void TablesPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // On a phone-wide window the banner's button goes under its text.
    if (waiterBannerLayout_)
        waiterBannerLayout_->setDirection(width() < 600 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    placeForm();
    if (scrim_ && scrim_->objectName() == QLatin1String("tables_options_layer")) closeForm();
}

std::function<void()> TablesPage::addFormFooter(QFrame *form, QVBoxLayout *v, const QString &prefix, bool manage,
                                                std::function<bool()> dirty, std::function<void()> save) {
    auto *footer = new QWidget(form);
    auto *buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto *saveButton =
        tablesButton(QStringLiteral("ثبت"), prefix + QStringLiteral("_save"), footer, AppButtonType::primary);
    auto *cancel = tablesButton(QStringLiteral("انصراف"), prefix + QStringLiteral("_cancel"), footer);
    buttons->addWidget(saveButton);
    buttons->addWidget(cancel);
    v->addWidget(footer);
    // The discard question takes the footer's place when a changed form is cancelled.
    auto *discard = new QWidget(form);
    discard->setObjectName(prefix + QStringLiteral("_discard"));
    auto *dv = new QVBoxLayout(discard);
    dv->setContentsMargins(0, 4, 0, 0);
    auto *discardTitle = new QLabel(QStringLiteral("خروج بدون ذخیره"), discard);
    QFont df = discardTitle->font();
    df.setBold(true);
    discardTitle->setFont(df);
    dv->addWidget(discardTitle);
    auto *discardText = new QLabel(
        QStringLiteral("تغییرات شما ذخیره نخواهد شد مگر اینکه دکمه ثبت را بزنید. آیا از لغو تغییرات اطمینان دارید؟"),
        discard);
    discardText->setWordWrap(true);
    dv->addWidget(discardText);
    auto *dh = new QHBoxLayout;
    auto *leave = tablesButton(QStringLiteral("لغو تغییرات"), prefix + QStringLiteral("_discard_confirm"), discard,
                               AppButtonType::danger);
    auto *stay = tablesButton(QStringLiteral("ادامه ویرایش"), prefix + QStringLiteral("_discard_cancel"), discard);
    dh->addWidget(leave);
    dh->addWidget(stay);
    dv->addLayout(dh);
    discard->hide();
    v->addWidget(discard);
    const std::function<void()> refresh = [saveButton, manage, dirty] { saveButton->setEnabled(manage && dirty()); };
    refresh();
    connect(saveButton, &QAbstractButton::clicked, this, save);
    connect(cancel, &QAbstractButton::clicked, this, [this, dirty, footer, discard] {
        if (!dirty()) {
            closeForm();
            return;
        }
        footer->hide();
        discard->show();
        placeForm();
    });
    connect(leave, &QAbstractButton::clicked, this, [this] { closeForm(); });
    connect(stay, &QAbstractButton::clicked, this, [this, footer, discard] {
        discard->hide();
        footer->show();
        placeForm();
    });
    return refresh;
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
        // The app's input style reaches a spin box's inner field only: frame the box like the fields.
        if (qobject_cast<QSpinBox *>(input))
            input->setStyleSheet(
                QStringLiteral("QSpinBox{border:1px solid rgba(148,163,184,110);border-radius:12px;padding:4px 8px;"
                               "background:transparent;min-height:30px;}"
                               "QSpinBox QLineEdit{border:none;padding:0;background:transparent;}"));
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
    // Saving waits for a change from what the form opened with.
    struct Snapshot {
        QString number;
        QString name;
        int capacity;
        int duration;
        int group;
        bool active;
    };
    const Snapshot initial{number->text(),    name->text(),          capacity->value(),
                           duration->value(), group->currentIndex(), active->isChecked()};
    const std::function<bool()> dirty = [=] {
        return number->text() != initial.number || name->text() != initial.name ||
               capacity->value() != initial.capacity || duration->value() != initial.duration ||
               group->currentIndex() != initial.group || active->isChecked() != initial.active;
    };
    const std::optional<QString> id = table ? std::optional<QString>(table->id) : std::nullopt;
    const std::function<void()> refresh =
        addFormFooter(form, v, QStringLiteral("table_form"), manage, dirty,
                      [this, id] { common::spawn(saveTable(id), QStringLiteral("table")); });
    connect(number, &QLineEdit::textChanged, form, refresh);
    connect(name, &QLineEdit::textChanged, form, refresh);
    connect(capacity, &QSpinBox::valueChanged, form, refresh);
    connect(duration, &QSpinBox::valueChanged, form, refresh);
    connect(group, &QComboBox::currentIndexChanged, form, refresh);
    connect(active, &QCheckBox::toggled, form, refresh);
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
            error->setText(userMessage(failure, UserMessageDetail::firstField));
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
    // Carried into the payload, never shown: sections are ordered elsewhere.
    order->hide();
    auto *active = new QCheckBox(QStringLiteral("فعال"), form);
    active->setObjectName(QStringLiteral("group_form_active"));
    active->setChecked(group ? group->isActive : true);
    active->setEnabled(manage);
    v->addWidget(active);
    // The branch menus and the printer assignments.
    QString groupBranch = branchId();
    if (group && !group->branchId.isEmpty()) groupBranch = group->branchId;
    auto *extras = new SectionExtras(d_.app, groupBranch, group, manage, this, form);
    QPointer<TablesPage> page(this);
    extras->onResized = [page] {
        if (page) page->placeForm();
    };
    v->addWidget(extras);
    auto *error = new QLabel(form);
    error->setObjectName(QStringLiteral("group_form_error"));
    error->setStyleSheet(QStringLiteral("color:#DC2626;"));
    error->hide();
    v->addWidget(error);
    // Saving waits for a change from what the form opened with.
    struct Snapshot {
        QString name;
        QString description;
        bool active;
    };
    const Snapshot initial{name->text(), description->text(), active->isChecked()};
    QPointer<SectionExtras> extrasRef(extras);
    const std::function<bool()> dirty = [=] {
        return name->text() != initial.name || description->text() != initial.description ||
               active->isChecked() != initial.active || (extrasRef && extrasRef->changed());
    };
    const std::optional<QString> id = group ? std::optional<QString>(group->id) : std::nullopt;
    const std::function<void()> refresh =
        addFormFooter(form, v, QStringLiteral("group_form"), manage, dirty,
                      [this, id] { common::spawn(saveGroup(id), QStringLiteral("group")); });
    connect(name, &QLineEdit::textChanged, form, refresh);
    connect(description, &QLineEdit::textChanged, form, refresh);
    connect(active, &QCheckBox::toggled, form, refresh);
    extras->onChanged = refresh;
    placeForm();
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
    if (auto *extras = form->findChild<SectionExtras *>(QStringLiteral("group_form_extras"))) {
        payload.branchMenus = extras->menusForPayload();
        // Always sent: none clears the section's assignments.
        payload.printers = extras->printersForPayload();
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
            error->setText(userMessage(failure, UserMessageDetail::firstField));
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
