#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

#include <functional>
#include <memory>

class QSoundEffect;

namespace qiro::app {

// Plays one short sound; the device behind it is the implementation's.
class ChimePlayer {
public:
    virtual ~ChimePlayer() = default;
    virtual void stop() = 0;
    // Throws std::runtime_error when the sound cannot be played.
    virtual void play(const QString &asset) = 0;
};

// Qt Multimedia's sound effect, on the asset from the app's resources.
class SoundEffectChimePlayer : public ChimePlayer {
public:
    SoundEffectChimePlayer();
    ~SoundEffectChimePlayer() override;
    void stop() override;
    void play(const QString &asset) override;

private:
    std::unique_ptr<QSoundEffect> effect_;
};

// Counts what it was asked to play, for tests.
class FakeChimePlayer : public ChimePlayer {
public:
    void stop() override { ++stops; }
    void play(const QString &asset) override {
        if (fail) throw std::runtime_error("no audio device");
        played.append(asset);
    }
    QStringList played;
    int stops = 0;
    bool fail = false;
};

// The order chime. The player is made on first use and kept.
class NotificationSoundService {
public:
    static inline const QString kChimeAsset = QStringLiteral("sounds/order_chime.wav");
    using Factory = std::function<std::unique_ptr<ChimePlayer>()>;

    // Without a factory, the Qt Multimedia player.
    explicit NotificationSoundService(Factory factory = {});
    ~NotificationSoundService();

    void playOrderChime();
    void dispose();
    ChimePlayer *player() const { return player_.get(); }

private:
    ChimePlayer *ensurePlayer();

    Factory factory_;
    std::unique_ptr<ChimePlayer> player_;
};

} // namespace qiro::app
