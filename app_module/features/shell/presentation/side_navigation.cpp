/*
 * Builds the side column of a wide window: the logo, the scrolling entries, the sync state, the
 * order button, the user card and the update bar. Entries are not patched in place: rebuild()
 * drops the rows and group bodies and makes them again from SidebarNavigationItem::tree(), so
 * pointers to them last only until the next rebuild. expanded_ says which groups are open,
 * groupAnims_ holds their motion, and groupProgress() merges the two for bodies and chevrons. A
 * tap goes from a row to toggleGroup() or navigateTo(); a new location comes in through
 * syncPath().
 */
#include "features/shell/presentation/side_navigation.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/sync/sync_status_indicator.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/shell/presentation/hub_pages.h"
#include "shared/components/app_images.h"
#include "shared/components/app_logo.h"
#include "shared/components/app_motion.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

// A glyph wins over the icon when the item has both; only the icon is told the reading direction.
void paintItemIcon(QPainter &p, const SidebarNavigationItem &item, const QRectF &box, const QColor &color, bool rtl) {
    if (item.glyph) {
        paintNavGlyph(p, *item.glyph, box, color);
    } else {
        AppIcons::paint(p, item.icon, box, color, rtl);
    }
}

// The 44 high primary button that opens order taking.
class SidebarPlaceOrderButton : public QWidget {
public:
    SidebarPlaceOrderButton(std::function<void()> onTap, bool disabled, QWidget *parent)
        : QWidget(parent), onTap_(std::move(onTap)), disabled_(disabled) {
        setObjectName(QStringLiteral("sidebar_place_order_button"));
        // The extra 8 is room for the shadow: paintEvent() leaves 2 above and 6 below, so the 52
        // high widget shows a 44 high button.
        setFixedHeight(44 + 8);
        setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("ثبت سفارش"));
        setEnabled(!disabled);
    }
    // Changes the look in place, so that the catalog watch needs no rebuild of the column. An
    // unchanged state returns before any repaint.
    void setDisabledLook(bool disabled) {
        if (disabled == disabled_) return;
        disabled_ = disabled;
        setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setEnabled(!disabled);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0, 2, 0, -6);
        QPainterPath shape;
        shape.addRoundedRect(r, 12, 12);
        if (!disabled_) paintSoftShadow(p, shape, withOpacity(t.colors.primary, 0.25), 8, {0, 3});
        p.fillPath(shape, disabled_ ? withOpacity(t.colors.onSurface, 0.12) : t.colors.primary);
        const QColor fg = disabled_ ? withOpacity(t.colors.onSurface, 0.38) : t.colors.onPrimary;
        const QFont f = AppTypography::font(14, 700);
        const QString label = QStringLiteral("ثبت سفارش");
        // Icon (20), gap (6) and label are centred as one block. A 60 wide label makes a block of
        // 86; in a 200 wide button it starts at 57, with the icon at 57 to 77 and the text from
        // 83. Right to left the icon takes 123 to 143 and the text 57 to 117.
        const qreal w = textWidth(label, f) + 26;
        const qreal x0 = r.center().x() - w / 2;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF icon(rtl ? x0 + w - 20 : x0, r.center().y() - 10, 20, 20);
        AppIcons::paint(p, AppIcon::add, icon, fg);
        drawElidedText(p, QRectF(rtl ? x0 : x0 + 26, r.top(), w - 26, r.height()), label, f, fg, Qt::AlignCenter, rtl);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A press that is dragged off the button before the release does nothing.
        if (!disabled_ && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
    bool disabled_;
};

// The sign-out button: a door with an arrow leaving it, in the error colour.
class SignoutButton : public QAbstractButton {
public:
    explicit SignoutButton(QWidget *parent) : QAbstractButton(parent) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(t.colors.error, 0.1));
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        // On a 24 grid centred in the button; the arrow points to the reading end.
        p.translate(width() / 2.0 - 12, height() / 2.0 - 12);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (rtl) {
            // Mirrors the 24 wide grid, x becoming 24 - x: the arrow's tip at 20 lands on 4. The
            // shift has to come before the flip, or the drawing would fall outside the grid.
            p.translate(24, 0);
            p.scale(-1, 1);
        }
        QPen pen(t.colors.error, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath door;
        door.moveTo(10, 4);
        door.lineTo(5, 4);
        door.quadTo(4, 4, 4, 5);
        door.lineTo(4, 19);
        door.quadTo(4, 20, 5, 20);
        door.lineTo(10, 20);
        p.drawPath(door);
        p.drawLine(QPointF(9, 12), QPointF(20, 12));
        p.drawLine(QPointF(16, 8), QPointF(20, 12));
        p.drawLine(QPointF(16, 16), QPointF(20, 12));
    }
    // The hover disc is drawn from underMouse(), so entering and leaving must each ask for a
    // repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
};

} // namespace

