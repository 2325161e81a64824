/*
 * Implements a scrolling list or grid whose items are reordered by press, hold and drag, plus a
 * wrapper that fits it to the width and scrolls it near the edges. An event filter on the items
 * turns a press into a timer and the timer into a drag. The drag keeps the slots measured at its
 * start, slides the other items by offsets from those slots and moves a picture of the lifted item
 * over them. On release the picture glides into the gap, the drag state is reset, and only then is
 * the new order reported. The widgets themselves are not reordered here.
 */
#include "shared/components/app_reorderable_list_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

#include "core/state/reorder_drag_state_notifier.h"
#include "core/theme/app_theme.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/responsive/qiro_scroll_controller.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

// The scrolled content. While a drag runs the items are hidden and their
// pictures painted here: a frame then costs a few pixmap copies instead of
// painting every card (text shaping, scaled images) again.
class ReorderContent : public QWidget {
public:
    explicit ReorderContent(AppReorderableListView *view) : view_(view) {}

protected:
    // Each picture is drawn at the geometry of its hidden widget, which placeItem() keeps moving,
    // so both stay in step. The dragged item is skipped because the lifted copy in the viewport
    // stands for it, and an item without a picture is a visible widget that paints itself.
    void paintEvent(QPaintEvent *e) override {
        if (!view_->snapshots_) return;
        QPainter p(this);
        for (size_t i = 0; i < view_->items_.size(); ++i) {
            const auto &it = view_->items_[i];
            if (int(i) == view_->dragIndex_ || it.snapshot.isNull() || !it.widget) continue;
            const QRect r = it.widget->geometry();
            if (r.intersects(e->rect())) p.drawPixmap(r.topLeft(), it.snapshot);
        }
    }

private:
    AppReorderableListView *view_;
};

AppReorderableListView::AppReorderableListView(QWidget *parent)
    : QScrollArea(parent), content_(new ReorderContent(this)) {
    setFrameShape(QFrame::NoFrame);
    // layoutItems() sets the content's size itself, from the slots and the footer; a resizable
    // content would be sized by the scroll area instead.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    setWidget(content_);
    content_->setAutoFillBackground(false);
    new QiroScrollController(this);
    pressTimer_.setSingleShot(true);
    pressTimer_.setInterval(kDelayMs);
    connect(&pressTimer_, &QTimer::timeout, this, [this] { dragStart(); });
    // Content moved under a still pointer (auto-scroll, wheel): re-place the gap.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // While the drop glide runs, the copy is on its way to a fixed place and must not be
        // pulled back to the pointer. rawDrag_ holds the last position before clamping to the
        // boundary, so clamping is done afresh from it.
        if (dragging_ && !dropAnim_) dragUpdate(rawDrag_.toPoint());
    });
    autoScroll_.setInterval(16);
    connect(&autoScroll_, &QTimer::timeout, this, [this] { autoScrollTick(); });
}

// Rebuilds the whole list. The drag is cancelled while the old items still exist, since the reset
// shows the dragged widget and stops the slides. A negative count gives an empty list.
void AppReorderableListView::setItems(int count, ItemBuilder builder) {
    builder_ = std::move(builder);
    cancelReorder();
    for (auto &it : items_) {
        delete it.widget;
        delete it.anim;
    }
    items_.clear();
    items_.resize(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        addItemWidget(i);
    layoutItems();
}

namespace {
// Each entry of a reorderable list reads to a screen reader as one container
// offering the action "Reorder", which does nothing: the order changes by drag.
class ReorderableItemAccessible : public QAccessibleWidget {
public:
    explicit ReorderableItemAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Grouping) {}
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << reorderAction(); }
    void doAction(const QString &name) override {
        if (name != reorderAction()) QAccessibleWidget::doAction(name);
    }
    static QString reorderAction() { return QStringLiteral("Reorder"); }
};

// Returns null for a widget without the marker property, so Qt goes on to its other factories and
// ordinary widgets keep their usual interface.
QAccessibleInterface *reorderableItemAccessible(const QString &, QObject *object) {
    auto *w = qobject_cast<QWidget *>(object);
    if (!w || !w->property(kReorderableItemProperty).toBool()) return nullptr;
    return new ReorderableItemAccessible(w);
}
} // namespace

void AppReorderableListView::addItemWidget(int i) {
    QWidget *w = builder_(i);
    // The static initialiser runs once per process, so the factory is installed a single time
    // however many lists and items are built.
    static const bool accessibleItems = [] {
        QAccessible::installFactory(reorderableItemAccessible);
        return true;
    }();
    Q_UNUSED(accessibleItems);
    w->setProperty(kReorderableItemProperty, true);
    // setParent() hides a widget even if it was visible, so the show() has to come after it.
    w->setParent(content_);
    w->show();
    items_[size_t(i)].widget = w;
    w->installEventFilter(this);
    // A mouse event goes first to the innermost child under the pointer, so watching the item
    // alone would miss presses that a child accepts. The descendants are collected once, here: the
    // builder has to return the item with its children already in place.
    for (QWidget *c : w->findChildren<QWidget *>())
        c->installEventFilter(this);
}

