#include "app_state/app_state.h"

namespace qiro::agent {

quint64 AppState::activeJobsCount() const {
    if (!orchestrator || !orchestrator->worker()) return 0;
    const qint64 count = orchestrator->worker()->active_count();
    return count > 0 ? static_cast<quint64>(count) : 0;
}

} // namespace qiro::agent
