#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace qiro::app {

class QiroBottomSheet;

// The sheet that asks, before the system does, to let the app post order
// notices: a bell, what the notices bring, "فعال‌سازی اعلان‌ها" and
// "شاید بعداً". Answers true only for the first; any other close is false.
class NotificationPermissionBottomSheet {
public:
    static QiroBottomSheet *build();
    static QCoro::Task<bool> show(QWidget *context);
};

} // namespace qiro::app
