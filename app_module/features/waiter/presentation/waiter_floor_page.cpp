#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/cached_api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/lookups_state.h"
#include "features/feature_kit/app_services.h"
#include "features/tables/data/tables_repository.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/app_back_button.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/chip_row.h"
#include "shared/widgets/page_layer.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace qiro::app::waiter {

namespace {

constexpr int kFloorGap = 8;

// The dimmed floor behind a sheet.
class WaiterScrim : public QWidget {
public:
    explicit WaiterScrim(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(AppTheme::of(this).colors.scrim, 0.45));
    }
};

QPushButton *floorChip(const QString &text, const QString &name, bool selected, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    const ThemeData &t = AppTheme::of(parent);
    const QColor on = t.colors.primary;
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:14px;padding:4px 12px;"
                                    "background:%2;color:%3;}"
                                    "QPushButton:checked{background:%4;color:%5;border-color:%4;}")
                         .arg(t.colors.outlineVariant.name(), t.colors.surface.name(), t.colors.onSurface.name(),
                              on.name(), t.colors.onPrimary.name()));
    return b;
}

} // namespace

AppIcon waiterStatusIcon(WaiterTableStatus status) {
    switch (status) {
    case WaiterTableStatus::available: return AppIcon::checkCircleOutline;
    case WaiterTableStatus::occupied: return AppIcon::restaurant;
    case WaiterTableStatus::billRequested: return AppIcon::receiptLong;
    case WaiterTableStatus::needsCleaning: return AppIcon::cleaning;
    case WaiterTableStatus::reserved: return AppIcon::bookmark;
    }
    return AppIcon::none;
}

QPixmap waiterTableGlyph(int size, const QColor &colour, bool tile) {
    const qreal dpr = 2.0;
    QPixmap glyph(QSize(size, size) * dpr);
    glyph.setDevicePixelRatio(dpr);
    glyph.fill(Qt::transparent);
    QPainter gp(&glyph);
    gp.setRenderHint(QPainter::Antialiasing);
    if (tile) {
        QColor tint = colour;
        tint.setAlpha(36);
        gp.setPen(Qt::NoPen);
        gp.setBrush(tint);
        gp.drawRoundedRect(QRectF(0, 0, size, size), size / 4.0, size / 4.0);
    }
    const qreal inset = tile ? size * 0.22 : 0;
    paintNavGlyph(gp, NavGlyph::tableRestaurant, QRectF(inset, inset, size - 2 * inset, size - 2 * inset), colour);
    gp.end();
    return glyph;
}

void paintWaiterSheet(QWidget *sheet) {
    const ThemeData &t = AppTheme::of(sheet);
    QPainter p(sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.dividerColor, 1));
    p.setBrush(t.colors.surface);
    p.drawRoundedRect(QRectF(sheet->rect()).adjusted(0.5, 0.5, -0.5, 12), 16, 16);
}

QPushButton *waiterChip(const QString &text, const QString &name, bool selected, QWidget *parent) {
    auto *b = new QPushButton(common::toPersianDigits(text), parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    const ThemeData &t = AppTheme::of(parent);
    // A pill: the radius is half the fixed height, a one-digit chip is round.
    b->setFixedHeight(30);
    b->setMinimumWidth(30);
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:15px;padding:0px 11px;"
                                    "background:%2;color:%3;}"
                                    "QPushButton:checked{background:%4;color:%5;border-color:%4;}"
                                    "QPushButton:disabled{color:%1;}")
                         .arg(t.colors.outlineVariant.name(), t.colors.surface.name(), t.colors.onSurface.name(),
                              t.colors.primary.name(), t.colors.onPrimary.name()));
    return b;
}

QScrollArea *waiterScroll(QWidget *content, QWidget *parent, const QString &name) {
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget turns the content's background fill on, which squares off the
    // corners a sheet rounds itself.
    content->setAutoFillBackground(false);
    return scroll;
}

// ---- the grid ----

