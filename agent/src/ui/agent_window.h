#pragma once

// The agent's own window: a side navigation of its pages, right to left, in
// the light or dark look. Closing it hides it; the agent keeps running.

#include "commands/command_registry.h"
#include "ui/agent_status_model.h"

#include <functional>

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace qiro::agent::ui {

class AgentPage;

class AgentWindow : public QWidget {
    Q_OBJECT
public:
    enum Page { Status, Pairing, LocalKey, Printers, Jobs, Templates, Diagnostics, PageCount };

    struct Options {
        int pairingPollIntervalMs = 2000;
    };

    AgentWindow(CommandRegistry &registry, AgentStatusModel &model, Options options, QWidget *parent = nullptr);

    void showPage(Page page);
    Page currentPage() const;
    AgentPage *page(Page page) const;

    void setDark(bool dark);
    bool isDark() const { return m_dark; }

    // Set when the program quits, so a close really closes.
    void setQuitting(bool quitting) { m_quitting = quitting; }
    // Without a tray a closed window could not be found again: closing then
    // minimises it instead of hiding it.
    void setHidesToTray(std::function<bool()> hides) { m_hidesToTray = std::move(hides); }

    // Shown and not minimised.
    bool inSight() const { return m_inSight; }

signals:
    void darkChanged(bool dark);
    void hiddenToTray();
    // The window came into sight or went out of it (hidden or minimised).
    void inSightChanged(bool inSight);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void renderHeader();
    void noteSight(bool now);

    AgentStatusModel &m_model;
    bool m_dark = false;
    bool m_quitting = false;
    std::function<bool()> m_hidesToTray;
    QListWidget *m_nav = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_logo = nullptr;
    QLabel *m_stateChip = nullptr;
    QPushButton *m_themeButton = nullptr;
    bool m_inSight = false;
};

} // namespace qiro::agent::ui