SideNavigation::SideNavigation(ShellServices services, ShellNavigationContext &navigation, QWidget *parent)
    : QWidget(parent), s_(std::move(services)), nav_(navigation) {
    setObjectName(QStringLiteral("sideNavigation"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(AppSpacing::md, AppSpacing::lg, AppSpacing::md, AppSpacing::md);
    column->setSpacing(AppSpacing::sm);
    auto *logo = new AppLogo(34, Qt::AlignCenter, this);
    column->addWidget(logo);
    column->addSpacing(4);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("sideNavigationList"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The list lies on the column's own surface.
    scroll_->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"));
    // The stretch gives the list all spare height, which holds everything added after it at the
    // foot of the column.
    column->addWidget(scroll_, 1);
    // A rebuilt list measures its open groups over a few layout passes, and its
    // range shrank meanwhile: the place it was scrolled to is put back at each
    // pass until it fits again, or until the user scrolls.
    QScrollBar *bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (!keepScroll_) return;
        // With a kept place of 300 and a range that reaches only 120 so far, the bar waits at 120;
        // when the range grows to 450 it goes to 300.
        bar->setValue(std::min(*keepScroll_, maximum));
        bool moving = false;
        for (QVariantAnimation *a : std::as_const(groupAnims_))
            moving = moving || a->state() == QAbstractAnimation::Running;
        // A running group animation still changes the range, so the place is kept until the motion
        // has ended, even if it fits already.
        if (maximum >= *keepScroll_ && !moving) keepScroll_.reset();
    });
    // actionTriggered comes from scrolling by the user and not from setValue(), so putting the
    // place back does not cancel itself.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this] { keepScroll_.reset(); });
    connect(bar, &QAbstractSlider::sliderPressed, this, [this] { keepScroll_.reset(); });
    if (s_.sync) {
        auto *sync = new SyncStatusIndicator(*s_.sync, this);
        sync->setObjectName(QStringLiteral("sidebarSyncStatus"));
        column->addWidget(sync);
    }
    // A layout of its own, because rebuild() empties and refills it while the sync state and the
    // update bar around it stay.
    bottom_ = new QVBoxLayout;
    bottom_->setSpacing(AppSpacing::sm);
    column->addLayout(bottom_);
    // At the very foot: installing a downloaded update (hidden until one is ready).
    if (s_.updateCta) column->addWidget(s_.updateCta(this, true));

    path_ = nav_.currentPath();
    // Runs before the first rebuild(): with no list yet it just marks the group of the start page
    // as open, and the list is then built with that group open.
    syncPath(path_);
    rebuild(true);
    connect(&nav_, &NavigationContext::changed, this, [this] {
        // Many changes alter nothing in the list: a pending count going from 3 to 4 keeps the
        // rows, while 0 to 1 adds the dot and rebuilds.
        if (shownState() != builtState_) rebuild();
    });
    // While the vendor has no food yet, orders cannot be placed: the button stays grey.
    if (s_.watchEmptyCatalog) s_.watchEmptyCatalog(this, [this] { syncPlaceOrder(); });
    if (s_.auth) connect(s_.auth, &StateBase::changed, this, [this] { rebuildUser(); });
}

// An item without a module is open to each role.
bool SideNavigation::isLocked(const SidebarNavigationItem &item) const {
    return item.module && !nav_.canView(*item.module);
}

// Gives null for a key without a row, which includes the pages of a closed group. Don't keep the
// pointer across a rebuild.
SidebarRow *SideNavigation::row(const QString &key) const {
    for (SidebarRow *r : rows_) {
        if (r->item().key == key) return r;
    }
    return nullptr;
}

// Opens the groups that hold `path` and never closes one, so groups the user opened stay open. The
// path only picks the groups to open: the rows ask the navigation context for the current location
// when they paint.
void SideNavigation::syncPath(const QString &path) {
    path_ = path;
    // The first location is shown as it is; later ones open their group visibly.
    const bool firstSync = !lastSyncedPath_.has_value();
    if (lastSyncedPath_ != path) lastSyncedPath_ = path;
    QStringList opened;
    for (const auto &item : SidebarNavigationItem::tree()) {
        if (item.isGroup() && item.isActiveFor(path) && !expanded_.contains(item.key)) {
            expanded_.insert(item.key);
            opened << item.key;
        }
    }
    if (!opened.isEmpty() && list_) {
        // The new bodies are built fully open here; animateGroup() then sets them back to the
        // start of the motion before anything is painted.
        rebuild(true);
        if (!firstSync) {
            for (const QString &key : std::as_const(opened))
                animateGroup(key, true);
        }
    } else {
        updateRows();
    }
}

// How far a group is open, from 0 to 1. A motion under way wins over expanded_: a group half
// closed has already left the set but still gives 0.5. Without a motion the set alone decides.
qreal SideNavigation::groupProgress(const QString &key) const {
    if (QVariantAnimation *a = groupAnims_.value(key); a && a->state() != QAbstractAnimation::Stopped)
        return std::clamp(a->currentValue().toReal(), 0.0, 1.0);
    return expanded_.contains(key) ? 1.0 : 0.0;
}

// Moves a group from where it stands now to open or closed. The caller must have updated expanded_
// first, since that set decides what is shown after the last step. When opening, it must also have
// built the group's body.
void SideNavigation::animateGroup(QString key, bool open) {
    const int ms = appMotionDuration(this, kGroupMotionMs);
    QVariantAnimation *anim = groupAnims_.value(key);
    // Read before stop(), because a stopped animation no longer counts in groupProgress(). A group
    // reopened when it had closed down to 0.4 goes on from 0.4 to 1 without a jump.
    const qreal from = anim && anim->state() != QAbstractAnimation::Stopped ? groupProgress(key) : (open ? 0.0 : 1.0);
    // Stopping short of the end does not emit finished(), so turning a group round does not run
    // the clean-up of the earlier direction.
    if (anim) anim->stop();
    // With no motion time the end state is taken at once: closing rebuilds to drop the pages,
    // opening only needs the progress applied.
    if (ms <= 0) {
        if (!open) rebuild();
        applyGroupProgress(key);
        return;
    }
    if (!anim) {
        anim = new QVariantAnimation(this);
        groupAnims_.insert(key, anim);
        connect(anim, &QVariantAnimation::valueChanged, this, [this, key] { applyGroupProgress(key); });
        connect(anim, &QAbstractAnimation::finished, this, [this, key] {
            // A closed group's pages leave the list once faded out.
            if (!expanded_.contains(key) && bodies_.value(key)) {
                // The animation already counts as stopped here, so groupProgress() gives 0 for the
                // closed group and rebuild() leaves out its pages.
                rebuild();
            } else {
                applyGroupProgress(key);
            }
        });
    }
    anim->setDuration(ms);
    anim->setStartValue(from);
    anim->setEndValue(open ? 1.0 : 0.0);
    anim->start();
    applyGroupProgress(key);
}

// The body may be missing, as for a closed group. The header is repainted because its chevron
// turns with the same progress.
void SideNavigation::applyGroupProgress(const QString &key) {
    const qreal p = groupProgress(key);
    if (SidebarGroupBody *body = bodies_.value(key)) body->setProgress(p);
    if (SidebarRow *header = row(key)) header->update();
}

// Enough when the set of rows is unchanged: each row works out its active look while painting.
void SideNavigation::updateRows() {
    for (SidebarRow *r : std::as_const(rows_))
        r->update();
    revealActive();
}

void SideNavigation::revealActive() {
    // Once laid out, the entry of the page on screen is scrolled into view.
    QPointer<SideNavigation> self(this);
    // Waits one turn of the event loop for the geometry. The rows are looked up only then, so a
    // rebuild in between leaves no dead pointer.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        for (SidebarRow *r : std::as_const(self->rows_)) {
            // A group's header can be active together with the page inside it; the page's own row
            // is the one to bring into view.
            if (r->kind() != SidebarRow::Kind::header && r->isActive()) {
                self->scroll_->ensureWidgetVisible(r, 0, 48);
                return;
            }
        }
    });
}

