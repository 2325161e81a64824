#pragma once

// The zone's per-branch pricing and the courier form: bodies of bottom
// sheets that write through the delivery state and ask before leaving
// unsaved changes.

#include "features/delivery/data/delivery_models.h"
#include "features/venues/data/delivery_zone_api.h"
#include "features/venues/domain/venue.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;

namespace qiro::app {
class AppButton;
class AppTextController;
class InteractionTracker;
class VendorContextController;
} // namespace qiro::app

namespace qiro::app::delivery {

class DeliveryState;

// Which branches serve one zone, each with its fee and minimum order.
class ZoneBranchPricingSheet : public QWidget {
    Q_OBJECT
public:
    struct Row {
        Branch branch;
        bool active = false;
        bool initialActive = false;
        QString initialFee;
        QString initialMin;
        AppTextController *fee = nullptr;
        AppTextController *min = nullptr;
        bool isDirty() const;
    };

    ZoneBranchPricingSheet(DeliveryState &state, VendorContextController &vendor, InteractionTracker *tracker,
                           DeliveryZone zone, QWidget *parent = nullptr);
    ~ZoneBranchPricingSheet() override;

    // True after a save.
    static QCoro::Task<bool> show(QWidget *context, DeliveryState &state, VendorContextController &vendor,
                                  InteractionTracker *tracker, DeliveryZone zone);
    using QWidget::show;

    bool isLoading() const { return loading_; }
    bool isFormDirty() const;
    const QList<Row> &rows() const { return rows_; }
    void setRowActive(const QString &branchId, bool on);
    AppTextController *feeOf(const QString &branchId) const;
    AppTextController *minOf(const QString &branchId) const;
    // The links a save sends: active rows only; a fee only when it changed.
    common::json::Json assignments() const;
    QCoro::Task<void> save();
    AppButton *saveButton() const { return save_; }
    QWidget *footer() const { return footer_; }

signals:
    void saved();
    void dirtyChanged(bool dirty);

private:
    QCoro::Task<void> load();
    void rebuild();
    void refreshFooter();

    DeliveryState &state_;
    VendorContextController &vendor_;
    InteractionTracker *tracker_;
    DeliveryZone zone_;
    QList<Row> rows_;
    bool loading_ = true;
    bool saving_ = false;
    QWidget *body_;
    QWidget *footer_;
    AppButton *save_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Adds, edits or deletes one courier.
class CourierFormSheet : public QWidget {
    Q_OBJECT
public:
    CourierFormSheet(DeliveryState &state, InteractionTracker *tracker, std::optional<Courier> courier,
                     std::optional<QString> initialBranchId, QWidget *parent = nullptr);
    ~CourierFormSheet() override;

    // True after a save or a delete.
    static QCoro::Task<bool> show(QWidget *context, DeliveryState &state, InteractionTracker *tracker,
                                  std::optional<QString> initialBranchId, std::optional<Courier> courier);
    using QWidget::show;

    bool isEditing() const { return courier_.has_value(); }
    bool isFormDirty() const;
    common::json::Json body() const;
    QCoro::Task<void> save();
    QCoro::Task<void> deleteCourier();

    AppTextController *firstName() const { return first_; }
    AppTextController *lastName() const { return last_; }
    AppTextController *phone() const { return phone_; }
    AppTextController *plate() const { return plate_; }
    AppTextController *notes() const { return notes_; }
    void setVehicle(const QString &vehicle);
    void setStatus(const QString &status);
    void setActive(bool on);
    void setBranchSelected(const QString &branchId, bool on);
    QStringList selectedBranches() const { return branches_; }
    AppButton *saveButton() const { return save_; }
    QWidget *footer() const { return footer_; }

signals:
    void finished();
    void dirtyChanged(bool dirty);

private:
    QCoro::Task<void> loadBranches();
    void rebuild();
    void changed();

    DeliveryState &state_;
    InteractionTracker *tracker_;
    std::optional<Courier> courier_;
    AppTextController *first_, *last_, *phone_, *plate_, *notes_;
    QString vehicle_ = QStringLiteral("motorcycle");
    QString status_ = QStringLiteral("available");
    bool active_ = true;
    QStringList branches_;
    struct Start {
        QString first, last, phone, plate, notes, vehicle, status;
        bool active = true;
        QStringList branches;
    } start_;
    std::optional<QList<Branch>> branchList_;
    std::optional<QString> branchError_;
    bool saving_ = false;
    QWidget *body_;
    QWidget *footer_;
    AppButton *save_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::delivery
