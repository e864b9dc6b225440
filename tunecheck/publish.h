#pragma once

#include <string>

// For build steps that make a file in a place of their own and then publish it: the published
// file changes only when its bytes would, so that nothing built from it is built again for
// nothing, and a stamp records the run for builds (Make) that judge a step by its outputs' times.
namespace tunecheck {

enum class publish_result {
    replaced,   // the published file has the new bytes, put in its place whole
    unchanged,  // it had them already and is left untouched
    unread,     // the new file could not be read; the published one is left as it was
    unwritten,  // the published file could not be replaced; it is left as it was
};

publish_result publish_if_changed(const std::string& made, const std::string& published);

// An empty file written anew, with the time of now; false when it could not be.
bool write_stamp(const std::string& stamp);

}  // namespace tunecheck