void SideNavigation::toggleGroup(QString key, bool active) {
    // Taken by value: rebuilding deletes the header row that owns the caller's key.
    const bool open = expanded_.contains(key);
    // The group of the page on screen stays open.
    if (active && open) return;
    if (open) {
        expanded_.remove(key);
    } else {
        expanded_.insert(key);
    }
    if (s_.tracker)
        s_.tracker->trackClick(key, QStringLiteral("sidebar_group"),
                               common::json::Json{{"action", open ? "collapse" : "expand"}});
    // Opening builds the pages first; closing keeps them until they faded out.
    if (!open) {
        // A group reopened while still closing gets a body at its present progress, because
        // rebuild() asks groupProgress() for it.
        rebuild();
    } else {
        for (SidebarRow *r : std::as_const(rows_))
            r->update();
    }
    animateGroup(key, !open);
}

// Goes to an entry's page. A locked entry shows the access warning and stops there, with no click
// logged and no overlay closed. Without an `item` the path is logged as the key.
void SideNavigation::navigateTo(const QString &path, const QString &label, bool locked,
                                const SidebarNavigationItem *item) {
    if (locked) {
        nav_.showAccessWarning(this, NavigationContext::accessWarningText(label));
        return;
    }
    if (s_.tracker)
        s_.tracker->trackClick(item ? item->key : path, QStringLiteral("sidebar_item"),
                               common::json::Json{{"path", path.toStdString()}, {"title", label.toStdString()}});
    // Overlays are closed before the location changes, so that none is left over the new page.
    // Routes already closing are left to finish.
    for (QiroModalRoute *route : QiroModalRoute::routes(window())) {
        if (!route->isClosing()) route->pop();
    }
    if (ModalHost *modals = ModalHost::of(this)) modals->closeAll();
    nav_.go(path);
}

