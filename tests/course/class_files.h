// A small class's record files, written by the program's own record code: Ann Lee in two runs on
// two days, Bo Chen in one run on a bank with question marker lines, and their notes.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/run_state_probe.h"
#include "window/cmd_pend_exp.h"

namespace labdesk::testing {

class ClassFiles {
 public:
  ClassFiles() {
    fake.randomScript = {0.25f, 0.5f, 0.75f};
    // Ann, first run: a response over three lines with a character Windows-1252 cannot hold, an
    // empty response, and a note.
    run(u"Ann Lee", u"AL", {}, u"12-07-2026", u"14:03:27", [&](cmd_pend_exp& w) {
      next(w);
      respond(w, u"14:10:05",
              u"It stretched about 1.2 cm for every 4 cm of water.\r\n"
              u"Depth vs. length \u2013 almost a straight line.\r\nI think \u2248 linear.");
      next(w);
      respond(w, u"14:12:40", u"");
      note(w, u"14:15:00", u"Use the 4 cm steps for the trapezoids.");
    });
    // Ann, the next day: the first question again, a response with a comma and quotes, a note.
    run(u"Ann Lee", u"AL", {}, u"12-08-2026", u"09:30:00", [&](cmd_pend_exp& w) {
      next(w);
      respond(w, u"09:31:10", u"About 1.2 cm per 4 cm, measured twice.");
      next(w);
      next(w);
      respond(w, u"09:35:00", u"He said \"about 0,0098 N\", then checked it.");
      note(w, u"09:36:00", u"Ask about \u4e2d units");
    });
    // Bo, on a bank whose questions carry marker lines.
    run(u"Bo Chen", u"BC",
        {u"001.  Part D", u"", u"`q001 How long is the band with the bottle empty?", u"",
         u"`q002 How long is it with 16 cm of water?", u""},
        u"12-07-2026", u"15:00:00", [&](cmd_pend_exp& w) {
          next(w);
          respond(w, u"15:01:00", u"9.5 cm");
          next(w);
          respond(w, u"15:02:30", u"14.3 cm");
          note(w, u"15:03:00", u"Band was new.");
        });
  }

  // The folder that holds every record file.
  std::string folder() const { return fake.hostPath(u"z:\\izerevad"); }
  std::string path(const std::string& name) const { return folder() + "/" + name; }
  std::string bytes(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  FakePlatform fake;

  // One run of a student on an assignment (1 unless said); `bank` empty for the bank the program
  // carries.
  void run(const std::u16string& name, const std::u16string& initials,
           std::vector<std::u16string> bank, const std::u16string& date, const std::u16string& time,
           const std::function<void(cmd_pend_exp&)>& steps,
           const std::u16string& assignment = u"1") {
    fake.date = date;
    fake.time = time;
    fake.boxes = {{TextBox::question, u""}, {TextBox::answer, u" "}};
    if (bank.empty()) {
      cmd_pend_exp window(fake);
      startRun(window, fake, {u"1", name, initials, assignment});
      steps(window);
    } else {
      cmd_pend_exp window(fake, std::move(bank));
      startRun(window, fake, {u"1", name, initials, assignment});
      steps(window);
    }
  }
  void next(cmd_pend_exp& w) { w.dispatch(&cmd_pend_exp::cmdNextQuestion_Click); }
  void respond(cmd_pend_exp& w, const std::u16string& time, const std::u16string& text) {
    fake.time = time;
    fake.boxes[TextBox::answer] = text;
    w.dispatch(&cmd_pend_exp::cmd_enter_response_Click);
  }
  void note(cmd_pend_exp& w, const std::u16string& time, const std::u16string& text) {
    fake.time = time;
    fake.boxes[TextBox::answer] = text;
    w.dispatch(&cmd_pend_exp::cmd_save_as_notes_Click);
  }
};

}  // namespace labdesk::testing
