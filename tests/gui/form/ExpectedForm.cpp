/*
 * Supplies the hand-written expectations that the form tests hold against the built window. One
 * function composes a style sheet from a family key and, for some families, a widget class; the
 * other two hand out constant tables of overlapping siblings and of Tab order. The tests compare
 * the sheets as plain strings, so blanks and line ends count as much as the colours. Each table is
 * built on the first call, lives until the program ends and is returned by reference.
 */
#include "ExpectedForm.h"

#include <gtest/gtest.h>

namespace expected_form {

// The class matters only to the families F and I; the other branches ignore cls and return a fixed
// text. Comparison is exact, so a reformatted literal here fails every widget of that family.
QString sheet_text(const QString& family, const QString& cls)
{
    // One arg() call replaces every %1, so arg("QSpinBox") fills both "QSpinBox {" and
    // "QSpinBox:hover {". The text ends without a line break, and each family below adds its own
    // where it needs one.
    const QString field = QStringLiteral("%1 {\n    border: 2px solid rgb(45, 45, 45);\n    border-radius: 5px;\n}\n"
                                         "%1:hover {\n    border: 2px solid rgb(55, 55, 55);\n}");
    // Starts with a line break because it is appended directly to field, which ends at a closing
    // brace.
    const QString focus = QStringLiteral("\n%1:focus {\n    border: 2px solid rgb(255, 207, 0);\n}");
    const QString indicator = QStringLiteral(
        "%1::indicator {\n    border: 3px solid rgb(100, 100, 100);\n    width: 15px;\n    height: 15px;\n"
        "    border-radius: 10px;\n    background-color: rgb(135, 135, 135);\n}\n"
        "%1::indicator:checked {\n    border: 3px solid rgb(126, 255, 103);\n"
        "    background-color: rgb(126, 255, 103);\n}");
    // An unstyled widget and family E both expect an empty sheet.
    if (family.isEmpty() || family == "E")
        return "";
    if (family == "W")
        return "* {\n    background-color: rgb(255, 255, 255);\n    color: rgb(0, 0, 0);\n"
               "    font: 10pt \"Segoe UI\";\n}\n"
               "#frame_logo_robo {\n    background-image: url(:/Logos/rcc/varnolyx-logo.png);\n"
               "    background-repeat: no-repeat;\n    background-position: center;\n}\n"
               "QWidget:tab {\n    color: rgb(0, 0, 0);\n}\n";
    // Only the QLineEdit sheet of this family ends in a line break; any other class gets the same
    // rules without it.
    if (family == "F")
        return (field + focus).arg(cls) + (cls == "QLineEdit" ? "\n" : "");
    // Same three rules as F for a QLineEdit, plus padding. The searched text occurs once, in the
    // base rule, because the hover and focus rules set only a border; the padding therefore lands
    // in the base rule alone.
    if (family == "PF")
        return QString(field + focus)
                   .arg("QLineEdit")
                   .replace("border-radius: 5px;\n", "border-radius: 5px;\n    padding: 5px;\n")
            + "\n";
    // D and Dn are the field rules without a focus rule, and differ from each other only in the
    // final line break.
    if (family == "D")
        return field.arg("QLineEdit");
    if (family == "Dn")
        return field.arg("QLineEdit") + "\n";
    // The blank after "border-radius: 5px;" in the first rule is part of the expected text;
    // trimming it breaks the match.
    if (family == "B")
        return "QPushButton {\n    background-color: rgb(198, 198, 198);\n    border-radius: 5px; \n}\n"
               "QPushButton:hover {\n    background-color: rgb(207, 207, 207);\n    color: rgb(97, 97, 97);\n}\n"
               "QPushButton:pressed {\n    background-color: rgb(255, 255, 255);\n    color: rgb(0, 0, 0);\n}\n"
               "QPushButton:disabled {\n    background-color: rgb(110, 110, 110);\n    color: rgb(60, 60, 60);\n}\n";
    // As with F, one class alone, here QCheckBox, ends in a line break.
    if (family == "I")
        return indicator.arg(cls) + (cls == "QCheckBox" ? "\n" : "");
    // The check box indicator followed by a rule for every element that lowers the font to 8 pt,
    // which goes with the small font the font test expects.
    if (family == "SI")
        return indicator.arg("QCheckBox") + "\n* {\n    font: 8pt \"Segoe UI\";\n}";
    // SFa and SFb differ only in the blank after the first semicolon. They stay two families
    // because the sheets are compared character by character.
    if (family == "SFa")
        return "background-color: rgb(0, 255, 123);\nborder-radius: 15px;\ncolor: rgb(0, 0, 0);";
    if (family == "SFb")
        return "background-color: rgb(0, 255, 123); \nborder-radius: 15px;\ncolor: rgb(0, 0, 0);";
    // Bare declarations without a selector, as in SFa and SFb, so they apply to the widget that
    // carries the sheet.
    if (family == "T")
        return "background-color: rgb(255, 255, 255);\ncolor: rgb(0, 0, 0);";
    // ADD_FAILURE marks the running test as failed but lets it go on. A mistyped family in the
    // table is thus reported even when the widget's sheet is empty and equals the null string
    // returned below.
    ADD_FAILURE() << "unknown style family " << family.toStdString();
    return {};
}

// The overlap test copies the pairs into a set and demands equality, so a missing pair fails as
// surely as a surplus one. The order of the entries is free, but the order inside a pair is not.
// The caption test also walks these pairs to find labels that run under a neighbour.
const std::vector<std::pair<QString, QString>>& overlaps()
{
    // A name may stand in several pairs: label_stop_win lies under both lineEdit_stop_win and
    // frame_resposta_lista.
    static const std::vector<std::pair<QString, QString>> table = {
        { "lineEdit_local_lista", "frame_resposta_login" },
        { "frame_logo_robo", "pushButton_download_lista" },
        { "groupBox_Gerenciamento", "frame_resposta_configs" },
        { "groupBox_noticias", "frame_resposta_configs" },
        { "groupBox_pre_opercao", "frame_resposta_configs" },
        { "radioButton_soros_config", "groupBox_Soros" },
        { "label_selecao_pre_op", "comboBox_selecao_do_tipo_de_op" },
        { "label_reinvestimento", "spinBox_reinvestimento" },
        { "label_tipo_de_result", "comboBox_tipo_de_resultado" },
        { "comboBox_manual_tipo", "frame_manual_config" },
        { "groupBox_pri_entrada", "frame_manual_config" },
        { "label_saldo", "lineEdit_saldo" },
        { "label_ganho", "lineEdit_ganho" },
        { "label_stop_win", "lineEdit_stop_win" },
        { "label_stop_loss", "lineEdit_stop_loss" },
        { "label_stop_porcentagem_de_win", "lineEdit_porcentagem_de_wins" },
        { "tableWidget_entradas", "textEdit_stdout" },
        { "label_status_not", "label_status_" },
        { "label_stop_win", "frame_resposta_lista" },
        { "label_stop_loss", "frame_resposta_lista" },
        { "lineEdit_saldo", "frame_resposta_lista" },
        { "lineEdit_ganho", "frame_resposta_lista" },
        { "lineEdit_stop_win", "frame_resposta_lista" },
        { "lineEdit_stop_loss", "frame_resposta_lista" },
        { "tableWidget_noticias", "frame_resposta_lista" },
    };
    return table;
}

// Each page is looked up by its object name and its widgets are compared as a list, so the order
// inside a page is the expectation, while the order of the pages is free.
const std::vector<FocusChain>& focus_chains()
{
    // The order is not always numeric: on page_manual box 0 is followed by 2, 3 and 4, then 1, 5
    // and 6. Sorting the names would break the test.
    static const std::vector<FocusChain> table = {
        { "login_tab",
            { "lineEdit_local_lista", "pushButton_abrir_lista", "lineEdit_email", "lineEdit_senha",
                "radioButton_modo_real", "radioButton_modo_demo", "pushButton_iniciar", "pushButton_parar",
                "spinBox_dia_da_lista", "pushButton_download_lista", "checkBox_mt4" } },
        { "page_principal",
            { "pushButton_salvar_config", "checkBox_tendencia_config", "spinBox_quant_de_velas", "checkBox_sma_config",
                "checkBox_ema_config", "spinBox_quant_sma", "spinBox_quant_ema", "spinBox_quant_rsi",
                "checkBox_rsi_config", "radioButton_sorosgale_config", "doubleSpinBox_banca",
                "spinBox_delay_pri_entrada", "comboBox_tipo_stop", "doubleSpinBox_stop_win", "doubleSpinBox_stop_loss",
                "checkBox_pre_stop_loss", "comboBox_tipo_pri_entrada", "doubleSpinBox_pri_entrada",
                "comboBox_tipo_sorosgale", "spinBox_nivel_sorosgale", "doubleSpinBox_sorosgale_pri_entrada",
                "spinBox_quant_gales", "comboBox_gale_tipo_pri_entrada", "doubleSpinBox_gale_pri_entrada",
                "spinBox_restaurar_lucro_gale", "radioButton_soros_config", "checkBox_noticias",
                "spinBox_minutos_antes", "spinBox_minutos_apos", "radioButton_entrada_fixa_config",
                "comboBox_selecao_do_tipo_de_op", "spinBox_payout_minimo", "spinBox_nivel_soros",
                "comboBox_soros_tipo_pri_entrada", "doubleSpinBox_soros_pri_entrada", "spinBox_reinvestimento",
                "comboBox_tipo_de_resultado", "spinBox_delay_result", "radioButton_gale_config",
                "pushButton_configurar_manual", "radioButton_manual_config", "radioButton_sorosgale2_config" } },
        { "page_manual",
            { "comboBox_manual_tipo", "doubleSpinBox_entrada_manual_0", "doubleSpinBox_entrada_manual_2",
                "checkBox_prox_sinal_2", "doubleSpinBox_entrada_manual_3", "checkBox_prox_sinal_3",
                "doubleSpinBox_entrada_manual_4", "checkBox_prox_sinal_4", "doubleSpinBox_entrada_manual_1",
                "checkBox_prox_sinal_1", "doubleSpinBox_entrada_manual_5", "checkBox_prox_sinal_5",
                "doubleSpinBox_entrada_manual_6", "checkBox_prox_sinal_6", "pushButton_voltar_manual",
                "pushButton_salvar_manual" } },
        { "lista_tab",
            { "lineEdit_saldo", "lineEdit_ganho", "lineEdit_stop_win", "lineEdit_stop_loss", "lineEdit_wins",
                "lineEdit_hits", "lineEdit_porcentagem_de_wins", "tableWidget_entradas", "tableWidget_noticias",
                "textEdit_stdout" } },
    };
    return table;
}

} // namespace expected_form