// A fingerprint of what the entries and the order button depend on; rebuild() stores it and the
// change handler compares it. With pending orders, the right to manage them, one direct entry and
// a group whose second of two pages is locked it reads "pm0001". Anything new that rebuild() takes
// from the navigation context must be added here, or its changes will not show. Open groups are
// left out, as their own methods rebuild.
QString SideNavigation::shownState() const {
    QString state;
    state += nav_.pendingOrdersCount() > 0 ? u'p' : u'-';
    state += nav_.canManage(QStringLiteral("orders")) ? u'm' : u'-';
    for (const auto &item : SidebarNavigationItem::tree()) {
        state += isLocked(item) ? u'1' : u'0';
        for (const auto &child : item.children)
            state += isLocked(child) ? u'1' : u'0';
    }
    return state;
}

// Makes the entries and the foot of the column anew. With `revealActiveEntry` the list scrolls to
// the page on screen, otherwise it goes back to its old place. Rows of the old list must not be
// used after this.
void SideNavigation::rebuild(bool revealActiveEntry) {
    builtState_ = shownState();
    // Read before the list is replaced, since the new widget changes the bar's range and with it
    // the value.
    const int scrollPos = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    // Emptied together with the old list: both hold plain pointers into it.
    rows_.clear();
    bodies_.clear();
    if (list_) list_->deleteLater();
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("sideNavigationEntries"));
    list_->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(list_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const bool pending = nav_.pendingOrdersCount() > 0;
    for (const auto &item : SidebarNavigationItem::tree()) {
        if (!item.isGroup()) {
            auto *r = new SidebarRow(SidebarRow::Kind::direct, item, this, list_);
            r->setFlags(isLocked(item), false, false, false);
            rows_ << r;
            col->addWidget(r);
            continue;
        }
        // Pending orders mark the operations header, and inside that group only the orders page,
        // so the dot can be seen with the group open or closed.
        const bool badge = item.key == QLatin1String("operations") && pending;
        auto *header = new SidebarRow(SidebarRow::Kind::header, item, this, list_);
        // A header is never locked itself; the locks sit on the pages below it.
        header->setFlags(false, badge, false, false);
        rows_ << header;
        col->addWidget(header);
        // A closed group gets no body at all. The progress test keeps the body of a group that is
        // still closing when a rebuild falls into its motion.
        if (!expanded_.contains(item.key) && groupProgress(item.key) <= 0) continue;
        auto *body = new SidebarGroupBody(list_);
        body->setObjectName(QStringLiteral("sidebarGroup:") + item.key);
        for (int i = 0; i < item.children.size(); ++i) {
            const auto &child = item.children[i];
            auto *r = new SidebarRow(SidebarRow::Kind::sub, child, this, body);
            // The first and last flags tell the row where its rail begins and ends; a single page
            // gets both.
            r->setFlags(isLocked(child), badge && child.key == QLatin1String("orders"), i == 0,
                        i == item.children.size() - 1);
            rows_ << r;
            body->addRow(r);
        }
        // Set before the body enters the layout, so a group in motion takes its present height and
        // not its full one.
        body->setProgress(groupProgress(item.key));
        bodies_.insert(item.key, body);
        col->addWidget(body);
    }
    // Always room to scroll a little, also when the list is short.
    col->addSpacing(24);
    // Takes up the rest of the viewport, so a short list stays at the top with its rows
    // unstretched.
    col->addStretch(1);
    scroll_->setWidget(list_);
    // Revealing an entry and keeping the old place would pull the bar two ways, so a place kept by
    // an earlier rebuild is dropped first.
    keepScroll_.reset();
    if (revealActiveEntry) {
        revealActive();
    } else {
        keepScroll_ = scrollPos;
        // After the new list is laid out: before, its range may not reach the old place.
        scroll_->verticalScrollBar()->setValue(scrollPos);
        QPointer<SideNavigation> self(this);
        QTimer::singleShot(0, this, [self, scrollPos] {
            if (self && self->scroll_) self->scroll_->verticalScrollBar()->setValue(scrollPos);
        });
    }

    clearLayout(bottom_);
    // The button exists only with the right to manage orders. That right is part of shownState(),
    // so gaining or losing it leads back here.
    if (nav_.canManage(QStringLiteral("orders"))) {
        QPointer<SideNavigation> self(this);
        auto *button = new SidebarPlaceOrderButton(
            [self] {
                // Asked again at the tap, as the right may have gone since the button was built.
                if (!self || !self->nav_.canManage(QStringLiteral("orders"))) return;
                if (self->s_.tracker)
                    self->s_.tracker->trackClick(QStringLiteral("place_order"), QStringLiteral("sidebar_action"),
                                                 common::json::Json{{"title", "ثبت سفارش"}, {"allowed", true}});
                showPlaceOrderSheet(self);
            },
            s_.emptyCatalogMode && s_.emptyCatalogMode(), this);
        placeOrder_ = button;
        bottom_->addWidget(button);
    }
    // This widget only reserves the place: SideNavigation::paintEvent() finds it by its object
    // name and draws the line, so the name must stay the same in both.
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("sideNavigationDivider"));
    divider->setAttribute(Qt::WA_StyledBackground, false);
    bottom_->addWidget(divider);
    // Comes last, because the user card is appended at the end of the foot, under the divider.
    rebuildUser();
}

