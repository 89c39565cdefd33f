/*
 * Asks one question in a modal window and turns the way it was closed into an AskResult.
 * AskQuestion makes a form, gives it the text and runs it. The closing paths defined here end in
 * done() with an AskResult number in place of QDialog's own codes: the buttons directly, Escape by
 * clicking No, and the close box through reject().
 */
#include "ui/uAsk.h"

#include "ui/Fonts.h"
#include "ui/OkCancelPanel.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace belfrey {

TfrmAsk::TfrmAsk(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , Panel2(new QFrame(this))
    , Memo1(new QTextEdit(Panel2))
    , Panel1(new QFrame(this))
    , BitBtn1(new QPushButton(Panel1))
    , BitBtn2(new QPushButton(Panel1))
{
    setObjectName(QStringLiteral("frmAsk"));
    setWindowTitle(QStringLiteral("Question"));
    setWindowModality(Qt::ApplicationModal);

    Panel2->setFrameShape(QFrame::NoFrame);
    Panel2->setBackgroundRole(QPalette::Base);
    Panel2->setAutoFillBackground(true);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFont(InstalledFontOr(QStringLiteral("Arial"), FontKind::Proportional, 13, this));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QTextEdit::WidgetWidth);
    Memo1->setTabChangesFocus(true);
    // Keeps the keyboard on the two buttons; a memo with the focus would take keys meant for them.
    Memo1->setFocusPolicy(Qt::NoFocus);
    auto* questionLayout = new QVBoxLayout(Panel2);
    questionLayout->setContentsMargins(0, 0, 0, 0);
    questionLayout->addWidget(Memo1);

    Panel1->setFrameShape(QFrame::Box);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setText(QDialogButtonBox::tr("&Yes"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
    SetButtonSize(*BitBtn1, 75, 30);
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setText(QDialogButtonBox::tr("&No"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
    SetButtonSize(*BitBtn2, 75, 30);
    // Grows with the button: one 40 pixels high makes the panel at least 44, which leaves room for
    // the frame and the margins.
    Panel1->setFixedHeight(std::max(ScaledPixels(34, this), BitBtn1->height() + 4));
    BitBtn2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(1, 1, 1, 1);
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    EnterPressesFocusedButton(*BitBtn1);
    EnterPressesFocusedButton(*BitBtn2);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(static_cast<int>(AskResult::Yes)); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(static_cast<int>(AskResult::No)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel2, 1);
    layout->addWidget(Panel1);
    SetDesignedSize(*this, 457, 122);
    BitBtn1->setFocus();
}

// Alignment applies to the paragraphs in the selection, so all the text is selected first;
// otherwise a question of several lines would have just one of them centred.
void TfrmAsk::SetQuestion(const QString& text)
{
    Memo1->setPlainText(text);
    Memo1->selectAll();
    Memo1->setAlignment(Qt::AlignHCenter);
    // textCursor() returns a copy, so the moved cursor has to be set back. This drops the
    // selection and shows the text from its start.
    QTextCursor cursor = Memo1->textCursor();
    cursor.movePosition(QTextCursor::Start);
    Memo1->setTextCursor(cursor);
}

// QDialog answers a close request by calling reject(), whose own result would be 0; here it
// becomes 3, Cancel.
void TfrmAsk::reject()
{
    done(static_cast<int>(AskResult::Cancel));
}

void TfrmAsk::keyPressEvent(QKeyEvent* event)
{
    // Caught before the base class sees it, since QDialog turns Escape into reject() and the
    // answer would be Cancel instead of No.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BitBtn2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

AskResult AskQuestion(const QString& text)
{
    TfrmAsk form;
    form.SetQuestion(text);
    const int result = form.exec();
    // Any code other than 1 or 2 reads as Cancel, so the cast cannot produce a value outside the
    // enum.
    if (result == static_cast<int>(AskResult::Yes) || result == static_cast<int>(AskResult::No))
        return static_cast<AskResult>(result);
    return AskResult::Cancel;
}

} // namespace belfrey
