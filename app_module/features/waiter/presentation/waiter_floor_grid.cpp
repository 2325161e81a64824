/*
 * Paints the waiter's floor as a right-to-left grid of table tiles in a single widget and turns
 * taps, holds and drags into callbacks. Geometry is computed, not stored: cardAt() derives a tile
 * from its index and the width, and painting and hit testing share the rectangles cut from it, so
 * what is drawn is what can be pressed. paintEvent() copies finished tiles from a cache and draws
 * the timers and a dragged table over them. Press, hover and drag are kept as indices into the
 * entries, so setEntries() resets them whenever it replaces the data.
 */
#include "common/async/clock.h"
#include "common/text/persian_digits.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/theme/app_theme.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"

#include "features/tables/views/table_seat_slots.h"
#include "shared/components/app_back_button.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/flow_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/themed_label.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <chrono>

namespace qiro::app::waiter {

namespace {

// Pixels between tiles, across and down. heightForWidth() counts one for each row, so the last row
// has a gap below it too.
constexpr int kFloorGap = 8;

} // namespace

WaiterFloorGrid::WaiterFloorGrid(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("waiter_floor_grid"));
    // Moves arrive without a button held as well, which keeps hover_ current between presses.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Takes a new snapshot of the floor and the time its timers are measured against. The old indices
// may point at other tables or past the end, so a press or drag in progress is dropped. The cached
// pictures stay: they are found by content, so tables that did not change are not drawn again.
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
    // Set only when it differs, since a new minimum height asks the parent for another layout,
    // which can resize this widget again.
    if (minimumHeight() != wanted) setMinimumHeight(wanted);
}

// Moves the clock on without touching the tiles. Only the timer strips of tables with an active
// session are marked, and paintEvent() recognises such a region and repaints nothing else.
void WaiterFloorGrid::tick(QDateTime now) {
    now_ = std::move(now);
    const int w = width();
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        if (entries_[size_t(i)].hasActiveSession()) update(timerRect(i).intersected(cardAt(i, w)));
}

// Shares the width left after the gaps among the columns, capped at the largest tile and never
// under 120. The ratio is width to height. In a window narrower than 600, a grid 500 wide has 3
// columns: (500 - 16) / 3 gives 161, and 161 / 0.88 a height of 182.
QSize WaiterFloorGrid::tileSize(int width) const {
    const bool wide = window() && window()->width() >= 600;
    const int most = wide ? 280 : 220;
    const double ratio = wide ? 1.05 : 0.88;
    const int cols = columnsFor(width);
    const int w = std::min(most, (width - (cols - 1) * kFloorGap) / std::max(1, cols));
    return QSize(std::max(120, w), static_cast<int>(std::max(120, w) / ratio));
}

// Rounds width / (most + gap) up, so that tiles shrink to fill the row instead of passing their
// largest size, with two columns at the least. With most at 220 a width of 456 gives 683 / 228 = 2
// columns, and 457 gives 684 / 228 = 3. The limits depend on the window's width, not the grid's,
// and must match those in tileSize().
int WaiterFloorGrid::columnsFor(int width) const {
    const bool wide = window() && window()->width() >= 600;
    const int most = wide ? 280 : 220;
    return std::max(2, (width + kFloorGap + most - 1) / (most + kFloorGap));
}

// Tiles are numbered from the right edge, row by row. At width 500 with tiles of 161 by 182, index
// 4 is row 1, column 1: x = 500 - 322 - 8 = 170 and y = 190.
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
    // Rounded up, so a part-filled row counts in full: 7 entries in 3 columns make 3 rows.
    const int rows = (static_cast<int>(entries_.size()) + cols - 1) / cols;
    return rows * (tileSize(width).height() + kFloorGap);
}

QSize WaiterFloorGrid::sizeHint() const { return QSize(360, heightForWidth(std::max(360, width()))); }

// The null rectangle stands for a table that is not on the floor; actionRect() relies on that.
QRect WaiterFloorGrid::cardRect(const QString &tableId) const {
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        if (entries_[size_t(i)].table.id == tableId) return cardAt(i, width());
    return {};
}