WaiterFloorGrid::WaiterFloorGrid(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("waiter_floor_grid"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void WaiterFloorGrid::setEntries(std::vector<WaiterTableSession> entries, QDateTime now) {
    entries_ = std::move(entries);
    now_ = std::move(now);
    pressed_ = hover_ = -1;
    dragging_ = false;
    setMinimumHeight(heightForWidth(width()));
    updateGeometry();
    update();
}

void WaiterFloorGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The scroll area gives the height the rows need at this width.
    const int wanted = heightForWidth(width());
    if (minimumHeight() != wanted) setMinimumHeight(wanted);
}

void WaiterFloorGrid::tick(QDateTime now) {
    now_ = std::move(now);
    const int w = width();
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        if (entries_[size_t(i)].hasActiveSession()) update(timerRect(i).intersected(cardAt(i, w)));
}

QSize WaiterFloorGrid::tileSize(int width) const {
    const bool wide = window() && window()->width() >= 600;
    const int most = wide ? 280 : 220;
    const double ratio = wide ? 1.05 : 0.88;
    const int cols = columnsFor(width);
    const int w = std::min(most, (width - (cols - 1) * kFloorGap) / std::max(1, cols));
    return QSize(std::max(120, w), static_cast<int>(std::max(120, w) / ratio));
}

int WaiterFloorGrid::columnsFor(int width) const {
    const bool wide = window() && window()->width() >= 600;
    const int most = wide ? 280 : 220;
    return std::max(2, (width + kFloorGap + most - 1) / (most + kFloorGap));
}

QRect WaiterFloorGrid::cardAt(int index, int width) const {
    const int cols = columnsFor(width);
    const QSize tile = tileSize(width);
    const int row = index / cols;
    const int col = index % cols;
    // Right to left: the first tile stands at the right edge.
    const int x = width - (col + 1) * tile.width() - col * kFloorGap;
    return QRect(x, row * (tile.height() + kFloorGap), tile.width(), tile.height());
}

int WaiterFloorGrid::heightForWidth(int width) const {
    if (entries_.empty()) return 0;
    const int cols = columnsFor(width);
    const int rows = (static_cast<int>(entries_.size()) + cols - 1) / cols;
    return rows * (tileSize(width).height() + kFloorGap);
}

QSize WaiterFloorGrid::sizeHint() const { return QSize(360, heightForWidth(std::max(360, width()))); }

QRect WaiterFloorGrid::cardRect(const QString &tableId) const {
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        if (entries_[size_t(i)].table.id == tableId) return cardAt(i, width());
    return {};
}

QRect WaiterFloorGrid::timerRect(int index) const {
    const QRect card = cardAt(index, width());
    return QRect(card.left() + 8, card.top() + 8, card.width() / 2, 22);
}

int WaiterFloorGrid::indexAt(const QPoint &pos) const {
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        if (cardAt(i, width()).contains(pos)) return i;
    return -1;
}

QStringList WaiterFloorGrid::tileLinesOf(const WaiterTableSession &e) {
    const QString parent = e.joinedParentTableNumber.value_or(e.table.joinedParentTableNumber.value_or(QString()));
    if (e.isJoinedChild)
        return {QStringLiteral("ادغام‌شده با میز ") +
                    (parent.isEmpty() ? QStringLiteral("اصلی") : parent),
                QStringLiteral("مدیریت سفارش روی میز اصلی")};
    QStringList lines;
    const auto bill = [&] {
        if (e.runningTotal() > 0)
            lines << MoneyFormatter::formatPriceWithCurrency(e.runningTotal()) + QStringLiteral(" (") +
                         QString::number(e.totalItemCount()) + QStringLiteral(" قلم)");
    };
    if (e.isJoinedCluster) {
        bill();
        return lines;
    }
    switch (e.status) {
    case WaiterTableStatus::available:
        lines << QStringLiteral("ظرفیت: ") + QString::number(e.effectiveCapacity()) + QStringLiteral(" نفر • مدت: ") +
                     QString::number(e.table.seatingDurationMinutes) + QStringLiteral(" دقیقه");
        // Orders left on a free table still show their bill.
        bill();
        break;
    case WaiterTableStatus::occupied:
    case WaiterTableStatus::billRequested:
        if (e.waiterName && !e.waiterName->trimmed().isEmpty())
            lines << QStringLiteral("مسئول: ") + e.waiterName->trimmed();
        if (e.customerName && !e.customerName->trimmed().isEmpty())
            lines << QStringLiteral("مهمان: ") + e.customerName->trimmed();
        bill();
        break;
    case WaiterTableStatus::needsCleaning:
        lines << QStringLiteral("آماده‌سازی برای مهمان بعدی");
        break;
    case WaiterTableStatus::reserved: lines << QStringLiteral("رزرو شده"); break;
    }
    return lines;
}

QString WaiterFloorGrid::tileLineOf(const WaiterTableSession &e) { return tileLinesOf(e).join(u'\n'); }

QString WaiterFloorGrid::actionLabelOf(const WaiterTableSession &e) {
    if (e.isJoinedChild) return QStringLiteral("تفکیک میز");
    if (e.isJoinedCluster)
        return e.status == WaiterTableStatus::available ? QStringLiteral("استقرار گروه")
                                                        : QStringLiteral("مدیریت گروه");
    if (e.status == WaiterTableStatus::available) return QStringLiteral("استقرار مهمان");
    if (e.status == WaiterTableStatus::needsCleaning) return QStringLiteral("نظافت شد");
    return QStringLiteral("افزودن به فاکتور");
}

QRect WaiterFloorGrid::actionRect(const QString &tableId) const {
    const QRect card = cardRect(tableId);
    return card.isNull() ? QRect() : actionRectIn(card);
}

QString WaiterFloorGrid::clusterTitleOf(const WaiterTableSession &e) {
    return QStringLiteral("میزهای ") + e.tableNumbers();
}

QRect WaiterFloorGrid::actionRectIn(const QRect &card) {
    return QRect(card.left() + 10, card.bottom() - 40, card.width() - 24, 30);
}

QRect WaiterFloorGrid::clusterChainRectIn(const QRect &card) {
    return QRect(card.left() + 10, card.top() + 34, card.width() - 24, 40);
}

std::vector<WaiterFloorGrid::ClusterPod> WaiterFloorGrid::clusterPodsIn(const WaiterTableSession &e, const QRect &row,
                                                                        const QFont &font) {
    std::vector<ClusterPod> pods;
    const QFontMetrics fm(font);
    const auto widthOf = [&](const ClusterPod &pod) {
        return std::max(fm.horizontalAdvance(pod.label), fm.horizontalAdvance(pod.sub)) + (pod.joined >= 0 ? 30 : 16);
    };
    ClusterPod add;
    add.add = true;
    add.label = QStringLiteral("افزودن");
    const int addWidth = fm.horizontalAdvance(add.label) + 16;
    constexpr int kJoint = 14;
    // Right to left: the head at the reading edge, the add button kept at the far end.
    int x = row.right() + 1;
    const int limit = row.left() + addWidth + kJoint;
    std::vector<ClusterPod> wanted;
    ClusterPod head;
    head.label = QStringLiteral("★ میز ") + common::toPersianDigits(e.table.tableNumber);
    head.sub = QStringLiteral("میز اصلی");
    wanted.push_back(head);
    for (int i = 0; i < int(e.joinedTables.size()); ++i) {
        const JoinedTableInfo &j = e.joinedTables[size_t(i)];
        ClusterPod pod;
        pod.joined = i;
        pod.label = QStringLiteral("میز ") + common::toPersianDigits(j.tableNumber);
        pod.sub = common::toPersianDigits(QString::number(j.capacity.value_or(4))) + QStringLiteral(" صندلی");
        wanted.push_back(pod);
    }
    for (ClusterPod pod : wanted) {
        const int w = widthOf(pod);
        const int left = x - w - (pods.empty() ? 0 : kJoint);
        if (left < limit) break;
        pod.rect = QRect(left, row.top(), w, row.height());
        if (pod.joined >= 0) pod.close = QRect(pod.rect.left() + 4, pod.rect.top() + (row.height() - 16) / 2, 16, 16);
        pods.push_back(pod);
        x = left;
    }
    add.rect = QRect(x - kJoint - addWidth, row.top(), addWidth, row.height());
    pods.push_back(add);
    return pods;
}

QRect WaiterFloorGrid::clusterPodRect(const QString &clusterId, int joined, bool add) const {
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        const WaiterTableSession &e = entries_[size_t(i)];
        if (e.table.id != clusterId || !e.isJoinedCluster) continue;
        QFont f = font();
        f.setPixelSize(11);
        for (const ClusterPod &pod : clusterPodsIn(e, clusterChainRectIn(cardAt(i, width())), f))
            if (add ? pod.add : pod.joined == joined) return add ? pod.rect : pod.close;
    }
    return {};
}

bool WaiterFloorGrid::accepts(const WaiterTableSession &target, const WaiterTableSession &dragged) {
    if (dragged.table.id == target.table.id) return false;
    if (!target.isJoinedCluster) return true;
    if (target.joinedTableIds.contains(dragged.table.id)) return false;
    for (const JoinedTableInfo &j : target.joinedTables)
        if (j.id == dragged.table.id) return false;
    return true;
}

QString WaiterFloorGrid::tileLine(const QString &tableId) const {
    for (const WaiterTableSession &e : entries_)
        if (e.table.id == tableId) return tileLineOf(e);
    return {};
}

QString WaiterFloorGrid::tileKey(const WaiterTableSession &e, const QSize &size, qreal dpr) const {
    const QChar sep(0x1F);
    return QString::number(int(e.status)) + sep + (e.isJoinedCluster ? u'c' : u'-') + sep + e.displayName() + sep +
           (e.isJoinedCluster ? e.tableNumbers() + QString::number(e.joinedTables.size()) : QString()) + sep +
           e.table.tableGroupName.value_or(QString()) + sep + tileLineOf(e) + sep + QString::number(e.guestCountOr(0)) +
           u'/' + QString::number(e.effectiveCapacity()) + sep + QString::number(size.width()) + u'x' +
           QString::number(size.height()) + u'@' + QString::number(dpr);
}

QPixmap WaiterFloorGrid::tilePicture(int index, const QRect &r, qreal dpr) const {
    const WaiterTableSession &e = entries_[size_t(index)];
    const QString key = tileKey(e, r.size(), dpr);
    if (auto it = tiles_.constFind(key); it != tiles_.constEnd()) return it.value();
    QPixmap picture(r.size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setLayoutDirection(layoutDirection());
        paintTile(p, index, QRect(QPoint(0, 0), r.size()));
    }
    const qint64 bytes = qint64(picture.width()) * picture.height() * 4;
    // A few screens of tiles; scrolling far or a new size starts afresh.
    if (tileBytes_ + bytes > 48ll * 1024 * 1024) {
        tiles_.clear();
        tileBytes_ = 0;
    }
    tiles_.insert(key, picture);
    tileBytes_ += bytes;
    return picture;
}

void WaiterFloorGrid::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The theme or the font changed: every tile is drawn again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange || event->type() == QEvent::LayoutDirectionChange) {
        tiles_.clear();
        frames_.clear();
        tileBytes_ = 0;
    }
}

void WaiterFloorGrid::paintTimer(QPainter &p, int index, const QRect &r) const {
    const WaiterTableSession &e = entries_[size_t(index)];
    if (!e.hasActiveSession()) return;
    const int elapsed = e.elapsedMinutes(now_);
    const int left = e.durationMinutes - elapsed;
    const QString text = left >= 0 ? QString::number(left) + QStringLiteral(" دقیقه")
                                   : QStringLiteral("+") + QString::number(-left) + QStringLiteral(" دقیقه");
    const ThemeData &t = AppTheme::of(this);
    const QColor c = left < 0 ? t.status.danger : (left <= 10 ? t.status.warning : palette().text().color());
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, common::toPersianDigits(text));
}

