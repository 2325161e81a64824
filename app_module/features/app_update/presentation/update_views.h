#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qiro::app {

class AppUpdateNotifier;
struct AppUpdateState;

// A slim bar at the window's foot: an update is offered, downloading, ready,
// or the cloud asked for a newer version (a notice, never a lock).
class UpdateBar : public QFrame {
    Q_OBJECT
public:
    explicit UpdateBar(AppUpdateNotifier &notifier, QWidget *parent = nullptr);
    void refresh();
    // Whether the bar has something to say in this state.
    static bool wanted(const AppUpdateState &state);

signals:
    void openSheetRequested();
    void betaRequested();

private:
    AppUpdateNotifier &notifier_;
    QLabel *text_;
    QProgressBar *progress_;
    QPushButton *action_;
    QPushButton *beta_;
};

// The offer: version, size, what changed, "نصب برنامه" or the download, "بعداً".
class UpdateSheet : public QFrame {
    Q_OBJECT
public:
    explicit UpdateSheet(AppUpdateNotifier &notifier, QWidget *parent = nullptr);
    void refresh();

signals:
    void closeRequested();

private:
    AppUpdateNotifier &notifier_;
    QLabel *title_;
    QLabel *version_;
    QLabel *changes_;
    QLabel *error_;
    QProgressBar *progress_;
    QPushButton *primary_;
    QPushButton *browser_;
    QPushButton *later_;
};

// A breaking release that verified: the only thing the window shows.
class MandatoryUpdateSplash : public QWidget {
    Q_OBJECT
public:
    explicit MandatoryUpdateSplash(AppUpdateNotifier &notifier, QWidget *parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppUpdateNotifier &notifier_;
    QLabel *reason_;
    QLabel *version_;
    QLabel *error_;
    QProgressBar *progress_;
    QPushButton *primary_;
};

// Joining or leaving the beta channel.
class BetaOptInSheet : public QFrame {
    Q_OBJECT
public:
    explicit BetaOptInSheet(AppUpdateNotifier &notifier, QWidget *parent = nullptr);
    void refresh();

signals:
    void closeRequested();

private:
    AppUpdateNotifier &notifier_;
    QLabel *body_;
    QPushButton *primary_;
};

// Lies over the whole window and places the bar, the sheets (over a scrim)
// and the splash. Lets clicks through where it shows nothing.
class UpdateOverlayHost : public QWidget {
    Q_OBJECT
public:
    UpdateOverlayHost(AppUpdateNotifier &notifier, QWidget *window);

    UpdateBar *bar() const { return bar_; }
    UpdateSheet *sheet() const { return sheet_; }
    MandatoryUpdateSplash *splash() const { return splash_; }
    BetaOptInSheet *betaSheet() const { return beta_; }
    void showSheet();
    void showBetaSheet();
    void closeSheets();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    void refresh();

    AppUpdateNotifier &notifier_;
    QPointer<QWidget> window_;
    UpdateBar *bar_;
    UpdateSheet *sheet_;
    BetaOptInSheet *beta_;
    MandatoryUpdateSplash *splash_;
    bool sheetOpen_ = false;
    bool betaOpen_ = false;
};

} // namespace qiro::app
