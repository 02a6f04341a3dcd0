// The options of collect, export and report, read with QCommandLineParser.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

namespace labdesk::course {

// Every command's -h, --help.
QCommandLineOption helpOption();

// A command's --help, in one shape for every command: its usage line, what it does and its exit
// statuses, wrapped at 79 columns, then the options and arguments as QCommandLineParser lists them.
QString commandHelp(const QCommandLineParser& parser, const char* usage, const char* exitStatus);

// Parses a command's arguments (those after its name); `usage` and `exitStatus` head its --help.
// After --help (the help printed) or a wrong option (the error printed) it returns the exit
// status; otherwise nothing.
std::optional<int> parseCommandLine(QCommandLineParser& parser, const char* command,
                                    const char* usage, const char* exitStatus,
                                    const QStringList& arguments);

// The --db option every command shares.
QCommandLineOption databaseOption();
// The --bank option of collect, export and report.
QCommandLineOption bankOption();
// The bank file or folder --bank names, when it names one: nothing when the option is not given.
// A name that is neither a regular file nor a folder (missing, a FIFO that would never end) is a
// usage error, told on standard error; `usable` is then false.
std::optional<std::filesystem::path> bankNamed(const QCommandLineParser& parser,
                                               const QCommandLineOption& option,
                                               const char* command, bool& usable);

// An assignment number as the student's program takes one: a whole number from 1 to 100 in at
// most three digits ("7", "07", "007"); nothing for anything else ("abc", "0", "-1", "101",
// "0007", " 7").
std::optional<int> assignmentNumberOf(const QString& typed);
// An assignment number as the run headers write it, padded as the student's program pads it:
// "7" gives "007".
std::string recordedAssignmentNumber(const QString& typed);
// The usage error for a value that is not one, naming the value.
std::string assignmentNumberError(const QString& typed);

// A title that is one line: no line break and no other control character, which would write
// lines of their own into a bank.
bool isOneLine(const QString& text);

}  // namespace labdesk::course
