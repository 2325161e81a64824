/*
 * Captures an image at the highest pixel ratio that fits a memory budget and a time limit, moving
 * to lower ratios when an attempt fails. capture() reserves bytes before each attempt and, on
 * success, leaves the reservation with the budget under the image's cache key. The memory stays
 * counted until disposeImage() gets that image.
 */
#include "shared/components/theme_snapshot.h"

#include <QElapsedTimer>

#include <cmath>
#include <stdexcept>

namespace qiro::app {

// Products within a millionth of a whole number snap to it, since 110 at ratio 1.1 computes to
// slightly above 121 and must not become 122. Real fractions round up: 150.15 gives 151.
int themeSnapshotDimension(double logical, double ratio) {
    const double p = logical * ratio;
    const double r = std::round(p);
    if (std::abs(p - r) < 0.000001) return int(r);
    return int(std::ceil(p));
}

void SnapshotReservation::release() {
    if (budget_) budget_->reserved_ -= bytes_;
    // With the count at zero, a second release subtracts nothing.
    bytes_ = 0;
}

void SnapshotReservation::retain(const QImage &image) {
    const qint64 now = qint64(image.width()) * image.height() * 4;
    budget_->reserved_ += now - bytes_;
    bytes_ = now;
}

std::shared_ptr<SnapshotReservation> ThemeSnapshotBudget::tryReserve(qint64 bytes) {
    if (reserved_ + bytes > kLimit) return nullptr;
    reserved_ += bytes;
    return std::make_shared<SnapshotReservation>(this, bytes);
}

void ThemeSnapshotBudget::disposeImage(QImage &image) {
    if (image.isNull()) return;
    // QImage changes its cache key when modified, so the image must come back unaltered for its
    // reservation to be found.
    if (auto r = retained_.take(image.cacheKey())) r->release();
    image = QImage();
}

std::vector<double> ThemeSnapshotCapture::candidateRatios(double r) {
    std::vector<double> out;
    // A ratio of 3 gives 3, 1.5 and 1; 1.25 gives 1.25 and 1; 1 or less gives one attempt.
    for (double c : {r, std::min(r, 1.5), std::min(r, 1.0)})
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    return out;
}

// The first attempt gets at most half a second. If 600000 then remain for two more, the second
// gets 300000 and the last all that is left.
qint64 ThemeSnapshotCapture::deadlineFor(int i, int n, qint64 timeLeft) {
    if (i == 0) return std::min<qint64>(timeLeft / (n > 1 ? 2 : 1), 500000);
    return timeLeft / (n - i);
}

std::optional<QImage> ThemeSnapshotCapture::capture(ThemeSnapshotBudget &budget, QSizeF size, double requested,
                                                    const CaptureFn &captureFn,
                                                    const std::function<void(const QString &)> &log,
                                                    const std::function<void(double)> &onSuccess, Clock clock) {
    QElapsedTimer fallback;
    fallback.start();
    // Times are in microseconds, so a supplied clock must count in them too.
    if (!clock) clock = [&fallback] { return fallback.nsecsElapsed() / 1000; };
    const auto candidates = candidateRatios(requested);
    const int n = int(candidates.size());
    qint64 timeLeft = 1000000;
    for (int i = 0; i < n && timeLeft > 0; ++i) {
        const double c = candidates[size_t(i)];
        const int w = themeSnapshotDimension(size.width(), c);
        const int h = themeSnapshotDimension(size.height(), c);
        const qint64 before = budget.reserved();
        // Reserves twice what retain() keeps, as the check below may hold a converted copy beside
        // the image.
        auto reservation = budget.tryReserve(qint64(w) * h * 8);
        // A skipped ratio uses no time, and the next, smaller one may still fit.
        if (!reservation) {
            if (log)
                log(QStringLiteral("capture DPR=%1 skipped: RGBA budget %2/%3 bytes")
                        .arg(c)
                        .arg(before)
                        .arg(budget.limit()));
            continue;
        }
        const qint64 deadline = deadlineFor(i, n, timeLeft);
        const qint64 started = clock();
        QImage image;
        QString error;
        bool timedOut = false;
        try {
            image = captureFn(c);
            const qint64 elapsed = clock() - started;
            // Checked only after the capture returns: a slow one is rejected, not interrupted.
            if (elapsed > deadline) {
                timedOut = true;
                throw std::runtime_error("Capture/raster readback deadline exceeded");
            }
            if (image.width() != w || image.height() != h)
                throw std::runtime_error("Snapshot dimensions do not match requested DPR");
            const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
            if (rgba.isNull() || qint64(rgba.sizeInBytes()) < qint64(w) * h * 4)
                throw std::runtime_error("Snapshot has no complete RGBA buffer");
            bool painted = false;
            // One pixel with non-zero alpha is enough; a fully transparent image counts as failed.
            for (int y = 0; y < h && !painted; ++y) {
                const uchar *line = rgba.constScanLine(y);
                for (int x = 0; x < w; ++x)
                    if (line[x * 4 + 3] != 0) {
                        painted = true;
                        break;
                    }
            }
            if (!painted) throw std::runtime_error("Snapshot contains no painted pixels");
            reservation->retain(image);
            budget.retained_.insert(image.cacheKey(), reservation);
            if (onSuccess) onSuccess(c);
            return image;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        image = QImage();
        reservation->release();
        if (log) log(QStringLiteral("capture DPR=%1 failed: %2").arg(c).arg(error));
        qint64 used = clock() - started;
        if (timedOut) used = std::max(used, deadline);
        timeLeft -= used;
    }
    return std::nullopt;
}

} // namespace qiro::app
