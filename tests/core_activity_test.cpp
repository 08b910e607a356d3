// What the system says of the core: fake /proc and /sys trees, and fake
// answers of the Windows calls, each giving its warning.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analysis.h"
#include "core_activity.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Kinds(const std::vector<Warning>& warnings) {
    std::vector<std::string> kinds;
    for (const Warning& warning : warnings) kinds.push_back(warning.kind);
    return kinds;
}

// A fake root with processors 0 to 3, 1 and 3 the SMT siblings of 0 and 2,
// whose /proc files the test rewrites between two readings.
class FakeProc {
public:
    FakeProc() : root_(fs::temp_directory_path() / ("test64-proc-" + std::to_string(std::random_device{}()))) {
        for (int cpu = 0; cpu < 4; ++cpu) {
            const fs::path topology = root_ / ("sys/devices/system/cpu/cpu" + std::to_string(cpu)) / "topology";
            fs::create_directories(topology);
            std::ofstream(topology / "thread_siblings_list")
                << (cpu % 2 == 0 ? cpu : cpu - 1) << "-" << (cpu | 1) << "\n";
        }
        fs::create_directories(root_ / "proc/pressure");
    }
    ~FakeProc() { fs::remove_all(root_); }

    // user nice system idle iowait irq softirq steal, for every processor alike
    // but processor 1, which gets its own.
    void Stat(const std::string& everyCpu, const std::string& cpu1) const {
        std::ofstream stat(root_ / "proc/stat");
        stat << "cpu  1 2 3 4 5 6 7 8 0 0\n";
        for (int cpu = 0; cpu < 4; ++cpu) stat << "cpu" << cpu << " " << (cpu == 1 ? cpu1 : everyCpu) << " 0 0\n";
        stat << "intr 12345\nctxt 999\n";
    }
    void Pressure(unsigned long long someTotal) const {
        std::ofstream(root_ / "proc/pressure/cpu") << "some avg10=0.00 avg60=0.00 avg300=0.00 total=" << someTotal
                                                   << "\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
    }
    CoreActivity Read(unsigned cpu) const { return ReadProcActivity(root_.string(), cpu); }
    const fs::path& Root() const { return root_; }

private:
    fs::path root_;
};

TEST(CoreActivity, ABusySiblingStealAndPressureEachWarn) {
    const FakeProc proc;
    proc.Stat("100 0 50 1000 0 0 0 0", "100 0 50 1000 0 0 0 0");
    proc.Pressure(1'000'000);
    const CoreActivity before = proc.Read(0);
    EXPECT_EQ(before.siblings, std::vector<unsigned>{1});
    // Over 200 ticks: the sibling worked 150 of them, processor 0 lost 10 to
    // steal, and tasks waited 0.3 s of the 1 s.
    proc.Stat("110 0 60 1170 0 0 0 10", "200 0 100 1050 0 0 0 0");
    proc.Pressure(1'300'000);
    const ActivityDuring during = Between(before, proc.Read(0), 1.0);
    ASSERT_TRUE(during.siblingBusy && during.steal && during.pressure);
    EXPECT_DOUBLE_EQ(*during.siblingBusy, 0.75);
    EXPECT_DOUBLE_EQ(*during.steal, 0.05);
    EXPECT_DOUBLE_EQ(*during.pressure, 0.3);
    const std::vector<Warning> warnings = ActivityWarnings(during, 202);
    EXPECT_EQ(Kinds(warnings), (std::vector<std::string>{"sibling_busy", "steal", "cpu_pressure"}));
    EXPECT_NE(warnings[0].message.find("processor 0's SMT sibling (processor 1) was busy 75%"), std::string::npos)
        << warnings[0].message;
    EXPECT_NE(warnings[1].message.find("5.0% of processor 0's time"), std::string::npos) << warnings[1].message;

    // A quiet stretch of the same machine warns of nothing.
    const CoreActivity quietBefore = proc.Read(0);
    proc.Stat("120 0 70 1560 0 0 0 10", "201 0 101 1448 0 0 0 0");
    proc.Pressure(1'310'000);
    EXPECT_TRUE(ActivityWarnings(Between(quietBefore, proc.Read(0), 1.0), 202).empty());
}

