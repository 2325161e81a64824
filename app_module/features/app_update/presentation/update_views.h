#pragma once

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <cstdint>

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
    // Narrow windows leave out the beta button, so the text keeps its room.
    void setCompact(bool compact);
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
    bool compact_ = false;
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
    void handleUpdate();

    AppUpdateNotifier &notifier_;
    QLabel *icon_;
    QLabel *title_;
    QLabel *version_;
    QLabel *changes_;
    QFrame *errorBox_;
    QLabel *error_;
    QProgressBar *progress_;
    QLabel *progressText_;
    QPushButton *primary_;
    QPushButton *retry_;
    QPushButton *browser_;
    QPushButton *later_;
};

// A breaking release that verified: the only thing the window shows.
class MandatoryUpdateSplash : public QWidget {
    Q_OBJECT
public:
    // A preview (the developer tools') is recorded as one in its view event.
    explicit MandatoryUpdateSplash(AppUpdateNotifier &notifier, QWidget *parent = nullptr, bool preview = false);
    void refresh();
    // The size line under the progress: "12.3 از 48.0 مگابایت", Persian digits.
    static QString formatBytes(std::int64_t received, std::int64_t total);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void handleUpdate();

    AppUpdateNotifier &notifier_;
    bool preview_;
    // The view is recorded once per showing, after its first frame.
    bool viewRecorded_ = false;
    QFrame *card_;
    QLabel *reason_;
    QLabel *version_;
    QFrame *errorBox_;
    QLabel *error_;
    QProgressBar *progress_;
    QLabel *progressText_;
    QPushButton *primary_;
    QPushButton *retry_;
    QPushButton *browser_;
};

// Joining or leaving the beta channel.
class BetaOptInSheet : public QFrame {
    Q_OBJECT
public:
    explicit BetaOptInSheet(AppUpdateNotifier &notifier, QWidget *parent = nullptr);
    void refresh();
    // The sheet was shown: its view is recorded once it is on screen.
    void opened();

signals:
    // The user's choice: true to go ahead, false to leave things as they are.
    void answered(bool confirmed);

private:
    AppUpdateNotifier &notifier_;
    QLabel *flask_;
    QLabel *title_;
    QLabel *subtitle_;
    QWidget *benefits_;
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
    // From the bar: the sheet switches the channel itself when confirmed.
    void showBetaSheet();
    // Asks about joining the beta channel and changes nothing: true when the
    // user confirmed, false when the sheet was cancelled or closed.
    QCoro::Task<bool> askBetaOptIn();
    void closeSheets();
    // An install bar of the shell came or went.
    void placementChanged();

signals:
    void betaAnswered(bool confirmed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // A theme switch re-colours what is shown.
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    void refresh();
    // Whether the shell shows an install bar (its side bar or bottom bar is up).
    bool installBarPlaced() const;

    AppUpdateNotifier &notifier_;
    QPointer<QWidget> window_;
    UpdateBar *bar_;
    UpdateSheet *sheet_;
    BetaOptInSheet *beta_;
    MandatoryUpdateSplash *splash_;
    bool sheetOpen_ = false;
    bool betaOpen_ = false;
    bool betaAsking_ = false;
};

} // namespace qiro::app