// Without the right to manage orders there is no button, the cast gives null and nothing happens.
void SideNavigation::syncPlaceOrder() {
    if (auto *button = dynamic_cast<SidebarPlaceOrderButton *>(placeOrder_.data()))
        button->setDisabledLook(s_.emptyCatalogMode && s_.emptyCatalogMode());
}

// Replaces the user card alone, so a change of the session leaves the entries and their scroll
// place as they are.
void SideNavigation::rebuildUser() {
    if (userCard_) {
        bottom_->removeWidget(userCard_);
        // deleteLater() keeps the old card until the event loop runs again; hiding it now avoids
        // two cards showing at once.
        userCard_->hide();
        userCard_->deleteLater();
    }
    // Stand in while there is no session, and one by one for a name or role that comes empty.
    QString name = QStringLiteral("کاربر");
    QString role = QStringLiteral("مالک");
    QString avatar;
    if (s_.auth && s_.auth->session()) {
        const auto &s = *s_.auth->session();
        if (!s.userDisplayName().isEmpty()) name = s.userDisplayName();
        if (!s.roleDisplayName().isEmpty()) role = s.roleDisplayName();
        if (s.user && s.user->avatarUrl) avatar = *s.user->avatarUrl;
    }
    auto *card = new AppCard(this, {10, 8, 10, 8});
    card->setObjectName(QStringLiteral("sidebarUserSection"));
    card->setTappable(true);
    auto *row = new QHBoxLayout;
    row->setSpacing(AppSpacing::m);
    row->addWidget(new AppUserAvatar(avatar, name, 40, AvatarShape::circle, AppIcon::person, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *nameLabel = new ThemedLabel(name, AppTypography::font(14, 700), roles::onSurface, card);
    nameLabel->setObjectName(QStringLiteral("sidebarUserName"));
    texts->addWidget(nameLabel);
    texts->addWidget(new ThemedLabel(role, AppTypography::font(12), roles::onSurfaceVariant, card));
    row->addLayout(texts, 1);
    signout_ = new SignoutButton(card);
    signout_->setObjectName(QStringLiteral("shellSignout"));
    signout_->setToolTip(QStringLiteral("خروج"));
    signout_->setAccessibleName(QStringLiteral("خروج"));
    row->addWidget(signout_);
    card->contentLayout()->addLayout(row);
    QPointer<SideNavigation> self(this);
    connect(signout_, &QAbstractButton::clicked, this, [self] {
        if (self && self->s_.auth) common::spawn(self->s_.auth->signout(), QStringLiteral("signout"));
    });
    connect(card, &AppCard::tapped, this, [self] {
        if (self) self->navigateTo(QStringLiteral("/profile"), QStringLiteral("پروفایل من"), false);
    });
    userCard_ = card;
    bottom_->addWidget(card);
}

// Draws the surface, the edge line and the divider from the theme at each paint, so none of the
// three keeps a colour of its own.
void SideNavigation::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.fillRect(rect(), t.colors.surface);
    // The line faces the page: the left edge on the right-to-left screen.
    p.fillRect(QRect(0, 0, 1, height()), t.dividerColor);
    for (QWidget *divider : findChildren<QWidget *>(QStringLiteral("sideNavigationDivider"))) {
        if (divider->isVisible())
            p.fillRect(QRect(divider->mapTo(this, QPoint(0, 0)), divider->size()), t.dividerColor);
    }
}

// ---- rows ---------------------------------------------------------------------

SidebarRow::SidebarRow(Kind kind, SidebarNavigationItem item, SideNavigation *nav, QWidget *parent)
    : QWidget(parent), kind_(kind), item_(std::move(item)), nav_(nav) {
    setObjectName(QStringLiteral("sidebar:") + item_.key);
    // A fixed height is needed: SidebarGroupBody adds up these heights to size itself and to place
    // its rows.
    setFixedHeight(sizeHint().height());
    setAccessibleName(item_.label);
    setMouseTracking(true);
}

QSize SidebarRow::sizeHint() const { return {SideNavigation::kWidth - 25, kind_ == Kind::sub ? 42 : 48}; }

bool SidebarRow::isActive() const { return item_.isActiveFor(nav_->currentPath()); }

bool SidebarRow::isExpanded() const { return nav_->expandedGroups().contains(item_.key); }

// Can be called again at any time: the old dot is deleted before a new one is made. A lock
// suppresses the dot, as both use the same place at the end of the row.
void SidebarRow::setFlags(bool locked, bool badge, bool first, bool last) {
    locked_ = locked;
    badge_ = badge;
    first_ = first;
    last_ = last;
    delete dot_;
    dot_ = nullptr;
    if (badge_ && !locked_) {
        dot_ = new AppBeaconDot(kind_ == Kind::sub ? 7 : 7, AppTheme::of(this).colors.error, true, std::nullopt, this);
        dot_->setObjectName(QStringLiteral("sidebarPendingDot"));
    }
    // The same case that toggleGroup() ignores, the open group of the page on screen, so the
    // cursor offers no tap there.
    const bool inert = kind_ == Kind::header && isExpanded() && isActive();
    setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

// The lock is handed on rather than checked here, so that a tap on a locked entry still brings up
// the access warning.
void SidebarRow::tap() {
    switch (kind_) {
    case Kind::header: nav_->toggleGroup(item_.key, isActive()); return;
    case Kind::direct:
    case Kind::sub: nav_->navigateTo(item_.path.value_or(QString()), item_.label, locked_, &item_); return;
    }
}

void SidebarRow::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void SidebarRow::enterEvent(QEnterEvent *) {
    hover_ = true;
    update();
}

void SidebarRow::leaveEvent(QEvent *) {
    hover_ = false;
    update();
}

// Draws the line that joins a group's pages, and this page's dot on it, 27 from the start edge. In
// a 42 high row the first page draws from 21 to 42, the last from 0 to 21 and those between from 0
// to 42, so the pieces meet. A single page has no line, only its dot.
void SidebarRow::paintRail(QPainter &p, bool rtl) {
    const ThemeData &t = AppTheme::of(this);
    const bool active = isActive();
    const qreal x = rtl ? width() - 27 : 27;
    const qreal mid = height() / 2.0;
    p.setPen(QPen(t.colors.outlineVariant, 1.5));
    if (!(first_ && last_)) {
        const qreal top = first_ ? mid : 0;
        const qreal bottom = last_ ? mid : height();
        p.drawLine(QPointF(x, top), QPointF(x, bottom));
    }
    p.setPen(Qt::NoPen);
    qreal radius = 2.5;
    QColor dot = withOpacity(t.colors.onSurfaceVariant, 0.45);
    // The order of the cases matters: a lock hides the active and hover looks, and active hides
    // hover.
    if (locked_) {
        radius = 2.25;
        dot = withOpacity(t.colors.onSurfaceVariant, 0.28);
    } else if (active) {
        radius = 3.25;
        dot = t.colors.primary;
        // The halo is painted before the dot, which then lies on top of it.
        p.setBrush(withOpacity(t.colors.primary, t.isDark ? 0.22 : 0.16));
        p.drawEllipse(QPointF(x, mid), 6.25, 6.25);
    } else if (hover_) {
        radius = 3;
        dot = withOpacity(t.colors.onSurfaceVariant, 0.78);
    }
    p.setBrush(dot);
    p.drawEllipse(QPointF(x, mid), radius, radius);
}

// Sub rows are drawn in the first half, which returns early; headers and direct entries share the
// rest. Positions are mirrored by hand for right to left.
void SidebarRow::paintEvent(QPaintEvent *event) {
    const ThemeData &t = AppTheme::of(this);
    // The pending dot pulses many times a second over its row: only what lies
    // under the part to paint again is laid out and drawn.
    const QRectF dirty(event->rect());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool active = isActive();
    const QColor mutedColor = withOpacity(t.colors.onSurfaceVariant, 0.55);
    if (kind_ == Kind::sub) {
        paintRail(p, rtl);
        // The tile sits after the 40 wide rail on the start side.
        const QRectF tile = rtl ? QRectF(0, 2, width() - 40, height() - 4) : QRectF(40, 2, width() - 40, height() - 4);
        QColor bg = Qt::transparent;
        if (active && !locked_) {
            bg = withOpacity(t.colors.primary, t.isDark ? 0.14 : 0.09);
        } else if (hover_ && !locked_) {
            bg = withOpacity(t.colors.onSurface, t.isDark ? 0.05 : 0.04);
        }
        if (bg.alpha() > 0) {
            QPainterPath path;
            path.addRoundedRect(tile, 10, 10);
            p.fillPath(path, bg);
        }
        QColor fg = t.colors.onSurfaceVariant;
        if (locked_) {
            fg = mutedColor;
        } else if (active) {
            fg = t.colors.primary;
        } else if (hover_) {
            fg = t.colors.onSurface;
        }
        const QRectF icon(rtl ? tile.right() - 12 - 18 : tile.left() + 12, tile.center().y() - 9, 18, 18);
        if (dirty.intersects(icon)) paintItemIcon(p, item_, icon, fg, rtl);
        // A lock or dot needs 28: 10 to the edge, its 14 wide box and a gap of 4. Left to right in
        // a 240 wide row the tile runs from 40 to 240, the icon from 52 to 70, the text from 78 to
        // 212 and the end box from 216 to 230.
        const qreal endSpace = (locked_ || dot_) ? 28 : 10;
        const QRectF text =
            rtl ? QRectF(tile.left() + endSpace, tile.top(), icon.left() - 8 - tile.left() - endSpace, tile.height())
                : QRectF(icon.right() + 8, tile.top(), tile.right() - endSpace - icon.right() - 8, tile.height());
        if (dirty.intersects(text))
            drawElidedText(p, text, item_.label, AppTypography::font(13, active ? 700 : 500), fg,
                           Qt::AlignVCenter | Qt::AlignLeading, rtl);
        const QRectF end(rtl ? tile.left() + 10 : tile.right() - 24, tile.center().y() - 7, 14, 14);
        if (locked_) {
            AppIcons::paint(p, AppIcon::lock, end, mutedColor);
        } else if (dot_) {
            // The dot is a child widget, placed here because its spot depends on the row's width
            // and direction. Moving it to where it already stands changes nothing.
            dot_->move(int(end.center().x() - dot_->width() / 2.0), int(end.center().y() - dot_->height() / 2.0));
        }
        return;
    }
    const QRectF r = QRectF(rect()).adjusted(0, 2, 0, -2);
    QColor fg = t.colors.onSurface;
    if (kind_ == Kind::direct && locked_) {
        fg = mutedColor;
    } else if (active) {
        fg = t.colors.primary;
    }
    // A locked direct entry gets no active bar and falls through to the hover look.
    if (active && !(kind_ == Kind::direct && locked_)) {
        // The start edge bar of the active entry.
        QPainterPath bar;
        bar.addRoundedRect(QRectF(rtl ? r.right() - 4 : r.left(), r.top() + 8, 4, r.height() - 16), 2, 2);
        p.fillPath(bar, t.colors.primary);
        QPainterPath back;
        // The 6 left free at the start edge hold the 4 wide bar and a gap of 2.
        back.addRoundedRect(r.adjusted(rtl ? 0 : 6, 0, rtl ? -6 : 0, 0), 10, 10);
        // An active header shows the bar alone; only a direct entry is filled as well.
        if (kind_ == Kind::direct) p.fillPath(back, withOpacity(t.colors.primary, t.isDark ? 0.10 : 0.06));
    } else if (hover_) {
        QPainterPath back;
        back.addRoundedRect(r.adjusted(rtl ? 0 : 6, 0, rtl ? -6 : 0, 0), 10, 10);
        p.fillPath(back, withOpacity(t.colors.onSurface, t.isDark ? 0.05 : 0.04));
    }
    const QRectF icon(rtl ? r.right() - 16 - 22 : r.left() + 16, r.center().y() - 11, 22, 22);
    if (dirty.intersects(icon)) paintItemIcon(p, item_, icon, fg, rtl);
    qreal endSpace = 12;
    const QRectF endBox(rtl ? r.left() + 8 : r.right() - 8 - 18, r.center().y() - 9, 18, 18);
    if (kind_ == Kind::header) {
        // The chevron's 18 wide box stands 8 from the edge, which leaves 10 between it and the
        // text. A pending dot raises the space to 50.
        endSpace = 36;
        // The chevron points down when open (a quarter turn).
        p.save();
        p.translate(endBox.center());
        // Half open gives 45 degrees. Right to left the chevron is mirrored, so it turns the other
        // way to end up pointing down.
        p.rotate(nav_->groupProgress(item_.key) * (rtl ? -90 : 90));
        AppIcons::paint(p, AppIcon::chevronEnd, QRectF(-9, -9, 18, 18), withOpacity(t.colors.onSurfaceVariant, 0.8),
                        rtl);
        // Without the restore the label below would be drawn shifted and turned.
        p.restore();
        if (dot_) {
            const qreal x = rtl ? endBox.right() + 6 : endBox.left() - 6 - dot_->width();
            dot_->move(int(x), int(r.center().y() - dot_->height() / 2.0));
            endSpace += 14;
        }
    } else if (locked_) {
        // Trims the 18 wide box to 14, the size of the lock in a sub row.
        AppIcons::paint(p, AppIcon::lock, endBox.adjusted(2, 2, -2, -2), mutedColor);
        endSpace = 32;
    }
    const QRectF text = rtl ? QRectF(r.left() + endSpace, r.top(), icon.left() - 10 - r.left() - endSpace, r.height())
                            : QRectF(icon.right() + 10, r.top(), r.right() - endSpace - icon.right() - 10, r.height());
    if (dirty.intersects(text))
        drawElidedText(p, text, item_.label, AppTypography::font(14, 600), fg, Qt::AlignVCenter | Qt::AlignLeading,
                       rtl);
}

SidebarGroupBody::SidebarGroupBody(QWidget *parent) : QWidget(parent), fade_(new QGraphicsOpacityEffect(this)) {
    // The effect is switched on only below full progress, so the rows of an open group are painted
    // directly and not through it.
    fade_->setEnabled(false);
    setGraphicsEffect(fade_);
}

void SidebarGroupBody::addRow(SidebarRow *row) {
    row->setParent(this);
    rows_ << row;
    // Each row adds to the full height, so the body's height is worked out again at its present
    // progress.
    setProgress(progress_);
}

int SidebarGroupBody::fullHeight() const {
    int h = 0;
    for (const SidebarRow *r : rows_)
        h += r->height();
    return h;
}

QSize SidebarGroupBody::sizeHint() const { return {SideNavigation::kWidth - 25, height()}; }

// Sets height, opacity and mouse handling together. Three pages of 42 make 126, so at 0.5 the body
// is 63 high and half transparent.
void SidebarGroupBody::setProgress(qreal progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    // The size follows the fade, so the entries below slide along.
    setFixedHeight(int(std::lround(fullHeight() * progress_)));
    fade_->setOpacity(progress_);
    fade_->setEnabled(progress_ < 1);
    // The rows take the mouse only when the group is fully open, so a tap during the motion opens
    // no page.
    for (SidebarRow *r : std::as_const(rows_))
        r->setAttribute(Qt::WA_TransparentForMouseEvents, progress_ < 1);
}

// Places the rows by hand at their full heights from the top. In a body 63 high, rows at 0, 42 and
// 84 show the first whole and half of the second: a closing group is cut off from below, not
// squeezed.
void SidebarGroupBody::resizeEvent(QResizeEvent *) {
    int y = 0;
    for (SidebarRow *r : std::as_const(rows_)) {
        r->setGeometry(0, y, width(), r->height());
        y += r->height();
    }
}

} // namespace qiro::app
