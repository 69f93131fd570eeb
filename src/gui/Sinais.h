#pragma once

#include <QObject>
#include <QString>

namespace robo {

// The road by which the robot's other threads report to the window. It lives
// on the GUI thread and every connection reaches a receiver there, so an
// emission from another thread is queued with copies of its arguments, and
// the calls of one thread run in the order that thread made them.
class Sinais final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void log(const QString& text);
    void status(const QString& text);
    void save_config();
    void load_config();
    void refresh_dados();
    void frame_login_status(const QString& msg, bool good, bool showhide);
    void frame_config_status(const QString& msg, bool good, bool showhide);
    void frame_lista_status(const QString& msg, bool good, bool showhide);
};

} // namespace robo
