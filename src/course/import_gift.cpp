// labdesk-course import-gift: writes a bank file for one assignment from a GIFT file.
#include <QCommandLineParser>
#include <QFile>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "course/command_line.h"
#include "course/commands.h"
#include "course/gift_import.h"
#include "course/input_files.h"
#include "course/output.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

// Far beyond a bank's 5000 questions, well within memory.
constexpr std::size_t kGiftFileLimit = 16 << 20;

}  // namespace

int importGiftCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Writes a bank file for assignment N to standard output from a GIFT file: descriptions, "
      "essays, short-answer and numerical questions become question lines in order; titles, "
      "answers and feedback are left out. An item that cannot be converted is reported on "
      "standard error with its line."));
  const QCommandLineOption help = helpOption();
  const QCommandLineOption assignmentOption(QStringLiteral("assignment"),
                                            QStringLiteral("The assignment's number, 1 to 100."),
                                            QStringLiteral("N"));
  const QCommandLineOption titleOption(QStringLiteral("title"),
                                       QStringLiteral("The assignment's title for its heading."),
                                       QStringLiteral("TEXT"));
  parser.addOptions({help, assignmentOption, titleOption});
  parser.addPositionalArgument(QStringLiteral("FILE.gift"), QStringLiteral("The GIFT file."));
  const auto usageError = [](const QString& text) {
    std::fprintf(stderr,
                 "labdesk-course import-gift: %s\nUsage: labdesk-course import-gift FILE.gift "
                 "--assignment N --title TEXT\n",
                 qUtf8Printable(text));
    return 2;
  };
  if (!parser.parse(QStringList{QStringLiteral("labdesk-course import-gift")} + arguments)) {
    return usageError(parser.errorText());
  }
  if (parser.isSet(help)) {
    std::fputs(qUtf8Printable(commandHelp(
                   parser, "labdesk-course import-gift FILE.gift --assignment N --title TEXT",
                   "0 all converted, 1 items left out, problems in the bank or the bank could "
                   "not be written, 2 wrong usage.")),
               stdout);
    return 0;
  }
  if (parser.positionalArguments().size() != 1) return usageError(QStringLiteral("one GIFT file"));
  const QString typedAssignment = parser.value(assignmentOption);
  const std::optional<int> assignment = assignmentNumberOf(typedAssignment);
  if (!assignment) {
    return usageError(QString::fromStdString(assignmentNumberError(typedAssignment)));
  }
  const QString title = parser.value(titleOption).trimmed();
  if (title.isEmpty()) return usageError(QStringLiteral("--title takes the assignment's title"));
  if (!isOneLine(title)) {
    return usageError(QStringLiteral(
        "--title takes one line: a line break or another control character in it would write "
        "lines of its own into the bank"));
  }

  const QString name = parser.positionalArguments().front();
  std::string why;
  const std::optional<std::string> bytes =
      readInputFile(QFile::encodeName(name).toStdString(), kGiftFileLimit, why);
  if (!bytes) {
    std::fprintf(stderr, "labdesk-course import-gift: %s cannot be read: %s\n",
                 qUtf8Printable(name), why.c_str());
    return 2;
  }
  const GiftImport imported = importGift(*bytes, *assignment, fromUtf8(title.toStdString()));
  const GiftConversion& conversion = imported.conversion;
  if (!conversion.encodingError.empty()) {
    std::fprintf(stderr, "%s: error: %s; save it as UTF-8\n", qUtf8Printable(name),
                 conversion.encodingError.c_str());
    return 1;
  }
  for (const GiftLeftOut& item : conversion.leftOut) {
    std::fprintf(stderr, "%s:%zu: error: left out: %s\n", qUtf8Printable(name), item.line,
                 item.reason.c_str());
  }
  const bool written = writeOutput(std::cout, imported.bank, "import-gift", "the bank", std::cerr);
  for (const GiftBankIssue& found : imported.bankIssues) {
    const std::string where =
        found.giftLine == 0 ? std::string("--title") : std::to_string(found.giftLine);
    std::fprintf(stderr, "%s:%s: %s: in the bank: %s\n", qUtf8Printable(name), where.c_str(),
                 found.issue.error ? "error" : "warning", found.issue.text.c_str());
  }
  if (conversion.questions.empty()) {
    std::fprintf(stderr, "%s: error: no item could be converted\n", qUtf8Printable(name));
  }
  return written && imported.succeeded() ? 0 : 1;
}

}  // namespace labdesk::course