WaiterFloorGrid::SeatSlots WaiterFloorGrid::seatSlotsOf(int capacity, int occupied) {
    SeatSlots out;
    const int n = std::max(1, capacity);
    constexpr int kCap = 8; // the compact row's seats
    out.drawn = std::min(n, kCap);
    out.filled = std::clamp(occupied, 0, out.drawn);
    if (occupied > n)
        out.overflow = QStringLiteral("+") + QString::number(occupied - n);
    else if (n > kCap)
        out.overflow = QStringLiteral("+") + QString::number(n - kCap);
    out.label = occupied < 1 ? QString::number(capacity) + QStringLiteral(" نفره")
                             : QString::number(occupied) + u'/' + QString::number(capacity) + QStringLiteral(" صندلی");
    out.labelInStatus = occupied >= 1;
    return out;
}

void WaiterFloorGrid::paintSeatSlots(QPainter &p, const QRect &row, int capacity, int occupied, const QColor &c,
                                     const ThemeData &t, bool showLabel) {
    const SeatSlots seats = seatSlotsOf(capacity, occupied);
    constexpr qreal kDiameter = 7, kGap = 3;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // From the reading side: the seats, the overflow chip, the label.
    qreal x = row.right();
    const qreal cy = row.center().y() + 0.5;
    for (int k = 1; k <= seats.drawn; ++k) {
        x -= kGap / 2 + kDiameter;
        const QRectF dot(x, cy - kDiameter / 2, kDiameter, kDiameter);
        const bool filled = k <= seats.filled;
        p.setPen(QPen(filled ? withOpacity(c, 0.9) : withOpacity(t.colors.outlineVariant, 0.8), 1.2));
        p.setBrush(filled ? c : withOpacity(t.colors.surfaceContainerHighest, 0.7));
        p.drawEllipse(dot);
        x -= kGap / 2;
    }
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    if (!seats.overflow.isEmpty()) {
        const QString text = common::toPersianDigits(seats.overflow);
        const int w = p.fontMetrics().horizontalAdvance(text) + 8;
        x -= 4 + w;
        const QRectF chip(x, cy - 8, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c, 0.15));
        p.drawRoundedRect(chip, 4, 4);
        p.setPen(c);
        p.drawText(chip, Qt::AlignCenter, text);
    }
    if (showLabel) {
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(seats.labelInStatus ? c : t.colors.onSurfaceVariant);
        const QRectF label(row.left(), row.top(), std::max<qreal>(0, x - 6 - row.left()), row.height());
        p.drawText(
            label, Qt::AlignRight | Qt::AlignVCenter,
            p.fontMetrics().elidedText(common::toPersianDigits(seats.label), Qt::ElideRight, int(label.width())));
    }
    p.restore();
}

