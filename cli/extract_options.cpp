/*
 * Turns the parsed extract arguments into the options of one run, working out the keep flags from
 * --only as well as --keep-archive.
 */
#include "cli/extract_options.h"

namespace vantrel::cli {

ExtractOptions extract_options_from(const Extract& record) {
    ExtractOptions options;
    if (!record.only.empty()) options.only = record.only;
    options.keep_free = record.space.keep_free;
    options.keep = record.keep.keep_archive || !record.only.empty();
    // `--only docs` alone sets both keep and this flag; with --keep-archive added, keep stays true
    // and this one is false.
    options.only_implies_keep = !record.only.empty() && !record.keep.keep_archive;
    options.replace = record.replace.replace;
    options.skip_existing = record.replace.skip_existing;
    options.verify_first = record.verify_first;
    options.yes = record.yes;
    options.nested = record.nested;
    options.several_archives = false;
    return options;
}

}  // namespace vantrel::cli
