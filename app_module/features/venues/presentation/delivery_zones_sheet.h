#pragma once

#include "features/venues/data/delivery_zone_api.h"
#include "features/venues/presentation/venue_page_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace qiro::app {

// The delivery zones of one branch: a card per zone with its fee, minimum
// order and state; a zone is edited from its card and deleted (asked first,
// with undo) from the card's options; new zones are added from the top.
class DeliveryZonesSheet : public QWidget {
    Q_OBJECT
public:
    DeliveryZonesSheet(VenuePageContext ctx, QString branchId, QWidget *parent = nullptr);
    ~DeliveryZonesSheet() override;

    static QCoro::Task<void> show(QWidget *context, VenuePageContext ctx, QString branchId, QString branchName);
    using QWidget::show;

    // The zones shown, in the cloud's order.
    QList<DeliveryZone> zones() const;
    QList<QWidget *> cards() const { return cards_; }
    QWidget *addButton() const { return add_; }
    QString summaryText() const;

    QCoro::Task<void> addZone();
    QCoro::Task<void> editZone(QString zoneId);
    // Asks first; a yes removes the zone at once with the undo notice.
    QCoro::Task<void> deleteZone(QString zoneId);
    QCoro::Task<void> openOptions(QString zoneId);

signals:
    // The list was drawn again (after a load or a change).
    void rebuilt();

private:
    void rebuild();
    bool canManage() const;
    std::optional<DeliveryZone> zoneById(const QString &id) const;

    VenuePageContext ctx_;
    QString branchId_;
    QVBoxLayout *list_;
    QWidget *add_ = nullptr;
    QList<QWidget *> cards_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app
