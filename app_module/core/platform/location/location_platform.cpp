#include "core/platform/location/location_platform.h"

#include <QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

namespace qiro::app {

struct QtLocationPlatform::Source {
    std::unique_ptr<QGeoPositionInfoSource> source;
};

namespace {

// One answer of the source: a position, an error or the time limit.
class PositionWait : public QObject {
    Q_OBJECT
public:
    PositionWait(QGeoPositionInfoSource *source, std::chrono::milliseconds limit) {
        connect(source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
            if (info.isValid()) finish(DevicePosition{info.coordinate().latitude(), info.coordinate().longitude()});
        });
        connect(source, &QGeoPositionInfoSource::errorOccurred, this, [this] { finish(std::nullopt); });
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        timer_.start(limit + std::chrono::milliseconds(200));
    }
    std::optional<DevicePosition> result;
    bool done = false;

signals:
    void finished();

private:
    void finish(std::optional<DevicePosition> p) {
        if (done) return;
        done = true;
        result = p;
        timer_.stop();
        emit finished();
    }
    QTimer timer_;
};

} // namespace

QtLocationPlatform::QtLocationPlatform(QString sourceName, QString nmeaSource) : source_(std::make_unique<Source>()) {
    if (sourceName.isEmpty()) {
        sourceName = qEnvironmentVariable("QIRO_LOCATION_SOURCE");
        nmeaSource = qEnvironmentVariable("QIRO_LOCATION_NMEA_SOURCE");
    }
    if (sourceName.isEmpty()) return;
    QVariantMap params;
    if (!nmeaSource.isEmpty()) params.insert(QStringLiteral("nmea.source"), nmeaSource);
    source_->source.reset(QGeoPositionInfoSource::createSource(sourceName, params, nullptr));
}

QtLocationPlatform::~QtLocationPlatform() = default;

QCoro::Task<bool> QtLocationPlatform::isServiceEnabled() {
    co_return source_->source &&
        source_->source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

QCoro::Task<LocationPermission> QtLocationPlatform::checkPermission() { co_return LocationPermission::whileInUse; }

QCoro::Task<LocationPermission> QtLocationPlatform::requestPermission() { co_return LocationPermission::whileInUse; }

QCoro::Task<std::optional<DevicePosition>> QtLocationPlatform::currentPosition(std::chrono::milliseconds timeLimit) {
    QGeoPositionInfoSource *source = source_->source.get();
    if (!source) co_return std::nullopt;
    auto wait = std::make_unique<PositionWait>(source, timeLimit);
    QPointer<PositionWait> guard(wait.get());
    source->requestUpdate(static_cast<int>(timeLimit.count()));
    if (!wait->done) co_await qCoro(wait.get(), &PositionWait::finished);
    co_return wait->result;
}

QCoro::Task<std::optional<DevicePosition>> QtLocationPlatform::lastKnownPosition() {
    if (!source_->source) co_return std::nullopt;
    const QGeoPositionInfo info = source_->source->lastKnownPosition();
    if (!info.isValid()) co_return std::nullopt;
    co_return DevicePosition{info.coordinate().latitude(), info.coordinate().longitude()};
}

QCoro::Task<bool> QtLocationPlatform::openLocationSettings() {
    // The source is an app setting; there is no system page to open.
    co_return false;
}

QCoro::Task<bool> FakeLocationPlatform::isServiceEnabled() { co_return serviceEnabled; }

QCoro::Task<LocationPermission> FakeLocationPlatform::checkPermission() { co_return permission; }

QCoro::Task<LocationPermission> FakeLocationPlatform::requestPermission() {
    ++permissionRequests;
    permission = afterRequest;
    co_return permission;
}

QCoro::Task<std::optional<DevicePosition>> FakeLocationPlatform::currentPosition(std::chrono::milliseconds) {
    ++positionRequests;
    const std::optional<DevicePosition> copy = position;
    co_return copy;
}

QCoro::Task<std::optional<DevicePosition>> FakeLocationPlatform::lastKnownPosition() {
    const std::optional<DevicePosition> copy = lastKnown;
    co_return copy;
}

QCoro::Task<bool> FakeLocationPlatform::openLocationSettings() {
    ++settingsOpened;
    if (settingsTurnServiceOn) serviceEnabled = true;
    co_return true;
}

} // namespace qiro::app

#include "location_platform.moc"
