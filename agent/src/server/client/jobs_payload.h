#pragma once

// Reading the cloud's job list: a bare array of jobs, or an object whose
// "jobs" (else "data") member is one.

#include "domain/server_print_job.h"

#include <vector>

namespace qiro::agent {

// Throws AgentError::internal "Failed to parse jobs payload from server: "
// followed by the document when no shape reads.
std::vector<ServerPrintJob> parseJobsPayload(const Json &document);

} // namespace qiro::agent
