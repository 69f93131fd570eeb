/*
 * Runs initial_config against a session built on the fixture's facade, then checks the lines it
 * logs and the state it leaves in globais(). The options and the fixture's balance are the input,
 * and the reporter collects the output. A test picks a model with choose() and reads the lines
 * through preview(), which itself goes through runLogs(). Options, state and reporter outlive a
 * single call, so a test that runs twice resets what it compares before the second run.
 */
#include "robot/control/ControlFixture.h"

#include "robot/control/InitialConfig.h"

namespace robo::test {
namespace {

class InitialConfigTest : public ControlFixture
{
protected:
    // The listed model flags start out false, so a preview comes only from the model the test
    // itself chooses.
    InitialConfigTest() { clearModels(); }

    void clearModels()
    {
        for (const char* flag : { "gerenciamento.entrada_fixa", "gale.gale", "soros.soros", "sorosgale.sorosgale",
                 "sorosgale.sorosgale2", "manual.manual" }) {
            const std::string name(flag);
            // The name splits at its first dot: "sorosgale.sorosgale2" has it at index 9, giving
            // section "sorosgale" and option "sorosgale2".
            const auto dot = name.find('.');
            setOption(name.substr(0, dot), name.substr(dot + 1), false);
        }
    }

    // Turns one flag on and leaves the others as they were, so a test that changes model must
    // switch the earlier one off first.
    void choose(std::string_view section, std::string_view flag) { setOption(section, flag, true); }

    // Returns what the current reporter has gathered so far, earlier runs included. Whatever
    // initial_config throws passes through to the caller.
    std::vector<std::string> runLogs()
    {
        BrokerSession session(
            "robo@example.com", "x", [this](const std::string&, const std::string&) { return makeFacade(); });
        initial_config(session, *reporter);
        return reporter->logs();
    }

    // The preview lines that follow "Valor de Entradas:".
    std::vector<std::string> preview()
    {
        const auto logs = runLogs();
        const auto at = std::find(logs.begin(), logs.end(), "Valor de Entradas:");
        // An empty result means either that the heading was never logged or that nothing followed
        // it. The search stops at the first heading, so two runs on one reporter would come back
        // joined.
        return at == logs.end() ? std::vector<std::string> {} : std::vector<std::string>(at + 1, logs.end());
    }
};

// The stop type is matched without regard to case, and text other than "valor" counts as percent.
// A percent is taken of 200.0 and not of the broker's balance, so 10 gives $20.0. The loss is
// shown negated, which is why zero reads $-0.0.
TEST_F(InitialConfigTest, BalanceCountersAndStopLevelsInMoneyOrPercent)
{
    struct Case
    {
        const char* tipo_stop;
        double stop_loss;
        const char* win;
        const char* loss;
    } cases[] = {
        { "Valor", 10.0, "Stop Win: $10.0", "Stop Loss: $-10.0" },
        { "VALOR", 10.0, "Stop Win: $10.0", "Stop Loss: $-10.0" },
        { "vAlOr", 0.0, "Stop Win: $10.0", "Stop Loss: $-0.0" },
        { "Porcentagem", 10.0, "Stop Win: $20.0", "Stop Loss: $-20.0" },
        { "qualquer", 0.0, "Stop Win: $20.0", "Stop Loss: $-0.0" },
    };
    // Three decimals, to show that the stored balance is rounded to two: 1234.567 becomes 1234.57.
    balance = Number(1234.567);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tipo_stop);
        reporter = std::make_shared<RecordingReporter>();
        // Set again to nonzero values for each case, so the zeros expected below can come only
        // from the run.
        globais().wins = 3;
        globais().hits = 4;
        setOption("gerenciamento", "tipo_stop", c.tipo_stop);
        setOption("gerenciamento", "stop_loss", c.stop_loss);
        const auto logs = runLogs();
        ASSERT_GE(logs.size(), 3u);
        EXPECT_EQ(logs[0], c.win);
        EXPECT_EQ(logs[1], c.loss);
        EXPECT_EQ(logs[2], "Valor de Entradas:");
        EXPECT_EQ(globais().saldo_atual.get().str(), "1234.57");
        EXPECT_EQ(globais().wins, 0);
        EXPECT_EQ(globais().hits, 0);
    }
}

// A row with two flags shows which one wins: entrada_fixa over gale, gale over soros, soros over
// manual, and sorosgale over sorosgale2. With no flag set there is no preview at all.
TEST_F(InitialConfigTest, TheFirstTrueModelFlagDecidesThePreview)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> flags;
        std::string first_line; // empty: no preview
    } cases[] = {
        { { { "gerenciamento", "entrada_fixa" }, { "gale", "gale" } }, "1° Entrada: 1.0" },
        { { { "gale", "gale" }, { "soros", "soros" } }, "Gale: Restaurar Lucro - 100%." },
        { { { "soros", "soros" }, { "manual", "manual" } }, "Soros: Restaurar Lucro - 100%." },
        { { { "sorosgale", "sorosgale" }, { "sorosgale", "sorosgale2" } }, "SorosGale: 1° Entrada - 0.5%." },
        { { { "sorosgale", "sorosgale2" } }, "SorosGale: Nivel - 8." },
        { { { "manual", "manual" } }, "Tipo de Gerenciamento Manual." },
        { {}, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line);
        clearModels();
        for (const auto& [section, flag] : c.flags) {
            choose(section, flag);
        }
        reporter = std::make_shared<RecordingReporter>();
        const auto lines = preview();
        if (c.first_line.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), c.first_line);
        }
    }
}

