/*
 * Builds the cards for modifier groups, child groups and items, and the placeholder list shown
 * while they load. Each card lays out its widgets once, in its constructor, from the record it is
 * given, while colours come from functions of the theme. The cards share helpers for the leading
 * tile, the bottom badges, the divider and the "more" button; the two group cards also share the
 * pills over the top edge. A press on "more" either runs the caller's own handler or opens the
 * options overlay, whose chosen key is then matched to a callback. Child group and item cards give
 * that overlay a second instance of themselves, whose "more" button closes it.
 */
#include "features/modifiers/presentation/modifier_cards.h"

#include "core/state/fab_visibility_notifier.h"
#include "core/theme/app_spacing.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/modifiers/presentation/modifier_widgets.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_skeleton.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/compact_badge.h"
#include "shared/widgets/paint_utils.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace qiro::app::modifiers {

namespace {

using Role = ThemedLabel::ColorRole;

QFrame *cardDivider() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    // HexArgb keeps the 0.6 opacity in the colour's text; QColor's default name format drops the
    // alpha.
    styleSheetFromTheme(line, [](const ThemeData &t) {
        return QStringLiteral("color:%1;").arg(withOpacity(t.colors.outlineVariant, 0.6).name(QColor::HexArgb));
    });
    return line;
}

// An equal-width badge of the card's bottom row (the shared CompactBadge); without tones, the neutral one.
QWidget *cardBadge(const QString &text, AppIcon icon, Role fg, Role bg, const QString &tip, const QString &name,
                   bool dense = false) {
    // Starts with empty colours; one of the two followTheme calls below supplies the real ones.
    auto *b = new CompactBadge(text, icon, CompactBadgeColors{}, tip, dense);
    // Only fg is tested, so a caller that passes fg must pass bg as well, because the other branch
    // calls both. A dense neutral badge gets a fainter fill, 0.6 against 0.9.
    if (!fg)
        b->followTheme([dense](const ThemeData &t) {
            return CompactBadgeColors{withOpacity(t.colors.surfaceContainerHighest, dense ? 0.6 : 0.9),
                                      t.colors.onSurfaceVariant, withOpacity(t.colors.outlineVariant, 0.5)};
        });
    else
        b->followTheme([fg, bg](const ThemeData &t) { return CompactBadgeColors{bg(t), fg(t), Qt::transparent}; });
    b->setObjectName(name);
    b->setToolTip(tip);
    return b;
}

// A square tile with an icon in a tinted, bordered box: the cards' leading mark.
QWidget *cardTile(AppIcon icon, Role tint, int size, Role fill = {}) {
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("modifier_card_tile"));
    tile->setFixedSize(size, size);
    // Lets a tap on the tile reach the card beneath it.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The selector names the tile, so the border and fill do not spread to the icon inside.
    // Without a fill of its own the tile uses its tint at 30/255, about 12% opacity, and the
    // border is the tint at 110/255, about 43%. Corner and icon scale with the size: a 44 px tile
    // has an 11 px radius and a 22 px icon, a 64 px tile 16 and 32.
    styleSheetFromTheme(tile, [tint, fill, size](const ThemeData &t) {
        const QColor bg = fill ? fill(t) : withOpacity(tint(t), 30 / 255.0);
        return QStringLiteral("QFrame#modifier_card_tile{background:%1;border:1px solid %2;border-radius:%3px;}")
            .arg(bg.name(QColor::HexArgb), withOpacity(tint(t), 110 / 255.0).name(QColor::HexArgb))
            .arg(size / 4);
    });
    auto *l = new QVBoxLayout(tile);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new AppIconView(icon, size / 2, tint), 0, Qt::AlignCenter);
    return tile;
}

// Keeps a strip of pills straddling the card's top edge, 10 px above it and 14 px from its right side.
class EdgePills : public QObject {
public:
    // Parented to the host, so it lives exactly as long as the widget it watches and needs no
    // other owner.
    EdgePills(QWidget *host, QWidget *strip) : QObject(host), host_(host), strip_(strip) {
        host->installEventFilter(this);
    }
    // The strip is in no layout, so it has to be placed again whenever the host changes size or is
    // shown. Returning false leaves the events to the host.
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == host_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::Polish))
            place();
        return false;
    }
    // Measures the strip afresh each time, so pills added since the last call are counted. In a
    // host 300 px wide, a 90 px strip starts at x = 300 - 14 - 90 = 196 and ends at 286. Raising
    // it keeps it above the card body it overlaps.
    void place() {
        const QSize s = strip_->sizeHint();
        strip_->setGeometry(host_->width() - 14 - s.width(), 0, s.width(), s.height());
        strip_->raise();
    }

