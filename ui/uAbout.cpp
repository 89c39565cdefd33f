#include "ui/uAbout.h"

#include "platform/Platform.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace belfrey {

// The click counts on release and with the pointer still over the label, so a press can be called
// off by dragging away. position() and rect() both use the label's own coordinates and compare
// directly.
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
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. An empty entry becomes a blank line once the constructor joins the entries.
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

namespace {

// Blue text as designed, on the light background it was chosen for, whatever the desktop's palette.
void BlueOnWhite(QLabel& label)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    palette.setColor(QPalette::Window, Qt::white);
    label.setPalette(palette);
    // A label leaves its background unpainted by default; without this the white set above would
    // not show.
    label.setAutoFillBackground(true);
}

} // namespace

TfrmAbout::TfrmAbout(Platform& platform, QWidget* parent, std::string address)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , StaticText1(new QLabel(this))
    , Label1(new QLabel(this))
    , Label2(new LinkLabel(this))
    , Memo1(new QPlainTextEdit(this))
    , BitBtn1(new QPushButton(this))
    , m_platform(platform)
    , m_address(std::move(address))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About belfrey"));

    StaticText1->setText(QStringLiteral("About belfrey"));
    StaticText1->setFrameShape(QFrame::Box);
    QFont heading = font();
    heading.setPixelSize(ScaledPixels(29, this));
    StaticText1->setFont(heading);
    BlueOnWhite(*StaticText1);
    StaticText1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    Label1->setText(QString::fromStdString(CopyrightLine()));
    Label2->setText(QString::fromStdString(m_address));
    BlueOnWhite(*Label2);
    QFont link = Label2->font();
    link.setUnderline(true);
    Label2->setFont(link);
    Label2->setCursor(Qt::PointingHandCursor);
    // a build given no address has nothing to link to
    Label2->setVisible(!m_address.empty());
    connect(Label2, &LinkLabel::clicked, this, &TfrmAbout::Label2Click);

    QStringList description;
    for (const std::string& line : AboutDescription())
        description << QString::fromStdString(line);
    Memo1->setPlainText(description.join(QLatin1Char('\n')));
    Memo1->setReadOnly(true);
    // the button face with its own text colour, so the pair stays readable in any palette
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    memoPalette.setColor(QPalette::Text, memoPalette.color(QPalette::ButtonText));
    Memo1->setPalette(memoPalette);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    BitBtn1->setText(QDialogButtonBox::tr("OK"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    SetButtonSize(*BitBtn1, 75, 30);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StaticText1, 0, Qt::AlignHCenter);
    layout->addWidget(Label1, 0, Qt::AlignHCenter);
    layout->addWidget(Label2, 0, Qt::AlignHCenter);
    layout->addWidget(Memo1, 1);
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    // The measuring needs the finished layout and the memo's text, font and scroll bar policies,
    // so this stays the last step.
    SetDesignedSize(*this, 453, 387 + ExtraHeightForText());
}

// Returns designed units, like the 387 it is added to, not screen pixels. If ScaledPixels turns 96
// into 144 and the text lacks 60 pixels, the result is 60 * 96 / 144 = 40.
int TfrmAbout::ExtraHeightForText()
{
    // How much taller the description is than its box at the designed size, so that it opens whole.
    resize(ScaledPixels(453, this), ScaledPixels(387, this));
    // The window has not been shown yet, so the layout must be forced to run or the viewport would
    // still have a size from before it.
    layout()->activate();
    const QSize box = Memo1->viewport()->size();
    const int margin = static_cast<int>(2 * Memo1->document()->documentMargin()) + 2;
    const QFontMetrics metrics(Memo1->font());
    // The width is fixed so that the text wraps as in the box, while the height of 1 << 20 is too
    // large to limit it. One line spacing is added as reserve.
    const int needed
        = metrics.boundingRect(QRect(0, 0, box.width() - margin, 1 << 20), Qt::TextWordWrap, Memo1->toPlainText())
              .height()
        + margin + metrics.lineSpacing();
    // Text that already fits gives 0, so the window never opens smaller than designed. The inner
    // max keeps the divisor from being zero.
    return std::max(0, (needed - box.height()) * 96 / std::max(1, ScaledPixels(96, this)));
}

void TfrmAbout::Label2Click()
{
    // Whether a browser opened is not looked at: the window stays as it is either way.
    m_platform.OpenDocument(m_address);
}

void ShowAbout(Platform& platform, QWidget* owner)
{
    // exec() returns once the window has closed, so the form can live on the stack and platform
    // need only outlast this call.
    TfrmAbout form(platform, owner);
    form.exec();
}

} // namespace belfrey
