// The processor and machine profile, field by field, for --profile.
#pragma once

#include <string>

#include "system_profile.h"

// Every field of the profile, one a line.
std::string ProfileText(const SystemProfile& profile);
