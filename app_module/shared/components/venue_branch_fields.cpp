/*
 * Lets a form pick a venue, a branch, several branches, or a venue and then its branch. Each field
 * keeps a copy of its params and derives everything from it in rebuild(), which runs again on
 * setParams() and, where a source is attached, whenever that source changes. A choice goes out
 * through the params' callbacks and the field's own params stay as they were, so the form must
 * hand the new selection back with setParams(). When only one option is left the picker is hidden,
 * and a choice made automatically is reported from a zero-delay timer, not from inside rebuild().
 */
#include "shared/components/venue_branch_fields.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "core/theme/app_radius.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/search_select.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {

// The value is taken by value, so the coroutine frame holds its own copy and needs nothing from
// the caller.
template <class T>
QCoro::Task<T> ready(T value) {
    co_return value;
}

// Installs or removes a select's change handler only when that changes: the
// form may rebuild us from inside the handler, which must not be replaced
// while it runs. Handlers read the current params when called.
void setSelectHandler(AppSelectInputField *f, bool active, std::function<void(const std::optional<QString> &)> h) {
    // The property is unset on a new select, so the first call goes through whether `active` is
    // true or false.
    const QVariant current = f->property("qiroHandlerActive");
    // When the state is unchanged, `h` is dropped and the first handler stays. A handler must
    // therefore capture `this` and read p_ when called; a callback captured by value would go
    // stale at the next setParams().
    if (current.isValid() && current.toBool() == active) return;
    f->setProperty("qiroHandlerActive", active);
    f->setOnChanged(active ? std::move(h) : std::function<void(const std::optional<QString> &)>());
}

const QString kBranchSearchHint = QStringLiteral("جستجوی شعبه...");
const QString kVenueSearchHint = QStringLiteral("جستجوی مجموعه...");
const QString kVenueTitle = QStringLiteral("انتخاب مجموعه");
const QString kVenuePlaceholder = QStringLiteral("انتخاب مجموعه...");

// The data of an async source as a picker uses it: shown while loaded and
// while reloading over earlier data; none while first loading or failed.
template <class T>
std::optional<T> shownData(const AsyncState<T> *source) {
    if (!source) return std::nullopt;
    const AsyncValue<T> &v = source->state();
    // The error is tested first, so a failed reload yields none even if the state still holds an
    // earlier value.
    if (v.hasError() || !v.hasValue()) return std::nullopt;
    return v.value();
}

