/*
 * Shows the kinds of venue as a column of cards that taps switch on and off. A left click on a
 * card emits tapped, which toggleType turns into a new selection; setSelected then spreads it to
 * the cards and the callback reports it. The list holds the selection, while a card keeps just a
 * flag for painting. Cards follow the order of venue_type::all(), and finding a card by position
 * depends on that.
 */
#include "features/onboarding/presentation/venue_type_selection_list.h"

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_toast.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiro::app {

VenueTypeSelectionList::VenueTypeSelectionList(QList<VenueType> selected, OnChanged onChanged, bool enabled,
                                               QWidget *parent)
    : QWidget(parent), selected_(std::move(selected)), onChanged_(std::move(onChanged)), enabled_(enabled) {
    setObjectName(QStringLiteral("venueTypeSelectionList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppSpacing::sm);
    for (VenueType type : venue_type::all()) {
        auto *card = new VenueTypeCard(type, this);
        connect(card, &VenueTypeCard::tapped, this, [this, type] { toggleType(type); });
        column->addWidget(card);
        cards_ << card;
    }
    setSelected(selected_);
}

void VenueTypeSelectionList::setSelected(QList<VenueType> selected) {
    selected_ = std::move(selected);
    // Card i stands for entry i of venue_type::all(); adding the cards in another order would mark
    // the wrong ones.
    for (int i = 0; i < cards_.size(); ++i)
        cards_[i]->setSelected(selected_.contains(venue_type::all()[i]));
}

// Only toggleType reads the flag: the cards stay enabled and keep their look.
void VenueTypeSelectionList::setInteractive(bool enabled) { enabled_ = enabled; }

VenueTypeCard *VenueTypeSelectionList::card(VenueType type) const {
    // An unlisted type gives index -1, for which value() returns a null pointer.
    return cards_.value(static_cast<int>(venue_type::all().indexOf(type)));
}

void VenueTypeSelectionList::toggleType(VenueType type) {
    if (!enabled_) return;
    // Changes go to a copy, so a refused tap leaves selected_ as it was.
    QList<VenueType> next = selected_;
    if (next.contains(type)) {
        if (next.size() == 1) {
            QiroToast::showInfo(QStringLiteral("حداقل یک مورد"), this,
                                QStringLiteral("مجموعه باید حداقل دارای یک نوع فعالیت باشد."));
            return;
        }
        next.removeAll(type);
    } else {
        next.append(type);
    }
    // onChanged_ is called from here alone; a selection set by the page through setSelected is not
    // reported back to it.
    setSelected(next);
    if (onChanged_) onChanged_(selected_);
}

VenueTypeCard::VenueTypeCard(VenueType type, QWidget *parent) : QWidget(parent), type_(type) {
    setObjectName(QStringLiteral("venueType_") + venue_type::code(type));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(venue_type::label(type));
    // The width stretches with the column while the height stays at the 76 of sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VenueTypeCard::setSelected(bool selected) {
    // The list calls this on each card for one tap; the check limits repainting to the card that
    // changed.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QSize VenueTypeCard::sizeHint() const { return {360, 76}; }

void VenueTypeCard::mouseReleaseEvent(QMouseEvent *e) {
    // Dragging off the card before letting go cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
}

void VenueTypeCard::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -3);
    if (selected_) {
        // A soft shadow under the chosen card.
        for (int i = 3; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(t.colors.primary, 0.04));
            p.drawRoundedRect(box.translated(0, i * 0.7), 14, 14);
        }
    }
    p.setPen(QPen(selected_ ? t.colors.primary : t.colors.outlineVariant, selected_ ? 1.6 : 1.0));
    p.setBrush(selected_ ? withOpacity(t.colors.primary, t.isDark ? 0.14 : 0.06) : t.colors.surfaceContainerLowest);
    p.drawRoundedRect(box, 14, 14);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Turns a distance from the reading start into a left edge. With a box from 2 to 358, the icon
    // at 14 with width 44 starts at 16 left to right, and at 358 - 14 - 44 = 300 right to left.
    const auto place = [&](qreal fromStart, qreal width) {
        return rtl ? box.right() - fromStart - width : box.left() + fromStart;
    };
    // Icon in a tinted square at the start.
    const QRectF iconBox(place(14, 44), box.center().y() - 22, 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.colors.primary, t.isDark ? 0.22 : 0.12));
    p.drawRoundedRect(iconBox, 12, 12);
    AppIcons::paint(p, venue_type::icon(type_), iconBox.adjusted(10, 10, -10, -10), t.colors.primary, rtl);
    // Mark at the end.
    const QRectF mark(place(box.width() - 14 - 24, 24), box.center().y() - 12, 24, 24);
    if (selected_)
        AppIcons::paint(p, AppIcon::checkCircleFilled, mark, t.status.success, rtl);
    else
        AppIcons::paint(p, AppIcon::radioOff, mark, t.colors.outline, rtl);

    const qreal textStart = 14 + 44 + 12;
    // What the icon and the mark leave over: a box 356 wide gives 356 - 70 - 50 = 236.
    const qreal textWidth = box.width() - textStart - 14 - 24 - 12;
    const QRectF textBox(place(textStart, textWidth), box.top() + 10, textWidth, box.height() - 20);
    const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
    QFont bold = AppTypography::font(15, 700);
    p.setFont(bold);
    p.setPen(t.colors.onSurface);
    const int titleHeight = QFontMetrics(bold).height();
    p.drawText(QRectF(textBox.left(), textBox.top(), textBox.width(), titleHeight), side | Qt::AlignVCenter,
               venue_type::label(type_));
    QFont small = AppTypography::font(12.5);
    p.setFont(small);
    p.setPen(t.colors.onSurfaceVariant);
    const QFontMetrics fm(small);
    // At most two lines, the second cut with an ellipsis.
    QString rest = venue_type::description(type_);
    qreal y = textBox.top() + titleHeight + 2;
    for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
        QString shown = rest;
        if (fm.horizontalAdvance(rest) > textWidth) {
            if (line == 1) {
                shown = fm.elidedText(rest, Qt::ElideRight, int(textWidth));
            } else {
                int cut = rest.size();
                // Steps back one space at a time until the words fit. Without a space to cut at,
                // the whole text is taken and nothing remains for a second line.
                while (cut > 0 && fm.horizontalAdvance(rest.left(cut)) > textWidth)
                    cut = rest.lastIndexOf(u' ', cut - 1);
                if (cut <= 0) cut = rest.size();
                shown = rest.left(cut);
            }
        }
        p.drawText(QRectF(textBox.left(), y, textBox.width(), fm.height()), side | Qt::AlignVCenter, shown);
        // Trimming drops the space at the cut, so the second line starts with a word.
        rest = rest.mid(shown.size()).trimmed();
        if (line == 1) break;
        y += fm.height();
    }
}

} // namespace qiro::app