void WaiterFloorGrid::paintTile(QPainter &p, int index, const QRect &r) const {
    const ThemeData &t = AppTheme::of(this);
    const WaiterTableSession &e = entries_[size_t(index)];
    const QColor status = waiterStatusColour(e.status, t);
    const bool lifted = dragging_ && (index == hover_ || index == pressed_);
    // Joining is drawn in the join accent; a seated table's border is stronger than a free one's.
    const qreal statusOpacity =
        e.isJoinedCluster                                                                         ? 0.8
        : e.status == WaiterTableStatus::occupied || e.status == WaiterTableStatus::billRequested ? 0.7
                                                                                                  : 0.3;
    QColor border = index == hover_ && dragging_ ? t.colors.primary : withOpacity(status, statusOpacity);
    const qreal borderWidth = index == hover_ && dragging_ ? 2.5 : 1.2;
    QColor fill = t.colors.surface;
    if (e.isJoinedCluster) fill = t.primarySoft;
    // A joined table is muted: its head holds the seating.
    if (e.isJoinedChild) {
        fill = t.colors.surfaceContainerLow;
        if (!(index == hover_ && dragging_)) border = withOpacity(t.colors.outline, 0.6);
    }
    if (dragging_ && index == pressed_) fill = withOpacity(fill, 0.35);
    const auto paintFrame = [&](QPainter &fp, const QRect &at) {
        fp.setPen(QPen(border, borderWidth));
        fp.setBrush(fill);
        fp.drawRoundedRect(QRectF(at).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // Status band on the reading side.
        fp.setPen(Qt::NoPen);
        fp.setBrush(status);
        fp.drawRoundedRect(QRectF(at.right() - 6, at.top() + 12, 4, at.height() - 24), 2, 2);
    };
    if (lifted) {
        paintFrame(p, r);
    } else {
        // Frames repeat across the floor (a handful of colours, one size): each
        // is drawn once. Their tall antialiased fills are what Qt's raster
        // engine hands to its thread pool, which costs more than the fill.
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QString key = border.name(QColor::HexArgb) + fill.name(QColor::HexArgb) + status.name() + u'@' +
                            QString::number(r.width()) + u'x' + QString::number(r.height()) + u'@' +
                            QString::number(dpr);
        auto it = frames_.find(key);
        if (it == frames_.end()) {
            QPixmap frame(r.size() * dpr);
            frame.setDevicePixelRatio(dpr);
            frame.fill(Qt::transparent);
            QPainter fp(&frame);
            fp.setRenderHint(QPainter::Antialiasing);
            paintFrame(fp, QRect(QPoint(0, 0), r.size()));
            fp.end();
            if (frames_.size() > 64) frames_.clear();
            it = frames_.insert(key, frame);
        }
        p.drawPixmap(r.topLeft(), it.value());
    }

    QFont big = font();
    big.setPixelSize(std::max(18, r.width() / 9));
    big.setBold(true);
    p.setFont(big);
    p.setPen(t.colors.onSurface);
    QRect numberRect(r.left() + 10, r.top() + 30, r.width() - 24, r.height() / 3);
    if (e.isJoinedCluster) {
        // The cluster's tables as a chain of pods, the head first, then "افزودن".
        numberRect = clusterChainRectIn(r);
        QFont podFont = font();
        podFont.setPixelSize(11);
        const QColor accent = t.colors.primary;
        const std::vector<ClusterPod> pods = clusterPodsIn(e, numberRect, podFont);
        for (size_t i = 0; i < pods.size(); ++i) {
            const ClusterPod &pod = pods[i];
            if (i > 0) {
                // The joint: a short line with a small link circle on it.
                const int y = pod.rect.center().y();
                p.setPen(QPen(accent, 1.5));
                p.drawLine(pod.rect.right() + 1, y, pods[i - 1].rect.left() - 1, y);
                if (!pod.add) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(accent);
                    p.drawEllipse(QPointF((pod.rect.right() + pods[i - 1].rect.left()) / 2.0, y), 4, 4);
                }
            }
            p.setPen(QPen(pod.add || pod.joined < 0 ? accent : withOpacity(accent, 0.4), pod.joined < 0 ? 1.5 : 1));
            p.setBrush(pod.joined < 0 && !pod.add ? withOpacity(accent, 0.12) : t.colors.surface);
            p.drawRoundedRect(QRectF(pod.rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            QFont bold = podFont;
            bold.setBold(true);
            p.setFont(bold);
            p.setPen(pod.joined < 0 || pod.add ? accent : t.colors.onSurface);
            const QRect text = pod.joined >= 0 ? pod.rect.adjusted(20, 0, -6, 0) : pod.rect.adjusted(6, 0, -6, 0);
            if (pod.add) {
                p.drawText(text, Qt::AlignCenter, pod.label);
                continue;
            }
            p.drawText(QRect(text.left(), text.top() + 3, text.width(), text.height() / 2), Qt::AlignCenter, pod.label);
            p.setFont(podFont);
            p.setPen(t.colors.onSurfaceVariant);
            p.drawText(QRect(text.left(), text.center().y(), text.width(), text.height() / 2 - 3), Qt::AlignCenter,
                       pod.sub);
            if (pod.joined >= 0) {
                p.setPen(QPen(t.colors.error, 1.6));
                const QRectF x = QRectF(pod.close).adjusted(4, 4, -4, -4);
                p.drawLine(x.topLeft(), x.bottomRight());
                p.drawLine(x.topRight(), x.bottomLeft());
            }
        }
    } else {
        p.drawText(
            numberRect, Qt::AlignRight | Qt::AlignVCenter,
            p.fontMetrics().elidedText(common::toPersianDigits(e.displayName()), Qt::ElideRight, numberRect.width()));
    }

    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(t.colors.onSurfaceVariant);
    const QString section = e.table.tableGroupName.value_or(QStringLiteral("بدون سالن"));
    p.drawText(QRect(r.left() + 10, numberRect.bottom() + 2, r.width() - 24, 18), Qt::AlignRight | Qt::AlignVCenter,
               section);
    // Status chip and the tile's line.
    // A joined table's chip says only that it is joined: its head holds the status.
    const QString label = e.isJoinedChild ? QStringLiteral("پیوسته") : waiterStatusLabel(e.status);
    QFont chipFont = small;
    chipFont.setBold(true);
    p.setFont(chipFont);
    const int chipW = p.fontMetrics().horizontalAdvance(label) + 16;
    if (e.isJoinedCluster) {
        // The cluster's header line: its tables at the reading side; at the far
        // end the status chip until the guests are seated, then their timer.
        const bool timed = e.seatedAt.has_value();
        const int end = timed ? r.left() + 8 + r.width() / 2 : r.left() + 8 + chipW;
        if (!timed) {
            const QRect chip(r.left() + 8, r.top() + 8, chipW, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(status, 0.16));
            p.drawRoundedRect(chip, 10, 10);
            p.setPen(status.darker(t.isDark ? 70 : 120));
            p.drawText(chip, Qt::AlignCenter, label);
        }
        const QRect icon(r.right() - 14 - 16, r.top() + 10, 16, 16);
        AppIcons::paint(p, AppIcon::groups, QRectF(icon), t.colors.onSurfaceVariant);
        QFont titleFont = small;
        titleFont.setPixelSize(13);
        titleFont.setBold(true);
        p.setFont(titleFont);
        p.setPen(t.colors.primary);
        const QRect title(end + 6, r.top() + 8, std::max(0, icon.left() - 4 - end - 6), 20);
        p.drawText(
            title, Qt::AlignRight | Qt::AlignVCenter,
            p.fontMetrics().elidedText(common::toPersianDigits(clusterTitleOf(e)), Qt::ElideRight, title.width()));
    } else {
        // The status chip: its mark at the reading side, then the label.
        const QRect chip(r.right() - 14 - chipW - 16, r.top() + 8, chipW + 16, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(status, 0.16));
        p.drawRoundedRect(chip, 10, 10);
        const QColor ink = status.darker(t.isDark ? 70 : 120);
        AppIcons::paint(p, e.isJoinedChild ? AppIcon::link : waiterStatusIcon(e.status),
                        QRectF(chip.right() - 6 - 12, chip.top() + 4, 12, 12), ink);
        p.setPen(ink);
        p.drawText(chip.adjusted(6, 0, -20, 0), Qt::AlignCenter, label);
    }

    // What the table holds now, a line each.
    const QStringList lines = tileLinesOf(e);
    const int action = actionRectIn(r).top();
    int y = numberRect.bottom() + 22;
    for (int i = 0; i < lines.size(); ++i) {
        const bool money = e.runningTotal() > 0 && i == lines.size() - 1 && !e.isJoinedChild &&
                           lines[i].endsWith(QStringLiteral(" قلم)"));
        QFont lf = small;
        lf.setBold(money || (e.isJoinedChild && i == 0));
        p.setFont(lf);
        p.setPen(money || e.isJoinedChild                       ? t.colors.primary
                 : e.status == WaiterTableStatus::needsCleaning ? status
                                                                : t.colors.onSurfaceVariant);
        if (y + 16 > action - 18) break;
        p.drawText(QRect(r.left() + 10, y, r.width() - 24, 16), Qt::AlignRight | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(common::toPersianDigits(lines[i]), Qt::ElideRight, r.width() - 24));
        y += 17;
    }
    // Seats: a mark a seat, the guests' filled; a joined table's are faint.
    const int capacity = e.isJoinedChild ? e.table.capacity.value_or(4) : e.effectiveCapacity();
    const int guests = e.isJoinedChild || e.status == WaiterTableStatus::available ? 0 : e.guestCountOr(0);
    p.save();
    if (e.isJoinedChild) p.setOpacity(0.5);
    paintSeatSlots(p, QRect(r.left() + 10, action - 20, r.width() - 24, 18), capacity, guests,
                   waiterStatusColour(e.isJoinedChild ? WaiterTableStatus::needsCleaning : e.status, t), t,
                   !e.isJoinedChild);
    p.restore();
    // The quick action, its kind following the status.
    const QRect button = actionRectIn(r);
    const bool filled = e.isJoinedCluster || (!e.isJoinedChild && e.status == WaiterTableStatus::available);
    const bool tonal = e.isJoinedChild || e.status == WaiterTableStatus::needsCleaning;
    p.setPen(filled || tonal ? Qt::NoPen : QPen(t.colors.primary, 1));
    p.setBrush(filled ? t.colors.primary : tonal ? withOpacity(t.colors.primary, 0.14) : Qt::transparent);
    p.drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QFont bf = small;
    bf.setBold(true);
    p.setFont(bf);
    p.setPen(filled ? t.colors.onPrimary : t.colors.primary);
    p.drawText(button, Qt::AlignCenter, actionLabelOf(e));
}

void WaiterFloorGrid::paintDrag(QPainter &p) const {
    if (!dragging_ || pressed_ < 0 || pressed_ >= static_cast<int>(entries_.size())) return;
    const ThemeData &t = AppTheme::of(this);
    const QColor accent(0x5E, 0xBB, 0x9D);
    const WaiterTableSession &dragged = entries_[size_t(pressed_)];
    // The table under the pointer, when it takes the dragged one.
    if (hover_ >= 0 && hover_ < static_cast<int>(entries_.size()) && accepts(entries_[size_t(hover_)], dragged)) {
        const WaiterTableSession &target = entries_[size_t(hover_)];
        const QRect r = cardAt(hover_, width());
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accent, target.isJoinedCluster ? 0.92 : 0.9));
        p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 14, 14);
        QFont f = font();
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        const QString first = target.isJoinedCluster
                                  ? QStringLiteral("افزودن ") + dragged.displayName() + QStringLiteral(" به این گروه")
                                  : QStringLiteral("رها کنید برای ادغام");
        const QString second = QStringLiteral("+") + QString::number(dragged.effectiveCapacity()) +
                               (target.isJoinedCluster ? QStringLiteral(" صندلی به گروه") : QStringLiteral(" صندلی"));
        p.drawText(QRect(r.left() + 8, r.center().y() - 24, r.width() - 16, 22), Qt::AlignCenter,
                   p.fontMetrics().elidedText(common::toPersianDigits(first), Qt::ElideRight, r.width() - 16));
        f.setBold(false);
        f.setPixelSize(12);
        p.setFont(f);
        p.drawText(QRect(r.left() + 8, r.center().y() + 2, r.width() - 16, 20), Qt::AlignCenter,
                   common::toPersianDigits(second));
    }
    // The lifted table follows the pointer.
    const int w = dragged.isJoinedCluster ? 220 : 180;
    const QRect card(dragPos_.x() - w / 2, dragPos_.y() - 26, w, 52);
    p.setPen(QPen(withOpacity(accent, dragged.isJoinedCluster ? 0.35 : 0.3), 6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(card).adjusted(-2, -2, 2, 2), 14, 14);
    p.setPen(QPen(accent, 2));
    p.setBrush(t.colors.surface);
    p.drawRoundedRect(QRectF(card), 12, 12);
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(dragged.isJoinedCluster ? accent : t.colors.onSurface);
    p.drawText(card.adjusted(10, 4, -10, -26), Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute,
               common::toPersianDigits(dragged.isJoinedCluster ? QStringLiteral("گروه میزهای ") + dragged.tableNumbers()
                                                               : dragged.displayName()));
    f.setPixelSize(10);
    f.setBold(false);
    p.setFont(f);
    p.setPen(t.colors.onSurfaceVariant);
    const QString hint =
        dragged.isJoinedCluster
            ? QStringLiteral("مجموع ظرفیت: ") + QString::number(dragged.effectiveCapacity()) + QStringLiteral(" صندلی")
            : QStringLiteral("ظرفیت: ") + QString::number(dragged.effectiveCapacity()) +
                  QStringLiteral(" صندلی • برای ادغام روی میز مقصد رها کنید");
    p.drawText(card.adjusted(10, 26, -10, -4), Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute,
               p.fontMetrics().elidedText(common::toPersianDigits(hint), Qt::ElideRight, card.width() - 20));
}

