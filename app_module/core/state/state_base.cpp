/*
 * Keeps one process-wide set of live async states, which a state joins in its constructor and
 * leaves in its destructor. forgetAllLoaded() raises a flag and makes the calling thread's states
 * drop what they loaded; reloadForgottenWatched() takes the flag down and gives them the chance to
 * reload. The mutex covers only the set and the flag.
 */
#include "core/state/state_base.h"

#include <QMetaMethod>
#include <QPointer>
#include <QThread>

#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qiro::app {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_set<AsyncStateBase *> states;
    bool anyForgotten = false;
};

// Never destroyed: states held by statics may outlive any exit order.
Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}

// This thread's states, guarded: a state's slot may delete another state.
std::vector<QPointer<AsyncStateBase>> statesOfThisThread() {
    Registry &r = registry();
    std::vector<QPointer<AsyncStateBase>> out;
    const std::lock_guard lock(r.mutex);
    out.reserve(r.states.size());
    for (AsyncStateBase *s : r.states)
        if (s->thread() == QThread::currentThread()) out.emplace_back(s);
    return out;
}

} // namespace

AsyncStateBase::AsyncStateBase(QObject *parent) : StateBase(parent) {
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.states.insert(this);
}

AsyncStateBase::~AsyncStateBase() {
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.states.erase(this);
}

void AsyncStateBase::forgetAllLoaded() {
    {
        Registry &r = registry();
        const std::lock_guard lock(r.mutex);
        r.anyForgotten = true;
    }
    // Runs after the lock is released: a slot reached from here may create or delete a state, and
    // that constructor or destructor takes the same non-recursive mutex.
    for (const QPointer<AsyncStateBase> &s : statesOfThisThread())
        if (s) s->forgetLoaded();
}

void AsyncStateBase::reloadForgottenWatched() {
    {
        Registry &r = registry();
        const std::lock_guard lock(r.mutex);
        // Reads and clears the flag in one step, so a second call does nothing until states are
        // forgotten again.
        if (!std::exchange(r.anyForgotten, false)) return;
    }
    for (const QPointer<AsyncStateBase> &s : statesOfThisThread())
        if (s) s->reloadIfForgotten();
}

bool AsyncStateBase::isWatched() const {
    static const QMetaMethod changedSignal = QMetaMethod::fromSignal(&StateBase::changed);
    static const QMetaMethod settledSignal = QMetaMethod::fromSignal(&AsyncStateBase::loadSettled);
    // A slot on either signal is enough to count as watching.
    return isSignalConnected(changedSignal) || isSignalConnected(settledSignal);
}

} // namespace qiro::app
