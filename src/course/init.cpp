// labdesk-course init: makes the course record's schema, and for PostgreSQL prints the roles a
// department gives its instructors and its readers.
#include <QCommandLineParser>
#include <iostream>

#include "course/command_line.h"
#include "course/commands.h"
#include "course/course_store.h"
#include "course/diagnostics.h"
#include "course/output.h"
#include "course/postgres_store.h"

namespace labdesk::course {
namespace {

// What an administrator runs, as the database's owner, once the schema is made: one role that
// may collect (and later grade), one that may only read (export, report). Readers need TEMPORARY
// for the table that numbers the questions while they read. The tables a later upgrade adds get
// the same rights from the upgrade itself (keepingRoleRights).
std::string grants(Database& db) {
  Statement names(db, "SELECT current_database(), current_schema()");
  names.step();
  const std::string database = names.text(0);
  const std::string schema = names.text(1);
  const auto quoted = [](const std::string& name) {
    std::string out = "\"";
    for (const char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  const std::string on = " ON ALL TABLES IN SCHEMA " + quoted(schema);
  std::string sql =
      "-- Run as the owner of " + quoted(database) +
      ". Then give each person a login in one of the roles:\n"
      "--   CREATE ROLE ann LOGIN IN ROLE labdesk_instructor;  (its password in ~/.pgpass)\n";
  for (const RecordRole& each : kRecordRoles) {
    const std::string role = each.name;
    // Run again, for a second course record on the same server or after a failed run, a role that
    // is there already is no error: the grants after it still run.
    sql += "DO $$ BEGIN CREATE ROLE " + role +
           " NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$;\n";
    sql += "GRANT CONNECT, TEMPORARY ON DATABASE " + quoted(database) + " TO " + role + ";\n";
    sql += "GRANT USAGE ON SCHEMA " + quoted(schema) + " TO " + role + ";\n";
    sql += "GRANT " + std::string(each.tableRights) + on + " TO " + role + ";\n";
    if (each.sequenceRights != nullptr) {
      sql += "GRANT " + std::string(each.sequenceRights) + " ON ALL SEQUENCES IN SCHEMA " +
             quoted(schema) + " TO " + role + ";\n";
    }
  }
  return sql;
}

}  // namespace

int initCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Makes the course record's schema in an empty database (a PostgreSQL database, or a new "
      "SQLite file), or brings an older one up to date. For PostgreSQL it prints the SQL that "
      "gives a role to instructors (collect) and one to readers (export, report).");
  parser.addOption(helpOption());
  const QCommandLineOption database = databaseOption();
  parser.addOption(database);
  if (const std::optional<int> status = parseCommandLine(
          parser, "init", "labdesk-course init [--db URI|FILE]",
          "0 the schema is there, 1 it could not be made or the SQL could not be written, 2 wrong "
          "usage.",
          arguments)) {
    return *status;
  }
  if (!parser.positionalArguments().isEmpty()) {
    std::cerr << "labdesk-course init: unexpected argument "
              << escapedForTerminal(parser.positionalArguments().first().toStdString()) << "\n";
    return 2;
  }
  const std::string target = parser.value(database).toStdString();
  Diagnostics diagnostics(std::cerr);
  try {
    Database db(target, Database::Mode::create);
    const std::string text =
        db.isPostgres() ? grants(db)
                        : "-- " + target + " holds a course record; SQLite has no roles.\n";
    if (!writeOutput(std::cout, text, "init", "the SQL", std::cerr)) diagnostics.countError();
  } catch (const std::exception& failure) {
    diagnostics.failure(targetName(target), failure.what());
  }
  diagnostics.printCount("init");
  return diagnostics.errors() > 0 ? 1 : 0;
}

}  // namespace labdesk::course
