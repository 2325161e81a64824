#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "core/state/async_state.h"
#include "core/state/entity_id.h"

namespace qiro::app {

// A list loaded whole (no pages) whose items a delete with undo can hold out:
// hide() takes an item out now and out of every load that finishes later, so a
// reload answered inside the undo window does not bring it back (see
// scheduleDeleteWithUndo). Subclasses load in load(), or pass a loader.
template <class T>
class HidingList : public AsyncState<QList<T>> {
public:
    using AsyncState<QList<T>>::AsyncState;

    void hide(const QString &id) {
        Hidden &kept = (*hidden_)[id];
        const QList<T> *now = this->valueOrNull();
        if (!now) return;
        for (qsizetype i = 0; i < now->size(); ++i)
            if (entityIdOf(now->at(i)) == id) {
                kept.item = now->at(i);
                kept.index = i;
                QList<T> rest = *now;
                rest.removeAt(i);
                this->setData(std::move(rest));
                return;
            }
    }

    // Lets the id into loads again. With `restore` the item goes back where it
    // stood, unless the list holds it already.
    void unhide(const QString &id, bool restore) {
        const auto found = hidden_->constFind(id);
        if (found == hidden_->cend()) return;
        const Hidden kept = *found;
        hidden_->erase(found);
        if (!restore || !kept.item) return;
        const QList<T> *now = this->valueOrNull();
        if (!now) return;
        if (std::optional<QList<T>> out = withItemPutBack(*now, id, *kept.item, kept.index))
            this->setData(std::move(*out));
    }

    bool isHidden(const QString &id) const { return hidden_->contains(id); }

protected:
    virtual QCoro::Task<QList<T>> load() { return AsyncState<QList<T>>::build(); }

    QCoro::Task<QList<T>> build() final {
        // The list may be gone when the answer comes: the set outlives it here.
        const std::shared_ptr<const HiddenItems> hidden = hidden_;
        QList<T> items = co_await load();
        if (!hidden->isEmpty())
            items.removeIf([&hidden](const T &item) {
                const std::optional<QString> id = entityIdOf(item);
                return id && hidden->contains(*id);
            });
        co_return items;
    }

private:
    struct Hidden {
        std::optional<T> item; // as listed when hidden; none when it was not listed
        qsizetype index = 0;
    };
    using HiddenItems = QHash<QString, Hidden>;
    std::shared_ptr<HiddenItems> hidden_ = std::make_shared<HiddenItems>();
};

} // namespace qiro::app