// The strip at the tile's top left, half the tile wide. tick() marks it, paintTimer() writes in it
// and paintEvent() tests against it, so all three have to go through this method.
QRect WaiterFloorGrid::timerRect(int index) const {
    const QRect card = cardAt(index, width());
    return QRect(card.left() + 8, card.top() + 8, card.width() / 2, 22);
}

// Gives -1 for a point in a gap or outside the tiles, which callers must check before indexing.
int WaiterFloorGrid::indexAt(const QPoint &pos) const {
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        if (cardAt(i, width()).contains(pos)) return i;
    return -1;
}

// The text lines under a tile's number, chosen by the kind of table first and its status second. A
// joined table points to its head, a cluster shows just its bill, and the status decides for the
// rest. tileKey() includes these lines, so a changed line leads to a new picture.
QStringList WaiterFloorGrid::tileLinesOf(const WaiterTableSession &e) {
    const QString parent = e.joinedParentTableNumber.value_or(e.table.joinedParentTableNumber.value_or(QString()));
    if (e.isJoinedChild)
        return {QStringLiteral("ادغام‌شده با میز ") +
                    (parent.isEmpty() ? QStringLiteral("اصلی") : parent),
                QStringLiteral("مدیریت سفارش روی میز اصلی")};
    QStringList lines;
    // Adds nothing while the total is zero. paintTile() knows the bill by the closing words of
    // this line, so the two texts have to change together.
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

// The joined and cluster tests come before the status, because those tables offer the same kind of
// action in several states. Occupied, bill-requested and reserved tables share the last label.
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
    // Without this test a null card would come back as a rectangle with a width of -24, which is
    // no longer null.
    return card.isNull() ? QRect() : actionRectIn(card);
}

QString WaiterFloorGrid::clusterTitleOf(const WaiterTableSession &e) {
    return QStringLiteral("میزهای ") + e.tableNumbers();
}

// The button's place, kept 10 from the left and 14 from the right, where the status band runs.
// paintTile() also measures upwards from its top to place the seats and to end the text lines.
QRect WaiterFloorGrid::actionRectIn(const QRect &card) {
    return QRect(card.left() + 10, card.bottom() - 40, card.width() - 24, 30);
}

QRect WaiterFloorGrid::clusterChainRectIn(const QRect &card) {
    return QRect(card.left() + 10, card.top() + 34, card.width() - 24, 40);
}

// Lays the cluster's tables out from right to left: the head, then the joined tables in order,
// then the add pod. Widths come from the font, so the caller must pass the same 11 pixel font for
// painting and for hit testing, or presses would miss the drawn pods. Tables that do not fit are
// left out, not squeezed; the add pod is placed in any case.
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
    // The leftmost edge a table's pod may reach while room for a joint and the add pod remains.
    // With a row of 300 from 0, an add pod of 50, a head of 60 and joined pods of 70, the limit is
    // 64. The head starts at 240 and the joined pods at 156 and 72; a third would start at -12 and
    // is dropped, and the add pod lands at 8.
    const int limit = row.left() + addWidth + kJoint;
    std::vector<ClusterPod> wanted;
    ClusterPod head;
    head.label = QStringLiteral("★ میز ") + common::toPersianDigits(e.table.tableNumber);
    head.sub = QStringLiteral("میز اصلی");
    wanted.push_back(head);
    for (int i = 0; i < int(e.joinedTables.size()); ++i) {
        const JoinedTableInfo &j = e.joinedTables[size_t(i)];
        ClusterPod pod;
        // The index into joinedTables, by which mouseReleaseEvent() finds the table to part from
        // the group.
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
        // Only joined tables get a close box; widthOf() gives them 14 more pixels to make room for
        // it.
        if (pod.joined >= 0) pod.close = QRect(pod.rect.left() + 4, pod.rect.top() + (row.height() - 16) / 2, 16, 16);
        pods.push_back(pod);
        x = left;
    }
    add.rect = QRect(x - kJoint - addWidth, row.top(), addWidth, row.height());
    pods.push_back(add);
    return pods;
}