void WaiterFloorGrid::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    // A clock tick marks only the timers: their strips are painted again
    // over the tile's fill, and nothing else.
    bool timersOnly = !event->region().isEmpty();
    for (const QRect &r : event->region()) {
        const int at = indexAt(r.center());
        if (at < 0 || !timerRect(at).contains(r)) {
            timersOnly = false;
            break;
        }
    }
    if (timersOnly) {
        const ThemeData &t = AppTheme::of(this);
        for (const QRect &r : event->region()) {
            const int at = indexAt(r.center());
            const WaiterTableSession &e = entries_[size_t(at)];
            QColor fill = t.colors.surface;
            if (e.isJoinedCluster) fill = t.primarySoft;
            p.fillRect(r, fill);
            paintTimer(p, at, timerRect(at));
        }
        return;
    }
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        const QRect r = cardAt(i, w);
        if (!r.intersects(event->rect())) continue;
        // The tiles a drag lifts or hovers are drawn as they are now.
        if (dragging_ && (i == hover_ || i == pressed_))
            paintTile(p, i, r);
        else
            p.drawPixmap(r.topLeft(), tilePicture(i, r, dpr));
        paintTimer(p, i, timerRect(i));
    }
    paintDrag(p);
}

void WaiterFloorGrid::mousePressEvent(QMouseEvent *event) {
    pressed_ = indexAt(event->position().toPoint());
    pressPos_ = event->position().toPoint();
    pressedAt_ = event->timestamp();
    dragging_ = false;
    // A right click is the desktop's long press.
    if (event->button() == Qt::RightButton) {
        const int at = pressed_;
        pressed_ = -1;
        if (at >= 0 && onLongPress) onLongPress(entries_[size_t(at)]);
    }
}

void WaiterFloorGrid::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    // A table is picked up after it was held a moment; a quick stroke moves nothing.
    if (pressed_ >= 0 && (event->buttons() & Qt::LeftButton) &&
        (pos - pressPos_).manhattanLength() > QApplication::startDragDistance() &&
        event->timestamp() - pressedAt_ >= kDragHoldMs)
        dragging_ = true;
    dragPos_ = pos;
    const int over = indexAt(pos);
    if (over != hover_) hover_ = over;
    if (dragging_) update();
}

void WaiterFloorGrid::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const int at = indexAt(event->position().toPoint());
    const int from = pressed_;
    const bool dropped = dragging_;
    const bool held = event->timestamp() - pressedAt_ >= kLongPressMs;
    pressed_ = -1;
    dragging_ = false;
    update();
    if (from < 0 || at < 0) return;
    const WaiterTableSession source = entries_[size_t(from)];
    const WaiterTableSession target = entries_[size_t(at)];
    if (dropped) {
        if (accepts(target, source) && onDrop) onDrop(source, target);
    } else if (from == at) {
        const QPoint point = event->position().toPoint();
        if (source.isJoinedCluster && !held) {
            QFont f = font();
            f.setPixelSize(11);
            for (const ClusterPod &pod : clusterPodsIn(source, clusterChainRectIn(cardAt(at, width())), f)) {
                if (pod.add && pod.rect.contains(point)) {
                    if (onAddToCluster) onAddToCluster(source);
                    return;
                }
                if (pod.joined >= 0 && pod.close.adjusted(-4, -4, 4, 4).contains(point)) {
                    if (onUnjoin) onUnjoin(source, source.joinedTables[size_t(pod.joined)]);
                    return;
                }
            }
        }
        if (actionRectIn(cardAt(at, width())).contains(point)) {
            if (onQuickAction) onQuickAction(source);
        } else if (held && !source.isJoinedChild && onLongPress) {
            onLongPress(source);
        } else if (onTap) {
            onTap(source);
        }
    }
}

// ---- the loading placeholder ----

WaiterTablesSkeleton::WaiterTablesSkeleton(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("waiter_tables_skeleton"));
    setMaximumWidth(1408);
    // One shared shimmer for the eight tiles.
    auto *group = new AppSkeletonGroup(this, 1500);
    group->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (int i = 0; i < 8; ++i) {
        auto *tile = new AppSkeleton(-1, 160, SkeletonShape::roundedRectangle, std::nullopt, 0, group);
        tiles_.push_back(tile);
    }
    place();
}

QWidget *waiterRouteLoadingPage(bool branchChoice) {
    auto *page = new QWidget;
    page->setObjectName(branchChoice ? QStringLiteral("waiterBranchLoadingPage") : QStringLiteral("waiterLoadingPage"));
    page->setLayoutDirection(Qt::RightToLeft);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    v->setSpacing(AppSpacing::md);
    auto *title =
        new QLabel(branchChoice ? QStringLiteral("انتخاب شعبه") : QStringLiteral("سفارش‌گیری"), page);
    title->setObjectName(QStringLiteral("waiterLoadingTitle"));
    QFont f = title->font();
    f.setPixelSize(20);
    f.setBold(true);
    title->setFont(f);
    title->setMinimumHeight(48);
    v->addWidget(title);
    if (branchChoice) {
        auto *group = new AppSkeletonGroup(page, 1500);
        auto *rows = new QVBoxLayout(group);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(AppSpacing::m);
        for (int i = 0; i < 2; ++i)
            rows->addWidget(new AppSkeleton(-1, 60, SkeletonShape::roundedRectangle, std::nullopt, 0, group));
        group->setMaximumWidth(440);
        v->addWidget(group, 0, Qt::AlignHCenter);
        group->setMinimumWidth(320);
    } else {
        v->addWidget(new WaiterTablesSkeleton(page), 1);
    }
    v->addStretch(1);
    return page;
}

void WaiterTablesSkeleton::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void WaiterTablesSkeleton::place() {
    constexpr int kSpacing = 8;
    const int width = std::max(1, this->width());
    // Tiles of at most 260 wide from 600 up, else at most 210.
    const int maxTile = width >= 600 ? 260 : 210;
    columns_ = std::max(1, (width + kSpacing + maxTile - 1) / (maxTile + kSpacing));
    const int cell = std::max(1, (width - (columns_ - 1) * kSpacing) / columns_);
    const int rows = (int(tiles_.size()) + columns_ - 1) / columns_;
    if (QWidget *group = tiles_.empty() ? nullptr : tiles_.front()->parentWidget())
        group->setGeometry(0, 0, width, rows * 160 + (rows - 1) * kSpacing);
    for (int i = 0; i < int(tiles_.size()); ++i) {
        const int row = i / columns_, col = i % columns_;
        const int x =
            layoutDirection() == Qt::RightToLeft ? width - (col + 1) * cell - col * kSpacing : col * (cell + kSpacing);
        tiles_[i]->setGeometry(x, row * (160 + kSpacing), cell, 160);
    }
    setMinimumHeight(rows * 160 + (rows - 1) * kSpacing);
}