private:
    QWidget *host_;
    QWidget *strip_;
};

// The cards with pills use this as the top margin of their outer layout. The strip sits at the
// widget's top, y = 0, and the body starts 10 px lower, so the pills rise above its edge. The
// body's 18 px top padding makes room for their lower part.
constexpr int kEdgeLift = 10;

// The pill strip of a card, placed over its top edge.
QHBoxLayout *edgePillStrip(QWidget *host) {
    auto *strip = new QWidget(host);
    strip->setObjectName(QStringLiteral("modifier_card_edge_pills"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::s);
    // The row is still empty here. The first placement comes with a later polish, show or resize
    // event, by which time the card's constructor has added its pills.
    new EdgePills(host, strip);
    return row;
}

// The "more" button: `onShowOptions` when given; else the card scrolled so it
// and its menu fit, the card's options in the shared overlay over `makeCopy`'s
// copy of the card (its picture without one), then the chosen callback.
AppIconButton *optionsButtonFor(QWidget *card, QList<QiroOverlayOption> options, FabVisibilityNotifier *fab,
                                std::function<void(const QString &)> onChoice, std::function<void()> onShowOptions = {},
                                std::function<QWidget *()> makeCopy = {}) {
    auto *more = new AppIconButton(AppIcon::moreVert, 20, 32);
    more->setTooltip(QStringLiteral("گزینه‌ها"));
    // Both pointers are guarded because the card or the shell's button may be deleted while the
    // menu is open.
    QPointer<QWidget> guard(card);
    QPointer<FabVisibilityNotifier> shellFab(fab);
    more->setOnPressed([guard, options, onChoice, shellFab, onShowOptions, makeCopy] {
        // With this handler set, the options, onChoice and makeCopy are not used. The copies in
        // the overlay depend on it to close the menu instead of opening another.
        if (onShowOptions) {
            onShowOptions();
            return;
        }
        common::spawnCallable(
            [guard, options, onChoice, shellFab, makeCopy]() -> QCoro::Task<void> {
                // A card that is gone, hidden or without a size has nothing to anchor a menu to.
                // Leaving before the floating button is hidden means there is nothing to restore.
                if (!guard || !guard->isVisible() || guard->size().isEmpty()) co_return;
                // The shell's floating button would stand over the menu's last entries.
                if (shellFab) shellFab->set(false);
                std::optional<QVariant> chosen;
                try {
                    QWidget *copy = makeCopy ? makeCopy() : nullptr;
                    chosen = co_await showCardOptionsOverlay(guard, guard, options, copy);
                } catch (...) {
                    // Puts the floating button back on failure too, then lets the error go on to
                    // whoever runs the coroutine.
                    if (shellFab) shellFab->set(true);
                    throw;
                }
                // Comes before the check of the card, so the button returns even when the card was
                // deleted while the menu was open.
                if (shellFab) shellFab->set(true);
                // A menu closed without a choice gives no value or an invalid one. The card is
                // checked again because onChoice may use it: the group card's handler captures
                // this.
                if (!guard || !chosen || !chosen->isValid()) co_return;
                onChoice(chosen->toString());
            },
            QStringLiteral("modifier card options"));
    });
    return more;
}

} // namespace

