/*
 * Measures what else went on at a processor during an interval: its siblings' work, stolen time,
 * pressure and involuntary switches. ReadProcActivity takes one reading of running totals from the
 * Linux files, and Between turns an earlier and a later reading into shares. What could not be
 * read stays an empty optional through both steps, so that unknown does not pass for zero. The
 * remaining functions decode binary records of cores and turn idle cycle counts into the same
 * CpuTimes.
 */
#include "engine/core_activity.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Busy going from 100 to 150 while the total goes from 1000 to 1200 gives 50 / 200 = 0.25. A total
// that stood still would divide by zero, and a counter that ran back has no meaningful difference,
// so both give none.
std::optional<double> Share(std::optional<CpuTimes> before, std::optional<CpuTimes> after) {
    if (!before || !after || after->total <= before->total || after->busy < before->busy) return std::nullopt;
    const double share =
        static_cast<double>(after->busy - before->busy) / static_cast<double>(after->total - before->total);
    return std::clamp(share, 0.0, 1.0);
}

template <typename T>
T Read(const std::vector<unsigned char>& bytes, std::size_t offset) {
    // Copied with memcpy because the offset need not be aligned for T. Nothing is checked here:
    // the caller makes sure that offset + sizeof(T) lies within the bytes.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

std::optional<std::string> ReadText(const std::string& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    // Read to the end of the stream without asking for a size, since files under /proc report a
    // size of 0.
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A cpuN line of /proc/stat: user nice system idle iowait irq softirq steal.
struct StatLine {
    std::uint64_t work = 0, idle = 0, steal = 0;
};

std::optional<StatLine> StatOf(const std::string& stat, unsigned cpu) {
    std::istringstream lines(stat);
    const std::string name = "cpu" + std::to_string(cpu);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string label;
        fields >> label;
        // The whole label is compared, so cpu1 matches neither cpu10 nor the summary line "cpu".
        if (label != name) continue;
        // For the values 10 0 5 80 3 1 1 2 the work is 10 + 0 + 5 + 1 + 1 = 17, idle is 80 + 3 =
        // 83 and steal is 2. The first four are required; later ones missing from a short line
        // count as 0.
        std::uint64_t value[8] = {};
        int read = 0;
        while (read < 8 && fields >> value[read]) ++read;
        if (read < 4) return std::nullopt;
        // Steal is time the guest did not get: neither its work nor idle.
        return StatLine{value[0] + value[1] + value[2] + value[5] + value[6], value[3] + value[4], value[7]};
    }
    return std::nullopt;
}

}  // namespace

CoreActivity ReadProcActivity(const std::string& root, unsigned cpu) {
    CoreActivity activity;
    activity.cpu = cpu;
    // The root goes before absolute paths, so an empty one reads the running system.
    const std::string cpuDir = root + "/sys/devices/system/cpu/cpu" + std::to_string(cpu);
    if (const auto list = ReadText(cpuDir + "/topology/thread_siblings_list")) {
        // The kernel's list includes the processor itself, which must not count as its own
        // sibling.
        for (unsigned sibling : ParseCpuList(*list))
            if (sibling != cpu) activity.siblings.push_back(sibling);
    }
    if (const auto stat = ReadText(root + "/proc/stat")) {
        CpuTimes siblings;
        bool all = true;
        for (unsigned sibling : activity.siblings) {
            const auto line = StatOf(*stat, sibling);
            if (!line) {
                // One unreadable sibling voids the sum: a total over some of them could not be
                // compared with a reading that has them all.
                all = false;
                break;
            }
            siblings.busy += line->work;
            siblings.total += line->work + line->idle + line->steal;
        }
        if (all && !activity.siblings.empty()) activity.siblingTimes = siblings;
        // Steal takes the place of busy time, so that Share later gives the stolen part of the
        // total: 2 of 102 in the example above.
        if (const auto own = StatOf(*stat, cpu))
            activity.steal = CpuTimes{own->steal, own->work + own->idle + own->steal};
    }
    if (const auto pressure = ReadText(root + "/proc/pressure/cpu")) {
        const std::size_t some = pressure->find("some ");
        // The search starts at "some" so that it finds that line's total; the 6 added below skips
        // "total=" itself.
        const std::size_t total = pressure->find("total=", some == std::string::npos ? 0 : some);
        if (some != std::string::npos && total != std::string::npos)
            activity.pressureMicroseconds = std::strtoull(pressure->c_str() + total + 6, nullptr, 10);
    }
    return activity;
}