// The multi picker's trigger: an outlined button with an add icon and the
// hint, its content at the reading start.
class OutlinedAddButton : public QAbstractButton {
public:
    explicit OutlinedAddButton(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("branch_multi_add_button"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Text, 12 px of padding at both ends, a 20 px icon and an 8 px gap: a text 90 px wide
        // gives 90 + 24 + 20 + 8 = 142. The paint code divides the width in the same way, so
        // change both together.
        return {int(textWidth(text(), AppTypography::font(14, 500))) + 12 * 2 + 20 + 8, 48};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1.0 : 0.45);
        // Moved in by half a pixel so that the 1 px outline falls on whole pixels and isn't cut
        // off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isDown() || underMouse())
            p.fillPath(AppRadius::smBorder.path(r), withOpacity(t.colors.onSurface, isDown() ? 0.08 : 0.04));
        p.setPen(QPen(t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(AppRadius::smBorder.path(r));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF inner = QRectF(rect()).adjusted(12, 12, -12, -12);
        const QRectF icon(rtl ? inner.right() - 20 : inner.left(), inner.center().y() - 10, 20, 20);
        AppIcons::paint(p, AppIcon::add, icon, t.colors.onSurface);
        // The 28 px kept free are the icon's 20 and the gap of 8, taken from the right in
        // right-to-left layouts and from the left otherwise.
        const QRectF text = rtl ? QRectF(inner.left(), inner.top(), inner.width() - 28, inner.height())
                                : QRectF(inner.left() + 28, inner.top(), inner.width() - 28, inner.height());
        drawElidedText(p, text, this->text(), AppTypography::font(14, 500), t.colors.onSurface,
                       Qt::AlignLeading | Qt::AlignVCenter, rtl);
    }
    // The hover tint is read from underMouse() while painting, so entering and leaving each have
    // to ask for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
};

// One selected branch: its name and, while enabled, a delete action.
class BranchChip : public QWidget {
public:
    BranchChip(const QString &label, bool deletable, std::function<void()> onDelete, QWidget *parent)
        : QWidget(parent), label_(label), deletable_(deletable) {
        setAttribute(Qt::WA_StyledBackground, false);
        // The parts are the text rounded up, 2 px to spare, 12 px at each end and 22 px more for
        // the delete button. A 50 px text gives 98 when deletable and 76 when not.
        const int w =
            int(std::ceil(textWidth(label_, AppTypography::font(13, 500)))) + 2 + 12 * 2 + (deletable ? 22 : 0);
        setFixedSize(w, 32);
        if (deletable) {
            auto *del = new DeleteButton(std::move(onDelete), this);
            del->setObjectName(QStringLiteral("branch_chip_delete"));
            del_ = del;
        }
    }
    QString label() const { return label_; }

protected:
    void resizeEvent(QResizeEvent *) override {
        if (!del_) return;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The button sits 6 px from the reading end. In a 98 px chip read left to right it covers
        // 72 to 92, while the text area runs from 12 to 64, leaving 8 px between them. The 22 px
        // in the constructor and in paintEvent() depend on this.
        del_->move(rtl ? 6 : width() - 6 - del_->width(), (height() - del_->height()) / 2);
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath path = AppRadius::smBorder.path(r);
        p.fillPath(path, t.scaffoldBackground);
        p.setPen(QPen(t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant, 1));
        p.drawPath(path);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QRectF text = QRectF(rect()).adjusted(12, 0, -12, 0);
        if (deletable_) text = rtl ? text.adjusted(22, 0, 0, 0) : text.adjusted(0, 0, -22, 0);
        drawElidedText(p, text, label_, AppTypography::font(13, 500), t.colors.onSurface,
                       Qt::AlignLeading | Qt::AlignVCenter, rtl);
    }

private:
    class DeleteButton : public QWidget {
    public:
        DeleteButton(std::function<void()> onTap, QWidget *parent) : QWidget(parent), onTap_(std::move(onTap)) {
            setFixedSize(20, 20);
            setCursor(Qt::PointingHandCursor);
        }

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            AppIcons::paint(p, AppIcon::close, QRectF(1, 1, 18, 18), AppTheme::of(this).colors.onSurfaceVariant);
        }
        void mouseReleaseEvent(QMouseEvent *e) override {
            // The tap counts on release and only inside the button, so dragging off it before
            // letting go cancels the delete.
            if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
        }

    private:
        std::function<void()> onTap_;
    };
    QString label_;
    bool deletable_;
    // Stays null on a chip that can't be deleted; resizeEvent() relies on that.
    QWidget *del_ = nullptr;
};

// Children in rows from the reading start, 8 px apart both ways.
class WrapBox : public QWidget {
public:
    explicit WrapBox(QWidget *parent) : QWidget(parent) {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height depends on how many rows the width allows, so the layout has to ask
        // heightForWidth() instead of using one fixed hint.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override {
        // Before the first layout there may be no width yet, so 300 stands in to give a usable
        // height.
        return {width() > 0 ? width() : 300, heightForWidth(width() > 0 ? width() : 300)};
    }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 300)}; }
    void relayout() {
        // A change of children need not change the box's size, and then no resizeEvent() comes. So
        // the parent layout is told to ask again, and the children are placed at once for the
        // current width.
        updateGeometry();
        place(width(), true);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Measures and lays out with the same walk, so the reported height matches the placement;
    // `apply` decides whether children move. Three chips 120, 100 and 90 wide and 32 high in w =
    // 300: the first two end at 228, the third would end at 326 and starts a row at y = 40, giving
    // a height of 72. Without shown children the result is 0.
    int place(int w, bool apply) const {
        constexpr int kGap = 8;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int x = 0, y = 0, rowH = 0;
        for (QObject *o : children()) {
            auto *c = qobject_cast<QWidget *>(o);
            // isHidden() looks at the child's own flag and not at whether the window is on screen,
            // so measuring works before the first show. A chip on which show() was never called is
            // skipped.
            if (!c || c->isHidden()) continue;
            const QSize s = c->size().isEmpty() ? c->sizeHint() : c->size();
            const int cw = std::min(s.width(), w);
            // The first child of a row never wraps, so one as wide as the box doesn't leave an
            // empty row above it.
            if (x > 0 && x + cw > w) {
                x = 0;
                y += rowH + kGap;
                rowH = 0;
            }
            // Right to left mirrors x inside w: the first 120 px chip in a 300 px box goes to 180.
            if (apply) c->setGeometry(rtl ? w - x - cw : x, y, cw, s.height());
            x += cw + kGap;
            rowH = std::max(rowH, s.height());
        }
        return y + rowH;
    }
};

} // namespace

