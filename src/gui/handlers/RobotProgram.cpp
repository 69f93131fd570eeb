#include "gui/handlers/RobotProgram.h"

#include "funcoes/ErrorFiles.h"
#include "globais/DadosRobot.h"
#include "globais/Globais.h"
#include "globais/GlobalConfig.h"
#include "gui/Sinais.h"
#include "gui/handlers/GuiRunWindow.h"
#include "modulos/StateFilters.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>

namespace robo {

RunEnvironment RobotProgram::environmentFor(MainWindow& window, ProgramOptions& options)
{
    RunEnvironment env;
    env.reporter = window.reporter();
    env.window = std::make_shared<GuiRunWindow>(window);
    env.timing = options.timing;
    env.services = std::move(options.services);
    return env;
}

RobotProgram::RobotProgram(ProgramOptions options)
    : m_window()
    , m_control(environmentFor(m_window, options))
    , m_handlers(m_window, m_control, std::move(options.choose_list))
{
    m_handlers.connect_all();
    // Another top-level window (the list download) would otherwise keep the
    // event loop, and with it the run, going after the main window is gone.
    QObject::connect(&m_window, &MainWindow::closed, QCoreApplication::instance(), &QCoreApplication::quit);
    m_window.setWindowTitle(
        QString::fromUtf8(dados_robot::titulo.data(), static_cast<int>(dados_robot::titulo.size())));
    // On the GUI thread the hub calls its slot at once: the form holds the
    // configuration when this returns.
    emit m_window.sinais().load_config();
    m_news = getNoticias();
    {
        auto manual = std::make_shared<GerenManual>(manual_section_source());
        const std::lock_guard guard(globais().lock);
        globais().manual_obj = std::move(manual);
    }
    std::string sem_senha;
    const SecretText vazia(sem_senha);
    m_control.set_corretora(m_control.environment().services.make_session("", vazia));
    m_window.show();
}

RobotProgram::~RobotProgram()
{
    // The run and the button actions may be waiting for this thread (a save
    // reads the form here), so it keeps serving them until they have ended.
    m_control.shutdown([] { QCoreApplication::processEvents(); });
}

int report_startup_failure(std::string_view what) noexcept
{
    try {
        append_to_error_file(kInitErrorFile, what);
    } catch (...) {
        // The line below still says why.
    }
    // One line, whatever the description holds, as in the file.
    if (what.empty()) {
        std::fputs("Ocorreu um erro ao iniciar o Robo.\n", stderr);
        return 1;
    }
    std::fputs("Ocorreu um erro ao iniciar o Robo: ", stderr);
    for (const char c : what) {
        std::fputc(c == '\n' || c == '\r' ? ' ' : c, stderr);
    }
    std::fputc('\n', stderr);
    return 1;
}

} // namespace robo
