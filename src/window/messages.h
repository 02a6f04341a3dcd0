// The two failure messages the window shows, exactly as the students know them.
#pragma once

#include <string>
#include <string_view>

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

// The general error message followed by the failure number.
std::u16string generalErrorMessage(int failureNumber);

}  // namespace labdesk
