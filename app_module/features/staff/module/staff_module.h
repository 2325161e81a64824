#pragma once

// Staff: the employee, role and permission lists over the cloud, and the
// page "/employees". A write that changes access refreshes the signed-in
// user's own permissions, so the shell follows at once.

#include <memory>

namespace qiro::app {
class AppRouteTable;
class AppServices;
class RankingsRepository;
} // namespace qiro::app

namespace qiro::app::staff {

class StaffRepository;
class StaffLists;

class StaffModule {
public:
    static std::unique_ptr<StaffModule> install(AppServices &app);
    ~StaffModule();
    StaffModule(const StaffModule &) = delete;
    StaffModule &operator=(const StaffModule &) = delete;

    void installRoutes(AppRouteTable &routes);

    StaffRepository &repository() const { return *repository_; }
    StaffLists &lists() const { return *lists_; }

private:
    explicit StaffModule(AppServices &app);

    AppServices &app_;
    std::shared_ptr<StaffRepository> repository_;
    std::unique_ptr<StaffLists> lists_;
    std::unique_ptr<RankingsRepository> metrics_;
};

} // namespace qiro::app::staff
