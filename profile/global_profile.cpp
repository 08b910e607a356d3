#include "system_profile.h"

// Constructed by static initialisation, before main.
SystemProfile GlobalProfile;
