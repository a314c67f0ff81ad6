// Decoding RAR entries on decoder threads: the entry stream's ends and
// errors, the reader's answers, the one-archive-at-a-time rule, and a walk
// that finds headers differing from the plan.
#include "rar_fixtures.h"

#include "core/archive/rar/rar_channel.h"
#include "core/archive/rar/rar_decoder.h"
#include "core/archive/rar/rar_format.h"
#include "core/archive/rar/unrar_archive.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace vantrel::testing {
namespace {

// Collects what the stream yields until its end or its first error. The 7-byte buffer is smaller
// than the 9-byte "some data" sent below, so that one chunk has to be handed out over at least two
// reads. On an error the text gathered so far is still returned, and the error's text is stored
// only when the caller passes a place for it.
std::string drain_text(ByteReader& reader, std::string* error = nullptr) {
    std::string out;
    std::vector<std::byte> buf(7);
    while (true) {
        auto n = reader.read(buf);
        if (!n) {
            if (error) *error = n.error().full_text();
            return out;
        }
        // A read of zero bytes is the end of the stream, not a pause in the data.
        if (*n == 0) return out;
        out.append(reinterpret_cast<const char*>(buf.data()), *n);
    }
}

// Takes the stream through its three endings: an End without text, an End with an error text, and
// a sender destroyed before it sent any End. An error comes out of one read only; the read after
// it returns 0 like a clean end.
TEST(RarEntryStream, EndsCleanlyWithAnErrorOnceOrWhenTheDecoderVanishes) {
    {
        RarChannel channel = make_rar_channel();
        channel.sender.send(RarChunk{RarChunk::End{}});
        RarEntryStream stream(std::move(channel.receiver));
        std::vector<std::byte> buf(4);
        EXPECT_EQ(*stream.read(buf), 0u);
        EXPECT_FALSE(stream.failed());
    }
    {
        RarChannel channel = make_rar_channel();
        const std::string text = "some data";
        // Sending and reading happen on this one thread, so the channel has to hold both the data
        // chunk and the End before anyone reads. A send that waited for a reader here would hang
        // the test.
        channel.sender.send(RarChunk{std::vector<std::byte>(reinterpret_cast<const std::byte*>(text.data()),
                                                            reinterpret_cast<const std::byte*>(text.data()) + text.size())});
        channel.sender.send(RarChunk{RarChunk::End{"decoding 'x': broken"}});
        RarEntryStream stream(std::move(channel.receiver));
        std::string error;
        EXPECT_EQ(drain_text(stream, &error), text);
        EXPECT_EQ(error, "decoding 'x': broken");
        std::vector<std::byte> buf(4);
        // After the error was delivered the stream looks ended, so a caller that reads on sees 0.
        // From then on failed() is what tells this apart from the clean end in the first block.
        EXPECT_EQ(*stream.read(buf), 0u);
        EXPECT_TRUE(stream.failed());
    }
    {
        RarChannel channel = make_rar_channel();
        { RarSender gone = std::move(channel.sender); }
        // The sender has been destroyed with nothing sent. The stream has to make up its own error
        // here, since a plain end would let a truncated entry pass as complete.
        RarEntryStream stream(std::move(channel.receiver));
        std::string error;
        drain_text(stream, &error);
        EXPECT_EQ(error, "the RAR decoder stopped early");
        std::vector<std::byte> buf(4);
        EXPECT_EQ(*stream.read(buf), 0u);
    }
}

// The entry that stored_range accepts: stored, with a CRC, and with one piece at offset 100 whose
// 10 bytes are the whole unpacked size. The refusal cases below each start from it and spoil one
// property.
RarEntry stored_entry() {
    RarEntry e;
    e.stored = true;
    e.has_crc = true;
    e.file_crc = 0x1234;
    e.unpacked_size = 10;
    e.pieces = {{100, 10}};
    return e;
}

TEST(RarFormatAnswers, StoredRangesOnlyForWholeUnencryptedStoredFiles) {
    // Asks a reader holding just this entry. The volume set is null, so the answer has to come
    // from the entry and the solid flag alone.
    auto range_of = [](RarEntry e, bool solid = false) {
        RarFormat reader({std::move(e)}, std::nullopt, nullptr, solid, false);
        Part part;
        return *reader.stored_range(part);
    };
    auto whole = range_of(stored_entry());
    ASSERT_TRUE(whole);
    // The range repeats the entry's values: CRC 0x1234, offset 100 and length 10, taken from its
    // only piece.
    EXPECT_EQ(*whole, (StoredRange{0x1234, 100, 10, false}));
    RarEntry split = stored_entry();
    split.last_volume = 1;
    // The second piece has length 0, so the byte counts still add up to 10. The entry is refused
    // for being spread over volumes, not for a wrong total.
    split.pieces.push_back({200, 0});
    RarEntry encrypted = stored_entry();
    encrypted.encrypted = true;
    RarEntry no_crc = stored_entry();
    no_crc.has_crc = false;
    RarEntry packed = stored_entry();
    packed.stored = false;
    for (const RarEntry& e : {split, encrypted, no_crc, packed}) EXPECT_FALSE(range_of(e));
    // The same entry that was accepted above is refused once the archive is solid.
    EXPECT_FALSE(range_of(stored_entry(), true));
}

TEST(RarFormatAnswers, ProvesPasswordsByCheckValuesWhereEveryFileHasOne) {
    RarEntry checked;
    checked.encrypted = true;
    checked.password_check = RarPasswordCheck{};
    RarEntry unchecked;
    unchecked.encrypted = true;
    // With the last constructor flag set, an entry's check value does not count and the password
    // has to be proved by decoding.
    EXPECT_EQ(RarFormat({checked}, "pw", nullptr, false, true).password_probe_entry(), PasswordCheck::DecodeWhole);
    EXPECT_EQ(RarFormat({checked, checked}, "pw", nullptr, false, false).password_probe_entry(),
              PasswordCheck::CheckValues);
    // One encrypted file without a check value is enough to fall back to decoding, even though the
    // other file has one.
    EXPECT_EQ(RarFormat({checked, unchecked}, "pw", nullptr, false, false).password_probe_entry(),
              PasswordCheck::DecodeWhole);
    // There are no entries at all here, so the missing password is reported before any check value
    // is looked at.
    auto needed = RarFormat({}, std::nullopt, nullptr, false, false).check_password();
    ASSERT_FALSE(needed);
    EXPECT_TRUE(needed.error().is(ErrorKind::PasswordNeeded));
    // The value-initialised check does not fit "pw", so the password is rejected from the check
    // value alone; there is no volume set to decode from.
    auto wrong = RarFormat({checked}, "pw", nullptr, false, false).check_password();
    ASSERT_FALSE(wrong);
    EXPECT_TRUE(wrong.error().is(ErrorKind::WrongPassword));
    // The blocker's text is pinned by its length of 292 characters, so any rewording of the
    // message has to change this number too.
    EXPECT_EQ(RarFormat({}, std::nullopt, nullptr, true, false).format_blocker()->size(), 292u);
    EXPECT_FALSE(RarFormat({}, std::nullopt, nullptr, false, false).format_blocker());
}

TEST(UnrarCallback, HandsOverThePasswordCutToTheBufferAndRefusesMissingVolumes) {
    UnrarCallbackContext context;
    context.password = L"abcdef";
    // The callback receives its context as an integer, so the context has to outlive every call.
    // The cast compiles only where long is wide enough for a pointer.
    const long user = reinterpret_cast<long>(&context);
    // Filled with ones so that a terminator found later must have been written by the callback.
    // Four wide characters leave room for "abc" and the terminator, which is why "def" is cut off.
    wchar_t buffer[4] = {1, 1, 1, 1};
    EXPECT_EQ(unrar_callback(UCM_NEEDPASSWORDW, user, reinterpret_cast<long>(buffer), 4), 1);
    EXPECT_EQ(std::wstring(buffer), L"abc");
    // Just the wide-character password request is served; the narrow one is refused even though
    // the context has a password.
    EXPECT_EQ(unrar_callback(UCM_NEEDPASSWORD, user, 0, 0), -1);
    // Being asked for a volume means that it was not found, and -1 refuses. The notification on
    // the next line only reports a volume change and is let through with 1.
    EXPECT_EQ(unrar_callback(UCM_CHANGEVOLUMEW, user, 0, RAR_VOL_ASK), -1);
    EXPECT_EQ(unrar_callback(UCM_CHANGEVOLUMEW, user, 0, RAR_VOL_NOTIFY), 1);
    EXPECT_EQ(unrar_callback(UCM_LARGEDICT, user, 0, 0), 0);
    // A context without a password refuses the request although the buffer is there to be filled.
    UnrarCallbackContext none;
    EXPECT_EQ(unrar_callback(UCM_NEEDPASSWORDW, reinterpret_cast<long>(&none), reinterpret_cast<long>(buffer), 4), -1);
}

TEST(UnrarErrors, ReportTheLibraryCode) {
    EXPECT_EQ(unrar_error_message(13, false).full_text(), "the archive is damaged (UnRAR error 13)");
    EXPECT_EQ(unrar_error_message(12, false).full_text(), "the data is damaged or fails its checksum (UnRAR error 12)");
    // With the second argument true, code 12 gets a different text, without the library's number,
    // and a different kind below.
    EXPECT_EQ(unrar_error_message(12, true).full_text(),
              "the data is damaged or fails its checksum, or the password is incorrect");
    // A code the mapping does not know still shows its number.
    EXPECT_EQ(unrar_error_message(99, false).full_text(), "an unknown error (UnRAR error 99)");
    // Damage is damage to the extraction's status as to a test's; with a password it may be the password.
    EXPECT_TRUE(unrar_error_message(13, false).is(ErrorKind::Damaged));
    EXPECT_TRUE(unrar_error_message(12, false).is(ErrorKind::Damaged));
    EXPECT_FALSE(unrar_error_message(12, true).is(ErrorKind::Damaged));
    EXPECT_TRUE(unrar_error_message(22, false).is(ErrorKind::PasswordNeeded));
    EXPECT_TRUE(unrar_error_message(24, false).is(ErrorKind::WrongPassword));
}

TEST(UnrarArchiveOpen, OneArchiveAtATimeInTheProcess) {
    const auto path = rar_fixture("test_read_format_rar5_stored.rar");
    auto first = open_unrar_archive(path, RAR_OM_LIST, std::nullopt, 0);
    ASSERT_TRUE(first) << first.error().full_text();
    // Written by the second thread and read by this one while both run, hence atomic.
    std::atomic<bool> opened{false};
    std::thread second([&] {
        auto other = open_unrar_archive(path, RAR_OM_LIST, std::nullopt, 0);
        opened = bool(other);
    });
    // Gives the second thread time to reach its open call. A slow start cannot fail the test,
    // because the flag is then false as well; the wait only makes it likelier that an open which
    // did not block is noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(opened);
    // The holder itself is refused rather than left waiting for itself.
    auto again = open_unrar_archive(path, RAR_OM_LIST, std::nullopt, 0);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().full_text().find("this thread still holds another RAR archive open"), std::string::npos);
    // Closing the first archive is what lets the second thread's open return. It has to come
    // before the join, which would otherwise wait for a thread that waits for this one.
    first->reset();
    second.join();
    EXPECT_TRUE(opened);
}

