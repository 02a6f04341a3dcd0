// The options of collect, export and report, read with QCommandLineParser.
#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <optional>

namespace labdesk::course {

// Parses a command's arguments (those after its name); `usage` heads its --help. After --help (the
// help printed) or a wrong option (the error printed) it returns the exit status; otherwise
// nothing.
std::optional<int> parseCommandLine(QCommandLineParser& parser, const char* command,
                                    const char* usage, const QStringList& arguments);

// The --db option every command shares.
QCommandLineOption databaseOption();

}  // namespace labdesk::course
