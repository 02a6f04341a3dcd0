// The texts of the window's message boxes (the two failure messages exactly as the students know
// them, and the notes and recovery messages) and the answer box's reminder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/failure.h"
#include "runtime/host_files.h"

namespace labdesk {

inline constexpr std::u16string_view kInvalidAssignmentMessage =
    u"You have probably not entered a valid assignment number.  Make sure the assignment number "
    u"is a number, like 1 or 8 or 15 or 27 etc., and make sure that this assignment is supposed "
    u"to be in the current vorq_.  This program will end and you will need to start over.  If "
    u"you are sure you have entered a valid assignment number email the instructor and specify "
    u"that you have received a 'subscript out of range' error";

inline constexpr std::u16string_view kGeneralErrorMessage =
    u"You have encountered an error.  If you are encountering this error repeatedly you should "
    u"report the error number to the instructor and explain exactly what you were doing, "
    u"keystroke by keystroke, when the error occurred.  The error is:  ";

// The reminder the answer box shows when the student moved on without recording a response.
inline constexpr std::u16string_view kAnswerPrompt =
    u"Enter, as appropriate, an answer to the question, a critique of your answer in response to "
    u"a given answer, your insights regarding the situation at this point, notes to yourself, or "
    u"just an OK.\r\n\r\nAlways critique your solutions by describing any insights you had or "
    u"errors you makde, and by explaining how you can make use of the insight or how you now know "
    u"how to avoid certain errors.  Also pose for the instructor any question or questions that "
    u"you have related to the problem or series of problems.";

// Shown for "display notes" before any note was saved.
inline constexpr std::u16string_view kNoNotesMessage = u"No notes have been saved yet.";

// Added to the general error message when a record block that failed could not be taken back out
// of its files.
inline constexpr std::u16string_view kBlockMayRemainNote =
    u"\r\n\r\nWhat was being recorded could not be taken back out of the record files. labdesk "
    u"takes it out before it records anything else, or completes it the next time it starts, so "
    u"it will never be in the files twice.";

// The message after the start found records that a run before had not finished (the program was
// killed or the computer stopped while it wrote them): the intro, then each file and its outcome.
inline constexpr std::u16string_view kRepairedIntro =
    u"labdesk was interrupted while it was recording the last time it ran, and has repaired the "
    u"record files:";
inline constexpr std::u16string_view kRepairCompleted =
    u"\r\nThe interrupted record was completed.";
inline constexpr std::u16string_view kRepairCutBack = u"\r\nThe interrupted record was taken out.";
inline constexpr std::u16string_view kRepairLeftAlone =
    u"\r\nLeft as it is: the file no longer ends as the interrupted record left it. Please show "
    u"this file to the instructor.";
inline constexpr std::u16string_view kRepairNotARecordFile =
    u"\r\nLeft as it is: this is not one of labdesk's record files, and labdesk writes to no other "
    u"file. Please show this message to the instructor.";

// The general error message followed by the failure number.
std::u16string generalErrorMessage(int failureNumber);
// The message for a failure: the general error message, and the note when a block may remain.
std::u16string failureMessage(const Failure& failure);
// The message telling the student what the start repaired.
std::u16string repairMessage(const std::vector<RepairedFile>& repairs);

}  // namespace labdesk
