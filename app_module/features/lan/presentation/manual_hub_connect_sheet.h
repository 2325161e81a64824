/*
 * Declares a bottom sheet that keeps its input in two text controllers and its progress in
 * connecting_ and error_, which render draws. It is opened through the static show, while
 * handleConnect carries out one attempt with whatever the controllers hold at that moment.
 */
#pragma once

// Connecting to a hub by its address.

#include "features/lan/discovery/lan_discovery_service.h"
#include "features/lan/worker/hub_worker_client.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

namespace qiro::app {
class AppButton;
class AppTextController;
class AppTextField;
class InteractionTracker;
} // namespace qiro::app

namespace qiro::app::lan {

// Connects to a hub given by address: it must answer as a hub of this vendor first.
class ManualHubConnectSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    ManualHubConnectSheet(LanDiscoveryService &discovery, HubWorkerClient &worker, InteractionTracker *tracker,
                          QWidget *parent = nullptr);
    ~ManualHubConnectSheet() override;
    static QCoro::Task<void> show(QWidget *context, LanDiscoveryService &discovery, HubWorkerClient &worker,
                                  InteractionTracker *tracker);
    QCoro::Task<void> handleConnect();
    AppTextController &address() const { return *address_; }
    AppTextController &port() const { return *port_; }
    // Empty when there is no error to show; a new attempt with an address clears it before
    // probing.
    const std::optional<QString> &errorText() const { return error_; }

private:
    void render();

    // The sheet borrows the discovery service and the worker, so both must outlive it.
    LanDiscoveryService &discovery_;
    HubWorkerClient &worker_;
    // May be null; the click is then not recorded.
    InteractionTracker *tracker_;
    QWidget *body_;
    QWidget *footer_;
    AppTextController *address_;
    AppTextController *port_;
    AppTextField *addressField_;
    AppTextField *portField_;
    // Null while no error is drawn.
    QWidget *errorBox_ = nullptr;
    AppButton *submit_;
    bool connecting_ = false;
    std::optional<QString> error_;
    // Shared with a running handleConnect, so it can be read after the sheet is destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::lan
