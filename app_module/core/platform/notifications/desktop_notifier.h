#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace qiro::app {

// Posts notices to the desktop's notification area. A click on a notice or
// one of its buttons comes back as activated().
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    struct Notice {
        QString id;
        QString title;
        QString body;
        QStringList buttons; // labels, by index
    };

    using QObject::QObject;
    ~DesktopNotifier() override = default;

    // Names the application the notices come from. Throws std::runtime_error
    // when the desktop refuses.
    virtual void setup(const QString &appName) = 0;
    // Throws std::runtime_error when the notice could not be posted.
    virtual QCoro::Task<void> post(Notice notice) = 0;

signals:
    // The notice `id` was clicked (`button` -1) or one of its buttons.
    void activated(const QString &id, int button);
};

// Writes each notice to the log (title and id only), for systems without a
// notification service.
class LoggingDesktopNotifier : public DesktopNotifier {
    Q_OBJECT
public:
    using DesktopNotifier::DesktopNotifier;
    void setup(const QString &appName) override { appName_ = appName; }
    QCoro::Task<void> post(Notice notice) override;

private:
    QString appName_;
};

// Records what was posted; tests click notices and make posting fail.
class FakeDesktopNotifier : public DesktopNotifier {
    Q_OBJECT
public:
    using DesktopNotifier::DesktopNotifier;
    void setup(const QString &name) override { appName = name; }
    QCoro::Task<void> post(Notice notice) override;
    void click(const QString &id, int button = -1) { emit activated(id, button); }

    QString appName;
    QList<Notice> posted;
    bool failPosting = false;
};

// org.freedesktop.Notifications on the session bus when one answers there,
// otherwise the log.
std::unique_ptr<DesktopNotifier> createPlatformDesktopNotifier();

} // namespace qiro::app
