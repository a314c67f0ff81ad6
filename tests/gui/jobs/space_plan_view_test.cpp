/*
 * Checks how a space plan and a few other outcomes become the texts, flags and bar fill that a
 * window shows. plan_of builds a plan from byte figures and flags, space_plan_view turns it into a
 * view, and the expectations compare the view's fields. Further cases cover a shortage of files,
 * reserves near the 64-bit limit, and views built without an engine plan. The last test checks
 * that an answer to a superseded request cannot replace what is shown. Nothing touches a disk, so
 * each figure can be worked out by hand.
 */
#include "gui/jobs/space_plan_view.h"
#include "gui/texts/ui_texts.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel::gui::jobs {
namespace {

// Decimal, not 2^30, so that whole multiples print as round texts such as "1.0 GB".
constexpr uint64_t GB = 1'000'000'000;

// Filled by position at the calls: five adjacent bools, so a swapped pair still compiles and
// silently describes another plan.
struct Flags {
    bool fits, keep, fresh, same_volume, solid;
};

// The flags are taken as given and not checked against the figures, so a caller must keep the two
// consistent.
SpacePlan plan_of(uint64_t available, uint64_t required, uint64_t keep_free, Flags flags) {
    SpacePlan plan;
    plan.available = available;
    plan.required = required;
    plan.keep_free = keep_free;
    // Clamped at zero, since an unsigned difference would wrap when more is required than is
    // available. The reserve is not subtracted here.
    plan.available_after = available > required ? available - required : 0;
    // Both needs are fixed, so the table's rows pass 3 GB as required when keeping the archive and
    // 1 GB when removing it.
    plan.standard_need = 3 * GB;
    plan.in_place_need = 1 * GB;
    plan.fits = flags.fits;
    plan.keep_archive = flags.keep;
    plan.fresh_start = flags.fresh;
    plan.same_volume = flags.same_volume;
    plan.solid_block = flags.solid;
    return plan;
}

TEST(SpacePlanView, FiguresAndFlagsOfEachKindOfPlan) {
    // The checks after the loop pick rows by index (0, 1, 4 and 6), so a new row belongs at the
    // end.
    struct Case {
        const char* name;
        SpacePlan plan;
        // A dash stands for a figure that does not apply: what is left when the plan does not fit,
        // or, on a resume, the need of the choice not taken. An empty string means there is
        // nothing to say.
        std::string available_after, required_removed, required_kept, removing_needs, shortfall;
        // Need plus reserve over what is available, capped at 1: (1 + 2) / 10 gives 0.3, and (1 +
        // 2) / 2 gives 1.
        float fill;
        // keep_fits is expected only on a fresh removing plan with room for 3 GB plus the reserve,
        // other_drive only when removing onto another volume, and solid_block only when the plan
        // does not fit.
        bool keep_fits, other_drive, solid_block;
    } cases[] = {
        {"fits, removing, fresh", plan_of(10 * GB, 1 * GB, 2 * GB, {true, false, true, true, true}), "9.0 GB",
         "1.0 GB", "3.0 GB", "", "", 0.3f, true, false, false},
        {"does not fit, removing, fresh", plan_of(2 * GB, 1 * GB, 2 * GB, {false, false, true, true, true}), "-",
         "1.0 GB", "3.0 GB", "", "1.0 GB", 1.0f, false, false, true},
        {"keeping on a resume", plan_of(10 * GB, 3 * GB, 0, {true, true, false, true, false}), "7.0 GB", "-",
         "3.0 GB", "", "", 0.3f, false, false, false},
        {"removing on a resume", plan_of(10 * GB, 1 * GB, 0, {true, false, false, true, false}), "9.0 GB", "1.0 GB",
         "-", "", "", 0.1f, false, false, false},
        {"keeping lacks space that removing has", plan_of(4 * GB, 3 * GB, 2 * GB, {false, true, true, false, false}),
         "-", "1.0 GB", "3.0 GB", "1.0 GB", "1.0 GB", 1.0f, false, false, false},
        {"removing onto another drive", plan_of(10 * GB, 1 * GB, 0, {true, false, true, false, false}), "9.0 GB",
         "1.0 GB", "3.0 GB", "", "", 0.1f, true, true, false},
        {"nothing available", plan_of(0, 1 * GB, 2 * GB, {false, false, true, true, false}), "-", "1.0 GB",
         "3.0 GB", "", "3.0 GB", 1.0f, false, false, false},
    };
    for (const Case& c : cases) {
        const SpacePlanView view = space_plan_view(c.plan);
        EXPECT_EQ(view.available_after_text, c.available_after) << c.name;
        EXPECT_EQ(view.required_removed_text, c.required_removed) << c.name;
        EXPECT_EQ(view.required_kept_text, c.required_kept) << c.name;
        EXPECT_EQ(view.removing_needs_text, c.removing_needs) << c.name;
        EXPECT_EQ(view.shortfall_text, c.shortfall) << c.name;
        EXPECT_FLOAT_EQ(view.fill_fraction, c.fill) << c.name;
        EXPECT_EQ(view.keep_fits, c.keep_fits) << c.name;
        EXPECT_EQ(view.other_drive, c.other_drive) << c.name;
        EXPECT_EQ(view.solid_block, c.solid_block) << c.name;
        EXPECT_EQ(view.sufficient, c.plan.fits) << c.name;
        EXPECT_EQ(view.archive_kept, c.plan.keep_archive) << c.name;
        EXPECT_TRUE(view.ready) << c.name;
        EXPECT_EQ(view.override_text, "") << c.name;
    }
    // What stays free is written even when the plan does not fit.
    EXPECT_EQ(space_plan_view(cases[1].plan).left_after_text, "1.0 GB");
    // The largest reserve that would fit, only where the data alone fits.
    for (const auto& [index, room] : {std::pair{0, ""}, {1, "1.0 GB"}, {4, "1.0 GB"}, {6, ""}})
        EXPECT_EQ(space_plan_view(cases[index].plan).reserve_room_text, room) << cases[index].name;
}

// Short of files, the bytes fitting or not, the view says how many the disk
// can still make and how many are needed, and offers no lower reserve.
TEST(SpacePlanView, ShortOfFilesSaysSo) {
    // With 10 GB the bytes fit and with half a GB they do not. The missing files decide in both,
    // and a lower reserve would not supply them.
    for (const uint64_t available : {10 * GB, GB / 2}) {
        SpacePlan plan = plan_of(available, 1 * GB, 0, {false, false, true, true, false});
        plan.short_of_inodes = true;
        plan.inodes_available = 118;
        plan.inodes_required = 312;
        const SpacePlanView view = space_plan_view(plan);
        EXPECT_EQ(view.file_room_text, "118");
        EXPECT_EQ(view.files_needed_text, "312");
        EXPECT_EQ(view.reserve_room_text, "");
        EXPECT_FALSE(view.sufficient);
    }
    const SpacePlanView enough = space_plan_view(plan_of(10 * GB, 1 * GB, 0, {true, false, true, true, false}));
    EXPECT_EQ(enough.files_needed_text, "");
    EXPECT_EQ(text_too_many_files(ui_english, "118", "312"),
              "Insufficient disk space: the disk has room for 118 more files; the archive needs 312.");
}

// A reserve near the 64-bit limit must not wrap the need into a small figure.
TEST(SpacePlanView, HugeReserveSaturates) {
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    // Added without saturation, need and reserve would wrap to about 1000 TB. Saturated, the
    // shortfall is the 64-bit maximum less 10 GB, which prints as 18446744.1 TB.
    SpacePlan plan = plan_of(10 * GB, max - 5, 1'000'000'000'000'000, {false, true, true, true, false});
    plan.in_place_need = 1 * GB;
    const SpacePlanView view = space_plan_view(plan);
    EXPECT_FLOAT_EQ(view.fill_fraction, 1.0f);
    EXPECT_EQ(view.shortfall_text, "18446744.1 TB");
    EXPECT_EQ(view.removing_needs_text, "");

    // Keeping needs 3 GB plus the reserve, which would wrap to one byte under 3 GB and seem to fit
    // in 10 GB.
    SpacePlan kept = plan_of(10 * GB, 1 * GB, max, {true, false, true, true, false});
    EXPECT_FALSE(space_plan_view(kept).keep_fits);
    EXPECT_EQ(saturating_add(max, 1), max);
    EXPECT_EQ(saturating_add(2, 3), 5u);
}

TEST(SpacePlanView, RecordsWithoutAnEnginePlan) {
    SpacePlanView only_override;
    only_override.override_text = "ไม่มีรายการเหลือ";
    only_override.sufficient = true;
    only_override.ready = true;
    // Compares the whole view, so any other field that is set also fails here.
    EXPECT_EQ(nothing_left_space_view(ui_thai), only_override);

    const SpacePlanView fits = kept_read_space_view(10 * GB, 7 * GB, 2 * GB);
    EXPECT_TRUE(fits.sufficient);
    // As the console counts it: the reserve is part of what is left.
    EXPECT_EQ(fits.available_after_text, "3.0 GB");
    EXPECT_EQ(fits.reserve_room_text, "");
    EXPECT_EQ(fits.left_after_text, "3.0 GB");
    EXPECT_EQ(fits.required_text, "7.0 GB");
    EXPECT_EQ(fits.required_kept_text, "7.0 GB");
    EXPECT_EQ(fits.required_removed_text, "-");
    EXPECT_EQ(fits.shortfall_text, "");
    EXPECT_TRUE(fits.archive_kept);
    EXPECT_EQ(fits.fill_fraction, 0.0f);

    // 7 GB of data leaves 1 GB of the 8, less than the 2 GB reserve: 7 + 2 - 8 gives the shortfall
    // of 1 GB.
    const SpacePlanView short_of = kept_read_space_view(8 * GB, 7 * GB, 2 * GB);
    EXPECT_FALSE(short_of.sufficient);
    EXPECT_EQ(short_of.reserve_room_text, "1.0 GB");  // the data fits, the reserve does not
    EXPECT_EQ(kept_read_space_view(6 * GB, 7 * GB, 2 * GB).reserve_room_text, "");
    EXPECT_EQ(short_of.available_after_text, "-");
    EXPECT_EQ(short_of.shortfall_text, "1.0 GB");
    // A wrapped sum would be just under 7 GB and pass as sufficient.
    EXPECT_FALSE(kept_read_space_view(8 * GB, 7 * GB, std::numeric_limits<uint64_t>::max()).sufficient);

    const SpacePlanView failed = estimate_error_space_view(error_context(error_msg("no such file"), "reading a.zip"));
    EXPECT_EQ(failed.override_text, "Reading a.zip: no such file.");
    EXPECT_TRUE(failed.ready);

    // The plan itself fits, so the refusal alone must make the view insufficient, while the
    // required figure stays.
    const SpacePlanView refused = refused_in_place_space_view(
        plan_of(10 * GB, 1 * GB, 0, {true, false, true, true, false}), "a.zip has another hard link", ui_english);
    EXPECT_FALSE(refused.sufficient);
    EXPECT_EQ(refused.override_text,
              "A.zip has another hard link. Turn off \"Remove the archive during extraction\" to extract it and keep "
              "the archive.");
    EXPECT_EQ(refused.required_text, "1.0 GB");
}

TEST(SpacePlanView, OnlyTheLatestRequestIsShown) {
    SpacePlanRequests requests;
    SpacePlanView shown;
    // Both numbers are taken before either answer arrives, so the first is already out of date
    // when it is delivered.
    const uint64_t first = requests.next();
    const uint64_t second = requests.next();
    SpacePlanView late;
    late.override_text = "late";
    // A late answer is reported as not delivered and leaves the shown view untouched.
    EXPECT_FALSE(requests.deliver(first, late, shown));
    EXPECT_EQ(shown, SpacePlanView{});
    EXPECT_TRUE(requests.deliver(second, nothing_left_space_view(ui_english), shown));
    EXPECT_EQ(shown.override_text, "No entries remaining");
}

}  // namespace
}  // namespace vantrel::gui::jobs
