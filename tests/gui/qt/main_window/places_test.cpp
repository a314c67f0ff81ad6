// The first folder shown and the places column, from a HOME of the test's
// own: the folder named at start-up, else Desktop, else HOME, else the
// working folder; Desktop, Documents and Downloads only when they exist.
#include "gui/qt/main_window/places.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace vantrel::gui {
namespace {

namespace fs = std::filesystem;

// Points HOME at a temporary directory for the length of a test, then checks what first_folder and
// user_places answer as folders appear and vanish beneath it. googletest builds a new fixture
// object for each test, so both tests start from a fresh home_ and whatever one creates there is
// not seen by the other. The environment belongs to the whole process, which is why HOME is put
// back in TearDown.
class Places : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = std::getenv("HOME");
        setenv("HOME", home_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_) setenv("HOME", saved_->c_str(), 1);
        else unsetenv("HOME");
    }

    testing::TempDir home_;
    // Holds a copy of the text, since the pointer getenv returns may stop being valid once setenv
    // changes the same variable.
    std::optional<std::string> saved_;
};

TEST_F(Places, FirstFolder) {
    testing::TempDir named;
    fs::create_directory(named / "locked");
    ::chmod((named / "locked").c_str(), 0);
    struct Case {
        const char* name;
        bool desktop;
        bool home_set;
        std::optional<fs::path> argument;
        fs::path expected;
    };
    // Taken before the loop as the expected answer for the row that has neither an argument nor
    // HOME.
    const fs::path working = fs::current_path();
    for (const Case& c : {
             Case{"a folder argument", true, true, named.path(), named.path()},
             Case{"an unreadable argument", true, true, named / "locked", home_ / "Desktop"},
             Case{"a missing argument", false, true, named / "missing", home_.path()},
             Case{"Desktop exists", true, true, std::nullopt, home_ / "Desktop"},
             Case{"no Desktop", false, true, std::nullopt, home_.path()},
             Case{"no HOME", false, false, std::nullopt, working},
         }) {
        // Rows share home_, so Desktop is removed and made again to suit the row; a Desktop left
        // by an earlier row would otherwise win over HOME in "no Desktop".
        fs::remove_all(home_ / "Desktop");
        if (c.desktop) fs::create_directory(home_ / "Desktop");
        if (c.home_set) setenv("HOME", home_.path().c_str(), 1);
        else unsetenv("HOME");
        // Run as root the locked folder still reads; the case then shows it.
        const bool root_reads = ::geteuid() == 0 && c.argument == named / "locked";
        EXPECT_EQ(first_folder(c.argument), root_reads ? *c.argument : c.expected) << c.name;
    }
    ::chmod((named / "locked").c_str(), 0700);
}

TEST_F(Places, HomeFirstThenOnlyExistingUserFoldersThenTheRoot) {
    fs::create_directory(home_ / "Desktop");
    fs::create_directory(home_ / "Documents");
    const QString home = QString::fromStdString(home_.path().native());
    const std::vector<PlaceRecord> places = user_places();
    // Stops the test here when entries are missing, because the lines below index up to 3.
    ASSERT_GE(places.size(), 4u);
    EXPECT_EQ(places[0], (PlaceRecord{"Home", home, 4}));
    EXPECT_EQ(places[1], (PlaceRecord{"Desktop", QString::fromStdString((home_ / "Desktop").native()), 0}));
    EXPECT_EQ(places[2], (PlaceRecord{"Documents", QString::fromStdString((home_ / "Documents").native()), 1}));
    EXPECT_EQ(places[3], (PlaceRecord{"/", "/", 3}));
    // Entries past "/" depend on what the machine has mounted, so the test checks their kind,
    // prefix and order but not their number.
    for (size_t i = 4; i < places.size(); ++i) {
        EXPECT_EQ(places[i].kind, 3);
        EXPECT_TRUE(places[i].path.startsWith("/media/") || places[i].path.startsWith("/run/media/") ||
                    places[i].path.startsWith("/mnt/"))
            << places[i].path.toStdString();
        // Comparison starts at the second mount, as entry 4 has no mount before it. The strict
        // less-than also rejects a path listed twice.
        if (i > 4) {
            EXPECT_LT(places[i - 1].path, places[i].path);
        }
    }
    // Downloads did not exist for the first call, so "/" stood at index 3. Now Downloads takes
    // index 3, after Home, Desktop and Documents, which shows that a new call looks at the disk
    // again.
    fs::create_directory(home_ / "Downloads");
    EXPECT_EQ(user_places()[3].kind, 2);
}

}  // namespace
}  // namespace vantrel::gui
