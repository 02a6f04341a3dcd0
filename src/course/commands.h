// The instructor's commands of labdesk-course. Each takes the arguments that follow its name and
// returns the program's exit status: 0 done, 1 done with errors to report, 2 wrong usage.
#pragma once

#include <QStringList>

namespace labdesk::course {

int checkCommand(const QStringList& arguments);       // check.cpp
int importGiftCommand(const QStringList& arguments);  // import_gift.cpp
int collectCommand(const QStringList& arguments);     // collect.cpp
int exportCommand(const QStringList& arguments);      // export.cpp
int reportCommand(const QStringList& arguments);      // report.cpp
int initCommand(const QStringList& arguments);        // init.cpp
int markCommand(const QStringList& arguments);        // mark.cpp
int marksCommand(const QStringList& arguments);       // mark.cpp
int feedbackCommand(const QStringList& arguments);    // feedback.cpp

}  // namespace labdesk::course