ActivityDuring Between(const CoreActivity& before, const CoreActivity& after, double seconds) {
    ActivityDuring during;
    during.cpu = after.cpu;
    during.siblings = after.siblings;
    if (!after.siblings.empty()) during.siblingBusy = Share(before.siblingTimes, after.siblingTimes);
    during.steal = Share(before.steal, after.steal);
    // The counter is in microseconds: a growth of 500,000 over 2 seconds is 0.25. The time is
    // measured apart from the counter, so the share is capped at 1.
    if (before.pressureMicroseconds && after.pressureMicroseconds && seconds > 0 &&
        *after.pressureMicroseconds >= *before.pressureMicroseconds)
        during.pressure = std::min(
            1.0, static_cast<double>(*after.pressureMicroseconds - *before.pressureMicroseconds) / 1e6 / seconds);
    if (before.involuntarySwitches && after.involuntarySwitches)
        during.involuntarySwitches = *after.involuntarySwitches - *before.involuntarySwitches;
    return during;
}

// A record is a 32-bit relationship and a 32-bit size, then for a core
// (relationship 0) a byte of flags, a byte of efficiency class, 20 reserved
// bytes and a 16-bit group count at offset 30; the group masks, each a
// 64-bit mask, a 16-bit group and 6 reserved bytes, start at offset 32.
std::vector<CoreRecord> CoreRecordsFrom(const std::vector<unsigned char>& records) {
    constexpr std::size_t kHeader = 8, kClassAt = 9, kGroupCountAt = 30, kMasksAt = 32, kMaskSize = 16;
    std::vector<CoreRecord> cores;
    for (std::size_t at = 0; at + kHeader <= records.size();) {
        const auto relationship = Read<std::uint32_t>(records, at);
        const auto size = Read<std::uint32_t>(records, at + 4);
        // A size under the header, 0 above all, would keep the loop from moving on properly, and
        // one past the end would read outside the bytes. Decoding stops there and keeps the cores
        // found so far.
        if (size < kHeader || size > records.size() - at) break;
        if (relationship == 0 && size >= kMasksAt) {
            CoreRecord& core = cores.emplace_back();
            core.efficiencyClass = records[at + kClassAt];
            const auto groups = Read<std::uint16_t>(records, at + kGroupCountAt);
            // The stated group count is also held to the record's size: 48 bytes have room for one
            // mask (32 + 16), whatever the count says.
            for (std::size_t g = 0; g < groups && kMasksAt + (g + 1) * kMaskSize <= size; ++g) {
                const std::size_t mask = at + kMasksAt + g * kMaskSize;
                const auto bits = Read<std::uint64_t>(records, mask);
                const auto group = Read<std::uint16_t>(records, mask + 8);
                // Processors are numbered across groups, 64 to a group: bit 3 of group 1 is
                // processor 67.
                for (unsigned bit = 0; bit < 64; ++bit)
                    if ((bits >> bit) & 1) core.processors.push_back(64u * group + bit);
            }
        }
        // Steps by the stated size, which also passes over records of other relationships.
        at += size;
    }
    return cores;
}

std::vector<unsigned> CoreProcessorsFromRecords(const std::vector<unsigned char>& records, unsigned cpu) {
    // The list returned includes cpu itself, and is empty when no core holds it.
    for (const CoreRecord& core : CoreRecordsFrom(records))
        if (std::find(core.processors.begin(), core.processors.end(), cpu) != core.processors.end())
            return core.processors;
    return {};
}

CpuTimes SiblingTimesFromIdleCycles(const std::vector<std::uint64_t>& idleCycles, const std::vector<unsigned>& siblings,
                                    std::uint64_t timestamp) {
    CpuTimes times;
    for (unsigned sibling : siblings) {
        // A sibling without a reading adds to neither sum, so it does not pass for idle or busy.
        if (sibling >= idleCycles.size()) continue;
        // Busy as the time-stamp count less the idle cycles: only its
        // change between two readings means anything.
        times.total += timestamp;
        // The minimum keeps the unsigned difference from wrapping when idle exceeds the timestamp.
        // With timestamps 1000 and 3000 and idle cycles 400 and 900, busy goes from 600 to 2100, a
        // share of 1500 / 2000 = 0.75.
        times.busy += timestamp - std::min(timestamp, idleCycles[sibling]);
    }
    return times;
}
