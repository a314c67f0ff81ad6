#include <CLI/CLI.hpp>
#include <fmt/core.h>

int main(int argc, char** argv) {
    CLI::App app{"Extracts large archives in place", "vantrel"};
    app.set_version_flag("--version,-V", std::string("vantrel ") + VANTREL_VERSION);
    CLI11_PARSE(app, argc, argv);
    fmt::print("{}\n", app.help());
    return 0;
}
