#pragma once

#include "common/json/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace qiro::app {

// One stored media file (an image and its variants) as the cloud describes it.
struct AppMedia {
    QString id;
    std::optional<QString> vendorId;
    std::optional<QString> modelType;
    std::optional<QString> modelId;
    std::optional<QString> parentId;
    std::optional<QString> type;
    std::optional<QString> variant;
    QString fileName;
    QString fileUrl; // absolute
    QString mimeType;
    qint64 fileSizeBytes = 0;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::vector<AppMedia> variants;

    // Throws common::json::JsonError for a missing "id" or a value of the
    // wrong type.
    static AppMedia fromJson(const common::json::Json &json);
    common::json::Json toJson() const;

    // The first "thumbnail" variant's URL, else the record's own.
    QString thumbnailUrl() const;

    friend bool operator==(const AppMedia &, const AppMedia &) = default;
};

} // namespace qiro::app
