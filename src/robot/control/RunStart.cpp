// The run's start: input checks, login, save, list loading and filing, up to
// the scheduler loop.
#include "robot/control/RobotControl.h"

#include "brokercon/BrokerSession.h"
#include "globais/Globais.h"
#include "globais/SignalRecordOperations.h"
#include "modulos/LoadList.h"
#include "robot/RunContext.h"
#include "robot/RunLog.h"
#include "robot/control/ButtonActions.h"
#include "robot/control/Filing.h"
#include "robot/control/InitialConfig.h"
#include "robot/control/ListReport.h"
#include "robot/control/RunConfig.h"
#include "robot/control/RunScheduler.h"
#include "util/Clock.h"

namespace robo {

namespace {

constexpr int kListaTab = 2;
constexpr std::string_view kLayoutInvalido = "Layout da Lista Inválido.";
constexpr std::string_view kLayoutCorreto
    = "Layout da Lista Inválido.\nLayout correto: \n08:05;CADJPY;PUT;5\nM5;EURUSD;15:00;PUT";

void reportLoaded(const RunEnvironment& env, int count, const std::vector<ListLine>& left_out)
{
    log_left_out(*env.reporter, left_out);
    flash_frame(env, StatusFrame::Lista, carregados(count, left_out.size()), true);
}

} // namespace

bool RobotControl::startAndSchedule(RunForm& form, RunInProgress& ending)
{
    RunReporter& reporter = *m_env.reporter;
    log(reporter, "Versão: " + std::string(Globais::versao));
    globais().parar_aplicativo = false;
    globais().pre_stop_loss = false;
    reporter.refresh_dados();
    m_env.window->set_iniciar_enabled(false);
    if (!checkInputs(form)) {
        endRun(WindowBack::Iniciar);
        return false;
    }
    const std::shared_ptr<BrokerSession> session = loginWith(form);
    if (!session) {
        endRun(WindowBack::IniciarAndSalvar);
        return false;
    }

    // The form goes into the record on the GUI thread while the steps below
    // go on; the record is read only once it holds the form.
    const std::shared_future<bool> saved = salvar_config_button(m_env);
    m_env.window->set_salvar_enabled(false);
    m_env.window->set_parar_enabled(true);
    log(reporter, "Logado Com Sucesso.");
    reporter.status("Logado Com Sucesso.");
    flash_frame(m_env, StatusFrame::Login, "Logado Com Sucesso.", true);
    const std::string modo = form.modo_demo ? "demo" : "real";
    globais().modo_login.store(modo);
    start_step(*session, reporter, "Troca De Modo", [&] {
        session->trocar_modo(modo);
        return true;
    });
    m_env.window->set_current_tab(kListaTab);
    saved.wait();
    saved.get(); // a save that failed to reach the record ends the run

    const ListLayout layout = RunConfig::current().flag("mt4", "mt4") ? ListLayout::Mt4 : ListLayout::Standard;
    auto run = std::make_shared<RunContext>();
    run->reporter = m_env.reporter;
    run->corretora = session;
    run->generation = begin_run_generation();
    run->layout = layout;
    ending.context = run;
    if (layout == ListLayout::Mt4) {
        loadMt4AndRun(form, run, ending.stop_caches);
    } else {
        loadStandardAndRun(form, run);
    }
    return true;
}

bool RobotControl::checkInputs(const RunForm& form)
{
    // Parsed before the checks, as its result is the layout test below.
    const ListReading parsed = load_list_standard(form.local_lista, form.dia);
    const char* failed = nullptr;
    if (form.email.empty()) {
        failed = "E-mail vazio. Por Favor Verifique.";
    } else if (form.senha_vazia()) {
        failed = "Senha vazia. Por Favor Verifique.";
    } else if (form.local_lista.empty()) {
        failed = "Lista Não Selecionada. Por Favor Verifique.";
    }
    if (failed != nullptr) {
        log_and_flash(m_env, StatusFrame::Login, failed, false);
        return false;
    }
    if (!form.mt4 && (parsed.refused || parsed.records.empty())) {
        log(*m_env.reporter, refusal_line(parsed));
        if (!parsed.refused) {
            log_left_out(*m_env.reporter, parsed.dropped); // why no line was a signal
        }
        log(*m_env.reporter, kLayoutCorreto);
        flash_frame(m_env, StatusFrame::Login, refusal_frame(parsed), false);
        return false;
    }
    return true;
}

std::shared_ptr<BrokerSession> RobotControl::loginWith(RunForm& form)
{
    RunReporter& reporter = *m_env.reporter;
    log(reporter, "Fazendo Login ...");
    reporter.frame_login_status("Fazendo Login ...", true, true);
    globais().email.store(form.email);
    std::shared_ptr<BrokerSession> session = m_env.services.make_session(form.email, *form.senha);
    form.senha.reset(); // from here on the password lives in the session alone
    set_corretora(session);
    // A login the broker never answered (its connection failed or was lost, a frame
    // could not be read) is tried again on a new connection; a refusal is final.
    LoginStatus status = session->login();
    for (int tries = 1; !status.logged && status.unanswered && tries < kStartStepTries; ++tries) {
        log(reporter, start_step_retry_line("Login", tries + 1));
        Clock::instance().sleep_for(BrokerSession::kReconnectPause);
        status = session->login();
    }
    if (!status.logged) {
        log(reporter, status.logged_msg);
        if (!status.detail.empty()) {
            log(reporter, status.detail);
        }
        if (status.unanswered) {
            log(reporter, start_step_failure_line("Login"));
        }
        if (status.detail.empty()) {
            flash_frame(m_env, StatusFrame::Login, status.logged_msg, false);
            return nullptr;
        }
        // The reason stays beside the message on the tab where Iniciar was
        // pressed, until the frame's next message: a flash is too short to read it.
        show_frame(reporter, StatusFrame::Login, status.logged_msg + "\n" + status.detail, false, true);
        return nullptr;
    }
    return session;
}

void RobotControl::loadStandardAndRun(const RunForm& form, const std::shared_ptr<RunContext>& run)
{
    log(*m_env.reporter, "Tipo de Lista Normal");
    flash_frame(m_env, StatusFrame::Lista, "Carregando Sinais...", true);
    // Read again: the file may have changed since the check.
    const ListReading parsed = load_list_standard(form.local_lista, form.dia);
    if (parsed.refused) {
        throw RunFailure(std::string(kLayoutInvalido));
    }
    globais().sinais_raw.store(parsed.records);
    std::vector<SignalRecordPtr> notFiled;
    const int count = arquivar_sinais(parsed.records, ListLayout::Standard, form.gale, 0, &notFiled);
    reportLoaded(m_env, count, lines_left_out(parsed, notFiled));
    cancelar_anteriores();
    initial_config(*run->corretora, *m_env.reporter);
    scheduler(run).run_standard();
}

void RobotControl::loadMt4AndRun(
    const RunForm& form, const std::shared_ptr<RunContext>& run, std::function<void()>& stop_caches)
{
    log(*m_env.reporter, "Tipo de Lista: MT4");
    start_step(*run->corretora, *m_env.reporter, "Dados Do MT4", [&] {
        m_env.services.fill_mt4_caches(*run);
        return true;
    });
    stop_caches = m_env.services.start_mt4_caches(run);
    Clock::instance().sleep_for(m_env.timing.mt4_preload);
    flash_frame(m_env, StatusFrame::Lista, "Carregando Sinais...", true);
    const ListReading parsed = load_list_mt4(form.local_lista);
    globais().sinais_raw.store(parsed.records);
    const RunConfig config = RunConfig::current();
    const bool repeats = config.flag("gerenciamento", "entrada_fixa") || config.flag("gale", "gale");
    std::vector<SignalRecordPtr> notFiled;
    const int count = arquivar_sinais(parsed.records, ListLayout::Mt4, repeats, 0, &notFiled);
    reportLoaded(m_env, count, lines_left_out(parsed, notFiled));
    cancelar_anteriores_mt4();
    initial_config(*run->corretora, *m_env.reporter);
    scheduler(run).run_mt4(form.local_lista, count);
}

RunScheduler RobotControl::scheduler(const std::shared_ptr<RunContext>& run)
{
    return RunScheduler(m_env, run, RunScheduler::Hooks { [this] { parar_button(); } });
}

} // namespace robo
