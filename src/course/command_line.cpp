// Reading a command's options.
#include "course/command_line.h"

#include <cstdio>

#include "course/course_store.h"

namespace labdesk::course {

std::optional<int> parseCommandLine(QCommandLineParser& parser, const char* command,
                                    const QStringList& arguments) {
  const QString program = QStringLiteral("labdesk-course ") + QLatin1String(command);
  if (!parser.parse(QStringList{program} + arguments)) {
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(program), qUtf8Printable(parser.errorText()));
    return 2;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    QString help = parser.helpText();
    // The parser names the running program; these are commands of it.
    const qsizetype usage = help.indexOf(QLatin1String("Usage: "));
    if (usage >= 0) {
      const qsizetype end = help.indexOf(QLatin1Char(' '), usage + 7);
      help.replace(usage + 7, end - usage - 7, program);
    }
    std::fputs(qUtf8Printable(help), stdout);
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
