// Fonts and sizes of the editors' windows. The windows were laid out in pixels for a 96-dpi screen;
// sizes scale with the screen's DPI, and a named font that is not installed gives way to the desktop's
// own font of the same kind at the same pixel size.
#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace belfrey {

// pixels at 96 dpi, in pixels of the widget's screen (of the primary screen without a widget)
int ScaledPixels(int pixels, const QWidget* widget = nullptr);

// Gives the window its designed client size (pixels at 96 dpi) as its first size, but never more than the
// screen it opens on has free: the window stays resizable, down to what its content needs.
void SetDesignedSize(QWidget& window, int width, int height);

// A button at least its designed size, wider or taller where its caption needs it.
void SetButtonSize(QWidget& button, int width, int height);

enum class FontKind { Proportional, FixedPitch };

// Whether "i" and "W" take the same width: monospaced as the reader sees it.
bool IsMonospaced(const QFont& font);

// family when installed, else the desktop's general or fixed-pitch font; pixelSize at 96 dpi, as the
// equivalent point size so that it scales with the screen. A fixed-pitch font is one monospaced by
// measure: the first installed one that is, when the named or the desktop's font is not.
QFont InstalledFontOr(const QString& family, FontKind kind, int pixelSize, const QWidget* widget = nullptr);

} // namespace belfrey
