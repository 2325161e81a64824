#pragma once

// The printing runtime reads through the print-agent repository; the old name
// of its source is kept for code that still uses it.

#include "features/printers/data/print_agent_repository.h"

namespace qiro::app::printers {
using PrintAgentCloudSource = PrintAgentRepository;
}
