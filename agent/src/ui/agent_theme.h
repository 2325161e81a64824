#pragma once

// The agent window's look: the colours, radii and type scale of the app's
// design system, reproduced here because the agent shares no code with the app.

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace qiro::agent::ui {

struct AgentTheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer;
    QColor background, surface, surfaceHigh, surfaceHighest;
    QColor onSurface, onSurfaceVariant, outline, outlineVariant;
    QColor dangerText, dangerBackground, warningText, warningBackground, successText, successBackground;
    QColor error;

    static const AgentTheme &lightTheme();
    static const AgentTheme &darkTheme();
    static const AgentTheme &forDark(bool isDark) { return isDark ? darkTheme() : lightTheme(); }

    // One style sheet for the whole window; widgets pick their variant through
    // dynamic properties ("variant", "role", "chip", "card").
    QString styleSheet() const;
};

// Radii of the design system.
struct AgentRadius {
    static constexpr int sm = 8;
    static constexpr int md = 12;
    static constexpr int lg = 16;
};

// "Vazirmatn" at a pixel size and CSS-like weight.
QFont agentFont(int pixelSize, int weight = 400);

// Applies palette, font and style sheet to a top-level widget.
void applyAgentTheme(QWidget *root, const AgentTheme &theme);

// Sets a dynamic property the style sheet selects on and re-polishes.
void setStyleProperty(QWidget *w, const char *name, const QString &value);

} // namespace qiro::agent::ui
