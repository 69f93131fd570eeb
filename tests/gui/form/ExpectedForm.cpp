#include "ExpectedForm.h"

namespace expected_form {

namespace {
constexpr Font I = Font::Inherited;
constexpr Font S = Font::Standard;
constexpr Font s = Font::Small;
const QRect laid_out;
}  // namespace

const std::vector<Object>& objects()
{
    using Sh = Sheet;
    static const std::vector<Object> table = {
        {"MainWindow", "QMainWindow", "", QRect(0, 0, 1000, 700), S, Sh::Window, "Robot Title"},
        {"frame_principal", "QWidget", "MainWindow", laid_out, S, Sh::None, ""},
        {"gridLayout", "QGridLayout", "frame_principal", laid_out, I, Sh::None, ""},
        {"tabWidget", "QTabWidget", "frame_principal", laid_out, I, Sh::Empty, ""},
        // Login tab
        {"login_tab", "QWidget", "tabWidget", laid_out, I, Sh::Empty, "Login"},
        {"lineEdit_local_lista", "QLineEdit", "login_tab", QRect(220, 10, 521, 41), I, Sh::Field, ""},
        {"pushButton_abrir_lista", "QPushButton", "login_tab", QRect(820, 10, 151, 41), I, Sh::Button, "Abrir"},
        {"label_Lista", "QLabel", "login_tab", QRect(0, 10, 131, 41), S, Sh::None, "Lista Dia:"},
        {"frame_logo_robo", "QFrame", "login_tab", QRect(50, 80, 900, 300), I, Sh::Empty, ""},
        {"lineEdit_email", "QLineEdit", "login_tab", QRect(320, 400, 360, 60), S, Sh::PaddedField, "E-Mail"},
        {"lineEdit_senha", "QLineEdit", "login_tab", QRect(320, 470, 360, 60), S, Sh::PaddedField, "Senha"},
        {"label_modo", "QLabel", "login_tab", QRect(320, 540, 61, 31), S, Sh::None, "Modo:"},
        {"radioButton_modo_real", "QRadioButton", "login_tab", QRect(530, 540, 106, 31), S, Sh::Indicator, "Real"},
        {"radioButton_modo_demo", "QRadioButton", "login_tab", QRect(390, 540, 106, 31), S, Sh::Indicator, "Demo"},
        {"pushButton_iniciar", "QPushButton", "login_tab", QRect(320, 590, 151, 41), I, Sh::Button, "Iniciar"},
        {"pushButton_parar", "QPushButton", "login_tab", QRect(530, 590, 151, 41), I, Sh::Button, "Parar"},
        {"spinBox_dia_da_lista", "QSpinBox", "login_tab", QRect(140, 10, 61, 41), S, Sh::Field, ""},
        {"pushButton_download_lista", "QPushButton", "login_tab", QRect(820, 60, 151, 41), I, Sh::Button, "Download"},
        {"frame_resposta_login", "QFrame", "login_tab", QRect(250, 20, 500, 50), I, Sh::StatusFrame, ""},
        {"gridLayout1", "QGridLayout", "frame_resposta_login", laid_out, I, Sh::None, ""},
        {"label_status_login", "QLabel", "frame_resposta_login", laid_out, S, Sh::None, "Fazendo Login..."},
        {"checkBox_mt4", "QCheckBox", "login_tab", QRect(750, 20, 60, 21), s, Sh::SmallIndicator, "MT4"},
        // Settings tab, settings page
        {"config_tab", "QWidget", "tabWidget", laid_out, I, Sh::None, "Configurações"},
        {"gridLayout_3", "QGridLayout", "config_tab", laid_out, I, Sh::None, ""},
        {"stackedWidget", "QStackedWidget", "config_tab", laid_out, I, Sh::None, ""},
        {"page_principal", "QWidget", "stackedWidget", laid_out, I, Sh::None, ""},
        {"pushButton_salvar_config", "QPushButton", "page_principal", QRect(415, 570, 150, 40), I, Sh::Button, "Salvar"},
        {"groupBox_tendencia", "QGroupBox", "page_principal", QRect(350, 190, 301, 171), I, Sh::None, "Têndencia"},
        {"checkBox_tendencia_config", "QCheckBox", "groupBox_tendencia", QRect(20, 30, 226, 21), s, Sh::SmallIndicator,
         "Não Operar Contra Têndencia"},
        {"label_quant_de_velas", "QLabel", "groupBox_tendencia", QRect(20, 60, 135, 31), S, Sh::None, "Quant. de Velas:"},
        {"spinBox_quant_de_velas", "QSpinBox", "groupBox_tendencia", QRect(220, 60, 61, 31), S, Sh::Field, ""},
        {"checkBox_sma_config", "QCheckBox", "groupBox_tendencia", QRect(20, 100, 60, 21), s, Sh::SmallIndicator, "SMA"},
        {"checkBox_ema_config", "QCheckBox", "groupBox_tendencia", QRect(20, 130, 60, 21), s, Sh::SmallIndicator, "EMA"},
        {"spinBox_quant_sma", "QSpinBox", "groupBox_tendencia", QRect(90, 100, 61, 20), S, Sh::Field, ""},
        {"spinBox_quant_ema", "QSpinBox", "groupBox_tendencia", QRect(90, 130, 61, 21), S, Sh::Field, ""},
        {"spinBox_quant_rsi", "QSpinBox", "groupBox_tendencia", QRect(220, 100, 61, 20), S, Sh::Field, ""},
        {"checkBox_rsi_config", "QCheckBox", "groupBox_tendencia", QRect(160, 100, 60, 21), s, Sh::SmallIndicator, "RSI"},
        // Widened from 107 so that the caption is not clipped.
        {"radioButton_sorosgale_config", "QRadioButton", "page_principal", QRect(370, 370, 129, 21), S, Sh::Indicator,
         "SorosGale - 1"},
        {"groupBox_Gerenciamento", "QGroupBox", "page_principal", QRect(10, 10, 291, 281), I, Sh::None, "Gerenciamento"},
        {"label_banca", "QLabel", "groupBox_Gerenciamento", QRect(20, 30, 71, 31), I, Sh::None, "Banca:"},
        {"doubleSpinBox_banca", "QDoubleSpinBox", "groupBox_Gerenciamento", QRect(140, 30, 141, 31), I, Sh::Field, ""},
        {"label_delay_pri_entrada", "QLabel", "groupBox_Gerenciamento", QRect(20, 70, 151, 31), I, Sh::None, "Delay:"},
        {"spinBox_delay_pri_entrada", "QSpinBox", "groupBox_Gerenciamento", QRect(220, 70, 61, 31), S, Sh::Field, ""},
        {"label_tipo_stop", "QLabel", "groupBox_Gerenciamento", QRect(20, 110, 101, 31), I, Sh::None, "Tipo Stop:"},
        {"comboBox_tipo_stop", "QComboBox", "groupBox_Gerenciamento", QRect(140, 110, 141, 31), S, Sh::Field, ""},
        {"label_stop_win_config", "QLabel", "groupBox_Gerenciamento", QRect(20, 150, 91, 31), I, Sh::None, "Stop Win:"},
        {"doubleSpinBox_stop_win", "QDoubleSpinBox", "groupBox_Gerenciamento", QRect(190, 150, 91, 31), I, Sh::Field, ""},
        {"label_stop_loss_config", "QLabel", "groupBox_Gerenciamento", QRect(20, 190, 91, 31), I, Sh::None, "Stop Loss:"},
        {"doubleSpinBox_stop_loss", "QDoubleSpinBox", "groupBox_Gerenciamento", QRect(190, 190, 91, 31), I, Sh::Field, ""},
        {"checkBox_pre_stop_loss", "QCheckBox", "groupBox_Gerenciamento", QRect(20, 230, 143, 25), S, Sh::Indicator,
         "Pré-Stop Loss"},
        {"groupBox_entrada_fixa", "QGroupBox", "page_principal", QRect(10, 330, 291, 91), I, Sh::None, ""},
        {"label_tipo_pri_entrada", "QLabel", "groupBox_entrada_fixa", QRect(10, 10, 91, 31), S, Sh::None, "Tipo:"},
        {"comboBox_tipo_pri_entrada", "QComboBox", "groupBox_entrada_fixa", QRect(130, 10, 141, 31), S, Sh::Field, ""},
        {"label_pri_entrada", "QLabel", "groupBox_entrada_fixa", QRect(10, 50, 101, 31), I, Sh::None, "1° Entrada:"},
        {"doubleSpinBox_pri_entrada", "QDoubleSpinBox", "groupBox_entrada_fixa", QRect(180, 50, 91, 31), S, Sh::Field,
         ""},
        {"groupBox_SorosGale", "QGroupBox", "page_principal", QRect(350, 400, 301, 151), I, Sh::None, ""},
        {"comboBox_tipo_sorosgale", "QComboBox", "groupBox_SorosGale", QRect(140, 10, 141, 31), S, Sh::Field, ""},
        {"label_tipo_sorosgale", "QLabel", "groupBox_SorosGale", QRect(20, 10, 91, 31), S, Sh::None, "Tipo:"},
        {"label_nivel_sorosgale", "QLabel", "groupBox_SorosGale", QRect(20, 50, 91, 31), S, Sh::None, "Nível:"},
        {"spinBox_nivel_sorosgale", "QSpinBox", "groupBox_SorosGale", QRect(220, 50, 61, 31), S, Sh::Field, ""},
        {"label_sorosgale_pri_entrada", "QLabel", "groupBox_SorosGale", QRect(20, 90, 151, 31), I, Sh::None,
         "1° Entrada ( % ): "},
        {"doubleSpinBox_sorosgale_pri_entrada", "QDoubleSpinBox", "groupBox_SorosGale", QRect(190, 90, 91, 31), S,
         Sh::Field, ""},
        {"groupBox_Gale", "QGroupBox", "page_principal", QRect(10, 460, 290, 171), I, Sh::None, ""},
        {"label_rest_lucro", "QLabel", "groupBox_Gale", QRect(20, 130, 181, 31), S, Sh::None, "Restaurar Lucro (%):"},
        {"spinBox_quant_gales", "QSpinBox", "groupBox_Gale", QRect(210, 10, 61, 31), S, Sh::Field, ""},
        {"comboBox_gale_tipo_pri_entrada", "QComboBox", "groupBox_Gale", QRect(130, 50, 141, 31), S, Sh::Field, ""},
        {"label_gale_tipo_pri_entrada", "QLabel", "groupBox_Gale", QRect(20, 50, 91, 31), S, Sh::None, "Tipo:"},
        {"doubleSpinBox_gale_pri_entrada", "QDoubleSpinBox", "groupBox_Gale", QRect(180, 90, 91, 31), S, Sh::Field, ""},
        {"label_pri_entrada_gale", "QLabel", "groupBox_Gale", QRect(20, 90, 101, 31), I, Sh::None, "1° Entrada:"},
        {"label_quant_gales", "QLabel", "groupBox_Gale", QRect(20, 10, 161, 31), S, Sh::None, "Quant. de Gales:"},
        {"spinBox_restaurar_lucro_gale", "QSpinBox", "groupBox_Gale", QRect(210, 130, 61, 31), S, Sh::Field, ""},
        {"radioButton_soros_config", "QRadioButton", "page_principal", QRect(700, 300, 81, 31), S, Sh::Indicator,
         "Soros"},
        {"groupBox_noticias", "QGroupBox", "page_principal", QRect(350, 10, 301, 171), I, Sh::None, "Notícias"},
        {"checkBox_noticias", "QCheckBox", "groupBox_noticias", QRect(20, 30, 241, 22), s, Sh::SmallIndicator,
         "Não Operar Perto de Notícias"},
        {"label_minutos_antes", "QLabel", "groupBox_noticias", QRect(20, 70, 161, 31), S, Sh::None, "Minutos Antes: "},
        {"spinBox_minutos_antes", "QSpinBox", "groupBox_noticias", QRect(220, 70, 61, 31), S, Sh::Field, ""},
        {"spinBox_minutos_apos", "QSpinBox", "groupBox_noticias", QRect(220, 110, 61, 31), S, Sh::Field, ""},
        {"label_minutos_apos", "QLabel", "groupBox_noticias", QRect(20, 110, 161, 31), S, Sh::None, "Minutos Após: "},
        {"radioButton_entrada_fixa_config", "QRadioButton", "page_principal", QRect(20, 300, 132, 25), S,
         Sh::Indicator, "Entrada Fixa"},
        {"groupBox_pre_opercao", "QGroupBox", "page_principal", QRect(690, 20, 271, 121), I, Sh::None,
         QString("Pre-Operação:") + QString(57, ' ')},
        {"label_selecao_pre_op", "QLabel", "groupBox_pre_opercao", QRect(10, 30, 91, 31), I, Sh::None, "Seleção:"},
        {"comboBox_selecao_do_tipo_de_op", "QComboBox", "groupBox_pre_opercao", QRect(100, 30, 161, 31), S, Sh::Field,
         ""},
        {"label_payout_minimo", "QLabel", "groupBox_pre_opercao", QRect(10, 70, 161, 31), I, Sh::None,
         "Payout Minimo %:"},
        {"spinBox_payout_minimo", "QSpinBox", "groupBox_pre_opercao", QRect(200, 70, 61, 31), S, Sh::Field, ""},
        {"groupBox_Soros", "QGroupBox", "page_principal", QRect(690, 330, 271, 171), I, Sh::None, ""},
        {"label_nivel_soros", "QLabel", "groupBox_Soros", QRect(20, 10, 91, 31), S, Sh::None, "Nível:"},
        {"spinBox_nivel_soros", "QSpinBox", "groupBox_Soros", QRect(200, 10, 61, 31), S, Sh::Field, ""},
        {"label_soros_tipo_pri_entrada", "QLabel", "groupBox_Soros", QRect(20, 50, 91, 31), S, Sh::None, "Tipo:"},
        {"comboBox_soros_tipo_pri_entrada", "QComboBox", "groupBox_Soros", QRect(120, 50, 141, 31), S, Sh::Field, ""},
        {"label_soros_pri_entrada", "QLabel", "groupBox_Soros", QRect(20, 90, 101, 31), I, Sh::None, "1° Entrada:"},
        {"doubleSpinBox_soros_pri_entrada", "QDoubleSpinBox", "groupBox_Soros", QRect(170, 90, 91, 31), S, Sh::Field,
         ""},
        {"label_reinvestimento", "QLabel", "groupBox_Soros", QRect(20, 130, 181, 31), S, Sh::None,
         "Reinvestimento (%):"},
        {"spinBox_reinvestimento", "QSpinBox", "groupBox_Soros", QRect(200, 130, 61, 31), S, Sh::Field, ""},
        {"groupBox_resultado", "QGroupBox", "page_principal", QRect(690, 150, 271, 141), I, Sh::None, "Resultado:"},
        {"label_tipo_de_result", "QLabel", "groupBox_resultado", QRect(10, 30, 91, 31), I, Sh::None, "Tipo:"},
        {"comboBox_tipo_de_resultado", "QComboBox", "groupBox_resultado", QRect(80, 30, 181, 31), S, Sh::Field, ""},
        {"label_delay_result", "QLabel", "groupBox_resultado", QRect(10, 70, 151, 31), I, Sh::None,
         "Delay Pegar Taxa:"},
        {"spinBox_delay_result", "QSpinBox", "groupBox_resultado", QRect(200, 70, 61, 31), S, Sh::Field, ""},
        {"radioButton_gale_config", "QRadioButton", "page_principal", QRect(20, 430, 67, 25), S, Sh::Indicator, "Gale"},
        {"frame_resposta_configs", "QFrame", "page_principal", QRect(250, 20, 500, 50), I, Sh::StatusFrameBlank, ""},
        {"gridLayout_6", "QGridLayout", "frame_resposta_configs", laid_out, I, Sh::None, ""},
        {"label_status_configs", "QLabel", "frame_resposta_configs", laid_out, S, Sh::None,
         "Salvando Configurações..."},
        {"groupBox", "QGroupBox", "page_principal", QRect(690, 540, 271, 111), I, Sh::None, ""},
        {"pushButton_configurar_manual", "QPushButton", "groupBox", QRect(60, 30, 150, 40), I, Sh::Button,
         "Configurar"},
        {"radioButton_manual_config", "QRadioButton", "page_principal", QRect(700, 510, 147, 25), S, Sh::Indicator,
         "Personalizado"},
        // Widened from 107 so that the caption is not clipped.
        {"radioButton_sorosgale2_config", "QRadioButton", "page_principal", QRect(500, 370, 129, 21), S, Sh::Indicator,
         "SorosGale - 2"},
        // Settings tab, manual amounts page
        {"page_manual", "QWidget", "stackedWidget", laid_out, I, Sh::None, ""},
        {"comboBox_manual_tipo", "QComboBox", "page_manual", QRect(150, 60, 141, 31), S, Sh::Field, ""},
        {"label_manual_tipo", "QLabel", "page_manual", QRect(50, 60, 91, 31), S, Sh::None, "Tipo:"},
        {"groupBox_pri_entrada", "QGroupBox", "page_manual", QRect(380, 50, 240, 51), I, Sh::None, ""},
        {"label_manual_pri_entrada", "QLabel", "groupBox_pri_entrada", QRect(10, 10, 87, 25), S, Sh::None,
         "1° Entrada"},
        {"doubleSpinBox_entrada_manual_0", "QDoubleSpinBox", "groupBox_pri_entrada", QRect(120, 10, 101, 31), I,
         Sh::Field, ""},
        {"groupBox_2", "QGroupBox", "page_manual", QRect(640, 120, 221, 91), I, Sh::None, ""},
        {"label_manual_entrada_2", "QLabel", "groupBox_2", QRect(10, 10, 56, 25), S, Sh::None, "MG 1"},
        {"doubleSpinBox_entrada_manual_2", "QDoubleSpinBox", "groupBox_2", QRect(100, 10, 101, 31), I, Sh::Field, ""},
        {"checkBox_prox_sinal_2", "QCheckBox", "groupBox_2", QRect(10, 50, 117, 25), S, Sh::Indicator, "Prox. Sinal"},
        {"groupBox_3", "QGroupBox", "page_manual", QRect(10, 230, 221, 91), I, Sh::None, ""},
        {"label_manual_entrada_3", "QLabel", "groupBox_3", QRect(10, 10, 56, 25), S, Sh::None, "SR 2"},
        {"doubleSpinBox_entrada_manual_3", "QDoubleSpinBox", "groupBox_3", QRect(100, 10, 101, 31), I, Sh::Field, ""},
        {"checkBox_prox_sinal_3", "QCheckBox", "groupBox_3", QRect(10, 50, 117, 25), S, Sh::Indicator, "Prox. Sinal"},
        {"groupBox_4", "QGroupBox", "page_manual", QRect(270, 230, 221, 91), I, Sh::None, ""},
        {"label_manual_entrada_4", "QLabel", "groupBox_4", QRect(10, 10, 56, 25), S, Sh::None, "SG"},
        {"doubleSpinBox_entrada_manual_4", "QDoubleSpinBox", "groupBox_4", QRect(100, 10, 101, 31), I, Sh::Field, ""},
        {"checkBox_prox_sinal_4", "QCheckBox", "groupBox_4", QRect(10, 50, 117, 25), S, Sh::Indicator, "Prox. Sinal"},
        {"groupBox_1", "QGroupBox", "page_manual", QRect(140, 120, 221, 91), I, Sh::None, ""},
        {"label_manual_entrada_1", "QLabel", "groupBox_1", QRect(10, 10, 56, 25), S, Sh::None, "SR 1"},
        {"doubleSpinBox_entrada_manual_1", "QDoubleSpinBox", "groupBox_1", QRect(100, 10, 101, 31), I, Sh::Field, ""},
        {"checkBox_prox_sinal_1", "QCheckBox", "groupBox_1", QRect(10, 50, 117, 25), S, Sh::Indicator, "Prox. Sinal"},
        {"groupBox_5", "QGroupBox", "page_manual", QRect(520, 230, 221, 91), I, Sh::None, ""},
        {"label_manual_entrada_5", "QLabel", "groupBox_5", QRect(10, 10, 56, 25), S, Sh::None, "SG"},
        {"doubleSpinBox_entrada_manual_5", "QDoubleSpinBox", "groupBox_5", QRect(100, 10, 101, 31), I, Sh::Field, ""},
        {"checkBox_prox_sinal_5", "QCheckBox", "groupBox_5", QRect(10, 50, 117, 25), S, Sh::Indicator, "Prox. Sinal"},
        {"groupBox_6", "QGroupBox", "page_manual", QRect(760, 230, 221, 91), I, Sh::None, ""},
        {"label_manual_entrada_6", "QLabel", "groupBox_6", QRect(10, 10, 56, 25), S, Sh::None, "MG 2"},
        {"doubleSpinBox_entrada_manual_6", "QDoubleSpinBox", "groupBox_6", QRect(100, 10, 101, 31), I, Sh::Field, ""},
        {"checkBox_prox_sinal_6", "QCheckBox", "groupBox_6", QRect(10, 50, 117, 25), S, Sh::Indicator, "Prox. Sinal"},
        {"pushButton_voltar_manual", "QPushButton", "page_manual", QRect(490, 390, 150, 40), I, Sh::Button, "Voltar"},
        {"pushButton_salvar_manual", "QPushButton", "page_manual", QRect(320, 390, 150, 40), I, Sh::Button, "Salvar"},
        {"frame_manual_config", "QFrame", "page_manual", QRect(250, 20, 500, 50), I, Sh::StatusFrameBlank, ""},
        {"gridLayout_7", "QGridLayout", "frame_manual_config", laid_out, I, Sh::None, ""},
        {"label_status_manual_configs", "QLabel", "frame_manual_config", laid_out, S, Sh::None,
         "Salvando Configurações..."},
        {"label", "QLabel", "page_manual", QRect(40, 370, 141, 31), I, Sh::None, "SR = Soros"},
        {"label_2", "QLabel", "page_manual", QRect(40, 410, 171, 31), I, Sh::None, "MG = MartinGale"},
        {"label_3", "QLabel", "page_manual", QRect(40, 450, 141, 31), I, Sh::None, "SG = SorosGale"},
        // List tab
        {"lista_tab", "QWidget", "tabWidget", laid_out, I, Sh::None, "Lista"},
        {"label_saldo", "QLabel", "lista_tab", QRect(10, 10, 121, 31), I, Sh::None, "Saldo:"},
        {"label_ganho", "QLabel", "lista_tab", QRect(10, 50, 121, 31), I, Sh::None, "Ganho:"},
        {"label_stop_win", "QLabel", "lista_tab", QRect(280, 10, 121, 31), I, Sh::None, "Stop Win:"},
        {"label_stop_loss", "QLabel", "lista_tab", QRect(280, 50, 121, 31), I, Sh::None, "Stop Loss:"},
        {"lineEdit_saldo", "QLineEdit", "lista_tab", QRect(110, 10, 151, 31), I, Sh::Display, ""},
        {"lineEdit_ganho", "QLineEdit", "lista_tab", QRect(110, 50, 151, 31), I, Sh::Display, ""},
        {"lineEdit_stop_win", "QLineEdit", "lista_tab", QRect(400, 10, 151, 31), I, Sh::Display, ""},
        {"lineEdit_stop_loss", "QLineEdit", "lista_tab", QRect(400, 50, 151, 31), I, Sh::Display, ""},
        {"label_wins", "QLabel", "lista_tab", QRect(10, 90, 71, 31), I, Sh::None, "Wins:"},
        {"label_hits", "QLabel", "lista_tab", QRect(10, 130, 61, 31), I, Sh::None, "Hits:"},
        {"lineEdit_wins", "QLineEdit", "lista_tab", QRect(110, 90, 151, 31), I, Sh::DisplayNewline, ""},
        {"lineEdit_hits", "QLineEdit", "lista_tab", QRect(110, 130, 151, 31), I, Sh::Display, ""},
        {"label_stop_porcentagem_de_win", "QLabel", "lista_tab", QRect(280, 90, 121, 31), I, Sh::None, "% de Win:"},
        {"lineEdit_porcentagem_de_wins", "QLineEdit", "lista_tab", QRect(400, 90, 151, 31), I, Sh::Display, ""},
        {"tableWidget_entradas", "QTableWidget", "lista_tab", QRect(10, 170, 981, 361), S, Sh::Table, ""},
        {"tableWidget_noticias", "QTableWidget", "lista_tab", QRect(570, 10, 421, 151), I, Sh::Table, ""},
        {"label_status_not", "QLabel", "lista_tab", QRect(280, 130, 111, 31), I, Sh::None, "STATUS:"},
        // Widened from 370, 130, 181, 31 into the free space beside it, so the
        // clock line fits.
        {"label_status_", "QLabel", "lista_tab", QRect(337, 130, 232, 31), I, Sh::None, "Parado"},
        {"frame_resposta_lista", "QFrame", "lista_tab", QRect(250, 20, 500, 50), I, Sh::StatusFrame, ""},
        {"gridLayout_4", "QGridLayout", "frame_resposta_lista", laid_out, I, Sh::None, ""},
        {"label_status_lista", "QLabel", "frame_resposta_lista", laid_out, S, Sh::None, ""},
        {"textEdit_stdout", "QTextEdit", "lista_tab", QRect(10, 530, 981, 131), S, Sh::None, ""},
    };
    return table;
}

QString sheet_text(Sheet sheet, const QString& cls)
{
    const QString field = QStringLiteral(
        "%1 {\n    border: 2px solid rgb(45, 45, 45);\n    border-radius: 5px;\n}\n"
        "%1:hover {\n    border: 2px solid rgb(55, 55, 55);\n}");
    const QString focus = QStringLiteral("\n%1:focus {\n    border: 2px solid rgb(255, 207, 0);\n}");
    const QString indicator = QStringLiteral(
        "%1::indicator {\n    border: 3px solid rgb(100, 100, 100);\n    width: 15px;\n    height: 15px;\n"
        "    border-radius: 10px;\n    background-color: rgb(135, 135, 135);\n}\n"
        "%1::indicator:checked {\n    border: 3px solid rgb(126, 255, 103);\n"
        "    background-color: rgb(126, 255, 103);\n}");
    switch (sheet) {
    case Sheet::None:
    case Sheet::Empty:
        return "";
    case Sheet::Window:
        return "* {\n    background-color: rgb(255, 255, 255);\n    color: rgb(0, 0, 0);\n"
               "    font: 10pt \"Segoe UI\";\n}\n"
               "#frame_logo_robo {\n    background-image: url(:/Logos/rcc/varnolyx-logo.png);\n"
               "    background-repeat: no-repeat;\n    background-position: center;\n}\n"
               "QWidget:tab {\n    color: rgb(0, 0, 0);\n}\n";
    case Sheet::Field:
        return (field + focus).arg(cls) + (cls == "QLineEdit" ? "\n" : "");
    case Sheet::PaddedField:
        return QString(field + focus)
                   .arg("QLineEdit")
                   .replace("border-radius: 5px;\n", "border-radius: 5px;\n    padding: 5px;\n")
               + "\n";
    case Sheet::Display:
        return field.arg("QLineEdit");
    case Sheet::DisplayNewline:
        return field.arg("QLineEdit") + "\n";
    case Sheet::Button:
        return "QPushButton {\n    background-color: rgb(198, 198, 198);\n    border-radius: 5px; \n}\n"
               "QPushButton:hover {\n    background-color: rgb(207, 207, 207);\n    color: rgb(97, 97, 97);\n}\n"
               "QPushButton:pressed {\n    background-color: rgb(255, 255, 255);\n    color: rgb(0, 0, 0);\n}\n";
    case Sheet::Indicator:
        return indicator.arg(cls) + (cls == "QCheckBox" ? "\n" : "");
    case Sheet::SmallIndicator:
        return indicator.arg("QCheckBox") + "\n* {\n    font: 8pt \"Segoe UI\";\n}";
    case Sheet::StatusFrame:
        return "background-color: rgb(0, 255, 123);\nborder-radius: 15px;\ncolor: rgb(0, 0, 0);";
    case Sheet::StatusFrameBlank:
        return "background-color: rgb(0, 255, 123); \nborder-radius: 15px;\ncolor: rgb(0, 0, 0);";
    case Sheet::Table:
        return "background-color: rgb(255, 255, 255);\ncolor: rgb(0, 0, 0);";
    }
    return {};
}

const std::vector<Range>& ranges()
{
    constexpr double big = 99999999.0;
    static const std::vector<Range> table = {
        {"spinBox_dia_da_lista", 1, 31, 1, false, 1},
        {"spinBox_quant_de_velas", 2, 1000, 20, true, 1},
        {"spinBox_quant_sma", 2, 500, 20, true, 1},
        {"spinBox_quant_ema", 2, 500, 5, true, 1},
        {"spinBox_quant_rsi", 2, 500, 14, true, 1},
        {"doubleSpinBox_banca", 1.0, big, 200.0, true, 1.0},
        {"spinBox_delay_pri_entrada", 0, 30, 2, false, 1},
        {"doubleSpinBox_stop_win", 0.0, big, 10.0, true, 1.0},
        {"doubleSpinBox_stop_loss", 0.0, big, 10.0, true, 1.0},
        {"doubleSpinBox_pri_entrada", 0.01, big, 0.5, true, 0.1},
        {"spinBox_nivel_sorosgale", 0, 12, 8, false, 1},
        {"doubleSpinBox_sorosgale_pri_entrada", 0.05, big, 0.5, true, 0.1},
        {"spinBox_quant_gales", 1, 30, 1, false, 1},
        {"doubleSpinBox_gale_pri_entrada", 0.0, big, 0.5, true, 0.1},
        {"spinBox_restaurar_lucro_gale", 0, 200, 100, true, 1},
        {"spinBox_minutos_antes", 0, 100, 5, false, 1},
        {"spinBox_minutos_apos", 0, 100, 5, false, 1},
        {"spinBox_payout_minimo", 50, 100, 50, false, 1},
        {"spinBox_nivel_soros", 1, 30, 1, false, 1},
        {"doubleSpinBox_soros_pri_entrada", 0.0, big, 0.5, true, 0.1},
        {"spinBox_reinvestimento", 0, 200, 100, true, 1},
        {"spinBox_delay_result", 0, 30, 5, false, 1},
        {"doubleSpinBox_entrada_manual_0", 0.01, 20000.0, 1.0, true, 1.0},
        {"doubleSpinBox_entrada_manual_1", 0.0, 20000.0, 0.0, true, 1.0},
        {"doubleSpinBox_entrada_manual_2", 0.0, 20000.0, 0.0, true, 1.0},
        {"doubleSpinBox_entrada_manual_3", 0.0, 20000.0, 0.0, true, 1.0},
        {"doubleSpinBox_entrada_manual_4", 0.0, 20000.0, 0.0, true, 1.0},
        {"doubleSpinBox_entrada_manual_5", 0.0, 20000.0, 0.0, true, 1.0},
        {"doubleSpinBox_entrada_manual_6", 0.0, 20000.0, 0.0, true, 1.0},
    };
    return table;
}

const std::vector<Items>& combo_items()
{
    static const std::vector<Items> table = {
        {"comboBox_tipo_stop", {"Valor", "Porcentagem"}},
        {"comboBox_tipo_pri_entrada", {"Porcentagem", "Valor"}},
        {"comboBox_tipo_sorosgale", {"Conservador", "Moderado", "Agressivo"}},
        {"comboBox_gale_tipo_pri_entrada", {"Porcentagem", "Valor"}},
        {"comboBox_selecao_do_tipo_de_op", {"Maior Payout", "Digital", "Binária"}},
        {"comboBox_soros_tipo_pri_entrada", {"Porcentagem", "Valor"}},
        {"comboBox_tipo_de_resultado", {"Result. Pela Corretora", "Result. Por Taxa"}},
        {"comboBox_manual_tipo", {"Porcentagem", "Valor"}},
    };
    return table;
}

const std::vector<std::pair<QString, QString>>& overlaps()
{
    static const std::vector<std::pair<QString, QString>> table = {
        {"lineEdit_local_lista", "frame_resposta_login"},
        {"frame_logo_robo", "pushButton_download_lista"},
        {"groupBox_Gerenciamento", "frame_resposta_configs"},
        {"groupBox_noticias", "frame_resposta_configs"},
        {"groupBox_pre_opercao", "frame_resposta_configs"},
        {"radioButton_soros_config", "groupBox_Soros"},
        {"label_selecao_pre_op", "comboBox_selecao_do_tipo_de_op"},
        {"label_reinvestimento", "spinBox_reinvestimento"},
        {"label_tipo_de_result", "comboBox_tipo_de_resultado"},
        {"comboBox_manual_tipo", "frame_manual_config"},
        {"groupBox_pri_entrada", "frame_manual_config"},
        {"label_saldo", "lineEdit_saldo"},
        {"label_ganho", "lineEdit_ganho"},
        {"label_stop_win", "lineEdit_stop_win"},
        {"label_stop_loss", "lineEdit_stop_loss"},
        {"label_stop_porcentagem_de_win", "lineEdit_porcentagem_de_wins"},
        {"tableWidget_entradas", "textEdit_stdout"},
        {"label_status_not", "label_status_"},
        {"label_stop_win", "frame_resposta_lista"},
        {"label_stop_loss", "frame_resposta_lista"},
        {"lineEdit_saldo", "frame_resposta_lista"},
        {"lineEdit_ganho", "frame_resposta_lista"},
        {"lineEdit_stop_win", "frame_resposta_lista"},
        {"lineEdit_stop_loss", "frame_resposta_lista"},
        {"tableWidget_noticias", "frame_resposta_lista"},
    };
    return table;
}

const std::vector<FocusChain>& focus_chains()
{
    static const std::vector<FocusChain> table = {
        {"login_tab",
         {"lineEdit_local_lista", "pushButton_abrir_lista", "lineEdit_email", "lineEdit_senha", "radioButton_modo_real",
          "radioButton_modo_demo", "pushButton_iniciar", "pushButton_parar", "spinBox_dia_da_lista",
          "pushButton_download_lista", "checkBox_mt4"}},
        {"page_principal",
         {"pushButton_salvar_config", "checkBox_tendencia_config", "spinBox_quant_de_velas", "checkBox_sma_config",
          "checkBox_ema_config", "spinBox_quant_sma", "spinBox_quant_ema", "spinBox_quant_rsi", "checkBox_rsi_config",
          "radioButton_sorosgale_config", "doubleSpinBox_banca", "spinBox_delay_pri_entrada", "comboBox_tipo_stop",
          "doubleSpinBox_stop_win", "doubleSpinBox_stop_loss", "checkBox_pre_stop_loss", "comboBox_tipo_pri_entrada",
          "doubleSpinBox_pri_entrada", "comboBox_tipo_sorosgale", "spinBox_nivel_sorosgale",
          "doubleSpinBox_sorosgale_pri_entrada", "spinBox_quant_gales", "comboBox_gale_tipo_pri_entrada",
          "doubleSpinBox_gale_pri_entrada", "spinBox_restaurar_lucro_gale", "radioButton_soros_config",
          "checkBox_noticias", "spinBox_minutos_antes", "spinBox_minutos_apos", "radioButton_entrada_fixa_config",
          "comboBox_selecao_do_tipo_de_op", "spinBox_payout_minimo", "spinBox_nivel_soros",
          "comboBox_soros_tipo_pri_entrada", "doubleSpinBox_soros_pri_entrada", "spinBox_reinvestimento",
          "comboBox_tipo_de_resultado", "spinBox_delay_result", "radioButton_gale_config",
          "pushButton_configurar_manual", "radioButton_manual_config", "radioButton_sorosgale2_config"}},
        {"page_manual",
         {"comboBox_manual_tipo", "doubleSpinBox_entrada_manual_0", "doubleSpinBox_entrada_manual_2",
          "checkBox_prox_sinal_2", "doubleSpinBox_entrada_manual_3", "checkBox_prox_sinal_3",
          "doubleSpinBox_entrada_manual_4", "checkBox_prox_sinal_4", "doubleSpinBox_entrada_manual_1",
          "checkBox_prox_sinal_1", "doubleSpinBox_entrada_manual_5", "checkBox_prox_sinal_5",
          "doubleSpinBox_entrada_manual_6", "checkBox_prox_sinal_6", "pushButton_voltar_manual",
          "pushButton_salvar_manual"}},
        {"lista_tab",
         {"lineEdit_saldo", "lineEdit_ganho", "lineEdit_stop_win", "lineEdit_stop_loss", "lineEdit_wins",
          "lineEdit_hits", "lineEdit_porcentagem_de_wins", "tableWidget_entradas", "tableWidget_noticias",
          "textEdit_stdout"}},
    };
    return table;
}

}  // namespace expected_form
