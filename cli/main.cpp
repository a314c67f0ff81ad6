#include "cli/console_entry.h"

int main(int argc, char** argv) { return vantrel::cli::console_main(argc, argv); }
