#pragma once

#include <QString>

#include <functional>

namespace robo {

class MainWindow;
class RobotControl;

// Qt's open-file dialog for a signal list: modal, no parent, "*.txt";
// empty when the user cancels.
QString choose_list_file();

// The handlers of the main window's run buttons and of the signal table,
// on the GUI thread. Iniciar captures the form there and then; the run, the
// stop and the saves go on threads of their own.
class ButtonHandlers
{
public:
    using ListChooser = std::function<QString()>;

    ButtonHandlers(MainWindow& window, RobotControl& control, ListChooser choose_list = choose_list_file);

    // The six connections, in this order: Iniciar, Parar, Abrir, both
    // Salvar, a double-click on the signal table.
    void connect_all();

    void iniciar_button();
    void parar_button();
    void abrir_lista_button();
    void salvar_config_button();
    void salvar_manual_button();
    void cancelar_sinal_table(int number, int coluna);

private:
    MainWindow& m_window;
    RobotControl& m_control;
    ListChooser m_chooseList;
};

} // namespace robo
