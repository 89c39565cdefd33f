/*
 * Shows the runs of a history file in a table and the selected run as text below it. Showing the
 * window, toggling the filter and pressing Refresh all lead to Reload, which fills m_runs and the
 * table together; a change of selection leads to ShowSelectedRun, which reads that run's events.
 * Row n of the table stands for m_runs[n], and m_selectedText holds what is displayed and what is
 * copied. Each read opens a store of its own, local to the method.
 */
#include "ui/RunHistoryWindow.h"

#include "history/HistoryStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace belfrey {

namespace {

QString Q(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The flags leave out editing, so a cell can be selected but not changed. The table takes
// ownership of the item once it is set.
QTableWidgetItem* Cell(const std::string& text)
{
    auto* item = new QTableWidgetItem(Q(text));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

RunHistoryWindow::RunHistoryWindow(std::string historyFileName, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_fileName(std::move(historyFileName))
    , m_failedOnly(new QCheckBox(QStringLiteral("Only runs with &problems"), this))
    , m_table(new QTableWidget(0, 4, this))
    , m_details(new QPlainTextEdit(this))
    , m_status(new QLabel(this))
    , m_copy(new QPushButton(QStringLiteral("&Copy as Text"), this))
{
    setWindowTitle(QStringLiteral("Run History"));
    setObjectName(QStringLiteral("runHistory"));
    m_failedOnly->setObjectName(QStringLiteral("failedOnly"));
    m_table->setObjectName(QStringLiteral("runs"));
    m_details->setObjectName(QStringLiteral("details"));
    m_copy->setObjectName(QStringLiteral("copyAsText"));
    auto* refresh = new QPushButton(QStringLiteral("&Refresh"), this);
    refresh->setObjectName(QStringLiteral("refresh"));

    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("When"), QStringLiteral("Kind"), QStringLiteral("Entries"), QStringLiteral("Result")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_details->setReadOnly(true);
    m_details->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* top = new QHBoxLayout;
    top->addWidget(m_failedOnly);
    top->addStretch();
    top->addWidget(refresh);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_table);
    splitter->addWidget(m_details);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_copy);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
    resize(720, 520);

    // Connected last, when every widget the handlers touch exists; nothing is read from the file
    // until the window is shown.
    connect(m_failedOnly, &QCheckBox::toggled, this, [this] { Reload(); });
    connect(refresh, &QPushButton::clicked, this, [this] { Reload(); });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { ShowSelectedRun(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { CopySelectedRun(); });
}

void RunHistoryWindow::showEvent(QShowEvent* event)
{
    Reload();
    QWidget::showEvent(event);
}

void RunHistoryWindow::Reload()
{
    // The runs go before the rows: should removing the rows change the selection, ShowSelectedRun
    // finds no run for it and clears the details.
    m_runs.clear();
    m_table->setRowCount(0);
    HistoryStore store(m_fileName);
    if (!m_fileName.empty() && store.OpenForReading()) {
        HistoryQuery query;
        query.failedOnly = m_failedOnly->isChecked();
        m_runs = store.ListRuns(query);
    }
    // Asked after both opening and listing, so a problem from either step takes the place of the
    // count.
    if (!store.Problem().empty())
        m_status->setText(Q(store.Problem()));
    else
        m_status->setText(m_runs.size() == 1 ? QStringLiteral("1 run") : QStringLiteral("%1 runs").arg(m_runs.size()));
    m_table->setRowCount(static_cast<int>(m_runs.size()));
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const RunRecord& run = m_runs[i];
        const int row = static_cast<int>(i);
        m_table->setItem(row, 0, Cell(run.started));
        m_table->setItem(row, 1, Cell(RunKindLabel(run.kind)));
        m_table->setItem(row, 2, Cell(std::to_string(run.entries)));
        m_table->setItem(row, 3, Cell(run.ResultText()));
    }
    m_table->resizeColumnsToContents();
    if (!m_runs.empty())
        m_table->selectRow(0);
    // With no runs nothing gets selected and no signal need come, so this direct call is what
    // empties the details and disables the copy button.
    ShowSelectedRun();
}

void RunHistoryWindow::ShowSelectedRun()
{
    const int row = m_table->currentRow();
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    // Both are checked because a table can keep a current row after its selection is removed, and
    // because a row may have no run behind it while Reload is at work.
    if (selected.isEmpty() || row < 0 || row >= static_cast<int>(m_runs.size())) {
        m_selectedText.clear();
        m_details->clear();
        m_copy->setEnabled(false);
        return;
    }
    // Row and index agree only while the table keeps the order it was filled in; turning on its
    // sorting would show the wrong run.
    const RunRecord& run = m_runs[static_cast<size_t>(row)];
    std::vector<RunEvent> events;
    HistoryStore store(m_fileName);
    // When the file cannot be opened now, the events stay empty and the text is made from the run
    // record alone.
    if (store.OpenForReading())
        events = store.ReadEvents(run.id);
    m_selectedText = Q(RunText(run, events));
    m_details->setPlainText(m_selectedText);
    m_copy->setEnabled(true);
}

QString RunHistoryWindow::SelectedRunText() const
{
    return m_selectedText;
}

void RunHistoryWindow::CopySelectedRun()
{
    // With nothing selected, the clipboard keeps what it had.
    if (!m_selectedText.isEmpty())
        QApplication::clipboard()->setText(m_selectedText);
}

} // namespace belfrey
