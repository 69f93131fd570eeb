/*
 * Copies the current widget values into a RunForm that the caller receives by value. Texts go over
 * as UTF-8, while the password takes its own path and ends in a shared, read-only SecretText.
 */
#include "gui/handlers/RunFormCapture.h"

#include "ui_MainWindow.h"

namespace robo {

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

std::shared_ptr<const SecretText> secretFrom(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // The size is passed explicitly, so a zero byte inside the text does not cut the copy short.
    std::string plain(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    bytes.fill('\0');
    return std::make_shared<const SecretText>(plain); // wipes `plain`
}

} // namespace

RunForm capture_run_form(const Ui::MainWindow& ui)
{
    RunForm form;
    form.email = utf8(ui.lineEdit_email->text());
    form.senha = secretFrom(ui.lineEdit_senha->text());
    form.local_lista = utf8(ui.lineEdit_local_lista->text());
    form.dia = ui.spinBox_dia_da_lista->value();
    form.mt4 = ui.checkBox_mt4->isChecked();
    form.modo_demo = ui.radioButton_modo_demo->isChecked();
    form.gale = ui.radioButton_gale_config->isChecked();
    return form;
}

} // namespace robo
