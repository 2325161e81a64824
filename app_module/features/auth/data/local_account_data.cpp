/*
 * Runs the steps of an account reset by forwarding each to its hook, where one is set, or to the
 * database; a hook that is not set makes its step do nothing.
 */
#include "features/auth/data/local_account_data.h"

#include "core/database/app_database.h"

namespace qiro::app {

LocalAccountData::LocalAccountData(AppDatabase &database, Hooks hooks)
    : database_(database), hooks_(std::move(hooks)) {}

QCoro::Task<void> LocalAccountData::pauseSync() {
    // Set before the wait, so isSyncPaused() is already true while running syncs finish; it stays
    // set if the hook throws.
    paused_ = true;
    if (hooks_.pauseSync) co_await hooks_.pauseSync();
}

void LocalAccountData::resumeSync() {
    // Cleared first, so the hook already sees sync as allowed.
    paused_ = false;
    if (hooks_.resumeSync) hooks_.resumeSync();
}

int LocalAccountData::unsettledMutationCount() { return static_cast<int>(database_.getUnsettledMutations().size()); }

QCoro::Task<void> LocalAccountData::clearLanData() {
    if (hooks_.clearLanData) co_await hooks_.clearLanData();
}

QCoro::Task<void> LocalAccountData::clearPrintAgentData() {
    if (hooks_.clearPrintAgentData) co_await hooks_.clearPrintAgentData();
}

void LocalAccountData::wipeEntireDatabase(bool insistSynced) { database_.wipeEntireDatabase(insistSynced); }

void LocalAccountData::afterReset() {
    if (hooks_.afterReset) hooks_.afterReset();
}

void LocalAccountData::afterFailedReset() {
    if (hooks_.afterFailedReset) hooks_.afterFailedReset();
}

} // namespace qiro::app
