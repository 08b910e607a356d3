// The processor and machine profile as the --json document holds it.
#pragma once

#include <nlohmann/json.hpp>

#include "system_profile.h"

nlohmann::json ProfileJson(const SystemProfile& profile);
