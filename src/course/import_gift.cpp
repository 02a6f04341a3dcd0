// labdesk-course import-gift: writes a bank file for one assignment from a GIFT file.
#include <QCommandLineParser>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "course/command_line.h"
#include "course/commands.h"
#include "course/diagnostics.h"
#include "course/gift_import.h"
#include "course/input_files.h"
#include "course/output.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

// Far beyond a bank's 5000 questions, well within memory.
constexpr std::size_t kGiftFileLimit = 16 << 20;

}  // namespace

// The exit status goes by three steps. Bad options and a file that cannot be read give 2. A file
// that is not UTF-8 gives 1 before any bank is written. Otherwise the bank is written and the
// status rests on the write, the findings' write and imported.succeeded().
int importGiftCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Writes a bank file for assignment N to standard output from a GIFT file: descriptions, "
      "essays, short-answer and numerical questions become question lines in order; titles, "
      "answers and feedback are left out, [html] and [markdown] text is made plain text. Each "
      "item left out (multiple-choice, true-false, matching) and each text changed is a "
      "warning on standard error as FILE:LINE: warning: text, an item that is not GIFT as "
      "written an error; then a summary of what was converted and left out, by kind, and the "
      "count of errors and warnings."));
  const QCommandLineOption help = helpOption();
  const QCommandLineOption assignmentOption(QStringLiteral("assignment"),
                                            QStringLiteral("The assignment's number, 1 to 100."),
                                            QStringLiteral("N"));
  const QCommandLineOption titleOption(QStringLiteral("title"),
                                       QStringLiteral("The assignment's title for its heading."),
                                       QStringLiteral("TEXT"));
  parser.addOptions({help, assignmentOption, titleOption});
  parser.addPositionalArgument(QStringLiteral("FILE.gift"), QStringLiteral("The GIFT file."));
  // Each usage failure prints its reason with the short usage line and gives status 2, the value
  // returned straight from the command.
  const auto usageError = [](const QString& text) {
    std::fprintf(stderr,
                 "labdesk-course import-gift: %s\nUsage: labdesk-course import-gift FILE.gift "
                 "--assignment N --title TEXT\n",
                 qUtf8Printable(text));
    return 2;
  };
  // QCommandLineParser takes the first list element as the program's name, and the arguments
  // arrive without it, so a name is put in front.
  if (!parser.parse(QStringList{QStringLiteral("labdesk-course import-gift")} + arguments)) {
    return usageError(parser.errorText());
  }
  if (parser.isSet(help)) {
    std::fputs(qUtf8Printable(commandHelp(
                   parser, "labdesk-course import-gift FILE.gift --assignment N --title TEXT",
                   "0 a bank written (items left out are warnings), 1 nothing converted, an item "
                   "or the file not GIFT or not UTF-8, an error in the bank, or the bank could "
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
  // The title is trimmed first, so a title of only spaces counts as missing.
  const QString title = parser.value(titleOption).trimmed();
  if (title.isEmpty()) return usageError(QStringLiteral("--title takes the assignment's title"));
  if (!isOneLine(title)) {
    return usageError(QStringLiteral(
        "--title takes one line: a line break or another control character in it would write "
        "lines of its own into the bank"));
  }

  const QString name = parser.positionalArguments().front();
  std::string why;
  // Reading stops at kGiftFileLimit, 16 << 20 = 16,777,216 bytes. A file that cannot be read is
  // reported as a usage failure (2), not as a conversion failure.
  const std::optional<std::string> bytes =
      readInputFile(QFile::encodeName(name).toStdString(), kGiftFileLimit, why);
  if (!bytes) {
    std::fprintf(stderr, "labdesk-course import-gift: %s cannot be read: %s\n",
                 qUtf8Printable(name), why.c_str());
    return 2;
  }
  const GiftImport imported = importGift(*bytes, *assignment, fromUtf8(title.toStdString()));
  const GiftConversion& conversion = imported.conversion;
  const std::string file = QFile::encodeName(name).toStdString();
  // All findings and the summary go to this string stream, not straight to standard error. They
  // are written only after the bank has gone to standard output.
  std::ostringstream told;
  Diagnostics diagnostics(told);
  if (!conversion.encodingError.empty()) {
    diagnostics.error(file, 0, conversion.encodingError + "; save it as UTF-8");
    diagnostics.printCount("import-gift");
    writeOutput(std::cerr, told.str(), "import-gift", "its findings", std::cerr);
    return 1;
  }

  // Everything about the items in the order of their lines.
  struct Finding {
    std::size_t line;
    bool error;
    std::string text;
  };
  std::vector<Finding> findings;
  // A left-out item is an error only when it is broken. Items left out by kind, such as
  // multiple-choice, stay warnings.
  for (const GiftLeftOut& item : conversion.leftOut) {
    findings.push_back({item.line, item.broken, "left out: " + item.reason});
  }
  for (const GiftNote& note : conversion.notes) findings.push_back({note.line, false, note.text});
  for (const GiftBankIssue& found : imported.bankIssues) {
    findings.push_back(
        {found.giftLine, found.issue.error,
         (found.giftLine == 0 ? "in the bank's heading, made from --title: " : "in the bank: ") +
             found.issue.text});
  }
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  for (const Finding& finding : findings) {
    if (finding.error) {
      diagnostics.error(file, finding.line, finding.text);
    } else {
      diagnostics.warning(file, finding.line, finding.text);
    }
  }
  // An empty conversion is reported here, but the exit status comes from imported.succeeded(), not
  // from this count.
  if (conversion.questions.empty()) diagnostics.error(file, 0, "no item could be converted");
  told << "labdesk-course import-gift: " << giftSummary(conversion) << '\n';

  // The bank goes to standard output whatever the findings say. A failed write is counted so that
  // printCount reports it.
  const bool written = writeOutput(std::cout, imported.bank, "import-gift", "the bank", std::cerr);
  if (!written) diagnostics.countError();
  // The count is printed after the bank's write, so it includes a failed write, and it goes into
  // told ahead of the findings' own write.
  diagnostics.printCount("import-gift");
  const bool reported =
      writeOutput(std::cerr, told.str(), "import-gift", "its findings", std::cerr);
  return written && reported && imported.succeeded() ? 0 : 1;
}

}  // namespace labdesk::course
