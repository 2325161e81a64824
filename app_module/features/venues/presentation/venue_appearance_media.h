#pragma once

#include "common/json/json.h"
#include "features/venues/domain/venue_type.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {

class AppCoverImagePicker;

// Uploads picture bytes through the cloud's staged media upload, reporting
// progress (0..1); answers the staged upload id.
using VenueImageUploader = std::function<QCoro::Task<QString>(QByteArray bytes, std::function<void(double)> progress)>;

// The venue's three pictures in the venue form: the cover, the logo and the
// picture shown for foods without one. Each is picked, uploaded at once and
// kept as a staged upload id that the save sends.
class VenueMediaState : public QObject {
    Q_OBJECT
public:
    enum class Kind { cover, logo, foodFallback };
    struct Picture {
        std::optional<QByteArray> bytes;
        std::optional<QString> url; // what the venue has now
        std::optional<QString> stagedId;
        bool uploading = false;
        double progress = 0;
        bool isPresent() const { return bytes || url; }
    };

    VenueMediaState(VenueImageUploader upload, QWidget *context);
    ~VenueMediaState() override;

    void setExisting(std::optional<QString> cover, std::optional<QString> logo, std::optional<QString> foodFallback);
    const Picture &picture(Kind kind) const { return pictures_[index(kind)]; }
    bool removesFoodFallback() const { return removeFoodFallback_; }
    bool isUploading() const;
    // Something the save would send.
    bool isDirty() const;
    // The staged ids and the removal flag, each only when there is one.
    void writeTo(common::json::Json &body) const;

    // Asks for a picture (or its removal) and uploads it.
    QCoro::Task<void> pick(Kind kind);

signals:
    void changed();

private:
    static int index(Kind k) { return static_cast<int>(k); }
    VenueImageUploader upload_;
    QPointer<QWidget> context_;
    std::array<Picture, 3> pictures_;
    bool removeFoodFallback_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The pictures section of the venue form, drawn from a `VenueMediaState`.
class VenueMediaSection : public QWidget {
    Q_OBJECT
public:
    VenueMediaSection(VenueMediaState &state, VenueType coverType, bool enabled, QWidget *parent = nullptr);

    AppCoverImagePicker *cover() const { return cover_; }

private:
    void refresh();
    VenueMediaState &state_;
    VenueType coverType_;
    bool enabled_;
    AppCoverImagePicker *cover_;
    QWidget *logoRow_;
    QWidget *fallbackRow_;
};

} // namespace qiro::app
