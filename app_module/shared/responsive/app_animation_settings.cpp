/*
 * Picks the source that says whether animations are off: the installed one if it is still alive,
 * otherwise a lazily created system source. The system source starts one gsettings query in its
 * constructor and answers "not disabled" until a result arrives. The environment override is
 * checked on each read and wins over the desktop's answer.
 */
#include "shared/responsive/app_animation_settings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace qiro::app {

namespace {
// The QPointer becomes null when the installed source is destroyed, so current() then falls back
// to the system source without a setCurrent(nullptr) call.
QPointer<AppAnimationSettings> &installedAnimationSettings() {
    static QPointer<AppAnimationSettings> source;
    return source;
}
} // namespace

AppAnimationSettings *AppAnimationSettings::current() {
    if (auto *s = installedAnimationSettings().data()) return s;
    // Process-wide, lives as long as the application object.
    static QPointer<SystemAnimationSettings> system;
    if (!system) system = new SystemAnimationSettings(QCoreApplication::instance());
    return system;
}

void AppAnimationSettings::setCurrent(AppAnimationSettings *source) { installedAnimationSettings() = source; }

SystemAnimationSettings::SystemAnimationSettings(QObject *parent) : AppAnimationSettings(parent) {
    if (!qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"), Qt::CaseInsensitive)) return;
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) return;
    // Fixed program and arguments, no shell; the answer arrives asynchronously
    // so the UI never waits for it.
    auto *process = new QProcess(this);
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 0) {
            const bool disabled = disabledFromGsettingsOutput(process->readAllStandardOutput());
            // The field starts false, so only an answer that turns animations off emits the
            // signal; a "true" answer changes nothing.
            if (disabled != fromDesktop_) {
                fromDesktop_ = disabled;
                emit changed();
            }
        }
        process->deleteLater();
    });
    // A process that fails to start never emits finished, so it needs this second path to be
    // deleted. Both connections are made before start() so that an early failure is caught.
    connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    process->start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                               QStringLiteral("enable-animations")});
}

bool SystemAnimationSettings::disabledFromGsettingsOutput(const QByteArray &output) {
    // Trimming removes the trailing newline: "false\n" gives true, while "true\n" or empty output
    // gives false.
    return output.trimmed() == "false";
}

bool SystemAnimationSettings::animationsDisabled() const {
    const QString forced = qEnvironmentVariable("QIRO_DISABLE_ANIMATIONS").trimmed().toLower();
    if (forced == QLatin1String("1") || forced == QLatin1String("true")) return true;
    // Any other override value, such as "0", doesn't force animations on; the desktop's answer
    // still decides.
    return fromDesktop_;
}

} // namespace qiro::app
