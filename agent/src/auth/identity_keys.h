#pragma once

// The settings that together make up the agent's paired identity.

namespace qiro::agent {

inline constexpr const char *kIdentityKeys[] = {"device_id", "vendor_id", "location_id", "access_token",
                                                "access_token_expires_at"};

} // namespace qiro::agent
