#pragma once

#include "common/json/json.h"
#include "core/state/state_base.h"
#include "features/foods/state/food_formula.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qiro::app {

// One image of the food's gallery: a stored one (media id) or a new upload
// (local bytes, then the staged upload id once the cloud holds it).
struct FoodGalleryItem {
    std::optional<QString> mediaId;
    QString url;
    QString thumbnailUrl;
    QByteArray bytes;
    std::optional<QString> stagedUploadId;
    bool isUploading = false;
    double uploadProgress = 0;
    // Names a picked image for its upload, whatever else the gallery gains or loses meanwhile.
    quint64 localKey = 0;
};

// A tag or group chosen on the form, with the name its pill shows.
struct FoodFormChoice {
    QString id;
    QString name;
    QString color;
};

// Everything the food form edits, the snapshot it was loaded with, and the
// result it closes with. Widgets read and write it; it knows no widget.
class FoodFormState : public StateBase {
    Q_OBJECT
public:
    using Json = common::json::Json;

    explicit FoodFormState(std::optional<QString> foodId, std::optional<QString> categoryId, QObject *parent = nullptr);

    bool isEditing() const { return foodId_.has_value(); }
    const std::optional<QString> &foodId() const { return foodId_; }
    const std::optional<QString> &categoryId() const { return categoryId_; }

    // The loaded food (the cloud's JSON) into the fields, and the snapshot.
    void populate(const Json &food);
    bool isFormDirty() const;
    // A newer copy of the food while the form is open: taken only while nothing
    // was changed or is being saved, so the user's edits are never replaced.
    bool refreshFrom(const Json &food);
    bool isActive() const { return availabilityStatus == QLatin1String("active"); }

    // Field checks run by the save; fills fieldErrors and answers whether all passed.
    bool validate();
    // {"action", "payload", "dietaryTagIds", "branchOverrides", "modifierGroupIds"}.
    Json buildResult() const;
    Json buildPayload() const;

    // Gallery edits with their index rules. A picked image is added uploading
    // and answered by its key; its upload reports reach that item only, and
    // are dropped when it was removed meanwhile.
    quint64 addLocalImage(QByteArray bytes);
    void setUploadProgress(quint64 key, double fraction);
    void finishUpload(quint64 key, const QString &stagedUploadId);
    bool dropFailedUpload(quint64 key);
    int indexOfUpload(quint64 key) const;
    bool isUploadingImages() const;
    void deleteImage(int index);
    // The food's picture known only by its address ("image_url", no media record)
    // is replaced by whatever media a save names. While the gallery keeps it and
    // the save names new images, it must be uploaded as one of them: its index,
    // else -1.
    int linkedPictureToUpload() const;
    // That picture now has a staged upload, and goes with the save as the others.
    void keepLinkedPicture(const QString &url, const QString &stagedUploadId);

    void touch() { emit changed(); }

    // The food's stored settings per branch, as the cloud lists them. An element
    // without "branch_id" is skipped; a price that is not a number stops the read
    // (false), keeping what was read before it.
    bool loadBranchOverrides(const Json &list);
    // The entry of one branch ({"branch_id", "is_available", "is_out_of_stock",
    // "price_override"}), added or replaced in place; none: the branch has no entry.
    void setBranchOverride(const QString &branchId, Json entry);
    std::optional<Json> branchOverride(const QString &branchId) const;
    // On a new food without a venue: the selected venue when listed, else the first.
    void applyDefaultVenue(const QStringList &venueIds, const std::optional<QString> &selectedVenueId);

    // Fields (the form's own: written by the view, then touch()).
    QString name, price, prepTime = QStringLiteral("15"), description;
    QString availabilityStatus = QStringLiteral("active");
    std::optional<QString> venueId;
    QStringList categoryIds;
    QMap<QString, QString> categoryNames;
    std::vector<FoodFormChoice> dietaryTags;
    std::vector<FoodFormChoice> modifierGroups;
    std::vector<FoodGalleryItem> gallery;
    int currentImageIndex = 0;
    int primaryImageIndex = 0;
    QStringList deletedMediaIds;
    int sortOrder = 0;
    std::vector<std::pair<QString, Json>> branchOverrides;
    // Whether the stored overrides are known (a new food's are: it has none). While
    // they are not, the save sends none, so the stored ones are never replaced by a part.
    bool branchOverridesKnown = true;
    QMap<QString, QString> fieldErrors;
    bool isLoading = false;
    bool isSaving = false;
    std::optional<QString> errorMessage;
    // How an order of the food takes from stock: nothing, one automatic item, or a recipe.
    FoodFormulaState formula;

    static const QString kNameRequired;

signals:
    // The fields were filled again from a newer copy of the food.
    void repopulated();

private:
    quint64 lastLocalKey_ = 0;
    std::optional<QString> foodId_;
    std::optional<QString> categoryId_;
    // The snapshot taken after loading.
    QString initialName_, initialPrice_, initialPrepTime_ = QStringLiteral("15"), initialDescription_;
    QString initialStatus_ = QStringLiteral("active");
    std::optional<QString> initialVenueId_;
    int initialPrimaryImageIndex_ = 0;
    QStringList initialCategoryIds_, initialTagIds_, initialGroupIds_;
    std::vector<std::pair<QString, Json>> initialBranchOverrides_;
};

// Two id lists hold the same ids, whatever their order.
bool sameIdSet(const QStringList &a, const QStringList &b);

} // namespace qiro::app
