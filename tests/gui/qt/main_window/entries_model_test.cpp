/*
 * Drives an entries model over small trees built from file paths and checks what a view would
 * learn from it. The model shows the tree as a flat list of visible rows, so opening or closing a
 * folder has to arrive as row ranges, and a selection as data changes on existing rows. The
 * fixture attaches a consistency tester and three signal spies to one model; its helpers turn the
 * recorded signals into plain numbers and empty the spy, so each step is judged by its own
 * signals. Steps within a test build on each other and cannot be reordered.
 */
#include "gui/qt/main_window/entries_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::gui {
namespace {

using main_window::ExpandMode;
using main_window::ListingEntry;
using main_window::ListingKind;
using main_window::SelectKind;

// Entries differ only in their path. Folders such as top are not passed in themselves, so their
// rows have to come from the path prefixes.
ListingEntry file(std::string path) { return {std::nullopt, ListingKind::File, path, 10, {}}; }

// Joins the visible rows' paths, not their short names, with a space after each one. That is why
// the expected strings end in a space.
std::string names(const EntriesModel& model) {
    std::string text;
    for (int row = 0; row < model.rowCount(); ++row)
        text += model.data(model.index(row), EntriesModel::PathRole).toString().toStdString() + " ";
    return text;
}

// top, top/f (holding s/x), top/y
class EntriesModelTest : public ::testing::Test {
protected:
    // Declared first because the tester and the spies take its address, and so destroyed after
    // them. It starts with top open and top/f closed.
    EntriesModel model{main_window::build_entry_tree({file("top/f/s/x"), file("top/y")})};
    // In Fatal mode a model that breaks the item model rules stops the run at the operation that
    // broke them.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QSignalSpy inserted{&model, &QAbstractItemModel::rowsInserted};
    QSignalSpy removed{&model, &QAbstractItemModel::rowsRemoved};
    QSignalSpy changed{&model, &QAbstractItemModel::dataChanged};

