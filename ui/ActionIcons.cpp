/*
 * Paints the pictures on a grid of 22 by 22 units, whatever their size in pixels. ActionIcon looks
 * a name up in the table of Drawings, chooses the inks by the palette and has Painted run the
 * drawing once for each size. The drawings share small shape functions that set pen and brush on
 * the painter and leave them set. Order therefore counts twice: a later shape covers an earlier
 * one, and it may use the pen left behind by the one before.
 */
#include "ui/ActionIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <functional>
#include <map>

namespace belfrey {

namespace {

// The colours of the strokes, for a light or a dark tool bar; fills keep their colours in both.
struct Inks
{
    QColor outline;
    QColor lines;
    QColor glyph;
    // Also the plus of btnMergeInCommandFile and the tick of btnCheckFiles.
    QColor arrow;
    // Also the two rings of actEditCut.
    QColor cross;
};

// The values go to the fields by position: outline, lines, glyph, arrow, cross. Reordering the
// fields of Inks without these two sets would swap colours and still compile.
const Inks kLightInks {QColor(0x30, 0x30, 0x40), QColor(0x90, 0x90, 0xa0), QColor(0x00, 0x00, 0x80),
                       QColor(0x20, 0x70, 0x20), QColor(0xc0, 0x20, 0x20)};
const Inks kDarkInks {QColor(0xd8, 0xd8, 0xe0), QColor(0xa0, 0xa0, 0xb0), QColor(0x9c, 0xc0, 0xff),
                      QColor(0x70, 0xd0, 0x70), QColor(0xff, 0x70, 0x70)};

const QColor kPaper(0xff, 0xff, 0xff);
const QColor kFolder(0xf0, 0xc0, 0x40);
const QColor kNavy(0x00, 0x00, 0x80);

using Drawing = std::function<void(QPainter&, const Inks&)>;

// A sheet with its top right corner folded over by 4 units, so r must be wider and higher than
// that. For r at 4.5, 2.5 sized 13 by 17, the cut runs from 13.5, 2.5 to 17.5, 6.5. Edges on half
// units let the pen of width 1 fill whole pixels at size 22.
void Page(QPainter& p, const Inks& ink, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(ink.outline, 1));
    p.setBrush(kPaper);
    p.drawPath(path);
    // The path has drawn the slanted edge already; these two lines add the other sides of the
    // folded triangle.
    p.drawLine(QPointF(r.right() - 4, r.top()), QPointF(r.right() - 4, r.top() + 4));
    p.drawLine(QPointF(r.right() - 4, r.top() + 4), QPointF(r.right(), r.top() + 4));
}

// Lines stand 3 units apart from the top of r, whose height is not looked at: the caller must
// choose a count that fits. A top of 11.5 and a count of 3 give lines at 11.5, 14.5 and 17.5.
void Lines(QPainter& p, const Inks& ink, QRectF r, int count)
{
    p.setPen(QPen(ink.lines, 1));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(r.left(), r.top() + i * 3), QPointF(r.right(), r.top() + i * 3));
}

// The tab reaches down to 8.5 and the body starts at 7.5, so the body has to come second to hide
// the tab's lower edge.
void Folder(QPainter& p, const Inks& ink)
{
    p.setPen(QPen(ink.outline, 1));
    p.setBrush(kFolder.darker(115));
    p.drawRect(QRectF(2.5, 5.5, 7, 3));
    p.setBrush(kFolder);
    p.drawRect(QRectF(2.5, 7.5, 17, 11));
}

// The navy body goes first, as the two plates lie on it, each 3 units in from its sides.
void Disk(QPainter& p, const Inks& ink)
{
    p.setPen(QPen(ink.outline, 1));
    p.setBrush(kNavy);
    p.drawRect(QRectF(3.5, 3.5, 15, 15));
    p.setBrush(kPaper);
    p.drawRect(QRectF(6.5, 3.5, 9, 6));
    p.setBrush(QColor(0xc0, 0xc0, 0xc0));
    p.drawRect(QRectF(6.5, 12.5, 9, 6));
}

