#pragma once

#include <QObject>

class QWidget;

namespace qiro::common {

// Keeps the mouse wheel from changing a value the user did not pick: a number
// field (spin box) never takes the wheel; a combo box, date or time field or
// slider takes it only while it has the focus. Otherwise the wheel goes to
// what lies under it (the form's scroll area), as if the input were not there. One filter on the
// application covers every such widget, wherever and whenever it is made.
class WheelGuard : public QObject {
public:
    // Installs the guard on the running application once; later calls do nothing.
    static void install();
    static bool isInstalled();
    // Whether the guard holds the wheel back from `widget` (a number field, or
    // another guarded kind without the focus).
    static bool holdsWheelFrom(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelGuard(QObject *parent) : QObject(parent) {}
};

} // namespace qiro::common
