/*
 * Folds names to keys that ignore case, records the folder where two paths that fold alike part,
 * and refuses an extraction when such a folder is not shown to keep the names apart. Text that is
 * not pure ASCII goes through ICU as UTF-16 and comes back as UTF-8. CaseState links the two
 * halves: collisions have to be recorded in it before check_case_rules reads it. The check maps
 * each recorded folder to the nearest one that exists on disk, since the destination may not have
 * been created yet, and probes that.
 */
#include "core/engine/case_rules.h"

#include "core/shown_text.h"
#include "core/utf8.h"
#include "platform/case_probe.h"
#include "platform/fs.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>

namespace vantrel {

namespace {

// A plan with exactly 1000 colliding folders still goes on to the probes; one with 1001 is
// refused, even if the destination would keep the names apart.
constexpr size_t kMaxCaseFolders = 1000;

// Different invalid bytes all become the same character here, which is why fold_name_case passes
// only its valid runs this way.
icu::UnicodeString from_utf8(std::string_view text) {
    // fromUTF8 replaces every ill-formed sequence with U+FFFD.
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string to_utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

const icu::Normalizer2& nfd() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFDInstance(status);
    // The NFD data is built into libicu; without it nothing here can work.
    if (U_FAILURE(status) || instance == nullptr) std::abort();
    return *instance;
}

// If ICU reports a failure, the text is returned as it came, not as a partial result.
icu::UnicodeString decompose(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = nfd().normalize(text, status);
    return U_FAILURE(status) ? text : out;
}

// Most names are ASCII: no normalization applies to them and their case
// mappings are the ASCII ones, so the Unicode round trip can be skipped.
bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The key of fold_name_case for text that is valid UTF-8.
std::string fold_valid_utf8_case(std::string_view text) {
    if (is_ascii(text)) return ascii_lower(text);
    // Decomposing first gives a composed é and an e followed by a combining accent the same
    // characters before case is mapped.
    icu::UnicodeString upper = decompose(from_utf8(text));
    // The root locale has no language-specific mappings, so this is the
    // unconditional full mapping (ß -> SS) of every character.
    upper.toUpper(icu::Locale::getRoot());

    // Characters are lowered one at a time because lowering a whole string depends on context: a
    // capital sigma at the end of a word would become ς, elsewhere σ. Here ς and σ both arrive as
    // Σ and leave as σ.
    icu::UnicodeString lower;
    for (int32_t i = 0; i < upper.length();) {
        UChar32 c = upper.char32At(i);
        // A character beyond U+FFFF takes two UTF-16 units; stepping by one would read its second
        // half as a character.
        i += U16_LENGTH(c);
        if (c < 0x80) {
            lower.append(static_cast<UChar32>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
        } else if (c == 0x130) {  // capital I with dot above: i and the combining dot
            lower.append(static_cast<UChar32>('i'));
            lower.append(static_cast<UChar32>(0x307));
        } else {
            lower.append(u_tolower(c));
        }
    }
    // Case mapping need not leave text in NFD, so it is decomposed again to keep equal names equal
    // byte for byte.
    return to_utf8(decompose(lower));
}

}  // namespace

std::string fold_name_case(std::string_view text) {
    if (is_ascii(text)) return ascii_lower(text);
    if (is_valid_utf8(text)) return fold_valid_utf8_case(text);
    std::string out;
    // Start of the valid bytes not yet folded. For the bytes A, 0xFF, B the loop folds "A", copies
    // 0xFF and sets run to 2; the return folds the remaining "B".
    size_t run = 0;
    for (size_t at = 0; at < text.size();) {
        if (size_t len = utf8_sequence_length(text, at)) {
            at += len;
            continue;
        }
        out += fold_valid_utf8_case(text.substr(run, at - run));
        out += text[at];
        run = ++at;
    }
    return out + fold_valid_utf8_case(text.substr(run));
}

std::string lower_case_text(std::string_view text) {
    if (is_ascii(text)) return ascii_lower(text);
    // Unlike the fold key, this maps the string as a whole and never through upper case, so
    // "STRASSE" and "straße" stay different here though their keys are equal.
    icu::UnicodeString s = from_utf8(text);
    s.toLower(icu::Locale::getRoot());
    return to_utf8(s);
}

bool same_path_ignoring_case(const std::filesystem::path& a, const std::filesystem::path& b) {
    return lower_case_text(a.native()) == lower_case_text(b.native());
}

// For the single path A/b/C successive calls give A/b/C, A/b, A and then nullopt. Ancestors shared
// by several paths are returned once for each path, and empty paths in the list are skipped.
std::optional<FoldedPath> FoldedAncestorWalk::next_folded_ancestor() {
    while (true) {
        if (current_) {
            std::filesystem::path item = std::move(*current_);
            std::filesystem::path parent = item.parent_path();
            current_.reset();
            // A root is its own parent; without this comparison the walk would never leave it.
            if (!parent.empty() && parent != item) current_ = std::move(parent);
            // Braced initializers are evaluated left to right, so the key is computed before item
            // is moved from.
            if (!item.empty()) return FoldedPath{fold_name_case(item.native()), std::move(item)};
            continue;
        }
        if (index_ >= paths_.size()) return std::nullopt;
        current_ = paths_[index_++];
    }
}

void record_case_collision(CaseState& state, const std::filesystem::path& a,
                           const std::filesystem::path& b) {
    std::filesystem::path folder;
    // Gathers the leading components that are equal byte for byte: docs/Read/a and docs/read/b
    // part in docs, while A/x and a/x part in the root, the empty path.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end() && ib != b.end(); ++ia, ++ib) {
        if (ia->native() != ib->native()) break;
        folder /= *ia;
    }
    state.collisions.try_emplace(folder, a, b);

