#include "ui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>
#include <initializer_list>
#include <utility>

namespace {

// A rounded tile of one colour with a white glyph, in the sizes the views ask for.
QIcon Tile(const QColor& colour, const QString& glyph) {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal margin = size / 16.0;
        QPainterPath path;
        path.addRoundedRect(QRectF(margin, margin, size - 2 * margin, size - 2 * margin), size / 5.0,
                            size / 5.0);
        painter.fillPath(path, colour);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(qMax(8, static_cast<int>(size * 0.62)));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, glyph);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The desktop's icon theme supplies the picture where it has one by that freedesktop name; the drawn
// tile stands in everywhere else (no theme, a headless test, a theme without the name or with a picture
// this system cannot draw).
QIcon Themed(const char* name, const QIcon& fallback) {
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(name));
    // A theme that has only scalable pictures gives nothing where no SVG support is installed.
    if (themed.isNull() || themed.pixmap(16, 16).isNull() || themed.pixmap(32, 32).isNull())
        return fallback;
    return themed;
}

// Horizontal bands of equal height (or of the given weights), top first.
void Bands(QPainter& painter, const QRectF& r, std::initializer_list<std::pair<QColor, int>> bands) {
    int total = 0;
    for (const auto& band : bands)
        total += band.second;
    qreal y = r.top();
    for (const auto& [colour, weight] : bands) {
        const qreal h = r.height() * weight / total;
        painter.fillRect(QRectF(r.left(), y, r.width(), h + 0.5), colour);
        y += h;
    }
}

void VerticalBands(QPainter& painter, const QRectF& r, std::initializer_list<QColor> bands) {
    const qreal w = r.width() / static_cast<qreal>(bands.size());
    qreal x = r.left();
    for (const QColor& colour : bands) {
        painter.fillRect(QRectF(x, r.top(), w + 0.5, r.height()), colour);
        x += w;
    }
}

// The crosses of the flag of the United Kingdom, simplified to what a list row can show.
void UnionFlag(QPainter& painter, const QRectF& r) {
    const QColor blue(0x01, 0x21, 0x69), red(0xc8, 0x10, 0x2e);
    painter.fillRect(r, blue);
    painter.save();
    painter.setClipRect(r);
    const qreal h = r.height();
    QPen pen(Qt::white, h / 5.0);
    painter.setPen(pen);
    painter.drawLine(r.topLeft(), r.bottomRight());
    painter.drawLine(r.bottomLeft(), r.topRight());
    pen.setColor(red);
    pen.setWidthF(h / 12.0);
    painter.setPen(pen);
    painter.drawLine(r.topLeft(), r.bottomRight());
    painter.drawLine(r.bottomLeft(), r.topRight());
    const QPointF c = r.center();
    painter.fillRect(QRectF(r.left(), c.y() - h / 6.0, r.width(), h / 3.0), Qt::white);
    painter.fillRect(QRectF(c.x() - h / 6.0, r.top(), h / 3.0, h), Qt::white);
    painter.fillRect(QRectF(r.left(), c.y() - h / 10.0, r.width(), h / 5.0), red);
    painter.fillRect(QRectF(c.x() - h / 10.0, r.top(), h / 5.0, h), red);
    painter.restore();
}

void DrawFlag(QPainter& painter, const QRectF& r, int index) {
    switch (index) {
        case 1:
        case 2:
            UnionFlag(painter, r);
            break;
        case 3:  // Dutch
            Bands(painter, r, {{QColor(0xae, 0x1c, 0x28), 1}, {Qt::white, 1}, {QColor(0x21, 0x46, 0x8b), 1}});
            break;
        case 4:  // Russian
            Bands(painter, r, {{Qt::white, 1}, {QColor(0x00, 0x39, 0xa6), 1}, {QColor(0xd5, 0x2b, 0x1e), 1}});
            break;
        case 5:  // German
            Bands(painter, r, {{Qt::black, 1}, {QColor(0xdd, 0x00, 0x00), 1}, {QColor(0xff, 0xce, 0x00), 1}});
            break;
        case 6:  // French
            VerticalBands(painter, r, {QColor(0x00, 0x55, 0xa4), Qt::white, QColor(0xef, 0x41, 0x35)});
            break;
        case 7:  // Spanish
            Bands(painter, r,
                  {{QColor(0xaa, 0x15, 0x1b), 1},
                   {QColor(0xf1, 0xbf, 0x00), 2},
                   {QColor(0xaa, 0x15, 0x1b), 1}});
            break;
        case 8:  // Polish
            Bands(painter, r, {{Qt::white, 1}, {QColor(0xdc, 0x14, 0x3c), 1}});
            break;
        case 9: {  // Japanese
            painter.fillRect(r, Qt::white);
            const qreal d = r.height() * 0.6;
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xbc, 0x00, 0x2d));
            painter.drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
            break;
        }
        default:  // a language without a flag of its own
            painter.fillRect(r, QColor(0xee, 0xee, 0xee));
            break;
    }
    // A thin frame keeps white bands apart from a white list.
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

QIcon Flag(int index) {
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal h = size * 2.0 / 3.0;  // flags are 3:2
        const QRectF r(0, (size - h) / 2.0, size, h);
        DrawFlag(painter, r, index);
        if (index == 1) {
            // The built-in texts: the English flag with a mark in the corner.
            const qreal m = size * 0.42;
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x2e, 0x7d, 0x32));
            painter.drawEllipse(QRectF(size - m, r.bottom() - m, m, m));
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

namespace Icons {

QIcon Application() {
    static const QIcon icon = Themed("tarnovex", Tile(QColor(0x1f, 0x5f, 0xa8), QStringLiteral("T")));
    return icon;
}

QIcon TaskAction(TTaskAction action) {
    static const QIcon backup = Tile(QColor(0x2e, 0x7d, 0x32), QString(QChar(0x2193)));  // ↓
    static const QIcon sync = Tile(QColor(0x00, 0x83, 0x8f), QString(QChar(0x21C5)));    // ⇅
    static const QIcon move = Tile(QColor(0x6a, 0x1b, 0x9a), QString(QChar(0x2192)));    // →
    switch (action) {
        case TTaskAction::taSynchronize:
            return sync;
        case TTaskAction::taMove:
            return move;
        default:
            return backup;
    }
}

QIcon Running() {
    static const QIcon icon =
        Themed("media-playback-start", Tile(QColor(0x43, 0xa0, 0x47), QString(QChar(0x25B6))));  // ▶
    return icon;
}

QIcon Paused() {
    static const QIcon icon =
        Themed("media-playback-pause", Tile(QColor(0xf9, 0xa8, 0x25), QStringLiteral("II")));
    return icon;
}

QIcon ErrorFlag() {
    static const QIcon icon = Themed("dialog-error", Tile(QColor(0xc6, 0x28, 0x28), QStringLiteral("!")));
    return icon;
}

QIcon Group() {
    static const QIcon icon = Themed("folder", Tile(QColor(0x8d, 0x6e, 0x63), QStringLiteral("G")));
    return icon;
}

QIcon AllTasks() {
    static const QIcon icon = Tile(QColor(0x1f, 0x5f, 0xa8), QString(QChar(0x2261)));  // ≡
    return icon;
}

QIcon LanguagePicture(int index) {
    static const std::array<QIcon, 10> pictures = [] {
        std::array<QIcon, 10> all;
        for (int i = 0; i < 10; ++i)
            all[static_cast<size_t>(i)] = Flag(i);
        return all;
    }();
    return pictures[static_cast<size_t>(index >= 0 && index < 10 ? index : 0)];
}

}  // namespace Icons
