#include "ui/ActionIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <map>

namespace belfrey {

namespace {

using Drawing = std::function<void(QPainter&)>;

const QColor kOutline(0x30, 0x30, 0x40);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kFolder(0xf0, 0xc0, 0x40);
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kArrow(0x20, 0x70, 0x20);

void Page(QPainter& p, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 4, r.top()), QPointF(r.right() - 4, r.top() + 4));
    p.drawLine(QPointF(r.right() - 4, r.top() + 4), QPointF(r.right(), r.top() + 4));
}

void Lines(QPainter& p, QRectF r, int count)
{
    p.setPen(QPen(QColor(0x90, 0x90, 0xa0), 1));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(r.left(), r.top() + i * 3), QPointF(r.right(), r.top() + i * 3));
}

void Folder(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kFolder.darker(115));
    p.drawRect(QRectF(2.5, 5.5, 7, 3));
    p.setBrush(kFolder);
    p.drawRect(QRectF(2.5, 7.5, 17, 11));
}

void Disk(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kNavy);
    p.drawRect(QRectF(3.5, 3.5, 15, 15));
    p.setBrush(kPaper);
    p.drawRect(QRectF(6.5, 3.5, 9, 6));
    p.setBrush(QColor(0xc0, 0xc0, 0xc0));
    p.drawRect(QRectF(6.5, 12.5, 9, 6));
}

void Arrow(QPainter& p, bool toLeft)
{
    p.setPen(QPen(kArrow, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    if (toLeft) {
        path.moveTo(17, 17);
        path.cubicTo(19, 9, 12, 5, 5, 9);
    } else {
        path.moveTo(5, 17);
        path.cubicTo(3, 9, 10, 5, 17, 9);
    }
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(kArrow);
    const QPointF tip = toLeft ? QPointF(3, 10) : QPointF(19, 10);
    const double back = toLeft ? 6 : -6;
    p.drawPolygon(QPolygonF({tip, QPointF(tip.x() + back, tip.y() - 5), QPointF(tip.x() + back, tip.y() + 4)}));
}

void Glyph(QPainter& p, const QString& text, const QColor& colour)
{
    QFont font;
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(0, 0, 22, 22), Qt::AlignCenter, text);
}

const std::map<QString, Drawing>& Drawings()
{
    static const std::map<QString, Drawing> drawings = {
        {QStringLiteral("actFileNew"),
         [](QPainter& p) {
             Page(p, QRectF(4.5, 2.5, 13, 17));
             p.setPen(QPen(QColor(0xe0, 0xa0, 0x00), 1.5));
             p.drawLine(QPointF(14, 15), QPointF(20, 21));
             p.drawLine(QPointF(20, 15), QPointF(14, 21));
         }},
        {QStringLiteral("actFileOpen"),
         [](QPainter& p) {
             Folder(p);
             p.setBrush(kFolder.lighter(120));
             p.drawPolygon(
                 QPolygonF({QPointF(5.5, 10.5), QPointF(21.5, 10.5), QPointF(19.5, 18.5), QPointF(2.5, 18.5)}));
         }},
        {QStringLiteral("actFileSave"), [](QPainter& p) { Disk(p); }},
        {QStringLiteral("actFileSaveAs"),
         [](QPainter& p) {
             Disk(p);
             p.setPen(QPen(QColor(0xe0, 0x60, 0x00), 2.5, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(12, 20), QPointF(20, 12));
         }},
        {QStringLiteral("actEditCut"),
         [](QPainter& p) {
             p.setPen(QPen(kOutline, 1.5));
             p.drawLine(QPointF(7, 3), QPointF(14, 14));
             p.drawLine(QPointF(15, 3), QPointF(8, 14));
             p.setBrush(Qt::NoBrush);
             p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 1.8));
             p.drawEllipse(QPointF(6.5, 16.5), 3, 3);
             p.drawEllipse(QPointF(15.5, 16.5), 3, 3);
         }},
        {QStringLiteral("actEditCopy"),
         [](QPainter& p) {
             Page(p, QRectF(2.5, 2.5, 11, 13));
             Page(p, QRectF(8.5, 6.5, 11, 13));
             Lines(p, QRectF(10.5, 11.5, 7, 6), 3);
         }},
        {QStringLiteral("actEditPaste"),
         [](QPainter& p) {
             p.setPen(QPen(kOutline, 1));
             p.setBrush(QColor(0xb0, 0x80, 0x40));
             p.drawRect(QRectF(3.5, 3.5, 13, 16));
             p.setBrush(QColor(0xd0, 0xd0, 0xd0));
             p.drawRect(QRectF(7.5, 2.5, 5, 3));
             Page(p, QRectF(9.5, 8.5, 10, 12));
             Lines(p, QRectF(11.5, 12.5, 6, 6), 3);
         }},
        {QStringLiteral("actEditUndo"), [](QPainter& p) { Arrow(p, true); }},
        {QStringLiteral("actEditRedo"), [](QPainter& p) { Arrow(p, false); }},
        {QStringLiteral("actEditTerminateLines"), [](QPainter& p) { Glyph(p, QStringLiteral("@;"), kNavy); }},
        {QStringLiteral("actInsertDirectory"),
         [](QPainter& p) {
             Folder(p);
             Glyph(p, QStringLiteral("+"), kNavy);
         }},
        {QStringLiteral("actInsertFilename"),
         [](QPainter& p) {
             Page(p, QRectF(4.5, 2.5, 13, 17));
             Glyph(p, QStringLiteral("+"), kNavy);
         }},
        {QStringLiteral("actHelpAboutBFScript"),
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0x20, 0x60, 0xc0));
             p.drawEllipse(QRectF(2, 2, 18, 18));
             Glyph(p, QStringLiteral("?"), Qt::white);
         }},
    };
    return drawings;
}

QPixmap Painted(const Drawing& drawing, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 22.0, size / 22.0);
    drawing(painter);
    return pixmap;
}

} // namespace

QIcon ActionIcon(const QString& actionName)
{
    const auto found = Drawings().find(actionName);
    if (found == Drawings().end())
        return QIcon();
    QIcon icon;
    for (int size : {22, 44})
        icon.addPixmap(Painted(found->second, size));
    return icon;
}

} // namespace belfrey
