#pragma once

// The sheet that customises one food before it joins the cart: its modifier
// groups (each with its least and most choices) and a note.

#include "features/orders/presentation/place_order/place_order_draft.h"

#include <QWidget>

#include <functional>

namespace qiro::app {
class AppButton;
class AppTextField;
class ThemedLabel;
} // namespace qiro::app

namespace qiro::app::orders {

class ModifierPickerSheet : public QWidget {
    Q_OBJECT
public:
    using Confirm = std::function<void(std::vector<DraftModifierSelection>, OptText note)>;
    ModifierPickerSheet(const Json &food, Confirm onConfirm, QWidget *parent = nullptr);

    // Opens it in the window's modal host.
    static void show(QWidget *context, const Json &food, Confirm onConfirm);

    // Toggles an item of a group (tests and taps).
    void toggle(int group, int item);
    void confirm();
    const QString &error() const { return error_; }

private:
    struct Item {
        QString id, name;
        double price = 0;
        bool chosen = false;
    };
    struct Group {
        QString name;
        int min = 0, max = 0; // max 0: no limit
        std::vector<Item> items;
    };
    void refresh();

    std::vector<Group> groups_;
    Confirm onConfirm_;
    QString error_;
    QList<QList<QWidget *>> chips_;
    AppTextField *note_ = nullptr;
    ThemedLabel *errorLabel_ = nullptr;
};

} // namespace qiro::app::orders
