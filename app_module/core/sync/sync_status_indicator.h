#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace qiro::app {

class SyncService;

// A one-line view of the offline sync for the shell: whether the cloud
// answers, how many changes wait, and the changes the cloud refused with a
// button that sends them again.
class SyncStatusIndicator : public QWidget {
    Q_OBJECT
public:
    explicit SyncStatusIndicator(SyncService &service, QWidget *parent = nullptr);

    QString text() const;
    // The line for a state, in Persian with Persian digits.
    static QString describe(bool online, bool syncing, int waiting, int setAside);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Line;
    void render();
    QColor dotColor() const;
    QRect dotRect() const;

    QPointer<SyncService> service_;
    Line *label_;
    QToolButton *retry_;
    QHBoxLayout *layout_ = nullptr;
    bool themeStale_ = true; // the label's font and colour wait for the theme
    QColor paintedDot_;
};

} // namespace qiro::app
