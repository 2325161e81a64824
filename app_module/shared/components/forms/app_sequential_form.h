#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace qiro::app {

// One step of a sequential form. The builder makes the step's content, given
// whether the step is open and whether the page judges it complete.
struct AppSequentialStep {
    QString title;
    QString subtitle;
    QWidget *action = nullptr; // at the end of the header; the form takes it
    int stepNumber = 1;
    bool isCompleted = false;
    std::function<QWidget *(bool isUnlocked, bool isCompleted)> builder;
};

// One step: badge, titles, action and a content box. Locked, it is dimmed to
// 38 % and takes no input.
class AppSequentialStepContainer : public QWidget {
    Q_OBJECT
public:
    AppSequentialStepContainer(QString title, QString subtitle, QWidget *action, int stepNumber, bool isUnlocked,
                               bool isCompleted, QWidget *content, QWidget *parent = nullptr);

    // Moves to a new (open, complete) pair; colours and opacity animate.
    void setState(bool isUnlocked, bool isCompleted);
    bool isUnlocked() const { return unlocked_; }
    bool isCompleted() const { return completed_; }
    enum class Badge { check, number, lock };
    Badge badge() const;
    QWidget *content() const { return content_; }
    QWidget *action() const { return action_; }
    qreal contentOpacity() const;
    QColor contentBackground() const;
    QColor contentBorder() const;
    QColor titleColor() const;

private:
    void applyInteractivity();
    void syncFades();
    QString title_, subtitle_;
    QWidget *action_;
    int stepNumber_;
    bool unlocked_, completed_;
    QWidget *content_;
    QGraphicsOpacityEffect *contentFade_ = nullptr;
    QGraphicsOpacityEffect *actionFade_ = nullptr;
    QVariantAnimation *anim_; // 0 old look .. 1 new look
    bool prevUnlocked_, prevCompleted_;
};

// A long form as numbered steps filled in order: the first step is always
// open; a step opens once every step before it is complete (or all steps
// are open when editing an existing record). Stateless: the page rebuilds it
// (or calls setSteps) when completion changes.
class AppSequentialForm : public QWidget {
    Q_OBJECT
public:
    explicit AppSequentialForm(QList<AppSequentialStep> steps, int spacing = 24, bool unlockAllSteps = false,
                               QWidget *parent = nullptr);

    // Which steps are open for a list of completion flags.
    static QList<bool> openSteps(const QList<bool> &completed, bool unlockAllSteps);

    // New completion flags for the same steps (contents stay; states animate).
    void setCompleted(const QList<bool> &completed);
    void setUnlockAllSteps(bool unlockAll);
    QList<AppSequentialStepContainer *> containers() const { return containers_; }

private:
    void refresh();
    QList<AppSequentialStep> steps_;
    bool unlockAll_;
    QList<AppSequentialStepContainer *> containers_;
};

} // namespace qiro::app