// Growing keeps the existing widgets and a running drag: going from 20 to 30 builds only items 20
// to 29. Shrinking rebuilds everything through setItems(), which cancels the drag.
void AppReorderableListView::setItemCount(int count) {
    count = std::max(0, count);
    const int old = int(items_.size());
    if (count < old || (dragIndex_ >= 0 && dragIndex_ >= count)) {
        setItems(count, builder_);
        return;
    }
    if (count == old || !builder_) return;
    items_.resize(size_t(count));
    for (int i = old; i < count; ++i) {
        addItemWidget(i);
        // Joins a running drag at its gap place at once, without animation.
        if (dragging_ && columns_ == 0)
            moveItemTo(i,
                       QPointF(0, ReorderEngine::gapOffset(i, dragIndex_, insertIndex_.value_or(dragIndex_),
                                                           itemSize_.height(), false)),
                       false);
    }
    layoutItems();
}

void AppReorderableListView::reload() { setItems(int(items_.size()), builder_); }

void AppReorderableListView::setGrid(int columns, int rowHeight, int columnSpacing) {
    columns_ = columns;
    rowHeight_ = rowHeight;
    columnSpacing_ = columnSpacing;
    layoutItems();
}

void AppReorderableListView::setContentPadding(QMargins m) {
    padding_ = m;
    layoutItems();
}

void AppReorderableListView::setHeader(QWidget *header) {
    header_ = header;
    header_->setParent(content_);
    header_->show();
    layoutItems();
}

void AppReorderableListView::setFooter(QWidget *footer) {
    footer_ = footer;
    footer_->setParent(content_);
    footer_->show();
    layoutItems();
}

// Gives null for an index outside the list, so callers may pass dragIndex_ even when it is -1.
QWidget *AppReorderableListView::itemAt(int index) const {
    return index >= 0 && index < int(items_.size()) ? items_[size_t(index)].widget.data() : nullptr;
}

QPointF AppReorderableListView::itemOffset(int index) const {
    return index >= 0 && index < int(items_.size()) ? shownOffset(items_[size_t(index)]) : QPointF();
}

// Climbs from the object that got the event through its parents until one is an item, so a label
// deep inside a card resolves to that card. Gives -1 when no ancestor is an item.
int AppReorderableListView::indexOfWidget(QObject *o) const {
    for (QObject *p = o; p; p = p->parent())
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].widget == p) return int(i);
    return -1;
}

// Tells whether a press at this global position may start a drag. The zone is read from the item
// itself or, failing that, from the first descendant that has the property; "none" forbids
// dragging, and a value other than the two tested here allows it everywhere.
bool AppReorderableListView::inDragArea(int index, QPointF global) const {
    QWidget *item = itemAt(index);
    if (!item) return false;
    // A card names its drag area ("qiroDragZone"); an item without one drags
    // from anywhere.
    QWidget *owner = item->property("qiroDragZone").isValid() ? item : nullptr;
    if (!owner)
        for (QWidget *c : item->findChildren<QWidget *>())
            if (c->property("qiroDragZone").isValid()) {
                owner = c;
                break;
            }
    if (!owner) return true;
    const QString zone = owner->property("qiroDragZone").toString();
    if (zone == QLatin1String("rightQuarter")) {
        const QPointF local = owner->mapFromGlobal(global);
        // Measured in the owner's own coordinates: with a width of 400, x from 300 to 400 starts a
        // drag. The quarter is on the right in right-to-left layouts too.
        return local.x() >= owner->width() * 0.75 && local.x() <= owner->width();
    }
    return zone != QLatin1String("none");
}

// In a grid the spacing is taken off before dividing: 812 available pixels, 2 columns and a
// spacing of 12 give (812 - 12) / 2 = 400 per cell. In a list the height is measured for the
// available width, is not less than the widget's minimum height, and is 0 for a missing widget.
QSize AppReorderableListView::slotSize(int index) const {
    const int avail = viewport()->width() - padding_.left() - padding_.right();
    if (columns_ > 0) return {(avail - (columns_ - 1) * columnSpacing_) / columns_, rowHeight_};
    QWidget *w = itemAt(index);
    const int h =
        w ? std::max(w->hasHeightForWidth() ? w->heightForWidth(avail) : w->sizeHint().height(), w->minimumHeight())
          : 0;
    return {avail, h};
}

QPoint AppReorderableListView::slotOrigin(int index) const {
    // A running drag keeps the slots of its start.
    if (dragging_ && index >= 0 && size_t(index) < slots_.size() && slots_.size() == items_.size())
        return slots_[size_t(index)].topLeft();
    int y = padding_.top();
    if (header_) y += header_->height();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (columns_ > 0) {
        const QSize s = slotSize(0);
        // With 2 columns, index 3 is row 1, column 1, so it starts one cell width plus one spacing
        // from the start side.
        const int row = index / columns_, col = index % columns_;
        // Reading order: the first column is at the start side.
        const int xFromStart = col * (s.width() + columnSpacing_);
        const int x =
            rtl ? viewport()->width() - padding_.right() - xFromStart - s.width() : padding_.left() + xFromStart;
        return {x, y + row * rowHeight_};
    }
    for (int i = 0; i < index; ++i)
        y += slotSize(i).height();
    return {padding_.left(), y};
}

