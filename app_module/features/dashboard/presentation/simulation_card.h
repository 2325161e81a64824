#pragma once

// A developers' card of the dashboard (shown only when the app's environment
// is "development"): one button sends an urgent dialog, a high and a normal
// sheet and a low tutorial to the presentation queue at once, to watch them
// come one after another in priority order; a log lists what was closed.

#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QPlainTextEdit;

namespace qiro::app {
class AppButton;
class AppServices;
class TutorialHost;
} // namespace qiro::app

namespace qiro::app::dashboard {

// The guided tutorial the card queues last, and the reset that lets it run
// again (it works while the tutorial itself is switched off).
struct SimulationTutorial {
    TutorialHost *host = nullptr;
    std::function<QCoro::Task<void>(QStringList ids)> reset;
    // Starts a tutorial from its configuration in JSON form; true when it runs.
    std::function<bool(const common::json::Json &config)> start;
};

class UiCoordinationSimulationCard : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTutorialId = QStringLiteral("dev_sim_tutorial");

    explicit UiCoordinationSimulationCard(AppServices &app, SimulationTutorial tutorial = {},
                                          QWidget *parent = nullptr);
    ~UiCoordinationSimulationCard() override;

    static bool isDevEnvironment(const QString &environment);
    // The simulated tutorial's fixed configuration, in its JSON form.
    static common::json::Json simulatedTutorial();
    void runCollisionSimulation();
    void addLog(const QString &message);
    const QStringList &log() const { return log_; }
    bool isShown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void toggleLog();
    AppServices &app_;
    SimulationTutorial tutorial_;
    // Shared with the queued tutorial, which may outlive the card.
    std::shared_ptr<TutorialHost> simHost_;
    bool shown_ = false;
    bool logOpen_ = false;
    QStringList log_;
    AppButton *toggle_ = nullptr;
    QPlainTextEdit *logView_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::dashboard
