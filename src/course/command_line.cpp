// Reading a command's options.
#include "course/command_line.h"

#include <cstdio>

#include "course/command_help.h"
#include "course/course_store.h"

namespace labdesk::course {

std::optional<int> parseCommandLine(QCommandLineParser& parser, const char* command,
                                    const char* usage, const QStringList& arguments) {
  const QString program = QStringLiteral("labdesk-course ") + QLatin1String(command);
  if (!parser.parse(QStringList{program} + arguments)) {
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(program), qUtf8Printable(parser.errorText()));
    return 2;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(qUtf8Printable(commandHelp(parser, usage)), stdout);
    return 0;
  }
  return std::nullopt;
}

QCommandLineOption databaseOption() {
  return QCommandLineOption(
      QStringLiteral("db"), QStringLiteral("The course record (default labdesk-course.sqlite)."),
      QStringLiteral("FILE"),
      QString::fromUtf8(kDefaultDatabase.data(), static_cast<qsizetype>(kDefaultDatabase.size())));
}

}  // namespace labdesk::course
