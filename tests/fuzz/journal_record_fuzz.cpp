// libFuzzer target over the journal reader. The input is the journal's text;
// a journal that reads must write back to a text that reads as the same record.
#include "core/journal/journal_record.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    auto journal = deserialize_journal(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!journal) return 0;
    (void)journal_format_for(*journal);
    auto text = serialize_journal(*journal);
    if (!text) return 0;  // a volume or destination path that is not valid UTF-8 cannot be stored
    auto again = deserialize_journal(*text);
    if (!again || !(*again == *journal)) __builtin_trap();
    return 0;
}
