#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::app {

// Pixels for a logical length at a ratio: rounded when within 1e-6 of a whole
// number, else rounded up.
int themeSnapshotDimension(double logicalLength, double ratio);

class ThemeSnapshotBudget;

// Bytes held for one capture attempt or one kept picture.
class SnapshotReservation {
public:
    SnapshotReservation(ThemeSnapshotBudget *budget, qint64 bytes) : budget_(budget), bytes_(bytes) {}
    void release();
    void retain(const QImage &image);
    qint64 bytes() const { return bytes_; }

private:
    ThemeSnapshotBudget *budget_;
    qint64 bytes_;
};

// Caps the memory of the reveal's two pictures (64 MiB per host).
class ThemeSnapshotBudget {
public:
    static constexpr qint64 kLimit = 67108864;

    qint64 reserved() const { return reserved_; }
    qint64 limit() const { return kLimit; }
    // Reserves `bytes` when that stays within the limit.
    std::shared_ptr<SnapshotReservation> tryReserve(qint64 bytes);
    void disposeImage(QImage &image);
    bool holds(const QImage &image) const { return retained_.contains(image.cacheKey()); }

private:
    friend class SnapshotReservation;
    friend class ThemeSnapshotCapture;
    qint64 reserved_ = 0;
    QHash<qint64, std::shared_ptr<SnapshotReservation>> retained_;
};

// Takes a picture at the requested ratio or, failing that, at 1.5 and 1.0,
// within one second in all and within the budget; rejects blank pictures.
class ThemeSnapshotCapture {
public:
    using CaptureFn = std::function<QImage(double ratio)>; // throws std::runtime_error on failure
    using Clock = std::function<qint64()>;                 // microseconds, monotonic

    static std::vector<double> candidateRatios(double requested);

    static std::optional<QImage> capture(ThemeSnapshotBudget &budget, QSizeF logicalSize, double requestedRatio,
                                         const CaptureFn &captureFn, const std::function<void(const QString &)> &log,
                                         const std::function<void(double)> &onSuccess, Clock clock = {});
    // The deadline of candidate i (of n) given the time left.
    static qint64 deadlineFor(int i, int n, qint64 timeLeft);
};

} // namespace qiro::app
