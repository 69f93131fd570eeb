// Draws the program's pictures at build time: the product icon and logo, the
// neutral defaults of the window form, a square broker mark and a blank
// window-sized background. Plain geometric shapes only, no text, so the
// result is the same on every machine.
//
// usage: robo_make_images OUTPUT_DIR

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cstdio>
#include <vector>

namespace {

const QColor kDark(16, 16, 12);
const QColor kGreen(0, 255, 123);
const QColor kGrey(135, 135, 135);
const QColor kLight(230, 230, 230);
const QColor kNeutralLine(60, 60, 60);

QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A rising line over three bars: the robot's trade, in the product colours.
void draw_chart(QPainter& p, const QRectF& box, const QColor& bars, const QColor& line)
{
    const double w = box.width();
    const double h = box.height();
    p.setPen(Qt::NoPen);
    p.setBrush(bars);
    const double barWidth = w * 0.16;
    const double heights[] = { 0.35, 0.55, 0.8 };
    for (int i = 0; i < 3; ++i) {
        const double x = box.left() + w * (0.14 + 0.27 * i);
        const double bh = h * heights[i];
        p.drawRoundedRect(QRectF(x, box.bottom() - bh, barWidth, bh), barWidth * 0.2, barWidth * 0.2);
    }
    QPolygonF trend;
    trend << QPointF(box.left() + w * 0.05, box.bottom() - h * 0.3)
          << QPointF(box.left() + w * 0.35, box.bottom() - h * 0.55)
          << QPointF(box.left() + w * 0.55, box.bottom() - h * 0.45)
          << QPointF(box.left() + w * 0.9, box.bottom() - h * 0.92);
    QPen pen(line, w * 0.045, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(trend);
    p.setPen(Qt::NoPen);
    p.setBrush(line);
    p.drawEllipse(trend.last(), w * 0.055, w * 0.055);
}

// A transparent picture of the given size with `paint` drawn on it, antialiased.
template <typename Paint> QImage painted(int width, int height, Paint paint)
{
    QImage image = blank(width, height);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
    }
    return image;
}

// The chart on a rounded plate: the program's icon, in its own colours or neutral ones.
QImage chart_icon(const QColor& plate, const QColor& line)
{
    return painted(256, 256, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
        draw_chart(p, QRectF(40, 48, 176, 160), kGrey, line);
    });
}

QImage product_logo()
{
    return painted(300, 300, [](QPainter& p) {
        p.setPen(QPen(kGreen, 10));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(20, 20, 260, 260));
        draw_chart(p, QRectF(70, 80, 160, 140), kLight, kGreen);
    });
}

QImage neutral_logo()
{
    return painted(300, 130, [](QPainter& p) { draw_chart(p, QRectF(95, 10, 110, 110), kGrey, kNeutralLine); });
}

QImage broker_mark()
{
    return painted(180, 180, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 60, 90));
        p.drawRoundedRect(QRectF(0, 0, 180, 180), 24, 24);
        p.setBrush(kLight);
        p.drawEllipse(QRectF(50, 50, 80, 80));
    });
}

QByteArray png_bytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void put16(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

void put32(QByteArray& out, qint64 value)
{
    put16(out, static_cast<int>(value & 0xffff));
    put16(out, static_cast<int>((value >> 16) & 0xffff));
}

// A Windows icon file holding one 256x256 image stored as PNG.
QByteArray ico_bytes(const QImage& image)
{
    const QByteArray png = png_bytes(image);
    QByteArray out;
    put16(out, 0); // reserved
    put16(out, 1); // icon
    put16(out, 1); // one image
    out.append('\0'); // width 256
    out.append('\0'); // height 256
    out.append('\0'); // no palette
    out.append('\0'); // reserved
    put16(out, 1); // colour planes
    put16(out, 32); // bits per pixel
    put32(out, png.size());
    put32(out, 6 + 16); // data right after the one directory entry
    out.append(png);
    return out;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: robo_make_images OUTPUT_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "robo_make_images: cannot create %s\n", argv[1]);
        return 1;
    }
    struct Output
    {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Output> outputs {
        { "robozelt-icon.ico", ico_bytes(chart_icon(kDark, kGreen)) },
        { "robozelt-logo.png", png_bytes(product_logo()) },
        { "varnolyx-icon.ico", ico_bytes(chart_icon(kLight, kNeutralLine)) },
        { "varnolyx-logo.png", png_bytes(neutral_logo()) },
        { "broker-squarelogo.png", png_bytes(broker_mark()) },
        { "semfundo.png", png_bytes(blank(1000, 700)) },
    };
    for (const Output& output : outputs) {
        if (output.bytes.isEmpty() || !write(dir + QLatin1Char('/') + QLatin1String(output.name), output.bytes)) {
            std::fprintf(stderr, "robo_make_images: cannot write %s\n", output.name);
            return 1;
        }
    }
    return 0;
}