// Must give the same places as slotOrigin() does outside a drag. It adds up y in a single pass,
// whereas asking slotOrigin() for each item would measure all the earlier items again every time.
void AppReorderableListView::computeSlots() {
    const int w = viewport()->width();
    int y = padding_.top();
    if (header_) y += header_->height();
    slots_.assign(items_.size(), QRect());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QSize cell = columns_ > 0 ? slotSize(0) : QSize();
    for (size_t i = 0; i < items_.size(); ++i) {
        if (columns_ > 0) {
            const int row = int(i) / columns_, col = int(i) % columns_;
            // Reading order: the first column is at the start side.
            const int xFromStart = col * (cell.width() + columnSpacing_);
            const int x = rtl ? w - padding_.right() - xFromStart - cell.width() : padding_.left() + xFromStart;
            slots_[i] = QRect(QPoint(x, y + row * rowHeight_), cell);
        } else {
            const QSize s = slotSize(int(i));
            slots_[i] = QRect(QPoint(padding_.left(), y), s);
            y += s.height();
        }
    }
}

// An item is shown at its slot plus its current slide offset, so the slots can stay fixed while
// items move.
void AppReorderableListView::placeItem(int index) {
    if (index < 0 || size_t(index) >= items_.size() || size_t(index) >= slots_.size()) return;
    Item &it = items_[size_t(index)];
    if (!it.widget) return;
    const QRect before = it.widget->geometry();
    const QRect r(slots_[size_t(index)].topLeft() + shownOffset(it).toPoint(), slots_[size_t(index)].size());
    if (r == before) return;
    it.widget->setGeometry(r);
    // The widget is hidden while its picture stands in, and moving a hidden widget repaints
    // nothing. The old and new places are therefore both marked for repainting.
    if (snapshots_) content_->update(before.united(r));
}

// The order matters: the slots start below the header, so its height is set first; the footer goes
// below the lowest slot; the content's height comes last, from all of them.
void AppReorderableListView::layoutItems() {
    const int w = viewport()->width();
    if (header_) {
        const int hh = header_->hasHeightForWidth() ? header_->heightForWidth(w - padding_.left() - padding_.right())
                                                    : header_->sizeHint().height();
        header_->setGeometry(padding_.left(), 0 + padding_.top(), w - padding_.left() - padding_.right(), hh);
    }
    // Sizes are measured once a layout; a drag moves items within the slots of its start.
    if (!dragging_ || slots_.size() != items_.size()) computeSlots();
    int bottom = padding_.top() + (header_ ? header_->height() : 0);
    for (size_t i = 0; i < items_.size(); ++i) {
        placeItem(int(i));
        // Taken from the slots and not from the shown positions, so items sliding in a drag do not
        // change the content's height. QRect::bottom() is the last row inside: a slot at y 100
        // with height 60 gives 159, hence the + 1.
        if (items_[i].widget) bottom = std::max(bottom, slots_[i].bottom() + 1);
    }
    if (footer_) {
        const int fh = footer_->sizeHint().height();
        footer_->setGeometry(padding_.left(), bottom, w - padding_.left() - padding_.right(), fh);
        bottom += fh;
    }
    content_->resize(w, bottom + padding_.bottom());
    // The content is exactly as wide as the viewport; right to left, QScrollArea keeps the
    // offset of a wider earlier width (its range changes without a value change), so the
    // content is put back at the start here.
    horizontalScrollBar()->setRange(0, 0);
    if (content_->x() != 0) content_->move(0, content_->y());
}

void AppReorderableListView::resizeEvent(QResizeEvent *e) {
    QScrollArea::resizeEvent(e);
    layoutItems();
}

// The animation runs evenly from 0 to 1 and the easing is applied here. Halfway from 0 to -80 the
// curve gives 0.5, so the item is shown at -40. Without a running animation the target itself is
// the offset.
QPointF AppReorderableListView::shownOffset(const Item &it) const {
    if (!it.anim || it.anim->state() != QAbstractAnimation::Running) return it.target;
    const qreal t = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(it.anim->currentValue().toDouble());
    return it.start + (it.target - it.start) * t;
}

// Sets the offset of an item from its slot, at once or by a slide. Callers that move many items in
// a row pass relayout as false, so that each move places one item and does not lay out the whole
// list.
void AppReorderableListView::moveItemTo(int index, QPointF offset, bool animate, bool relayout) {
    Item &it = items_[size_t(index)];
    if (offset == it.target) return;
    if (!animate) {
        if (it.anim) it.anim->stop();
        it.start = it.target = offset;
    } else {
        // Read before the target changes: a slide that is redirected halfway goes on from where
        // the item is seen, without a jump.
        it.start = shownOffset(it);
        it.target = offset;
        if (!it.anim) {
            it.anim = new QVariantAnimation(this);
            it.anim->setStartValue(0.0);
            it.anim->setEndValue(1.0);
            it.anim->setDuration(250);
            // Each tick moves this item alone.
            connect(it.anim, &QVariantAnimation::valueChanged, this, [this, index] { placeItem(index); });
        }
        // start() does nothing on an animation that is already running, so it is stopped first to
        // begin again at 0.
        it.anim->stop();
        it.anim->start();
    }
    if (relayout)
        layoutItems();
    else
        placeItem(index);
}

