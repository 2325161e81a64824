#include "main/root_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qiro::app {

RootView::RootView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qiroRootView"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("کیرو"), this);
    title->setObjectName(QStringLiteral("qiroRootTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

} // namespace qiro::app
