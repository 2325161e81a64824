#pragma once

#include "features/venues/data/venue_domain_gateway_api.h"
#include "features/venues/domain/venue.h"
#include "features/venues/presentation/venue_page_context.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QMap>

class QHBoxLayout;
class QVBoxLayout;

namespace qiro::app {

class AppButton;
class AppTextController;
class AppTextField;
class VenueTypeGridCard;
class ThemedLabel;
class VenueMediaState;

// The full-screen sheet that creates or edits a venue: name, kinds and
// description, the out-of-stock display on its advanced screen, and for a
// stored venue its deletion (confirmed by an SMS code) or the cancelling of
// a pending one. Closes with true after a change the list must show.
class VenueFormPage : public QiroBottomSheet {
    Q_OBJECT
public:
    VenueFormPage(VenuePageContext ctx, std::optional<QString> venueId, int initialScreen = 0,
                  QWidget *parent = nullptr);
    ~VenueFormPage() override;

    bool isEditing() const { return venueId_.has_value(); }
    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    bool isFormDirty() const;
    // The cover, logo and fallback food picture.
    VenueMediaState *media() const { return media_; }
    const QList<VenueType> &selectedTypes() const { return types_; }
    const QString &outOfStockDisplay() const { return outOfStock_; }
    const QMap<QString, QString> &fieldErrors() const { return errors_; }

    void toggleVenueType(VenueType type);
    void setOutOfStockDisplay(const QString &value);
    QCoro::Task<void> save();
    QCoro::Task<void> deleteVenue();
    QCoro::Task<void> cancelDeletion();

    AppTextField *nameField() const { return name_; }
    AppTextField *descriptionField() const { return description_; }
    AppButton *saveButton() const { return save_; }
    QWidget *screenBody(int index) const { return bodies_.value(index); }
    // The statistics screen (built the first time it is shown).
    void showStatistics();
    QWidget *statistics() const { return metrics_; }
    const std::optional<VenueCustomDomain> &customDomain() const { return domain_; }

private:
    QCoro::Task<void> load();
    QCoro::Task<void> loadDomain();
    QCoro::Task<void> openDomainGateway();
    void refreshStatisticsTitle();
    void fillDomainTile();
    QWidget *typesCountChip(QWidget *parent) const;
    void rebuildForm();
    void rebuildConfig();
    void refreshFooter();
    bool canManage() const;
    bool enabled() const { return canManage() && !saving_; }
    Json body() const;

    VenuePageContext ctx_;
    std::optional<QString> venueId_;
    std::optional<Venue> loaded_;
    bool loading_ = false;
    bool saving_ = false;
    AppTextController *nameText_;
    AppTextController *descriptionText_;
    QList<VenueType> types_{VenueType::restaurant};
    QString outOfStock_ = QStringLiteral("show_with_price");
    struct Snapshot {
        QString name, description, outOfStock = QStringLiteral("show_with_price");
        QList<VenueType> types{VenueType::restaurant};
    } initial_;
    QMap<QString, QString> errors_;
    QList<QWidget *> bodies_;
    QList<QVBoxLayout *> bodyLayouts_;
    QList<QWidget *> footers_;
    AppTextField *name_ = nullptr;
    AppTextField *description_ = nullptr;
    AppButton *save_ = nullptr;
    QList<AppButton *> saveButtons_;
    VenueMediaState *media_ = nullptr;
    QWidget *metrics_ = nullptr;
    QWidget *domainHost_ = nullptr;
    // The type cards and the counter, changed in place so a tick animates.
    QList<VenueTypeGridCard *> typeCards_;
    QHBoxLayout *typesHeader_ = nullptr;
    QWidget *typesCount_ = nullptr;
    std::optional<VenueCustomDomain> domain_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app
