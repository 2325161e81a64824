/*
 * Supplies the selection logic behind choosing a venue and branch, plus the header chip and bottom
 * sheet that expose it. The chip asks the context what can be chosen, shows the matching label and
 * opens the sheet on a tap. The sheet draws venue and branch cards from the context and the pure
 * selection rules, and writes each pick straight back to the context rather than returning it. The
 * context then tells its listeners, which is how the chip redraws. Chip and sheet both hold the
 * context by reference, so it must outlive them.
 */
#include "shared/components/branch_venue_selector.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

// ---- Context and rules ----------------------------------------------------------

namespace {

// An empty id and the literal "all" both mean that nothing in particular is selected, so neither
// is looked up in a list.
bool namesAChoice(const QString &id) { return !id.isEmpty() && id != QLatin1String("all"); }

} // namespace

// A selected id that the list lacks gives none, not some other branch. The single-branch fallback
// applies only to an empty selection: with one branch and "all" selected the result is still none.
std::optional<BranchChoice> BranchVenueContext::shownBranch() const {
    const QList<BranchChoice> all = branches();
    const QString selected = selectedBranchId();
    if (namesAChoice(selected)) {
        for (const auto &b : all)
            if (b.id == selected) return b;
        return std::nullopt;
    }
    if (selected.isEmpty() && all.size() == 1) return all.first();
    return std::nullopt;
}

// Only an empty selection falls through to the branch, so the result can be the literal "all";
// canChooseBranch() and venueLabel() therefore pass it through namesAChoice() before matching ids.
QString BranchVenueContext::effectiveVenueId() const {
    const QString selected = selectedVenueId();
    if (!selected.isEmpty()) return selected;
    if (const auto b = shownBranch()) return b->venueId;
    return QString();
}

// Counts the branches within the effective venue and needs at least two. With venue A holding one
// branch and B holding three, selecting A gives false and selecting B gives true. A branch without
// a venue id counts under every venue.
bool BranchVenueContext::canChooseBranch() const {
    if (isBoundToBranch()) return false;
    const QString v = effectiveVenueId();
    int n = 0;
    for (const auto &b : branches())
        if (!namesAChoice(v) || b.venueId.isEmpty() || b.venueId == v) ++n;
    return n > 1;
}

// The owner is kept as a QPointer, so an entry lapses by itself when the owner is destroyed and
// there is no remove call. Registering twice means being called twice.
void BranchVenueContext::addListener(QObject *owner, std::function<void()> onChanged) {
    listeners_.emplace_back(owner, std::move(onChanged));
}

void BranchVenueContext::notifyChanged() {
    // A listener may add another or go away while we call it.
    std::erase_if(listeners_, [](const auto &l) { return l.first.isNull(); });
    // Adding a listener can reallocate the vector, which would invalidate a loop running over it.
    // A listener added during this round is first called in the next one. The copied QPointers
    // still turn null if an earlier callback destroys a later owner, hence the check before each
    // call.
    const auto copy = listeners_;
    for (const auto &[owner, fn] : copy)
        if (owner && fn) fn();
}

// Tries the most exact name first: the venue in the list, then the venue name carried by the shown
// branch, then a generic word for a selected but unknown venue. The "all venues" text is left for
// when nothing narrower applies.
QString BranchVenueContext::venueLabel() const {
    const QList<VenueChoice> all = venues();
    const QString id = effectiveVenueId();
    if (namesAChoice(id)) {
        for (const auto &v : all)
            if (v.id == id) return v.name;
    } else if (all.size() == 1) {
        return all.first().name;
    }
    if (const auto b = shownBranch(); b && !b->venueName.isEmpty()) return b->venueName;
    if (namesAChoice(selectedVenueId())) return QStringLiteral("مجموعه");
    // Reached with a single venue only when the id came from the shown branch and matched no venue
    // in the list.
    if (all.size() == 1) return all.first().name;
    return QStringLiteral("همه مجموعه‌ها");
}

// A selected id missing from the list gets the generic word for a branch, so the label never
// claims that all branches are shown while a filter is set. A lone branch is named even when the
// selection is "all".
QString BranchVenueContext::branchLabel() const {
    if (const auto b = shownBranch()) return b->name;
    if (namesAChoice(selectedBranchId())) return QStringLiteral("شعبه");
    const QList<BranchChoice> all = branches();
    if (all.size() == 1) return all.first().name;
    return QStringLiteral("همه شعب");
}

