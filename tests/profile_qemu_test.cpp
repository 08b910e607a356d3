// The real profile code on emulated processors: profile-dump runs under
// qemu-user with a CPU model whose CPUID answers are known, and what it
// prints is compared with what that model reports.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

// Starts the dump helper under the emulator once per CPU model, splits its output into a
// name-to-value map and looks up the fields that model's case lists. Fields a case does not list
// go unchecked, so a case names just what its CPU settings determine. Values are compared as text,
// which ties the expectations to the helper's number formats.
std::map<std::string, std::string> Fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        // Splits at the first equals sign, so a value may contain more of them. Nothing is
        // trimmed, which keeps the leading blanks of "  Spaced brand"; a name that occurs twice
        // keeps its last value.
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

// The cpu text goes to the emulator's -cpu option and may carry properties after a comma. The
// separate name becomes part of the test's name, where such punctuation is not allowed.
struct ModelCase {
    const char* name;
    const char* cpu;
    bool staticHelper;
    std::map<std::string, std::string> expected;
};

// The family, model and stepping here are the parts of signature 0x00060fb1: stepping 1, model 11,
// family 15, extended model 6. It must stay above kModels, whose initialisers copy it.
const std::map<std::string, std::string> kQemu64Signature = {{"VendorText", "AuthenticAMD"},
                                                             {"Family", "15"},
                                                             {"Model", "11"},
                                                             {"Stepping", "1"},
                                                             {"ExtendedFamily", "0"},
                                                             {"ExtendedModel", "6"},
                                                             {"ProcessorType", "0"},
                                                             {"BrandIndex", "0"},
                                                             {"HasFpu", "1"},
                                                             {"HasSse", "1"},
                                                             {"HasSse2", "1"},
                                                             {"HasSse3", "1"},
                                                             {"HasMmx", "1"},
                                                             {"HasHtt", "0"},
                                                             {"HasLongMode", "1"},
                                                             {"Has3DNow", "0"},
                                                             {"Has3DNowExt", "0"}};

// Takes base by value, so overriding an entry changes only the copy and the shared signature stays
// intact for the next case.
std::map<std::string, std::string> With(std::map<std::string, std::string> base,
                                        const std::map<std::string, std::string>& more) {
    for (const auto& [key, value] : more) base[key] = value;
    return base;
}

// The variants move the leaf limits. With xlevel=0x80000002 just one brand leaf is left, so the
// text stops after 16 characters, at "QEMU Virtual CPU". With level=1 the descriptors are zero,
// and with level=0 the signature and its flags are zero too, while long mode and the brand survive
// because extended leaves have a limit of their own.
const ModelCase kModels[] = {
    {"Westmere",
     "Westmere",
     false,
     {{"VendorText", "GenuineIntel"},
      {"BrandText", "Westmere E56xx/L56xx/X56xx (Nehalem-C)"},
      {"Family", "6"},
      {"Model", "12"},
      {"Stepping", "1"},
      {"ExtendedFamily", "0"},
      {"ExtendedModel", "2"},
      {"ProcessorType", "0"},
      {"HasFpu", "1"},
      {"HasSse", "1"},
      {"HasSse2", "1"},
      {"HasSse3", "1"},
      {"HasMmx", "1"},
      {"HasHtt", "0"},
      {"HasLongMode", "1"},
      {"Has3DNow", "0"},
      {"Has3DNowExt", "0"},
      {"CacheDescriptors", "00000001 00000000 0000004d 002c307d"},
      {"HighestStandardLeaf", "11"},
      {"ExtendedLeafCount", "8"}}},
    {"Qemu64", "qemu64", false,
     With(kQemu64Signature, {{"BrandText", "QEMU Virtual CPU version 2.5+"},
                             {"CacheDescriptors", "00000000 00000000 00000000 00000000"},
                             {"HighestStandardLeaf", "13"},
                             {"ExtendedLeafCount", "10"}})},
    {"BrandFromOneLeaf", "qemu64,xlevel=0x80000002", false,
     With(kQemu64Signature, {{"BrandText", "QEMU Virtual CPU"}, {"ExtendedLeafCount", "2"}})},
    {"SpacedBrand", "qemu64,model-id=  Spaced brand", false, With(kQemu64Signature, {{"BrandText", "  Spaced brand"}})},
    {"Level1", "qemu64,level=1", false,
     With(kQemu64Signature,
          {{"HighestStandardLeaf", "1"}, {"CacheDescriptors", "00000000 00000000 00000000 00000000"}})},
    {"Level0",
     "qemu64,level=0",
     true,
     {{"VendorText", "AuthenticAMD"},
      {"HighestStandardLeaf", "0"},
      {"Family", "0"},
      {"Model", "0"},
      {"Stepping", "0"},
      {"ExtendedModel", "0"},
      {"LogicalProcessorCount", "0"},
      {"HasFpu", "0"},
      {"HasSse2", "0"},
      {"HasSse3", "0"},
      {"HasMmx", "0"},
      {"HasHtt", "0"},
      {"CacheDescriptors", "00000000 00000000 00000000 00000000"},
      {"BrandText", "QEMU Virtual CPU version 2.5+"},
      {"HasLongMode", "1"},
      {"ExtendedLeafCount", "10"}}},
};

// GoogleTest finds this by argument-dependent lookup and shows the CPU text in its messages
// instead of the structure's bytes.
void PrintTo(const ModelCase& model, std::ostream* out) { *out << model.cpu; }

class EmulatedProcessorTest : public testing::TestWithParam<ModelCase> {};

TEST_P(EmulatedProcessorTest, ProfileShowsWhatTheModelReports) {
    const ModelCase& model = GetParam();
    // No "leaves" argument is given, so the helper prints the profile.
    const ProcessResult dump =
        RunProcess({QEMU_X86_64, "-cpu", model.cpu, model.staticHelper ? PROFILE_DUMP_STATIC : PROFILE_DUMP});
    ASSERT_EQ(dump.exitStatus, 0) << dump.out << dump.err;
    const auto fields = Fields(dump.out);
    for (const auto& [key, value] : model.expected) {
        const auto found = fields.find(key);
        // A field that was never printed is reported apart from one with an empty value, and the
        // assertion stops the test before found is dereferenced.
        ASSERT_NE(found, fields.end()) << key << " missing from:\n" << dump.out;
        EXPECT_EQ(found->second, value) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, EmulatedProcessorTest, testing::ValuesIn(kModels),
                         [](const testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

}  // namespace
