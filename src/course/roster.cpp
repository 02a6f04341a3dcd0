// Reading, keeping and matching the class list.
#include "course/roster.h"

#include <QString>
#include <QStringList>

#include "course/csv.h"
#include "course/input_files.h"

namespace labdesk::course {
namespace {

QString comparable(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
      .simplified()
      .toCaseFolded();
}

enum class Column { name, initials, studentId, email };

std::optional<Column> columnNamed(const std::string& header) {
  QString key = comparable(header);
  // With spaces, underscores and hyphens removed, "Student ID", "student_id" and "student-id" all
  // compare as "studentid".
  key.remove(u' ').remove(u'_').remove(u'-');
  if (key == u"name") return Column::name;
  if (key == u"initials") return Column::initials;
  if (key == u"studentid" || key == u"id") return Column::studentId;
  if (key == u"email") return Column::email;
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<RosterStudent>> readRoster(const std::string& path, std::uint64_t limit,
                                                     Diagnostics& diagnostics) {
  std::string why;
  std::optional<std::string> bytes = readInputFile(path, limit, why);
  if (!bytes) {
    diagnostics.error(path, 0, "cannot read the roster: " + why + "; no roster is checked");
    return std::nullopt;
  }
  std::string& text = *bytes;
  // A UTF-8 byte order mark left in place would stick to the first header and keep it from
  // matching "name".
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  const std::vector<CsvRecord> records = readCsv(text);
  std::vector<RosterStudent> students;
  if (records.empty()) return students;

  std::vector<std::optional<Column>> columns;
  bool hasName = false;
  for (const std::string& header : records.front().fields) {
    columns.push_back(columnNamed(header));
    hasName = hasName || columns.back() == Column::name;
  }
  // A first line with a single field is read as a list of names, not as CSV, so a missing name
  // column is an error only when there are two or more fields.
  const bool csv = records.front().fields.size() > 1;
  if (csv && !hasName) {
    diagnostics.error(path, 1, "the roster has no \"name\" column");
    return std::nullopt;
  }
  // A list of names has no header line, unless its first line is the word "name".
  if (!hasName) columns = {Column::name};
  // Example: a first line "Name" sets hasName, so reading starts at record 1. A first line "Ada
  // Lovelace" leaves it unset, so that record is read too, as a name.
  for (std::size_t i = hasName ? 1 : 0; i < records.size(); ++i) {
    RosterStudent student;
    student.line = records[i].line;
    const std::vector<std::string>& fields = records[i].fields;
    // Fields past the header's count are ignored. A short record leaves its missing fields empty,
    // and columns with unknown headers are skipped.
    for (std::size_t field = 0; field < fields.size() && field < columns.size(); ++field) {
      if (!columns[field]) continue;
      // Whitespace is trimmed and collapsed in every field, so a name of only blanks becomes
      // empty.
      const std::string value = QString::fromStdString(fields[field]).simplified().toStdString();
      switch (*columns[field]) {
        case Column::name:
          student.name = value;
          break;
        case Column::initials:
          student.initials = value;
          break;
        case Column::studentId:
          student.studentId = value;
          break;
        case Column::email:
          student.email = value;
          break;
      }
    }
    // Records with an empty name are dropped. The kept students still carry their own file line
    // numbers, which may therefore skip.
    if (student.name.empty()) continue;
    students.push_back(std::move(student));
  }
  return students;
}

std::string rosterKey(std::string_view name) {
  QString text = comparable(name);
  const qsizetype comma = text.indexOf(u',');
  // Only the first comma counts. Example: "chen, bo q" becomes " bo q chen", whose parts are bo, q
  // and chen, giving the key "bo chen".
  if (comma >= 0) text = text.mid(comma + 1) + u' ' + text.left(comma);
  // Periods become spaces so that "B.Q. Chen" splits into separate parts.
  text.replace(u'.', u' ');
  const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
  if (parts.isEmpty()) return {};
  if (parts.size() == 1) return parts.front().toStdString();
  return (parts.front() + u' ' + parts.back()).toStdString();
}

void storeRoster(Database& db, const std::string& source,
                 const std::vector<RosterStudent>& students) {
  // All earlier rows go first, so the stored roster is replaced, not merged.
  db.exec("DELETE FROM roster");
  Statement insert(db,
                   "INSERT INTO roster (name, initials, student_id, email, source, line) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  for (const RosterStudent& student : students) {
    insert.bind(1, student.name).bind(2, student.initials).bind(3, student.studentId);
    insert.bind(4, student.email).bind(5, source);
    insert.bind(6, static_cast<std::int64_t>(student.line));
    insert.step();
    insert.reset();
  }
}

std::vector<RosterStudent> loadRoster(Database& db) {
  Statement query(db, "SELECT name, initials, student_id, email, line FROM roster ORDER BY id");
  std::vector<RosterStudent> students;
  while (query.step()) {
    // The braces fill RosterStudent's members in declaration order: name, initials, studentId,
    // email, line.
    students.push_back({query.text(0), query.text(1), query.text(2), query.text(3),
                        static_cast<std::size_t>(query.integer(4))});
  }
  return students;
}

}  // namespace labdesk::course
