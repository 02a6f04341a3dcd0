// Reading a command's options.
#include "course/command_line.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "course/course_store.h"
#include "course/diagnostics.h"
#include "formats/bank_lines.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

// True for any character of category Cc (tab, LF and CR among them) and for U+2028 and U+2029.
// These are the characters isOneLine refuses and assignmentNumberError shows as codes.
bool breaksLine(QChar c) {
  return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
         c == QChar::ParagraphSeparator;
}

// The text broken at blanks into lines of at most `width` characters (a word longer than that
// stands alone), the lines after the first indented by `indent` blanks.
QString wrapped(const QString& text, qsizetype width, qsizetype indent = 0) {
  // Only blanks split words. A line break already in the text stays inside its word and counts
  // toward its length. Runs of blanks collapse, and empty text gives an empty string.
  QString lines;
  qsizetype lineLength = 0;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    // The first word never breaks, because lineLength is 0, so a word wider than `width` stands
    // alone. With width 10, "aa bbb cccc" gives "aa bbb" (6 characters); then 6+1+4 = 11 > 10
    // moves "cccc" to a new line.
    if (lineLength > 0 && lineLength + 1 + word.size() > width) {
      lines += u'\n' + QString(indent, u' ');
      // A continuation line starts out `indent` characters long, so the indent counts against the
      // width.
      lineLength = indent;
    } else if (lineLength > 0) {
      lines += u' ';
      ++lineLength;
    }
    lines += word;
    lineLength += word.size();
  }
  return lines;
}

// This is the width of the three paragraphs commandHelp wraps. The options list below them keeps
// the parser's own layout.
constexpr qsizetype kHelpWidth = 79;

}  // namespace

QCommandLineOption helpOption() {
  return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Shows this help."));
}

QString commandHelp(const QCommandLineParser& parser, const char* usage, const char* exitStatus) {
  const QString text = parser.helpText();
  // Everything before the parser's Options heading is dropped, including its own usage line and
  // description. mid() keeps the heading's leading newline, which leaves a blank line after the
  // exit status. Without that heading nothing follows the exit status.
  const qsizetype options = text.indexOf(QStringLiteral("\nOptions:\n"));
  // Indent 7 is the length of "Usage: ", so a usage wrapped onto more lines stays under its first
  // word.
  return wrapped(QStringLiteral("Usage: ") + QString::fromUtf8(usage), kHelpWidth, 7) + u'\n' +
         wrapped(parser.applicationDescription(), kHelpWidth) + u'\n' +
         wrapped(QStringLiteral("Exit status: ") + QString::fromUtf8(exitStatus), kHelpWidth) +
         u'\n' + (options < 0 ? QString() : text.mid(options));
}

std::optional<int> parseCommandLine(QCommandLineParser& parser, const char* command,
                                    const char* usage, const char* exitStatus,
                                    const QStringList& arguments) {
  const QString program = QStringLiteral("labdesk-course ") + QLatin1String(command);
  // parse() skips the first element as the program name, so the command's arguments follow this
  // name. The same name heads the error message.
  if (!parser.parse(QStringList{program} + arguments)) {
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(program), qUtf8Printable(parser.errorText()));
    // 2 is the usage-error status of every command.
    return 2;
  }
  // The option is looked up by its long name, so this is false for a parser that was not given
  // helpOption().
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(qUtf8Printable(commandHelp(parser, usage, exitStatus)), stdout);
    return 0;
  }
  return std::nullopt;
}

QCommandLineOption bankOption() {
  return QCommandLineOption(
      QStringLiteral("bank"),
      QStringLiteral("The assignments' bank file, or a folder of them, that numbers the "
                     "questions and gives their titles; without it, the bank files labdesk finds "
                     "on this machine."),
      QStringLiteral("FILE|FOLDER"));
}

std::optional<std::filesystem::path> bankNamed(const QCommandLineParser& parser,
                                               const QCommandLineOption& option,
                                               const char* command, bool& usable) {
  // Set before any return, so the flag is defined on every path.
  usable = true;
  if (!parser.isSet(option)) return std::nullopt;
  const std::filesystem::path named = QFile::encodeName(parser.value(option)).toStdString();
  std::error_code error;
  // The error_code overload does not throw. A missing or unreadable name gets a status that is
  // neither type and falls through to the error below. status() follows symbolic links, so a link
  // to a bank file or folder is accepted.
  const std::filesystem::file_status status = std::filesystem::status(named, error);
  if (std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status)) {
    return named;
  }
  usable = false;
  std::cerr << "labdesk-course " << command << ": --bank takes a bank file or a folder of them; "
            << escapedForTerminal(named.string()) << " is neither\n";
  return std::nullopt;
}

QCommandLineOption databaseOption() {
  return QCommandLineOption(
      QStringLiteral("db"),
      QStringLiteral("The course record: a SQLite file (default labdesk-course.sqlite) "
                     "or a PostgreSQL URI such as postgresql://HOST/DATABASE; its password "
                     "comes from ~/.pgpass."),
      QStringLiteral("FILE|URI"),
      QString::fromUtf8(kDefaultDatabase.data(), static_cast<qsizetype>(kDefaultDatabase.size())));
}

std::string recordedAssignmentNumber(const QString& typed) {
  return toUtf8(paddedAssignmentNumber(typed.toStdU16String()));
}

std::optional<int> assignmentNumberOf(const QString& typed) {
  // The three-character cap holds the value to 999 before the range check, so the sum cannot
  // overflow. "0007" fails here even though its value is in range.
  if (typed.isEmpty() || typed.size() > 3) return std::nullopt;
  int number = 0;
  for (const QChar c : typed) {
    if (c < u'0' || c > u'9') return std::nullopt;
    // Subtracting u'0' gives the digit's value: "042" builds 0, then 4, then 42.
    number = number * 10 + (c.unicode() - u'0');
  }
  if (number < 1 || number > 100) return std::nullopt;
  return number;
}

std::string assignmentNumberError(const QString& typed) {
  // Shown as typed, but for what would break the message's line, shown as its code.
  QString shown;
  for (const QChar c : typed) {
    shown += breaksLine(c) ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                           : QString(c);
  }
  return "--assignment takes a whole number from 1 to 100, not \"" + shown.toStdString() + "\"";
}

bool isOneLine(const QString& text) {
  // Empty text counts as one line.
  return std::none_of(text.begin(), text.end(), breaksLine);
}

}  // namespace labdesk::course
