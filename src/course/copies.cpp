// Comparing the master and send copies of each run.
#include "course/copies.h"

#include <algorithm>
#include <map>
#include <vector>

namespace labdesk::course {
namespace {

// One block's place in one file. The entry id tells whether two files hold the same block, while
// question text and kind pair a changed block with its counterpart.
struct Copy {
  std::int64_t entry = 0;
  std::string questionText;
  std::string blockKind;
  std::int64_t line = 0;
};

struct CopyFile {
  std::string path;
  bool master = false;
  std::vector<Copy> copies;
  // These are the copies' entry ids as a set, so holds() can test membership without scanning
  // `copies`.
  std::set<std::int64_t> entries;
};

std::vector<std::string> splitRun(const std::string& run) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = run.find('\x1f', start);
    // On the last field `end` is npos, which substr takes as "to the end of the string".
    parts.push_back(run.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A run key with fewer than four fields gets empty ones, and one with more loses the rest. This
  // guarantees that parts[0] to parts[3] exist for compareRun.
  parts.resize(4);
  return parts;
}

bool holds(const CopyFile& file, std::int64_t entry) {
  return file.entries.contains(entry);
}

void compareRun(const std::string& run, const std::vector<CopyFile>& files,
                const std::function<void(const Disagreement&)>& each) {
  const std::vector<std::string> parts = splitRun(run);
  Disagreement base;
  base.student = parts[0];
  base.assignment = parts[1];
  base.runDate = parts[2];
  base.runTime = parts[3];
  // Each master file is compared with each send file on its own. A run with two master files and
  // one send file therefore yields two sets of disagreements.
  for (const CopyFile& master : files) {
    if (!master.master) continue;
    for (const CopyFile& send : files) {
      if (send.master) continue;
      // These pointers into master.copies stay valid because `files` is not changed while
      // comparing.
      std::vector<const Copy*> masterOnly;
      for (const Copy& copy : master.copies) {
        if (!holds(send, copy.entry)) masterOnly.push_back(&copy);
      }
      // A send copy whose entry the master also holds is the same block, so it is not reported.
      for (const Copy& copy : send.copies) {
        if (holds(master, copy.entry)) continue;
        Disagreement found = base;
        found.questionText = copy.questionText;
        found.blockKind = copy.blockKind;
        found.path = send.path;
        found.line = copy.line;
        // The master's block to the same question that the send file lacks is the one this
        // copy was made from.
        const auto original = std::find_if(masterOnly.begin(), masterOnly.end(), [&](auto* m) {
          return m->questionText == copy.questionText && m->blockKind == copy.blockKind;
        });
        if (original != masterOnly.end()) {
          found.kind = Disagreement::Kind::differs;
          found.otherPath = master.path;
          found.otherLine = (*original)->line;
          // The original is erased so each master block pairs with at most one send block. find_if
          // takes the earliest in line order; a second send block to the same question is reported
          // as onlyInSend.
          masterOnly.erase(original);
        } else {
          found.kind = Disagreement::Kind::onlyInSend;
          found.otherPath = master.path;
        }
        each(found);
      }
      // Master blocks no send block was paired with are missing from the send file. otherLine
      // stays 0 here, as it does for onlyInSend.
      for (const Copy* copy : masterOnly) {
        Disagreement found = base;
        found.kind = Disagreement::Kind::onlyInMaster;
        found.questionText = copy->questionText;
        found.blockKind = copy->blockKind;
        found.path = master.path;
        found.line = copy->line;
        found.otherPath = send.path;
        each(found);
      }
    }
  }
}

}  // namespace

void forEachDisagreement(Database& db, const std::optional<std::set<std::string>>& runs,
                         const std::function<void(const Disagreement&)>& each) {
  std::string onlyThese;
  if (runs) {
    // The temporary table outlives the call on this connection, so a later call finds it and
    // empties it first. An empty `runs` leaves the table empty, so IN matches nothing and no
    // disagreement is reported.
    db.exec(
        (std::string("CREATE TEMP TABLE IF NOT EXISTS runs_to_compare (run ") + db.textType() + ")")
            .c_str());
    db.exec("DELETE FROM runs_to_compare");
    Statement add(db, "INSERT INTO runs_to_compare (run) VALUES (?1)");
    for (const std::string& run : *runs) {
      add.bind(1, run);
      add.step();
      add.reset();
    }
    onlyThese = " AND c.run IN (SELECT run FROM runs_to_compare)";
  }
  // The copies of every run that both a master and a send file hold, run after run, read as one
  // stream.
  Statement copies(db,
                   ("WITH shared AS (SELECT c.run FROM copies c JOIN files f ON f.id = c.file_id "
                    "WHERE c.run IS NOT NULL AND f.kind IN ('master', 'send')" +
                    onlyThese +
                    " GROUP BY c.run HAVING count(DISTINCT f.kind) = 2) "
                    "SELECT c.run, f.id, f.path, f.kind, c.entry_id, c.line, e.question_text, "
                    "e.kind FROM copies c JOIN shared s ON s.run = c.run "
                    "JOIN files f ON f.id = c.file_id JOIN entries e ON e.id = c.entry_id "
                    "WHERE f.kind IN ('master', 'send') ORDER BY c.run, f.id, c.line")
                       .c_str(),
                   Statement::Rows::many);
  // Rows arrive ordered by run, then file id, then line. Each run's rows are therefore contiguous,
  // and so are each file's rows within a run; the loop groups them by watching for changes.
  std::string run;
  std::vector<CopyFile> files;
  std::int64_t currentFile = -1;
  const auto compare = [&] {
    if (!files.empty()) compareRun(run, files, each);
    files.clear();
    currentFile = -1;
  };
  while (copies.step()) {
    std::string next = copies.text(0);
    // On the first row `files` is empty, so the first run starts even though `run` still holds
    // nothing.
    if (files.empty() || next != run) {
      compare();
      run = std::move(next);
    }
    // currentFile is reset to -1 by compare(), so a file that also held the previous run still
    // gets its own CopyFile here.
    if (copies.integer(1) != currentFile) {
      currentFile = copies.integer(1);
      files.push_back({copies.text(2), copies.text(3) == "master", {}, {}});
    }
    files.back().copies.push_back(
        {copies.integer(4), copies.text(6), copies.text(7), copies.integer(5)});
    files.back().entries.insert(copies.integer(4));
  }
  // The rows of the last run have no following run to trigger the comparison, so it is compared
  // here.
  compare();
}

std::string describe(const Disagreement& d) {
  const std::string what = d.blockKind + " to \"" + d.questionText + "\"";
  const std::string run =
      d.student + "'s run of assignment " + d.assignment + " on " + d.runDate + " " + d.runTime;
  switch (d.kind) {
    case Disagreement::Kind::differs:
      return "this " + what + " differs from the master file's copy (" + d.otherPath + ":" +
             std::to_string(d.otherLine) + ") in " + run +
             ": one of the files was edited or damaged after the run; both are kept";
    case Disagreement::Kind::onlyInMaster:
      return "this " + what + " in " + run + " is missing from the send file " + d.otherPath;
    case Disagreement::Kind::onlyInSend:
      return "this " + what + " in " + run + " is not in the master file " + d.otherPath;
  }
  // This is reached only for a value outside the three kinds, which then gets an empty message.
  return {};
}

}  // namespace labdesk::course
