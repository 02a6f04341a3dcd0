// The one window of labdesk: its run state and every operation. The class never sees the
// toolkit; it reaches the desktop through Platform. Its members are defined in the folder of
// the subsystem that owns them, as the banners below say.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/platform.h"
#include "runtime/numbered_files.h"
#include "text/shared_text.h"
#include "window/draft.h"

namespace labdesk {

class Failure;

// codeNumber: empty at start, a single-precision whole number after start-up, a 32-bit integer
// after codeFile.
using CodeNumber = std::variant<std::monostate, float, std::int32_t>;
double numberOf(const CodeNumber& value);

class cmd_pend_exp {
 public:
  // The built-in question bank only.
  explicit cmd_pend_exp(Platform& platform);
  // `bank` is what loadQuestionBank stores: tests pass banks of their own.
  cmd_pend_exp(Platform& platform, std::vector<std::u16string> bank);
  // The program's: loadQuestionBank chooses the run's bank from the bank files in these
  // folders (searched in order) and the built-in bank.
  struct BankFolders {
    explicit BankFolders(std::vector<std::filesystem::path> searched)
        : folders(std::move(searched)) {}
    std::vector<std::filesystem::path> folders;
  };
  cmd_pend_exp(Platform& platform, BankFolders bankFolders);

  // ---- Public methods ---------------------------------------------------------------------
  // code() leaves a line as it is and returns aLine itself, so that a response of megabytes is
  // not copied for it: use the result within the expression that gives aLine.
  void readNextQuestion();                                                             // questions/
  const std::u16string& code(const std::u16string& aLine, const CodeNumber& codeNbr);  // record/
  const SharedText& code(const SharedText& aLine, const CodeNumber& codeNbr);          // record/
  void codeFile();                                                                     // record/
  std::u16string decode(const std::u16string& aLine, double codeNbr);                  // record/
  std::u16string remSpaces(const std::u16string& text);                                // questions/
  std::u16string makeCodeLine(const CodeNumber& codeNbr);                              // record/
  void runRoutine(const std::u16string& routine);                                      // questions/

  // ---- Event handlers ---------------------------------------------------------------------
  void cmd_clear_answer_box_Click();       // tools/
  void cmd_copy_picture_Click();           // tools/
  void cmd_display_note_file_Click();      // record/
  void cmd_displayCumulativeText_Click();  // tools/
  void cmd_enter_response_Click();         // record/
  void cmd_next_picture_Click();           // questions/
  void cmd_pend_exp_Click();               // tools/
  void cmd_quit_Click();                   // tools/
  void cmd_save_as_notes_Click();          // record/
  void cmdNextQuestion_Click();            // questions/
  void Form_Load();                        // window/
  void Form_Unload();                      // window/ (the window's close control)
  void tmr_pend_exp_Timer();               // tools/

  // ---- The event loop's side (defined in window/) -----------------------------------------
  // Runs one handler as the event loop does. An end of the program closes every file and ends
  // the process; a failure that no handler caught is reported with the general error message
  // and the window goes on. Once the program has ended, nothing runs.
  void dispatch(void (cmd_pend_exp::*handler)());
  bool ended() const { return ended_; }

  // ---- Drafts (defined in window/) ----------------------------------------------------------
  // Run by the desktop at most a second after the student typed in the answer box: the draft
  // follows the box.
  void keepDraft();
  // Run by the desktop when the drafts folder found a problem in the background.
  void reportDraftProblem();

 private:
  friend class RunStateProbe;  // tests only

  // ---- Private procedures -----------------------------------------------------------------
  void prepareRun();        // window/
  void beginAssignment();   // questions/ (locator) and record/ (run header)
  void loadQuestionBank();  // questions/

  // ---- defined in window/ -----------------------------------------------------------------
  // The handler of the four procedures that catch failures: failure 9 shows the
  // invalid-assignment message and ends the program; any other the general error message.
  void reportFailure(const Failure& failure);
  [[noreturn]] void endProgram();

  // The draft of the answer box, for this student and assignment. Offered back at the end of
  // start-up; from then on it follows the box.
  void offerDraftBack();
  // The box's text was recorded or emptied: its draft goes.
  void removeDraft();
  // The reminder is about to take the place of text the student typed and did not record: the
  // text is set aside, never lost.
  void setTypedTextAside();
  Draft draftOf(const SharedText& box);
  // The program ends: the box's text is kept, and written, before it does.
  void keepDraftAtEnd();
  void showDraftProblem(const DraftFiles::Problem& problem);

  // ---- defined in questions/ --------------------------------------------------------------
  // The first half of beginAssignment; returns the line under the cursor (the heading).
  std::u16string locateAssignment();

  // ---- defined in record/ -----------------------------------------------------------------
  // The answer box's text, unless it still holds the answer prompt: then both boxes are
  // emptied, nothing is to be recorded, and the result is empty.
  // A shared text: a response of megabytes is printed and kept in the history from where the box
  // holds it, not copied for either.
  std::optional<SharedText> answerToRecord();
  // After a response or a note is safely recorded: it joins the history and both boxes empty.
  void keepRecorded(const SharedText& recorded);
  // The second half of beginAssignment, given the heading found by the locator.
  void writeRunHeader(const std::u16string& heading);

  // ---- Run state ----------------------------------------------------------------------------
  Platform& platform;
  FileTable files;
  std::vector<std::u16string> bankSource;
  std::optional<std::vector<std::filesystem::path>> bankFolders;
  bool ended_ = false;
  std::string draftName;  // empty until start-up is done: no drafts before
  bool draftKept = false;
  // The draft file could not be read at start: this run neither replaces nor removes it.
  bool draftLeftAlone = false;
  bool draftProblemShown = false;

  std::u16string questionText;
  int sentenceStart = 0;  // never set: empty, which counts as 0
  bool promptDue = false;
  std::u16string currentLine;
  std::u16string masterFileName;
  std::u16string sendFileName;
  std::u16string notesFileName;
  std::u16string assignmentNumber;
  std::u16string stopNumber;
  std::u16string answerPrompt;
  int displayMode = 0;
  std::u16string questionNumberText;
  // The two texts that grow with the run: the box's text flows through entryText on every
  // question, and the history takes every line and answer.
  SharedText entryText;
  NewestFirstText cumulativeText;
  std::u16string questionTag;
  std::u16string answerTag;
  std::u16string queryFileSuffix;  // never set: always empty
  // Never filled: every cell stays empty, which reads as 0.
  std::array<std::array<double, 51>, 101> questionStarts{};
  double firstQuestion = 0;
  std::u16string workFolder;
  int lineIndex = 0;
  std::array<std::u16string, 5001> bankLines;
  std::u16string studentName;
  CodeNumber codeNumber;
  std::u16string studentInitials;
};

}  // namespace labdesk
