/*
 * Guards the os calls: a name too long or holding NUL gets a default file_id, and absolute_name
 * returns one holding NUL unchanged.
 */
#include "textio/file_names.h"

namespace textio {

file_id identify(std::string_view name) {
    if (!could_name_a_file(name)) return {};
    return os::identify(std::string(name).c_str());
}

std::string absolute_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::string(name);
    return os::absolute_name(std::string(name).c_str());
}

}  // namespace textio
