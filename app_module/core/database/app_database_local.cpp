#include "core/database/app_database.h"