// ---- the page ----

WaiterFloorPage::WaiterFloorPage(WaiterPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("waiter_floor_page"));
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    // The floor's column is centred and at most 1440 wide on a wide window.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("waiter_floor_column"));
    column->setMaximumWidth(1440);
    outer->addStretch(0);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, 0);
    v->setSpacing(AppSpacing::m);
    // The header, the search and the chips scroll with the floor: the page scrolls as one.
    auto *top = new QVBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(AppSpacing::m);

    auto *header = new QHBoxLayout;
    auto *back = new AppBackButton(std::nullopt, QStringLiteral("/dashboard"), AppBackButtonVariant::ghost, this);
    back->setObjectName(QStringLiteral("waiter_exit"));
    back->setOnPressed([this] { common::spawn(handleExitRequest(), QStringLiteral("waiter exit")); });
    // The title's tile: the table glyph in the brand green.
    auto *badge = new QLabel(this);
    badge->setObjectName(QStringLiteral("waiter_title_icon"));
    badge->setFixedSize(40, 40);
    followThemeOf(badge,
                  [badge](const ThemeData &t) { badge->setPixmap(waiterTableGlyph(40, t.status.active, true)); });
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(QStringLiteral("نمای سالن‌دار"), this);
    title->setObjectName(QStringLiteral("waiter_title"));
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    auto *subtitle = new QLabel(QStringLiteral("سفارش‌گیری و وضعیت میزها"), this);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    // The branch: a chip that leads to the branch choice when there is one to make.
    branchChip_ = new QPushButton(this);
    branchChip_->setObjectName(QStringLiteral("waiter_branch_chip"));
    connect(branchChip_, &QPushButton::clicked, this, [this] {
        if (!branchChipLeads_) return;
        if (Router *router = d_.app.router()) router->go(QStringLiteral("/waiter/select-branch"));
    });
    auto *refresh = new AppIconButton(AppIcon::refresh, 22, 40, {}, this);
    refresh->setObjectName(QStringLiteral("waiter_refresh"));
    refresh->setTooltip(QStringLiteral("بروزرسانی داده‌های سالن"));
    refresh->setOnPressed([this] { common::spawn(refreshFloor(false), QStringLiteral("waiter refresh")); });
    header->addWidget(back);
    header->addWidget(badge);
    header->addLayout(titles, 1);
    top->addLayout(header);
    // The branch and the refresh on a row of their own, which wraps when narrow.
    auto *tools = new QWidget(this);
    auto *toolsRow = new FlowLayout(tools, AppSpacing::sm);
    toolsRow->addWidget(branchChip_);
    toolsRow->addWidget(refresh);
    top->addWidget(tools);

    // A worker whose hub is out of reach says so: its orders wait here.
    hubNotice_ = new QLabel(this);
    hubNotice_->setObjectName(QStringLiteral("waiter_hub_notice"));
    hubNotice_->setWordWrap(true);
    styleSheetFromTheme(hubNotice_, [](const ThemeData &t) {
        return QStringLiteral("QLabel{background:%1;color:%2;border-radius:10px;padding:8px;}")
            .arg(t.status.warningSoft.name(), t.status.onWarningSoft.name());
    });
    hubNotice_->hide();
    // Its link opens the LAN devices page, where the hub is found and joined.
    hubNotice_->setTextFormat(Qt::RichText);
    hubNotice_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(hubNotice_, &QLabel::linkActivated, this, [this](const QString &) {
        if (Router *router = d_.app.router()) router->go(QStringLiteral("/settings/lan-devices"));
    });
    top->addWidget(hubNotice_);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("waiter_search"));
    search_->setPlaceholderText(QStringLiteral("جستجوی شماره میز یا نام مهمان..."));
    search_->setClearButtonEnabled(true);
    search_->addAction(AppIcons::icon(AppIcon::search, 18, AppTheme::of(this).colors.onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    search_->setText(d_.state.filter().search);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) { d_.state.setSearch(text); });
    top->addWidget(search_);

    auto *chipsScroll = new ChipRow(QStringLiteral("waiter_chips_scroll"), 0, this);
    chips_ = chipsScroll->content();
    chipsLayout_ = chipsScroll->row();
    top->addWidget(chipsScroll);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("waiter_floor_scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 0, 0, 92);
    cv->setSpacing(AppSpacing::m);
    cv->addLayout(top);
    const QPointer<WaiterFloorPage> page(this);
    errorView_ = new AppErrorState(
        QStringLiteral("خطا در بارگذاری سالن"), QString(),
        [page] {
            if (page) common::spawn(page->refreshFloor(false), QStringLiteral("waiter floor"));
        },
        content);
    errorView_->setObjectName(QStringLiteral("waiter_floor_error"));
    errorView_->hide();
    stateLabel_ = new EmptyStateView(QStringLiteral("میزی با این فیلتر یافت نشد"),
                                     QStringLiteral("فیلترهای بخش یا وضعیت را تغییر دهید یا میز جدید تعریف کنید."),
                                     AppIcon::grid, QString(), {}, content);
    stateLabel_->setObjectName(QStringLiteral("waiter_floor_empty"));
    stateLabel_->hide();
    grid_ = new WaiterFloorGrid(content);
    skeleton_ = new WaiterTablesSkeleton(content);
    skeleton_->hide();
    cv->addWidget(skeleton_);
    cv->addWidget(errorView_);
    cv->addWidget(stateLabel_);
    cv->addWidget(grid_);
    cv->addStretch(1);
    scroll_->setWidget(content);
    // A pull past the top (or F5) reads the floor again, past the caches.
    pull_ = new QiroRefreshIndicator([this]() -> QCoro::Task<void> { return refreshFloor(false); }, this);
    pull_->setObjectName(QStringLiteral("waiter_floor_refresh"));
    pull_->setChild(scroll_);
    v->addWidget(pull_, 1);

    // The waiter's actions wait behind one round button at the start corner,
    // so the floor's last row stays in reach (the content keeps 92 px free).
    QList<SpeedDialOption> actions;
    SpeedDialOption order;
    order.icon = NavGlyph::shoppingCart;
    order.label = QStringLiteral("ثبت سفارش جدید");
    order.onTap = [page] {
        if (!page) return;
        page->d_.app.interactionTracker().trackClick(QStringLiteral("waiter_speed_dial_order"),
                                                     QStringLiteral("action"));
        page->openOrder({});
    };
    SpeedDialOption clean;
    clean.icon = NavGlyph::cleaningServices;
    clean.label = QStringLiteral("نظافت همه میزهای آماده");
    clean.onTap = [page] {
        if (page) page->cleanVisibleTables();
    };
    SpeedDialOption reload;
    reload.icon = NavGlyph::refresh;
    reload.label = QStringLiteral("بروزرسانی وضعیت سالن");
    reload.onTap = [page] {
        if (page) common::spawn(page->refreshFloor(false), QStringLiteral("waiter floor"));
    };
    actions << order << clean << reload;
    dial_ = new SpeedDialFab(NavGlyph::add, actions, this);
    dial_->setObjectName(QStringLiteral("waiter_speed_dial"));
    placeDial();

    toast_ = new QLabel(this);
    toast_->setObjectName(QStringLiteral("waiter_toast"));
    toast_->setWordWrap(true);
    toast_->hide();
    toastTimer_ = d_.app.clock().createTimer();
    toastTimer_->onTimeout([this] { toast_->hide(); });

    grid_->onTap = [this](const WaiterTableSession &e) {
        d_.app.interactionTracker().trackClick(
            e.table.id, e.isJoinedCluster ? QStringLiteral("table_cluster") : QStringLiteral("table"),
            Json::object(
                {{"action", e.isJoinedCluster ? "open_waiter_cluster_session" : "open_waiter_table_session"}}));
        openSession(e.table.id);
    };
    grid_->onDrop = [this](const WaiterTableSession &source, const WaiterTableSession &target) {
        if (target.isJoinedCluster)
            d_.app.interactionTracker().trackAction(
                QStringLiteral("drop_table_to_join_cluster"), target.table.id, QStringLiteral("table_cluster"),
                Json::object({{"source_table_id", source.table.id.toStdString()},
                              {"target_cluster_id", target.table.id.toStdString()}}));
        else
            d_.app.interactionTracker().trackAction(QStringLiteral("drop_table_to_join"), target.table.id,
                                                    QStringLiteral("table"),
                                                    Json::object({{"source_table_id", source.table.id.toStdString()},
                                                                  {"target_table_id", target.table.id.toStdString()}}));
        openJoin(target, source);
    };
    grid_->onQuickAction = [this](const WaiterTableSession &e) {
        common::spawn(quickAction(e), QStringLiteral("waiter quick action"));
    };
    grid_->onLongPress = [this](const WaiterTableSession &e) { openQuickOptions(e.table.id); };
    grid_->onAddToCluster = [this](const WaiterTableSession &cluster) { openAddTablePicker(cluster); };
    grid_->onUnjoin = [this](const WaiterTableSession &cluster, const JoinedTableInfo &table) {
        common::spawn(askUnjoin(cluster, table), QStringLiteral("waiter unjoin"));
    };

    connect(&d_.state, &WaiterFloorState::changed, this, [this] { showFloor(); });
    tick_ = d_.app.clock().createTimer();
    tick_->onTimeout([this] { clockTick(); });
    tick_->start(std::chrono::seconds(10));
    // Every 25 s the floor is read again quietly.
    quiet_ = d_.app.clock().createTimer();
    quiet_->onTimeout([this] { common::spawn(refreshFloor(true), QStringLiteral("waiter floor")); });
    quiet_->start(std::chrono::seconds(25));
    showFloor();
    d_.app.interactionTracker().trackView(d_.state.branchId().isEmpty() ? QStringLiteral("unknown")
                                                                        : d_.state.branchId(),
                                          QStringLiteral("branch"), Json::object({{"screen", "waiter_mode_page"}}));
    common::spawn(refreshFloor(true), QStringLiteral("waiter floor"));
}