// Collects each entry's data; fails after `fail_after` bytes when set.
class CollectingSink final : public EntrySink {
public:
    // Contents by entry path. A second delivery of the same path is appended to the first, so each
    // test uses a fresh sink where it checks sizes.
    std::map<std::string, std::string> data;
    // Tested before each read, so the sink fails once at least this many bytes have arrived, not
    // at exactly that byte.
    std::optional<size_t> fail_after;
    // The sink stops reading, without an error, once it holds at least this much. Reads are of up
    // to 1000 bytes, so a limit of 10 ends after the first non-empty read and may leave up to 1000
    // bytes in the map.
    size_t read_at_most = SIZE_MAX;

    Status take_entry(const PlanEntry& entry, ByteReader& reader) override {
        // Looking the path up creates its key at once, so an entry without bytes, such as a
        // folder, still shows that the sink was called for it.
        std::string& out = data[entry.path.generic_string()];
        std::vector<std::byte> buf(1000);
        while (out.size() < read_at_most) {
            if (fail_after && out.size() >= *fail_after) return error_msg_static("the sink gave up");
            auto n = VT_TRY(reader.read(buf));
            if (n == 0) break;
            out.append(reinterpret_cast<const char*>(buf.data()), n);
        }
        // Success is returned even when read_at_most ended the loop with data still unread;
        // dealing with the rest is left to the caller.
        return ok_status();
    }
};