// The two directions mirror each other about the middle, x = 11: the curve's start at 17 becomes
// 5, and the tip at 3 becomes 19.
void Arrow(QPainter& p, const Inks& ink, bool toLeft)
{
    p.setPen(QPen(ink.arrow, 2.2, Qt::SolidLine, Qt::RoundCap));
    // With a brush set, drawPath would fill the area between the ends of the open curve.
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
    // The head is filled without a pen, because the 2.2 wide stroke would thicken it beyond its
    // corners. For the left arrow, back is 6 and the corners are 3, 10 and 9, 5 and 9, 14.
    p.setPen(Qt::NoPen);
    p.setBrush(ink.arrow);
    const QPointF tip = toLeft ? QPointF(3, 10) : QPointF(19, 10);
    const double back = toLeft ? 6 : -6;
    p.drawPolygon(QPolygonF({tip, QPointF(tip.x() + back, tip.y() - 5), QPointF(tip.x() + back, tip.y() + 4)}));
}

// Centred on the whole grid and over whatever is already painted. The font size is in grid units,
// so the painter's scale makes the letters 30 pixels high in the picture of size 44, in step with
// the shapes.
void Glyph(QPainter& p, const QString& text, const QColor& colour)
{
    QFont font;
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(0, 0, 22, 22), Qt::AlignCenter, text);
}

