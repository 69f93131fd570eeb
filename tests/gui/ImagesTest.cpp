/*
 * Loads the program's pictures from their Qt resource paths and checks size, alpha channel and
 * whether anything is visible in them. The resources must be registered and the application object
 * must exist before these tests run, which the test program's main does.
 */
#include "globais/DadosRobot.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace robo {
namespace {

TEST(Images, EveryPathTheProgramNamesLoadsWithItsSize)
{
    struct Case
    {
        const char* path;
        QSize size;
        bool opaque_somewhere;
    };
    const Case cases[] = {
        { ":/icons/rcc/robozelt-icon.ico", { 256, 256 }, true },
        { ":/Logos/rcc/robozelt-logo.png", { 300, 300 }, true },
        { ":/icons/rcc/varnolyx-icon.ico", { 256, 256 }, true },
        { ":/Logos/rcc/varnolyx-logo.png", { 300, 130 }, true },
        { ":/Logos/rcc/broker-squarelogo.png", { 180, 180 }, true },
        { ":/Logos/rcc/semfundo.png", { 1000, 700 }, false },
    };
    for (const Case& c : cases) {
        const QImage image(QString::fromLatin1(c.path));
        ASSERT_FALSE(image.isNull()) << c.path;
        EXPECT_EQ(image.size(), c.size) << c.path;
        EXPECT_TRUE(image.hasAlphaChannel()) << c.path;
        bool opaque = false;
        // Samples every fourth pixel in both directions and stops at the first one that is not
        // fully transparent. The 1000 by 700 picture, expected to have none, is sampled in full:
        // 250 by 175 points.
        for (int y = 0; y < image.height() && !opaque; y += 4)
            for (int x = 0; x < image.width() && !opaque; x += 4)
                opaque = qAlpha(image.pixel(x, y)) != 0;
        EXPECT_EQ(opaque, c.opaque_somewhere) << c.path;
    }
}

TEST(Images, TheProductIconAndTheStyleSheetLogoAreTheOnesRegistered)
{
    QIcon icon;
    // The length goes along with the pointer, so the path needs no terminating null.
    icon.addPixmap(
        QPixmap(QString::fromLatin1(dados_robot::local_icon.data(), static_cast<int>(dados_robot::local_icon.size()))));
    EXPECT_FALSE(icon.isNull());
    EXPECT_NE(dados_robot::style_robot.find("url(:/Logos/rcc/robozelt-logo.png)"), std::string_view::npos);
    EXPECT_FALSE(QPixmap(":/Logos/rcc/robozelt-logo.png").isNull());
}

} // namespace
} // namespace robo
