// The stored question bank and loadQuestionBank.
#include "questions/question_bank.h"

#include <utility>

#include "runtime/failure.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {

std::vector<std::u16string> storedQuestionBank() {
  return {
      u"001.  Part D",
      u"",
      u"Plug the tube in your bottle and suspend the bottle from a rubber band using paper clips.  "
      u"Measure the length of the rubber band when water depth is 0 cm, 4 cm, 8 cm,  12 cm and 16 "
      u"cm.",
      u"",
      u"Report your results, and sketch a graph of water depth vs. rubber band length.",
      u"",
      u"Each cm^3 of water weighs .0098 Newtons.  Modify your graph to show the weight of the "
      u"water vs. rubber band length.",
      u"",
      u"Using trapezoids, with one trapezoid for every 4 cm of water depth, find the area under "
      u"your graph of water depth vs. rubber band length.  Find and label the total graph area "
      u"through each trapezoid.",
      u"",
      u"Sketch a graph of total graph area through each trapezoid vs. water depth.  Compare with "
      u"your graph of the sliding distance of the meter stick vs. pullback distance of your "
      u"rubber band.",
      u"",
  };
}

void cmd_pend_exp::loadQuestionBank() {
  // Loaded once, at the start of the run: the lines move rather than being held twice.
  for (std::u16string& line : bankSource) {
    ++lineIndex;
    checkSubscript(lineIndex, 0, 5000);
    bankLines[static_cast<std::size_t>(lineIndex)] = std::move(line);
  }
  bankSource = {};
}

}  // namespace labdesk
