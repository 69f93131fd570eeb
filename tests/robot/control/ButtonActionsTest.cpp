/*
 * Exercises the actions behind the window's buttons and signal table: cancelling by double click,
 * saving the settings from two pages, and choosing a list. Each test calls an action with a
 * RunEnvironment from the fixture, then compares the lines kept by the recording reporter and
 * window with the expected ones, in order. Cancelling also works on the records in
 * globais().sinais and on an armed row that carries over from one call to the next, so the
 * sequence of clicks and the steps of the fake clock between them matter.
 */
#include "robot/control/ControlFixture.h"

#include "robot/control/ButtonActions.h"

#include "globais/SignalRecordOperations.h"

namespace robo::test {
namespace {

class ButtonActionsTest : public ControlFixture
{
protected:
    ButtonActionsTest()
        : ControlFixture(make_datetime(2026, 3, 10, 10, 0, 0))
    {
    }

    // Files a record straight into the schedule, under the lock that guards it, and returns the
    // shared pointer so that a test sees later changes to it. `number` is the row passed to
    // cancelar_sinal_table(); messages show it plus one, so row 3 is reported as "Número: 4".
    SignalRecordPtr file(int number, const std::string& key)
    {
        auto record = std::make_shared<SignalRecord>();
        record->datetime = key;
        record->number = number;
        const std::lock_guard guard(globais().lock);
        globais().sinais[key].push_back(record);
        return record;
    }