// Built at the first call and kept, so iterators into it stay valid. The keys must match the
// object names exactly, letter case included. Each drawing expects a painter already scaled to the
// grid.
const std::map<QString, Drawing>& Drawings()
{
    static const std::map<QString, Drawing> drawings = {
        {QStringLiteral("actFileNew"),
         [](QPainter& p, const Inks& ink) {
             Page(p, ink, QRectF(4.5, 2.5, 13, 17));
             // The mark lies over the lower right corner of the page; its ends at 20 and 21 leave
             // room for half the pen's width inside the grid.
             p.setPen(QPen(QColor(0xe0, 0xa0, 0x00), 1.5));
             p.drawLine(QPointF(14, 15), QPointF(20, 21));
             p.drawLine(QPointF(20, 15), QPointF(14, 21));
         }},
        {QStringLiteral("actFileOpen"),
         [](QPainter& p, const Inks& ink) {
             Folder(p, ink);
             // Only the brush changes here: the front flap is outlined with the pen that Folder
             // left set.
             p.setBrush(kFolder.lighter(120));
             p.drawPolygon(
                 QPolygonF({QPointF(5.5, 10.5), QPointF(21.5, 10.5), QPointF(19.5, 18.5), QPointF(2.5, 18.5)}));
         }},
        {QStringLiteral("actFileSave"), [](QPainter& p, const Inks& ink) { Disk(p, ink); }},
        {QStringLiteral("actFileSaveAs"),
         [](QPainter& p, const Inks& ink) {
             Disk(p, ink);
             p.setPen(QPen(QColor(0xe0, 0x60, 0x00), 2.5, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(12, 20), QPointF(20, 12));
         }},
        {QStringLiteral("actEditCut"),
         [](QPainter& p, const Inks& ink) {
             p.setPen(QPen(ink.outline, 1.5));
             p.drawLine(QPointF(7, 3), QPointF(14, 14));
             p.drawLine(QPointF(15, 3), QPointF(8, 14));
             // The rings are outlines only, so what lies under them stays visible.
             p.setBrush(Qt::NoBrush);
             p.setPen(QPen(ink.cross, 1.8));
             p.drawEllipse(QPointF(6.5, 16.5), 3, 3);
             p.drawEllipse(QPointF(15.5, 16.5), 3, 3);
         }},
        {QStringLiteral("actEditCopy"),
         [](QPainter& p, const Inks& ink) {
             Page(p, ink, QRectF(2.5, 2.5, 11, 13));
             // The front page is 6 units right of and 4 below the first and covers part of it; the
             // lines are placed for the front page.
             Page(p, ink, QRectF(8.5, 6.5, 11, 13));
             Lines(p, ink, QRectF(10.5, 11.5, 7, 6), 3);
         }},
        {QStringLiteral("actEditPaste"),
         [](QPainter& p, const Inks& ink) {
             p.setPen(QPen(ink.outline, 1));
             p.setBrush(QColor(0xb0, 0x80, 0x40));
             p.drawRect(QRectF(3.5, 3.5, 13, 16));
             p.setBrush(QColor(0xd0, 0xd0, 0xd0));
             p.drawRect(QRectF(7.5, 2.5, 5, 3));
             // The sheet comes after the board and its clip, so that it lies on top of both.
             Page(p, ink, QRectF(9.5, 8.5, 10, 12));
             Lines(p, ink, QRectF(11.5, 12.5, 6, 6), 3);
         }},
        {QStringLiteral("actEditUndo"), [](QPainter& p, const Inks& ink) { Arrow(p, ink, true); }},
        {QStringLiteral("actEditRedo"), [](QPainter& p, const Inks& ink) { Arrow(p, ink, false); }},
        {QStringLiteral("actEditTerminateLines"),
         [](QPainter& p, const Inks& ink) { Glyph(p, QStringLiteral("@;"), ink.glyph); }},
        {QStringLiteral("actInsertDirectory"),
         [](QPainter& p, const Inks& ink) {
             Folder(p, ink);
             Glyph(p, QStringLiteral("+"), ink.glyph);
         }},
        {QStringLiteral("actInsertFilename"),
         [](QPainter& p, const Inks& ink) {
             Page(p, ink, QRectF(4.5, 2.5, 13, 17));
             Glyph(p, QStringLiteral("+"), ink.glyph);
         }},
        {QStringLiteral("actHelpAboutBFScript"),
         [](QPainter& p, const Inks& ink) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0x20, 0x60, 0xc0));
             p.drawEllipse(QRectF(2, 2, 18, 18));
             // White instead of the glyph ink, since the disc has the same blue on light and dark
             // tool bars.
             Glyph(p, QStringLiteral("?"), Qt::white);
         }},
        // the command list editor's own buttons
        {QStringLiteral("btnDelete"),
         [](QPainter& p, const Inks& ink) {
             p.setPen(QPen(ink.outline, 1));
             p.setBrush(QColor(0xa0, 0xa8, 0xb0));
             p.drawRect(QRectF(5.5, 6.5, 11, 13));
             p.drawRect(QRectF(3.5, 4.5, 15, 2));
             p.drawRect(QRectF(8.5, 2.5, 5, 2));
             // Three bars 2.5 units apart around the middle of the bin, x = 11.
             for (double x : {8.5, 11.0, 13.5})
                 p.drawLine(QPointF(x, 9), QPointF(x, 17));
         }},
        {QStringLiteral("btnMergeInCommandFile"),
         [](QPainter& p, const Inks& ink) {
             Page(p, ink, QRectF(2.5, 2.5, 11, 13));
             Page(p, ink, QRectF(8.5, 6.5, 11, 13));
             p.setPen(QPen(ink.arrow, 2.2, Qt::SolidLine, Qt::RoundCap));
             // Both strokes are 7 units long and cross at 14, 13.5, over the front page.
             p.drawLine(QPointF(14, 10), QPointF(14, 17));
             p.drawLine(QPointF(10.5, 13.5), QPointF(17.5, 13.5));
         }},
        {QStringLiteral("btnRefresh"),
         [](QPainter& p, const Inks& ink) {
             Page(p, ink, QRectF(4.5, 2.5, 13, 17));
             Lines(p, ink, QRectF(6.5, 6.5, 9, 10), 4);
             // Drawn last, so that the cross strikes through the page and its lines.
             p.setPen(QPen(ink.cross, 2.2, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(4, 5), QPointF(18, 19));
             p.drawLine(QPointF(18, 5), QPointF(4, 19));
         }},
        {QStringLiteral("btnMoveUp"),
         [](QPainter& p, const Inks& ink) {
             p.setPen(QPen(ink.outline, 1));
             p.setBrush(ink.arrow);
             // Starts at the tip and goes clockwise round head and shaft. btnMoveDown has the same
             // points with y replaced by 22 - y, so a change to one shape belongs in the other
             // too.
             p.drawPolygon(QPolygonF({QPointF(11, 3), QPointF(19, 12), QPointF(14, 12), QPointF(14, 19), QPointF(8, 19),
                                      QPointF(8, 12), QPointF(3, 12)}));
         }},
        {QStringLiteral("btnMoveDown"),
         [](QPainter& p, const Inks& ink) {
             p.setPen(QPen(ink.outline, 1));
             p.setBrush(ink.arrow);
             p.drawPolygon(QPolygonF({QPointF(11, 19), QPointF(19, 10), QPointF(14, 10), QPointF(14, 3), QPointF(8, 3),
                                      QPointF(8, 10), QPointF(3, 10)}));
         }},
        {QStringLiteral("btnSort"),
         [](QPainter& p, const Inks& ink) {
             QFont font;
             // Glyph is no use here, with its one size and place: two letters are stacked in boxes
             // 10 units high, from 1 to 11 and from 11 to 21.
             font.setPixelSize(9);
             font.setBold(true);
             p.setFont(font);
             p.setPen(ink.glyph);
             p.drawText(QRectF(1, 1, 11, 10), Qt::AlignCenter, QStringLiteral("A"));
             p.drawText(QRectF(1, 11, 11, 10), Qt::AlignCenter, QStringLiteral("Z"));
             p.setPen(QPen(ink.arrow, 2, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(16, 3), QPointF(16, 18));
             p.drawLine(QPointF(13, 15), QPointF(16, 19));
             p.drawLine(QPointF(19, 15), QPointF(16, 19));
         }},
        {QStringLiteral("btnPlaySelected"),
         [](QPainter& p, const Inks& ink) {
             p.setPen(QPen(ink.outline, 1));
             p.setBrush(QColor(0x30, 0xa0, 0x30));
             p.drawPolygon(QPolygonF({QPointF(5.5, 3.5), QPointF(18.5, 11), QPointF(5.5, 18.5)}));
         }},
        {QStringLiteral("btnCheckFiles"),
         [](QPainter& p, const Inks& ink) {
             Page(p, ink, QRectF(3.5, 2.5, 13, 17));
             p.setPen(QPen(ink.arrow, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(Qt::NoBrush);
             // The long arm ends at x = 20, past the page's right edge at 16.5.
             p.drawPolyline(QPolygonF({QPointF(8, 13), QPointF(12, 18), QPointF(20, 6)}));
         }},
    };
    return drawings;
}

QPixmap Painted(const Drawing& drawing, const Inks& inks, int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined pixels; clearing it lets the tool bar show around the shapes.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the grid to the pixels: size 44 gives a factor of 2, so the point 11, 3 lands on 22, 6.
    painter.scale(size / 22.0, size / 22.0);
    drawing(painter, inks);
    return pixmap;
}

} // namespace

// The colours are fixed in the pixels, so an icon made earlier does not follow a change of
// palette; it has to be asked for again.
QIcon ActionIcon(const QString& actionName)
{
    const auto found = Drawings().find(actionName);
    if (found == Drawings().end())
        return QIcon();
    // strokes that stand out from the desktop's tool bar, light or dark
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    QIcon icon;
    // QIcon shrinks a pixmap when needed but does not enlarge it, so the double size serves larger
    // requests.
    for (int size : {22, 44})
        icon.addPixmap(Painted(found->second, dark ? kDarkInks : kLightInks, size));
    return icon;
}

} // namespace belfrey
