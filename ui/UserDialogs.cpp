#include "ui/UserDialogs.h"

#include "ui/Fonts.h"
#include "ui/uAsk.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeView>

namespace belfrey {

namespace {

// A picture sent with a notice, as the notification protocol's "image-data" hint spells it: RGBA rows of
// eight-bit samples.
struct NotificationImage
{
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
             << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample
        >> image.channels >> image.data;
    argument.endStructure();
    return argument;
}

} // namespace

} // namespace belfrey

Q_DECLARE_METATYPE(belfrey::NotificationImage)

namespace belfrey {

namespace {

const int kBalloonMilliseconds = 1500;

QString FilterText(const FileFilter& filter)
{
    return filter.name + QStringLiteral(" (") + filter.pattern + QStringLiteral(")");
}

std::optional<QString> Picked(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return QFileInfo(path).absoluteFilePath();
}

// The program's texts separate lines with LF CR in places; a message box would show the CR as a line
// of its own, so each pair, and each lone CR or LF, becomes one break for display.
QString DisplayLineBreaks(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            shown += c;
            continue;
        }
        shown += QLatin1Char('\n');
        if (i + 1 < text.size() && (text[i + 1] == QLatin1Char('\r') || text[i + 1] == QLatin1Char('\n'))
            && text[i + 1] != c)
            ++i;
    }
    return shown;
}

} // namespace

AskResult QtUserDialogs::Ask(const QString& text)
{
    return AskQuestion(text);
}

std::optional<QString> QtUserDialogs::PickOpenFile(QWidget* parent, const FileFilter& filter)
{
    return Picked(QFileDialog::getOpenFileName(parent, QString(), QString(), FilterText(filter)));
}

QStringList QtUserDialogs::PickOpenFiles(QWidget* parent, const std::vector<FileFilter>& filters)
{
    QStringList filterTexts;
    for (const FileFilter& filter : filters)
        filterTexts.push_back(FilterText(filter));
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setSizeGripEnabled(true);
    dialog.setNameFilters(filterTexts);
    QStringList picked;
    if (dialog.exec() == QDialog::Accepted) {
        for (const QString& file : dialog.selectedFiles())
            picked.push_back(QFileInfo(file).absoluteFilePath());
    }
    return picked;
}

std::optional<QString> QtUserDialogs::PickSaveFile(QWidget* parent, const QString& title, const FileFilter& filter,
                                                   const QString& defaultSuffix)
{
    QFileDialog dialog(parent, title, QString(), FilterText(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QString path = dialog.selectedFiles().constFirst();
    // A portal or native dialog may ignore the default suffix: add it here so that the promise holds.
    if (!defaultSuffix.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + defaultSuffix;
    return Picked(path);
}

std::optional<QString> QtUserDialogs::PickDirectory(QWidget* parent)
{
    return Picked(QFileDialog::getExistingDirectory(parent));
}

void QtUserDialogs::ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), DisplayLineBreaks(text), QMessageBox::Ok,
                    parent);
    box.exec();
}

void QtUserDialogs::ShowError(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), DisplayLineBreaks(text), QMessageBox::Ok,
                    parent);
    box.exec();
}

void QtUserDialogs::ShowInformation(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QApplication::applicationName(), text);
}

