#include "core/engine/plan_types.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using Entries = PartEntries;

PlanEntry named(const std::string& path, uint64_t size = 0) {
    return PlanEntry{path, EntryKind::File{}, std::nullopt, size, std::nullopt};
}

std::vector<std::string> paths_of(std::span<const PlanEntry> entries) {
    std::vector<std::string> paths;
    for (const PlanEntry& entry : entries) paths.push_back(entry.path.string());
    return paths;
}

std::vector<PlanEntry> entries_of(const std::vector<std::string>& paths) {
    std::vector<PlanEntry> entries;
    for (const std::string& path : paths) entries.push_back(named(path));
    return entries;
}

// Every way a part's entries are built and trimmed, across the change between
// one entry held in place and several on the heap.
TEST(PlanPartEntries, KeepEntriesInOrderAcrossTheirForms) {
    struct Case {
        const char* name;
        std::function<void(Entries&)> build;
        std::vector<std::string> paths;
    } cases[] = {
        {"none", [](Entries&) {}, {}},
        {"one pushed", [](Entries& e) { e.push_back(named("a")); }, {"a"}},
        {"one made", [](Entries& e) { e = Entries(named("a")); }, {"a"}},
        {"one made, then one pushed",
         [](Entries& e) {
             e = Entries(named("a"));
             e.push_back(named("b"));
         },
         {"a", "b"}},
        {"two pushed",
         [](Entries& e) {
             e.push_back(named("a"));
             e.push_back(named("b"));
         },
         {"a", "b"}},
        {"three pushed",
         [](Entries& e) {
             for (const char* path : {"a", "b", "c"}) e.push_back(named(path));
         },
         {"a", "b", "c"}},
        {"one assigned", [](Entries& e) { e = entries_of({"a"}); }, {"a"}},
        {"three assigned", [](Entries& e) { e = entries_of({"a", "b", "c"}); }, {"a", "b", "c"}},
        {"none assigned over one",
         [](Entries& e) {
             e.push_back(named("a"));
             e = std::vector<PlanEntry>();
         },
         {}},
        {"own front pushed to one",
         [](Entries& e) {
             e.push_back(named("a"));
             e.push_back(e.front());
         },
         {"a", "a"}},
        {"own front pushed to many",
         [](Entries& e) {
             e = entries_of({"a", "b"});
             e.push_back(e.front());
             e.push_back(e.front());
         },
         {"a", "b", "a", "a"}},
        {"many trimmed to one",
         [](Entries& e) {
             e = entries_of({"a", "b", "c"});
             EXPECT_EQ(e.erase_if([](const PlanEntry& x) { return x.path != "b"; }), 2u);
         },
         {"b"}},
        {"many trimmed to two",
         [](Entries& e) {
             e = entries_of({"a", "b", "c"});
             EXPECT_EQ(e.erase_if([](const PlanEntry& x) { return x.path == "b"; }), 1u);
         },
         {"a", "c"}},
        {"one trimmed to none, then one pushed",
         [](Entries& e) {
             e.push_back(named("a"));
             EXPECT_EQ(e.erase_if([](const PlanEntry&) { return true; }), 1u);
             EXPECT_TRUE(e.empty());
             e.push_back(named("b"));
         },
         {"b"}},
        {"one kept",
         [](Entries& e) {
             e.push_back(named("a"));
             EXPECT_EQ(e.erase_if([](const PlanEntry&) { return false; }), 0u);
         },
         {"a"}},
        {"trimmed to one, then grown",
         [](Entries& e) {
             e = entries_of({"a", "b"});
             e.erase_if([](const PlanEntry& x) { return x.path == "a"; });
             e.push_back(named("c"));
         },
         {"b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entries entries;
        c.build(entries);
        EXPECT_EQ(paths_of(entries), c.paths);
        ASSERT_EQ(entries.size(), c.paths.size());
        EXPECT_EQ(entries.empty(), c.paths.empty());
        if (!c.paths.empty()) {
            EXPECT_EQ(entries.front().path, c.paths.front());
            EXPECT_EQ(entries.back().path, c.paths.back());
            EXPECT_EQ(entries.at(c.paths.size() - 1).path, c.paths.back());
        }
        EXPECT_THROW((void)entries.at(c.paths.size()), std::out_of_range);

        // Equal to the same entries however they were built, and a copy is its own.
        const Entries assigned = entries_of(c.paths);
        EXPECT_EQ(entries, assigned);
        Entries copy = entries;
        EXPECT_EQ(copy, entries);
        copy.push_back(named("z"));
        EXPECT_EQ(paths_of(entries), c.paths);
        EXPECT_NE(copy, entries);
    }
}

TEST(PlanPartEntries, CompareByEveryField) {
    const Entries one = {named("a", 1)};
    EXPECT_EQ(one, (Entries{named("a", 1)}));
    EXPECT_NE(one, (Entries{named("a", 2)}));
    EXPECT_NE(one, (Entries{named("a", 1), named("a", 1)}));
    EXPECT_NE(one, Entries{});
}

}  // namespace
}  // namespace vantrel
