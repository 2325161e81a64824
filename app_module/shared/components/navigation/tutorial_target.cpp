#include "shared/components/navigation/tutorial_target.h"

#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app {

void TutorialKeyRegistry::registerTarget(const QString &id, QWidget *target) {
    targets_.insert(id, target);
    emit changed();
}

void TutorialKeyRegistry::unregisterTarget(const QString &id, const QWidget *target) {
    const auto it = targets_.find(id);
    if (it == targets_.end() || it->data() != target) return;
    targets_.erase(it);
    emit changed();
}

QWidget *TutorialKeyRegistry::targetFor(const QString &id) const { return targets_.value(id).data(); }

QStringList TutorialKeyRegistry::ids() const { return targets_.keys(); }

bool TutorialKeyRegistry::tutorialsEnabled() const {
    return enabled_ ? enabled_() : TutorialTarget::tutorialsEnabledByDefault();
}

TutorialTarget::TutorialTarget(QString tutorialKey, QWidget *child, TutorialKeyRegistry *registry,
                               std::function<bool()> tutorialsEnabled, QWidget *parent)
    : QWidget(parent),
      key_(std::move(tutorialKey)),
      child_(child),
      registry_(registry),
      enabled_(std::move(tutorialsEnabled)) {
    setObjectName(QStringLiteral("tutorial_target_") + key_);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (child_) l->addWidget(child_);
    // After the first frame, and only while this target still exists.
    QTimer::singleShot(0, this, [this] {
        const bool enabled = enabled_ ? enabled_() : (registry_ && registry_->tutorialsEnabled());
        if (enabled && registry_) registry_->registerTarget(key_, this);
    });
}

TutorialTarget::~TutorialTarget() {
    if (registry_) registry_->unregisterTarget(key_, this);
}

void TutorialTarget::setTutorialKey(const QString &key) {
    if (key == key_) return;
    if (registry_) {
        registry_->unregisterTarget(key_, this);
        registry_->registerTarget(key, this);
    }
    key_ = key;
    setObjectName(QStringLiteral("tutorial_target_") + key_);
}

} // namespace qiro::app
