/*
 * Builds the frame of a page: an outer layout holds one scroll area, and that holds the content
 * widget whose layout is m_body. A derived page adds its widgets through body(), so they land
 * below the title and scroll with it.
 */
#include "ui/agent_page.h"

#include "ui/page_support.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiro::agent::ui {

AgentPage::AgentPage(const QString &objectName, const QString &title, const QString &subtitle,
                     CommandRegistry &registry, AgentStatusModel &model, QWidget *parent)
    : QWidget(parent), m_registry(registry), m_model(model) {
    setObjectName(objectName);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pageBody"));
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(28, 24, 28, 24);
    m_body->setSpacing(16);
    auto *titleLabel = makeLabel(title, QStringLiteral("pageTitle"));
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    m_body->addWidget(titleLabel);
    if (!subtitle.isEmpty()) m_body->addWidget(makeLabel(subtitle, QStringLiteral("caption")));
    // content was created without a parent; setWidget hands it to the scroll area, which then
    // deletes it.
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

// A pair takes two grid columns, so a second pair in the same row starts at column 2. The dash
// stands until the caller writes to the returned label.
QLabel *AgentPage::addField(QGridLayout *grid, int row, const QString &name, const QString &valueObjectName,
                            int column) {
    auto *nameLabel = makeLabel(name, QStringLiteral("fieldName"));
    auto *value = makeLabel(QStringLiteral("—"), QStringLiteral("value"));
    value->setObjectName(valueObjectName);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(nameLabel, row, column);
    grid->addWidget(value, row, column + 1);
    return value;
}

} // namespace qiro::agent::ui
