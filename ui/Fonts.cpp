#include "ui/Fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace belfrey {

int ScaledPixels(int pixels, const QWidget* widget)
{
    const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return static_cast<int>(std::lround(pixels * (dpi > 0 ? dpi : 96.0) / 96.0));
}

namespace {

// Room for the window manager's frame and title bar around the client area.
const int kFrameWidth = 16;
const int kFrameHeight = 48;

} // namespace

void SetDesignedSize(QWidget& window, int width, int height)
{
    QSize size(ScaledPixels(width, &window), ScaledPixels(height, &window));
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    QSize room = size;
    if (screen)
        room = screen->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight);
    window.setMinimumSize(window.minimumSizeHint().boundedTo(room));
    window.resize(size.boundedTo(room).expandedTo(window.minimumSize()));
}

void SetButtonSize(QWidget& button, int width, int height)
{
    const QSize designed(ScaledPixels(width, &button), ScaledPixels(height, &button));
    button.setFixedSize(designed.expandedTo(button.sizeHint()));
}

bool IsMonospaced(const QFont& font)
{
    // What the reader sees: fontconfig leaves the spacing of some monospaced fonts (Noto Sans Mono)
    // unset, so the font's own fixed-pitch flag says no where every glyph has the same advance.
    const QFontMetricsF metrics(font);
    const qreal narrow = metrics.horizontalAdvance(QLatin1Char('i'));
    return narrow > 0 && narrow == metrics.horizontalAdvance(QLatin1Char('W'));
}

namespace {

// The first installed font that is monospaced by measure: the desktop's fixed-pitch font, what the
// font system matches to a monospace hint, then any installed family, fixed-pitch ones first.
QFont MonospacedFont(QFont font)
{
    if (IsMonospaced(font))
        return font;
    std::vector<QFont> candidates {QFontDatabase::systemFont(QFontDatabase::FixedFont)};
    QFont hinted(QStringLiteral("monospace"));
    hinted.setStyleHint(QFont::Monospace);
    candidates.push_back(hinted);
    QStringList families = QFontDatabase::families();
    std::stable_partition(families.begin(), families.end(),
                          [](const QString& family) { return QFontDatabase::isFixedPitch(family); });
    for (const QString& family : families)
        candidates.emplace_back(family);
    for (QFont& candidate : candidates) {
        candidate.setPointSizeF(font.pointSizeF());
        if (IsMonospaced(candidate))
            return candidate;
    }
    return font; // no monospaced font is installed: the named or the desktop's fixed-pitch one
}

} // namespace

QFont InstalledFontOr(const QString& family, FontKind kind, int pixelSize, const QWidget* widget)
{
    QFont font;
    // An exact family name: the font database would otherwise match a substitute silently.
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        font = QFont(family);
    else
        font = QFontDatabase::systemFont(kind == FontKind::FixedPitch ? QFontDatabase::FixedFont
                                                                      : QFontDatabase::GeneralFont);
    // Given in points, which carry the pixel size at 96 dpi and grow with the screen's: QScintilla reads
    // only a font's point size and draws a font given in pixels at a size of its own, far too small.
    font.setPointSizeF(pixelSize * 72.0 / 96.0);
    if (kind == FontKind::FixedPitch) {
        font = MonospacedFont(font);
        font.setFixedPitch(true);
        font.setStyleHint(QFont::Monospace);
    }
    return font;
}

} // namespace belfrey
