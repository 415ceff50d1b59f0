// Draws the program's pictures: the splash (res/splash.png), a card in the program's colours
// with its name on a white ground that the splash window cuts away, and the program's icon
// (res/icons/), the same play button on a card of its own over a transparent ground. Run it on
// the offscreen platform after changing the drawing and commit the results:
//   QT_QPA_PLATFORM=offscreen vidlark-draw-splash res/splash.png
//   QT_QPA_PLATFORM=offscreen vidlark-draw-splash --icon 48 res/icons/vidlark-48.png
//   QT_QPA_PLATFORM=offscreen vidlark-draw-splash --icon-svg res/icons/vidlark.svg
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 240;
// Nothing inside the card may be pure white, or the window would get holes there.
const QColor kInk(0xF4, 0xF1, 0xEA);
const QColor kGroundTop(0x1D, 0x3B, 0x53);
const QColor kGroundBottom(0x0F, 0x6E, 0x73);
const QColor kButton(0xF2, 0xA5, 0x41);
const QColor kWing = kGroundTop;

// The play button, around its centre at scale 1: a circle, the triangle and the lark's wing
// (a start point followed by two cubic curves).
struct Pt {
    double x, y;
};
constexpr double kButtonRadius = 52;
constexpr Pt kPlay[] = {{-18, -28}, {30, 0}, {-18, 28}};
constexpr Pt kWingPath[] = {{-14, 4}, {-2, -18}, {14, -20}, {26, -40}, {12, -10}, {4, 4}, {-14, 4}};

// The icon is drawn on a 256 grid and scaled to each size.
constexpr double kIconGrid = 256;
constexpr double kIconMargin = 8;
constexpr double kIconCorner = 44;
constexpr double kIconButtonScale = 1.7;

QLinearGradient Ground(double top, double bottom) {
    QLinearGradient ground(0, top, 0, bottom);
    ground.setColorAt(0, kGroundTop);
    ground.setColorAt(1, kGroundBottom);
    return ground;
}

void DrawPlayButton(QPainter& p, QPointF centre, double scale) {
    const auto at = [&](Pt pt) { return centre + QPointF(pt.x * scale, pt.y * scale); };
    p.setPen(Qt::NoPen);
    p.setBrush(kButton);
    p.drawEllipse(centre, kButtonRadius * scale, kButtonRadius * scale);
    QPainterPath play;
    play.moveTo(at(kPlay[0]));
    play.lineTo(at(kPlay[1]));
    play.lineTo(at(kPlay[2]));
    play.closeSubpath();
    p.setBrush(kInk);
    p.drawPath(play);
    QPainterPath wing;
    wing.moveTo(at(kWingPath[0]));
    wing.cubicTo(at(kWingPath[1]), at(kWingPath[2]), at(kWingPath[3]));
    wing.cubicTo(at(kWingPath[4]), at(kWingPath[5]), at(kWingPath[6]));
    p.setBrush(kWing);
    p.drawPath(wing);
}

QImage DrawSplash() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);

    // The card's outline is drawn without smoothing, so its edge is a clean cut.
    QPainterPath card;
    card.addRoundedRect(QRectF(10, 10, kWidth - 20, kHeight - 20), 22, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(Ground(10, kHeight - 10));
    p.drawPath(card);

    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(card);
    DrawPlayButton(p, QPointF(92, kHeight / 2.0), 1);

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(54);
    name.setBold(true);
    p.setFont(name);
    p.setPen(kInk);
    p.drawText(QRectF(162, 0, kWidth - 172, kHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Vidlark"));
    return image;
}

QImage DrawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kIconGrid, size / kIconGrid);
    const double side = kIconGrid - 2 * kIconMargin;
    p.setPen(Qt::NoPen);
    p.setBrush(Ground(kIconMargin, kIconMargin + side));
    p.drawRoundedRect(QRectF(kIconMargin, kIconMargin, side, side), kIconCorner, kIconCorner);
    DrawPlayButton(p, QPointF(kIconGrid / 2, kIconGrid / 2), kIconButtonScale);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The same icon as a scalable picture, from the same figures.
QByteArray IconSvg() {
    const auto n = [](double v) { return QString::number(v); };
    const auto pt = [&](Pt p) { return n(p.x) + QLatin1Char(' ') + n(p.y); };
    const double side = kIconGrid - 2 * kIconMargin;
    QString svg;
    svg += QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
               "viewBox=\"0 0 %1 %1\">\n")
               .arg(n(kIconGrid));
    svg += QStringLiteral(
               "  <defs>\n    <linearGradient id=\"ground\" gradientUnits=\"userSpaceOnUse\" "
               "x1=\"0\" y1=\"%1\" x2=\"0\" y2=\"%2\">\n"
               "      <stop offset=\"0\" stop-color=\"%3\"/>\n"
               "      <stop offset=\"1\" stop-color=\"%4\"/>\n"
               "    </linearGradient>\n  </defs>\n")
               .arg(n(kIconMargin), n(kIconMargin + side), kGroundTop.name(), kGroundBottom.name());
    svg += QStringLiteral(
               "  <rect x=\"%1\" y=\"%1\" width=\"%2\" height=\"%2\" rx=\"%3\" "
               "fill=\"url(#ground)\"/>\n")
               .arg(n(kIconMargin), n(side), n(kIconCorner));
    svg += QStringLiteral("  <g transform=\"translate(%1 %1) scale(%2)\">\n")
               .arg(n(kIconGrid / 2), n(kIconButtonScale));
    svg += QStringLiteral("    <circle r=\"%1\" fill=\"%2\"/>\n")
               .arg(n(kButtonRadius), kButton.name());
    svg += QStringLiteral("    <path d=\"M%1 L%2 L%3 Z\" fill=\"%4\"/>\n")
               .arg(pt(kPlay[0]), pt(kPlay[1]), pt(kPlay[2]), kInk.name());
    svg += QStringLiteral("    <path d=\"M%1 C%2 %3 %4 C%5 %6 %7 Z\" fill=\"%8\"/>\n")
               .arg(pt(kWingPath[0]), pt(kWingPath[1]), pt(kWingPath[2]), pt(kWingPath[3]),
                    pt(kWingPath[4]), pt(kWingPath[5]), pt(kWingPath[6]), kWing.name());
    svg += QStringLiteral("  </g>\n</svg>\n");
    return svg.toUtf8();
}

bool SavePng(const QImage& image, const char* path) {
    if (image.save(QString::fromLocal8Bit(path), "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path);
    return false;
}

bool SaveText(const QByteArray& text, const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size())
        return true;
    std::fprintf(stderr, "cannot write %s\n", path);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc == 2)
        return SavePng(DrawSplash(), argv[1]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--icon-svg") == 0)
        return SaveText(IconSvg(), argv[2]) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "--icon") == 0) {
        const int size = std::atoi(argv[2]);
        if (size >= 16 && size <= 1024)
            return SavePng(DrawIcon(size), argv[3]) ? 0 : 1;
    }
    std::fprintf(stderr,
                 "usage: vidlark-draw-splash <output.png>\n"
                 "       vidlark-draw-splash --icon <size> <output.png>\n"
                 "       vidlark-draw-splash --icon-svg <output.svg>\n");
    return 2;
}
