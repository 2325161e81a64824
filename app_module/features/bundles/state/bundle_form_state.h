#pragma once

// The bundle form's state: what it was filled from, what the user changed,
// the request body of a save, and the figures its preview shows.

#include "features/bundles/data/bundle_models.h"
#include "features/bundles/state/bundle_pricing.h"

#include <QByteArray>
#include <QObject>

#include <optional>
#include <vector>

namespace qiro::app {

// One picture of the form's gallery: stored (media id) or uploaded while the form is open.
struct BundleGalleryItem {
    std::optional<QString> mediaId;
    QString url;
    QString thumbnailUrl;
    std::optional<QString> stagedUploadId;
    bool uploading = false;
    double progress = 0;
    // A picture picked while the form is open: its bytes, and the key its
    // upload finds it by wherever it stands in the gallery by then.
    QByteArray bytes;
    quint64 localKey = 0;
};

class BundleFormState : public QObject {
    Q_OBJECT
public:
    explicit BundleFormState(std::optional<QString> bundleId, QObject *parent = nullptr);

    const std::optional<QString> &bundleId() const { return bundleId_; }
    bool isEditing() const { return bundleId_.has_value(); }

    QString name, badgeText, description;
    QString percentText, amountText, priceText;
    QString availabilityStatus = QStringLiteral("active");
    bool autoResolveStock = true;
    bool isFeatured = false;
    bool isCustomizable = true;
    QString discountTarget = QStringLiteral("bundle_level");
    QString pricingStrategy = QStringLiteral("relative_percentage");
    std::vector<BundleGalleryItem> gallery;
    QStringList deletedMediaIds;
    int currentImageIndex = 0;
    int mainImageIndex = 0;
    std::vector<BundleItemDraft> items;
    std::optional<QString> venueId;
    std::vector<catalog::DietaryTag> selectedDietaryTags;
    QStringList menuIds;
    bool isLoading = false;
    bool isSaving = false;
    std::optional<QString> loadError;

    // Copies a bundle into the form and takes it as the unchanged state.
    void populate(const Bundle &bundle);
    bool isFormDirty() const;

    BundlePricingInput pricingInput() const;
    // What the preview card shows: the form's own computation at every
    // rebuild, for a loaded bundle too (the cloud prices it the same way).
    BundleFigures previewFigures() const { return computeBundleFigures(pricingInput()); }

    bool isStep1Completed() const { return !name.trimmed().isEmpty(); }
    bool isStep2Completed() const { return !menuIds.isEmpty(); }
    bool isStep3Completed() const { return isPricingStepComplete(pricingInput()); }
    bool isStep4Completed() const { return isItemsStepComplete(pricingInput()); }
    // Unlocked: any step of a saved bundle; for a new one, when the steps before it are complete.
    bool isStepUnlocked(int step) const;

    // The body of a save. `contextVenueId`: the vendor's selected venue, the last fallback.
    Json body(const std::optional<QString> &contextVenueId) const;

    void addFoods(const std::vector<catalog::Food> &foods);
    void removeImage(int index);

    // Every change goes through here: the page redraws after the event.
    void touch() { emit changed(); }

signals:
    void changed();

private:
    std::optional<QString> bundleId_;
    struct Baseline {
        std::optional<QString> venueId;
        QString name, badge, description, percent, amount, price;
        QString availability = QStringLiteral("active");
        bool autoResolve = true, featured = false, customizable = true;
        QString target = QStringLiteral("bundle_level"), strategy = QStringLiteral("relative_percentage");
        QStringList tagIds, menuIds;
        size_t itemCount = 0, imageCount = 0;
    } baseline_;
};

} // namespace qiro::app