// Only arms the timer. dragIndex_ is already set during the wait, so it is dragging_, not the
// index, that tells whether a drag is running.
void AppReorderableListView::press(int index, QPoint global) {
    if (dragging_) cancelReorder();
    dragIndex_ = index;
    pressGlobal_ = global;
    rawDrag_ = global;
    pressTimer_.start();
}

void AppReorderableListView::dragStart() {
    QWidget *w = itemAt(dragIndex_);
    if (!w) return;
    // Has to run before dragging_ is set, because from then on slotOrigin() answers from slots_
    // and layoutItems() stops measuring them.
    computeSlots();
    dragging_ = true;
    emit reorderStarted(dragIndex_);
    // The origins and centres below are global positions at this scroll value; dragUpdate()
    // accounts for later scrolling by the difference from it.
    scrollAtStart_ = verticalScrollBar()->value();
    origins_.clear();
    centres_.clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].widget) continue;
        const QPointF o = content_->mapToGlobal(slotOrigin(int(i)));
        origins_[int(i)] = o;
        centres_.emplace_back(int(i), o + QPointF(slotSize(int(i)).width(), slotSize(int(i)).height()) / 2);
    }
    insertIndex_ = dragIndex_;
    const QPointF itemGlobal = w->mapToGlobal(QPoint(0, 0));
    // Where inside the item it was grabbed: a press at (130, 220) on an item at (100, 200) gives
    // (30, 20). Elsewhere, dragPos_ - dragOffset_ is therefore the top left corner of the dragged
    // item.
    dragOffset_ = QPointF(pressGlobal_) - itemGlobal;
    itemSize_ = w->size();
    if (boundaryProvider_) {
        // The provider may return no boundary, and the copy then follows the pointer unclamped.
        // Without a provider, the copy is bounded by the viewport below the top padding and, in a
        // grid, by the side paddings too.
        boundary_ = boundaryProvider_();
    } else {
        const QPoint vpTop = viewport()->mapToGlobal(QPoint(0, 0));
        boundary_ = ClampedListDragBoundaryDelegate{
            qreal(vpTop.y() + padding_.top()), qreal(vpTop.y() + viewport()->height()), std::nullopt, std::nullopt};
        if (columns_ > 0) {
            boundary_->minLeft = vpTop.x() + padding_.left();
            boundary_->maxRight = vpTop.x() + viewport()->width() - padding_.right();
        }
    }
    rawDrag_ = pressGlobal_;
    // The boundary applies to the item's whole rectangle, not to the pointer. Adding the grab
    // offset back turns the clamped corner into a pointer position again.
    dragPos_ = boundary_
                   ? boundary_->nearestPositionWithinBoundary(QRectF(rawDrag_ - dragOffset_, itemSize_)).topLeft() +
                         dragOffset_
                   : rawDrag_;
    // The lifted copy: the item's picture with a soft shadow, slightly raised.
    QPixmap pic;
    if (proxyBuilder_) {
        std::unique_ptr<QWidget> copy(proxyBuilder_(dragIndex_));
        copy->setParent(content_);
        copy->setGeometry(w->geometry());
        // The copy is shown so that it is laid out before its picture is taken, but this attribute
        // keeps it off the screen. It is deleted at the end of this block.
        copy->setAttribute(Qt::WA_DontShowOnScreen);
        copy->show();
        pic = copy->grab();
    } else {
        pic = w->grab();
    }
    // Leaves 12 logical pixels on each side for the shadow. Pixmap sizes are in device pixels, so
    // at a ratio of 2 a 200 by 100 item has a 400 by 200 picture and gets 448 by 248. Because of
    // this margin, positions passed to placeProxy() have (12, 12) taken off.
    QPixmap lifted(pic.size() + QSize(24, 24) * pic.devicePixelRatio());
    lifted.setDevicePixelRatio(pic.devicePixelRatio());
    lifted.fill(Qt::transparent);
    {
        QPainter p(&lifted);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(12, 12, w->width(), w->height()), 16, 16);
        paintSoftShadow(p, path, withOpacity(Qt::black, 0.18), 12, {0, 4});
        p.drawPixmap(12, 12, pic);
    }
    proxy_ = new QLabel(viewport());
    // The copy lies under the pointer and would otherwise take the mouse events itself.
    proxy_->setAttribute(Qt::WA_TransparentForMouseEvents);
    proxy_->setPixmap(lifted);
    // Lets the picture stretch with the label, which is how placeProxy() makes the copy grow.
    proxy_->setScaledContents(true);
    proxyBase_ = lifted.size() / lifted.devicePixelRatio();
    proxyScale_ = 1.0;
    placeProxy(viewport()->mapFromGlobal((dragPos_ - dragOffset_).toPoint()) - QPoint(12, 12));
    proxy_->show();
    proxy_->raise();
    // The copy grows slightly (to 1.02) while it is lifted.
    auto *lift = new QVariantAnimation(proxy_);
    lift->setStartValue(0.0);
    lift->setEndValue(1.0);
    lift->setDuration(250);
    connect(lift, &QVariantAnimation::valueChanged, proxy_, [this](const QVariant &v) {
        proxyScale_ = 1.0 + 0.02 * QEasingCurve(QEasingCurve::OutQuad).valueForProgress(v.toDouble());
        // Uses the latest position, as the pointer may have moved the copy since the growth began.
        placeProxy(proxyTopLeft_);
    });
    lift->start(QAbstractAnimation::DeleteWhenStopped);
    w->setVisible(false); // the gap at its old place
    takeSnapshots();
    autoScroll_.start();
}

