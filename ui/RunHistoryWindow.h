// The Run History window: the runs newest first (when, kind, entries, result), filterable to the runs
// with problems, and below them the selected run's entries, messages and failures, copyable as text. It
// reads the history file each time it is shown or refreshed, and holds nothing open between.
#pragma once

#include "history/RunRecord.h"

#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace belfrey {

class RunHistoryWindow : public QWidget
{
    Q_OBJECT

public:
    explicit RunHistoryWindow(std::string historyFileName, QWidget* parent = nullptr);

    // Reads the runs again, keeping the filter; the newest run is selected.
    void Reload();
    // The selected run as text, "" when none is selected.
    QString SelectedRunText() const;

    QTableWidget* table() const { return m_table; }
    QCheckBox* failedOnly() const { return m_failedOnly; }
    QPlainTextEdit* details() const { return m_details; }
    QPushButton* copyButton() const { return m_copy; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowSelectedRun();
    void CopySelectedRun();

    std::string m_fileName;
    std::vector<RunRecord> m_runs;
    QString m_selectedText;
    QCheckBox* m_failedOnly;
    QTableWidget* m_table;
    QPlainTextEdit* m_details;
    QLabel* m_status;
    QPushButton* m_copy;
};

} // namespace belfrey
