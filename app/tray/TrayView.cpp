/*
 * Turns what the engine and the core want shown into calls on the injected dialogs. The balloon
 * methods also keep m_problemsNoticeLast up to date, because Qt's click signal does not say which
 * balloon was clicked.
 */
#include "app/tray/TrayView.h"

#include "app/tray/TrayMenu.h"
#include "ui/UserDialogs.h"

#include <QCoreApplication>

namespace belfrey {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

TrayView::TrayView(TrayMenu& tray, UserDialogs& dialogs)
    : m_tray(tray)
    , m_dialogs(dialogs)
{
}

void TrayView::ShowMessage(const std::string& text)
{
    m_dialogs.ShowMessage(nullptr, Q(text));
}

void TrayView::ShowScriptNotice(const std::string& text)
{
    m_problemsNoticeLast = false;
    m_dialogs.ShowBalloon(*m_tray.sysTray, QStringLiteral("belfrey Script"), Q(text), QSystemTrayIcon::NoIcon);
}

void TrayView::ProcessPendingMessages()
{
    QCoreApplication::processEvents();
}

void TrayView::ShowBalloon(const std::string& text)
{
    m_problemsNoticeLast = false;
    m_dialogs.ShowBalloon(*m_tray.sysTray, QStringLiteral("belfrey"), Q(text), QSystemTrayIcon::Information);
}

void TrayView::ShowFailure(const std::string& text)
{
    m_dialogs.ShowError(nullptr, Q(text));
}

void TrayView::ShowProblemsNotice(const std::string& text)
{
    ShowBalloon(text);
    // Set after the call, since ShowBalloon clears the flag.
    m_problemsNoticeLast = true;
}

bool TrayView::TakeProblemsNoticeClick()
{
    // Read and cleared in one step, so one notice answers one click.
    const bool clicked = m_problemsNoticeLast;
    m_problemsNoticeLast = false;
    return clicked;
}

} // namespace belfrey
