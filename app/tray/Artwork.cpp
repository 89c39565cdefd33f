#include "app/tray/Artwork.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The resource lives in a static library, whose initialiser the linker would otherwise drop.
static void InitArtworkResource()
{
    Q_INIT_RESOURCE(artwork);
}

namespace belfrey {

namespace {

const char* const kMenuImages[kMenuImageCount] = {
    "menu-00-exit",      "menu-01-options",           "menu-02-about",          "menu-03-timer-off",
    "menu-04-timer-on",  "menu-05-execute-now",       "menu-06-select-chime",   "menu-07-play-chime",
    "menu-08-notifiers", "menu-09-edit-command-file", "menu-10-command-editor", "menu-11-bell",
    "menu-12-start-up",
};

} // namespace

QIcon ArtworkIcon(const QString& name)
{
    static const bool initialised = (InitArtworkResource(), true);
    (void)initialised;
    QSvgRenderer renderer(QStringLiteral(":/artwork/%1.svg").arg(name));
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    // Rendered here rather than left to an icon plugin, so each panel size gets a sharp picture even
    // where the SVG plugin is not installed.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon MenuIcon(MenuImage image)
{
    const int index = static_cast<int>(image);
    if (index < 0 || index >= kMenuImageCount)
        return {};
    return ArtworkIcon(QString::fromLatin1(kMenuImages[index]));
}

} // namespace belfrey
