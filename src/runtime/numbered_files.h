// Sequential text files by number, as the record writers use them: open for input, output or
// appending; print items; line input; end of file; close; close-all.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/host_files.h"
#include "text/shared_text.h"

namespace labdesk {

enum class FileMode { input, output, append };

// What follows the items of one print: a line end (CR LF), or blanks up to the start of the
// next 14-column print zone and no line end.
enum class PrintEnd { lineEnd, nextZone };

// One item of a print: a text written as it is, or a number item (" 50007 "). A text item only
// refers to its text, which must outlive the print, as a temporary in the print's call does. A
// shared text (a response of megabytes) is encoded from where its characters lie.
class PrintItem {
 public:
  PrintItem(std::u16string_view text) : item_(text) {}
  PrintItem(const std::u16string& text) : item_(std::u16string_view(text)) {}
  PrintItem(const char16_t* text) : item_(std::u16string_view(text)) {}
  PrintItem(const SharedText& text) : item_(&text) {}
  static PrintItem number(double value);

  // A shared item's text is shared(); text() is then empty.
  std::u16string_view text() const {
    if (const auto* view = std::get_if<std::u16string_view>(&item_)) return *view;
    if (const auto* owned = std::get_if<std::u16string>(&item_)) return *owned;
    return {};
  }
  const SharedText* shared() const {
    const auto* shared = std::get_if<const SharedText*>(&item_);
    return shared != nullptr ? *shared : nullptr;
  }

 private:
  // A text referred to, a number item's own text, or a shared text.
  std::variant<std::u16string_view, std::u16string, const SharedText*> item_;
};

// The table of open file numbers. Output to a number is held in memory and committed when the
// number is closed: one append plus fsync for each file, so a block is never interleaved with
// another writer's and never half-written. Failures raise Failure with the number that the
// errno maps to (path not found 76, file not found 53, already open 55, disk full 61,
// permission 70 or 75, device I/O 57, input past end 62).
class FileTable {
 public:
  explicit FileTable(HostFiles& host) : host_(host) {}
  ~FileTable();

  // Opens `path` under `number` (1 to 511, else 52). Input reads the whole file (53 when
  // missing); append creates a missing file at once; output checks that the file can be
  // replaced and replaces it on close. 55 when the number is open, or when the path is open
  // under another number and either of the two writes.
  void open(int number, std::u16string_view path, FileMode mode);

  // 52 when the number is not open, 54 when it is open for input. The next zone starts at the
  // next multiple of 14 characters after the last line end (14 blanks at a zone's start).
  void print(int number, std::initializer_list<PrintItem> items, PrintEnd end = PrintEnd::lineEnd);

  // Reads one line: a CR ends it and an LF right after it is skipped; a lone LF is an ordinary
  // character; the last line may lack its end. Failure 62 past the end, 54 when the number is
  // not open for input. The bytes are decoded as they are: references stay literal.
  std::u16string lineInput(int number);
  // The same line's bytes as the file holds them, valid while the file is open.
  std::string_view lineInputBytes(int number);
  // Reads the lines of `path` one after another, as lineInput reads a file opened for input,
  // handing each line's bytes to `take` (valid during the call). The file is read in pieces, never
  // held whole; it is opened under no number. Failures as opening for input raises them.
  void inputLines(std::u16string_view path,
                  const std::function<void(std::string_view line)>& take) const;
  bool atEnd(int number) const;

  bool isOpen(int number) const;

  // Commits what was printed to the number and closes it; closing a number that is not open
  // does nothing. The number is closed even when the commit fails.
  void close(int number);

  // Commits and closes several numbers open for appending as one block (HostFiles::
  // appendTogether): either all the files receive their parts or none does; every number is
  // closed either way. Numbers open for output are refused (54).
  void closeTogether(std::initializer_list<int> numbers);
  // closeTogether for every open number.
  void closeAllTogether();

  // Closes every open number, committing what each holds; the first failure is raised after
  // all are closed.
  void closeAll();

  // Closes every open number and drops what was printed to them.
  void discardAll();

 private:
  struct OpenFile {
    std::u16string path;
    FileMode mode = FileMode::input;
    std::string pending;     // bytes printed and not yet committed
    std::size_t column = 0;  // characters since the last line end printed
    std::string content;     // input: the file's bytes
    std::size_t readPosition = 0;
  };
  OpenFile& openFile(int number);
  const OpenFile& openFile(int number) const;
  // Encodes the text into the file's pending bytes and follows its column.
  static void addText(OpenFile& file, std::u16string_view text);
  // The same for characters below U+0100 kept one byte each.
  static void addText(OpenFile& file, std::string_view narrowText);
  static void addSharedText(OpenFile& file, const SharedText& text);
  static void reserveFor(OpenFile& file, std::size_t characters);
  int commit(OpenFile& file);
  void commitTogether(std::vector<OpenFile> closing);
  [[noreturn]] void raiseForErrno(int error, bool readingExistingFile = false) const;

  HostFiles& host_;
  std::map<int, OpenFile> files_;
};

// Maps an errno value to the failure number the system reports for it.
int failureNumberForErrno(int error, bool readingExistingFile = false);

}  // namespace labdesk
