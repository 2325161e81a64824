#include "core/notifications/notification_sound_service.h"

#include <QDebug>
#include <QSoundEffect>
#include <QUrl>

namespace qiro::app {

SoundEffectChimePlayer::SoundEffectChimePlayer() : effect_(std::make_unique<QSoundEffect>()) {}
SoundEffectChimePlayer::~SoundEffectChimePlayer() = default;

void SoundEffectChimePlayer::stop() { effect_->stop(); }

void SoundEffectChimePlayer::play(const QString &asset) {
    const QUrl source(QStringLiteral("qrc:/") + asset);
    if (effect_->source() != source) effect_->setSource(source);
    if (effect_->status() == QSoundEffect::Error) throw std::runtime_error("the chime could not be loaded");
    effect_->play();
}

NotificationSoundService::NotificationSoundService(Factory factory) : factory_(std::move(factory)) {}
NotificationSoundService::~NotificationSoundService() = default;

ChimePlayer *NotificationSoundService::ensurePlayer() {
    if (player_) return player_.get();
    try {
        player_ = factory_ ? factory_() : std::make_unique<SoundEffectChimePlayer>();
    } catch (const std::exception &e) {
        qDebug().noquote() << "[NotificationSoundService] AudioPlayer init note:" << e.what();
    }
    return player_.get();
}

void NotificationSoundService::playOrderChime() {
    ChimePlayer *player = ensurePlayer();
    if (!player) return;
    try {
        player->stop();
        player->play(kChimeAsset);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[NotificationSoundService] Failed to play order chime:" << e.what();
    }
}

void NotificationSoundService::dispose() { player_.reset(); }

} // namespace qiro::app
