#pragma once

// Reading the cloud's job list: a bare array of jobs, or an object whose
// "jobs" (else "data") member is one.

#include "domain/server_print_job.h"

#include <vector>

namespace qiro::agent {

// A malformed job inside a list is skipped (and logged); the rest are read.
// Throws AgentError::internal "Failed to parse jobs payload from server: "
// followed by the document when no list is found.
std::vector<ServerPrintJob> parseJobsPayload(const Json &document);

} // namespace qiro::agent
