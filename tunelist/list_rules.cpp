/*
 * Reads a marker line's digits into the song counter, stopping at counter_limit instead of
 * overflowing, and builds the edit that drops the '*'.
 */
#include "tunelist/list_rules.h"

namespace tunelist {

void apply_marker_line(std::string_view content, std::int32_t& counter, line_edit& edit) {
    std::int32_t value = 0;
    for (std::size_t i = 2; i < content.size() && content[i] >= '0' && content[i] <= '9'; ++i) {
        int digit = content[i] - '0';
        // The check comes before the multiply: at value 214748364 and digit 8, (2147483647 - 8) /
        // 10 is 214748363, so the value goes straight to the limit and stays there for every
        // further digit.
        value = value > (counter_limit - digit) / 10 ? counter_limit : value * 10 + digit;
    }
    counter = value;
    edit.head[0] = 's';
    edit.head_size = 1;
    edit.keep_from = 2;
}

}  // namespace tunelist