void AppReorderableListView::takeSnapshots() {
    // The items on screen and a screen either side; farther ones stay live
    // widgets and paint themselves if an auto-scroll brings them in.
    const int h = viewport()->height();
    // With a viewport 600 high scrolled to 1000, this covers y from 400 up to 2200.
    const QRect near(0, verticalScrollBar()->value() - h, viewport()->width(), 3 * h);
    for (size_t i = 0; i < items_.size(); ++i) {
        Item &it = items_[i];
        if (int(i) == dragIndex_ || !it.widget || it.widget->isHidden()) continue;
        if (!it.widget->geometry().intersects(near)) continue;
        it.snapshot = it.widget->grab();
    }
    // Set after all the pictures are taken and before the widgets are hidden, so the content can
    // already paint the pictures when the widgets disappear.
    snapshots_ = true;
    for (size_t i = 0; i < items_.size(); ++i)
        if (int(i) != dragIndex_ && !items_[i].snapshot.isNull()) items_[i].widget->setVisible(false);
    content_->update();
}

void AppReorderableListView::dropSnapshots() {
    if (!snapshots_) return;
    snapshots_ = false;
    // Only items with a picture were hidden by takeSnapshots(), so only those are shown again. The
    // dragged item has none and is shown by dragReset().
    for (auto &it : items_) {
        if (!it.snapshot.isNull() && it.widget) it.widget->setVisible(true);
        it.snapshot = QPixmap();
    }
    content_->update();
}

// Follows the pointer: moves the copy, works out which index the gap should have and, if that
// changed, slides the other items to make room. It also runs when the content scrolls under a
// still pointer.
void AppReorderableListView::dragUpdate(QPoint global) {
    // A list moves the copy only along its axis; a grid lets it roam.
    rawDrag_ = columns_ > 0 ? QPointF(global) : QPointF(pressGlobal_.x(), global.y());
    dragPos_ = boundary_
                   ? boundary_->nearestPositionWithinBoundary(QRectF(rawDrag_ - dragOffset_, itemSize_)).topLeft() +
                         dragOffset_
                   : rawDrag_;
    if (proxy_) placeProxy(viewport()->mapFromGlobal((dragPos_ - dragOffset_).toPoint()) - QPoint(12, 12));
    // Needed by the grid alone, whose centres were recorded at the start of the drag. The list
    // branch maps its positions to the screen anew each time, so they already include the
    // scrolling.
    const int scrollDelta = verticalScrollBar()->value() - scrollAtStart_;
    if (columns_ > 0) {
        const QPointF centre = dragPos_ - dragOffset_ + QPointF(itemSize_.width(), itemSize_.height()) / 2;
        const int next = ReorderEngine::gridInsertIndex(centre, centres_, QPointF(0, scrollDelta), insertIndex_,
                                                        dragIndex_, int(items_.size()));
        // Most moves leave the gap where it is; returning here keeps the slides that are already
        // running undisturbed.
        if (insertIndex_ && next == *insertIndex_) return;
        insertIndex_ = next;
        for (size_t i = 0; i < items_.size(); ++i) {
            if (int(i) == dragIndex_ || !items_[i].widget) continue;
            const int slot = ReorderEngine::gridSlot(int(i), dragIndex_, next);
            QPointF off;
            // Both origins were recorded at the same scroll value, so their difference holds after
            // scrolling. An item at (412, 200) that is to show in the slot at (0, 200) gets the
            // offset (-412, 0).
            if (origins_.count(slot) && origins_.count(int(i))) off = origins_[slot] - origins_[int(i)];
            moveItemTo(int(i), off, true, false);
        }
        return;
    }
    std::vector<ReorderEngine::ListItem> list;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].widget) continue;
        // Counts with the place an item is sliding to, not with where it is seen now, so the
        // choice of the gap does not waver while slides are running.
        const qreal start = content_->mapToGlobal(slotOrigin(int(i))).y() + items_[i].target.y();
        list.push_back({int(i), start, qreal(slotSize(int(i)).height()), true});
    }
    const int next = ReorderEngine::listInsertIndex(list, dragIndex_, insertIndex_.value_or(dragIndex_),
                                                    dragPos_.y() - dragOffset_.y(), itemSize_.height(), false);
    if (insertIndex_ && next == *insertIndex_) return;
    insertIndex_ = next;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (int(i) == dragIndex_ || !items_[i].widget) continue;
        moveItemTo(int(i), QPointF(0, ReorderEngine::gapOffset(int(i), dragIndex_, next, itemSize_.height(), false)),
                   true, false);
    }
}

