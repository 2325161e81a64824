#pragma once

// The activity log: its filter and paged list over the cloud, and the page
// "/activity-logs" (with "employeeId" from an employee's card).

#include <memory>

namespace qiro::app {
class AppRouteTable;
class AppServices;
} // namespace qiro::app

namespace qiro::app::activity {

class ActivityLogs;

class ActivityLogModule {
public:
    static std::unique_ptr<ActivityLogModule> install(AppServices &app);
    ~ActivityLogModule();
    ActivityLogModule(const ActivityLogModule &) = delete;
    ActivityLogModule &operator=(const ActivityLogModule &) = delete;

    void installRoutes(AppRouteTable &routes);

    ActivityLogs &logs() const { return *logs_; }

private:
    explicit ActivityLogModule(AppServices &app);

    AppServices &app_;
    std::unique_ptr<ActivityLogs> logs_;
};

} // namespace qiro::app::activity