void SetUpSelectSoundDialog(QFileDialog& dlgSelectSound, const QString& current,
                            const std::function<void(const QString&)>& play)
{
    dlgSelectSound.setWindowTitle(QStringLiteral("Select Chime Sound"));
    // Qt's own dialog: it has the detail view and room for the Play button
    dlgSelectSound.setOption(QFileDialog::DontUseNativeDialog);
    dlgSelectSound.setNameFilter(QStringLiteral("Microsoft Wave Files (*.wav)"));
    dlgSelectSound.setFileMode(QFileDialog::ExistingFile);
    dlgSelectSound.setAcceptMode(QFileDialog::AcceptOpen);
    dlgSelectSound.setViewMode(QFileDialog::Detail);
    dlgSelectSound.setSizeGripEnabled(true);
    if (!current.isEmpty()) {
        const QFileInfo chime(current);
        dlgSelectSound.setDirectory(chime.absolutePath());
        if (chime.isFile())
            dlgSelectSound.selectFile(chime.absoluteFilePath());
    }
    // the name takes the room left; size, type and date as wide as they need
    if (auto* view = dlgSelectSound.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        view->header()->setStretchLastSection(false);
        view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    SetDesignedSize(dlgSelectSound, 720, 440);
    if (!play)
        return;
    auto* btnPlay = new QPushButton(QStringLiteral("&Play"), &dlgSelectSound);
    btnPlay->setObjectName(QStringLiteral("btnPlay"));
    btnPlay->setIcon(dlgSelectSound.style()->standardIcon(QStyle::SP_MediaPlay));
    btnPlay->setAutoDefault(false);
    const auto selectedSound = [&dlgSelectSound]() -> QString {
        const QStringList selected = dlgSelectSound.selectedFiles();
        if (selected.isEmpty() || !QFileInfo(selected.front()).isFile())
            return {};
        return QFileInfo(selected.front()).absoluteFilePath();
    };
    const auto showState = [btnPlay, selectedSound] { btnPlay->setEnabled(!selectedSound().isEmpty()); };
    QObject::connect(&dlgSelectSound, &QFileDialog::currentChanged, btnPlay, showState);
    QObject::connect(btnPlay, &QPushButton::clicked, btnPlay, [selectedSound, play] {
        const QString sound = selectedSound();
        if (!sound.isEmpty())
            play(sound);
    });
    showState();
    if (auto* grid = qobject_cast<QGridLayout*>(dlgSelectSound.layout()))
        grid->addWidget(btnPlay, grid->rowCount(), 0, 1, 1);
}

std::optional<QString> QtUserDialogs::PickChimeSound(QWidget* parent, const QString& current,
                                                     const std::function<void(const QString&)>& play)
{
    QFileDialog dlgSelectSound(parent);
    SetUpSelectSoundDialog(dlgSelectSound, current, play);
    if (dlgSelectSound.exec() != QDialog::Accepted || dlgSelectSound.selectedFiles().isEmpty())
        return std::nullopt;
    return Picked(dlgSelectSound.selectedFiles().front());
}

namespace {

// The service finds the program's icon by its name only where it is installed; a build run from its own
// folder sends the picture itself.
bool ProgramIconInstalled(const QString& appId)
{
    return !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   QStringLiteral("icons/hicolor/scalable/apps/") + appId + QStringLiteral(".svg"))
                .isEmpty();
}

std::optional<NotificationImage> ProgramPicture()
{
    const int size = 64;
    const QImage picture
        = QApplication::windowIcon().pixmap(size, size).toImage().convertToFormat(QImage::Format_RGBA8888);
    if (picture.isNull())
        return std::nullopt;
    NotificationImage image;
    image.width = picture.width();
    image.height = picture.height();
    image.rowStride = static_cast<int>(picture.bytesPerLine());
    image.data
        = QByteArray(reinterpret_cast<const char*>(picture.constBits()), static_cast<int>(picture.sizeInBytes()));
    return image;
}

} // namespace

bool NotificationServiceRunning()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
}

bool QtUserDialogs::ShowBalloon(QSystemTrayIcon& tray, const QString& title, const QString& text,
                                QSystemTrayIcon::MessageIcon icon)
{
    // One look for every notice: the desktop's own notifications whenever its service runs, Qt's balloon
    // at the tray icon only without one.
    if (!NotificationServiceRunning()) {
        // an icon shown where there is no notification area reaches nobody
        if (!tray.isVisible() || !QSystemTrayIcon::isSystemTrayAvailable())
            return false;
        tray.showMessage(title, text, icon, kBalloonMilliseconds);
        return true;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // the installed icon and launcher share the application's ID: the service shows the notice under our
    // launcher's name and with the program's icon
    const QString appId = QGuiApplication::desktopFileName();
    QVariantMap hints {{QStringLiteral("desktop-entry"), appId}};
    if (!ProgramIconInstalled(appId)) {
        if (const std::optional<NotificationImage> picture = ProgramPicture()) {
            qDBusRegisterMetaType<NotificationImage>();
            hints.insert(QStringLiteral("image-data"), QVariant::fromValue(*picture));
        }
    }
    // sent without waiting for an answer: the run goes on while the service draws it
    notify << QApplication::applicationName() << 0u << appId << title << text << QStringList() << hints
           << kBalloonMilliseconds;
    return QDBusConnection::sessionBus().send(notify);
}

std::string PathFromQt(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString PathToQt(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace belfrey