// topLeft is the place of the unscaled copy, and the growth is split evenly around it. At a scale
// of 1.02 a copy of 224 by 124 becomes 228.48 by 126.48 and shifts 2.24 to the left and 1.24 up.
void AppReorderableListView::placeProxy(QPoint topLeft) {
    proxyTopLeft_ = topLeft;
    if (!proxy_) return;
    const QSizeF scaled = QSizeF(proxyBase_) * proxyScale_;
    const QPointF grow = QPointF(scaled.width() - proxyBase_.width(), scaled.height() - proxyBase_.height()) / 2;
    proxy_->setGeometry(QRectF(QPointF(topLeft) - grow, scaled).toRect());
}

// Release happens in two stages: reorderEnded is sent at once, reordered only after the glide.
// dragging_ stays true in between, and a non-null dropAnim_ marks that stage.
void AppReorderableListView::dragEnd() {
    autoScroll_.stop();
    const int insert = insertIndex_.value_or(dragIndex_);
    emit reorderEnded(insert);
    // Glide the copy into its slot, then report.
    QPointF dropLocal;
    if (columns_ > 0) {
        dropLocal = slotOrigin(insert);
    } else {
        // Both helpers clamp the index to the list, so an index past the end reads the last item.
        // The offset includes the target of the item's slide, and is in content coordinates.
        auto offsetAt = [this](int i) {
            return qreal(slotOrigin(std::clamp(i, 0, int(items_.size()) - 1)).y() +
                         items_[size_t(std::clamp(i, 0, int(items_.size()) - 1))].target.y());
        };
        auto extentAt = [this](int i) { return qreal(slotSize(std::clamp(i, 0, int(items_.size()) - 1)).height()); };
        const qreal y = ReorderEngine::listDropPosition(insert, dragIndex_, false, int(items_.size()),
                                                        itemSize_.height(), offsetAt, extentAt);
        dropLocal = QPointF(padding_.left(), y);
    }
    const QPoint from = proxyTopLeft_;
    const qreal scaleFrom = proxyScale_;
    // The copy is a child of the viewport while dropLocal is in content coordinates, so the scroll
    // position enters through the two mappings.
    const QPoint to = viewport()->mapFromGlobal(content_->mapToGlobal(dropLocal.toPoint())) - QPoint(12, 12);
    dropAnim_ = new QVariantAnimation(this);
    dropAnim_->setStartValue(0.0);
    dropAnim_->setEndValue(1.0);
    dropAnim_->setDuration(250);
    dropAnim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(dropAnim_, &QVariantAnimation::valueChanged, this, [this, from, to, scaleFrom](const QVariant &v) {
        const qreal t = v.toDouble();
        proxyScale_ = scaleFrom + (1.0 - scaleFrom) * t;
        if (proxy_) placeProxy(from + (to - from) * t);
    });
    // Copied because dragReset() sets dragIndex_ to -1 before the report is worked out.
    const int drag = dragIndex_;
    connect(dropAnim_, &QVariantAnimation::finished, this, [this, drag, insert] {
        // This runs inside a signal of the animation itself, so it must not be deleted directly.
        dropAnim_->deleteLater();
        dropAnim_ = nullptr;
        // The reset comes before the report: a receiver that rebuilds the list in response then
        // finds no drag running and no offsets left. When the engine gives no report, nothing is
        // sent.
        dragReset();
        if (auto r = ReorderEngine::reorderReport(drag, insert, columns_ > 0)) emit reordered(r->first, r->second);
    });
    dropAnim_->start();
}

// The shared end of finished and cancelled drags. It may also run when there is no drag, as
// setItems() does through cancelReorder(): the index is then -1 and no widget is found.
void AppReorderableListView::dragReset() {
    pressTimer_.stop();
    autoScroll_.stop();
    dropSnapshots();
    if (QWidget *w = itemAt(dragIndex_)) w->setVisible(true);
    dragIndex_ = -1;
    dragging_ = false;
    insertIndex_.reset();
    for (auto &it : items_) {
        if (it.anim) it.anim->stop();
        it.start = it.target = QPointF();
    }
    origins_.clear();
    centres_.clear();
    boundary_.reset();
    delete proxy_;
    proxy_ = nullptr;
    // dragging_ is false by now, so the slots are measured again, and with all offsets at zero
    // each item returns to its own slot.
    layoutItems();
}

// Ends a press, a drag or a drop glide without reporting a new order: an animation stopped before
// its end does not emit finished().
void AppReorderableListView::cancelReorder() {
    if (dropAnim_) {
        dropAnim_->stop();
        dropAnim_->deleteLater();
        dropAnim_ = nullptr;
    }
    dragReset();
}

