/*
 * Runs CPUID through inline assembly, EAX carrying the leaf in and a result out.
 */
#include "system_profile.h"

void QueryCpuid(std::uint32_t& eax, std::uint32_t& ebx, std::uint32_t& ecx, std::uint32_t& edx) {
    asm volatile("cpuid" : "+a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx));
}
