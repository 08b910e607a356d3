// --output's files on this system: a regular file replaced whole with its
// mode, a read-only one or a folder refused, and a destination checked
// before anything is written; the same on POSIX systems and on Windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "engine/output_file.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(OutputFile, ReplacesARegularFileWholeAndRefusesWhatItMustNot) {
    const fs::path dir = fs::temp_directory_path() / ("test64-output-file-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const std::string made = (dir / "made.json").string(), kept = (dir / "kept.json").string();
    const std::string missing = (dir / "none" / "a.json").string();
    // Larger than one write on every system.
    const std::string text(3 << 20, 'x');

    EXPECT_EQ(CheckDestination(made), "");
    EXPECT_EQ(WriteReplacing(made, text), "");
    EXPECT_EQ(Contents(made), text);
    EXPECT_EQ(WriteReplacing(made, "new"), "");
    EXPECT_EQ(Contents(made), "new");

    std::ofstream(kept) << "old";
    fs::permissions(kept, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(CheckDestination(kept), "read-only: not replaced");
    EXPECT_EQ(WriteReplacing(kept, "new"), "read-only: not replaced");
    EXPECT_EQ(Contents(kept), "old");

    EXPECT_EQ(CheckDestination(dir.string()), "a folder, not a regular file");
    EXPECT_NE(CheckDestination(missing).find("the folder "), std::string::npos) << CheckDestination(missing);
    EXPECT_FALSE(WriteReplacing(missing, "new").empty());
    for (const auto& item : fs::directory_iterator(dir))
        EXPECT_EQ(item.path().string().find(".partial"), std::string::npos) << item.path();
    fs::permissions(kept, fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(dir);
}

}  // namespace
