// SystemProfile built from tables of CPUID leaves and fixed machine facts
// (fake_platform.cpp stands in for CPUID and the operating system).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "profile_display.h"
#include "system_profile.h"

namespace {

// Installs a FakePlatform as the shared Fake() state, then constructs a SystemProfile, whose
// constructor reads CPUID leaves and machine facts from it. The tests then check the profile's
// fields and, in Fake().queried, which leaves were asked for and in what order. Each Build
// replaces the whole shared state, so results read from Fake() belong to the latest build and must
// be checked before the next. Fields gathers the CPUID-fed part into one comparable value for the
// table of whole processors.
std::unique_ptr<SystemProfile> Build(const FakePlatform& platform) {
    Fake() = platform;
    return std::make_unique<SystemProfile>();
}

// For tests that care about CPUID alone: the other machine facts keep FakePlatform's defaults. A
// table may omit a leaf that is asked for; the Qemu64 case has no leaf 2 and expects zero
// descriptors.
std::unique_ptr<SystemProfile> Build(const LeafTable& leaves) {
    FakePlatform platform;
    platform.leaves = leaves;
    return Build(platform);
}

// Every field that CPUID feeds, for comparing a whole profile at once.
struct CpuidFields {
    std::string vendor;
    std::string brand;
    // The order of the members is part of the contract: Fields and the expected rows of
    // kProcessors fill them by position.
    std::uint32_t family, model, stepping, extendedFamily, extendedModel, processorType;
    std::uint32_t brandIndex, logicalProcessorCount, initialApicId;
    std::uint32_t fpu, sse, sse2, sse3, longMode, mmx, htt, threeDNow, threeDNowExt;
    std::uint32_t descriptors[4];
    std::int32_t highestStandardLeaf, extendedLeafCount;

