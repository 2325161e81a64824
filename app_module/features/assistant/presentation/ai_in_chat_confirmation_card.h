#pragma once

// The card in the chat that confirms a proposed menu link.

#include <QWidget>

namespace qiro::app::assistant {

class AiInChatConfirmationCard : public QWidget {
    Q_OBJECT
public:
    AiInChatConfirmationCard(QString title, QString description, QString category, QString suggestedMenu,
                             QStringList otherMenus, QWidget *parent = nullptr);
    bool isSubmitted() const { return submitted_; }
    const QString &selectedMenu() const { return selected_; }
    // Violet while waiting, green once sent.
    QColor borderColor() const;
signals:
    void confirmed(const QString &menu);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void build();
    QString title_, description_, category_, selected_;
    QStringList options_;
    bool submitted_ = false;
};

} // namespace qiro::app::assistant