ModifierGroupCard::ModifierGroupCard(const ModifierGroup &group, Callbacks callbacks, InteractionTracker *tracker,
                                     FabVisibilityNotifier *fab, QWidget *parent)
    : QWidget(parent), group_(group), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("modifier_group_card_") + group.id);
    // Read from the member, because the callbacks parameter has already been moved from. The
    // summary form drops the TV pill and the missing-venue warning, and shows edit and delete
    // icons in place of the menu.
    const bool summary = callbacks_.summary;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, kEdgeLift, 0, 0);
    outer->setSpacing(0);
    auto *card = new AppCard(nullptr, QMargins(14, 18, 14, 12));
    card->setObjectName(QStringLiteral("modifier_group_card_body"));
    outer->addWidget(card);
    auto *col = card->contentLayout();
    col->setSpacing(AppSpacing::s);
    // The badges straddle the card's top edge at its leading end.
    QHBoxLayout *badges = edgePillStrip(this);
    badges->addWidget(requirementBadge(group.isRequired));
    if (group.isStackable)
        badges->addWidget(modifierPill(QStringLiteral("چندتایی"), tones::neutral, tones::neutralSoft,
                                       QStringLiteral("modifier_badge_stackable"), AppIcon::refresh));
    if (group.showOnTv && !summary)
        badges->addWidget(modifierPill(QStringLiteral("تلویزیون"), tones::teal, tones::tealSoft,
                                       QStringLiteral("modifier_badge_tv"), AppIcon::tv));
    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::m);
    top->addWidget(cardTile(AppIcon::settingsTune, tones::teal, 44));
    auto *name = modifierLabel(group.name, 15, 700);
    name->setWordWrap(false);
    name->setElide(true);
    top->addWidget(name, 1);
    // There are three outcomes: a venue name shows as a pill; neither name nor id shows a warning,
    // except in a summary; an id without a name shows nothing, since the group does have a venue.
    if (group.venueName && !group.venueName->isEmpty())
        top->addWidget(modifierPill(*group.venueName, tones::teal, tones::tealSoft,
                                    QStringLiteral("modifier_group_card_venue"), AppIcon::storefront));
    else if (!summary && (!group.venueId || group.venueId->isEmpty()))
        top->addWidget(modifierPill(QStringLiteral("بدون مجموعه"), tones::danger, tones::dangerSoft,
                                    QStringLiteral("modifier_group_card_no_venue"), AppIcon::warningRounded));
    if (summary) {
        // The shown group's own actions, as icons beside its name.
        auto *edit = new AppIconButton(AppIcon::edit, 20, 34);
        edit->setObjectName(QStringLiteral("modifier_group_summary_edit"));
        edit->setTooltip(QStringLiteral("ویرایش گروه"));
        // The callback is looked up at press time, and a missing one makes the button do nothing.
        edit->setOnPressed([this] {
            if (callbacks_.onEdit) callbacks_.onEdit();
        });
        top->addWidget(edit);
        auto *remove = new AppIconButton(AppIcon::deleteOutline, 20, 34, roles::error);
        remove->setObjectName(QStringLiteral("modifier_group_summary_delete"));
        remove->setTooltip(QStringLiteral("حذف گروه"));
        remove->setOnPressed([this] {
            if (callbacks_.onDelete) callbacks_.onDelete();
        });
        top->addWidget(remove);
    } else {
        // The first string of each option is the key handed back to the handler below, so the two
        // must be changed together.
        const QList<QiroOverlayOption> options = {
            {QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش گروه"), false},
            {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف گروه"), true}};
        // Anchored to the card body, not the whole widget. No makeCopy is given, so the overlay
        // falls back to the card's picture.
        auto *more = optionsButtonFor(card, options, fab, [this](const QString &v) {
            if (v == QLatin1String("edit") && callbacks_.onEdit) callbacks_.onEdit();
            if (v == QLatin1String("delete") && callbacks_.onDelete) callbacks_.onDelete();
        });
        more->setObjectName(QStringLiteral("modifier_group_card_options"));
        options_ = more;
        top->addWidget(more);
    }
    col->addLayout(top);
    if (group.description && !group.description->isEmpty()) {
        auto *d = modifierLabel(*group.description, 12, 400, roles::onSurfaceVariant);
        d->setWordWrap(false);
        d->setElide(true);
        col->addWidget(d);
    }
    auto *rule = new QHBoxLayout;
    rule->setSpacing(AppSpacing::xs);
    auto *lead = modifierLabel(selectionLead(group.minSelections, group.maxSelections), 17, 800, roles::primary);
    // Replaces the label's font with the digit face, since this text is mostly the allowed
    // numbers.
    lead->setFont(AppTypography::figures(17, 800));
    lead->setObjectName(QStringLiteral("modifier_group_card_rule"));
    lead->setWordWrap(false);
    rule->addWidget(lead);
    // Only a rule of exactly one, minimum 1 and maximum 1, is called single choice. A minimum of 0
    // with a maximum of 1 still gets the general wording, because choosing nothing is allowed.
    const bool single = group.minSelections == 1 && group.maxSelections == 1;
    auto *tail = modifierLabel(single ? QStringLiteral(" (تک انتخابی)") : QStringLiteral(" انتخاب مجاز"), 12, 500,
                               roles::onSurfaceVariant);
    tail->setWordWrap(false);
    rule->addWidget(tail);
    rule->addStretch(1);
    col->addLayout(rule);
    col->addWidget(cardDivider());
    auto *counts = new QHBoxLayout;
    counts->setSpacing(AppSpacing::sm);
    // Counts the items carried in the group's own record; nothing is fetched here. Both badges get
    // stretch 1, so they share the row equally.
    counts->addWidget(cardBadge(common::toPersianDigits(QString::number(group.items.size())) + QStringLiteral(" گزینه"),
                                AppIcon::category, Role(), Role(),
                                QStringLiteral("گزینه‌های انتخابی این گروه"),
                                QStringLiteral("modifier_group_card_items")),
                      1);
    // A group without child groups still gets a badge, in the dense neutral style and with words
    // in place of a count, so the row keeps its two columns.
    const bool children = !group.childGroups.empty();
    counts->addWidget(
        cardBadge(children
                      ? common::toPersianDigits(QString::number(group.childGroups.size())) + QStringLiteral(" زیرگروه")
                      : QStringLiteral("بدون زیرگروه"),
                  AppIcon::polyline, children ? Role(tones::onInfoSoft) : Role(),
                  children ? Role(tones::infoSoft) : Role(), QStringLiteral("زیرگروه‌های تودرتو"),
                  QStringLiteral("modifier_group_card_children"), !children),
        1);
    col->addLayout(counts);
    // Without a tap callback the card is not made tappable, so it does not look as if it led
    // somewhere.
    if (callbacks_.onTap) {
        card->setTappable(true);
        connect(card, &AppCard::tapped, this, [this, tracker] {
            // Recorded before the callback runs, since the callback may leave the page. A group
            // with an empty id is not recorded, but the tap still works.
            if (tracker && !group_.id.isEmpty()) tracker->trackClick(group_.id, QStringLiteral("modifier_group"));
            if (callbacks_.onTap) callbacks_.onTap();
        });
    }
}

namespace {

// The copy a card shows in its own options overlay: its more button closes the overlay.
template <class Make>
std::function<QWidget *()> overlayCopy(Make make) {
    return [make] {
        // The close function is needed to build the copy, yet it must refer to that copy. The
        // shared holder breaks the circle: it starts empty and is filled once the copy exists.
        // Each call makes its own holder, so a copy closes only its own overlay, and the QPointer
        // inside turns null if the copy is deleted.
        auto holder = std::make_shared<QPointer<QWidget>>();
        QWidget *copy = make([holder] {
            if (!*holder) return;
            // The route is looked up at press time, when the copy sits inside the overlay; while
            // it is being built it has no route yet.
            if (QiroModalRoute *route = QiroModalRoute::of(*holder)) route->pop();
        });
        *holder = copy;
        return copy;
    };
}

} // namespace

ChildGroupCard::ChildGroupCard(const ModifierGroup &group, std::function<void()> onTap, std::function<void()> onUnlink,
                               InteractionTracker *tracker, FabVisibilityNotifier *fab, QWidget *parent,
                               std::function<void()> onShowOptions)
    : QWidget(parent) {
    setObjectName(QStringLiteral("modifier_child_group_card_") + group.id);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, kEdgeLift, 0, 0);
    outer->setSpacing(0);
    auto *card = new AppCard(nullptr, QMargins(12, 18, 12, 10));
    outer->addWidget(card);
    auto *col = card->contentLayout();
    col->setSpacing(AppSpacing::s);
    // The whole widget is the host, so the strip can reach above the card body.
    edgePillStrip(this)->addWidget(requirementBadge(group.isRequired));
    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::m);
    top->addWidget(cardTile(AppIcon::polyline, tones::info, 64, tones::infoSoft));
    auto *lines = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    auto *name = modifierLabel(group.name, 14, 700);
    name->setWordWrap(false);
    name->setElide(true);
    nameRow->addWidget(name, 1);
    const QList<QiroOverlayOption> options = {
        {QStringLiteral("unlink"), AppIcon::close, QStringLiteral("قطع اتصال"), true}};
    // Copied because the handlers below run long after the group reference passed to the
    // constructor may have ended.
    const QString id = group.id;
    // The copy takes no tap and its more button closes the overlay.
    const auto copy = overlayCopy([group, onUnlink, tracker](std::function<void()> close) -> QWidget * {
        // The close function takes the place of onShowOptions, so the copy's own makeCopy is never
        // run and copies do not nest. The record is captured by value, because the overlay may be
        // opened at any time after construction.
        return new ChildGroupCard(group, {}, onUnlink, tracker, nullptr, nullptr, std::move(close));
    });
    // Passes the whole widget, where the group card passes only its body, so the anchor matches
    // the copy, which is a full card with its pill.
    auto *more = optionsButtonFor(
        this, options, fab,
        [onUnlink, tracker, id](const QString &v) {
            if (v != QLatin1String("unlink")) return;
            // Recorded when the option is chosen, before onUnlink runs, so the record does not say
            // whether the unlink succeeded.
            if (tracker && !id.isEmpty())
                tracker->trackAction(QStringLiteral("unlink"), id, QStringLiteral("modifier_child_group"));
            if (onUnlink) onUnlink();
        },
        std::move(onShowOptions), copy);
    more->setObjectName(QStringLiteral("modifier_child_group_card_options"));
    options_ = more;
    nameRow->addWidget(more);
    lines->addLayout(nameRow);
    auto *rule = new QHBoxLayout;
    // The exact rule of one is written in the lead itself here, while the group card keeps the
    // lead and changes the tail. Other ranges use the same selectionLead text as that card.
    const bool single = group.minSelections == 1 && group.maxSelections == 1;
    auto *lead =
        modifierLabel(single ? QStringLiteral("۱ انتخاب") : selectionLead(group.minSelections, group.maxSelections), 14,
                      800, tones::info);
    lead->setWordWrap(false);
    rule->addWidget(lead);
    auto *tail = modifierLabel(QStringLiteral(" (انتقال به زیرمجموعه)"), 11, 400, roles::onSurfaceVariant);
    tail->setWordWrap(false);
    rule->addWidget(tail);
    rule->addStretch(1);
    lines->addLayout(rule);
    top->addLayout(lines, 1);
    col->addLayout(top);
    col->addWidget(cardDivider());
    auto *badges = new QHBoxLayout;
    // The same for every child group: it marks the link to a parent and does not depend on the
    // record.
    badges->addWidget(cardBadge(QStringLiteral("زیرگروه وابسته"), AppIcon::polyline, tones::onInfoSoft, tones::infoSoft,
                                QStringLiteral("وابسته به آیتم والد"),
                                QStringLiteral("modifier_child_group_card_link")),
                      1);
    badges->addWidget(cardBadge(common::toPersianDigits(QString::number(group.items.size())) + QStringLiteral(" گزینه"),
                                AppIcon::category, Role(), Role(),
                                QStringLiteral("تعداد گزینه‌های زیرگروه"),
                                QStringLiteral("modifier_child_group_card_items")),
                      1);
    col->addLayout(badges);
    // The overlay's copy passes an empty onTap, so it stays untappable.
    if (onTap) {
        card->setTappable(true);
        connect(card, &AppCard::tapped, this, [onTap, tracker, id] {
            if (tracker && !id.isEmpty()) tracker->trackClick(id, QStringLiteral("modifier_child_group"));
            onTap();
        });
    }
}