// The plain zlib CRC-32, in the form the headers record it. The length is narrowed to uInt, which
// the fixtures' sizes fit.
uint32_t crc_of(const std::string& s) {
    return static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Owns the opened archive and lends out its reader, so the reference must not outlive this object.
// The cast to a reference throws if the reader is of another type.
struct Planned {
    OpenedArchive opened;
    const RarFormat& reader() const { return dynamic_cast<const RarFormat&>(*opened.reader); }
};

Planned planned(const std::string& fixture) {
    auto set = rar_set(rar_fixture(fixture));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_TRUE(set);
    auto opened = list_rar_volumes(*set, false, std::nullopt);
    EXPECT_TRUE(opened) << opened.error().full_text();
    return Planned{std::move(*opened)};
}

TEST(RarDecoder, DecodesPartsInAnyOrderAndFromLaterVolumes) {
    for (const char* fixture : {"test_read_format_rar5_multiple_files.rar", "test_read_format_rar5_multiarchive.part01.rar",
                                "test_rar_multivolume_multiple_files.part1.rar"}) {
        SCOPED_TRACE(fixture);
        Planned p = planned(fixture);
        auto streams = p.reader().entry_streams(1);
        ASSERT_TRUE(streams);
        CollectingSink sink;
        // Going from the last part to the first makes each request lie before the one just served.
        // A decoder that could only carry on forwards from its last position would fail at the
        // second part.
        for (auto part = p.opened.parts.rbegin(); part != p.opened.parts.rend(); ++part) {
            auto status = (*streams)->stream_part(*part, sink);
            ASSERT_TRUE(status) << status.error().full_text();
        }
        for (const Part& part : p.opened.parts) {
            // A part's index is the position of its entry in the reader's list, which is how the
            // decoded bytes are matched to a header.
            const RarEntry& e = p.reader().entries()[part.index];
            const std::string& got = sink.data[part.entries[0].path.generic_string()];
            EXPECT_EQ(got.size(), e.unpacked_size);
            // Files split over several volumes are checked by size alone; file_crc is compared
            // only where the file is in one piece.
            if (e.pieces.size() == 1) {
                EXPECT_EQ(crc_of(got), e.file_crc);
            }
        }
    }
}

TEST(RarDecoder, ReturnsTheSinksFailureAndDrainsWhatItLeaves) {
    Planned p = planned("test_read_format_rar5_multiple_files.rar");
    auto streams = p.reader().entry_streams(1);
    CollectingSink failing;
    // One buffer's worth: the sink gives up after a first full read of 1000 bytes, with the entry
    // still being decoded.
    failing.fail_after = 1000;
    auto failed = (*streams)->stream_part(p.opened.parts[0], failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().full_text(), "the sink gave up");

    CollectingSink partial;
    partial.read_at_most = 10;
    // Uses the same streams object again after the failure above, and leaves most of this part
    // unread. The next part can succeed only if neither the abandoned entry nor these leftovers
    // get in its way.
    EXPECT_TRUE((*streams)->stream_part(p.opened.parts[1], partial));
    EXPECT_TRUE((*streams)->stream_part(p.opened.parts[2], partial));
}

TEST(RarDecoder, StopsWhereTheArchiveDiffersFromThePlan) {
    Planned p = planned("test_read_format_rar5_multiple_files.rar");
    const RarFormat& reader = p.reader();
    struct Case {
        std::string name;
        // Alters a copy of the reader's entries, so that the plan differs from the archive on disk
        // by one detail.
        std::function<void(std::vector<RarEntry>&)> change;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"size", [](auto& e) { e[1].unpacked_size += 1; },
         "decoding 'test3.bin': the archive changed while it was being read: the header of 'test2.bin' is not what it "
         "was"},
        {"name", [](auto& e) { e[0].name = "other.bin"; },
         "decoding 'test3.bin': the archive changed while it was being read: expected 'other.bin', found 'test1.bin'"},
        {"folder", [](auto& e) { e[2].is_dir = true; },
         "decoding 'test3.bin': the archive changed while it was being read: the header of 'test3.bin' is not what it "
         "was"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RarEntry> entries = reader.entries();
        c.change(entries);
        auto set = rar_set(rar_fixture("test_read_format_rar5_multiple_files.rar"));
        RarFormat changed(std::move(entries), std::nullopt, *set, false, false);
        RarDecoderState state;
        state.reader = &changed;
        CollectingSink sink;
        // The third part is requested, so the walk passes the headers of the first two on its way.
        // That is why changes to entries 0 and 1 are reported too, under the name of the file
        // being decoded. The part itself comes from the unaltered plan.
        auto status = spawn_rar_decoder(state, p.opened.parts[2], sink);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().full_text(), c.error);
        // The archive has to be closed after a mismatch. This thread would otherwise still hold
        // it, and the next case's open would be refused.
        EXPECT_FALSE(state.archive);
    }
}