    auto beyond_ascii = [](const std::filesystem::path& p) {
        for (unsigned char c : path_text(p))
            if (c > 0x7F) return true;
        return false;
    };
    // Tested apart from the collisions map, so a pair whose folder is already recorded can still
    // be the one kept here.
    if (!state.beyond_ascii_pair && (beyond_ascii(a) || beyond_ascii(b)))
        state.beyond_ascii_pair = PathPair(a, b);
}

std::filesystem::path nearest_existing_path(const std::filesystem::path& path) {
    // Made absolute first, so that a relative path climbs through the current folder and its
    // parents instead of running out at an empty parent.
    std::filesystem::path p = path.empty() ? path : platform::absolute_path(path);
    while (!p.empty()) {
        if (platform::stat_path(p).ok()) return p;
        std::filesystem::path parent = p.parent_path();
        if (parent == p) break;
        p = std::move(parent);
    }
    return ".";
}

namespace {

std::filesystem::path destination_folder(const std::filesystem::path& destination,
                                         const std::filesystem::path& folder) {
    // Joining an empty folder would add a trailing separator, and `out/` is a different path from
    // `out`.
    return nearest_existing_path(folder.empty() ? destination : destination / folder);
}

// The probe's answers for the folders of one check; most pairs share a folder.
class CaseProbes {
public:
    // The nearest existing folder of `folder` below `destination`, unless it is
    // shown to keep names that differ only in case apart.
    std::optional<std::filesystem::path> folding(const std::filesystem::path& destination,
                                                 const std::filesystem::path& folder) {
        std::filesystem::path existing = destination_folder(destination, folder);
        // The false is only a placeholder until the probe answers. Folders not created yet that
        // share an existing ancestor also share its one probe.
        auto [at, fresh] = answers_.try_emplace(existing, false);
        if (fresh) at->second = platform::keeps_names_differing_in_case(existing);
        if (at->second) return std::nullopt;
        return existing;
    }

private:
    std::map<std::filesystem::path, bool> answers_;
};

}  // namespace

Status check_case_collisions(const std::filesystem::path& destination,
                             std::span<const std::filesystem::path> folders) {
    CaseProbes probes;
    for (const std::filesystem::path& folder : folders)
        if (auto existing = probes.folding(destination, folder))
            return format_error(
                "this extraction has names that differ only in case, and {} is not known to keep such "
                "names apart, so going on here could lose files. Move the output folder back to a "
                "case-sensitive filesystem and run the command again",
                existing->string());
    return {};
}

bool keeps_case_apart(const std::filesystem::path& folder) {
    return platform::keeps_names_differing_in_case(nearest_existing_path(folder));
}

Status check_case_rules(const CaseState& state, const std::filesystem::path& destination) {
    // Folders recorded by an earlier run come first, so their refusal, which asks for the output
    // folder to be moved back, wins over those below.
    VT_TRY(check_case_collisions(destination, state.case_folders));
    if (state.collisions.size() > kMaxCaseFolders)
        return format_error(
            "this archive has names that differ only in case in {} folders, more than Vantrel "
            "can keep track of; extraction refused. Extract this archive with another program",
            state.collisions.size());
    CaseProbes probes;
    // The map is ordered by path, so the pair named is the one recorded for the first failing
    // folder in that order.
    for (const auto& [folder, pair] : state.collisions)
        if (auto existing = probes.folding(destination, folder))
            return format_error(
                "'{}' and '{}' differ only in case, and {} is not known to keep such names apart; "
                "extraction refused. Extract to a folder on a case-sensitive filesystem, or with "
                "another program",
                pair.first.string(), pair.second.string(), existing->string());
    return {};
}

}  // namespace vantrel
