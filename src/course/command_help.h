// A command's --help: QCommandLineParser's text under the command's own usage line, which the
// parser cannot know (it names the program, not the command).
#pragma once

#include <QCommandLineParser>
#include <QString>

namespace labdesk::course {

inline QString commandHelp(const QCommandLineParser& parser, const char* usage) {
  const QString text = parser.helpText();
  return QStringLiteral("Usage: ") + QString::fromUtf8(usage) + text.mid(text.indexOf(u'\n'));
}

}  // namespace labdesk::course