// libarchive can end a file early at a missing volume without an error; the
// layer's own length and CRC check must catch it.
TEST(RarDecoder, FailsAFileWhoseLastVolumeIsGone) {
    TempDir dir;
    auto full = rar_set(rar_fixture("test_read_format_rar5_multiarchive.part01.rar"));
    ASSERT_TRUE(full);
    for (const Volume& v : (*full)->list()) std::filesystem::copy_file(v.path, dir / v.path.filename().string());
    auto set = rar_set(dir / "test_read_format_rar5_multiarchive.part01.rar");
    ASSERT_TRUE(set);
    auto opened = list_rar_volumes(*set, false, std::nullopt);
    ASSERT_TRUE(opened) << opened.error().full_text();
    // Removed only after listing, so the plan is complete and the gap shows up during decoding.
    // Without this volume from the start, the listing itself would have refused the set.
    std::filesystem::remove(dir / "test_read_format_rar5_multiarchive.part08.rar");
    const auto& reader = dynamic_cast<const RarFormat&>(*opened->reader);
    auto streams = reader.entry_streams(1);
    CollectingSink sink;
    auto status = (*streams)->stream_part(opened->parts.back(), sink);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().full_text(),
              "decoding 'home/antek/temp/build/unrar5/libarchive/bin/bsdtar_test': a volume could not be opened "
              "(UnRAR error 15)");
}

