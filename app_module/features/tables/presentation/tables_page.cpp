#include "features/tables/presentation/tables_page.h"

#include "features/tables/presentation/table_group_extras.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_online_notifier.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/state/paged_list.h"
#include "core/state/realtime_clock.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "core/ui_presentation/toast_service.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/table_mutations.h"
#include "features/tables/data/tables_repository.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_motion.h"
#include "shared/components/app_switch.h"
#include "shared/components/forms/form_number_field.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/nav_icons.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/paged_list_page.h"
#include "shared/components/search_select.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_picker.h"
#include "shared/responsive/bottom_bar_overlap.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_layer.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSequentialAnimationGroup>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <map>

namespace qiro::app::tables {

namespace {

const QString kUngrouped = QStringLiteral("__ungrouped__");
// A section's opening: the panel, then its cells.
constexpr int kSectionExpandMs = 240;
constexpr int kSectionItemsMs = 320;
constexpr int kSectionItemsReverseMs = 220;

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

// A header that runs `onTap` on a click outside its buttons.
class TablesTapArea : public QWidget {
public:
    explicit TablesTapArea(QWidget *parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }
    std::function<void()> onTap;

protected:
    // Taken, so the release comes back here.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    }
};

// One of the app's line icons in the muted text colour.
class TablesGlyph : public QWidget {
public:
    TablesGlyph(AppIcon icon, int size, QWidget *parent) : QWidget(parent), icon_(icon) { setFixedSize(size, size); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcons::paint(p, icon_, QRectF(rect()), AppTheme::of(this).colors.onSurfaceVariant,
                        layoutDirection() == Qt::RightToLeft);
    }

private:
    AppIcon icon_;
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

TableGridView::~TableGridView() = default;

void TableGridView::followClock(RealtimeClock &clock) {
    // Listening ends with the grid; the clock stops once no one listens.
    clock.listen(this, [this](const QDateTime &now) {
        now_ = now;
        const bool seated = std::any_of(tables_.begin(), tables_.end(), [](const TableModel &t) {
            return t.activeSession && t.activeSession->status != WaiterTableStatus::available;
        });
        if (seated) update();
    });
}

void TableGridView::setEntrance(qreal progress, bool leaving) {
    entrance_ = std::clamp(progress, 0.0, 1.0);
    leaving_ = leaving && entrance_ < 1;
    update();
}

TableGridView::CellEntrance TableGridView::cellEntrance(int index, int cells, qreal progress, bool leaving) {
    const qreal step = 0.45 / std::max(cells, 1);
    const qreal start = std::clamp((leaving ? cells - index - 1 : index) * step, 0.0, 0.55);
    const auto local = [&](qreal length) {
        const qreal end = std::min(start + length, 1.0);
        return end <= start ? 1.0 : std::clamp((progress - start) / (end - start), 0.0, 1.0);
    };
    const qreal moved =
        QEasingCurve(leaving ? QEasingCurve::InBack : QEasingCurve::OutBack).valueForProgress(local(0.45));
    CellEntrance e;
    e.scale = 0.65 + 0.35 * moved;
    e.rise = 0.16 * (1 - moved);
    e.opacity = QEasingCurve(leaving ? QEasingCurve::InCubic : QEasingCurve::OutCubic).valueForProgress(local(0.28));
    return e;
}

void TableGridView::paintCellEntrance(QPainter &p, int index, const QRect &card) const {
    if (entrance_ >= 1) return;
    const CellEntrance e = cellEntrance(index, cells(), entrance_, leaving_);
    p.setOpacity(e.opacity);
    const QPointF centre = QRectF(card).center();
    p.translate(centre.x(), centre.y() + e.rise * card.height());
    p.scale(e.scale, e.scale);
    p.translate(-centre.x(), -centre.y());
}

std::pair<int, double> TableGridView::columnsAndRatio(int width) {
    if (width > 650) return {4, 1.75};
    if (width > 420) return {3, 1.65};
    return {2, 1.55};
}

int TableGridView::heightForWidth(int width) const { return std::min(fullHeightForWidth(width), maximumHeight()); }

int TableGridView::fullHeightForWidth(int width) const {
    const auto [columns, ratio] = columnsAndRatio(width);
    const int rows = (cells() + columns - 1) / columns;
    const int cardWidth = (width - (columns - 1) * kCardGap) / columns;
    const int cardHeight = static_cast<int>(std::lround(cardWidth / ratio));
    return std::max(0, rows * cardHeight + (rows - 1) * kCardGap);
}

QSize TableGridView::sizeHint() const { return QSize(600, heightForWidth(600)); }

QRect TableGridView::cardAt(int index, int width) const {
    const auto [columns, ratio] = columnsAndRatio(width);
    const int cardWidth = (width - (columns - 1) * kCardGap) / columns;
    const int cardHeight = static_cast<int>(std::lround(cardWidth / ratio));
    const int row = index / columns, col = index % columns;
    const int x = layoutDirection() == Qt::RightToLeft ? width - (col + 1) * cardWidth - col * kCardGap
                                                       : col * (cardWidth + kCardGap);
    return QRect(x, row * (cardHeight + kCardGap), cardWidth, cardHeight);
}

QRect TableGridView::optionsIn(const QRect &card) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return QRect(rtl ? card.left() + 6 : card.right() - 28, card.top() + 6, 22, 22);
}

QRect TableGridView::addRect() const { return onAdd ? cardAt(static_cast<int>(tables_.size()), width()) : QRect(); }

int TableGridView::indexAt(const QPoint &pos) const {
    for (int i = 0; i < cells(); ++i)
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
        p.save();
        paintCellEntrance(p, i, card);
        const TableModel &t = tables_[size_t(i)];
        p.setPen(QPen(theme.dividerColor, 1));
        p.setBrush(theme.colors.surface);
        p.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QRect inner = card.adjusted(10, 8, -10, -8);
        // The top row: the table's sign, the active dot, and the options corner at the far end.
        const QRect options = optionsIn(card);
        const QRectF icon(rtl ? inner.right() - 18 : inner.left(), options.center().y() - 9, 18, 18);
        paintNavGlyph(p, NavGlyph::tableRestaurant, icon, muted);
        const QRectF dot(rtl ? icon.left() - 10 : icon.right() + 4, icon.center().y() - 3, 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(t.isActive ? QColor(0x2E, 0x9C, 0x8C) : theme.colors.outline);
        p.drawEllipse(dot);
        // The title under it, one line.
        p.setFont(title);
        p.setPen(theme.colors.onSurface);
        const QString name = common::toPersianDigits(displayNameOf(t));
        const QRect titleBox(inner.left(), options.bottom() + 2, inner.width(), 20);
        const QString shown = QFontMetrics(title).elidedText(name, Qt::ElideRight, titleBox.width());
        p.drawText(titleBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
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
            p.drawText(QRect(inner.left(), titleBox.bottom() + 1, inner.width(), 16),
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
            const QColor colour = state == TableTimerBadge::State::overdue   ? theme.status.danger
                                  : state == TableTimerBadge::State::warning ? theme.status.warning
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
        p.restore();
    }
    if (onAdd) {
        // The last cell adds a table to the section.
        const QRect card = addRect();
        p.save();
        paintCellEntrance(p, static_cast<int>(tables_.size()), card);
        QColor tint = theme.colors.primary;
        tint.setAlphaF(0.12);
        QColor edge = theme.colors.primary;
        edge.setAlphaF(0.35);
        p.setPen(QPen(edge, 1.1));
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(card).adjusted(0.55, 0.55, -0.55, -0.55), 12, 12);
        QFont label = font();
        label.setPixelSize(12);
        label.setBold(true);
        const int lineH = QFontMetrics(label).height();
        const int top = card.center().y() - (20 + 4 + lineH) / 2;
        AppIcons::paint(p, AppIcon::add, QRectF(card.center().x() - 10, top, 20, 20), theme.colors.primary, rtl);
        p.setFont(label);
        p.setPen(theme.colors.primary);
        p.drawText(QRect(card.left(), top + 24, card.width(), lineH), Qt::AlignCenter, QStringLiteral("افزودن میز"));
        p.restore();
    }
}

void TableGridView::mouseMoveEvent(QMouseEvent *event) {
    setCursor(indexAt(event->pos()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TableGridView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const int index = indexAt(event->pos());
    if (index < 0) return;
    if (index >= static_cast<int>(tables_.size())) {
        if (onAdd) onAdd();
        return;
    }
    const TableModel table = tables_[size_t(index)];
    const QRect card = cardAt(index, width());
    if (optionsIn(card).contains(event->pos())) {
        if (onOptions) onOptions(table);
        return;
    }
    if (onTap) onTap(table);
}

// ---- page ----

namespace {

// The page's sections for what one load read: a table goes to the section of
// its group; one whose group the list does not hold (a search left it out)
// shows in none; tables of no group close the list.
// A fresher first page in place of the one a load read; the later pages stay.
void withFirstPage(TablesLoaded &loaded, const TablesPageResult &page) {
    std::vector<TableModel> tables = page.tables;
    const auto later = static_cast<std::ptrdiff_t>(std::min(loaded.firstPage, loaded.tables.size()));
    tables.insert(tables.end(), loaded.tables.begin() + later, loaded.tables.end());
    loaded.tables = std::move(tables);
    loaded.firstPage = page.tables.size();
    loaded.total = std::max(static_cast<int>(page.meta.total.value_or(qint64(loaded.tables.size()))),
                            static_cast<int>(loaded.tables.size()));
}

PageAnswer<TablesSection> sectionsAnswer(const TablesLoaded &loaded) {
    QList<TablesSection> sections;
    std::vector<TableModel> ungrouped;
    for (const TableGroupModel &g : loaded.groups) {
        TablesSection section;
        section.id = g.id;
        section.group = g;
        sections << section;
    }
    for (const TableModel &t : loaded.tables) {
        if (!t.tableGroupId || t.tableGroupId->isEmpty()) {
            ungrouped.push_back(t);
            continue;
        }
        for (TablesSection &section : sections)
            if (section.id == *t.tableGroupId) section.tables.push_back(t);
    }
    if (!ungrouped.empty()) {
        TablesSection section;
        section.id = kUngrouped;
        section.tables = std::move(ungrouped);
        sections << section;
    }
    const Json meta = Json::object({{"current_page", 1}, {"last_page", 1}, {"total", loaded.total}});
    return PageAnswer<TablesSection>{sections, meta, false};
}

} // namespace

TablesPage::TablesPage(TablesPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("tables_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(10);
    if (!d_.app.vendorContext().state().canView(QStringLiteral("tables"))) {
        auto *denied = new UnauthorizedPageView(QStringLiteral("میزها و سالن"), [this] {
            if (Router *router = d_.app.router()) router->go(QStringLiteral("/dashboard"));
        });
        denied->setObjectName(QStringLiteral("tables_unauthorized"));
        outer->addWidget(denied);
        return;
    }
    outer->setContentsMargins(0, 0, 0, 0);
    auto *header = new QWidget;
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(16, 12, 16, 0);
    hv->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("مدیریت میزها و بخش‌ها"), header);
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
    hv->addLayout(titleRow);
    AppPageHeaderSearchBar::Params sp;
    sp.hintText = QStringLiteral("جستجو در نام گروه یا شماره میز...");
    sp.height = 44;
    sp.insets = QMargins(0, 0, 0, 0);
    auto *searchBar = new AppPageHeaderSearchBar(std::move(sp), header);
    searchBar->setObjectName(QStringLiteral("tables_search_bar"));
    search_ = searchBar->field();
    search_->setObjectName(QStringLiteral("tables_search"));
    hv->addWidget(searchBar);
    // The branch and venue choice, where there is one to make.
    if (d_.branchRow)
        if (QWidget *row = d_.branchRow(header)) hv->addWidget(row);
    countRow_ = new QWidget;
    auto *countRow = new QHBoxLayout(countRow_);
    countRow->setContentsMargins(0, 0, 0, 0);
    count_ = new QLabel(countRow_);
    count_->setObjectName(QStringLiteral("tables_count"));
    countRow->addWidget(count_, 1);
    toggleAll_ =
        tablesButton(QStringLiteral("بستن همه"), QStringLiteral("tables_toggle_all"), countRow_, AppButtonType::text);
    toggleAll_->setHeight(30);
    countRow->addWidget(toggleAll_);
    connect(toggleAll_, &QAbstractButton::clicked, this, [this] { toggleAll(); });
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("tables_status"));
    status_->setWordWrap(true);
    status_->setContentsMargins(16, 0, 16, 0);
    status_->hide();
    // Waiter mode's compact card leads the list while nothing is searched
    // (the card itself shows nothing to those who may not use waiter mode).
    if (d_.launchCard)
        if (QWidget *card = d_.launchCard(nullptr)) {
            launchCard_ = new QWidget;
            launchCard_->setObjectName(QStringLiteral("tables_launch_card"));
            auto *row = new QHBoxLayout(launchCard_);
            row->setContentsMargins(16, 0, 16, 0);
            row->addWidget(card, 1, Qt::AlignLeading);
        }

    // Both lists for one search: the groups, then every page of tables, as
    // sections; the count keeps the cloud's total.
    loaded_ = std::make_shared<TablesLoaded>();
    TablesRepository *tablesRepo = &d_.tables;
    TableGroupsRepository *groupsRepo = &d_.groups;
    const std::shared_ptr<TablesLoaded> into = loaded_;
    const QPointer<TablesPage> self(this);
    const PagedList<TablesSection, QString>::Fetch fetch =
        [tablesRepo, groupsRepo, into, self](QString search, int) -> QCoro::Task<PageAnswer<TablesSection>> {
        const QString branch = self ? self->branchId() : QString();
        const std::optional<QString> branchArg = branch.isEmpty() ? std::nullopt : std::optional<QString>(branch);
        TablesLoaded now;
        now.search = search;
        now.groups = co_await groupsRepo->list(branchArg, search);
        // A first page the cache answered is corrected when the cloud's comes
        // in: into this load while it still reads later pages, else into the list.
        struct Fresh {
            bool done = false;
            std::optional<TablesPageResult> early;
        };
        const auto state = std::make_shared<Fresh>();
        const TablesRepository::FreshPage fresh = [self, into, search, branch, state](const TablesPageResult &page) {
            if (!state->done) {
                state->early = page;
                return;
            }
            if (!self || !self->pages_ || self->pages_->query() != search || self->branchId() != branch) return;
            if (into->search != search) return;
            withFirstPage(*into, page);
            self->pages_->showFirstPage(sectionsAnswer(*into));
        };
        for (int page = 1; page <= 100; ++page) {
            const TablesRepository::FreshPage none;
            const TablesRepository::FreshPage onFresh = page == 1 ? fresh : none;
            const TablesPageResult result = co_await tablesRepo->list(branchArg, page, std::nullopt, search, onFresh);
            now.tables.insert(now.tables.end(), result.tables.begin(), result.tables.end());
            if (page == 1) now.firstPage = result.tables.size();
            now.total = static_cast<int>(result.meta.total.value_or(static_cast<qint64>(now.tables.size())));
            const qint64 last = result.meta.lastPage.value_or(page);
            if (page >= last) break;
            if (result.tables.empty()) {
                now.partial = QStringLiteral("فقط بخشی از میزها دریافت شد؛ دوباره تلاش کنید.");
                break;
            }
        }
        now.total = std::max(now.total, static_cast<int>(now.tables.size()));
        state->done = true;
        if (state->early) withFirstPage(now, *state->early);
        *into = std::move(now);
        co_return sectionsAnswer(*into);
    };
    pages_ = std::make_unique<PagedList<TablesSection, QString>>(fetch, PageWithoutMeta::NoMore, QString());
    connect(pages_.get(), &AsyncStateBase::changed, this, [this] { listChanged(); });

    PagedListPage::Params lp;
    lp.name = QStringLiteral("tables");
    lp.header = header;
    if (launchCard_) lp.above << launchCard_;
    lp.above << status_;
    lp.rowsHeader = countRow_;
    lp.errorTitle = QStringLiteral("خطا در دریافت اطلاعات میزها و گروه‌ها:");
    lp.emptyTitle = QStringLiteral("گروه میزی یافت نشد");
    lp.emptyDescription =
        QStringLiteral("برای دسته‌بندی و تعریف میزها، ابتدا اولین گروه میز "
                       "خود (مانند سالن اصلی، تراس، VIP) را ایجاد کنید.");
    lp.emptyIcon = AppIcon::grid;
    lp.emptyActionLabel = QStringLiteral("افزودن گروه میز");
    lp.onEmptyAction = [self] {
        if (self) self->openGroupForm(std::nullopt);
    };
    // Three sections in outline while the first load runs.
    auto *skeleton = new AppSkeletonGroup(nullptr, 1500);
    skeleton->setObjectName(QStringLiteral("tables_skeleton"));
    auto *sv = new QVBoxLayout(skeleton);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(12);
    sv->addWidget(new AppSkeleton(84, 16, SkeletonShape::roundedRectangle, CornerRadii::all(6), 0, skeleton), 0,
                  Qt::AlignLeading);
    for (int i = 0; i < 3; ++i) {
        auto *card = new QWidget(skeleton);
        auto *cv = new QVBoxLayout(card);
        cv->setContentsMargins(0, 0, 0, 0);
        auto *head = new QHBoxLayout;
        head->addWidget(new AppSkeleton(46, 46, SkeletonShape::roundedRectangle, CornerRadii::all(12), i * 0.1, card));
        auto *texts = new QVBoxLayout;
        texts->addWidget(
            new AppSkeleton(140, 16, SkeletonShape::roundedRectangle, CornerRadii::all(6), i * 0.1 + 0.1, card));
        texts->addWidget(
            new AppSkeleton(60, 14, SkeletonShape::roundedRectangle, CornerRadii::all(7), i * 0.1 + 0.2, card));
        head->addLayout(texts);
        head->addStretch(1);
        head->addWidget(new AppSkeleton(20, 20, SkeletonShape::circle, CornerRadii::all(10), i * 0.1 + 0.3, card));
        cv->addLayout(head);
        auto *blocks = new QHBoxLayout;
        blocks->addWidget(
            new AppSkeleton(-1, 80, SkeletonShape::roundedRectangle, CornerRadii::all(12), i * 0.1, card));
        blocks->addWidget(
            new AppSkeleton(-1, 80, SkeletonShape::roundedRectangle, CornerRadii::all(12), i * 0.1, card));
        cv->addLayout(blocks);
        sv->addWidget(card);
    }
    sv->addStretch(1);
    lp.loadingView = skeleton;
    auto *offline = new AppOfflineIndicator(
        [self] {
            if (self) common::spawn(self->reload(), QStringLiteral("tables"));
        },
        QStringLiteral("عدم اتصال به اینترنت"),
        QStringLiteral("لطفاً اتصال اینترنت خود را بررسی کنید و دوباره تلاش کنید."));
    offline->setObjectName(QStringLiteral("tables_offline"));
    lp.offlineView = offline;
    AppServices *app = &d_.app;
    lp.offline = [app] { return app->cloud().isOffline().value(); };
    lp.refresh = [self]() -> QCoro::Task<void> {
        if (self) co_await self->reload();
    };
    lp.spacing = 12;
    lp.margins = QMargins(16, 8, 16, 16);
    lp.reserveBottomNavigation = true;
    PagedListPage::Rows<TablesSection> rows;
    rows.create = [this](const TablesSection &section) { return sectionFor(section); };
    rows.same = [](const TablesSection &a, const TablesSection &b) {
        if (a.expanded != b.expanded || a.tables.size() != b.tables.size()) return false;
        if (a.group.has_value() != b.group.has_value() || (a.group && a.group->toJson() != b.group->toJson()))
            return false;
        for (size_t i = 0; i < a.tables.size(); ++i)
            if (a.tables[i].toJson() != b.tables[i].toJson()) return false;
        return true;
    };
    rows.listed = [this](const QList<TablesSection> &loaded) { return shownSections(loaded); };
    list_ = new PagedListPage(std::move(lp), *pages_, std::move(rows), this);
    outer->addWidget(list_, 1);
    connect(&d_.app.cloud().isOffline(), &StateBase::changed, list_, [this] { list_->sync(); });

    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (launchCard_) launchCard_->setVisible(text.isEmpty());
        // The count line sits a little lower while a search runs.
        countRow_->setContentsMargins(0, text.isEmpty() ? 0 : 12, 0, 0);
        common::spawn(pages_->setQuery(text), QStringLiteral("tables search"));
    });
    // Another branch chosen in the header: its sections and tables.
    connect(&d_.app.vendorContext(), &StateBase::changed, this, [this] {
        const QString now = branchId();
        if (now == shownBranch_) return;
        shownBranch_ = now;
        common::spawn(reload(), QStringLiteral("tables branch"));
    });
    shownBranch_ = branchId();
    listChanged();
}

TablesPage::~TablesPage() = default;

QString TablesPage::waiterPathFor(int branchCount) {
    return branchCount < 2 ? QStringLiteral("/waiter") : QStringLiteral("/waiter/select-branch");
}

QString TablesPage::branchId() const {
    const auto &state = d_.app.vendorContext().state();
    return state.selectedBranchId.value_or(QString());
}

QCoro::Task<void> TablesPage::reload() {
    if (!pages_) co_return; // no view right: nothing to load
    QPointer<TablesPage> self(this);
    // The branches' lookup too: the forms' pickers and the section chips read it.
    d_.app.branchesLookup().invalidate();
    try {
        co_await pages_->refresh();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        // A list shown before stays; a page that never loaded shows the failure.
        if (self && pages_->valueOrNull())
            QiroToast::showError(
                QStringLiteral("خطا"), this,
                QStringLiteral("خطا در دریافت اطلاعات میزها و گروه‌ها: ") +
                    userMessage(std::current_exception()));
    }
}

void TablesPage::listChanged() {
    const PaginatedState<TablesSection> *state = pages_->valueOrNull();
    if (state && loaded_->search == pages_->query()) {
        groups_ = loaded_->groups;
        tables_ = loaded_->tables;
        total_ = loaded_->total;
        status_->setText(loaded_->partial);
        status_->setVisible(!loaded_->partial.isEmpty());
    }
    // The header's counts follow what the rows show (a table or group waiting for its delete is out).
    int groups = 0;
    bool ungrouped = false;
    int hiddenInView = 0;
    for (const TableGroupModel &g : groups_)
        if (!pages_->isHidden(g.id)) ++groups;
    for (const TableModel &t : tables_) {
        if (hiddenTables_.contains(t.id))
            ++hiddenInView;
        else if (!t.tableGroupId || t.tableGroupId->isEmpty())
            ungrouped = true;
    }
    count_->setText(common::toPersianDigits(QStringLiteral("%1 گروه • %2 میز").arg(groups).arg(total_ - hiddenInView)));
    toggleAll_->setVisible(groups > 0 || ungrouped);
    syncDial();
    if (state && !pages_->isLoading()) emit loaded();
}

QList<TablesSection> TablesPage::shownSections(const QList<TablesSection> &loaded) {
    QStringList keys;
    for (const TablesSection &section : loaded)
        keys << section.id;
    const bool hasGroups = std::any_of(loaded.begin(), loaded.end(), [](const TablesSection &x) { return x.group; });
    // Every section opens once, on the first load that has groups; a search keeps all open.
    if ((!firstExpansion_ && hasGroups) || !search_->text().trimmed().isEmpty()) {
        for (const QString &k : keys)
            expanded_.insert(k);
        if (hasGroups) firstExpansion_ = true;
    } else if (firstExpansion_) {
        // A section new since the last load (a group just saved, the first ungrouped table) opens
        // when every section already known is open, so "all open" stays true after a save.
        const bool knownOpen = std::all_of(keys.begin(), keys.end(), [this](const QString &k) {
            return !knownSections_.contains(k) || expanded_.contains(k);
        });
        if (knownOpen)
            for (const QString &k : keys)
                if (!knownSections_.contains(k)) expanded_.insert(k);
    }
    for (const QString &k : keys)
        knownSections_.insert(k);
    const bool allOpen = !keys.isEmpty() && std::all_of(keys.begin(), keys.end(),
                                                        [this](const QString &k) { return expanded_.contains(k); });
    toggleAll_->setText(allOpen ? QStringLiteral("بستن همه") : QStringLiteral("گسترش همه"));
    toggleAll_->setLeadingIcon(allOpen ? AppIcon::chevronUp : AppIcon::chevronDown);
    QList<TablesSection> out;
    for (TablesSection section : loaded) {
        std::erase_if(section.tables, [this](const TableModel &t) { return hiddenTables_.contains(t.id); });
        if (section.tables.empty() && !section.group) continue;
        section.expanded = expanded_.contains(section.id);
        out << section;
    }
    return out;
}

bool TablesPage::keepOpen(const QString &key) {
    const auto running = closing_.find(key);
    if (running == closing_.end()) return false;
    const QPointer<QAbstractAnimation> close = running.value();
    closing_.erase(running);
    if (close) close->stop();
    if (QWidget *card = list_->findChild<QWidget *>(QStringLiteral("tables_section_") + key)) {
        for (auto *grid : card->findChildren<TableGridView *>(QStringLiteral("tables_grid"))) {
            grid->setEntrance(1);
            grid->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        for (auto *none : card->findChildren<QWidget *>(QStringLiteral("section_empty")))
            none->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    return true;
}

void TablesPage::toggleSection(const QString &key) {
    // A toggle while the section closes keeps it open: the close stops where it stands.
    if (keepOpen(key)) return;
    if (expanded_.contains(key) && collapseSection(key)) return;
    justToggled_.insert(key);
    if (expanded_.contains(key))
        expanded_.remove(key);
    else
        expanded_.insert(key);
    releaseFocusBeforeRebuild();
    list_->sync();
    justToggled_.clear(); // the cards were built; a later build is no toggle
}

void TablesPage::releaseFocusBeforeRebuild() {
    // The pressed control goes with its rebuilt card: hidden while it has the focus, Qt hands
    // the focus to the next control down the list, and the view scrolls away to it.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

void TablesPage::toggleAll() {
    QStringList keys;
    if (const PaginatedState<TablesSection> *state = pages_->valueOrNull())
        for (const TablesSection &section : state->items)
            keys << section.id;
    const bool allOpen = !keys.isEmpty() && std::all_of(keys.begin(), keys.end(),
                                                        [this](const QString &k) { return expanded_.contains(k); });
    // Every section closes while all are open; otherwise all open. Each animates its own change.
    if (allOpen) {
        bool atOnce = false;
        for (const QString &k : keys)
            if (!closing_.contains(k) && !collapseSection(k)) {
                expanded_.remove(k);
                atOnce = true;
            }
        if (!atOnce) return;
    } else {
        for (const QString &k : keys) {
            if (keepOpen(k)) continue;
            if (!expanded_.contains(k)) justToggled_.insert(k);
            expanded_.insert(k);
        }
    }
    releaseFocusBeforeRebuild();
    list_->sync();
    justToggled_.clear();
}

void TablesPage::syncDial() {
    // The adds, for those who may manage; a table needs a group to go in.
    if (!d_.app.vendorContext().state().canManage(QStringLiteral("tables"))) {
        delete dial_;
        return;
    }
    const QPointer<TablesPage> self(this);
    QList<SpeedDialOption> options;
    if (!groups_.empty()) {
        SpeedDialOption table;
        table.icon = NavGlyph::tableRestaurant;
        table.label = QStringLiteral("میز جدید");
        // The shell keeps the options a moment after the page has gone.
        table.onTap = [self] {
            if (self) self->openTableForm(std::nullopt);
        };
        options.append(table);
    }
    SpeedDialOption group;
    group.icon = NavGlyph::layers;
    group.label = QStringLiteral("گروه جدید");
    group.onTap = [self] {
        if (self) self->openGroupForm(std::nullopt);
    };
    options.append(group);
    if (dial_) {
        SpeedDialConfig config = dial_->config();
        config.options = options;
        dial_->setConfig(config);
        return;
    }
    dial_ = SpeedDialRegistrar::options(d_.app.speedDialOptions(), options, std::nullopt, this);
    dial_->setObjectName(QStringLiteral("tables_speed_dial"));
}

QWidget *TablesPage::sectionFor(const TablesSection &section) {
    const QString &key = section.id;
    const QString title = section.group ? section.group->name : QStringLiteral("میزهای بدون گروه");
    const std::vector<TableModel> &tables = section.tables;
    const TableGroupModel *group = section.group ? &*section.group : nullptr;
    const bool collapsed = !section.expanded;
    const bool openedNow = justToggled_.contains(key) && !collapsed;
    auto *card = new TablesCard;
    card->setMaximumWidth(1408);
    card->setObjectName(QStringLiteral("tables_section_") + key);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(14, 12, 14, 12);
    // The header: a tap anywhere but its buttons opens or closes the section.
    auto *header = new TablesTapArea(card);
    header->setObjectName(QStringLiteral("section_header"));
    header->onTap = [this, key] { toggleSection(key); };
    auto *head = new QHBoxLayout(header);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(AppSpacing::md);
    // The section's sign, with its state pinned under it.
    auto *sign = new QWidget(header);
    auto *sv = new QVBoxLayout(sign);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(0);
    auto *glyph = new TablesGlyph(group ? AppIcon::grid : AppIcon::category, 26, sign);
    sv->addWidget(glyph, 0, Qt::AlignHCenter);
    if (group) {
        auto *state =
            group->isActive ? AppStatusChip::active(sign) : AppStatusChip::inactive(QStringLiteral("غیرفعال"), sign);
        state->setObjectName(QStringLiteral("section_state"));
        QFont small = state->font();
        small.setPixelSize(9);
        state->setFont(small);
        sv->addWidget(state, 0, Qt::AlignHCenter);
    }
    head->addWidget(sign, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(AppSpacing::xs);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(AppSpacing::s);
    auto *name = new QLabel(title, header);
    name->setObjectName(QStringLiteral("section_title"));
    QFont nf = name->font();
    nf.setWeight(QFont::ExtraBold);
    nf.setPixelSize(14);
    name->setFont(nf);
    nameRow->addWidget(name);
    // Whose branch, while no single branch is chosen.
    if (group && branchId().isEmpty() && group->branchName && !group->branchName->isEmpty()) {
        auto *branch = new QLabel(*group->branchName, header);
        branch->setObjectName(QStringLiteral("section_branch"));
        branch->setStyleSheet(QStringLiteral("QLabel{color:white;background:#5EBB9D;border-radius:8px;"
                                             "padding:2px 8px;font-size:11px;}"));
        nameRow->addWidget(branch);
    }
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    if (group && group->description && !group->description->trimmed().isEmpty()) {
        auto *about = new QLabel(*group->description, header);
        about->setObjectName(QStringLiteral("section_description"));
        about->setStyleSheet(QStringLiteral("font-size:12px;"));
        about->setMaximumWidth(1000);
        about->setText(QFontMetrics(about->font()).elidedText(*group->description, Qt::ElideRight, 600));
        column->addWidget(about);
    }
    auto *chips = new QHBoxLayout;
    chips->setSpacing(AppSpacing::s);
    auto *chip = new QLabel(common::toPersianDigits(QStringLiteral("%1 میز").arg(tables.size())), header);
    chip->setObjectName(QStringLiteral("section_count"));
    chip->setStyleSheet(QStringLiteral("QLabel{color:#2563EB;background:rgba(37,99,235,25);border-radius:8px;"
                                       "padding:2px 8px;font-size:11px;}"));
    chips->addWidget(chip);
    if (group && !group->branchMenus.empty()) {
        auto *menus = new QLabel(QStringLiteral("منوی اختصاصی"), header);
        menus->setObjectName(QStringLiteral("section_menus"));
        menus->setStyleSheet(QStringLiteral("QLabel{background:rgba(94,187,157,40);border-radius:8px;padding:2px "
                                            "8px;font-size:11px;}"));
        chips->addWidget(menus);
    }
    if (group && !group->printers.empty()) {
        const QString text =
            group->printers.size() == 1
                ? QStringLiteral("چاپگر اختصاصی")
                : common::toPersianDigits(QStringLiteral("%1 چاپگر اختصاصی").arg(group->printers.size()));
        auto *printers = new QLabel(text, header);
        printers->setObjectName(QStringLiteral("section_printers"));
        printers->setStyleSheet(QStringLiteral("QLabel{color:white;background:#5EBB9D;border-radius:8px;"
                                               "padding:2px 8px;font-size:11px;}"));
        chips->addWidget(printers);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    head->addLayout(column, 1);
    if (group) {
        const TableGroupModel g = *group;
        auto *more = new AppIconButton(AppIcon::moreVert, 20, 32, {}, header);
        more->setObjectName(QStringLiteral("section_options"));
        more->setTooltip(QStringLiteral("عملیات بیشتر"));
        const QPointer<QWidget> cardRef(card);
        more->setOnPressed([this, g, collapsed, cardRef] {
            if (cardRef) showGroupOptions(g, !collapsed, cardRef);
        });
        head->addWidget(more, 0, Qt::AlignVCenter);
    }
    // Drawn, not typed: the digit face turned the triangle glyphs into "۱". A down arrow
    // that is half a turn round while the section is open.
    auto *toggle = new AppIconButton(AppIcon::chevronDown, 24, 40, {}, header);
    toggle->setObjectName(QStringLiteral("section_toggle"));
    const qreal turned = collapsed ? 0 : 180;
    toggle->setTurn(turned);
    if (justToggled_.remove(key)) {
        // The card is built anew on a toggle: the arrow carries on from where the old one stood.
        auto *turn = new QVariantAnimation(toggle);
        turn->setObjectName(QStringLiteral("section_toggle_turn"));
        turn->setDuration(appMotionDuration(this, 250));
        turn->setEasingCurve(QEasingCurve::InOutCubic);
        turn->setStartValue(180 - turned);
        turn->setEndValue(turned);
        connect(turn, &QVariantAnimation::valueChanged, toggle,
                [toggle](const QVariant &v) { toggle->setTurn(v.toReal()); });
        toggle->setTurn(180 - turned);
        turn->start();
    }
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setTooltip(collapsed ? QStringLiteral("مشاهده میزها") : QStringLiteral("بستن"));
    toggle->setOnPressed([this, key] { toggleSection(key); });
    head->addWidget(toggle, 0, Qt::AlignVCenter);
    v->addWidget(header);
    if (!collapsed) {
        if (tables.empty()) {
            auto *none = new QFrame(card);
            none->setObjectName(QStringLiteral("section_empty"));
            none->setStyleSheet(QStringLiteral("#section_empty{border:1px solid rgba(148,163,184,100);"
                                               "border-radius:10px;}"));
            auto *row = new QHBoxLayout(none);
            row->setContentsMargins(12, 8, 12, 8);
            auto *text = new QLabel(group ? QStringLiteral("هنوز میزی به این گروه اضافه نشده است.")
                                          : QStringLiteral("میز بدون گروهی وجود ندارد."),
                                    none);
            text->setStyleSheet(QStringLiteral("font-size:12px;"));
            text->setWordWrap(true);
            row->addWidget(text, 1);
            if (group) {
                const QString groupId = group->id;
                auto *add = new AppButton(QStringLiteral("افزودن میز"), AppButtonType::text, AppIcon::add, none);
                add->setObjectName(QStringLiteral("section_add_table"));
                QFont small = add->font();
                small.setPixelSize(13);
                add->setLabelFont(small);
                add->setHeight(30);
                connect(add, &QAbstractButton::clicked, this,
                        [this, groupId] { openTableForm(std::nullopt, groupId); });
                row->addWidget(add);
            }
            v->addWidget(none);
            if (openedNow) revealSection(none, nullptr);
        } else {
            auto *grid = new TableGridView(tables, d_.app.clock().now(), card);
            grid->followClock(d_.app.realtimeClock());
            grid->onTap = [this](const TableModel &t) { openTableForm(t); };
            const QPointer<TableGridView> gridRef(grid);
            grid->onOptions = [this, gridRef](const TableModel &t) {
                if (gridRef) showTableOptions(t, gridRef);
            };
            if (group) {
                const QString groupId = group->id;
                grid->onAdd = [this, groupId] { openTableForm(std::nullopt, groupId); };
            }
            v->addWidget(grid);
            if (openedNow) revealSection(grid, grid);
        }
    }
    // Room the card has while its panel opens or closes stays below the header.
    v->addStretch(1);
    return card;
}

bool TablesPage::collapseSection(const QString &key) {
    QWidget *card = list_->findChild<QWidget *>(QStringLiteral("tables_section_") + key);
    if (!card) return false;
    auto *grid = card->findChild<TableGridView *>(QStringLiteral("tables_grid"));
    QWidget *body = grid ? grid : card->findChild<QWidget *>(QStringLiteral("section_empty"));
    if (!body || !body->isVisible()) return false;
    QEasingCurve standard(QEasingCurve::BezierSpline);
    standard.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    auto *run = new QSequentialAnimationGroup(card);
    run->setObjectName(QStringLiteral("section_close"));
    const QPointer<QWidget> bodyRef(body);
    if (grid) {
        auto *items = new QVariantAnimation(run);
        items->setDuration(appMotionDuration(this, kSectionItemsReverseMs));
        items->setStartValue(1.0);
        items->setEndValue(0.0);
        const QPointer<TableGridView> gridRef(grid);
        connect(items, &QVariantAnimation::valueChanged, grid, [gridRef](const QVariant &v) {
            if (gridRef) gridRef->setEntrance(v.toReal(), true);
        });
        run->addAnimation(items);
    }
    auto *size = new QVariantAnimation(run);
    size->setDuration(appMotionDuration(this, kSectionExpandMs));
    size->setEasingCurve(standard);
    size->setStartValue(1.0);
    size->setEndValue(0.0);
    const int full = body->height();
    connect(size, &QVariantAnimation::valueChanged, body, [bodyRef, full](const QVariant &v) {
        if (bodyRef) bodyRef->setMaximumHeight(std::max(0, int(std::lround(v.toReal() * full))));
    });
    run->addAnimation(size);
    const QPointer<QAbstractAnimation> runRef(run);
    connect(run, &QAbstractAnimation::finished, this, [this, key, runRef] {
        // Only the run still in charge of the section closes it.
        if (closing_.value(key) != runRef) return;
        closing_.remove(key);
        justToggled_.insert(key);
        expanded_.remove(key);
        releaseFocusBeforeRebuild();
        list_->sync();
        justToggled_.clear();
    });
    closing_.insert(key, run);
    run->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

void TablesPage::revealSection(QWidget *body, TableGridView *grid) {
    // First the panel opens from its top edge, then the cells pop in, one after another.
    QEasingCurve standard(QEasingCurve::BezierSpline);
    standard.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    body->setMaximumHeight(0);
    if (grid) grid->setEntrance(0);
    auto *size = new QVariantAnimation(body);
    size->setObjectName(QStringLiteral("section_reveal"));
    size->setDuration(appMotionDuration(this, kSectionExpandMs));
    size->setEasingCurve(standard);
    size->setStartValue(0.0);
    size->setEndValue(1.0);
    const QPointer<QWidget> bodyRef(body);
    const QPointer<TableGridView> sized(grid);
    connect(size, &QVariantAnimation::valueChanged, body, [bodyRef, sized](const QVariant &v) {
        if (!bodyRef) return;
        const int width = bodyRef->width() > 0 ? bodyRef->width() : bodyRef->sizeHint().width();
        const int full = sized ? sized->fullHeightForWidth(width) : bodyRef->sizeHint().height();
        bodyRef->setMaximumHeight(std::max(0, int(std::lround(v.toReal() * full))));
    });
    const QPointer<TableGridView> gridRef(grid);
    connect(size, &QVariantAnimation::finished, body, [this, bodyRef, gridRef] {
        if (!bodyRef) return;
        bodyRef->setMaximumHeight(QWIDGETSIZE_MAX);
        if (!gridRef) return;
        auto *items = new QVariantAnimation(gridRef);
        items->setObjectName(QStringLiteral("section_items"));
        items->setDuration(appMotionDuration(this, kSectionItemsMs));
        items->setStartValue(0.0);
        items->setEndValue(1.0);
        connect(items, &QVariantAnimation::valueChanged, gridRef,
                [gridRef](const QVariant &v) { gridRef->setEntrance(v.toReal()); });
        connect(items, &QVariantAnimation::finished, gridRef, [gridRef] { gridRef->setEntrance(1); });
        items->start(QAbstractAnimation::DeleteWhenStopped);
    });
    size->start(QAbstractAnimation::DeleteWhenStopped);
}

void TablesPage::showTableOptions(const TableModel &table, TableGridView *grid) {
    closeForm();
    // The grid is painted: the pressed cell stands in as a widget of its own for the overlay.
    const QRect cell = grid->cardRect(table.id);
    if (cell.isEmpty()) return;
    auto *anchor = new QWidget(grid);
    anchor->setObjectName(QStringLiteral("table_options_anchor"));
    anchor->setGeometry(cell);
    anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    anchor->show();
    auto *preview = new QLabel;
    preview->setPixmap(grid->grab(cell));
    preview->setFixedSize(cell.size());
    const QList<QiroOverlayOption> options{
        {QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش میز"), false},
        {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف میز"), true}};
    const QPointer<TablesPage> self(this);
    const QPointer<QWidget> anchorRef(anchor);
    const TableModel copy = table;
    const std::function<QCoro::Task<void>()> run = [self, anchorRef, preview, options, copy]() -> QCoro::Task<void> {
        if (!self || !anchorRef) co_return;
        FabVisibilityNotifier *fab = &self->d_.app.fabVisibility();
        fab->set(false);
        const std::optional<QVariant> chosen = co_await showCardOptionsOverlay(self, anchorRef, options, preview);
        if (self) self->d_.app.fabVisibility().set(true);
        if (anchorRef) anchorRef->deleteLater();
        if (!self || !chosen) co_return;
        if (chosen->toString() == QLatin1String("edit"))
            self->openTableForm(copy);
        else if (chosen->toString() == QLatin1String("delete"))
            co_await self->askTableDelete(copy);
    };
    common::spawn(run, QStringLiteral("table options"));
}

void TablesPage::showGroupOptions(const TableGroupModel &group, bool expanded, QWidget *card) {
    closeForm();
    const QList<QiroOverlayOption> options{
        {QStringLiteral("details"), AppIcon::edit, QStringLiteral("ویرایش گروه"), false},
        {QStringLiteral("viewTables"), AppIcon::grid, QStringLiteral("مشاهده میزها"), false},
        {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف گروه"), true}};
    const QPointer<TablesPage> self(this);
    const QPointer<QWidget> cardRef(card);
    const TableGroupModel copy = group;
    const std::function<QCoro::Task<void>()> run = [self, cardRef, options, copy, expanded]() -> QCoro::Task<void> {
        if (!self || !cardRef) co_return;
        self->d_.app.fabVisibility().set(false);
        const std::optional<QVariant> chosen = co_await showCardOptionsOverlay(self, cardRef, options);
        if (self) self->d_.app.fabVisibility().set(true);
        if (!self || !chosen) co_return;
        const QString what = chosen->toString();
        if (what == QLatin1String("details"))
            self->openGroupForm(copy);
        else if (what == QLatin1String("viewTables")) {
            // Opens a closed section; it never closes one.
            if (!expanded && !self->expanded_.contains(copy.id)) self->toggleSection(copy.id);
        } else if (what == QLatin1String("delete"))
            co_await self->askGroupDelete(copy);
    };
    common::spawn(run, QStringLiteral("section options"));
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
    markPageLayer(scrim);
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
    // Clear of the narrow window's bottom bar, which would hide the form's footer.
    const int room = height() - bottomBarOverlap(this);
    const int h = std::min(form_->layout()->sizeHint().height() + 4, room - 40);
    scroll->setGeometry((width() - w) / 2, std::max(20, (room - h) / 2), w, h);
    scrim_->show();
    scrim_->raise();
    // The form's menu dialog stays above it.
    for (QWidget *dialog : findChildren<QWidget *>(QStringLiteral("section_menu_dialog"), Qt::FindDirectChildrenOnly))
        dialog->raise();
}

void TablesPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // On a phone-wide window the banner's button goes under its text.
    placeForm();
    if (scrim_ && scrim_->objectName() == QLatin1String("tables_options_layer")) closeForm();
}

std::function<void()> TablesPage::addFormFooter(QFrame *form, QVBoxLayout *v, const QString &prefix, bool manage,
                                                std::function<bool()> dirty, std::function<void()> save) {
    auto *footer = new QWidget(form);
    auto *buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto *saveButton =
        tablesButton(QStringLiteral("ذخیره"), prefix + QStringLiteral("_save"), footer, AppButtonType::primary);
    auto *cancel = tablesButton(QStringLiteral("انصراف"), prefix + QStringLiteral("_cancel"), footer);
    buttons->addWidget(saveButton, 1);
    buttons->addWidget(cancel);
    v->addWidget(footer);
    if (!manage) {
        auto *readOnly = new QLabel(QStringLiteral("شما دسترسی ویرایش ندارید"), form);
        readOnly->setObjectName(prefix + QStringLiteral("_read_only"));
        readOnly->setAlignment(Qt::AlignCenter);
        readOnly->setStyleSheet(QStringLiteral("color:%1;").arg(AppTheme::of(form).status.danger.name()));
        v->addWidget(readOnly);
    }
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

namespace {

QLabel *tablesFieldError(const QString &name, QWidget *parent) {
    auto *error = new QLabel(parent);
    error->setObjectName(name);
    error->setWordWrap(true);
    error->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(AppTheme::of(parent).status.danger.name()));
    error->hide();
    return error;
}

} // namespace

void TablesPage::openTableForm(std::optional<TableModel> table, std::optional<QString> groupId) {
    const bool manage = d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"));
    QFrame *form = presentForm(QStringLiteral("table_form"));
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(AppSpacing::lg, AppSpacing::md + 2, AppSpacing::lg, AppSpacing::md + 2);
    v->setSpacing(AppSpacing::xs);
    auto *title = new QLabel(table ? QStringLiteral("ویرایش مشخصات میز") : QStringLiteral("افزودن میز جدید"), form);
    title->setObjectName(QStringLiteral("table_form_title"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    title->setFont(tf);
    v->addWidget(title);
    auto *subtitle = new QLabel(table ? QStringLiteral("ویرایش اطلاعات و ظرفیت میز")
                                      : QStringLiteral("تعریف میز جدید در شعبه و فضای پذیرایی"),
                                form);
    subtitle->setWordWrap(true);
    v->addWidget(subtitle);
    v->addSpacing(AppSpacing::sm);
    auto *banner = tablesFieldError(QStringLiteral("table_form_error"), form);
    banner->setStyleSheet(
        QStringLiteral("QLabel{color:%1;background:%2;border-radius:10px;padding:8px 10px;}")
            .arg(AppTheme::of(form).status.onDangerSoft.name(), AppTheme::of(form).status.dangerSoft.name()));
    v->addWidget(banner);
    const auto label = [&](const QString &text) {
        auto *l = new QLabel(text, form);
        v->addSpacing(AppSpacing::xs);
        v->addWidget(l);
        return l;
    };

    // Branch: new tables only; the table's own when editing. One branch picks itself.
    QString chosenBranch;
    if (table)
        chosenBranch = table->branchId;
    else if (groupId)
        for (const TableGroupModel &g : groups_)
            if (g.id == *groupId && !g.branchId.isEmpty()) chosenBranch = g.branchId;
    if (!table && chosenBranch.isEmpty()) chosenBranch = branchId();
    VenueBranchPicker *branch = nullptr;
    std::optional<QString> chosenVenue;
    if (!table) {
        // The venue, then its branch; a vendor with one branch has nothing to choose.
        const std::vector<BranchLookupItem> *branches = d_.app.branchesLookup().valueOrNull();
        std::vector<VenueBranchChoice> choices;
        if (branches)
            for (const BranchLookupItem &b : *branches)
                choices.push_back({b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())});
        if (choices.size() == 1 && chosenBranch.isEmpty()) chosenBranch = choices.front().id;
        branch = new VenueBranchPicker(std::move(choices), QStringLiteral("table_form_venue_branch"), form);
        if (!chosenBranch.isEmpty()) chosenVenue = branch->venueOf(chosenBranch);
        branch->set(chosenVenue, chosenBranch.isEmpty() ? std::nullopt : std::optional<QString>(chosenBranch),
                    std::nullopt, std::nullopt, manage);
        v->addWidget(branch);
        const bool single = branches && branches->size() == 1 && !chosenBranch.isEmpty();
        branch->setVisible(!single);
    }
    // The chosen branch's groups in a searchable picker; none while no branch is chosen.
    auto *group = new AppSelectInputField(form);
    group->setObjectName(QStringLiteral("table_form_group"));
    group->setLabel(QStringLiteral("گروه میز (فضای پذیرایی) *"));
    group->setTitle(QStringLiteral("انتخاب گروه میز"));
    group->setPlaceholder(QStringLiteral("انتخاب گروه میز"));
    group->setSearchHint(QStringLiteral("جستجوی گروه..."));
    group->setShowSearch(true);
    group->setShowClear(false);
    group->setEnabled(manage);
    v->addWidget(group);
    // The branch's groups on their way: a bar in the field's place.
    auto *groupsLoading = new AppSkeleton(-1, 52, SkeletonShape::roundedRectangle, CornerRadii::all(10), 0, form);
    groupsLoading->setObjectName(QStringLiteral("table_form_group_loading"));
    groupsLoading->hide();
    v->addWidget(groupsLoading);
    v->addWidget(tablesFieldError(QStringLiteral("table_form_group_error"), form));
    const QString chosenGroup = table ? table->tableGroupId.value_or(QString()) : groupId.value_or(QString());
    QPointer<AppSelectInputField> groupRef(group);
    const auto fillGroups = [groupRef](const std::vector<TableGroupModel> &groups, const QString &branchId,
                                       const QString &keep) {
        if (!groupRef) return;
        QList<SearchSelectItem> items;
        if (!branchId.isEmpty())
            for (const TableGroupModel &g : groups)
                if (g.branchId.isEmpty() || g.branchId == branchId)
                    items.append({g.id, g.name, g.description.value_or(QString()), AppIcon::grid, {}});
        groupRef->setItems(items);
        bool kept = false;
        for (const SearchSelectItem &i : items)
            kept |= i.value == keep;
        groupRef->setValue(kept ? std::optional<QString>(keep) : std::nullopt);
    };
    fillGroups(groups_, chosenBranch, chosenGroup);

    label(QStringLiteral("شماره میز *"));
    // Its digits show Persian as typed; the save sends them as ASCII.
    auto *number = new QLineEdit(table ? formNumberShown(table->tableNumber, FormNumberKind::digits) : QString(), form);
    showTypedDigitsPersian(number, FormNumberKind::digits);
    number->setObjectName(QStringLiteral("table_form_number"));
    number->setPlaceholderText(common::toPersianDigits(QStringLiteral("مثلاً: 12 یا VIP-1")));
    number->setEnabled(manage);
    v->addWidget(number);
    v->addWidget(tablesFieldError(QStringLiteral("table_form_number_error"), form));
    label(QStringLiteral("نام یا عنوان نمایشی (اختیاری)"));
    auto *name = new QLineEdit(table ? table->name.value_or(QString()) : QString(), form);
    name->setObjectName(QStringLiteral("table_form_name"));
    name->setPlaceholderText(QStringLiteral("مثلاً: میز پنجره"));
    name->setEnabled(manage);
    v->addWidget(name);
    v->addWidget(tablesFieldError(QStringLiteral("table_form_name_error"), form));
    label(QStringLiteral("ظرفیت (تعداد نفرات)"));
    auto *capacity = new QLineEdit(
        table && table->capacity ? common::toPersianDigits(QString::number(*table->capacity)) : QString(), form);
    capacity->setObjectName(QStringLiteral("table_form_capacity"));
    capacity->setPlaceholderText(common::toPersianDigits(QStringLiteral("مثلاً: 4")));
    capacity->setInputMethodHints(Qt::ImhDigitsOnly);
    capacity->setEnabled(manage);
    showTypedDigitsPersian(capacity);
    v->addWidget(capacity);
    v->addWidget(tablesFieldError(QStringLiteral("table_form_capacity_error"), form));
    label(QStringLiteral("مدت زمان استاندارد حضور سر میز (دقیقه)"));
    auto *duration =
        new QLineEdit(common::toPersianDigits(QString::number(table ? table->seatingDurationMinutes : 90)), form);
    duration->setObjectName(QStringLiteral("table_form_duration"));
    duration->setPlaceholderText(common::toPersianDigits(QStringLiteral("مثلاً: 90")));
    duration->setInputMethodHints(Qt::ImhDigitsOnly);
    duration->setEnabled(manage);
    showTypedDigitsPersian(duration);
    v->addWidget(duration);
    v->addWidget(tablesFieldError(QStringLiteral("table_form_duration_error"), form));
    v->addSpacing(AppSpacing::sm);
    const bool wasActive = table ? table->isActive : true;
    auto *active = new AppSwitchListTile(QStringLiteral("وضعیت فعال بودن میز"), wasActive, form);
    active->setObjectName(QStringLiteral("table_form_active"));
    active->setEnabled(manage);
    const auto activeText = [](bool on) {
        return on ? QStringLiteral("این میز فعال است و در دسترس پرسنل و مشتریان قرار دارد.")
                  : QStringLiteral("این میز غیرفعال است و امکان ثبت سفارش روی آن وجود ندارد.");
    };
    active->setSubtitle(activeText(wasActive));
    v->addWidget(active);
    if (table && manage) {
        v->addSpacing(AppSpacing::xxl);
        const TableModel doomed = *table;
        QPointer<TablesPage> self(this);
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف میز"),
            QStringLiteral("با حذف این میز، تمام کدهای QR و سفارشات فعال مربوط به این میز متأثر خواهند شد. این "
                           "عملیات غیرقابل بازگشت است."),
            QStringLiteral("حذف میز"),
            [self, doomed] {
                if (self) common::spawn(self->confirmTableDelete(doomed), QStringLiteral("table delete"));
            },
            false, true, form);
        danger->setObjectName(QStringLiteral("table_form_danger"));
        danger->button()->setObjectName(QStringLiteral("table_form_delete"));
        v->addWidget(danger);
    }
    v->addSpacing(AppSpacing::sm);
    // Saving waits for a change from what the form opened with; a number
    // counts by its value, whichever digits show it.
    struct Snapshot {
        QString number;
        QString name;
        std::optional<int> capacity;
        std::optional<int> duration;
        QString branch;
        std::optional<QString> venue;
        QString group;
        bool active;
    };
    const Snapshot initial{number->text(),
                           name->text(),
                           number_text::asSmallIntOrNull(capacity->text()),
                           number_text::asSmallIntOrNull(duration->text()),
                           chosenBranch,
                           chosenVenue,
                           chosenGroup,
                           wasActive};
    const QPointer<VenueBranchPicker> picker(branch);
    const std::function<bool()> dirty = [=] {
        const QString b = picker ? picker->branchId().value_or(QString()) : initial.branch;
        const std::optional<QString> venue = picker ? picker->venueId() : initial.venue;
        return number->text() != initial.number || name->text() != initial.name ||
               number_text::asSmallIntOrNull(capacity->text()) != initial.capacity ||
               number_text::asSmallIntOrNull(duration->text()) != initial.duration || b != initial.branch ||
               venue != initial.venue || group->value().value_or(QString()) != initial.group ||
               active->value() != initial.active;
    };
    const std::optional<QString> id = table ? std::optional<QString>(table->id) : std::nullopt;
    const std::function<void()> refresh =
        addFormFooter(form, v, QStringLiteral("table_form"), manage, dirty,
                      [this, id] { common::spawn(saveTable(id), QStringLiteral("table")); });
    connect(number, &QLineEdit::textChanged, form, refresh);
    connect(name, &QLineEdit::textChanged, form, refresh);
    connect(capacity, &QLineEdit::textChanged, form, refresh);
    connect(duration, &QLineEdit::textChanged, form, refresh);
    group->setOnChanged([refresh](const std::optional<QString> &) { refresh(); });
    active->setOnChanged([active, activeText, refresh](bool on) {
        active->setValue(on);
        active->setSubtitle(activeText(on));
        refresh();
    });
    if (branch) {
        // A venue keeps the branch until the selector reports its own; another
        // branch brings its own groups, none chosen.
        QPointer<TablesPage> self(this);
        branch->onVenueChanged = [picker, refresh, manage](const std::optional<QString> &venue) {
            if (!picker) return;
            picker->setLater(venue, picker->branchId(), manage);
            refresh();
        };
        branch->onBranchChanged = [self, picker, fillGroups, refresh, manage, groupsLoading,
                                   groupRef](const std::optional<QString> &id) {
            if (!self || !picker) return;
            const QString chosen = id.value_or(QString());
            if (chosen == picker->branchId().value_or(QString())) return;
            picker->setLater(picker->venueId(), id, manage);
            fillGroups({}, chosen, QString());
            refresh();
            if (chosen.isEmpty()) return;
            const QPointer<QWidget> loadingRef(groupsLoading);
            const QPointer<AppSelectInputField> fieldRef(groupRef);
            if (loadingRef && fieldRef) {
                fieldRef->hide();
                loadingRef->show();
            }
            common::spawn(
                [](QPointer<TablesPage> page, QString branchId, auto fill, std::function<void()> again,
                   QPointer<QWidget> loading, QPointer<AppSelectInputField> field) -> QCoro::Task<void> {
                    std::vector<TableGroupModel> groups;
                    try {
                        groups = co_await page->d_.groups.list(branchId);
                    } catch (const common::WaitAbandoned &) {
                        throw;
                    } catch (...) {
                        // An unreadable list leaves the row empty; saving then asks for a group.
                    }
                    if (!page) co_return;
                    if (loading) loading->hide();
                    if (field) field->show();
                    fill(groups, branchId, QString());
                    again();
                }(self, chosen, fillGroups, refresh, loadingRef, fieldRef),
                QStringLiteral("table form groups"));
        };
    }
    placeForm();
}

QCoro::Task<void> TablesPage::confirmTableDelete(TableModel table) {
    QPointer<TablesPage> self(this);
    const bool yes = co_await AppConfirmDialog::show(
        this, QStringLiteral("حذف میز"),
        QStringLiteral("آیا از حذف این میز اطمینان دارید؟ تمام کدهای QR و سفارشات فعال مربوط به این میز متأثر "
                       "خواهند شد."),
        QStringLiteral("حذف میز"), QStringLiteral("انصراف"), true);
    if (!yes || !self) co_return;
    closeForm();
    deleteTable(table);
}

QCoro::Task<void> TablesPage::saveTable(std::optional<QString> id) {
    QPointer<QFrame> form = form_;
    if (!form) co_return;
    auto *banner = form->findChild<QLabel *>(QStringLiteral("table_form_error"));
    const auto showBanner = [this, banner](const QString &text) {
        banner->setText(text);
        banner->setVisible(!text.isEmpty());
        placeForm();
    };
    const QStringList fieldKeys{QStringLiteral("table_group_id"), QStringLiteral("table_number"),
                                QStringLiteral("name"), QStringLiteral("capacity"),
                                QStringLiteral("seating_duration_minutes")};
    const QStringList fieldNames{QStringLiteral("group"), QStringLiteral("number"), QStringLiteral("name"),
                                 QStringLiteral("capacity"), QStringLiteral("duration")};
    const auto fieldError = [&form, &fieldNames](int i) {
        return form->findChild<QLabel *>(QStringLiteral("table_form_") + fieldNames[i] + QStringLiteral("_error"));
    };
    for (int i = 0; i < fieldNames.size(); ++i)
        fieldError(i)->hide();
    const QString number = form->findChild<QLineEdit *>(QStringLiteral("table_form_number"))->text();
    if (number.trimmed().isEmpty()) {
        fieldError(1)->setText(QStringLiteral("وارد کردن شماره میز الزامی است."));
        fieldError(1)->show();
        showBanner(QString());
        co_return;
    }
    QString branch;
    std::optional<QString> chosenVenue;
    if (auto *b = form->findChild<VenueBranchPicker *>(QStringLiteral("table_form_venue_branch"))) {
        branch = b->branchId().value_or(QString());
        chosenVenue = b->venueId();
    } else if (id)
        for (const TableModel &t : tables_)
            if (t.id == *id) branch = t.branchId;
    if (branch.isEmpty()) {
        showBanner(QStringLiteral("انتخاب شعبه الزامی است."));
        co_return;
    }
    const QString group =
        form->findChild<AppSelectInputField *>(QStringLiteral("table_form_group"))->value().value_or(QString());
    if (group.isEmpty()) {
        showBanner(QStringLiteral("انتخاب گروه میز الزامی است."));
        co_return;
    }
    showBanner(QString());
    TablePayload payload;
    payload.branchId = branch;
    payload.tableGroupId = group;
    payload.tableNumber = common::toAsciiDigits(number).trimmed();
    const QString name = form->findChild<QLineEdit *>(QStringLiteral("table_form_name"))->text().trimmed();
    if (!name.isEmpty()) payload.name = name;
    payload.capacity =
        number_text::asSmallIntOrNull(form->findChild<QLineEdit *>(QStringLiteral("table_form_capacity"))->text());
    payload.seatingDurationMinutes =
        number_text::asSmallIntOrNull(form->findChild<QLineEdit *>(QStringLiteral("table_form_duration"))->text())
            .value_or(90);
    payload.isActive = form->findChild<AppSwitchListTile *>(QStringLiteral("table_form_active"))->value();
    if (id) {
        for (const TableModel &t : tables_)
            if (t.id == *id) payload.venueId = t.venueId;
    } else if (chosenVenue && !chosenVenue->isEmpty()) {
        payload.venueId = chosenVenue;
    } else if (const std::vector<BranchLookupItem> *branches = d_.app.branchesLookup().valueOrNull()) {
        for (const BranchLookupItem &b : *branches)
            if (b.id == branch) payload.venueId = b.venueId;
    }
    auto *save = form->findChild<AppButton *>(QStringLiteral("table_form_save"));
    if (save) save->setEnabled(false);
    QPointer<TablesPage> self(this);
    std::exception_ptr failure;
    // Named first: the write runs past this statement's temporaries.
    TableMutations mutations(d_.tables, d_.app.cloud().cacheInvalidation());
    try {
        if (id)
            co_await mutations.updateTable(*id, payload);
        else
            co_await mutations.createTable(payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        if (save && form) save->setEnabled(true);
        try {
            std::rethrow_exception(failure);
        } catch (const AppError &e) {
            if (form) {
                showBanner(e.message());
                if (e.code() == AppErrorCode::validation) {
                    for (int i = 0; i < fieldKeys.size(); ++i) {
                        const std::optional<QString> text = e.errors()[fieldKeys[i]];
                        if (!text || text->isEmpty()) continue;
                        fieldError(i)->setText(*text);
                        fieldError(i)->show();
                    }
                    // The venue's and the branch's own under their selects.
                    if (auto *b = form->findChild<VenueBranchPicker *>(QStringLiteral("table_form_venue_branch")))
                        b->set(b->venueId(), b->branchId(), e.errors()[QStringLiteral("venue_id")],
                               e.errors()[QStringLiteral("branch_id")], true);
                }
            }
            QiroToast::showError(QStringLiteral("خطا"), this, e.message());
            // Only a refusal of the fields keeps the form open.
            if (e.code() != AppErrorCode::validation) closeForm();
        } catch (...) {
            const QString text = QStringLiteral("خطا در ثبت میز: ") + userMessage(failure);
            if (form) showBanner(text);
            QiroToast::showError(QStringLiteral("خطا"), this, text);
        }
        if (form) placeForm();
        co_return;
    }
    const QString shownNumber = common::toPersianDigits(payload.tableNumber);
    if (id)
        FormSaveBar::saved(this, QStringLiteral("تغییرات میز «%1» با موفقیت ذخیره شد.").arg(shownNumber));
    else
        FormSaveBar::saved(this, QStringLiteral("میز «%1» با موفقیت ایجاد شد.").arg(shownNumber),
                           QStringLiteral("میز ایجاد شد"));
    closeForm();
    co_await reload();
}

void TablesPage::openGroupForm(std::optional<TableGroupModel> group) {
    const bool manage = d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"));
    QFrame *form = presentForm(QStringLiteral("group_form"));
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(16, 14, 16, 14);
    auto *title = new QLabel(group ? QStringLiteral("ویرایش گروه میز") : QStringLiteral("افزودن گروه میز جدید"), form);
    title->setObjectName(QStringLiteral("group_form_title"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    title->setFont(tf);
    v->addWidget(title);
    auto *subtitle = new QLabel(
        group ? QStringLiteral("ویرایش مشخصات گروه") : QStringLiteral("تعریف گروه جدید برای مدیریت بهتر میزها"), form);
    subtitle->setWordWrap(true);
    v->addWidget(subtitle);
    v->addSpacing(AppSpacing::sm);
    auto *name = new QLineEdit(group ? group->name : QString(), form);
    name->setObjectName(QStringLiteral("group_form_name"));
    name->setPlaceholderText(QStringLiteral("مثلا: سالن اصلی، تراس، VIP"));
    name->setEnabled(manage);
    v->addWidget(new QLabel(QStringLiteral("نام گروه *"), form));
    v->addWidget(name);
    v->addWidget(tablesFieldError(QStringLiteral("group_form_name_error"), form));
    // Two lines of room.
    auto *description = new QPlainTextEdit(group ? group->description.value_or(QString()) : QString(), form);
    description->setTabChangesFocus(true);
    description->setFixedHeight(description->fontMetrics().lineSpacing() * 2 + 16);
    description->setObjectName(QStringLiteral("group_form_description"));
    description->setEnabled(manage);
    v->addWidget(new QLabel(QStringLiteral("توضیحات (اختیاری)"), form));
    v->addWidget(description);
    v->addWidget(tablesFieldError(QStringLiteral("group_form_description_error"), form));
    auto *order = new QSpinBox(form);
    order->setObjectName(QStringLiteral("group_form_order"));
    order->setRange(0, 999);
    order->setValue(group ? group->sortOrder : static_cast<int>(groups_.size()) + 1);
    // Carried into the payload, never shown: sections are ordered elsewhere.
    order->hide();
    const bool wasActive = group ? group->isActive : true;
    auto *active = new AppSwitchListTile(QStringLiteral("وضعیت فعال بودن گروه"), wasActive, form);
    active->setObjectName(QStringLiteral("group_form_active"));
    active->setEnabled(manage);
    const auto activeText = [](bool on) {
        return on ? QStringLiteral(
                        "این گروه میز فعال است و در سالن نمایش داده می‌شود.")
                  : QStringLiteral("این گروه میز غیرفعال و در سالن پنهان است.");
    };
    active->setSubtitle(activeText(wasActive));
    v->addWidget(active);
    // The branch menus and the printer assignments.
    QString groupBranch = branchId();
    if (group && !group->branchId.isEmpty()) groupBranch = group->branchId;
    QPointer<TablesPage> page(this);
    // A new group with every branch in view asks which branch it belongs to
    // (one branch is chosen for the owner); its menus and printers follow it.
    const std::vector<BranchLookupItem> *known = d_.app.branchesLookup().valueOrNull();
    const std::vector<BranchLookupItem> branches = known ? *known : std::vector<BranchLookupItem>{};
    if (!group && groupBranch.isEmpty() && branches.size() == 1) groupBranch = branches.front().id;
    if (!group && groupBranch.isEmpty()) {
        std::vector<VenueBranchChoice> choices;
        for (const BranchLookupItem &b : branches)
            choices.push_back({b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())});
        auto *branch = new VenueBranchPicker(std::move(choices), QStringLiteral("group_form_venue_branch"), form);
        branch->set(branch->onlyVenue(), std::nullopt, std::nullopt, std::nullopt, manage);
        v->addWidget(branch);
        QPointer<QFrame> formRef(form);
        QPointer<QVBoxLayout> column(v);
        const QPointer<VenueBranchPicker> picker(branch);
        branch->onVenueChanged = [picker, manage](const std::optional<QString> &venue) {
            if (picker) picker->setLater(venue, picker->branchId(), manage);
        };
        branch->onBranchChanged = [this, formRef, column, manage, picker](const std::optional<QString> &id) {
            if (!formRef || !column || !picker || !id || id == picker->branchId()) return;
            picker->setLater(picker->venueId(), id, manage);
            // Another branch: its own menus and printers, none chosen yet.
            auto *old = formRef->findChild<SectionExtras *>(QStringLiteral("group_form_extras"));
            const int at = old ? column->indexOf(old) : column->count();
            auto *fresh = new SectionExtras(d_.app, *id, std::nullopt, manage, this, formRef);
            QPointer<TablesPage> self(this);
            fresh->onResized = [self] {
                if (self) self->placeForm();
            };
            column->insertWidget(at, fresh);
            if (old) old->deleteLater();
            placeForm();
        };
    }
    auto *extras = new SectionExtras(d_.app, groupBranch, group, manage, this, form);
    extras->onResized = [page] {
        if (page) page->placeForm();
    };
    v->addWidget(extras);
    if (group && manage) {
        v->addSpacing(AppSpacing::xl);
        const TableGroupModel doomed = *group;
        QPointer<TablesPage> self(this);
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف گروه میز"),
            QStringLiteral("با حذف این فضای پذیرایی، تمام میزهای داخل آن بدون گروه خواهند شد. این عملیات غیرقابل "
                           "بازگشت است."),
            QStringLiteral("حذف گروه میز"),
            [self, doomed] {
                if (self) common::spawn(self->confirmGroupDelete(doomed), QStringLiteral("group delete"));
            },
            false, true, form);
        danger->setObjectName(QStringLiteral("group_form_danger"));
        danger->button()->setObjectName(QStringLiteral("group_form_delete"));
        v->addWidget(danger);
    }
    v->addSpacing(AppSpacing::sm);
    // Saving waits for a change from what the form opened with.
    struct Snapshot {
        QString name;
        QString description;
        bool active;
    };
    const Snapshot initial{name->text(), description->toPlainText(), wasActive};
    QPointer<SectionExtras> extrasRef(extras);
    const std::function<bool()> dirty = [=] {
        return name->text() != initial.name || description->toPlainText() != initial.description ||
               active->value() != initial.active || (extrasRef && extrasRef->changed());
    };
    const std::optional<QString> id = group ? std::optional<QString>(group->id) : std::nullopt;
    const std::function<void()> refresh =
        addFormFooter(form, v, QStringLiteral("group_form"), manage, dirty,
                      [this, id] { common::spawn(saveGroup(id), QStringLiteral("group")); });
    connect(name, &QLineEdit::textChanged, form, refresh);
    connect(description, &QPlainTextEdit::textChanged, form, refresh);
    active->setOnChanged([active, activeText, refresh](bool on) {
        active->setValue(on);
        active->setSubtitle(activeText(on));
        refresh();
    });
    extras->onChanged = refresh;
    placeForm();
}

QCoro::Task<void> TablesPage::askTableDelete(TableModel table) {
    if (!d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"))) co_return;
    QPointer<TablesPage> self(this);
    const bool yes = co_await QiroConfirmBottomSheet::show(
        this, QStringLiteral("حذف"), QStringLiteral("آیا از حذف «%1» اطمینان دارید؟").arg(displayNameOf(table)),
        QStringLiteral("حذف میز"), QStringLiteral("انصراف"), true);
    if (yes && self) deleteTable(table);
}

QCoro::Task<void> TablesPage::askGroupDelete(TableGroupModel group) {
    if (!d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"))) co_return;
    QPointer<TablesPage> self(this);
    const bool yes = co_await QiroConfirmBottomSheet::show(
        this, QStringLiteral("حذف"),
        QStringLiteral("آیا از حذف گروه «%1» اطمینان دارید؟ میزهای این گروه بدون گروه خواهند شد.").arg(group.name),
        QStringLiteral("حذف گروه میز"), QStringLiteral("انصراف"), true);
    if (yes && self) deleteGroup(group);
}

QCoro::Task<void> TablesPage::confirmGroupDelete(TableGroupModel group) {
    QPointer<TablesPage> self(this);
    const bool yes = co_await AppConfirmDialog::show(
        this, QStringLiteral("حذف گروه"),
        QStringLiteral("آیا از حذف این گروه میز اطمینان دارید؟ تمام میزهای داخل این گروه بدون گروه خواهند شد."),
        QStringLiteral("حذف گروه میز"), QStringLiteral("انصراف"), true);
    if (!yes || !self) co_return;
    closeForm();
    deleteGroup(group);
}

QCoro::Task<void> TablesPage::saveGroup(std::optional<QString> id) {
    QPointer<QFrame> form = form_;
    if (!form) co_return;
    auto *nameError = form->findChild<QLabel *>(QStringLiteral("group_form_name_error"));
    auto *descriptionError = form->findChild<QLabel *>(QStringLiteral("group_form_description_error"));
    nameError->hide();
    descriptionError->hide();
    TableGroupPayload payload;
    payload.name = form->findChild<QLineEdit *>(QStringLiteral("group_form_name"))->text().trimmed();
    if (payload.name.isEmpty()) {
        nameError->setText(QStringLiteral("لطفا نام گروه را وارد کنید"));
        nameError->show();
        placeForm();
        co_return;
    }
    const QString description =
        form->findChild<QPlainTextEdit *>(QStringLiteral("group_form_description"))->toPlainText();
    if (!description.trimmed().isEmpty()) payload.description = description.trimmed();
    payload.sortOrder = form->findChild<QSpinBox *>(QStringLiteral("group_form_order"))->value();
    payload.isActive = form->findChild<AppSwitchListTile *>(QStringLiteral("group_form_active"))->value();
    if (auto *extras = form->findChild<SectionExtras *>(QStringLiteral("group_form_extras"))) {
        payload.branchMenus = extras->menusForPayload();
        // Always sent: none clears the section's assignments.
        payload.printers = extras->printersForPayload();
    }
    payload.branchId = branchId();
    std::optional<QString> venue = d_.app.vendorContext().state().selectedVenueId;
    if (auto *picked = form->findChild<VenueBranchPicker *>(QStringLiteral("group_form_venue_branch")))
        if (picked->branchId() && !picked->branchId()->isEmpty()) {
            payload.branchId = *picked->branchId();
            venue = picked->venueId() ? picked->venueId() : picked->venueOf(payload.branchId);
        }
    for (const TableGroupModel &g : groups_)
        if (id && g.id == *id && !g.branchId.isEmpty()) {
            payload.branchId = g.branchId;
            venue = g.venueId;
        }
    if (payload.branchId.isEmpty()) {
        // Without a branch filter a vendor with one branch still has one to give.
        const std::vector<BranchLookupItem> *branches = d_.app.branchesLookup().valueOrNull();
        if (branches && branches->size() == 1) payload.branchId = branches->front().id;
    }
    if (payload.branchId.isEmpty()) {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("لطفا یک شعبه انتخاب کنید"));
        co_return;
    }
    payload.venueId = venue;
    auto *save = form->findChild<AppButton *>(QStringLiteral("group_form_save"));
    if (save) save->setEnabled(false);
    QPointer<TablesPage> self(this);
    std::exception_ptr failure;
    TableGroupMutations mutations(d_.groups, d_.app.cloud().cacheInvalidation());
    try {
        if (id)
            co_await mutations.updateGroup(*id, payload);
        else
            co_await mutations.createGroup(payload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        if (save && form) save->setEnabled(true);
        try {
            std::rethrow_exception(failure);
        } catch (const AppError &e) {
            if (form && e.code() == AppErrorCode::validation) {
                for (const auto &[label, key] : {std::pair{nameError, QStringLiteral("name")},
                                                 std::pair{descriptionError, QStringLiteral("description")}}) {
                    const std::optional<QString> text = e.errors()[key];
                    if (!text || text->isEmpty()) continue;
                    label->setText(*text);
                    label->show();
                }
                if (auto *b = form->findChild<VenueBranchPicker *>(QStringLiteral("group_form_venue_branch")))
                    b->set(b->venueId(), b->branchId(), e.errors()[QStringLiteral("venue_id")],
                           e.errors()[QStringLiteral("branch_id")], true);
            }
            QiroToast::showError(QStringLiteral("خطا"), this, e.message());
            if (e.code() != AppErrorCode::validation) closeForm();
        } catch (...) {
            QiroToast::showError(QStringLiteral("خطا"), this,
                                 QStringLiteral("خطا در ذخیره گروه میز: ") + userMessage(failure));
        }
        if (form) placeForm();
        co_return;
    }
    closeForm();
    co_await reload();
}

void TablesPage::deleteTable(const TableModel &table) {
    if (!d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"))) return;
    if (!tablesHeldOut_) {
        // The table is one of a section's: the section's row drops it.
        const auto show = [this](const QString &id, bool hidden) {
            if (hidden)
                hiddenTables_.insert(id);
            else
                hiddenTables_.remove(id);
            list_->sync();
            listChanged();
        };
        HoldOutView::Hooks hooks;
        hooks.hide = [show](const QString &id) { show(id, true); };
        hooks.unhide = [show](const QString &id, bool) { show(id, false); };
        hooks.refresh = [this]() -> QCoro::Task<void> { return reload(); };
        tablesHeldOut_ = new HoldOutView(std::move(hooks), this);
    }
    TablesRepository *repo = &d_.tables;
    const QString id = table.id;
    DeleteWithUndo request;
    request.entityId = id;
    request.entityName = displayNameOf(table);
    request.entityType = QStringLiteral("table");
    CacheInvalidationRegistry *invalidation = &d_.app.cloud().cacheInvalidation();
    request.commit = [repo, invalidation, id]() -> QCoro::Task<void> {
        TableMutations mutations(*repo, *invalidation);
        co_await mutations.commitDelete(id);
    };
    scheduleDeleteWithUndo(&d_.app.undoDeleteManager(), this, *tablesHeldOut_, std::move(request));
}

void TablesPage::deleteGroup(const TableGroupModel &group) {
    if (!d_.app.vendorContext().state().hasManagePermission(QStringLiteral("tables"))) return;
    TableGroupsRepository *repo = &d_.groups;
    const QString id = group.id;
    DeleteWithUndo request;
    request.entityId = id;
    request.entityName = group.name;
    request.entityType = QStringLiteral("table_group");
    CacheInvalidationRegistry *invalidation = &d_.app.cloud().cacheInvalidation();
    request.commit = [repo, invalidation, id]() -> QCoro::Task<void> {
        TableGroupMutations mutations(*repo, *invalidation);
        co_await mutations.commitDelete(id);
    };
    // Its tables come back without a group from the next load.
    scheduleDeleteWithUndo(&d_.app.undoDeleteManager(), this, *pages_, std::move(request));
}

} // namespace qiro::app::tables