// Matches the trimmed query anywhere in the name, ignoring case, and keeps the list order. A query
// of spaces alone returns the full list.
QList<VenueChoice> SelectorRules::filterVenues(const QList<VenueChoice> &all, const QString &query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return all;
    QList<VenueChoice> out;
    for (const auto &v : all)
        if (v.name.toLower().contains(q)) out.append(v);
    return out;
}

QList<BranchChoice> SelectorRules::filterBranches(const QList<BranchChoice> &all, const QString &venue,
                                                  const QString &query) {
    const QString q = query.trimmed().toLower();
    QList<BranchChoice> out;
    for (const auto &b : all) {
        // A branch without a venue id passes whatever venue is selected, the same rule
        // canChooseBranch() counts by.
        if (!venue.isEmpty() && !b.venueId.isEmpty() && b.venueId != venue) continue;
        if (!q.isEmpty() && !b.name.toLower().contains(q)) continue;
        out.append(b);
    }
    return out;
}

// Five items give {5, 0}, six give {5, 1} and nine give {5, 4}. Shown plus overflow always equals
// the total, and expanding shows everything with no overflow card.
SelectorRules::Carousel SelectorRules::carousel(int total, bool expanded) {
    if (total >= 6 && !expanded) return {5, total - 5};
    return {total, 0};
}

// None means there is nothing to change. A selection already made is kept, even if it differs from
// the only venue.
std::optional<QString> SelectorRules::venueAutoSelect(const QList<VenueChoice> &venues, const QString &selected) {
    if (venues.size() == 1 && selected.isEmpty()) return venues.first().id;
    return std::nullopt;
}

// Falls back to the first branch when the selection is empty or no longer in the list. With
// branches a and b, a selection of x gives a, while b gives none because it is still valid.
std::optional<QString> SelectorRules::branchAutoSelect(const QList<BranchChoice> &branches, const QString &selected) {
    if (branches.isEmpty()) return std::nullopt;
    bool found = false;
    for (const auto &b : branches)
        found |= b.id == selected;
    // The last comparison keeps a branch that is already selected from being reported as a new
    // choice.
    if ((selected.isEmpty() || !found || branches.size() == 1) && selected != branches.first().id)
        return branches.first().id;
    return std::nullopt;
}

// ---- Widgets ---------------------------------------------------------------------

