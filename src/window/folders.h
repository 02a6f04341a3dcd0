// The program's working folders, as the start-up dialogue offers them: the first answer "1" (home)
// gives the default folder, "2" (the course network) the network folder.
#pragma once

#include <string_view>

namespace labdesk {

inline constexpr std::u16string_view kDefaultFolder = u"z:\\izerevad";
inline constexpr std::u16string_view kNetworkFolder =
    u"i:\\vod_000416\\My Documents\\distance students\\interactive problems\\lb1";

}  // namespace labdesk
