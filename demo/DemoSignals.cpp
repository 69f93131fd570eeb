#include "demo/DemoSignals.h"

#include "util/Text.h"

#include <array>
#include <cmath>

namespace robo::demo {

namespace {

using namespace std::chrono;

// Time from pressing Iniciar to the run cancelling the minutes already due:
// the login, the saving of the form and two status flashes, with room to spare.
constexpr seconds kStartAllowance { 20 };

struct Pick
{
    const char* par;
    const char* direcao;
};
// As many as a burst of one minute in the end-to-end runs needs, each on its own asset.
constexpr std::array<Pick, 5> kPicks { { { "EURUSD", "CALL" }, { "GBPUSD", "PUT" }, { "USDJPY", "CALL" },
    { "AUDCAD", "PUT" }, { "EURJPY", "CALL" } } };

} // namespace

std::vector<DemoSignal> demo_signals(LocalDateTime now, int count, seconds at_screen)
{
    std::vector<DemoSignal> out;
    const LocalDateTime first = floor_to_minute(now + at_screen + kStartAllowance) + minutes { 2 };
    for (int i = 0; i < count; ++i) {
        const Pick& pick = kPicks[static_cast<std::size_t>(i) % kPicks.size()];
        out.push_back({ first + minutes { i }, pick.par, pick.direcao, 1 });
    }
    return out;
}

std::string standard_list_text(const std::vector<DemoSignal>& list)
{
    std::string text;
    for (const auto& s : list) {
        text += format_datetime(s.when, "%H:%M") + ";" + s.par + ";" + s.direcao + ";" + std::to_string(s.expiracao)
            + "\n";
    }
    return text;
}

std::string mt4_list_text(const std::vector<DemoSignal>& list)
{
    std::string text;
    for (const auto& s : list) {
        const auto epoch = static_cast<long long>(std::llround(epoch_from_local(s.when)));
        text += std::to_string(epoch) + "," + s.par + "," + to_lower(s.direcao) + "," + std::to_string(s.expiracao)
            + "\n";
    }
    return text;
}

} // namespace robo::demo
