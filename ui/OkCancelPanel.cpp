#include "ui/OkCancelPanel.h"

#include "ui/Fonts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

namespace belfrey {

void SetUpOkCancelPanel(QDialog& dialog, QFrame& panel, QPushButton& ok, QPushButton& cancel)
{
    panel.setFrameShape(QFrame::Box);
    const QSize buttonSize(ScaledPixels(75, &dialog), ScaledPixels(26, &dialog));
    ok.setObjectName(QStringLiteral("BitBtn1"));
    ok.setText(QDialogButtonBox::tr("OK"));
    ok.setIcon(dialog.style()->standardIcon(QStyle::SP_DialogOkButton));
    cancel.setObjectName(QStringLiteral("BitBtn2"));
    cancel.setText(QDialogButtonBox::tr("Cancel"));
    cancel.setIcon(dialog.style()->standardIcon(QStyle::SP_DialogCancelButton));
    for (QPushButton* button : {&ok, &cancel})
        button->setFixedSize(buttonSize);
    QObject::connect(&ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(&cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout(&panel);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->addWidget(&ok);
    buttons->addStretch();
    buttons->addWidget(&cancel);
}

} // namespace belfrey
