// The draft: the answer box's text that the student typed and has not recorded, kept in a file of
// its own for this student and assignment, with the question line it answers and when it was
// written. What the file holds, what it is called and how it is offered back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/shared_text.h"

namespace labdesk {

struct Draft {
  std::u16string studentName;
  std::u16string assignmentNumber;
  std::u16string date;  // mm-dd-yyyy, when it was last written
  std::u16string time;  // hh:mm:ss
  std::u16string question;
  std::u16string text;
};

// Whether the answer box holds text the student typed: not empty, not the single blank it
// starts with, not the reminder.
bool isTypedText(const SharedText& box, std::u16string_view answerPrompt);

// The file: UTF-8, a few "key: value" lines, an empty line, then the text exactly as the box
// holds it. A plain text file, so that a set-aside draft can be opened in any editor.
std::string draftBytes(const Draft& draft);
// The draft a file holds; nullopt when it is not one.
std::optional<Draft> parseDraft(std::string_view bytes);

// The draft's file name for this student and assignment: what of the name and the number is safe
// in a file name, cut short, and a hash of both exactly as typed, so that every name is safe,
// every name fits, and two names never share a draft.
std::string draftFileName(std::u16string_view studentName, std::u16string_view assignmentNumber);
// Where a draft the student did not take back is kept: set-aside/, under its own name followed
// by when it was written.
std::string setAsideFileName(std::string_view draftName, const Draft& draft);

// The question that offers a draft back at start-up.
std::u16string offerText(const Draft& draft);

// Why a draft file could not be read or written, in words: the system's, save for a file that is
// not a regular file, which the system has no words for.
std::string fileProblemText(int error);
// What the student is told, once, when drafts cannot be written: where and why.
std::u16string draftProblemMessage(std::string_view path, std::string_view reason);

}  // namespace labdesk