// For a joined table this is its close box, not the whole pod; with add set it is the add pod. The
// result is empty when the table is no cluster or its pod did not fit.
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

// Decides whether a drop joins anything, for the highlight in paintDrag() as well as for the
// release. A table cannot land on itself, and a cluster refuses a table it already holds, looked
// up in both its id list and its joined tables. A target that is no cluster takes any other table.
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

// Describes a tile's picture as text, so that equal tiles share one and a changed one misses the
// cache. The separator keeps neighbouring fields apart: without it "1" then "23" would read like
// "12" then "3". The minutes left are not part of it, since the timer is drawn over the picture
// and would otherwise force a new one every minute.
QString WaiterFloorGrid::tileKey(const WaiterTableSession &e, const QSize &size, qreal dpr) const {
    const QChar sep(0x1F);
    return QString::number(int(e.status)) + sep + (e.isJoinedCluster ? u'c' : u'-') + sep + e.displayName() + sep +
           (e.isJoinedCluster ? e.tableNumbers() + QString::number(e.joinedTables.size()) : QString()) + sep +
           e.table.tableGroupName.value_or(QString()) + sep + tileLineOf(e) + sep + QString::number(e.guestCountOr(0)) +
           u'/' + QString::number(e.effectiveCapacity()) + sep + QString::number(size.width()) + u'x' +
           QString::number(size.height()) + u'@' + QString::number(dpr);
}

// Returns the tile drawn for this content, size and pixel ratio, painting it on the first request.
// The drawing starts at the origin, so the same picture serves wherever the tile stands.
QPixmap WaiterFloorGrid::tilePicture(int index, const QRect &r, qreal dpr) const {
    const WaiterTableSession &e = entries_[size_t(index)];
    const QString key = tileKey(e, r.size(), dpr);
    if (auto it = tiles_.constFind(key); it != tiles_.constEnd()) return it.value();
    // Made in device pixels but drawn in logical ones: a 161 by 182 tile at ratio 2 is a pixmap of
    // 322 by 364.
    QPixmap picture(r.size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        // The painter works on a pixmap here, so the widget's direction is handed to it; text
        // alignment depends on it.
        p.setLayoutDirection(layoutDirection());
        paintTile(p, index, QRect(QPoint(0, 0), r.size()));
    }
    // Four bytes a pixel. The tile above takes 468,832 bytes, so about 107 of them fit in the 48
    // MiB allowed below.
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
        // The keys hold neither the palette nor the font, so old pictures would still be found
        // after such a change. The byte count has to return to zero along with the tiles it
        // measures.
        tiles_.clear();
        frames_.clear();
        tileBytes_ = 0;
    }
}

// Writes the minutes left, or the minutes over with a plus. For a stay of 90 minutes, 85 elapsed
// shows 5 in the warning colour and 97 shows +7 in the danger colour. Exactly 0 left still counts
// as a warning.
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

