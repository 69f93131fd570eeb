#include "util/ServerSettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>

namespace robo {

std::optional<std::string> server_setting(std::string_view key, std::string_view file)
{
    const QString path = QString::fromUtf8(file.data(), static_cast<int>(file.size()));
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    QSettings settings(path, QSettings::IniFormat);
    const QString name = QStringLiteral("SERVIDORES/") + QString::fromUtf8(key.data(), static_cast<int>(key.size()));
    const QString value = settings.value(name).toString().trimmed();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray bytes = value.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace robo
