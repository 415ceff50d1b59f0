// Draws the program's splash picture (res/splash.png): a card in the program's colours with
// its name, on a white ground that the splash window cuts away. Run it on the offscreen
// platform after changing the drawing and commit the result:
//   QT_QPA_PLATFORM=offscreen vidlark-draw-splash res/splash.png
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 240;
// Nothing inside the card may be pure white, or the window would get holes there.
const QColor kInk(0xF4, 0xF1, 0xEA);

QImage Draw() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);

    // The card's outline is drawn without smoothing, so its edge is a clean cut.
    QPainterPath card;
    card.addRoundedRect(QRectF(10, 10, kWidth - 20, kHeight - 20), 22, 22);
    QLinearGradient ground(0, 10, 0, kHeight - 10);
    ground.setColorAt(0, QColor(0x1D, 0x3B, 0x53));
    ground.setColorAt(1, QColor(0x0F, 0x6E, 0x73));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawPath(card);

    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(card);
    // A play button whose triangle carries a lark's wing.
    const QPointF centre(92, kHeight / 2.0);
    p.setBrush(QColor(0xF2, 0xA5, 0x41));
    p.drawEllipse(centre, 52, 52);
    QPainterPath play;
    play.moveTo(centre + QPointF(-18, -28));
    play.lineTo(centre + QPointF(30, 0));
    play.lineTo(centre + QPointF(-18, 28));
    play.closeSubpath();
    p.setBrush(kInk);
    p.drawPath(play);
    QPainterPath wing;
    wing.moveTo(centre + QPointF(-14, 4));
    wing.cubicTo(centre + QPointF(-2, -18), centre + QPointF(14, -20), centre + QPointF(26, -40));
    wing.cubicTo(centre + QPointF(12, -10), centre + QPointF(4, 4), centre + QPointF(-14, 4));
    p.setBrush(QColor(0x1D, 0x3B, 0x53));
    p.drawPath(wing);

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(54);
    name.setBold(true);
    p.setFont(name);
    p.setPen(kInk);
    p.drawText(QRectF(162, 0, kWidth - 172, kHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Vidlark"));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vidlark-draw-splash <output.png>\n");
        return 2;
    }
    if (!Draw().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
