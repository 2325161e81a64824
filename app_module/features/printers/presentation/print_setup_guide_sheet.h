#pragma once

// The four steps of setting up printing.

#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>

namespace qiro::app::printers {

// The four set-up steps; answers true when the user asked for the direct LAN set-up.
class PrintSetupGuideSheet {
public:
    static QiroBottomSheet *build();
    static QCoro::Task<bool> show(QWidget *context);
};

} // namespace qiro::app::printers
