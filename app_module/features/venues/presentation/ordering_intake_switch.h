#pragma once

#include "features/venues/domain/venue.h"
#include "features/venues/presentation/venue_page_context.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace qiro::app {

class AppSwitch;
class ThemedLabel;

// The branch's switch for customers' online orders. It turns on only for a
// venue that is ready (approved domain, e-namad, active gateway); until then
// it stays off and disabled, and a panel names the next step to take.
class OnlineOrderingIntakeSwitchCard : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString venueId;
        std::optional<QString> venueName;
        bool value = false;
        std::function<void(bool)> onChanged;
        bool enabled = true;
        bool isSaving = false;
    };
    OnlineOrderingIntakeSwitchCard(VenuePageContext ctx, Params params, QWidget *parent = nullptr);

    // The next missing step: 1 domain, 2 e-namad, 3 gateway; 0 when ready.
    static int nextStep(const OnlineOrderingEligibility &readiness);
    bool isEligible() const;
    QString statusText() const;
    AppSwitch *switchControl() const { return switch_; }
    QWidget *prerequisites() const { return prerequisites_; }
    // What a tap on the row or the panel does while the venue is not ready.
    QCoro::Task<void> openDomainGatewaySheet();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void rebuild();
    OnlineOrderingEligibility readiness() const;

    VenuePageContext ctx_;
    Params p_;
    AppSwitch *switch_ = nullptr;
    QWidget *prerequisites_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~OnlineOrderingIntakeSwitchCard() override { *alive_ = false; }
};

} // namespace qiro::app
