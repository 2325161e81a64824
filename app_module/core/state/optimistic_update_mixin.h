#pragma once

#include <QList>

#include <functional>

#include "core/state/hiding_list.h"

namespace qiro::app {

// A list loaded whole, changed at once on screen. The version makes a fetch
// that finishes after an optimistic change (or after a later fetch) give way:
// it returns the list on screen, or the fallback when there is none.
// Subclasses load in load(); a hidden item stays out of every load.
template <class T>
class OptimisticUpdateMixin : public HidingList<T> {
public:
    using HidingList<T>::HidingList;

    void updateStateOptimistically(const QList<T> &items) {
        ++version_;
        this->setData(items);
    }

    QCoro::Task<QList<T>> guardFetch(QList<T> fallback, std::function<QCoro::Task<QList<T>>()> fetch) {
        const quint64 mine = ++version_;
        QPointer<AsyncStateBase> self(this);
        QList<T> fetched = co_await fetch();
        if (!self) co_return fetched;
        if (version_ == mine) co_return fetched;
        if (const QList<T> *shown = this->valueOrNull()) co_return *shown;
        co_return fallback;
    }

    quint64 version() const { return version_; }

private:
    quint64 version_ = 0;
};

} // namespace qiro::app
