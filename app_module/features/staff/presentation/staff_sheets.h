#pragma once

// The staff sheets: adding an employee, editing one, and the role form, each in its own file.

#include "features/staff/presentation/add_employee_sheet.h"
#include "features/staff/presentation/edit_employee_sheet.h"
#include "features/staff/presentation/role_form_sheet.h"
#include "features/staff/presentation/staff_sheet.h"