    std::vector<std::pair<int, int>> ranges(QSignalSpy& spy) {
        std::vector<std::pair<int, int>> found;
        // rowsInserted and rowsRemoved carry the parent, the first row and the last row, so
        // arguments 1 and 2 are the inclusive range.
        for (const QList<QVariant>& call : spy) found.push_back({call[1].toInt(), call[2].toInt()});
        spy.clear();
        return found;
    }
    std::vector<int> changed_rows() {
        std::vector<int> rows;
        // Only the top-left row of each signal is kept. A single signal spanning rows 1 and 2
        // would read as {1}, so the expected lists ask for one signal per row.
        for (const QList<QVariant>& call : changed) rows.push_back(call[0].toModelIndex().row());
        changed.clear();
        return rows;
    }
};

TEST_F(EntriesModelTest, ExpandAndCollapseReportTheirRanges) {
    using Ranges = std::vector<std::pair<int, int>>;
    EXPECT_EQ(names(model), "top top/f top/y ");
    struct Step {
        int row;
        ExpandMode mode;
        Ranges inserted, removed;
        std::vector<int> changed;
        std::string names;
    } steps[] = {
        {1, ExpandMode::Expand, {{2, 2}}, {}, {1}, "top top/f top/f/s top/y "},
        {2, ExpandMode::Toggle, {{3, 3}}, {}, {2}, "top top/f top/f/s top/f/s/x top/y "},
        {1, ExpandMode::Collapse, {}, {{2, 3}}, {1}, "top top/f top/y "},
        {1, ExpandMode::Collapse, {}, {}, {}, "top top/f top/y "},
        {1, ExpandMode::Expand, {{2, 3}}, {}, {1}, "top top/f top/f/s top/f/s/x top/y "},
        {0, ExpandMode::Collapse, {}, {{1, 4}}, {0}, "top "},
    };
    // Row numbers refer to the list as the previous step left it. Closing the already closed top/f
    // gives no signals. Opening it again inserts rows 2 to 3 at once, because top/f/s kept its
    // open state while hidden.
    for (const Step& step : steps) {
        model.set_folder_expanded(static_cast<size_t>(step.row), step.mode);
        EXPECT_EQ(ranges(inserted), step.inserted) << step.names;
        EXPECT_EQ(ranges(removed), step.removed) << step.names;
        EXPECT_EQ(changed_rows(), step.changed) << step.names;
        EXPECT_EQ(names(model), step.names);
    }
}

TEST_F(EntriesModelTest, SelectionReportsOnlyTheRowsThatChanged) {
    struct Step {
        int row;
        SelectKind kind;
        std::vector<int> changed;
        uint64_t count;
    } steps[] = {
        {1, SelectKind::Only, {1}, 1},
        {2, SelectKind::Only, {1, 2}, 1},
        {2, SelectKind::Toggle, {2}, 0},
        {1, SelectKind::Toggle, {1}, 1},
        {2, SelectKind::Range, {2}, 2},
        {0, SelectKind::Toggle, {0}, 1},  // the top folder holds both
        {2, SelectKind::Clear, {0, 1, 2}, 0},
    };
    // Only on row 2 reports row 1 as well, since that row loses its selection. Range extends from
    // the row toggled last, so only row 2 is new. Toggling top brings the count from 2 to 1 while
    // reporting row 0 alone, and Clear then reports all three rows.
    for (const Step& step : steps) {
        EXPECT_EQ(model.apply_selection(step.row, step.kind), step.count);
        EXPECT_EQ(changed_rows(), step.changed);
    }
    EXPECT_TRUE(ranges(inserted).empty());
}

TEST_F(EntriesModelTest, KeysOpenCloseAndWalk) {
    // The result is the row that becomes current. A forward key on a closed folder opens it and
    // stays; on an open one it moves to the first child. A backward key on the closed folder in
    // row 2 goes to its parent, and on an open folder closes it.
    EXPECT_EQ(model.tree_key(1, true), 1);
    EXPECT_EQ(names(model), "top top/f top/f/s top/y ");
    EXPECT_EQ(model.tree_key(1, true), 2);
    EXPECT_EQ(model.tree_key(2, false), 1);
    EXPECT_EQ(model.tree_key(1, false), 1);
    EXPECT_EQ(names(model), "top top/f top/y ");
    // A row past the end comes back unchanged.
    EXPECT_EQ(model.tree_key(7, true), 7);
}

TEST_F(EntriesModelTest, RowsAreReadOnly) {
    EXPECT_FALSE(model.setData(model.index(0), QStringLiteral("x"), EntriesModel::NameRole));
    EXPECT_EQ(model.data(model.index(0), EntriesModel::NameRole).toString(), QStringLiteral("top"));
    // index(9) lies outside the three rows, so the index is invalid and no value comes back.
    EXPECT_FALSE(model.data(model.index(9), EntriesModel::NameRole).isValid());
}

TEST(EntriesModelNames, RowsShowNamesByTheDisplayRule) {
    // The slash ends the \x1b escape, which would otherwise take in following hex digits. U+202E
    // reverses the text after it, so shown raw the first file could pass for a PDF. Its UTF-8
    // bytes E2 80 AE are expected as octal 342 200 256, while a newline gets the short form.
    EntriesModel model{main_window::build_entry_tree({file("d\x1b/invoice\u202efdp.exe"), file("d\x1b/new\nline.txt")})};
    ASSERT_EQ(model.rowCount(), 3);
    const auto at = [&](int row, int role) { return model.data(model.index(row), role).toString().toStdString(); };
    EXPECT_EQ(at(0, EntriesModel::NameRole), "d\\033");
    EXPECT_EQ(at(1, EntriesModel::NameRole), "invoice\\342\\200\\256fdp.exe");
    EXPECT_EQ(at(1, EntriesModel::PathRole), "d\\033/invoice\\342\\200\\256fdp.exe");
    EXPECT_EQ(at(1, EntriesModel::ExtensionRole), "EXE");
    EXPECT_EQ(at(2, EntriesModel::NameRole), "new\\nline.txt");
}

}  // namespace
}  // namespace vantrel::gui