WaiterFloorPage::~WaiterFloorPage() = default;

QString WaiterFloorPage::branchName() const {
    const QString id = d_.state.branchId();
    for (const BranchLookupItem &b : d_.state.branches())
        if (b.id == id) return b.name;
    return QString();
}

void WaiterFloorPage::showBranchChip() {
    const std::vector<BranchLookupItem> branches = d_.state.branches();
    // No branch at all: no chip.
    branchChip_->setVisible(!branches.empty());
    branchChipLeads_ = branches.size() > 1 && !d_.app.vendorContext().state().isBranchBound();
    const QString name = branchName();
    const ThemeData &t = AppTheme::of(this);
    branchChip_->setIcon(AppIcons::icon(AppIcon::storefront, 16, t.colors.primary));
    branchChip_->setText(branchChipLeads_
                             ? (name.isEmpty() ? QStringLiteral("انتخاب شعبه") : name) + QStringLiteral("  ⇄")
                             : (name.isEmpty() ? QStringLiteral("شعبه جاری") : name));
    branchChip_->setCursor(branchChipLeads_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    branchChip_->setFocusPolicy(branchChipLeads_ ? Qt::StrongFocus : Qt::NoFocus);
    branchChip_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:14px;padding:4px 12px;"
                                              "background:%2;color:%3;}")
                                   .arg(branchChipLeads_ ? t.colors.primary.name() : t.colors.outlineVariant.name(),
                                        t.colors.surface.name(), t.colors.onSurface.name()));
}

QWidget *WaiterFloorPage::contentState() const {
    return errorView_->isVisible() ? static_cast<QWidget *>(errorView_) : stateLabel_;
}

void WaiterFloorPage::showHubNotice() {
    const std::optional<QString> notice = d_.ordering.hubNotice ? d_.ordering.hubNotice() : std::nullopt;
    if (notice)
        hubNotice_->setText(notice->toHtmlEscaped() + QStringLiteral(" <a href=\"connect\">") +
                            QStringLiteral("اتصال به هاب") + QStringLiteral("</a>"));
    hubNotice_->setVisible(notice.has_value());
}

void WaiterFloorPage::clockTick() {
    showHubNotice();
    grid_->tick(d_.app.clock().now());
}

QCoro::Task<void> WaiterFloorPage::refreshFloor(bool quiet) {
    QPointer<WaiterFloorPage> self(this);
    WaiterFloorState *state = &d_.state;
    if (!quiet) {
        // The app's tables invalidation: the cached tables, sections and
        // seatings go, every tables list reloads; the floor is read below.
        state->setInvalidationMuted(true);
        AppCacheInvalidationWidgetRef(d_.app.cloud().cacheInvalidation()).invalidateTables();
        state->setInvalidationMuted(false);
    }
    co_await state->refresh();
    if (self) emit floorShown();
}

void WaiterFloorPage::rebuildChips() {
    clearLayout(chipsLayout_);
    WaiterFloorState &s = d_.state;
    const WaiterFloorMetrics m = s.metrics();
    const WaiterFloorFilter &f = s.filter();
    auto *all = floorChip(
        common::toPersianDigits(QStringLiteral("همه بخش‌ها (") + QString::number(m.totalCount) + u')'),
        QStringLiteral("waiter_section_all"), f.section == kWaiterAllSections, chips_);
    connect(all, &QPushButton::clicked, this, [this] { d_.state.setSection(kWaiterAllSections); });
    chipsLayout_->addWidget(all);
    for (const TableGroupModel &g : s.groups()) {
        auto *chip = floorChip(g.name, QStringLiteral("waiter_section_") + g.id, f.section == g.id, chips_);
        const QString id = g.id;
        connect(chip, &QPushButton::clicked, this, [this, id] { d_.state.setSection(id); });
        chipsLayout_->addWidget(chip);
    }
    auto *divider = new QFrame(chips_);
    divider->setFrameShape(QFrame::VLine);
    chipsLayout_->addWidget(divider);
    auto *anyStatus = floorChip(QStringLiteral("همه وضعیت‌ها"), QStringLiteral("waiter_status_all"),
                                !f.status.has_value(), chips_);
    connect(anyStatus, &QPushButton::clicked, this, [this] { d_.state.setStatus(std::nullopt); });
    chipsLayout_->addWidget(anyStatus);
    for (WaiterTableStatus st :
         {WaiterTableStatus::available, WaiterTableStatus::occupied, WaiterTableStatus::billRequested,
          WaiterTableStatus::needsCleaning, WaiterTableStatus::reserved}) {
        auto *chip = floorChip(common::toPersianDigits(waiterStatusLabel(st) + QStringLiteral(" (") +
                                                       QString::number(m.countOf(st)) + u')'),
                               QStringLiteral("waiter_status_") + tables::waiterStatusText(st), f.status == st, chips_);
        connect(chip, &QPushButton::clicked, this, [this, st] {
            d_.state.setStatus(d_.state.filter().status == st ? std::nullopt : std::optional<WaiterTableStatus>(st));
        });
        chipsLayout_->addWidget(chip);
    }
    chipsLayout_->addStretch(1);
}

