/*
 * Runs the script check over the editor's text and shows its findings as gutter markers, squiggles
 * and tooltips. Each text change restarts a timer, and its timeout calls Refresh, which replaces
 * m_findings and redraws all marks from it. MessagesAt and Report read that same list, so they
 * tell the state of the last check, not of text typed since.
 */
#include "ui/ScriptCheckMarks.h"

#include "base/TextFiles.h"
#include "commands/CommandSet.h"
#include "ui/ScriptCodeEditor.h"

#include <QHelpEvent>
#include <QToolTip>

#include <algorithm>

namespace belfrey {

namespace {

// Must be the margin in which the editor shows its bookmarks, as the marker is added to that
// margin's mask.
const int kMarksMargin = 0;
const int kPauseMilliseconds = 300;

} // namespace

ScriptCheckMarks::ScriptCheckMarks(ScriptCodeEditor* editor)
    : QObject(editor)
    , m_editor(editor)
    , m_viewport(editor->viewport())
{
    m_editor->markerDefine(QsciScintilla::Circle, kMarker);
    m_editor->setMarkerBackgroundColor(QColor(0xd0, 0x20, 0x20), kMarker);
    m_editor->setMarkerForegroundColor(QColor(0x80, 0x00, 0x00), kMarker);
    // Added to the mask already there; setting this bit alone would hide the bookmarks.
    m_editor->setMarginMarkerMask(kMarksMargin, m_editor->marginMarkerMask(kMarksMargin) | (1 << kMarker));
    m_editor->indicatorDefine(QsciScintilla::SquiggleIndicator, kIndicator);
    m_editor->setIndicatorForegroundColor(QColor(0xd0, 0x20, 0x20), kIndicator);
    // the indicator's own hover text is the message too
    m_viewport->installEventFilter(this);

    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMilliseconds);
    connect(&m_pause, &QTimer::timeout, this, &ScriptCheckMarks::Refresh);
    // Starting a running timer begins its wait anew: with keys at 0, 200 and 350 ms, the check
    // runs once, at 650 ms.
    connect(m_editor, &QsciScintilla::textChanged, &m_pause, qOverload<>(&QTimer::start));
    Refresh();
}

void ScriptCheckMarks::Refresh()
{
    // A check still pending would only repeat this one.
    m_pause.stop();
    m_findings = CheckScript(JoinLines(m_editor->Lines()), BuiltinCommands());
    m_editor->markerDeleteAll(kMarker);
    const int lastLine = std::max(0, m_editor->lines() - 1);
    m_editor->clearIndicatorRange(0, 0, lastLine, m_editor->lineLength(lastLine), kIndicator);
    for (const ScriptFinding& finding : m_findings) {
        const int line = std::min(finding.line - 1, lastLine);
        m_editor->markerAdd(line, kMarker);
        // the whole line: the squiggle shows even under a short statement
        if (line < lastLine)
            m_editor->fillIndicatorRange(line, 0, line + 1, 0, kIndicator);
        else
            m_editor->fillIndicatorRange(line, 0, line, m_editor->lineLength(line), kIndicator);
    }
    emit Checked();
}

// Several findings on one line are joined by line breaks, in the order of the check.
QString ScriptCheckMarks::MessagesAt(int line) const
{
    QStringList messages;
    for (const ScriptFinding& finding : m_findings) {
        if (finding.line - 1 == line)
            messages << QString::fromStdString(finding.message);
    }
    return messages.join(QLatin1Char('\n'));
}

QString ScriptCheckMarks::Report() const
{
    if (m_findings.empty())
        return QStringLiteral("The script check found nothing.");
    QStringList lines;
    for (const ScriptFinding& finding : m_findings)
        lines << QStringLiteral("Line %1: %2").arg(finding.line).arg(QString::fromStdString(finding.message));
    return lines.join(QLatin1Char('\n'));
}

bool ScriptCheckMarks::eventFilter(QObject* watched, QEvent* event)
{
    // a tooltip comes only to a live editor; no other event calls into it
    if (event->type() == QEvent::ToolTip && watched == m_viewport) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // the line under the pointer, the gutter included
        const long position = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                                      static_cast<unsigned long>(std::max(0, help->pos().x())),
                                                      static_cast<long>(help->pos().y()));
        const int line = static_cast<int>(
            m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
        const QString messages = MessagesAt(line);
        // Without a message the event goes on to the default handling.
        if (!messages.isEmpty()) {
            QToolTip::showText(help->globalPos(), messages, m_viewport);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace belfrey
