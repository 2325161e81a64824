#pragma once

// A print agent's details: its state, printers and network.

#include "features/printers/data/print_models.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace qiro::app::printers {

// An agent's state, its printers and network details; answers true when the
// user asked to disconnect it.
class PrintAgentDetailsSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    PrintAgentDetailsSheet(PrintersFeature &feature, PrintAgentDeviceModel device, QWidget *parent = nullptr);
    // Answers true when the device was disconnected (the sheet asked first).
    static QCoro::Task<bool> show(QWidget *context, PrintersFeature &feature, PrintAgentDeviceModel device);

private:
    QCoro::Task<void> confirmDelete(QPointer<PrintersFeature> feature, PrintAgentDeviceModel device);
};

} // namespace qiro::app::printers
