#pragma once

#include "features/venues/data/venue_domain_gateway_api.h"
#include "features/venues/presentation/venue_page_context.h"
#include "shared/widgets/app_icons.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace qiro::app {

class AppButton;
class AppTextController;
class AppTextField;

// The three steps a venue needs before customers can order online: its own
// domain approved, the trust seal, then a payment gateway with a merchant code.
class VenueDomainGatewaySheet : public QWidget {
    Q_OBJECT
public:
    enum class Stage { open, inProgress, done };

    VenueDomainGatewaySheet(VenuePageContext ctx, QString venueId, QString venueName, QWidget *parent = nullptr);
    ~VenueDomainGatewaySheet() override;

    // Opens the sheet full screen; completes when it closes.
    static QCoro::Task<void> show(QWidget *context, VenuePageContext ctx, QString venueId, QString venueName);
    using QWidget::show;

    // Loads the domain record, the offered gateways and the venue's gateway.
    QCoro::Task<void> reload();
    QCoro::Task<void> submitDomain();
    QCoro::Task<void> confirmDeleteDomain();
    QCoro::Task<void> submitEnamadAssistance();
    QCoro::Task<void> saveGateway();

    bool isLoading() const { return domainLoading_ || gatewaysLoading_ || gatewayLoading_; }
    const std::optional<VenueCustomDomain> &domain() const { return domain_; }
    const std::optional<VenuePaymentGateway> &gateway() const { return gateway_; }
    QList<Stage> stages() const;

    void setHasOwnDomain(bool on);
    void setRequestEnamadAssistance(bool on);
    void setHasMerchantId(bool on);
    void setOnlinePaymentEnabled(bool on);
    AppTextController *domainText() const { return domainText_; }
    AppTextController *phoneText() const { return phoneText_; }
    AppTextController *merchantText() const { return merchantText_; }
    // The card texts shown now, for tests.
    QStringList shownTexts() const;

private:
    void rebuild();
    QWidget *pipeline();
    QWidget *domainCard();
    QWidget *enamadCard();
    QWidget *gatewaySlot();
    QWidget *lockedCard(AppIcon icon, const QString &number, const QString &title);
    bool canManage() const;

    VenuePageContext ctx_;
    QString venueId_;
    QString venueName_;
    CustomDomainApi *api_; // the app's one client of domains and gateways
    QVBoxLayout *column_;

    bool domainLoading_ = true, gatewaysLoading_ = true, gatewayLoading_ = true;
    std::optional<VenueCustomDomain> domain_;
    std::optional<QString> domainError_, gatewaysError_, gatewayError_;
    QList<SupportedPaymentGateway> gateways_;
    std::optional<VenuePaymentGateway> gateway_;

    AppTextController *domainText_;
    AppTextController *phoneText_;
    AppTextController *merchantText_;
    bool hasOwnDomain_ = true;
    bool requestEnamad_ = false;
    bool hasMerchantId_ = true;
    bool onlinePayment_ = true;
    std::optional<QString> selectedGateway_;
    bool submittingDomain_ = false, savingGateway_ = false, submittingEnamad_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app
