#pragma once

#include "ui_MainWindow.h"

class QMainWindow;

// The family every font and style sheet of the form names.
inline constexpr const char* kFormFontFamily = "Segoe UI";
// Where that family is missing, the font that takes its place.
inline constexpr const char* kFormFontFallback = "DejaVu Sans Condensed";

// Finishes the main window right after Ui::MainWindow::setupUi, before it is
// shown, with what a Designer form cannot hold.
void complete_main_window_form(Ui::MainWindow& ui, QMainWindow& window);
