// The script check's findings in the script editor as it is typed: a squiggle under each line with a
// finding, a marker in the gutter, the message as the tooltip of both, and the list for "Check Script".
// The same check as `belfrey --check`, over the editor's lines joined as a run joins a script file's.
#pragma once

#include "script/ScriptCheck.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

class QWidget;

namespace belfrey {

class ScriptCodeEditor;

class ScriptCheckMarks : public QObject
{
    Q_OBJECT

public:
    // The marker in the editor's gutter (its bookmarks take 0 to 9) and the indicator under the text.
    static constexpr int kMarker = 13;
    static constexpr int kIndicator = 9;

    explicit ScriptCheckMarks(ScriptCodeEditor* editor);

    // Checks the text now rather than once typing pauses.
    void Refresh();
    const std::vector<ScriptFinding>& Findings() const { return m_findings; }
    // The messages of the line (from 0), one a line; empty when it has none.
    QString MessagesAt(int line) const;
    // What "Check Script" shows: "Line N: message" a finding, or that nothing was found.
    QString Report() const;

signals:
    void Checked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScriptCodeEditor* m_editor;
    // The editor's viewport, whose tooltips the filter answers. Kept rather than asked of the editor: the
    // filter also sees the viewport's events while the editor is torn down, when it is no scroll area any more.
    QWidget* m_viewport;
    QTimer m_pause; // a check once typing pauses, not at every key
    std::vector<ScriptFinding> m_findings;
};

} // namespace belfrey
