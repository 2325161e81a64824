/*
 * Scrolls a horizontal box of chips sideways with both scroll bars hidden. A content widget holds
 * the box, whose last item is a stretch, and an event filter on that widget raises its minimum
 * width to what the chips ask for, so the scroll range grows with them. The same filter brings the
 * remembered chip back into view after a resize or a layout pass, through revealChip().
 */
#include "shared/widgets/chip_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace qiro::app {

ChipRow::ChipRow(const QString &objectName, int sideMargin, QWidget *parent) : QScrollArea(parent) {
    if (!objectName.isEmpty()) setObjectName(objectName);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    row_ = new QHBoxLayout(content_);
    row_->setContentsMargins(sideMargin, 0, sideMargin, 0);
    row_->setSpacing(kSpacing);
    row_->addStretch(1);
    setWidget(content_);
    content_->installEventFilter(this);
}

bool ChipRow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest && content_->layout())
        content_->setMinimumWidth(content_->layout()->sizeHint().width());
    // The chips have their places only once the layout and the scroll range settle.
    if (watched == content_ && current_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        QTimer::singleShot(0, this, [this] {
            // The QPointer turns null if the chip is deleted before this runs, and the pending
            // call is dropped with the row.
            if (current_) revealChip(current_);
        });
    // QScrollArea follows its widget's size through this same filter, so the events must still
    // reach it.
    return QScrollArea::eventFilter(watched, event);
}

void ChipRow::setCurrentChip(QWidget *chip) {
    current_ = chip;
    revealChip(chip);
}

void ChipRow::addChip(QWidget *chip) { row_->insertWidget(row_->count() - 1, chip, 0, Qt::AlignVCenter); }

void ChipRow::clearChips() {
    // chips() returns a separate list, so items can leave the row during the loop. Deletion waits
    // for the event loop, hence the hide().
    for (QWidget *chip : chips()) {
        row_->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
}

QList<QWidget *> ChipRow::chips() const {
    QList<QWidget *> out;
    for (int i = 0; i < row_->count(); ++i)
        if (QWidget *w = row_->itemAt(i)->widget()) out << w;
    return out;
}

void ChipRow::revealChip(QWidget *chip) {
    if (!chip || chip->parentWidget() != content_) return;
    // Worked out on the viewport: QScrollArea::ensureWidgetVisible misreads
    // the scroll value of a right-to-left row.
    constexpr int margin = 16;
    const int left = chip->mapTo(viewport(), QPoint(0, 0)).x();
    const int right = left + chip->width();
    int shift = 0; // how far the chips must move right (negative: left)
    // In a 300 px viewport a chip from 280 to 340 gives 300 - 340 - 16 = -56; one starting at -20
    // gives 16 + 20 = 36.
    if (right + margin > viewport()->width())
        shift = viewport()->width() - right - margin;
    else if (left - margin < 0)
        shift = margin - left;
    if (shift == 0) return;
    // A larger value moves the chips left in a left-to-right row, right in a right-to-left one.
    QScrollBar *bar = horizontalScrollBar();
    // setValue() clamps to the range, so an end chip without 16 px beyond it just stops at the
    // end.
    bar->setValue(bar->value() + (isRightToLeft() ? shift : -shift));
}

void ChipRow::wheelEvent(QWheelEvent *event) {
    QScrollBar *bar = horizontalScrollBar();
    if (bar->maximum() <= 0) {
        event->ignore(); // the page scrolls on
        return;
    }
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    // A usual wheel notch of 120 moves the row by 60 px.
    bar->setValue(bar->value() - step / 2);
    event->accept();
}

} // namespace qiro::app