void WaiterFloorPage::showFloor() {
    WaiterFloorState &s = d_.state;
    showHubNotice();
    showBranchChip();
    rebuildChips();
    std::vector<WaiterTableSession> shown = s.filtered();
    // No floor yet and one on its way, or a branch still to come with the branch list.
    const bool loading =
        !s.hasValue() && (s.isLoading() || (s.branchId().isEmpty() && d_.app.branchesLookup().isLoading()));
    skeleton_->setVisible(loading);
    errorView_->hide();
    if (loading) {
        stateLabel_->hide();
        grid_->setEntries({}, d_.app.clock().now());
        return;
    }
    if (!s.hasValue() && !s.error().isEmpty()) {
        errorView_->setMessage(QStringLiteral("خطا در بارگذاری میزها و وضعیت سالن: ") + s.error());
        errorView_->show();
        stateLabel_->hide();
        grid_->setEntries({}, d_.app.clock().now());
        return;
    }
    if (shown.empty()) {
        stateLabel_->show();
    } else {
        stateLabel_->hide();
    }
    grid_->setEntries(std::move(shown), d_.app.clock().now());
}

std::vector<WaiterTableSession> WaiterFloorPage::joinCandidates(const WaiterTableSession &cluster) const {
    QStringList excluded{cluster.table.id};
    excluded << cluster.joinedTableIds;
    for (const JoinedTableInfo &j : cluster.joinedTables)
        excluded << j.id;
    std::vector<WaiterTableSession> out;
    for (const WaiterTableSession &e : d_.state.floor())
        if (!excluded.contains(e.table.id) && !e.isJoinedChild) out.push_back(e);
    return out;
}

void WaiterFloorPage::cleanVisibleTables() {
    std::vector<QString> ids;
    for (const WaiterTableSession &e : d_.state.filtered())
        if (e.status == WaiterTableStatus::needsCleaning) ids.push_back(e.table.id);
    if (ids.empty()) {
        toast(QStringLiteral("نظافت میزها"), QStringLiteral("هیچ میزی در وضعیت نیاز به نظافت نیست."));
        return;
    }
    // Every release starts at once, none awaited, their outcomes left to the
    // floor's next reading; the tables are invalidated straight away.
    tables::TablesRepository *repo = &d_.state.source().tables();
    for (const QString &id : ids)
        common::spawn(
            [](tables::TablesRepository *repo, QString id) -> QCoro::Task<void> {
                try {
                    co_await repo->releaseTable(id);
                } catch (const common::WaitAbandoned &) {
                    throw;
                } catch (...) {
                }
            }(repo, id),
            QStringLiteral("waiter clean table"));
    common::spawn(refreshFloor(false), QStringLiteral("waiter clean tables"));
}

QCoro::Task<void> WaiterFloorPage::handleExitRequest() {
    // An open sheet closes first (an order with lines asks before it goes);
    // leaving is asked about once.
    if (panel_) {
        if (auto *order = qobject_cast<WaiterOrderSheet *>(panel_.data()); order && !order->cart().empty())
            order->requestClose();
        else
            closePanel();
        co_return;
    }
    if (exitDialogOpen_) co_return;
    QPointer<WaiterFloorPage> self(this);
    exitDialogOpen_ = true;
    bool leave = false;
    std::exception_ptr failure;
    try {
        leave = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("خروج به داشبورد"),
            QStringLiteral(
                "آیا می‌خواهید از نمای سالن‌دار خارج شده و به داشبورد بازگردید؟"),
            QStringLiteral("خروج از نمای سالن‌دار"), QStringLiteral("انصراف"), true);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    exitDialogOpen_ = false;
    if (failure) std::rethrow_exception(failure);
    if (leave) exitToDashboard();
}

void WaiterFloorPage::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        common::spawn(handleExitRequest(), QStringLiteral("waiter exit"));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WaiterFloorPage::exitToDashboard() {
    d_.app.interactionTracker().trackClick(QStringLiteral("dashboard"), QStringLiteral("navigation"),
                                           Json::object({{"action", "exit_waiter_mode"}}));
    if (Router *router = d_.app.router()) router->go(QStringLiteral("/dashboard"));
}

QFrame *WaiterFloorPage::presentPanel(QFrame *panel) {
    closePanel();
    auto *scrim = new WaiterScrim(this);
    scrim->setObjectName(QStringLiteral("waiter_scrim"));
    markPageLayer(scrim);
    scrim_ = scrim;
    panel->setLayoutDirection(Qt::RightToLeft);
    waiterScroll(panel, scrim, QStringLiteral("waiter_panel_scroll"));
    panel_ = panel;
    placePanel();
    return panel;
}

void WaiterFloorPage::closePanel() {
    if (panel_) panel_->hide();
    if (scrim_) {
        scrim_->hide();
        scrim_->deleteLater();
    }
    scrim_ = nullptr;
    panel_ = nullptr;
}

void WaiterFloorPage::relayoutPanel() {
    if (!scrim_ || !panel_) return;
    auto *scroll = scrim_->findChild<QScrollArea *>(QStringLiteral("waiter_panel_scroll"));
    const int at = scroll ? scroll->verticalScrollBar()->value() : 0;
    placePanel();
    if (!scroll) return;
    scroll->verticalScrollBar()->setValue(at);
    // The new body's size settles on the next pass of the event loop.
    QPointer<QScrollArea> keep(scroll);
    QTimer::singleShot(0, scroll, [keep, at] {
        if (keep) keep->verticalScrollBar()->setValue(at);
    });
}

void WaiterFloorPage::placePanel() {
    if (!scrim_ || !panel_) return;
    scrim_->setGeometry(rect());
    auto *scroll = scrim_->findChild<QScrollArea *>(QStringLiteral("waiter_panel_scroll"));
    // The order sheet takes the whole page; the other sheets are cards.
    if (qobject_cast<WaiterOrderSheet *>(panel_.data())) {
        scroll->setGeometry(rect());
        scrim_->show();
        scrim_->raise();
        return;
    }
    const int w = std::min(width() >= 1024 ? 620 : 560, width() - (width() < 600 ? 0 : 24));
    panel_->adjustSize();
    const int wanted = panel_->layout() ? panel_->layout()->totalHeightForWidth(w) : panel_->sizeHint().height();
    // Below 600 wide the sheet rises from the bottom edge and takes most of
    // the height; wider it is a centred card as tall as its content.
    const bool narrow = width() < 600;
    const int h = narrow ? height() - 56 : std::min(std::max(200, wanted + 4), height() - 40);
    const int y = narrow ? height() - h : std::max(20, (height() - h) / 2);
    scroll->setGeometry((width() - w) / 2, y, w, h);
    scrim_->show();
    scrim_->raise();
}

void WaiterFloorPage::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Chips carry the theme's colours in their style: a new theme redraws them.
    if (event->type() == QEvent::PaletteChange) rebuildChips();
}

void WaiterFloorPage::placeDial() {
    if (!dial_) return;
    const int size = SpeedDialFab::kSize;
    // The start corner: the right one in the right-to-left layout.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - 16 - size : 16;
    dial_->setGeometry(x, height() - 16 - size, size, size);
    dial_->raise();
}

void WaiterFloorPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placePanel();
    placeDial();
    if (toast_->isVisible()) toast_->setGeometry(16, height() - 120, width() - 32, 60);
}

void WaiterFloorPage::toast(const QString &title, const QString &message, bool error) {
    // Table names and numbers come as the floor stores them: shown in Persian digits.
    toast_->setText(common::toPersianDigits(title + u'\n' + message));
    toast_->setProperty("error", error);
    const ThemeData &t = AppTheme::of(this);
    toast_->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:10px;padding:8px;}")
                              .arg(error ? t.status.danger.name() : t.colors.inverseSurface.name(),
                                   error ? t.colors.onError.name() : t.colors.onInverseSurface.name()));
    toast_->setGeometry(16, height() - 120, width() - 32, 60);
    toast_->show();
    toast_->raise();
    // Gone after a moment, so it never stands over later screens.
    toastTimer_->start(error ? kErrorToastShown : kToastShown, true);
}

} // namespace qiro::app::waiter
