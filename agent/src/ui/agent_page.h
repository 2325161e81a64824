#pragma once

// The frame every page of the agent window shares: a title, a line under it
// and a scrolling body.

#include "commands/command_registry.h"
#include "common/json/json.h"
#include "ui/agent_status_model.h"

#include <QCoro/QCoroTask>

#include <QWidget>

class QVBoxLayout;
class QGridLayout;
class QLabel;

namespace qiro::agent::ui {

using Json = common::json::Json;

class AgentPage : public QWidget {
    Q_OBJECT
public:
    AgentPage(const QString &objectName, const QString &title, const QString &subtitle, CommandRegistry &registry,
              AgentStatusModel &model, QWidget *parent = nullptr);

    // Called whenever the page comes to the front.
    virtual void activate() {}

protected:
    QVBoxLayout *body() const { return m_body; }
    // A name/value row in a grid; answers the value label.
    static QLabel *addField(QGridLayout *grid, int row, const QString &name, const QString &valueObjectName,
                            int column = 0);

    CommandRegistry &m_registry;
    AgentStatusModel &m_model;

private:
    QVBoxLayout *m_body = nullptr;
};

} // namespace qiro::agent::ui
