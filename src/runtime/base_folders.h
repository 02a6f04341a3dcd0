// Where the user's files go by the XDG base directory rules, for the student's records and state
// and for the assignment folders alike.
#pragma once

#include <string>
#include <string_view>

namespace labdesk {

// $HOME, else the home folder of the user's entry in the password database, else /tmp.
std::string homeFolder();

// The folder the environment variable names when it is an absolute path (the rules ignore a
// relative one), else <home folder>/<underHome>: baseFolder("XDG_DATA_HOME", ".local/share").
std::string baseFolder(const char* variable, std::string_view underHome);

}  // namespace labdesk
