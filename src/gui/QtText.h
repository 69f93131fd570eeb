#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace robo {

// The core speaks UTF-8 std::string; widgets take QString.
inline QString qtext(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

inline std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace robo
