#pragma once

// The printers page's sheets, one file each.

#include "features/printers/presentation/direct_print_config_sheet.h"
#include "features/printers/presentation/pair_print_agent_sheet.h"
#include "features/printers/presentation/print_agent_details_sheet.h"
#include "features/printers/presentation/print_route_setup_sheet.h"
#include "features/printers/presentation/print_rule_form_sheet.h"
#include "features/printers/presentation/print_setup_guide_sheet.h"
