/*
 * Checks what happens to a signal before an order is tried: `pre_checks_pass` either lets it go on
 * or ends it with a status and log lines, and `choose_option` picks the option type and payout.
 * The table has one row for each reason to end, all run through the same parameterised test on the
 * execution fixture. The tests after it cover a signal already cancelled, the data stored for one
 * that passes, the bare choice and the fallback when the choice stays undefined. Each job is built
 * from the fixture's run and a freshly scheduled record, after the facade's answers have been set.
 */
#include "robot/execution/PreOrder.h"
#include "globais/SignalRecordOperations.h"

#include "ExecutionFixture.h"

namespace robo::test {
namespace {

using execution::OptionChoice;
using execution::SignalJob;
using ::testing::_;
using ::testing::Return;

// One reason for ending a signal: `setup` brings it about through the shared state, the options or
// the facade, and the other fields say what must be seen afterwards.
struct PreCheckCase
{
    const char* name;
    std::function<void(ExecutionFixture&)> setup;
    std::string situacao; // the row's status afterwards
    std::vector<std::string> logs; // every log line, in order
};

// GoogleTest prints a parameter with this when a row fails. Without it the report would show the
// raw bytes of the struct instead of the name.
std::ostream& operator<<(std::ostream& out, const PreCheckCase& c)
{
    return out << c.name;
}

class PreCheckStops : public ExecutionFixture, public ::testing::WithParamInterface<PreCheckCase>
{
};

// The setup runs before the record is scheduled, so each row's condition already holds when the
// checks begin. The log is compared as a whole, so a check that ran too early or too late shows up
// as an extra or missing line.
TEST_P(PreCheckStops, EndsTheSignalWithItsReasonAndMessage)
{
    const PreCheckCase& c = GetParam();
    c.setup(*this);
    const auto record = schedule(0);
    SignalJob job(run, record);
    EXPECT_FALSE(execution::pre_checks_pass(job));
    EXPECT_EQ(situacao(record), c.situacao);
    EXPECT_EQ(logs(), c.logs);
    // The dispatch lead is waited first, unless the stop button cuts it short.
    EXPECT_EQ(clock.clock().slept() >= std::chrono::seconds(20), !globais().parar_aplicativo.load());
}

const std::string kClosed = "Número: 1 | Par: EURUSD | Fechado.";

INSTANTIATE_TEST_SUITE_P(Table, PreCheckStops,
    ::testing::Values(PreCheckCase { "stop win at its level (it beats stop loss)",
                          [](ExecutionFixture&) {
                              // Makes both stops true at once: the gain of 10 has reached the win
                              // level and is also below a loss floor of 20. The status then shows
                              // which of the two is asked first.
                              globais().ganho.store(Number(10.0));
                              globais().stop_loss_valor.store(Number(20.0));
                          },
                          "Cancelado: STOP WIN Atingido.", { "Número: 1 | STOP WIN Atingido." } },
        PreCheckCase { "stop loss at its level", [](ExecutionFixture&) { globais().ganho.store(Number(-10.0)); },
            "Cancelado: STOP LOSS Atingido.", { "Número: 1 | STOP LOSS Atingido." } },
        PreCheckCase { "no connection, even with the stop requested",
            [](ExecutionFixture& f) {
                // With the stop requested as well, the row proves that the connection is checked
                // first: the stop alone would end the signal silently.
                globais().parar_aplicativo = true;
                ON_CALL(*f.facade, check_connect()).WillByDefault(Return(false));
                // Both calls have to fail, as a lost connection is first tried again. The reason
                // given here, "down", does not appear in the log, which carries the general login
                // message.
                ON_CALL(*f.facade, connect()).WillByDefault(Return(FacadeStatus { false, "down" }));
            },
            "Cancelado: Sem Conexão Com a Corretora.",
            { "Número: 1 | Sem Conexão Com a Corretora | Ocorreu um erro durante o Login\nContacte o Suporte.." } },
        PreCheckCase { "pre stop loss set", [](ExecutionFixture&) { globais().pre_stop_loss = true; },
            "Cancelado: PRE STOP LOSS", {} },
        PreCheckCase { "stop requested: silent", [](ExecutionFixture&) { globais().parar_aplicativo = true; },
            "Aguardando Horário...", {} },
        PreCheckCase { "open query fails",
            [](ExecutionFixture& f) {
                // A query that throws means the state of the asset is unknown, and gets its own
                // status. The next row answers with an empty map instead, which counts as closed.
                ON_CALL(*f.facade, get_all_open_time()).WillByDefault([]() -> OpenTimeMap {
                    throw FacadeError("no tables");
                });
            },
            "Cancelado: Não Foi Possivel Verficiar o Ativo.",
            { "Número: 1 | Par: EURUSD | Não Foi Possivel Verficiar o Ativo." } },
        PreCheckCase { "asset closed for every type",
            [](ExecutionFixture& f) { ON_CALL(*f.facade, get_all_open_time()).WillByDefault(Return(OpenTimeMap {})); },
            "Cancelado: Fechado.", { kClosed } },
        PreCheckCase { "no payout at all",
            [](ExecutionFixture& f) {
                // The digital payout and the table of the others are both empty, so neither type
                // can offer a figure and both show as 0.
                ON_CALL(*f.facade, get_digital_current_profit(_, _)).WillByDefault(Return(std::nullopt));
                ON_CALL(*f.facade, get_all_profit()).WillByDefault(Return(ProfitMap {}));
            },
            "Cancelado: Payout: Dig: 0 e Bin: 0.",
            { "Número: 1 | Erro ao pegar payouts. | Payout: Dig: 0 e Bin: 0." } },
        PreCheckCase { "payout below the minimum", [](ExecutionFixture& f) { f.set("preop", "payout_minimo", 88); },
            "Cancelado: Payout: 87.",
            { "Número: 1 | Par: EURUSD | Digital Aberto.", "Número: 1 | Par: EURUSD | Payout: 87.",
                "Número: 1 | Payout Menor que o Payout Minimo | Payout 87." } },
        PreCheckCase { "news near the signal",
            [](ExecutionFixture& f) {
                // The open and payout lines come first in the expected log, so the news filter
                // runs only after those checks have passed.
                f.set("noticia", "nao_op_perto", true);
                // The news has to match on three points: USD is one of the pair's currencies,
                // 10:02 is near the signal at 10:00, and the published day is the fake clock's
                // own.
                globais().noticias.publish({ { Noticia("10:02", "USD", "CPI") },
                    std::chrono::year_month_day {
                        std::chrono::year { 2020 }, std::chrono::month { 10 }, std::chrono::day { 5 } } });
            },
            "Cancelado: Noticia: Hora: 10:02:00 | CPI",
            { "Número: 1 | Par: EURUSD | Digital Aberto.", "Número: 1 | Par: EURUSD | Payout: 87.",
                "Número: 1 | Noticia: Hora: 10:02:00 | CPI." } },
        PreCheckCase { "candle trend without candles",
            [](ExecutionFixture& f) {
                f.set("tendencia", "nao_op_contra", true);
                ON_CALL(*f.facade, get_candles(_, _, _, _)).WillByDefault([](auto&&...) -> FacadeJson {
                    // A request takes time; the filter retries for 5 seconds of it.
                    Clock::instance().sleep_for(std::chrono::seconds(1));
                    // Each try costs one second of fake time, so the filter uses up its retries
                    // and ends the signal with an undefined trend instead of letting it through.
                    throw FacadeError("no candles");
                });
            },
            "Cancelado: Tendência Indefinida.",
            { "Número: 1 | Par: EURUSD | Digital Aberto.", "Número: 1 | Par: EURUSD | Payout: 87.",
                "Número: 1 | Cancelado: Tendência Indefinida." } }),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A record that the user has already cancelled keeps the reason it was given: the checks neither
// overwrite the status nor log anything.
TEST_F(ExecutionFixture, PreChecksOfACancelledRecordEndSilently)
{
    const auto record = schedule(0);
    cancelar_pelo_number(*record, "pelo usuário");
    SignalJob job(run, record);
    EXPECT_FALSE(execution::pre_checks_pass(job));
    EXPECT_EQ(situacao(record), "Cancelado: pelo usuário");
    EXPECT_TRUE(logs().empty());
}

// The successful path: the checks return true and leave the chosen type and payout on the record
// for the order step to use.
TEST_F(ExecutionFixture, PreChecksLogTheAnswersAndStoreTheChoice)
{
    // The number shown in the log is the index plus one, so 2 becomes "Número: 3".
    const auto record = schedule(2);
    SignalJob job(run, record);
    ASSERT_TRUE(execution::pre_checks_pass(job));
    EXPECT_EQ(logs(),
        (std::vector<std::string> {
            "Número: 3 | Par: EURUSD | Digital Aberto.", "Número: 3 | Par: EURUSD | Payout: 87." }));
    EXPECT_EQ(orderLog(),
        (std::vector<std::string> {
            "EURUSD", "{'digital': True, 'turbo': True, 'binary': True}", "EURUSD", "(87, 85)" }));
    // Digital wins because its 87 is higher than the 85 of the other side, the two figures in the
    // order log's last line.
    EXPECT_EQ(record->tipo_op, "D");
    EXPECT_EQ(record->payout, 87);
    EXPECT_EQ(situacao(record), "Verificando Payout.");
}

// Tests the choice as a plain function, with no clock, facade or record. `p0` is the digital
// payout and `p1` the one shared by turbo and binary; the result "I" with 0 means undefined.
TEST(OptionChoice, FollowsTheConfiguredTypeAndWhatIsOpen)
{
    struct Case
    {
        std::string select;
        bool digital, turbo, binary;
        int p0, p1, tf;
        OptionChoice expected;
    };
    // Equal payouts go to digital, as the first row shows. With only binary open, 5 minutes stays
    // undefined while 15 gives "B". A fixed type ignores what is open: "Digital" yields 70 with
    // everything closed.
    const std::vector<Case> cases {
        { "Maior Payout", true, true, true, 85, 85, 1, { "D", 85 } },
        { "Maior Payout", false, true, true, 85, 80, 1, { "T", 80 } },
        { "Maior Payout", true, true, true, 80, 85, 1, { "T", 85 } },
        { "Maior Payout", false, false, true, 85, 80, 5, { "I", 0 } },
        { "Maior Payout", false, false, true, 85, 80, 15, { "B", 80 } },
        { "Maior Payout", false, true, false, 85, 0, 1, { "I", 0 } },
        { "maior payout", true, false, false, 85, 90, 1, { "I", 0 } },
        { "Digital", false, false, false, 70, 90, 1, { "D", 70 } },
        { "BINÁRIA", true, true, true, 70, 90, 1, { "B", 90 } },
        { "outra", true, true, true, 70, 90, 1, { "I", 0 } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(execution::choose_option(c.select, c.digital, c.turbo, c.binary, c.p0, c.p1, c.tf), c.expected)
            << c.select << " " << c.digital << c.turbo << c.binary << " " << c.p0 << "/" << c.p1 << " tf " << c.tf;
    }
}

// When no type can be chosen the signal is not dropped: it goes on as "I", to be tried as digital
// and then as binary, with an assumed payout of 80.
TEST_F(ExecutionFixture, TheOpenRecheckFallsBackToUndefinedAndEighty)
{
    OpenTimeMap binaryOnly;
    // Indexing creates the missing levels of the map. Digital and turbo are left out altogether,
    // which has to read as closed.
    binaryOnly["binary"]["EURUSD"]["open"] = true;
    ON_CALL(*facade, get_all_open_time()).WillByDefault(Return(binaryOnly));
    set("preop", "payout_minimo", 80);
    // Five minutes on purpose: an open binary market is not chosen at this length, so the choice
    // stays undefined.
    const auto record = schedule(0, "PUT", 5);
    SignalJob job(run, record);
    // Passes with the minimum set to exactly 80: the assumed payout, not the 0 of the choice, is
    // compared with it, and an equal value is enough.
    ASSERT_TRUE(execution::pre_checks_pass(job));
    EXPECT_EQ(logs(),
        (std::vector<std::string> {
            "Número: 1 | Par: EURUSD | Indefinido Tentando em Digital e Depois Em Binária.",
            "Número: 1 | Par: EURUSD | Payout: 0.",
            "Número: 1 | Par: EURUSD | Sem Payout | Considerando Payout: 80%.",
        }));
    EXPECT_EQ(record->tipo_op, "I");
    EXPECT_EQ(record->payout, 80);
}

} // namespace
} // namespace robo::test