TEST(RarDecoder, OpensNothingForFoldersOrWithoutANeededPassword) {
    // The volumes do not exist: any open would fail.
    auto set = std::make_shared<VolumeSet>();
    set->volumes = std::make_shared<const VolumeList>(VolumeList{Volume{"/nonexistent/a.rar", 0, 10}});
    RarEntry folder;
    folder.name = "d";
    folder.is_dir = true;
    RarFormat reader({folder, stored_entry()}, std::nullopt, set, false, false);
    RarDecoderState state;
    state.reader = &reader;
    // A part made of folders has nothing to decode, so the sink is called without the archive
    // being opened. The count of 1 below proves the call, since the sink creates the key even when
    // no bytes come.
    Part folders;
    folders.entries.push_back(PlanEntry{"d", EntryKind::Folder{}, {}, 0, {}});
    CollectingSink sink;
    EXPECT_TRUE(spawn_rar_decoder(state, folders, sink));
    EXPECT_EQ(sink.data.count("d"), 1u);
    Part encrypted;
    encrypted.index = 1;
    // The part's own flag, together with a reader that has no password, decides this. Entry 1 is
    // not marked encrypted, and the error must be the missing password rather than the missing
    // volume.
    encrypted.encrypted = true;
    encrypted.entries.push_back(PlanEntry{"f", EntryKind::File{}, {}, 10, {}});
    auto status = spawn_rar_decoder(state, encrypted, sink);
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().is(ErrorKind::PasswordNeeded));
}

}  // namespace
}  // namespace vantrel::testing
