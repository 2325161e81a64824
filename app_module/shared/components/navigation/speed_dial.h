#pragma once

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/state/state_base.h"
#include "shared/components/navigation/nav_icons.h"

namespace qiro::app {

// One action of a speed dial. Equal by icon, label and colours; the action
// takes no part.
struct SpeedDialOption {
    NavGlyph icon = NavGlyph::add;
    QString label;
    std::function<void()> onTap;
    // In the assistant's violet on its pale fill (from the theme) instead of the dial's colour.
    bool assistantTone = false;

    friend bool operator==(const SpeedDialOption &a, const SpeedDialOption &b) {
        return a.icon == b.icon && a.label == b.label && a.assistantTone == b.assistantTone;
    }
};

struct SpeedDialConfig {
    QList<SpeedDialOption> options;
    NavGlyph mainIcon = NavGlyph::add;
    std::optional<QString> tutorialKey;

    friend bool operator==(const SpeedDialConfig &, const SpeedDialConfig &) = default;
};

size_t qHash(const SpeedDialOption &option, size_t seed = 0);
size_t qHash(const SpeedDialConfig &config, size_t seed = 0);

// The page's registered speed dial, app-wide. A registrant owns it through
// its token, so a page that goes away after its successor registered does
// not clear the successor's dial.
class SpeedDialOptionsNotifier : public StateBase {
    Q_OBJECT
public:
    using Token = quint64;
    using StateBase::StateBase;

    const std::optional<SpeedDialConfig> &value() const { return state_; }
    bool hasConfig() const { return state_.has_value(); }
    std::optional<Token> owner() const { return owner_; }
    static Token newToken();

    void registerConfig(Token token, SpeedDialConfig config);
    void unregister(Token token);
    void forceReset();
    // Once disposed, the three above change nothing.
    void dispose() { live_ = false; }

private:
    std::optional<SpeedDialConfig> state_;
    std::optional<Token> owner_;
    bool live_ = true;
};

// Publishes a page's speed dial to the shell's action button; draws nothing.
class SpeedDialRegistrar : public QWidget {
    Q_OBJECT
public:
    SpeedDialRegistrar(SpeedDialOptionsNotifier &notifier, SpeedDialConfig config, QWidget *parent = nullptr);
    // A dial with the add icon as its main button.
    static SpeedDialRegistrar *options(SpeedDialOptionsNotifier &notifier, QList<SpeedDialOption> options,
                                       std::optional<QString> tutorialKey = std::nullopt, QWidget *parent = nullptr);
    ~SpeedDialRegistrar() override;

    // An equal config is not registered again.
    void setConfig(SpeedDialConfig config);
    const SpeedDialConfig &config() const { return config_; }
    SpeedDialOptionsNotifier::Token token() const { return token_; }
    QSize sizeHint() const override { return {0, 0}; }

private:
    void registerLater();
    QPointer<SpeedDialOptionsNotifier> notifier_;
    SpeedDialConfig config_;
    SpeedDialOptionsNotifier::Token token_;
};

// The round add button that fans its options out above itself over a
// dimmed window; a chosen option runs after the dial has closed.
class SpeedDialFab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 64;
    static constexpr int kOpenMs = 300;
    static constexpr int kCloseMs = 240;

    SpeedDialFab(NavGlyph mainIcon, QList<SpeedDialOption> options, QWidget *parent = nullptr);
    ~SpeedDialFab() override;

    void setOptions(QList<SpeedDialOption> options);
    void open();
    void close(std::function<void()> then = {});
    bool isOpen() const { return overlay_ != nullptr; }
    QWidget *overlay() const { return overlay_; }
    qreal progress() const;

    // One option's look at dial value t (0 closed .. 1 open): scale, opacity
    // and downward slide as a fraction of its height.
    struct OptionPose {
        qreal scale = 1, opacity = 1, slide = 0;
    };
    static OptionPose optionPose(int count, int index, qreal t, bool opening);

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    friend class SpeedDialOverlay;
    NavGlyph mainIcon_;
    QList<SpeedDialOption> options_;
    QVariantAnimation *anim_;
    QPointer<QWidget> overlay_;
    bool opening_ = false;
    bool keyboardFocus_ = false;
    std::function<void()> pendingAfterClose_;
};

class TutorialKeyRegistry;

// The shell's action-button slot: shows a SpeedDialFab for whatever page
// registered a dial while `isActive` holds (the button is visible), under
// the dial's tutorial key when it has one; empty otherwise.
class SpeedDialSlot : public QWidget {
    Q_OBJECT
public:
    SpeedDialSlot(SpeedDialOptionsNotifier &notifier, const StateBase &isActiveState, std::function<bool()> isActive,
                  TutorialKeyRegistry *tutorials = nullptr, std::function<bool()> tutorialsEnabled = {},
                  QWidget *parent = nullptr);
    SpeedDialFab *fab() const { return fab_; }
    QSize sizeHint() const override;

private:
    void sync();
    SpeedDialOptionsNotifier &notifier_;
    std::function<bool()> isActive_;
    TutorialKeyRegistry *tutorials_;
    std::function<bool()> tutorialsEnabled_;
    QPointer<QWidget> holder_;
    QPointer<SpeedDialFab> fab_;
    std::optional<SpeedDialConfig> shown_;
};

} // namespace qiro::app
