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

enum class FontKind { Proportional, FixedPitch };

// family when installed, else the desktop's general or fixed-pitch font; pixelSize at 96 dpi, as the
// equivalent point size so that it scales with the screen.
QFont InstalledFontOr(const QString& family, FontKind kind, int pixelSize, const QWidget* widget = nullptr);

} // namespace belfrey
