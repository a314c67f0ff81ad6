// Loading an UnRAR shared library at run time: our own layer, built as one,
// is accepted and decodes through the loaded functions; libraries without
// the interface or with another record layout are refused.
#include "rar_fixtures.h"

#include "core/archive/rar/unrar/unrar_library.h"
#include "core/archive/rar/rar_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace {

struct Collected {
    std::string data;
};

int collect(unsigned msg, long user, long p1, long p2) {
    if (msg == UCM_PROCESSDATA) static_cast<Collected*>(reinterpret_cast<void*>(user))->data.append(reinterpret_cast<const char*>(p1), static_cast<size_t>(p2));
    if (msg == UCM_CHANGEVOLUMEW) return p2 == RAR_VOL_NOTIFY ? 1 : -1;
    return msg <= UCM_NEEDPASSWORDW ? 1 : 0;
}

TEST(UnrarLibraryLoading, UsesALoadedLibraryWithOurRecordLayout) {
    auto library = load_unrar_library(VANTREL_UNRAR_LAYER);
    ASSERT_TRUE(library) << library.error().full_text();
    EXPECT_FALSE(library->builtin);

    std::wstring name = wide_of(rar_fixture("test_read_format_rar5_multiple_files.rar").string());
    Collected collected;
    RAROpenArchiveDataEx open;
    std::memset(&open, 0, sizeof open);
    open.ArcNameW = name.data();
    open.OpenMode = RAR_OM_EXTRACT;
    open.Callback = collect;
    open.UserData = reinterpret_cast<long>(&collected);
    void* handle = library->open(&open);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(open.OpenResult, 0u);

    std::vector<wchar_t> names(65536);
    auto header = std::make_unique<RARHeaderDataEx>();
    std::vector<std::string> listed;
    while (true) {
        std::memset(header.get(), 0, sizeof(RARHeaderDataEx));
        header->FileNameEx = names.data();
        header->FileNameExSize = static_cast<unsigned>(names.size());
        int r = library->read_header(handle, header.get());
        if (r == ERAR_END_ARCHIVE) break;
        ASSERT_EQ(r, 0);
        listed.push_back(utf8_of(std::wstring_view(names.data())));
        ASSERT_EQ(library->process_file(handle, listed.size() == 2 ? RAR_TEST : RAR_SKIP, nullptr, nullptr), 0);
    }
    library->close(handle);
    EXPECT_EQ(listed, (std::vector<std::string>{"test1.bin", "test2.bin", "test3.bin", "test4.bin"}));

    auto own = rar_listing(rar_fixture("test_read_format_rar5_multiple_files.rar"));
    ASSERT_TRUE(own);
    EXPECT_EQ(collected.data.size(), 4096u);
    EXPECT_EQ(static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(collected.data.data()), 4096)),
              own->entries[1].file_crc);
}

TEST(UnrarLibraryLoading, RefusesLibrariesWithoutOurInterface) {
    auto older = load_unrar_library(VANTREL_UNRAR_LAYER_V8);
    ASSERT_FALSE(older);
    EXPECT_NE(older.error().full_text().find("serves UnRAR interface version 8, not 9"), std::string::npos);
    auto foreign = load_unrar_library("libz.so.1");
    ASSERT_FALSE(foreign);
    EXPECT_NE(foreign.error().full_text().find("has no RARGetDllVersion"), std::string::npos);
    EXPECT_FALSE(load_unrar_library("/nonexistent/libunrar.so"));
}

}  // namespace
}  // namespace vantrel::testing
