// An invocation as its processor's history keeps it: the processor, as
// the history knows it, and the line of the invocation's figures.
#pragma once

#include <string>

#include "model/history.h"
#include "model/report.h"
#include "system_profile.h"

// The processor the program runs on, as its history knows it: these
// kernels, the profile's signature and brand, the microcode the system
// gives for the processor that runs, whether a hypervisor is there, and
// on a hybrid processor the kind of its core ("" elsewhere).
ProcessorIdentity IdentityOf(const SystemProfile& profile, const std::string& microcode, bool hypervisor,
                             const std::string& coreType = "");

// This invocation as a line of its processor's history: the kernels, and
// the methods' rows that ran to their end, with this program's methods'
// build.
HistoryEntry EntryOf(const Report& report, const ProcessorIdentity& identity, const std::string& time);
