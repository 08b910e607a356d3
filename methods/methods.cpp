// The table of methods, and what decides which of them run here.
#include <cpuid.h>

#include <random>

#include "method.h"

// Joins the separately defined method records into one table, searched by name, and works out the
// processor flags that a record's supported test receives. QueryCpuFeatures gathers the raw
// register words and leaves their meaning to DecodeCpuFeatures. FillRandomOperands sets a, b and
// m, which a method's prepare step must then convert before a timed run.
extern const Method kX87Method, kDivMethod, kInt128Method, kBarrettMethod, kMontgomeryMethod, kShoupMethod, kFmaMethod,
    kIfmaMethod;

const std::vector<Method>& Methods() {
    // Built on the first call and kept until exit, so the pointers FindMethod returns into it stay
    // valid.
    static const std::vector<Method> methods = {kX87Method,        kDivMethod,   kInt128Method, kBarrettMethod,
                                                kMontgomeryMethod, kShoupMethod, kFmaMethod,    kIfmaMethod};
    return methods;
}

const MethodVariant* ChosenVariant(const Method& method, const CpuFeatures& cpu) {
    for (const MethodVariant& variant : method.variants)
        if (variant.supported(cpu)) return &variant;
    return nullptr;
}

const Method* FindMethod(const std::string& name) {
    for (const Method& method : Methods())
        if (name == method.name) return &method;
    return nullptr;
}

CpuFeatures DecodeCpuFeatures(std::uint32_t leaf1Ecx, std::uint32_t leaf7Ebx, std::uint64_t xcr0) {
    const auto bit = [](std::uint64_t word, int n) { return ((word >> n) & 1) != 0; };
    // The OS saves XMM and YMM (bits 1, 2), and the opmask and both halves
    // of the ZMM registers (bits 5, 6, 7); without OSXSAVE, XCR0 is unknown.
    const bool osxsave = bit(leaf1Ecx, 27);
    const bool ymmState = osxsave && bit(xcr0, 1) && bit(xcr0, 2);
    const bool zmmState = ymmState && bit(xcr0, 5) && bit(xcr0, 6) && bit(xcr0, 7);
    CpuFeatures features;
    features.bmi2 = bit(leaf7Ebx, 8);
    features.avx2 = ymmState && bit(leaf1Ecx, 28) && bit(leaf1Ecx, 12) && bit(leaf7Ebx, 5);
    features.avx512f = zmmState && bit(leaf7Ebx, 16);
    features.avx512ifma = features.avx512f && bit(leaf7Ebx, 21);
    return features;
}

CpuFeatures QueryCpuFeatures() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Without leaf 7 every flag stays false.
    if (__get_cpuid_max(0, nullptr) < 7) return {};
    __cpuid(1, eax, ebx, ecx, edx);
    const std::uint32_t leaf1Ecx = ecx;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const std::uint32_t leaf7Ebx = ebx;
    std::uint64_t xcr0 = 0;
    // XGETBV raises an invalid-opcode fault unless the OS has set OSXSAVE, so the bit is tested
    // first.
    if ((leaf1Ecx >> 27) & 1) {
        std::uint32_t low, high;
        asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        xcr0 = (std::uint64_t{high} << 32) | low;
    }
    return DecodeCpuFeatures(leaf1Ecx, leaf7Ebx, xcr0);
}

void FillRandomOperands(MethodOperands& operands, std::uint64_t m, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    // Both bounds are inclusive, hence m - 1: m = 7 draws 0 to 6. m must not be 0, which would
    // wrap to the full 64-bit range.
    std::uniform_int_distribution<std::uint64_t> below(0, m - 1);
    operands.m = m;
    // Fills all eight lanes, however few the method uses.
    for (int lane = 0; lane < kMaxLanes; ++lane) {
        operands.a[lane] = below(random);
        operands.b[lane] = below(random);
    }
}
