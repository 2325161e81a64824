#pragma once

#include "features/modifiers/data/modifier_models.h"

#include <QWidget>

#include <functional>

namespace qiro::app {
class AppCard;
class FabVisibilityNotifier;
class InteractionTracker;
} // namespace qiro::app

namespace qiro::app::modifiers {

// One group of the library: name, venue, selection rule, counts, badges, and
// its options (edit, delete).
class ModifierGroupCard : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onTap;
        std::function<void()> onEdit;
        std::function<void()> onDelete;
        // The shown group at the top of its own level: edit and delete as icons, no TV pill or venue warning.
        bool summary = false;
    };
    ModifierGroupCard(const ModifierGroup &group, Callbacks callbacks, InteractionTracker *tracker = nullptr,
                      FabVisibilityNotifier *fab = nullptr, QWidget *parent = nullptr);
    QWidget *optionsButton() const { return options_; }

private:
    ModifierGroup group_;
    Callbacks callbacks_;
    QWidget *options_ = nullptr;
};

// A child group linked under the shown group: tap to drill in (no tap without
// `onTap`), unlink in its options. `onShowOptions`, when given, runs in place
// of the options overlay.
class ChildGroupCard : public QWidget {
    Q_OBJECT
public:
    ChildGroupCard(const ModifierGroup &group, std::function<void()> onTap, std::function<void()> onUnlink,
                   InteractionTracker *tracker = nullptr, FabVisibilityNotifier *fab = nullptr,
                   QWidget *parent = nullptr, std::function<void()> onShowOptions = {});
    QWidget *optionsButton() const { return options_; }

private:
    QWidget *options_ = nullptr;
};

// An item of the shown group: name, status, price, child groups and formula
// badges. The card takes no tap; edit and delete are in its options, or
// `onShowOptions` runs in their place when given.
class ModifierItemCard : public QWidget {
    Q_OBJECT
public:
    ModifierItemCard(const ModifierItem &item, std::function<void()> onEdit, std::function<void()> onDelete,
                     InteractionTracker *tracker = nullptr, FabVisibilityNotifier *fab = nullptr,
                     QWidget *parent = nullptr, std::function<void()> onShowOptions = {});
    QWidget *optionsButton() const { return options_; }

private:
    QWidget *options_ = nullptr;
};

// Grey placeholders of group cards while the library loads: two abreast, 12 apart, on a wide list.
// `compact` (a group level): a smaller tile and 4 px above the first card.
QWidget *modifierCardSkeletonList(int count = 6, bool wide = false, bool compact = false);

} // namespace qiro::app::modifiers
