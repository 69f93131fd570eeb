/*
 * Checks the fixed interface texts in dados_robot: the title, the popup styles, the icon path and
 * the main style sheet. The sheet is reduced to its list of selectors, so that a missing, added or
 * moved rule fails the test, while only two of its declarations are checked by their text.
 */
#include "globais/DadosRobot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace robo {
namespace {

// The selectors of the style sheet, in the order they stand.
std::vector<std::string> selectorsOf(std::string_view style)
{
    std::vector<std::string> selectors;
    std::size_t start = 0;
    while (true) {
        const auto open = style.find('{', start);
        if (open == std::string_view::npos) {
            return selectors;
        }
        // The text from the last closing brace up to this opening brace is the selector. Only
        // blanks and line breaks at its ends are removed, so inner spaces as in "#groupBox_7 *"
        // stay.
        std::string selector(style.substr(start, open - start));
        selector.erase(0, selector.find_first_not_of(" \n"));
        selector.erase(selector.find_last_not_of(" \n") + 1);
        selectors.push_back(selector);
        start = style.find('}', open) + 1;
    }
}

TEST(DadosRobot, ProductTexts)
{
    EXPECT_EQ(dados_robot::titulo, "Dava Zelt - 3.0");
    EXPECT_EQ(
        dados_robot::stylePopupOk, "background-color: rgb(0, 255, 123); border-radius: 15px; color: rgb(0, 0, 0);");
    EXPECT_EQ(
        dados_robot::stylePopupError, "background-color: rgb(255, 85, 127); border-radius: 15px; color: rgb(0, 0, 0);");
    EXPECT_EQ(dados_robot::local_icon, ":/icons/rcc/robozelt-icon.ico");
}

TEST(DadosRobot, StyleRulesStandInTheirOrder)
{
    // Order matters in a Qt style sheet: of two matching rules with equal specificity the later
    // one wins. :pressed stands after :hover because a button being pressed is usually hovered
    // too.
    const std::vector<std::string> expected { "*", "QWidget:tab", "#frame_logo_robo", "#pushButton_iniciar",
        "#pushButton_iniciar:hover", "#pushButton_iniciar:pressed", "#pushButton_parar", "#pushButton_parar:hover",
        "#pushButton_parar:pressed", "QPushButton", "QPushButton:hover", "QPushButton:pressed", "#frame_resposta_login",
        "#frame_resposta_login *", "#frame_resposta_lista", "#frame_resposta_lista *", "#frame_resposta_configs",
        "#frame_resposta_configs *", "#frame_manual_config", "#frame_manual_config *", "#groupBox_7", "#groupBox_7 *" };
    EXPECT_EQ(selectorsOf(dados_robot::style_robot), expected);
    EXPECT_NE(
        dados_robot::style_robot.find("background-image: url(:/Logos/rcc/robozelt-logo.png);"), std::string::npos);
    EXPECT_NE(dados_robot::style_robot.find("font: 10pt \"Segoe UI\";"), std::string::npos);
}

} // namespace
} // namespace robo
