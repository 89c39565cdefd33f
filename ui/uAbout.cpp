#include "ui/uAbout.h"

#include "platform/Platform.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace belfrey {

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

std::string MakerAddress()
{
    return BELFREY_MAKER_ADDRESS;
}

std::string CopyrightLine()
{
    return BELFREY_COPYRIGHT_LINE;
}

const std::vector<std::string>& AboutDescription()
{
    static const std::vector<std::string> lines = {
        "belfrey is a super simple utility.",
        "",
        "It simply runs a list of files, and commands on the hour, every hour.  There's no fluff involved with "
        "this application at ALL!",
        "",
        "Use the settings dialog to build your file list which are shell opened at the hourly chime.",
        "",
        "List is saved on \"OK\", and you can revert your chages if you wish.  It's possible to disable the "
        "execution, or even run it on demand.",
        "",
        "You can keep copies of lists as sets for specific occasions and you can also use a SUPER simple script "
        "language either embedded into the command list, or via a seperate script.  There's an editor with "
        "highlighting and a command and macro list on drop downs for easily looking things up.",
        "",
        "If you have any comments, thoughts, bug reports or feature requests you can contact us at the above link.",
    };
    return lines;
}

TfrmAbout::TfrmAbout(Platform& platform, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , StaticText1(new QLabel(this))
    , Label1(new QLabel(this))
    , Label2(new LinkLabel(this))
    , Memo1(new QPlainTextEdit(this))
    , BitBtn1(new QPushButton(this))
    , m_platform(platform)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About belfrey"));
    setWindowIcon(QApplication::windowIcon());

    StaticText1->setText(QStringLiteral("About belfrey"));
    StaticText1->setFrameShape(QFrame::Box);
    QFont heading = font();
    heading.setPixelSize(ScaledPixels(29, this));
    StaticText1->setFont(heading);
    QPalette blue = StaticText1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    StaticText1->setPalette(blue);
    StaticText1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    Label1->setText(QString::fromStdString(CopyrightLine()));
    Label2->setText(QString::fromStdString(MakerAddress()));
    Label2->setPalette(blue);
    QFont link = Label2->font();
    link.setUnderline(true);
    Label2->setFont(link);
    Label2->setCursor(Qt::PointingHandCursor);
    connect(Label2, &LinkLabel::clicked, this, &TfrmAbout::Label2Click);

    QStringList description;
    for (const std::string& line : AboutDescription())
        description << QString::fromStdString(line);
    Memo1->setPlainText(description.join(QLatin1Char('\n')));
    Memo1->setReadOnly(true);
    Memo1->setBackgroundRole(QPalette::Button);
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    Memo1->setPalette(memoPalette);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    BitBtn1->setText(QDialogButtonBox::tr("OK"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn1->setFixedSize(ScaledPixels(75, this), ScaledPixels(30, this));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StaticText1, 0, Qt::AlignHCenter);
    layout->addWidget(Label1, 0, Qt::AlignHCenter);
    layout->addWidget(Label2, 0, Qt::AlignHCenter);
    layout->addWidget(Memo1, 1);
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    setFixedSize(ScaledPixels(453, this), ScaledPixels(387, this));
}

void TfrmAbout::Label2Click()
{
    // Whether a browser opened is not looked at: the window stays as it is either way.
    m_platform.OpenDocument(MakerAddress());
}

void ShowAbout(Platform& platform, QWidget* owner)
{
    TfrmAbout form(platform, owner);
    form.exec();
}

} // namespace belfrey