// Draws everything on a tile except its timer, either into a cached picture or straight onto the
// widget during a drag. All positions are relative to r, so both uses give the same layout. Text
// is placed from the top down and the button and seats from the bottom up; the lines in between
// give way when they would meet.
void WaiterFloorGrid::paintTile(QPainter &p, int index, const QRect &r) const {
    const ThemeData &t = AppTheme::of(this);
    const WaiterTableSession &e = entries_[size_t(index)];
    const QColor status = waiterStatusColour(e.status, t);
    // The two tiles whose look depends on the drag. paintEvent() draws them directly, and their
    // frames stay out of the frame cache as well.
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
    // Takes its painter and place as arguments, because it draws both onto the tile and into a
    // frame pixmap that starts at the origin.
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
        // The border width needs no place in the key: the thick one belongs to the hovered tile of
        // a drag, which took the branch above.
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
            // Painting must have ended before the pixmap is copied into the cache.
            fp.end();
            // Frames are cheap to make again, so the cache is simply emptied when it has grown
            // past 64.
            if (frames_.size() > 64) frames_.clear();
            it = frames_.insert(key, frame);
        }
        p.drawPixmap(r.topLeft(), it.value());
    }

    QFont big = font();
    // Grows with the tile: 280 wide gives 31 pixels, while 161 would give 17 and is held at 18.
    big.setPixelSize(std::max(18, r.width() / 9));
    big.setBold(true);
    p.setFont(big);
    p.setPen(t.colors.onSurface);
    // The text below hangs from this rectangle's bottom; a cluster swaps it for the pod chain, and
    // the lines move with it.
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
                // Runs from this pod's right edge to the left edge of the one before, which stands
                // to its right.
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
            // A joined pod's text starts further in, clear of the close box at its left.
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
    // The group's line only for a table that has a group.
    const QString section = e.table.tableGroupName.value_or(QString()).trimmed();
    if (!section.isEmpty())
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
        // Where the left part of the header ends. With a timer it is the right end of the timer
        // strip, so the title does not run into the area that a tick repaints.
        const int end = timed ? r.left() + 8 + r.width() / 2 : r.left() + 8 + chipW;
        if (!timed) {
            const QRect chip(r.left() + 8, r.top() + 8, chipW, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(status, 0.16));
            p.drawRoundedRect(chip, 10, 10);
            // A factor below 100 makes darker() return a lighter colour, so the ink is lightened
            // on a dark theme and darkened on a light one.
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
        // What remains between the header's left part and the icon, held at zero on narrow tiles.
        // On a timed tile 280 wide at x 0, end is 148 and the icon starts at 249, which leaves 91
        // for the title.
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
        // The bill is the last line when there is one, but a total above zero does not prove it
        // was added, as a table being cleaned shows none. Hence the test on the ending too.
        const bool money = e.runningTotal() > 0 && i == lines.size() - 1 && !e.isJoinedChild &&
                           lines[i].endsWith(QStringLiteral(" قلم)"));
        QFont lf = small;
        lf.setBold(money || (e.isJoinedChild && i == 0));
        p.setFont(lf);
        p.setPen(money || e.isJoinedChild                       ? t.colors.primary
                 : e.status == WaiterTableStatus::needsCleaning ? status
                                                                : t.colors.onSurfaceVariant);
        // Stops before the seat row, so surplus lines are left out and not drawn over it. On a 280
        // by 266 tile without pods the button's top is 225 and lines begin at 139, 156, 173 and
        // 190; the last ends at 206, within the limit of 207, and a fifth would not fit.
        if (y + 16 > action - 18) break;
        p.drawText(QRect(r.left() + 10, y, r.width() - 24, 16), Qt::AlignRight | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(common::toPersianDigits(lines[i]), Qt::ElideRight, r.width() - 24));
        y += 17;
    }
    // Seats: a mark a seat, the guests' filled; a joined table's are faint.
    const int capacity = e.isJoinedChild ? e.table.capacity.value_or(4) : e.effectiveCapacity();
    // A free table shows its seats empty whatever guest count the entry still carries.
    const int guests = e.isJoinedChild || e.status == WaiterTableStatus::available ? 0 : e.guestCountOr(0);
    // Saved so that the faint opacity of a joined table ends with the seats and does not reach the
    // button below.
    p.save();
    if (e.isJoinedChild) p.setOpacity(0.5);
    tables::TableSeatSlotIndicators::Params seats;
    seats.capacity = capacity;
    seats.occupiedSeats = guests;
    seats.status = e.isJoinedChild ? WaiterTableStatus::needsCleaning : e.status;
    seats.showLabel = !e.isJoinedChild;
    tables::TableSeatSlotIndicators::paintRow(p, QRectF(r.left() + 10, action - 20, r.width() - 24, 18), seats, t,
                                              layoutDirection() == Qt::RightToLeft);
    p.restore();
    // The quick action, its kind following the status.
    const QRect button = actionRectIn(r);
    // Three looks: filled for any cluster and for a free table, tinted for a joined table or one
    // to be cleaned, and outlined for the remaining states.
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

// Draws the drag over the finished tiles: first a cover on the table that would take the drop,
// then the lifted card. The cover appears only if accepts() agrees, so the waiter sees before
// letting go whether the release will join anything.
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
    // Centred on the pointer: half the width to the left and half of the 52 pixels up.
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
    // AlignAbsolute keeps the text at the right edge; without it a right-to-left painter would
    // mirror AlignRight to the left.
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

