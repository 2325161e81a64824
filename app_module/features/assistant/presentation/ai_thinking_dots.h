#pragma once

// The dots a reply shows while no text has come.

#include <QWidget>

class QVariantAnimation;

namespace qiro::app::assistant {

// Three violet dots pulsing one after the other while no text has come.
class AiThinkingDots : public QWidget {
    Q_OBJECT
public:
    explicit AiThinkingDots(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {32, 10}; }
    static qreal dotOpacity(qreal value, int index);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVariantAnimation *anim_;
};

} // namespace qiro::app::assistant