    // Built from the reporter and window the fixture starts with. A test that replaces either one
    // needs a fresh environment(), as the later local ones are.
    RunEnvironment env = environment();
};

TEST_F(ButtonActionsTest, ADoubleClickArmsItsRowAndOnlyThatRowsNextDoubleClickWithinFiveSecondsCancelsIt)
{
    const auto three = file(3, "10:05:00 10/03/2026");
    const auto seven = file(7, "10:05:00 10/03/2026");
    const auto sevenLater = file(7, "10:06:00 10/03/2026"); // a second slot holding the same number
    const std::string arm = "Clique Novamente em até 5s Para Cancelar o Sinal.";

    cancelar_sinal_table(env, 3, 0); // the first click after start-up only arms
    clock().advance(std::chrono::seconds(1));
    cancelar_sinal_table(env, 7, 4); // another row within 5 s: arms that row, cancels nothing
    clock().advance(std::chrono::seconds(1));
    cancelar_sinal_table(env, 3, 0); // row 3 is no longer the armed one
    // Row 3 was armed for the second time at 2 s, so this brings the clock to 7 s, the last
    // instant at which the confirmation still counts.
    clock().advance(std::chrono::seconds(5));
    cancelar_sinal_table(env, 3, 2); // exactly 5 s after arming, any column: confirmed
    cancelar_sinal_table(env, 3, 0); // the confirmation is spent: arms again
    cancelar_sinal_table(env, 3, 0);

    // The last pair of clicks arms and confirms again, but the record is already cancelled, so the
    // confirmation only reports that.
    EXPECT_EQ(reporter->logs(),
        (std::vector<std::string> {
            arm, arm, arm, "Número: 4 | Cancelado Pelo Usuário.", arm, "Número: 4 | Sinal Já Cancelado." }));
    EXPECT_TRUE(three->cancel);
    EXPECT_EQ(three->situacao, "Cancelado Pelo Usuário.");
    EXPECT_FALSE(seven->cancel);
    EXPECT_FALSE(sevenLater->cancel);

    // A row confirmed in time cancels its record in every slot.
    reporter = std::make_shared<RecordingReporter>();
    // The new reporter takes effect through a new environment, so the lines of the clicks above
    // are not in the next comparison.
    RunEnvironment local = environment();
    cancelar_sinal_table(local, 7, 0);
    cancelar_sinal_table(local, 7, 1);
    EXPECT_EQ(reporter->logs(),
        (std::vector<std::string> {
            arm, "Número: 8 | Cancelado Pelo Usuário.", "Número: 8 | Cancelado Pelo Usuário." }));
    EXPECT_TRUE(seven->cancel);
    EXPECT_TRUE(sevenLater->cancel);
}

TEST_F(ButtonActionsTest, JustPastTheArmTimeArmsAgainAndAnUnknownRowDoesNothing)
{
    const auto record = file(0, "10:05:00 10/03/2026");
    record->cancel = true;
    record->situacao = "Cancelado: Desligado.";
    cancelar_sinal_table(env, 0, 0);
    // 5010 ms is 10 ms over the limit, so the next click arms row 0 anew instead of confirming.
    // The one after it, 1 s later, falls within the new period.
    clock().advance(std::chrono::milliseconds(5010));
    cancelar_sinal_table(env, 0, 0);
    clock().advance(std::chrono::seconds(1));
    cancelar_sinal_table(env, 0, 0);
    // No record has number 42. The first click still arms and logs the prompt; the second finds
    // nothing to cancel and adds no line, which is why the expected list ends with a single
    // prompt.
    cancelar_sinal_table(env, 42, 0);
    cancelar_sinal_table(env, 42, 0);
    const std::string arm = "Clique Novamente em até 5s Para Cancelar o Sinal.";
    EXPECT_EQ(reporter->logs(), (std::vector<std::string> { arm, arm, "Número: 1 | Sinal Já Cancelado.", arm }));
    // A refused cancel must keep the reason already stored, not overwrite it with the user's.
    EXPECT_EQ(record->situacao, "Cancelado: Desligado.");
}

// The worker marks its record before the send: from then on the cancel is
// refused, leaves the row to the worker, and asks it to send no further step.
TEST_F(ButtonActionsTest, ACancelOfASignalWhoseOrderLeftIsRefused)
{
    const auto record = file(2, "10:05:00 10/03/2026");
    record->situacao = "Fazendo Entrada.";
    // Takes the worker's part: once the reservation succeeds, the order counts as sent and the
    // cancel can only leave a request behind.
    ASSERT_TRUE(reservar_envio(*record));
    cancelar_sinal_table(env, 2, 0);
    cancelar_sinal_table(env, 2, 0);
    EXPECT_EQ(reporter->logs(),
        (std::vector<std::string> { "Clique Novamente em até 5s Para Cancelar o Sinal.",
            "Número: 3 | Ordem Já Enviada: Não Pode Ser Cancelada." }));
    EXPECT_FALSE(record->cancel);
    EXPECT_TRUE(record->cancelamento_pedido);
    EXPECT_EQ(record->situacao, "Fazendo Entrada.");
    EXPECT_FALSE(reservar_envio(*record)) << "no further step leaves";
}

TEST_F(ButtonActionsTest, SettingsSaveReportsSavedOnlyWhenTheFileWasWritten)
{
    for (const bool writes : { true, false }) {
        SCOPED_TRACE(writes);
        reporter = std::make_shared<RecordingReporter>();
        window = std::make_shared<FakeRunWindow>();
        window->save_writes = writes;
        RunEnvironment local = environment();
        const std::shared_future<bool> saved = salvar_config_button(local);
        // The fixture runs thread bodies inline, so the save has finished by the time the button
        // call returns and no waiting is needed.
        ASSERT_EQ(saved.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(saved.get(), writes);
        const std::string text = writes ? "Configurações Salvas." : "Erro ao Salvar Configurações.";
        const std::string ok = writes ? "1" : "0";
        EXPECT_EQ(window->lines(), (std::vector<std::string> { "config_frame", "save" }));
        EXPECT_EQ(reporter->lines(),
            (std::vector<std::string> { "log: " + text, "frame_config_status: " + text + "|" + ok + "|1",
                "frame_config_status: " + text + "|" + ok + "|0" }));
    }
}

TEST_F(ButtonActionsTest, ManualSaveUsesTheManualPageFrameInOrder)
{
    const auto before = clock().slept();
    salvar_manual_button(env);
    EXPECT_EQ(window->lines(),
        (std::vector<std::string> { "manual_frame 1", "save", "manual_frame 0", "manual_text Configurações Salvas.|1",
            "manual_frame 1", "manual_frame 0" }));
    EXPECT_EQ(reporter->lines(), std::vector<std::string> { "log: Configurações Salvas." });
    // The fake clock adds up the waits, which shows that the manual page's frame stays up for
    // exactly one flash period.
    EXPECT_EQ(clock().slept() - before, env.timing.flash);
}

TEST_F(ButtonActionsTest, ASaveThatThrowsEndsTheWaitingCallerWithTheError)
{
    window->on_save = [] { throw std::runtime_error("widget gone"); };
    const std::shared_future<bool> saved = salvar_config_button(env);
    // The error has to go two ways: into the future, so that a waiting caller does not hang, and
    // out of the thread body, where the fixture's guard notes it under the thread's name.
    EXPECT_THROW(saved.get(), std::runtime_error);
    EXPECT_EQ(threadFailures(), std::vector<std::string> { "salvar_config_hui: widget gone" });
    EXPECT_TRUE(reporter->logs().empty());
}

TEST_F(ButtonActionsTest, ASaveWithoutAThreadSavesNothingAndSaysSoInItsPagesFrame)
{
    // Starting either thread now throws before its body runs, so neither "save" nor "config_frame"
    // may show up among the window's lines.
    unstartable = { "salvar_config_hui", "salvar_config_hui_manual" };
    const std::shared_future<bool> saved = salvar_config_button(env);
    EXPECT_THROW(saved.get(), std::runtime_error); // a run waiting on it ends with the error
    salvar_manual_button(env);
    const std::string failed = "Erro ao Salvar Configurações.";
    EXPECT_EQ(window->lines(), (std::vector<std::string> { "manual_text " + failed + "|0", "manual_frame 1" }));
    EXPECT_EQ(reporter->lines(),
        (std::vector<std::string> { "log: " + failed, "frame_config_status: " + failed + "|0|1", "log: " + failed }));
    // The fixture makes m_dir the working directory, which is where the error file is looked for.
    const std::string errors = TempDir::read(m_dir / "erros.txt");
    for (const char* name : { "salvar_config_hui:", "salvar_config_hui_manual:" }) {
        EXPECT_NE(errors.find(std::string(name) + " the thread could not be started"), std::string::npos) << errors;
    }
}

TEST_F(ButtonActionsTest, ChoosingAListLogsItAndACancelledDialogChangesNothing)
{
    EXPECT_FALSE(abrir_lista(env, ""));
    // This is the value the fixture's constructor stored, so the refused choice left it untouched.
    EXPECT_EQ(globais().local_lista.get(), "./lista.txt");
    EXPECT_TRUE(reporter->logs().empty());
    EXPECT_TRUE(abrir_lista(env, "/tmp/sinais.txt"));
    EXPECT_EQ(globais().local_lista.get(), "/tmp/sinais.txt");
    EXPECT_EQ(reporter->logs(), std::vector<std::string> { "Local da Lista: /tmp/sinais.txt" });
}

} // namespace
} // namespace robo::test
