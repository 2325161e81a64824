#pragma once

// The follow-up questions offered under a reply.

#include <QWidget>

namespace qiro::app::assistant {

class AiFollowUpChips : public QWidget {
    Q_OBJECT
public:
    AiFollowUpChips(const QStringList &suggestions, QWidget *parent = nullptr);
signals:
    void chosen(const QString &text);
};

} // namespace qiro::app::assistant