void AppReorderableListView::autoScrollTick() {
    if (!dragging_) return;
    const QRect vp(viewport()->mapToGlobal(QPoint(0, 0)), viewport()->size());
    const qreal top = dragPos_.y() - dragOffset_.y();
    const qreal bottom = top + itemSize_.height();
    // The step grows with how far the copy sticks out and is capped at 30: 20 pixels above the top
    // give 20 / 2 + 2 = 12. QRect::bottom() is one less than top plus height, so a copy flush with
    // the lower edge already scrolls, by 2 a tick.
    int step = 0;
    if (top < vp.top())
        step = -int(std::min(30.0, (vp.top() - top) / 2 + 2));
    else if (bottom > vp.bottom())
        step = int(std::min(30.0, (bottom - vp.bottom()) / 2 + 2));
    if (step == 0) return;
    auto *bar = verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + step);
    if (bar->value() != before) dragUpdate(rawDrag_.toPoint());
}

bool AppReorderableListView::eventFilter(QObject *o, QEvent *e) {
    // The scroll area follows its content's resizes through its own filter:
    // without it a list that grows or narrows keeps the range of its last
    // viewport resize, and its end cannot be scrolled to.
    if (!enabled_) return QScrollArea::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(e);
        if (me->button() != Qt::LeftButton) break;
        const int idx = indexOfWidget(o);
        if (idx >= 0 && !inDragArea(idx, me->globalPosition())) break;
        if (idx >= 0) {
            // The press is still passed on, so buttons and taps inside the item go on working
            // while the timer waits.
            press(idx, me->globalPosition().toPoint());
            emit pointerMoved(me->globalPosition());
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(e);
        if (me->buttons() & Qt::LeftButton) emit pointerMoved(me->globalPosition());
        if (dragging_) {
            if (!dropAnim_) dragUpdate(me->globalPosition().toPoint());
            // Swallowed so that the card does not react to the movement of a drag.
            return true;
        }
        // The distance is the sum of both axes: 5 across and 4 down make 9, which is over the
        // limit and ends the wait.
        if (pressTimer_.isActive() && (me->globalPosition().toPoint() - pressGlobal_).manhattanLength() > 8) {
            pressTimer_.stop(); // moved too early: a scroll, not a drag
            dragIndex_ = -1;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (dragging_ && !dropAnim_) {
            dragEnd();
            emit pointerEnded();
            // The release that ends a drag is kept from the card, which could otherwise take it
            // for a tap.
            return true;
        }
        pressTimer_.stop();
        // During the drop glide dragging_ is still true, and dragReset() needs the index to show
        // the item again.
        if (!dragging_) dragIndex_ = -1;
        emit pointerEnded();
        break;
    }
    default: break;
    }
    return QScrollArea::eventFilter(o, e);
}

// ---------------------------------------------------------------------------

AppReorderableList::AppReorderableList(ReorderDragStateNotifier *dragState, QWidget *parent)
    : QWidget(parent), dragState_(dragState), view_(new AppReorderableListView(this)) {
    autoScroll_.setInterval(16);
    connect(&autoScroll_, &QTimer::timeout, this, [this] { autoScrollTick(); });
    view_->setDragBoundaryProvider([this] { return dragBoundary(); });
    connect(view_, &AppReorderableListView::reorderStarted, this, [this](int index) {
        // The flag pairs each startDrag() with one endDrag(), whichever of the paths below ends
        // the drag first.
        if (!dragging_) {
            dragging_ = true;
            if (dragState_) dragState_->startDrag();
        }
        autoScroll_.start();
        emit reorderStarted(index);
    });
    connect(view_, &AppReorderableListView::reorderEnded, this, [this](int index) {
        endDragState();
        emit reorderEnded(index);
    });
    connect(view_, &AppReorderableListView::reordered, this, [this](int from, int to) {
        endDragState();
        // A report is passed on only if it fits the count given to setItems(); to may equal that
        // count.
        if (from < count_ && to <= count_) emit reordered(from, to);
    });
    connect(view_, &AppReorderableListView::pointerMoved, this, [this](QPointF p) { pointer_ = p; });
    connect(view_, &AppReorderableListView::pointerEnded, this, [this] {
        pointer_.reset();
        // Releases the drag state even when the drag ended without the callbacks.
        QTimer::singleShot(0, this, [this] {
            // After an ordinary drop the view has already sent reorderEnded, which cleared
            // dragging_, so nothing more happens here. Otherwise listeners get -1, meaning no
            // position.
            if (!dragging_) return;
            endDragState();
            emit reorderEnded(-1);
        });
    });
    applyLayout();
}

// A list destroyed in mid-drag still ends the drag in the shared state, which would otherwise stay
// marked as dragging.
AppReorderableList::~AppReorderableList() {
    autoScroll_.stop();
    if (dragging_ && dragState_) dragState_->endDrag();
    dragging_ = false;
}

// May be called more than once for one drag: the flag lets endDrag() through only the first time.
void AppReorderableList::endDragState() {
    if (dragging_) {
        dragging_ = false;
        if (dragState_) dragState_->endDrag();
    }
    autoScroll_.stop();
}

