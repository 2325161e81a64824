#pragma once

// The sheet that customises one food before it joins the cart: its modifier
// groups with each group's least and most choices (in quantities for a
// stackable group), a note, and the line's price as it changes.

#include "features/orders/presentation/place_order/place_order_draft.h"

#include <QWidget>

class QVBoxLayout;

#include <functional>
#include <optional>

namespace qiro::app {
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

    // A tap on an item's chip: chooses it, or takes it back when chosen.
    void toggle(int group, int item);
    // The plus and minus of an item of a stackable group.
    void increment(int group, int item);
    void decrement(int group, int item);
    void confirm();

    int quantity(int group, int item) const;
    // The chip of a group's rules ("اجباری (۱ انتخاب)", "اختیاری (حداکثر ۳)"...).
    QString ruleText(int group) const;
    double basePrice() const { return basePrice_; }
    double modifiersTotal() const;
    double totalPrice() const { return basePrice_ + modifiersTotal(); }
    // The last refusal (a rule the choice would break), shown under the groups too.
    const QString &error() const { return error_; }
    const QString &errorTitle() const { return errorTitle_; }

private:
    struct Item {
        QString id, name;
        double price = 0;
        int quantity = 0;
    };
    struct Group {
        QString name;
        bool required = false;
        bool stackable = false;
        int min = 0, max = 1;
        std::optional<int> cap; // most units of one item of a stackable group
        std::vector<Item> items;
    };
    static constexpr int kGroupsBuiltAtOnce = 3;
    void buildGroup(int group);
    void change(int group, int item, int delta);
    void refuse(const QString &title, const QString &message);
    void refresh();

    std::vector<Group> groups_;
    // Item ids in the order they were first chosen: the order of the result.
    QStringList order_;
    double basePrice_ = 0;
    Confirm onConfirm_;
    QString error_, errorTitle_;
    QVBoxLayout *groupsColumn_ = nullptr;
    QList<QList<QWidget *>> chips_;
    QList<QList<ThemedLabel *>> counts_;
    QList<QList<ThemedLabel *>> names_; // a stackable group's item names (none for chips)
    AppTextField *note_ = nullptr;
    ThemedLabel *errorLabel_ = nullptr;
    ThemedLabel *total_ = nullptr;
};

} // namespace qiro::app::orders
