#include "main/root_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/platform/window/window_manager.h"
#include "shared/components/title_bar/desktop_title_bar.h"

namespace qiro::app {

RootView::RootView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qiroRootView"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window the root view fills; the bar moves and resizes it.
    auto *wm = new QtWindowManager(parent ? parent->window() : this, this);
    wm->enableEdgeResize();
    windowManager_ = wm;
    titleBar_ = new DesktopTitleBar(*windowManager_, QStringLiteral("Qiro Vendor"), QString(),
                                    DesktopTitleBar::currentPlatform(), this);
    layout->addWidget(titleBar_);
    auto *title = new QLabel(QStringLiteral("کیرو"), this);
    title->setObjectName(QStringLiteral("qiroRootTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title, 1);
}

RootView::~RootView() = default;

} // namespace qiro::app
