#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "core/theme/page_transitions.h"

class QWidget;

namespace qiro::app {

class QiroThemeRevealHost;

enum class ThemeBrightness { light, dark };

// What a running theme switch asks of the components below the host.
class QiroThemeTransitionPolicy {
public:
    QiroThemeTransitionPolicy() = default;
    QiroThemeTransitionPolicy(QiroThemeTransitionPhase phase, int generation,
                              std::optional<ThemeBrightness> targetBrightness)
        : phase_(phase), generation_(generation), targetBrightness_(targetBrightness) {}

    QiroThemeTransitionPhase phase() const { return phase_; }
    int generation() const { return generation_; }
    std::optional<ThemeBrightness> targetBrightness() const { return targetBrightness_; }

    friend bool operator==(const QiroThemeTransitionPolicy &, const QiroThemeTransitionPolicy &) = default;

private:
    QiroThemeTransitionPhase phase_ = QiroThemeTransitionPhase::idle;
    int generation_ = 0;
    std::optional<ThemeBrightness> targetBrightness_;
};

// Phase, generation and brightness, combined in that order.
size_t qHash(const QiroThemeTransitionPolicy &policy, size_t seed = 0);

// Something the host waits for after the new theme is applied and before the
// new look is captured.
class ThemePreparationParticipant {
public:
    virtual ~ThemePreparationParticipant() = default;
    virtual QString id() const = 0;
    virtual QCoro::Task<void> onThemePrepare() = 0;
};

// Put up by the reveal host around the app content: the current policy and
// the set of preparation participants.
class QiroThemeTransitionScope : public QObject {
    Q_OBJECT
public:
    explicit QiroThemeTransitionScope(QiroThemeRevealHost *host);

    QiroThemeRevealHost *host() const { return host_; }
    QiroThemeTransitionPolicy policy() const { return policy_; }

    // Insertion-ordered; registering twice keeps one entry. The scope does not
    // own participants: one that goes away unregisters first.
    void registerParticipant(ThemePreparationParticipant *participant);
    void unregisterParticipant(ThemePreparationParticipant *participant);
    QList<ThemePreparationParticipant *> participants() const { return participants_; }

    // The scope of the nearest host above `w`, or nullptr.
    static QiroThemeTransitionScope *of(const QWidget *w);
    // The nearest scope's policy; none without a host. Connect to
    // policyChanged of `of(w)` to follow it.
    static std::optional<QiroThemeTransitionPolicy> maybeOf(const QWidget *w);
    // True while the host takes or shows its pictures: animations jump to their end.
    static bool shouldSnapAnimation(const QWidget *w);
    static bool shouldSnapAnimation(QiroThemeTransitionPhase phase);

signals:
    // Emitted only when the new policy differs from the old one.
    void policyChanged(const qiro::app::QiroThemeTransitionPolicy &policy);

private:
    friend class QiroThemeRevealHost;
    void setPolicy(const QiroThemeTransitionPolicy &policy);

    QiroThemeRevealHost *host_;
    QiroThemeTransitionPolicy policy_;
    QList<ThemePreparationParticipant *> participants_;
};

// The one participant of all decorated inputs (text fields, the opening-hours
// editor): registered with a host while at least one input below it is attached.
class DecoratedInputReadinessParticipant final : public ThemePreparationParticipant {
public:
    static DecoratedInputReadinessParticipant &instance();

    QString id() const override { return QStringLiteral("decorated_input_readiness"); }
    // 180 ms, then the end of the next frame.
    QCoro::Task<void> onThemePrepare() override;

    // Nothing happens for a null scope. Counted per scope, so inputs under two
    // hosts register with each of them.
    void attach(QiroThemeTransitionScope *scope);
    void detach(QiroThemeTransitionScope *scope);
    int attachCount(const QiroThemeTransitionScope *scope) const;

private:
    DecoratedInputReadinessParticipant() = default;
    struct Entry {
        int count = 0;
        QMetaObject::Connection gone;
    };
    QHash<const QiroThemeTransitionScope *, Entry> entries_;
};

// Lets the event loop deliver pending layout and paint work: the widget
// counterpart of waiting for the end of the next frame.
QCoro::Task<void> qiroEndOfNextFrame();

} // namespace qiro::app
