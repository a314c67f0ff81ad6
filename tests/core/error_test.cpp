/*
 * Tests how an error keeps a root kind and text while wrappers and context lines pile up on it,
 * and how a result hands one up through calls. Kind tests look at the root, text comes out with
 * the newest line first, and marks, entry and disk-full state are still found beneath a wrapper.
 * Two small functions, one calling the other, then show which failing step gets a context line.
 */
#include "core/result.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantrel {
namespace {

TEST(EngineError, DamagedPrintsInnerChainUnderOuterLine) {
    // Context is added from the inside out and printed from the outside in, so "reading x.7z",
    // added last, stands before "reading block 3".
    EngineError inner = error_msg_static("bad header").add_context("reading block 3").add_context("reading x.7z");
    EngineError e = error_context_static(damaged(std::move(inner)), "opening the archive");
    EXPECT_EQ(e.full_text(), "opening the archive: reading x.7z: reading block 3: bad header");
    EXPECT_EQ(e.short_text(), "opening the archive");
    EXPECT_TRUE(e.is(ErrorKind::Damaged));
}

TEST(EngineError, KindTestsSeeTheRootOnly) {
    EngineError wrapped = wrong_password().add_context("a").add_context("b").add_context("c");
    EXPECT_TRUE(wrapped.is(ErrorKind::WrongPassword));
    EXPECT_FALSE(wrapped.is(ErrorKind::PasswordNeeded));

    // damaged() puts a new root over the error it takes, so neither is() nor chain_has() reaches
    // the password kind under it.
    EngineError hidden = damaged(wrong_password());
    EXPECT_FALSE(hidden.is(ErrorKind::WrongPassword));
    EXPECT_FALSE(hidden.chain_has(ErrorKind::WrongPassword));

    EngineError probe = probe_done().add_context("decoding entry");
    EXPECT_TRUE(probe.chain_has(ErrorKind::ProbeDone));
}

TEST(EngineError, ShortFormWithoutContextIsRootText) {
    EXPECT_EQ(password_needed().short_text(), "this archive is password protected");
    EXPECT_EQ(error_msg("plain").full_text(), "plain");
}

TEST(EngineError, IoErrorsKeepTheirKindAndSystemText) {
    EngineError e = io_error_context(ENOSPC, "writing out.bin");
    EXPECT_TRUE(e.is_io(IoKind::StorageFull));
    EXPECT_TRUE(e.is_disk_full());
    EXPECT_EQ(e.sys_code(), ENOSPC);
    // The wording and the number 28 for ENOSPC are Linux's, so these expectations hold on that
    // platform.
    EXPECT_EQ(e.full_text(), "writing out.bin: No space left on device (os error 28)");
    // The windows' form: the reason alone, also under a wrapper that hides the root.
    EXPECT_EQ(e.reason_text(), "writing out.bin: No space left on device");
    EXPECT_EQ(damaged(io_error_context(ENOENT, "reading a.zip")).add_context("opening").reason_text(),
              "opening: reading a.zip: No such file or directory");
    // A used-up quota has its own errno but counts as a full disk too.
    EXPECT_TRUE(io_error(EDQUOT).is_disk_full());
    EXPECT_TRUE(io_error(EEXIST).is_io(IoKind::AlreadyExists));
    // A pause is its own kind, never an interrupted I/O error.
    EXPECT_FALSE(paused().is_io(IoKind::Interrupted));
    EXPECT_TRUE(paused().is(ErrorKind::Paused));
}

// What a stop is decided by travels with the error through the wrappers and
// context lines added on the way up, and rewording its lines keeps it.
TEST(EngineError, MarksEntryAndSpaceKindSurviveWrappingAndRewording) {
    EngineError changed = damaged(error_msg_static("bytes differ").mark(ErrorMark::UncheckedUnit))
                              .mark(ErrorMark::ChangedAfterPlanning)
                              .add_context(EntryLine{"extracting 'inner/a'", "inner/a"})
                              .add_context(EntryLine{"extracting 'outer'", "outer"})
                              .add_context("batch 2");
    EXPECT_TRUE(changed.is(ErrorKind::Damaged));
    EXPECT_TRUE(changed.marked(ErrorMark::ChangedAfterPlanning));
    EXPECT_TRUE(changed.marked(ErrorMark::UncheckedUnit));
    // Two entry lines were added; the first one, nearest the root, names the entry, and the plain
    // "batch 2" line above them does not change it.
    EXPECT_EQ(changed.entry(), "inner/a");
    EXPECT_EQ(changed.full_text(), "batch 2: extracting 'outer': extracting 'inner/a': bytes differ");
    // Text alone marks nothing.
    EXPECT_FALSE(damaged(error_msg_static("the archive changed after it was checked")).marked(
        ErrorMark::ChangedAfterPlanning));
    EXPECT_EQ(error_msg_static("x").add_context("extracting 'a'").entry(), "");

    EngineError full = no_space(io_error_context(ENOSPC, "writing j.tmp"), "not enough disk space: Progress is saved");
    EXPECT_TRUE(full.is(ErrorKind::NoSpace));
    EXPECT_TRUE(full.is_disk_full());
    // The callback sees one line at a time. In the no_space line "Progress" is at 23, so the first
    // 23 characters stay and "Nothing" follows; lines without the word come back as they were.
    EngineError reworded = std::move(full).reword([](std::string line) {
        const size_t at = line.find("Progress");
        return at == std::string::npos ? line : line.substr(0, at) + "Nothing";
    });
    EXPECT_TRUE(reworded.is(ErrorKind::NoSpace));
    EXPECT_TRUE(reworded.is_disk_full());
    EXPECT_EQ(reworded.full_text(),
              "not enough disk space: Nothing: writing j.tmp: No space left on device (os error 28)");
}

Result<int> half(int v) {
    if (v % 2) return format_error("{} is odd", v);
    return v / 2;
}

Result<int> quarter(int v) {
    int h = VT_TRY_CONTEXT(half(v), fmt::format("halving {}", v));
    return VT_TRY(half(h));
}

TEST(Result, TryPropagatesWithContext) {
    EXPECT_EQ(*quarter(8), 2);
    // 6 halves to 3, and the second step fails without context; 5 fails in the first step, which
    // adds its line.
    Result<int> r = quarter(6);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full_text(), "3 is odd");
    Result<int> r2 = quarter(5);
    EXPECT_EQ(r2.error().full_text(), "halving 5: 5 is odd");
}

}  // namespace
}  // namespace vantrel