// Works in two ways. If every exposed rectangle lies within a timer strip, just those strips are
// cleared and written again. Otherwise the tiles touching the exposed area are drawn, each
// followed by its timer, and the drag comes last so that it lies on top.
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
            // Cannot be -1 here, since the loop above already found a tile for each of these
            // rectangles.
            const int at = indexAt(r.center());
            const WaiterTableSession &e = entries_[size_t(at)];
            // The fill has to match the one paintTile() gives the tile, or the cleared strip would
            // stand out as a patch.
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
        // Tiles outside the exposed area are skipped, so scrolling does not paint the whole floor.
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

// Remembers where and when the press began; the move and release handlers measure distance and
// holding time from it.
void WaiterFloorGrid::mousePressEvent(QMouseEvent *event) {
    pressed_ = indexAt(event->position().toPoint());
    pressPos_ = event->position().toPoint();
    pressedAt_ = event->timestamp();
    dragging_ = false;
    // A right click is the desktop's long press, which a joined table does not have.
    if (event->button() == Qt::RightButton) {
        const int at = pressed_;
        // Forgetting the press keeps a right click from turning into a drag or a tap.
        pressed_ = -1;
        if (at >= 0 && !entries_[size_t(at)].isJoinedChild && onLongPress) onLongPress(entries_[size_t(at)]);
    }
}

// A drag needs three things together: the left button held on a tile, a distance beyond the
// platform's drag threshold, and enough time since the press. Once begun it lasts until the
// release, a new press or new entries, even if the pointer returns to its start.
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
    // Hover changes the drawing only during a drag, so plain moves cause no repaint.
    if (dragging_) update();
}

// Sorts a finished press into a drop, a pod press, the quick action, a long press or a tap, and
// runs at most one callback. A release in a gap, or on another tile without a drag, does nothing.
void WaiterFloorGrid::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const int at = indexAt(event->position().toPoint());
    const int from = pressed_;
    const bool dropped = dragging_;
    const bool held = event->timestamp() - pressedAt_ >= kLongPressMs;
    // Cleared before any callback runs, so the code called finds the grid at rest.
    pressed_ = -1;
    dragging_ = false;
    update();
    if (from < 0 || at < 0) return;
    // Copies, because a callback may lead to setEntries(), which replaces the vector these would
    // otherwise refer to.
    const WaiterTableSession source = entries_[size_t(from)];
    const WaiterTableSession target = entries_[size_t(at)];
    if (dropped) {
        if (accepts(target, source) && onDrop) onDrop(source, target);
    } else if (from == at) {
        const QPoint point = event->position().toPoint();
        // Pods answer to short presses alone; holding on one falls through to the cluster's long
        // press.
        if (source.isJoinedCluster && !held) {
            QFont f = font();
            f.setPixelSize(11);
            // Laid out again with the same row and font size as in paintTile(), so the boxes match
            // the drawn ones.
            for (const ClusterPod &pod : clusterPodsIn(source, clusterChainRectIn(cardAt(at, width())), f)) {
                if (pod.add && pod.rect.contains(point)) {
                    if (onAddToCluster) onAddToCluster(source);
                    return;
                }
                // Widened by 4 on each side, which makes the 16 pixel box a 24 pixel target.
                if (pod.joined >= 0 && pod.close.adjusted(-4, -4, 4, 4).contains(point)) {
                    if (onUnjoin) onUnjoin(source, source.joinedTables[size_t(pod.joined)]);
                    return;
                }
            }
        }
        // Tested before the long press, so holding on the button still runs its action. A joined
        // table held elsewhere counts as a tap, since it has no long press.
        if (actionRectIn(cardAt(at, width())).contains(point)) {
            if (onQuickAction) onQuickAction(source);
        } else if (held && !source.isJoinedChild && onLongPress) {
            onLongPress(source);
        } else if (onTap) {
            onTap(source);
        }
    }
}

} // namespace qiro::app::waiter