    // The defaulted comparison covers each member, the descriptor array element by element, so a
    // member added later is compared without further work.
    bool operator==(const CpuidFields&) const = default;
};

// Values go in by position, and most are 32-bit numbers, so two swapped lines would still compile
// and put a flag under the wrong name.
CpuidFields Fields(const SystemProfile& p) {
    return {p.VendorText,
            p.BrandText,
            p.Family,
            p.Model,
            p.Stepping,
            p.ExtendedFamily,
            p.ExtendedModel,
            p.ProcessorType,
            p.BrandIndex,
            p.LogicalProcessorCount,
            p.InitialApicId,
            p.HasFpu,
            p.HasSse,
            p.HasSse2,
            p.HasSse3,
            p.HasLongMode,
            p.HasMmx,
            p.HasHtt,
            p.Has3DNow,
            p.Has3DNowExt,
            {p.CacheDescriptors[0], p.CacheDescriptors[1], p.CacheDescriptors[2], p.CacheDescriptors[3]},
            p.HighestStandardLeaf,
            p.ExtendedLeafCount};
}

// Lets a failed comparison show both profiles in readable form. The descriptors are printed in
// hex, and the stream is set back to decimal before the leaf counts, since std::hex stays in force
// until changed.
std::ostream& operator<<(std::ostream& out, const CpuidFields& f) {
    return out << "vendor '" << f.vendor << "' brand '" << f.brand << "' family " << f.family << " model " << f.model
               << " stepping " << f.stepping << " ext family " << f.extendedFamily << " ext model " << f.extendedModel
               << " type " << f.processorType << " brand index " << f.brandIndex << " logical "
               << f.logicalProcessorCount << " apic " << f.initialApicId << " fpu/sse/sse2/sse3 " << f.fpu << f.sse
               << f.sse2 << f.sse3 << " lm/mmx/htt " << f.longMode << f.mmx << f.htt << " 3dnow/ext " << f.threeDNow
               << f.threeDNowExt << " descriptors " << std::hex << f.descriptors[0] << ' ' << f.descriptors[1] << ' '
               << f.descriptors[2] << ' ' << f.descriptors[3] << std::dec << " leaves " << f.highestStandardLeaf << '/'
               << f.extendedLeafCount;
}

// Registers are listed EAX, EBX, ECX, EDX, while the text is read EBX, EDX, ECX; that is why
// "ntel" stands before "ineI". EAX 0 says that no standard leaf after 0 exists, so tests that use
// this unchanged never reach leaves 1 and 2.
const CpuidRegisters kIntelVendor{0, Chars("Genu"), Chars("ntel"), Chars("ineI")};

// ---- Real processors, leaf by leaf as they answer ------------------------

struct ProcessorCase {
    const char* name;
    LeafTable leaves;
    CpuidFields expected;
};

// Worked from the first row: signature 0x000206c1 is stepping 1, model 12, family 6, extended
// model 2, and 0x74736557 read from its low byte spells "West". In the last row, EBX 0x01020800
// gives APIC id 1 and 2 logical processors, and the top digit of 0xebd3fbff sets both 3DNow! flags
// and long mode.
const ProcessorCase kProcessors[] = {
    {"Westmere",  // qemu's Westmere model
     {{0x00000000, {0x0000000b, 0x756e6547, 0x6c65746e, 0x49656e69}},
      {0x00000001, {0x000206c1, 0x00000800, 0x82982203, 0x078bfbfd}},
      {0x00000002, {0x00000001, 0x00000000, 0x0000004d, 0x002c307d}},
      {0x80000000, {0x80000008, 0x756e6547, 0x6c65746e, 0x49656e69}},
      {0x80000001, {0x000206c1, 0x00000000, 0x00000001, 0x20100800}},
      {0x80000002, {0x74736557, 0x6572656d, 0x36354520, 0x4c2f7878}},
      {0x80000003, {0x78783635, 0x3635582f, 0x28207878, 0x6168654e}},
      {0x80000004, {0x2d6d656c, 0x00002943, 0x00000000, 0x00000000}}},
     {"GenuineIntel",
      "Westmere E56xx/L56xx/X56xx (Nehalem-C)",
      6,
      12,
      1,
      0,
      2,
      0,
      0,
      0,
      0,
      1,
      1,
      1,
      1,
      1,
      1,
      0,
      0,
      0,
      {0x00000001, 0x00000000, 0x0000004d, 0x002c307d},
      11,
      8}},
    {"Qemu64",  // qemu's default 64-bit model
     {{0x00000000, {0x0000000d, 0x68747541, 0x444d4163, 0x69746e65}},
      {0x00000001, {0x00060fb1, 0x00000800, 0x80002001, 0x078bfbfd}},
      {0x80000000, {0x8000000a, 0x68747541, 0x444d4163, 0x69746e65}},
      {0x80000001, {0x00060fb1, 0x00000000, 0x00000005, 0x2193fbfd}},
      {0x80000002, {0x554d4551, 0x72695620, 0x6c617574, 0x55504320}},
      {0x80000003, {0x72657620, 0x6e6f6973, 0x352e3220, 0x0000002b}}},
     {"AuthenticAMD",
      "QEMU Virtual CPU version 2.5+",
      15,
      11,
      1,
      0,
      6,
      0,
      0,
      0,
      0,
      1,
      1,
      1,
      1,
      1,
      1,
      0,
      0,
      0,
      {0, 0, 0, 0},
      13,
      10}},
    {"XeonVirtualMachine",  // the machine these tests were written on
     {{0x00000000, {0x00000024, 0x756e6547, 0x6c65746e, 0x49656e69}},
      {0x00000001, {0x000a0671, 0x00020800, 0xfffa3203, 0x1f8bfbff}},
      {0x00000002, {0x00feff01, 0x000000f0, 0x00000000, 0x00000000}},
      {0x80000000, {0x80000008, 0x00000000, 0x00000000, 0x00000000}},
      {0x80000001, {0x00000000, 0x00000000, 0x00000121, 0x2c100800}},
      {0x80000002, {0x65746e49, 0x2952286c, 0x6f655820, 0x2952286e}},
      {0x80000003, {0x6f725020, 0x73736563, 0x0000726f, 0x00000000}}},
     {"GenuineIntel",
      "Intel(R) Xeon(R) Processor",
      6,
      7,
      1,
      0,
      10,
      0,
      0,
      2,
      0,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      0,
      0,
      {0x00feff01, 0x000000f0, 0, 0},
      36,
      8}},
    {"MadeUpAmdWith3DNow",  // not a capture: no table above has 3DNow! or its extensions
     {{0x00000000, {0x00000001, 0x68747541, 0x444d4163, 0x69746e65}},
      {0x00000001, {0x00020fb1, 0x01020800, 0x00000001, 0x178bfbff}},
      {0x80000000, {0x80000018, 0x68747541, 0x444d4163, 0x69746e65}},
      {0x80000001, {0x00020fb1, 0x00000000, 0x00000001, 0xebd3fbff}},
      {0x80000002, {Chars("AMD "), Chars("Athl"), Chars("on(t"), Chars("m) 6")}},
      {0x80000003, {Chars("4 X2"), Chars(" Dua"), Chars("l Co"), Chars("re P")}},
      {0x80000004, {Chars("roce"), Chars("ssor"), Chars(" 380"), Chars("0+\0\0")}}},
     {"AuthenticAMD",
      "AMD Athlon(tm) 64 X2 Dual Core Processor 3800+",
      15,
      11,
      1,
      0,
      2,
      0,
      0,
      2,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      {0, 0, 0, 0},
      1,
      24}},
};

void PrintTo(const ProcessorCase& processor, std::ostream* out) { *out << processor.name; }

class RealProcessorTest : public testing::TestWithParam<ProcessorCase> {};

TEST_P(RealProcessorTest, DecodesEveryField) {
    const auto profile = Build(GetParam().leaves);
    EXPECT_EQ(Fields(*profile), GetParam().expected);
    // The log holds the leaves this build asked for. They must stay within the ranges that
    // profile-dump's "leaves" mode prints, or a captured table would lack rows the profile reads.
    for (std::uint32_t leaf : Fake().queried) {
        const bool standard = leaf <= 2;
        const bool extended = leaf >= 0x80000000 && leaf <= 0x80000004;
        EXPECT_TRUE(standard || extended) << "asked for leaf " << std::hex << leaf;
    }
}

INSTANTIATE_TEST_SUITE_P(Processors, RealProcessorTest, testing::ValuesIn(kProcessors),
                         [](const testing::TestParamInfo<ProcessorCase>& info) { return info.param.name; });

// ---- Gates: which leaves are asked for -----------------------------------

TEST(ProfileGates, StandardLeavesFollowTheSignedHighestLeaf) {
    // One limit from leaf 0 opens two gates: leaf 1 needs at least 1, leaf 2 at least 2. The
    // queried list is exact in content and order, and leaf 0x80000000 is asked for whatever the
    // standard limit is.
    struct Case {
        std::uint32_t highest;
        bool readsSignature, readsDescriptors;
        std::vector<std::uint32_t> queried;
    };
    // A limit of 0x16 reads no more than 2 does. The last row is negative once stored as a signed
    // number, so it acts as a limit below 1 and both leaves stay unread.
    const Case cases[] = {
        {0, false, false, {0, 0x80000000}},          {1, true, false, {0, 1, 0x80000000}},
        {2, true, true, {0, 1, 2, 0x80000000}},      {0x16, true, true, {0, 1, 2, 0x80000000}},
        {0x80000005, false, false, {0, 0x80000000}},  // negative as a signed number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("highest standard leaf " + std::to_string(c.highest));
        CpuidRegisters vendor = kIntelVendor;
        vendor.eax = c.highest;
        // Leaves 1 and 2 are in the table for each case, even where they must not be read. Their
        // values are non-zero in all the fields checked below, so a read past the gate would show
        // up as more than an extra query.
        const auto p = Build(LeafTable{
            {0, vendor}, {1, {0x00A50F12, 0xFF08AA07, 0x00000001, 0xFFFFFFFF}}, {2, {0x11, 0x22, 0x33, 0x44}}});
        EXPECT_EQ(Fake().queried, c.queried);
        EXPECT_STREQ(p->VendorText, "GenuineIntel");
        EXPECT_EQ(p->HighestStandardLeaf, static_cast<std::int32_t>(c.highest));
        EXPECT_EQ(p->Stepping, c.readsSignature ? 2u : 0u);
        EXPECT_EQ(p->InitialApicId, c.readsSignature ? 0xFFu : 0u);
        const std::uint32_t flag = c.readsSignature ? 1 : 0;
        // EDX is all ones and ECX has bit 0 set, so the six flags are 1 together when leaf 1 is
        // read and 0 together when it is not.
        EXPECT_EQ((std::vector{p->HasFpu, p->HasMmx, p->HasSse, p->HasSse2, p->HasSse3, p->HasHtt}),
                  std::vector<std::uint32_t>(6, flag));
        EXPECT_EQ(p->CacheDescriptors[0], c.readsDescriptors ? 0x11u : 0u);
        EXPECT_EQ(p->CacheDescriptors[3], c.readsDescriptors ? 0x44u : 0u);
    }
}

TEST(ProfileGates, ExtendedLeavesFollowTheExtendedLeafCount) {
    // The three parts fill 48 bytes with no zero among them, so the end of the full brand text has
    // to come from the profile and not from the processor.
    const CpuidRegisters brand1{Chars("Brd1"), Chars("abcd"), Chars("efgh"), Chars("ijkl")};
    const CpuidRegisters brand2{Chars("Brd2"), Chars("mnop"), Chars("qrst"), Chars("uvwx")};
    const CpuidRegisters brand3{Chars("Brd3"), Chars("ABCD"), Chars("EFGH"), Chars("IJKL")};
    // Sits at leaf 0x80000005, just past the last brand leaf, so that reading one leaf too many
    // would add visible text to the brand.
    const CpuidRegisters beyond{Chars("NotM"), Chars("eNot"), Chars("MeNo"), Chars("tMe!")};
    struct Case {
        std::uint32_t eax;
        std::int32_t count;
        std::uint32_t flags;
        std::string brand;
        std::uint32_t lastQueried;
    };
    // The first row answers below the extended range and must count as 0 leaves, just like
    // 0x80000000 itself. The last row shows that count and reads part ways: 8 leaves are reported,
    // but nothing after 0x80000004 is asked for.
    const Case cases[] = {
        {0x7FFFFFFF, 0, 0, "", 0x80000000},
        {0x80000000, 0, 0, "", 0x80000000},
        {0x80000001, 1, 1, "", 0x80000001},
        {0x80000002, 2, 1, "Brd1abcdefghijkl", 0x80000002},
        {0x80000003, 3, 1, "Brd1abcdefghijklBrd2mnopqrstuvwx", 0x80000003},
        {0x80000004, 4, 1, "Brd1abcdefghijklBrd2mnopqrstuvwxBrd3ABCDEFGHIJKL", 0x80000004},
        {0x80000008, 8, 1, "Brd1abcdefghijklBrd2mnopqrstuvwxBrd3ABCDEFGHIJKL", 0x80000004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("leaf 0x80000000 EAX " + std::to_string(c.eax));
        // EDX 0xE0000000 sets bits 29, 30 and 31: long mode, the 3DNow! extensions and 3DNow!. All
        // three flags therefore follow the one gate on leaf 0x80000001.
        const auto p = Build(LeafTable{{0, kIntelVendor},
                                       {0x80000000, {c.eax, 0, 0, 0}},
                                       {0x80000001, {0, 0, 0, 0xE0000000}},
                                       {0x80000002, brand1},
                                       {0x80000003, brand2},
                                       {0x80000004, brand3},
                                       {0x80000005, beyond}});
        std::vector<std::uint32_t> queried = {0};
        // The expected list has no leaves 1 and 2 because kIntelVendor reports 0 as its highest
        // leaf. It starts with 0 and then runs from 0x80000000 up to the case's last leaf.
        for (std::uint32_t leaf = 0x80000000; leaf <= c.lastQueried; ++leaf) queried.push_back(leaf);
        EXPECT_EQ(Fake().queried, queried);
        EXPECT_EQ(p->ExtendedLeafCount, c.count);
        EXPECT_EQ((std::vector{p->HasLongMode, p->Has3DNowExt, p->Has3DNow}), std::vector<std::uint32_t>(3, c.flags));
        EXPECT_EQ(p->BrandText, c.brand);
    }
}

// ---- Texts ----------------------------------------------------------------

TEST(ProfileTexts, AZeroByteEndsItsRegistersContribution) {
    for (int zeroAt = 0; zeroAt < 4; ++zeroAt) {
        SCOPED_TRACE("zero byte at " + std::to_string(zeroAt));
        char first[5] = "WXYZ";
        first[zeroAt] = '\0';
        std::uint32_t ebx = 0;
        // Packs the characters lowest byte first, as CPUID returns text. The cast through an
        // unsigned byte keeps a negative char from spreading ones into the higher bytes.
        for (int i = 0; i < 4; ++i) ebx |= std::uint32_t(std::uint8_t(first[i])) << (8 * i);
        // With the zero at 3 the top byte is the zero itself, so there is no room for a byte after
        // it.
        ebx |= zeroAt < 3 ? std::uint32_t{'q'} << 24 : 0;  // a byte after the zero, dropped

        // A zero ends only its own register and the next one still adds its text. With the zero at
        // 1 the vendor is "W" plus "89ab" from EDX plus "cdef" from ECX. In the brand leaf the
        // zero EBX adds nothing, and neither does EDX, whose first byte is zero.
        const auto p = Build(LeafTable{{0, {0, ebx, Chars("cdef"), Chars("89ab")}},
                                       {0x80000000, {0x80000002, 0, 0, 0}},
                                       {0x80000002, {ebx, 0, Chars("  x "), Chars("\0yz!")}}});
        const std::string kept = std::string("WXYZ").substr(0, zeroAt);
        EXPECT_EQ(p->VendorText, kept + "89abcdef");
        EXPECT_EQ(p->BrandText, kept + "  x ");
    }
}

TEST(ProfileTexts, LeadingAndTrailingSpacesAreKept) {
    // The first register, 0x70532020, is two blanks and "Sp" from its low byte up. The two empty
    // leaves are within the limit and get read, but their zero registers add no text.
    const auto p = Build(LeafTable{{0, kIntelVendor},
                                   {0x80000000, {0x80000004, 0, 0, 0}},
                                   {0x80000002, {0x70532020, 0x64656361, 0x61726220, 0x0000646e}},
                                   {0x80000003, {}},
                                   {0x80000004, {}}});
    EXPECT_STREQ(p->BrandText, "  Spaced brand");

    const auto q = Build(LeafTable{{0, kIntelVendor},
                                   {0x80000000, {0x80000002, 0, 0, 0}},
                                   {0x80000002, {Chars("   E"), Chars("nds "), Chars("    "), Chars("  \0\0")}}});
    // Seven blanks follow "Ends": one from the second register, four from the third and two from
    // the last, before its zero bytes.
    EXPECT_STREQ(q->BrandText, "   Ends       ");
}

// ---- Bit fields and machine facts ----------------------------------------

TEST(ProfileFields, SignatureFieldsAreStoredApartAndUncombined) {
    // Splits 0x00A50F12 into extended family 0x0A, extended model 5, type 0, family 15, model 1
    // and stepping 2. Adding 10 to the family or folding 5 into the model is left to DisplayFamily
    // and DisplayModel, which turn these same parts into 25 and 81.
    const auto p = Build(LeafTable{{0, {1, 0, 0, 0}}, {1, {0x00A50F12, 0, 0, 0}}});
    EXPECT_EQ(p->ExtendedFamily, 10u);
    EXPECT_EQ(p->ExtendedModel, 5u);
    EXPECT_EQ(p->ProcessorType, 0u);
    EXPECT_EQ(p->Family, 15u);
    EXPECT_EQ(p->Model, 1u);
    EXPECT_EQ(p->Stepping, 2u);
}

TEST(ProfileFields, ProcessorCountKeepsTheLow8Bits) {
    // Chosen around the one-byte wrap: 256 becomes 0, 257 becomes 1, and 1000 - 3 * 256 is 232.
    // SystemInfo keeps the full number in each case.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 1}, {255, 255}, {256, 0}, {257, 1}, {1000, 232}};
    for (auto [processors, expected] : cases) {
        FakePlatform platform;
        platform.processors = processors;
        const auto p = Build(platform);
        EXPECT_EQ(p->ProcessorCount, expected) << processors << " processors";
        EXPECT_EQ(p->SystemInfo.dwNumberOfProcessors, processors);
    }
}

TEST(ProfileFields, MemoryIsWholeMiBOfWhichTheLow32BitsAreKept) {
    // One byte short of a MiB rounds down to 0, and the odd 12345 bytes above 24 GiB vanish: 24 *
    // 1024 = 24576. In the last row 2^52 bytes are 2^32 MiB, which falls out of a 32-bit field and
    // leaves the 5.
    const std::pair<std::uint64_t, std::uint32_t> cases[] = {
        {(std::uint64_t{1} << 20) - 1, 0},
        {std::uint64_t{1} << 20, 1},
        {(std::uint64_t{24} << 30) + 12345, 24576},
        {(std::uint64_t{1} << 52) + (std::uint64_t{5} << 20) + 7, 5},
    };
    for (auto [bytes, mib] : cases) {
        FakePlatform platform;
        platform.totalPhysicalBytes = bytes;
        // The temporary unique_ptr lives to the end of the full expression, so the field is read
        // before the profile is destroyed.
        EXPECT_EQ(Build(platform)->TotalPhysicalMiB, mib) << bytes << " bytes";
    }
}

TEST(ProfileFields, VersionRecordIsFilledWithItsSizeSetTo148) {
    FakePlatform platform;
    platform.versionMajor = 6;
    platform.versionMinor = 18;
    platform.versionBuild = 44;
    const auto p = Build(platform);
    // The size is checked twice: as the fake platform saw it when asked for the version, and as it
    // stands in the finished record. 148 is five 4-byte members plus 128 characters of text.
    EXPECT_EQ(Fake().versionSizeSeen, 148u);
    EXPECT_EQ(p->VersionInfo.dwOSVersionInfoSize, 148u);
    EXPECT_EQ(p->VersionInfo.dwMajorVersion, 6u);
    EXPECT_EQ(p->VersionInfo.dwMinorVersion, 18u);
    EXPECT_EQ(p->VersionInfo.dwBuildNumber, 44u);
}

// The family and model as people quote them (Intel SDM 3.4.1.1).
TEST(ProfileDisplay, FamilyAndModelCombineOnlyFor6And15) {
    struct Case {
        std::uint32_t family, extendedFamily, model, extendedModel, displayFamily, displayModel;
    };
    // Family 6 takes the extended model as the upper four bits, 10 * 16 + 7 = 167, while its
    // family stays 6. Family 15 does the same, 5 * 16 + 1 = 81, and also adds the extended family,
    // 15 + 10 = 25. Family 5 ignores both extended fields even though they are non-zero.
    const Case cases[] = {
        {6, 0, 7, 10, 6, 167},    // this machine's Xeon
        {15, 10, 1, 5, 25, 81},   // family 15 adds the extended family
        {15, 0, 11, 6, 15, 107},  // qemu64
        {5, 3, 8, 3, 5, 8},       // neither: nothing is combined
    };
    for (const Case& c : cases) {
        // Constructed directly, so it starts from whatever platform Fake() holds at that point.
        // The assignments below replace the four fields the cases describe, so the expected
        // numbers don't depend on earlier tests.
        SystemProfile profile;
        profile.Family = c.family;
        profile.ExtendedFamily = c.extendedFamily;
        profile.Model = c.model;
        profile.ExtendedModel = c.extendedModel;
        EXPECT_EQ(DisplayFamily(profile), c.displayFamily);
        EXPECT_EQ(DisplayModel(profile), c.displayModel);
    }
}

}  // namespace
