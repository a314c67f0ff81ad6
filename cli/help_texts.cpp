/*
 * Holds the long help texts as constants that live for the whole program, with no allocation and
 * no code run at startup. The header declares them extern, and including it here is what gives
 * these const definitions external linkage; without it they would be private to this file. An
 * empty line separates paragraphs, the same rule roff_paragraphs in cli/man_page.cpp applies to
 * long texts. Commands, options and file names are written out by hand, so a change to one of them
 * has to be made here too.
 */
#include "cli/help_texts.h"

namespace vantrel::cli {

// The pieces are joined with nothing between them, so a source line that breaks a sentence has to
// end in a space: without it, "so the" and "released space" would run together as "thereleased". A
// line ends only at \n, which leaves each paragraph one long line and its wrapping to whatever
// shows it.
const std::string_view top_long_description =
    "Extract large archives in place, removing the archive progressively.\n"
    "\n"
    "Vantrel extracts an archive from its end and truncates each completed part from the archive file, so the "
    "released space is reused for the next files. Free space is required for the extracted files only, not for the "
    "files and the archive. The space plan is checked before the archive is modified, and an interrupted extraction "
    "resumes where it stopped when the same command is run again.\n"
    "\n"
    "With --keep-archive, Vantrel extracts like any other tool and leaves the archive unchanged; free space is then "
    "required for all extracted files.\n"
    "\n"
    "Supported: ZIP (including ZIP64 and self-extracting .exe), 7z, uncompressed tar, gzip-compressed tar (.tar.gz, "
    ".tgz), bzip2-compressed tar (.tar.bz2, .tbz2, .tbz), xz-compressed tar (.tar.xz, .txz), zstd-compressed tar "
    "(.tar.zst, .tzst), split archives (.001, .002, ...) of any of those, and RAR, single files and volume sets "
    "(.part1.rar, .part2.rar, ... or .rar, .r00, ...). A solid RAR archive is extracted only with --keep-archive.";

// The examples and the exit status table are aligned with runs of spaces. roff_paragraphs takes
// such a paragraph as laid out by hand and keeps its line breaks, where it would otherwise let
// roff fill the lines together. The last sentence on exit status has no empty line before it, so
// it belongs to the table's paragraph. The doubled backslash in D:\\Games is a single one in the
// text, and roff_text escapes it again for the man page.
const std::string_view top_after_long_help =
    "Examples:\n"
    "  vantrel check game.zip              Show the space plan without modifying anything\n"
    "  vantrel extract game.zip            Extract to ./game, removing game.zip during extraction\n"
    "  vantrel extract game.zip --keep-archive\n"
    "                                       Extract to ./game and keep game.zip unchanged\n"
    "  vantrel check game.zip --keep-archive\n"
    "                                       Show whether a standard extraction fits\n"
    "  vantrel x game.7z.001 -o D:\\Games   Extract a split archive from any of its parts\n"
    "  vantrel extract patch.zip -o Game --replace\n"
    "                                       Extract over an existing folder, replacing its files\n"
    "  vantrel extract a.zip b.7z c.tar.gz Extract several archives, one after another\n"
    "  vantrel extract game.zip --only docs --only bin/tool.exe\n"
    "                                       Extract only those entries, keeping game.zip\n"
    "  vantrel extract big.zip --verify-first --keep-free 10GB\n"
    "  vantrel test game.7z                Verify every entry without writing files\n"
    "  vantrel restore game.zip            Restore a partially extracted archive\n"
    "\n"
    "To resume an interrupted extraction, run the same command again. Progress is stored in files next to the "
    "archive (<archive>.vantrel, <archive>.vantrel-tail and, for an archive with folder entries, "
    "<archive>.vantrel-folders); do not delete them while an extraction is incomplete. To stop permanently instead, "
    "run restore: the entries not yet extracted become a standard archive again. An extraction with --keep-archive "
    "resumes the same way and keeps the archive when resumed.\n"
    "\n"
    "Several archives are processed one after another. extract checks the space for each one just before it starts "
    "and stops at the first one that does not complete, then lists what was extracted and what was not. check, test "
    "and list process every archive.\n"
    "\n"
    "Exit status:\n"
    "  0    success\n"
    "  1    failure (progress, if any, is saved)\n"
    "  2    invalid command line\n"
    "  3    insufficient disk space; the archive was not modified\n"
    "  4    the archive is damaged; no files were removed\n"
    "  5    the archive is password protected and no correct password was provided\n"
    "  130  paused with Ctrl+C; run the same command to resume\n"
    "With several archives, the status is that of the first archive that did not succeed.\n"
    "\n"
    "Encrypted archives (ZIP with ZipCrypto or AES, 7z with AES): Vantrel prompts for the password, or reads "
    "--password or the VANTREL_PASSWORD environment variable. The password is verified on one file before the "
    "archive is modified. It is never stored, so resuming an interrupted extraction prompts again.";

// Several statements here mirror code. extract_options_from turns keep on whenever --only names
// entries, nested_candidates counts a split set once by its first volume, and run_nested_pass does
// not scan what it has extracted itself. Change the text together with them.
const std::string_view extract_long_description =
    "Extract an archive, removing it progressively.\n"
    "\n"
    "Prints the space plan and asks for confirmation before starting. After an interruption by Ctrl+C, a crash or a "
    "full disk, run the same command to resume.\n"
    "\n"
    "With --keep-archive the archive is not modified and no confirmation is needed; free space is required for all "
    "extracted files.\n"
    "\n"
    "Files already in the destination folder are never overwritten unless --replace is given. Then they are moved "
    "into a .vantrel-replaced folder there before anything is extracted, and deleted when the extraction completes. "
    "restore moves them back, except where a file extracted in place, and no longer in the archive, took their "
    "path. A folder is never replaced.\n"
    "\n"
    "Several archives are extracted one after another. The space for each one is checked just before it starts, and "
    "the first one that does not complete stops the run.\n"
    "\n"
    "With --nested, once the archives given are done, the files each one wrote are checked by name and signature "
    "for archives, and those are extracted too, each in its own folder next to it. One level only: archives inside "
    "those are not scanned. A split set counts once, by its first volume, and only names with an archive extension "
    "are considered, so a .jar or a .docx is left alone.\n"
    "\n"
    "With --only, only the entries given, and everything inside the folders among them, are extracted, with paths "
    "as list shows them. The archive is kept, as with --keep-archive, which --only implies: the entries left out "
    "remain in it. A hard link given brings its target along. An interrupted extraction resumes with the same "
    "entries.";

// No line here starts with a space or holds two in a row, so roff_paragraphs would let roff fill
// these paragraphs. An aligned column added to one would switch that whole paragraph to fixed
// lines.
const std::string_view restore_long_description =
    "Restore a partially extracted archive to a standard archive.\n"
    "\n"
    "An interrupted extraction leaves the archive containing only the entries not yet extracted, with its index "
    "saved alongside, so only Vantrel can open it. restore appends a new index for those entries, so 7-Zip, WinRAR, "
    "unzip and tar can open it again. No data is moved; only the space for the new index is required. Files already "
    "extracted remain in the destination folder. If restore is interrupted, run it again, or run extract to resume "
    "the extraction instead.\n"
    "\n"
    "An extraction started with --keep-archive never modified the archive, so restore only discards its progress.";

// The double spaces after the shell names keep the four commands on lines of their own in roff
// output. The quotes are escaped for C++ alone, and ${fpath[1]} is printed as it stands for zsh to
// expand. The leading underscore in _vantrel matters, as zsh's completion system looks for files
// named that way.
const std::string_view completions_long_description =
    "Print a shell completion script.\n"
    "\n"
    "bash:        vantrel completions bash > ~/.local/share/bash-completion/completions/vantrel\n"
    "zsh:         vantrel completions zsh > \"${fpath[1]}/_vantrel\"\n"
    "fish:        vantrel completions fish > ~/.config/fish/completions/vantrel.fish\n"
    "PowerShell:  vantrel completions powershell >> $PROFILE";

// The 1 in man1 and vantrel.1 is the manual section, the same one render_man_page writes in its
// .TH line.
const std::string_view man_long_description =
    "Print the man page in roff format.\n"
    "\n"
    "vantrel man > ~/.local/share/man/man1/vantrel.1";

}  // namespace vantrel::cli
