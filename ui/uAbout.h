// The About window: what the program is, who made it, and a link to the maker's web address.
#pragma once

#include <QDialog>
#include <QLabel>

#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace belfrey {

class Platform;

// The maker's web address (empty when the build was given none) and copyright line, as the build sets them.
std::string MakerAddress();
std::string CopyrightLine();

// A label that reports a click of its left button, for the link of the About window.
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    // platform opens the maker's web address; without an address the window shows no link.
    TfrmAbout(Platform& platform, QWidget* parent = nullptr, std::string address = MakerAddress());

    QLabel* StaticText1;
    QLabel* Label1;
    LinkLabel* Label2;
    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;

    void Label2Click();

private:
    int ExtraHeightForText();

    Platform& m_platform;
    std::string m_address;
};
// The description of Memo1, one entry per line.
const std::vector<std::string>& AboutDescription();

// Shows the About window modally, owned by owner, and destroys it when it closes.
void ShowAbout(Platform& platform, QWidget* owner);

} // namespace belfrey