// Wraps a fixed list as an async source, so a field can use it exactly like one that really loads.
// The loader keeps its own copy of the list and yields the same branches on each load.
BranchLookupSource *makeStaticBranchLookupSource(QList<BranchLookupItem> branches, QObject *parent) {
    return new BranchLookupSource([branches] { return ready(branches); }, parent);
}

GroupedVenuesSource *makeStaticGroupedVenuesSource(QList<GroupedVenue> venues, QObject *parent) {
    return new GroupedVenuesSource([venues] { return ready(venues); }, parent);
}

// ---- VenueSelectorField --------------------------------------------------------------

// Outlives the field on purpose: the venue choice reaches the form even when
// the field was removed before the frame ended.
struct VenueSelectorField::Pending {
    // Empty once a later rebuild finds no automatic choice; the timer then reports nothing.
    std::optional<QString> value;
    std::function<void(const QString &)> onChanged;
    // While false, a rebuild updates this entry instead of starting a second timer. Once true the
    // entry is spent and the next automatic choice needs a new one.
    bool fired = false;
};

VenueSelectorField::VenueSelectorField(Params params, QWidget *parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("venue_selector_field"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuild();
}

void VenueSelectorField::setParams(Params params) {
    p_ = std::move(params);
    rebuild();
}

// Gives null while the select is hidden as well as before it exists, so callers see only a picker
// that is on offer.
AppSelectInputField *VenueSelectorField::select() const { return select_ && !select_->isHidden() ? select_ : nullptr; }

void VenueSelectorField::rebuild() {
    const auto autoChoice = SelectorRules::venueAutoSelect(p_.venues, p_.selectedVenueId.value_or(QString()));
    // The timer reads the entry when it fires, so the latest rebuild decides: it can change the
    // value, swap the callback or cancel by storing an empty choice.
    if (pending_ && !pending_->fired) {
        pending_->value = autoChoice;
        pending_->onChanged = p_.onChanged;
    } else if (autoChoice) {
        auto pending = std::make_shared<Pending>();
        pending->value = autoChoice;
        pending->onChanged = p_.onChanged;
        pending_ = pending;
        // The lambda shares ownership of the entry and doesn't touch the field. `fired` is set
        // before the callback, so a rebuild triggered from inside it starts a fresh entry rather
        // than writing to this one.
        QTimer::singleShot(0, [pending] {
            pending->fired = true;
            if (pending->value && pending->onChanged) pending->onChanged(*pending->value);
        });
    }

    // With no venue or just one there is nothing to pick. The automatic choice above is already on
    // its way by then, so this return doesn't lose it.
    const bool show = p_.venues.size() >= 2;
    if (!show) {
        if (select_) select_->hide();
        return;
    }
    if (!select_) {
        select_ = new AppSelectInputField(this);
        select_->setObjectName(QStringLiteral("venue_select"));
        select_->setLabel(QStringLiteral("مجموعه"));
        select_->setPlaceholder(kVenuePlaceholder);
        select_->setTitle(kVenueTitle);
        select_->setSearchHint(kVenueSearchHint);
        select_->setShowSearch(true);
        select_->setShowClear(false);
        layout_->addWidget(select_);
    }
    QList<SearchSelectItem> items;
    for (const auto &v : p_.venues) {
        SearchSelectItem item;
        item.value = v.id;
        item.label = v.name;
        items.append(item);
    }
    select_->setItems(items);
    select_->setValue(p_.selectedVenueId);
    select_->setErrorText(p_.errorText);
    select_->setEnabled(p_.enabled);
    setSelectHandler(select_, true, [this](const std::optional<QString> &v) {
        // Copied first, because the form may call setParams() from inside the callback, which
        // replaces p_ and the function being run. An empty value is not reported.
        const auto onChanged = p_.onChanged;
        if (v && onChanged) onChanged(*v);
    });
    select_->show();
}

// ---- BranchSelectorField -------------------------------------------------------------

BranchSelectorField::BranchSelectorField(Params params, BranchLookupSource *lookup, QWidget *parent)
    : QWidget(parent), p_(std::move(params)), lookup_(lookup) {
    setObjectName(QStringLiteral("branch_selector_field"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Connected before ensureLoaded(), so a change signalled from there on leads to a rebuild. The
    // rebuild at the end covers data that was already loaded.
    if (lookup_) lookupConn_ = connect(lookup_, &StateBase::changed, this, [this] { rebuild(); });
    if (!p_.branches && lookup_) lookup_->ensureLoaded();
    rebuild();
}

void BranchSelectorField::setParams(Params params) {
    p_ = std::move(params);
    // The source is asked to load only when the params bring no list of their own; a field may
    // start with a list and drop it later.
    if (!p_.branches && lookup_) lookup_->ensureLoaded();
    rebuild();
}

AppSelectInputField *BranchSelectorField::select() const { return select_ && !select_->isHidden() ? select_ : nullptr; }

SearchSelect *BranchSelectorField::multiSelect() const {
    return multiColumn_ && !multiColumn_->isHidden() ? multi_ : nullptr;
}

QList<QWidget *> BranchSelectorField::chips() const {
    QList<QWidget *> out;
    if (!chipWrap_ || chipWrap_->isHidden()) return out;
    // All widget children of the wrap box count as chips. chipLabels() casts them to BranchChip
    // without a check, so no other widget may be added to that box.
    for (QObject *o : chipWrap_->children())
        if (auto *w = qobject_cast<QWidget *>(o)) out.append(w);
    return out;
}

QStringList BranchSelectorField::chipLabels() const {
    QStringList out;
    for (QWidget *w : chips())
        out.append(static_cast<BranchChip *>(w)->label());
    return out;
}

void BranchSelectorField::removeChip(const QString &id) {
    // Reports the selection without this id and leaves p_ alone; the chip disappears when the form
    // passes the new list back. Every occurrence of the id goes, and removing the last one reports
    // an empty list.
    if (!p_.enabled || !p_.onMultiChanged) return;
    QStringList copy = p_.selectedBranchIds.value_or(QStringList());
    copy.removeAll(id);
    const auto onMultiChanged = p_.onMultiChanged;
    onMultiChanged(copy);
}

void BranchSelectorField::scheduleAutoSelect() {
    // One timer serves several rebuilds. It reads the pending values only when it fires, so what
    // counts is the state after the last rebuild.
    if ((!pendingSingle_ && !pendingMulti_) || scheduled_) return;
    scheduled_ = true;
    // Guarded by `this`: a field that left the screen reports nothing.
    QTimer::singleShot(0, this, [this] {
        // The flag and both pending values are cleared before any callback runs, so a rebuild
        // inside a callback can schedule the next round and nothing is reported twice.
        scheduled_ = false;
        const auto single = std::exchange(pendingSingle_, std::nullopt);
        const auto multi = std::exchange(pendingMulti_, std::nullopt);
        const auto onChanged = p_.onChanged;
        const auto onMultiChanged = p_.onMultiChanged;
        if (single && onChanged) onChanged(*single);
        if (multi && onMultiChanged) onMultiChanged(*multi);
    });
}

void BranchSelectorField::rebuild() {
    std::optional<QList<BranchLookupItem>> source = p_.branches;
    // Reached only when the params hold no list at all; an empty list in them counts as an answer
    // and keeps the lookup out.
    if (!source) source = shownData<QList<BranchLookupItem>>(lookup_.data());
    offered_.clear();
    const QString venueId = p_.venueId.value_or(QString());
    // Without a venue id every branch is offered; with one, only the branches of that venue.
    if (source) {
        for (const auto &b : *source)
            if (venueId.isEmpty() || b.venueId == venueId) offered_.append(b);
    }

    // Drops a choice left by an earlier rebuild whose timer hasn't fired, since it may not fit the
    // branches now offered.
    pendingSingle_.reset();
    pendingMulti_.reset();
    if (!offered_.isEmpty()) {
        if (p_.isMulti) {
            const QStringList ids = p_.selectedBranchIds.value_or(QStringList());
            // The only branch on offer replaces the whole selection: with b3 offered and b7
            // selected, {b3} is reported and b7 is gone. If b3 is already among the ids nothing is
            // reported, which also ends the round trip with the form.
            if (offered_.size() == 1 && !ids.contains(offered_.first().id))
                pendingMulti_ = QStringList{offered_.first().id};
        } else {
            pendingSingle_ = SelectorRules::branchAutoSelect(offered_, p_.selectedBranchId.value_or(QString()));
        }
    }
    scheduleAutoSelect();

    const bool show = offered_.size() >= 2;
    // Both pickers are updated before the early return, so switching between single and multi, or
    // dropping below two branches, hides the one no longer wanted.
    if (select_) select_->setVisible(show && !p_.isMulti);
    if (multiColumn_) multiColumn_->setVisible(show && p_.isMulti);
    if (!show) return;

    QList<SearchSelectItem> items;
    for (const auto &b : offered_) {
        SearchSelectItem item;
        item.value = b.id;
        item.label = b.name;
        item.subtitle = b.venueName;
        item.icon = AppIcon::storefront;
        items.append(item);
    }

    if (!p_.isMulti) {
        if (!select_) {
            select_ = new AppSelectInputField(this);
            select_->setObjectName(QStringLiteral("branch_select"));
            select_->setSearchHint(kBranchSearchHint);
            select_->setShowSearch(true);
            select_->setShowClear(false);
            layout_->addWidget(select_);
        }
        select_->setLabel(p_.label);
        select_->setPlaceholder(p_.hint);
        select_->setTitle(p_.title);
        select_->setItems(items);
        select_->setValue(p_.selectedBranchId);
        select_->setErrorText(p_.errorText);
        select_->setEnabled(p_.enabled);
        // While disabled the select has no handler. The one installed later is reused across
        // rebuilds and reads p_ on each call.
        setSelectHandler(select_, p_.enabled, [this](const std::optional<QString> &v) {
            const auto onChanged = p_.onChanged;
            if (v && onChanged) onChanged(*v);
        });
        select_->show();
        return;
    }

    if (!multiColumn_) {
        multiColumn_ = new QWidget(this);
        multiColumn_->setObjectName(QStringLiteral("branch_multi_column"));
        auto *col = new QVBoxLayout(multiColumn_);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        multi_ = new SearchSelect(multiColumn_);
        multi_->setObjectName(QStringLiteral("branch_multi_select"));
        multi_->setMultiSelect(true);
        multi_->setOnChanged([this](const QStringList &ids) {
            const auto onMultiChanged = p_.onMultiChanged;
            if (p_.enabled && onMultiChanged) onMultiChanged(ids);
        });
        // SearchSelect places the trigger in itself.
        multi_->setBuilder([this](QWidget *parent, std::function<void()> open) -> QWidget * {
            auto *b = new OutlinedAddButton(parent);
            b->setText(p_.hint);
            b->setEnabled(p_.enabled);
            // The button is the connection's context, so the stored `open` goes away together with
            // the button.
            connect(b, &QAbstractButton::clicked, b, [open] { open(); });
            addButton_ = b;
            return b;
        });
        col->addWidget(multi_);
        chipGap_ = new QWidget(multiColumn_);
        chipGap_->setFixedHeight(12);
        col->addWidget(chipGap_);
        chipWrap_ = new WrapBox(multiColumn_);
        chipWrap_->setObjectName(QStringLiteral("branch_chip_wrap"));
        col->addWidget(chipWrap_);
        layout_->addWidget(multiColumn_);
    }
    const QStringList ids = p_.selectedBranchIds.value_or(QStringList());
    multi_->setTitle(p_.title);
    multi_->setSearchHint(kBranchSearchHint);
    multi_->setItems(items);
    multi_->setSelectedValues(ids);
    // The builder sets text and enabled state only when it runs, so an existing trigger is brought
    // up to date here. The cast is to QAbstractButton because OutlinedAddButton has no Q_OBJECT.
    if (auto *b = qobject_cast<QAbstractButton *>(addButton_)) {
        b->setText(p_.hint);
        b->setEnabled(p_.enabled);
        b->update();
    }

    qDeleteAll(chipWrap_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    for (const QString &id : ids) {
        // An id that isn't among the offered branches, for example one from another venue, still
        // gets a chip under this name, so the user sees it and can remove it while the field is
        // enabled.
        QString label = QStringLiteral("شعبه ناشناس");
        for (const auto &b : offered_)
            if (b.id == id) label = b.name;
        auto *chip = new BranchChip(
            label, p_.enabled, [this, id] { removeChip(id); }, chipWrap_);
        chip->setObjectName(QStringLiteral("branch_chip_") + id);
        // Needed before relayout(): a child added to its parent starts hidden, and place() skips
        // hidden children.
        chip->show();
    }
    chipGap_->setVisible(!ids.isEmpty());
    chipWrap_->setVisible(!ids.isEmpty());
    static_cast<WrapBox *>(chipWrap_)->relayout();
    multiColumn_->show();
}

// ---- CascadingVenueBranchSelector ------------------------------------------------------

CascadingVenueBranchSelector::CascadingVenueBranchSelector(Params params, GroupedVenuesSource *venues, QWidget *parent)
    : QWidget(parent), p_(std::move(params)), source_(venues) {
    setObjectName(QStringLiteral("cascading_venue_branch_selector"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    if (source_) {
        connect(source_, &StateBase::changed, this, [this] { rebuild(); });
        source_->ensureLoaded();
    }
    rebuild();
}

void CascadingVenueBranchSelector::setParams(Params params) {
    p_ = std::move(params);
    rebuild();
}

AppSelectInputField *CascadingVenueBranchSelector::venueSelect() const {
    return venueSelect_ && !venueSelect_->isHidden() ? venueSelect_ : nullptr;
}

AppSelectInputField *CascadingVenueBranchSelector::branchSelect() const {
    return branchSelect_ && !branchSelect_->isHidden() ? branchSelect_ : nullptr;
}

// Works like the branch field's version, but venue and branch may both be pending and go out in
// one turn, the venue first.
void CascadingVenueBranchSelector::scheduleAutoSelect() {
    if ((!pendingVenue_ && !pendingBranch_) || scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        const auto venue = std::exchange(pendingVenue_, std::nullopt);
        const auto branch = std::exchange(pendingBranch_, std::nullopt);
        const auto onVenue = p_.onVenueChanged;
        const auto onBranch = p_.onBranchChanged;
        if (venue && onVenue) onVenue(venue);
        if (branch && onBranch) onBranch(branch);
    });
}

void CascadingVenueBranchSelector::chooseVenue(const std::optional<QString> &id) {
    if (!p_.enabled) return;
    // Copies: the form may rebuild this selector from inside the callbacks.
    const auto onVenue = p_.onVenueChanged;
    const auto onBranch = p_.onBranchChanged;
    const QList<GroupedVenue> venues = venues_;
    if (onVenue) onVenue(id);
    // The branch is always reported after the venue, so one from the previous venue can't linger.
    // A venue with b5 as its single branch reports b5; one with three branches, or a cleared
    // venue, reports none.
    std::optional<QString> branch;
    for (const auto &v : venues)
        if (id && v.id == *id && v.branches.size() == 1) branch = v.branches.first().id;
    if (onBranch) onBranch(branch);
}

void CascadingVenueBranchSelector::rebuild() {
    const auto data = shownData<QList<GroupedVenue>>(source_.data());
    venues_ = data.value_or(QList<GroupedVenue>());
    pendingVenue_.reset();
    pendingBranch_.reset();

    // Points into venues_, so that list must not be changed before this method ends.
    const GroupedVenue *selected = nullptr;
    if (venues_.size() == 1) {
        selected = &venues_.first();
        // A single venue counts as selected at once, so its branches are offered in this same
        // pass, while the form learns of it from the timer.
        if (p_.selectedVenueId != selected->id) pendingVenue_ = selected->id;
    } else if (p_.selectedVenueId) {
        for (const auto &v : venues_)
            if (v.id == *p_.selectedVenueId) selected = &v;
    }
    const QList<BranchLookupItem> offered = selected ? selected->branches : QList<BranchLookupItem>();
    if (p_.showBranchSelector && !offered.isEmpty()) {
        bool among = false;
        for (const auto &b : offered)
            among |= p_.selectedBranchId && b.id == *p_.selectedBranchId;
        // With b5 alone on offer and b2 selected, b5 becomes pending. With two or more branches
        // nothing is chosen for the user, and a selection that isn't on offer is left for the form
        // to handle.
        if (!among && offered.size() == 1 && p_.selectedBranchId != offered.first().id)
            pendingBranch_ = offered.first().id;
    }
    scheduleAutoSelect();

    const bool hideVenue = venues_.size() <= 1;
    // No branches on offer doesn't hide the select: with three venues and none chosen it stays
    // visible but disabled, asking for a venue first. One venue with four branches shows the
    // branch select alone.
    const bool hideBranch = venues_.isEmpty() || !p_.showBranchSelector || offered.size() == 1;
    if (venueSelect_) venueSelect_->setVisible(!hideVenue);
    if (gap_) gap_->setVisible(!hideVenue && !hideBranch);
    if (branchSelect_) branchSelect_->setVisible(!hideBranch);
    if (hideVenue && hideBranch) return;

    // The three widgets are created together, so this one test covers them all, and the order of
    // creation is their order on screen.
    if (!venueSelect_) {
        venueSelect_ = new AppSelectInputField(this);
        venueSelect_->setObjectName(QStringLiteral("cascading_venue_select"));
        venueSelect_->setLabel(QStringLiteral("مجموعه *"));
        venueSelect_->setPlaceholder(kVenuePlaceholder);
        venueSelect_->setTitle(kVenueTitle);
        venueSelect_->setSearchHint(kVenueSearchHint);
        venueSelect_->setShowSearch(true);
        layout_->addWidget(venueSelect_);
        gap_ = new QWidget(this);
        gap_->setFixedHeight(16);
        layout_->addWidget(gap_);
        branchSelect_ = new AppSelectInputField(this);
        branchSelect_->setObjectName(QStringLiteral("cascading_branch_select"));
        branchSelect_->setLabel(QStringLiteral("شعبه *"));
        branchSelect_->setTitle(QStringLiteral("انتخاب شعبه"));
        branchSelect_->setSearchHint(kBranchSearchHint);
        branchSelect_->setShowSearch(true);
        layout_->addWidget(branchSelect_);
        // Repeated because the visibility calls further up found null pointers on this first pass.
        venueSelect_->setVisible(!hideVenue);
        gap_->setVisible(!hideVenue && !hideBranch);
        branchSelect_->setVisible(!hideBranch);
    }

    if (!hideVenue) {
        QList<SearchSelectItem> items;
        for (const auto &v : venues_) {
            SearchSelectItem item;
            item.value = v.id;
            item.label = v.name;
            item.subtitle = MoneyFormatter::convertEnglishToPersianNumbers(QString::number(v.branches.size())) +
                            QStringLiteral(" شعبه");
            item.icon = AppIcon::business;
            items.append(item);
        }
        venueSelect_->setItems(items);
        venueSelect_->setValue(p_.selectedVenueId);
        venueSelect_->setErrorText(p_.venueErrorText);
        venueSelect_->setEnabled(p_.enabled);
        setSelectHandler(venueSelect_, p_.enabled, [this](const std::optional<QString> &v) { chooseVenue(v); });
    }

    if (!hideBranch) {
        branchSelect_->setErrorText(p_.branchErrorText);
        // True only if the form holds no venue id. An id that matches no venue in the list takes
        // the other path, giving an empty list with the usual placeholder.
        const bool noVenue = !selected && p_.selectedVenueId.value_or(QString()).isEmpty();
        if (noVenue && offered.isEmpty()) {
            branchSelect_->setItems({});
            branchSelect_->setPlaceholder(QStringLiteral("ابتدا مجموعه را انتخاب کنید..."));
            branchSelect_->setValue(std::nullopt);
            branchSelect_->setEnabled(false);
            // Marks the handler as inactive, so the next rebuild with a venue and an enabled form
            // installs it again.
            setSelectHandler(branchSelect_, false, {});
        } else {
            QList<SearchSelectItem> items;
            for (const auto &b : offered) {
                SearchSelectItem item;
                item.value = b.id;
                item.label = b.name;
                item.icon = AppIcon::storefront;
                items.append(item);
            }
            branchSelect_->setItems(items);
            branchSelect_->setPlaceholder(QStringLiteral("انتخاب شعبه..."));
            branchSelect_->setValue(p_.selectedBranchId);
            branchSelect_->setEnabled(p_.enabled);
            setSelectHandler(branchSelect_, p_.enabled, [this](const std::optional<QString> &v) {
                const auto onBranch = p_.onBranchChanged;
                // An empty value is passed on as well, so clearing the branch reaches the form;
                // BranchSelectorField drops it instead.
                if (onBranch) onBranch(v);
            });
        }
    }
}

} // namespace qiro::app
