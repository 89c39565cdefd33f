#include "ui/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace belfrey {

int ScaledPixels(int pixels, const QWidget* widget)
{
    const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return static_cast<int>(std::lround(pixels * (dpi > 0 ? dpi : 96.0) / 96.0));
}

QFont InstalledFontOr(const QString& family, FontKind kind, int pixelSize, const QWidget* widget)
{
    QFont font;
    // An exact family name: the font database would otherwise match a substitute silently.
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        font = QFont(family);
    else
        font = QFontDatabase::systemFont(kind == FontKind::FixedPitch ? QFontDatabase::FixedFont
                                                                      : QFontDatabase::GeneralFont);
    if (kind == FontKind::FixedPitch) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::Monospace);
    }
    // Given in points, which carry the pixel size at 96 dpi and grow with the screen's: QScintilla reads
    // only a font's point size and draws a font given in pixels at a size of its own, far too small.
    font.setPointSizeF(pixelSize * 72.0 / 96.0);
    return font;
}

} // namespace belfrey
