#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace qiro::app {

// Where the guided tutorial finds the controls it highlights: target id to
// the live widget. App-wide, empty at start.
class TutorialKeyRegistry : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The id now maps to `target` (an earlier one is replaced).
    void registerTarget(const QString &id, QWidget *target);
    // Removes the id only while it maps to that same target.
    void unregisterTarget(const QString &id, const QWidget *target);
    QWidget *targetFor(const QString &id) const;
    QStringList ids() const;
    // A page tells that its first frame at `path` is on screen; the tutorial
    // decides whether one starts there.
    void reportPageView(const QString &path, QWidget *page) { emit pageViewed(path, page); }
    // Whether targets without a switch of their own register (the tutorial's
    // switch once the tutorial is installed; off before).
    void setTutorialsEnabled(std::function<bool()> enabled) { enabled_ = std::move(enabled); }
    bool tutorialsEnabled() const;

signals:
    void changed();
    void pageViewed(const QString &path, QWidget *page);

private:
    QHash<QString, QPointer<QWidget>> targets_;
    std::function<bool()> enabled_;
};

// Makes a control findable by the tutorial under an id: wraps it and, once
// it has been shown for the first time and tutorials are enabled, records
// itself in the registry; unregisters when it goes away.
class TutorialTarget : public QWidget {
    Q_OBJECT
public:
    TutorialTarget(QString tutorialKey, QWidget *child, TutorialKeyRegistry *registry,
                   std::function<bool()> tutorialsEnabled = {}, QWidget *parent = nullptr);
    ~TutorialTarget() override;

    QString tutorialKey() const { return key_; }
    // Re-registers under the new id while a registry is present.
    void setTutorialKey(const QString &key);
    QWidget *child() const { return child_; }

    // Tutorials run nowhere yet.
    static bool tutorialsEnabledByDefault() { return false; }

private:
    QString key_;
    QPointer<QWidget> child_;
    QPointer<TutorialKeyRegistry> registry_;
    std::function<bool()> enabled_;
};

} // namespace qiro::app