// The gale step must win back the lost 1.0 plus the 0.87 it was meant to earn: 1.87 / 0.87 is
// 2.149, shown as 2.15.
TEST_F(InitialConfigTest, GalePreviewWalksTheLadderAtPayout87)
{
    choose("gale", "gale");
    EXPECT_EQ(preview(),
        (std::vector<std::string> { "Gale: Restaurar Lucro - 100%.", "Gale: Nivel - 1.", "Gale: Payout 87.",
            "Gale: 1° Entrada - 1.0.", "Gale: Gale: 1 - 2.15." }));
    reporter = std::make_shared<RecordingReporter>();
    // With zero gales the ladder ends at the first entry, so that line is the last one. The type
    // "valor" shows 1_entrada as the amount itself.
    setOption("gale", "quant_de_gales", 0);
    setOption("gale", "tipo", "valor");
    setOption("gale", "1_entrada", 3.0);
    EXPECT_EQ(preview().back(), "Gale: 1° Entrada - 3.0.");
}

TEST_F(InitialConfigTest, SorosPreviewLeavesTheModelConfiguredAtItsFirstStep)
{
    choose("soros", "soros");
    EXPECT_EQ(preview(),
        (std::vector<std::string> { "Soros: Restaurar Lucro - 100%.", "Soros: Nivel - 1.", "Soros: Payout 87.",
            "Soros: 1° Entrada - 1.0.", "Soros: Soros: 1 - 1.87." }));
    // The preview has walked on to 1.87, the 1.0 plus its 87 % return, yet the model must stand at
    // level 0 with 1.0 as its current value, ready for the first trade.
    EXPECT_EQ(globais().soros_nivel_atual, 0);
    EXPECT_TRUE(globais().soros_obj->config_init);
    EXPECT_DOUBLE_EQ(globais().soros_obj->valor_atual(), 1.0);
}

TEST_F(InitialConfigTest, SorosGalePreviewsLeaveTheirModelsForTheFirstWorkerToConfigure)
{
    choose("sorosgale", "sorosgale");
    auto lines = preview();
    ASSERT_EQ(lines.size(), 4u + 9u); // nivel 8: nine rows
    EXPECT_EQ(lines[2], "SorosGale: Modelo - Moderado.");
    EXPECT_EQ(lines[4], "SorosGale: 1° Entrada - 1.0."); // 0.5 % of 200.0
    EXPECT_EQ(lines[5].rfind("SorosGale: SorosGale: 1 - ", 0), 0u);
    EXPECT_FALSE(globais().sorosgale_obj->config_init);

    // sorosgale is decided before sorosgale2, so left on it would hide the second model.
    setOption("sorosgale", "sorosgale", false);
    choose("sorosgale", "sorosgale2");
    setOption("sorosgale", "nivel", 3);
    reporter = std::make_shared<RecordingReporter>();
    lines = preview();
    std::vector<std::string> labels;
    // Three heading lines come first. Cutting each row at its last " - " drops the amount, so only
    // the order of the steps is compared: the first entry, then an Entrada and SG pair for each of
    // the 3 levels.
    for (std::size_t i = 3; i < lines.size(); ++i) {
        labels.push_back(lines[i].substr(0, lines[i].rfind(" - ")));
    }
    EXPECT_EQ(labels,
        (std::vector<std::string> { "SorosGale: 1° Entrada", "SorosGale: SorosGale: Entrada 1",
            "SorosGale: SorosGale: SG 1", "SorosGale: SorosGale: Entrada 2", "SorosGale: SorosGale: SG 2",
            "SorosGale: SorosGale: Entrada 3", "SorosGale: SorosGale: SG 3" }));
    EXPECT_FALSE(globais().sorosgale2_obj->config_init);
}

TEST_F(InitialConfigTest, AMissingOptionOrBalanceFailsAfterWhatWasAlreadySet)
{
    globais().configs.replace_section("gerenciamento", ConfigSection {});
    EXPECT_THROW(runLogs(), std::runtime_error);
    // The balance is stored before the missing option is met, so it stays set although the call
    // threw.
    EXPECT_EQ(globais().saldo_atual.get().str(), "1000.0");

    balance.reset();
    EXPECT_THROW(runLogs(), std::runtime_error);
}

} // namespace
} // namespace robo::test
