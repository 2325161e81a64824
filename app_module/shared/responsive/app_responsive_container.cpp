/*
 * Centres one child horizontally and keeps it no wider than a cap, with size hints that obey the
 * same cap. There is no QLayout: a resize, a child's layout request and a new cap each end in
 * relayout(), which sets the child's geometry by hand.
 */
#include "shared/responsive/app_responsive_container.h"

#include <QEvent>

#include <algorithm>

namespace qiro::app {

AppResponsiveContainer::AppResponsiveContainer(QWidget *child, int maxWidth, QWidget *parent)
    : QWidget(parent), child_(child), maxWidth_(maxWidth) {
    if (child_) {
        child_->setParent(this);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void AppResponsiveContainer::setMaxWidth(int w) {
    maxWidth_ = w;
    relayout();
    updateGeometry();
}

QSize AppResponsiveContainer::sizeHint() const {
    if (!child_) return {0, 0};
    QSize s = child_->sizeHint();
    return {std::min(s.width(), maxWidth_), s.height()};
}

QSize AppResponsiveContainer::minimumSizeHint() const {
    return child_ ? QSize(0, child_->minimumSizeHint().height()) : QSize();
}

bool AppResponsiveContainer::hasHeightForWidth() const { return child_ && child_->hasHeightForWidth(); }

int AppResponsiveContainer::heightForWidth(int w) const {
    if (!child_) return 0;
    // Asks for the height at the capped width, the width relayout() will really give the child.
    return child_->heightForWidth(std::min(w, maxWidth_));
}

void AppResponsiveContainer::resizeEvent(QResizeEvent *) { relayout(); }

bool AppResponsiveContainer::event(QEvent *e) {
    // Qt posts this to the parent when a child's size hint changes; updateGeometry() then passes
    // the news to the layout around this widget.
    if (e->type() == QEvent::LayoutRequest) {
        relayout();
        updateGeometry();
    }
    return QWidget::event(e);
}

void AppResponsiveContainer::relayout() {
    if (!child_) return;
    const int w = std::min(width(), maxWidth_);
    const int h = child_->hasHeightForWidth() ? std::max(child_->heightForWidth(w), 0) : height();
    // With a width of 1600 and a cap of 1408 the child starts at x = 96.
    child_->setGeometry((width() - w) / 2, 0, w, std::max(h, height()));
}

} // namespace qiro::app
