/*
 * Holds compile-time constants that including files share as single inline definitions, the texts
 * being views of string literals that live as long as the program. The window's style sheet and
 * the two popup styles are separate strings that repeat some colours, so a change of look may
 * touch several of them. In Qt an id selector outranks a type selector wherever it stands, so the
 * `#pushButton_iniciar` and `#pushButton_parar` rules hold against the later `QPushButton` ones;
 * editing only the generic rules leaves those two buttons unchanged.
 */
#pragma once

#include <string_view>

// The product's fixed texts and numbers: name, title, icon, logo placement
// and look of the main window.
namespace robo::dados_robot {

inline constexpr std::string_view versao = "3.0";
inline constexpr std::string_view nome = "Dava Zelt";
inline constexpr std::string_view titulo = "Dava Zelt - 3.0";
// Stops the build when the texts drift apart. The middle test carries its own copy of the version,
// so a new version has to be written in `versao`, in `titulo` and here. The prefix test goes
// first, which keeps the `substr` position within the title.
static_assert(titulo.starts_with(nome) && titulo.substr(nome.size()) == " - 3.0" && titulo.ends_with(versao),
    "the title is the name, \" - \" and the version");

// Bare declarations without a selector, which Qt applies to the widget they are set on and to its
// children. The colours and radius equal those of the `#frame_resposta_login` rule.
inline constexpr std::string_view stylePopupOk
    = "background-color: rgb(0, 255, 123); border-radius: 15px; color: rgb(0, 0, 0);";
inline constexpr std::string_view stylePopupError
    = "background-color: rgb(255, 85, 127); border-radius: 15px; color: rgb(0, 0, 0);";

inline constexpr int distance_email_edit = 400;
// The logo box spans 50 to 950 across and 80 to 380 down.
inline constexpr int frame_logo_x = 50;
inline constexpr int frame_logo_y = 80;
inline constexpr int frame_logo_largura = 900;
inline constexpr int frame_logo_altura = 300;

// The ":/" prefix makes Qt read the icon from the resources built into the program, not from disk.
inline constexpr std::string_view local_icon = ":/icons/rcc/robozelt-icon.ico";

// Style sheet of the main window; later rules win, so the order matters.
inline constexpr std::string_view style_robot = R"(* {
    background-color: #10100c;
    color: white;
    font: 10pt "Segoe UI";
}
QWidget:tab {
    background-color: #10100c;
    color: white;
}
#frame_logo_robo {
    background-image: url(:/Logos/rcc/robozelt-logo.png);
    background-repeat: no-repeat;
    background-position: center;
}
#pushButton_iniciar {
    background-color: rgb(198, 198, 198);
    border-radius: 5px;
    color: rgb(0, 0, 0);
}
#pushButton_iniciar:hover {
    background-color: rgb(207, 207, 207);
    color: rgb(97, 97, 97);
}
#pushButton_iniciar:pressed {
    background-color: rgb(255, 255, 255);
    color: rgb(0, 0, 0);
}
#pushButton_parar {
    background-color: rgb(198, 198, 198);
    border-radius: 5px;
    color: rgb(0, 0, 0);
}
#pushButton_parar:hover {
    background-color: rgb(207, 207, 207);
    color: rgb(97, 97, 97);
}
#pushButton_parar:pressed {
    background-color: rgb(255, 255, 255);
    color: rgb(0, 0, 0);
}
QPushButton {
    background-color: rgb(198, 198, 198);
    border-radius: 5px;
    color: rgb(0, 0, 0);
}
QPushButton:hover {
    background-color: rgb(207, 207, 207);
    color: rgb(97, 97, 97);
}
QPushButton:pressed {
    background-color: rgb(255, 255, 255);
    color: rgb(0, 0, 0);
}
#frame_resposta_login {
    background-color: rgb(0, 255, 123);
    border-radius: 15px;
    color: rgb(0, 0, 0);
}
#frame_resposta_login * {
    background-color: rgb(0, 255, 123);
    border-radius: 15px;
    color: rgb(0, 0, 0);
}
#frame_resposta_lista {
    background-color: rgb(0, 255, 123);
    border-radius: 15px;
    color: rgb(0, 0, 0);
}
#frame_resposta_lista * {
    background-color: rgb(0, 255, 123);
    border-radius: 15px;
    color: rgb(0, 0, 0);
}
#frame_resposta_configs {
    background-color: rgb(0, 255, 123);
    border-radius: 15px;
    color: rgb(0, 0, 0);
}
#frame_resposta_configs * {
    background-color: rgb(0, 255, 123);
    border-radius: 15px;
    color: rgb(0, 0, 0);
}
#frame_manual_config {
    background-color: rgb(0, 255, 123);
    border-radius: 15px;
    color: rgb(0, 0, 0);
}
#frame_manual_config * {
    background-color: rgb(0, 255, 123);
    border-radius: 15px;
    color: rgb(0, 0, 0);
}
#groupBox_7 {
    background-color: #10100c;
}
#groupBox_7 * {
    background-color: #10100c;
}
)";

} // namespace robo::dados_robot
