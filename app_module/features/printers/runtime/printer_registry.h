#pragma once

// The printer registry lives with the repository that owns it; this name is
// kept for code that still includes it from here.

#include "features/printers/data/printer_registry.h"
