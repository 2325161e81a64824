/*
 * Keeps one shared list of templates in step with the repository and emits changed after each
 * update to it. The first ensureLoaded starts the load in the background; adding waits for the
 * repository before touching the list, while deleting changes the list first and undoes that on
 * failure. Each coroutine holds its own copy of the alive flag, which the destructor clears, and
 * checks it after a wait before using members.
 */
#include "features/assistant/presentation/ai_image_templates.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_toast.h"

#include <numbers>

namespace qiro::app::assistant {

AiImageTemplates::AiImageTemplates(AiImageRepository &repo, QObject *parent) : QObject(parent), repo_(repo) {}

AiImageTemplates::~AiImageTemplates() { *alive_ = false; }

void AiImageTemplates::ensureLoaded() {
    // Set before the load starts and not reset, so later calls do nothing, even after a failed
    // load.
    if (started_) return;
    started_ = true;
    common::spawn(load(), QStringLiteral("ai_image_templates.load"));
}

QCoro::Task<void> AiImageTemplates::load() {
    const std::shared_ptr<bool> alive = alive_;
    loading_ = true;
    QList<AiImageTemplate> loaded;
    bool failed = false;
    try {
        loaded = co_await repo_.getTemplates();
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is not a failed load: it passes through without setting the failed
        // flag.
        throw;
    } catch (...) {
        // Not loaded: the sheet shows no templates.
        failed = true;
    }
    if (!*alive) co_return;
    loading_ = false;
    failed_ = failed;
    list_ = loaded;
    emit changed();
}

QCoro::Task<AiImageTemplate> AiImageTemplates::addCustomTemplate(QString aspectRatio, QString category,
                                                                 QString fileName, std::optional<QByteArray> imageBytes,
                                                                 QString promptHint, QString title) {
    // Copied before the wait, since members may be gone afterwards. The new template is returned
    // even when the list does not take it.
    const std::shared_ptr<bool> alive = alive_;
    const AiImageTemplate created =
        co_await repo_.createCustomTemplate(aspectRatio, category, fileName, imageBytes, promptHint, title);
    // A list still loading, or one that failed to load, is left as it is.
    if (*alive && !loading_ && !failed_) {
        list_.prepend(created);
        emit changed();
    }
    co_return created;
}

QCoro::Task<void> AiImageTemplates::deleteTemplate(QString id) {
    const std::shared_ptr<bool> alive = alive_;
    // The whole list is kept, so a failed delete brings the template back at its old position.
    const QList<AiImageTemplate> before = list_;
    list_.removeIf([&](const AiImageTemplate &t) { return t.id == id; });
    emit changed();
    try {
        co_await repo_.deleteCustomTemplate(id);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        if (*alive) {
            list_ = before;
            emit changed();
        }
        // The caller still learns of the failure, whether or not the list could be restored.
        throw;
    }
}

} // namespace qiro::app::assistant