ModifierItemCard::ModifierItemCard(const ModifierItem &item, std::function<void()> onEdit,
                                   std::function<void()> onDelete, InteractionTracker *tracker,
                                   FabVisibilityNotifier *fab, QWidget *parent, std::function<void()> onShowOptions)
    : QWidget(parent) {
    setObjectName(QStringLiteral("modifier_item_card_") + item.id);
    auto *outer = new QVBoxLayout(this);
    // This card has no pills over its edge, so it needs no lift at the top.
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new AppCard(nullptr, QMargins(8, 8, 8, 8));
    outer->addWidget(card);
    auto *col = card->contentLayout();
    col->setSpacing(AppSpacing::xs);
    auto *top = new QHBoxLayout;
    top->setSpacing(AppSpacing::m);
    top->addWidget(cardTile(AppIcon::radioOn, tones::active, 64));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(AppSpacing::xxs);
    auto *nameRow = new QHBoxLayout;
    auto *name = modifierLabel(item.name, 14, 700);
    name->setWordWrap(false);
    name->setElide(true);
    nameRow->addWidget(name, 1);
    // Only an inactive item is marked; an active one has no chip, which leaves the name more room.
    if (!item.isActive) {
        auto *chip = new AppStatusChip(QStringLiteral("غیرفعال"), AppStatusChipType::neutral);
        chip->setObjectName(QStringLiteral("modifier_item_card_inactive"));
        nameRow->addWidget(chip);
    }
    const QList<QiroOverlayOption> options = {
        {QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش آیتم"), false},
        {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف آیتم"), true}};
    const QString id = item.id;
    const auto copy = overlayCopy([item, onEdit, onDelete, tracker](std::function<void()> close) -> QWidget * {
        // Both callbacks are passed along, but the copy's "more" button only closes the overlay,
        // so its menu handler does not run.
        return new ModifierItemCard(item, onEdit, onDelete, tracker, nullptr, nullptr, std::move(close));
    });
    auto *more = optionsButtonFor(
        this, options, fab,
        [onEdit, onDelete, tracker, id](const QString &v) {
            // Edit is recorded as a click on the item and delete as a named action, each before
            // its callback runs. A key that matches neither is ignored.
            if (v == QLatin1String("edit")) {
                if (tracker && !id.isEmpty()) tracker->trackClick(id, QStringLiteral("modifier_item"));
                if (onEdit) onEdit();
            } else if (v == QLatin1String("delete")) {
                if (tracker && !id.isEmpty())
                    tracker->trackAction(QStringLiteral("delete"), id, QStringLiteral("modifier_item"));
                if (onDelete) onDelete();
            }
        },
        std::move(onShowOptions), copy);
    more->setObjectName(QStringLiteral("modifier_item_card_options"));
    options_ = more;
    nameRow->addWidget(more);
    lines->addLayout(nameRow);
    if (item.description && !item.description->isEmpty()) {
        auto *d = modifierLabel(*item.description, 11, 400, roles::onSurfaceVariant);
        d->setWordWrap(false);
        d->setElide(true);
        lines->addWidget(d);
    }
    const double price = item.price();
    QWidget *priceWidget = nullptr;
    // Exactly zero shows as free. A negative amount takes the other branch and is shown in the
    // danger colour without a plus.
    if (price == 0) {
        priceWidget = modifierPill(QStringLiteral("رایگان"), tones::neutral, tones::neutralSoft);
    } else {
        // The amount heavy in the digit face and its colour, the unit words small and muted.
        auto *l = new QLabel;
        l->setTextFormat(Qt::RichText);
        // The formatter gets the record's own adjustment value; the double is used only to choose
        // the sign and the colour.
        const QVariant amount(item.priceAdjustment);
        // The colours are written into the HTML, so the whole text is built inside the theme
        // callback and not just once.
        followThemeOf(l, [l, price, amount](const ThemeData &t) {
            const QColor tint = price > 0 ? t.status.success : t.status.danger;
            QTextCharFormat number, unit;
            // These weights serve as markers: the formatter returns runs carrying one of the two
            // formats, and the weight tells number from unit below. They are not the weights
            // drawn, so changing 900 here means changing the test in the loop too.
            number.setFontWeight(900);
            unit.setFontWeight(500);
            QString html;
            if (price > 0)
                html += QStringLiteral(
                            "<span style=\"font-family:'%1'; font-size:13px; font-weight:800; color:%2;\">+ </span>")
                            .arg(AppTypography::family(), tint.name());
            for (const StyledRun &r : MoneyFormatter::formatHumanizedPriceSpans(amount, number, unit)) {
                const bool isNumber = r.format.fontWeight() >= 900;
                // A number run is drawn at 14 px, weight 800, in the tint; a unit run at 11 px,
                // weight 500, muted. The text is escaped because the label reads HTML, and it is
                // filled in last so that a percent sign with a digit inside it cannot be taken for
                // a placeholder.
                html += QStringLiteral(
                            "<span style=\"font-family:'%1'; font-size:%2px; font-weight:%3; color:%4;\">%5</span>")
                            .arg(isNumber ? AppTypography::figuresFamily() : AppTypography::family())
                            .arg(isNumber ? 14 : 11)
                            .arg(isNumber ? 800 : 500)
                            .arg((isNumber ? tint : t.colors.onSurfaceVariant).name())
                            .arg(r.text.toHtmlEscaped());
            }
            l->setText(html);
        });
        priceWidget = l;
    }
    // Set on whichever widget was chosen, so the free pill and the amount are found under one
    // name.
    priceWidget->setObjectName(QStringLiteral("modifier_item_card_price"));
    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(priceWidget);
    priceRow->addStretch(1);
    lines->addLayout(priceRow);
    top->addLayout(lines, 1);
    col->addLayout(top);
    const bool children = !item.childModifierGroups.empty();
    const bool formula = item.formula.has_value();
    // An item with neither child groups nor a formula ends at its price, with no divider over an
    // empty row. A single badge fills the row, and two share it equally.
    if (children || formula) {
        col->addWidget(cardDivider());
        auto *badges = new QHBoxLayout;
        badges->setSpacing(AppSpacing::s);
        if (children)
            badges->addWidget(cardBadge(common::toPersianDigits(QString::number(item.childModifierGroups.size())) +
                                            QStringLiteral(" زیرگروه"),
                                        AppIcon::polyline, tones::onInfoSoft, tones::infoSoft,
                                        QStringLiteral("زیرگروه‌های وابسته به این گزینه"),
                                        QStringLiteral("modifier_item_card_children")),
                              1);
        if (formula)
            badges->addWidget(cardBadge(QStringLiteral("فرمول مصرف"), AppIcon::receiptLong, tones::accent,
                                        tones::accentSoft, QStringLiteral("دارای دستور تهیه و مصرف مواد اولیه"),
                                        QStringLiteral("modifier_item_card_formula")),
                              1);
        col->addLayout(badges);
    }
}

QWidget *modifierCardSkeletonList(int count, bool wide, bool compact) {
    auto *group = new AppSkeletonGroup(nullptr, 1500);
    group->setObjectName(QStringLiteral("modifier_card_skeleton_list"));
    auto *col = new QVBoxLayout(group);
    col->setContentsMargins(0, compact ? AppSpacing::xs : 0, 0, 0);
    col->setSpacing(AppSpacing::sm);
    // Exists only in the wide form, and a null grid is what selects the single column in the loop
    // below.
    auto *grid = wide ? new QGridLayout : nullptr;
    if (grid) {
        grid->setHorizontalSpacing(AppSpacing::md);
        grid->setVerticalSpacing(AppSpacing::md);
        col->addLayout(grid);
    }
    for (int i = 0; i < count; ++i) {
        // Spreads the offsets so the bars do not share one value: each card starts 0.08 after the
        // one before, and its bars follow in steps of 0.05. The third card, i = 2, runs from 0.16
        // to 0.46.
        const qreal offset = 0.08 * i;
        auto *card = new AppCard(nullptr, QMargins(14, 14, 14, 14));
        auto *c = card->contentLayout();
        auto *top = new QHBoxLayout;
        // The 44 px tile matches the one on a group card, so the layout shifts less when the real
        // cards arrive.
        const int tile = compact ? 36 : 44;
        top->addWidget(new AppSkeleton(tile, tile, SkeletonShape::roundedRectangle, std::nullopt, offset));
        top->addWidget(new AppSkeleton(-1, 16, SkeletonShape::roundedRectangle, std::nullopt, offset + 0.05), 1);
        top->addWidget(new AppSkeleton(60, 16, SkeletonShape::roundedRectangle, std::nullopt, offset + 0.1));
        c->addLayout(top);
        c->addWidget(new AppSkeleton(-1, 12, SkeletonShape::roundedRectangle, std::nullopt, offset + 0.15));
        c->addWidget(new AppSkeleton(-1, 12, SkeletonShape::roundedRectangle, std::nullopt, offset + 0.2));
        c->addWidget(cardDivider());
        auto *bottom = new QHBoxLayout;
        bottom->addWidget(new AppSkeleton(-1, 22, SkeletonShape::roundedRectangle, std::nullopt, offset + 0.25), 1);
        bottom->addWidget(new AppSkeleton(-1, 22, SkeletonShape::roundedRectangle, std::nullopt, offset + 0.3), 1);
        c->addLayout(bottom);
        if (grid) {
            // One fixed height keeps the grid's rows even.
            card->setFixedHeight(204);
            // Fills two columns row by row: i = 5 goes to row 2, column 1. An odd count leaves the
            // last cell empty.
            grid->addWidget(card, i / 2, i % 2);
        } else {
            col->addWidget(card);
        }
    }
    // Takes the spare height, so a short list stays at the top and its cards are not stretched.
    // With a count of zero it is all the list holds besides an empty grid in the wide form.
    col->addStretch(1);
    return group;
}

} // namespace qiro::app::modifiers