// proxyBuilder may be empty; the lifted copy is then a picture of the item itself.
void AppReorderableList::setItems(int count, ItemBuilder builder, ItemBuilder proxyBuilder) {
    count_ = count;
    view_->setProxyBuilder(std::move(proxyBuilder));
    view_->setItems(count, std::move(builder));
}

void AppReorderableList::setHeader(QWidget *leading, QWidget *countLine) {
    auto *header = new QWidget;
    auto *l = new QVBoxLayout(header);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (leading) l->addWidget(leading);
    if (countLine) l->addWidget(countLine);
    view_->setHeader(header);
}

void AppReorderableList::setContentPadding(QMargins m) {
    padding_ = m;
    applyLayout();
}

void AppReorderableList::setReorderEnabled(bool e) {
    enabled_ = e;
    applyLayout();
}

void AppReorderableList::setRouteAnimating(bool animating) {
    routeAnimating_ = animating;
    applyLayout();
}

void AppReorderableList::setGridItemHeight(int h) {
    gridItemHeight_ = h;
    applyLayout();
}

bool AppReorderableList::isWideLayout() const {
    return AppBreakpoints::windowWidth(this) >= kWideLayout || width() >= kWideLayout;
}

// Centres the content once the widget is wider than kMaxContentWidth: 200 pixels more than that
// give 100 on each side.
int AppReorderableList::sideMargin() const {
    return isWideLayout() && width() > kMaxContentWidth ? (width() - kMaxContentWidth) / 2 : 0;
}

// Worked out from padding_ on each call and not stored back, so repeated layouts do not add the
// margin up.
QMargins AppReorderableList::adjustedPadding() const {
    const int side = sideMargin();
    return {padding_.left() + side, padding_.top(), padding_.right() + side, padding_.bottom()};
}

// The setters and each resize come through here, so padding, columns and the reorder switch are
// always derived together from the current fields and width.
void AppReorderableList::applyLayout() {
    view_->setGeometry(rect());
    view_->setContentPadding(adjustedPadding());
    const bool wide = isWideLayout();
    // The switch between list and grid is made only when the width calls for it. A grid that stays
    // a grid is still set again, to take up a changed item height.
    if (view_->isGrid() != wide)
        view_->setGrid(wide ? 2 : 0, gridItemHeight_, 12);
    else if (wide)
        view_->setGrid(2, gridItemHeight_, 12);
    const bool reorder = enabled_ && !routeAnimating_;
    // Cancelled before reordering is switched off: a disabled view ignores mouse events in its
    // filter, so the release could no longer end the drag.
    if (!reorder && view_->isDragging()) view_->cancelReorder();
    view_->setReorderEnabled(reorder);
}

void AppReorderableList::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    applyLayout();
}

// Gives the view the screen area for the lifted copy, in global coordinates. No boundary is
// returned while the view is hidden or has no size; the sides are limited only in the wide layout.
std::optional<ClampedListDragBoundaryDelegate> AppReorderableList::dragBoundary() const {
    if (!view_->isVisible() || view_->width() <= 0 || view_->height() <= 0) return std::nullopt;
    const QPoint g = view_->mapToGlobal(QPoint(0, 0));
    const QMargins pad = adjustedPadding();
    ClampedListDragBoundaryDelegate b{qreal(g.y() + pad.top()), qreal(g.y() + view_->height()), std::nullopt,
                                      std::nullopt};
    if (isWideLayout()) {
        b.minLeft = g.x() + pad.left();
        b.maxRight = g.x() + view_->width() - pad.right();
    }
    return b;
}

// Scrolls by the pointer's place, while the view's own timer goes by the edges of the lifted copy.
// Changing the bar's value makes the view move the gap along.
void AppReorderableList::autoScrollTick() {
    if (!dragging_ || !pointer_ || !view_->isVisible() || view_->height() <= 0) return;
    QScrollBar *bar = view_->verticalScrollBar();
    const qreal y = pointer_->y();
    const qreal top = view_->mapToGlobal(QPoint(0, 0)).y();
    const qreal height = view_->height();
    const qreal offset = bar->value();
    const qreal max = bar->maximum();
    const qreal topLimit = top + padding_.top() + 90;
    if (y <= topLimit) {
        // The step runs from 4 to 18 pixels a tick with the depth inside the zone: 0 gives 4, 75
        // gives 4 + 14 * 75 / 150 = 11, and 150 or more gives 18.
        const qreal depth = std::clamp(topLimit - y, 0.0, 150.0);
        if (offset > 0) bar->setValue(int(std::lround(std::clamp(offset - (4 + 14 * depth / 150), 0.0, max))));
        return;
    }
    const qreal bottomLimit = top + height - 90;
    if (y < bottomLimit) return;
    const qreal depth = std::clamp(y - bottomLimit, 0.0, 150.0);
    if (offset < max) bar->setValue(int(std::lround(std::clamp(offset + 4 + 14 * depth / 150, 0.0, max))));
    // Called again on each tick while the pointer stays in the lower zone and the end is within
    // 250 pixels, so the callback has to cope with repeated calls.
    if (bar->value() >= max - 250 && onNearEnd_) onNearEnd_();
}

} // namespace qiro::app