TEST(CoreActivity, NoSiblingsNoFilesAndPreemptions) {
    FakeProc proc;
    // A processor alone on its core: no sibling, so no sibling warning.
    std::ofstream(proc.Root() / "sys/devices/system/cpu/cpu2/topology/thread_siblings_list") << "2\n";
    proc.Stat("100 0 50 1000 0 0 0 0", "100 0 50 1000 0 0 0 0");
    const CoreActivity before = proc.Read(2);
    proc.Stat("100 0 50 1200 0 0 0 0", "300 0 50 1000 0 0 0 0");
    const ActivityDuring during = Between(before, proc.Read(2), 1.0);
    EXPECT_TRUE(during.siblings.empty());
    EXPECT_FALSE(during.siblingBusy);
    EXPECT_TRUE(ActivityWarnings(during, 202).empty());

    // A system without these files (an old kernel, a container) gives nothing.
    const CoreActivity none = ReadProcActivity("/nonexistent-test64-root", 0);
    EXPECT_TRUE(none.siblings.empty());
    EXPECT_FALSE(none.steal || none.pressureMicroseconds);

    // 21 involuntary switches in 202 runs warn; 20 do not.
    ActivityDuring preempted;
    preempted.involuntarySwitches = 21;
    EXPECT_EQ(Kinds(ActivityWarnings(preempted, 202)), std::vector<std::string>{"preempted"});
    preempted.involuntarySwitches = 20;
    EXPECT_TRUE(ActivityWarnings(preempted, 202).empty());
}

TEST(CoreActivity, CpuListsAsLinuxWritesThem) {
    EXPECT_EQ(ParseCpuList("0-3,8\n"), (std::vector<unsigned>{0, 1, 2, 3, 8}));
    EXPECT_EQ(ParseCpuList("5"), std::vector<unsigned>{5});
    EXPECT_EQ(ParseCpuList("2,66"), (std::vector<unsigned>{2, 66}));
    EXPECT_TRUE(ParseCpuList("3-1").empty());
    EXPECT_TRUE(ParseCpuList("x").empty());
}

// GetLogicalProcessorInformationEx(RelationProcessorCore) records: one
// per core, its processors as group masks.
std::vector<unsigned char> CoreRecords(const std::vector<std::uint64_t>& masks, std::uint16_t group = 0) {
    std::vector<unsigned char> records;
    for (std::uint64_t mask : masks) {
        std::vector<unsigned char> record(48, 0);
        const std::uint32_t relationship = 0, size = 48;
        const std::uint16_t groups = 1;
        std::memcpy(&record[0], &relationship, 4);
        std::memcpy(&record[4], &size, 4);
        record[8] = mask & (mask - 1) ? 1 : 0;  // SMT flag
        std::memcpy(&record[30], &groups, 2);
        std::memcpy(&record[32], &mask, 8);
        std::memcpy(&record[40], &group, 2);
        records.insert(records.end(), record.begin(), record.end());
    }
    return records;
}

TEST(CoreActivity, WindowsAnswersGiveTheSiblingsAndTheirBusyTime) {
    // Four cores, processors paired 0-1, 2-3, 4-5, 6-7.
    const std::vector<unsigned char> records = CoreRecords({0x03, 0x0c, 0x30, 0xc0});
    EXPECT_EQ(CoreProcessorsFromRecords(records, 5), (std::vector<unsigned>{4, 5}));
    EXPECT_EQ(CoreProcessorsFromRecords(records, 9), std::vector<unsigned>{});
    EXPECT_EQ(CoreProcessorsFromRecords(CoreRecords({0x01}, 1), 64), std::vector<unsigned>{64});
    // A truncated answer stops at the damage.
    std::vector<unsigned char> cut = records;
    cut.resize(60);
    EXPECT_EQ(CoreProcessorsFromRecords(cut, 2), std::vector<unsigned>{});

    // Processor 4's sibling 5 idle for 200 of 1000 cycles: busy 80%.
    CoreActivity before, after;
    before.cpu = after.cpu = 4;
    before.siblings = after.siblings = {5};
    std::vector<std::uint64_t> idle(8, 0);
    idle[5] = 5000;
    before.siblingTimes = SiblingTimesFromIdleCycles(idle, {5}, 100'000);
    idle[5] = 5200;
    after.siblingTimes = SiblingTimesFromIdleCycles(idle, {5}, 101'000);
    const ActivityDuring during = Between(before, after, 1.0);
    EXPECT_DOUBLE_EQ(*during.siblingBusy, 0.8);
    EXPECT_EQ(Kinds(ActivityWarnings(during, 202)), std::vector<std::string>{"sibling_busy"});
    // An idle sibling: no warning.
    idle[5] = 6000;
    after.siblingTimes = SiblingTimesFromIdleCycles(idle, {5}, 101'000);
    EXPECT_TRUE(ActivityWarnings(Between(before, after, 1.0), 202).empty());
}

}  // namespace