namespace {

// One venue or branch in a carousel. It knows nothing of ids: the tap callback carries the key.
class ItemCard : public QWidget {
public:
    ItemCard(AppIcon icon, QString title, QString second, bool selected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          icon_(icon),
          title_(std::move(title)),
          second_(std::move(second)),
          selected_(selected),
          onTap_(std::move(onTap)) {
        setFixedSize(138, 82);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Releasing outside the card cancels the tap, so a press can be abandoned by dragging
        // away.
        if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The one pixel inset keeps the outline inside the widget: the widest pen is 1.6, so 0.8
        // of it falls outside the path.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
        p.fillPath(path, selected_ ? withOpacity(t.colors.primary, 0.08) : t.colors.surfaceContainerHighest);
        p.setPen(QPen(selected_ ? t.colors.primary : withOpacity(t.colors.outlineVariant, 0.35), selected_ ? 1.6 : 1));
        p.drawPath(path);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF c = QRectF(rect()).adjusted(8, 8, -8, -8);
        // Qt does not mirror hand-painted coordinates, so the icon is placed at the leading edge
        // by hand and the selection tick below at the opposite one.
        AppIcons::paint(p, icon_, QRectF(rtl ? c.right() - 18 : c.left(), c.top(), 18, 18),
                        selected_ ? t.colors.primary : t.colors.onSurfaceVariant, rtl);
        if (selected_) {
            const QRectF dot(rtl ? c.left() : c.right() - 16, c.top() + 1, 16, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(t.colors.primary);
            p.drawEllipse(dot);
            QPen pen(t.colors.onPrimary, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            p.drawPolyline(QPolygonF(
                {dot.center() + QPointF(-3.5, 0), dot.center() + QPointF(-1, 2.5), dot.center() + QPointF(3.5, -2.5)}));
        }
        drawElidedText(p, QRectF(c.left(), c.top() + 24, c.width(), 20), title_,
                       AppTypography::font(14, selected_ ? 700 : 600),
                       selected_ ? t.colors.primary : t.colors.onSurface, Qt::AlignLeading | Qt::AlignVCenter, rtl);
        drawElidedText(p, QRectF(c.left(), c.top() + 44, c.width(), 18), second_, AppTypography::font(11),
                       t.colors.onSurfaceVariant, Qt::AlignLeading | Qt::AlignVCenter, rtl);
    }

private:
    AppIcon icon_;
    QString title_, second_;
    bool selected_;
    std::function<void()> onTap_;
};

// Ends a shortened carousel and shows how many items it leaves out. Its tap sends the "+N" key,
// which expands the row in place instead of selecting anything.
class OverflowCard : public QWidget {
public:
    OverflowCard(int n, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), n_(n), onTap_(std::move(onTap)) {
        setFixedSize(104, 82);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override {
        if (onTap_) onTap_();
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        paintRoundedPanel(p, rect(), 16, t.colors.surfaceContainerLow, withOpacity(t.colors.outlineVariant, 0.5));
        AppIcons::paint(p, AppIcon::add, QRectF(width() / 2.0 - 10, 18, 20, 20), t.colors.primary);
        drawElidedText(p, QRectF(8, 42, width() - 16, 22),
                       QStringLiteral("+") + MoneyFormatter::convertEnglishToPersianNumbers(QString::number(n_)) +
                           QStringLiteral(" مورد دیگر"),
                       AppTypography::font(11, 700), t.colors.primary, Qt::AlignCenter, true);
    }

private:
    int n_;
    std::function<void()> onTap_;
};

class CountPill : public QWidget {
public:
    explicit CountPill(QWidget *parent) : QWidget(parent) { setFixedHeight(22); }
    void setText(const QString &t) {
        text_ = t;
        // The width follows the text, with 9 pixels to spare on each side of the centred label, so
        // the pill must be given its text before it has a useful size.
        setFixedWidth(int(textWidth(text_, AppTypography::font(11, 600))) + 18);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        paintRoundedPanel(p, rect(), 11, t.colors.surfaceContainerHighest, withOpacity(t.colors.outlineVariant, 0.35));
        drawElidedText(p, QRectF(rect()), text_, AppTypography::font(11, 600), t.colors.onSurfaceVariant,
                       Qt::AlignCenter, true);
    }

private:
    QString text_;
};

// Hands the pill back through pillOut so the caller can give it an object name; later rebuilds
// find it by that name to update the count.
QWidget *sectionHeader(AppIcon icon, const QString &title, CountPill **pillOut) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto *ic = new AppIconView(icon, 18, roles::onSurfaceVariant, w);
    l->addWidget(ic);
    l->addSpacing(4);
    l->addWidget(new ThemedLabel(title, AppTypography::font(14, 700), roles::onSurface, w));
    l->addSpacing(8);
    auto *pill = new CountPill(w);
    l->addWidget(pill);
    l->addStretch(1);
    *pillOut = pill;
    return w;
}

// One line, 42 high, a search icon at the start and, while it holds text, a
// clear button at the end.
AppTextField *searchField(AppTextController *controller, const QString &hint,
                          std::function<void(const QString &)> onChange) {
    auto *f = new AppTextField(controller);
    f->setHint(hint);
    f->setMaxLines(1);
    // Vertical padding is zero at this point so that the size hint read below measures the line
    // without it.
    f->setContentPadding(QMargins(12, 0, 12, 0));
    f->setPrefixIcon(AppIcon::search);
    // The box itself is 42 high: what the one line leaves is spread above and below.
    const int spare = std::max(0, 42 - f->sizeHint().height());
    // The odd pixel goes below: a hint of 25 leaves 17 to spread, 8 above and 9 below.
    f->setContentPadding(QMargins(12, spare / 2, 12, spare - spare / 2));
    f->setFixedHeight(42);
    // The field shows whatever end widget it holds, so the clear button is
    // given while there is text and taken away when it is gone.
    auto syncClear = [f, controller] {
        const bool want = !controller->text().isEmpty();
        // The property remembers whether the button is there, so typing further characters does
        // not replace it on every keystroke. It sits on the field because the lambda is copied
        // into the connection and has no state of its own to share.
        if (want == f->property("qiroHasClear").toBool()) return;
        f->setProperty("qiroHasClear", want);
        if (!want) {
            f->setSuffixWidget(nullptr);
            return;
        }
        auto *clear = new AppIconButton(AppIcon::close, 18, 24, roles::onSurfaceVariant);
        clear->setObjectName(QStringLiteral("search_clear"));
        clear->setCursor(Qt::PointingHandCursor);
        QObject::connect(clear, &QAbstractButton::clicked, controller, [controller] { controller->clear(); });
        f->setSuffixWidget(clear);
    };
    // Covers a controller that already holds text when the field is made, since no change signal
    // would come for it.
    syncClear();
    // The field is the receiver, so the connection ends with it even if the controller lives on.
    QObject::connect(controller, &AppTextController::textChanged, f, [syncClear, onChange](const QString &t) {
        syncClear();
        onChange(t);
    });
    return f;
}

// Shown instead of the branch choices to an account bound to one branch.
QWidget *boundNote() {
    auto *l = new ThemedLabel(QStringLiteral("حساب شما به شعبه اختصاصی محدود است و تغییر شعبه مجاز نیست."),
                              AppTypography::font(12, 500), roles::onSurfaceVariant);
    l->setObjectName(QStringLiteral("bound_branch_note"));
    l->setWordWrap(true);
    return l;
}

// The cards are 82 high, which leaves 10 pixels of the fixed height beside them. The resizable
// setting lets a short row fill the viewport, where its closing stretch keeps the cards at the
// start.
QScrollArea *carouselArea() {
    auto *a = new QScrollArea;
    a->setFrameShape(QFrame::NoFrame);
    a->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    a->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    a->setWidgetResizable(true);
    a->setFixedHeight(92);
    a->viewport()->setAutoFillBackground(false);
    return a;
}

} // namespace

BranchVenueSelectorBottomSheet::BranchVenueSelectorBottomSheet(BranchVenueContext &context, bool branchesOnly,
                                                               bool venuesOnly, QWidget *parent)
    : QWidget(parent),
      ctx_(context),
      venuesOnly_(venuesOnly),
      venueSearch_(new AppTextController(QString(), this)),
      branchSearch_(new AppTextController(QString(), this)) {
    setObjectName(QStringLiteral("branch_venue_selector_sheet"));
    // The flags can only narrow what the sheet offers; the context must also have something to
    // choose. The venue section is decided here for good, while the branch section may still be
    // revealed by a venue tap. Both must be set before rebuild(), which reads them.
    showVenues_ = !branchesOnly && ctx_.hasMultipleVenues();
    showBranches_ = !venuesOnly && ctx_.canChooseBranch();
    rebuild();
}

QString BranchVenueSelectorBottomSheet::title() const {
    if (showVenues_ && !showBranches_) return QStringLiteral("انتخاب مجموعه");
    if (showBranches_ && !showVenues_) return QStringLiteral("انتخاب شعبه");
    return QStringLiteral("انتخاب شعبه و مجموعه");
}

// No layout manages sheet_, so size queries are forwarded by hand and resizeEvent() stretches it
// over this widget. The null checks cover calls that arrive before the first rebuild() has stored
// it.
int BranchVenueSelectorBottomSheet::heightForWidth(int w) const { return sheet_ ? sheet_->heightForWidth(w) : 0; }
QSize BranchVenueSelectorBottomSheet::sizeHint() const { return sheet_ ? sheet_->sizeHint() : QSize(); }
void BranchVenueSelectorBottomSheet::resizeEvent(QResizeEvent *) {
    if (sheet_) sheet_->setGeometry(rect());
}

// Works for typing and for calls from code. The query is stored before the text is set, so when
// setText() raises a change signal the field's handler finds the same value and stops; the other
// way round it would call back in here. When the user types, the field already holds the text and
// setText() is skipped.
void BranchVenueSelectorBottomSheet::setVenueQuery(const QString &q) {
    venueQuery_ = q;
    if (venueSearch_->text() != q) venueSearch_->setText(q);
    rebuild();
}

void BranchVenueSelectorBottomSheet::setBranchQuery(const QString &q) {
    // Stored first for the same reason as the venue query: the field's handler compares against
    // it.
    branchQuery_ = q;
    if (branchSearch_->text() != q) branchSearch_->setText(q);
    rebuild();
}

void BranchVenueSelectorBottomSheet::close() {
    // Without a surrounding modal route, as when the widget is created on its own, this does
    // nothing.
    if (auto *r = QiroModalRoute::of(this)) r->pop();
}

// Keys are "all", "+N" or a venue id, so an id must neither equal "all" nor start with a plus
// sign. The overflow key only expands the row; any other key changes the filter and then either
// closes the sheet or moves on to the branches.
void BranchVenueSelectorBottomSheet::tapVenueCard(const QString &key) {
    if (key.startsWith('+')) {
        venuesExpanded_ = true;
        rebuild();
        return;
    }
    std::optional<QString> chosen;
    // Tapping the card that is already selected leaves this empty, which clears the filter just as
    // "all" does.
    if (key != QStringLiteral("all") && key != ctx_.selectedVenueId()) chosen = key;
    ctx_.setRestaurantFilter(chosen);
    // A branch of another venue would contradict the new choice, so its filter is dropped: with a
    // branch of B selected, choosing A clears it. A branch without a venue id is kept, since it
    // passes every venue filter.
    if (chosen && !ctx_.selectedBranchId().isEmpty()) {
        for (const auto &b : ctx_.branches())
            if (b.id == ctx_.selectedBranchId() && !b.venueId.isEmpty() && b.venueId != *chosen)
                ctx_.setBranchFilter(std::nullopt, std::nullopt);
    }
    // Must come after the filters are written, because canChooseBranch() depends on the venue now
    // selected. A venue with one branch closes the sheet; one with three keeps it open for the
    // second step.
    if (venuesOnly_ || !ctx_.canChooseBranch()) {
        close();
        return;
    }
    // Reveals the branch section, which the first rebuild() created hidden if there was no branch
    // to choose then.
    showBranches_ = !venuesOnly_ && ctx_.canChooseBranch();
    rebuild();
}

// Apart from the overflow key, every tap ends the sheet, since the branch is the last step.
// Tapping the selected branch again clears it.
void BranchVenueSelectorBottomSheet::tapBranchCard(const QString &key) {
    if (key.startsWith('+')) {
        expandBranches();
        return;
    }
    if (key == QStringLiteral("all") || key == ctx_.selectedBranchId()) {
        ctx_.setBranchFilter(std::nullopt, std::nullopt);
    } else {
        QString venue;
        for (const auto &b : ctx_.branches())
            if (b.id == key) venue = b.venueId;
        // The branch's venue goes along so that the two filters agree. For a branch without one,
        // none is passed, which StubBranchVenueContext takes as leaving the venue filter alone.
        ctx_.setBranchFilter(key, venue.isEmpty() ? std::nullopt : std::optional<QString>(venue));
    }
    close();
}

void BranchVenueSelectorBottomSheet::resetAll() {
    ctx_.resetFilters();
    close();
}

// The first call builds the frame, and every call refills the rows, counts and reset button from
// the context. Later calls find the parts by object name, so the names set in the first pass must
// match those looked up here.
void BranchVenueSelectorBottomSheet::rebuild() {
    // Search fields keep their text and focus: only the carousels are rebuilt
    // when they already exist.
    static const char *kVenueRow = "venue_carousel";
    static const char *kBranchRow = "branch_carousel";
    auto fillRow = [this](QScrollArea *area, const QList<std::tuple<QString, AppIcon, QString, QString, bool>> &items,
                          int overflow, bool venues) {
        auto *row = new QWidget;
        row->setAutoFillBackground(false);
        auto *l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(AppSpacing::sm);
        // The keys are recorded in the same order as the cards, overflow last, so venueCards() and
        // branchCards() report what is on display.
        QStringList &keys = venues ? venueCards_ : branchCards_;
        keys.clear();
        for (const auto &[key, icon, title, second, selected] : items) {
            keys << key;
            l->addWidget(new ItemCard(
                icon, title, second, selected, [this, k = key, venues] { venues ? tapVenueCard(k) : tapBranchCard(k); },
                row));
        }
        if (overflow > 0) {
            const QString key = QStringLiteral("+%1").arg(overflow);
            keys << key;
            l->addWidget(new OverflowCard(
                overflow, [this, key, venues] { venues ? tapVenueCard(key) : tapBranchCard(key); }, row));
        }
        l->addStretch(1);
        area->setWidget(row);
        // setWidget() switches this property on, so it has to be cleared again afterwards or the
        // row would paint its own background over the sheet.
        row->setAutoFillBackground(false);
    };
    const bool first = sheet_ == nullptr;
    // These lookups give null for a section that was never built, such as the venue row of a
    // branches-only sheet; the filling steps below test for that.
    QScrollArea *venueArea = first ? nullptr : sheet_->findChild<QScrollArea *>(QString::fromLatin1(kVenueRow));
    QScrollArea *branchArea = first ? nullptr : sheet_->findChild<QScrollArea *>(QString::fromLatin1(kBranchRow));
    CountPill *venuePill = first ? nullptr : sheet_->findChild<CountPill *>(QStringLiteral("venue_count"));
    CountPill *branchPill = first ? nullptr : sheet_->findChild<CountPill *>(QStringLiteral("branch_count"));
    if (first) {
        QiroBottomSheet::Params p;
        p.title = title();
        QList<QWidget *> children;
        if (showVenues_) {
            children << sectionHeader(AppIcon::storefront, QStringLiteral("مجموعه‌ها"), &venuePill);
            venuePill->setObjectName(QStringLiteral("venue_count"));
            auto *gap = new QWidget;
            gap->setFixedHeight(8);
            children << gap << searchField(venueSearch_, QStringLiteral("جستجوی مجموعه..."), [this](const QString &t) {
                if (t != venueQuery_) setVenueQuery(t);
            });
            venueArea = carouselArea();
            venueArea->setObjectName(QString::fromLatin1(kVenueRow));
            auto *gap2 = new QWidget;
            gap2->setFixedHeight(12);
            children << gap2 << venueArea;
        }
        if (showVenues_ && showBranches_) {
            auto *gap = new QWidget;
            gap->setFixedHeight(24);
            children << gap;
        }
        // The branch section is built even when hidden so a venue choice can reveal it.
        auto *branchSection = new QWidget;
        branchSection->setObjectName(QStringLiteral("branch_section"));
        auto *bl = new QVBoxLayout(branchSection);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(0);
        bl->addWidget(sectionHeader(AppIcon::store, QStringLiteral("شعب"), &branchPill));
        branchPill->setObjectName(QStringLiteral("branch_count"));
        bl->addSpacing(8);
        // A bound account gets the note and no search field or row, so branchArea stays null and
        // the branch fill below is skipped.
        if (ctx_.isBoundToBranch()) {
            bl->addWidget(boundNote());
        } else {
            bl->addWidget(searchField(branchSearch_, QStringLiteral("جستجوی شعبه..."), [this](const QString &t) {
                if (t != branchQuery_) setBranchQuery(t);
            }));
            bl->addSpacing(12);
            branchArea = carouselArea();
            branchArea->setObjectName(QString::fromLatin1(kBranchRow));
            bl->addWidget(branchArea);
        }
        children << branchSection;
        auto *tail = new QWidget;
        tail->setFixedHeight(24);
        children << tail;
        p.children = children;
        auto *reset = new AppButton(QStringLiteral("نمایش همه"), AppButtonType::text);
        reset->setObjectName(QStringLiteral("reset_filters"));
        reset->setLabelFont(AppTypography::font(13, 700));
        reset->setHeight(36);
        connect(reset, &QAbstractButton::clicked, this, [this] { resetAll(); });
        p.actions = {reset};
        auto *sheet = new QiroBottomSheet(std::move(p), this);
        sheet_ = sheet;
        sheet_->setGeometry(rect());
        sheet_->QWidget::show();
    }
    // Only filters of a section on display count: a sheet showing just branches hides the button
    // when nothing but a venue is selected.
    if (auto *reset = sheet_->findChild<QWidget *>(QStringLiteral("reset_filters")))
        reset->setVisible((showVenues_ && !ctx_.selectedVenueId().isEmpty()) ||
                          (showBranches_ && !ctx_.selectedBranchId().isEmpty()));
    if (showVenues_ && venueArea) {
        // Counts all venues whatever the search says, whereas the branch pill below counts the
        // branches left after filtering.
        venuePill->setText(MoneyFormatter::convertEnglishToPersianNumbers(QString::number(ctx_.venues().size())) +
                           QStringLiteral(" مجموعه"));
        QList<std::tuple<QString, AppIcon, QString, QString, bool>> items;
        // Any typed text removes the all-card, so a search lists matches only.
        const bool allCard = venueQuery_.isEmpty();
        if (allCard)
            items.append({QStringLiteral("all"), AppIcon::storefront, QStringLiteral("همه مجموعه‌ها"),
                          QStringLiteral("نمایش کل"), ctx_.selectedVenueId().isEmpty()});
        for (const auto &v : SelectorRules::filterVenues(ctx_.venues(), venueQuery_))
            items.append({v.id, AppIcon::storefront, v.name,
                          MoneyFormatter::convertEnglishToPersianNumbers(QString::number(v.branchCount)) +
                              QStringLiteral(" شعبه"),
                          v.id == ctx_.selectedVenueId()});
        // The all-card counts towards the limit: five venues make six items, so the all-card and
        // four venues show and the overflow card reads one.
        const auto c = SelectorRules::carousel(int(items.size()), venuesExpanded_);
        fillRow(venueArea, items.mid(0, c.shown), c.overflow, true);
    }
    if (auto *bs = sheet_->findChild<QWidget *>(QStringLiteral("branch_section"))) bs->setVisible(showBranches_);
    if (showBranches_ && branchPill && ctx_.isBoundToBranch()) branchPill->setText(QStringLiteral("شعبه اختصاصی"));
    if (showBranches_ && branchArea) {
        // Uses the selected venue rather than the effective one, so with only a branch selected
        // the branches of other venues stay on offer.
        const auto offered = SelectorRules::filterBranches(ctx_.branches(), ctx_.selectedVenueId(), branchQuery_);
        branchPill->setText(ctx_.isBoundToBranch()
                                ? QStringLiteral("شعبه اختصاصی")
                                : MoneyFormatter::convertEnglishToPersianNumbers(QString::number(offered.size())) +
                                      QStringLiteral(" شعبه"));
        QList<std::tuple<QString, AppIcon, QString, QString, bool>> items;
        if (branchQuery_.isEmpty())
            items.append({QStringLiteral("all"), AppIcon::store, QStringLiteral("همه شعب"),
                          QStringLiteral("تمام شعبات"), ctx_.selectedBranchId().isEmpty()});
        for (const auto &b : offered) {
            // Prefers the distance, then the venue name, then a fixed text. A distance that is
            // present but empty goes straight to the fixed text.
            QString second = ctx_.distanceText(b.id).value_or(b.venueName);
            if (second.isEmpty()) second = QStringLiteral("شعبه فعال");
            items.append({b.id, AppIcon::store, b.name, second, b.id == ctx_.selectedBranchId()});
        }
        const auto c = SelectorRules::carousel(int(items.size()), branchesExpanded_);
        fillRow(branchArea, items.mid(0, c.shown), c.overflow, false);
    }
    updateGeometry();
    // The height may have changed with the rows, so the route is asked to lay itself out again.
    // Posting delays that until control is back in the event loop, and Qt then owns the event. The
    // first rebuild(), run from the constructor, may find no route.
    if (auto *r = QiroModalRoute::of(this)) QCoreApplication::postEvent(r, new QEvent(QEvent::LayoutRequest));
}

// Completes when the sheet is gone and returns no value; the outcome is read from the context.
// Only a pointer to the context is captured, so it must stay alive until then.
QCoro::Task<void> BranchVenueSelectorBottomSheet::show(QWidget *context, BranchVenueContext &vendor, bool branchesOnly,
                                                       bool venuesOnly) {
    BranchVenueContext *v = &vendor;
    // As a named local the builder lives in the coroutine frame for as long as the await below
    // lasts.
    const std::function<QWidget *()> builder = [v, branchesOnly, venuesOnly] {
        return new BranchVenueSelectorBottomSheet(*v, branchesOnly, venuesOnly);
    };
    co_await QiroBottomSheet::show(context, builder);
}

AppBranchVenueSelector::AppBranchVenueSelector(BranchVenueContext &context, QWidget *parent,
                                               AppBranchVenueSelectorMode mode)
    : QWidget(parent), ctx_(context), mode_(mode) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("app_branch_venue_selector"));
    // Passing this as owner ends the subscription with the chip, which is what makes the captured
    // pointer usable here.
    ctx_.addListener(this, [this] { refresh(); });
    refresh();
}

// A flag is set only when exactly one kind can be chosen: venues alone give {false, true},
// branches alone {true, false}. Both kinds together give {false, false}, and the sheet shows both
// sections.
std::pair<bool, bool> AppBranchVenueSelector::sheetFlags() const {
    const bool venues = ctx_.hasMultipleVenues(), branches = ctx_.canChooseBranch();
    return {branches && !venues, venues && !branches};
}

// An empty label is also the signal for refresh() to hide the chip.
QString AppBranchVenueSelector::label() const {
    const bool venues = ctx_.hasMultipleVenues(), branches = ctx_.canChooseBranch();
    if (venues && branches) return ctx_.combinedLabel();
    if (venues) return ctx_.venueLabel();
    if (branches) return ctx_.branchLabel();
    return {};
}

void AppBranchVenueSelector::refresh() {
    // Hidden (an empty box) when there is nothing to choose.
    // A chip without a parent is never turned into a window of its own.
    const bool wanted = !label().isEmpty();
    if (!wanted || parentWidget() || isVisible()) setVisible(wanted);
    // The label decides the width, so the layout must ask for the size hint again, not just
    // repaint.
    updateGeometry();
    update();
}

QSize AppBranchVenueSelector::sizeHint() const {
    // Must match paintEvent(): 16 for the side margins, 4 for the gap, 18 for the arrow and 2
    // spare. A text 60 wide gives 100, of which painting leaves 62 for the text, so it is not
    // elided.
    return {int(textWidth(label(), AppTypography::font(12, 600))) + 16 + 4 + 18 + 2, 32};
}

void AppBranchVenueSelector::mouseReleaseEvent(QMouseEvent *e) {
    if (!rect().contains(e->position().toPoint())) return;
    const auto [branchesOnly, venuesOnly] = sheetFlags();
    // The chip may be destroyed while the sheet is open; the guarded pointer then turns null and
    // the refresh afterwards is skipped.
    QPointer<AppBranchVenueSelector> self(this);
    // The lambda captures nothing and takes all it needs as parameters, because parameters are
    // copied into the coroutine frame. Captures would belong to the lambda object, which is gone
    // once this handler returns while the sheet is still open.
    auto task = [](QPointer<AppBranchVenueSelector> self, BranchVenueContext *ctx, bool branchesOnly,
                   bool venuesOnly) -> QCoro::Task<void> {
        co_await BranchVenueSelectorBottomSheet::show(self, *ctx, branchesOnly, venuesOnly);
        if (self) self->refresh();
    };
    common::spawn(task(self, &ctx_, branchesOnly, venuesOnly), QStringLiteral("[AppBranchVenueSelector] open"));
}

void AppBranchVenueSelector::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF r = QRectF(rect()).adjusted(8, 6, -8, -6);
    AppIcons::paint(p, AppIcon::expandMore, QRectF(rtl ? r.left() : r.right() - 18, r.center().y() - 9, 18, 18),
                    t.colors.onSurfaceVariant, rtl);
    // The 22 pixels taken off on the arrow's side are its width of 18 plus the gap of 4, so a long
    // label is elided before it reaches the arrow.
    drawElidedText(p, rtl ? r.adjusted(22, 0, 0, 0) : r.adjusted(0, 0, -22, 0), label(), AppTypography::font(12, 600),
                   t.colors.onSurface, Qt::AlignLeading | Qt::AlignVCenter, rtl);
}

} // namespace qiro::app
