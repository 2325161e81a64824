/*
 * Hands the state of a theme switch to the widgets below a reveal host and holds the list of
 * participants that get time to prepare. A widget finds its scope through the nearest host above
 * it, then reads the policy or asks whether its own animations should jump to the end. Text inputs
 * share one process-wide participant, which counts attachments per scope and stays registered with
 * a scope while that count is above zero.
 */
#include "shared/components/qiro_theme_transition_scope.h"

#include <QCoreApplication>
#include <QHashFunctions>

#include <chrono>

#include "common/async/clock.h"
#include "shared/components/qiro_theme_reveal_host.h"

namespace qiro::app {

size_t qHash(const QiroThemeTransitionPolicy &policy, size_t seed) {
    // An unset brightness is hashed as -1, so policies that compare equal also hash equal.
    const int brightness = policy.targetBrightness() ? int(*policy.targetBrightness()) : -1;
    return qHashMulti(seed, int(policy.phase()), policy.generation(), brightness);
}

QiroThemeTransitionScope::QiroThemeTransitionScope(QiroThemeRevealHost *host) : QObject(host), host_(host) {}

void QiroThemeTransitionScope::registerParticipant(ThemePreparationParticipant *participant) {
    // Null and repeated registrations are dropped, so a single unregister call is enough to remove
    // a participant.
    if (participant && !participants_.contains(participant)) participants_.append(participant);
}

void QiroThemeTransitionScope::unregisterParticipant(ThemePreparationParticipant *participant) {
    participants_.removeOne(participant);
}

QiroThemeTransitionScope *QiroThemeTransitionScope::of(const QWidget *w) {
    auto *host = QiroThemeRevealHost::of(w);
    return host ? host->transitionScope() : nullptr;
}

std::optional<QiroThemeTransitionPolicy> QiroThemeTransitionScope::maybeOf(const QWidget *w) {
    if (const auto *scope = of(w)) return scope->policy();
    return std::nullopt;
}

bool QiroThemeTransitionScope::shouldSnapAnimation(QiroThemeTransitionPhase phase) {
    switch (phase) {
    case QiroThemeTransitionPhase::prepareTarget:
    case QiroThemeTransitionPhase::captureTarget:
    case QiroThemeTransitionPhase::reveal:
    case QiroThemeTransitionPhase::release: return true;
    default: return false;
    }
}

bool QiroThemeTransitionScope::shouldSnapAnimation(const QWidget *w) {
    const auto policy = maybeOf(w);
    // Without a host above the widget there is no policy, and animations run normally.
    return policy && shouldSnapAnimation(policy->phase());
}

void QiroThemeTransitionScope::setPolicy(const QiroThemeTransitionPolicy &policy) {
    // Setting an equal policy emits nothing. Otherwise the new value is stored before the signal,
    // so slots that read the scope already see it.
    if (policy == policy_) return;
    policy_ = policy;
    emit policyChanged(policy_);
}

// ---------------------------------------------------------------------------

DecoratedInputReadinessParticipant &DecoratedInputReadinessParticipant::instance() {
    // Never destroyed: scopes may still report their end during shutdown.
    static auto *participant = new DecoratedInputReadinessParticipant;
    return *participant;
}

QCoro::Task<void> DecoratedInputReadinessParticipant::onThemePrepare() {
    // This wait runs on the system clock, not on a clock set on the host, so virtual time does not
    // shorten it.
    co_await common::systemClock().sleep(std::chrono::milliseconds(180));
    co_await qiroEndOfNextFrame();
}

void DecoratedInputReadinessParticipant::attach(QiroThemeTransitionScope *scope) {
    if (!scope) return;
    Entry &e = entries_[scope];
    // Only the step from 0 to 1 registers. After two attaches and one detach the count is 1 and
    // the participant stays registered.
    if (e.count++ > 0) return;
    // A host that goes away takes its count with it.
    e.gone = QObject::connect(scope, &QObject::destroyed, [this, scope] { entries_.remove(scope); });
    scope->registerParticipant(this);
}

void DecoratedInputReadinessParticipant::detach(QiroThemeTransitionScope *scope) {
    if (!scope) return;
    auto it = entries_.find(scope);
    if (it == entries_.end() || it->count <= 0) return;
    if (--it->count > 0) return;
    // The connection handle lives in the entry, so it must be used before the erase.
    QObject::disconnect(it->gone);
    entries_.erase(it);
    scope->unregisterParticipant(this);
}

int DecoratedInputReadinessParticipant::attachCount(const QiroThemeTransitionScope *scope) const {
    // Unlike the lookup in attach(), value() adds no entry for an unknown scope.
    return entries_.value(scope).count;
}

QCoro::Task<void> qiroEndOfNextFrame() {
    // Layout requests and paints are posted events; deliver them, then yield
    // once to the loop so whatever they posted in turn is handled as well.
    QCoreApplication::sendPostedEvents();
    co_await common::systemClock().sleep(std::chrono::milliseconds(0));
}

} // namespace qiro::app
