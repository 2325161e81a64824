#pragma once

#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace qiro::app {

class QiroModalRoute;

// Shows a platform widget (the file chooser) as a centred dialog of the
// window's modal host. The route closes with the widget's "modalResult"
// property when the widget hides itself (a chooser's accept or cancel), and
// with none when the user dismisses it.
QiroModalRoute *openModalContent(QWidget *context, QWidget *content);
QCoro::Task<std::optional<QVariant>> presentModalContent(QWidget *context, QWidget *content);

} // namespace qiro::app
